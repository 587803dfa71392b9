// Keys in the login window: Enter on the focused button, and nothing to undo after a logout.
#include "Anmeldung_Unit.h"
#include "Anwendung.h"
#include "Fenstertest.h"
#include "Programmstart.h"
#include "QNB_Unit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the login window by real key presses, so unlike the other sign-in tests it shows the
// window and moves the focus. Erste_Anzeige is cleared before show(), or the first painting would
// run the start check. The request to end the program outlives a test, so it is reset both before
// and after each one.
class Anmeldetasten : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        Fenster_Erzeugen();
        Erste_Anzeige = false;
        Benutzer_Anlegen("Anna", "geheim");
        Plattform::Beenden_Zuruecksetzen();
        Anmeldung_Fenster->show();
    }
    void TearDown() override {
        Fenster_Freigeben();
        Plattform::Beenden_Zuruecksetzen();
        TFenstertest::TearDown();
    }
};

// Both fields hold a valid sign-in, so if Enter ran the login check instead of the button,
// Aktueller_Benutzer would be set.
TEST_F(Anmeldetasten, EnterOnTheFocusedAbbrechenEndsTheProgram) {
    TAnmeldung_Fenster& f = *Anmeldung_Fenster;
    f.Benutzername_Edit->setText(QStringLiteral("Anna"));
    f.Kennwort_Edit->setText(QStringLiteral("geheim"));
    Fokus_Geben(f.Abbrechen_Button);
    QTest::keyClick(f.Abbrechen_Button, Qt::Key_Return);
    EXPECT_TRUE(Plattform::Wird_Beendet());
    EXPECT_TRUE(Aktueller_Benutzer.empty()) << "no login check ran";
    EXPECT_TRUE(Boxen.Gezeigt().empty());
}

// Enter has to follow the present focus: a button that had it earlier must not keep the key.
TEST_F(Anmeldetasten, EnterInAFieldAfterAbbrechenHadTheFocusSignsIn) {
    TAnmeldung_Fenster& f = *Anmeldung_Fenster;
    f.Benutzername_Edit->setText(QStringLiteral("Anna"));
    f.Kennwort_Edit->setText(QStringLiteral("geheim"));
    Fokus_Geben(f.Abbrechen_Button);
    Fokus_Geben(f.Kennwort_Edit);
    Modal_Schliessen();
    QTest::keyClick(f.Kennwort_Edit, Qt::Key_Return);
    EXPECT_EQ(Aktueller_Benutzer, "Anna");
    EXPECT_FALSE(Plattform::Wird_Beendet());
}

TEST_F(Anmeldetasten, AfterLogoutUndoLeavesBothFieldsEmpty) {
    TAnmeldung_Fenster& f = *Anmeldung_Fenster;
    // Typed as a user types, so that the fields have something to undo.
    Fokus_Geben(f.Benutzername_Edit);
    QTest::keyClicks(f.Benutzername_Edit, QStringLiteral("Anna"));
    QTest::keyClicks(f.Kennwort_Edit, QStringLiteral("geheim"));
    // Without something to undo before the sign-in, the checks after the logout would pass for no
    // reason.
    ASSERT_TRUE(f.Benutzername_Edit->isUndoAvailable());
    Modal_Schliessen();
    QTest::keyClick(f.Kennwort_Edit, Qt::Key_Return);
    ASSERT_EQ(Aktueller_Benutzer, "Anna");
    for (QLineEdit* feld : {f.Benutzername_Edit, f.Kennwort_Edit}) {
        SCOPED_TRACE(feld == f.Benutzername_Edit ? "user name" : "password");
        Fokus_Geben(feld);
        EXPECT_FALSE(feld->isUndoAvailable());
        // Undo is tried by the key and by a direct call, as either could bring the typed password
        // back.
        QTest::keyClick(feld, Qt::Key_Z, Qt::ControlModifier);
        feld->undo();
        EXPECT_TRUE(feld->text().isEmpty()) << feld->text().toStdString();
    }
}

} // namespace
