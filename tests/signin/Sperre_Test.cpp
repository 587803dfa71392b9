// One sign-in per user: a second program on the same data folder.

#include "Anmeldung_Unit.h"
#include "Programmstart.h"
#include "Programmtest.h"
#include "QNB_Unit.h"
#include "Speicherfolge.h"
#include "Sperre.h"
#include "Zweites_Programm.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Two texts tell the refusals apart. Fehlgeschlagen is the general one, shown alike for a wrong
// password and for a name without a file; Anna_Angemeldet gives away that the user is signed in
// elsewhere, so it is expected only after the right password.
const QString Fehlgeschlagen = QStringLiteral("Anmeldung fehlgeschlagen!");
const QString Anna_Angemeldet = QStringLiteral("Der Benutzer Anna ist bereits angemeldet!");

// Each test starts with the users Administrator and Anna stored and nobody signed in. The rival
// for Anna's lock is either a TZweites_Programm, which can be killed, or a second TSperre in this
// program.
class Sperre : public TProgrammtest {
protected:
    void SetUp() override {
        TProgrammtest::SetUp();
        Benutzer_Anlegen("Administrator", "admin");
        Benutzer_Anlegen("Anna", "geheim");
    }

    // Bytes and file time are compared as one pair, so a rewrite with the same content still
    // counts as a change.
    static std::pair<QByteArray, QDateTime> Stand(const std::string& datei) {
        return {Datei_Inhalt(datei), Datei_Zeit(datei)};
    }
};

