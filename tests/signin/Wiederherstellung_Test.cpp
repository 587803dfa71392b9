// Creating a damaged file anew keeps the old one as "<name>.defekt", and the backup copy keeps
// the last good text.

#include "Anmeldung_Unit.h"
#include "Anwendung.h"
#include "Programmstart.h"
#include "Programmtest.h"
#include "QNB_Unit.h"
#include "Verwaltung_Unit.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

QString Modifiziert(const QString& name) {
    return QStringLiteral("Die Benutzerdatei '") + name +
           QStringLiteral(".dat' wurde möglicherweise modifiziert!\rMöchten Sie diese Datei neu "
                          "erstellen?");
}

class Wiederherstellung : public TProgrammtest {
protected:
    void SetUp() override {
        TProgrammtest::SetUp();
        Benutzer_Anlegen("Administrator", "admin");
        // Anna with a text, signed in once, so that "Anna.old" holds it.
        Benutzer_Anlegen("Anna", "geheim");
        Kopf.Kennwort = "geheim";
        Satz_Position = 1;
        Datensatz_Schreiben("Anna", std::string(300, 'x'));
        Datensatz_Schreiben("Anna", "Ende");
        Kopf_Speichern("Anna", 1);
        ASSERT_EQ(Fehler_Code, 0);
        Modal_Schliessen();
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
        ASSERT_EQ(Aktueller_Benutzer, "Anna");
        ASSERT_EQ(Datei_Inhalt("Anna.old"), Datei_Inhalt("Anna.dat"));
        ASSERT_EQ(Datei_Inhalt("Anna.dat").size(), 3 * 256);
    }

    // As a copy without file times or a new time zone leaves it: code 7.
    static void Zeit_Verschieben(const std::string& datei) {
        Datei_Zeit_Setzen(datei, Datei_Zeit(datei).addSecs(3600));
    }
};

TEST_F(Wiederherstellung, YesKeepsTheOldBytesAndTheBackupCopy) {
    const QByteArray alt = Datei_Inhalt("Anna.dat");
    const QByteArray sicherung = Datei_Inhalt("Anna.old");
    const QDateTime sicherung_zeit = Datei_Zeit("Anna.old");
    Zeit_Verschieben("Anna.dat");
    Boxen.Frage_Erwarten(Modifiziert(QStringLiteral("Anna")), true);
    QString titel;
    Modal_Schliessen(&titel);
    // The new file has an empty password.
    OK_Klicken(QStringLiteral("Anna"), QString());
    EXPECT_EQ(titel, QStringLiteral("QNB - Anna"));
    EXPECT_EQ(Datei_Inhalt("Anna.defekt"), alt);
    EXPECT_EQ(Datei_Inhalt("Anna.old"), sicherung) << "no backup copy of the new file";
    EXPECT_EQ(Datei_Zeit("Anna.old"), sicherung_zeit);
    EXPECT_EQ(Datei_Inhalt("Anna.dat").size(), 256) << "the new file is empty";
    EXPECT_TRUE(Gespeichert("Anna").Kennwort.empty());

    // The next sign-in copies again: the new file is the user's now.
    Modal_Schliessen();
    OK_Klicken(QStringLiteral("Anna"), QString());
    EXPECT_EQ(Datei_Inhalt("Anna.old"), Datei_Inhalt("Anna.dat"));

    // A second recovery never overwrites the first.
    const QByteArray zweite = Datei_Inhalt("Anna.dat");
    Datei_Schreiben("Anna.defekt1", "schon da");
    Zeit_Verschieben("Anna.dat");
    Boxen.Frage_Erwarten(Modifiziert(QStringLiteral("Anna")), true);
    Modal_Schliessen();
    OK_Klicken(QStringLiteral("Anna"), QString());
    EXPECT_EQ(Datei_Inhalt("Anna.defekt"), alt);
    EXPECT_EQ(Datei_Inhalt("Anna.defekt1"), QByteArray("schon da"));
    EXPECT_EQ(Datei_Inhalt("Anna.defekt2"), zweite);
}

