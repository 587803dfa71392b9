#include "Verwaltung_Unit.h"

#include "Anwendung.h"
#include "Boxen.h"
#include "Dateisystem.h"
#include "Sperre.h"
#include "Zeichensatz.h"

#include <QCollator>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>

TVerwaltung_Fenster* Verwaltung_Fenster = nullptr;

namespace {

const QString Leer = QStringLiteral("leer");
const QString Fehlerhaft = QStringLiteral("Diese Benutzerdatei ist fehlerhaft!");
// The administrator's header as the window found it when it opened.
TBenutzerKopf Admin_Kopf;

QString U(const TKurztext& text) {
    return Plattform::Text_Nach_Unicode(text);
}

QPushButton* Knopf(QWidget* eltern, const QString& titel, int y) {
    auto* knopf = new QPushButton(titel, eltern);
    knopf->setGeometry(256, y, 81, 25);
    return knopf;
}

void Benutzerknoepfe_Setzen(TVerwaltung_Fenster& f, bool aktivieren, bool deaktivieren,
                            bool loeschen, bool umbenennen) {
    f.Aktivieren_Button->setEnabled(aktivieren);
    f.Deaktivieren_Button->setEnabled(deaktivieren);
    f.Clear_Button->setEnabled(loeschen);
    f.Umbenennen_Button->setEnabled(umbenennen);
}

void Statustext_Zeigen(TVerwaltung_Fenster& f, const QString& text) {
    f.BenutzerStatus_Label->setText(text);
    f.BenutzerStatus_Label->adjustSize();
    // Qt gives a screen reader a label's name only, here "Status": the value goes into the
    // description, whose changes it announces.
    f.BenutzerStatus_Label->setAccessibleDescription(text);
}

// A screen reader says the status with the name of the entry it belongs to, as the window shows
// it beside the list; the other entries say none, which could be out of date.
void Status_Beschreiben(TVerwaltung_Fenster& f, int position) {
    for (int i = 0; i < f.BenutzerListe_ListBox->count(); ++i)
        Plattform::Eintrag_Beschreiben(f.BenutzerListe_ListBox, i,
                                       i == position ? f.BenutzerStatus_Label->text() : QString());
}

// Holds the user's lock while an operation changes the user's file, so that nobody signs in
// meanwhile. A user signed in in another program, or whose lock cannot be made, is left alone,
// with a note; the user signed in here (the administrator) needs no second lock.
bool Benutzer_Sperren(const TKurztext& name, Plattform::TSperre& sperre) {
    if (Plattform::Selbst_Gesperrt(Sperrdatei(name)))
        return true;
    switch (sperre.Nehmen(Sperrdatei(name))) {
    case Plattform::TSperre::TErgebnis::Genommen:
        return true;
    case Plattform::TSperre::TErgebnis::Vergeben:
        Hinweis_Zeigen(QStringLiteral("Der Benutzer ") + U(Auf_20_Zeichen(name)) +
                       QStringLiteral(" ist bereits angemeldet!"));
        return false;
    case Plattform::TSperre::TErgebnis::Unmoeglich:
        break;
    }
    Sperrdatei_Fehler_Melden(name);
    return false;
}

// With no entry there is nobody to examine: an empty status and only "Neu" and "Zurück".
void Leere_Liste_Zeigen(TVerwaltung_Fenster& f) {
    Statustext_Zeigen(f, {});
    Benutzerknoepfe_Setzen(f, false, false, false, false);
}

} // namespace

