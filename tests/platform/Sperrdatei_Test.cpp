// The lock files that keep a name to one program: the system's lock decides on this machine,
// the file's age on the folder's clock where the system's lock does not reach.

#include "Naehte.h"
#include "Sperre.h"
#include "Sperrentscheidung.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Plattform::TSperre;
using TErgebnis = Plattform::TSperre::TErgebnis;

std::string Kern_Hier() {
    QFile datei(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly));
    return datei.readAll().trimmed().toStdString();
}

std::string Ort_Von(const char* name) {
    struct stat info {};
    EXPECT_EQ(::lstat(name, &info), 0);
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// A lock file as its holder wrote it, with the file's time moved by `alter` into the past.
void Sperrdatei_Legen(const std::string& kern, const std::string& ort, std::chrono::seconds alter) {
    const int fd = ::open("Anna.lck", O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const std::string inhalt = "QNB-Sperre\nRechner=anderswo\nProzess=4711\nKern=" + kern +
                               "\nDatei=" + (ort.empty() ? Ort_Von("Anna.lck") : ort) +
                               "\nMarke=1\nErneuert=00000000000000000007\n";
    ASSERT_EQ(::write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(inhalt.size()));
    ::close(fd);
    timespec zeiten[2] = {{0, UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &zeiten[1]);
    zeiten[1].tv_sec -= alter.count();
    ASSERT_EQ(::utimensat(AT_FDCWD, "Anna.lck", zeiten, AT_SYMLINK_NOFOLLOW), 0);
}

// Another program holding the lock until it is killed; it says "1" once it holds it.
pid_t Halter_Starten(const char* name) {
    int rohr[2];
    EXPECT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::alarm(20);
        TSperre sperre;
        const char antwort = sperre.Nehmen(name) == TErgebnis::Genommen ? '1' : '0';
        (void)::write(rohr[1], &antwort, 1);
        for (;;)
            ::pause();
    }
    ::close(rohr[1]);
    char antwort = 0;
    EXPECT_EQ(::read(rohr[0], &antwort, 1), 1);
    ::close(rohr[0]);
    EXPECT_EQ(antwort, '1');
    return kind;
}

void Toeten(pid_t kind) {
    ::kill(kind, SIGKILL);
    int status = 0;
    ::waitpid(kind, &status, 0);
}

// What another program finds at the name now: Genommen means nobody held it.
TErgebnis Anderswo_Versuchen(const char* name) {
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::alarm(10);
        TSperre sperre;
        ::_exit(static_cast<int>(sperre.Nehmen(name)));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status));
    return static_cast<TErgebnis>(WEXITSTATUS(status));
}

std::string Rechner_Hier() {
    char name[256] = {};
    EXPECT_EQ(::gethostname(name, sizeof name - 1), 0);
    return name;
}

unsigned long long Beginn_Von(pid_t prozess) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(prozess));
    EXPECT_TRUE(stat.open(QIODevice::ReadOnly));
    const auto beginn = Plattform::Prozessbeginn_Lesen(stat.readAll().toStdString());
    EXPECT_TRUE(beginn.has_value());
    return beginn.value_or(0);
}

// A record that names a holder on this host and boot, written by hand, fresh.
void Satz_Legen(const std::string& rechner, long long prozess,
                std::optional<unsigned long long> beginn) {
    const std::string inhalt =
        "QNB-Sperre\nRechner=" + rechner + "\nProzess=" + std::to_string(prozess) +
        (beginn ? "\nBeginn=" + std::to_string(*beginn) : "") + "\nKern=" + Kern_Hier() +
        "\nDatei=1:2\nMarke=1\nErneuert=00000000000000000007\n";
    QFile datei(QStringLiteral("Anna.lck"));
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(datei.write(inhalt.data(), static_cast<qint64>(inhalt.size())),
              static_cast<qint64>(inhalt.size()));
}

// One byte from the pipe, or 0 when none came in time.
char Lesen_Binnen(int fd, std::chrono::milliseconds zeit) {
    pollfd warten{fd, POLLIN, 0};
    char zeichen = 0;
    if (::poll(&warten, 1, static_cast<int>(zeit.count())) != 1 || ::read(fd, &zeichen, 1) != 1)
        return 0;
    return zeichen;
}

size_t Threads() {
    return static_cast<size_t>(QDir(QStringLiteral("/proc/self/task"))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                   .size());
}

// The threads of this program before a count of its own: a runtime that starts one of its own
// with the program's first thread (ThreadSanitizer does) has started it then.
size_t Threads_Vorher() {
    std::thread([] {}).join();
    return Threads();
}

// How often a lock's file was written anew since it was taken, as its record says.
long long Erneuert(const char* name) {
    QFile datei(QString::fromLatin1(name));
    if (!datei.open(QIODevice::ReadOnly))
        return -1;
    const auto satz = Plattform::Sperrsatz_Lesen(datei.readAll().toStdString());
    return satz ? static_cast<long long>(satz->Erneuert) : -1;
}

// At the program's end, after every function registered to run then since it started: the
// threads left compared with a count taken before, as '0' + how many more, into a pipe.
struct TEnde_Zeuge {
    int Rohr = -1;
    size_t Vorher = 0;
    ~TEnde_Zeuge() {
        if (Rohr < 0)
            return;
        const char mehr = static_cast<char>('0' + (Threads() - Vorher));
        (void)::write(Rohr, &mehr, 1);
    }
} Ende_Zeuge;

// What the program writes on standard error meanwhile.
class TStandardfehler {
public:
    TStandardfehler() : Datei(::memfd_create("stderr", MFD_CLOEXEC)), Vorher(::dup(STDERR_FILENO)) {
        EXPECT_GE(Datei, 0);
        EXPECT_EQ(::dup2(Datei, STDERR_FILENO), STDERR_FILENO);
    }
    TStandardfehler(const TStandardfehler&) = delete;
    TStandardfehler& operator=(const TStandardfehler&) = delete;
    ~TStandardfehler() { (void)Ende(); }
    std::string Ende() {
        if (Vorher >= 0) {
            ::dup2(Vorher, STDERR_FILENO);
            ::close(std::exchange(Vorher, -1));
            char puffer[4096];
            for (ssize_t n = 0;
                 (n = ::pread(Datei, puffer, sizeof puffer, static_cast<off_t>(Text.size()))) > 0;)
                Text.append(puffer, static_cast<size_t>(n));
            ::close(Datei);
        }
        return Text;
    }

private:
    int Datei;
    int Vorher;
    std::string Text;
};

