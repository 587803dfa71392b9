#include "Fenster.h"

#include "Anwendung.h"
#include "Zeichensatz.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFocusEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <memory>
#include <vector>

namespace Plattform {
namespace {
std::vector<TFenster*> Modale;
TFenster* Hauptfenster = nullptr;

// The window manager's frame around a window, as far as one visible window shows it: unknown
// (empty) before the first window is on the screen, and offscreen.
QMargins Rahmen_Ermitteln(const QWidget* fenster) {
    auto rahmen = [](const QWidget* w) {
        const QRect aussen = w->frameGeometry();
        const QRect innen = w->geometry();
        return QMargins(innen.left() - aussen.left(), innen.top() - aussen.top(),
                        aussen.right() - innen.right(), aussen.bottom() - innen.bottom());
    };
    if (!rahmen(fenster).isNull())
        return rahmen(fenster);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != fenster && w->isVisible() && !rahmen(w).isNull())
            return rahmen(w);
    return {};
}

// A modal window minimized by the window manager comes back, with every box above it.
void Modale_Zurueckholen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal() && w->isMinimized())
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (QWidget* oben = QApplication::activeModalWidget()) {
        oben->raise();
        oben->activateWindow();
    }
}
} // namespace

QIcon Programm_Symbol() {
    // A picture drawn for each size: a window manager that scales one down blurs the lines.
    QIcon symbol;
    const QString datei = QStringLiteral(":/qnb/icons/hicolor/%1x%1/apps/org.example.qnb.png");
    for (const int groesse : {16, 22, 24, 32, 48, 64, 128})
        symbol.addFile(datei.arg(groesse), QSize(groesse, groesse));
    return symbol;
}

Qt::WindowFlags Dialog_Rahmen() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

QFont Programm_Schrift() {
    QFont schrift(QStringLiteral("Liberation Sans"));
    schrift.setStyleHint(QFont::SansSerif);
    schrift.setPixelSize(11);
    return schrift;
}

TFenster::TFenster(const QString& titel, int breite, int hoehe) {
    static const bool registriert = [] {
        Beim_Beenden(&TFenster::Modale_Fenster_Beenden);
        // The status says what the program waits for before it waits.
        Vor_Dem_Warten([] {
            for (QWidget* fenster : QApplication::topLevelWidgets())
                if (fenster->isVisible())
                    for (QStatusBar* leiste : fenster->findChildren<QStatusBar*>())
                        leiste->repaint();
        });
        // Every window and box shows the logo, the boxes through the application.
        QApplication::setWindowIcon(Programm_Symbol());
        return true;
    }();
    (void)registriert;
    setWindowTitle(titel);
    setWindowFlags(Dialog_Rahmen());
    setWindowIcon(Programm_Symbol());
    setFixedSize(breite, hoehe);
    setFont(Programm_Schrift());
    // A button that loses the focus hands the default role back to the window's default
    // button, or to none; Qt would keep it on the first button that had the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* jetzt) {
        if (jetzt && jetzt->window() == this && !qobject_cast<QPushButton*>(jetzt))
            Standard_Rolle_Zuruecksetzen();
    });
}

void TFenster::Modal_Zeigen() {
    if (Wird_Beendet())
        return;
    setWindowModality(Qt::ApplicationModal);
    show();
    Modale.push_back(this);
    FormActivate();
    if (isVisible() && !Wird_Beendet()) {
        if (Modal_Beobachter)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (Modal_Beobachter && isVisible())
                        Modal_Beobachter(*this);
                },
                Qt::QueuedConnection);
        QEventLoop schleife;
        Schleife = &schleife;
        schleife.exec(QEventLoop::DialogExec);
        Schleife = nullptr;
    }
    Modale.erase(std::remove(Modale.begin(), Modale.end(), this), Modale.end());
    hide();
}

void TFenster::Schliessen_Anfordern() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFenster::Hauptfenster_Setzen(TFenster* fenster) {
    Hauptfenster = fenster;
}

void TFenster::Hauptfenster_Schliessen() {
    if (Hauptfenster)
        Hauptfenster->close();
}

void TFenster::Modale_Fenster_Beenden() {
    const auto offen = Modale;
    for (TFenster* fenster : offen)
        fenster->hide();
}

void TFenster::Standard_Knopf_Setzen(QPushButton* knopf) {
    Standard_Knopf = knopf;
    // Enter presses the focused button: it is the default while it has the focus.
    for (QPushButton* k : findChildren<QPushButton*>())
        k->setAutoDefault(true);
    Standard_Rolle_Zuruecksetzen();
}

