/*
 * Checks the sign-in window through its real handlers, against user files that each test makes in
 * its data folder. A test first creates the files, then announces the boxes it expects and how the
 * notebook window is to be closed, and only then clicks OK, because the click returns after those
 * windows are done with. Afterwards it compares the globals Aktueller_Benutzer, Kopf and
 * Fehler_Code, the fields, the status bar and the bytes on disk. Several tests also plan failing
 * file calls, change owners and modes or hold a file from a second process, and they take these
 * back before the next sign-in.
 */
#include "Anmeldung_Unit.h"
#include "Anwendung.h"
#include "Beschriftungen.h"
#include "Dateisystem.h"
#include "Ersetzen.h"
#include "Fenstertest.h"
#include "Programmstart.h"
#include "QNB_Unit.h"
#include "Zeichensatz.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

const QString Fehlgeschlagen = QStringLiteral("Anmeldung fehlgeschlagen!");
// Dreimal below is built from this string during static initialisation, which runs in the order of
// definition within a file, so this constant has to stay above it.
const QString Deaktiviert =
    QStringLiteral("Ihre Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den Administrator.");
const QString Dreimal =
    QStringLiteral("Sie haben ihr Kennwort 3x falsch eingegeben!\r\r") + Deaktiviert;

// An empty first line is a valid argument: the result then begins with the carriage return.
// FileProblemTexts relies on this for the codes that have no text of their own.
QString Neu_Erstellen(const QString& erste) {
    return erste + QStringLiteral("\rMöchten Sie diese Datei neu erstellen?");
}

// Fixture that gives each test fresh windows in addition to what TFenstertest sets up. The helpers
// split a sign-in into filling the fields and clicking OK, so that a test can also run the check
// alone.
class Anmeldung : public TFenstertest {
protected:
    // The base comes first here and last in TearDown, so the windows live entirely inside the
    // environment that TFenstertest provides.
    void SetUp() override {
        TFenstertest::SetUp();
        Fenster_Erzeugen();
    }
    void TearDown() override {
        Fenster_Freigeben();
        TFenstertest::TearDown();
    }

    // The defaults describe an active user with the backup option on. In these tests status 2 is
    // answered with the deactivated text, while status 5 gets the same text as a wrong password.
    static void Benutzer_Anlegen(const TKurztext& name, const TKurztext& kennwort,
                                 uint8_t status = 1, uint8_t backup = 1) {
        // The qualification is required: this overload hides the base's function of the same name,
        // and an unqualified call with the lambda would not compile. The lambda changes the header
        // of the new file.
        TFenstertest::Benutzer_Anlegen(name, kennwort, [&](TBenutzerKopf& kopf) {
            kopf.Status = status;
            kopf.BackUp = backup;
        });
    }

    // The file's bytes and time, to tell whether anything wrote it.
    static std::pair<QByteArray, QDateTime> Stand(const std::string& datei) {
        // Both halves are needed: a rewrite with identical bytes shows up only in the time, and
        // that only if the clock has moved, which is why callers set it a day ahead.
        return {Datei_Inhalt(datei), Datei_Zeit(datei)};
    }

    void Eingeben(const QString& name, const QString& kennwort) {
        Anmeldung_Fenster->Benutzername_Edit->setText(name);
        Anmeldung_Fenster->Kennwort_Edit->setText(kennwort);
    }

    // Runs the whole OK handler, including the header write, the backup and the notebook window.
    // On a successful sign-in the notebook opens inside this call, so Modal_Schliessen has to be
    // called beforehand.
    void OK_Klicken(const QString& name, const QString& kennwort) {
        Eingeben(name, kennwort);
        Anmeldung_Fenster->ButtonClick(Anmeldung_Fenster->OK_Button);
    }

    QString Status() const { return Anmeldung_Fenster->StatusLeiste->currentMessage(); }
};

