/*
 * Drives the administration window as a user would and checks the list, the status label, the
 * buttons, the message boxes and the files left on disk. A test makes its user files, then runs
 * its steps through Im_Fenster or Bei_Modal while the window is shown modally. Boxes are scripted:
 * the question, input or notice must be queued in Boxen before the action that raises it, and
 * Boxen.Offen() is zero once the queued ones have appeared. The global Kopf is shared with the
 * window, and selecting an entry overwrites it, so the administrator's copy is put back before the
 * window opens.
 */
#include "Anwendung.h"
#include "Beschriftungen.h"
#include "Ersetzen.h"
#include "Fenstertest.h"
#include "Knoepfe.h"
#include "Verwaltung_Unit.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <utility>

namespace {

// The texts are compared with those of the window character for character; \r is the line break
// inside a box.
const QString Fehlerhaft_Frage =
    QStringLiteral("Diese Benutzerdatei ist fehlerhaft!\rMöchten Sie diesen Benutzer löschen?");
const QString Loeschen_Frage = QStringLiteral("Möchten Sie diesen Benutzer löschen?");
const QString Zeichen_Meldung = QStringLiteral(
    "Ein Benutzername darf keines der folgenden Zeichen enthalten:\r\\  /  :  *  ?  \"  <  >  |");
const QString Rand_Meldung = QStringLiteral(
    "Ein Benutzername darf am Anfang und am Ende\rkein Leerzeichen oder Punkt enthalten!");
const QString Existiert = QStringLiteral("Dieser Benutzer existiert bereits!");
const QString Neu_Titel = QStringLiteral("Neuer Benutzer");
const QString Umbenennen_Titel = QStringLiteral("Benutzer umbenennen");
const QString Aufforderung = QStringLiteral("Benutzername eingeben:");

// A test starts with one user, the active administrator with the password "admin", and with a
// window that is built but not yet shown. Other users are added by the test itself, before the
// window opens if they are to be in its list.
class Verwaltung : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        Verwaltung_Fenster = new TVerwaltung_Fenster;
        Benutzer_Anlegen("Administrator", "admin");
        // Signed in as the administrator: the header with the plain password.
        Kopf_Laden("Administrator");
        Kopf.Kennwort = "admin";
        // A copy, because selecting another user in the window puts that user's header into Kopf.
        Admin_Kopf = Kopf;
    }
    void TearDown() override {
        // The reverse of SetUp: the window goes before the base class clears up, and the global
        // pointer is not left pointing at a deleted window.
        delete Verwaltung_Fenster;
        Verwaltung_Fenster = nullptr;
        TFenstertest::TearDown();
    }

    static void Benutzer_Anlegen(const TKurztext& name, const TKurztext& kennwort,
                                 uint8_t status = 1, uint8_t fehlversuche = 0) {
        // The function of the base class has the same name and is hidden by this one, so it must
        // be called with its class. It takes a callback that changes the header; the defaults here
        // make an active user without wrong passwords.
        TFenstertest::Benutzer_Anlegen(name, kennwort, [&](TBenutzerKopf& kopf) {
            kopf.Status = status;
            kopf.Fehlversuche = fehlversuche;
        });
    }

    // Opens the window for the signed-in administrator and runs the step inside it; hides it
    // afterwards unless closed.
    void Im_Fenster(std::function<void(TVerwaltung_Fenster&)> schritt) {
        Kopf = Admin_Kopf; // as the notebook window leaves it
        // The step has to be registered before Modal_Zeigen, which comes back only when the window
        // is hidden or closed.
        Bei_Modal([schritt](Plattform::TFenster&) {
            schritt(*Verwaltung_Fenster);
            // A failed ASSERT in the step leaves only the step, so the window is still hidden and
            // the test ends instead of waiting in the modal window.
            Verwaltung_Fenster->hide();
        });
        Verwaltung_Fenster->Modal_Zeigen();
    }

    static QStringList Liste(const TVerwaltung_Fenster& f) {
        QStringList namen;
        for (int i = 0; i < f.BenutzerListe_ListBox->count(); ++i)
            namen << f.BenutzerListe_ListBox->item(i)->text();
        return namen;
    }

    // The user selects an entry, as with the mouse or the arrow keys.
    static void Waehlen(TVerwaltung_Fenster& f, const QString& name) {
        const auto treffer = f.BenutzerListe_ListBox->findItems(name, Qt::MatchExactly);
        // A name that is missing or listed twice fails here. The ASSERT leaves only this helper;
        // the calling test goes on.
        ASSERT_EQ(treffer.size(), 1) << name.toStdString();
        f.BenutzerListe_ListBox->setCurrentItem(treffer[0]);
        QCoreApplication::processEvents(); // the click handler runs once the change is done
    }

    TBenutzerKopf Admin_Kopf;
};

