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

private:
    // How a step of the login check ended: on to the next, refused, or refused after a box that
    // said why.
    enum class TSchritt { Weiter, Abgewiesen, Gemeldet };
    // An attempt counted in the file before its password is compared.
    struct TVersuch;

    // The steps of the OK button after a successful check: the header write with the plain
    // password, then the backup copy and the notebook.
    void Anmeldung_Speichern();
    void Notizbuch_Oeffnen();
    // The steps of the login check for the user whose file was found: the lock and the file,
    // then the password against the header, counted in the file.
    TSchritt Anmeldung_Pruefen(const TKurztext& name);
    TSchritt Kennwort_Pruefen(const TKurztext& name, bool anderswo, uint8_t zweifel);
    TSchritt Kopf_Pruefen(const TKurztext& name);
    TSchritt Kennwort_Vergleichen(const TKurztext& name, const TKurztext& kennwort,
                                  TVersuch& versuch);
    // The right password: the attempt counts no more, unless the user signs in now, whose
    // header write sets the count to 0.
    void Versuch_Zuruecknehmen(const TKurztext& name, const TVersuch& versuch);
};

extern TAnmeldung_Fenster* Anmeldung_Fenster;

// Reports a missing or damaged user file and offers to create it anew. Leaves Code::Abgelehnt
// when the user declines, otherwise as Datei_Erstellen left it.
void Dateifehler_Behandeln(TKurztext name, uint8_t code);