pid_t Beendeter_Prozess() {
    const pid_t kind = ::fork();
    if (kind == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(kind, &status, 0);
    return kind;
}

QStringList Reste() {
    return QDir().entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}

class Sperrdatei : public TTestordner {
protected:
    void TearDown() override {
        Plattform::Fehlerplan_Loeschen();
        Plattform::Haken::Sperre_Verfall = 0ms;
        Plattform::Haken::Netzordner = false;
        Plattform::Sperre_Haken::Ordnerzeit_Versatz = {};
        Plattform::Sperre_Haken::Kernsperre_Aus = false;
        Plattform::Sperre_Haken::Namensaenderung = nullptr;
        Plattform::Sperre_Haken::Vor_Dem_Uebernehmen = nullptr;
        Plattform::Sperre_Haken::Vor_Dem_Erneuern = nullptr;
        TTestordner::TearDown();
    }
};

TEST_F(Sperrdatei, AHolderOnThisMachineDecidesByTheSystemsLockWhateverItsFileSays) {
    const pid_t halter = Halter_Starten("Anna.lck");
    // Old and unrenewed, yet held: a program that lives keeps its user.
    timespec zeiten[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "Anna.lck", zeiten, 0), 0);
    TSperre sperre;
    EXPECT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Vergeben);
    EXPECT_FALSE(sperre.Gehalten());
    // Its end, a kill included, frees the name at once.
    Toeten(halter);
    QElapsedTimer uhr;
    uhr.start();
    EXPECT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
    EXPECT_LT(uhr.elapsed(), 500);
    EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Vergeben);
    const QByteArray inhalt = Datei_Inhalt("Anna.lck");
    EXPECT_TRUE(inhalt.startsWith("QNB-Sperre\n")) << inhalt.constData();
    EXPECT_TRUE(inhalt.contains(QByteArray::fromStdString("\nKern=" + Kern_Hier() + "\n")));
    EXPECT_TRUE(inhalt.contains(QByteArray::fromStdString("\nDatei=" + Ort_Von("Anna.lck"))));
    sperre.Loslassen();
    EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck"))) << "no lock file after letting go";
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Sperrdatei, AFileTheSystemsLockCannotDecideIsJudgedByItsAge) {
    Plattform::Haken::Sperre_Verfall = 30s;
    const std::string hier = Kern_Hier();
    const struct {
        const char* Was;
        std::string Kern;
        bool Eigener_Ort; // the file as its holder saw it
        std::chrono::seconds Alter;
        TErgebnis Erwartet;
    } faelle[] = {
        {"another machine, renewed just now", "anderer-kern", true, 0s, TErgebnis::Vergeben},
        {"another machine, renewed within the limit", "anderer-kern", true, 25s,
         TErgebnis::Vergeben},
        {"another machine, left past the limit", "anderer-kern", true, 40s, TErgebnis::Genommen},
        {"stamped a second ahead of the folder's clock", "anderer-kern", true, -1s,
         TErgebnis::Vergeben},
        {"stamped an hour ahead: no holder renews so", "anderer-kern", true, -3600s,
         TErgebnis::Genommen},
        // This kernel, but the file seen through another mount: its holder's lock may not
        // reach here.
        {"this kernel, another mount, fresh", hier, false, 0s, TErgebnis::Vergeben},
        {"this kernel, this file, fresh: its holder is gone", hier, true, 0s, TErgebnis::Genommen},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Sperrdatei_Legen(fall.Kern, fall.Eigener_Ort ? "" : "1:2", fall.Alter);
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), fall.Erwartet);
        if (fall.Erwartet == TErgebnis::Genommen)
            EXPECT_TRUE(Datei_Inhalt("Anna.lck").contains(QByteArray::fromStdString(hier)));
        else
            EXPECT_TRUE(Datei_Inhalt("Anna.lck").contains("Rechner=anderswo"))
                << "a lock that is not taken is left as it is";
        sperre.Loslassen();
        QFile::remove(QStringLiteral("Anna.lck"));
        EXPECT_EQ(Reste(), QStringList()) << "the probe of the folder's clock is gone";
    }
}

TEST_F(Sperrdatei, AHolderRenewsItsFileWhileItHoldsIt) {
    Plattform::Haken::Sperre_Verfall = 600ms;
    TSperre sperre;
    ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
    const QByteArray erst = Datei_Inhalt("Anna.lck");
    std::this_thread::sleep_for(1500ms);
    const QByteArray spaeter = Datei_Inhalt("Anna.lck");
    EXPECT_NE(spaeter, erst) << "renewed";
    EXPECT_EQ(spaeter.size(), erst.size()) << "renewed in place, never shortened";
    struct stat info {};
    ASSERT_EQ(::stat("Anna.lck", &info), 0);
    timespec jetzt{};
    ::clock_gettime(CLOCK_REALTIME, &jetzt);
    const auto alter = std::chrono::seconds(jetzt.tv_sec - info.st_mtim.tv_sec) +
                       std::chrono::nanoseconds(jetzt.tv_nsec - info.st_mtim.tv_nsec);
    EXPECT_LT(alter, 500ms) << "the file's time says its holder lives";
}

TEST_F(Sperrdatei, OneProgramsTwoLockObjectsExcludeEachOther) {
    // Two threads take and let go here: the tests' counts of calls are for one thread only.
    Plattform::Haken::Aufruf_Gestoert = nullptr;
    TSperre erste;
    TSperre zweite;
    ASSERT_EQ(erste.Nehmen("Anna.lck"), TErgebnis::Genommen);
    EXPECT_TRUE(Plattform::Selbst_Gesperrt("Anna.lck"));
    EXPECT_FALSE(Plattform::Selbst_Gesperrt("Bernd.lck"));
    EXPECT_EQ(zweite.Nehmen("Anna.lck"), TErgebnis::Vergeben);
    // Waiting gives up at its limit, and takes the lock as soon as it is let go.
    QElapsedTimer uhr;
    uhr.start();
    EXPECT_EQ(zweite.Nehmen("Anna.lck", 300ms), TErgebnis::Vergeben);
    EXPECT_GE(uhr.elapsed(), 290);
    EXPECT_LT(uhr.elapsed(), 1000);
    std::thread loslassen([&] {
        std::this_thread::sleep_for(100ms);
        erste.Loslassen();
    });
    EXPECT_EQ(zweite.Nehmen("Anna.lck", 2s), TErgebnis::Genommen);
    loslassen.join();
    EXPECT_TRUE(Plattform::Selbst_Gesperrt("Anna.lck"));
    zweite.Loslassen();
    EXPECT_FALSE(Plattform::Selbst_Gesperrt("Anna.lck"));
}

