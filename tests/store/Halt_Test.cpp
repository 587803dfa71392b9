// Writes that meet other programs on one user file: wrong passwords counted at once add up, a
// file held elsewhere is left alone after about a second, a rename cut short leaves valid files
// only, and nothing is written past the size bound or through a planted backup entry.

#include "Anderes_Programm.h"
#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Ersetzen.h"
#include "Speicher_Hilfen.h"
#include "Sperre.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Plattform::TAufruf;
using Frist = std::chrono::steady_clock::time_point;

Frist In_Sekunden(int sekunden) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
}

// Another program on the folder, forked from this one: runs the step, for at most 10 s, and
// ends with the code it returns.
pid_t Programm(const std::function<int()>& schritt) {
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::alarm(10);
        ::_exit(schritt());
    }
    EXPECT_GE(kind, 0);
    return kind;
}

int Exitcode(int status) {
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pipe between the test and its children: a byte says "ready", closing it says "go".
struct TRohr {
    int Ende[2] = {-1, -1};
    TRohr() { EXPECT_EQ(::pipe(Ende), 0); }
    ~TRohr() {
        ::close(Ende[0]);
        Schreibende_Schliessen();
    }
    void Schreibende_Schliessen() { ::close(std::exchange(Ende[1], -1)); }
    void Melden() { (void)!::write(Ende[1], "x", 1); }
    // True once n bytes came before the deadline.
    bool Empfangen(int n, Frist frist) {
        for (char z; n > 0; --n) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                frist - std::chrono::steady_clock::now());
            pollfd p{Ende[0], POLLIN, 0};
            if (rest.count() <= 0 || ::poll(&p, 1, static_cast<int>(rest.count())) <= 0 ||
                ::read(Ende[0], &z, 1) != 1)
                return false;
        }
        return true;
    }
    // Blocks until every writing end is closed.
    void Abwarten() {
        for (char z; ::read(Ende[0], &z, 1) > 0;)
            continue;
    }
};

// The login's steps for a wrong password, up to its header write: true when it counted one,
// which it does only for an active user.
bool Falsch_Eingegeben() {
    Datei_Pruefen("Anna");
    if (Fehler_Code != 0)
        return false;
    Kopf_Laden("Anna");
    if (Fehler_Code != 0 || Kopf.Status != 1)
        return false;
    ++Kopf.Fehlversuche;
    if (Kopf.Fehlversuche >= 3)
        Kopf.Status = 2;
    return true;
}

void Zaehler_Schreiben() {
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
}

// Counts every call of the system asked of the hooks, and kills the program at the one given.
long Aufrufe = 0;
long Toedlicher_Aufruf = 0;
Plattform::TStoerung Zaehlen_Und_Toeten(TAufruf) {
    if (++Aufrufe == Toedlicher_Aufruf)
        ::raise(SIGKILL);
    return {};
}

class Halt : public TAnna_Ordner {
protected:
    // Everything in the folder goes, then Anna is made anew.
    void Neu_Beginnen() {
        Ordner_Leeren();
        Anna_Anlegen();
    }
    // A valid file of that user that gives the text with the password.
    void Gueltig_Pruefen(const TKurztext& name, const std::string& wo) {
        Datei_Pruefen(name);
        EXPECT_EQ(Fehler_Code, 0) << name << ", " << wo;
        EXPECT_EQ(Text_Laden(name, "pw"), Text) << name << ", " << wo;
    }
};

TEST_F(Halt, WrongPasswordsInProgramsThatAllReadFirstAddUp) {
    const struct {
        int Programme;
        int Zaehler;
        int Status;
    } faelle[] = {{8, 8, 2}, {10, 9, 2}, {2, 2, 1}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(std::to_string(fall.Programme) + " programs");
        Neu_Beginnen();
        TRohr bereit;
        TRohr los;
        std::vector<pid_t> kinder;
        for (int i = 0; i < fall.Programme; ++i)
            kinder.push_back(Programm([&] {
                los.Schreibende_Schliessen();
                const bool gezaehlt = Falsch_Eingegeben();
                bereit.Melden();
                los.Abwarten(); // every program has read the header before any writes
                if (gezaehlt)
                    Zaehler_Schreiben();
                return Fehler_Code != 0 ? 100 + Fehler_Code : gezaehlt ? 0 : 1;
            }));
        EXPECT_TRUE(bereit.Empfangen(fall.Programme, In_Sekunden(10))) << "not every one read";
        los.Schreibende_Schliessen();
        const Frist frist = In_Sekunden(15);
        for (const pid_t kind : kinder)
            EXPECT_EQ(Exitcode(Ende_Abwarten(kind, frist)), 0)
                << "1: nothing counted, 1xx: Fehler_Code xx (112: the file was held too long)";
        Gueltig_Pruefen("Anna", "after the counts");
        EXPECT_EQ(Kopf.Fehlversuche, fall.Zaehler);
        EXPECT_EQ(Kopf.Status, fall.Status);
    }
}