// Calls Benutzername_Eingeben directly, with no window open. The name passed in decides what is
// asked: an empty one asks for a new user with an empty input field, a filled one asks for a
// rename and offers the old name. The same variable takes the result.
TEST_F(Verwaltung, NameTest) {
    Benutzer_Anlegen("Anna", "");
    struct TFall {
        // Without a value the input box is cancelled, which is not the same as an empty text
        // confirmed.
        std::optional<QString> Eingabe;
        // Without a value no notice may follow the input.
        std::optional<QString> Meldung;
        // Empty when the input was refused, cancelled or left empty.
        TKurztext Ergebnis;
    };
    // The limit is 20 characters: the 25 letters A to Y come back as A to T, without a notice. In
    // the last case the slash is character 21, so it is gone before the characters are tested.
    // Spaces and full stops are refused only at the ends, and a tab is accepted. "anna" and "ANNA"
    // meet Anna's file, since letter case does not make a name free.
    std::vector<TFall> faelle = {
        {QString(), std::nullopt, ""},
        {std::nullopt, std::nullopt, ""},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"), std::nullopt, "ABCDEFGHIJKLMNOPQRST"},
        {QStringLiteral(" Bernd"), Rand_Meldung, ""},
        {QStringLiteral("Bernd."), Rand_Meldung, ""},
        {QStringLiteral(".Bernd"), Rand_Meldung, ""},
        {QStringLiteral("B. von Bernd"), std::nullopt, "B. von Bernd"},
        {QStringLiteral("Bernd\tTab"), std::nullopt, "Bernd\tTab"},
        {QStringLiteral("anna"), Existiert, ""},
        {QStringLiteral("ANNA"), Existiert, ""},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRST/"), std::nullopt,
         "ABCDEFGHIJKLMNOPQRST"}, // cut first
    };
    // Each refused character once, in the middle of the name ("Be/rnd"), so that the rule for the
    // first and last character cannot be what refuses it.
    for (const QChar z : QStringLiteral("\\/:*?\"<>|"))
        faelle.push_back({QStringLiteral("Be") + z + QStringLiteral("rnd"), Zeichen_Meldung, ""});
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Eingabe ? fall.Eingabe->toStdString() : "<Abbrechen>");
        Boxen.Eingabe_Erwarten(Neu_Titel, Aufforderung, QString(), fall.Eingabe);
        if (fall.Meldung)
            Boxen.Hinweis_Erwarten(*fall.Meldung);
        TKurztext name;
        Benutzername_Eingeben(name);
        EXPECT_EQ(name, fall.Ergebnis);
        // One input and at most one notice: a refused name ends the call and is not asked for
        // again.
        EXPECT_EQ(Boxen.Offen(), 0u);
    }
    // A rename left unchanged or cancelled meets the existing file.
    for (const auto& eingabe :
         {std::optional<QString>(QStringLiteral("Anna")), std::optional<QString>()}) {
        Boxen.Eingabe_Erwarten(Umbenennen_Titel, Aufforderung, QStringLiteral("Anna"), eingabe);
        Boxen.Hinweis_Erwarten(Existiert);
        TKurztext name = "Anna";
        Benutzername_Eingeben(name);
        // A refused rename hands back the old name, where a refused new user gives an empty one.
        EXPECT_EQ(name, "Anna");
    }
}

TEST_F(Verwaltung, ListLeavesOutLongNamesAndIgnoresLetterCaseInItsOrder) {
    for (const char* name : {"bernd", "Carla", "anton", "ABCDEFGHIJKLMNOPQRST"})
        Benutzer_Anlegen(name, "");
    // Damaged files are listed too, so it is the length of the name alone, 21 characters against a
    // limit of 20, that keeps this one out of the list.
    Datei_Schreiben("ABCDEFGHIJKLMNOPQRSTU.dat", Datei_Inhalt("Carla.dat"));
    // A backup copy ends in .old and makes no entry of its own.
    Datei_Schreiben("Carla.old", "backup");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        // Compared by their bytes, capitals would come first and the order would end in Carla,
        // anton, bernd.
        EXPECT_EQ(Liste(f), (QStringList{"ABCDEFGHIJKLMNOPQRST", "Administrator", "anton", "bernd",
                                         "Carla"}));
        EXPECT_EQ(f.BenutzerListe_ListBox->currentRow(), 0);
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("aktiviert"));
        EXPECT_EQ(f.StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
        // Opening the window has put the plain password aside.
        EXPECT_EQ(Admin_Kennwort, "admin");
    });
}

TEST_F(Verwaltung, UmlautsSortAmongTheirLetters) {
    // The byte C4 is Ä in code page 1252; the escape ends before the r, which is no hexadecimal
    // digit. By its value, 196, the letter would sort behind the Z of Zoe, which is 90.
    for (const char* name : {"Zoe", "\xc4rger", "anton"})
        Benutzer_Anlegen(name, "");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "anton", "Ärger", "Zoe"}));
    });
}