// A program takes the lock of a file that another program removes and a third one makes anew at
// some moment of the taking: the lock must end on the file that the name names, not on the
// removed one. Every call of the lock's steps is such a moment once.
TEST_F(Sperrdatei, ALockFileReplacedWhileItIsTakenIsNotTheOneHeld) {
    static long Moment;
    static long Aufrufe;
    Plattform::Haken::Aufruf_Gestoert = [](Plattform::TAufruf art) {
        if (art == Plattform::TAufruf::Sperren && ++Aufrufe == Moment) {
            ::unlink("Anna.lck");
            ::close(::open("Anna.lck", O_CREAT | O_EXCL | O_WRONLY, 0600));
        }
        return Plattform::TStoerung{};
    };
    // First only counting, then each moment in turn.
    long moment = 0;
    for (long alle = LONG_MAX; moment <= alle; ++moment) {
        SCOPED_TRACE("replaced before call " + std::to_string(moment));
        Datei_Schreiben("Anna.lck", "");
        Moment = moment;
        Aufrufe = 0;
        TSperre sperre;
        const TErgebnis ergebnis = sperre.Nehmen("Anna.lck");
        if (moment == 0)
            alle = Aufrufe;
        ASSERT_EQ(ergebnis, TErgebnis::Genommen);
        const long gezaehlt = Aufrufe;
        Moment = 0;
        EXPECT_TRUE(sperre.Bestaetigen());
        EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Vergeben)
            << "the file at the name is held (" << gezaehlt << " calls)";
    }
    EXPECT_GT(moment, 5) << "the steps were reached";
}

// ---- The limit and the folder's clock -------------------------------------------------------

TEST_F(Sperrdatei, ALockOfAnotherMachineIsLeftBehindAfterNinetySecondsUnrenewed) {
    const struct {
        std::chrono::seconds Alter;
        TErgebnis Erwartet;
    } faelle[] = {{85s, TErgebnis::Vergeben}, {95s, TErgebnis::Genommen}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(std::to_string(fall.Alter.count()) + " s old");
        Sperrdatei_Legen("anderer-kern", "", fall.Alter);
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), fall.Erwartet);
        sperre.Loslassen();
        QFile::remove(QStringLiteral("Anna.lck"));
    }
}

TEST_F(Sperrdatei, TheAgeIsTakenOnTheFoldersClockNotOnThisMachines) {
    Plattform::Haken::Sperre_Verfall = 30s;
    const struct {
        const char* Was;
        std::chrono::seconds Alter_Hier; // by this machine's clock
        std::chrono::seconds Versatz;    // the folder's clock ahead of it
        TErgebnis Erwartet;
    } faelle[] = {
        {"fresh here, an hour old on the folder's clock", 0s, 3600s, TErgebnis::Genommen},
        {"an hour old here, fresh on the folder's clock", 3600s, -3600s, TErgebnis::Vergeben},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Plattform::Sperre_Haken::Ordnerzeit_Versatz = fall.Versatz;
        Sperrdatei_Legen("anderer-kern", "", fall.Alter_Hier);
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), fall.Erwartet);
        sperre.Loslassen();
        QFile::remove(QStringLiteral("Anna.lck"));
    }
}

// ---- Letting go -------------------------------------------------------------------------------

// On this machine the file is removed while still held: no program can take it over in place
// between the two and then have its lock removed. At every call of the letting go, another
// program tries; one that got the lock must still find its file at the name afterwards.
TEST_F(Sperrdatei, ALockLetGoIsRemovedBeforeAnotherCanTakeItOverInPlace) {
    TSperre sperre;
    ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
    static std::vector<pid_t> Halter;
    static int Versuche;
    Halter.clear();
    Versuche = 0;
    Plattform::Haken::Aufruf_Gestoert = [](Plattform::TAufruf art) {
        if (art != Plattform::TAufruf::Sperren)
            return Plattform::TStoerung{};
        ++Versuche;
        int rohr[2];
        if (::pipe(rohr) != 0)
            return Plattform::TStoerung{};
        const pid_t kind = ::fork();
        if (kind == 0) {
            Plattform::Haken::Aufruf_Gestoert = nullptr;
            ::alarm(20);
            TSperre andere;
            const char antwort = andere.Nehmen("Anna.lck") == TErgebnis::Genommen ? '1' : '0';
            (void)::write(rohr[1], &antwort, 1);
            if (antwort == '1')
                for (;;)
                    ::pause();
            ::_exit(0);
        }
        ::close(rohr[1]);
        if (Lesen_Binnen(rohr[0], 10s) == '1')
            Halter.push_back(kind);
        else
            ::waitpid(kind, nullptr, 0);
        ::close(rohr[0]);
        return Plattform::TStoerung{};
    };
    sperre.Loslassen();
    Plattform::Haken::Aufruf_Gestoert = nullptr;
    EXPECT_GE(Versuche, 1) << "the letting go was reached";
    for (const pid_t halter : Halter) {
        EXPECT_TRUE(Datei_Inhalt("Anna.lck")
                        .contains(QByteArray("\nProzess=") + QByteArray::number(halter) + "\n"))
            << "a lock taken during the letting go was removed by it";
        Toeten(halter);
    }
}

// ---- A holder on this host that ended -------------------------------------------------------

