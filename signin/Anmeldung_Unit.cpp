#include "Anmeldung_Unit.h"

#include "Boxen.h"
#include "Dateisystem.h"
#include "QNB_Unit.h"
#include "Zeichensatz.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

TAnmeldung_Fenster* Anmeldung_Fenster = nullptr;

namespace {

QString U(const TKurztext& text) {
    return Plattform::Text_Nach_Unicode(text);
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

} // namespace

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
    setTabOrder(Benutzername_Edit, Kennwort_Edit);
    setTabOrder(Kennwort_Edit, OK_Button);
    setTabOrder(OK_Button, Abbrechen_Button);
    Standard_Knopf_Setzen(OK_Button);
    Abbrechen_Knopf_Setzen(Abbrechen_Button);
    Benutzername_Edit->setFocus();

    connect(OK_Button, &QPushButton::clicked, this, [this] { ButtonClick(OK_Button); });
    connect(Abbrechen_Button, &QPushButton::clicked, this,
            [this] { ButtonClick(Abbrechen_Button); });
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
    const TKurztext admin = "Administrator";
    if (!Plattform::Datei_Existiert(admin + ".dat")) {
        Fehler_Code = 10;
        Dateifehler_Behandeln(admin, 10);
    } else {
        Status_Setzen(QStringLiteral("Benutzerdatei wird geprüft..."));
        do {
            Datei_Pruefen(admin);
            if (Fehler_Code != 0)
                Dateifehler_Behandeln(admin, Fehler_Code);
        } while (Fehler_Code != 0 && Fehler_Code != 11);
    }
    Status_Setzen(QStringLiteral("Bereit"));
}

void TAnmeldung_Fenster::ButtonClick(QObject* sender) {
    if (sender == OK_Button) {
        AnmeldungStrg(Aktueller_Benutzer);
        if (!Aktueller_Benutzer.empty() && Fehler_Code == 0) {
            Kopf.Fehlversuche = 0;
            Satz_Position = 0;
            Status_Setzen(QStringLiteral("Benutzerdaten werden gespeichert..."));
            Kopf.Kennwort = Auf_20_Zeichen(Plattform::Text_Nach_1252(Kennwort_Edit->text()));
            Kopf_Speichern(Plattform::Text_Nach_1252(Benutzername_Edit->text()), 1);
            // Emptied by setText, which leaves nothing to undo: no name comes back by Ctrl+Z.
            Benutzername_Edit->setText(QString());
            Kennwort_Edit->setText(QString());
            if (Kopf.BackUp == 1 && Fehler_Code == 0) {
                Status_Setzen(QStringLiteral("Sicherheitskopie wird erstellt..."));
                Datei_Kopieren(Aktueller_Benutzer + ".dat", Aktueller_Benutzer + ".old");
            }
            Status_Setzen(QStringLiteral("Bereit"));
            if (Fehler_Code == 0)
                QNB_Fenster->Modal_Zeigen();
        }
        Benutzername_Edit->setFocus();
        Status_Setzen(QStringLiteral("Bereit"));
    } else if (sender == Abbrechen_Button) {
        close();
    }
}

void TAnmeldung_Fenster::AnmeldungStrg(TKurztext& benutzer) {
    benutzer.clear();
    bool gemeldet = false;
    auto abschliessen = [&] {
        if (!gemeldet && benutzer.empty()) {
            Status_Setzen(QStringLiteral("Bereit"));
            Hinweis_Zeigen(QStringLiteral("Anmeldung fehlgeschlagen!"));
        }
    };

    const auto gefunden = Benutzer_Suchen(Plattform::Text_Nach_1252(Benutzername_Edit->text()));
    if (!gefunden)
        return abschliessen();
    const TKurztext name = *gefunden;
    Benutzername_Edit->setText(U(name));
    Status_Setzen(QStringLiteral("Benutzerdatei wird geprüft..."));
    do {
        Datei_Pruefen(name);
        if (Fehler_Code != 0)
            Dateifehler_Behandeln(name, Fehler_Code);
    } while (Fehler_Code != 0 && Fehler_Code != 11);
    if (Fehler_Code == 11)
        return abschliessen();

    Status_Setzen(QStringLiteral("Benutzerdaten werden geladen..."));
    Kopf_Laden(name);
    // A header that could not be read is never written back.
    if (Fehler_Code != 0)
        return;
    const TKurztext kennwort = Plattform::Text_Nach_1252(Kennwort_Edit->text());
    Kopf.Kennwort = Auf_20_Zeichen(Entschluesseln(Kopf.Kennwort, kennwort));

    if (Kopf.Status == 2) {
        Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(QStringLiteral(
            "Ihre Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den Administrator."));
        gemeldet = true;
        return abschliessen();
    }
    if (Kopf.Status != 1)
        return abschliessen();
    if (kennwort == Kopf.Kennwort) {
        benutzer = Auf_20_Zeichen(name);
        return abschliessen();
    }
    if (Ist_Administrator(name))
        return abschliessen();

    ++Kopf.Fehlversuche;
    if (Kopf.Fehlversuche == 3) {
        Kopf.Status = 2;
        Status_Setzen(QStringLiteral("Bereit"));
        Hinweis_Zeigen(QStringLiteral("Sie haben ihr Kennwort 3x falsch eingegeben!\r\rIhre "
                                      "Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den "
                                      "Administrator."));
        gemeldet = true;
    }
    Status_Setzen(QStringLiteral("Benutzerdaten werden gespeichert..."));
    Kopf.Kennwort = Auf_20_Zeichen(Verschluesseln(Kopf.Kennwort, kennwort));
    Satz_Position = 0;
    Kopf_Speichern(name, 0);
    abschliessen();
}

void Dateifehler_Behandeln(TKurztext name, uint8_t code) {
    name = Auf_20_Zeichen(std::move(name));
    Anmeldung_Fenster->Status_Setzen(QStringLiteral("Bereit"));
    QString grund;
    switch (code) {
    case 2:
        grund = QStringLiteral("' konnte nicht geöffnet werden!");
        break;
    case 4:
        grund = QStringLiteral("' konnte nicht gelesen werden!");
        break;
    case 5:
        grund = QStringLiteral("' konnte nicht geschlossen werden!");
        break;
    case 6:
        grund = QStringLiteral("' hat eine ungültige ID!");
        break;
    case 7:
        grund = QStringLiteral("' wurde möglicherweise modifiziert!");
        break;
    case 9:
        grund = QStringLiteral("' wurde geändert!");
        break;
    case 10:
        grund = QStringLiteral("' ist nicht vorhanden!");
        break;
    default:
        break;
    }
    const QString erste = grund.isEmpty() ? QString()
                                          : QStringLiteral("Die Benutzerdatei '") + U(name) +
                                                QStringLiteral(".dat") + grund;
    if (Plattform::Frage_Stellen(erste +
                                 QStringLiteral("\rMöchten Sie diese Datei neu erstellen?"))) {
        Anmeldung_Fenster->Status_Setzen(QStringLiteral("Benutzerdatei wird erstellt..."));
        Datei_Erstellen(name);
    } else {
        Fehler_Code = 11;
    }
}
