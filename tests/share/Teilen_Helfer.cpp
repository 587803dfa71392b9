// One program of the test of two machines on one network share. Each mode works in FOLDER, a
// mount of the share, on the file of the user NAME:
//
//   qnb-teilen-helfer anmelden FOLDER NAME PASSWORD [START_MS]
//       signs the user in through the login window, as a person would (at START_MS, in ms since
//       the epoch, if given, so that several programs try at once), and prints "angemeldet"
//       once the notebook window is shown, else "nicht angemeldet" (exit 1). Signed in, it
//       takes lines on its input: "speichern TEXT" saves TEXT as the button does and answers
//       "gespeichert CODE"; "abmelden" logs out as the button does, answering Yes, and prints
//       "abgemeldet" once the login window is back and the user's lock let go; "anmelden"
//       then signs in again. Lines that come early wait until they can be done. At the end
//       of its input, with nothing left to do, it ends at once, signed in or not, as if killed.
//       A notebook window that closes without "abmelden" prints "beendet" (exit 3).
//   qnb-teilen-helfer bereit FOLDER NAME PASSWORD
//       the same, but it shows the login window and waits for the line "anmelden", so that a
//       sign-in starts the moment the test asks for it.
//   qnb-teilen-helfer schreiben FOLDER NAME PASSWORD SECONDS
//       saves whole versions of a text, one after the other, as the notebook saves; a file
//       busy elsewhere (code 12) is counted, and so is a save refused because another writer
//       saved a text meanwhile (code 14), after which the text is read; any other code ends
//       with exit 1.
//   qnb-teilen-helfer lesen FOLDER NAME PASSWORD SECONDS
//       checks and reads the file again and again (at least once), in turns as the windows
//       load it (the whole text at once) and record by record; every text read must be one
//       whole version of the writer's. Any other text or any failed check ends with exit 1.
//
// Every box prints its text as a line "box: ..." (a line break of the box as " | ") and is
// answered No, except the questions of a logout. QNB_SPERRE_VERFALL_MS shortens the age at which
// a lock file nobody renews counts as left behind, so that the test need not wait for the
// program's own limit.

#include "Anmeldung_Unit.h"
#include "Boxen.h"
#include "DateiStrg_Unit.h"
#include "Fenster_Naehte.h"
#include "Haken.h"
#include "Memo.h"
#include "Programmstart.h"
#include "QNB_Unit.h"
#include "Speicherfolge.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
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
        return Ja;
    }
    std::optional<QString> Eingabe(const QString&, const QString& aufforderung,
                                   const QString&) override {
        Drucken(aufforderung);
        return std::nullopt;
    }

    bool Ja = false; // the answer to questions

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

bool Zahl_Lesen(const char* text, long long& zahl) {
    const std::string_view s(text);
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), zahl);
    return fehler == std::errc() && ende == s.data() + s.size() && zahl >= 0;
}

bool Sekunden_Lesen(const char* text, long& sekunden) {
    const std::string_view s(text);
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), sekunden);
    return fehler == std::errc() && ende == s.data() + s.size() && sekunden >= 0;
}

TDruck_Boxen* Boxen = nullptr;

// A signed-in session driven by the lines of the input.
struct TSitzung {
    const char* Name = "";
    const char* Kennwort = "";
    enum class TStand { Bereit, Meldet_An, Angemeldet } Stand = TStand::Bereit;
    bool Abmelden_Verlangt = false;
    std::deque<std::string> Zeilen;
    std::string Rest;
    bool Ende = false;
} Sitzung;

