#pragma once
// The end of the program. After a request to end, the event loops return once the running
// handler has returned, and the program is "ending": no box is shown, a question counts as No,
// modal windows return at once and close-query handlers neither ask nor save.

namespace Plattform {

void Beenden_Anfordern();
bool Wird_Beendet();
// For tests, which run many endings in one process.
void Beenden_Zuruecksetzen();

} // namespace Plattform
