/*
 * Declares a window whose constructor builds all the widgets; they belong to their Qt parents, so
 * nobody deletes them by hand.
 */
#pragma once
// The settings dialog: password and the two options of the signed-in user.

#include "Fenster.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TEinstellungen_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TEinstellungen_Fenster();

    QGroupBox* KennwortChange_GroupBox;
    QLabel* Kennwort_Label;
    QLineEdit* Kennwort1_Edit;
    QLabel* Confirm_Label;
    QLineEdit* Kennwort2_Edit;
    QCheckBox* BackUp_CheckBox;
    QCheckBox* AutoSave_CheckBox;
    QPushButton* OK_Button;
    QPushButton* Cancel_Button;

    // Leaves the window open if the two entries differ or the file is held elsewhere.
    void OK_ButtonClick();

protected:
    void FormActivate() override;
};

extern TEinstellungen_Fenster* Einstellungen_Fenster;
