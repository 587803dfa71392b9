/*
 * Talks to the helper over its standard streams, one line for each request and one for each reply.
 * Anmelden starts the process, so it comes before Speichern. Both want the exact reply line, and
 * another line or none counts as failure.
 */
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
    return Zeile_Lesen() == "angemeldet";
}

bool TZweites_Programm::Speichern(const std::string& text) {
    Prozess.write(QByteArray::fromStdString("speichern " + text + "\n"));
    return Prozess.waitForBytesWritten(5000) && Zeile_Lesen() == "gespeichert 0";
}

QByteArray TZweites_Programm::Zeile_Lesen() {
    QElapsedTimer uhr;
    uhr.start();
    while (!Prozess.canReadLine() && uhr.elapsed() < 10'000) {
        // A helper that has ended sends nothing more, so the wait stops early.
        if (!Prozess.waitForReadyRead(500) && Prozess.state() != QProcess::Running)
            break;
    }
    return Prozess.readLine().trimmed();
}

void TZweites_Programm::Toeten() {
    if (Prozess.state() == QProcess::NotRunning)
        return;
    Prozess.kill();
    Prozess.waitForFinished(5000);
}
