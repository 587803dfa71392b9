#pragma once
// The seams of the tests, in one place that only tests link. The program's layers keep only the
// hooks these set (platform/Haken.h, and for windows TFenster::Modal_Beobachter and
// Desktop_Ersatz, see Fenster_Naehte.h):
// - Uhr_Festsetzen fixes the clock, so that files are stamped at a known moment;
// - Fehler_Planen makes the n-th call of a kind of the system fail, counted from the plan, with
//   the error chosen; Kurz_Schreiben_Planen and Kurz_Kopieren_Planen make the n-th write or
//   copy put out fewer bytes at first;
//   Aufrufe_Gezaehlt tells how many calls of a kind were made since the last plan;
// - Unlesbar_Ersetzen puts another program's new file at a name, one that cannot be read;
// - a test that acts at a call (kills the program, swaps a file) sets Haken::Aufruf_Gestoert
//   to a function of its own that does so and returns TStoerung{}; Fehlerplan_Loeschen puts
//   the plans back in its place;
// - Beenden_Zuruecksetzen takes the request to end back (from platform/Haken.h).

#include "Haken.h"

#include <QDateTime>
#include <cerrno>
#include <optional>
#include <string>

namespace Plattform {

void Uhr_Festsetzen(std::optional<QDateTime> zeit);

// The n-th call of the kind from now on fails with the error given (errno), reported as the
// system's own would be; EINTR interrupts it once, and it is made again. With dauerhaft every
// later one too. n = 0 only counts. Every plan starts the counts anew.
void Fehler_Planen(TAufruf art, long n, bool dauerhaft = false, int fehler = EIO);
// The n-th write from now on puts out only `bytes` bytes in its first call of the system; with
// fehler, the call after it fails with that error (a disk that fills up on the way).
void Kurz_Schreiben_Planen(long n, long bytes, int fehler = 0);
// The same for the n-th copy of a file inside the system; `bytes` at least one.
void Kurz_Kopieren_Planen(long n, long bytes, int fehler = 0);
// No call fails; the counts start anew.
void Fehlerplan_Loeschen();
long Aufrufe_Gezaehlt(TAufruf art);

// Another program puts a new file at the name: a copy of the file there, with its bytes, rights
// and last-write time, so that only a look at which file it is tells the two apart. The first
// read from now on fails with EIO, as a bad block under the copy would. Made past the hooks, so
// that none of its calls is counted.
void Unlesbar_Ersetzen(const std::string& name);

} // namespace Plattform