TEST_F(Verwaltung, MouseClickOnADamagedEntryAnsweredYesSelectsTheFirst) {
    Benutzer_Anlegen("Bernd", "");
    Benutzer_Anlegen("Carla", "");
    Benutzer_Anlegen("Dora", "");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        // Damaged only now, with the window open, so that the click is what finds it. Carla is row
        // 2, after Administrator and Bernd.
        Datei_Schreiben("Carla.dat", "kaputt");
        Boxen.Frage_Erwarten(Fehlerhaft_Frage, true);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Carla wurde gelöscht!"));
        QListWidget* liste = f.BenutzerListe_ListBox;
        // The entries are drawn on the viewport, so the click has to go there, at the middle of
        // the entry's rectangle.
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {},
                          liste->visualItemRect(liste->item(2)).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Bernd", "Dora"}));
        EXPECT_EQ(liste->currentRow(), 0);
        // The current row and the selection are two things in Qt. Both must be on the first entry,
        // or the buttons would act on an entry other than the one highlighted.
        ASSERT_EQ(liste->selectedItems().size(), 1);
        EXPECT_EQ(liste->selectedItems()[0], liste->item(0)) << "the first entry is the one shown";
        // Knoepfe gives a letter for each enabled button in the order activate, deactivate,
        // delete, rename. The active administrator has none of the four.
        EXPECT_EQ(Knoepfe(f), "----");
    });
}

TEST_F(Verwaltung, BackClosesOnlyAfterItsLastQuestion) {
    Benutzer_Anlegen("Bernd", "");
    // Not through Im_Fenster, whose hide() at the end would close the window even if the button
    // had failed to.
    Bei_Modal([&](Plattform::TFenster&) {
        TVerwaltung_Fenster& f = *Verwaltung_Fenster;
        Waehlen(f, QStringLiteral("Bernd"));
        // Damaged since it was shown: the question comes before the window closes.
        Datei_Schreiben("Bernd.dat", "kaputt");
        Boxen.Frage_Erwarten(Fehlerhaft_Frage, true);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Bernd wurde gelöscht!"));
        f.Back_Button->click();
    });
    Kopf = Admin_Kopf;
    Verwaltung_Fenster->Modal_Zeigen();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Bernd.dat")));
    // The examination of Bernd comes during the closing, so the administrator's header has to be
    // put back after it.
    EXPECT_EQ(Kopf.Kennwort, "admin") << "the administrator's header came back last";
    EXPECT_EQ(Kopf.Status, Admin_Kopf.Status);
}

TEST_F(Verwaltung, ButtonsForEachKindOfEntry) {
    Datei_Erstellen("Zora");
    // Ten bytes are less than one record of 256, so the file has no whole header.
    Datei_Schreiben("Zora.dat", Datei_Inhalt("Zora.dat").left(10)); // damaged
    Benutzer_Anlegen("Bernd", "", 1);
    Benutzer_Anlegen("Carla", "", 2);
    // A status that is neither 1 nor 2: the file counts as sound, but neither activating nor
    // deactivating is offered.
    Benutzer_Anlegen("Dora", "", 5);
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        EXPECT_EQ(Knoepfe(f), "----") << "Administrator, active";
        Waehlen(f, QStringLiteral("Bernd"));
        EXPECT_EQ(Knoepfe(f), "-DLU");
        Waehlen(f, QStringLiteral("Carla"));
        EXPECT_EQ(Knoepfe(f), "A-LU");
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("deaktiviert"));
        Waehlen(f, QStringLiteral("Dora"));
        EXPECT_EQ(Knoepfe(f), "--LU");
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("deaktiviert"))
            << "the label keeps its text";
        Boxen.Frage_Erwarten(Fehlerhaft_Frage, false);
        Waehlen(f, QStringLiteral("Zora"));
        // A damaged file can only be deleted, and its label says "leer" whatever was shown before.
        EXPECT_EQ(Knoepfe(f), "--L-");
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("leer"));
        // The arrow keys examine each entry reached.
        Waehlen(f, QStringLiteral("Administrator"));
        // A real key press moves from row 0 to row 1, Bernd, and must lead to the same examination
        // as a selection made by the program.
        QTest::keyClick(f.BenutzerListe_ListBox, Qt::Key_Down);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.BenutzerListe_ListBox->currentItem()->text(), QStringLiteral("Bernd"));
        EXPECT_EQ(Knoepfe(f), "-DLU");
    });
    // Kopf still comes in with the status 1 kept by SetUp; the buttons must follow the file, which
    // now says 2. A deactivated administrator can be activated, but still not deleted or renamed.
    Benutzer_Anlegen("Administrator", "admin", 2);
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        EXPECT_EQ(Knoepfe(f), "A---") << "Administrator, deactivated";
    });
}

TEST_F(Verwaltung, DamagedFirstEntryIsAskedAboutTwice) {
    // Aaron sorts before Administrator, so the damaged file is the entry selected when the window
    // opens. Both questions are queued before Im_Fenster, since they come up before the step runs.
    Datei_Schreiben("Aaron.dat", "kaputt");
    Boxen.Frage_Erwarten(Fehlerhaft_Frage, false);
    Boxen.Frage_Erwarten(Fehlerhaft_Frage, false);
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        EXPECT_EQ(Boxen.Gezeigt().size(), 2u) << "examined twice while the window opened";
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("leer"));
        EXPECT_EQ(Knoepfe(f), "--L-");
        EXPECT_TRUE(f.Neu_Button->isEnabled());
        EXPECT_TRUE(f.Back_Button->isEnabled());
    });
    // Answered No both times, the file stays.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Aaron.dat")));
}

