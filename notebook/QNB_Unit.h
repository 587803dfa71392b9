#pragma once
// The notebook window, where a signed-in user reads, edits and saves the text.

#include "Fenster.h"

class TQNB_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TQNB_Fenster();
};

extern TQNB_Fenster* QNB_Fenster;
