#include "Naehte.h"

#include <array>

namespace Plattform {
namespace {

struct TFehlerplan {
    bool Aktiv = false;
    TAufruf Art = TAufruf::Oeffnen;
    long N = 0;
    bool Dauerhaft = false;
    std::array<long, static_cast<size_t>(TAufruf::Sperren) + 1> Gezaehlt{};
};
TFehlerplan Plan;

// Counts the call and tells whether the plan makes it fail.
bool Geplant_Scheitert(TAufruf art) {
    const long n = ++Plan.Gezaehlt[static_cast<size_t>(art)];
    return Plan.Aktiv && art == Plan.Art && (n == Plan.N || (Plan.Dauerhaft && n > Plan.N));
}

std::optional<QDateTime> Feste_Uhr;

} // namespace

void Uhr_Festsetzen(std::optional<QDateTime> zeit) {
    Feste_Uhr = std::move(zeit);
    QDateTime (*uhr)() = [] { return *Feste_Uhr; };
    Haken::Uhr = Feste_Uhr ? uhr : nullptr;
}

void Fehler_Planen(TAufruf art, long n, bool dauerhaft) {
    Plan = TFehlerplan{true, art, n, dauerhaft, {}};
    Haken::Aufruf_Scheitert = &Geplant_Scheitert;
}

void Fehlerplan_Loeschen() {
    Plan = TFehlerplan{};
    Haken::Aufruf_Scheitert = &Geplant_Scheitert;
}

long Aufrufe_Gezaehlt(TAufruf art) {
    return Plan.Gezaehlt[static_cast<size_t>(art)];
}

} // namespace Plattform