TEST_F(Wiederherstellung, TheStartCheckKeepsTheAdministratorsFileToo) {
    const QByteArray alt = Datei_Inhalt("Administrator.dat");
    Zeit_Verschieben("Administrator.dat");
    Erste_Anzeige = true;
    Boxen.Frage_Erwarten(Modifiziert(QStringLiteral("Administrator")), true);
    Anmeldung_Fenster->FormPaint();
    EXPECT_EQ(Datei_Inhalt("Administrator.defekt"), alt);
    EXPECT_TRUE(Gespeichert("Administrator").Kennwort.empty());
}

// Two programs started on one folder: while the question is open here, the other one makes the
// administrator's file (and its password is set) or mends it. Yes then makes nothing anew.
TEST_F(Wiederherstellung, TheStartCheckKeepsAFileMadeOrMendedWhileItAsked) {
    const QByteArray gut = Datei_Inhalt("Administrator.dat");
    const QDateTime zeit = Datei_Zeit("Administrator.dat");
    struct TFall {
        const char* Was;
        QString Frage;
        std::function<void()> Vorher, Waehrend;
    };
    const TFall faelle[] = {
        {"missing, then made",
         QStringLiteral("Die Benutzerdatei 'Administrator.dat' ist nicht vorhanden!\rMöchten Sie "
                        "diese Datei neu erstellen?"),
         [] { QFile::rename(QStringLiteral("Administrator.dat"), QStringLiteral("beiseite")); },
         [] { QFile::rename(QStringLiteral("beiseite"), QStringLiteral("Administrator.dat")); }},
        {"modified, then mended", Modifiziert(QStringLiteral("Administrator")),
         [] { Zeit_Verschieben("Administrator.dat"); },
         [&] { Datei_Zeit_Setzen("Administrator.dat", zeit); }},
    };
    const auto waehrend_box = Boxen.Waehrend_Box;
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        fall.Vorher();
        Boxen.Waehrend_Box = [&] {
            fall.Waehrend();
            waehrend_box();
        };
        Erste_Anzeige = true;
        Boxen.Frage_Erwarten(fall.Frage, true);
        Anmeldung_Fenster->FormPaint();
        Boxen.Waehrend_Box = waehrend_box;
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(Datei_Inhalt("Administrator.dat"), gut);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Administrator.defekt")));
    }
}

TEST_F(Wiederherstellung, AFileThatCannotBeKeptIsNotCreatedAnew) {
    const QByteArray alt = Datei_Inhalt("Anna.dat");
    Zeit_Verschieben("Anna.dat");
    Plattform::Fehler_Planen(Plattform::TAufruf::Umbenennen, 1);
    // Said, and asked again; No leaves the file as it is.
    Boxen.Frage_Erwarten(Modifiziert(QStringLiteral("Anna")), true);
    Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gespeichert "
                                          "werden!\r\rBitte versuchen Sie es noch einmal."));
    Boxen.Frage_Erwarten(Modifiziert(QStringLiteral("Anna")), false);
    Boxen.Hinweis_Erwarten(QStringLiteral("Anmeldung fehlgeschlagen!"));
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_TRUE(Aktueller_Benutzer.empty());
    EXPECT_FALSE(Plattform::Wird_Beendet());
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), alt);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.defekt")));
}

TEST_F(Wiederherstellung, KeptFilesAndLocksAreNoUsers) {
    Datei_Schreiben("Anna.defekt", Datei_Inhalt("Anna.dat"));
    Datei_Schreiben("Anna.defekt1", Datei_Inhalt("Anna.dat"));
    Datei_Schreiben("Bernd.lck", "1\nqnb\nhost\n");
    // Signed in as the administrator, who opens the administration window.
    QStringList liste;
    Bei_Modal([&](Plattform::TFenster&) {
        Bei_Modal([&](Plattform::TFenster& verwaltung) {
            for (int i = 0; i < Verwaltung_Fenster->BenutzerListe_ListBox->count(); ++i)
                liste << Verwaltung_Fenster->BenutzerListe_ListBox->item(i)->text();
            verwaltung.hide();
        });
        QNB_Fenster->Verwaltung_Button->click();
        QNB_Fenster->hide();
    });
    OK_Klicken(QStringLiteral("Administrator"), QStringLiteral("admin"));
    EXPECT_EQ(liste, (QStringList{"Administrator", "Anna"}));
}

} // namespace