// Drives the check without the OK handler, so the file shows the state between the two: the
// attempt is already counted and not yet taken back.
TEST_F(Anmeldung, OutcomeOfTheLoginCheck) {
    Benutzer_Anlegen("Administrator", "admin");
    Benutzer_Anlegen("Anna", "geheim");
    Benutzer_Anlegen("Bernd", "pw", 2);
    Benutzer_Anlegen("Carla", "pw", 5);
    Benutzer_Anlegen("Dora", "pw");
    Benutzer_Anlegen("\x80uro", "\x80");
    Benutzer_Anlegen("\x8aimon", "pw");
    // The first 100 bytes alone make the file unreadable for the check, which leads to the
    // question whether to create it anew.
    Datei_Schreiben("Dora.dat", Datei_Inhalt("Dora.dat").left(100)); // damaged
    // The file exists and holds a valid user's bytes, so a refusal of 'An*na' comes from the name
    // and not from a missing file.
    Datei_Schreiben("An*na.dat", Datei_Inhalt("Anna.dat"));          // no user may have this name
    Plattform::Uhr_Festsetzen(
        QDateTime::currentDateTime().addDays(1)); // any write changes the date

    struct TFall {
        const char* Name;
        const char* Kennwort;
        std::vector<QString> Boxen; // information boxes; a question is answered No
        const char* Ergebnis;
        bool Geschrieben;
        int Fehlversuche;
    };
    const QString dora =
        Neu_Erstellen(QStringLiteral("Die Benutzerdatei 'Dora.dat' konnte nicht gelesen werden!"));
    // Ergebnis is the spelling of the file's name, not the typed one: 'anna' yields 'Anna', and
    // the bytes 9A and 8A are the small and capital S with caron in code page 1252, so case is
    // ignored beyond ASCII too. An empty Ergebnis means nobody is signed in. Rows with Geschrieben
    // set expect a count of 1, since every row starts from a count of 0.
    const TFall faelle[] = {
        {"Nobody", "", {Fehlgeschlagen}, "", false, 0},
        {"", "", {Fehlgeschlagen}, "", false, 0},
        {"An*na", "geheim", {Fehlgeschlagen}, "", false, 0},
        {"Dora", "pw", {dora, Fehlgeschlagen}, "", false, 0},
        {"Bernd", "pw", {Deaktiviert}, "", false, 0},
        {"Bernd", "falsch", {Deaktiviert}, "", false, 0},
        {"Carla", "pw", {Fehlgeschlagen}, "", false, 0},
        // Counted before the password is compared; the OK handler's write takes it back.
        {"Anna", "geheim", {}, "Anna", true, 1},
        {"\x80uro", "\x80", {}, "\x80uro", true, 1}, // 1252 names and passwords
        {"\x9aIMON", "pw", {}, "\x8aimon", true, 1},
        {"anna", "geheim", {}, "Anna", true, 1},
        {"Anna", "Geheim", {Fehlgeschlagen}, "", true, 1},
        {"Administrator", "falsch", {Fehlgeschlagen}, "", false, 0},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(std::string(fall.Name) + " / " + fall.Kennwort);
        // On success the file is found under its own spelling, so typing 'anna' looks at
        // 'Anna.dat'. A refused row uses the typed name, which therefore has to match the file's
        // case.
        const std::string benutzer = *fall.Ergebnis ? fall.Ergebnis : fall.Name;
        const std::string datei = benutzer + ".dat";
        const bool vorhanden = QFileInfo::exists(Plattform::Text_Nach_Unicode(datei));
        // 'Nobody' and the empty name have no file; their state stays empty and is neither
        // compared nor restored.
        const auto vorher = vorhanden ? Stand(datei) : std::pair<QByteArray, QDateTime>{};
        for (const QString& box : fall.Boxen) {
            // The ending tells a question from a notice, because the table holds both as plain
            // texts. The answer is No, so the damaged file stays as it is and the refusal follows
            // as a second box.
            if (box.endsWith(QStringLiteral("neu erstellen?")))
                Boxen.Frage_Nein_Erwarten(box, false);
            else
                Boxen.Hinweis_Erwarten(box);
        }
        Eingeben(Plattform::Text_Nach_Unicode(fall.Name),
                 Plattform::Text_Nach_Unicode(fall.Kennwort));
        // Called directly instead of through OK_Klicken: the handler would write the header again,
        // and the count of 1 expected for a right password would be back at 0.
        Anmeldung_Fenster->AnmeldungStrg(Aktueller_Benutzer);
        EXPECT_EQ(Aktueller_Benutzer, fall.Ergebnis);
        if (*fall.Ergebnis) {
            EXPECT_EQ(Kopf.Kennwort, fall.Kennwort) << "the plain password is in Kopf";
        }
        if (vorhanden && !fall.Geschrieben) {
            EXPECT_EQ(Stand(datei), vorher);
        }
        if (fall.Geschrieben) {
            EXPECT_EQ(Gespeichert(benutzer).Fehlversuche, fall.Fehlversuche);
        }
        EXPECT_EQ(Boxen.Offen(), 0u);
        // Each case meets the files as they were made.
        if (vorhanden) {
            // The content goes first and the time second, since writing sets a new time. Without
            // the reset Anna's three rows would add up to 1, 2 and 3, and the third would meet the
            // lockout instead of the plain refusal.
            Datei_Schreiben(datei, vorher.first);
            Datei_Zeit_Setzen(datei, vorher.second);
        }
    }
}

// Traces the count in the file: 1, 2, then 0 by a successful sign-in, then 1, 2, 3. Without the
// reset in the middle the next wrong password would already be the third.
TEST_F(Anmeldung, ThirdWrongPasswordLocksOutAndASuccessResetsTheCount) {
    Benutzer_Anlegen("Anna", "geheim", 1, 0);
    for (int versuch = 1; versuch <= 2; ++versuch) {
        Boxen.Hinweis_Erwarten(Fehlgeschlagen);
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
        EXPECT_EQ(Gespeichert("Anna").Fehlversuche, versuch);
    }
    // A successful login in between sets the count back to 0.
    Modal_Schliessen();
    // The right password still works after two failures; the count reaches its limit only with the
    // third.
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_EQ(Gespeichert("Anna").Fehlversuche, 0);
    for (int versuch = 1; versuch <= 2; ++versuch) {
        Boxen.Hinweis_Erwarten(Fehlgeschlagen);
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
    }
    // The third failure in a row has its own text, which replaces the usual refusal: one box is
    // expected, not two.
    Boxen.Hinweis_Erwarten(Dreimal);
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("nochmal falsch"));
    const TBenutzerKopf kopf = Gespeichert("Anna");
    EXPECT_EQ(kopf.Status, 2);
    EXPECT_EQ(kopf.Fehlversuche, 3);
    // Locking out rewrites the header, so this makes sure that neither the wrong password nor a
    // plain one ends up in the file. The file holds the encrypted form.
    EXPECT_EQ(kopf.Kennwort, Verschluesseln("geheim", "geheim")) << "the stored password is kept";
    Boxen.Hinweis_Erwarten(Deaktiviert);
    // From now on even the right password is refused, and with the deactivated text, because the
    // status is what decides.
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    EXPECT_TRUE(Aktueller_Benutzer.empty());
}

