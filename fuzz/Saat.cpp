// Writes the seed corpus: user files as the store writes them, and their header texts.

#include "DateiStrg_Unit.h"

#include <QDir>
#include <QFile>
#include <string>

namespace {
void Speichern(const TKurztext& name, const TKurztext& kennwort, const TKurztext& text) {
    Datei_Erstellen(name);
    Kopf.Kennwort = kennwort;
    Satz_Position = 1;
    for (size_t i = 0; i < text.size(); i += 255)
        Datensatz_Schreiben(name, text.substr(i, 255));
    Kopf_Speichern(name, 1);
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    const QString ziel = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(ziel + QStringLiteral("/datei"));
    QDir().mkpath(ziel + QStringLiteral("/kopf"));
    QDir::setCurrent(ziel + QStringLiteral("/datei"));
    Speichern("Fuzz", "", "");
    QFile::rename(QStringLiteral("Fuzz.dat"), QStringLiteral("leer.dat"));
    Speichern("Fuzz", "kennwort",
              "Eine Zeile\r\nund noch eine, die l\xe4nger ist als ein Satz: " +
                  std::string(300, 'x'));
    QFile::rename(QStringLiteral("Fuzz.dat"), QStringLiteral("text.dat"));
    QFile kopf_quelle(QStringLiteral("text.dat"));
    kopf_quelle.open(QIODevice::ReadOnly);
    const QByteArray satz = kopf_quelle.read(256);
    QFile kopf(ziel + QStringLiteral("/kopf/fuzz"));
    kopf.open(QIODevice::WriteOnly);
    kopf.write(QByteArray(1, 3) + QByteArray("Fuzz") + satz.mid(1, 66));
    return Fehler_Code;
}
