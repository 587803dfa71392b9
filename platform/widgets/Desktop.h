#pragma once
// Hands a "mailto:" or "http://" text to the desktop's default program.

#include <QString>
#include <functional>

namespace Plattform {

void Verknuepfung_Uebergeben(const QString& ziel);

// Tests see the texts here instead of starting a program.
inline std::function<void(const QString&)> Desktop_Ersatz;

} // namespace Plattform
