// A sign-in killed at any call of the system, and entries of every kind planted where the
// sign-in puts its lock and its backup copy: the next sign-in answers at once, and the text and
// the files of others stay as they were.

#include "Anmeldung_Unit.h"
#include "Programmstart.h"
#include "Programmtest.h"
#include "QNB_Unit.h"
#include "Speicherfolge.h"
#include "Sperre.h"
#include "Verwaltung_Unit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Plattform::TAufruf;

constexpr size_t Arten = static_cast<size_t>(TAufruf::Sperren) + 1;
const char* const Art_Namen[Arten] = {
    "Oeffnen",     "Lesen",      "Schreiben",  "Kopieren",  "Synchronisieren",
    "Zeit_Setzen", "Umbenennen", "Schliessen", "Entfernen", "Ordner_Synchronisieren",
    "Sperren"};

const QString Kopie_Fehlt = QStringLiteral("Die Benutzerdatei konnte nicht kopiert werden!");

// A sign-in or an action that would block fails within seconds instead of hanging.
struct TWaechter {
    TWaechter() { ::alarm(5); }
    ~TWaechter() { ::alarm(0); }
};

// What a child signing in saw of the calls of the system, in their order.
struct TBericht {
    long Anzahl = 0;
    bool Angemeldet = false;
    std::array<uint8_t, 2048> Folge{};
};
TBericht Bericht;
long Todesaufruf = 0; // the call at which the child dies; 0: none

Plattform::TStoerung Zaehlen_Oder_Sterben(TAufruf art) {
    if (++Bericht.Anzahl == Todesaufruf)
        ::raise(SIGKILL);
    if (Bericht.Anzahl <= static_cast<long>(Bericht.Folge.size()))
        Bericht.Folge[static_cast<size_t>(Bericht.Anzahl - 1)] = static_cast<uint8_t>(art);
    return {};
}