void Zeile(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

void Anmelden_Jetzt();

// Does what the lines ask, as far as the state allows; never waits, never nests a loop.
void Abarbeiten() {
    using TStand = TSitzung::TStand;
    while (!Sitzung.Zeilen.empty()) {
        const std::string zeile = Sitzung.Zeilen.front();
        if (zeile == "anmelden") {
            if (Sitzung.Stand != TStand::Bereit)
                return;
            Sitzung.Zeilen.pop_front();
            Sitzung.Stand = TStand::Meldet_An;
            // From a timer: the notebook's loop runs inside the click.
            QTimer::singleShot(0, Anmelden_Jetzt);
            return;
        }
        if (zeile.starts_with("speichern ") || zeile == "abmelden") {
            if (Sitzung.Stand != TStand::Angemeldet)
                return;
            Sitzung.Zeilen.pop_front();
            if (zeile == "abmelden") {
                Sitzung.Abmelden_Verlangt = true;
                Boxen->Ja = true;
                QNB_Fenster->ButtonClick(QNB_Fenster->Abmelden_Button);
                Boxen->Ja = false;
                return;
            }
            QNB_Fenster->Daten_Memo->Text_1252_Setzen(zeile.substr(10));
            QNB_Fenster->Speichern_ButtonClick();
            std::printf("gespeichert %d\n", Fehler_Code);
            std::fflush(stdout);
            continue;
        }
        Sitzung.Zeilen.pop_front();
        std::printf("unbekannte Zeile: %s\n", zeile.c_str());
        std::fflush(stdout);
    }
    // A sign-in or a logout under way ends first.
    if (Sitzung.Ende && (Sitzung.Stand == TStand::Bereit ||
                         (Sitzung.Stand == TStand::Angemeldet && !Sitzung.Abmelden_Verlangt)))
        std::_Exit(0);
}

void Anmelden_Jetzt() {
    using TStand = TSitzung::TStand;
    Sitzung.Stand = TStand::Meldet_An;
    Sitzung.Abmelden_Verlangt = false;
    Anmeldung_Fenster->Benutzername_Edit->setText(QString::fromLocal8Bit(Sitzung.Name));
    Anmeldung_Fenster->Kennwort_Edit->setText(QString::fromLocal8Bit(Sitzung.Kennwort));
    Anmeldung_Fenster->ButtonClick(Anmeldung_Fenster->OK_Button);
    // Back at the login window, the lock of a user signed in let go.
    if (Sitzung.Stand != TStand::Angemeldet) {
        Zeile("nicht angemeldet");
        std::_Exit(1);
    }
    if (!Sitzung.Abmelden_Verlangt) {
        Zeile("beendet");
        std::_Exit(3);
    }
    Sitzung.Stand = TStand::Bereit;
    Zeile("abgemeldet");
    Abarbeiten();
}

int Anmelden(const char* name, const char* kennwort, bool sofort, long long start_ms) {
    Sitzung.Name = name;
    Sitzung.Kennwort = kennwort;
    Fenster_Erzeugen();
    Erste_Anzeige = false; // the test has made the administrator's file
    Plattform::Modal_Beobachten([](Plattform::TFenster& fenster) {
        if (&fenster != QNB_Fenster) {
            std::printf("unerwartetes Fenster: %s\n", fenster.windowTitle().toUtf8().constData());
            std::fflush(stdout);
            std::_Exit(4);
        }
        Sitzung.Stand = TSitzung::TStand::Angemeldet;
        Zeile("angemeldet");
        Abarbeiten();
    });
    // Lines are read whole, however the input splits them, and done from the event loop.
    auto* eingabe = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(eingabe, &QSocketNotifier::activated, [eingabe] {
        char puffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, puffer, sizeof puffer);
        if (n <= 0) {
            Sitzung.Ende = true;
            eingabe->setEnabled(false);
        } else {
            Sitzung.Rest.append(puffer, static_cast<size_t>(n));
            for (size_t ende; (ende = Sitzung.Rest.find('\n')) != std::string::npos;) {
                Sitzung.Zeilen.push_back(Sitzung.Rest.substr(0, ende));
                Sitzung.Rest.erase(0, ende + 1);
            }
        }
        QTimer::singleShot(0, Abarbeiten);
    });
    // Never left behind by a test that ended without killing it.
    QTimer::singleShot(300'000, [] { std::_Exit(3); });
    if (sofort) {
        Sitzung.Stand = TSitzung::TStand::Meldet_An;
        const long long warten = std::max(0LL, start_ms - QDateTime::currentMSecsSinceEpoch());
        QTimer::singleShot(static_cast<int>(std::min(warten, 60'000LL)), Anmelden_Jetzt);
    }
    QApplication::exec();
    Zeile("beendet");
    return 3;
}

// The save of the notebook: the text in pieces of 255 from record 1 on, then the header.
int Schreiben(const TKurztext& name, const TKurztext& kennwort, long sekunden) {
    // Versions of this writer only; another writer starts elsewhere.
    long n = static_cast<long>(std::random_device{}() % 1'000'000) * 1000;
    long gespeichert = 0, besetzt = 0, abgewiesen = 0, zuletzt = -1;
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
        if (Fehler_Code == Code::Belegt) {
            ++besetzt;
            continue;
        }
        // Another writer saved a text since this one's last save: this save would undo it.
        // Refused, as in the notebook; the writer reads that text and goes on.
        if (Fehler_Code == Code::Uebernommen) {
            ++abgewiesen;
            (void)Folge::Laden(name, kennwort);
            if (Fehler_Code != 0) {
                std::printf("fehler %d beim Lesen nach V%ld\n", Fehler_Code, n);
                return 1;
            }
            continue;
        }
        if (Fehler_Code != 0) {
            std::printf("fehler %d bei V%ld nach %ld gespeicherten\n", Fehler_Code, n, gespeichert);
            return 1;
        }
        ++gespeichert;
        zuletzt = n;
    }
    std::printf("gespeichert %ld besetzt %ld abgewiesen %ld zuletzt %ld\n", gespeichert, besetzt,
                abgewiesen, zuletzt);
    return 0;
}

int Lesen(const TKurztext& name, const TKurztext& kennwort, long sekunden) {
    long gelesen = 0, ganz = 0, satzweise = 0, leer = 0, zuletzt = -1;
    std::set<long> fassungen;
    QElapsedTimer uhr;
    uhr.start();
    do {
        // In turns: the whole text in one call, as the windows load it, and record by record.
        const bool am_stueck = gelesen % 2 == 0;
        Datei_Pruefen(name);
        if (Fehler_Code != 0) {
            std::printf("pruefen %d nach %ld gelesenen\n", Fehler_Code, gelesen);
            return 1;
        }
        // The header tells whether any text record follows.
        Kopf_Laden(name);
        if (Fehler_Code != 0) {
            std::printf("laden %d nach %ld gelesenen\n", Fehler_Code, gelesen);
            return 1;
        }
        Kopf.Kennwort = kennwort;
        TKurztext text;
        if (am_stueck)
            Datensaetze_Lesen(name, text);
        else
            text = Folge::Saetze_Lesen(name);
        if (Fehler_Code != 0) {
            std::printf("lesen %d (%s) nach %ld gelesenen\n", Fehler_Code,
                        am_stueck ? "am Stueck" : "satzweise", gelesen);
            return 1;
        }
        ++gelesen;
        ++(am_stueck ? ganz : satzweise);
        if (text.empty()) {
            ++leer;
            continue;
        }
        const long n = Nummer(text);
        if (n < 0 || text != Fassung(n)) {
            std::printf("keine ganze Fassung (%s): %zu Bytes, Anfang \"%.12s\"\n",
                        am_stueck ? "am Stueck" : "satzweise", text.size(), text.c_str());
            return 1;
        }
        fassungen.insert(n);
        zuletzt = n;
    } while (uhr.elapsed() < sekunden * 1000);
    std::printf("gelesen %ld ganz %ld satzweise %ld fassungen %zu leer %ld zuletzt %ld\n", gelesen,
                ganz, satzweise, fassungen.size(), leer, zuletzt);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string modus = argc > 1 ? argv[1] : "";
    long sekunden = 0;
    long long start_ms = 0;
    if (!((modus == "anmelden" && (argc == 5 || (argc == 6 && Zahl_Lesen(argv[5], start_ms)))) ||
          (modus == "bereit" && argc == 5) ||
          (argc == 6 && (modus == "schreiben" || modus == "lesen") &&
           Sekunden_Lesen(argv[5], sekunden)))) {
        std::fprintf(stderr, "usage: qnb-teilen-helfer anmelden FOLDER NAME PASSWORD [START_MS]\n"
                             "       qnb-teilen-helfer bereit FOLDER NAME PASSWORD\n"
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
    Boxen = &boxen;
    Plattform::Boxen_Setzen(&boxen);
    if (modus == "anmelden" || modus == "bereit")
        return Anmelden(argv[3], argv[4], modus == "anmelden", start_ms);
    if (modus == "schreiben")
        return Schreiben(argv[3], argv[4], sekunden);
    return Lesen(argv[3], argv[4], sekunden);
}
