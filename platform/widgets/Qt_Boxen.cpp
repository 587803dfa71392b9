#include "Qt_Boxen.h"

#include "Fenster.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <memory>

namespace Plattform {
namespace {

// Texts break lines with "\r"; boxes show plain text, so "<" and "&" stay themselves.
QString Anzeigetext(const QString& text) {
    QString ergebnis = text;
    ergebnis.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ergebnis.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return ergebnis;
}

// Room for a title in the window manager's title bar: its text, which the manager sets bold
// and somewhat larger than the program's font, the icon and the buttons beside it.
int Titel_Breite(const QString& titel) {
    QFont schrift = Programm_Schrift();
    schrift.setBold(true);
    schrift.setPixelSize(13);
    return QFontMetrics(schrift).horizontalAdvance(titel) + 140;
}

QMessageBox* Box_Bauen(QMessageBox::Icon symbol, TBox_Art art, const QString& text) {
    auto* box = new QMessageBox(symbol, Box_Titel(art), Anzeigetext(text), QMessageBox::NoButton,
                                QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowFlags(Dialog_Rahmen());
    return box;
}

void Melden(QMessageBox::Icon symbol, TBox_Art art, const QString& text) {
    std::unique_ptr<QMessageBox> box(Box_Bauen(symbol, art, text));
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->exec();
}

} // namespace

void TQt_Boxen::Fehler(const QString& text) {
    Melden(QMessageBox::Critical, TBox_Art::Fehler, text);
}

void TQt_Boxen::Hinweis(const QString& text) {
    Melden(QMessageBox::Information, TBox_Art::Hinweis, text);
}

namespace {
bool Fragen(const QString& text, bool ja_vorgabe) {
    std::unique_ptr<QMessageBox> box(Box_Bauen(QMessageBox::Question, TBox_Art::Frage, text));
    QPushButton* ja = box->addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* nein = box->addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box->setDefaultButton(ja_vorgabe ? ja : nein);
    box->setEscapeButton(nein);
    box->exec();
    return box->clickedButton() == ja;
}
} // namespace

bool TQt_Boxen::Frage(const QString& text) {
    return Fragen(text, true);
}

bool TQt_Boxen::Frage_Nein_Vorgabe(const QString& text) {
    return Fragen(text, false);
}

std::optional<QString> TQt_Boxen::Eingabe(const QString& titel, const QString& aufforderung,
                                          const QString& vorgabe) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(titel);
    dialog.setLabelText(Anzeigetext(aufforderung));
    dialog.setTextValue(vorgabe);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    dialog.setWindowFlags(Dialog_Rahmen());
    if (auto* feld = dialog.findChild<QLineEdit*>()) {
        feld->setMaxLength(255);
        feld->setValidator(new T1252_Pruefer(feld));
        feld->selectAll();
    }
    // Plain buttons, as in the other boxes.
    for (QPushButton* knopf : dialog.findChildren<QPushButton*>())
        knopf->setIcon(QIcon());
    // Wide enough that the window manager shows the whole title beside its buttons.
    dialog.adjustSize();
    dialog.setFixedSize(std::max(dialog.width(), Titel_Breite(titel)), dialog.height());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace Plattform