// With the system's lock out of reach, as on a share, a record of this host and boot whose
// process is gone, or has another start, is taken over at once; a living one is not.
TEST_F(Sperrdatei, ACrashOnThisHostIsTakenOverAtOnceWhereTheSystemsLockDoesNotReach) {
    Plattform::Haken::Netzordner = true;
    Plattform::Haken::Sperre_Verfall = 5s;
    {
        SCOPED_TRACE("a holder killed");
        const pid_t halter = Halter_Starten("Anna.lck");
        Toeten(halter);
        QElapsedTimer uhr;
        uhr.start();
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
        EXPECT_LT(uhr.elapsed(), 300);
        EXPECT_FALSE(Datei_Inhalt("Anna.lck")
                         .contains(QByteArray("\nProzess=") + QByteArray::number(halter) + "\n"));
    }
    const pid_t ich = ::getpid();
    const struct {
        const char* Was;
        std::string Rechner;
        long long Prozess;
        std::optional<unsigned long long> Beginn;
        TErgebnis Erwartet;
    } faelle[] = {
        {"its process is gone", Rechner_Hier(), Beendeter_Prozess(), 1, TErgebnis::Genommen},
        {"its id is another process's now", Rechner_Hier(), ich, Beginn_Von(ich) + 1,
         TErgebnis::Genommen},
        {"its holder lives", Rechner_Hier(), ich, Beginn_Von(ich), TErgebnis::Vergeben},
        {"an older record without a start, its holder lives", Rechner_Hier(), ich, std::nullopt,
         TErgebnis::Vergeben},
        {"another host of the same boot (a container)", "anderswo", Beendeter_Prozess(), 1,
         TErgebnis::Vergeben},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Satz_Legen(fall.Rechner, fall.Prozess, fall.Beginn);
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), fall.Erwartet);
        sperre.Loslassen();
        QFile::remove(QStringLiteral("Anna.lck"));
    }
}

// Two programs that judge one file left behind at the same moment: only one keeps it.
TEST_F(Sperrdatei, OfTwoProgramsTakingOneFileLeftBehindAtOnceOnlyOneKeepsIt) {
    Plattform::Sperre_Haken::Kernsperre_Aus = true;
    Plattform::Haken::Sperre_Verfall = 3s;
    Sperrdatei_Legen("anderer-kern", "", 10s);
    static int Bereit[2];
    static int Los[2];
    int ergebnis[2];
    ASSERT_EQ(::pipe(Bereit), 0);
    ASSERT_EQ(::pipe(Los), 0);
    ASSERT_EQ(::pipe(ergebnis), 0);
    // Each waits, once it judged the file left behind, until both did.
    Plattform::Sperre_Haken::Vor_Dem_Uebernehmen = [] {
        (void)::write(Bereit[1], "x", 1);
        char los = 0;
        (void)::read(Los[0], &los, 1);
    };
    pid_t kinder[2];
    for (char i = 0; i < 2; ++i) {
        kinder[static_cast<int>(i)] = ::fork();
        if (kinder[static_cast<int>(i)] == 0) {
            ::alarm(20);
            TSperre sperre;
            const char antwort[2] = {i,
                                     sperre.Nehmen("Anna.lck") == TErgebnis::Genommen ? '1' : '0'};
            (void)::write(ergebnis[1], antwort, 2);
            for (;;)
                ::pause();
        }
    }
    EXPECT_EQ(Lesen_Binnen(Bereit[0], 5s), 'x');
    EXPECT_EQ(Lesen_Binnen(Bereit[0], 5s), 'x') << "both judged the file left behind";
    ASSERT_EQ(::write(Los[1], "gg", 2), 2);
    int genommen = 0;
    for (int n = 0; n < 4; ++n)
        genommen += Lesen_Binnen(ergebnis[0], 10s) == '1' ? 1 : 0;
    EXPECT_EQ(genommen, 1) << "exactly one keeps it";
    for (const pid_t kind : kinder)
        Toeten(kind);
    for (int* rohr : {Bereit, Los, ergebnis}) {
        ::close(rohr[0]);
        ::close(rohr[1]);
    }
}

// ---- A lease that is fenced -------------------------------------------------------------------