// A refused sign-in empties the password and gives its field the focus, so that the password
// typed again never lands in clear text after the name; the name stays as it was.
TEST_F(Anmeldung, ARefusedSignInEmptiesThePasswordAndGivesItTheFocus) {
    Benutzer_Anlegen("Anna", "geheim");
    Benutzer_Anlegen("Bernd", "pw", 2);
    struct TFall {
        const char* Name;
        const char* Kennwort;
        QString Box;
    };
    const TFall faelle[] = {
        {"Nobody", "geheim", Fehlgeschlagen},
        {"Anna", "falsch", Fehlgeschlagen},
        {"Bernd", "pw", Deaktiviert},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        // Starting from the name field makes the later focus check meaningful: the focus has to be
        // moved by the refusal.
        Anmeldung_Fenster->Benutzername_Edit->setFocus();
        Boxen.Hinweis_Erwarten(fall.Box);
        OK_Klicken(QString::fromLatin1(fall.Name), QString::fromLatin1(fall.Kennwort));
        EXPECT_TRUE(Aktueller_Benutzer.empty());
        EXPECT_EQ(Anmeldung_Fenster->Benutzername_Edit->text(), QString::fromLatin1(fall.Name));
        EXPECT_EQ(Anmeldung_Fenster->Kennwort_Edit->text(), QString());
        // QWidget::focusWidget() reports the child that last got the focus within the window, so
        // this works without showing or activating it.
        EXPECT_EQ(Anmeldung_Fenster->focusWidget(), Anmeldung_Fenster->Kennwort_Edit);
        // What is typed now is the new password, and nothing else.
        QTest::keyClicks(Anmeldung_Fenster->focusWidget(), QStringLiteral("neu"));
        EXPECT_EQ(Anmeldung_Fenster->Kennwort_Edit->text(), QStringLiteral("neu"));
        EXPECT_EQ(Anmeldung_Fenster->Benutzername_Edit->text(), QString::fromLatin1(fall.Name));
    }
}

// Four attempts are one more than locks out any other user, yet each gets the plain refusal, and
// the file keeps its bytes and its time.
TEST_F(Anmeldung, AdministratorsWrongPasswordsAreNeverWritten) {
    Benutzer_Anlegen("Administrator", "admin");
    const auto vorher = Stand("Administrator.dat");
    Plattform::Uhr_Festsetzen(
        QDateTime::currentDateTime().addDays(1)); // any write changes the date
    for (int versuch = 0; versuch < 4; ++versuch) {
        Boxen.Hinweis_Erwarten(Fehlgeschlagen);
        OK_Klicken(QStringLiteral("ADMINISTRATOR"), QStringLiteral("falsch"));
        // The field shows the file's spelling after the refusal although capitals were typed, so
        // the name is replaced by the one found.
        EXPECT_EQ(Anmeldung_Fenster->Benutzername_Edit->text(), QStringLiteral("Administrator"));
        EXPECT_EQ(Anmeldung_Fenster->Kennwort_Edit->text(), QString());
    }
    EXPECT_EQ(Stand("Administrator.dat"), vorher);
}

TEST_F(Anmeldung, SuccessfulLoginWritesHeaderMakesBackupAndOpensTheNotebook) {
    Benutzer_Anlegen("Anna", "geheim", 1, 1);
    Benutzer_Anlegen("Bernd", "", 1, 0);
    Satz_Position = 1;
    // A backup with other content is put in place first, so the comparison further down can
    // succeed only if the sign-in replaces an existing backup.
    Datei_Kopieren("Anna.dat", "Anna.old");
    Datei_Schreiben("Anna.old", "an old backup");
    QString titel;
    // The title is written through the pointer while the notebook window is open, which is inside
    // the OK click below; titel has to outlive that click.
    Modal_Schliessen(&titel);
    OK_Klicken(QStringLiteral("anna"), QStringLiteral("geheim"));
    EXPECT_EQ(titel, QStringLiteral("QNB - Anna"));
    EXPECT_EQ(Aktueller_Benutzer, "Anna");
    EXPECT_TRUE(Anmeldung_Fenster->Benutzername_Edit->text().isEmpty());
    EXPECT_TRUE(Anmeldung_Fenster->Kennwort_Edit->text().isEmpty());
    EXPECT_EQ(Status(), QStringLiteral("Bereit"));
    EXPECT_EQ(Kopf.Kennwort, "geheim");
    // The backup equals the file as it is after the sign-in, so it has to be copied after the
    // header write. A copy taken earlier would still hold the header with the counted attempt.
    EXPECT_EQ(Datei_Inhalt("Anna.old"), Datei_Inhalt("Anna.dat"));
    EXPECT_EQ(Datei_Zeit("Anna.old"), Datei_Zeit("Anna.dat"));

    Modal_Schliessen();
    // An empty password is a valid one if the file was made with it.
    OK_Klicken(QStringLiteral("Bernd"), QString());
    EXPECT_EQ(Aktueller_Benutzer, "Bernd");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Bernd.old"))) << "Bernd's backup option is off";
}

