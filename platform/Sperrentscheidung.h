#pragma once
// What a lock file says and what a program makes of it, without any call of the system: the
// steps of TSperre read the name, the file and the system's lock, and this decides from what
// they read. So every case can be tried without files and without waiting.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Plattform {

// The record in a lock file: who holds it. No user text.
struct TSperrsatz {
    std::string Rechner;                      // host name
    long long Prozess = 0;                    // process id on that host
    std::optional<unsigned long long> Beginn; // its start (/proc/<pid>/stat field 22); none in
                                              // the files of older versions
    std::string Kern;                         // the kernel's boot id
    std::string Ort;                          // "device:inode" of the file as its holder saw it
    std::string Marke;                        // random, one per taking
    unsigned long long Erneuert = 0;          // counts the renewals

    bool operator==(const TSperrsatz&) const = default;
};

// More than any lock file of this program holds: whatever is longer was not written by it.
constexpr size_t Sperrsatz_Max = 1024;

std::string Sperrsatz_Bilden(const TSperrsatz& satz);
// None for a text that is no lock file of this program (empty, half written, foreign).
std::optional<TSperrsatz> Sperrsatz_Lesen(std::string_view inhalt);
// Field 22 of a /proc/<pid>/stat line: the process's start, in ticks since boot. The name in
// parentheses may hold spaces and parentheses of its own.
std::optional<unsigned long long> Prozessbeginn_Lesen(std::string_view stat);

// What stands at the name.
enum class TEintragsart { Keiner, Datei, Ordner, Anderes /* a link, a FIFO, a device */ };

// What the system's lock said of the open file.
enum class TKernsperre {
    Eigen,   // this descriptor took it
    Frei,    // nobody holds it; the file was open for reading only, so it was only tested
    Besetzt, // another holds it
    Ohne     // the file system keeps no locks
};

// The holder the record names, when it names this host and this boot.
enum class TProzessbefund {
    Ungeprueft, // another host or boot, or no record
    Fehlt,      // no such process
    Lebt        // Beginn says since when
};

struct TSperrbefund {
    TEintragsart Art = TEintragsart::Keiner;
    TKernsperre Kern = TKernsperre::Ohne;
    bool Schreibbar = true; // opened for writing, so that it can be taken over in place
    std::optional<TSperrsatz> Satz;
    std::string Ort;     // "device:inode" of the open file as this program sees it
    std::string Rechner; // this host's name
    std::string Boot;    // this kernel's boot id
    TProzessbefund Prozess = TProzessbefund::Ungeprueft;
    std::optional<unsigned long long> Prozess_Beginn;
    bool Netz = false; // the folder is on a share: the system's lock reaches this machine only
    std::optional<std::chrono::nanoseconds> Alter; // on the folder's clock; none when unknown
    std::chrono::nanoseconds Verfall{};
};

enum class TSperrschritt {
    Anlegen,     // nothing at the name: make the lock file
    Uebernehmen, // the file is left behind: write this program's record into it and hold it
    Vergeben,    // another holds it
    Entfernen,   // what is at the name blocks nobody but cannot be taken: remove it, look again
    Warten,      // a lock file being made: look again a moment later
    Unmoeglich
};

struct TSperrentscheidung {
    TSperrschritt Schritt = TSperrschritt::Unmoeglich;
    // For Uebernehmen: the system's lock did not exclude others, who may have judged the same
    // file at once: the record must still stand a moment later.
    bool Nachpruefen = false;
    // For Vergeben: the system's lock said so, which a share never shows late. Judged from the
    // record, it may be a file that a share still shows a moment after its holder removed it.
    bool Endgueltig = false;
    bool operator==(const TSperrentscheidung&) const = default;
};

// A file stamped up to this far ahead of the folder's clock may still be a renewal (shares keep
// whole seconds); one further ahead was set by hand and renews nothing.
constexpr std::chrono::seconds Sperre_Vorlauf{2};
// The age below which a file without a record is one being made.
std::chrono::nanoseconds Sperre_Entstehung(std::chrono::nanoseconds verfall);

// True when the system's lock alone decides: a folder of this machine, the lock not held, and
// the file one that no holder wrote, or whose holder saw it as this very file under this kernel.
// Then the age is not needed.
bool Kern_Entscheidet(const TSperrbefund& befund);
// What a verdict needs asked besides what was read, each a call of the system or a file made for
// the purpose: the file's age, wherever the system's lock does not decide alone; and whether the
// holder's process lives, where the age counts and the record names this host and this boot.
bool Alter_Zaehlt(const TSperrbefund& befund);
bool Prozess_Zaehlt(const TSperrbefund& befund);
TSperrentscheidung Sperre_Entscheiden(const TSperrbefund& befund);

} // namespace Plattform