void Fremd_Ueberschreiben() {
    const int fd = ::open("Anna.lck", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string fremd = "QNB-Sperre\nRechner=anderswo\nProzess=9\nKern=k\nDatei=1:2\n"
                              "Marke=fremd\nErneuert=00000000000000000000\n";
    ASSERT_EQ(::write(fd, fremd.data(), fremd.size()), static_cast<ssize_t>(fremd.size()));
    ::close(fd);
}

TEST_F(Sperrdatei, ALockNoLongerAtItsNameIsLostAndItsFileNeverWrittenAgain) {
    Plattform::Haken::Sperre_Verfall = 600ms;
    const struct {
        const char* Was;
        void (*Tun)();
    } faelle[] = {
        {"taken over in place", &Fremd_Ueberschreiben},
        {"replaced by another file",
         [] {
             ::unlink("Anna.lck");
             Fremd_Ueberschreiben();
         }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        TSperre sperre;
        ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
        EXPECT_TRUE(sperre.Bestaetigen());
        EXPECT_EQ(Plattform::Sperre_Bestaetigen("Anna.lck"), Plattform::TSperrstand::Gehalten);
        fall.Tun();
        const QByteArray danach = Datei_Inhalt("Anna.lck");
        // Several renewals' time.
        std::this_thread::sleep_for(400ms);
        EXPECT_FALSE(sperre.Bestaetigen());
        EXPECT_EQ(Plattform::Sperre_Bestaetigen("Anna.lck"), Plattform::TSperrstand::Verloren);
        EXPECT_FALSE(Plattform::Selbst_Gesperrt("Anna.lck"));
        EXPECT_EQ(Datei_Inhalt("Anna.lck"), danach) << "never written again";
        sperre.Loslassen();
        EXPECT_EQ(Plattform::Sperre_Bestaetigen("Anna.lck"), Plattform::TSperrstand::Keiner);
        EXPECT_EQ(Datei_Inhalt("Anna.lck"), danach) << "letting go leaves the other's file";
        QFile::remove(QStringLiteral("Anna.lck"));
    }
}

// A file at the lock's name that this program may not even open (another account's, 0600) is no
// lock of the folder's programs: it is replaced, never read.
TEST_F(Sperrdatei, AnUnreadableFileAtTheLockNameIsReplaced) {
    Datei_Schreiben("Anna.lck", "QNB-Sperre\nRechner=anderswo\nProzess=1\nMarke=42\n");
    Schreibschutz_Setzen("Anna.lck"); // gives up root's right to open it all the same
    ASSERT_EQ(::chmod("Anna.lck", 0), 0);
    ASSERT_LT(::open("Anna.lck", O_RDONLY), 0);
    TSperre sperre;
    EXPECT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
    EXPECT_TRUE(sperre.Bestaetigen());
    EXPECT_FALSE(Datei_Inhalt("Anna.lck").contains("Marke=42"));
    sperre.Loslassen();
    EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck")));
}

// An entry at the lock's name that the folder keeps (another account's, in a sticky folder that
// is not this account's) cannot be replaced: the lock cannot be taken, and the entry stays.
TEST_F(Sperrdatei, AnEntryTheStickyFolderKeepsRefusesTheLock) {
    Datei_Schreiben("schutz", "");
    Schreibschutz_Setzen("schutz"); // gives up root's rights to remove another's file
    ASSERT_EQ(::symlink("nirgends", "Anna.lck"), 0);
    ASSERT_EQ(::lchown("Anna.lck", 4711, 4711), 0);
    struct stat ordner {};
    ASSERT_EQ(::stat(".", &ordner), 0);
    ASSERT_EQ(::chmod(".", 03777), 0);
    ASSERT_EQ(::chown(".", 4712, static_cast<gid_t>(-1)), 0);
    TSperre sperre;
    const TErgebnis ergebnis = sperre.Nehmen("Anna.lck");
    ASSERT_EQ(::chown(".", ordner.st_uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(".", 0700), 0);
    EXPECT_EQ(ergebnis, TErgebnis::Unmoeglich);
    EXPECT_TRUE(QFileInfo(QStringLiteral("Anna.lck")).isSymLink());
}

// Anyone who may read a lock file may put a read lock on it: that is no holder's lock, and keeps
// nobody out. The record decides then, and one program at a time holds it.
TEST_F(Sperrdatei, AReadLockOnALockFileShutsNobodyOut) {
    Plattform::Haken::Sperre_Verfall = 600ms;
    for (const int art : {F_OFD_SETLK, F_SETLK}) {
        SCOPED_TRACE(art == F_OFD_SETLK ? "an OFD read lock" : "a POSIX read lock");
        // Left behind by a program that ended, then read-locked by a reader.
        ASSERT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Genommen);
        const int leser = ::open("Anna.lck", O_RDONLY);
        ASSERT_GE(leser, 0);
        struct flock sperre {};
        sperre.l_type = F_RDLCK;
        sperre.l_whence = SEEK_SET;
        // A POSIX lock of this process would not conflict with its own: a child holds it.
        pid_t halter = -1;
        int rohr[2];
        ASSERT_EQ(::pipe(rohr), 0);
        if (art == F_OFD_SETLK) {
            ASSERT_EQ(::fcntl(leser, F_OFD_SETLK, &sperre), 0);
        } else {
            halter = ::fork();
            if (halter == 0) {
                ::alarm(10);
                if (::fcntl(leser, F_SETLK, &sperre) != 0 || ::write(rohr[1], "x", 1) != 1)
                    ::_exit(1);
                ::pause();
                ::_exit(0);
            }
            char c = 0;
            ASSERT_EQ(::read(rohr[0], &c, 1), 1);
        }
        QElapsedTimer uhr;
        uhr.start();
        TSperre sperre_a;
        EXPECT_EQ(sperre_a.Nehmen("Anna.lck"), TErgebnis::Genommen);
        EXPECT_LT(uhr.elapsed(), 2000);
        EXPECT_TRUE(sperre_a.Bestaetigen());
        EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Vergeben);
        sperre_a.Loslassen();
        EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck")));
        if (halter > 0) {
            ::kill(halter, SIGKILL);
            int status = 0;
            EXPECT_EQ(::waitpid(halter, &status, 0), halter);
        }
        ::close(rohr[0]);
        ::close(rohr[1]);
        ::close(leser);
    }
}

// A lock file removed while its holder lives (rm *.lck, a restore that deletes) is put back at
// the holder's next confirmation or renewal, while the name is free: nobody else signs in. Once
// another program has made the name its own first, the holder has lost it. On a share it is lost
// at once, as the machine that took it over meanwhile may have let it go again.
TEST_F(Sperrdatei, ALockFileRemovedWhileItsHolderLivesIsPutBackWhileTheNameIsFree) {
    Plattform::Haken::Sperre_Verfall = 600ms;
    for (const bool bestaetigen : {true, false}) {
        SCOPED_TRACE(bestaetigen ? "at the next confirmation" : "at the next renewal");
        TSperre sperre;
        ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
        ASSERT_EQ(::unlink("Anna.lck"), 0);
        if (bestaetigen) {
            EXPECT_TRUE(sperre.Bestaetigen());
        } else {
            std::this_thread::sleep_for(400ms); // several renewals' time
        }
        EXPECT_TRUE(Datei_Inhalt("Anna.lck").startsWith("QNB-Sperre\n"));
        EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Vergeben);
        TSperre zweite;
        EXPECT_EQ(zweite.Nehmen("Anna.lck"), TErgebnis::Vergeben);
        EXPECT_TRUE(sperre.Bestaetigen());
        sperre.Loslassen();
        EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck")));
    }
    {
        SCOPED_TRACE("another made it its own first");
        TSperre sperre;
        ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
        ASSERT_EQ(::unlink("Anna.lck"), 0);
        EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Genommen);
        EXPECT_FALSE(sperre.Bestaetigen());
        sperre.Loslassen();
        QFile::remove(QStringLiteral("Anna.lck"));
    }
    {
        SCOPED_TRACE("a folder that holds something planted in its place");
        TSperre sperre;
        ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
        ASSERT_EQ(::unlink("Anna.lck"), 0);
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Anna.lck/drin")));
        EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Unmoeglich) << "nobody else";
        EXPECT_FALSE(sperre.Bestaetigen()) << "nor the holder, whose name is taken";
        sperre.Loslassen();
        EXPECT_TRUE(QDir(QStringLiteral("Anna.lck")).removeRecursively());
    }
    {
        SCOPED_TRACE("on a share");
        Plattform::Haken::Netzordner = true;
        TSperre sperre;
        ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
        ASSERT_EQ(::unlink("Anna.lck"), 0);
        EXPECT_FALSE(sperre.Bestaetigen());
        EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck"))) << "never made again";
        sperre.Loslassen();
    }
}

