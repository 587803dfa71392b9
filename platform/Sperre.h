#pragma once
// Locks in the data folder that keep one name to one program at a time, among all programs that
// share the folder, on this machine or on others.
//
// A lock is a small file "<name>" that the holding program keeps open, with a lock of the system
// on its open file description: the system lets go of it when the program ends in any way, a
// kill included, so that on one machine the next program that asks takes the lock over at once.
// The file says who holds it (host, process and its start, the kernel's boot id, the file's own
// device and inode as the holder sees them, and a mark of this taking) and is renewed by its
// holder while held. Where the system's lock does not reach from one machine to another (a
// network share), a holder on this host that no longer runs is known by its process; one
// elsewhere by the file's age, read from the share's own file times, never from a machine's
// clock: a lock that nobody renewed for the limit (90 s) was left by a program that ended without
// letting go.
//
// A lease, fenced: the holder renews its file only while the file at the name still carries its
// mark. Once it does not (another program took it over after this one stood still, or someone
// removed it), the lock is lost for good and this program never writes that file again.
//
// A file of that name is opened like a user file, through the file layer (TDatei): never
// followed, never blocking, regular files only, its content read with a small bound, each failed
// call reported in one line as every other. An empty or foreign file blocks nobody (on a share,
// one a few moments young is one being made, and is waited for); a link, a FIFO or a device of
// that name is replaced, never opened; an empty folder is removed. On a share no lock file is
// open while it is renamed or removed (a server may refuse that).
//
// One thread renews the files of all locks held, each on its own time; it runs only while a lock
// is held (it ends, joined, with the last one let go, and at the program's end). It writes outside
// the registry that taking and letting go need: a share that stalls the renewal of one lock holds
// up no other lock.
//
// What is decided from what was read is Sperrentscheidung.h; a try to take a lock is its steps
// around that decision: look at the name (open, lock, confirm that the name still names the file
// locked), judge, and then make the file, take it over, or clear the name.

#include <chrono>
#include <memory>
#include <string>

namespace Plattform {

struct TGehalten;
enum class TSperrversuch; // how one try ended (Sperre.cpp)

class TSperre {
public:
    enum class TErgebnis {
        Genommen,  // this object holds the lock now
        Vergeben,  // another program, or another lock object of this program, holds it
        Unmoeglich // no lock file can be made (a folder that may not be written, or a folder of
                   // that name that is not empty)
    };

    TSperre() = default;
    TSperre(const TSperre&) = delete;
    TSperre& operator=(const TSperre&) = delete;
    ~TSperre();

    // Takes the lock of the file name given (a 1252 name in the data folder). A lock held
    // already by this object is given up first. While another holds it, tries again until
    // `warten` has passed; on a share, a refusal is looked at once more a moment later.
    TErgebnis Nehmen(const std::string& datei, std::chrono::milliseconds warten = {});
    // Removes its file, then gives up the lock; nothing happens when none is held. A lock that
    // was lost leaves the file, which is another's now.
    void Loslassen();
    // True while a lock was taken and not let go, even one lost since: Bestaetigen tells.
    bool Gehalten() const { return Halt != nullptr; }
    // True while the entry at the name is still this lock, with this object's mark; false for
    // good once it was not. On a folder of this machine one look at the name, on a share one
    // small read by name. A failure to look gives false, but does not lose the lock.
    bool Bestaetigen();

private:
    TSperrversuch Versuchen(const std::string& datei, bool netz);
    std::shared_ptr<TGehalten> Halt;
};

// True when a lock object of this program holds the lock of that file name, and it is not known
// to be lost.
bool Selbst_Gesperrt(const std::string& datei);

// Whether this program holds the lock of that file name, confirmed as TSperre::Bestaetigen does,
// for callers that have no lock object (the store, before each save).
enum class TSperrstand { Keiner, Gehalten, Verloren };
TSperrstand Sperre_Bestaetigen(const std::string& datei);

// The age at which a lock file that nobody renews counts as left behind.
std::chrono::milliseconds Sperre_Verfallszeit();

// The seams of the tests of locks (beside those of Haken.h); the program leaves them unset.
namespace Sperre_Haken {
// The folder's clock runs this much ahead of the one its files are stamped by.
inline std::chrono::nanoseconds Ordnerzeit_Versatz{0};
// The system's lock counts as one that this file system does not keep, as on a share where it
// stays on one machine.
inline bool Kernsperre_Aus = false;
// Asked before each rename, link and removal of a lock's files, with the system path: an errno
// other than 0 fails the call with it, as a share's server would.
enum class TNamensaenderung { Umbenennen, Verknuepfen, Entfernen };
inline int (*Namensaenderung)(TNamensaenderung art, const char* pfad) = nullptr;
// Called before a file judged left behind is written over, to take it.
inline void (*Vor_Dem_Uebernehmen)() = nullptr;
// Called by the renewing thread before it renews a lock's file, with the lock's file name: a
// test counts the renewals there, or stalls one, as a share that does not answer would.
inline void (*Vor_Dem_Erneuern)(const std::string& datei) = nullptr;
} // namespace Sperre_Haken

} // namespace Plattform