TEST_F(Verwaltung, CreateAUser) {
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        Boxen.Eingabe_Erwarten(Neu_Titel, Aufforderung, QString(), QStringLiteral("Zacharias"));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Zacharias wurde erstellt!"));
        f.Neu_Button->click();
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Zacharias"}));
        EXPECT_EQ(f.BenutzerListe_ListBox->currentRow(), 0) << "the first entry, not the new one";
        // Cancelled: nothing is created, no message.
        Boxen.Eingabe_Erwarten(Neu_Titel, Aufforderung, QString(), std::nullopt);
        f.Neu_Button->click();
        EXPECT_EQ(Liste(f).size(), 2);
    });
    // A new user is active and has an empty password.
    const TBenutzerKopf neu = Gespeichert("Zacharias");
    EXPECT_EQ(neu.Status, 1);
    EXPECT_EQ(neu.Kennwort, "");
}

TEST_F(Verwaltung, CreatingNeverReplacesAFileThatAppearedMeanwhile) {
    // Kept because the replacement below still has to call it, and because it is put back after
    // each case.
    const auto waehrend_box = Boxen.Waehrend_Box;
    // Another program creates the user while the input box is open, or once the name has passed
    // its test, just as the file is made.
    for (const bool beim_erstellen : {false, true}) {
        SCOPED_TRACE(beim_erstellen ? "as the file is made" : "while the input box is open");
        Boxen.Waehrend_Box = [&] {
            // The callback runs during the notice as well as during the input box; the test for
            // the file keeps it from being written a second time.
            if (!beim_erstellen && !QFileInfo::exists(QStringLiteral("Zora.dat")))
                Datei_Schreiben("Zora.dat", "fremd");
            waehrend_box();
        };
        Im_Fenster([&](TVerwaltung_Fenster& f) {
            // The status bar serves as the signal for the second case: this message comes after
            // the name has been found free and before the file is made. A file put there at that
            // moment can be noticed only by the creation itself.
            const auto erstellen = QObject::connect(
                f.StatusLeiste, &QStatusBar::messageChanged, [&](const QString& text) {
                    if (beim_erstellen && text == QStringLiteral("Benutzerdatei wird erstellt..."))
                        Datei_Schreiben("Zora.dat", "fremd");
                });
            Boxen.Eingabe_Erwarten(Neu_Titel, Aufforderung, QString(), QStringLiteral("Zora"));
            Boxen.Hinweis_Erwarten(Existiert);
            f.Neu_Button->click();
            // The handler refers to variables of this step and would otherwise stay connected to
            // the status bar after they are gone.
            QObject::disconnect(erstellen);
            // The refused creation does not read the list anew, so the foreign file is on the disk
            // but not shown.
            EXPECT_EQ(Liste(f), (QStringList{"Administrator"}));
        });
        // Put back before the variables it refers to go out of scope.
        Boxen.Waehrend_Box = waehrend_box;
        // The other program's bytes are still there, neither replaced nor emptied.
        EXPECT_EQ(Datei_Inhalt("Zora.dat"), QByteArray("fremd"));
        // The next case needs the name free again, or the test of the name would refuse it before
        // the file is made.
        ASSERT_TRUE(QFile::remove(QStringLiteral("Zora.dat")));
    }
}

// Renames one after the other in one window: each keeps the entry's place and selects it, a
// name taken in any letter case or a rename that fails changes nothing; the backup copy keeps
// its name.
TEST_F(Verwaltung, RenameKeepsThePlaceAndTheBackup) {
    Benutzer_Anlegen("Bernd", "pw");
    Benutzer_Anlegen("Carla", "");
    Datei_Schreiben("Bernd.old", "backup");
    const QString umbenannt = QStringLiteral("Der Benutzer Zeno wurde umbenannt!");
    const QString gescheitert = QStringLiteral("Beim Umbenennen ist ein Fehler aufgetreten!");
    // After every step: the renamed entry in Bernd's place, not sorted anew.
    const QStringList liste = {"Administrator", "Zeno", "Carla"};
    // One rename: the entry chosen, the name typed, the notice expected and the entry selected
    // afterwards. Meldung is a reference, so the text it is given must outlive the table.
    struct TSchritt {
        const char* Gewaehlt;
        const char* Eingabe;
        bool Scheitert; // the rename's call of the system fails
        const QString& Meldung;
        const char* Danach; // the entry selected afterwards
    };
    // The order matters: the second step chooses Zeno, who exists only after the first.
    const TSchritt schritte[] = {
        {"Bernd", "Zeno", false, umbenannt, "Zeno"},
        // A name that differs from another user's only in letter case is taken.
        {"Zeno", "carla", false, Existiert, "Zeno"},
        {"Carla", "Xaver", true, gescheitert, "Carla"},
    };
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        for (const TSchritt& schritt : schritte) {
            SCOPED_TRACE(std::string(schritt.Gewaehlt) + " -> " + schritt.Eingabe);
            const QString gewaehlt = QString::fromLatin1(schritt.Gewaehlt);
            Waehlen(f, gewaehlt);
            Boxen.Eingabe_Erwarten(Umbenennen_Titel, Aufforderung, gewaehlt,
                                   QString::fromLatin1(schritt.Eingabe));
            Boxen.Hinweis_Erwarten(schritt.Meldung);
            // The failure is planned for this click alone and cleared after it, so that later
            // calls of the system work again.
            if (schritt.Scheitert)
                Plattform::Fehler_Planen(Plattform::TAufruf::Umbenennen, 1);
            f.Umbenennen_Button->click();
            Plattform::Fehlerplan_Loeschen();
            EXPECT_EQ(Liste(f), liste);
            ASSERT_NE(f.BenutzerListe_ListBox->currentItem(), nullptr);
            EXPECT_EQ(f.BenutzerListe_ListBox->currentItem()->text(),
                      QString::fromLatin1(schritt.Danach));
        }
    });
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Bernd.dat")));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Bernd.old")));
    // The stored form adds the password to itself byte by byte: "pw" is 112, 119 and is stored as
    // 224, 238. The rename must carry these bytes over, not encipher them again.
    EXPECT_EQ(Gespeichert("Zeno").Kennwort, Verschluesseln("pw", "pw"));
    EXPECT_EQ(Gespeichert("Carla").Status, 1) << "the failed rename left the file whole";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Xaver.dat")));
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Carla", "Zeno"}))
            << "sorted when opened again";
    });
}