// A program that stood still past the limit finds its lock taken over when it runs again, and
// never writes the file that is another's now.
TEST_F(Sperrdatei, AProgramThatStoodStillPastTheLimitLosesItsLockForGood) {
    Plattform::Sperre_Haken::Kernsperre_Aus = true;
    Plattform::Haken::Sperre_Verfall = 600ms;
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::alarm(20);
        TSperre sperre;
        char antwort = sperre.Nehmen("Anna.lck") == TErgebnis::Genommen ? '1' : '0';
        (void)::write(rohr[1], &antwort, 1);
        while (sperre.Bestaetigen())
            std::this_thread::sleep_for(10ms);
        antwort = 'v';
        (void)::write(rohr[1], &antwort, 1);
        for (;;)
            ::pause();
    }
    ASSERT_EQ(Lesen_Binnen(rohr[0], 5s), '1');
    ASSERT_EQ(::kill(kind, SIGSTOP), 0);
    std::this_thread::sleep_for(900ms);
    TSperre sperre;
    EXPECT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen) << "left unrenewed past the limit";
    const QByteArray meine = Datei_Inhalt("Anna.lck");
    ASSERT_EQ(::kill(kind, SIGCONT), 0);
    EXPECT_EQ(Lesen_Binnen(rohr[0], 5s), 'v') << "the other program knows its lock lost";
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(sperre.Bestaetigen());
    EXPECT_EQ(Datei_Inhalt("Anna.lck").left(meine.indexOf("Erneuert=")),
              meine.left(meine.indexOf("Erneuert=")))
        << "the file is this program's record, renewed by it alone";
    Toeten(kind);
    ::close(rohr[0]);
    ::close(rohr[1]);
}

// ---- The renewing thread ----------------------------------------------------------------------

TEST_F(Sperrdatei, TheRenewingThreadRunsOnlyWhileALockIsHeldAndRenewsEachOnItsOwnTime) {
    Plattform::Haken::Sperre_Verfall = 6s;
    const size_t vorher = Threads_Vorher();
    TSperre anna;
    ASSERT_EQ(anna.Nehmen("Anna.lck"), TErgebnis::Genommen);
    EXPECT_EQ(Threads(), vorher + 1);
    const QByteArray erst = Datei_Inhalt("Anna.lck");
    TSperre bernd;
    ASSERT_EQ(bernd.Nehmen("Bernd.lck"), TErgebnis::Genommen);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Datei_Inhalt("Anna.lck"), erst) << "a new lock renews none held before";
    EXPECT_EQ(Threads(), vorher + 1);
    anna.Loslassen();
    EXPECT_EQ(Threads(), vorher + 1);
    bernd.Loslassen();
    EXPECT_EQ(Threads(), vorher) << "no thread once nothing is held";
}

// Each lock is renewed on its own time, every sixth of the limit: a lock taken wakes the renewing
// thread only to start its clock, and none of the files held before is written for it.
TEST_F(Sperrdatei, ALockTakenHasNoneOfTheFilesHeldBeforeWrittenAnew) {
    Plattform::Haken::Sperre_Verfall = 6s; // renewed every second
    QElapsedTimer uhr;
    uhr.start();
    TSperre anna;
    ASSERT_EQ(anna.Nehmen("Anna.lck"), TErgebnis::Genommen);
    const char* const namen[] = {"Bernd.lck", "Carla.lck", "Dora.lck", "Emil.lck"};
    std::vector<std::unique_ptr<TSperre>> weitere;
    for (const char* name : namen) {
        weitere.push_back(std::make_unique<TSperre>());
        ASSERT_EQ(weitere.back()->Nehmen(name), TErgebnis::Genommen) << name;
    }
    ASSERT_LT(uhr.elapsed(), 400) << "all taken well before the first renewal is due";
    std::this_thread::sleep_for(100ms); // what a wake would have the thread write
    EXPECT_EQ(Erneuert("Anna.lck"), 0) << "four locks taken, and Anna's file not written";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500 - uhr.elapsed()));
    for (const char* name : {"Anna.lck", "Bernd.lck", "Carla.lck", "Dora.lck", "Emil.lck"}) {
        EXPECT_GE(Erneuert(name), 1) << name << ": renewed on its own time";
        EXPECT_LE(Erneuert(name), 2) << name << ": once a second, not more often";
    }
}

// A renewal that a share holds up (it stalls in the middle of a write) holds up no other lock
// being taken or let go: the renewing thread writes outside what those need.
TEST_F(Sperrdatei, ARenewalThatStallsHoldsUpNoOtherLockTakenOrLetGo) {
    Plattform::Haken::Sperre_Verfall = 600ms; // renewed every 100 ms
    static std::mutex Schutz;
    static std::condition_variable Wecker;
    static bool Steht;
    static bool Weiter;
    Steht = false;
    Weiter = false;
    // The first renewal of Anna's file stands still.
    Plattform::Sperre_Haken::Vor_Dem_Erneuern = [](const std::string& datei) {
        std::unique_lock halt(Schutz);
        if (datei != "Anna.lck" || Steht)
            return;
        Steht = true;
        Wecker.notify_all();
        // As a share that does not answer, for a few seconds at most.
        Wecker.wait_for(halt, 5s, [] { return Weiter; });
    };
    TSperre anna;
    ASSERT_EQ(anna.Nehmen("Anna.lck"), TErgebnis::Genommen);
    {
        std::unique_lock halt(Schutz);
        ASSERT_TRUE(Wecker.wait_for(halt, 3s, [] { return Steht; })) << "Anna's renewal began";
    }
    QElapsedTimer uhr;
    uhr.start();
    TSperre bernd;
    EXPECT_EQ(bernd.Nehmen("Bernd.lck"), TErgebnis::Genommen);
    EXPECT_TRUE(Plattform::Selbst_Gesperrt("Bernd.lck"));
    bernd.Loslassen();
    EXPECT_FALSE(QFile::exists(QStringLiteral("Bernd.lck")));
    EXPECT_LT(uhr.elapsed(), 1000) << "taken and let go while Anna's renewal stood still";
    {
        const std::lock_guard halt(Schutz);
        Weiter = true;
    }
    Wecker.notify_all();
    anna.Loslassen();
    EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck")));
}

// A program that ends with a lock held (exit, a window's end) ends its renewing thread as well,
// joined before the program's static objects are destroyed; the lock file stays, and is free
// for the next program at once.
TEST_F(Sperrdatei, AtTheProgramsEndTheRenewingThreadEndsWithALockStillHeld) {
    Plattform::Haken::Sperre_Verfall = 60ms; // renewed every 10 ms, up to the end
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::alarm(10);
        ::close(rohr[0]);
        const size_t vorher = Threads_Vorher();
        TSperre sperre;
        if (sperre.Nehmen("Anna.lck") != TErgebnis::Genommen || Threads() != vorher + 1)
            ::_exit(1);
        std::this_thread::sleep_for(50ms);
        Ende_Zeuge.Vorher = vorher;
        Ende_Zeuge.Rohr = rohr[1];
        std::exit(0);
    }
    ::close(rohr[1]);
    EXPECT_EQ(Lesen_Binnen(rohr[0], 10s), '0') << "no thread left at the program's end";
    ::close(rohr[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Datei_Inhalt("Anna.lck").startsWith("QNB-Sperre\n"));
    EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Genommen);
}

