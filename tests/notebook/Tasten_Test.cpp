// Enter presses the focused button; while no button has the focus, the window's default button,
// and nothing where the window has none.
#include "Notizbuch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Signs in with the password "alt", so that a saved change to "neu" can be told from a dismissed
// one.
class Tasten : public TNotizbuchtest {
protected:
    void SetUp() override {
        TNotizbuchtest::SetUp();
        Benutzer_Anlegen("Anna", "alt");
        Anmelden("Anna", "alt");
    }
};

TEST_F(Tasten, EnterInTheSettingsDialog) {
    // Gespeichert says which button Enter must have pressed: OK stores the new password, Abbrechen
    // leaves header and file alone.
    struct TFall {
        const char* Name;
        // Focused in turn before Enter.
        std::function<std::vector<QWidget*>(TEinstellungen_Fenster&)> Fokus;
        bool Gespeichert;
    };
    const std::vector<TFall> faelle = {
        {"focused Abbrechen",
         [](TEinstellungen_Fenster& d) { return std::vector<QWidget*>{d.Cancel_Button}; }, false},
        {"focused OK",
         [](TEinstellungen_Fenster& d) {
             return std::vector<QWidget*>{d.Cancel_Button, d.OK_Button};
         },
         true},
        // Abbrechen had the focus and gave it to the field: the default button again.
        {"field after Abbrechen",
         [](TEinstellungen_Fenster& d) {
             // Focus passes through Abbrechen first, so a default that stuck to the last focused
             // button would show as an unsaved password.
             return std::vector<QWidget*>{d.Cancel_Button, d.Kennwort2_Edit};
         },
         true},
        {"check box",
         [](TEinstellungen_Fenster& d) {
             return std::vector<QWidget*>{d.Cancel_Button, d.AutoSave_CheckBox};
         },
         true},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        // A saved case leaves "neu" behind, so every case starts from "alt" again. The file is
        // read after this, as the login itself writes the header.
        Anmelden("Anna", "alt");
        const QByteArray vorher = Datei_Inhalt("Anna.dat");
        bool offen_nach_enter = true;
        Bei_Modal([&](Plattform::TFenster&) {
            TEinstellungen_Fenster& d = *Einstellungen_Fenster;
            // Both fields get the same new password, so OK has a valid change to store.
            d.Kennwort1_Edit->setText(QStringLiteral("neu"));
            d.Kennwort2_Edit->setText(QStringLiteral("neu"));
            QWidget* ziel = nullptr;
            for (QWidget* element : fall.Fokus(d)) {
                Fokus_Geben(element);
                // Enter goes to the last element focused.
                ziel = element;
            }
            QTest::keyClick(ziel, Qt::Key_Return);
            // Read before the hide, which would make any dialog look closed. The hide also ends
            // the modal loop if Enter did nothing.
            offen_nach_enter = d.isVisible();
            d.hide();
        });
        Einstellungen_Fenster->Modal_Zeigen();
        EXPECT_FALSE(offen_nach_enter);
        EXPECT_EQ(Kopf.Kennwort, fall.Gespeichert ? "neu" : "alt");
        EXPECT_EQ(Datei_Inhalt("Anna.dat") != vorher, fall.Gespeichert);
    }
}

// Uses the main Enter key on one button and the keypad's on another, since Qt reports them as
// different keys.
TEST_F(Tasten, EnterOnAFocusedButtonOfTheNotebook) {
    QString titel;
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Modal_Schliessen(&titel);
        Fokus_Geben(f.Info_Button);
        QTest::keyClick(f.Info_Button, Qt::Key_Return);
        EXPECT_EQ(titel, QStringLiteral("Info über QNB"));

        // Answered with "Nein", so the window must still be there after the question.
        Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie sich wirklich abmelden?"), false);
        Fokus_Geben(f.Abmelden_Button);
        QTest::keyClick(f.Abmelden_Button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(Boxen.Offen(), 0u) << "the logout question was asked";
        EXPECT_TRUE(f.isVisible());
    });
}

} // namespace
