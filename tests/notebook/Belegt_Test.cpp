// The notebook's save where it can fail without harm: the user's file held by another program,
// a text past the size bound; and the clipboard the notebook leaves behind at logout and exit.
#include "Ersetzen.h"
#include "Haken.h"
#include "Notizbuch.h"
#include "Sperre.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Belegt_Box =
    QStringLiteral("Die Benutzerdatei 'Anna.dat' wird gerade von einem anderen Programm benutzt!"
                   "\r\rDie Daten wurden nicht gespeichert!");
const QString Zu_Lang_Box =
    QStringLiteral("Der eingegebene Text ist zu lang!\rDer Text darf höchstens 83.558.145 "
                   "Zeichen enthalten!\r\rDie Daten wurden nicht gespeichert!");
const QString Abmelden_Frage = QStringLiteral("Möchten Sie sich wirklich abmelden?");
const QString Trotzdem_Abmelden_Frage =
    QStringLiteral("Die Daten wurden nicht gespeichert!\rMöchten Sie sich trotzdem abmelden?");
const QString Beenden_Frage = QStringLiteral("Möchten Sie das QNB wirklich beenden?");

// Records what the status bar showed each time it was painted.
struct TGemalt : QObject {
    explicit TGemalt(QStatusBar* leiste) : Leiste(leiste) { Leiste->installEventFilter(this); }
    ~TGemalt() override { Leiste->removeEventFilter(this); }
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (objekt == Leiste && ereignis->type() == QEvent::Paint)
            Texte << Leiste->currentMessage();
        return false;
    }
    QStatusBar* Leiste;
    QStringList Texte;
};

// Holds Anna.dat as a reader would (a backup tool, a viewer): shared, through a read-only open.
bool Lesend_Halten() {
    const int fd = ::open("Anna.dat", O_RDONLY);
    return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
}

// Holds the file as another writer of this machine does: the system's hold of its hold file.
bool Schreibend_Halten() {
    const int fd = ::open("Anna.dat.hold", O_RDWR);
    return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
}

// Holds the lock file that reaches programs on other machines.
bool Halt_Sperren() {
    static Plattform::TSperre sperre;
    return sperre.Nehmen("Anna.dat.hold") == Plattform::TSperre::TErgebnis::Genommen;
}

class Belegt : public TNotizbuchtest {
protected:
    void SetUp() override {
        TNotizbuchtest::SetUp();
        Benutzer_Anlegen("Anna", "abc");
        Anmelden("Anna", "abc");
    }
    void TearDown() override {
        Halter_Beenden();
        TNotizbuchtest::TearDown();
    }

    static void Tippen(QWidget* ziel, const QString& text) {
        for (const QChar z : text) {
            QKeyEvent druck(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(z));
            QCoreApplication::sendEvent(ziel, &druck);
        }
    }

