#include "Info_Unit.h"

TInfo_Fenster* Info_Fenster = nullptr;

TInfo_Fenster::TInfo_Fenster() : TFenster(QStringLiteral("Info über QNB"), 281, 222) {
    setObjectName(QStringLiteral("Info_Fenster"));
}
