// What putting a file in place owes, seen where the system is asked: every commit syncs its new
// file before the rename and the folder after it; the check takes files up to 80 MiB and no
// record more; a write gives up on a held file at the hold's time limit; and a file that
// appears while a new one is put in place is never replaced.
//
// The system's own calls are watched by functions of the same names in this program, which the
// store's calls of the system reach first; they note the call and pass it on. They stay beside
// the tests' seam (Haken.h), which plants and counts calls by operation but sees only what the
// platform asks for: that the real fsync reached the descriptor of the very file that the
// rename then put at the name, before the rename, is seen only here. The other tests plant
// their moments through the seam.

#include "Anderes_Programm.h"
#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Ersetzen.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A call of the system, in the order made: a sync of an open file or folder, or a rename (or a
// link) that put a file at a name.
struct TEreignis {
    bool Sync = false;
    bool Ordner = false;
    std::string Name; // sync: the file's name when synced; rename: the source
    std::string Ziel; // rename only
    dev_t Geraet = 0; // the file synced, or the one at Ziel after the rename
    ino_t Knoten = 0;
};

bool Mitschreiben = false;
std::vector<TEreignis>& Protokoll() {
    static std::vector<TEreignis> protokoll;
    return protokoll;
}

std::string Letzter_Teil(const std::string& pfad) {
    const size_t schraeg = pfad.rfind('/');
    return schraeg == std::string::npos ? pfad : pfad.substr(schraeg + 1);
}

void Sync_Notieren(int fd) {
    if (!Mitschreiben)
        return;
    TEreignis ereignis;
    ereignis.Sync = true;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        ereignis.Ordner = S_ISDIR(info.st_mode);
        ereignis.Geraet = info.st_dev;
        ereignis.Knoten = info.st_ino;
    }
    char pfad[4096];
    const std::string verweis = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(verweis.c_str(), pfad, sizeof pfad);
    if (n > 0)
        ereignis.Name = Letzter_Teil(std::string(pfad, static_cast<size_t>(n)));
    Protokoll().push_back(ereignis);
}

void Platz_Notieren(int ergebnis, const char* von, const char* nach) {
    if (!Mitschreiben || ergebnis != 0)
        return;
    TEreignis ereignis;
    ereignis.Name = Letzter_Teil(von);
    ereignis.Ziel = Letzter_Teil(nach);
    struct stat info {};
    if (::lstat(nach, &info) == 0) {
        ereignis.Geraet = info.st_dev;
        ereignis.Knoten = info.st_ino;
    }
    Protokoll().push_back(ereignis);
}