TEST_F(Verwaltung, DeleteAnsweredNoYesAndFailing) {
    Benutzer_Anlegen("Bernd", "");
    // The name ends in .dat, so it is listed; it is a folder with something in it, so removing it
    // fails.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Ordner.dat/inhalt")));
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        Waehlen(f, QStringLiteral("Bernd"));
        Boxen.Frage_Erwarten(Loeschen_Frage, false);
        f.Clear_Button->click();
        EXPECT_EQ(f.BenutzerListe_ListBox->currentItem()->text(), QStringLiteral("Bernd"));
        Boxen.Frage_Erwarten(Loeschen_Frage, true);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Bernd wurde gelöscht!"));
        f.Clear_Button->click();
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Ordner"}));
        // After a deletion the selection goes to the first entry, not to the neighbour of the
        // deleted one.
        EXPECT_EQ(f.BenutzerListe_ListBox->currentRow(), 0);
        // An entry that is no file cannot be deleted; the first entry is shown after it.
        Boxen.Frage_Erwarten(Fehlerhaft_Frage, true);
        Boxen.Hinweis_Erwarten(
            QStringLiteral("Die Benutzerdatei 'Ordner.dat' konnte nicht gelöscht werden!"));
        // The selection alone raises the question, as the folder is examined like a damaged file.
        // The entry stays in the list because nothing was deleted.
        Waehlen(f, QStringLiteral("Ordner"));
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Ordner"}));
        EXPECT_EQ(f.BenutzerListe_ListBox->currentRow(), 0);
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("aktiviert"));
    });
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Bernd.dat")));
}

TEST_F(Verwaltung, ActivateResetsTheCountDeactivateKeepsIt) {
    // Bernd goes from status 2 with 3 wrong passwords to status 1 with 0. Carla goes from status 1
    // with 2 wrong passwords to status 2, still with 2.
    Benutzer_Anlegen("Bernd", "pw", 2, 3);
    Benutzer_Anlegen("Carla", "pw", 1, 2);
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        Waehlen(f, QStringLiteral("Bernd"));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Bernd wurde aktiviert!"));
        f.Aktivieren_Button->click();
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("aktiviert"));
        EXPECT_EQ(Knoepfe(f), "-DLU");
        Waehlen(f, QStringLiteral("Carla"));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Carla wurde deaktiviert!"));
        f.Deaktivieren_Button->click();
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("deaktiviert"));
    });
    EXPECT_EQ(Gespeichert("Bernd").Status, 1);
    EXPECT_EQ(Gespeichert("Bernd").Fehlversuche, 0);
    // The action writes the whole header, and the password must come through it in its stored
    // form.
    EXPECT_EQ(Gespeichert("Bernd").Kennwort, Verschluesseln("pw", "pw"));
    EXPECT_EQ(Gespeichert("Carla").Status, 2);
    EXPECT_EQ(Gespeichert("Carla").Fehlversuche, 2);
}

TEST_F(Verwaltung, ClosingInAnyWayBringsBackTheAdministratorsHeader) {
    Benutzer_Anlegen("Bernd", "pw", 2);
    enum class TWeg { Zurueck, Esc, Schliessen };
    for (const TWeg weg : {TWeg::Zurueck, TWeg::Esc, TWeg::Schliessen}) {
        Kopf = Admin_Kopf;
        // Again without Im_Fenster: the window has to close by the way under test and not by a
        // hide() afterwards.
        Bei_Modal([&](Plattform::TFenster& f) {
            Waehlen(*Verwaltung_Fenster, QStringLiteral("Bernd"));
            // Without another user's header in Kopf the comparison below would hold even if
            // closing restored nothing.
            ASSERT_EQ(Kopf.Status, 2) << "Bernd's header is in hand";
            if (weg == TWeg::Zurueck)
                Verwaltung_Fenster->Back_Button->click();
            else if (weg == TWeg::Esc)
                QTest::keyClick(&f, Qt::Key_Escape);
            else
                f.close();
        });
        Verwaltung_Fenster->Modal_Zeigen();
        EXPECT_FALSE(Verwaltung_Fenster->isVisible());
        // Copied first, because loading the administrator's header for the comparison overwrites
        // Kopf. The loaded header has the password in its stored form, so the plain one is set
        // before the two are compared.
        const TBenutzerKopf nachher = Kopf;
        Kopf_Laden("Administrator");
        Kopf.Kennwort = "admin";
        EXPECT_EQ(nachher, Kopf);
    }
}

