#pragma once
// The settings dialog: password and the two options of the signed-in user.

#include "Fenster.h"

class TEinstellungen_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TEinstellungen_Fenster();
};

extern TEinstellungen_Fenster* Einstellungen_Fenster;
