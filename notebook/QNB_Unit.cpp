#include "QNB_Unit.h"

#include "Anwendung.h"
#include "Boxen.h"
#include "DateiStrg_Unit.h"
#include "Einstellungen_Unit.h"
#include "Info_Unit.h"
#include "Suchen_Unit.h"
#include "Verwaltung_Unit.h"
#include "Zeichensatz.h"

#include <QApplication>
#include <QClipboard>
#include <QHideEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <string_view>
#include <vector>

TQNB_Fenster* QNB_Fenster = nullptr;

namespace {
// Used both by the memo while editing and by the check before a save. The message in
// Speichern_ButtonClick spells out 255 in its text and has to change with it.
constexpr int Zeile_Max = 255;

QPushButton* Knopf(QWidget* eltern, const QString& titel, int x) {
    auto* knopf = new QPushButton(titel, eltern);
    knopf->setGeometry(x, 352, 75, 25);
    return knopf;
}
} // namespace

TQNB_Fenster::TQNB_Fenster() : TFenster(QStringLiteral("QNB"), 600, 400) {
    setObjectName(QStringLiteral("QNB_Fenster"));
    Daten_Memo = new Plattform::TMemo(this);
    // Known before the first load, so that the load already judges its paragraphs.
    Daten_Memo->Zeilen_Grenze_Setzen(Zeile_Max);
    Daten_Memo->setGeometry(0, 0, 601, 345);
    // No label names the text: a screen reader gets the name from here.
    Daten_Memo->setAccessibleName(QStringLiteral("Text"));
    Verwaltung_Button = Knopf(this, QStringLiteral("&Verwaltung"), 56);
    Speichern_Button = Knopf(this, QStringLiteral("&Speichern"), 152);
    Einstellungen_Button = Knopf(this, QStringLiteral("Einstellungen"), 248);
    Info_Button = Knopf(this, QStringLiteral("&Info"), 344);
    Abmelden_Button = Knopf(this, QStringLiteral("&Abmelden"), 440);
    Ende_Button = Knopf(this, QStringLiteral("&Ende"), 520);
    Verwaltung_Button->setVisible(false);
    StatusLeiste = new QStatusBar(this);
    StatusLeiste->setGeometry(0, 381, 600, 19);
    StatusLeiste->setSizeGripEnabled(false);

    setTabOrder(Daten_Memo, Verwaltung_Button);
    setTabOrder(Verwaltung_Button, Speichern_Button);
    setTabOrder(Speichern_Button, Einstellungen_Button);
    setTabOrder(Einstellungen_Button, Info_Button);
    setTabOrder(Info_Button, Abmelden_Button);
    setTabOrder(Abmelden_Button, Ende_Button);
    Standard_Knopf_Setzen(nullptr);
    Abbrechen_Knopf_Setzen(Ende_Button);

    PopupMenu_Einrichten();
    Signale_Verbinden();
    Suchen_Einrichten();
}

void TQNB_Fenster::PopupMenu_Einrichten() {
    PopupMenu = new QMenu(this);
    auto eintrag = [this](const QString& titel, const QKeySequence& taste) {
        QAction* aktion = PopupMenu->addAction(titel);
        aktion->setShortcut(taste);
        // The memo passes the shortcuts to Kurzbefehl; the menu only shows them.
        aktion->setShortcutContext(Qt::WidgetShortcut);
        connect(aktion, &QAction::triggered, this, [this, aktion] { PopupMenuClick(aktion); });
        return aktion;
    };
    Ausschneiden1 = eintrag(QStringLiteral("&Ausschneiden"), QKeySequence(QKeySequence::Cut));
    Kopieren1 = eintrag(QStringLiteral("&Kopieren"), QKeySequence(QKeySequence::Copy));
    Einfgen1 = eintrag(QStringLiteral("&Einfügen"), QKeySequence(QKeySequence::Paste));
    Lschen1 = eintrag(QStringLiteral("&Löschen"), QKeySequence());
    N1 = PopupMenu->addSeparator();
    Allesmarkieren1 =
        eintrag(QStringLiteral("Alles &markieren"), QKeySequence(QKeySequence::SelectAll));
}

void TQNB_Fenster::Signale_Verbinden() {
    connect(Daten_Memo, &QWidget::customContextMenuRequested, this, [this](const QPoint& punkt) {
        PopupMenuPopup();
        PopupMenu->exec(Daten_Memo->viewport()->mapToGlobal(punkt));
    });
    connect(Daten_Memo, &Plattform::TMemo::Kurzbefehl, this, &TQNB_Fenster::Kurzbefehl);
    connect(Daten_Memo, &Plattform::TMemo::Zeichen_Getippt, this,
            &TQNB_Fenster::Daten_MemoKeyPress);
    for (QPushButton* knopf :
         {Info_Button, Verwaltung_Button, Ende_Button, Abmelden_Button, Einstellungen_Button})
        connect(knopf, &QPushButton::clicked, this, [this, knopf] { ButtonClick(knopf); });
    connect(Speichern_Button, &QPushButton::clicked, this, [this] {
        Speichern_ButtonClick();
        Text_Fokussieren();
    });
    // Ctrl+S saves as the button does, also while automatic saving hides the button.
    auto* speichern = new QShortcut(QKeySequence(QKeySequence::Save), this);
    connect(speichern, &QShortcut::activated, this, [this] { Speichern_ButtonClick(); });
}

