// One program of the test of two machines on one network share. Each mode works in FOLDER, a
// mount of the share, on the file of the user NAME:
//
//   qnb-teilen-helfer anmelden FOLDER NAME PASSWORD
//       signs the user in through the login window, as a person would, and prints "angemeldet"
//       once the notebook window is shown, else "nicht angemeldet" (exit 1). It stays signed in
//       until it is killed or its input ends; a line "speichern TEXT" saves TEXT as the button
//       does and answers "gespeichert CODE".
//   qnb-teilen-helfer schreiben FOLDER NAME PASSWORD SECONDS
//       saves whole versions of a text, one after the other, as the notebook saves; a file
//       busy elsewhere (code 12) is counted, any other code ends with exit 1.
//   qnb-teilen-helfer lesen FOLDER NAME PASSWORD SECONDS
//       checks and reads the file again and again (at least once); every text read must be one
//       whole version of the writer's. Any other text or any failed check ends with exit 1.
//
// Every box prints its text as a line "box: ..." and is answered No. QNB_SPERRE_VERFALL_MS
// shortens the age at which a lock file nobody renews counts as left behind, so that the test
// need not wait for the program's own limit.

#include "../support/Speicherfolge.h"
#include "Anmeldung_Unit.h"
#include "Boxen.h"
#include "DateiStrg_Unit.h"
#include "Fenster_Naehte.h"
#include "Haken.h"
#include "Memo.h"
#include "Programmstart.h"
#include "QNB_Unit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Boxes that show nothing: their text goes to the output, where the test looks for it.
class TDruck_Boxen : public Plattform::TBoxen {
public:
    void Fehler(const QString& text) override { Drucken(text); }
    void Hinweis(const QString& text) override { Drucken(text); }
    bool Frage(const QString& text) override {
        Drucken(text);
        return false;
    }
    std::optional<QString> Eingabe(const QString&, const QString& aufforderung,
                                   const QString&) override {
        Drucken(aufforderung);
        return std::nullopt;
    }

private:
    static void Drucken(QString text) {
        text.replace(QLatin1Char('\r'), QLatin1String(" | "));
        std::printf("box: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
};

// Version n of the text: "V<n>:" and a pattern of n, some KiB long, with lines and with
// characters of 1252 beyond ASCII, so that a mix of two versions or a wrong code shows.
TKurztext Fassung(long n) {
    static const std::string zeichen = "abcdefghijklmnopqrstuvwxyz0123456789 \xE4\xF6\xFC\xDF"
                                       "\xC4\xD6\xDC\x80";
    TKurztext text = std::string("V").append(std::to_string(n)).append(":");
    const size_t laenge = 3000 + static_cast<size_t>(n % 23) * 311;
    for (size_t i = 0; i < laenge; ++i)
        text += i % 61 == 59   ? '\r'
                : i % 61 == 60 ? '\n'
                               : zeichen[(static_cast<size_t>(n) * 7 + i * 13) % zeichen.size()];
    return text;
}

// The n of a text "V<n>:...", or -1.
long Nummer(const TKurztext& text) {
    long n = -1;
    if (text.size() < 3 || text[0] != 'V')
        return -1;
    const auto [ende, fehler] = std::from_chars(text.data() + 1, text.data() + text.size(), n);
    return fehler == std::errc() && ende < text.data() + text.size() && *ende == ':' ? n : -1;
}

bool Sekunden_Lesen(const char* text, long& sekunden) {
    const std::string_view s(text);
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), sekunden);
    return fehler == std::errc() && ende == s.data() + s.size() && sekunden >= 0;
}

int Anmelden(const char* name, const char* kennwort) {
    Fenster_Erzeugen();
    Erste_Anzeige = false; // the test has made the administrator's file
    Plattform::Modal_Beobachten([](Plattform::TFenster& fenster) {
        if (&fenster != QNB_Fenster) {
            std::printf("unerwartetes Fenster: %s\n", fenster.windowTitle().toUtf8().constData());
            std::fflush(stdout);
            std::_Exit(4);
        }
        auto* eingabe = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &fenster);
        QObject::connect(eingabe, &QSocketNotifier::activated, [] {
            std::string zeile;
            if (!std::getline(std::cin, zeile))
                std::_Exit(0);
            if (zeile.starts_with("speichern ")) {
                QNB_Fenster->Daten_Memo->Text_1252_Setzen(zeile.substr(10));
                QNB_Fenster->Speichern_ButtonClick();
                std::printf("gespeichert %d\n", Fehler_Code);
                std::fflush(stdout);
            }
        });
        std::puts("angemeldet");
        std::fflush(stdout);
    });
    // Never left behind by a test that ended without killing it.
    QTimer::singleShot(180'000, [] { std::_Exit(3); });
    QTimer::singleShot(0, [=] {
        Anmeldung_Fenster->Benutzername_Edit->setText(QString::fromLocal8Bit(name));
        Anmeldung_Fenster->Kennwort_Edit->setText(QString::fromLocal8Bit(kennwort));
        Anmeldung_Fenster->ButtonClick(Anmeldung_Fenster->OK_Button);
        std::puts("nicht angemeldet");
        std::fflush(stdout);
        std::_Exit(1);
    });
    return QApplication::exec();
}

