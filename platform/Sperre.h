#pragma once
// Locks in the data folder that keep one name to one program at a time, among all programs that
// share the folder, on this machine or on others.
//
// A lock is a small file "<name>" that the holding program keeps open, with a lock of the system
// on its open file description: the system lets go of it when the program ends in any way, a
// kill included, so that on one machine the next program that asks takes the lock over at once.
// The file says who holds it (machine, process, the kernel's boot id and the file's own device
// and inode as the holder sees them) and is renewed by its holder while held. Where the system's
// lock does not reach from one machine to another (a network share), the file's age decides,
// read from the share's own file times, never from a machine's clock: a lock that nobody renewed
// for the limit (90 s) was left by a program that ended without letting go.
//
// A file of that name is opened like a user file: never followed, never blocking, regular files
// only, its content read with a small bound. An empty or half-written file blocks nobody; a link,
// a FIFO or a device of that name is replaced, never opened; an empty folder is removed.

#include <chrono>
#include <string>

namespace Plattform {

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
    // `warten` has passed.
    TErgebnis Nehmen(const std::string& datei, std::chrono::milliseconds warten = {});
    // Removes its file, then gives up the lock; nothing happens when none is held.
    void Loslassen();
    bool Gehalten() const { return Deskriptor >= 0; }

private:
    TErgebnis Versuchen(const std::string& datei);
    int Deskriptor = -1;
    std::string Name;
    unsigned long long Geraet = 0;
    unsigned long long Knoten = 0;
};

// True when a lock object of this program holds the lock of that file name.
bool Selbst_Gesperrt(const std::string& datei);

// The age at which a lock file that nobody renews counts as left behind.
std::chrono::milliseconds Sperre_Verfallszeit();

} // namespace Plattform