// The status texts one OK click shows, in order, with "[Box]" where a box or the notebook
// window opened.
TEST_F(Anmeldung, StatusTextsOfTheLoginInTheirOrder) {
    const QString Geprueft = QStringLiteral("Benutzerdatei wird geprüft...");
    const QString Geladen = QStringLiteral("Benutzerdaten werden geladen...");
    const QString Gespeichert = QStringLiteral("Benutzerdaten werden gespeichert...");
    const QString Kopie = QStringLiteral("Sicherheitskopie wird erstellt...");
    const QString Erstellt = QStringLiteral("Benutzerdatei wird erstellt...");
    const QString Bereit = QStringLiteral("Bereit");
    const QString Box = QStringLiteral("[Box]");
    Benutzer_Anlegen("Anna", "geheim", 1, 1);
    Benutzer_Anlegen("Bernd", "pw", 1, 0);
    Benutzer_Anlegen("Carla", "pw", 2);
    Benutzer_Anlegen("Dora", "pw", 1, 0);
    Benutzer_Anlegen("Emil", "pw", 1, 0);
    Datei_Schreiben("Emil.dat", Datei_Inhalt("Emil.dat").left(100)); // damaged

    QStringList gezeigt;
    // A text repeated directly after itself is recorded once, so a sequence lists changes and does
    // not depend on how often the same text is set.
    auto zeigen = [&gezeigt](const QString& text) {
        if (gezeigt.isEmpty() || gezeigt.back() != text)
            gezeigt << text;
    };
    QObject::connect(Anmeldung_Fenster->StatusLeiste, &QStatusBar::messageChanged, zeigen);
    // The hook already in place is kept and called from the new one, so the expected boxes are
    // still handled. The marker is recorded first, so it stands before any status text that
    // follows the box.
    const auto waehrend_box = Boxen.Waehrend_Box;
    Boxen.Waehrend_Box = [&] {
        zeigen(Box);
        waehrend_box();
    };
    // Erwarten is a function so that each row announces its boxes just before its own click; plain
    // calls in the table would queue them all at once. 'Nobody' goes straight to the ready text,
    // as there is no file to check. For a damaged file answered with Yes the sign-in continues
    // with the new file, including a backup, although Emil was made without that option.
    const struct {
        const char* Name;
        const char* Kennwort;
        std::function<void()> Erwarten;
        QStringList Folge;
    } faelle[] = {
        {"Anna",
         "geheim",
         [&] { Modal_Schliessen(); },
         {Geprueft, Geladen, Gespeichert, Kopie, Bereit}},
        {"Bernd", "pw", [&] { Modal_Schliessen(); }, {Geprueft, Geladen, Gespeichert, Bereit}},
        {"Bernd",
         "falsch",
         [&] { Boxen.Hinweis_Erwarten(Fehlgeschlagen); },
         {Geprueft, Geladen, Gespeichert, Bereit, Box}},
        {"Carla",
         "pw",
         [&] { Boxen.Hinweis_Erwarten(Deaktiviert); },
         {Geprueft, Geladen, Bereit, Box}},
        {"Nobody", "", [&] { Boxen.Hinweis_Erwarten(Fehlgeschlagen); }, {Bereit, Box}},
        {"Emil",
         "",
         [&] {
             Boxen.Frage_Nein_Erwarten(
                 Neu_Erstellen(
                     QStringLiteral("Die Benutzerdatei 'Emil.dat' konnte nicht gelesen werden!")),
                 true);
             Modal_Schliessen();
         },
         {Geprueft, Bereit, Box, Erstellt, Geladen, Gespeichert, Kopie, Bereit}},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(std::string(fall.Name) + " / " + fall.Kennwort);
        // Clearing the status bar emits messageChanged with an empty text, so the list is emptied
        // after it and not before. The clearing itself is needed because QStatusBar sends no
        // signal when the same text is set again, and a leading ready text would go missing.
        Anmeldung_Fenster->StatusLeiste->clearMessage();
        gezeigt.clear();
        fall.Erwarten();
        OK_Klicken(QString::fromLatin1(fall.Name), QString::fromLatin1(fall.Kennwort));
        EXPECT_EQ(gezeigt, fall.Folge);
    }
    // The third wrong password: its box comes only once the header is written.
    for (int versuch = 1; versuch <= 2; ++versuch) {
        Boxen.Hinweis_Erwarten(Fehlgeschlagen);
        OK_Klicken(QStringLiteral("Dora"), QStringLiteral("falsch"));
    }
    Anmeldung_Fenster->StatusLeiste->clearMessage();
    gezeigt.clear();
    Boxen.Hinweis_Erwarten(Dreimal);
    OK_Klicken(QStringLiteral("Dora"), QStringLiteral("falsch"));
    // The same sequence as for an ordinary wrong password: the lockout is part of the same header
    // write and adds no status text.
    EXPECT_EQ(gezeigt, (QStringList{Geprueft, Geladen, Gespeichert, Bereit, Box}));

    // The check of the administrator's file at the first paint.
    Benutzer_Anlegen("Administrator", "admin");
    Anmeldung_Fenster->StatusLeiste->clearMessage();
    gezeigt.clear();
    // Calls the paint handler directly; with a sound administrator's file the check ends without a
    // box.
    Anmeldung_Fenster->FormPaint();
    EXPECT_EQ(gezeigt, (QStringList{Geprueft, Bereit}));
}

