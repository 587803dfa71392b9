#pragma once
// Search in text of code page 1252 at the speed of a pass over memory: the scan looks 64 bytes
// at a time for the pattern's rarest byte (both its letter cases), and only where that byte
// stands compares the whole pattern.

#include <cstddef>
#include <string>
#include <string_view>

namespace Plattform {

// The small letter of a byte of 1252 (Ä gives ä, Š gives š, Ÿ gives ÿ); ß and every byte
// without a small letter stay themselves.
unsigned char Klein_1252(unsigned char byte);

class TSuchmuster {
public:
    static constexpr size_t npos = std::string_view::npos;

    // `muster` in 1252. Without `gross_klein`, a letter matches in either case; ß matches only
    // itself, never "ss".
    TSuchmuster(std::string_view muster, bool gross_klein);

    size_t Laenge() const { return Muster.size(); }
    // The pattern as the scan compares it: in small letters without gross_klein.
    const std::string& Bytes() const { return Muster; }

    // The place of the first match in `text`, or npos; an empty pattern matches nowhere.
    size_t Vorwaerts_Suchen(std::string_view text) const;
    // The place of the last match in `text`, or npos.
    size_t Rueckwaerts_Suchen(std::string_view text) const;

private:
    bool Passt(const unsigned char* stelle) const;

    std::string Muster;
    bool Gross_Klein;
    const unsigned char* Klein;
    // The byte the scan looks for, its place in the pattern, and its two cases.
    size_t Anker = 0;
    unsigned char Anker_Klein = 0;
    unsigned char Anker_Gross = 0;
};

} // namespace Plattform
