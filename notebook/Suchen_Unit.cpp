/*
 * Searches the notebook's text for the one line typed into a small box, selects the hit there and
 * reports the outcome through the Status callback. The buttons and F3 end in Weiter_Suchen, which
 * turns the typed text into a 1252 pattern and asks the memo for a position. The box keeps no
 * search position of its own: the memo's selection is the state, so moving the cursor moves the
 * start of the next search. Showing the box places it, and hiding it gives the focus back unless
 * Leeren does the hiding.
 */
#include "Suchen_Unit.h"

#include "Textsuche.h"
#include "Zeichensatz.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QValidator>
#include <algorithm>
#include <optional>

namespace {

// One line of 1252: the text holds nothing else, and a match never spans a line break.
class TZeile_Pruefer : public QValidator {
public:
    using QValidator::QValidator;
    // Answers Invalid and never Intermediate, so the line edit refuses a bad edit at once instead
    // of holding it. Weiter_Suchen can therefore convert the text to 1252 without a check of its
    // own.
    State validate(QString& text, int&) const override {
        for (const QChar z : text)
            if (z == QLatin1Char('\r') || z == QLatin1Char('\n') || z == QChar::LineSeparator ||
                z == QChar::ParagraphSeparator)
                return Invalid;
        return Plattform::Text_In_1252(text) ? Acceptable : Invalid;
    }
};

QPushButton* Knopf(QWidget* eltern, const QString& titel, int x) {
    auto* knopf = new QPushButton(titel, eltern);
    knopf->setGeometry(x, 64, 75, 25);
    return knopf;
}

} // namespace

TSuchen_Fenster::TSuchen_Fenster(QWidget* notizbuch, Plattform::TMemo* memo,
                                 std::function<void(const QString&)> status)
    : TFenster(QStringLiteral("Suchen"), 330, 97), Notizbuch(notizbuch), Memo(memo),
      Status(std::move(status)) {
    setObjectName(QStringLiteral("Suchen_Fenster"));
    // Above the notebook, and modal without a loop of its own: Oeffnen returns at once.
    setParent(notizbuch, windowFlags());
    setWindowModality(Qt::ApplicationModal);
    Suchen_Label = new QLabel(QStringLiteral("&Suchen:"), this);
    Plattform::Text_Platzieren(Suchen_Label, 8, 12, 44, 13);
    Suchen_Edit = new QLineEdit(this);
    Suchen_Edit->setGeometry(64, 8, 258, 21);
    Suchen_Edit->setMaxLength(255);
    Suchen_Edit->setValidator(new TZeile_Pruefer(Suchen_Edit));
    Plattform::Beschriftung_Verbinden(Suchen_Label, Suchen_Edit);
    GrossKlein_CheckBox = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung beachten"), this);
    Plattform::Text_Platzieren(GrossKlein_CheckBox, 8, 38, 200, 17);
    Weitersuchen_Button = Knopf(this, QStringLiteral("&Weitersuchen"), 166);
    Zurueck_Button = Knopf(this, QStringLiteral("&Zurück"), 247);
    setTabOrder(Suchen_Edit, GrossKlein_CheckBox);
    setTabOrder(GrossKlein_CheckBox, Weitersuchen_Button);
    setTabOrder(Weitersuchen_Button, Zurueck_Button);
    Standard_Knopf_Setzen(Weitersuchen_Button);
    connect(Weitersuchen_Button, &QPushButton::clicked, this, [this] { Weiter_Suchen(false); });
    connect(Zurueck_Button, &QPushButton::clicked, this, [this] { Weiter_Suchen(true); });
}

void TSuchen_Fenster::Oeffnen() {
    show();
    raise();
    activateWindow();
    Suchen_Edit->setFocus(Qt::ShortcutFocusReason);
    Suchen_Edit->selectAll();
}