// ---- Failures of the system -------------------------------------------------------------------

// A call of a lock that fails says so on standard error, in one line as every call of the file
// layer does: the system's lock as well, which a file system without locks refuses (ENOLCK).
// Each call of taking, confirming and letting go fails once in turn.
TEST_F(Sperrdatei, EachFailedCallOfALockIsReportedInOneLine) {
    const auto einmal = [] {
        TSperre sperre;
        (void)sperre.Nehmen("Anna.lck");
        (void)sperre.Bestaetigen();
        sperre.Loslassen();
    };
    Plattform::Fehler_Planen(Plattform::TAufruf::Sperren, 0);
    einmal();
    const long alle = Plattform::Aufrufe_Gezaehlt(Plattform::TAufruf::Sperren);
    ASSERT_GT(alle, 5);
    const QRegularExpression zeile(
        QStringLiteral("^QNB: [^\n]+ fehlgeschlagen: %1\n$")
            .arg(QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(ENOLCK)))));
    for (long n = 1; n <= alle; ++n) {
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(alle));
        Plattform::Fehler_Planen(Plattform::TAufruf::Sperren, n, false, ENOLCK);
        TStandardfehler fehler;
        einmal();
        const std::string text = fehler.Ende();
        EXPECT_TRUE(zeile.match(QString::fromStdString(text)).hasMatch()) << text;
        ::unlink("Anna.lck");
        for (const QString& rest : Reste())
            QFile::remove(rest);
    }
}

// ---- Confirming -------------------------------------------------------------------------------

TEST_F(Sperrdatei, ConfirmingALockOnThisMachineIsOneLookAtTheName) {
    TSperre sperre;
    EXPECT_FALSE(sperre.Bestaetigen()) << "nothing held";
    EXPECT_EQ(Plattform::Sperre_Bestaetigen("Anna.lck"), Plattform::TSperrstand::Keiner);
    ASSERT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
    EXPECT_EQ(Plattform::Sperre_Bestaetigen("Bernd.lck"), Plattform::TSperrstand::Keiner);
    Plattform::Fehler_Planen(Plattform::TAufruf::Sperren, 0);
    constexpr int Mal = 1000;
    for (int i = 0; i < Mal; ++i)
        ASSERT_EQ(Plattform::Sperre_Bestaetigen("Anna.lck"), Plattform::TSperrstand::Gehalten);
    EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(Plattform::TAufruf::Sperren), Mal);
    // A look that fails loses nothing; one that finds another file does.
    Plattform::Fehler_Planen(Plattform::TAufruf::Sperren, 1);
    EXPECT_FALSE(sperre.Bestaetigen());
    EXPECT_TRUE(sperre.Bestaetigen());
    ASSERT_EQ(::rename("Anna.lck", "Anna.weg"), 0);
    Datei_Schreiben("Anna.lck", "");
    EXPECT_FALSE(sperre.Bestaetigen());
    ASSERT_EQ(::rename("Anna.weg", "Anna.lck"), 0);
    EXPECT_FALSE(sperre.Bestaetigen()) << "lost for good";
}

// ---- On a share ---------------------------------------------------------------------------------

// The open files of this program that a path names.
bool Offen(const char* pfad) {
    const QString gesucht = QDir::current().absoluteFilePath(QString::fromUtf8(pfad));
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System)) {
        const QString ziel = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd);
        if (ziel == gesucht)
            return true;
    }
    return false;
}

// A server of SMB: no rename that replaces nothing, no links, and no rename or removal of a file
// that is open; at first it refuses each removal for a moment.
std::vector<std::string> Offen_Geaendert;
int Entfernen_Verweigert = 0;
int Wie_SMB(Plattform::Sperre_Haken::TNamensaenderung art, const char* pfad) {
    using TArt = Plattform::Sperre_Haken::TNamensaenderung;
    if (art == TArt::Umbenennen && !Offen(pfad))
        return EINVAL;
    if (art == TArt::Verknuepfen)
        return EPERM;
    if (Offen(pfad)) {
        Offen_Geaendert.push_back(pfad);
        return EBUSY;
    }
    if (art == TArt::Entfernen && Entfernen_Verweigert > 0) {
        --Entfernen_Verweigert;
        return EBUSY;
    }
    return 0;
}

TEST_F(Sperrdatei, OnAShareNoLockFileIsOpenWhileItIsRenamedOrRemoved) {
    Plattform::Haken::Netzordner = true;
    Plattform::Haken::Sperre_Verfall = 3s;
    Plattform::Sperre_Haken::Namensaenderung = &Wie_SMB;
    for (const int verweigert : {0, 3}) {
        SCOPED_TRACE(std::to_string(verweigert) + " removals refused for a moment");
        Offen_Geaendert.clear();
        Entfernen_Verweigert = verweigert;
        TSperre erste;
        ASSERT_EQ(erste.Nehmen("Anna.lck"), TErgebnis::Genommen);
        EXPECT_TRUE(Datei_Inhalt("Anna.lck").startsWith("QNB-Sperre\n"));
        EXPECT_TRUE(erste.Bestaetigen());
        TSperre zweite;
        EXPECT_EQ(zweite.Nehmen("Anna.lck"), TErgebnis::Vergeben);
        EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Vergeben);
        erste.Loslassen();
        EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck")));
        EXPECT_EQ(Reste(), QStringList());
        EXPECT_EQ(Offen_Geaendert, std::vector<std::string>());
        EXPECT_EQ(Entfernen_Verweigert, 0);
    }
}