TEST_F(Verwaltung, EmptyListLeavesOnlyNewAndBack) {
    // With the administrator's file gone, the damaged one is the only entry, and deleting it
    // empties the list.
    ASSERT_TRUE(QFile::remove(QStringLiteral("Administrator.dat")));
    Datei_Schreiben("Kaputt.dat", "kaputt");
    // Opening examines the damaged only entry, which is deleted on Yes.
    Boxen.Frage_Erwarten(Fehlerhaft_Frage, true);
    Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Kaputt wurde gelöscht!"));
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        EXPECT_TRUE(Liste(f).isEmpty());
        // No entry is selected, so the label is empty; "leer" is what it says of a damaged entry.
        EXPECT_TRUE(f.BenutzerStatus_Label->text().isEmpty());
        EXPECT_EQ(Knoepfe(f), "----");
        Boxen.Eingabe_Erwarten(Neu_Titel, Aufforderung, QString(), QStringLiteral("Neu"));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Neu wurde erstellt!"));
        f.Neu_Button->click();
        EXPECT_EQ(Liste(f), QStringList{"Neu"});
        // The new user becomes the first entry and is examined at once: active, and an ordinary
        // user, so all but activating is offered.
        EXPECT_EQ(Knoepfe(f), "-DLU");
    });
}

TEST_F(Verwaltung, EveryOneOfMoreThan256UsersCanBeDeleted) {
    for (int i = 0; i < 300; ++i)
        Datei_Schreiben(std::string("U").append(std::to_string(1000 + i)).append(".dat"), "kaputt");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        ASSERT_EQ(f.BenutzerListe_ListBox->count(), 301);
        EXPECT_EQ(f.BenutzerListe_ListBox->item(300)->text(), QStringLiteral("U1299"));
        Boxen.Frage_Erwarten(Loeschen_Frage, true);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer U1299 wurde gelöscht!"));
        // Called with the row itself. Selecting the entry first would raise the question about a
        // damaged file instead of the plain one.
        Benutzer_Loeschen({}, 300);
        EXPECT_EQ(f.BenutzerListe_ListBox->count(), 300);
    });
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("U1299.dat")));
    // A row number cut to eight bits would be 300 - 256 = 44, which is U1043: that file must not
    // be the one deleted.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("U1043.dat")));
}

TEST_F(Verwaltung, AScreenReaderNamesTheListAndTheStatusAfterTheirLabels) {
    Benutzer_Anlegen("Carla", "", 2);
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        Beschriftungen_Pruefen({
            {f.BenutzerListe_ListBox, QStringLiteral("Benutzer"), f.Benutzer_Label,
             QStringLiteral("Benutzer:"), false},
            {f.BenutzerStatus_Label, QStringLiteral("Status"), f.Status_Label,
             QStringLiteral("Status:")},
        });
        // The value is read with the name, and follows the entry shown.
        QAccessibleInterface* status =
            QAccessible::queryAccessibleInterface(f.BenutzerStatus_Label);
        // The window opens on the administrator, so going to Carla and back makes the value change
        // twice; one set only at the opening would fail.
        for (const auto& [name, wert] :
             {std::pair{"Carla", "deaktiviert"}, std::pair{"Administrator", "aktiviert"}}) {
            SCOPED_TRACE(name);
            Waehlen(f, QString::fromLatin1(name));
            EXPECT_EQ(f.BenutzerStatus_Label->text(), QLatin1String(wert));
            EXPECT_EQ(status->text(QAccessible::Description), QLatin1String(wert));
            // Qt by default names a label after its own text. Here the name stays the same while
            // the text changes, and the value is given as the description.
            EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Status"));
        }
    });
}

// A screen reader says the selected user's status with the name: the entry shown carries it as
// its description, taken anew at each selection and after each action; the others carry none.
TEST_F(Verwaltung, TheSelectedEntrySaysItsStatusToAScreenReader) {
    Benutzer_Anlegen("Bernd", "", 1);
    Benutzer_Anlegen("Carla", "", 2);
    Benutzer_Anlegen("Dora", "");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        QAccessibleInterface* liste =
            QAccessible::queryAccessibleInterface(f.BenutzerListe_ListBox);
        ASSERT_NE(liste, nullptr);
        // What each entry says, name and description, in the list's order.
        const auto gesagt = [&] {
            // Every entry is asked again at each call, so a description left behind on an entry
            // that is no longer selected shows up.
            QStringList texte;
            for (int i = 0; i < liste->childCount(); ++i) {
                QAccessibleInterface* eintrag = liste->child(i);
                texte << eintrag->text(QAccessible::Name) + QLatin1Char('/') +
                             eintrag->text(QAccessible::Description);
            }
            return texte;
        };
        EXPECT_EQ(gesagt(), (QStringList{"Administrator/aktiviert", "Bernd/", "Carla/", "Dora/"}));
        Waehlen(f, QStringLiteral("Carla"));
        EXPECT_EQ(gesagt(),
                  (QStringList{"Administrator/", "Bernd/", "Carla/deaktiviert", "Dora/"}));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der Benutzer Carla wurde aktiviert!"));
        f.Aktivieren_Button->click();
        // The selection has not moved here: the action itself has to renew the description.
        EXPECT_EQ(gesagt(), (QStringList{"Administrator/", "Bernd/", "Carla/aktiviert", "Dora/"}));
        // Damaged since the window opened, and kept: "leer", as the label says.
        Datei_Schreiben("Dora.dat", "kaputt");
        Boxen.Frage_Erwarten(Fehlerhaft_Frage, false);
        Waehlen(f, QStringLiteral("Dora"));
        // Carla loses her description on being left, even though her status has not changed since.
        EXPECT_EQ(gesagt(), (QStringList{"Administrator/", "Bernd/", "Carla/", "Dora/leer"}));
    });
}

