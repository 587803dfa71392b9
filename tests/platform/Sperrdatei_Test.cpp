// The lock files that keep a name to one program: the system's lock decides on this machine,
// the file's age on the folder's clock where the system's lock does not reach.

#include "Naehte.h"
#include "Sperre.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <fcntl.h>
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

QStringList Reste() {
    return QDir().entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}

class Sperrdatei : public TTestordner {
protected:
    void TearDown() override {
        Plattform::Haken::Sperre_Verfall = 0ms;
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

TEST_F(Sperrdatei, ALockFileReplacedWhileItIsTakenIsNotTheOneHeld) {
    // A program takes the lock of a file that another program removes and a third one makes
    // anew in the moment between the open and the lock: the lock must end on the file that the
    // name names, not on the removed one.
    Datei_Schreiben("Anna.lck", "");
    static int Aufrufe;
    Aufrufe = 0;
    Plattform::Haken::Aufruf_Scheitert = [](Plattform::TAufruf art) {
        // The second call of a lock is the system's lock on the file just opened.
        if (art == Plattform::TAufruf::Sperren && ++Aufrufe == 2) {
            ::unlink("Anna.lck");
            const int fd = ::open("Anna.lck", O_CREAT | O_EXCL | O_WRONLY, 0600);
            ::close(fd);
        }
        return false;
    };
    TSperre sperre;
    const TErgebnis ergebnis = sperre.Nehmen("Anna.lck");
    Plattform::Fehlerplan_Loeschen();
    ASSERT_GE(Aufrufe, 2) << "the moment was reached";
    ASSERT_EQ(ergebnis, TErgebnis::Genommen);
    EXPECT_EQ(Anderswo_Versuchen("Anna.lck"), TErgebnis::Vergeben)
        << "the file at the name is held";
}

} // namespace
