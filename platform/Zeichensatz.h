#pragma once
// Code page 1252: the character set of every short text (names, passwords, record texts).
// Short texts are byte strings handled by their length; bytes 0 and 1 are ordinary characters.

#include <QString>
#include <string>
#include <string_view>

namespace Plattform {

// The code point of every byte. The five bytes that 1252 leaves undefined stand for the C1
// controls of the same value, so that every byte survives a round trip through Unicode.
char16_t Zeichen_Nach_Unicode(unsigned char byte);

// The byte of a UTF-16 unit, or -1 when 1252 cannot hold it.
int Zeichen_Nach_1252(char16_t zeichen);

QString Text_Nach_Unicode(std::string_view text);

// Characters that 1252 cannot hold (a surrogate pair counts as one) become "?".
std::string Text_Nach_1252(const QString& text);

// True when every character of the text can be held by 1252.
bool Text_In_1252(const QString& text);

} // namespace Plattform
