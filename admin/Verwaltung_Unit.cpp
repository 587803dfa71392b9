#include "Verwaltung_Unit.h"

TVerwaltung_Fenster* Verwaltung_Fenster = nullptr;

TVerwaltung_Fenster::TVerwaltung_Fenster() : TFenster(QStringLiteral("Verwaltung"), 352, 268) {
    setObjectName(QStringLiteral("Verwaltung_Fenster"));
}
