#pragma once
// The seams of the tests, in one place that only tests link. The program's layers keep only the
// hooks these set (platform/Haken.h, and for windows TFenster::Modal_Beobachter and
// Desktop_Ersatz, see Fenster_Naehte.h):
// - Uhr_Festsetzen fixes the clock, so that files are stamped at a known moment;
// - Fehler_Planen makes the n-th call of a kind of the system fail, counted from the plan;
//   Aufrufe_Gezaehlt tells how many calls of a kind were made since the last plan;
// - Beenden_Zuruecksetzen takes the request to end back (from platform/Haken.h).

#include "Haken.h"

#include <QDateTime>
#include <optional>

namespace Plattform {

void Uhr_Festsetzen(std::optional<QDateTime> zeit);

// The n-th call of the kind from now on fails; with dauerhaft every later one too. n = 0 only
// counts. Every plan starts the counts anew.
void Fehler_Planen(TAufruf art, long n, bool dauerhaft = false);
// No call fails; the counts start anew.
void Fehlerplan_Loeschen();
long Aufrufe_Gezaehlt(TAufruf art);

} // namespace Plattform
