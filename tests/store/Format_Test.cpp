// The format's pure functions in memory: key stream, cipher, records and header codec. Every
// expected byte comes from the format's rules, computed here one byte at a time, so that the
// store's blocks of sixteen are checked at every length and place around their width.

#include "DateiStrg_Unit.h"
#include "Format.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Dateiformat::TStrom;

constexpr size_t Satz = Plattform::Satz_Groesse;

// Bytes that wrap when a stream byte is added: start, start + step, ... modulo 256.
std::string Bytes_Ab(unsigned char erstes, size_t laenge, unsigned char schritt) {
    std::string text;
    for (size_t i = 0; i < laenge; ++i)
        text.push_back(static_cast<char>(erstes + i * schritt));
    return text;
}

unsigned char B(const std::string& text, size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// Where two buffers first differ, so that a failure names its byte; empty when they are equal.
std::string Unterschied(const std::string& ist, const std::string& soll) {
    if (ist.size() != soll.size())
        return "size " + std::to_string(ist.size()) + " instead of " + std::to_string(soll.size());
    for (size_t i = 0; i < ist.size(); ++i)
        if (ist[i] != soll[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(B(ist, i)) + " instead of " +
                   std::to_string(B(soll, i));
    return {};
}

// The key stream by the rule: the key's first 20 characters (Kennung for none), repeated.
unsigned char Strom_Byte(const TKurztext& schluessel, size_t i) {
    const TKurztext k = schluessel.empty() ? Kennung : schluessel.substr(0, 20);
    return B(k, i % k.size());
}

// The data stream by the rule: D[i] = P[(i mod 20) mod length(P)], P the password cut to 20
// characters, or Kennung for none.
unsigned char Daten_Byte(const TKurztext& kennwort, size_t i) {
    const TKurztext p = kennwort.empty() ? Kennung : kennwort.substr(0, 20);
    return B(p, (i % 20) % p.size());
}

// A stream as the store lays it, beside the rule it must follow.
struct TStromfall {
    std::string Was;
    TStrom Strom;
    std::vector<unsigned char> Regel; // positions 0 .. 254
};

std::vector<TStromfall> Stromfaelle() {
    std::vector<TStromfall> faelle;
    const std::vector<TKurztext> schluessel = {
        "",
        "a",
        "abc",
        Bytes_Ab(0xf0, 7, 0x13), // bytes above 127 that wrap
        TKurztext("\0\x01\xff", 3),
        Bytes_Ab(0x81, 15, 0x29),
        Bytes_Ab(0x81, 16, 0x29), // the width of a block
        Bytes_Ab(0x81, 17, 0x29),
        Bytes_Ab(0x05, 20, 0x3b),
        Bytes_Ab(0x05, 25, 0x3b), // only 20 count
    };
    for (const TKurztext& s : schluessel) {
        TStromfall schluessel_fall{
            "key of " + std::to_string(s.size()), Dateiformat::Strom_Legen(s), {}};
        TStromfall daten_fall{"data stream of a password of " + std::to_string(s.size()),
                              Dateiformat::Daten_Strom_Legen(s),
                              {}};
        for (size_t i = 0; i < Kurztext_Max; ++i) {
            schluessel_fall.Regel.push_back(Strom_Byte(s, i));
            daten_fall.Regel.push_back(Daten_Byte(s, i));
        }
        faelle.push_back(std::move(schluessel_fall));
        faelle.push_back(std::move(daten_fall));
    }
    return faelle;
}

// Lengths around the block width at both ends of a record.
std::vector<size_t> Laengen() {
    std::vector<size_t> laengen;
    for (size_t n = 0; n <= 80; ++n)
        laengen.push_back(n);
    for (size_t n = 224; n <= Kurztext_Max; ++n)
        laengen.push_back(n);
    return laengen;
}

TEST(Format_Strom, StreamsFollowTheRuleAtEveryPosition) {
    for (const TStromfall& fall : Stromfaelle())
        for (size_t i = 0; i < Kurztext_Max; ++i)
            ASSERT_EQ(fall.Strom[i], fall.Regel[i]) << fall.Was << ", position " << i + 1;
}

// The stream added to or taken from any n <= 255 bytes at any place of a buffer changes those
// n bytes by the stream's first n bytes and no byte beside them.
TEST(Format_Strom, AddAndSubtractAtEveryOffsetAndLength) {
    const std::string vorher = Bytes_Ab(0xc8, 40 + Kurztext_Max + 24, 0x4f);
    for (const TStromfall& fall : Stromfaelle()) {
        for (size_t versatz = 0; versatz <= 40; ++versatz) {
            for (const size_t n : Laengen()) {
                std::string plus = vorher;
                std::string minus = vorher;
                for (size_t i = 0; i < n; ++i) {
                    plus[versatz + i] = static_cast<char>(B(vorher, versatz + i) + fall.Regel[i]);
                    minus[versatz + i] = static_cast<char>(B(vorher, versatz + i) - fall.Regel[i]);
                }
                std::string puffer = vorher;
                auto* anfang = reinterpret_cast<unsigned char*>(puffer.data()) + versatz;
                Dateiformat::Strom_Addieren(anfang, n, fall.Strom);
                ASSERT_EQ(Unterschied(puffer, plus), "")
                    << fall.Was << ", offset " << versatz << ", length " << n;
                Dateiformat::Strom_Abziehen(anfang, n, fall.Strom);
                ASSERT_EQ(Unterschied(puffer, vorher), "")
                    << fall.Was << ", offset " << versatz << ", length " << n;
                Dateiformat::Strom_Abziehen(anfang, n, fall.Strom);
                ASSERT_EQ(Unterschied(puffer, minus), "")
                    << fall.Was << ", offset " << versatz << ", length " << n;
            }
        }
    }
}

TEST(Format_Chiffre, EveryLengthAroundTheBlockWidthFollowsTheRule) {
    for (const TKurztext& schluessel : {TKurztext(), TKurztext("abc"), Bytes_Ab(0x81, 17, 0x29)}) {
        for (const size_t n : Laengen()) {
            const std::string text = Bytes_Ab(0xc8, n, 0x4f);
            std::string erwartet = text;
            for (size_t i = 0; i < n; ++i)
                erwartet[i] = static_cast<char>(B(text, i) + Strom_Byte(schluessel, i));
            const TKurztext geheim = Verschluesseln(text, schluessel);
            ASSERT_EQ(Unterschied(geheim, erwartet), "")
                << "key of " << schluessel.size() << ", length " << n;
            ASSERT_EQ(Entschluesseln(geheim, schluessel), text)
                << "key of " << schluessel.size() << ", length " << n;
        }
    }
}

TEST(Format_Chiffre, HandComputedBytesAndOneVariableAsTextAndKey) {
    // H+a, a+b, l+a, l+b, o+a: 0x48+0x61, 0x61+0x62, 0x6c+0x61, 0x6c+0x62, 0x6f+0x61.
    EXPECT_EQ(Verschluesseln("Hallo", "ab"), "\xa9\xc3\xcd\xce\xd0");
    EXPECT_EQ(Entschluesseln("\xa9\xc3\xcd\xce\xd0", "ab"), "Hallo");
    // 0xf0+0x20 and 0x10+0xf0 both wrap.
    EXPECT_EQ(Verschluesseln("\xf0\x10", "\x20\xf0"), TKurztext("\x10\x00", 2));
    EXPECT_EQ(Entschluesseln(TKurztext("\x10\x00", 2), "\x20\xf0"), "\xf0\x10");
    TKurztext kennwort = "Ab\x90";
    kennwort = Verschluesseln(kennwort, kennwort);
    EXPECT_EQ(kennwort, "\x82\xc4\x20");
    kennwort = Entschluesseln(kennwort, "Ab\x90");
    EXPECT_EQ(kennwort, "Ab\x90");
}

// ---- Records ----

// A text record by the rule: its length, the characters enciphered with the data stream from
// its position 1, zeros after them.
std::string Satz_Nach_Regel(const std::string& stueck, const TKurztext& kennwort) {
    std::string satz(Satz, '\0');
    satz[0] = static_cast<char>(stueck.size());
    for (size_t i = 0; i < stueck.size(); ++i)
        satz[1 + i] = static_cast<char>(B(stueck, i) + Daten_Byte(kennwort, i));
    return satz;
}

std::string Als_Text(const Plattform::TSatz& satz) {
    return std::string(reinterpret_cast<const char*>(satz.data()), satz.size());
}

TEST(Format_Satz, RecordOfAShortTextAndItsTextBack) {
    for (const size_t n : {0, 1, 15, 16, 17, 254, 255, 256, 300}) {
        const std::string text = Bytes_Ab(0x30, n, 0x35);
        const size_t gehalten = std::min<size_t>(n, 255);
        std::string erwartet(Satz, '\0');
        erwartet[0] = static_cast<char>(gehalten);
        erwartet.replace(1, gehalten, text, 0, gehalten);
        const Plattform::TSatz satz = Dateiformat::Satz_Aus(text);
        EXPECT_EQ(Unterschied(Als_Text(satz), erwartet), "") << "length " << n;
        EXPECT_EQ(Dateiformat::Text_Aus(reinterpret_cast<const char*>(satz.data())),
                  text.substr(0, gehalten))
            << "length " << n;
    }
}

TEST(Format_Satz, TextOfARecordIgnoresWhatFollowsItsLength) {
    for (const size_t n : {0, 1, 16, 66, 254, 255}) {
        std::string satz = Bytes_Ab(0x21, Satz, 0x07);
        satz[0] = static_cast<char>(n);
        EXPECT_EQ(Dateiformat::Text_Aus(satz.data()), satz.substr(1, n)) << "length " << n;
    }
}

TEST(Format_Satz, RecordCountIsTheSizeOver256RoundedDown) {
    const std::pair<size_t, qint64> faelle[] = {
        {0, 0}, {1, 0}, {255, 0}, {256, 1}, {257, 1}, {511, 1}, {512, 2}, {256 * 7 + 255, 7},
    };
    for (const auto& [groesse, zahl] : faelle)
        EXPECT_EQ(Dateiformat::Satzzahl(std::string(groesse, 'x')), zahl) << "size " << groesse;
}

TEST(Format_Satz, RecordsNeededForATextOf255Each) {
    const std::pair<size_t, qint64> faelle[] = {
        {0, 0},   {1, 1},   {254, 1},     {255, 1},          {256, 2},
        {510, 2}, {511, 3}, {255 * 9, 9}, {255 * 9 + 1, 10}, {Text_Max, Groesste_Satzzahl - 1}};
    for (const auto& [laenge, saetze] : faelle)
        EXPECT_EQ(Dateiformat::Saetze_Fuer(laenge), saetze) << "length " << laenge;
}

// A record laid at its number replaces those 256 bytes; a shorter content grows with zeros up
// to it, and every byte beside it stays.
TEST(Format_Satz, RecordLaidAtItsPlace) {
    const std::string text = Bytes_Ab(0x41, 40, 0x03);
    const Plattform::TSatz satz = Dateiformat::Satz_Aus(text);
    struct TFall {
        size_t Groesse;
        qint64 Nummer;
    };
    const TFall faelle[] = {{0, 0}, {0, 3}, {100, 0}, {100, 2}, {256 * 2 + 10, 2}, {256 * 5, 2}};
    for (const TFall& fall : faelle) {
        std::string inhalt = Bytes_Ab(0x90, fall.Groesse, 0x0d);
        const size_t anfang = static_cast<size_t>(fall.Nummer) * Satz;
        std::string erwartet = inhalt;
        erwartet.resize(std::max(erwartet.size(), anfang + Satz), '\0');
        erwartet.replace(anfang, Satz, Als_Text(satz));
        Dateiformat::Satz_Legen(inhalt, fall.Nummer, satz);
        EXPECT_EQ(Unterschied(inhalt, erwartet), "")
            << "size " << fall.Groesse << ", record " << fall.Nummer;
    }
}

TEST(Format_Satz, TextRecordLaidEncipheredAtItsPlace) {
    const TKurztext kennwort = "drei";
    const TStrom strom = Dateiformat::Daten_Strom_Legen(kennwort);
    for (const size_t n : {0, 1, 15, 16, 17, 254, 255, 256}) {
        for (const qint64 nummer : {1, 2, 4}) {
            const std::string text = Bytes_Ab(0xe0, n, 0x11);
            std::string inhalt = Bytes_Ab(0xcd, Satz * 3 + 7, 0x01);
            const size_t anfang = static_cast<size_t>(nummer) * Satz;
            std::string erwartet = inhalt;
            erwartet.resize(std::max(erwartet.size(), anfang + Satz), '\0');
            erwartet.replace(anfang, Satz, Satz_Nach_Regel(text.substr(0, 255), kennwort));
            Dateiformat::Text_Legen(inhalt, nummer, text, strom);
            EXPECT_EQ(Unterschied(inhalt, erwartet), "") << "length " << n << ", record " << nummer;
        }
    }
}

// The records of a text by the rule: pieces of 255, the last one shorter.
std::string Saetze_Nach_Regel(const std::string& text, const TKurztext& kennwort) {
    std::string saetze;
    for (size_t von = 0; von < text.size(); von += Kurztext_Max)
        saetze += Satz_Nach_Regel(text.substr(von, Kurztext_Max), kennwort);
    return saetze;
}

// However the text is cut into pieces, its records are those of the rule; the header record
// and what lies after the last record stay as they were.
TEST(Format_Saetze, TextLaidFromPiecesEveryCutAroundTheBlockWidth) {
    const TKurztext kennwort = "sieben7";
    const TStrom strom = Dateiformat::Daten_Strom_Legen(kennwort);
    for (const size_t laenge : {0, 1, 16, 254, 255, 256, 510, 511, 255 * 4}) {
        const std::string text = Bytes_Ab(0x9c, laenge, 0x2b);
        const auto saetze = static_cast<size_t>(Dateiformat::Saetze_Fuer(laenge));
        const std::string fremd = Bytes_Ab(0xee, Satz, 0x05);
        std::string erwartet = fremd + Saetze_Nach_Regel(text, kennwort) + fremd;
        ASSERT_EQ(erwartet.size(), (saetze + 2) * Satz);
        std::vector<std::vector<size_t>> schnitte = {{}, {0, 0}};
        for (size_t erster = 0; erster <= 40; ++erster) {
            schnitte.push_back({erster});
            schnitte.push_back({erster, erster + 17});
            schnitte.push_back({erster, erster + 16, erster + 16 + 250});
        }
        if (laenge <= 256) {
            std::vector<size_t> einzeln;
            for (size_t i = 1; i < laenge; ++i)
                einzeln.push_back(i);
            schnitte.push_back(einzeln);
        }
        for (const std::vector<size_t>& schnitt : schnitte) {
            std::vector<std::string_view> teile;
            size_t von = 0;
            for (const size_t bis : schnitt) {
                const size_t ende = std::min(bis, laenge);
                teile.push_back(std::string_view(text).substr(von, ende - von));
                von = std::max(von, ende);
            }
            teile.push_back(std::string_view(text).substr(von));
            std::string inhalt = fremd + std::string(saetze * Satz, '\x5a') + fremd;
            Dateiformat::Saetze_Legen(inhalt.data(), teile, strom);
            ASSERT_EQ(Unterschied(inhalt, erwartet), "")
                << "length " << laenge << ", " << teile.size() << " pieces, the first of "
                << teile.front().size();
        }
    }
}

// Records of any lengths, with bytes after their characters that no reader may take.
std::string Inhalt_Mit_Laengen(const std::vector<size_t>& laengen, const TKurztext& kennwort,
                               std::string& text) {
    std::string inhalt = Bytes_Ab(0x77, Satz, 0x03);
    text.clear();
    for (size_t k = 0; k < laengen.size(); ++k) {
        const std::string stueck =
            Bytes_Ab(static_cast<unsigned char>(0x10 + 37 * k), laengen[k], 0x3d);
        std::string satz = Satz_Nach_Regel(stueck, kennwort);
        for (size_t i = 1 + stueck.size(); i < Satz; ++i)
            satz[i] = static_cast<char>(0xa5 ^ i);
        inhalt += satz;
        text += stueck;
    }
    return inhalt;
}

TEST(Format_Saetze, TextTakenFromRecordsOfAnyLengthElsewhereAndInPlace) {
    const TKurztext kennwort = "abc";
    const TStrom strom = Dateiformat::Daten_Strom_Legen(kennwort);
    const std::vector<std::vector<size_t>> faelle = {
        {}, {0}, {255}, {255, 255, 1}, {17, 0, 255, 16, 1, 254}, {15, 16, 17, 31, 32, 33},
    };
    for (const std::vector<size_t>& laengen : faelle) {
        std::string text;
        const std::string inhalt = Inhalt_Mit_Laengen(laengen, kennwort, text);
        const auto anzahl = static_cast<qint64>(laengen.size() + 1);
        std::string ziel(text.size() + 1, '\0');
        ASSERT_EQ(Dateiformat::Saetze_Entnehmen(inhalt.data(), 1, anzahl, ziel.data(), strom),
                  text.size());
        EXPECT_EQ(ziel.substr(0, text.size()), text) << laengen.size() << " records";
        std::string vor_ort = inhalt;
        ASSERT_EQ(Dateiformat::Saetze_Entnehmen(vor_ort.data(), 1, anzahl, vor_ort.data(), strom),
                  text.size());
        EXPECT_EQ(vor_ort.substr(0, text.size()), text) << laengen.size() << " records, in place";
    }
    // A range of records: the text of those alone.
    std::string text;
    const std::string inhalt = Inhalt_Mit_Laengen({20, 30, 40, 50}, kennwort, text);
    std::string ziel(100, '\0');
    EXPECT_EQ(Dateiformat::Saetze_Entnehmen(inhalt.data(), 2, 4, ziel.data(), strom), 70u);
    EXPECT_EQ(ziel.substr(0, 70), text.substr(20, 70));
    EXPECT_EQ(Dateiformat::Saetze_Entnehmen(inhalt.data(), 5, 5, ziel.data(), strom), 0u);
}

TEST(Format_Saetze, RecordsEncipheredAnewForAnotherPassword) {
    const TKurztext alt = "alt";
    const TKurztext neu = "neu12";
    std::string text;
    const std::vector<size_t> laengen = {5, 255, 0, 16, 17};
    std::string inhalt = Inhalt_Mit_Laengen(laengen, alt, text);
    // Stray bytes after the last record are no record.
    inhalt += "xyz";
    std::string erwartet(Satz, '\0');
    size_t von = 0;
    for (const size_t n : laengen) {
        erwartet += Satz_Nach_Regel(text.substr(von, n), neu);
        von += n;
    }
    EXPECT_EQ(Dateiformat::Umschluesseln(inhalt, Dateiformat::Daten_Strom_Legen(alt),
                                         Dateiformat::Daten_Strom_Legen(neu)),
              erwartet);
    EXPECT_EQ(Dateiformat::Umschluesseln(inhalt.substr(0, Satz + 255),
                                         Dateiformat::Daten_Strom_Legen(alt),
                                         Dateiformat::Daten_Strom_Legen(neu)),
              "")
        << "the header and a part of a record hold no text record";
}

// ---- Header ----

// The plain fields of a header, each in its place's length.
struct TFelder {
    TKurztext ID = Kennung;
    TKurztext Datum = "+1483690639";
    TKurztext Groesse = "+0000004711";
    TKurztext Kennwort = "\xc2\xc4"; // the stored form of "ab"
    TKurztext Status = "2";
    TKurztext Fehlversuche = "3";
    TKurztext BackUp = "1";
    TKurztext AutoSave = "0";
};

TKurztext Nach_Regel(const TKurztext& feld, const TKurztext& schluessel) {
    TKurztext geheim = feld;
    for (size_t i = 0; i < feld.size(); ++i)
        geheim[i] = static_cast<char>(B(feld, i) + Strom_Byte(schluessel, i));
    return geheim;
}

// The header text by the rule: each field enciphered on its own, the password padded with 1.
TKurztext Kopf_Nach_Regel(const TKurztext& name, const TFelder& f) {
    TKurztext kennwort = f.Kennwort;
    kennwort.resize(20, '\x01');
    return Nach_Regel(f.ID, name) + Nach_Regel(f.Datum, "") + Nach_Regel(f.Groesse, "") + kennwort +
           Nach_Regel(f.Status, "") + Nach_Regel(f.Fehlversuche, "") + Nach_Regel(f.BackUp, "") +
           Nach_Regel(f.AutoSave, "");
}

TEST(Format_Kopf, EncodedBytesFollowTheRuleAndDecodeBack) {
    struct TFall {
        TKurztext Name;
        TBenutzerKopf Kopf;
        uint8_t Flag;
        TFelder Felder;
    };
    const TKurztext zwanzig = "abcdefghijklmnopqrst";
    const TFall faelle[] = {
        {"Anna", {Kennung, 1483690639, 4711, "ab", 2, 3, 1, 0}, 1, {}},
        {"Anna", {Kennung, 1483690639, 4711, "\xc2\xc4", 2, 3, 1, 0}, 0, {}},
        {"A",
         {Kennung, INT32_MIN, INT32_MAX, "", 1, 0, 0, 1},
         1,
         {Kennung, "-2147483648", "+2147483647", "", "1", "0", "0", "1"}},
        {"M\xfcller \x80",
         {Kennung, -5, 0, zwanzig, 9, 9, 9, 9},
         1,
         {Kennung, "-0000000005", "+0000000000", Verschluesseln(zwanzig, zwanzig), "9", "9", "9",
          "9"}},
        // The name counts with its first 20 characters, as the password does.
        {"Ein_Name_von_25_Zeichen__",
         {Kennung, 1, 1, zwanzig + "xyz", 1, 1, 1, 1},
         1,
         {Kennung, "+0000000001", "+0000000001", Verschluesseln(zwanzig, zwanzig), "1", "1", "1",
          "1"}},
        {"x",
         {Kennung, 7, 8, "\x03", 0, 0, 0, 0},
         0,
         {Kennung, "+0000000007", "+0000000008", "\x03", "0", "0", "0", "0"}},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE("name " + fall.Name);
        const TKurztext name = fall.Name.substr(0, 20);
        const TKurztext text = Kopf_Kodieren(fall.Name, fall.Kopf, fall.Flag);
        ASSERT_EQ(text.size(), 66u);
        EXPECT_EQ(text, Kopf_Nach_Regel(name, fall.Felder));
        const Dateiformat::TKopf_Gelesen gelesen = Dateiformat::Kopf_Lesen(fall.Name, text);
        ASSERT_TRUE(gelesen.Gueltig);
        EXPECT_EQ(gelesen.Kopf.Datum, fall.Kopf.Datum);
        EXPECT_EQ(gelesen.Kopf.Groesse, fall.Kopf.Groesse);
        EXPECT_EQ(gelesen.Kopf.Kennwort, fall.Felder.Kennwort);
        EXPECT_EQ(gelesen.Kopf.Status, fall.Kopf.Status);
        EXPECT_EQ(gelesen.Kopf.Fehlversuche, fall.Kopf.Fehlversuche);
        EXPECT_EQ(gelesen.Kopf.BackUp, fall.Kopf.BackUp);
        EXPECT_EQ(gelesen.Kopf.AutoSave, fall.Kopf.AutoSave);
        // Read and written again with flag 0: the same bytes.
        EXPECT_EQ(Kopf_Kodieren(fall.Name, gelesen.Kopf, 0), text);
    }
}

// A number as the format writes it: its sign, then 10 digits.
TKurztext Zahltext(int32_t wert) {
    char puffer[16];
    std::snprintf(puffer, sizeof puffer, "%c%010lld", wert < 0 ? '-' : '+',
                  std::llabs(static_cast<long long>(wert)));
    return puffer;
}

// The fields decoded before the broken one keep their values.
void Felder_Vor_Pruefen(const TBenutzerKopf& ist, const TBenutzerKopf& soll, int felder) {
    const bool gleich[] = {ist.ID == soll.ID,           ist.Datum == soll.Datum,
                           ist.Groesse == soll.Groesse, ist.Kennwort == soll.Kennwort,
                           ist.Status == soll.Status,   ist.Fehlversuche == soll.Fehlversuche,
                           ist.BackUp == soll.BackUp};
    for (int feld = 0; feld < felder; ++feld)
        EXPECT_TRUE(gleich[feld]) << "field " << feld + 1 << " of the header changed";
}

// Each field of a sound header broken alone: which verdict the codec gives (and so the code
// that the store's decoder sets: 4 for an invalid header, 0 otherwise), and that the fields
// before the broken one are kept.
TEST(Format_Kopf, EachFieldBrokenAlone) {
    const TBenutzerKopf gesund{Kennung, 1483690639, 4711, "\xc2\xc4", 2, 3, 1, 0};
    ASSERT_EQ(Kopf_Nach_Regel("Anna", {}), Kopf_Kodieren("Anna", gesund, 0));
    struct TFall {
        const char* Was;
        void (*Brechen)(TFelder&);
        bool Gueltig;
        int Felder_Davor;
        TBenutzerKopf Erwartet; // in full when valid
    };
    auto mit = [&](auto aendern) {
        TBenutzerKopf k = gesund;
        aendern(k);
        return k;
    };
    const TFall faelle[] = {
        // The codec reads any ID; telling a foreign one is the file check's task.
        {"other ID", [](TFelder& f) { f.ID = "QNB-Benutzerdatei-V3"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.ID = "QNB-Benutzerdatei-V3"; })},
        {"ID of zeros", [](TFelder& f) { f.ID = TKurztext(20, '\0'); }, true, 8,
         mit([](TBenutzerKopf& k) { k.ID = TKurztext(20, '\0'); })},
        {"date: a letter", [](TFelder& f) { f.Datum = "+148369063x"; }, false, 1, gesund},
        {"date: a space first", [](TFelder& f) { f.Datum = " 1483690639"; }, false, 1, gesund},
        {"date: two signs", [](TFelder& f) { f.Datum = "++483690639"; }, false, 1, gesund},
        {"date: a sign inside", [](TFelder& f) { f.Datum = "+1483-90639"; }, false, 1, gesund},
        {"date: a zero byte", [](TFelder& f) { f.Datum = TKurztext("+148369063\0", 11); }, false, 1,
         gesund},
        {"date: 2^31", [](TFelder& f) { f.Datum = "+2147483648"; }, false, 1, gesund},
        {"date: -2^31 - 1", [](TFelder& f) { f.Datum = "-2147483649"; }, false, 1, gesund},
        {"date: 11 nines", [](TFelder& f) { f.Datum = "99999999999"; }, false, 1, gesund},
        // Accepted though no writer writes them: digits without a sign, and minus zero.
        {"date: 11 digits", [](TFelder& f) { f.Datum = "00000000042"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Datum = 42; })},
        {"date: minus zero", [](TFelder& f) { f.Datum = "-0000000000"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Datum = 0; })},
        {"date: -2^31", [](TFelder& f) { f.Datum = "-2147483648"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Datum = INT32_MIN; })},
        {"size: a letter", [](TFelder& f) { f.Groesse = "+00000O4711"; }, false, 2, gesund},
        {"size: 2^31", [](TFelder& f) { f.Groesse = "+2147483648"; }, false, 2, gesund},
        {"size: a sign last", [](TFelder& f) { f.Groesse = "0000004711-"; }, false, 2, gesund},
        {"size: -1", [](TFelder& f) { f.Groesse = "-0000000001"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Groesse = -1; })},
        // The password field is not enciphered: any bytes are read, only a tail of 1s goes.
        {"password: a 1 inside", [](TFelder& f) { f.Kennwort = "\x02\x01\x04"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Kennwort = "\x02\x01\x04"; })},
        {"password: 20 zeros", [](TFelder& f) { f.Kennwort = TKurztext(20, '\0'); }, true, 8,
         mit([](TBenutzerKopf& k) { k.Kennwort = TKurztext(20, '\0'); })},
        {"password: 1s only", [](TFelder& f) { f.Kennwort = ""; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Kennwort = ""; })},
        {"status: a letter", [](TFelder& f) { f.Status = "x"; }, false, 4, gesund},
        {"status: a sign", [](TFelder& f) { f.Status = "-"; }, false, 4, gesund},
        {"status: 9", [](TFelder& f) { f.Status = "9"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Status = 9; })},
        {"count: a plus", [](TFelder& f) { f.Fehlversuche = "+"; }, false, 5, gesund},
        {"count: a space", [](TFelder& f) { f.Fehlversuche = " "; }, false, 5, gesund},
        {"count: 0", [](TFelder& f) { f.Fehlversuche = "0"; }, true, 8,
         mit([](TBenutzerKopf& k) { k.Fehlversuche = 0; })},
        {"backup: byte 255", [](TFelder& f) { f.BackUp = "\xff"; }, false, 6, gesund},
        {"backup: a colon", [](TFelder& f) { f.BackUp = ":"; }, false, 6, gesund},
        {"autosave: a slash", [](TFelder& f) { f.AutoSave = "/"; }, false, 7, gesund},
        {"autosave: a zero byte", [](TFelder& f) { f.AutoSave = TKurztext(1, '\0'); }, false, 7,
         gesund},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        TFelder felder;
        fall.Brechen(felder);
        const TKurztext text = Kopf_Nach_Regel("Anna", felder);
        ASSERT_EQ(text.size(), 66u);
        const Dateiformat::TKopf_Gelesen gelesen = Dateiformat::Kopf_Lesen("Anna", text);
        EXPECT_EQ(gelesen.Gueltig, fall.Gueltig);
        if (fall.Gueltig) {
            EXPECT_EQ(gelesen.Kopf, fall.Erwartet);
            // Written back with flag 0: the bytes read, a number only in its written form.
            TFelder geschrieben = felder;
            geschrieben.Datum = Zahltext(gelesen.Kopf.Datum);
            geschrieben.Groesse = Zahltext(gelesen.Kopf.Groesse);
            EXPECT_EQ(Kopf_Kodieren("Anna", gelesen.Kopf, 0), Kopf_Nach_Regel("Anna", geschrieben));
        } else {
            Felder_Vor_Pruefen(gelesen.Kopf, fall.Erwartet, fall.Felder_Davor);
        }
        Fehler_Code = 0;
        Kopf_Dekodieren("Anna", text);
        EXPECT_EQ(Fehler_Code, fall.Gueltig ? 0 : 4);
    }
    Fehler_Code = 0;
}

