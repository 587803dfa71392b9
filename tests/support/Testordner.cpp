/*
 * Builds the surroundings of each test and takes them down again: the temporary working folder,
 * the scripted boxes, the failure plan, the clock and the request to end. Most of these are state
 * of the whole process, so SetUp and TearDown both reset them and one test cannot leak into the
 * next. The helpers reach the files through Qt or the system directly. The commit check at the end
 * compares two snapshots of the call counters kept by the failure plan.
 */
#include "Testordner.h"

#include "Anwendung.h"
#include "Dateisystem.h"
#include "Zeichensatz.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Gives up or takes back the calling thread's right to pass over the permission bits of files
// (capabilities belong to each thread; the permitted set keeps it for taking back).
bool Uebergehen_Erlauben(bool erlaubt) {
    // Process id 0 means the calling thread. Version 3 of the interface spreads the capabilities
    // over two 32-bit words, hence the array.
    __user_cap_header_struct kopf{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct daten[_LINUX_CAPABILITY_U32S_3]{};
    // The current sets are read first, because capset writes all of them and the others must go
    // back unchanged.
    if (::syscall(SYS_capget, &kopf, daten) != 0)
        return false;
    // The rights to write and to read what a mode forbids, and to remove another's file from a
    // sticky folder.
    for (const int faehigkeit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Word and bit of the capability: CAP_DAC_OVERRIDE is 1, so 1 / 32 picks word 0 and 1 % 32
        // gives the mask 0x2.
        const auto bit = 1u << (faehigkeit % 32);
        auto& wirksam = daten[faehigkeit / 32].effective;
        wirksam = erlaubt ? (wirksam | bit) : (wirksam & ~bit);
    }
    return ::syscall(SYS_capset, &kopf, daten) == 0;
}
} // namespace

void TTestordner::SetUp() {
    ASSERT_TRUE(Ordner.isValid());
    // Remembered before the change of folder, so that TearDown can go back.
    Vorher = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Ordner.path()));
    // TSkript_Boxen knows nothing of the test framework; this callback turns its reports into test
    // failures.
    Boxen.Problem_Melden = [](const QString& problem) { ADD_FAILURE() << problem.toStdString(); };
    Plattform::Boxen_Setzen(&Boxen);
    Plattform::Beenden_Zuruecksetzen();
    Plattform::Fehlerplan_Loeschen();
    Plattform::Uhr_Festsetzen(std::nullopt);
}

void TTestordner::TearDown() {
    // The flag is set only after the rights were really given up, so a thread that never had them
    // does not ask for them here.
    if (Rechte_Abgegeben) {
        EXPECT_TRUE(Uebergehen_Erlauben(true)) << std::strerror(errno);
        Rechte_Abgegeben = false;
    }
    EXPECT_EQ(Boxen.Offen(), 0u) << "announced boxes that were never shown";
    // Boxen is a member of the fixture, so the pointer has to be withdrawn before the fixture is
    // destroyed.
    Plattform::Boxen_Setzen(nullptr);
    Plattform::Fehlerplan_Loeschen();
    Plattform::Uhr_Festsetzen(std::nullopt);
    Plattform::Beenden_Zuruecksetzen();
    // Leaves the temporary folder before the destructor of Ordner removes it.
    QDir::setCurrent(Vorher);
}

QByteArray TTestordner::Datei_Inhalt(const std::string& name) {
    QFile datei(Plattform::Text_Nach_Unicode(name));
    // EXPECT, since ASSERT would need a function returning void. If the file cannot be opened, the
    // result is empty and the test has already failed.
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name;
    return datei.readAll();
}

void TTestordner::Datei_Schreiben(const std::string& name, const QByteArray& inhalt) {
    QFile datei(Plattform::Text_Nach_Unicode(name));
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name;
    ASSERT_EQ(datei.write(inhalt), inhalt.size());
}

QDateTime TTestordner::Datei_Zeit(const std::string& name) {
    QFile datei(Plattform::Text_Nach_Unicode(name));
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name;
    return datei.fileTime(QFileDevice::FileModificationTime);
}

void TTestordner::Datei_Zeit_Setzen(const std::string& name, const QDateTime& zeit) {
    QFile datei(Plattform::Text_Nach_Unicode(name));
    // ReadWrite without Truncate keeps the bytes, and Qt sets a file time only on an open file.
    ASSERT_TRUE(datei.open(QIODevice::ReadWrite));
    ASSERT_TRUE(datei.setFileTime(zeit, QFileDevice::FileModificationTime));
}

unsigned TTestordner::Dateirechte(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(Plattform::Text_Nach_Unicode(name)).constData(), &info), 0);
    // Cuts off the file type: a regular file's 0100600 becomes 0600. If stat fails, the zeroed
    // struct gives 0.
    return info.st_mode & 07777;
}

void TTestordner::Schreibschutz_Setzen(const std::string& name) {
    const QByteArray pfad = QFile::encodeName(Plattform::Text_Nach_Unicode(name));
    ASSERT_EQ(::chmod(pfad.constData(), 0400), 0) << std::strerror(errno);
    // For an ordinary user the mode is enough, and a second call in the same test finds the rights
    // already given up.
    if (!Als_Root() || Rechte_Abgegeben)
        return;
    ASSERT_TRUE(Uebergehen_Erlauben(false)) << std::strerror(errno);
    Rechte_Abgegeben = true;
    // AT_EACCESS asks with the effective ids, as a real open would, where the plain check uses the
    // real ones.
    ASSERT_NE(::faccessat(AT_FDCWD, pfad.constData(), W_OK, AT_EACCESS), 0) << "still writable";
}

bool Als_Root() {
    return ::geteuid() == 0;
}

// The counters restart with every plan, so no plan may be set between two snapshots that are to be
// compared.
TFestschreibung::TFestschreibung()
    : Umbenannt(Plattform::Aufrufe_Gezaehlt(Plattform::TAufruf::Umbenennen)),
      Datei_Synchronisiert(Plattform::Aufrufe_Gezaehlt(Plattform::TAufruf::Synchronisieren)),
      Ordner_Synchronisiert(
          Plattform::Aufrufe_Gezaehlt(Plattform::TAufruf::Ordner_Synchronisieren)) {}

void Festgeschrieben_Pruefen(const TFestschreibung& vorher, long commits, const std::string& was) {
    // Constructing it takes the second snapshot. With 3 renames before and 5 now, `commits` must
    // be 2, and both kinds of sync must have grown by 2 as well; 0 demands that none of the three
    // took place.
    const TFestschreibung jetzt;
    EXPECT_EQ(jetzt.Umbenannt - vorher.Umbenannt, commits) << was << ": renames";
    EXPECT_EQ(jetzt.Datei_Synchronisiert - vorher.Datei_Synchronisiert, commits)
        << was << ": the new file was not synced before its rename";
    EXPECT_EQ(jetzt.Ordner_Synchronisiert - vorher.Ordner_Synchronisiert, commits)
        << was << ": the folder was not synced after the rename";
}
