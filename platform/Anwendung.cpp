#include "Anwendung.h"

#include <QCoreApplication>

namespace Plattform {
namespace {
bool Beenden_Angefordert = false;
}

void Beenden_Anfordern() {
    Beenden_Angefordert = true;
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

bool Wird_Beendet() { return Beenden_Angefordert; }

void Beenden_Zuruecksetzen() { Beenden_Angefordert = false; }

} // namespace Plattform
