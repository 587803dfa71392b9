#include "Anmeldung_Unit.h"

#include "Anwendung.h"
#include "Boxen.h"
#include "Dateisystem.h"
#include "QNB_Unit.h"
#include "Sperre.h"
#include "Zeichensatz.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <set>
#include <utility>

TAnmeldung_Fenster* Anmeldung_Fenster = nullptr;

namespace {

QString U(const TKurztext& text) {
    return Plattform::Text_Nach_Unicode(text);
}

// The signed-in user's lock, held from the password test to the end of the session.
Plattform::TSperre Anmeldung_Sperre;
// Users whose file was created anew since their last sign-in. Their backup copy is not made
// from the new file while there is one: "<name>.old" keeps the last good text.
std::set<TKurztext> Neu_Erstellt;
// Set when the file problem dialog refused to create a file because its user is signed in.
bool Angemeldet_Gemeldet = false;

const QString Dreimal_Falsch =
    QStringLiteral("Sie haben ihr Kennwort 3x falsch eingegeben!\r\rIhre Mitgliedschaft wurde "
                   "deaktiviert!\rWenden Sie sich an den Administrator.");

const QString Sticky_Ordner = QStringLiteral(
    "Im Datenordner darf kein Benutzerkonto die Dateien eines anderen ersetzen (Sticky-Bit)!\r"
    "Benutzerdateien, die ein anderes Benutzerkonto gespeichert hat, können hier nicht "
    "gespeichert werden.\r\rBitte wenden Sie sich an den Administrator.");

void Angemeldet_Melden(const TKurztext& name) {
    Hinweis_Zeigen(QStringLiteral("Der Benutzer ") + U(name) +
                   QStringLiteral(" ist bereits angemeldet!"));
}

// An entry of that name of any kind, a folder included.
bool Eintrag_Vorhanden(const TKurztext& name) {
    return Plattform::Eintrag_Existiert(name);
}

// Keeps the user file that is about to be created anew: it moves to "<name>.defekt", or to
// "<name>.defekt1", "<name>.defekt2", ... when that name is taken, never over another file.
// A file that creating would not replace anyway (a folder, a read-only file) stays where it
// is. False when the file could not be kept.
bool Datei_Aufheben(const TKurztext& name) {
    const TKurztext datei = name + ".dat";
    if (!Plattform::Datei_Existiert(datei) || !Plattform::Datei_Ersetzbar(datei))
        return true;
    for (int nummer = 0; nummer < 1000; ++nummer) {
        const TKurztext ziel = name + ".defekt" + (nummer == 0 ? "" : std::to_string(nummer));
        if (Plattform::Datei_Verschieben(datei, ziel))
            return Plattform::Ordner_Synchronisieren();
        if (!Eintrag_Vorhanden(ziel))
            return false;
    }
    return false;
}

// The user file for a typed name, found without regard to letter case; of several that
// differ only in letter case, the one spelled as typed, else the first in byte order.
std::optional<TKurztext> Benutzer_Suchen(const TKurztext& eingabe) {
    if (!Benutzername_Erlaubt(eingabe))
        return std::nullopt;
    const TKurztext datei = eingabe + ".dat";
    std::optional<TKurztext> gefunden;
    for (const TKurztext& eintrag : Plattform::Eintraege_Suchen_Ohne_Gross_Klein(datei)) {
        if (eintrag.size() < 4 || eintrag.compare(eintrag.size() - 4, 4, ".dat") != 0)
            continue;
        if (eintrag == datei || !gefunden)
            gefunden = eintrag.substr(0, eintrag.size() - 4);
        if (eintrag == datei)
            break;
    }
    return gefunden;
}

// Datei_Pruefen's finding of a file whose header is sound and whose time or size alone do not
// fit it (a copy without times, a restore, another time zone, records added or cut): a file too
// large to be read is none of them.
bool Nur_Zeit_Oder_Groesse(const TKurztext& name, uint8_t code) {
    if (code == 9) {
        const auto stand = Plattform::Datei_Stand_Lesen(name + ".dat");
        return stand && stand->Groesse <= Groesste_Datei;
    }
    return code == 7;
}

// Counts the attempt in the file, synced, before the password is compared, so that nothing that
// ends the program or refuses a write afterwards leaves a guess uncounted; the third deactivates.
// A count kept elsewhere may already be 3 or more; it locks out all the same. False when the
// count could not be written: then nothing may be compared.
bool Versuch_Zaehlen(const TKurztext& name) {
    if (Kopf.Fehlversuche < 255)
        ++Kopf.Fehlversuche;
    if (Kopf.Fehlversuche >= 3)
        Kopf.Status = 2;
    Anmeldung_Fenster->Status_Setzen(QStringLiteral("Benutzerdaten werden gespeichert..."));
    Satz_Position = 0;
    Kopf_Speichern(name, 0);
    return Fehler_Code == 0;
}

// Dateifehler_Behandeln; without nachpruefen the finding stands as the caller made it, though
// the file fits its header now (the caller's own count made it so).
void Neu_Erstellen_Fragen(TKurztext name, uint8_t code, bool nachpruefen);

// Datei_Pruefen with the offer to create a missing or damaged file anew, until the file is sound
// or the offer is declined (false). A finding of time or size alone goes into `zweifel` instead.
bool Benutzerdatei_Pruefen(const TKurztext& name, uint8_t& zweifel) {
    do {
        Datei_Pruefen(name);
        if (Nur_Zeit_Oder_Groesse(name, Fehler_Code)) {
            zweifel = std::exchange(Fehler_Code, 0);
            return true;
        }
        if (Fehler_Code != 0)
            Dateifehler_Behandeln(name, Fehler_Code);
    } while (Fehler_Code != 0 && Fehler_Code != Code::Abgelehnt);
    return Fehler_Code != Code::Abgelehnt;
}

} // namespace