TEST_F(Sperre, SignedInElsewhereIsRefusedAfterThePasswordAndFreedByAKill) {
    TZweites_Programm anderes;
    ASSERT_TRUE(anderes.Anmelden("Anna", "geheim"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Anna.lck")));
    const auto vorher = Stand("Anna.dat");
    const auto sicherung = Stand("Anna.old");
    Plattform::Uhr_Festsetzen(QDateTime::currentDateTime().addDays(1)); // a write shows

    // The right password: the box, the attempt counted and taken back, no notebook; the name
    // stays, the password is emptied for the next try as after every refusal.
    Boxen.Hinweis_Erwarten(Anna_Angemeldet);
    OK_Klicken(QStringLiteral("anna"), QStringLiteral("geheim"));
    EXPECT_TRUE(Aktueller_Benutzer.empty());
    EXPECT_EQ(Datei_Inhalt("Anna.dat").mid(256), vorher.first.mid(256)) << "the text";
    EXPECT_EQ(Gespeichert("Anna").Fehlversuche, 0);
    EXPECT_EQ(Gespeichert("Anna").Status, 1);
    EXPECT_EQ(Stand("Anna.old"), sicherung) << "no backup copy either";
    EXPECT_EQ(Anmeldung_Fenster->Benutzername_Edit->text(), QStringLiteral("Anna"));
    EXPECT_EQ(Anmeldung_Fenster->Kennwort_Edit->text(), QString());
    EXPECT_EQ(Anmeldung_Fenster->StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
    EXPECT_EQ(Boxen.Offen(), 0u);

    // A wrong password is counted as ever, and reveals nothing about the other program.
    Boxen.Hinweis_Erwarten(Fehlgeschlagen);
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
    EXPECT_EQ(Gespeichert("Anna").Fehlversuche, 1);
    EXPECT_EQ(Boxen.Offen(), 0u);

    // A crash frees the user at once.
    anderes.Toeten();
    QString titel;
    Modal_Schliessen(&titel);
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_EQ(titel, QStringLiteral("QNB - Anna"));
    EXPECT_EQ(Aktueller_Benutzer, "Anna");
    EXPECT_EQ(Gespeichert("Anna").Fehlversuche, 0);
}

// Wrong passwords typed here lock out a user who is signed in in another program; that
// program's saves keep its text and never undo the lock-out.
TEST_F(Sperre, ALockOutCountedHereHoldsOverTheOtherProgramsSaves) {
    TZweites_Programm anderes;
    ASSERT_TRUE(anderes.Anmelden("Anna", "geheim"));
    ASSERT_TRUE(anderes.Speichern("vorher"));
    // Tries 1 and 2 get the general message, try 3 the lock-out. The other program saves after
    // each of them, so its last save, "Text 3", comes after the lock-out and would undo it if it
    // wrote back the header it had read at its sign-in.
    for (int versuch = 1; versuch <= 3; ++versuch) {
        Boxen.Hinweis_Erwarten(
            versuch < 3 ? Fehlgeschlagen
                        : QStringLiteral("Sie haben ihr Kennwort 3x falsch eingegeben!\r\rIhre "
                                         "Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an "
                                         "den Administrator."));
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
        ASSERT_TRUE(anderes.Speichern("Text " + std::to_string(versuch)));
    }
    EXPECT_EQ(Boxen.Offen(), 0u);
    const TBenutzerKopf kopf = Gespeichert("Anna");
    EXPECT_EQ(kopf.Status, 2);
    EXPECT_EQ(kopf.Fehlversuche, 3);
    Kopf_Laden("Anna");
    // The stored header holds the password encrypted. The plain one has to be put into the shared
    // Kopf before the records are read, or the text would not come out readable.
    Kopf.Kennwort = "geheim";
    EXPECT_EQ(Folge::Saetze_Lesen("Anna"), "Text 3");
}

TEST_F(Sperre, LockIsHeldWhileSignedInAndReleasedByLogoutAndByAFatalEnd) {
    bool waehrend = false;
    // The state is recorded inside the modal step and checked after the click: by the time
    // OK_Klicken returns, the logout has already released the lock.
    Bei_Modal([&](Plattform::TFenster& f) {
        waehrend =
            Plattform::Selbst_Gesperrt("Anna.lck") && QFileInfo::exists(QStringLiteral("Anna.lck"));
        f.hide(); // the logout
    });
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_TRUE(waehrend) << "held while the notebook is open";
    EXPECT_FALSE(Plattform::Selbst_Gesperrt("Anna.lck"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.lck")));

    // Another program may take it now.
    TZweites_Programm anderes;
    // A sign-in from another process shows that the release holds beyond this program's own record
    // of its locks. The kill then frees Anna for the second half.
    EXPECT_TRUE(anderes.Anmelden("Anna", "geheim"));
    anderes.Toeten();

    Bei_Modal([&](Plattform::TFenster&) {
        ASSERT_TRUE(Plattform::Selbst_Gesperrt("Anna.lck"));
        Boxen.Fehler_Erwarten(
            QStringLiteral("Die Benutzerdatei konnte nicht geöffnet werden!\rDas Programm wird "
                           "beendet."));
        // Checked straight after the call, while the step is still running, so the release can
        // only come from the fatal end and not from a logout.
        Fehler_Melden(2);
        EXPECT_FALSE(Plattform::Selbst_Gesperrt("Anna.lck")) << "released by the fatal end";
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.lck")));
    });
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
}

TEST_F(Sperre, FailedSignInsHoldNoLock) {
    // Status 2 is a deactivated user, who is refused even with the right password.
    Benutzer_Anlegen("Bernd", "pw", [](TBenutzerKopf& kopf) { kopf.Status = 2; });
    const QString deaktiviert = QStringLiteral(
        "Ihre Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den Administrator.");
    struct TFall {
        const char* Name;
        const char* Kennwort;
        QString Box;
    };
    // One case for each way to be refused: wrong password, deactivated user, a name without a
    // file, and the administrator. Neither a held lock nor a lock file may be left after any of
    // them.
    const TFall faelle[] = {
        {"Anna", "falsch", Fehlgeschlagen},
        {"Bernd", "pw", deaktiviert},
        {"Niemand", "", Fehlgeschlagen},
        {"Administrator", "falsch", Fehlgeschlagen},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        Boxen.Hinweis_Erwarten(fall.Box);
        OK_Klicken(QString::fromLatin1(fall.Name), QString::fromLatin1(fall.Kennwort));
        EXPECT_FALSE(Plattform::Selbst_Gesperrt(std::string(fall.Name) + ".lck"));
        EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(fall.Name) + ".lck"));
    }
}

// A damaged file is never made anew under a user signed in in another program, nor where the
// user's lock cannot be made: "Ja" brings the box that says so instead, and only that box; the
// file stays as it is.
TEST_F(Sperre, ADamagedFileIsNotMadeAnewWithoutItsUsersLock) {
    const QString neu = QStringLiteral("' konnte nicht gelesen werden!\rMöchten Sie diese Datei "
                                       "neu erstellen?");
    // At the sign-in, for a user signed in elsewhere.
    TZweites_Programm anderes;
    ASSERT_TRUE(anderes.Anmelden("Anna", "geheim"));
    Datei_Schreiben("Anna.dat", "kaputt");
    Boxen.Frage_Nein_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat") + neu, true);
    Boxen.Hinweis_Erwarten(Anna_Angemeldet);
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_TRUE(Aktueller_Benutzer.empty());
    EXPECT_EQ(Boxen.Offen(), 0u);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), QByteArray("kaputt"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.defekt")));
    EXPECT_EQ(Anmeldung_Fenster->StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
    anderes.Toeten();

    // At the start, where something that cannot be replaced stands at the lock's name.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Administrator.lck/drin")));
    Datei_Schreiben("Administrator.dat", "kaputt");
    Boxen.Frage_Nein_Erwarten(QStringLiteral("Die Benutzerdatei 'Administrator.dat") + neu, true);
    Boxen.Hinweis_Erwarten(
        QStringLiteral("Die Sperrdatei 'Administrator.lck' kann nicht angelegt werden!\r\rBitte "
                       "wenden Sie sich an den Administrator."));
    Erste_Anzeige = true;
    Anmeldung_Fenster->FormPaint();
    EXPECT_EQ(Boxen.Offen(), 0u);
    EXPECT_EQ(Fehler_Code, Code::Abgelehnt);
    EXPECT_EQ(Datei_Inhalt("Administrator.dat"), QByteArray("kaputt"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Administrator.defekt")));
    EXPECT_EQ(Anmeldung_Fenster->StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
}

TEST_F(Sperre, LockObjectsOfOneProgramExcludeEachOther) {
    Plattform::TSperre erste;
    Plattform::TSperre zweite;
    EXPECT_EQ(erste.Nehmen("Anna.lck"), Plattform::TSperre::TErgebnis::Genommen);
    EXPECT_EQ(zweite.Nehmen("Anna.lck"), Plattform::TSperre::TErgebnis::Vergeben);
    // An object holds one lock at most. Taking "Bernd.lck" succeeds, and the next Nehmen gives it
    // up even though that call itself fails on a name leading out of the folder; so zweite ends up
    // holding nothing.
    EXPECT_EQ(zweite.Nehmen("Bernd.lck"), Plattform::TSperre::TErgebnis::Genommen);
    EXPECT_EQ(zweite.Nehmen("../Anna.lck"), Plattform::TSperre::TErgebnis::Unmoeglich);
    EXPECT_FALSE(zweite.Gehalten());
    EXPECT_FALSE(Plattform::Selbst_Gesperrt("Bernd.lck")) << "given up by the next Nehmen";
    erste.Loslassen();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.lck")));
    EXPECT_EQ(zweite.Nehmen("Anna.lck"), Plattform::TSperre::TErgebnis::Genommen);
}

} // namespace
