// The administration list: the entry the buttons act on is always the one shown selected, and
// Enter presses the focused button and nothing else.
#include "Anwendung.h"
#include "Fenstertest.h"
#include "Knoepfe.h"
#include "Verwaltung_Unit.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

class Auswahl : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        Verwaltung_Fenster = new TVerwaltung_Fenster;
        Benutzer_Anlegen("Administrator", "admin");
        Benutzer_Anlegen("Anna", "");
        Benutzer_Anlegen("Bernd", "", [](TBenutzerKopf& kopf) { kopf.Status = 2; });
        Kopf_Laden("Administrator");
        Kopf.Kennwort = "admin";
    }
    void TearDown() override {
        delete Verwaltung_Fenster;
        Verwaltung_Fenster = nullptr;
        TFenstertest::TearDown();
    }

    void Im_Fenster(std::function<void(TVerwaltung_Fenster&)> schritt) {
        Bei_Modal([schritt](Plattform::TFenster&) {
            schritt(*Verwaltung_Fenster);
            Verwaltung_Fenster->hide();
        });
        Verwaltung_Fenster->Modal_Zeigen();
    }

    static void Klicken(QListWidget* liste, QPoint punkt, Qt::KeyboardModifiers tasten = {}) {
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, tasten, punkt);
        QCoreApplication::processEvents(); // the click handler runs after the press
    }

    static QPoint Mitte(QListWidget* liste, int zeile) {
        return liste->visualItemRect(liste->item(zeile)).center();
    }
};

TEST_F(Auswahl, ClicksThatWouldClearTheSelectionKeepTheEntryTheButtonsActOn) {
    struct TFall {
        const char* Name;
        std::function<void(QListWidget*)> Klick;
    };
    const std::vector<TFall> faelle = {
        {"empty part of the list",
         [](QListWidget* l) { Klicken(l, QPoint(20, l->viewport()->height() - 5)); }},
        {"Ctrl+click on the selected entry",
         [](QListWidget* l) { Klicken(l, Mitte(l, 1), Qt::ControlModifier); }},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        Im_Fenster([&](TVerwaltung_Fenster& f) {
            QListWidget* liste = f.BenutzerListe_ListBox;
            ASSERT_EQ(liste->count(), 3);
            Klicken(liste, Mitte(liste, 1));
            ASSERT_EQ(liste->currentRow(), 1);
            ASSERT_EQ(Knoepfe(f), "-DLU");
            fall.Klick(liste);
            ASSERT_EQ(liste->selectedItems().size(), 1);
            EXPECT_EQ(liste->selectedItems()[0], liste->currentItem());
            EXPECT_EQ(liste->currentItem()->text(), QStringLiteral("Anna"));
            EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("aktiviert"));
            EXPECT_EQ(Knoepfe(f), "-DLU");
            // The button acts on the entry shown: Anna, not another one.
            Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie diesen Benutzer löschen?"), false);
            f.Clear_Button->click();
            Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Anna wurde deaktiviert!"));
            f.Deaktivieren_Button->click();
            EXPECT_EQ(Boxen.Offen(), 0u);
        });
        EXPECT_EQ(Gespeichert("Anna").Status, 2);
        EXPECT_EQ(Gespeichert("Administrator").Status, 1);
        EXPECT_EQ(Gespeichert("Bernd").Status, 2);
        // Back to the start for the next case.
        Kopf_Laden("Anna");
        Kopf.Status = 1;
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        Kopf_Laden("Administrator");
        Kopf.Kennwort = "admin";
    }
}

TEST_F(Auswahl, EnterPressesTheFocusedButtonAndNothingFromTheList) {
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        // "Neu erstellen" had the focus first; from the list, Enter must not press it.
        Fokus_Geben(f.Neu_Button);
        Fokus_Geben(f.BenutzerListe_ListBox);
        QTest::keyClick(f.BenutzerListe_ListBox, Qt::Key_Return);
        EXPECT_TRUE(Boxen.Gezeigt().empty());

        Fokus_Geben(f.Neu_Button);
        Boxen.Eingabe_Erwarten(QStringLiteral("Neuer Benutzer"),
                               QStringLiteral("Benutzername eingeben:"), QString(), std::nullopt);
        QTest::keyClick(f.Neu_Button, Qt::Key_Return);
        EXPECT_EQ(Boxen.Offen(), 0u) << "Enter on the focused button asked for the name";
    });
}

// The list has the focus when the window opens, and shows it: its frame is drawn in the
// highlight colour while it has the focus, and only then.
TEST_F(Auswahl, TheListShowsItsFocusWhenTheWindowOpens) {
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        QListWidget* liste = f.BenutzerListe_ListBox;
        auto rahmen = [&] {
            const QImage bild = liste->grab().toImage();
            return bild.pixelColor(0, bild.height() / 2);
        };
        const QColor hervorgehoben = liste->palette().color(QPalette::Highlight);
        // As the window gives it when it becomes active, first in the tab order: by no key.
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f, 2000));
        liste->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(liste->hasFocus());
        EXPECT_EQ(rahmen(), hervorgehoben) << "no sign of the focus on the list";
        f.Neu_Button->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_FALSE(liste->hasFocus());
        EXPECT_NE(rahmen(), hervorgehoben);
    });
}

} // namespace
