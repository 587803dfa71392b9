// The administration window leaves a user alone who is signed in in another program.

#include "Fenstertest.h"
#include "Sperre.h"
#include "Verwaltung_Unit.h"
#include "Zweites_Programm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

const QString Anna_Angemeldet = QStringLiteral("Der Benutzer Anna ist bereits angemeldet!");

// Each test finds three users on disk and runs its steps inside the open window through
// Im_Fenster.
class Angemeldet : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        Verwaltung_Fenster = new TVerwaltung_Fenster;
        Benutzer_Anlegen("Administrator", "admin");
        Benutzer_Anlegen("Anna", "geheim");
        Benutzer_Anlegen("Bernd", "pw");
    }
    void TearDown() override {
        delete Verwaltung_Fenster;
        Verwaltung_Fenster = nullptr;
        TFenstertest::TearDown();
    }

    // Opens the window for the signed-in administrator and runs the step inside it.
    void Im_Fenster(std::function<void(TVerwaltung_Fenster&)> schritt) {
        Kopf_Laden("Administrator");
        Kopf.Kennwort = "admin";
        // Registered before Modal_Zeigen, which runs the step while the window is open. A failing
        // ASSERT returns from schritt alone, so hide still runs.
        Bei_Modal([schritt](Plattform::TFenster&) {
            schritt(*Verwaltung_Fenster);
            Verwaltung_Fenster->hide();
        });
        Verwaltung_Fenster->Modal_Zeigen();
    }

    static void Waehlen(TVerwaltung_Fenster& f, const QString& name) {
        const auto treffer = f.BenutzerListe_ListBox->findItems(name, Qt::MatchExactly);
        // A failure leaves only this function, not the calling step; it keeps treffer[0] from
        // being read when the list lacks the name.
        ASSERT_EQ(treffer.size(), 1) << name.toStdString();
        f.BenutzerListe_ListBox->setCurrentItem(treffer[0]);
        QCoreApplication::processEvents();
    }

    // Content and time together, so that a rewrite with the same bytes is noticed too.
    static std::pair<QByteArray, QDateTime> Stand(const std::string& datei) {
        return {Datei_Inhalt(datei), Datei_Zeit(datei)};
    }
};

TEST_F(Angemeldet, UserSignedInElsewhereCannotBeChangedUntilThatProgramDies) {
    TZweites_Programm anderes;
    ASSERT_TRUE(anderes.Anmelden("Anna", "geheim"));
    // DOS times step by two seconds, so a write soon after the file was made could leave its time
    // unchanged; a day ahead, it must differ.
    Plattform::Uhr_Festsetzen(QDateTime::currentDateTime().addDays(1)); // a write shows
    const auto vorher = Stand("Anna.dat");

    Im_Fenster([&](TVerwaltung_Fenster& f) {
        EXPECT_EQ(f.BenutzerListe_ListBox->count(), 3) << "no lock file in the list";
        Waehlen(f, QStringLiteral("Anna"));
        // Each of the four operations: the box, and no question, input or write.
        for (QPushButton* knopf :
             {f.Aktivieren_Button, f.Deaktivieren_Button, f.Clear_Button, f.Umbenennen_Button}) {
            SCOPED_TRACE(knopf->text().toStdString());
            // The expected box is registered before the click, since it comes up while the click
            // is handled; Offen at 0 then shows that it came.
            Boxen.Hinweis_Erwarten(Anna_Angemeldet);
            f.ButtonClick(knopf);
            EXPECT_EQ(Boxen.Offen(), 0u);
            EXPECT_EQ(Stand("Anna.dat"), vorher);
            EXPECT_EQ(f.BenutzerListe_ListBox->currentItem()->text(), QStringLiteral("Anna"));
        }
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.defekt")));

        // A user not signed in elsewhere is changed as ever.
        Waehlen(f, QStringLiteral("Bernd"));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Bernd wurde deaktiviert!"));
        f.ButtonClick(f.Deaktivieren_Button);
        EXPECT_EQ(Gespeichert("Bernd").Status, 2);

        // Killed, the other program frees Anna at once.
        anderes.Toeten();
        // Bernd is still the current entry here, and the button acts on the current one.
        Waehlen(f, QStringLiteral("Anna"));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Anna wurde deaktiviert!"));
        f.ButtonClick(f.Deaktivieren_Button);
        EXPECT_EQ(Gespeichert("Anna").Status, 2);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.lck")));
    });
}

// What stands at a user's lock name and cannot be replaced (a folder that holds something)
// leaves that user alone as well: the administrator is told which file is in the way.
TEST_F(Angemeldet, AUserWhoseLockCannotBeMadeIsNotChanged) {
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Anna.lck/drin")));
    Plattform::Uhr_Festsetzen(QDateTime::currentDateTime().addDays(1)); // a write shows
    const auto vorher = Stand("Anna.dat");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        Waehlen(f, QStringLiteral("Anna"));
        for (QPushButton* knopf :
             {f.Aktivieren_Button, f.Deaktivieren_Button, f.Clear_Button, f.Umbenennen_Button}) {
            SCOPED_TRACE(knopf->text().toStdString());
            Boxen.Hinweis_Erwarten(
                QStringLiteral("Die Sperrdatei 'Anna.lck' kann nicht angelegt werden!\r\rBitte "
                               "wenden Sie sich an den Administrator."));
            f.ButtonClick(knopf);
            EXPECT_EQ(Boxen.Offen(), 0u);
            EXPECT_EQ(Stand("Anna.dat"), vorher);
        }
        ASSERT_TRUE(QDir(QStringLiteral("Anna.lck")).removeRecursively());
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Anna wurde deaktiviert!"));
        f.ButtonClick(f.Deaktivieren_Button);
        EXPECT_EQ(Gespeichert("Anna").Status, 2);
    });
}

TEST_F(Angemeldet, DamagedFileOfAUserSignedInElsewhereIsNotOfferedForDeletion) {
    TZweites_Programm anderes;
    ASSERT_TRUE(anderes.Anmelden("Anna", "geheim"));
    // Datum must equal the file's last-write time: written at 10:00 and moved to 11:00, the file
    // counts as damaged. Moved only after the sign-in, which so meets it intact.
    Datei_Zeit_Setzen("Anna.dat", Datei_Zeit("Anna.dat").addSecs(3600));
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        // The box instead of the deletion question.
        Boxen.Hinweis_Erwarten(Anna_Angemeldet);
        // Selecting the entry is enough to bring the box; no button is pressed.
        Waehlen(f, QStringLiteral("Anna"));
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("leer"));
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Anna.dat")));
    });
}

TEST_F(Angemeldet, TheAdministratorsOwnLockDoesNotStandInHisWay) {
    // Status 2 gives the button something to change, which the 1 read at the end confirms.
    Benutzer_Anlegen("Administrator", "admin", [](TBenutzerKopf& kopf) { kopf.Status = 2; });
    // Signed in in this program: the lock is this program's own.
    Plattform::TSperre eigene;
    ASSERT_EQ(eigene.Nehmen("Administrator.lck"), Plattform::TSperre::TErgebnis::Genommen);
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        // Nothing is selected first: the box names Administrator only if that entry is the current
        // one when the window opens.
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Administrator wurde aktiviert!"));
        f.ButtonClick(f.Aktivieren_Button);
        EXPECT_EQ(Boxen.Offen(), 0u);
    });
    EXPECT_EQ(Gespeichert("Administrator").Status, 1);
    // Changing the user must not release the lock that the signed-in program holds.
    EXPECT_TRUE(eigene.Gehalten());
}

} // namespace
