#pragma once
// The hooks by which tests reach into the platform layer; the program leaves them unset. Only
// the tests' seams (tests/support/Naehte.h) set them: a clock, a call asked before each call of
// the system that may fail, and the end of the program taken back.

#include <QDateTime>
#include <chrono>

namespace Plattform {

// The kinds of calls of the system that can fail.
enum class TAufruf {
    Oeffnen,
    Lesen,
    Schreiben,
    Synchronisieren,
    Zeit_Setzen,
    Umbenennen,
    Schliessen,
    Entfernen,
    Ordner_Synchronisieren,
    Sperren // every call of the system that a sign-in lock or a write hold makes
};

namespace Haken {
// Asked before every call of the kind; true makes the call fail.
inline bool (*Aufruf_Scheitert)(TAufruf art) = nullptr;
// The current local time, in place of the system's.
inline QDateTime (*Uhr)() = nullptr;
// The age at which a lock file that nobody renews counts as left behind by a program on another
// machine; zero keeps the program's own limit. Tests of two machines shorten it.
inline std::chrono::milliseconds Sperre_Verfall{0};
// Makes the data folder count as one on a network share, for tests of what a share needs.
inline bool Netzordner = false;
} // namespace Haken

// Whether a test makes this call fail.
inline bool Scheitert(TAufruf art) {
    return Haken::Aufruf_Scheitert && Haken::Aufruf_Scheitert(art);
}

// Takes a request to end back, for tests that run many endings in one process.
void Beenden_Zuruecksetzen();

} // namespace Plattform