struct TAnmeldung_Fenster::TVersuch {
    TBenutzerKopf Vorher;  // the header as loaded, before the count
    TKurztext Gespeichert; // the password as the file holds it
    bool Gezaehlt = false;
};

TAnmeldung_Fenster::TAnmeldung_Fenster() : TFenster(QStringLiteral("QNB - Anmeldung"), 282, 143) {
    setObjectName(QStringLiteral("Anmeldung_Fenster"));
    Benutzername_Edit = new QLineEdit(this);
    Kennwort_Edit = new QLineEdit(this);
    Benutzername_Label = new QLabel(QStringLiteral("Benutzername:"), this);
    Kennwort_Label = new QLabel(QStringLiteral("Kennwort:"), this);
    OK_Button = new QPushButton(QStringLiteral("OK"), this);
    Abbrechen_Button = new QPushButton(QStringLiteral("Abbrechen"), this);
    StatusLeiste = new QStatusBar(this);

    Plattform::Text_Platzieren(Benutzername_Label, 16, 24, 71, 13);
    Plattform::Text_Platzieren(Kennwort_Label, 16, 56, 48, 13);
    Benutzername_Edit->setGeometry(96, 16, 169, 21);
    Kennwort_Edit->setGeometry(96, 48, 169, 21);
    OK_Button->setGeometry(110, 83, 75, 25);
    Abbrechen_Button->setGeometry(190, 83, 75, 25);
    StatusLeiste->setGeometry(0, 124, 282, 19);
    StatusLeiste->setSizeGripEnabled(false);

    Plattform::Kurztext_Feld_Einrichten(Benutzername_Edit, 20, false);
    Plattform::Kurztext_Feld_Einrichten(Kennwort_Edit, 20, true);
    Plattform::Beschriftung_Verbinden(Benutzername_Label, Benutzername_Edit);
    Plattform::Beschriftung_Verbinden(Kennwort_Label, Kennwort_Edit);
    setTabOrder(Benutzername_Edit, Kennwort_Edit);
    setTabOrder(Kennwort_Edit, OK_Button);
    setTabOrder(OK_Button, Abbrechen_Button);
    Standard_Knopf_Setzen(OK_Button);
    Abbrechen_Knopf_Setzen(Abbrechen_Button);
    Benutzername_Edit->setFocus();

    connect(OK_Button, &QPushButton::clicked, this, [this] { ButtonClick(OK_Button); });
    connect(Abbrechen_Button, &QPushButton::clicked, this,
            [this] { ButtonClick(Abbrechen_Button); });

    // A new run of the program: nobody is signed in, nothing was created anew.
    Anmeldung_Sperre.Loslassen();
    Neu_Erstellt.clear();
    static bool beim_ende = false;
    if (!beim_ende) {
        // A fatal end lets the signed-in user go at once; nothing is written after it.
        Plattform::Beim_Beenden([] { Anmeldung_Sperre.Loslassen(); });
        beim_ende = true;
    }
}

