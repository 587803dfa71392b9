// Several programs on one data folder, and files that are no user files: every file anyone sees
// is whole, nothing blocks, and the bytes written are those of the format.

#include "Anwendung.h"
#include "Boxen.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Plattform::TAufruf;

const QString Endet = QStringLiteral("\rDas Programm wird beendet.");

QByteArray Vorlage(const char* name) {
    QFile datei(QStringLiteral(QNB_VORLAGEN "/") + QString::fromLatin1(name));
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name;
    return datei.readAll();
}

// A test that would block fails within seconds instead.
struct TWaechter {
    TWaechter() { ::alarm(10); }
    ~TWaechter() { ::alarm(0); }
};

class Gleichzeitig : public TTestordner {};

TEST_F(Gleichzeitig, WrittenBytesAreThoseOfTheFormat) {
    Plattform::Uhr_Festsetzen(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 31), Qt::LocalTime));
    TKurztext text;
    for (int i = 0; i < 600; ++i)
        text.push_back(i % 50 == 48   ? '\r'
                       : i % 50 == 49 ? '\n'
                                      : static_cast<char>(0x20 + (i * 7) % 224));
    Datei_Erstellen("Anna");
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("erstellt.dat"));
    Kopf.Kennwort = "geheim";
    Text_Speichern("Anna", text);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("voll.dat"));
    // A header write keeps every byte after the header, a partial record included.
    Datei_Schreiben("Anna.dat", Datei_Inhalt("Anna.dat") + "xxxxxxxxxx");
    Kopf_Laden("Anna");
    Kopf.Fehlversuche = 2;
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("kopf.dat"));
    Kopf_Laden("Anna");
    Kopf.Kennwort = "neu12";
    Datensaetze_Umschluesseln("Anna", "geheim");
    Kopf_Speichern("Anna", 1);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("kennwort.dat"));
    Text_Speichern("Anna", "");
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("leer.dat"));
    EXPECT_EQ(Fehler_Code, 0);
}

// The calls of the platform that each operation makes do not grow with the text, and every
// change reaches the disk: the file and the folder are synced. A write also opens the file it
// replaces, to hold it and to read its header as another program may have left it.
TEST_F(Gleichzeitig, CallsPerOperationDoNotGrowWithTheText) {
    struct TZaehlung {
        long Oeffnen, Lesen, Schreiben, Synchronisieren, Umbenennen, Ordner_Synchronisieren;
        bool operator==(const TZaehlung&) const = default;
    };
    auto zaehlen = [](auto&& schritt) {
        Plattform::Fehler_Planen(TAufruf::Oeffnen, 0);
        schritt();
        EXPECT_EQ(Fehler_Code, 0);
        return TZaehlung{Plattform::Aufrufe_Gezaehlt(TAufruf::Oeffnen),
                         Plattform::Aufrufe_Gezaehlt(TAufruf::Lesen),
                         Plattform::Aufrufe_Gezaehlt(TAufruf::Schreiben),
                         Plattform::Aufrufe_Gezaehlt(TAufruf::Synchronisieren),
                         Plattform::Aufrufe_Gezaehlt(TAufruf::Umbenennen),
                         Plattform::Aufrufe_Gezaehlt(TAufruf::Ordner_Synchronisieren)};
    };
    for (const size_t laenge : {size_t{300}, size_t{3'000'000}}) {
        const TKurztext text = Muster_Text(laenge);
        Datei_Erstellen("Anna");
        Kopf.Kennwort = "pw";
        EXPECT_EQ(zaehlen([&] { Text_Speichern("Anna", text); }), (TZaehlung{2, 1, 1, 1, 1, 1}))
            << "save of " << laenge;
        EXPECT_EQ(zaehlen([&] {
                      Satz_Position = 0;
                      Kopf_Speichern("Anna", 1);
                  }),
                  (TZaehlung{2, 1, 1, 1, 1, 1}))
            << "header write of " << laenge;
        EXPECT_EQ(zaehlen([&] {
                      Datei_Pruefen("Anna");
                      Kopf_Laden("Anna");
                      Kopf.Kennwort = "pw";
                      TKurztext geladen;
                      while (Satz_Position != -1 && Fehler_Code == 0)
                          geladen += Datensatz_Lesen("Anna");
                      EXPECT_EQ(geladen, text);
                  }),
                  (TZaehlung{3, 3, 0, 0, 0, 0}))
            << "check and load of " << laenge;
        EXPECT_EQ(zaehlen([&] {
                      Datensaetze_Umschluesseln("Anna", "pw");
                      Kopf_Speichern("Anna", 1);
                  }),
                  (TZaehlung{3, 2, 1, 1, 1, 1}))
            << "password change of " << laenge;
        EXPECT_EQ(zaehlen([&] { Datei_Kopieren("Anna.dat", "Anna.old"); }),
                  (TZaehlung{2, 1, 1, 1, 1, 1}))
            << "backup of " << laenge;
    }
}

