/*
 * Checks the settings dialog against the header in memory, Kopf, and against the bytes of the
 * user's file. The fixture creates a user, logs in and saves a text that needs two records. The
 * tests then open the dialog through Im_Dialog, act as the user inside it, and afterwards compare
 * Kopf, the raw file and the text read back with a password. While the notebook runs, Kopf holds
 * the plain password and the file the enciphered one, so a test that opens the dialog again after
 * reading the file puts the plain one back first.
 */
#include "Beschriftungen.h"
#include "Dateisystem.h"
#include "Notizbuch.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class Einstellungen : public TNotizbuchtest {
protected:
    // The order matters: the user must exist before the login, and the text is saved under the
    // password "alt" before it is read back with it.
    void SetUp() override {
        TNotizbuchtest::SetUp();
        Benutzer_Anlegen("Anna", "alt");
        Anmelden("Anna", "alt");
        // The memo gets 38 + 300 = 338 characters. That is more than the 255 a record can take, so
        // the tests also cover a text that goes on in a second record.
        Im_Notizbuch([](TQNB_Fenster& f) {
            f.Daten_Memo->setPlainText(QStringLiteral("Mein Text,\nlang genug für zwei Sätze? ") +
                                       QString(300, QLatin1Char('x')));
            f.Speichern_ButtonClick();
        });
        Text = Gespeicherter_Text("Anna", "alt");
        // Stops here if the text was not stored as expected: after a fatal failure in SetUp,
        // GoogleTest does not run the test body, which would compare against a wrong Text.
        ASSERT_EQ(Text.size(), 339u);
    }

    // Opens the dialog and runs the step inside it.
    void Im_Dialog(std::function<void(TEinstellungen_Fenster&)> schritt) {
        // The step is queued before the dialog is shown, because it runs while Modal_Zeigen is
        // still busy. An ASSERT that fails inside the step leaves the step alone, so hide() still
        // ends the dialog.
        Bei_Modal([schritt](Plattform::TFenster&) {
            schritt(*Einstellungen_Fenster);
            Einstellungen_Fenster->hide();
        });
        Einstellungen_Fenster->Modal_Zeigen();
    }

    // The text as read back after the save in SetUp; the tests expect the same text after the
    // dialog has closed.
    TKurztext Text;
};

TEST_F(Einstellungen, OpeningShowsTheStoredValues) {
    // Changed in memory alone, without writing the file: the unchecked box below shows that the
    // dialog takes its values from Kopf.
    Kopf.BackUp = 0;
    Im_Dialog([](TEinstellungen_Fenster& d) {
        EXPECT_EQ(d.Kennwort1_Edit->text(), QStringLiteral("alt"));
        EXPECT_EQ(d.Kennwort2_Edit->text(), QStringLiteral("alt"));
        EXPECT_FALSE(d.BackUp_CheckBox->isChecked());
        EXPECT_TRUE(d.AutoSave_CheckBox->isChecked());
        d.Kennwort1_Edit->setText(QStringLiteral("verworfen"));
        d.AutoSave_CheckBox->setChecked(false);
        d.Cancel_Button->click();
    });
    EXPECT_EQ(Kopf.Kennwort, "alt");
    EXPECT_EQ(Kopf.AutoSave, 1);
    Im_Dialog([](TEinstellungen_Fenster& d) {
        EXPECT_EQ(d.Kennwort1_Edit->text(), QStringLiteral("alt"))
            << "a cancelled edit leaves no trace";
        EXPECT_TRUE(d.AutoSave_CheckBox->isChecked());
    });
}

TEST_F(Einstellungen, DifferentPasswordsAreRefused) {
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    Im_Dialog([&](TEinstellungen_Fenster& d) {
        // The two entries differ in case alone, so the comparison has to be case-sensitive to
        // refuse them.
        d.Kennwort1_Edit->setText(QStringLiteral("Neu"));
        d.Kennwort2_Edit->setText(QStringLiteral("neu"));
        // Announced before the key press, since the box comes up while that key is being handled.
        // Return in the second field acts as the OK button does.
        Boxen.Hinweis_Erwarten(QStringLiteral("Die Kennwörter sind nicht gleich!"));
        QTest::keyClick(d.Kennwort2_Edit, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Kennwort1_Edit->text(), QStringLiteral("Neu"));
    });
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
    EXPECT_EQ(Kopf.Kennwort, "alt");
}

