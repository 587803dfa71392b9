#pragma once
// The about box.

#include "Fenster.h"

class TInfo_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TInfo_Fenster();
};

extern TInfo_Fenster* Info_Fenster;
