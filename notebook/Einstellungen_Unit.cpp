#include "Einstellungen_Unit.h"

TEinstellungen_Fenster* Einstellungen_Fenster = nullptr;

TEinstellungen_Fenster::TEinstellungen_Fenster()
    : TFenster(QStringLiteral("Einstellungen"), 224, 232) {
    setObjectName(QStringLiteral("Einstellungen_Fenster"));
}