template <typename TFunktion> TFunktion Echt(const char* name) {
    return reinterpret_cast<TFunktion>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto echt = Echt<int (*)(int)>("fsync");
    Sync_Notieren(fd);
    return echt(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto echt = Echt<int (*)(int)>("fdatasync");
    Sync_Notieren(fd);
    return echt(fd);
}

extern "C" int rename(const char* von, const char* nach) noexcept {
    static const auto echt = Echt<int (*)(const char*, const char*)>("rename");
    const int ergebnis = echt(von, nach);
    Platz_Notieren(ergebnis, von, nach);
    return ergebnis;
}

extern "C" int renameat2(int von_ordner, const char* von, int nach_ordner, const char* nach,
                         unsigned art) noexcept {
    static const auto echt =
        Echt<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int ergebnis = echt(von_ordner, von, nach_ordner, nach, art);
    Platz_Notieren(ergebnis, von, nach);
    return ergebnis;
}

// Where the system cannot rename without replacing, a link puts the file at its name.
extern "C" int link(const char* von, const char* nach) noexcept {
    static const auto echt = Echt<int (*)(const char*, const char*)>("link");
    const int ergebnis = echt(von, nach);
    Platz_Notieren(ergebnis, von, nach);
    return ergebnis;
}

namespace {

using Plattform::TAufruf;

// The calls of the system that the step makes.
std::vector<TEreignis> Mitgeschrieben(const std::function<void()>& schritt) {
    Protokoll().clear();
    Mitschreiben = true;
    schritt();
    Mitschreiben = false;
    return Protokoll();
}

std::string Zeigen(const std::vector<TEreignis>& protokoll) {
    std::string text;
    for (const TEreignis& e : protokoll)
        text += e.Sync ? (e.Ordner ? "\n  sync folder " : "\n  sync ") + e.Name
                       : "\n  rename " + e.Name + " -> " + e.Ziel;
    return text;
}

// Fails unless the calls put exactly one new file at `ziel`: a file of its own name beside it,
// synced while it had that name, renamed into place, then the data folder synced.
void Dauerhaft_Pruefen(const std::vector<TEreignis>& protokoll, const std::string& ziel) {
    SCOPED_TRACE("calls:" + Zeigen(protokoll));
    struct stat ordner {};
    ASSERT_EQ(::stat(".", &ordner), 0);
    size_t platziert = protokoll.size();
    for (size_t i = 0; i < protokoll.size(); ++i) {
        const TEreignis& e = protokoll[i];
        if (e.Sync)
            continue;
        EXPECT_EQ(e.Ziel, ziel) << "a file put at another name";
        ASSERT_EQ(platziert, protokoll.size()) << "more than one file put in place";
        platziert = i;
    }
    ASSERT_LT(platziert, protokoll.size()) << "no file put at " << ziel;
    const TEreignis& umbenannt = protokoll[platziert];
    EXPECT_TRUE(umbenannt.Name.starts_with(ziel + ".") && umbenannt.Name.ends_with(".tmp"))
        << umbenannt.Name;
    struct stat da {};
    ASSERT_EQ(::lstat(ziel.c_str(), &da), 0);
    EXPECT_EQ(umbenannt.Knoten, da.st_ino) << "the file at " << ziel << " is not the one put there";

    bool datei = false;
    for (size_t i = 0; i < platziert; ++i) {
        const TEreignis& e = protokoll[i];
        datei = datei || (e.Sync && !e.Ordner && e.Name == umbenannt.Name &&
                          e.Geraet == da.st_dev && e.Knoten == da.st_ino);
    }
    EXPECT_TRUE(datei) << "the new file was not synced under its own name before the rename";
    bool danach = false;
    for (size_t i = platziert + 1; i < protokoll.size(); ++i) {
        const TEreignis& e = protokoll[i];
        danach = danach ||
                 (e.Sync && e.Ordner && e.Geraet == ordner.st_dev && e.Knoten == ordner.st_ino);
    }
    EXPECT_TRUE(danach) << "the data folder was not synced after the rename";
}

class Festschreiben : public TAnna_Ordner {};

// A crash or a power cut after any write leaves the old file or the new one whole only if the
// new file is on the disk before its rename, and the rename is on the disk once the write ends.
TEST_F(Festschreiben, EveryCommitSyncsItsNewFileBeforeTheRenameAndTheFolderAfter) {
    const struct {
        const char* Was;
        bool Mit_Anna;
        std::function<void()> Schritt;
        const char* Ziel;
    } faelle[] = {
        {"a create", false, [] { Datei_Erstellen("Anna"); }, "Anna.dat"},
        {"a create of a new user only", false, [] { Datei_Neu_Erstellen("Anna"); }, "Anna.dat"},
        {"a save", true,
         [] {
             Kopf.Kennwort = "pw";
             Text_Speichern("Anna", "neuer Text");
         },
         "Anna.dat"},
        {"a header write", true,
         [] {
             Kopf_Laden("Anna");
             Kopf.Fehlversuche = 1;
             Satz_Position = 0;
             Kopf_Speichern("Anna", 0);
         },
         "Anna.dat"},
        {"a record written alone", true,
         [] {
             Kopf_Laden("Anna");
             Kopf.Kennwort = "pw";
             Satz_Position = 5;
             Datensatz_Schreiben("Anna", "ein Satz");
         },
         "Anna.dat"},
        {"a backup copy", true, [] { Datei_Kopieren("Anna.dat", "Anna.old"); }, "Anna.old"},
        {"a rename", true, [] { Datei_Umbenennen("Anna", "Anne"); }, "Anne.dat"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Ordner_Leeren();
        if (fall.Mit_Anna)
            Anna_Anlegen();
        Fehler_Code = 0;
        const std::vector<TEreignis> protokoll = Mitgeschrieben(fall.Schritt);
        ASSERT_EQ(Fehler_Code, 0);
        Dauerhaft_Pruefen(protokoll, fall.Ziel);
        EXPECT_EQ(Reste(), QStringList());
    }
    EXPECT_FALSE(Plattform::Wird_Beendet());
}

// Anna's file of that many records, sparse past its header, which is valid for it.
void Datei_Mit_Saetzen(qint64 saetze) {
    const QDateTime zeit(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::LocalTime);
    const TBenutzerKopf kopf{
        Kennung, Plattform::DOS_Zeit_Aus(zeit), static_cast<int32_t>(saetze), "", 1, 0, 1, 1};
    const Plattform::TSatz satz = Dateiformat::Satz_Aus(Kopf_Kodieren("Anna", kopf, 0));
    const int fd = ::open("Anna.dat", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, satz.data(), satz.size()), static_cast<ssize_t>(satz.size()));
    // Sparse: the records past the header take no room on the disk.
    EXPECT_EQ(::ftruncate(fd, saetze * 256), 0);
    const auto stempel = Plattform::Zeitpunkt(Plattform::DOS_Zeit_Nach(kopf.Datum));
    ASSERT_TRUE(stempel);
    const timespec zeiten[2] = {*stempel, *stempel};
    EXPECT_EQ(::futimens(fd, zeiten), 0);
    EXPECT_EQ(::close(fd), 0);
}

// 80 MiB are 327,680 records: a file of exactly that size passes the check; one record more is
// refused with code 9 before anything reads it, though its header says it so.
TEST_F(Festschreiben, TheCheckTakesFilesUpTo80MiBAndRefusesOneRecordMoreUnread) {
    const struct {
        qint64 Saetze;
        uint8_t Code;
    } faelle[] = {{327'680, 0}, {327'681, 9}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(std::to_string(fall.Saetze) + " records");
        Datei_Mit_Saetzen(fall.Saetze);
        Plattform::Fehler_Planen(TAufruf::Lesen, 0);
        Fehler_Code = 0;
        Datei_Pruefen("Anna");
        EXPECT_EQ(Fehler_Code, fall.Code);
        if (fall.Code == 0) {
            EXPECT_EQ(Kopf.Groesse, fall.Saetze);
        } else {
            EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Lesen), 0) << "the file was read";
        }
        Plattform::Fehlerplan_Loeschen();
    }
}

