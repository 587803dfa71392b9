#pragma once
// The notebook's search box: a small window beside the notebook. Enter and F3 find the next
// match, Shift+F3 the one before; at the text's end the search goes on at its start (backwards:
// at its end) and the status bar says so; Esc closes the box and the focus goes back into the
// text. It is modal, as the notebook's other boxes are: a window manager gives no focus to a
// window that the modal notebook stands above (openbox hands it back to the notebook).

#include "Fenster.h"
#include "Memo.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TSuchen_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    // `status` shows a text in the notebook's status bar.
    TSuchen_Fenster(QWidget* notizbuch, Plattform::TMemo* memo,
                    std::function<void(const QString&)> status);

    QLabel* Suchen_Label;
    QLineEdit* Suchen_Edit;
    QCheckBox* GrossKlein_CheckBox;
    QPushButton* Weitersuchen_Button;
    QPushButton* Zurueck_Button;

    // Ctrl+F: shows the box, or brings it up, with the focus on its text, which is selected.
    void Oeffnen();
    // The next match after the selection (rueckwaerts: the one before it), selected and
    // scrolled into view; with no text to search for, the box opens instead.
    void Weiter_Suchen(bool rueckwaerts);
    // Closes the box and forgets its text and case setting, with nothing left to undo, so that
    // the next user finds none of them.
    void Leeren();

protected:
    void keyPressEvent(QKeyEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    void hideEvent(QHideEvent* ereignis) override;

private:
    void Platzieren();

    QWidget* Notizbuch;
    Plattform::TMemo* Memo;
    std::function<void(const QString&)> Status;
    bool Wird_Geleert = false;
};