void TFenster::Standard_Rolle_Zuruecksetzen() {
    for (QPushButton* k : findChildren<QPushButton*>())
        if (k != Standard_Knopf)
            k->setDefault(false);
    if (Standard_Knopf)
        Standard_Knopf->setDefault(true);
}

void TFenster::Abbrechen_Knopf_Setzen(QPushButton* knopf) {
    Abbrechen_Knopf = knopf;
}

void TFenster::closeEvent(QCloseEvent* ereignis) {
    // While the program ends, windows close without their questions.
    if (Wird_Beendet() || FormCloseQuery()) {
        ereignis->accept();
        if (this == Hauptfenster)
            Beenden_Anfordern();
    } else {
        ereignis->ignore();
    }
}

void TFenster::keyPressEvent(QKeyEvent* ereignis) {
    if (ereignis->key() == Qt::Key_Escape && ereignis->modifiers() == Qt::NoModifier) {
        if (Abbrechen_Knopf && Abbrechen_Knopf->isEnabled())
            Abbrechen_Knopf->click();
        ereignis->accept();
        return;
    }
    // Enter that no control took (a focused button takes it itself) presses the default
    // button, and nothing where the window has none.
    const bool enter = ereignis->key() == Qt::Key_Return || ereignis->key() == Qt::Key_Enter;
    const auto tasten = ereignis->modifiers() & ~Qt::KeypadModifier;
    if (enter && tasten == Qt::NoModifier) {
        if (Standard_Knopf && Standard_Knopf->isVisible() && Standard_Knopf->isEnabled())
            Standard_Knopf->click();
        ereignis->accept();
        return;
    }
    QDialog::keyPressEvent(ereignis);
}

void TFenster::showEvent(QShowEvent* ereignis) {
    if (!ereignis->spontaneous())
        Zentrieren();
    QDialog::showEvent(ereignis);
}

void TFenster::Zentrieren() {
    const QScreen* schirm = QGuiApplication::primaryScreen();
    if (!schirm)
        return;
    // The window with its frame in the middle of the screen. The client area is placed, not
    // the frame, so that every showing lands at the same place, known frame or not.
    const QMargins rahmen = Rahmen_Ermitteln(this);
    QRect aussen(QPoint(), size().grownBy(rahmen));
    aussen.moveCenter(schirm->availableGeometry().center());
    setGeometry(QRect(aussen.topLeft() + QPoint(rahmen.left(), rahmen.top()), size()));
}

bool TFenster::nativeEvent(const QByteArray& art, void* nachricht, qintptr* ergebnis) {
    // A window under a modal one gets no input, and Qt does not even tell it that the user
    // activated or clicked it. A modal window that was minimized must come back then, or
    // nothing on the screen could bring it: so the X events themselves are read here.
    constexpr uint8_t Knopf_Gedrueckt = 4; // ButtonPress
    constexpr uint8_t Fokus_Erhalten = 9;  // FocusIn
    if (art == "xcb_generic_event_t" && !Modale.empty() && Modale.back() != this) {
        const uint8_t typ = static_cast<const uint8_t*>(nachricht)[0] & 0x7f;
        if (typ == Knopf_Gedrueckt || typ == Fokus_Erhalten)
            QMetaObject::invokeMethod(this, &Modale_Zurueckholen, Qt::QueuedConnection);
    }
    return QDialog::nativeEvent(art, nachricht, ergebnis);
}

void TFenster::hideEvent(QHideEvent* ereignis) {
    QDialog::hideEvent(ereignis);
    // Minimizing hides the window too, spontaneously: that ends no showing.
    if (Schleife && !ereignis->spontaneous())
        Schleife->quit();
}

void TFenster::reject() {
    close();
}

QValidator::State T1252_Pruefer::validate(QString& text, int&) const {
    return Text_In_1252(text) ? Acceptable : Invalid;
}

void Text_Platzieren(QWidget* element, int x, int y, int breite, int hoehe) {
    element->setGeometry(x, y, std::max(breite, element->sizeHint().width()), hoehe);
}