TVerwaltung_Fenster::TVerwaltung_Fenster() : TFenster(QStringLiteral("Verwaltung"), 352, 268) {
    setObjectName(QStringLiteral("Verwaltung_Fenster"));
    Benutzer_Label = new QLabel(QStringLiteral("Benutzer:"), this);
    Plattform::Text_Platzieren(Benutzer_Label, 16, 16, 45, 13);
    BenutzerListe_ListBox = new QListWidget(this);
    BenutzerListe_ListBox->setGeometry(16, 32, 225, 153);
    BenutzerListe_ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    BenutzerListe_ListBox->setUniformItemSizes(true);
    // The list has the focus when the window opens; its frame in the highlight colour shows it,
    // which the style itself does for edit fields only.
    BenutzerListe_ListBox->setStyleSheet(
        QStringLiteral("QListWidget:focus { border: 1px solid palette(highlight); }"));
    // The entry shown selected is always the one the buttons act on: a click on the empty part
    // of the list, or Ctrl+click, must not take the selection away from the current entry.
    connect(BenutzerListe_ListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                QItemSelectionModel* auswahl = BenutzerListe_ListBox->selectionModel();
                if (!auswahl->hasSelection() && auswahl->currentIndex().isValid())
                    auswahl->select(auswahl->currentIndex(), QItemSelectionModel::Select);
            });
    Status_Label = new QLabel(QStringLiteral("Status:"), this);
    Plattform::Text_Platzieren(Status_Label, 16, 208, 33, 13);
    BenutzerStatus_Label = new QLabel(this);
    BenutzerStatus_Label->setGeometry(56, 208, 3, 13);
    Plattform::Beschriftung_Verbinden(Benutzer_Label, BenutzerListe_ListBox);
    Plattform::Beschriftung_Verbinden(Status_Label, BenutzerStatus_Label);
    Aktivieren_Button = Knopf(this, QStringLiteral("&Aktivieren"), 32);
    Deaktivieren_Button = Knopf(this, QStringLiteral("&Deaktivieren"), 64);
    Neu_Button = Knopf(this, QStringLiteral("&Neu erstellen"), 96);
    Clear_Button = Knopf(this, QStringLiteral("&Löschen"), 128);
    Umbenennen_Button = Knopf(this, QStringLiteral("&Umbenennen"), 160);
    Back_Button = Knopf(this, QStringLiteral("&Zurück"), 208);
    StatusLeiste = new QStatusBar(this);
    StatusLeiste->setGeometry(0, 249, 352, 19);
    StatusLeiste->setSizeGripEnabled(false);

    setTabOrder(BenutzerListe_ListBox, Aktivieren_Button);
    setTabOrder(Aktivieren_Button, Deaktivieren_Button);
    setTabOrder(Deaktivieren_Button, Neu_Button);
    setTabOrder(Neu_Button, Clear_Button);
    setTabOrder(Clear_Button, Umbenennen_Button);
    setTabOrder(Umbenennen_Button, Back_Button);
    Standard_Knopf_Setzen(nullptr);
    Abbrechen_Knopf_Setzen(Back_Button);

    // Only the user's own changes of the selection arrive here; the program selects blocked.
    // Queued, so that a mouse press has set the selection before a question or a deletion.
    connect(
        BenutzerListe_ListBox, &QListWidget::currentRowChanged, this,
        [this] { BenutzerListe_ListBoxClick(); }, Qt::QueuedConnection);
    for (QPushButton* knopf : {Aktivieren_Button, Deaktivieren_Button, Neu_Button, Clear_Button,
                               Umbenennen_Button, Back_Button})
        connect(knopf, &QPushButton::clicked, this, [this, knopf] { ButtonClick(knopf); });
}

void TVerwaltung_Fenster::Status_Setzen(const QString& text) {
    StatusLeiste->showMessage(text);
}

int TVerwaltung_Fenster::Eintrag_Einfuegen(const TKurztext& name) {
    const QString text = U(name);
    // After the entries that do not come later, by binary search.
    int position = 0;
    int ende = BenutzerListe_ListBox->count();
    while (position < ende) {
        const int mitte = (position + ende) / 2;
        if (Ordnung.compare(text, BenutzerListe_ListBox->item(mitte)->text()) < 0)
            ende = mitte;
        else
            position = mitte + 1;
    }
    const QSignalBlocker sperre(BenutzerListe_ListBox);
    BenutzerListe_ListBox->insertItem(position, text);
    return position;
}

TKurztext TVerwaltung_Fenster::Eintrag(int position) const {
    const QListWidgetItem* eintrag = BenutzerListe_ListBox->item(position);
    return eintrag ? Plattform::Text_Nach_1252(eintrag->text()) : TKurztext();
}

int TVerwaltung_Fenster::Position_Von(const TKurztext& name) const {
    const QString text = U(name);
    for (int i = 0; i < BenutzerListe_ListBox->count(); ++i)
        if (BenutzerListe_ListBox->item(i)->text() == text)
            return i;
    return -1;
}

void TVerwaltung_Fenster::Auswaehlen(int position) {
    const QSignalBlocker sperre(BenutzerListe_ListBox);
    BenutzerListe_ListBox->setCurrentRow(position);
}

