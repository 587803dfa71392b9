#pragma once
// The notebook window, where a signed-in user reads, edits and saves the text.

#include "Fenster.h"
#include "Memo.h"

class QAction;
class QMenu;
class QPushButton;
class QStatusBar;
class TSuchen_Fenster;

class TQNB_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TQNB_Fenster();

    Plattform::TMemo* Daten_Memo;
    QPushButton* Verwaltung_Button;
    QPushButton* Speichern_Button;
    QPushButton* Einstellungen_Button;
    QPushButton* Info_Button;
    QPushButton* Abmelden_Button;
    QPushButton* Ende_Button;
    QStatusBar* StatusLeiste;
    // Ctrl+F opens it, F3 and Shift+F3 search on from the text too.
    TSuchen_Fenster* Suchen_Fenster;

    QMenu* PopupMenu;
    QAction* Ausschneiden1;
    QAction* Kopieren1;
    QAction* Einfgen1;
    QAction* Lschen1;
    QAction* N1;
    QAction* Allesmarkieren1;

    void ButtonClick(QObject* sender);
    // The save; false when it was refused (a line or the text too long, a file held elsewhere,
    // a failed disk or share, a sign-in taken over), after its box.
    bool Speichern_ButtonClick();
    void Daten_MemoKeyPress(QChar zeichen);
    void PopupMenuPopup();
    void PopupMenuClick(QAction* sender);

protected:
    void FormActivate() override;
    bool FormCloseQuery() override;
    void hideEvent(QHideEvent* ereignis) override;

private:
    // The constructor's steps after the controls: the edit menu with its shortcuts, the
    // signals of the text and the buttons, the search with its keys.
    void PopupMenu_Einrichten();
    void Signale_Verbinden();
    void Suchen_Einrichten();
    void Status_Setzen(const QString& text);
    // The focus back in the text, at the cursor it had, once a box or window of the notebook
    // has closed: the next key typed goes on with the text, not to the button that opened it.
    void Text_Fokussieren();
    // The save of Abmelden and Ende: true when the window may close, saved or, after the
    // question `trotzdem`, given up.
    bool Verlassen_Speichern(const QString& trotzdem);
    // Empties the clipboard when it still holds what this notebook put there, so that the
    // next person at the login finds none of the text.
    void Ablage_Vergessen();
    QString Abgelegt;
    void Kurzbefehl(QKeySequence::StandardKey befehl);
};

extern TQNB_Fenster* QNB_Fenster;
