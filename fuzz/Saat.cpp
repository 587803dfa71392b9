// Writes the seed corpus: user files as the store writes them, their header texts, and the
// files with their name and password for the in-memory target.

#include "DateiStrg_Unit.h"
#include "Speicherfolge.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <string>

namespace {
const TKurztext Name = "Anna";

// A user file of the fuzz targets' user with the password, the text and what `aendern` sets in
// its header, kept as `datei`; its header text goes to kopf/ and the whole to format/ as well.
void Speichern(const QString& ziel, const char* datei, const TKurztext& kennwort,
               const TKurztext& text, const std::function<void(TBenutzerKopf&)>& aendern = {}) {
    Datei_Erstellen(Name);
    Kopf.Kennwort = kennwort;
    if (aendern)
        aendern(Kopf);
    Folge::Speichern(Name, text);
    QFile quelle(QStringLiteral("Anna.dat"));
    quelle.open(QIODevice::ReadOnly);
    const QByteArray satz = quelle.read(256);
    QFile kopf(ziel + QStringLiteral("/kopf/") + QString::fromLatin1(datei));
    kopf.open(QIODevice::WriteOnly);
    kopf.write(QByteArray(1, 3) + QByteArray::fromStdString(Name) + satz.mid(1, 66));
    // The in-memory target takes the whole file after the name and the password.
    quelle.seek(0);
    QFile format(ziel + QStringLiteral("/format/") + QString::fromLatin1(datei));
    format.open(QIODevice::WriteOnly);
    format.write(QByteArray(1, 3) + QByteArray::fromStdString(Name) +
                 QByteArray(1, static_cast<char>(kennwort.size())) +
                 QByteArray::fromStdString(kennwort) + quelle.readAll());
    quelle.close();
    QFile::remove(QString::fromLatin1(datei));
    QFile::rename(QStringLiteral("Anna.dat"), QString::fromLatin1(datei));
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    const QString ziel = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(ziel + QStringLiteral("/datei"));
    QDir().mkpath(ziel + QStringLiteral("/kopf"));
    QDir().mkpath(ziel + QStringLiteral("/format"));
    QDir::setCurrent(ziel + QStringLiteral("/datei"));
    const TKurztext zeilen =
        "Eine Zeile\r\nund noch eine, die l\xe4nger ist als ein Satz: " + std::string(300, 'x');
    Speichern(ziel, "leer.dat", "", "");
    Speichern(ziel, "text.dat", "kennwort", zeilen);
    // A count of wrong passwords at the most a digit holds, and a deactivated account.
    Speichern(ziel, "neun.dat", "pw", zeilen, [](TBenutzerKopf& kopf) { kopf.Fehlversuche = 9; });
    Speichern(ziel, "gesperrt.dat", "pw", "x", [](TBenutzerKopf& kopf) {
        kopf.Fehlversuche = 3;
        kopf.Status = 2;
    });
    // A password of the longest, 20 characters, and options off.
    Speichern(ziel, "lang.dat", "Zwanzig_Zeichen_lang", std::string(1000, '\xe4'),
              [](TBenutzerKopf& kopf) {
                  kopf.BackUp = 0;
                  kopf.AutoSave = 0;
              });
    return Fehler_Code;
}
