/*
 * Converts between 1252 bytes and UTF-16 by a table built at compile time; the way back searches
 * only the 32 entries for 80 to 9F, as elsewhere byte and code point are equal.
 */
#include "Zeichensatz.h"

#include <array>

namespace Plattform {
namespace {

// Both directions rely on the position, the byte less 0x80: 0x0160 at index 10 is byte 0x8A.
constexpr std::array<char16_t, 32> Obere_Steuerzeichen = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

constexpr std::array<char16_t, 256> Tabelle_Bauen() {
    std::array<char16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 32; ++i)
        t[0x80 + i] = Obere_Steuerzeichen[i];
    return t;
}

constexpr std::array<char16_t, 256> Tabelle = Tabelle_Bauen();

} // namespace

char16_t Zeichen_Nach_Unicode(unsigned char byte) {
    return Tabelle[byte];
}

int Zeichen_Nach_1252(char16_t zeichen) {
    // U+0080 to U+009F must reach the search: U+0081 gives 0x81, but U+0080 gives -1, since byte
    // 0x80 is 0x20AC.
    if (zeichen < 0x80 || (zeichen >= 0xA0 && zeichen <= 0xFF))
        return zeichen;
    for (int i = 0; i < 32; ++i)
        if (Obere_Steuerzeichen[i] == zeichen)
            return 0x80 + i;
    return -1;
}

QString Text_Nach_Unicode(std::string_view text) {
    QString ergebnis(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* ziel = ergebnis.data();
    // Unsigned, since a signed char would turn bytes from 0x80 up into negative indexes.
    for (unsigned char c : text)
        *ziel++ = QChar(Tabelle[c]);
    return ergebnis;
}

std::string Text_Nach_1252(const QString& text) {
    std::string ergebnis;
    ergebnis.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t z = text[i].unicode();
        const int byte = Zeichen_Nach_1252(z);
        if (byte >= 0) {
            ergebnis.push_back(static_cast<char>(byte));
            continue;
        }
        // Neither half of a pair has a byte: without the skip one character would give two "?".
        if (QChar::isHighSurrogate(z) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ergebnis.push_back('?');
    }
    return ergebnis;
}

bool Text_In_1252(const QString& text) {
    // An empty text passes; a surrogate fails, paired or alone.
    for (QChar z : text)
        if (Zeichen_Nach_1252(z.unicode()) < 0)
            return false;
    return true;
}

} // namespace Plattform