// A folder with the sticky bit that is not this account's keeps it from replacing the user files
// of other accounts: the start says so once, before anybody tries; a folder of this account, or
// one whose files are all this account's, says nothing.
TEST_F(Anmeldung, AStickyFolderWithAnotherAccountsFilesIsNamedAtTheStart) {
    const QString klebrig = QStringLiteral(
        "Im Datenordner darf kein Benutzerkonto die Dateien eines anderen ersetzen (Sticky-Bit)!\r"
        "Benutzerdateien, die ein anderes Benutzerkonto gespeichert hat, können hier nicht "
        "gespeichert werden.\r\rBitte wenden Sie sich an den Administrator.");
    // A sound administrator's file keeps the first paint from asking its own question, so the
    // notice about the folder is the only box that can appear.
    Benutzer_Anlegen("Administrator", "admin");
    Benutzer_Anlegen("Anna", "geheim");
    struct stat ordner {};
    // The folder's real owner is remembered, both for the row about this account's own folder and
    // for giving the folder back after each row.
    ASSERT_EQ(::stat(".", &ordner), 0);
    // The notice needs both conditions, a foreign folder and a foreign file in it. The second and
    // third row each take one of them away and expect silence.
    const struct {
        const char* Was;
        uid_t Ordner, Anna;
        bool Gesagt;
    } faelle[] = {
        {"another's folder, another's file", 4712, 4711, true},
        {"another's folder, this account's files", 4712, ::geteuid(), false},
        {"this account's folder", ordner.st_uid, 4711, false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        // Passing -1 as the group leaves the group unchanged. Giving files to other accounts needs
        // the privilege to do so; without it the assertion ends the test here.
        ASSERT_EQ(::chown("Anna.dat", fall.Anna, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown(".", fall.Ordner, static_cast<gid_t>(-1)), 0);
        // The leading octal 3 sets the setgid and sticky bits, and 777 lets everybody write, so
        // the sticky bit is what restricts replacing files.
        ASSERT_EQ(::chmod(".", 03777), 0);
        Boxen.Leeren();
        if (fall.Gesagt)
            Boxen.Hinweis_Erwarten(klebrig);
        // The check belongs to the first paint, so the flag is raised again for each row;
        // otherwise the second and third row would be silent for the wrong reason.
        Erste_Anzeige = true;
        Anmeldung_Fenster->FormPaint();
        // Mode and owner are put back before the expectations, so the folder is usable again for
        // the next row and for TearDown.
        ASSERT_EQ(::chmod(".", 0700), 0);
        ASSERT_EQ(::chown(".", ordner.st_uid, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(Boxen.Gezeigt().size(), fall.Gesagt ? 1u : 0u);
    }
}

// 'Anna' matches neither file exactly and gets 'ANNA', although 'anna' was created first. The
// password decides nothing in the choice of file: it is compared with the chosen file's only.
TEST_F(Anmeldung, CaseVariantsOfOneNameTakeTheExactSpellingElseTheFirst) {
    Benutzer_Anlegen("anna", "klein");
    Benutzer_Anlegen("ANNA", "gross");
    Modal_Schliessen();
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("gross"));
    EXPECT_EQ(Aktueller_Benutzer, "ANNA");
    Modal_Schliessen();
    OK_Klicken(QStringLiteral("anna"), QStringLiteral("klein"));
    EXPECT_EQ(Aktueller_Benutzer, "anna");
}

TEST_F(Anmeldung, AdministratorCheckAtFirstPaintOnly) {
    const QString fehlt =
        Neu_Erstellen(QStringLiteral("Die Benutzerdatei 'Administrator.dat' ist nicht vorhanden!"));
    Boxen.Frage_Nein_Erwarten(fehlt, false);
    Anmeldung_Fenster->FormPaint();
    // Code 11 stands for the question answered with No, whatever the problem was;
    // DamagedAdministratorFileAnsweredYesOrNo and FileProblemTexts expect the same.
    EXPECT_EQ(Fehler_Code, 11);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Administrator.dat")));
    EXPECT_EQ(Status(), QStringLiteral("Bereit"));
    // Later paints do nothing.
    Anmeldung_Fenster->StatusLeiste->clearMessage();
    Anmeldung_Fenster->FormPaint();
    EXPECT_TRUE(Status().isEmpty());
}

TEST_F(Anmeldung, MissingAdministratorCreatedOnYesThenSignsInWithEmptyPassword) {
    Boxen.Frage_Nein_Erwarten(
        Neu_Erstellen(QStringLiteral("Die Benutzerdatei 'Administrator.dat' ist nicht vorhanden!")),
        true);
    Anmeldung_Fenster->show();
    // The check follows the window's first real paint, and a repaint does not repeat it.
    QTRY_VERIFY_WITH_TIMEOUT(!Erste_Anzeige && Boxen.Offen() == 0, 5000);
    // Gives paints still pending the chance to run; the repaint after it forces one more. A
    // repeated check would raise the number of boxes above one.
    QTest::qWait(20);
    Anmeldung_Fenster->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxen.Gezeigt().size(), 1u);
    EXPECT_EQ(Gespeichert("Administrator").Kennwort, "");
    QString titel;
    Modal_Schliessen(&titel);
    OK_Klicken(QStringLiteral("Administrator"), QString());
    EXPECT_EQ(titel, QStringLiteral("QNB - Administrator"));
}

TEST_F(Anmeldung, DamagedAdministratorFileAnsweredYesOrNo) {
    Benutzer_Anlegen("Anna", "geheim");
    for (const bool ja : {false, true}) {
        // Both the flag and the damaged file are made anew on each pass, because the pass before
        // has used up the first paint.
        Erste_Anzeige = true;
        Benutzer_Anlegen("Administrator", "admin");
        // Anna's file is intact in itself, but under another user's name it is reported as having
        // an invalid ID. A copied or renamed user file thus does not pass for that user.
        Datei_Schreiben("Administrator.dat", Datei_Inhalt("Anna.dat"));
        const auto vorher = Stand("Administrator.dat");
        Boxen.Frage_Nein_Erwarten(
            Neu_Erstellen(
                QStringLiteral("Die Benutzerdatei 'Administrator.dat' hat eine ungültige ID!")),
            ja);
        Anmeldung_Fenster->FormPaint();
        if (ja) {
            EXPECT_EQ(Fehler_Code, 0);
            // Creating anew replaces the old password 'admin' with an empty one.
            EXPECT_EQ(Gespeichert("Administrator").Kennwort, "") << "created anew";
        } else {
            EXPECT_EQ(Fehler_Code, 11);
            EXPECT_EQ(Stand("Administrator.dat"), vorher);
        }
    }
}

// Calls the handler directly with each code, so the texts are tested without having to cause the
// file problems.
TEST_F(Anmeldung, FileProblemTexts) {
    const std::pair<int, QString> faelle[] = {
        {2, QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht geöffnet werden!")},
        {4, QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gelesen werden!")},
        {5, QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht geschlossen werden!")},
        {6, QStringLiteral("Die Benutzerdatei 'Anna.dat' hat eine ungültige ID!")},
        {7, QStringLiteral("Die Benutzerdatei 'Anna.dat' wurde möglicherweise modifiziert!")},
        {9, QStringLiteral("Die Benutzerdatei 'Anna.dat' wurde geändert!")},
        {10, QStringLiteral("Die Benutzerdatei 'Anna.dat' ist nicht vorhanden!")},
        // Codes without a text leave the first line empty.
        {0, QString()},
        {1, QString()},
        {3, QString()},
        {8, QString()},
        {11, QString()},
        {255, QString()},
    };
    for (const auto& [code, erste] : faelle) {
        Boxen.Frage_Nein_Erwarten(Neu_Erstellen(erste), false);
        Dateifehler_Behandeln("Anna", static_cast<uint8_t>(code));
        // With No the code passed in is overwritten by 11, even if it was 0, so a caller cannot
        // take the refusal for success.
        EXPECT_EQ(Fehler_Code, 11) << code;
        EXPECT_EQ(Status(), QStringLiteral("Bereit")) << code;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.dat")));
    Boxen.Frage_Nein_Erwarten(
        Neu_Erstellen(
            QStringLiteral("Die Benutzerdatei 'ABCDEFGHIJKLMNOPQRST.dat' hat eine ungültige ID!")),
        true);
    // The name has 25 letters and is cut to the first 20, A to T, in the text of the box and in
    // the name of the file that is created.
    Dateifehler_Behandeln("ABCDEFGHIJKLMNOPQRSTUVWXY", 6);
    EXPECT_EQ(Fehler_Code, 0);
    // After Yes the creating text stays in the status bar; the handler returns to the ready text
    // only after No, and the rest is up to the caller.
    EXPECT_EQ(Status(), QStringLiteral("Benutzerdatei wird erstellt..."));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("ABCDEFGHIJKLMNOPQRST.dat")));
}

TEST_F(Anmeldung, EscAbbrechenAndCloseBoxEndTheProgramWithoutAQuestion) {
    enum class TWeg { Esc, Abbrechen, Schliessen };
    // Showing the window would otherwise start the first-paint check, which asks about the missing
    // administrator's file; the test wants no box at all.
    Erste_Anzeige = false;
    for (const TWeg weg : {TWeg::Esc, TWeg::Abbrechen, TWeg::Schliessen}) {
        // Each way has to raise the flag itself; left over from the way before, it would make the
        // check pass without any effect. The window is shown again for the same reason, as the way
        // before has hidden it.
        Plattform::Beenden_Zuruecksetzen();
        Anmeldung_Fenster->show();
        if (weg == TWeg::Esc)
            QTest::keyClick(Anmeldung_Fenster->Kennwort_Edit, Qt::Key_Escape);
        else if (weg == TWeg::Abbrechen)
            Anmeldung_Fenster->Abbrechen_Button->click();
        else
            Anmeldung_Fenster->close();
        EXPECT_TRUE(Plattform::Wird_Beendet());
        EXPECT_FALSE(Anmeldung_Fenster->isVisible());
    }
    EXPECT_TRUE(Boxen.Gezeigt().empty());
}

TEST_F(Anmeldung, EnterInEitherFieldSignsIn) {
    Benutzer_Anlegen("Anna", "");
    Erste_Anzeige = false;
    Anmeldung_Fenster->show();
    for (QLineEdit* feld :
         {Anmeldung_Fenster->Benutzername_Edit, Anmeldung_Fenster->Kennwort_Edit}) {
        Modal_Schliessen();
        Eingeben(QStringLiteral("Anna"), QString());
        QTest::keyClick(feld, Qt::Key_Return);
        EXPECT_EQ(Aktueller_Benutzer, "Anna");
        // Emptied so that the second field cannot pass on the name left by the first.
        Aktueller_Benutzer.clear();
    }
}

// A disk or share that fails the sign-in's header write: said, nothing opened and nothing
// ended, the user free again; the next try signs in.
TEST_F(Anmeldung, AFailedWriteAtSignInSaysSoAndOpensNothing) {
    Benutzer_Anlegen("Anna", "");
    // The comparison covers the whole file, so a half-written one and a raised count would both be
    // noticed.
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    struct TFall {
        const char* Was;
        Plattform::TAufruf Art;
        int Fehler;
    };
    for (const TFall fall : {TFall{"rename, EIO", Plattform::TAufruf::Umbenennen, EIO},
                             TFall{"write, ENOSPC", Plattform::TAufruf::Schreiben, ENOSPC},
                             TFall{"sync, ENOTCONN", Plattform::TAufruf::Synchronisieren, ENOTCONN},
                             TFall{"create, EROFS", Plattform::TAufruf::Oeffnen, EROFS}}) {
        SCOPED_TRACE(fall.Was);
        Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht "
                                              "gespeichert werden!\r\rBitte versuchen Sie es "
                                              "noch einmal."));
        // The plan names the call, which occurrence of it fails, and the errno it fails with. For
        // opening it is the second occurrence, for the others the first.
        Plattform::Fehler_Planen(fall.Art, fall.Art == Plattform::TAufruf::Oeffnen ? 2 : 1, false,
                                 fall.Fehler);
        OK_Klicken(QStringLiteral("Anna"), QString());
        Plattform::Fehlerplan_Loeschen();
        EXPECT_TRUE(Aktueller_Benutzer.empty());
        EXPECT_FALSE(Plattform::Wird_Beendet());
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
        // No backup may be made from a sign-in whose write failed, since the copy comes after that
        // write.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.old")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.lck"))) << "the user is free";
    }
    Modal_Schliessen();
    OK_Klicken(QStringLiteral("Anna"), QString());
    EXPECT_EQ(Aktueller_Benutzer, "Anna");
}

// The sign-in's own header write fails after the right password: said as every failed write is,
// and nobody is signed in; an attempt that was counted stays counted. The next try signs in.
TEST_F(Anmeldung, AFailedWriteAfterTheRightPasswordSignsNobodyIn) {
    Benutzer_Anlegen("Administrator", "admin");
    Benutzer_Anlegen("Anna", "geheim");
    struct TFall {
        const char* Name;
        const char* Kennwort;
        long Umbenennung; // the rename that fails
        int Fehlversuche;
    };
    // Each header write puts its file in place with one rename: the count's write comes first,
    // then the sign-in's; the administrator's attempts are not counted.
    const TFall faelle[] = {{"Administrator", "admin", 1, 0}, {"Anna", "geheim", 2, 1}};
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        const QString name = QString::fromLatin1(fall.Name);
        const QString kennwort = QString::fromLatin1(fall.Kennwort);
        Anmeldung_Fenster->Benutzername_Edit->setFocus();
        Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei '") + name +
                               QStringLiteral(".dat' konnte nicht gespeichert werden!\r\rBitte "
                                              "versuchen Sie es noch einmal."));
        Plattform::Fehler_Planen(Plattform::TAufruf::Umbenennen, fall.Umbenennung);
        OK_Klicken(name, kennwort);
        Plattform::Fehlerplan_Loeschen();
        EXPECT_TRUE(Aktueller_Benutzer.empty());
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(Anmeldung_Fenster->Benutzername_Edit->text(), name);
        EXPECT_EQ(Anmeldung_Fenster->Kennwort_Edit->text(), QString());
        EXPECT_EQ(Anmeldung_Fenster->focusWidget(), Anmeldung_Fenster->Kennwort_Edit);
        EXPECT_EQ(Status(), QStringLiteral("Bereit"));
        EXPECT_EQ(Gespeichert(fall.Name).Fehlversuche, fall.Fehlversuche);
        EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".old")));
        EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".lck"))) << "the user is free";
        Modal_Schliessen();
        OK_Klicken(name, kennwort);
        EXPECT_EQ(Aktueller_Benutzer, fall.Name);
        // The retry counts Anna's attempt on top of the 1 that was left and then sets the count to
        // 0, so the failed write has no lasting effect.
        EXPECT_EQ(Gespeichert(fall.Name).Fehlversuche, 0);
    }
}

