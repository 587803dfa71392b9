#pragma once
// The save and load sequences the notebook runs, for tests of the store.

#include "DateiStrg_Unit.h"
#include "Testordner.h"

#include <QDir>
#include <QStringList>

// Saves the whole text: records first, then the header. Stops at the first failure. A save
// that worked is one commit, with the file and the folder synced.
inline void Text_Speichern(const TKurztext& name, const TKurztext& text) {
    const TFestschreibung vorher;
    Satz_Position = 1;
    for (size_t i = 0; i < text.size() && Fehler_Code == 0; i += 255)
        Datensatz_Schreiben(name, std::string_view(text).substr(i, 255));
    if (Fehler_Code == 0)
        Kopf_Speichern(name, 1);
    if (Fehler_Code == 0)
        Festgeschrieben_Pruefen(vorher, 1, "save of " + name);
}

// Verifies the file and reads its whole text with the password given.
inline TKurztext Text_Laden(const TKurztext& name, const TKurztext& kennwort) {
    Datei_Pruefen(name);
    if (Fehler_Code != 0)
        return "<Datei_Pruefen " + std::to_string(Fehler_Code) + ">";
    Kopf_Laden(name);
    Kopf.Kennwort = kennwort;
    TKurztext text;
    while (Satz_Position != -1 && Fehler_Code == 0)
        text += Datensatz_Lesen(name);
    return text;
}

inline TKurztext Muster_Text(size_t laenge, char start = 'a') {
    TKurztext text;
    for (size_t i = 0; i < laenge; ++i)
        text.push_back(i % 61 == 60       ? '\r'
                       : i % 61 == 0 && i ? '\n'
                                          : static_cast<char>(start + i % 26));
    return text;
}

// The new contents left in the folder: none once a write has ended, whether it worked or not.
inline QStringList Reste() {
    return QDir().entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}
