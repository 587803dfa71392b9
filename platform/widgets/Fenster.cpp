#include "Fenster.h"

#include "Anwendung.h"
#include "Zeichensatz.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

namespace Plattform {
namespace {
std::vector<TFenster*> Modale;
TFenster* Hauptfenster = nullptr;
} // namespace

QFont Programm_Schrift() {
    QFont schrift(QStringLiteral("Liberation Sans"));
    schrift.setStyleHint(QFont::SansSerif);
    schrift.setPixelSize(11);
    return schrift;
}

TFenster::TFenster(const QString& titel, int breite, int hoehe) {
    static const bool registriert = [] {
        Beim_Beenden(&TFenster::Modale_Fenster_Beenden);
        return true;
    }();
    (void)registriert;
    setWindowTitle(titel);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(breite, hoehe);
    setFont(Programm_Schrift());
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
    for (QPushButton* k : findChildren<QPushButton*>()) {
        k->setAutoDefault(false);
        k->setDefault(k == knopf);
    }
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
    QDialog::keyPressEvent(ereignis);
}

void TFenster::showEvent(QShowEvent* ereignis) {
    if (!ereignis->spontaneous()) {
        if (const QScreen* schirm = QGuiApplication::primaryScreen()) {
            QRect rahmen = frameGeometry();
            rahmen.moveCenter(schirm->availableGeometry().center());
            move(rahmen.topLeft());
        }
    }
    QDialog::showEvent(ereignis);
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

void Kurztext_Feld_Einrichten(QLineEdit* feld, int laenge, bool kennwort) {
    feld->setMaxLength(laenge);
    feld->setValidator(new T1252_Pruefer(feld));
    if (kennwort) {
        feld->setEchoMode(QLineEdit::Password);
        feld->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
}

} // namespace Plattform