// The status of the child's end, or none when it still ran after five seconds (it is killed).
std::optional<int> Ende_Abwarten(pid_t kind) {
    QElapsedTimer uhr;
    uhr.start();
    int status = 0;
    while (uhr.elapsed() < 5'000) {
        if (::waitpid(kind, &status, WNOHANG) == kind)
            return status;
        ::usleep(1'000);
    }
    ::kill(kind, SIGKILL);
    ::waitpid(kind, &status, 0);
    return std::nullopt;
}

struct TEintrag_Stand {
    bool Da = false;
    mode_t Art = 0;
};
TEintrag_Stand Eintrag(const char* name) {
    struct stat info {};
    if (::lstat(name, &info) != 0)
        return {};
    return {true, info.st_mode & S_IFMT};
}

class Sturz : public TProgrammtest {
protected:
    void SetUp() override {
        TProgrammtest::SetUp();
        Benutzer_Anlegen("Administrator", "admin");
        Benutzer_Anlegen("Bernd", "pw");
        Benutzer_Anlegen("Anna", "geheim");
        for (int zeile = 1; zeile <= 20; ++zeile)
            Text += "Zeile " + std::to_string(zeile) + ": Anna schreibt \xE4hnlich.\r\n";
        Kopf.Kennwort = "geheim";
        Folge::Speichern("Anna", Text);
        ASSERT_EQ(Fehler_Code, 0);
        ASSERT_GT(Datei_Inhalt("Anna.dat").size(), 3 * 256);
        Bernd = {Datei_Inhalt("Bernd.dat"), Datei_Zeit("Bernd.dat")};
    }
    void TearDown() override {
        EXPECT_EQ(Bernd, std::make_pair(Datei_Inhalt("Bernd.dat"), Datei_Zeit("Bernd.dat")))
            << "another user's file was touched";
        TProgrammtest::TearDown();
    }

    struct TNotizbuch {
        bool Gezeigt = false;
        TKurztext Benutzer;
        std::string Text;
        bool Gesperrt = false;
        mode_t Sperrdatei = 0; // the kind of entry at the lock's name while signed in
        qint64 Nach_ms = -1;   // from the click to the notebook shown
    };
    // Anna signs in with her password; the notebook records what it shows and logs out.
    TNotizbuch Anna_Anmelden() {
        // Shared with the step, which stays queued when no notebook shows and then records
        // into this one, not into the next sign-in's.
        auto buch = std::make_shared<TNotizbuch>();
        auto uhr = std::make_shared<QElapsedTimer>();
        Bei_Modal([buch, uhr](Plattform::TFenster& fenster) {
            *buch = {true,
                     Aktueller_Benutzer,
                     QNB_Fenster->Daten_Memo->Text_1252(),
                     Plattform::Selbst_Gesperrt("Anna.lck"),
                     Eintrag("Anna.lck").Art,
                     uhr->elapsed()};
            fenster.hide();
        });
        uhr->start();
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
        return *buch;
    }
    void Angemeldet_Pruefen(const TNotizbuch& buch) {
        EXPECT_TRUE(buch.Gezeigt) << "no notebook";
        EXPECT_EQ(buch.Benutzer, "Anna");
        EXPECT_EQ(buch.Text, Text) << "Anna's text as the notebook shows it";
        EXPECT_LT(buch.Nach_ms, 1'000);
        // Read only as a regular file: a FIFO left there would block the reading.
        ASSERT_EQ(Eintrag("Anna.old").Art, S_IFREG) << "the backup copy";
        EXPECT_EQ(Datei_Inhalt("Anna.old"), Datei_Inhalt("Anna.dat")) << "the backup copy";
    }

    // Signs Anna in in a child, as another run of the program would, counting the calls of
    // the system; the child dies by SIGKILL at call `tod`, or sends its report at the end.
    pid_t Kind_Anmelden(long tod, int rohr) {
        const pid_t kind = ::fork();
        if (kind != 0)
            return kind;
        ::alarm(5);
        Bericht = {};
        Todesaufruf = tod;
        bool box = false;
        Boxen.Problem_Melden = [&](const QString&) { box = true; };
        Bei_Modal([&](Plattform::TFenster& fenster) {
            Bericht.Angemeldet =
                Aktueller_Benutzer == "Anna" && QNB_Fenster->Daten_Memo->Text_1252() == Text;
            fenster.hide();
        });
        Plattform::Haken::Aufruf_Gestoert = &Zaehlen_Oder_Sterben;
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
        Plattform::Fehlerplan_Loeschen();
        Bericht.Angemeldet = Bericht.Angemeldet && !box;
        const bool gesendet = ::write(rohr, &Bericht, sizeof Bericht) == sizeof Bericht;
        ::_exit(gesendet ? 0 : 1);
    }

    // An entry planted at a name. Verweis: one that leads elsewhere or blocks when opened, and
    // must never be opened or followed.
    struct TPflanze {
        const char* Was;
        std::function<void(const char*)> Anlegen;
        bool Verweis = false;
    };
    std::vector<TPflanze> Pflanzen() {
        const QByteArray aussen = QFile::encodeName(Draussen.filePath(QStringLiteral("neu")));
        return {
            {"FIFO", [](const char* p) { ASSERT_EQ(::mkfifo(p, 0600), 0); }, true},
            {"link to /dev/zero", [](const char* p) { ASSERT_EQ(::symlink("/dev/zero", p), 0); },
             true},
            {"link to Bernd.dat", [](const char* p) { ASSERT_EQ(::symlink("Bernd.dat", p), 0); },
             true},
            {"link out of the folder to nothing",
             [aussen](const char* p) { ASSERT_EQ(::symlink(aussen.constData(), p), 0); }, true},
            {"sparse file of 1 GiB",
             [](const char* p) {
                 const int fd = ::open(p, O_WRONLY | O_CREAT | O_EXCL, 0600);
                 ASSERT_GE(fd, 0);
                 EXPECT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
                 ::close(fd);
             }},
            {"empty folder", [](const char* p) { ASSERT_EQ(::mkdir(p, 0700), 0); }},
            {"folder with a file",
             [](const char* p) {
                 ASSERT_EQ(::mkdir(p, 0700), 0);
                 Datei_Schreiben(std::string(p) + "/drin", "drin");
             }},
        };
    }
    static void Wegraeumen(const char* name) {
        if (Eintrag(name).Art == S_IFDIR)
            QDir(QString::fromLatin1(name)).removeRecursively();
        else
            ::unlink(name);
    }
    void Draussen_Pruefen() {
        EXPECT_TRUE(QDir(Draussen.path()).isEmpty()) << "a file was made outside the folder";
        EXPECT_EQ(Eintrag("/dev/zero").Art, S_IFCHR);
    }

    TKurztext Text;
    std::pair<QByteArray, QDateTime> Bernd;
    QTemporaryDir Draussen;
};

TEST_F(Sturz, ASignInKilledAtAnyCallOfTheSystemLeavesNothingThatBlocksOrLosesTheText) {
    // Signed in once, so that every sign-in below finds the folder alike, a backup included.
    Angemeldet_Pruefen(Anna_Anmelden());
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t zaehler = Kind_Anmelden(0, rohr[1]);
    ASSERT_GE(zaehler, 0);
    const auto ende = Ende_Abwarten(zaehler);
    ASSERT_TRUE(ende && WIFEXITED(*ende) && WEXITSTATUS(*ende) == 0) << "the counting child";
    TBericht gezaehlt;
    ASSERT_EQ(::read(rohr[0], &gezaehlt, sizeof gezaehlt), static_cast<ssize_t>(sizeof gezaehlt));
    ::close(rohr[0]);
    ::close(rohr[1]);
    ASSERT_TRUE(gezaehlt.Angemeldet) << "the child's sign-in, with no box";
    ASSERT_LE(gezaehlt.Anzahl, static_cast<long>(gezaehlt.Folge.size()));
    std::array<long, Arten> je_art{};
    for (long n = 0; n < gezaehlt.Anzahl; ++n)
        ++je_art[gezaehlt.Folge[static_cast<size_t>(n)]];
    RecordProperty("Aufrufe", static_cast<int>(gezaehlt.Anzahl));
    for (size_t art = 0; art < Arten; ++art)
        RecordProperty(Art_Namen[art], static_cast<int>(je_art[art]));
    EXPECT_GT(je_art[static_cast<size_t>(TAufruf::Sperren)], 0);
    EXPECT_GE(je_art[static_cast<size_t>(TAufruf::Umbenennen)], 2)
        << "the header write and the backup copy";
    EXPECT_GE(je_art[static_cast<size_t>(TAufruf::Kopieren)], 1) << "the backup copy";

    // The files of this machine's holds stay, as they are meant to.
    const auto reste = [] {
        return QDir().entryList({QStringLiteral("*.tmp")},
                                QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    int hinterlassen = 0; // kills that left the child's lock file
    for (long n = 1; n <= gezaehlt.Anzahl; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n) + ", " +
                     Art_Namen[gezaehlt.Folge[static_cast<size_t>(n - 1)]]);
        const QStringList vorher = reste();
        const pid_t kind = Kind_Anmelden(n, -1);
        ASSERT_GE(kind, 0);
        const auto status = Ende_Abwarten(kind);
        ASSERT_TRUE(status) << "the child hung";
        ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
        hinterlassen += Eintrag("Anna.lck").Da;

        const TWaechter waechter;
        Angemeldet_Pruefen(Anna_Anmelden());
        EXPECT_FALSE(Eintrag("Anna.lck").Da) << "a lock file after the logout";
        EXPECT_EQ(Gespeichert("Anna").Fehlversuche, 0);
        // The new content of the one write the kill cut short may stay: no program can tell
        // it from another's write still under way. Holds are taken over and removed.
        QStringList neu = reste();
        for (const QString& alt : vorher)
            neu.removeOne(alt);
        EXPECT_LE(neu.size(), 1) << neu.join(u' ').toStdString();
        for (const QString& rest : neu)
            EXPECT_TRUE(rest.startsWith(QStringLiteral("Anna.")) &&
                        rest.endsWith(QStringLiteral(".tmp")))
                << rest.toStdString();
    }
    EXPECT_GT(hinterlassen, 0) << "no kill left a lock file to take over";
    // What is left goes at a start a day later.
    Plattform::Uhr_Festsetzen(QDateTime::currentDateTime().addDays(2));
    Erste_Anzeige = true;
    Anmeldung_Fenster->FormPaint();
    EXPECT_EQ(reste(), QStringList());
}

// A wrong password killed at every call of the system, and while its box shows: the file
// holds the count before plus one, or the program never answered (no box), and is whole.
TEST_F(Sturz, AWrongPasswordKilledAnywhereIsCountedOrNeverAnswered) {
    struct TGeteilt {
        bool Box = false;
        long Anzahl = 0;
        std::array<uint8_t, 2048> Folge{};
    };
    void* raum = ::mmap(nullptr, sizeof(TGeteilt), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raum, MAP_FAILED);
    auto* geteilt = new (raum) TGeteilt;
    // The child types a wrong password; it dies at call `tod`, or at its box with an_box.
    auto kind_starten = [&](long tod, bool an_box) {
        const pid_t kind = ::fork();
        if (kind != 0)
            return kind;
        ::alarm(5);
        Bericht = {};
        Todesaufruf = tod;
        Boxen.Problem_Melden = [](const QString&) {};
        Boxen.Waehrend_Box = [geteilt, an_box] {
            geteilt->Box = true;
            if (an_box)
                ::raise(SIGKILL);
        };
        Plattform::Haken::Aufruf_Gestoert = &Zaehlen_Oder_Sterben;
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
        Plattform::Fehlerplan_Loeschen();
        geteilt->Anzahl = Bericht.Anzahl;
        geteilt->Folge = Bericht.Folge;
        ::_exit(0);
    };
    for (const int vorher : {0, 2}) {
        Kopf_Laden("Anna");
        Kopf.Fehlversuche = static_cast<uint8_t>(vorher);
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        ASSERT_EQ(Fehler_Code, 0);
        const QByteArray inhalt = Datei_Inhalt("Anna.dat");
        const QDateTime zeit = Datei_Zeit("Anna.dat");
        auto zuruecksetzen = [&] {
            Datei_Schreiben("Anna.dat", inhalt);
            Datei_Zeit_Setzen("Anna.dat", zeit);
            *geteilt = {};
        };
        // The whole sign-in once, to count its calls.
        zuruecksetzen();
        const auto ende = Ende_Abwarten(kind_starten(0, false));
        ASSERT_TRUE(ende && WIFEXITED(*ende) && WEXITSTATUS(*ende) == 0) << "the counting child";
        ASSERT_TRUE(geteilt->Box);
        const long anzahl = geteilt->Anzahl;
        const auto folge = geteilt->Folge;
        ASSERT_GT(anzahl, 0);
        ASSERT_LE(anzahl, static_cast<long>(folge.size()));
        int gezaehlt_ohne_box = 0;
        for (long n = 1; n <= anzahl + 1; ++n) {
            const bool an_box = n > anzahl;
            SCOPED_TRACE("count " + std::to_string(vorher) + ", killed " +
                         (an_box ? std::string("at the box")
                                 : "at call " + std::to_string(n) + ", " +
                                       Art_Namen[folge[static_cast<size_t>(n - 1)]]));
            zuruecksetzen();
            const auto status = Ende_Abwarten(kind_starten(an_box ? 0 : n, an_box));
            ASSERT_TRUE(status) << "the child hung";
            ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
            const TBenutzerKopf kopf = Gespeichert("Anna");
            Benutzerdatei.Freigeben();
            if (geteilt->Box || an_box) {
                EXPECT_EQ(kopf.Fehlversuche, vorher + 1) << "answered, but not counted";
            } else {
                EXPECT_TRUE(kopf.Fehlversuche == vorher || kopf.Fehlversuche == vorher + 1)
                    << static_cast<int>(kopf.Fehlversuche);
                gezaehlt_ohne_box += kopf.Fehlversuche == vorher + 1;
            }
            EXPECT_EQ(kopf.Status, kopf.Fehlversuche >= 3 ? 2 : 1);
            EXPECT_EQ(Datei_Inhalt("Anna.dat").mid(256), inhalt.mid(256)) << "the text";
        }
        EXPECT_GT(gezaehlt_ohne_box, 0) << "no kill fell between the count and its box";
    }
    ::munmap(raum, sizeof(TGeteilt));
    // Anna signs in as ever afterwards.
    Kopf_Laden("Anna");
    Kopf.Fehlversuche = 0;
    Kopf.Status = 1;
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
    Angemeldet_Pruefen(Anna_Anmelden());
}

TEST_F(Sturz, AnythingAtTheLocksNameGivesWayOrRefusesTheSignInWithABox) {
    std::vector<TPflanze> faelle = Pflanzen();
    // Regular files that no holder wrote, or wrote half, or an older program wrote.
    for (const char* inhalt : {"", "QNB-Sperre\nRech", "12345\nqnb\nsomehost\n"})
        faelle.push_back({inhalt, [inhalt](const char* p) { Datei_Schreiben(p, inhalt); }});
    for (const TPflanze& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        fall.Anlegen("Anna.lck");
        const bool voller_ordner = QFile::exists(QStringLiteral("Anna.lck/drin"));
        {
            const TWaechter waechter;
            // A folder that holds something cannot be replaced by the lock: nobody signs in
            // without it (a notebook would be a modal window without a step), and the user is
            // told whom to ask.
            if (voller_ordner) {
                Boxen.Hinweis_Erwarten(
                    QStringLiteral("Die Sperrdatei 'Anna.lck' kann nicht angelegt werden!\r\rBitte "
                                   "wenden Sie sich an den Administrator."));
                OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
                EXPECT_TRUE(Aktueller_Benutzer.empty()) << "signed in without the lock";
                EXPECT_EQ(Boxen.Offen(), 0u);
            } else {
                const TNotizbuch buch = Anna_Anmelden();
                Angemeldet_Pruefen(buch);
                EXPECT_TRUE(buch.Gesperrt);
                EXPECT_EQ(buch.Sperrdatei, S_IFREG);
            }
        }
        if (voller_ordner)
            EXPECT_EQ(Datei_Inhalt("Anna.lck/drin"), QByteArray("drin"));
        else
            EXPECT_FALSE(Eintrag("Anna.lck").Da) << "left after the logout";
        Draussen_Pruefen();
        Wegraeumen("Anna.lck");
    }
}

TEST_F(Sturz, AnythingAtTheBackupsNameGivesWayToTheCopyButAFolder) {
    for (const TPflanze& fall : Pflanzen()) {
        SCOPED_TRACE(fall.Was);
        fall.Anlegen("Anna.old");
        const bool ordner = Eintrag("Anna.old").Art == S_IFDIR;
        const QByteArray vorher = Datei_Inhalt("Anna.dat");
        const TWaechter waechter;
        if (ordner) {
            // The copy is not made, the user is told, and signs in all the same.
            Boxen.Hinweis_Erwarten(Kopie_Fehlt);
            const TNotizbuch buch = Anna_Anmelden();
            EXPECT_TRUE(buch.Gezeigt) << "no notebook";
            EXPECT_EQ(buch.Text, Text);
            EXPECT_LT(buch.Nach_ms, 1'000);
            EXPECT_EQ(Boxen.Offen(), 0u);
            EXPECT_EQ(Eintrag("Anna.old").Art, S_IFDIR) << "a folder is never emptied";
            EXPECT_FALSE(Eintrag("Anna.lck").Da) << "left after the logout";
        } else {
            Angemeldet_Pruefen(Anna_Anmelden());
        }
        Plattform::Beenden_Zuruecksetzen();
        EXPECT_EQ(Gespeichert("Anna").Status, 1);
        Kopf_Laden("Anna");
        Kopf.Kennwort = "geheim";
        EXPECT_EQ(Folge::Saetze_Lesen("Anna"), Text);
        EXPECT_EQ(Datei_Inhalt("Anna.dat").size(), vorher.size());
        Draussen_Pruefen();
        Wegraeumen("Anna.old");
    }
}

// The administrator's actions take the user's lock too, and meet what was planted at its name.
TEST_F(Sturz, TheAdministratorsActionsAnswerAtOnceWithAnEntryPlantedAtTheLock) {
    const QString deaktiviert = QStringLiteral("Der Benutzer Anna wurde deaktiviert!");
    const QString aktiviert = QStringLiteral("Der Benutzer Anna wurde aktiviert!");
    int klicks = 0;
    int erwartet = 0;
    Bei_Modal([&](Plattform::TFenster&) {
        Bei_Modal([&](Plattform::TFenster& verwaltung) {
            TVerwaltung_Fenster& f = *Verwaltung_Fenster;
            const auto treffer =
                f.BenutzerListe_ListBox->findItems(QStringLiteral("Anna"), Qt::MatchExactly);
            ASSERT_EQ(treffer.size(), 1);
            f.BenutzerListe_ListBox->setCurrentItem(treffer[0]);
            QCoreApplication::processEvents();
            for (const TPflanze& fall : Pflanzen()) {
                if (!fall.Verweis)
                    continue;
                erwartet += 2;
                for (const auto& [knopf, box, status] :
                     {std::tuple{f.Deaktivieren_Button, deaktiviert, 2},
                      std::tuple{f.Aktivieren_Button, aktiviert, 1}}) {
                    SCOPED_TRACE(std::string(fall.Was) + ", " + knopf->text().toStdString());
                    fall.Anlegen("Anna.lck");
                    const TWaechter waechter;
                    Boxen.Hinweis_Erwarten(box);
                    QElapsedTimer uhr;
                    uhr.start();
                    f.ButtonClick(knopf);
                    EXPECT_LT(uhr.elapsed(), 1'000);
                    EXPECT_EQ(Boxen.Offen(), 0u);
                    EXPECT_EQ(Gespeichert("Anna").Status, status);
                    EXPECT_FALSE(Eintrag("Anna.lck").Da) << "the planted entry, or the lock";
                    Draussen_Pruefen();
                    Wegraeumen("Anna.lck");
                    ++klicks;
                }
            }
            verwaltung.hide();
        });
        QNB_Fenster->Verwaltung_Button->click();
        QNB_Fenster->hide();
    });
    OK_Klicken(QStringLiteral("Administrator"), QStringLiteral("admin"));
    EXPECT_GT(erwartet, 0);
    EXPECT_EQ(klicks, erwartet);
    Angemeldet_Pruefen(Anna_Anmelden());
}

} // namespace