void TQNB_Fenster::Suchen_Einrichten() {
    Suchen_Fenster =
        new TSuchen_Fenster(this, Daten_Memo, [this](const QString& text) { Status_Setzen(text); });
    const auto taste = [this](const QKeySequence& folge, auto&& tun) {
        connect(new QShortcut(folge, this), &QShortcut::activated, this, tun);
    };
    taste(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { Suchen_Fenster->Oeffnen(); });
    taste(QKeySequence(Qt::Key_F3), [this] { Suchen_Fenster->Weiter_Suchen(false); });
    taste(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { Suchen_Fenster->Weiter_Suchen(true); });
}

void TQNB_Fenster::Text_Fokussieren() {
    if (!isVisible() || Plattform::Wird_Beendet())
        return;
    activateWindow();
    Daten_Memo->setFocus(Qt::OtherFocusReason);
}

void TQNB_Fenster::hideEvent(QHideEvent* ereignis) {
    TFenster::hideEvent(ereignis);
    // Minimized, the window keeps its search; closed, the next user finds none of it.
    if (!ereignis->spontaneous())
        Suchen_Fenster->Leeren();
}

void TQNB_Fenster::Status_Setzen(const QString& text) {
    StatusLeiste->showMessage(text);
}

void TQNB_Fenster::FormActivate() {
    Suchen_Fenster->Leeren();
    Daten_Memo->clear();
    Status_Setzen(QStringLiteral("Ladevorgang..."));
    setWindowTitle(QStringLiteral("QNB - ") + Plattform::Text_Nach_Unicode(Aktueller_Benutzer));
    Abmeldung = false;
    // The whole text from one reading of the file, handed to the memo, which keeps no copy.
    TKurztext text;
    Datensaetze_Lesen(Aktueller_Benutzer, text);
    if (Fehler_Code != 0) {
        // Without its text the window would save an empty one over it: the user is signed out
        // again, and the file stays as it is.
        Status_Setzen(QStringLiteral("Bereit"));
        Lesefehler_Melden(Aktueller_Benutzer);
        Abmeldung = true;
        hide();
        return;
    }
    Daten_Memo->Text_1252_Setzen(std::move(text));
    Verwaltung_Button->setVisible(Ist_Administrator(Aktueller_Benutzer));
    Speichern_Button->setVisible(Kopf.AutoSave != 1);
    Daten_Memo->setFocus();
    Status_Setzen(QStringLiteral("Bereit"));
}

bool TQNB_Fenster::Speichern_ButtonClick() {
    // A save refused before (a file held elsewhere) leaves its code: this one starts afresh.
    Fehler_Code = 0;
    Status_Setzen(QStringLiteral("Benutzerdaten werden gespeichert..."));
    long zeile = 0;
    const std::vector<std::string_view>* const teile =
        Daten_Memo->Teile_1252_Wenn_Zeilen_Passen(Zeile_Max, zeile);
    if (!teile) {
        Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(QStringLiteral("Der eingegebene Text in Zeile ") + QString::number(zeile) +
                       QStringLiteral(" ist zu lang!\rJede Zeile darf maximal 255 Zeichen "
                                      "enthalten!\r\rDie Daten wurden nicht gespeichert!"));
        // The window numbers no lines: the line is shown, selected, for the user to find.
        Daten_Memo->Zeile_Markieren(zeile);
        return false;
    }
    long long laenge = 0;
    for (const std::string_view teil : *teile)
        laenge += static_cast<long long>(teil.size());
    // A file the program could not read back is never written.
    if (laenge > Text_Max) {
        Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(QStringLiteral("Der eingegebene Text ist zu lang!\rDer Text darf "
                                      "höchstens ") +
                       QLocale(QLocale::German).toString(Text_Max) +
                       QStringLiteral(" Zeichen enthalten!\r\rDie Daten wurden nicht "
                                      "gespeichert!"));
        return false;
    }
    Datensaetze_Schreiben(Aktueller_Benutzer, *teile);
    if (Fehler_Code == 0)
        Kopf_Speichern(Aktueller_Benutzer, 1);
    Status_Setzen(QStringLiteral("Bereit"));
    // Held by another program, a failed disk or share, a sign-in taken over: nothing was
    // written, and the text stays in the window, for the next save or to be copied out.
    return !Schreibfehler_Melden(Aktueller_Benutzer, Nicht_Gespeichert);
}

bool TQNB_Fenster::Verlassen_Speichern(const QString& trotzdem) {
    if (Speichern_ButtonClick())
        return true;
    // A sign-in that another program took over is that program's now: this one leaves, after
    // the box, with nothing saved. Any other refusal asks, so that a share gone for good never
    // keeps the user in the window, and No keeps the text. (A refused save leaves its code.)
    if (Fehler_Code == Code::Uebernommen)
        return true;
    return Plattform::Frage_Stellen_Nein_Vorgabe(Nicht_Gespeichert + QStringLiteral("\r") +
                                                 trotzdem);
}

