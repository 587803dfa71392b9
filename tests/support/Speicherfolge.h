#pragma once
// The save and load sequences the notebook runs on the store, in one place for the tests, the
// benchmarks and the fuzz targets. No test framework here: benchmarks and fuzz targets include
// it too. Each step stops at the first failure, which Fehler_Code then holds.

#include "DateiStrg_Unit.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace Folge {

// The text's records from the first on, 255 characters each; they reach the file only with
// the header write that follows.
inline void Saetze_Schreiben(const TKurztext& name, std::string_view text) {
    Satz_Position = 1;
    for (size_t i = 0; i < text.size() && Fehler_Code == 0; i += 255)
        Datensatz_Schreiben(name, text.substr(i, 255));
}

// A save of the whole text as the notebook makes it: all records in one call, then the
// header, which puts the file in place.
inline void Speichern(const TKurztext& name, std::string_view text) {
    Datensaetze_Schreiben(name, std::span<const std::string_view>(&text, 1));
    if (Fehler_Code == 0)
        Kopf_Speichern(name, 1);
}

// The same save, one record a call.
inline void Satzweise_Speichern(const TKurztext& name, std::string_view text) {
    Saetze_Schreiben(name, text);
    if (Fehler_Code == 0)
        Kopf_Speichern(name, 1);
}

// The records from Satz_Position to the last, into room made for every record the header
// counts, as the notebook makes it (bounded by the largest file, should the header lie).
inline TKurztext Saetze_Lesen(const TKurztext& name) {
    TKurztext text;
    const qint64 saetze = std::clamp<qint64>(Kopf.Groesse - 1, 0, Groesste_Satzzahl);
    text.reserve(static_cast<size_t>(saetze) * 255);
    while (Satz_Position != -1 && Fehler_Code == 0)
        text += Datensatz_Lesen(name);
    return text;
}

// A load as the sign-in makes it: the file's check, its header, then the whole text
// deciphered with the password given, in one call as the notebook takes it.
inline TKurztext Laden(const TKurztext& name, const TKurztext& kennwort) {
    Datei_Pruefen(name);
    if (Fehler_Code != 0)
        return {};
    Kopf_Laden(name);
    if (Fehler_Code != 0)
        return {};
    Kopf.Kennwort = kennwort;
    TKurztext text;
    Datensaetze_Lesen(name, text);
    return text;
}

} // namespace Folge
