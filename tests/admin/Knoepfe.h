#pragma once

#include "Verwaltung_Unit.h"

#include <QPushButton>
#include <string>

// The four user buttons of the administration window as "ADLU", with "-" for a disabled one.
inline std::string Knoepfe(const TVerwaltung_Fenster& f) {
    std::string s;
    s += f.Aktivieren_Button->isEnabled() ? 'A' : '-';
    s += f.Deaktivieren_Button->isEnabled() ? 'D' : '-';
    s += f.Clear_Button->isEnabled() ? 'L' : '-';
    s += f.Umbenennen_Button->isEnabled() ? 'U' : '-';
    return s;
}