// With automatic saving on, each Enter saves. Whatever is typed after the last Enter waits for the
// next save, at the latest the one on signing off or quitting.
void TQNB_Fenster::Daten_MemoKeyPress(QChar zeichen) {
    if (Kopf.AutoSave == 1 && zeichen == QLatin1Char('\r'))
        Speichern_ButtonClick();
}

void TQNB_Fenster::ButtonClick(QObject* sender) {
    if (sender == Info_Button)
        Info_Fenster->Modal_Zeigen();
    if (sender == Verwaltung_Button)
        Verwaltung_Fenster->Modal_Zeigen();
    bool schliessen = sender == Ende_Button;
    if (sender == Abmelden_Button) {
        // A refused save keeps the window open, so that no edit is lost.
        if (Plattform::Frage_Stellen(QStringLiteral("Möchten Sie sich wirklich abmelden?")) &&
            Verlassen_Speichern(QStringLiteral("Möchten Sie sich trotzdem abmelden?"))) {
            Abmeldung = true;
            schliessen = true;
            Ablage_Vergessen();
        }
    }
    if (sender == Einstellungen_Button)
        Einstellungen_Fenster->Modal_Zeigen();
    Speichern_Button->setVisible(Kopf.AutoSave != 1);
    // Asked last, so that the close-query handler runs after this handler.
    if (schliessen)
        Schliessen_Anfordern();
    else
        Text_Fokussieren();
}

bool TQNB_Fenster::FormCloseQuery() {
    if (Abmeldung)
        return true;
    if (!Plattform::Frage_Stellen(QStringLiteral("Möchten Sie das QNB wirklich beenden?")) ||
        !Verlassen_Speichern(QStringLiteral("Möchten Sie das QNB trotzdem beenden?"))) {
        Text_Fokussieren();
        return false;
    }
    Ablage_Vergessen();
    Hauptfenster_Schliessen();
    return true;
}

void TQNB_Fenster::Ablage_Vergessen() {
    QClipboard* ablage = QApplication::clipboard();
    // Text that the user has copied elsewhere since then differs from Abgelegt and stays. The test
    // for empty matters because a clipboard holding only a picture also returns an empty text and
    // would be cleared as a match.
    if (!Abgelegt.isEmpty() && ablage->text() == Abgelegt)
        ablage->clear();
    // The selection of an X11 desktop holds the marked text of whichever program owns it.
    if (ablage->supportsSelection() && ablage->ownsSelection())
        ablage->clear(QClipboard::Selection);
    Abgelegt.clear();
}

void TQNB_Fenster::PopupMenuPopup() {
    const QTextCursor auswahl = Daten_Memo->textCursor();
    const bool markiert = auswahl.hasSelection();
    Ausschneiden1->setEnabled(markiert);
    Kopieren1->setEnabled(markiert);
    // The clipboard may offer no data object at all, hence the test for null.
    const QMimeData* ablage = QApplication::clipboard()->mimeData();
    Einfgen1->setEnabled(ablage && ablage->hasText());
    Lschen1->setEnabled(markiert);
    // The document counts one closing paragraph mark that cannot be selected. For "abc" the count
    // is 4, so a selection of 3 is already everything and the entry is off; in an empty text 0
    // equals 1 - 1, and it is off as well.
    Allesmarkieren1->setEnabled(auswahl.selectionEnd() - auswahl.selectionStart() !=
                                Daten_Memo->document()->characterCount() - 1);
}

void TQNB_Fenster::PopupMenuClick(QAction* sender) {
    if (sender == Ausschneiden1 || sender == Kopieren1) {
        if (sender == Ausschneiden1)
            Daten_Memo->cut();
        else
            Daten_Memo->copy();
        // Read back from the clipboard, not from the selection, whose line breaks are coded
        // differently, so that the comparison in Ablage_Vergessen can match.
        Abgelegt = QApplication::clipboard()->text();
    } else if (sender == Einfgen1)
        Daten_Memo->paste();
    else if (sender == Lschen1)
        Daten_Memo->textCursor().removeSelectedText();
    else if (sender == Allesmarkieren1)
        Daten_Memo->selectAll();
}

// The entries are judged afresh, since the menu may not have been open since the selection
// changed. Ctrl+C with nothing marked therefore finds its entry disabled and leaves the clipboard
// and Abgelegt as they are. Any key other than cut, copy or paste is taken as Select All.
void TQNB_Fenster::Kurzbefehl(QKeySequence::StandardKey befehl) {
    PopupMenuPopup();
    QAction* aktion = befehl == QKeySequence::Cut     ? Ausschneiden1
                      : befehl == QKeySequence::Copy  ? Kopieren1
                      : befehl == QKeySequence::Paste ? Einfgen1
                                                      : Allesmarkieren1;
    if (aktion->isEnabled())
        PopupMenuClick(aktion);
}
