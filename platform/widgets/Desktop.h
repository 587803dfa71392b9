#pragma once
// Hands a "mailto:" or "http://" text to the desktop's default program.

#include <QString>
#include <functional>

namespace Plattform {

void Verknuepfung_Uebergeben(const QString& ziel);

// A hook for tests (set through tests/support/Fenster_Naehte.h): the texts go here instead of
// to a program.
inline std::function<void(const QString&)> Desktop_Ersatz;

} // namespace Plattform
