#pragma once
// Putting the whole new content of a user file in place, beside other programs that write the
// same file: the hold that keeps their writes apart, and the one step that writes a new file,
// stamps it, syncs it and renames it over the old one.

#include "Format.h"
#include "Sperre.h"

#include <chrono>
#include <optional>

// How a hold or a replacement ended; the store's operations turn it into their codes.
enum class TErsetzt {
    Gelungen,
    Belegt,             // another program holds the file past Halt_Warten: nothing written
    Nicht_Geoeffnet,    // the file to replace cannot be opened
    Nicht_Angelegt,     // no new file can be made beside it
    Nicht_Geschrieben,  // writing or syncing the new file failed
    Zeit_Nicht_Gesetzt, // stamping the new file failed
    Nicht_Geschlossen,
    Name_Vergeben, // only where no entry has the name: one had
    Nicht_Umbenannt,
    Ordner_Nicht_Synchronisiert // the new file has its name; the folder's sync failed
};

// Another program's write takes milliseconds; a file held longer is held by something else.
// Tests of the give-up shorten it.
inline std::chrono::milliseconds Halt_Warten{1000};

// Keeps other programs from replacing a file between this program's reading and its renaming,
// until it is destroyed: the system's hold of the file itself, against every program on this
// machine (and a backup tool's), and on a share a lock file "<datei>.hold" beside it, which
// reaches programs on other machines too.
class THalt {
public:
    // Gelungen also for a file that is not there, which leaves Datei closed.
    TErsetzt Nehmen(const TKurztext& datei);
    Plattform::TDatei& Datei() { return Gehalten; }

private:
    Plattform::TSperre Sperre;
    Plattform::TDatei Gehalten;
};

// Writes the content into a file of its own beside datei, stamps it (when a time is given),
// syncs it and renames it over datei (with nur_neu only where no entry has that name), then
// syncs the folder. The new file has the rights and group given, or those of the file it
// replaces. On any failure but the last, datei is as it was and the new file is gone.
TErsetzt Ersetzen(const TKurztext& datei, const std::string& inhalt,
                  const std::optional<timespec>& zeit,
                  std::optional<Plattform::TDatei_Stand> rechte, bool nur_neu = false,
                  std::optional<Plattform::TDatei_Stand>* neuer_stand = nullptr);
// neuer_stand, when given: the new file as the system knows it once it has its name, taken
// from the file itself, so that no file that replaced it since can be taken for it.
// The same with the whole of an open file as the content (at most the largest user file),
// copied inside the system where it can.
TErsetzt Ersetzen(const TKurztext& datei, Plattform::TDatei& quelle,
                  const std::optional<timespec>& zeit,
                  std::optional<Plattform::TDatei_Stand> rechte);
