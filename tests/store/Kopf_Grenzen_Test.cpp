// The header encoder keeps every field to its place: 66 characters whatever the header holds.

#include "DateiStrg_Unit.h"
#include "Testordner.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// Five characters more than the password field holds. Constants of one file are initialised in
// their order, so Lang has to stay above Zwanzig, which is cut from it.
const TKurztext Lang = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // 25 characters
const TKurztext Zwanzig = Lang.substr(0, 20);

TEST(Kopf_Grenzen, EveryHeaderHas66CharactersAndDecodesClamped) {
    struct TFall {
        const char* Was;
        TBenutzerKopf Kopf;
        uint8_t Flag;
        TBenutzerKopf Erwartet;
    };
    // The date is 2024-03-15 10:20:30 in DOS form: 44 << 25 for the years since 1980, plus 3 <<
    // 21, 15 << 16, 10 << 11, 20 << 5, and 15 for 30 seconds counted in twos.
    const TBenutzerKopf basis{Kennung, 1483690639, 3, "pw", 1, 0, 1, 1};
    auto mit = [&](auto aendern) {
        TBenutzerKopf kopf = basis;
        aendern(kopf);
        return kopf;
    };
    const TBenutzerKopf gespeichert = mit([](TBenutzerKopf& k) { k.Kennwort = "pw"; });
    const TFall faelle[] = {
        {"count 10", mit([](TBenutzerKopf& k) { k.Fehlversuche = 10; }), 0,
         mit([](TBenutzerKopf& k) { k.Fehlversuche = 9; })},
        {"count 255", mit([](TBenutzerKopf& k) { k.Fehlversuche = 255; }), 0,
         mit([](TBenutzerKopf& k) { k.Fehlversuche = 9; })},
        {"count 9 stays", mit([](TBenutzerKopf& k) { k.Fehlversuche = 9; }), 0,
         mit([](TBenutzerKopf& k) { k.Fehlversuche = 9; })},
        {"flags above 9", mit([](TBenutzerKopf& k) {
             // Each flag has a single digit in the header, so 12, 100 and 10 all come back as 9.
             k.Status = 12;
             k.BackUp = 100;
             k.AutoSave = 10;
         }),
         0, mit([](TBenutzerKopf& k) {
             k.Status = 9;
             k.BackUp = 9;
             k.AutoSave = 9;
         })},
        {"stored password of 25", mit([](TBenutzerKopf& k) { k.Kennwort = Lang; }), 0,
         mit([](TBenutzerKopf& k) { k.Kennwort = Zwanzig; })},
        {"plain password of 25", mit([](TBenutzerKopf& k) { k.Kennwort = Lang; }), 1,
         mit([](TBenutzerKopf& k) { k.Kennwort = Verschluesseln(Zwanzig, Zwanzig); })},
        {"plain password of 20", mit([](TBenutzerKopf& k) { k.Kennwort = Zwanzig; }), 1,
         mit([](TBenutzerKopf& k) { k.Kennwort = Verschluesseln(Zwanzig, Zwanzig); })},
        {"nothing to clamp", gespeichert, 0, gespeichert},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        const TKurztext text = Kopf_Kodieren("Anna", fall.Kopf, fall.Flag);
        // The ID takes 20 characters, date and size 11 each, the password 20 and the four single
        // digits one each: 66.
        EXPECT_EQ(text.size(), 66u);
        // The code is global, so a value left by an earlier row would pass for a failure of this
        // decode.
        Fehler_Code = 0;
        EXPECT_EQ(Kopf_Dekodieren("Anna", text), fall.Erwartet);
        EXPECT_EQ(Fehler_Code, 0);
    }
}

class Kopf_Grenzen_Datei : public TTestordner {};

TEST_F(Kopf_Grenzen_Datei, ALongPasswordAndABigCountLeaveASoundFile) {
    Datei_Erstellen("Anna");
    ASSERT_EQ(Fehler_Code, 0);
    Kopf.Kennwort = Lang;
    Kopf.Fehlversuche = 10;
    Satz_Position = 0;
    Kopf_Speichern("Anna", 1);
    ASSERT_EQ(Fehler_Code, 0);
    const QByteArray satz = Datei_Inhalt("Anna.dat");
    ASSERT_EQ(satz.size(), 256);
    // The first byte of the 256-byte record gives the length of the header text behind it.
    EXPECT_EQ(static_cast<unsigned char>(satz[0]), 66u);
    Datei_Pruefen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
    // The long password is cut to 20 characters and stored encrypted with itself as the key.
    EXPECT_EQ(Kopf.Kennwort, Verschluesseln(Zwanzig, Zwanzig));
    EXPECT_EQ(Kopf.Fehlversuche, 9);
    // The test never sets this flag, so it shows that clamping the count left other digits alone.
    EXPECT_EQ(Kopf.AutoSave, 1);
}

} // namespace