// The administrator's actions on a disk or share that fails: said, nothing changed, the window
// open and the program going on.
TEST_F(Verwaltung, FailedWritesOfTheActionsChangeNothing) {
    Benutzer_Anlegen("Bernd", "pw", 2, 3);
    // The whole file is compared afterwards, so a change to any field, not only to the status,
    // would show.
    const QByteArray bernd = Datei_Inhalt("Bernd.dat");
    const QString box = QStringLiteral("Die Benutzerdatei '%1.dat' konnte nicht gespeichert "
                                       "werden!\r\rBitte versuchen Sie es noch einmal.");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        Waehlen(f, QStringLiteral("Bernd"));
        // One plan for both actions below: activating and creating each need a rename to put their
        // file in place, and both get EIO until the plan is cleared.
        Plattform::Fehler_Planen(Plattform::TAufruf::Umbenennen, 1, true, EIO);
        Boxen.Hinweis_Erwarten(box.arg(QStringLiteral("Bernd")));
        f.Aktivieren_Button->click();
        // The label still shows the status on the disk, not the one that could not be saved.
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("deaktiviert"));
        Boxen.Eingabe_Erwarten(Neu_Titel, Aufforderung, QString(), QStringLiteral("Zacharias"));
        Boxen.Hinweis_Erwarten(box.arg(QStringLiteral("Zacharias")));
        f.Neu_Button->click();
        Plattform::Fehlerplan_Loeschen();
        // The user whose file could not be written is not added to the list.
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Bernd"}));
        EXPECT_TRUE(f.isVisible());
    });
    EXPECT_EQ(Datei_Inhalt("Bernd.dat"), bernd);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Zacharias.dat")));
    EXPECT_FALSE(Plattform::Wird_Beendet());
}

// Each of the three buttons that change a user meets a file that was damaged or became unreadable
// after it was shown: nothing is asked for or written, and the entry is examined again after it.
TEST_F(Verwaltung, AUserButtonOnAFileThatFailsSinceItWasShownChangesNothing) {
    Benutzer_Anlegen("Bernd", "pw", 2, 3);
    const QString unlesbar = QStringLiteral("Die Benutzerdatei 'Bernd.dat' konnte nicht gelesen "
                                            "werden!\r\rBitte versuchen Sie es noch einmal.");
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        for (QPushButton* knopf :
             {f.Aktivieren_Button, f.Deaktivieren_Button, f.Umbenennen_Button}) {
            SCOPED_TRACE(knopf->text().toStdString());
            Waehlen(f, QStringLiteral("Bernd"));
            // Read at the start of every turn, to put the sound file back after the first half and
            // to compare with after the second.
            const QByteArray vorher = Datei_Inhalt("Bernd.dat");
            // Damaged: the deletion question, answered No, then the same question again from the
            // examination that follows every button.
            Datei_Schreiben("Bernd.dat", "kaputt");
            Boxen.Frage_Erwarten(Fehlerhaft_Frage, false);
            Boxen.Frage_Erwarten(Fehlerhaft_Frage, false);
            f.ButtonClick(knopf);
            EXPECT_EQ(Boxen.Offen(), 0u);
            EXPECT_EQ(Datei_Inhalt("Bernd.dat"), QByteArray("kaputt"));
            EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("leer"));
            // The examination after the button has found the file damaged, so only deleting is
            // left.
            EXPECT_EQ(Knoepfe(f), "--L-");
            Datei_Schreiben("Bernd.dat", vorher);
            // Sound at its check, but its header cannot be read then: said, and never written.
            // The header comes from the check's reading while the name leads to the file read,
            // so another program puts an unreadable one at the name as the check is done.
            Waehlen(f, QStringLiteral("Bernd"));
            // "Bereit" can appear again after later examinations; the flag lets the exchange
            // happen once, at the first.
            bool ersetzt = false;
            const auto geprueft = QObject::connect(
                f.StatusLeiste, &QStatusBar::messageChanged, [&](const QString& text) {
                    if (!ersetzt && text == QStringLiteral("Bereit")) {
                        ersetzt = true;
                        Plattform::Unlesbar_Ersetzen("Bernd.dat");
                    }
                });
            Boxen.Hinweis_Erwarten(unlesbar);
            f.ButtonClick(knopf);
            QObject::disconnect(geprueft);
            Plattform::Fehlerplan_Loeschen();
            // Without the exchange the second half would have tested nothing.
            EXPECT_TRUE(ersetzt);
            EXPECT_EQ(Boxen.Offen(), 0u);
            EXPECT_EQ(Datei_Inhalt("Bernd.dat"), vorher);
            // The entry shows the status 2 it had before the button, with the buttons that belong
            // to it: neither activating nor deactivating was carried out.
            EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("deaktiviert"));
            EXPECT_EQ(Knoepfe(f), "A-LU");
        }
    });
    // The rename button has left no file under another name.
    EXPECT_EQ(QDir().entryList({QStringLiteral("*.dat")}, QDir::Files),
              (QStringList{"Administrator.dat", "Bernd.dat"}));
}

