#include "Info_Unit.h"

#include "Desktop.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>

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
    // The palette's link colour, which a dark palette makes light: a fixed blue would hardly
    // show on it.
    label->setForegroundRole(QPalette::Link);
    label->setCursor(Qt::PointingHandCursor);
}

// A link label as a screen reader sees it: a link named by its address, which it can press.
// Qt's own view of a label is static text, named by the label it is the buddy of.
class TLink_Zugang : public QAccessibleWidget {
public:
    explicit TLink_Zugang(TLink_Label* link) : QAccessibleWidget(link, QAccessible::Link) {}

    // The label's text serves as the name only while no accessible name is set; a name set
    // explicitly wins, and the other kinds of text come from the base class.
    QString text(QAccessible::Text art) const override {
        if (art == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Link()->text();
        return QAccessibleWidget::text(art);
    }
    QAccessible::State state() const override {
        QAccessible::State zustand = QAccessibleWidget::state();
        zustand.linked = true;
        return zustand;
    }
    // Each name added here needs its branch in doAction. The actions of the base class, such as
    // taking the focus, stay available behind it.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& aktion) override {
        if (aktion == pressAction())
            emit Link()->Geklickt();
        else
            QAccessibleWidget::doAction(aktion);
    }

private:
    // The cast needs no check, since the constructor accepts nothing but a TLink_Label.
    TLink_Label* Link() const { return static_cast<TLink_Label*>(widget()); }
};

// Qt asks with the object's class name and then with those of its base classes, so the name is
// compared too: a link label matches as TLink_Label and not again as QLabel. Null leaves the
// object to the other factories. Qt keeps the interface returned and deletes it itself.
QAccessibleInterface* Link_Zugang_Erzeugen(const QString& klasse, QObject* objekt) {
    auto* link = qobject_cast<TLink_Label*>(objekt);
    if (!link || klasse != QLatin1String(TLink_Label::staticMetaObject.className()))
        return nullptr;
    return new TLink_Zugang(link);
}
} // namespace

TLink_Label::TLink_Label(const QString& text, QWidget* eltern) : QLabel(text, eltern) {
    // The initialiser of a static local runs once, so the factory is installed with the first
    // label and later labels skip it.
    static const bool registriert = [] {
        QAccessible::installFactory(&Link_Zugang_Erzeugen);
        return true;
    }();
    (void)registriert;
    // Tab reaches it; a click opens it without taking the focus, as before.
    setFocusPolicy(Qt::TabFocus);
}

// Released outside the label, the click does not count, so a press can be taken back by dragging
// away, as on a button.
void TLink_Label::mouseReleaseEvent(QMouseEvent* ereignis) {
    QLabel::mouseReleaseEvent(ereignis);
    if (ereignis->button() == Qt::LeftButton && rect().contains(ereignis->position().toPoint()))
        emit Geklickt();
}

void TLink_Label::keyPressEvent(QKeyEvent* ereignis) {
    const int taste = ereignis->key();
    const bool oeffnen =
        taste == Qt::Key_Return || taste == Qt::Key_Enter || taste == Qt::Key_Space;
    // Enter on the number pad arrives with KeypadModifier, which is masked out so that it counts
    // as a plain key. With Ctrl, Shift or Alt held, the key goes to QLabel instead.
    if (!oeffnen || (ereignis->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QLabel::keyPressEvent(ereignis);
        return;
    }
    // Taken here, so that Enter does not press the default button; a held key opens once.
    ereignis->accept();
    if (!ereignis->isAutoRepeat())
        emit Geklickt();
}

void TLink_Label::paintEvent(QPaintEvent* ereignis) {
    QLabel::paintEvent(ereignis);
    if (!hasFocus())
        return;
    // The focus frame around the address, as a button draws it around its caption.
    QStyleOptionFocusRect rahmen;
    rahmen.initFrom(this);
    // The frame follows the space the text takes up, not the whole label. Cutting it with rect()
    // keeps its lines inside the area the widget can paint when the text is wider than the label.
    rahmen.rect =
        style()->itemTextRect(fontMetrics(), contentsRect(), alignment(), isEnabled(), text()) &
        rect();
    rahmen.backgroundColor = palette().color(backgroundRole());
    QPainter maler(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &rahmen, &maler, this);
}

// Needs the application object, as pixmaps and fonts do.
QPixmap Logo_Zeichnen() {
    QPixmap logo(71, 34);
    // A new pixmap has undefined content, so the fill has to come before the drawing.
    logo.fill(Qt::white);
    QPainter maler(&logo);
    QFont schrift(QStringLiteral("Liberation Sans"));
    schrift.setBold(true);
    // Set in pixels, not points, so that the letters fit the height of 34 at any screen
    // resolution.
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
    // A screen reader reads each link with the label before it.
    Download_Label->setBuddy(Homepage_Label);
    Kontakt_Label->setBuddy(Mail_Label);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(103, 188, 75, 25);
    Standard_Knopf_Setzen(OKButton);
    Abbrechen_Knopf_Setzen(OKButton);
    setTabOrder(OKButton, Homepage_Label);
    setTabOrder(Homepage_Label, Mail_Label);
    connect(OKButton, &QPushButton::clicked, this, &QWidget::close);
    // Each connection names its own label, because the shared handler tells the links apart by the
    // sender.
    connect(Homepage_Label, &TLink_Label::Geklickt, this,
            [this] { Mail_Homepage_LabelClick(Homepage_Label); });
    connect(Mail_Label, &TLink_Label::Geklickt, this,
            [this] { Mail_Homepage_LabelClick(Mail_Label); });
}

void TInfo_Fenster::FormActivate() {
    // Enter closes the box at every showing, wherever Tab left the focus the last time.
    OKButton->setFocus();
}

// The visible text is also the address, so changing a caption changes the target. A sender that is
// neither of the two links opens nothing.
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
