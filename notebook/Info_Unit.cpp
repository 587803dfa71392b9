#include "Info_Unit.h"

#include "Desktop.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

TInfo_Fenster* Info_Fenster = nullptr;

namespace {
constexpr int SW_SHOWNORMAL = 1;
constexpr qsizetype Puffer_Zeichen = 79;

QLabel* Beschriftung(QWidget* eltern, const QString& text, int x, int y, int b, int h) {
    auto* label = new QLabel(text, eltern);
    Plattform::Text_Platzieren(label, x, y, b, h);
    return label;
}

void Als_Link(QLabel* label) {
    QFont schrift = label->font();
    schrift.setBold(true);
    schrift.setUnderline(true);
    label->setFont(schrift);
    QPalette farben = label->palette();
    farben.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(farben);
    label->setCursor(Qt::PointingHandCursor);
}
} // namespace

void TLink_Label::mouseReleaseEvent(QMouseEvent* ereignis) {
    QLabel::mouseReleaseEvent(ereignis);
    if (ereignis->button() == Qt::LeftButton && rect().contains(ereignis->position().toPoint()))
        emit Geklickt();
}

QPixmap Logo_Zeichnen() {
    QPixmap logo(71, 34);
    logo.fill(Qt::white);
    QPainter maler(&logo);
    QFont schrift(QStringLiteral("Liberation Sans"));
    schrift.setBold(true);
    schrift.setPixelSize(28);
    maler.setFont(schrift);
    maler.setPen(Qt::blue);
    maler.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("QNB"));
    return logo;
}

TInfo_Fenster::TInfo_Fenster() : TFenster(QStringLiteral("Info über QNB"), 281, 222) {
    setObjectName(QStringLiteral("Info_Fenster"));
    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 265, 169);
    // Raised inside, lowered outside: an etched frame.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    ProgramIcon = Beschriftung(Panel1, {}, 8, 8, 64, 64);
    ProgramIcon->setPixmap(Logo_Zeichnen());
    ProgramIcon->setScaledContents(true);
    ProductName = Beschriftung(Panel1, QStringLiteral("QNB - Notatorium"), 88, 16, 165, 13);
    Version = Beschriftung(Panel1, QStringLiteral("Version 2.2"), 88, 40, 53, 13);
    Download_Label = Beschriftung(Panel1, QStringLiteral("Download:"), 8, 88, 51, 13);
    Homepage_Label = new TLink_Label(QStringLiteral("qnb.example.org"), Panel1);
    Homepage_Label->setGeometry(64, 88, 163, 13);
    Kontakt_Label = Beschriftung(Panel1, QStringLiteral("Kontakt:"), 8, 112, 40, 13);
    Mail_Label = new TLink_Label(QStringLiteral("kontakt@qnb.example.org"), Panel1);
    Mail_Label->setGeometry(64, 112, 186, 13);
    Copyright =
        Beschriftung(Panel1, QStringLiteral("Copyright © 2026 QNB-Projekt"), 8, 144, 194, 13);
    Als_Link(Homepage_Label);
    Als_Link(Mail_Label);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(103, 188, 75, 25);
    Standard_Knopf_Setzen(OKButton);
    Abbrechen_Knopf_Setzen(OKButton);
    connect(OKButton, &QPushButton::clicked, this, &QWidget::close);
    connect(Homepage_Label, &TLink_Label::Geklickt, this,
            [this] { Mail_Homepage_LabelClick(Homepage_Label); });
    connect(Mail_Label, &TLink_Label::Geklickt, this,
            [this] { Mail_Homepage_LabelClick(Mail_Label); });
}

void TInfo_Fenster::Mail_Homepage_LabelClick(QObject* sender) {
    auto* label = qobject_cast<QLabel*>(sender);
    if (!label)
        return;
    if (sender == Mail_Label)
        Verknuepfung_Oeffnen(QStringLiteral("mailto:") + label->text(), {}, {}, SW_SHOWNORMAL);
    if (sender == Homepage_Label)
        Verknuepfung_Oeffnen(QStringLiteral("http://") + label->text(), {}, {}, SW_SHOWNORMAL);
}

void Verknuepfung_Oeffnen(const QString& ziel, const QString&, const QString&, int) {
    Plattform::Verknuepfung_Uebergeben(ziel.left(Puffer_Zeichen));
}