void TVerwaltung_Fenster::FormActivate() {
    Status_Setzen(QStringLiteral("Ladevorgang..."));
    Admin_Kennwort = Kopf.Kennwort;
    Admin_Kopf = Kopf;
    {
        const QSignalBlocker sperre(BenutzerListe_ListBox);
        BenutzerListe_ListBox->clear();
    }
    Liste_Bereit = false;
    // Alphabetical as the program's locale has it, letter case ignored.
    Ordnung = QCollator(QLocale());
    Ordnung.setCaseSensitivity(Qt::CaseInsensitive);
    for (const TKurztext& datei : Plattform::Eintraege_Auflisten(".dat")) {
        const TKurztext name = datei.substr(0, datei.size() - 4);
        if (name.size() <= 20)
            Eintrag_Einfuegen(name);
    }
    Liste_Bereit = true;
    Ersten_Benutzer_Zeigen();
    Status_Setzen(QStringLiteral("Bereit"));
}

bool TVerwaltung_Fenster::FormCloseQuery() {
    Status_Setzen(QStringLiteral("Benutzerdaten werden geladen..."));
    Kopf_Laden("Administrator");
    // The header as the window found it, when the file cannot be read now: never another
    // user's, which the window loaded last.
    if (Fehler_Code != 0) {
        Kopf = Admin_Kopf;
        Fehler_Code = 0;
    }
    Kopf.Kennwort = Admin_Kennwort;
    Status_Setzen(QStringLiteral("Bereit"));
    return true;
}

void TVerwaltung_Fenster::Status_Zeigen(TKurztext name) {
    name = Auf_20_Zeichen(std::move(name));
    // A fatal error ends the repetition too: the program is ending then.
    do {
        Status_Setzen(QStringLiteral("Benutzerdatei wird geprüft..."));
        Datei_Pruefen(name);
        if (Fehler_Code == 0) {
            Status_Setzen(QStringLiteral("Benutzerdaten werden geladen..."));
            Kopf_Laden(name);
            if (Fehler_Code != 0) {
                // Shown without a status; the next look at the user reads it again.
                Statustext_Zeigen(*this, Leer);
                Status_Setzen(QStringLiteral("Bereit"));
                Lesefehler_Melden(name);
                Fehler_Code = 0;
            } else if (Kopf.Status == 1)
                Statustext_Zeigen(*this, QStringLiteral("aktiviert"));
            else if (Kopf.Status == 2)
                Statustext_Zeigen(*this, QStringLiteral("deaktiviert"));
        } else {
            Statustext_Zeigen(*this, Leer);
            Benutzer_Loeschen(Fehlerhaft, Position_Von(name));
        }
    } while (Fehler_Code != 0 && !Plattform::Wird_Beendet());
    // An entry deleted meanwhile: the examinations after the deletion described the next one.
    if (const int position = Position_Von(name); position >= 0)
        Status_Beschreiben(*this, position);
    Status_Setzen(QStringLiteral("Bereit"));
}

void TVerwaltung_Fenster::BenutzerListe_ListBoxClick() {
    if (!Liste_Bereit)
        return;
    if (BenutzerListe_ListBox->currentRow() < 0)
        return Leere_Liste_Zeigen(*this);
    Status_Zeigen(Eintrag(BenutzerListe_ListBox->currentRow()));
    // A deletion in between may have changed the selection.
    const int position = BenutzerListe_ListBox->currentRow();
    if (position < 0)
        return Leere_Liste_Zeigen(*this);
    if (BenutzerStatus_Label->text() == Leer)
        return Benutzerknoepfe_Setzen(*this, false, false, true, false);
    const bool admin = Ist_Administrator(Eintrag(position));
    Benutzerknoepfe_Setzen(*this, Kopf.Status == 2, Kopf.Status == 1 && !admin, !admin, !admin);
}

