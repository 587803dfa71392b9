/*
 * Checks the text form of the user file header, then the rules for user names. Numbers become a
 * sign and ten digits, the encoder puts them with ID, password and flags into fixed places, and
 * the decoder reads them back from left to right. Both take the user name, which has to match for
 * the ID to come out right. Failures are reported through the global Fehler_Code, which the tests
 * set to 0 before a decode whose code they check.
 */
#include "DateiStrg_Unit.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// 2024-03-15 10:20:30 local as a DOS date-time.
constexpr int32_t Maerz_2024 = 1483690639;

// The length comes from the byte array, so a zero byte would not end the text early.
TKurztext Hex(const char* hex) {
    return QByteArray::fromHex(hex).toStdString();
}

TBenutzerKopf Neuer_Kopf(TKurztext kennwort) {
    return TBenutzerKopf{Kennung, Maerz_2024, 1, std::move(kennwort), 1, 0, 1, 1};
}

TEST(Zahl_Formatieren, SignAndTenDigits) {
    // Both ends of the 32-bit range need all ten digits, so every such number fills exactly 11
    // characters.
    const std::pair<const char*, const char*> faelle[] = {
        {"0", "+0000000000"},   {"1", "+0000000001"},          {"-5", "-0000000005"},
        {"+42", "+0000000042"}, {"2147483647", "+2147483647"}, {"-2147483648", "-2147483648"},
    };
    for (const auto& [ein, aus] : faelle)
        EXPECT_EQ(Zahl_Formatieren(ein), aus) << ein;
}

TEST(Kopf_Kodieren, MatchesHandComputedBytes) {
    // Computed independently for the name "Anna", 2024-03-15 10:20:30, one record.
    const TKurztext erwartet =
        Hex("92bcb08e83d3dcd6b5e8d3d3a5cfe2c6aa9bc4937c7f7665759ba7a5aaad9e7c7e725d72959ea5a4aa96"
            "c2c401010101010101010101010101010101010182818282");
    // With flag 1 the password is encrypted with itself as the key, which doubles each character:
    // 'a' is 0x61 and becomes 0xc2, 'b' is 0x62 and becomes 0xc4.
    EXPECT_EQ(Kopf_Kodieren("Anna", Neuer_Kopf("ab"), 1), erwartet);
    // Flag 0 writes the stored form as it is.
    EXPECT_EQ(Kopf_Kodieren("Anna", Neuer_Kopf("\xc2\xc4"), 0), erwartet);
}

TEST(Kopf_Kodieren, RoundTripWithFlagZeroReproducesTheBytes) {
    const TBenutzerKopf faelle[] = {
        Neuer_Kopf(""),
        Neuer_Kopf("12345678901234567890"),
        TBenutzerKopf{Kennung, -2145320960 /* 2044-01-01 */, 4711, "\x02\x04", 2, 3, 0, 0},
    };
    for (const TBenutzerKopf& kopf : faelle) {
        const TKurztext text = Kopf_Kodieren("Bernd", kopf, 1);
        ASSERT_EQ(text.size(), 66u);
        Fehler_Code = 0;
        const TBenutzerKopf gelesen = Kopf_Dekodieren("Bernd", text);
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(gelesen.Datum, kopf.Datum);
        EXPECT_EQ(gelesen.Groesse, kopf.Groesse);
        EXPECT_EQ(gelesen.Kennwort, Verschluesseln(kopf.Kennwort, kopf.Kennwort));
        // The decoded password is still in its stored form, so flag 0 is needed here; flag 1 would
        // encrypt it a second time. Equal texts also cover the four flags, which are not compared
        // one by one.
        EXPECT_EQ(Kopf_Kodieren("Bernd", gelesen, 0), text);
    }
}

TEST(Kopf_Kodieren, PasswordFieldPadding) {
    const TKurztext leer = Kopf_Kodieren("Anna", Neuer_Kopf(""), 1);
    // The password field starts at 42, after 20 characters of ID and 11 each for date and size.
    // Unused places hold the character 1.
    EXPECT_EQ(leer.substr(42, 20), TKurztext(20, '\x01'));
    const TKurztext voll = Kopf_Kodieren("Anna", Neuer_Kopf("abcdefghijklmnopqrst"), 1);
    EXPECT_EQ(voll.substr(42, 20).find('\x01'), TKurztext::npos);
    // Place 61 is the last of the field, 42 + 19. The doubled 't' is 232, which may not fit a
    // signed char, hence the cast.
    EXPECT_EQ(voll[61], static_cast<char>(2 * 't'));
}

TEST(Kopf_Kodieren, NegativeDateOf2044) {
    TBenutzerKopf kopf = Neuer_Kopf("");
    // Year 64 after 1980 reaches bit 31, so from 2044 on the date is negative as a signed number.
    // The shifts are unsigned because 64 << 25 does not fit an int.
    kopf.Datum = static_cast<int32_t>(64u << 25 | 1u << 21 | 1u << 16); // 2044-01-01 00:00
    ASSERT_LT(kopf.Datum, 0);
    const TKurztext text = Kopf_Kodieren("Anna", kopf, 1);
    EXPECT_EQ(Entschluesseln(text.substr(20, 11), ""), "-2145320960");
    Fehler_Code = 0;
    EXPECT_EQ(Kopf_Dekodieren("Anna", text).Datum, kopf.Datum);
}

