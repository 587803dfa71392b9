#pragma once
// The login window, the program's main window: the administrator check at its first paint,
// the login check with its lock-out, and the file problem dialog.

#include "DateiStrg_Unit.h"
#include "Fenster.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

class TAnmeldung_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TAnmeldung_Fenster();

    QLineEdit* Benutzername_Edit;
    QLineEdit* Kennwort_Edit;
    QLabel* Benutzername_Label;
    QLabel* Kennwort_Label;
    QPushButton* OK_Button;
    QPushButton* Abbrechen_Button;
    QStatusBar* StatusLeiste;

    void ButtonClick(QObject* sender);
    // The login check: `benutzer` is emptied, and set to the user's name on success.
    void AnmeldungStrg(TKurztext& benutzer);
    // The administrator check, once per run.
    void FormPaint();

    void Status_Setzen(const QString& text);

protected:
    void paintEvent(QPaintEvent* ereignis) override;
};

extern TAnmeldung_Fenster* Anmeldung_Fenster;

// Reports a missing or damaged user file and offers to create it anew. Leaves Code::Abgelehnt
// when the user declines, otherwise as Datei_Erstellen left it.
void Dateifehler_Behandeln(TKurztext name, uint8_t code);
