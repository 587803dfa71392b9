// Search in 1252 text: letter cases of German and of the rest of 1252, ß only itself, the first
// and the last match, and the 64-byte scan against a plain comparison at every place.
#include "Textsuche.h"
#include "Zeichensatz.h"

#include <QString>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using Plattform::TSuchmuster;
constexpr size_t Keiner = TSuchmuster::npos;

TEST(Textsuche, FirstAndLastMatchByCase) {
    struct TFall {
        const char* Name;
        std::string Text;
        std::string Muster;
        bool Gross_Klein;
        size_t Erster;
        size_t Letzter;
    };
    const TFall faelle[] = {
        {"umlaut in capitals",
         "Die Br\xFC"
         "cke \xFC"
         "ber den Flu\xDF",
         "\xDC"
         "BER",
         false, 11, 11},
        {"umlaut, case kept",
         "Die Br\xFC"
         "cke \xFC"
         "ber den Flu\xDF",
         "\xDC"
         "BER",
         true, Keiner, Keiner},
        {"\xC4/\xE4 either way", "\xE4rger und \xC4rger", "\xC4rger", false, 0, 10},
        {"\xC4 alone", "\xE4rger und \xC4rger", "\xC4rger", true, 10, 10},
        {"\xD6 and \xF6, \xDC and \xFC",
         "\xD6l, \xF6l, \xDC"
         "bel, \xFC"
         "bel",
         "\xF6L", false, 0, 4},
        {"\xDF matches \xDF",
         "Strasse und Stra\xDF"
         "e",
         "STRA\xDF"
         "E",
         false, 12, 12},
        {"\xDF is not ss",
         "Stra\xDF"
         "e",
         "STRASSE", false, Keiner, Keiner},
        {"ss is not \xDF",
         "Stra\xDF"
         "e und Strasse",
         "ss", false, 15, 15},
        {"\x8A/\x9A, \x8C/\x9C, \x9F/\xFF", "\x8A\x8C\x9F \x9A\x9C\xFF", "\x9A\x9C\xFF", false, 0,
         4},
        {"small letters, case kept", "Der Hund und der Kater", "der", true, 13, 13},
        {"small letters either way", "Der Hund und der Kater", "der", false, 0, 13},
        // Bytes one bit apart that are not letters: @ and `, [ and {, 0xD7 and 0xF7.
        {"signs are not letters", "@[\xD7", "`{\xF7", false, Keiner, Keiner},
        {"at the end", "eins zwei drei", "drei", true, 10, 10},
        {"the whole text", "drei", "DREI", false, 0, 0},
        {"longer than the text", "dre", "drei", false, Keiner, Keiner},
        {"none", "Hallo Welt", "Quitte", false, Keiner, Keiner},
        {"empty pattern", "Hallo", "", false, Keiner, Keiner},
        {"quotes, dash and euro",
         "\x84Stra\xDF"
         "e\x93 \x96 80 \x80",
         "\x93 \x96 80 \x80", true, 7, 7},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        const TSuchmuster muster(fall.Muster, fall.Gross_Klein);
        EXPECT_EQ(muster.Vorwaerts_Suchen(fall.Text), fall.Erster);
        EXPECT_EQ(muster.Rueckwaerts_Suchen(fall.Text), fall.Letzter);
    }
}

// Two bytes are the same letter exactly when Qt's case-insensitive comparison says so.
TEST(Textsuche, SmallLettersAgreeWithUnicodeCaseFolding) {
    for (int a = 0; a < 256; ++a) {
        const QString x(QChar(Plattform::Zeichen_Nach_Unicode(static_cast<unsigned char>(a))));
        for (int b = 0; b < 256; ++b) {
            const QString y(QChar(Plattform::Zeichen_Nach_Unicode(static_cast<unsigned char>(b))));
            const bool gleich = x.compare(y, Qt::CaseInsensitive) == 0;
            EXPECT_EQ(Plattform::Klein_1252(static_cast<unsigned char>(a)) ==
                          Plattform::Klein_1252(static_cast<unsigned char>(b)),
                      gleich)
                << std::hex << a << " " << b;
        }
    }
}

// The scan against a comparison at every place: texts of up to 300 bytes and patterns of up to
// six, from a few bytes that are letters in both cases, near misses of them, and ß, so that
// matches, near matches and candidates fall on every place of the 64-byte blocks and their
// ends; each text also as a view that starts off the alignment.
TEST(Textsuche, ScanFindsWhatAComparisonAtEveryPlaceFinds) {
    const std::string zeichen = "aA\xE4\xC4\xDF@` e\x8A\x9A\x9F\xFF";
    std::mt19937 zufall(26);
    const auto von = [&](size_t laenge, size_t auswahl) {
        std::string s;
        for (size_t i = 0; i < laenge; ++i)
            s.push_back(zeichen[zufall() % auswahl]);
        return s;
    };
    const auto gleich = [](char a, char b, bool gross_klein) {
        return gross_klein ? a == b
                           : Plattform::Klein_1252(static_cast<unsigned char>(a)) ==
                                 Plattform::Klein_1252(static_cast<unsigned char>(b));
    };
    for (int runde = 0; runde < 4000; ++runde) {
        // Few distinct bytes make many near matches; all of them make rare anchors.
        const size_t auswahl = runde % 2 == 0 ? 3 : zeichen.size();
        const std::string voll = von(zufall() % 301, auswahl);
        const std::string muster = von(1 + zufall() % 6, auswahl);
        const bool gross_klein = runde % 3 == 0;
        const size_t versatz = voll.empty() ? 0 : zufall() % std::min<size_t>(voll.size(), 17);
        const std::string_view text = std::string_view(voll).substr(versatz);
        size_t erster = Keiner;
        size_t letzter = Keiner;
        for (size_t s = 0; s + muster.size() <= text.size(); ++s) {
            size_t j = 0;
            while (j < muster.size() && gleich(text[s + j], muster[j], gross_klein))
                ++j;
            if (j == muster.size()) {
                if (erster == Keiner)
                    erster = s;
                letzter = s;
            }
        }
        const TSuchmuster such(muster, gross_klein);
        ASSERT_EQ(such.Vorwaerts_Suchen(text), erster) << "round " << runde;
        ASSERT_EQ(such.Rueckwaerts_Suchen(text), letzter) << "round " << runde;
    }
}

} // namespace
