#include "Zweites_Programm.h"

#include <QDir>
#include <QElapsedTimer>

bool TZweites_Programm::Anmelden(const std::string& name, const std::string& kennwort) {
    Prozess.setProgram(QStringLiteral(QNB_ANMELDE_HELFER));
    Prozess.setArguments(
        {QDir::currentPath(), QString::fromStdString(name), QString::fromStdString(kennwort)});
    Prozess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Prozess.start();
    if (!Prozess.waitForStarted(5000))
        return false;
    QByteArray ausgabe;
    QElapsedTimer uhr;
    uhr.start();
    while (!ausgabe.contains('\n') && uhr.elapsed() < 10'000) {
        if (!Prozess.waitForReadyRead(500) && Prozess.state() != QProcess::Running)
            break;
        ausgabe += Prozess.readAllStandardOutput();
    }
    return ausgabe.startsWith("angemeldet\n");
}

void TZweites_Programm::Toeten() {
    if (Prozess.state() == QProcess::NotRunning)
        return;
    Prozess.kill();
    Prozess.waitForFinished(5000);
}
