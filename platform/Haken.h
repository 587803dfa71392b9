#pragma once
// The hooks by which tests reach into the platform layer; the program leaves them unset. Only
// the tests' seams (tests/support/Naehte.h) set them: a clock, calls asked before each call of
// the system that may fail, and the end of the program taken back.

#include <QDateTime>
#include <cerrno>
#include <chrono>

namespace Plattform {

// The kinds of calls of the system that can fail.
enum class TAufruf {
    Oeffnen,
    Lesen,
    Schreiben,
    Kopieren, // a whole file's bytes copied inside the system (copy_file_range)
    Synchronisieren,
    Zeit_Setzen,
    Umbenennen,
    Schliessen,
    Entfernen,
    Ordner_Synchronisieren,
    Sperren // every call of the system that a lock file makes, and each hold of a file (Halten)
};

// What a test makes of one call of the system. Fehler: the error it fails with, as errno, the
// same way as a failure of the system's own, reported alike; EINTR interrupts it once, and it is
// made again. Kurz >= 0, for a write or a copy: its first call of the system puts out only that
// many bytes (a copy at least one: a copy of none says the source ended), and Fehler then fails
// the call after it (a disk that fills up on the way).
struct TStoerung {
    int Fehler = 0;
    long Kurz = -1;
};

namespace Haken {
// Asked before every call of the kind: how the call is to fail, if at all. A test that acts at
// a call (kills the program, puts another file at a name) does so here and answers no fault.
inline TStoerung (*Aufruf_Gestoert)(TAufruf art) = nullptr;
// The current local time, in place of the system's.
inline QDateTime (*Uhr)() = nullptr;
// The age at which a lock file that nobody renews counts as left behind by a program on another
// machine; zero keeps the program's own limit. Tests of two machines shorten it.
inline std::chrono::milliseconds Sperre_Verfall{0};
// Makes the data folder count as one on a network share, for tests of what a share needs.
inline bool Netzordner = false;
// Called between the look at a name and its open, with the name's system path: a test puts
// another entry at the name there, as another program may at that moment.
inline void (*Vor_Dem_Oeffnen)(const char* pfad) = nullptr;
} // namespace Haken

// What a test makes of this call.
inline TStoerung Stoerung(TAufruf art) {
    return Haken::Aufruf_Gestoert ? Haken::Aufruf_Gestoert(art) : TStoerung{};
}

// Takes a request to end back, for tests that run many endings in one process.
void Beenden_Zuruecksetzen();

} // namespace Plattform