void TAnmeldung_Fenster::Status_Setzen(const QString& text) {
    StatusLeiste->showMessage(text);
}

void TAnmeldung_Fenster::paintEvent(QPaintEvent* ereignis) {
    TFenster::paintEvent(ereignis);
    // The check opens modal boxes, which must not run inside the paint itself.
    if (Erste_Anzeige)
        QMetaObject::invokeMethod(this, &TAnmeldung_Fenster::FormPaint, Qt::QueuedConnection);
}

void TAnmeldung_Fenster::FormPaint() {
    if (!Erste_Anzeige)
        return;
    Erste_Anzeige = false;
    Reste_Entfernen();
    // A sticky folder lets no account replace another's file: said once, before anyone tries.
    if (Plattform::Fremde_Benutzerdateien_Geschuetzt())
        Hinweis_Zeigen(Sticky_Ordner);
    const TKurztext admin = "Administrator";
    // Only the entry spelled "Administrator.dat" is the administrator's; a folder of that
    // name goes through the check too, which cannot open it.
    do {
        if (Eintrag_Vorhanden(admin + ".dat")) {
            Status_Setzen(QStringLiteral("Benutzerdatei wird geprüft..."));
            Datei_Pruefen(admin);
        } else {
            Fehler_Code = Code::Vorhanden;
        }
        // Whoever starts the program may not know the administrator's password: such a file
        // is offered at the administrator's sign-in, once the password fits.
        if (Nur_Zeit_Oder_Groesse(admin, Fehler_Code))
            break;
        if (Fehler_Code != 0)
            Dateifehler_Behandeln(admin, Fehler_Code);
    } while (Fehler_Code != 0 && Fehler_Code != Code::Abgelehnt);
    Status_Setzen(QStringLiteral("Bereit"));
}

void TAnmeldung_Fenster::ButtonClick(QObject* sender) {
    if (sender == OK_Button) {
        AnmeldungStrg(Aktueller_Benutzer);
        if (!Aktueller_Benutzer.empty() && Fehler_Code == 0)
            Anmeldung_Speichern();
        if (!Aktueller_Benutzer.empty() && Fehler_Code == 0)
            Notizbuch_Oeffnen();
        // Logged out, ended or not signed in: the user is free for other programs.
        Anmeldung_Sperre.Loslassen();
        if (Aktueller_Benutzer.empty()) {
            // Refused: the password goes, and what is typed next goes into its field, never
            // in clear text after the name, which stays for another try.
            Kennwort_Edit->setText(QString());
            Kennwort_Edit->setFocus();
        } else {
            Benutzername_Edit->setFocus();
        }
        Status_Setzen(QStringLiteral("Bereit"));
    } else if (sender == Abbrechen_Button) {
        close();
    }
}

void TAnmeldung_Fenster::Anmeldung_Speichern() {
    Kopf.Fehlversuche = 0;
    Satz_Position = 0;
    Status_Setzen(QStringLiteral("Benutzerdaten werden gespeichert..."));
    Kopf.Kennwort = Auf_20_Zeichen(Plattform::Text_Nach_1252(Kennwort_Edit->text()));
    Kopf_Speichern(Plattform::Text_Nach_1252(Benutzername_Edit->text()), 1);
    // Held by another program, or a failed disk or share: not signed in, the attempt stays
    // counted, and the window is left as after a count that could not be written.
    if (Fehler_Code != 0) {
        Status_Setzen(QStringLiteral("Bereit"));
        if (!Schreibfehler_Melden(Aktueller_Benutzer, Noch_Einmal))
            Hinweis_Zeigen(QStringLiteral("Anmeldung fehlgeschlagen!"));
        Aktueller_Benutzer.clear();
    }
}

