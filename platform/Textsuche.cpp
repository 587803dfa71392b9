#include "Textsuche.h"

#include "Zeichensatz.h"

#include <QChar>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Plattform {
namespace {

struct TTabellen {
    std::array<unsigned char, 256> Klein;
    // The capital letter of a small one; the byte itself where it has none.
    std::array<unsigned char, 256> Gross;
    // How often a byte stands in German prose, roughly, in parts per ten thousand.
    std::array<uint16_t, 256> Haeufigkeit;
};

const TTabellen& Tabellen() {
    static const TTabellen tabellen = [] {
        TTabellen t;
        for (int c = 0; c < 256; ++c) {
            t.Klein[c] = t.Gross[c] = static_cast<unsigned char>(c);
            t.Haeufigkeit[c] = 10;
        }
        // Unicode's small letters, where 1252 holds them: Qt's tables, not a list of our own.
        for (int c = 0; c < 256; ++c) {
            const char32_t klein = QChar::toLower(
                static_cast<char32_t>(Zeichen_Nach_Unicode(static_cast<uint8_t>(c))));
            const int byte = klein <= 0xFFFF ? Zeichen_Nach_1252(static_cast<char16_t>(klein)) : -1;
            if (byte >= 0 && byte != c) {
                t.Klein[c] = static_cast<unsigned char>(byte);
                t.Gross[byte] = static_cast<unsigned char>(c);
            }
        }
        // Letters and the space as often as German has them; a capital a tenth as often.
        constexpr std::pair<unsigned char, uint16_t> haeufig[] = {
            {' ', 1500}, {'e', 1400}, {'n', 800}, {'i', 650}, {'s', 600}, {'r', 600}, {'a', 550},
            {'t', 520},  {'d', 430},  {'h', 400}, {'u', 350}, {'l', 300}, {'c', 250}, {'g', 250},
            {'m', 220},  {'o', 220},  {'b', 160}, {'w', 160}, {'f', 140}, {'k', 100}, {'z', 100},
            {'p', 70},   {'v', 70},   {0xFC, 60}, {0xE4, 50}, {0xF6, 30}, {0xDF, 30}, {'j', 20},
            {'y', 3},    {'x', 3},    {'q', 1},   {',', 100}, {'.', 100}, {'\r', 20}, {'\n', 20}};
        for (const auto& [byte, wert] : haeufig) {
            t.Haeufigkeit[byte] = wert;
            if (t.Gross[byte] != byte)
                t.Haeufigkeit[t.Gross[byte]] = static_cast<uint16_t>(wert / 10 + 1);
        }
        return t;
    }();
    return tabellen;
}

} // namespace

unsigned char Klein_1252(unsigned char byte) {
    return Tabellen().Klein[byte];
}

TSuchmuster::TSuchmuster(std::string_view muster, bool gross_klein)
    : Muster(muster), Gross_Klein(gross_klein), Klein(Tabellen().Klein.data()) {
    const TTabellen& t = Tabellen();
    if (!gross_klein)
        for (char& z : Muster)
            z = static_cast<char>(t.Klein[static_cast<unsigned char>(z)]);
    uint32_t seltenste = UINT32_MAX;
    for (size_t j = 0; j < Muster.size(); ++j) {
        const auto z = static_cast<unsigned char>(Muster[j]);
        uint32_t wie_oft = t.Haeufigkeit[z];
        if (!gross_klein && t.Gross[z] != z)
            wie_oft += t.Haeufigkeit[t.Gross[z]];
        if (wie_oft < seltenste) {
            seltenste = wie_oft;
            Anker = j;
        }
    }
    if (Muster.empty())
        return;
    Anker_Klein = static_cast<unsigned char>(Muster[Anker]);
    Anker_Gross = gross_klein ? Anker_Klein : t.Gross[Anker_Klein];
}

bool TSuchmuster::Passt(const unsigned char* stelle) const {
    const auto* muster = reinterpret_cast<const unsigned char*>(Muster.data());
    if (Gross_Klein)
        return std::memcmp(stelle, muster, Muster.size()) == 0;
    for (size_t j = 0; j < Muster.size(); ++j)
        if (Klein[stelle[j]] != muster[j])
            return false;
    return true;
}

