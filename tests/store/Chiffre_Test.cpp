#include "DateiStrg_Unit.h"

#include <gtest/gtest.h>

namespace {

// The cast keeps the low 8 bits, so the bytes wrap: from 200 in steps of 37 come 200, 237, then
// 274 - 256 = 18.
TKurztext Bytes_Ab(unsigned char erstes, size_t laenge, unsigned char schritt) {
    TKurztext text;
    for (size_t i = 0; i < laenge; ++i)
        text.push_back(static_cast<char>(erstes + i * schritt));
    return text;
}

// char may be signed, and then 0x80 would count as -128 instead of 128.
unsigned char B(const TKurztext& t, size_t i) {
    return static_cast<unsigned char>(t[i]);
}

TEST(Chiffre, RoundTripForEveryKeyLengthAndWrappingBytes) {
    const TKurztext text = Bytes_Ab(200, 255, 37);
    for (size_t laenge = 1; laenge <= 20; ++laenge) {
        const TKurztext schluessel = Bytes_Ab(100, laenge, 11);
        const TKurztext geheim = Verschluesseln(text, schluessel);
        ASSERT_EQ(geheim.size(), text.size());
        // The key repeats with its own length over all 255 positions.
        for (size_t i = 0; i < text.size(); ++i)
            ASSERT_EQ(static_cast<unsigned char>(B(geheim, i) - B(text, i)),
                      B(schluessel, i % laenge))
                << "key length " << laenge << ", position " << i + 1;
        EXPECT_EQ(Entschluesseln(geheim, schluessel), text) << "key length " << laenge;
    }
}

TEST(Chiffre, AdditionWrapsModulo256) {
    // 200 + 100 = 300, less 256 is 44; back again, 44 - 100 = -56, plus 256 is 200.
    EXPECT_EQ(Verschluesseln(TKurztext(1, char(200)), TKurztext(1, char(100))),
              TKurztext(1, char(44)));
    EXPECT_EQ(Entschluesseln(TKurztext(1, char(44)), TKurztext(1, char(100))),
              TKurztext(1, char(200)));
    // Bytes 0 and 1 are ordinary characters of a result.
    EXPECT_EQ(Verschluesseln(TKurztext("\xff\x00", 2), TKurztext(1, '\x01')),
              TKurztext("\x00\x01", 2));
}

TEST(Chiffre, EmptyKeyStandsForKennungAndOnlyTwentyCharactersCount) {
    EXPECT_EQ(Schluessel_Erweitern(""), Schluessel_Erweitern(Kennung));
    EXPECT_EQ(Schluessel_Erweitern("abcdefghijklmnopqrstXYZ"),
              Schluessel_Erweitern("abcdefghijklmnopqrst"));
    const TKurztext strom = Schluessel_Erweitern("abc");
    ASSERT_EQ(strom.size(), 255u);
    EXPECT_EQ(strom.substr(0, 7), "abcabca");
    EXPECT_EQ(strom.substr(252), "abc");
    EXPECT_EQ(Verschluesseln("", "abc"), "");
    EXPECT_EQ(Verschluesseln("xyz", ""), Verschluesseln("xyz", Kennung));
}

TEST(Chiffre, PasswordEncipheredWithItselfDoublesEveryByte) {
    const TKurztext kennwort = "G\xfcltig!\x80";
    const TKurztext gespeichert = Verschluesseln(kennwort, kennwort);
    ASSERT_EQ(gespeichert.size(), kennwort.size());
    for (size_t i = 0; i < kennwort.size(); ++i)
        EXPECT_EQ(B(gespeichert, i), static_cast<unsigned char>(2 * B(kennwort, i)));
}

// The sign-in deciphers the stored password with the one typed and compares the two: stored
// 2p, typed q, it fits when 2p - q = q, that is q = p modulo 128 in every byte. So a password
// that differs from the right one only in bit 7 of a byte ("a" and "\xe1", 0x61 and 0xE1) is
// accepted, and any other is not.
TEST(Chiffre, ThePasswordCheckTellsBytesApartOnlyModulo128) {
    const TKurztext gespeichert = Verschluesseln("anna", "anna");
    const struct {
        TKurztext Getippt;
        bool Passt;
    } faelle[] = {
        {"anna", true},  {"\xe1nna", true}, {"ann\xe1", true}, {"\xe1\xee\xee\xe1", true},
        {"bnna", false}, {"Anna", false},   {"ann", false},    {"annaa", false},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(Entschluesseln(gespeichert, fall.Getippt) == fall.Getippt, fall.Passt)
            << fall.Getippt;
}

TEST(Chiffre, DataKeyStreamRestartsAtPosition21ForThreeCharacterPassword) {
    // The record key is the password's 255-character stream, of which only 20 characters count.
    const TKurztext daten = Schluessel_Erweitern("abc");
    // Adding to zero bytes leaves the key stream itself as ciphertext. Index 19 is 'b', and a
    // plain repeat of "abc" would go on with 'c' at index 20; the restart after 20 characters
    // gives 'a' instead.
    const TKurztext text(255, '\0');
    const TKurztext geheim = Verschluesseln(text, daten);
    EXPECT_EQ(geheim.substr(0, 20), "abcabcabcabcabcabcab");
    EXPECT_EQ(geheim[20], 'a') << "position 21 uses password character 1";
    EXPECT_EQ(geheim.substr(20, 20), "abcabcabcabcabcabcab");
    EXPECT_EQ(geheim, Verschluesseln(text, "abcabcabcabcabcabcab"));
}

} // namespace
