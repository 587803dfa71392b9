#include "Anwendung.h"

#include "Haken.h"

#include <QCoreApplication>
#include <vector>

namespace Plattform {
namespace {
bool Beenden_Angefordert = false;
bool Hauptschleife_Laeuft = false;
std::vector<std::function<void()>> Aktionen;
std::function<void()> Beim_Warten;
} // namespace

void Beenden_Anfordern() {
    if (Beenden_Angefordert)
        return;
    Beenden_Angefordert = true;
    for (const auto& aktion : Aktionen)
        aktion();
    // exit() also ends every modal loop; without a running main loop (tests) the window layer
    // has closed its modal windows itself.
    if (Hauptschleife_Laeuft)
        QCoreApplication::exit(0);
}

bool Wird_Beendet() {
    return Beenden_Angefordert;
}

void Beim_Beenden(std::function<void()> aktion) {
    Aktionen.push_back(std::move(aktion));
}

void Vor_Dem_Warten(std::function<void()> aktion) {
    Beim_Warten = std::move(aktion);
}

void Warten_Beginnt() {
    if (Beim_Warten)
        Beim_Warten();
}

int Hauptschleife_Ausfuehren() {
    if (Beenden_Angefordert)
        return 0;
    Hauptschleife_Laeuft = true;
    const int ergebnis = QCoreApplication::exec();
    Hauptschleife_Laeuft = false;
    return ergebnis;
}

void Beenden_Zuruecksetzen() {
    Beenden_Angefordert = false;
}

} // namespace Plattform