void TAnmeldung_Fenster::Notizbuch_Oeffnen() {
    // Emptied by setText, which leaves nothing to undo: no name comes back by Ctrl+Z.
    Benutzername_Edit->setText(QString());
    Kennwort_Edit->setText(QString());
    const bool neu_erstellt = Neu_Erstellt.erase(Aktueller_Benutzer) > 0 &&
                              Plattform::Datei_Existiert(Aktueller_Benutzer + ".old");
    if (Kopf.BackUp == 1 && Fehler_Code == 0 && !neu_erstellt) {
        Status_Setzen(QStringLiteral("Sicherheitskopie wird erstellt..."));
        Datei_Kopieren(Aktueller_Benutzer + ".dat", Aktueller_Benutzer + ".old");
        // The user file is as it was: the user is told and signs in all the same.
        if (Fehler_Code != 0) {
            Status_Setzen(QStringLiteral("Bereit"));
            Hinweis_Zeigen(QStringLiteral("Die Benutzerdatei konnte nicht kopiert werden!"));
            Fehler_Code = 0;
        }
    }
    Status_Setzen(QStringLiteral("Bereit"));
    if (Fehler_Code == 0)
        QNB_Fenster->Modal_Zeigen();
}

void TAnmeldung_Fenster::AnmeldungStrg(TKurztext& benutzer) {
    benutzer.clear();
    Anmeldung_Sperre.Loslassen();
    Angemeldet_Gemeldet = false;
    const auto gefunden = Benutzer_Suchen(Plattform::Text_Nach_1252(Benutzername_Edit->text()));
    const TSchritt ausgang = gefunden ? Anmeldung_Pruefen(*gefunden) : TSchritt::Abgewiesen;
    if (ausgang == TSchritt::Weiter) {
        benutzer = Auf_20_Zeichen(*gefunden);
        return;
    }
    // Only a signed-in user keeps the lock.
    Anmeldung_Sperre.Loslassen();
    if (ausgang == TSchritt::Abgewiesen) {
        Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(QStringLiteral("Anmeldung fehlgeschlagen!"));
    }
}

TAnmeldung_Fenster::TSchritt TAnmeldung_Fenster::Anmeldung_Pruefen(const TKurztext& name) {
    Benutzername_Edit->setText(U(name));
    // Taken before the file is checked, so that no other program signs the user in while
    // this one may create the file anew or count a wrong password. Nobody signs in without it:
    // what stands at its name and cannot be replaced refuses the sign-in.
    const auto gesperrt = Anmeldung_Sperre.Nehmen(Sperrdatei(name));
    if (gesperrt == Plattform::TSperre::TErgebnis::Unmoeglich) {
        Status_Setzen(QStringLiteral("Bereit"));
        Sperrdatei_Fehler_Melden(name);
        return TSchritt::Gemeldet;
    }
    Status_Setzen(QStringLiteral("Benutzerdatei wird geprüft..."));
    // A sound header whose file's time or size alone disagree is offered for re-creation only
    // to the one whose password fits it.
    uint8_t zweifel = 0;
    if (!Benutzerdatei_Pruefen(name, zweifel))
        return Angemeldet_Gemeldet ? TSchritt::Gemeldet : TSchritt::Abgewiesen;
    return Kennwort_Pruefen(name, gesperrt == Plattform::TSperre::TErgebnis::Vergeben, zweifel);
}