void TVerwaltung_Fenster::ButtonClick(QObject* sender) {
    if (sender == Neu_Button)
        return Benutzer_Erstellen();
    const int position = BenutzerListe_ListBox->currentRow();
    if (sender == Clear_Button) {
        if (position >= 0)
            Benutzer_Loeschen({}, position);
        return;
    }
    const bool benutzerknopf =
        sender == Aktivieren_Button || sender == Deaktivieren_Button || sender == Umbenennen_Button;
    // Held to the end of the handler, over the examination that follows the change too.
    Plattform::TSperre sperre;
    if (benutzerknopf && position >= 0 && Benutzer_Sperren(Eintrag(position), sperre))
        Benutzer_Aendern(sender, position);
    if (sender == Back_Button || benutzerknopf)
        BenutzerListe_ListBoxClick();
    // Asked last, so that the window closes only after the handler and any question in it.
    if (sender == Back_Button)
        Schliessen_Anfordern();
}

void TVerwaltung_Fenster::Benutzer_Erstellen() {
    TKurztext name;
    Benutzername_Eingeben(name);
    if (!name.empty()) {
        Status_Setzen(QStringLiteral("Benutzerdatei wird erstellt..."));
        // A file that another program created since the name was checked stays as it is.
        Datei_Neu_Erstellen(name);
        if (Fehler_Code == Code::Vorhanden) {
            Status_Setzen(QStringLiteral("Bereit"));
            Hinweis_Zeigen(QStringLiteral("Dieser Benutzer existiert bereits!"));
        } else if (Fehler_Code != 0) {
            Status_Setzen(QStringLiteral("Bereit"));
            Schreibfehler_Melden(name, Noch_Einmal);
        } else {
            Eintrag_Einfuegen(name);
            Status_Zeigen(name);
            Status_Setzen(QStringLiteral("Bereit"));
            Hinweis_Zeigen(QStringLiteral("Der Benutzer ") + U(name) +
                           QStringLiteral(" wurde erstellt!"));
        }
    }
    Ersten_Benutzer_Zeigen();
}

void TVerwaltung_Fenster::Benutzer_Aendern(QObject* sender, int position) {
    const TKurztext name = Auf_20_Zeichen(Eintrag(position));
    Status_Setzen(QStringLiteral("Benutzerdatei wird geprüft..."));
    Datei_Pruefen(name);
    Status_Setzen(QStringLiteral("Bereit"));
    if (Fehler_Code != 0)
        return Benutzer_Loeschen(Fehlerhaft, position);
    Kopf_Laden(name);
    // A header that could not be read is never written: Kopf is another's then.
    if (Fehler_Code != 0) {
        Status_Setzen(QStringLiteral("Bereit"));
        Lesefehler_Melden(name);
    } else if (sender == Aktivieren_Button) {
        Status_Speichern(name, 1, QStringLiteral(" wurde aktiviert!"));
    } else if (sender == Deaktivieren_Button) {
        Status_Speichern(name, 2, QStringLiteral(" wurde deaktiviert!"));
    } else {
        Benutzer_Umbenennen(name, position);
    }
}

void TVerwaltung_Fenster::Status_Speichern(const TKurztext& name, uint8_t status,
                                           const QString& getan) {
    Kopf.Status = status;
    // Activating also forgives the wrong passwords; deactivating keeps their count.
    if (status == 1)
        Kopf.Fehlversuche = 0;
    Benutzer_Speichern();
    const uint8_t code = Fehler_Code;
    Status_Zeigen(name);
    Status_Setzen(QStringLiteral("Bereit"));
    Fehler_Code = code;
    if (!Schreibfehler_Melden(name, Noch_Einmal))
        Hinweis_Zeigen(QStringLiteral("Der Benutzer ") + U(name) + getan);
}

void TVerwaltung_Fenster::Benutzer_Umbenennen(const TKurztext& name, int position) {
    TKurztext neu = name;
    Benutzername_Eingeben(neu);
    if (neu == name)
        return;
    // The new name is locked too, so that nobody signs in under it before its header is
    // written.
    Plattform::TSperre neue_sperre;
    if (!Benutzer_Sperren(neu, neue_sperre))
        return;
    Datei_Umbenennen(name, neu);
    if (Fehler_Code != 0) {
        Status_Setzen(QStringLiteral("Bereit"));
        // A file held by another program is said so as at every write; any other failure is
        // the rename's own.
        if (!Schreibfehler_Melden(name, Noch_Einmal))
            Hinweis_Zeigen(QStringLiteral("Beim Umbenennen ist ein Fehler aufgetreten!"));
        return;
    }
    // The entry keeps its place until the window opens again.
    BenutzerListe_ListBox->item(position)->setText(U(neu));
    Benutzer_Speichern();
    Status_Setzen(QStringLiteral("Bereit"));
    // Renamed all the same: its header already has the new name.
    if (!Schreibfehler_Melden(neu, Noch_Einmal))
        Hinweis_Zeigen(QStringLiteral("Der Benutzer ") + U(neu) +
                       QStringLiteral(" wurde umbenannt!"));
}

