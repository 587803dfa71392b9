#pragma once
// The codes the store leaves in Fehler_Code, in one table: each code by its number and name, the
// first line of its error box (none: silent), and whether a check on a share makes its reading
// again when it ends with it. Several codes mean one thing for one operation and
// another for the next (6: the check found a foreign ID, or a copy failed); the name says what
// the windows test it for.
//
// The store shows no error box of its own any more: a failure of the disk or the share leaves
// the file as it was, with its code, and the window that called says so and keeps its text.
// The boxes' texts stay for Fehler_Melden and for the windows that name a code.

#include <array>
#include <cstdint>
#include <string_view>

namespace Code {
// Unscoped, so that a code compares and assigns as the byte Fehler_Code is.
enum : uint8_t {
    Kein_Fehler = 0,
    Nicht_Erstellt = 1,
    Nicht_Geoeffnet = 2,
    Nicht_Geschrieben = 3,
    Nicht_Lesbar = 4, // a record cannot be read, or the header cannot be decoded
    Nicht_Geschlossen = 5,
    Fremde_Kennung = 6, // the check: the ID is not Kennung; Datei_Kopieren: the copy failed
    Zeit_Abweichend = 7,
    Zeit_Nicht_Gesetzt = 8,
    Groesse_Abweichend = 9, // the check: other records than the header counts; removal failed
    Vorhanden = 10,         // the name is taken (or, at the start, Administrator.dat is missing)
    Abgelehnt = 11,         // the user declined to create a file anew
    Belegt = 12,            // held by another program past the hold's limit: nothing written
    // The file system failed a write (a share gone, a full disk, a removed folder): nothing
    // written.
    Nicht_Gespeichert = 13,
    // The sign-in here was taken over by another program meanwhile (this one was paused past
    // its lock's limit), or another program saved a text into the file since this one read it:
    // nothing written, so that neither undoes the other's text.
    Uebernommen = 14,
    Nicht_Gelesen = 15 // the file could not be read whole: nothing read
};
} // namespace Code

struct TCode_Eintrag {
    uint8_t Nummer;
    // The first line of the error box that ends the program (UTF-8); empty for a silent code.
    std::string_view Text;
    // A check on a share that ends with this code reads the file again for a while: another
    // machine's replacing of it may show there late or half.
    bool Im_Netz_Wiederholt;
};

inline constexpr std::array<TCode_Eintrag, 16> Code_Tabelle{{
    {Code::Kein_Fehler, "", false},
    {Code::Nicht_Erstellt, "Die Benutzerdatei konnte nicht erstellt werden!", false},
    {Code::Nicht_Geoeffnet, "Die Benutzerdatei konnte nicht geöffnet werden!", true},
    {Code::Nicht_Geschrieben, "Die Benutzerdatei konnte nicht gespeichert werden!", false},
    {Code::Nicht_Lesbar, "Die Benutzerdatei konnte nicht gelesen werden!", true},
    {Code::Nicht_Geschlossen, "Die Benutzerdatei konnte nicht geschlossen werden!", false},
    {Code::Fremde_Kennung, "Die Benutzerdatei konnte nicht kopiert werden!", false},
    {Code::Zeit_Abweichend, "", true},
    {Code::Zeit_Nicht_Gesetzt, "Die Zeit der Benutzerdatei konnte nicht geändert werden!", false},
    {Code::Groesse_Abweichend, "", true},
    {Code::Vorhanden, "", false},
    {Code::Abgelehnt, "", false},
    {Code::Belegt, "", false},
    {Code::Nicht_Gespeichert, "", false},
    {Code::Uebernommen, "", false},
    {Code::Nicht_Gelesen, "", false},
}};

// The table stands in the order of the numbers, so that a code is its own index.
static_assert([] {
    for (size_t i = 0; i < Code_Tabelle.size(); ++i)
        if (Code_Tabelle[i].Nummer != i)
            return false;
    return true;
}());

// The entry of a code; none for a number the store never sets.
constexpr const TCode_Eintrag* Code_Eintrag(uint8_t code) {
    return code < Code_Tabelle.size() ? &Code_Tabelle[code] : nullptr;
}

constexpr bool Im_Netz_Wiederholt(uint8_t code) {
    const TCode_Eintrag* eintrag = Code_Eintrag(code);
    return eintrag != nullptr && eintrag->Im_Netz_Wiederholt;
}