TAnmeldung_Fenster::TSchritt TAnmeldung_Fenster::Kennwort_Pruefen(const TKurztext& name,
                                                                  bool anderswo, uint8_t zweifel) {
    const TKurztext kennwort = Plattform::Text_Nach_1252(Kennwort_Edit->text());
    for (;;) {
        if (const TSchritt kopf = Kopf_Pruefen(name); kopf != TSchritt::Weiter)
            return kopf;
        TVersuch versuch;
        if (const TSchritt vergleich = Kennwort_Vergleichen(name, kennwort, versuch);
            vergleich != TSchritt::Weiter)
            return vergleich;
        // Signed in in another program: refused, and nothing counted.
        if (anderswo) {
            Versuch_Zuruecknehmen(name, versuch);
            Status_Setzen(QStringLiteral("Bereit"));
            Angemeldet_Melden(name);
            return TSchritt::Gemeldet;
        }
        if (zweifel == 0) {
            Kopf.Status = versuch.Vorher.Status;
            return TSchritt::Weiter;
        }
        // Taken back first, so that a file kept aside bears no count of its owner's. The
        // writes made its time and size fit again: what was found before stands, and "Ja"
        // makes the file anew.
        Versuch_Zuruecknehmen(name, versuch);
        const uint8_t befund = std::exchange(zweifel, 0);
        // A file that could not be made is asked for again.
        do
            Neu_Erstellen_Fragen(name, befund, !versuch.Gezaehlt);
        while (Fehler_Code == Code::Nicht_Gespeichert);
        if (Fehler_Code != 0)
            return Angemeldet_Gemeldet ? TSchritt::Gemeldet : TSchritt::Abgewiesen;
        // On with the new file, not checked again.
    }
}

TAnmeldung_Fenster::TSchritt TAnmeldung_Fenster::Kopf_Pruefen(const TKurztext& name) {
    Status_Setzen(QStringLiteral("Benutzerdaten werden geladen..."));
    Kopf_Laden(name);
    // A header that could not be read is never written back.
    if (Fehler_Code != 0) {
        Status_Setzen(QStringLiteral("Bereit"));
        Lesefehler_Melden(name);
        return TSchritt::Gemeldet;
    }
    if (Kopf.Status == 2) {
        Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(QStringLiteral(
            "Ihre Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den Administrator."));
        return TSchritt::Gemeldet;
    }
    return Kopf.Status == 1 ? TSchritt::Weiter : TSchritt::Abgewiesen;
}

TAnmeldung_Fenster::TSchritt TAnmeldung_Fenster::Kennwort_Vergleichen(const TKurztext& name,
                                                                      const TKurztext& kennwort,
                                                                      TVersuch& versuch) {
    versuch.Vorher = Kopf;
    // The administrator's wrong passwords are never counted.
    versuch.Gezaehlt = !Ist_Administrator(name);
    if (versuch.Gezaehlt && !Versuch_Zaehlen(name)) {
        // Nothing was compared: the same box whatever password was typed.
        Status_Setzen(QStringLiteral("Bereit"));
        return Schreibfehler_Melden(name, Noch_Einmal) ? TSchritt::Gemeldet : TSchritt::Abgewiesen;
    }
    versuch.Gespeichert = Kopf.Kennwort;
    Kopf.Kennwort = Auf_20_Zeichen(Entschluesseln(versuch.Gespeichert, kennwort));
    if (kennwort == Kopf.Kennwort)
        return TSchritt::Weiter;
    // The count is on disk already; the third (or another program's) deactivated.
    if (versuch.Gezaehlt && Kopf.Status == 2) {
        Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(Dreimal_Falsch);
        return TSchritt::Gemeldet;
    }
    return TSchritt::Abgewiesen;
}

void TAnmeldung_Fenster::Versuch_Zuruecknehmen(const TKurztext& name, const TVersuch& versuch) {
    if (!versuch.Gezaehlt)
        return;
    Kopf.Kennwort = versuch.Gespeichert;
    Kopf.Fehlversuche = versuch.Vorher.Fehlversuche;
    Kopf.Status = versuch.Vorher.Status;
    Status_Setzen(QStringLiteral("Benutzerdaten werden gespeichert..."));
    Satz_Position = 0;
    Kopf_Speichern(name, 0);
}

void Dateifehler_Behandeln(TKurztext name, uint8_t code) {
    Neu_Erstellen_Fragen(std::move(name), code, true);
}

