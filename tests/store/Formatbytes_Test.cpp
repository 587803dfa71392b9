// The bytes the store writes for known calls are those of the format: the files under
// Vorlagen/ were written so, and every later store must write the same bytes.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QFile>
#include <string_view>
#include <vector>

namespace {

QByteArray Vorlage(const char* name) {
    QFile datei(QStringLiteral(QNB_VORLAGEN "/") + QString::fromLatin1(name));
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name;
    return datei.readAll();
}

// The text the files under Vorlagen/ hold: 600 characters in three records, with a CR LF every
// 50 and bytes from 0x20 to 0xFF between.
TKurztext Vorlagentext() {
    TKurztext text;
    for (int i = 0; i < 600; ++i)
        text.push_back(i % 50 == 48   ? '\r'
                       : i % 50 == 49 ? '\n'
                                      : static_cast<char>(0x20 + (i * 7) % 224));
    return text;
}

class Formatbytes : public TTestordner {};

TEST_F(Formatbytes, WrittenBytesAreThoseOfTheFormat) {
    Plattform::Uhr_Festsetzen(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 31), Qt::LocalTime));
    const TKurztext text = Vorlagentext();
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

// The notebook hands its text over in pieces (a paragraph each), the record calls take 255
// characters a call: every way gives the bytes of the same file.
TEST_F(Formatbytes, EveryWayOfHandingOverTheTextWritesTheSameBytes) {
    Plattform::Uhr_Festsetzen(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 31), Qt::LocalTime));
    const TKurztext text = Vorlagentext();
    auto in_stuecken = [&](std::vector<size_t> grenzen) {
        std::vector<std::string_view> teile;
        size_t von = 0;
        grenzen.push_back(text.size());
        for (const size_t bis : grenzen) {
            teile.push_back(std::string_view(text).substr(von, bis - von));
            von = bis;
        }
        return teile;
    };
    struct TFall {
        const char* Was;
        std::vector<size_t> Grenzen; // where one piece ends and the next begins
    };
    const TFall faelle[] = {
        {"one piece", {}},
        {"a paragraph a piece", {50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550}},
        {"pieces at the records' edges and empty ones", {0, 255, 255, 510, 600}},
        {"pieces across the edges", {1, 254, 256, 509, 511, 599}},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Datei_Erstellen("Anna");
        Kopf.Kennwort = "geheim";
        const auto teile = in_stuecken(fall.Grenzen);
        Datensaetze_Schreiben("Anna", teile);
        EXPECT_EQ(Satz_Position, 4) << "past the last record, as after the record calls";
        Kopf_Speichern("Anna", 1);
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("voll.dat"));
    }
    Datei_Erstellen("Anna");
    Kopf.Kennwort = "geheim";
    Folge::Satzweise_Speichern("Anna", text);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), Vorlage("voll.dat")) << "one record a call";
    EXPECT_EQ(Fehler_Code, 0);
}

} // namespace
