#pragma once
// Locks in the data folder that keep one name to one program at a time, among all programs on
// this machine that share the folder. A lock is a small file; a program that ended or crashed
// holds nothing any more, and the next program that asks takes its lock over at once.

#include <memory>
#include <string>

class QLockFile;

namespace Plattform {

class TSperre {
public:
    enum class TErgebnis {
        Genommen,  // this object holds the lock now
        Vergeben,  // another program, or another lock object of this program, holds it
        Unmoeglich // the lock file cannot be made (a folder that may not be written)
    };

    TSperre();
    TSperre(const TSperre&) = delete;
    TSperre& operator=(const TSperre&) = delete;
    ~TSperre();

    // Takes the lock of the file name given (a 1252 name in the data folder). A lock held
    // already by this object is given up first.
    TErgebnis Nehmen(const std::string& datei);
    // Gives up the lock and removes its file; nothing happens when none is held.
    void Freigeben();
    bool Gehalten() const;

private:
    std::unique_ptr<QLockFile> Datei;
    std::string Name;
};

// True when a lock object of this program holds the lock of that file name.
bool Selbst_Gesperrt(const std::string& datei);

} // namespace Plattform