// Where only a folder is made exclusively, it is the short mutex of the make. One left by a
// program that ended in the middle blocks for a while; a look at it waits until it has been
// found taken for 5 s, because a share may drop its connection when a folder being removed is
// looked at.
TEST_F(Sperrdatei, OnAShareAMutexFolderLeftBehindGoesAfterItWasFoundTakenFor5Seconds) {
    Plattform::Haken::Netzordner = true;
    Plattform::Haken::Sperre_Verfall = 3s;
    Plattform::Sperre_Haken::Namensaenderung = &Wie_SMB;
    ASSERT_EQ(::mkdir("Anna.lck.anlegen", 0700), 0);
    const struct timespec alt[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "Anna.lck.anlegen", alt, 0), 0);
    TSperre sperre;
    EXPECT_EQ(sperre.Nehmen("Anna.lck", 1s), TErgebnis::Vergeben);
    EXPECT_TRUE(QFileInfo(QStringLiteral("Anna.lck.anlegen")).isDir());
    QElapsedTimer uhr;
    uhr.start();
    ASSERT_EQ(sperre.Nehmen("Anna.lck", 8s), TErgebnis::Genommen);
    EXPECT_GE(uhr.elapsed(), 3500); // 5 s since it was first found taken, a second before
    EXPECT_LT(uhr.elapsed(), 6000);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.lck.anlegen")));
    sperre.Loslassen();
    EXPECT_EQ(Reste(), QStringList());

    // Taken and young: it stays, however long it is found taken.
    ASSERT_EQ(::mkdir("Anna.lck.anlegen", 0700), 0);
    std::atomic<bool> fertig = false;
    std::thread frisch([&] {
        while (!fertig) {
            (void)::utimensat(AT_FDCWD, "Anna.lck.anlegen", nullptr, 0);
            std::this_thread::sleep_for(200ms);
        }
    });
    EXPECT_EQ(sperre.Nehmen("Anna.lck", 6s), TErgebnis::Vergeben);
    fertig = true;
    frisch.join();
    EXPECT_TRUE(QFileInfo(QStringLiteral("Anna.lck.anlegen")).isDir());
    ASSERT_EQ(::rmdir("Anna.lck.anlegen"), 0);
}

// Others waiting for a lock look at its file and hold the system's lock for each look. A file
// made while one looks is held all the same, and none stands unheld for them to wait out (8 wrong
// passwords at once on a share where the locks cross had 6 of them refused as busy).
std::vector<std::thread> Schauer;
int Schauen_Beim_Umbenennen(Plattform::Sperre_Haken::TNamensaenderung art, const char* pfad) {
    if (art != Plattform::Sperre_Haken::TNamensaenderung::Umbenennen)
        return 0;
    // The new file is looked at as it gets the lock's name: the lock is on the file, not on it.
    const int fd = ::open(pfad, O_RDWR);
    struct flock sperre {};
    sperre.l_type = F_WRLCK;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &sperre) != 0)
        return 0;
    Schauer.emplace_back([fd] {
        std::this_thread::sleep_for(30ms);
        ::close(fd);
    });
    return 0;
}

TEST_F(Sperrdatei, OnAShareALockFileMadeWhileAnotherLooksAtItIsHeld) {
    Plattform::Haken::Netzordner = true;
    Plattform::Haken::Sperre_Verfall = 3s;
    Plattform::Sperre_Haken::Namensaenderung = &Schauen_Beim_Umbenennen;
    TSperre sperre;
    QElapsedTimer uhr;
    uhr.start();
    EXPECT_EQ(sperre.Nehmen("Anna.lck", 2s), TErgebnis::Genommen);
    EXPECT_LT(uhr.elapsed(), 1000);
    EXPECT_TRUE(sperre.Bestaetigen());
    for (std::thread& t : Schauer)
        t.join();
    Schauer.clear();
    EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Vergeben);
    sperre.Loslassen();
    EXPECT_FALSE(QFile::exists(QStringLiteral("Anna.lck")));
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Sperrdatei, OnAShareAFileBeingMadeIsWaitedForAndAnOldEmptyOneBlocksNobody) {
    Plattform::Haken::Netzordner = true;
    Plattform::Haken::Sperre_Verfall = 3s; // young for half a second
    {
        SCOPED_TRACE("written a moment later");
        Datei_Schreiben("Anna.lck", "");
        std::thread schreiber([] {
            std::this_thread::sleep_for(150ms);
            const int fd = ::open("Anna.lck", O_WRONLY);
            const std::string satz = "QNB-Sperre\nRechner=anderswo\nProzess=9\nKern=k\n"
                                     "Datei=1:2\nMarke=dort\nErneuert=00000000000000000000\n";
            (void)::write(fd, satz.data(), satz.size());
            ::close(fd);
        });
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Vergeben);
        schreiber.join();
        EXPECT_TRUE(Datei_Inhalt("Anna.lck").contains("Marke=dort"));
        QFile::remove(QStringLiteral("Anna.lck"));
    }
    {
        SCOPED_TRACE("left empty");
        Datei_Schreiben("Anna.lck", "");
        QElapsedTimer uhr;
        uhr.start();
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), TErgebnis::Genommen);
        EXPECT_GE(uhr.elapsed(), 400);
        EXPECT_LT(uhr.elapsed(), 3000);
    }
}

// A share may still show a lock file that its holder removed a moment ago: the refusal is looked
// at once more, a moment later.
TEST_F(Sperrdatei, OnAShareARefusalIsLookedAtOnceMoreAMomentLater) {
    Plattform::Haken::Sperre_Verfall = 30s;
    const struct {
        const char* Was;
        bool Netz;
        bool Entfernt;
        TErgebnis Erwartet;
        qint64 Mindestens, Hoechstens; // ms
    } faelle[] = {
        {"share, removed 300 ms later", true, true, TErgebnis::Genommen, 250, 2500},
        {"share, kept", true, false, TErgebnis::Vergeben, 900, 2500},
        {"this machine, kept", false, false, TErgebnis::Vergeben, 0, 500},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Plattform::Haken::Netzordner = fall.Netz;
        Sperrdatei_Legen("anderer-kern", "", 0s);
        std::thread entferner([&] {
            std::this_thread::sleep_for(300ms);
            if (fall.Entfernt)
                ::unlink("Anna.lck");
        });
        QElapsedTimer uhr;
        uhr.start();
        TSperre sperre;
        EXPECT_EQ(sperre.Nehmen("Anna.lck"), fall.Erwartet);
        EXPECT_GE(uhr.elapsed(), fall.Mindestens);
        EXPECT_LT(uhr.elapsed(), fall.Hoechstens);
        entferner.join();
        sperre.Loslassen();
        QFile::remove(QStringLiteral("Anna.lck"));
    }
}

} // namespace
