// Arbitrary bytes as a user file: the check and the loading end with an error code, never
// with a crash or a read past what the file holds.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {
QTemporaryDir* Ordner = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Ordner = new QTemporaryDir;
    QDir::setCurrent(Ordner->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    {
        QFile datei(QStringLiteral("Fuzz.dat"));
        if (!datei.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        datei.write(reinterpret_cast<const char*>(daten), static_cast<qint64>(groesse));
        // Stamp the file with the date its header names, so that the later checks are reached.
        if (groesse >= 256) {
            Fehler_Code = 0;
            const TKurztext text(reinterpret_cast<const char*>(daten) + 1, daten[0]);
            const TBenutzerKopf kopf = Kopf_Dekodieren("Fuzz", text);
            const QDateTime zeit = Plattform::DOS_Zeit_Nach(kopf.Datum);
            if (Fehler_Code == 0 && zeit.isValid())
                datei.setFileTime(zeit, QFileDevice::FileModificationTime);
        }
    }
    Plattform::Beenden_Zuruecksetzen();
    Datei_Pruefen("Fuzz");
    const uint8_t code = Fehler_Code;
    if (code != 0 && code != 4 && code != 6 && code != 7 && code != 9)
        std::abort();
    if (code == 0) {
        Kopf_Laden("Fuzz");
        Kopf.Kennwort = "kennwort";
        size_t saetze = 0;
        TKurztext text;
        while (Satz_Position != -1 && Fehler_Code == 0) {
            text += Datensatz_Lesen("Fuzz");
            ++saetze;
        }
        if (Fehler_Code != 0 || saetze + 1 != groesse / 256 || text.size() > saetze * 255)
            std::abort();
    }
    return 0;
}