// A header that cannot be read once its file has passed the check: said, with no second box;
// nothing is counted or compared, and the user is free again. The header comes from the check's
// reading while the name leads to the file read: it is read anew only from a file that another
// program put at the name since, here as the window turns from the check to the header.
TEST_F(Anmeldung, AHeaderThatCannotBeReadAfterTheCheckSignsNobodyIn) {
    Benutzer_Anlegen("Anna", "geheim");
    const auto vorher = Stand("Anna.dat");
    Plattform::Uhr_Festsetzen(
        QDateTime::currentDateTime().addDays(1)); // any write changes the date
    bool ersetzt = false;
    // The status text serves as the moment to act: the signal arrives synchronously, between the
    // check and the use of the header, so the file changes exactly in that gap.
    const auto laden = QObject::connect(
        Anmeldung_Fenster->StatusLeiste, &QStatusBar::messageChanged, [&](const QString& text) {
            // The flag limits the exchange to one time and, checked after the click, proves that
            // the gap was hit at all.
            if (!ersetzt && text == QStringLiteral("Benutzerdaten werden geladen...")) {
                ersetzt = true;
                Plattform::Unlesbar_Ersetzen("Anna.dat");
            }
        });
    Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gelesen "
                                          "werden!\r\rBitte versuchen Sie es noch einmal."));
    OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
    // The lambda refers to local variables of this test, so the connection ends before they do.
    QObject::disconnect(laden);
    // Lifted before Stand reads the file again; until then 'Anna.dat' is unreadable for the test
    // as well.
    Plattform::Fehlerplan_Loeschen();
    EXPECT_TRUE(ersetzt);
    EXPECT_TRUE(Aktueller_Benutzer.empty());
    EXPECT_EQ(Boxen.Offen(), 0u);
    EXPECT_EQ(Stand("Anna.dat"), vorher);
    EXPECT_EQ(Anmeldung_Fenster->Kennwort_Edit->text(), QString());
    EXPECT_EQ(Status(), QStringLiteral("Bereit"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.lck")));
}

// A count that cannot be written (the file held by another writer, a full disk, a folder that
// may not be written): nothing is compared, so the right and a wrong password leave the same
// boxes, fields, focus and status; nothing is counted, and once the write goes through again a
// wrong password counts from where it was.
TEST_F(Anmeldung, ACountThatCannotBeWrittenLeavesTheWindowAlikeWhateverWasTyped) {
    Benutzer_Anlegen("Anna", "geheim", 1, 0);
    // The wait for a held file is cut to 200 milliseconds, as two sign-ins have to run into it.
    // The old value is kept because the setting is global and goes back at the end of the test.
    const auto halt_warten = std::exchange(Halt_Warten, std::chrono::milliseconds(200));
    pid_t halter = -1;
    int halter_ende = -1;
    // Starts a second process that holds 'Anna.dat' until loslassen is called. One pipe reports
    // that the file is held, the other keeps the child waiting; without the first, the sign-in
    // could run before the hold exists.
    auto halten = [&] {
        int bereit[2];
        int ende[2];
        ASSERT_EQ(::pipe(bereit), 0);
        ASSERT_EQ(::pipe(ende), 0);
        halter = ::fork();
        ASSERT_GE(halter, 0);
        if (halter == 0) {
            ::alarm(20);
            ::close(bereit[0]);
            ::close(ende[1]);
            // The hold lasts while the child sits in the read below. That read returns at end of
            // file, once the parent closes its end of the pipe, which works only because the child
            // has closed its own copy of the writing end. The alarm ends the child if the parent
            // never gets there, and _exit leaves without running the cleanup inherited from the
            // test program.
            THalt halt;
            const char antwort = halt.Nehmen("Anna.dat") == TErsetzt::Gelungen ? '1' : '0';
            (void)::write(bereit[1], &antwort, 1);
            char egal;
            (void)::read(ende[0], &egal, 1);
            ::_exit(0);
        }
        ::close(bereit[1]);
        ::close(ende[0]);
        // Kept open beyond this function: closing it is the signal that lets the child go.
        halter_ende = ende[1];
        char antwort = 0;
        // Blocks until the child has tried to take the file, and the answer tells whether it got
        // it.
        ASSERT_EQ(::read(bereit[0], &antwort, 1), 1);
        ::close(bereit[0]);
        ASSERT_EQ(antwort, '1') << "the other writer holds nothing";
    };
    // Closing the pipe comes before waiting, or the child would stay until its alarm. Waiting for
    // its end makes sure the file is free when the next sign-in starts.
    auto loslassen = [&] {
        if (halter > 0) {
            ::close(halter_ende);
            int status = 0;
            ::waitpid(halter, &status, 0);
            halter = -1;
        }
    };
    const QString belegt = QStringLiteral("Die Benutzerdatei 'Anna.dat' wird gerade von einem "
                                          "anderen Programm benutzt!\r\rBitte versuchen Sie es "
                                          "noch einmal.");
    const QString nicht_gespeichert =
        QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gespeichert werden!\r\rBitte "
                       "versuchen Sie es noch einmal.");
    struct TFall {
        const char* Was;
        std::function<void()> Anfangen, Aufhoeren;
        QString Box;
    };
    // The full disk is planned with true, so the failure goes on: both passwords have to meet it
    // from one call of Anfangen.
    const TFall faelle[] = {
        {"held by another writer", halten, loslassen, belegt},
        {"full disk",
         [] { Plattform::Fehler_Planen(Plattform::TAufruf::Schreiben, 1, true, ENOSPC); },
         [] { Plattform::Fehlerplan_Loeschen(); }, nicht_gespeichert},
        {"read-only folder",
         [this] {
             // The capability that lets root write anyway is given up first.
             Datei_Schreiben("schutz", "");
             // The helper file has to exist before the folder's mode becomes 0555, after which
             // nothing new can be created in it.
             Schreibschutz_Setzen("schutz");
             ASSERT_EQ(::chmod(".", 0555), 0);
         },
         [] { ASSERT_EQ(::chmod(".", 0755), 0); },
         // Where no lock can be made nobody signs in, and nothing is compared.
         QStringLiteral("Die Sperrdatei 'Anna.lck' kann nicht angelegt werden!\r\rBitte "
                        "wenden Sie sich an den Administrator.")},
    };
    // Collects what a person at the window could see. The defaulted comparison covers all members,
    // so a field added here is compared without further work.
    struct TFenster_Stand {
        std::vector<QString> Boxen;
        QString Name, Kennwort, Status;
        QWidget* Fokus;
        bool operator==(const TFenster_Stand&) const = default;
    };
    int fehlversuche = 0;
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        const QByteArray vorher = Datei_Inhalt("Anna.dat");
        fall.Anfangen();
        std::vector<TFenster_Stand> staende;
        for (const char* kennwort : {"geheim", "falsch"}) {
            // Emptied before each password, so the texts gathered below belong to this attempt
            // alone.
            Boxen.Leeren();
            Boxen.Hinweis_Erwarten(fall.Box);
            // Both attempts start from the same focus; otherwise the second would begin in the
            // password field, where the first left it.
            Anmeldung_Fenster->Benutzername_Edit->setFocus();
            OK_Klicken(QStringLiteral("anna"), QString::fromLatin1(kennwort));
            EXPECT_TRUE(Aktueller_Benutzer.empty()) << kennwort;
            EXPECT_EQ(Boxen.Offen(), 0u) << kennwort;
            std::vector<QString> texte;
            for (const auto& box : Boxen.Gezeigt())
                texte.push_back(box.Text);
            staende.push_back({texte, Anmeldung_Fenster->Benutzername_Edit->text(),
                               Anmeldung_Fenster->Kennwort_Edit->text(), Status(),
                               Anmeldung_Fenster->focusWidget()});
        }
        // The obstacle goes before the file is looked at and before the sign-ins that have to
        // succeed.
        fall.Aufhoeren();
        ASSERT_EQ(staende.size(), 2u);
        EXPECT_TRUE(staende[0] == staende[1]) << "the window tells the passwords apart";
        EXPECT_EQ(staende[0].Kennwort, QString());
        EXPECT_EQ(staende[0].Fokus, Anmeldung_Fenster->Kennwort_Edit);
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher) << "counted though never compared";
        Boxen.Leeren();
        Boxen.Hinweis_Erwarten(Fehlgeschlagen);
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
        // The count goes from 0 to 1. Had the two hindered attempts been counted, it would be 3
        // and the user locked out.
        EXPECT_EQ(Gespeichert("Anna").Fehlversuche, ++fehlversuche);
        Modal_Schliessen();
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
        EXPECT_EQ(Aktueller_Benutzer, "Anna");
        EXPECT_EQ(Gespeichert("Anna").Fehlversuche, 0);
        // Follows the file, where the successful sign-in has just set the count to 0; the next row
        // starts from there.
        fehlversuche = 0;
        EXPECT_EQ(Boxen.Offen(), 0u);
    }
    Halt_Warten = halt_warten;
}