TEST_F(Halt, WrongPasswordsInARowFromManyProgramsAllCount) {
    Anna_Anlegen();
    std::vector<pid_t> kinder;
    for (int i = 0; i < 4; ++i)
        kinder.push_back(Programm([] {
            int gezaehlt = 0;
            for (int versuch = 0; versuch < 2; ++versuch) {
                if (Falsch_Eingegeben()) {
                    ++gezaehlt;
                    Zaehler_Schreiben();
                }
                if (Fehler_Code != 0)
                    return 100 + Fehler_Code;
            }
            return gezaehlt;
        }));
    const Frist frist = In_Sekunden(15);
    int gezaehlt = 0;
    for (const pid_t kind : kinder) {
        const int code = Exitcode(Ende_Abwarten(kind, frist));
        EXPECT_TRUE(code >= 0 && code <= 2) << "exit code " << code;
        gezaehlt += code;
    }
    // Until three are written, every program finds the user active.
    EXPECT_GE(gezaehlt, 3);
    Gueltig_Pruefen("Anna", "after the counts");
    EXPECT_EQ(Kopf.Fehlversuche, std::min(gezaehlt, 9));
    EXPECT_EQ(Kopf.Status, 2);
}

// The sign-in counts its attempt before it compares the password, and takes it back when the
// password fits: by the sign-in's own header write, or, for a user signed in elsewhere, by a
// header write of the count it found. Another program's wrong password counted in between is
// never taken back with it.
TEST_F(Halt, AnAttemptTakenBackTakesBackNoOtherProgramsCount) {
    const struct {
        const char* Was;
        void (*Zuruecknehmen)(uint8_t vorher);
    } faelle[] = {
        {"the count found written back",
         [](uint8_t vorher) {
             Kopf.Fehlversuche = vorher;
             Zaehler_Schreiben();
         }},
        {"the sign-in's own header write",
         [](uint8_t) {
             Kopf.Fehlversuche = 0;
             Kopf.Kennwort = "pw";
             Satz_Position = 0;
             Kopf_Speichern("Anna", 1);
         }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Neu_Beginnen();
        ASSERT_TRUE(Falsch_Eingegeben());
        const uint8_t vorher = static_cast<uint8_t>(Kopf.Fehlversuche - 1);
        Zaehler_Schreiben();
        ASSERT_EQ(Fehler_Code, 0);
        // Another program's wrong password while this one compares.
        const pid_t kind = Programm([] {
            if (!Falsch_Eingegeben())
                return 1;
            Zaehler_Schreiben();
            return static_cast<int>(Fehler_Code);
        });
        ASSERT_EQ(Exitcode(Ende_Abwarten(kind, In_Sekunden(10))), 0);
        fall.Zuruecknehmen(vorher);
        ASSERT_EQ(Fehler_Code, 0);
        Gueltig_Pruefen("Anna", fall.Was);
        EXPECT_EQ(Kopf.Fehlversuche, vorher + 1) << "the other program's guess stays counted";
        EXPECT_EQ(Kopf.Status, 1);
    }
}

// Whoever may only read the user file (a reader, a backup or sync tool, another account with
// read access) and locks it holds up no write: writes are kept apart by the hold file beside it,
// which is made with the folder's rule, so that no reader can open it.
TEST_F(Halt, AReaderLockingTheFileHoldsUpNoWrite) {
    const struct {
        const char* Was;
        int (*Sperren)(int fd);
    } faelle[] = {
        {"flock, shared", [](int fd) { return ::flock(fd, LOCK_SH); }},
        {"a POSIX read lock",
         [](int fd) {
             struct flock sperre {};
             sperre.l_type = F_RDLCK;
             return ::fcntl(fd, F_SETLK, &sperre);
         }},
        {"an OFD read lock",
         [](int fd) {
             struct flock sperre {};
             sperre.l_type = F_RDLCK;
             return ::fcntl(fd, F_OFD_SETLK, &sperre);
         }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Neu_Beginnen();
        EXPECT_EQ(Dateirechte("Anna.dat.hold"), 0600u) << "the folder's rule";
        TRohr bereit;
        const auto sperren = fall.Sperren;
        const pid_t kind = Programm([&] {
            const int fd = ::open("Anna.dat", O_RDONLY);
            if (fd < 0 || sperren(fd) != 0)
                return 3;
            bereit.Melden();
            for (;;)
                ::pause();
        });
        ASSERT_TRUE(bereit.Empfangen(1, In_Sekunden(5)));
        QElapsedTimer uhr;
        uhr.start();
        Kopf_Laden("Anna");
        Kopf.Fehlversuche = 1;
        Zaehler_Schreiben();
        EXPECT_EQ(Fehler_Code, 0);
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "neu");
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_LT(uhr.elapsed(), 500) << "waited for a reader";
        EXPECT_EQ(Text_Laden("Anna", "pw"), "neu");
        ::kill(kind, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(Ende_Abwarten(kind, In_Sekunden(5))));
    }
}

// Another writer keeps holding Anna's file: each write waits about a second, then leaves the
// file as it was, silently; once that program is gone, writes go through at once.
TEST_F(Halt, AFileHeldElsewhereIsLeftAloneAfterAboutASecond) {
    const struct {
        const char* Was;
        void (*Halten)();
    } faelle[] = {
        {"another writer's hold of this machine",
         [] {
             const int fd = ::open("Anna.dat.hold", O_RDWR);
             if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                 ::_exit(3);
         }},
        {"the lock file of a program elsewhere",
         [] {
             static Plattform::TSperre sperre;
             if (sperre.Nehmen("Anna.dat.hold") != Plattform::TSperre::TErgebnis::Genommen)
                 ::_exit(3);
         }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        // The lock file is made only where programs of other machines may write: on a share.
        struct TNetz {
            explicit TNetz(bool an) { Plattform::Haken::Netzordner = an; }
            ~TNetz() { Plattform::Haken::Netzordner = false; }
        } netz(fall.Halten != faelle[0].Halten);
        Neu_Beginnen();
        const QByteArray vorher = Datei_Inhalt("Anna.dat");
        const QDateTime zeit = Datei_Zeit("Anna.dat");
        TRohr bereit;
        const pid_t kind = Programm([&] {
            fall.Halten();
            bereit.Melden();
            for (;;)
                ::pause();
            return 0;
        });
        ASSERT_TRUE(bereit.Empfangen(1, In_Sekunden(5)));
        Boxen.Leeren();

        // About a second on this machine; on a share, where writes of several machines may
        // queue, some times as long.
        const qint64 frist =
            (Plattform::Ordner_Im_Netz() ? Halt_Warten_Im_Netz : 1) * Halt_Warten.count();
        const auto belegt_schreiben = [&](const char* was, auto&& schreiben) {
            QElapsedTimer uhr;
            uhr.start();
            schreiben();
            const qint64 dauer = uhr.elapsed();
            EXPECT_EQ(Fehler_Code, 12) << was;
            EXPECT_GE(dauer, frist * 8 / 10) << was << " gave up without waiting";
            EXPECT_LE(dauer, frist + 1'000) << was << " waited too long";
        };
        belegt_schreiben("a header write", [] {
            Kopf_Laden("Anna");
            Kopf.Fehlversuche = 1;
            Zaehler_Schreiben();
        });
        belegt_schreiben("a save", [] {
            Fehler_Code = 0;
            Kopf.Kennwort = "pw";
            Text_Speichern("Anna", "neu");
        });
        EXPECT_TRUE(Boxen.Gezeigt().empty());
        EXPECT_FALSE(Plattform::Wird_Beendet());
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
        EXPECT_EQ(Datei_Zeit("Anna.dat"), zeit);
        EXPECT_EQ(Reste(), QStringList());

        ::kill(kind, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(Ende_Abwarten(kind, In_Sekunden(5))));
        QElapsedTimer uhr;
        uhr.start();
        Fehler_Code = 0;
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "neu");
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_LT(uhr.elapsed(), 600) << "the holder's lock died with it: no wait for it";
        Kopf_Laden("Anna");
        Kopf.Fehlversuche = 1;
        Zaehler_Schreiben();
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Text_Laden("Anna", "pw"), "neu");
        EXPECT_EQ(Kopf.Fehlversuche, 1);
        // A share's lock file goes with its holder; this machine's hold file stays for the next.
        EXPECT_EQ(Plattform::Eintrag_Existiert("Anna.dat.hold"), !Plattform::Ordner_Im_Netz());
        EXPECT_EQ(Reste(), QStringList());
    }
}

TEST_F(Halt, ARenameKilledAtAnyCallLeavesOnlyValidFiles) {
    Anna_Anlegen();
    Aufrufe = 0;
    Toedlicher_Aufruf = 0;
    Plattform::Haken::Aufruf_Gestoert = &Zaehlen_Und_Toeten;
    Datei_Umbenennen("Anna", "Anne");
    Plattform::Fehlerplan_Loeschen();
    ASSERT_EQ(Fehler_Code, 0);
    const long aufrufe = Aufrufe;
    ASSERT_GT(aufrufe, 5);

    // Which of the two files each kill left: the rename's steps in their order.
    std::set<std::pair<bool, bool>> gesehen;
    for (long n = 1; n <= aufrufe; ++n) {
        const std::string wo = "killed at call " + std::to_string(n);
        Neu_Beginnen();
        const pid_t kind = Programm([n] {
            Aufrufe = 0;
            Toedlicher_Aufruf = n;
            Plattform::Haken::Aufruf_Gestoert = &Zaehlen_Und_Toeten;
            Datei_Umbenennen("Anna", "Anne");
            return 0;
        });
        const int status = Ende_Abwarten(kind, In_Sekunden(10));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << wo;
        const bool alt = Plattform::Eintrag_Existiert("Anna.dat");
        const bool neu = Plattform::Eintrag_Existiert("Anne.dat");
        EXPECT_TRUE(alt || neu) << wo;
        if (alt)
            Gueltig_Pruefen("Anna", wo);
        if (neu)
            Gueltig_Pruefen("Anne", wo);
        gesehen.insert({alt, neu});
    }
    EXPECT_EQ(gesehen.size(), 3u) << "the kills missed a step: old only, both, new only";
}

TEST_F(Halt, ARenameFailingAtAnyCallKeepsTheOldFileOrIsDone) {
    static const char* const namen[] = {"open",   "read",  "write",  "copy",        "sync", "time",
                                        "rename", "close", "remove", "folder sync", "lock"};
    for (int art = 0; art <= static_cast<int>(TAufruf::Sperren); ++art) {
        const auto kind = static_cast<TAufruf>(art);
        Neu_Beginnen();
        Plattform::Fehler_Planen(kind, 0);
        Datei_Umbenennen("Anna", "Anne");
        ASSERT_EQ(Fehler_Code, 0);
        const long aufrufe = Plattform::Aufrufe_Gezaehlt(kind);
        for (long n = 1; n <= aufrufe; ++n) {
            const std::string wo = std::string(namen[art]) + " call " + std::to_string(n);
            Neu_Beginnen();
            Plattform::Fehler_Planen(kind, n);
            Datei_Umbenennen("Anna", "Anne");
            Plattform::Fehlerplan_Loeschen();
            const uint8_t code = Fehler_Code;
            if (code == 0) {
                EXPECT_FALSE(Plattform::Eintrag_Existiert("Anna.dat")) << wo;
                Gueltig_Pruefen("Anne", wo);
            } else {
                EXPECT_EQ(code, 10) << wo;
                Gueltig_Pruefen("Anna", wo);
                EXPECT_FALSE(Plattform::Eintrag_Existiert("Anne.dat"))
                    << wo << ": a failed rename left a second user";
            }
            EXPECT_EQ(Reste(), QStringList()) << wo;
        }
    }
    EXPECT_FALSE(Plattform::Wird_Beendet());
}

TEST_F(Halt, ARenameOnAFullDiskKeepsTheOldFile) {
    QTemporaryDir platte;
    ASSERT_TRUE(platte.isValid());
    ASSERT_EQ(::mount("tmpfs", platte.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0)
        << std::strerror(errno);
    struct TAushaengen {
        QString Pfad;
        QString Vorher = QDir::currentPath();
        ~TAushaengen() {
            QDir::setCurrent(Vorher);
            ::umount2(Pfad.toLocal8Bit().constData(), MNT_DETACH);
        }
    } aushaengen{platte.path()};
    ASSERT_TRUE(QDir::setCurrent(platte.path()));

    // 36,608 bytes: the file fits once, a second copy beside it does not.
    const TKurztext text = Muster_Text(36'000, 'a');
    Datei_Erstellen("Anna");
    Kopf.Kennwort = "pw";
    Text_Speichern("Anna", text);
    ASSERT_EQ(Fehler_Code, 0);
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    Datei_Umbenennen("Anna", "Anne");
    EXPECT_EQ(Fehler_Code, 10);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
    EXPECT_EQ(Text_Laden("Anna", "pw"), text);
    EXPECT_FALSE(Plattform::Eintrag_Existiert("Anne.dat"));
    EXPECT_EQ(Reste(), QStringList());
}

// 80 MiB are the largest file: the longest text fills it exactly, one character more is refused
// before anything is written.
TEST_F(Halt, TheStoreWritesNoFilePastTheSizeBound) {
    Anna_Anlegen();
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    TKurztext text = Muster_Text(static_cast<size_t>(Text_Max) + 1);
    Text_Speichern("Anna", text);
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
    EXPECT_FALSE(Plattform::Wird_Beendet());
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
    EXPECT_EQ(Reste(), QStringList());

    Fehler_Code = 0;
    text.pop_back();
    Text_Speichern("Anna", text);
    ASSERT_EQ(Fehler_Code, 0);
    EXPECT_EQ(QFileInfo(QStringLiteral("Anna.dat")).size(), 80 * 1024 * 1024);
    Datei_Pruefen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_TRUE(Text_Laden("Anna", "pw") == text) << "the longest text did not load back";
}

// A planted "Anna.old" is replaced by the copy where the folder lets it go, never opened or
// followed, a read-only file too; a folder cannot be replaced and stays.
TEST_F(Halt, PlantedEntriesAtTheBackupNameAreReplacedOrKept) {
    Anna_Anlegen();
    Datei_Erstellen("Bernd");
    Text_Speichern("Bernd", "Bernds Text");
    const QByteArray bernd = Datei_Inhalt("Bernd.dat");
    const QByteArray anna = Datei_Inhalt("Anna.dat");
    const auto steckdose = [] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        std::strcpy(adresse.sun_path, "Anna.old");
        const int ergebnis = ::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
        ::close(fd);
        return ergebnis;
    };
    const struct {
        const char* Was;
        std::function<int()> Pflanzen;
        bool Ersetzt;
    } faelle[] = {
        {"a FIFO", [] { return ::mkfifo("Anna.old", 0600); }, true},
        {"a link to a device", [] { return ::symlink("/dev/zero", "Anna.old"); }, true},
        {"a link to Bernd's file", [] { return ::symlink("Bernd.dat", "Anna.old"); }, true},
        {"a socket", steckdose, true},
        {"a read-only file",
         [&] {
             Datei_Schreiben("Anna.old", "alte Kopie");
             Schreibschutz_Setzen("Anna.old");
             return 0;
         },
         true},
        {"an empty folder", [] { return ::mkdir("Anna.old", 0700); }, false},
        {"a folder with a file",
         [&] {
             Datei_Schreiben("Anna.x", "x");
             return ::mkdir("Anna.old", 0700) == 0 ? ::rename("Anna.x", "Anna.old/x") : -1;
         },
         false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        ASSERT_EQ(fall.Pflanzen(), 0) << std::strerror(errno);
        struct stat gepflanzt {};
        ASSERT_EQ(::lstat("Anna.old", &gepflanzt), 0);
        ::alarm(5); // an opened FIFO would block
        QElapsedTimer uhr;
        uhr.start();
        Fehler_Code = 0;
        Datei_Kopieren("Anna.dat", "Anna.old");
        EXPECT_LT(uhr.elapsed(), 1'000);
        ::alarm(0);
        struct stat danach {};
        ASSERT_EQ(::lstat("Anna.old", &danach), 0);
        if (fall.Ersetzt) {
            EXPECT_EQ(Fehler_Code, 0);
            EXPECT_TRUE(S_ISREG(danach.st_mode));
            EXPECT_EQ(Datei_Inhalt("Anna.old"), anna);
            ASSERT_EQ(::unlink("Anna.old"), 0);
        } else {
            EXPECT_EQ(Fehler_Code, 6);
            EXPECT_FALSE(Plattform::Wird_Beendet());
            EXPECT_EQ(danach.st_ino, gepflanzt.st_ino);
            EXPECT_EQ(danach.st_mode, gepflanzt.st_mode);
            ASSERT_TRUE(QDir(QStringLiteral("Anna.old")).removeRecursively());
        }
        EXPECT_EQ(Datei_Inhalt("Bernd.dat"), bernd);
        EXPECT_EQ(Reste(), QStringList());
    }
}

} // namespace