// The save of the notebook: the text in pieces of 255 from record 1 on, then the header.
int Schreiben(const TKurztext& name, const TKurztext& kennwort, long sekunden) {
    // Versions of this writer only; another writer starts elsewhere.
    long n = static_cast<long>(std::random_device{}() % 1'000'000) * 1000;
    long gespeichert = 0, besetzt = 0, zuletzt = -1;
    QElapsedTimer uhr;
    uhr.start();
    while (uhr.elapsed() < sekunden * 1000) {
        ++n;
        Kopf_Laden(name);
        if (Fehler_Code == 0 && Kopf.Kennwort != Verschluesseln(kennwort, kennwort)) {
            std::puts("falsches Kennwort");
            return 1;
        }
        Kopf.Kennwort = kennwort;
        Folge::Speichern(name, Fassung(n));
        if (Fehler_Code == 12) {
            ++besetzt;
            continue;
        }
        if (Fehler_Code != 0) {
            std::printf("fehler %d bei V%ld nach %ld gespeicherten\n", Fehler_Code, n, gespeichert);
            return 1;
        }
        ++gespeichert;
        zuletzt = n;
    }
    std::printf("gespeichert %ld besetzt %ld zuletzt %ld\n", gespeichert, besetzt, zuletzt);
    return 0;
}

int Lesen(const TKurztext& name, const TKurztext& kennwort, long sekunden) {
    long gelesen = 0, leer = 0, zuletzt = -1;
    std::set<long> fassungen;
    QElapsedTimer uhr;
    uhr.start();
    do {
        Datei_Pruefen(name);
        if (Fehler_Code != 0) {
            std::printf("pruefen %d nach %ld gelesenen\n", Fehler_Code, gelesen);
            return 1;
        }
        // As the notebook loads: the header tells whether any text record follows.
        Kopf_Laden(name);
        if (Fehler_Code != 0) {
            std::printf("laden %d nach %ld gelesenen\n", Fehler_Code, gelesen);
            return 1;
        }
        Kopf.Kennwort = kennwort;
        const TKurztext text = Folge::Saetze_Lesen(name);
        if (Fehler_Code != 0) {
            std::printf("lesen %d nach %ld gelesenen\n", Fehler_Code, gelesen);
            return 1;
        }
        ++gelesen;
        if (text.empty()) {
            ++leer;
            continue;
        }
        const long n = Nummer(text);
        if (n < 0 || text != Fassung(n)) {
            std::printf("keine ganze Fassung: %zu Bytes, Anfang \"%.12s\"\n", text.size(),
                        text.c_str());
            return 1;
        }
        fassungen.insert(n);
        zuletzt = n;
    } while (uhr.elapsed() < sekunden * 1000);
    std::printf("gelesen %ld fassungen %zu leer %ld zuletzt %ld\n", gelesen, fassungen.size(), leer,
                zuletzt);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string modus = argc > 1 ? argv[1] : "";
    long sekunden = 0;
    if (!((argc == 5 && modus == "anmelden") ||
          (argc == 6 && (modus == "schreiben" || modus == "lesen") &&
           Sekunden_Lesen(argv[5], sekunden)))) {
        std::fprintf(stderr, "usage: qnb-teilen-helfer anmelden FOLDER NAME PASSWORD\n"
                             "       qnb-teilen-helfer schreiben|lesen FOLDER NAME PASSWORD "
                             "SECONDS\n");
        return 2;
    }
    if (const char* verfall = std::getenv("QNB_SPERRE_VERFALL_MS"))
        Plattform::Haken::Sperre_Verfall = std::chrono::milliseconds(std::atol(verfall));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
        return 2;
    TDruck_Boxen boxen;
    Plattform::Boxen_Setzen(&boxen);
    if (modus == "anmelden")
        return Anmelden(argv[3], argv[4]);
    if (modus == "schreiben")
        return Schreiben(argv[3], argv[4], sekunden);
    return Lesen(argv[3], argv[4], sekunden);
}