TEST_F(Einstellungen, PasswordChangeKeepsTheTextReadableWithoutASave) {
    Im_Dialog([](TEinstellungen_Fenster& d) {
        d.Kennwort1_Edit->setText(QStringLiteral("neu"));
        d.Kennwort2_Edit->setText(QStringLiteral("neu"));
        d.BackUp_CheckBox->setChecked(false);
        d.OK_Button->click();
        EXPECT_FALSE(d.isVisible());
    });
    // The program ends here without another save: header and records agree all the same.
    const TKurztext gespeichert = Gespeicherter_Text("Anna", "neu");
    // Reading with the new password gives the old text, so the OK click has enciphered the records
    // anew along with the header.
    EXPECT_EQ(gespeichert, Text);
    Datei_Pruefen("Anna");
    // The password is enciphered with itself as the key, and Kopf holds that form by now, after
    // the file has been read.
    EXPECT_EQ(Kopf.Kennwort, Verschluesseln("neu", "neu"));
    EXPECT_EQ(Kopf.BackUp, 0);
    // A finished write leaves no temporary file behind in the working directory.
    EXPECT_EQ(QDir().entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

TEST_F(Einstellungen, EmptyPasswordEnciphersTheTextWithKennung) {
    Im_Dialog([](TEinstellungen_Fenster& d) {
        d.Kennwort1_Edit->clear();
        d.Kennwort2_Edit->clear();
        d.OK_Button->click();
    });
    EXPECT_EQ(Kopf.Kennwort, "");
    const QByteArray datei = Datei_Inhalt("Anna.dat");
    // The first record takes bytes 256 to 511: one length byte and 255 bytes of text. With fewer
    // than 512 bytes the reads below would go past the end.
    ASSERT_GE(datei.size(), 512);
    // The cast matters where char is signed: a length byte of 255 would be read as -1, and mid()
    // would then return everything up to the end of the file.
    const TKurztext satz = datei.mid(257, static_cast<unsigned char>(datei.at(256))).toStdString();
    EXPECT_EQ(Entschluesseln(satz, Kennung), Text.substr(0, 255));
    EXPECT_EQ(Gespeicherter_Text("Anna", ""), Text);
}

TEST_F(Einstellungen, OkWithoutChangeRewritesOnlyDateAndSize) {
    const QDateTime morgen = QDateTime::currentDateTime().addDays(1);
    // The clock goes a day ahead after the save in SetUp. Without that, both writes could carry
    // the same time and a date that was never rewritten would go unnoticed.
    Plattform::Uhr_Festsetzen(morgen);
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    Im_Dialog([](TEinstellungen_Fenster& d) { d.OK_Button->click(); });
    const QByteArray nachher = Datei_Inhalt("Anna.dat");
    ASSERT_EQ(nachher.size(), vorher.size()) << "the size stays";
    // Bytes 21-31 hold the date; ID, size, password, flags and the records keep their bytes.
    EXPECT_EQ(nachher.left(21), vorher.left(21));
    // Offset 21 with length 11 covers bytes 21 to 31, so the three comparisons together cover the
    // file without a gap: 0 to 20, 21 to 31, and 32 to the end.
    EXPECT_NE(nachher.mid(21, 11), vorher.mid(21, 11)) << "the date was not written";
    EXPECT_EQ(nachher.mid(32), vorher.mid(32));
    const TBenutzerKopf kopf = Gespeichert("Anna");
    EXPECT_EQ(kopf.Datum, Plattform::DOS_Zeit_Aus(morgen));
    EXPECT_EQ(kopf.Kennwort, Verschluesseln("alt", "alt"));
    EXPECT_EQ(Gespeicherter_Text("Anna", "alt"), Text);
}

// The options reach the file also when the password stays the same.
TEST_F(Einstellungen, OptionsAreWrittenWithTheSamePassword) {
    const QDateTime morgen = QDateTime::currentDateTime().addDays(1);
    Plattform::Uhr_Festsetzen(morgen);
    // The cases build on each other, as each one starts from the options the previous one stored.
    // Together they switch both options on and off.
    const struct {
        bool BackUp, AutoSave;
    } faelle[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& fall : faelle) {
        SCOPED_TRACE(std::to_string(fall.BackUp) + std::to_string(fall.AutoSave));
        Im_Dialog([&](TEinstellungen_Fenster& d) {
            d.BackUp_CheckBox->setChecked(fall.BackUp);
            d.AutoSave_CheckBox->setChecked(fall.AutoSave);
            d.OK_Button->click();
        });
        const TBenutzerKopf kopf = Gespeichert("Anna");
        EXPECT_EQ(kopf.BackUp, fall.BackUp ? 1 : 0);
        EXPECT_EQ(kopf.AutoSave, fall.AutoSave ? 1 : 0);
        EXPECT_EQ(kopf.Datum, Plattform::DOS_Zeit_Aus(morgen));
        EXPECT_EQ(kopf.Kennwort, Verschluesseln("alt", "alt"));
        EXPECT_EQ(Gespeicherter_Text("Anna", "alt"), Text);
        // Loads the stored header, so the next case opens with what the file holds. The password
        // comes back enciphered and must be plain again, or the dialog would offer the enciphered
        // form as the password.
        Kopf_Laden("Anna");
        Kopf.Kennwort = "alt"; // as the notebook holds it
    }
}

// Each field starts with the current password: however a field is reached, what is typed
// replaces its whole text, and the new password is the one stored.
TEST_F(Einstellungen, TypingReplacesThePasswordHoweverAFieldIsReached) {
    Im_Dialog([](TEinstellungen_Fenster& d) {
        d.activateWindow();
        // A widget reports focus only in the active window, so without this wait the hasFocus()
        // checks could fail by timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 2000));
        QLineEdit* const eins = d.Kennwort1_Edit;
        QLineEdit* const zwei = d.Kennwort2_Edit;
        // Typing replaces just what is selected, so the selection is checked first; otherwise
        // "neu1" could end up added to "alt".
        const auto tippen = [](QLineEdit* feld, const char* text) {
            EXPECT_EQ(feld->selectedText(), feld->text()) << "not all selected before typing";
            QTest::keyClicks(feld, QString::fromLatin1(text));
        };
        const auto klicken = [](QLineEdit* feld) {
            QTest::mouseClick(feld, Qt::LeftButton, {}, feld->rect().center());
        };
        ASSERT_TRUE(eins->hasFocus()) << "the opening";
        tippen(eins, "neu1");
        EXPECT_EQ(eins->text(), QStringLiteral("neu1"));

        // Sent to the widget that has the focus, as a keyboard does, so the tab order itself is
        // tested.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(zwei->hasFocus()) << "Tab";
        tippen(zwei, "neu1");
        EXPECT_EQ(zwei->text(), QStringLiteral("neu1"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(eins->hasFocus()) << "Shift+Tab";
        tippen(eins, "zwei");
        EXPECT_EQ(eins->text(), QStringLiteral("zwei"));

        klicken(zwei);
        ASSERT_TRUE(zwei->hasFocus()) << "a click";
        tippen(zwei, "zwei");
        EXPECT_EQ(zwei->text(), QStringLiteral("zwei"));
        // A click into the field that has the focus places the cursor for an edit.
        klicken(zwei);
        EXPECT_FALSE(zwei->hasSelectedText());

        klicken(eins);
        ASSERT_TRUE(eins->hasFocus()) << "a click back";
        EXPECT_EQ(eins->selectedText(), QStringLiteral("zwei"));
        QTest::keyClick(eins, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible()) << "equal fields close the dialog";
    });
    // Checked before the file is read, while Kopf still has the value the dialog left there.
    EXPECT_EQ(Kopf.Kennwort, "zwei");
    EXPECT_EQ(Gespeichert("Anna").Kennwort, Verschluesseln("zwei", "zwei"));
    EXPECT_EQ(Gespeicherter_Text("Anna", "zwei"), Text);
    Kopf.Kennwort = "zwei"; // as the notebook holds it
    // Opened again, the stored password is selected anew.
    Im_Dialog([](TEinstellungen_Fenster& d) {
        EXPECT_EQ(d.Kennwort1_Edit->selectedText(), QStringLiteral("zwei"));
    });
}

TEST_F(Einstellungen, AScreenReaderNamesEachPasswordFieldAfterItsOwnLabel) {
    // The labels can be checked without opening the dialog. The expected name is the label's text
    // without its colon.
    const TEinstellungen_Fenster& d = *Einstellungen_Fenster;
    // Not after the group "Kennwort ändern", which both fields are in.
    Beschriftungen_Pruefen({
        {d.Kennwort1_Edit, QStringLiteral("Kennwort"), d.Kennwort_Label,
         QStringLiteral("Kennwort:")},
        {d.Kennwort2_Edit, QStringLiteral("Bestätigung"), d.Confirm_Label,
         QStringLiteral("Bestätigung:")},
    });
}

// A disk or share that fails the write (a full disk, a share gone): said, nothing changed in the
// file or in the program, and the dialog stays for another try.
TEST_F(Einstellungen, AFailedWriteChangesNothingAndKeepsTheDialog) {
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    // A full copy of the header, so that a change to any compared field shows, not just one to the
    // password or the options.
    const TBenutzerKopf kopf = Kopf;
    for (const bool kennwort_neu : {false, true}) {
        SCOPED_TRACE(kennwort_neu ? "new password" : "options only");
        Im_Dialog([&](TEinstellungen_Fenster& d) {
            if (kennwort_neu) {
                d.Kennwort1_Edit->setText(QStringLiteral("neu"));
                d.Kennwort2_Edit->setText(QStringLiteral("neu"));
            }
            d.AutoSave_CheckBox->setChecked(false);
            // Plans the write error for a full disk just before the click, so that it meets the
            // save of the dialog.
            Plattform::Fehler_Planen(Plattform::TAufruf::Schreiben, 1, true, ENOSPC);
            Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht "
                                                  "gespeichert werden!\r\rBitte versuchen Sie "
                                                  "es noch einmal."));
            d.OK_Button->click();
            // Cleared before the dialog closes, so that no planned error is left for the file
            // access that follows or for the next round.
            Plattform::Fehlerplan_Loeschen();
            EXPECT_TRUE(d.isVisible());
        });
        EXPECT_EQ(Kopf, kopf);
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
        EXPECT_FALSE(Plattform::Wird_Beendet());
    }
    EXPECT_EQ(Gespeicherter_Text("Anna", "alt"), Text);
}

} // namespace
