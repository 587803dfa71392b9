// The administrator is the user of "Administrator.dat" spelled exactly so.

#include "Anmeldung_Unit.h"
#include "Programmstart.h"
#include "Programmtest.h"
#include "QNB_Unit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Fehlgeschlagen = QStringLiteral("Anmeldung fehlgeschlagen!");
const QString Dreimal =
    QStringLiteral("Sie haben ihr Kennwort 3x falsch eingegeben!\r\rIhre Mitgliedschaft wurde "
                   "deaktiviert!\rWenden Sie sich an den Administrator.");

class Administrator : public TProgrammtest {};

TEST_F(Administrator, CaseTwinIsAnOrdinaryUser) {
    Erste_Anzeige = false;
    Benutzer_Anlegen("Administrator", "admin");
    Benutzer_Anlegen("ADMINISTRATOR", "zwilling");
    const QByteArray admin = Datei_Inhalt("Administrator.dat");

    bool verwaltung = true;
    Bei_Modal([&](Plattform::TFenster& f) {
        verwaltung = QNB_Fenster->Verwaltung_Button->isVisible();
        f.hide();
    });
    OK_Klicken(QStringLiteral("ADMINISTRATOR"), QStringLiteral("zwilling"));
    EXPECT_EQ(Aktueller_Benutzer, "ADMINISTRATOR");
    EXPECT_FALSE(verwaltung) << "no administration for the twin";

    // Its wrong passwords count, up to the lock-out; the administrator's file is untouched.
    for (int versuch = 1; versuch <= 3; ++versuch) {
        Boxen.Hinweis_Erwarten(versuch < 3 ? Fehlgeschlagen : Dreimal);
        OK_Klicken(QStringLiteral("ADMINISTRATOR"), QStringLiteral("falsch"));
        EXPECT_EQ(Gespeichert("ADMINISTRATOR").Fehlversuche, versuch);
    }
    EXPECT_EQ(Gespeichert("ADMINISTRATOR").Status, 2);
    EXPECT_EQ(Datei_Inhalt("Administrator.dat"), admin);

    // The administrator as spelled still gets the window.
    Bei_Modal([&](Plattform::TFenster& f) {
        verwaltung = QNB_Fenster->Verwaltung_Button->isVisible();
        f.hide();
    });
    OK_Klicken(QStringLiteral("Administrator"), QStringLiteral("admin"));
    EXPECT_TRUE(verwaltung);
}

TEST_F(Administrator, StartCheckLooksForTheExactNameOnly) {
    const QString frage = QStringLiteral("\rMöchten Sie diese Datei neu erstellen?");
    struct TFall {
        const char* Name;
        QString Frage;
    };
    const TFall faelle[] = {
        {"administrator.dat",
         QStringLiteral("Die Benutzerdatei 'Administrator.dat' ist nicht vorhanden!") + frage},
        {"ADMINISTRATOR.dat",
         QStringLiteral("Die Benutzerdatei 'Administrator.dat' ist nicht vorhanden!") + frage},
        {"Administrator.dat",
         QStringLiteral("Die Benutzerdatei 'Administrator.dat' konnte nicht geöffnet werden!") +
             frage},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        // A folder of that name: only the exact spelling is the administrator's, and the
        // check cannot open it.
        ASSERT_TRUE(QDir().mkdir(QString::fromLatin1(fall.Name)));
        Erste_Anzeige = true;
        Boxen.Frage_Nein_Erwarten(fall.Frage, false);
        Anmeldung_Fenster->FormPaint();
        EXPECT_EQ(Fehler_Code, 11);
        EXPECT_EQ(Boxen.Offen(), 0u);
        ASSERT_TRUE(QDir().rmdir(QString::fromLatin1(fall.Name)));
    }

    // A FIFO of that name is refused at once: the start never waits for a writer.
    ASSERT_EQ(::mkfifo("Administrator.dat", 0600), 0);
    Erste_Anzeige = true;
    Boxen.Frage_Nein_Erwarten(
        QStringLiteral("Die Benutzerdatei 'Administrator.dat' konnte nicht geöffnet werden!") +
            frage,
        false);
    QElapsedTimer uhr;
    uhr.start();
    ::alarm(10);
    Anmeldung_Fenster->FormPaint();
    ::alarm(0);
    EXPECT_LT(uhr.elapsed(), 1000);
    EXPECT_EQ(Fehler_Code, 11);
    EXPECT_EQ(Boxen.Offen(), 0u);
    ASSERT_EQ(::unlink("Administrator.dat"), 0);

    // A twin's file beside no administrator: Yes creates the administrator, the twin stays.
    Benutzer_Anlegen("administrator", "klein");
    const QByteArray zwilling = Datei_Inhalt("administrator.dat");
    Erste_Anzeige = true;
    Boxen.Frage_Nein_Erwarten(
        QStringLiteral("Die Benutzerdatei 'Administrator.dat' ist nicht vorhanden!") + frage, true);
    Anmeldung_Fenster->FormPaint();
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_TRUE(Gespeichert("Administrator").Kennwort.empty());
    EXPECT_EQ(Datei_Inhalt("administrator.dat"), zwilling);
}

} // namespace
