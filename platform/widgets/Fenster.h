#pragma once
// The form every window of the program derives from: a dialog with a fixed client size, only
// the close box, centred on the screen, the program's font, Esc on its cancel button, every
// close through one close-query handler, and a modal showing that ends with the program.

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QValidator>
#include <functional>

class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Plattform {

// The program's font: a sans-serif of 11 pixels.
QFont Programm_Schrift();
// The logo, the icon of every window.
QIcon Programm_Symbol();
// A dialog border: title bar with the system menu and the close box only.
Qt::WindowFlags Dialog_Rahmen();

class TFenster : public QDialog {
    Q_OBJECT
public:
    TFenster(const QString& titel, int breite, int hoehe);

    // Shows the window modally and returns when it has closed; at once while the program ends.
    void Modal_Zeigen();
    // Asks the window to close once the running handler has returned; call it last in the
    // handler, after any box the handler shows.
    void Schliessen_Anfordern();

    // A hook for tests (set through tests/support/Fenster_Naehte.h): called after a modal
    // window has been shown and activated, inside its loop.
    static inline std::function<void(TFenster&)> Modal_Beobachter;
    // The window whose closing ends the program.
    static void Hauptfenster_Setzen(TFenster* fenster);
    static void Hauptfenster_Schliessen();
    // Closes every modal window without its close-query handler.
    static void Modale_Fenster_Beenden();

protected:
    virtual void FormActivate() {}
    // Returns CanClose.
    virtual bool FormCloseQuery() { return true; }

    void Standard_Knopf_Setzen(QPushButton* knopf);  // Enter presses it; nullptr: no default
    void Abbrechen_Knopf_Setzen(QPushButton* knopf); // Esc presses it

    void closeEvent(QCloseEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    bool nativeEvent(const QByteArray& art, void* nachricht, qintptr* ergebnis) override;
    void hideEvent(QHideEvent* ereignis) override;

public slots:
    void reject() override;

private:
    void Standard_Rolle_Zuruecksetzen();
    void Zentrieren();

    QPushButton* Standard_Knopf = nullptr;
    QPushButton* Abbrechen_Knopf = nullptr;
    QEventLoop* Schleife = nullptr;
};

// Accepts only text that code page 1252 can hold, so that typing or pasting anything else
// is refused instead of turning into "?".
class T1252_Pruefer : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& text, int& position) const override;
};

// Places a label or a check box; it grows when its text needs more room than the place given
// (another font than the windows were laid out for), so that no caption is cut.
void Text_Platzieren(QWidget* element, int x, int y, int breite, int hoehe);

// A single-line edit for names and passwords: at most `laenge` characters of 1252.
void Kurztext_Feld_Einrichten(QLineEdit* feld, int laenge, bool kennwort);

// Selects the field's whole text whenever it gets the focus by Tab, a click, an access key or
// the program, so that typing replaces it; a click into the focused field places the cursor.
void Text_Beim_Fokus_Auswaehlen(QLineEdit* feld);

// Ties a label to the control it names, for the keyboard and for a screen reader, which takes
// the label's text, without access key and colon, as the control's name.
void Beschriftung_Verbinden(QLabel* beschriftung, QWidget* element);

// What a screen reader says after the name of a list's entry; a change is announced.
void Eintrag_Beschreiben(QListWidget* liste, int zeile, const QString& beschreibung);

} // namespace Plattform