// A rename that the new name's lock or another program's hold stops is said, and changes
// nothing; the hold is said as every write says it. A header that cannot be written once the file
// has moved leaves the user renamed, with the box of the unsaved header under the new name.
TEST_F(Verwaltung, ARenameStoppedByALockAHoldOrAFailedWriteSaysSo) {
    Benutzer_Anlegen("Bernd", "pw");
    const QByteArray vorher = Datei_Inhalt("Bernd.dat");
    // The wait for a file held by another program is cut to 200 milliseconds for this test. The
    // old value is put back after the window has closed, which is reached even if an ASSERT in the
    // step fails, since that leaves only the step.
    const auto halt_warten = std::exchange(Halt_Warten, std::chrono::milliseconds(200));
    Im_Fenster([&](TVerwaltung_Fenster& f) {
        Waehlen(f, QStringLiteral("Bernd"));
        // Something that cannot be replaced stands at the new name's lock.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Zeno.lck/drin")));
        Boxen.Eingabe_Erwarten(Umbenennen_Titel, Aufforderung, QStringLiteral("Bernd"),
                               QStringLiteral("Zeno"));
        Boxen.Hinweis_Erwarten(
            QStringLiteral("Die Sperrdatei 'Zeno.lck' kann nicht angelegt werden!\r\rBitte "
                           "wenden Sie sich an den Administrator."));
        f.Umbenennen_Button->click();
        // Taken away so that the attempts below meet only their own obstacle.
        ASSERT_TRUE(QDir(QStringLiteral("Zeno.lck")).removeRecursively());
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Bernd"}));
        EXPECT_EQ(Datei_Inhalt("Bernd.dat"), vorher);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Zeno.dat")));
        {
            // The hold lasts to the end of this block, so the third attempt finds the file free
            // again.
            THalt anderes_programm;
            ASSERT_EQ(anderes_programm.Nehmen("Bernd.dat"), TErsetzt::Gelungen);
            Boxen.Eingabe_Erwarten(Umbenennen_Titel, Aufforderung, QStringLiteral("Bernd"),
                                   QStringLiteral("Zeno"));
            Boxen.Hinweis_Erwarten(
                QStringLiteral("Die Benutzerdatei 'Bernd.dat' wird gerade von einem anderen "
                               "Programm benutzt!\r\rBitte versuchen Sie es noch einmal."));
            f.Umbenennen_Button->click();
        }
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Bernd"}));
        EXPECT_EQ(Datei_Inhalt("Bernd.dat"), vorher);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Zeno.dat")));

        // The disk fills up as the header is written under the new name.
        const auto speichern =
            QObject::connect(f.StatusLeiste, &QStatusBar::messageChanged, [](const QString& text) {
                // This message comes once the file has its new name, so the planned failure, a
                // full disk, hits the writing of the header and not the move.
                if (text == QStringLiteral("Benutzerdaten werden gespeichert..."))
                    Plattform::Fehler_Planen(Plattform::TAufruf::Schreiben, 1, true, ENOSPC);
            });
        Boxen.Eingabe_Erwarten(Umbenennen_Titel, Aufforderung, QStringLiteral("Bernd"),
                               QStringLiteral("Zeno"));
        Boxen.Hinweis_Erwarten(
            QStringLiteral("Die Benutzerdatei 'Zeno.dat' konnte nicht gespeichert werden!\r\rBitte "
                           "versuchen Sie es noch einmal."));
        f.Umbenennen_Button->click();
        // Disconnected before the plan is cleared, so that no later message can plan the failure
        // again.
        QObject::disconnect(speichern);
        Plattform::Fehlerplan_Loeschen();
        EXPECT_EQ(Boxen.Offen(), 0u);
        // The move is not undone: the list has to follow the file, or its entry would lead to a
        // name that no longer exists.
        EXPECT_EQ(Liste(f), (QStringList{"Administrator", "Zeno"}));
        ASSERT_NE(f.BenutzerListe_ListBox->currentItem(), nullptr);
        EXPECT_EQ(f.BenutzerListe_ListBox->currentItem()->text(), QStringLiteral("Zeno"));
        EXPECT_EQ(f.BenutzerStatus_Label->text(), QStringLiteral("aktiviert"))
            << "the moved file has its header under the new name already";
    });
    Halt_Warten = halt_warten;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Bernd.dat")));
    // The header that moved with the file is whole, with the password in its stored form, although
    // writing it anew failed.
    EXPECT_EQ(Gespeichert("Zeno").Kennwort, Verschluesseln("pw", "pw"));
}

} // namespace
