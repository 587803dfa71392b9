#pragma once
// The seams of the window layer, for tests (see Naehte.h for the others). The layer keeps the
// hooks they set where it must call them: TFenster::Modal_Beobachter inside every modal loop,
// Desktop_Ersatz in place of the desktop's programs.

#include "Desktop.h"
#include "Fenster.h"

#include <QString>
#include <functional>

namespace Plattform {

// Runs inside every modal window once it is shown and activated; the step must close it.
// None: modal windows wait for the user.
void Modal_Beobachten(std::function<void(TFenster&)> schritt);
// Texts handed to the desktop go here instead; none: to the desktop's default program.
void Desktop_Ersetzen(std::function<void(const QString&)> ersatz);

} // namespace Plattform
