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
#include <map>

namespace {

const QString Fehlgeschlagen = QStringLiteral("Anmeldung fehlgeschlagen!");
const QString Deaktiviert =
    QStringLiteral("Ihre Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den Administrator.");

// Builds the question asked when a user file looks modified; for "Anna" it names 'Anna.dat'. The
// tests provoke it by shifting the file's time and answer Yes, then compare the bytes of the
// ".dat", ".old" and ".defekt" files with copies taken beforehand.
QString Modifiziert(const QString& name) {
    return QStringLiteral("Die Benutzerdatei '") + name +
           QStringLiteral(".dat' wurde möglicherweise modifiziert!\rMöchten Sie diese Datei neu "
                          "erstellen?");
}

// Every test starts with Anna's text in both "Anna.dat" and an identical "Anna.old", so a later
// change to either file can be told from this state.
class Wiederherstellung : public TProgrammtest {
protected:
    void SetUp() override {
        TProgrammtest::SetUp();
        Benutzer_Anlegen("Administrator", "admin");
        // Anna with a text, signed in once, so that "Anna.old" holds it.
        Benutzer_Anlegen("Anna", "geheim");
        // The plain password goes into the shared Kopf before the records are written, since they
        // are encrypted with it. Satz_Position then starts at the first record, and the header is
        // saved last.
        Kopf.Kennwort = "geheim";
        Satz_Position = 1;
        Datensatz_Schreiben("Anna", std::string(300, 'x'));
        Datensatz_Schreiben("Anna", "Ende");
        Kopf_Speichern("Anna", 1);
        ASSERT_EQ(Fehler_Code, 0);
        Modal_Schliessen();
        // This sign-in makes the backup copy; creating the user and writing the records does not.
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
        ASSERT_EQ(Aktueller_Benutzer, "Anna");
        ASSERT_EQ(Datei_Inhalt("Anna.old"), Datei_Inhalt("Anna.dat"));
        // A file without text is 256 bytes, the header alone. The text of 300 and 4 characters
        // adds two more blocks, which gives 3 * 256.
        ASSERT_EQ(Datei_Inhalt("Anna.dat").size(), 3 * 256);
    }

