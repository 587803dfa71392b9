#pragma once
// The about box: logo, name, version and the two contact links.

#include "Fenster.h"

#include <QLabel>

class QFrame;
class QPushButton;

// A label that acts as a link, drawn in the palette's link colour: a click, or Enter or Space
// once Tab has reached it, reports Geklickt; a screen reader finds it as a link it can press.
class TLink_Label : public QLabel {
    Q_OBJECT
public:
    TLink_Label(const QString& text, QWidget* eltern);
signals:
    void Geklickt();

protected:
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;
    void paintEvent(QPaintEvent* ereignis) override;
};

class TInfo_Fenster : public Plattform::TFenster {
    Q_OBJECT
public:
    TInfo_Fenster();

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Download_Label;
    TLink_Label* Homepage_Label;
    QLabel* Kontakt_Label;
    TLink_Label* Mail_Label;
    QLabel* Copyright;
    QPushButton* OKButton;

    void Mail_Homepage_LabelClick(QObject* sender);

protected:
    void FormActivate() override;
};

extern TInfo_Fenster* Info_Fenster;

// The program's logo: the letters QNB in blue on white, 71 x 34 pixels.
QPixmap Logo_Zeichnen();

// Hands the target to the desktop's default program; each text holds at most 79 characters.
void Verknuepfung_Oeffnen(const QString& ziel, const QString& parameter, const QString& ordner,
                          int anzeige);