    // Another program that holds what `halten` takes until it is killed, for 30 s at most, or
    // until this process ends and its pipe closes.
    void Halter_Starten(bool (*halten)()) {
        int gehalten[2];
        int ende[2];
        ASSERT_EQ(::pipe(gehalten), 0);
        ASSERT_EQ(::pipe(ende), 0);
        Halter = ::fork();
        ASSERT_GE(Halter, 0);
        if (Halter == 0) {
            ::alarm(35);
            ::close(gehalten[0]);
            ::close(ende[1]);
            const char antwort = halten() ? '1' : '0';
            (void)::write(gehalten[1], &antwort, 1);
            pollfd warten{ende[0], POLLIN, 0};
            ::poll(&warten, 1, 30'000);
            ::_exit(0);
        }
        ::close(gehalten[1]);
        ::close(ende[0]);
        Halter_Ende = ende[1];
        pollfd bereit{gehalten[0], POLLIN, 0};
        char antwort = 0;
        const bool gemeldet =
            ::poll(&bereit, 1, 5'000) == 1 && ::read(gehalten[0], &antwort, 1) == 1;
        ::close(gehalten[0]);
        ASSERT_TRUE(gemeldet && antwort == '1') << "the other program holds nothing";
    }

    void Halter_Beenden() {
        if (Halter > 0) {
            ::kill(Halter, SIGKILL);
            int status = 0;
            pid_t fertig = 0;
            for (int i = 0; i < 500 && fertig == 0; ++i) {
                fertig = ::waitpid(Halter, &status, WNOHANG);
                if (fertig == 0)
                    ::usleep(10'000);
            }
            EXPECT_EQ(fertig, Halter) << "the other program did not end";
            Halter = -1;
        }
        if (Halter_Ende >= 0)
            ::close(Halter_Ende);
        Halter_Ende = -1;
    }

    // With another program holding the file: Enter waits about a second, says so, writes
    // nothing and keeps the text; logout asks, and No stays in the notebook. Once that program is
    // gone, the next Enter saves at once.
    // How long a save waits for a file another program holds: longer on a share.
    static qint64 Halt_Frist_ms() {
        return (Plattform::Ordner_Im_Netz() ? Halt_Warten_Im_Netz : 1) * Halt_Warten.count();
    }

    void Belegt_Pruefen(bool (*halten)()) {
        Halter_Starten(halten);
        const QByteArray inhalt = Datei_Inhalt("Anna.dat");
        const QDateTime zeit = Datei_Zeit("Anna.dat");
        auto unveraendert = [&](const char* wann) {
            EXPECT_EQ(Datei_Inhalt("Anna.dat"), inhalt) << wann;
            EXPECT_EQ(Datei_Zeit("Anna.dat"), zeit) << wann;
        };
        Im_Notizbuch([&](TQNB_Fenster& f) {
            // Painted only once the window is on the screen.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
            Tippen(f.Daten_Memo, QStringLiteral("Hallo"));
            Boxen.Hinweis_Erwarten(Belegt_Box);
            QElapsedTimer uhr;
            uhr.start();
            {
                // The status is painted by the wait itself: no event is handled until the box.
                const TGemalt gemalt(f.StatusLeiste);
                QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
                EXPECT_TRUE(
                    gemalt.Texte.contains(QStringLiteral("Benutzerdaten werden gespeichert...")))
                    << gemalt.Texte.join(QLatin1Char('|')).toStdString();
            }
            const qint64 dauer = uhr.elapsed();
            EXPECT_EQ(Boxen.Offen(), 0u) << "no busy box";
            // A write of another program takes milliseconds: it would have been waited for.
            const qint64 frist = Halt_Frist_ms();
            EXPECT_GE(dauer, frist * 8 / 10);
            EXPECT_LT(dauer, frist + 1'500);
            EXPECT_EQ(f.StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
            EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Hallo\n"));
            unveraendert("after Enter");

            Boxen.Frage_Erwarten(Abmelden_Frage, true);
            Boxen.Hinweis_Erwarten(Belegt_Box);
            Boxen.Frage_Nein_Erwarten(Trotzdem_Abmelden_Frage, false);
            uhr.restart();
            f.Abmelden_Button->click();
            // Each save tries the file anew: the refusal before decides nothing.
            EXPECT_GE(uhr.elapsed(), Halt_Frist_ms() * 8 / 10)
                << "the logout's save never tried the file";
            QCoreApplication::processEvents();
            EXPECT_EQ(Boxen.Offen(), 0u);
            EXPECT_TRUE(f.isVisible());
            EXPECT_FALSE(Abmeldung);
            EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Hallo\n"));
            unveraendert("after the logout");

            Halter_Beenden();
            Tippen(f.Daten_Memo, QStringLiteral("Welt"));
            uhr.restart();
            QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
            EXPECT_LT(uhr.elapsed(), 1'000) << "waited for a program that is gone";
            EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo\r\nWelt");
        });
    }

    pid_t Halter = -1;
    int Halter_Ende = -1;
};

TEST_F(Belegt, AnotherWritersHoldKeepsTheTextUnsavedInTheNotebook) {
    Belegt_Pruefen(&Schreibend_Halten);
}

// A reader, a backup or a sync tool that holds the user file itself holds up no save.
TEST_F(Belegt, AReaderHoldingTheFileHoldsUpNoSave) {
    Halter_Starten(&Lesend_Halten);
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Tippen(f.Daten_Memo, QStringLiteral("Hallo"));
        QElapsedTimer uhr;
        uhr.start();
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        EXPECT_LT(uhr.elapsed(), 500) << "waited for a reader";
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo");
        EXPECT_EQ(Boxen.Offen(), 0u);
    });
}

// The lock file is the system's lock too: a program killed lets go of it at once.
TEST_F(Belegt, AHoldFileOfAnotherProgramKeepsTheTextUnsavedUntilThatProgramIsKilled) {
    // The lock file is made only where programs of other machines may write: on a share.
    struct TNetz {
        TNetz() { Plattform::Haken::Netzordner = true; }
        ~TNetz() { Plattform::Haken::Netzordner = false; }
    } netz;
    // The sign-in held the file of this machine's holds of that name: a folder is either one
    // of this machine or a share, and on a share a file of the name without a record is one
    // being made, which would be waited for.
    ASSERT_TRUE(QFile::remove(QStringLiteral("Anna.dat.hold")));
    Belegt_Pruefen(&Halt_Sperren);
}

// Lines of 254 characters with CR LF (each line its own letters and number, so that records
// read back in the wrong place show), up to exactly `laenge` characters.
TKurztext Text_In_Zeilen(size_t laenge) {
    TKurztext text;
    text.reserve(laenge);
    for (size_t zeile = 0; laenge - text.size() > 255; ++zeile) {
        const std::string nummer = std::to_string(zeile);
        text += nummer;
        text.append(254 - nummer.size(), static_cast<char>('a' + zeile % 26));
        text += "\r\n";
    }
    text.append(laenge - text.size(), 'z');
    return text;
}

TEST_F(Belegt, ATextOneCharacterPastTheBoundIsRefusedAndKept) {
    const TKurztext text = Text_In_Zeilen(static_cast<size_t>(Text_Max) + 1);
    ASSERT_EQ(text.size(), 83'558'146u);
    const QByteArray inhalt = Datei_Inhalt("Anna.dat");
    const QDateTime zeit = Datei_Zeit("Anna.dat");
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->Text_1252_Setzen(text);
        Boxen.Hinweis_Erwarten(Zu_Lang_Box);
        EXPECT_FALSE(f.Speichern_ButtonClick());
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(f.StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
        EXPECT_TRUE(f.Daten_Memo->Text_1252() == text) << "the memo lost the text";
    });
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), inhalt);
    EXPECT_EQ(Datei_Zeit("Anna.dat"), zeit);
}

TEST_F(Belegt, ATextAtTheBoundFillsTheLargestFileAndReadsBack) {
    const TKurztext text = Text_In_Zeilen(static_cast<size_t>(Text_Max));
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->Text_1252_Setzen(text);
        EXPECT_TRUE(f.Speichern_ButtonClick());
        EXPECT_EQ(Fehler_Code, 0);
    });
    EXPECT_EQ(QFileInfo(QStringLiteral("Anna.dat")).size(), 80 * 1024 * 1024);
    EXPECT_TRUE(Gespeicherter_Text("Anna", "abc") == text) << "the text read back differs";
}

