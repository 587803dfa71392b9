#pragma once
// The administration window: every user file with its status, and the user operations.

#include "Fenster.h"

class TVerwaltung_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TVerwaltung_Fenster();
};

extern TVerwaltung_Fenster* Verwaltung_Fenster;