    // As a copy without file times or a new time zone leaves it: code 7.
    static void Zeit_Verschieben(const std::string& datei) {
        // Only the time moves, by one hour; the bytes stay intact, so a kept file can be compared
        // with the original exactly.
        Datei_Zeit_Setzen(datei, Datei_Zeit(datei).addSecs(3600));
    }
};

TEST_F(Wiederherstellung, YesAfterTheRightPasswordKeepsTheTextAndTheBackupCopy) {
    const QByteArray alt = Datei_Inhalt("Anna.dat");
    const QByteArray sicherung = Datei_Inhalt("Anna.old");
    const QDateTime sicherung_zeit = Datei_Zeit("Anna.old");
    Zeit_Verschieben("Anna.dat");
    Boxen.Frage_Nein_Erwarten(Modifiziert(QStringLiteral("Anna")), true);
    // The sign-in goes on with the new file, whose password is empty: the old one is wrong
    // there, and counted.
    Boxen.Hinweis_Erwarten(Fehlgeschlagen);
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_TRUE(Aktueller_Benutzer.empty());
    EXPECT_EQ(Datei_Inhalt("Anna.defekt").mid(256), alt.mid(256)) << "the text is kept";
    const Dateiformat::TKopf_Gelesen aufgehoben =
        Dateiformat::Kopf_Lesen("Anna", Dateiformat::Text_Aus(Datei_Inhalt("Anna.defekt").data()));
    EXPECT_TRUE(aufgehoben.Gueltig);
    EXPECT_EQ(aufgehoben.Kopf.Fehlversuche, 0) << "the right password's attempt was taken back";
    EXPECT_EQ(aufgehoben.Kopf.Kennwort, Verschluesseln("geheim", "geheim"));
    EXPECT_EQ(Datei_Inhalt("Anna.dat").size(), 256) << "the new file is empty";
    EXPECT_EQ(Gespeichert("Anna").Fehlversuche, 1);
    EXPECT_TRUE(Gespeichert("Anna").Kennwort.empty());

    QString titel;
    Modal_Schliessen(&titel);
    OK_Klicken(QStringLiteral("Anna"), QString());
    EXPECT_EQ(titel, QStringLiteral("QNB - Anna"));
    EXPECT_EQ(Datei_Inhalt("Anna.old"), sicherung) << "no backup copy of the new file";
    EXPECT_EQ(Datei_Zeit("Anna.old"), sicherung_zeit);

    // The next sign-in copies again: the new file is the user's now.
    Modal_Schliessen();
    OK_Klicken(QStringLiteral("Anna"), QString());
    EXPECT_EQ(Datei_Inhalt("Anna.old"), Datei_Inhalt("Anna.dat"));

    // A second recovery never overwrites the first.
    const QByteArray zweite = Datei_Inhalt("Anna.dat");
    const QByteArray erste = Datei_Inhalt("Anna.defekt");
    Datei_Schreiben("Anna.defekt1", "schon da");
    Zeit_Verschieben("Anna.dat");
    Boxen.Frage_Nein_Erwarten(Modifiziert(QStringLiteral("Anna")), true);
    Modal_Schliessen();
    OK_Klicken(QStringLiteral("Anna"), QString());
    EXPECT_EQ(Datei_Inhalt("Anna.defekt"), erste);
    EXPECT_EQ(Datei_Inhalt("Anna.defekt1"), QByteArray("schon da"));
    EXPECT_EQ(Datei_Inhalt("Anna.defekt2").mid(256), zweite.mid(256));
}

// The administrator's file whose time moved: nothing at the start, the question at the
// administrator's sign-in once the password fits, and the old file kept byte for byte (the
// administrator's attempts are never written).
TEST_F(Wiederherstellung, TheAdministratorIsAskedAtSignInAndTheOldFileKept) {
    const QByteArray alt = Datei_Inhalt("Administrator.dat");
    Zeit_Verschieben("Administrator.dat");
    const QDateTime verschoben = Datei_Zeit("Administrator.dat");
    Erste_Anzeige = true;
    Anmeldung_Fenster->FormPaint();
    EXPECT_TRUE(Boxen.Gezeigt().empty()) << "asked at the start";
    Boxen.Hinweis_Erwarten(Fehlgeschlagen);
    OK_Klicken(QStringLiteral("Administrator"), QStringLiteral("falsch"));
    EXPECT_EQ(Datei_Inhalt("Administrator.dat"), alt);
    EXPECT_EQ(Datei_Zeit("Administrator.dat"), verschoben);

    Boxen.Frage_Nein_Erwarten(Modifiziert(QStringLiteral("Administrator")), true);
    Boxen.Hinweis_Erwarten(Fehlgeschlagen); // the new file's password is empty
    OK_Klicken(QStringLiteral("Administrator"), QStringLiteral("admin"));
    EXPECT_EQ(Datei_Inhalt("Administrator.defekt"), alt);
    EXPECT_TRUE(Gespeichert("Administrator").Kennwort.empty());
    QString titel;
    Modal_Schliessen(&titel);
    OK_Klicken(QStringLiteral("Administrator"), QString());
    EXPECT_EQ(titel, QStringLiteral("QNB - Administrator"));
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
        {"cut short, then mended",
         QStringLiteral("Die Benutzerdatei 'Administrator.dat' konnte nicht gelesen werden!\r"
                        "Möchten Sie diese Datei neu erstellen?"),
         [&] { Datei_Schreiben("Administrator.dat", gut.left(100)); },
         [&] {
             Datei_Schreiben("Administrator.dat", gut);
             Datei_Zeit_Setzen("Administrator.dat", zeit);
         }},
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
        Boxen.Frage_Nein_Erwarten(fall.Frage, true);
        Anmeldung_Fenster->FormPaint();
        Boxen.Waehrend_Box = waehrend_box;
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(Datei_Inhalt("Administrator.dat"), gut);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Administrator.defekt")));
    }
}

