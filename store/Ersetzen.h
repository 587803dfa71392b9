#pragma once
// Putting the whole new content of a user file in place, beside other programs that write the
// same file: the hold that keeps their writes apart, and the one step that writes a new file,
// stamps it, syncs it and renames it over the old one. Where the file system shares blocks
// (XFS, btrfs) and the old file's bytes are known, the new file is a clone of the old one with
// only the blocks that differ written over it.

#include "Format.h"
#include "Sperre.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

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

// How long a share may show another machine's replacing of a file late or half: a reading that
// fails or does not fit is made again for so long there.
constexpr std::chrono::milliseconds Netz_Geduld{2000};

// A step that fails, made again on a share every 50 ms for up to Netz_Geduld; once elsewhere.
template <typename Versuch> bool Im_Netz_Wiederholen(Versuch versuch) {
    if (versuch())
        return true;
    if (!Plattform::Ordner_Im_Netz())
        return false;
    const auto ende = std::chrono::steady_clock::now() + Netz_Geduld;
    while (std::chrono::steady_clock::now() < ende) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (versuch())
            return true;
    }
    return false;
}

// Another program's write takes milliseconds; a file held longer is held by something else.
// Tests of the give-up shorten it. On a share each write takes a few round trips to the server,
// and the programs of several machines may queue for one file (wrong passwords typed at once):
// there a file is waited for this many times as long.
inline std::chrono::milliseconds Halt_Warten{1000};
constexpr int Halt_Warten_Im_Netz = 4;

// Keeps other programs from replacing a file between this program's reading and its renaming,
// until it is destroyed: on this machine the system's hold of a file "<datei>.hold" beside it,
// which only those who may write the folder's files can open (so that no reader, backup or sync
// tool holds up a write); on a share a lock file of that name, which reaches programs on other
// machines too. The file itself is only read.
class THalt {
public:
    // Gelungen also for a file that is not there, which leaves Datei closed.
    TErsetzt Nehmen(const TKurztext& datei);
    Plattform::TDatei& Datei() { return Gehalten; }
    // Before the held file is renamed over or removed it is closed: the rename then frees the
    // old file's blocks itself, where a descriptor kept open would free them at its close, after
    // the rename; and a share's server may refuse to replace a file that a handle keeps open
    // (SMB does). The hold itself stays.
    void Vor_Dem_Ersetzen();
    // The bytes of the held file, as the file of that stand has them (this program's last write
    // of it, or a reading of it): a replacement that still finds the file so clones it and
    // writes only what differs. The bytes stay as they are until the replacement is made.
    void Inhalt_Kennen(const std::string& inhalt, const Plattform::TDatei_Stand& stand);
    // Those bytes, while the held file is open and still the file they are of; else none.
    const std::string* Bekannter_Inhalt() const;
    const Plattform::TDatei_Stand& Bekannter_Stand() const { return Bekannt_Stand; }

private:
    using TEnde = std::chrono::steady_clock::time_point;
    TErsetzt Im_Netz_Halten(const TKurztext& datei, TEnde ende);
    TErsetzt Hier_Halten(const TKurztext& datei, TEnde ende);
    Plattform::TDatei::THalt Haltdatei_Halten(TEnde ende, bool& gewartet);

    Plattform::TSperre Sperre;
    Plattform::TDatei Haltdatei;
    Plattform::TDatei Gehalten;
    const std::string* Bekannt = nullptr;
    Plattform::TDatei_Stand Bekannt_Stand;
};

// Writes the content into a file of its own beside datei, stamps it (when a time is given; on a
// share by name once it is closed), syncs it and renames it over datei (with nur_neu only where no
// entry has that name), then syncs the folder. The new file has the rights and group given, or
// those of the file it replaces. On any failure but the last, datei is as it was and the new file
// is gone.
TErsetzt Ersetzen(const TKurztext& datei, const std::string& inhalt,
                  const std::optional<timespec>& zeit,
                  std::optional<Plattform::TDatei_Stand> rechte, bool nur_neu = false,
                  std::optional<Plattform::TDatei_Stand>* neuer_stand = nullptr,
                  THalt* halt = nullptr);
// neuer_stand, when given: the new file as the system knows it once it has its name, taken
// from the file itself, so that no file that replaced it since can be taken for it.
// halt, when given, holds datei: its file is closed before the rename, and where its bytes are
// known and its file system shares blocks (XFS, btrfs), the new file is a clone of it with only
// the blocks that differ written over, byte for byte the file a whole write makes.
// The same with the whole of an open file as the content (at most the largest user file),
// copied inside the system where it can, else through a buffer of `puffer` bytes.
TErsetzt Ersetzen(const TKurztext& datei, Plattform::TDatei& quelle,
                  const std::optional<timespec>& zeit,
                  std::optional<Plattform::TDatei_Stand> rechte, qint64 puffer);

// The most extents a file of that many bytes may lie in to be cloned and patched: past them it
// is written whole, which leaves it in few extents again.
qint64 Klon_Abschnitte_Hoechstens(qint64 groesse);