TEST(Kopf_Dekodieren, ShortOrInvalidHeadersGiveCode4AndKeepEarlierFields) {
    const TKurztext text =
        Kopf_Kodieren("Anna", TBenutzerKopf{Kennung, Maerz_2024, 3, "ab", 1, 2, 0, 1}, 1);
    TKurztext falsche_ziffer = text;
    // Place 35 lies in the size field, 31 to 41, so the date before it is still read while the
    // size and the flags after it stay 0.
    falsche_ziffer[35] = static_cast<char>(falsche_ziffer[35] + 40); // not a digit any more
    struct TFall {
        TKurztext Text;
        int32_t Datum, Groesse;
        uint8_t Status, Fehlversuche, BackUp;
    };
    // The cuts fall on field borders: 20 characters hold only the ID, 31 add the date, 62 add size
    // and password, and 65 lack just the last digit.
    const TFall faelle[] = {
        {"", 0, 0, 0, 0, 0},
        {text.substr(0, 20), 0, 0, 0, 0, 0},
        {text.substr(0, 31), Maerz_2024, 0, 0, 0, 0},
        {text.substr(0, 62), Maerz_2024, 3, 0, 0, 0},
        {text.substr(0, 65), Maerz_2024, 3, 1, 2, 0},
        {falsche_ziffer, Maerz_2024, 0, 0, 0, 0},
    };
    for (const TFall& fall : faelle) {
        Fehler_Code = 0;
        const TBenutzerKopf kopf = Kopf_Dekodieren("Anna", fall.Text);
        EXPECT_EQ(Fehler_Code, 4) << "length " << fall.Text.size();
        EXPECT_EQ(kopf.ID, fall.Text.empty()
                               ? ""
                               : Kennung.substr(0, std::min<size_t>(20, fall.Text.size())));
        EXPECT_EQ(kopf.Datum, fall.Datum) << "length " << fall.Text.size();
        EXPECT_EQ(kopf.Groesse, fall.Groesse) << "length " << fall.Text.size();
        EXPECT_EQ(kopf.Status, fall.Status) << "length " << fall.Text.size();
        EXPECT_EQ(kopf.Fehlversuche, fall.Fehlversuche) << "length " << fall.Text.size();
        EXPECT_EQ(kopf.BackUp, fall.BackUp) << "length " << fall.Text.size();
    }
    // The last row leaves 4 in the global code, which must not reach the tests that follow.
    Fehler_Code = 0;
}

TEST(Kopf_Dekodieren, OtherNameGivesOtherId) {
    const TKurztext text = Kopf_Kodieren("Anna", Neuer_Kopf(""), 1);
    Fehler_Code = 0;
    // Upper and lower case count in the name, so a wrong name shows in the ID.
    EXPECT_NE(Kopf_Dekodieren("anna", text).ID, Kennung);
    // A name that repeats to the same 20 characters cannot be told apart.
    const TKurztext ab = Kopf_Kodieren("ab", Neuer_Kopf(""), 1);
    EXPECT_EQ(Kopf_Dekodieren("abab", ab).ID, Kennung);
    EXPECT_EQ(Fehler_Code, 0);
}

} // namespace

namespace {

TEST(Benutzername, RulesAndTheFirstOneBroken) {
    using F = TNamensfehler;
    // A vector, since the loop below adds a row for each forbidden character. The rows with 21 and
    // 20 letters mark both sides of the length limit.
    std::vector<std::pair<TKurztext, F>> faelle = {
        {"", F::Leer},
        {"ABCDEFGHIJKLMNOPQRSTU", F::Zu_Lang},
        {"ABCDEFGHIJKLMNOPQRST", F::Keiner},
        {" Anna", F::Am_Rand},
        {"Anna ", F::Am_Rand},
        {".Anna", F::Am_Rand},
        {"Anna.", F::Am_Rand},
        {".", F::Am_Rand},
        {" An*na", F::Verbotenes_Zeichen}, // the characters are tested before the edges
        {"A. B", F::Keiner},
        {"\x01Tab\t", F::Keiner},
        {"\x80uro", F::Keiner},
        {"M\xfcller", F::Keiner},
    };
    // The character stands inside the name, so the rule about the edges cannot be what rejects it.
    for (const char z : std::string("\\/:*?\"<>|"))
        faelle.push_back({TKurztext("Be") + z + "rnd", F::Verbotenes_Zeichen});
    for (const auto& [name, fehler] : faelle) {
        EXPECT_EQ(Benutzername_Pruefen(name), fehler) << name;
        EXPECT_EQ(Benutzername_Erlaubt(name), fehler == F::Keiner) << name;
    }
}

} // namespace