TEST_F(Anmeldung, FieldsRefuseCharactersOutsideCodePage1252) {
    QLineEdit* feld = Anmeldung_Fenster->Kennwort_Edit;
    // The key is given as unknown and the character travels as the event's text, so any character
    // can be typed whatever the keyboard layout.
    auto tippen = [feld](const QString& text) {
        QKeyEvent druck(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(feld, &druck);
    };
    for (const QString& zeichen : {QStringLiteral("M"), QStringLiteral("ü"), QStringLiteral("€"),
                                   QStringLiteral("Ж"), QStringLiteral("😀")})
        tippen(zeichen);
    // Inserted text is taken or refused as a whole: the x would be allowed by itself but is
    // dropped with the Cyrillic letter. Of the single keys, M, ü and € stay, as code page 1252 has
    // all three.
    feld->insert(QStringLiteral("Жx"));
    EXPECT_EQ(feld->text(), QStringLiteral("Mü€"));
    EXPECT_EQ(feld->maxLength(), 20);
    EXPECT_EQ(feld->echoMode(), QLineEdit::Password);
}

TEST_F(Anmeldung, AScreenReaderNamesEachFieldAfterItsLabel) {
    const TAnmeldung_Fenster& f = *Anmeldung_Fenster;
    // Each row gives the field, the name a screen reader should speak, the label it comes from and
    // the label's visible text. The spoken name lacks the colon that the label shows.
    Beschriftungen_Pruefen({
        {f.Benutzername_Edit, QStringLiteral("Benutzername"), f.Benutzername_Label,
         QStringLiteral("Benutzername:")},
        {f.Kennwort_Edit, QStringLiteral("Kennwort"), f.Kennwort_Label,
         QStringLiteral("Kennwort:")},
    });
}

} // namespace
