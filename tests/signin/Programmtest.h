#pragma once
// Tests of the program's windows, all created as at its start, with the check of the first
// showing taken as done.

#include "Anmeldung_Unit.h"
#include "Fenstertest.h"
#include "Programmstart.h"

#include <QLineEdit>
#include <QPushButton>

class TProgrammtest : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        Fenster_Erzeugen();
        Erste_Anzeige = false;
    }
    void TearDown() override {
        Fenster_Freigeben();
        TFenstertest::TearDown();
    }

    // Types the name and the password into the login window and clicks OK.
    static void OK_Klicken(const QString& name, const QString& kennwort) {
        Anmeldung_Fenster->Benutzername_Edit->setText(name);
        Anmeldung_Fenster->Kennwort_Edit->setText(kennwort);
        Anmeldung_Fenster->ButtonClick(Anmeldung_Fenster->OK_Button);
    }
};