void Ersten_Benutzer_Zeigen() {
    TVerwaltung_Fenster& f = *Verwaltung_Fenster;
    if (f.BenutzerListe_ListBox->count() == 0)
        return Leere_Liste_Zeigen(f);
    f.Auswaehlen(0);
    f.Status_Zeigen(f.Eintrag(0));
    f.BenutzerListe_ListBoxClick();
}

void Benutzer_Loeschen(const QString& grund, int position) {
    TVerwaltung_Fenster& f = *Verwaltung_Fenster;
    const QString frage = QStringLiteral("Möchten Sie diesen Benutzer löschen?");
    // A user signed in elsewhere is not offered for deletion; the lock is held from the
    // question to the deletion.
    Plattform::TSperre sperre;
    if (position >= 0 && position < f.BenutzerListe_ListBox->count() &&
        !Benutzer_Sperren(f.Eintrag(position), sperre)) {
        Fehler_Code = 0;
        return;
    }
    if (!Plattform::Frage_Stellen(grund.isEmpty() ? frage : grund + QLatin1Char('\r') + frage) ||
        position < 0 || position >= f.BenutzerListe_ListBox->count()) {
        Fehler_Code = 0;
        return;
    }
    const TKurztext name = Auf_20_Zeichen(f.Eintrag(position));
    Datei_Loeschen(name);
    if (Fehler_Code == 0) {
        {
            const QSignalBlocker sperre(f.BenutzerListe_ListBox);
            delete f.BenutzerListe_ListBox->takeItem(position);
        }
        f.Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(QStringLiteral("Der Benutzer ") + U(name) +
                       QStringLiteral(" wurde gelöscht!"));
    } else {
        Hinweis_Zeigen(QStringLiteral("Die Benutzerdatei '") + U(name) +
                       QStringLiteral(".dat' konnte nicht gelöscht werden!"));
    }
    Ersten_Benutzer_Zeigen();
}

void Benutzername_Eingeben(TKurztext& name) {
    const QString vorgabe = U(name);
    const auto antwort = Plattform::Eingabe_Erfragen(
        name.empty() ? QStringLiteral("Neuer Benutzer") : QStringLiteral("Benutzer umbenennen"),
        QStringLiteral("Benutzername eingeben:"), vorgabe);
    const TKurztext text = Auf_20_Zeichen(Plattform::Text_Nach_1252(antwort ? *antwort : vorgabe));
    switch (Benutzername_Pruefen(text)) {
    case TNamensfehler::Leer:
    case TNamensfehler::Zu_Lang: // cut above, so never
        return;
    case TNamensfehler::Verbotenes_Zeichen: {
        // The refused characters as the store knows them, two spaces apart.
        QStringList zeichen;
        for (const char z : Verbotene_Zeichen)
            zeichen << QString(QLatin1Char(z));
        Hinweis_Zeigen(QStringLiteral("Ein Benutzername darf keines der folgenden Zeichen "
                                      "enthalten:\r") +
                       zeichen.join(QStringLiteral("  ")));
        return;
    }
    case TNamensfehler::Am_Rand:
        Hinweis_Zeigen(QStringLiteral("Ein Benutzername darf am Anfang und am Ende\rkein "
                                      "Leerzeichen oder Punkt enthalten!"));
        return;
    case TNamensfehler::Keiner:
        break;
    }
    // The login treats names that differ only in letter case as one user.
    if (!Plattform::Eintraege_Suchen_Ohne_Gross_Klein(text + ".dat").empty()) {
        Hinweis_Zeigen(QStringLiteral("Dieser Benutzer existiert bereits!"));
        return;
    }
    name = text;
}

void Benutzer_Speichern() {
    TVerwaltung_Fenster& f = *Verwaltung_Fenster;
    f.Status_Setzen(QStringLiteral("Benutzerdaten werden gespeichert..."));
    Satz_Position = 0;
    Kopf_Speichern(f.Eintrag(f.BenutzerListe_ListBox->currentRow()), 0);
}
