#include "QNB_Unit.h"

TQNB_Fenster* QNB_Fenster = nullptr;

TQNB_Fenster::TQNB_Fenster() : TFenster(QStringLiteral("QNB"), 600, 400) {
    setObjectName(QStringLiteral("QNB_Fenster"));
}
