/*
 * Builds the settings dialog and carries its values to and from the shared header Kopf. Activation
 * fills the fields from Kopf; OK puts them back into it and then into the signed-in user's file. A
 * changed password first goes through Datensaetze_Umschluesseln, and Kopf_Speichern follows only
 * if that left no error code. On failure Kopf gets its earlier values back and the window stays
 * open.
 */
#include "Einstellungen_Unit.h"

#include "DateiStrg_Unit.h"
#include "Zeichensatz.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TEinstellungen_Fenster* Einstellungen_Fenster = nullptr;

TEinstellungen_Fenster::TEinstellungen_Fenster()
    : TFenster(QStringLiteral("Einstellungen"), 224, 232) {
    setObjectName(QStringLiteral("Einstellungen_Fenster"));
    KennwortChange_GroupBox = new QGroupBox(QStringLiteral("Kennwort ändern"), this);
    KennwortChange_GroupBox->setGeometry(16, 16, 193, 97);
    Kennwort_Label = new QLabel(QStringLiteral("Kennwort:"), KennwortChange_GroupBox);
    Plattform::Text_Platzieren(Kennwort_Label, 16, 32, 48, 13);
    Kennwort1_Edit = new QLineEdit(KennwortChange_GroupBox);
    Kennwort1_Edit->setGeometry(80, 24, 97, 21);
    Confirm_Label = new QLabel(QStringLiteral("Bestätigung:"), KennwortChange_GroupBox);
    Plattform::Text_Platzieren(Confirm_Label, 16, 64, 59, 13);
    Kennwort2_Edit = new QLineEdit(KennwortChange_GroupBox);
    Kennwort2_Edit->setGeometry(80, 56, 97, 21);
    // The limit of 20 matches the cut in OK_ButtonClick; change both together.
    Plattform::Kurztext_Feld_Einrichten(Kennwort1_Edit, 20, true);
    Plattform::Kurztext_Feld_Einrichten(Kennwort2_Edit, 20, true);
    // Filled with the current password: a new one typed must replace it, not extend it.
    Plattform::Text_Beim_Fokus_Auswaehlen(Kennwort1_Edit);
    Plattform::Text_Beim_Fokus_Auswaehlen(Kennwort2_Edit);
    // Named after their own labels: unnamed, both fields would take the group's title.
    Plattform::Beschriftung_Verbinden(Kennwort_Label, Kennwort1_Edit);
    Plattform::Beschriftung_Verbinden(Confirm_Label, Kennwort2_Edit);

    BackUp_CheckBox = new QCheckBox(QStringLiteral("&Sicherung beim Anmelden erstellen"), this);
    Plattform::Text_Platzieren(BackUp_CheckBox, 16, 128, 185, 17);
    // Only a starting state: FormActivate sets both boxes from Kopf.
    BackUp_CheckBox->setChecked(true);
    AutoSave_CheckBox = new QCheckBox(QStringLiteral("&Automatisch speichern"), this);
    Plattform::Text_Platzieren(AutoSave_CheckBox, 16, 160, 129, 17);
    AutoSave_CheckBox->setChecked(true);
    OK_Button = new QPushButton(QStringLiteral("OK"), this);
    OK_Button->setGeometry(56, 192, 75, 25);
    Cancel_Button = new QPushButton(QStringLiteral("Abbrechen"), this);
    Cancel_Button->setGeometry(136, 192, 75, 25);

    setTabOrder(Kennwort1_Edit, Kennwort2_Edit);
    setTabOrder(Kennwort2_Edit, BackUp_CheckBox);
    setTabOrder(BackUp_CheckBox, AutoSave_CheckBox);
    setTabOrder(AutoSave_CheckBox, OK_Button);
    setTabOrder(OK_Button, Cancel_Button);
    Standard_Knopf_Setzen(OK_Button);
    Abbrechen_Knopf_Setzen(Cancel_Button);
    connect(OK_Button, &QPushButton::clicked, this, &TEinstellungen_Fenster::OK_ButtonClick);
    // Cancel leaves Kopf alone, and the next activation overwrites whatever was typed.
    connect(Cancel_Button, &QPushButton::clicked, this, &QWidget::close);
}

void TEinstellungen_Fenster::FormActivate() {
    Kennwort1_Edit->setText(Plattform::Text_Nach_Unicode(Kopf.Kennwort));
    Kennwort2_Edit->setText(Plattform::Text_Nach_Unicode(Kopf.Kennwort));
    // Only the value 1 shows as ticked; any other shows as off, and OK then stores it as 0.
    BackUp_CheckBox->setChecked(Kopf.BackUp == 1);
    AutoSave_CheckBox->setChecked(Kopf.AutoSave == 1);
    // The window may take the focus only later, for the activation, which selects nothing.
    Kennwort1_Edit->selectAll();
    Kennwort1_Edit->setFocus();
}

void TEinstellungen_Fenster::OK_ButtonClick() {
    // Compared before Kopf is touched, so a mismatch needs no rollback.
    if (Kennwort1_Edit->text() != Kennwort2_Edit->text()) {
        Hinweis_Zeigen(QStringLiteral("Die Kennwörter sind nicht gleich!"));
        return;
    }
    Satz_Position = 0;
    // The whole header is kept, because the password and both options change below before anything
    // is written.
    const TBenutzerKopf vorher = Kopf;
    const TKurztext altes_kennwort = Kopf.Kennwort;
    // Cut after the conversion, so the 20 counts characters of the stored form.
    Kopf.Kennwort = Plattform::Text_Nach_1252(Kennwort1_Edit->text()).substr(0, 20);
    Kopf.BackUp = BackUp_CheckBox->isChecked() ? 1 : 0;
    Kopf.AutoSave = AutoSave_CheckBox->isChecked() ? 1 : 0;
    // The records go with the header in one rewrite, so that both always have one password.
    bool weiter = true;
    // If only a box changed, the passwords are equal, the records keep their key and weiter stays
    // true for the header. Otherwise the new password must already be in Kopf here, as only the
    // old one is passed along.
    if (Kopf.Kennwort != altes_kennwort) {
        Datensaetze_Umschluesseln(Aktueller_Benutzer, altes_kennwort);
        weiter = Fehler_Code == 0;
    }
    if (weiter)
        Kopf_Speichern(Aktueller_Benutzer, 1);
    // Held by another program, a failed disk or share: nothing changed, and the window stays
    // for another try.
    if (Fehler_Code != 0) {
        // The session goes on with the values it had before OK, while the fields keep what was
        // typed.
        Kopf = vorher;
        // The user asked for a save, so a failed read on the way is reported as a failed save.
        if (Fehler_Code == Code::Nicht_Gelesen)
            Fehler_Code = Code::Nicht_Gespeichert;
        Schreibfehler_Melden(Aktueller_Benutzer, Noch_Einmal);
        return;
    }
    close();
}
