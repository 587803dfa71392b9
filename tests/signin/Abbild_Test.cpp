// The running program leaves no core file: it is not dumpable and its core limit is 0. Both
// are read from outside, from /proc of the started program.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Niemand = 65534;

// The soft core limit of a process as /proc shows it ("unlimited" as -1).
long long Kernlimit(qint64 pid) {
    QFile datei(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!datei.open(QIODevice::ReadOnly))
        return -2;
    for (const QByteArray& zeile : datei.readAll().split('\n')) {
        if (!zeile.startsWith("Max core file size"))
            continue;
        const QByteArray wert = zeile.mid(26).trimmed().split(' ').value(0);
        return wert == "unlimited" ? -1 : wert.toLongLong();
    }
    return -2;
}

uid_t Besitzer(qint64 pid) {
    struct stat info {};
    return ::stat(QStringLiteral("/proc/%1/status").arg(pid).toLocal8Bit().constData(), &info) == 0
               ? info.st_uid
               : static_cast<uid_t>(-1);
}

// Starts the program in a folder of its own, as another account when the test runs as root:
// then /proc shows a dumpable process as that account's and a non-dumpable one as root's.
// The core limit starts above 0, so that only the program can have set it to 0.
void Starten(QProcess& prozess, const QString& programm, const QStringList& argumente,
             const QTemporaryDir& ordner) {
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    umgebung.insert(QStringLiteral("HOME"), ordner.path());
    prozess.setProcessEnvironment(umgebung);
    prozess.setWorkingDirectory(ordner.path());
    prozess.setProgram(programm);
    prozess.setArguments(argumente);
    prozess.setChildProcessModifier([] {
        // Root may raise the hard limit too; another account only up to it.
        rlimit grenze{};
        ::getrlimit(RLIMIT_CORE, &grenze);
        grenze.rlim_cur = grenze.rlim_max = rlim_t{1} << 20;
        if (::setrlimit(RLIMIT_CORE, &grenze) != 0) {
            ::getrlimit(RLIMIT_CORE, &grenze);
            grenze.rlim_cur = grenze.rlim_max;
            ::setrlimit(RLIMIT_CORE, &grenze);
        }
        if (::geteuid() == 0 && (::setgid(Niemand) != 0 || ::setuid(Niemand) != 0))
            ::_exit(99);
    });
    prozess.start();
}

bool Laeuft(const QString& programm, qint64 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() ==
           QFileInfo(programm).canonicalFilePath();
}

TEST(Abbild, TheStartedProgramIsNotDumpableAndHasNoCoreLimit) {
    QTemporaryDir ordner;
    ASSERT_TRUE(ordner.isValid());
    ASSERT_EQ(::chmod(ordner.path().toLocal8Bit().constData(), 0777), 0);
    const bool als_root = ::geteuid() == 0;

    // The control: a program that leaves everything as it is shows as dumpable.
    QProcess schlaf;
    Starten(schlaf, QStringLiteral("/bin/sleep"), {QStringLiteral("20")}, ordner);
    ASSERT_TRUE(schlaf.waitForStarted(5000));
    QElapsedTimer uhr;
    uhr.start();
    while (!Laeuft(QStringLiteral("/bin/sleep"), schlaf.processId()) && uhr.elapsed() < 5000)
        QThread::msleep(20);
    ASSERT_TRUE(Laeuft(QStringLiteral("/bin/sleep"), schlaf.processId()));
    EXPECT_NE(Kernlimit(schlaf.processId()), 0);
    const uid_t konto = als_root ? Niemand : ::getuid();
    EXPECT_EQ(Besitzer(schlaf.processId()), konto);
    schlaf.kill();
    schlaf.waitForFinished(5000);

    // The program waits at its first question (no administrator's file) until it is killed.
    QProcess qnb;
    Starten(qnb, QStringLiteral(QNB_PROGRAMM), {}, ordner);
    ASSERT_TRUE(qnb.waitForStarted(5000));
    const qint64 pid = qnb.processId();
    uhr.restart();
    while (
        (!Laeuft(QStringLiteral(QNB_PROGRAMM), pid) || Kernlimit(pid) != 0 || Besitzer(pid) != 0) &&
        uhr.elapsed() < 10'000 && qnb.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_EQ(qnb.state(), QProcess::Running);
    EXPECT_EQ(Kernlimit(pid), 0);
    EXPECT_EQ(Besitzer(pid), 0u) << "a non-dumpable process shows as root's";
    qnb.kill();
    qnb.waitForFinished(5000);
    EXPECT_TRUE(QDir(ordner.path()).entryList({QStringLiteral("core*")}, QDir::Files).isEmpty());
}

} // namespace
