#pragma once
// The save and load sequences the notebook runs, for tests of the store: those of
// Speicherfolge.h, with the checks a test adds.

#include "DateiStrg_Unit.h"
#include "Speicherfolge.h"
#include "Testordner.h"

#include <QDir>
#include <QStringList>
#include <unistd.h>

// Saves the whole text: records first, then the header. Stops at the first failure. A save
// that worked is one commit, with the file and the folder synced.
inline void Text_Speichern(const TKurztext& name, const TKurztext& text) {
    const TFestschreibung vorher;
    Folge::Speichern(name, text);
    if (Fehler_Code == 0)
        Festgeschrieben_Pruefen(vorher, 1, "save of " + name);
}

// Verifies the file and reads its whole text with the password given. A failure comes back as
// a text that no save wrote, so that no comparison with an expected text passes it by.
inline TKurztext Text_Laden(const TKurztext& name, const TKurztext& kennwort) {
    const TKurztext text = Folge::Laden(name, kennwort);
    if (Fehler_Code != 0)
        return "<Fehler_Code " + std::to_string(Fehler_Code) + " after " +
               std::to_string(text.size()) + " characters>";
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

// A test that would block fails within seconds instead: the alarm ends its process.
struct TWaechter {
    TWaechter() { ::alarm(10); }
    ~TWaechter() { ::alarm(0); }
    TWaechter(const TWaechter&) = delete;
    TWaechter& operator=(const TWaechter&) = delete;
};

// A folder with Anna's file: the password "pw" and a text of 3,000 characters.
class TAnna_Ordner : public TTestordner {
protected:
    const TKurztext Text = Muster_Text(3'000, 'a');

    void Anna_Anlegen() {
        Datei_Erstellen("Anna");
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", Text);
        ASSERT_EQ(Fehler_Code, 0);
    }
    // Everything in the folder goes.
    void Ordner_Leeren() {
        for (const QString& eintrag : QDir().entryList(QDir::Files | QDir::Hidden | QDir::System))
            ASSERT_TRUE(QDir().remove(eintrag)) << eintrag.toStdString();
    }
};