namespace {

// The first line of the file problem dialog's question says what the check found.
QString Befund_Beschreiben(const TKurztext& name, uint8_t code) {
    QString grund;
    switch (code) {
    case Code::Nicht_Geoeffnet:
        grund = QStringLiteral("' konnte nicht geöffnet werden!");
        break;
    case Code::Nicht_Lesbar:
        grund = QStringLiteral("' konnte nicht gelesen werden!");
        break;
    case Code::Nicht_Geschlossen:
        grund = QStringLiteral("' konnte nicht geschlossen werden!");
        break;
    case Code::Fremde_Kennung:
        grund = QStringLiteral("' hat eine ungültige ID!");
        break;
    case Code::Zeit_Abweichend:
        grund = QStringLiteral("' wurde möglicherweise modifiziert!");
        break;
    case Code::Groesse_Abweichend:
        grund = QStringLiteral("' wurde geändert!");
        break;
    case Code::Vorhanden:
        grund = QStringLiteral("' ist nicht vorhanden!");
        break;
    default:
        break;
    }
    return grund.isEmpty()
               ? QString()
               : QStringLiteral("Die Benutzerdatei '") + U(name) + QStringLiteral(".dat") + grund;
}

// The file of a user signed in in another program is that program's to write: false, after
// the box, when its lock is not this program's and cannot be taken into `sperre`.
bool Zum_Erstellen_Sperren(const TKurztext& name, Plattform::TSperre& sperre) {
    const auto gesperrt = Plattform::Selbst_Gesperrt(Sperrdatei(name))
                              ? Plattform::TSperre::TErgebnis::Genommen
                              : sperre.Nehmen(Sperrdatei(name));
    if (gesperrt == Plattform::TSperre::TErgebnis::Genommen)
        return true;
    Anmeldung_Fenster->Status_Setzen(QStringLiteral("Bereit"));
    if (gesperrt == Plattform::TSperre::TErgebnis::Vergeben)
        Angemeldet_Melden(name);
    else
        Sperrdatei_Fehler_Melden(name);
    return false;
}

// Another program may have made or mended the file while the question was open. The file is
// made anew only as the question found it; else it is checked again as it is, and false.
bool Datei_Neu_Machen(const TKurztext& name, uint8_t code, bool nachpruefen) {
    if (!Eintrag_Vorhanden(name + ".dat")) {
        Datei_Neu_Erstellen(name);
        return true;
    }
    if (code == Code::Vorhanden) {
        Datei_Pruefen(name);
        return false;
    }
    if (nachpruefen) {
        Datei_Pruefen(name);
        if (Fehler_Code != code)
            return false;
    }
    // The old file is kept beside the new one, so that its text can still be got back.
    if (!Datei_Aufheben(name))
        Fehler_Code = Code::Nicht_Gespeichert;
    else
        Datei_Erstellen(name);
    return true;
}

void Neu_Erstellen_Fragen(TKurztext name, uint8_t code, bool nachpruefen) {
    name = Auf_20_Zeichen(std::move(name));
    Anmeldung_Fenster->Status_Setzen(QStringLiteral("Bereit"));
    // Yes gives the file's text up: No is the default.
    if (!Plattform::Frage_Stellen_Nein_Vorgabe(
            Befund_Beschreiben(name, code) +
            QStringLiteral("\rMöchten Sie diese Datei neu erstellen?"))) {
        Fehler_Code = Code::Abgelehnt;
        return;
    }
    Anmeldung_Fenster->Status_Setzen(QStringLiteral("Benutzerdatei wird erstellt..."));
    Plattform::TSperre sperre;
    if (!Zum_Erstellen_Sperren(name, sperre)) {
        Angemeldet_Gemeldet = true;
        Fehler_Code = Code::Abgelehnt;
        return;
    }
    if (!Datei_Neu_Machen(name, code, nachpruefen))
        return;
    if (Fehler_Code == 0)
        Neu_Erstellt.insert(name);
    // Nothing was made: the check runs again, and its question with it.
    if (Schreibfehler_Melden(name, Noch_Einmal))
        Fehler_Code = Code::Nicht_Gespeichert;
}

} // namespace