// A header cut at any length is invalid, since at least its last flag is missing; the fields
// that lie whole before the cut keep their values, and one cut inside is read as far as it
// goes. Characters after the 66th are not read.
TEST(Format_Kopf, CutAtEveryLengthAndLongerThan66) {
    const TBenutzerKopf gesund{Kennung, 1483690639, 4711, "\xc2\xc4", 2, 3, 1, 0};
    const TKurztext text = Kopf_Kodieren("Anna", gesund, 0);
    for (size_t laenge = 0; laenge < 66; ++laenge) {
        SCOPED_TRACE("length " + std::to_string(laenge));
        const Dateiformat::TKopf_Gelesen gelesen =
            Dateiformat::Kopf_Lesen("Anna", text.substr(0, laenge));
        EXPECT_FALSE(gelesen.Gueltig);
        EXPECT_EQ(gelesen.Kopf.ID, Kennung.substr(0, laenge));
        int ganz = 0;
        for (const size_t ende : {20, 31, 42, 62, 63, 64, 65})
            ganz += laenge >= ende ? 1 : 0;
        Felder_Vor_Pruefen(gelesen.Kopf, gesund, ganz);
    }
    // Cut inside a number field: "+1" of the date, "+00000047" of the size.
    EXPECT_EQ(Dateiformat::Kopf_Lesen("Anna", text.substr(0, 22)).Kopf.Datum, 1);
    EXPECT_EQ(Dateiformat::Kopf_Lesen("Anna", text.substr(0, 40)).Kopf.Groesse, 47);
    EXPECT_EQ(Dateiformat::Kopf_Lesen("Anna", text.substr(0, 50)).Kopf.Kennwort, "\xc2\xc4");
    for (const size_t laenge : {67, 100, 255}) {
        const TKurztext lang = text + Bytes_Ab(0x20, laenge - 66, 0x07);
        const Dateiformat::TKopf_Gelesen gelesen = Dateiformat::Kopf_Lesen("Anna", lang);
        EXPECT_TRUE(gelesen.Gueltig) << "length " << laenge;
        EXPECT_EQ(gelesen.Kopf, gesund) << "length " << laenge;
    }
}

} // namespace
