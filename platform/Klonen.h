#pragma once
// Clones of files where the file system shares blocks between them (XFS, btrfs): the methods
// TDatei::Klonen_Aus and Abschnitte_Zaehlen (Dateisystem.h), and what a run keeps of which file
// systems can clone.

#include "Dateisystem.h"

namespace Plattform {

// Whether this run found the file system of that device to clone: false where it was not asked
// yet (TDatei::Klonbar asks).
bool Klonbar_Bekannt(dev_t geraet);
// Forgets which file systems were found to clone or not, for tests that mount file systems
// anew in one process (a device number then may name another one).
void Klonbarkeit_Vergessen();

} // namespace Plattform