// Another program keeps holding Anna's file: each write waits out the hold's time limit, then
// gives up with code 12 and leaves the file as it was. The writes run in a child with an alarm,
// so that a write that never gives up fails the test instead of hanging it.
TEST_F(Festschreiben, AWriteOnAHeldFileGivesUpAtTheTimeLimit) {
    struct TFrist {
        std::chrono::milliseconds Vorher = Halt_Warten;
        ~TFrist() { Halt_Warten = Vorher; }
    } frist;
    Halt_Warten = std::chrono::milliseconds(300);
    Anna_Anlegen();
    const QByteArray vorher = Datei_Inhalt("Anna.dat");

    int bereit[2];
    ASSERT_EQ(::pipe(bereit), 0);
    const pid_t halter = ::fork();
    ASSERT_GE(halter, 0);
    if (halter == 0) {
        ::alarm(20);
        // Another writer's hold: the system's hold of the file beside it.
        const int fd = ::open("Anna.dat.hold", O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(3);
        (void)!::write(bereit[1], "x", 1);
        for (;;)
            ::pause();
    }
    struct THalter {
        pid_t Kind;
        ~THalter() {
            ::kill(Kind, SIGKILL);
            ::waitpid(Kind, nullptr, 0);
        }
    } weg{halter};
    ::close(bereit[1]);
    char z = 0;
    ASSERT_EQ(::read(bereit[0], &z, 1), 1) << "the holder did not take the file";
    ::close(bereit[0]);

    const struct {
        const char* Was;
        void (*Schreiben)();
    } faelle[] = {
        {"a header write",
         [] {
             Kopf_Laden("Anna");
             Kopf.Fehlversuche = 1;
             Satz_Position = 0;
             Kopf_Speichern("Anna", 0);
         }},
        {"a save",
         [] {
             Kopf.Kennwort = "pw";
             Text_Speichern("Anna", "neu");
         }},
        {"a record written alone",
         [] {
             Kopf_Laden("Anna");
             Satz_Position = 5;
             Datensatz_Schreiben("Anna", "ein Satz");
         }},
        {"a rename", [] { Datei_Umbenennen("Anna", "Anne"); }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        int dauer_rohr[2];
        ASSERT_EQ(::pipe(dauer_rohr), 0);
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            ::alarm(5);
            Fehler_Code = 0;
            QElapsedTimer uhr;
            uhr.start();
            fall.Schreiben();
            const qint64 dauer = uhr.elapsed();
            (void)!::write(dauer_rohr[1], &dauer, sizeof dauer);
            ::_exit(Boxen.Gezeigt().empty() && !Plattform::Wird_Beendet() ? Fehler_Code : 99);
        }
        ::close(dauer_rohr[1]);
        const int status =
            Ende_Abwarten(kind, std::chrono::steady_clock::now() + std::chrono::seconds(6));
        qint64 dauer = -1;
        const bool gemessen = ::read(dauer_rohr[0], &dauer, sizeof dauer) == sizeof dauer;
        ::close(dauer_rohr[0]);
        ASSERT_TRUE(status >= 0 && WIFEXITED(status))
            << "the write did not end by itself (signal "
            << (status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        EXPECT_EQ(WEXITSTATUS(status), 12) << "99: a box or the end of the program";
        ASSERT_TRUE(gemessen);
        EXPECT_GE(dauer, 250) << "gave up without waiting";
        EXPECT_LE(dauer, 800) << "waited past the time limit";
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
        EXPECT_FALSE(Plattform::Eintrag_Existiert("Anne.dat"));
        EXPECT_EQ(Reste(), QStringList());
    }
}

// Made by another program at the moment this one renames its new file into place.
const char* Erscheint = nullptr;
int Umbenennungen = 0;
const QByteArray Fremd = "eine Datei von anderswo";

Plattform::TStoerung Erscheint_Beim_Umbenennen(TAufruf art) {
    if (art == TAufruf::Umbenennen && ++Umbenennungen == 1) {
        const int fd = ::open(Erscheint, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            (void)!::write(fd, Fremd.constData(), static_cast<size_t>(Fremd.size()));
            ::close(fd);
        }
    }
    return {};
}

// A user file that another program makes after this one found the name free is never
// replaced: the write ends with the silent code 10, the other file keeps its bytes, and the new
// file is gone.
TEST_F(Festschreiben, AFileThatAppearsBeforeTheRenameIsNeverReplaced) {
    const struct {
        const char* Was;
        bool Mit_Anna;
        void (*Schritt)();
        const char* Ziel;
    } faelle[] = {
        {"a create of a new user only", false, [] { Datei_Neu_Erstellen("Anna"); }, "Anna.dat"},
        {"a rename", true, [] { Datei_Umbenennen("Anna", "Anne"); }, "Anne.dat"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Ordner_Leeren();
        if (fall.Mit_Anna)
            Anna_Anlegen();
        const QByteArray anna = fall.Mit_Anna ? Datei_Inhalt("Anna.dat") : QByteArray();
        Erscheint = fall.Ziel;
        Umbenennungen = 0;
        Plattform::Haken::Aufruf_Gestoert = &Erscheint_Beim_Umbenennen;
        Fehler_Code = 0;
        fall.Schritt();
        Plattform::Fehlerplan_Loeschen();
        ASSERT_GE(Umbenennungen, 1) << "the moment was never reached";
        EXPECT_EQ(Fehler_Code, 10);
        EXPECT_EQ(Datei_Inhalt(fall.Ziel), Fremd);
        if (fall.Mit_Anna) {
            EXPECT_EQ(Datei_Inhalt("Anna.dat"), anna);
        }
        EXPECT_EQ(Reste(), QStringList());
        EXPECT_FALSE(Plattform::Wird_Beendet());
    }
}

} // namespace