TEST_F(Gleichzeitig, TwoProgramsSavingOneUserLeaveOnlyWholeFiles) {
    // Each program saves texts of its own; lengths differ, so that a mix shows.
    std::vector<TKurztext> texte;
    for (int i = 0; i < 4; ++i) {
        texte.push_back(Muster_Text(20'000 + 7'000 * i, 'A'));
        texte.push_back(Muster_Text(24'000 + 5'000 * i, 'a'));
    }
    Datei_Erstellen("Anna");
    Text_Speichern("Anna", texte[0]);
    ASSERT_EQ(Fehler_Code, 0);

    std::vector<pid_t> kinder;
    for (int programm = 0; programm < 2; ++programm) {
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            // Saving without a pause, one program may find the file held past the limit now
            // and then: that save writes nothing and says so (12); it must stay the exception.
            QElapsedTimer uhr;
            uhr.start();
            int gespeichert = 0;
            int belegt = 0;
            for (int i = 0; uhr.elapsed() < 3'000; ++i) {
                Kopf.Kennwort.clear();
                Text_Speichern("Anna", texte[2 * (i % 4) + programm]);
                if (Fehler_Code == 12)
                    ++belegt;
                else if (Fehler_Code != 0)
                    ::_exit(3);
                else
                    ++gespeichert;
            }
            ::_exit(gespeichert > 10 * belegt ? 0 : 4);
        }
        kinder.push_back(kind);
    }
    // The third program reads every version it can catch.
    const std::set<TKurztext> erlaubt(texte.begin(), texte.end());
    std::set<TKurztext> gesehen;
    QElapsedTimer uhr;
    uhr.start();
    int ladungen = 0;
    while (uhr.elapsed() < 3'000) {
        Datei_Pruefen("Anna");
        ASSERT_EQ(Fehler_Code, 0) << "a check saw a damaged file";
        Kopf_Laden("Anna");
        ASSERT_EQ(Fehler_Code, 0);
        Kopf.Kennwort.clear();
        TKurztext text;
        while (Satz_Position != -1 && Fehler_Code == 0)
            text += Datensatz_Lesen("Anna");
        ASSERT_EQ(Fehler_Code, 0);
        ASSERT_TRUE(erlaubt.count(text)) << "a load returned no save: " << text.size() << " bytes";
        gesehen.insert(text);
        ++ladungen;
    }
    for (const pid_t kind : kinder) {
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3)
            << "a save was reported as failed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "more than one save in eleven found the file held";
    }
    EXPECT_GT(gesehen.size(), 2u) << "the reader caught too few versions in " << ladungen;
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Gleichzeitig, ALoadIsOneVersionWhateverReplacesTheFileMeanwhile) {
    const TKurztext alt = Muster_Text(2'000, 'a');
    Datei_Erstellen("Anna");
    Text_Speichern("Anna", alt);
    Datei_Erstellen("Neu");
    Text_Speichern("Neu", Muster_Text(3'000, 'A'));
    Kopf_Laden("Anna");
    Kopf.Kennwort.clear();
    TKurztext text = Datensatz_Lesen("Anna");
    // Another program puts its version in place while the pass is under way.
    ASSERT_EQ(::rename("Neu.dat", "Anna.dat"), 0);
    while (Satz_Position != -1 && Fehler_Code == 0)
        text += Datensatz_Lesen("Anna");
    EXPECT_EQ(text, alt);
}

TEST_F(Gleichzeitig, RewritesOfTwoUsersAreKeptApart) {
    const TKurztext anna = Muster_Text(1'000, 'a');
    Datei_Erstellen("Anna");
    Datei_Erstellen("Bernd");
    Text_Speichern("Bernd", "Bernds Text");
    Satz_Position = 1;
    Datensatz_Schreiben("Anna", anna.substr(0, 255));
    Datensatz_Schreiben("Anna", anna.substr(255, 255));
    const int32_t weiter = Satz_Position;
    // Someone else's header is written in between.
    Kopf_Laden("Bernd");
    Satz_Position = 0;
    Kopf_Speichern("Bernd", 0);
    ASSERT_EQ(Fehler_Code, 0);
    Kopf.Kennwort.clear();
    Satz_Position = weiter;
    for (size_t i = 510; i < anna.size(); i += 255)
        Datensatz_Schreiben("Anna", anna.substr(i, 255));
    Kopf_Speichern("Anna", 1);
    EXPECT_EQ(Text_Laden("Anna", ""), anna);
    EXPECT_EQ(Text_Laden("Bernd", ""), "Bernds Text");
}

// Another program on the folder, forked from this one: runs the step and ends with its code.
template <typename Schritt> int Anderswo(Schritt schritt) {
    const pid_t kind = ::fork();
    if (kind == 0) {
        schritt();
        ::_exit(Fehler_Code);
    }
    int status = 0;
    if (kind < 0 || ::waitpid(kind, &status, 0) != kind)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user signed in here while another program counts wrong passwords: what only the other
// program changed stays, what this one changed itself is written.
TEST_F(Gleichzeitig, AWriteKeepsTheStatusAndCountThatAnotherProgramChanged) {
    enum class TSchritt { Speichern, Kopf_Schreiben, Kennwort_Aendern, Freischalten };
    struct TFall {
        const char* Was;
        TSchritt Schritt;
        uint8_t Status, Fehlversuche; // what the file says afterwards
    };
    const TFall faelle[] = {
        {"a save", TSchritt::Speichern, 2, 3},
        {"a header write", TSchritt::Kopf_Schreiben, 2, 3},
        {"a password change", TSchritt::Kennwort_Aendern, 2, 3},
        {"an activation here wins", TSchritt::Freischalten, 1, 0},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Datei_Erstellen("Anna");
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "alt");
        Kopf_Laden("Anna");
        Kopf.Kennwort = "pw";
        ASSERT_EQ(Anderswo([] {
                      Kopf_Laden("Anna");
                      Kopf.Status = 2;
                      Kopf.Fehlversuche = 3;
                      Satz_Position = 0;
                      Kopf_Speichern("Anna", 0);
                  }),
                  0);
        TKurztext kennwort = "pw";
        switch (fall.Schritt) {
        case TSchritt::Speichern:
            Text_Speichern("Anna", "neu");
            break;
        case TSchritt::Kopf_Schreiben:
            Satz_Position = 0;
            Kopf_Speichern("Anna", 1);
            break;
        case TSchritt::Kennwort_Aendern:
            kennwort = Kopf.Kennwort = "anders";
            Datensaetze_Umschluesseln("Anna", "pw");
            Kopf_Speichern("Anna", 1);
            break;
        case TSchritt::Freischalten:
            Kopf_Laden("Anna"); // as the administration window reads it
            Kopf.Status = 1;
            Kopf.Fehlversuche = 0;
            Satz_Position = 0;
            Kopf_Speichern("Anna", 0);
            break;
        }
        ASSERT_EQ(Fehler_Code, 0);
        const TKurztext text = Text_Laden("Anna", kennwort);
        EXPECT_EQ(text, fall.Schritt == TSchritt::Speichern ? "neu" : "alt");
        EXPECT_EQ(Kopf.Status, fall.Status);
        EXPECT_EQ(Kopf.Fehlversuche, fall.Fehlversuche);
    }
}

void Warten_Auf(const char* datei) {
    while (!QFileInfo::exists(QString::fromLatin1(datei)))
        ::usleep(1'000);
}

void Anlegen(const char* datei) {
    ::close(::open(datei, O_CREAT | O_WRONLY, 0600));
}

void Anna_Mit_Text(const TKurztext& kennwort, const TKurztext& text) {
    Datei_Erstellen("Anna");
    Kopf.Kennwort = kennwort;
    Text_Speichern("Anna", text);
}

// A header write elsewhere reads the file's records and puts them back with its header; a save
// here that falls in between is never undone by it.
TEST_F(Gleichzeitig, AHeaderWriteElsewhereNeverPutsBackTheTextItRead) {
    const TWaechter waechter;
    Anna_Mit_Text("pw", "alt");
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // Its new file stays unrenamed for a while, as on a slow disk.
        Plattform::Haken::Aufruf_Scheitert = [](TAufruf art) {
            if (art == TAufruf::Synchronisieren) {
                Anlegen("bereit");
                ::usleep(300'000);
            }
            return false;
        };
        Kopf_Laden("Anna");
        Kopf.Fehlversuche = 1;
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        ::_exit(Fehler_Code);
    }
    Warten_Auf("bereit");
    Text_Speichern("Anna", "neu");
    EXPECT_EQ(Fehler_Code, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Text_Laden("Anna", "pw"), "neu");
    EXPECT_EQ(Kopf.Fehlversuche, 1) << "the other program's count is kept";
}

// Another program read the header, then showed its lock-out box before it wrote. A password
// and an option changed here meanwhile stay; the count it wrote is kept too.
TEST_F(Gleichzeitig, AHeaderReadBeforeAPasswordChangeNeverUndoesIt) {
    const TWaechter waechter;
    Anna_Mit_Text("alt", "geheimer Text");
    Kopf_Laden("Anna");
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        Kopf_Laden("Anna");
        Anlegen("geladen");
        Warten_Auf("weiter");
        Kopf.Status = 2;
        Kopf.Fehlversuche = 3;
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        ::_exit(Fehler_Code);
    }
    Warten_Auf("geladen");
    Kopf.Kennwort = "neu";
    Kopf.BackUp = 0;
    Datensaetze_Umschluesseln("Anna", "alt");
    Kopf_Speichern("Anna", 1);
    ASSERT_EQ(Fehler_Code, 0);
    Anlegen("weiter");
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Kopf_Laden("Anna");
    EXPECT_EQ(Auf_20_Zeichen(Entschluesseln(Kopf.Kennwort, "neu")), "neu");
    EXPECT_EQ(Kopf.BackUp, 0);
    EXPECT_EQ(Kopf.Status, 2);
    EXPECT_EQ(Kopf.Fehlversuche, 3);
    EXPECT_EQ(Text_Laden("Anna", "neu"), "geheimer Text");
}

// A write elsewhere that fails lets go of the file before its box, which the user may leave
// open for long: a save here goes on meanwhile.
TEST_F(Gleichzeitig, AFailedWriteElsewhereHoldsNothingWhileItsBoxIsOpen) {
    const TWaechter waechter;
    Anna_Mit_Text("pw", "alt");
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        struct TOffene_Box : Plattform::TBoxen {
            void Fehler(const QString&) override {
                Anlegen("box");
                ::sleep(5);
            }
            void Hinweis(const QString&) override {}
            bool Frage(const QString&) override { return false; }
            std::optional<QString> Eingabe(const QString&, const QString&,
                                           const QString&) override {
                return std::nullopt;
            }
        } box;
        Plattform::Boxen_Setzen(&box);
        Plattform::Fehler_Planen(TAufruf::Synchronisieren, 1);
        Kopf_Laden("Anna");
        Kopf.Fehlversuche = 1;
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        ::_exit(0);
    }
    Warten_Auf("box");
    QElapsedTimer uhr;
    uhr.start();
    Text_Speichern("Anna", "neu");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_LT(uhr.elapsed(), 1'000);
    ::kill(kind, SIGKILL);
    ASSERT_EQ(::waitpid(kind, nullptr, 0), kind);
    EXPECT_EQ(Text_Laden("Anna", "pw"), "neu");
}

TEST_F(Gleichzeitig, EntriesThatAreNoUserFilesAreRefusedAtOnce) {
    TWaechter waechter;
    Datei_Erstellen("Echt");
    Datei_Schreiben("ziel.txt", "the link's target");
    ASSERT_EQ(::mkfifo("Fifo.dat", 0600), 0);
    ASSERT_EQ(::symlink("Echt.dat", "Link.dat"), 0);
    ASSERT_EQ(::symlink("ziel.txt", "Fremd.dat"), 0);
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Ordner.dat")));
    std::vector<TKurztext> namen = {"Fifo", "Link", "Fremd", "Ordner"};
    if (::mknod("Geraet.dat", S_IFCHR | 0600, ::makedev(1, 3)) == 0)
        namen.push_back("Geraet");
    else
        ADD_FAILURE() << "cannot make a device node here: " << std::strerror(errno);

    const QString nicht_geoeffnet =
        QStringLiteral("Die Benutzerdatei konnte nicht geöffnet werden!") + Endet;
    for (const TKurztext& name : namen) {
        QElapsedTimer uhr;
        uhr.start();
        Datei_Pruefen(name);
        EXPECT_EQ(Fehler_Code, 2) << name;
        const auto fatal = [&](auto&& schritt, const QString& box, int code) {
            Plattform::Beenden_Zuruecksetzen();
            Boxen.Fehler_Erwarten(box);
            Fehler_Code = 0;
            schritt();
            EXPECT_EQ(Fehler_Code, code) << name;
        };
        fatal([&] { Kopf_Laden(name); }, nicht_geoeffnet, 2);
        fatal(
            [&] {
                Satz_Position = 1;
                Datensatz_Lesen(name);
            },
            nicht_geoeffnet, 2);
        fatal(
            [&] {
                Satz_Position = 0;
                Kopf_Speichern(name, 0);
            },
            nicht_geoeffnet, 2);
        fatal([&] { Text_Speichern(name, "Text"); }, nicht_geoeffnet, 2);
        fatal(
            [&] {
                Fehler_Code = 0;
                Datei_Kopieren(name + ".dat", name + ".old");
            },
            QStringLiteral("Die Benutzerdatei konnte nicht kopiert werden!") + Endet, 6);
        Datei_Loeschen(name);
        EXPECT_EQ(Fehler_Code, 9) << name;
        Datei_Umbenennen(name, name + "2");
        EXPECT_EQ(Fehler_Code, 10) << name;
        EXPECT_LT(uhr.elapsed(), 1'000) << name;
        EXPECT_TRUE(Plattform::Eintrag_Existiert(name + ".dat")) << name;
    }
    EXPECT_EQ(Datei_Inhalt("ziel.txt"), "the link's target");
    Datei_Pruefen("Echt");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Gleichzeitig, HugeSparseFileIsRefusedBeforeAnythingReadsIt) {
    Datei_Erstellen("Anna");
    Kopf_Laden("Anna");
    // The header claims the records of a 1 GiB file, and the file has that size, but no data.
    Kopf.Groesse = 4 * 1024 * 1024;
    const TKurztext kopf = Kopf_Kodieren("Anna", Kopf, 0);
    QByteArray satz(256, '\0');
    satz[0] = static_cast<char>(kopf.size());
    satz.replace(1, static_cast<int>(kopf.size()),
                 QByteArray(kopf.data(), static_cast<int>(kopf.size())));
    Datei_Schreiben("Anna.dat", satz);
    ASSERT_EQ(::truncate("Anna.dat", qint64{1} << 30), 0);
    Datei_Zeit_Setzen("Anna.dat", Plattform::DOS_Zeit_Nach(Kopf.Datum));
    auto belegt = [] {
        long bloecke = 0;
        for (const QString& name : QDir().entryList(QDir::Files)) {
            struct stat info {};
            EXPECT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
            bloecke += info.st_blocks;
        }
        return bloecke;
    };
    const long vorher = belegt();
    QElapsedTimer uhr;
    uhr.start();
    Datei_Pruefen("Anna");
    EXPECT_EQ(Fehler_Code, 9);
    EXPECT_LT(uhr.elapsed(), 1'000);
    EXPECT_EQ(belegt(), vorher);
}

TEST_F(Gleichzeitig, SavesKeepTheRightsAndGroupTheOwnerChose) {
    TWaechter waechter;
    Datei_Erstellen("Anna");
    ASSERT_EQ(::chmod("Anna.dat", 0640), 0);
    const gid_t fremde_gruppe = 4711;
    const bool gruppe_gesetzt = ::chown("Anna.dat", static_cast<uid_t>(-1), fremde_gruppe) == 0;
    Text_Speichern("Anna", Muster_Text(700));
    ASSERT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Dateirechte("Anna.dat"), 0640u);
    Kopf_Laden("Anna");
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
    EXPECT_EQ(Dateirechte("Anna.dat"), 0640u);
    struct stat info {};
    ASSERT_EQ(::stat("Anna.dat", &info), 0);
    if (gruppe_gesetzt) {
        EXPECT_EQ(info.st_gid, fremde_gruppe);
    }

    // A folder shared by its group: new files are for the group too, in the folder's group.
    ASSERT_EQ(::chmod(".", 02770), 0);
    Datei_Erstellen("Bernd");
    struct stat ordner {};
    ASSERT_EQ(::stat(".", &ordner), 0);
    ASSERT_EQ(::stat("Bernd.dat", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, ordner.st_gid);
    ASSERT_EQ(::chmod(".", 0700), 0);

    // A umask without the owner's write bit: the files stay writable for their owner.
    const mode_t umask_vorher = ::umask(0222);
    Datei_Erstellen("Carla");
    Text_Speichern("Carla", "Text");
    Datei_Kopieren("Carla.dat", "Carla.old");
    ::umask(umask_vorher);
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Dateirechte("Carla.dat"), 0600u);
    EXPECT_EQ(Dateirechte("Carla.old"), 0600u);
    EXPECT_EQ(Text_Laden("Carla", ""), "Text");
}

TEST_F(Gleichzeitig, CreatingANewUserNeverReplacesAFileThatAppeared) {
    Datei_Schreiben("Anna.dat", "someone else's");
    Datei_Neu_Erstellen("Anna");
    EXPECT_EQ(Fehler_Code, 10);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), "someone else's");
    Datei_Neu_Erstellen("Bernd");
    EXPECT_EQ(Fehler_Code, 0);
    Datei_Pruefen("Bernd");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Gleichzeitig, LeftoversOlderThanADayGoAtStart) {
    const QDateTime jetzt = QDateTime::currentDateTime();
    const struct {
        const char* Name;
        int Alter_Stunden;
        bool Bleibt;
    } faelle[] = {
        {"Anna.dat.x7Qa2Z.tmp", 30, false}, {"Anna.old.p0Oi9U.tmp", 30, false},
        {"Anna.dat.tmp", 30, false},        {"Anna.dat.k9Lm3P.tmp", 2, true},
        {"Notizen.tmp", 30, true},          {"Anna.dat.zu-lang.tmp", 30, true},
    };
    for (const auto& fall : faelle) {
        Datei_Schreiben(fall.Name, "x");
        Datei_Zeit_Setzen(fall.Name, jetzt.addSecs(-3600 * fall.Alter_Stunden));
    }
    Reste_Entfernen();
    for (const auto& fall : faelle)
        EXPECT_EQ(QFileInfo::exists(QString::fromLatin1(fall.Name)), fall.Bleibt) << fall.Name;
}

} // namespace