TEST_F(Belegt, LogoutAndExitForgetTheNotebooksTextOnTheClipboardButNotAnotherProgramsText) {
    enum class TEnde { Abmelden, Beenden };
    struct TFall {
        const char* Fall;
        std::function<void(TQNB_Fenster&)> Ablegen; // "Welt" is selected
        bool Fremd;                                 // another program puts "fremd" there since
        TEnde Ende;
    };
    const TFall faelle[] = {
        {"copied by the menu, logout", [](TQNB_Fenster& f) { f.PopupMenuClick(f.Kopieren1); },
         false, TEnde::Abmelden},
        {"copied by the menu, exit", [](TQNB_Fenster& f) { f.PopupMenuClick(f.Kopieren1); }, false,
         TEnde::Beenden},
        {"cut by the menu, logout", [](TQNB_Fenster& f) { f.PopupMenuClick(f.Ausschneiden1); },
         false, TEnde::Abmelden},
        {"copied by Ctrl+C, exit",
         [](TQNB_Fenster& f) { QTest::keyClick(f.Daten_Memo, Qt::Key_C, Qt::ControlModifier); },
         false, TEnde::Beenden},
        {"cut by Ctrl+X, logout",
         [](TQNB_Fenster& f) { QTest::keyClick(f.Daten_Memo, Qt::Key_X, Qt::ControlModifier); },
         false, TEnde::Abmelden},
        {"copied, then another program's text, logout",
         [](TQNB_Fenster& f) { f.PopupMenuClick(f.Kopieren1); }, true, TEnde::Abmelden},
        {"cut, then another program's text, exit",
         [](TQNB_Fenster& f) { f.PopupMenuClick(f.Ausschneiden1); }, true, TEnde::Beenden},
    };
    QClipboard* ablage = QApplication::clipboard();
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Fall);
        Anmelden("Anna", "abc");
        ablage->clear();
        bool geschlossen = false;
        Im_Notizbuch([&](TQNB_Fenster& f) {
            f.Daten_Memo->setPlainText(QStringLiteral("Hallo Welt"));
            QTextCursor auswahl(f.Daten_Memo->document());
            auswahl.setPosition(6);
            auswahl.setPosition(10, QTextCursor::KeepAnchor);
            f.Daten_Memo->setTextCursor(auswahl);
            fall.Ablegen(f);
            ASSERT_EQ(ablage->text(), QStringLiteral("Welt"));
            if (fall.Fremd)
                ablage->setText(QStringLiteral("fremd"));
            if (fall.Ende == TEnde::Abmelden) {
                Boxen.Frage_Erwarten(Abmelden_Frage, true);
                f.Abmelden_Button->click();
            } else {
                Boxen.Frage_Erwarten(Beenden_Frage, true);
                f.Ende_Button->click();
            }
            QCoreApplication::processEvents();
            geschlossen = !f.isVisible();
        });
        EXPECT_TRUE(geschlossen);
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(ablage->text(), fall.Fremd ? QStringLiteral("fremd") : QString());
        Plattform::Beenden_Zuruecksetzen();
    }
}

} // namespace
