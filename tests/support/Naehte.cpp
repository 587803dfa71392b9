#include "Naehte.h"

#include <array>

namespace Plattform {
namespace {

struct TFehlerplan {
    bool Aktiv = false;
    TAufruf Art = TAufruf::Oeffnen;
    long N = 0;
    bool Dauerhaft = false;
    TStoerung Stoerung;
    std::array<long, static_cast<size_t>(TAufruf::Sperren) + 1> Gezaehlt{};
};
TFehlerplan Plan;

// Counts the call and tells what the plan makes of it.
TStoerung Geplant(TAufruf art) {
    const long n = ++Plan.Gezaehlt[static_cast<size_t>(art)];
    if (Plan.Aktiv && art == Plan.Art && (n == Plan.N || (Plan.Dauerhaft && n > Plan.N)))
        return Plan.Stoerung;
    return {};
}

// A plan takes the place of a hook that a test set itself.
void Plan_Setzen(const TFehlerplan& plan) {
    Plan = plan;
    Haken::Aufruf_Gestoert = &Geplant;
}

std::optional<QDateTime> Feste_Uhr;

} // namespace

void Uhr_Festsetzen(std::optional<QDateTime> zeit) {
    Feste_Uhr = std::move(zeit);
    QDateTime (*uhr)() = [] { return *Feste_Uhr; };
    Haken::Uhr = Feste_Uhr ? uhr : nullptr;
}

void Fehler_Planen(TAufruf art, long n, bool dauerhaft, int fehler) {
    Plan_Setzen(TFehlerplan{true, art, n, dauerhaft, TStoerung{fehler, -1}, {}});
}

void Kurz_Schreiben_Planen(long n, long bytes, int fehler) {
    Plan_Setzen(TFehlerplan{true, TAufruf::Schreiben, n, false, TStoerung{fehler, bytes}, {}});
}

void Kurz_Kopieren_Planen(long n, long bytes, int fehler) {
    Plan_Setzen(TFehlerplan{true, TAufruf::Kopieren, n, false, TStoerung{fehler, bytes}, {}});
}

void Fehlerplan_Loeschen() {
    Plan_Setzen(TFehlerplan{});
}

long Aufrufe_Gezaehlt(TAufruf art) {
    return Plan.Gezaehlt[static_cast<size_t>(art)];
}

} // namespace Plattform