#if defined(__SSE2__)
namespace {
// The bytes of 16 that are one of the two, as a bit each.
struct TVergleich {
    __m128i Klein;
    __m128i Gross;
    __m128i Treffer(const unsigned char* ab) const {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ab));
        return _mm_or_si128(_mm_cmpeq_epi8(block, Klein), _mm_cmpeq_epi8(block, Gross));
    }
    // The 64 bytes from `ab` on, a bit each; 0 when none is one of the two.
    uint64_t Bits(const unsigned char* ab) const {
        const __m128i a = Treffer(ab);
        const __m128i b = Treffer(ab + 16);
        const __m128i c = Treffer(ab + 32);
        const __m128i d = Treffer(ab + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0)
            return 0;
        const auto bits = [](__m128i v) {
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v)));
        };
        return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
    }
};
} // namespace
#endif

size_t TSuchmuster::Vorwaerts_Suchen(std::string_view text) const {
    const size_t m = Muster.size();
    if (m == 0 || text.size() < m)
        return npos;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    // The places the anchor byte of a match can have, [i, ende).
    size_t i = Anker;
    const size_t ende = text.size() - m + Anker + 1;
    // One byte to look for: the C library's memchr, the fastest scan there is, while the byte
    // stands seldom; where it stands often, its calls cost more than the scan below.
    for (bool selten = Anker_Klein == Anker_Gross; selten && i < ende;) {
        const auto* z =
            static_cast<const unsigned char*>(std::memchr(t + i, Anker_Klein, ende - i));
        if (!z)
            return npos;
        const auto k = static_cast<size_t>(z - t);
        if (Passt(z - Anker))
            return k - Anker;
        selten = k - i >= 64;
        i = k + 1;
    }
#if defined(__SSE2__)
    const TVergleich vergleich{_mm_set1_epi8(static_cast<char>(Anker_Klein)),
                               _mm_set1_epi8(static_cast<char>(Anker_Gross))};
    for (; i + 64 <= ende; i += 64) {
        for (uint64_t bits = vergleich.Bits(t + i); bits != 0; bits &= bits - 1) {
            const size_t k = i + static_cast<size_t>(__builtin_ctzll(bits));
            if (Passt(t + k - Anker))
                return k - Anker;
        }
    }
#endif
    for (; i < ende; ++i)
        if ((t[i] == Anker_Klein || t[i] == Anker_Gross) && Passt(t + i - Anker))
            return i - Anker;
    return npos;
}

size_t TSuchmuster::Rueckwaerts_Suchen(std::string_view text) const {
    const size_t m = Muster.size();
    if (m == 0 || text.size() < m)
        return npos;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    // The anchor's places, [Anker, i), from the last down.
    size_t i = text.size() - m + Anker + 1;
    for (bool selten = Anker_Klein == Anker_Gross; selten && i > Anker;) {
        const auto* z =
            static_cast<const unsigned char*>(::memrchr(t + Anker, Anker_Klein, i - Anker));
        if (!z)
            return npos;
        const auto k = static_cast<size_t>(z - t);
        if (Passt(z - Anker))
            return k - Anker;
        selten = i - k > 64;
        i = k;
    }
#if defined(__SSE2__)
    const TVergleich vergleich{_mm_set1_epi8(static_cast<char>(Anker_Klein)),
                               _mm_set1_epi8(static_cast<char>(Anker_Gross))};
    for (; i >= Anker + 64; i -= 64) {
        uint64_t bits = vergleich.Bits(t + i - 64);
        while (bits != 0) {
            const int hoechstes = 63 - __builtin_clzll(bits);
            const size_t k = i - 64 + static_cast<size_t>(hoechstes);
            if (Passt(t + k - Anker))
                return k - Anker;
            bits &= ~(uint64_t{1} << hoechstes);
        }
    }
#endif
    while (i > Anker) {
        --i;
        if ((t[i] == Anker_Klein || t[i] == Anker_Gross) && Passt(t + i - Anker))
            return i - Anker;
    }
    return npos;
}

} // namespace Plattform
