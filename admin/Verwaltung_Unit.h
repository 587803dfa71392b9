#pragma once
// The administration window: every user file with its status, and the user operations.

#include "DateiStrg_Unit.h"
#include "Fenster.h"

#include <QCollator>

class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;

class TVerwaltung_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TVerwaltung_Fenster();

    QLabel* Benutzer_Label;
    QListWidget* BenutzerListe_ListBox;
    QLabel* Status_Label;
    QLabel* BenutzerStatus_Label;
    QPushButton* Aktivieren_Button;
    QPushButton* Deaktivieren_Button;
    QPushButton* Neu_Button;
    QPushButton* Clear_Button;
    QPushButton* Umbenennen_Button;
    QPushButton* Back_Button;
    QStatusBar* StatusLeiste;

    void BenutzerListe_ListBoxClick();
    void ButtonClick(QObject* sender);
    void Status_Zeigen(TKurztext name);

    // List helpers: the entries are 1252 names kept in order without regard to letter case.
    int Eintrag_Einfuegen(const TKurztext& name);
    TKurztext Eintrag(int position) const;
    int Position_Von(const TKurztext& name) const;
    // Selects without running the click handler, which answers only to the user.
    void Auswaehlen(int position);
    void Status_Setzen(const QString& text);

protected:
    void FormActivate() override;
    bool FormCloseQuery() override;

private:
    // The steps of ButtonClick: "Neu erstellen", and the three buttons that change the selected
    // user, whose lock the handler holds.
    void Benutzer_Erstellen();
    void Benutzer_Aendern(QObject* sender, int position);
    void Status_Speichern(const TKurztext& name, uint8_t status, const QString& getan);
    void Benutzer_Umbenennen(const TKurztext& name, int position);

    QCollator Ordnung;
};

extern TVerwaltung_Fenster* Verwaltung_Fenster;

void Ersten_Benutzer_Zeigen();
// Asks whether to delete the user at the list position and does so on Yes.
void Benutzer_Loeschen(const QString& grund, int position);
// Asks for a user name (empty: a new user; else a new name for that user) and tests it;
// `name` holds the accepted name afterwards, or is unchanged.
void Benutzername_Eingeben(TKurztext& name);
void Benutzer_Speichern();
