#pragma once
// The end of the program. After a request to end, the event loops return once the running
// handler has returned, and the program is "ending": no box is shown, a question counts as No,
// modal windows return at once and close-query handlers neither ask nor save.

#include <functional>

namespace Plattform {

void Beenden_Anfordern();
bool Wird_Beendet();
// Runs when the end is requested; the window layer closes its modal windows here.
void Beim_Beenden(std::function<void()> aktion);
// Runs before the program waits for another program's file, so that the windows show their
// status text first; the window layer registers the repainting here.
void Vor_Dem_Warten(std::function<void()> aktion);
void Warten_Beginnt();
// Runs the program's event loop until the end is requested; returns its exit code.
int Hauptschleife_Ausfuehren();

} // namespace Plattform
