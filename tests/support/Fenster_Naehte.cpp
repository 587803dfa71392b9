/*
 * Hands each hook to the window layer, where it replaces the one set before.
 */
#include "Fenster_Naehte.h"

namespace Plattform {

void Modal_Beobachten(std::function<void(TFenster&)> schritt) {
    TFenster::Modal_Beobachter = std::move(schritt);
}

void Desktop_Ersetzen(std::function<void(const QString&)> ersatz) {
    Desktop_Ersatz = std::move(ersatz);
}

} // namespace Plattform