TEST_F(Wiederherstellung, AFileThatCannotBeKeptIsNotCreatedAnew) {
    Datei_Schreiben("Anna.dat", Datei_Inhalt("Anna.dat").left(100));
    const QByteArray alt = Datei_Inhalt("Anna.dat");
    const QString frage = QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gelesen "
                                         "werden!\rMöchten Sie diese Datei neu erstellen?");
    Plattform::Fehler_Planen(Plattform::TAufruf::Umbenennen, 1);
    // Said, and asked again; No leaves the file as it is.
    Boxen.Frage_Nein_Erwarten(frage, true);
    Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gespeichert "
                                          "werden!\r\rBitte versuchen Sie es noch einmal."));
    Boxen.Frage_Nein_Erwarten(frage, false);
    Boxen.Hinweis_Erwarten(Fehlgeschlagen);
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_TRUE(Aktueller_Benutzer.empty());
    EXPECT_FALSE(Plattform::Wird_Beendet());
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), alt);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.defekt")));
}

// Damaged files against the right password, a wrong one and the program's start: who is asked
// (always with "Nein" the default), what is counted, what is written. A header that still reads
// is asked about only after its password fitted; a wrong password is counted as for a sound
// file (never the administrator's). Every question is answered with its default, "Nein".
TEST_F(Wiederherstellung, DamagedFilesAskOnlyWhoKnowsThePasswordWithNoTheDefault) {
    enum class TVersuch { Richtig, Falsch, Start };
    struct TSchaden {
        const char* Was;
        std::function<void(const std::string&)> Anrichten;
        bool Kopf_Lesbar;
        QString Grund;
    };
    const TSchaden schaeden[] = {
        {"time moved", [](const std::string& d) { Zeit_Verschieben(d); }, true,
         QStringLiteral("' wurde möglicherweise modifiziert!")},
        {"record added",
         [](const std::string& d) {
             const QDateTime zeit = Datei_Zeit(d);
             Datei_Schreiben(d, Datei_Inhalt(d) + QByteArray(256, 'z'));
             Datei_Zeit_Setzen(d, zeit);
         },
         true, QStringLiteral("' wurde geändert!")},
        {"header cut short",
         [](const std::string& d) { Datei_Schreiben(d, Datei_Inhalt(d).left(100)); }, false,
         QStringLiteral("' konnte nicht gelesen werden!")},
        {"another user's file",
         [](const std::string& d) { Datei_Schreiben(d, Datei_Inhalt("Bernd.dat")); }, false,
         QStringLiteral("' hat eine ungültige ID!")},
    };
    Benutzer_Anlegen("Bernd", "pw");
    const std::pair<const char*, const char*> benutzer[] = {{"Anna", "geheim"},
                                                            {"Administrator", "admin"}};
    const auto gut = std::map<std::string, std::pair<QByteArray, QDateTime>>{
        {"Anna.dat", {Datei_Inhalt("Anna.dat"), Datei_Zeit("Anna.dat")}},
        {"Administrator.dat",
         {Datei_Inhalt("Administrator.dat"), Datei_Zeit("Administrator.dat")}}};
    Plattform::Uhr_Festsetzen(QDateTime::currentDateTime().addDays(1)); // a write shows
    for (const TSchaden& schaden : schaeden) {
        for (const auto& [name, kennwort] : benutzer) {
            const bool admin = std::string(name) == "Administrator";
            for (const TVersuch versuch : {TVersuch::Richtig, TVersuch::Falsch, TVersuch::Start}) {
                if (versuch == TVersuch::Start && !admin)
                    continue;
                SCOPED_TRACE(std::string(schaden.Was) + ", " + name + ", " +
                             (versuch == TVersuch::Richtig  ? "right password"
                              : versuch == TVersuch::Falsch ? "wrong password"
                                                            : "start"));
                const std::string datei = std::string(name) + ".dat";
                Datei_Schreiben(datei, gut.at(datei).first);
                Datei_Zeit_Setzen(datei, gut.at(datei).second);
                schaden.Anrichten(datei);
                const QByteArray vorher = Datei_Inhalt(datei);
                const QDateTime vorher_zeit = Datei_Zeit(datei);

                const bool gefragt = schaden.Kopf_Lesbar ? versuch == TVersuch::Richtig : true;
                if (gefragt)
                    Boxen.Frage_Nein_Erwarten(QStringLiteral("Die Benutzerdatei '") +
                                                  QString::fromLatin1(name) +
                                                  QStringLiteral(".dat") + schaden.Grund +
                                                  QStringLiteral("\rMöchten Sie diese Datei neu "
                                                                 "erstellen?"),
                                              false);
                if (versuch == TVersuch::Start) {
                    Erste_Anzeige = true;
                    Anmeldung_Fenster->FormPaint();
                } else {
                    Boxen.Hinweis_Erwarten(Fehlgeschlagen);
                    OK_Klicken(QString::fromLatin1(name), versuch == TVersuch::Richtig
                                                              ? QString::fromLatin1(kennwort)
                                                              : QStringLiteral("falsch"));
                    EXPECT_TRUE(Aktueller_Benutzer.empty());
                }
                EXPECT_EQ(Boxen.Offen(), 0u);
                EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.defekt")));
                EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Administrator.defekt")));
                // Only a user's attempt at a header that reads is written: counted when the
                // password was wrong, taken back when it was right.
                const bool geschrieben = !admin && schaden.Kopf_Lesbar;
                if (geschrieben) {
                    const TBenutzerKopf kopf = Gespeichert(name);
                    EXPECT_EQ(kopf.Fehlversuche, versuch == TVersuch::Falsch ? 1 : 0);
                    EXPECT_EQ(kopf.Status, 1);
                    EXPECT_EQ(Datei_Inhalt(datei).mid(256), vorher.mid(256)) << "the text";
                } else {
                    EXPECT_EQ(Datei_Inhalt(datei), vorher);
                    EXPECT_EQ(Datei_Zeit(datei), vorher_zeit);
                }
                Boxen.Leeren();
            }
        }
    }

    // A deactivated user is told so whatever the damage that reads: asked nothing, nothing
    // written.
    Datei_Schreiben("Anna.dat", gut.at("Anna.dat").first);
    Datei_Zeit_Setzen("Anna.dat", gut.at("Anna.dat").second);
    Kopf_Laden("Anna");
    Kopf.Status = 2;
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
    Zeit_Verschieben("Anna.dat");
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    Boxen.Hinweis_Erwarten(Deaktiviert);
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_EQ(Boxen.Offen(), 0u);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
}