namespace {
// Qt hands a screen reader every character typed into a password field, and every text set
// into it, in its events of changed text (the field's text itself it keeps back). They go on
// with what the field shows instead: one password character for each.
void Zugangsereignis_Melden(QAccessibleEvent* ereignis) {
    const auto* feld = qobject_cast<const QLineEdit*>(ereignis->object());
    std::unique_ptr<QAccessibleEvent> gezeigt;
    if (feld && feld->echoMode() != QLineEdit::Normal) {
        const auto maske = [feld](const QString& text) {
            if (feld->echoMode() == QLineEdit::NoEcho)
                return QString();
            const QChar zeichen(
                feld->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, feld));
            return QString(text.size(), zeichen);
        };
        auto* objekt = ereignis->object();
        switch (ereignis->type()) {
        case QAccessible::TextInserted: {
            const auto* e = static_cast<const QAccessibleTextInsertEvent*>(ereignis);
            gezeigt = std::make_unique<QAccessibleTextInsertEvent>(objekt, e->changePosition(),
                                                                   maske(e->textInserted()));
            break;
        }
        case QAccessible::TextRemoved: {
            const auto* e = static_cast<const QAccessibleTextRemoveEvent*>(ereignis);
            gezeigt = std::make_unique<QAccessibleTextRemoveEvent>(objekt, e->changePosition(),
                                                                   maske(e->textRemoved()));
            break;
        }
        case QAccessible::TextUpdated: {
            const auto* e = static_cast<const QAccessibleTextUpdateEvent*>(ereignis);
            gezeigt = std::make_unique<QAccessibleTextUpdateEvent>(
                objekt, e->changePosition(), maske(e->textRemoved()), maske(e->textInserted()));
            break;
        }
        default:
            break;
        }
    }
    // Handed on as if no handler were installed: to the platform's screen reader bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(gezeigt ? gezeigt.get() : ereignis);
    QAccessible::installUpdateHandler(&Zugangsereignis_Melden);
}
} // namespace

void Kurztext_Feld_Einrichten(QLineEdit* feld, int laenge, bool kennwort) {
    feld->setMaxLength(laenge);
    feld->setValidator(new T1252_Pruefer(feld));
    if (kennwort) {
        static const bool gefiltert = [] {
            QAccessible::installUpdateHandler(&Zugangsereignis_Melden);
            return true;
        }();
        (void)gefiltert;
        feld->setEchoMode(QLineEdit::Password);
        feld->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
}

namespace {
class TGanz_Auswaehlen : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        // A field being destroyed is no line edit any more when it loses the focus.
        auto* feld = qobject_cast<QLineEdit*>(objekt);
        if (!feld)
            return false;
        if (ereignis->type() == QEvent::FocusIn) {
            const Qt::FocusReason grund = static_cast<QFocusEvent*>(ereignis)->reason();
            // Back in the window after a box or another program: the field stays as it was.
            if (grund == Qt::ActiveWindowFocusReason || grund == Qt::PopupFocusReason)
                return false;
            // The press that follows places the cursor: the release selects, unless the
            // mouse selected a part itself.
            Per_Maus = grund == Qt::MouseFocusReason;
            if (!Per_Maus)
                feld->selectAll();
        } else if (ereignis->type() == QEvent::MouseButtonRelease && Per_Maus) {
            Per_Maus = false;
            if (!feld->hasSelectedText())
                feld->selectAll();
        } else if (ereignis->type() == QEvent::FocusOut) {
            Per_Maus = false;
        }
        return false;
    }

private:
    bool Per_Maus = false;
};
} // namespace

void Text_Beim_Fokus_Auswaehlen(QLineEdit* feld) {
    feld->installEventFilter(new TGanz_Auswaehlen(feld));
}

void Beschriftung_Verbinden(QLabel* beschriftung, QWidget* element) {
    beschriftung->setBuddy(element);
    const QString text = beschriftung->text();
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&x" marks the access key, "&&" stands for "&".
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        name += text[i];
    }
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    element->setAccessibleName(name);
}

void Eintrag_Beschreiben(QListWidget* liste, int zeile, const QString& beschreibung) {
    QListWidgetItem* eintrag = liste->item(zeile);
    if (!eintrag || eintrag->data(Qt::AccessibleDescriptionRole).toString() == beschreibung)
        return;
    eintrag->setData(Qt::AccessibleDescriptionRole, beschreibung);
    // Qt tells a screen reader of no change of an entry's data.
    QAccessibleEvent ereignis(liste, QAccessible::DescriptionChanged);
    ereignis.setChild(zeile);
    QAccessible::updateAccessibility(&ereignis);
}

} // namespace Plattform
