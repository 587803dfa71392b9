/*
 * Checks the conversion between 1252 bytes and Unicode both ways: every byte, chosen pairs, and
 * characters the code page lacks.
 */
#include "Zeichensatz.h"

#include <gtest/gtest.h>

namespace {

using namespace Plattform;

TEST(Zeichensatz, EveryByteSurvivesTheRoundTrip) {
    std::string alle;
    for (int b = 0; b < 256; ++b)
        alle.push_back(static_cast<char>(b));
    const QString unicode = Text_Nach_Unicode(alle);
    // Byte 0 is in the input, so a conversion stopping at NUL fails here.
    ASSERT_EQ(unicode.size(), 256);
    EXPECT_TRUE(Text_In_1252(unicode));
    EXPECT_EQ(Text_Nach_1252(unicode), alle);
}

TEST(Zeichensatz, KnownCharacters) {
    // Bytes that 1252 leaves undefined, such as 0x81, keep their own number as code point.
    const std::pair<unsigned char, char16_t> faelle[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xDF, 0x00DF}, {0xFC, 0x00FC},
    };
    for (const auto& [byte, zeichen] : faelle) {
        EXPECT_EQ(Zeichen_Nach_Unicode(byte), zeichen) << int(byte);
        EXPECT_EQ(Zeichen_Nach_1252(zeichen), byte) << int(byte);
    }
}

TEST(Zeichensatz, CharactersOutside1252BecomeOneQuestionMarkEach) {
    // The emoji is two UTF-16 units but yields one question mark; U+0080 yields one because byte
    // 0x80 is the euro sign.
    const QString text = QStringLiteral("Ж😀€\u0080x");
    EXPECT_FALSE(Text_In_1252(text));
    EXPECT_EQ(Text_Nach_1252(text), "??\x80?x");
}

} // namespace