TEST_F(Wiederherstellung, KeptFilesAndLocksAreNoUsers) {
    Datei_Schreiben("Anna.defekt", Datei_Inhalt("Anna.dat"));
    Datei_Schreiben("Anna.defekt1", Datei_Inhalt("Anna.dat"));
    Datei_Schreiben("Bernd.lck", "1\nqnb\nhost\n");
    // Signed in as the administrator, who opens the administration window.
    QStringList liste;
    // The steps are nested because the windows are: the outer one runs in the notebook and must
    // plan the inner one before clicking Verwaltung_Button, as that click returns only when the
    // administration window is hidden.
    Bei_Modal([&](Plattform::TFenster&) {
        Bei_Modal([&](Plattform::TFenster& verwaltung) {
            for (int i = 0; i < Verwaltung_Fenster->BenutzerListe_ListBox->count(); ++i)
                liste << Verwaltung_Fenster->BenutzerListe_ListBox->item(i)->text();
            verwaltung.hide();
        });
        QNB_Fenster->Verwaltung_Button->click();
        // Hiding the notebook is the logout, which lets OK_Klicken return so that the list can be
        // checked.
        QNB_Fenster->hide();
    });
    OK_Klicken(QStringLiteral("Administrator"), QStringLiteral("admin"));
    EXPECT_EQ(liste, (QStringList{"Administrator", "Anna"}));
}

} // namespace