void TSuchen_Fenster::Weiter_Suchen(bool rueckwaerts) {
    if (Suchen_Edit->text().isEmpty()) {
        Oeffnen();
        return;
    }
    const Plattform::TSuchmuster muster(Plattform::Text_Nach_1252(Suchen_Edit->text()),
                                        GrossKlein_CheckBox->isChecked());
    const QTextCursor jetzt = Memo->textCursor();
    // The count includes the closing paragraph separator that Qt always keeps, so an empty text
    // gives 0.
    const int ende = Memo->document()->characterCount() - 1;
    // A 1252 character is one byte here and one QChar in the document, so this length also counts
    // document positions; the selection of the hit below relies on that.
    const int laenge = static_cast<int>(muster.Laenge());
    // From the selection on to the text's end, then from the other end up to where the first
    // part began: every place is looked at once.
    std::optional<int> treffer;
    bool herum = false;
    if (!rueckwaerts) {
        const int ab = jetzt.selectionEnd();
        treffer = Memo->Text_Suchen(muster, ab, ende, false);
        if (!treffer) {
            // The range ends where a hit can still start before ab: with ab 10 and length 3 it
            // ends at 12, so the last hit fits at 9. If the selected hit is the sole one, it is
            // found again here and counts as wrapped.
            treffer = Memo->Text_Suchen(muster, 0, std::min(ende, ab + laenge - 1), false);
            herum = treffer.has_value();
        }
    } else {
        const int vor = jetzt.selectionStart();
        // A hit must start before the selection but may reach into it: with vor 10 and length 3
        // the range ends at 12, so the selected hit at 10 no longer fits.
        treffer = Memo->Text_Suchen(muster, 0, std::min(ende, vor + laenge - 1), true);
        if (!treffer) {
            treffer = Memo->Text_Suchen(muster, vor, ende, true);
            herum = treffer.has_value();
        }
    }
    if (!treffer) {
        Status(QStringLiteral("Nicht gefunden"));
        return;
    }
    QTextCursor auswahl(Memo->document());
    auswahl.setPosition(*treffer);
    auswahl.setPosition(*treffer + laenge, QTextCursor::KeepAnchor);
    Memo->setTextCursor(auswahl);
    Memo->ensureCursorVisible();
    Status(!herum        ? QStringLiteral("Bereit")
           : rueckwaerts ? QStringLiteral("Suche am Textende fortgesetzt")
                         : QStringLiteral("Suche am Textanfang fortgesetzt"));
}

void TSuchen_Fenster::Leeren() {
    // hide() delivers its event before it returns, so the flag needs to stand only around this
    // call. Without it hideEvent would set the status and pull the focus into the text.
    Wird_Geleert = true;
    hide();
    Wird_Geleert = false;
    // setText, unlike clear, leaves no undo step behind.
    Suchen_Edit->setText(QString());
    GrossKlein_CheckBox->setChecked(false);
}

void TSuchen_Fenster::keyPressEvent(QKeyEvent* ereignis) {
    const auto tasten = ereignis->modifiers() & ~Qt::KeypadModifier;
    if (ereignis->key() == Qt::Key_Escape && tasten == Qt::NoModifier) {
        close();
        ereignis->accept();
        return;
    }
    if (ereignis->key() == Qt::Key_F3 &&
        (tasten == Qt::NoModifier || tasten == Qt::ShiftModifier)) {
        Weiter_Suchen(tasten == Qt::ShiftModifier);
        ereignis->accept();
        return;
    }
    TFenster::keyPressEvent(ereignis);
}

void TSuchen_Fenster::showEvent(QShowEvent* ereignis) {
    TFenster::showEvent(ereignis);
    // A spontaneous show comes from the window system, as after minimizing; the box then stays
    // where the user moved it.
    if (!ereignis->spontaneous())
        Platzieren();
}

void TSuchen_Fenster::Platzieren() {
    // Beside the notebook, where it covers none of the text: right of it, left of it, below
    // or above it, as the screen has room; at the screen's top right corner otherwise.
    const QScreen* schirm = Notizbuch->screen();
    if (!schirm)
        return;
    const QRect platz = schirm->availableGeometry();
    const QRect nb = Notizbuch->frameGeometry();
    // The window manager frames this box as it frames the notebook, whose frame is known.
    const QRect innen = Notizbuch->geometry();
    const QMargins rahmen(innen.left() - nb.left(), innen.top() - nb.top(),
                          nb.right() - innen.right(), nb.bottom() - innen.bottom());
    const QSize aussen = size().grownBy(rahmen);
    // right() and bottom() of a QRect name the last pixel inside it: a notebook at 100 with width
    // 400 has right() 499, so the box starts at 500.
    const QPoint orte[] = {{nb.right() + 1, nb.top()},
                           {nb.left() - aussen.width(), nb.top()},
                           {nb.right() + 1 - aussen.width(), nb.bottom() + 1},
                           {nb.right() + 1 - aussen.width(), nb.top() - aussen.height()}};
    QPoint ort(platz.right() + 1 - aussen.width(), platz.top());
    for (const QPoint& o : orte) {
        if (platz.contains(QRect(o, aussen))) {
            ort = o;
            break;
        }
    }
    move(ort);
}

void TSuchen_Fenster::hideEvent(QHideEvent* ereignis) {
    TFenster::hideEvent(ereignis);
    // A spontaneous hide, such as minimizing, does not close the box, and a hidden notebook cannot
    // take the focus.
    if (ereignis->spontaneous() || Wird_Geleert || !Notizbuch->isVisible())
        return;
    Status(QStringLiteral("Bereit"));
    Notizbuch->activateWindow();
    Memo->setFocus(Qt::OtherFocusReason);
}
