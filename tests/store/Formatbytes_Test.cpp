// The bytes the store writes for known calls are those of the format: the files under
// Vorlagen/ were written so, and every later store must write the same bytes.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QFile>

namespace {

QByteArray Vorlage(const char* name) {
    QFile datei(QStringLiteral(QNB_VORLAGEN "/") + QString::fromLatin1(name));
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name;
    return datei.readAll();
}

class Formatbytes : public TTestordner {};

TEST_F(Formatbytes, WrittenBytesAreThoseOfTheFormat) {
    Plattform::Uhr_Festsetzen(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 31), Qt::LocalTime));
    TKurztext text;
    for (int i = 0; i < 600; ++i)
        text.push_back(i % 50 == 48   ? '\r'
                       : i % 50 == 49 ? '\n'
                                      : static_cast<char>(0x20 + (i * 7) % 224));
    Datei_Erstellen("Anna");
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("erstellt.dat"));
    Kopf.Kennwort = "geheim";
    Text_Speichern("Anna", text);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("voll.dat"));
    // A header write keeps every byte after the header, a partial record included.
    Datei_Schreiben("Anna.dat", Datei_Inhalt("Anna.dat") + "xxxxxxxxxx");
    Kopf_Laden("Anna");
    Kopf.Fehlversuche = 2;
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("kopf.dat"));
    Kopf_Laden("Anna");
    Kopf.Kennwort = "neu12";
    Datensaetze_Umschluesseln("Anna", "geheim");
    Kopf_Speichern("Anna", 1);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("kennwort.dat"));
    Text_Speichern("Anna", "");
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("leer.dat"));
    EXPECT_EQ(Fehler_Code, 0);
}

} // namespace
