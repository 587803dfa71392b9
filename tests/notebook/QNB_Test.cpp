#include "Notizbuch.h"
#include "Zeichensatz.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tail of the refusal message, shared by the tests that expect one; they put the line number in
// front of it. The breaks are lone CRs, and the text must match the box character for character.
const QString Zu_Lang_Ende = QStringLiteral(" ist zu lang!\rJede Zeile darf maximal 255 Zeichen "
                                            "enthalten!\r\rDie Daten wurden nicht gespeichert!");

class Notizbuch : public TNotizbuchtest {
protected:
    // The account has to exist before the login, since Anmelden checks the user's file and asserts
    // that no error came back.
    void SetUp() override {
        TNotizbuchtest::SetUp();
        Benutzer_Anlegen("Anna", "abc");
        Anmelden("Anna", "abc");
    }

    // Sends key presses that carry just the character, with no key code, so no shortcut or Enter
    // handling is set off. It goes through UTF-16 units one at a time: a sign outside the basic
    // plane would arrive as two halves and needs an event of its own.
    static void Tippen(QWidget* ziel, const QString& text) {
        for (const QChar z : text) {
            QKeyEvent druck(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(z));
            QCoreApplication::sendEvent(ziel, &druck);
        }
    }
};

// Letters run in a cycle of 26 with a space at every 40th place, so long texts can wrap and stay
// within the line limit. Record edges do not fall on the cycle: the second record starts at index
// 255, which is 'v' (255 % 26 = 21) and not 'a', so a swapped or shifted piece shows up.
TKurztext Text_Mit_Laenge(size_t laenge) {
    TKurztext text;
    for (size_t i = 0; i < laenge; ++i)
        text.push_back(i % 40 == 39 ? ' ' : static_cast<char>('a' + i % 26));
    return text;
}

TEST_F(Notizbuch, SavedTextComesBackByteForByteInPiecesOf255) {
    // The CR is byte 254, the last of the first record, and its LF opens the second. The whole is
    // 254 + 2 + 30 + 2 + 4 = 292 bytes: two text records and the header.
    TKurztext mit_umbruch =
        Text_Mit_Laenge(254) + "\r\n" + Text_Mit_Laenge(30) + "\r\n\xe4\xfc\xdf\x80";
    // Saetze counts the header record too, so an empty text gives 1. Absaetze is the number of
    // paragraphs the memo shows, one more than the line breaks.
    struct TFall {
        TKurztext Text;
        int Saetze;
        int Absaetze;
    };
    // Line breaks at every offset among ASCII, Latin letters and the 1252 signs of 0x80-0x9F,
    // so that no run of the conversion hides a wrong byte.
    TKurztext gemischt;
    // Each round shifts the signs by one more 'x'. A round holds 218 signs, its break and 0 to 7
    // 'x', 1788 bytes in total, hence 8 text records plus the header. The longest paragraph has
    // 218 + 7 = 225 characters, so the line check cannot refuse it.
    for (int versatz = 0; versatz < 8; ++versatz) {
        gemischt += TKurztext(static_cast<size_t>(versatz), 'x') + "\r\n";
        // Starts at the space, so CR and LF come from the breaks alone. Left out are DEL and the
        // five codes to which Windows-1252 assigns no sign.
        for (int c = 0x20; c <= 0xFF; ++c)
            if (c != 0x7F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
                gemischt += static_cast<char>(c);
    }
    // Breaks at the edge of a record: a CR LF split across two is one break, while a lone CR
    // last in a record, and a LF CR split across two, stay what they were.
    const TFall faelle[] = {{"", 1, 1},
                            {gemischt, 1 + static_cast<int>((gemischt.size() + 254) / 255), 9},
                            {Text_Mit_Laenge(255), 2, 1},
                            {Text_Mit_Laenge(256), 3, 1},
                            {Text_Mit_Laenge(510), 3, 1},
                            {Text_Mit_Laenge(511), 4, 1},
                            {mit_umbruch, 3, 3},
                            {Text_Mit_Laenge(254) + "\rweiter\n", 3, 3},
                            {Text_Mit_Laenge(254) + "\n\rx", 3, 3},
                            {Text_Mit_Laenge(255) + "\n", 3, 2}};
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Text.size());
        Im_Notizbuch([&](TQNB_Fenster& f) {
            f.Daten_Memo->Text_1252_Setzen(fall.Text);
            EXPECT_TRUE(f.Speichern_ButtonClick());
        });
        // A record takes 256 bytes on disk, one for the length and 255 for the text, also when it
        // is only partly filled. A text of exactly 510 bytes must not gain an empty record: header
        // plus two, 768 bytes.
        const QByteArray datei = Datei_Inhalt("Anna.dat");
        ASSERT_EQ(datei.size(), 256 * fall.Saetze);
        // Record 0 is the header, so text record n holds the bytes from (n - 1) * 255 on.
        for (int satz = 1; satz < fall.Saetze; ++satz) {
            const TKurztext stueck = fall.Text.substr((satz - 1) * 255, 255);
            const QByteArray roh = datei.mid(256 * satz, 256);
            // Without the cast a full record's length byte, 255, would read as -1 where char is
            // signed.
            ASSERT_EQ(static_cast<unsigned char>(roh[0]), stueck.size()) << "record " << satz;
            const TKurztext gelesen(roh.constData() + 1, stueck.size());
            // Records are decrypted one by one with the same key, so none depends on the one
            // before it.
            EXPECT_EQ(Entschluesseln(gelesen, Schluessel_Erweitern("abc")), stueck)
                << "record " << satz;
        }
        // The login leaves the cursor as the header write did; opening loads it all.
        Anmelden("Anna", "abc");
        Im_Notizbuch([&](TQNB_Fenster& f) {
            EXPECT_EQ(f.Daten_Memo->Text_1252(), fall.Text);
            EXPECT_EQ(f.Daten_Memo->blockCount(), fall.Absaetze);
        });
    }
}

// A text written elsewhere keeps its breaks: each lone CR or LF shows as a line break and is
// saved back as it came; a line typed here ends in CR LF.
TEST_F(Notizbuch, LoneCrOrLfFromElsewhereLoadsAsLineBreakAndSavesAsItCame) {
    // Writes the text straight through the store, bypassing the memo, so that the lone breaks
    // really come from outside. Position 0 belongs to the header; the text starts at 1.
    Satz_Position = 1;
    Datensatz_Schreiben("Anna", "eins\rzwei\ndrei\r\n\n");
    Kopf_Speichern("Anna", 1);
    Anmelden("Anna", "abc");
    Im_Notizbuch([](TQNB_Fenster& f) {
        // CR, LF, CR LF and LF make four breaks; the pair counts once.
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("eins\nzwei\ndrei\n\n"));
        f.Speichern_ButtonClick();
    });
    EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "eins\rzwei\ndrei\r\n\n");
    Im_Notizbuch([](TQNB_Fenster& f) {
        // An opened notebook has its cursor at the start of the text, so it has to be moved before
        // typing on.
        QTextCursor ende = f.Daten_Memo->textCursor();
        ende.movePosition(QTextCursor::End);
        f.Daten_Memo->setTextCursor(ende);
        Tippen(f.Daten_Memo, QStringLiteral("vier"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        Tippen(f.Daten_Memo, QStringLiteral("fünf"));
        // This Enter stores the text up to "fünf"; the break it then makes is never saved, as the
        // window is hidden next. That is why the expected text ends without CR LF.
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
    });
    // Enter saves the text before it: the break it makes shows in the next save.
    EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "eins\rzwei\ndrei\r\n\nvier\r\nf\xfcnf");
}

// Checks the state right after opening, first for an ordinary user with automatic saving, then for
// three spellings of the administrator's name without it.
TEST_F(Notizbuch, OpeningShowsUserCaptionButtonsAndFocus) {
    Im_Notizbuch([](TQNB_Fenster& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("QNB - Anna"));
        EXPECT_FALSE(f.Verwaltung_Button->isVisible());
        EXPECT_FALSE(f.Speichern_Button->isVisible()) << "automatic saving is on";
        EXPECT_EQ(f.StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
        EXPECT_EQ(f.focusWidget(), f.Daten_Memo);
        // Screen readers get the memo's name and role from this interface.
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(f.Daten_Memo);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Text"));
        EXPECT_EQ(text->role(), QAccessible::EditableText);
        // A login must start with the logout flag down, or the window's end could be taken for a
        // logout.
        EXPECT_FALSE(Abmeldung);
    });
    // Only "Administrator" spelled so is the administrator; a case twin is an ordinary user.
    const std::pair<const char*, bool> faelle[] = {
        {"administrator", false}, {"ADMINISTRATOR", false}, {"Administrator", true}};
    for (const auto& [name, verwaltung] : faelle) {
        // The last argument turns automatic saving off, so the same pass also covers the visible
        // save button.
        Benutzer_Anlegen(name, "", 0);
        Anmelden(name, "");
        Im_Notizbuch([&](TQNB_Fenster& f) {
            EXPECT_EQ(f.Verwaltung_Button->isVisible(), verwaltung) << name;
            EXPECT_TRUE(f.Speichern_Button->isVisible()) << "automatic saving is off";
        });
    }
}

TEST_F(Notizbuch, LineCheckNamesTheFirstTooLongDisplayedLineAndWritesNothing) {
    // Stores a valid text first, so that the file comparison at the end has a saved text to lose.
    Im_Notizbuch([](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(QStringLiteral("gut"));
        f.Speichern_ButtonClick();
    });
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    // Spaces never wrap: the 300 spaces stay on the line of the x, which is too long, and only
    // the y moves to the next.
    const QString lang = QStringLiteral("x") + QString(300, QLatin1Char(' ')) + QStringLiteral("y");
    // Displayed lines are eins (1), zwei (2) and x with its 300 spaces (3), 301 characters long.
    // The same long line comes again further down, and the message must still name 3.
    const QString text =
        QStringLiteral("eins\nzwei\n") + lang + QStringLiteral("\nvier\n\n\n") + lang;
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(text);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile 3") + Zu_Lang_Ende);
        EXPECT_FALSE(f.Speichern_ButtonClick());
        EXPECT_EQ(f.Daten_Memo->toPlainText(), text);
        EXPECT_EQ(f.StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
        // After the box the displayed line is shown selected, where the user can see it.
        QCoreApplication::processEvents();
        // The selection covers the displayed line, not the paragraph: x and the spaces, without
        // the y that wrapped.
        EXPECT_EQ(f.Daten_Memo->textCursor().selectedText(), lang.chopped(1));
        // Block numbers start at 0, so 2 is the third paragraph.
        EXPECT_EQ(f.Daten_Memo->textCursor().block().blockNumber(), 2);
        EXPECT_EQ(f.focusWidget(), f.Daten_Memo);
        // A paragraph that wraps counts as several lines.
        QString woerter;
        // 60 times 5 characters make 300, over the limit as a paragraph but allowed because it
        // wraps at its spaces.
        for (int i = 0; i < 60; ++i)
            woerter += QStringLiteral("Wort ");
        f.Daten_Memo->setPlainText(woerter + QLatin1Char('\n') + lang);
        // The line after the wrapped paragraph, as Qt lays that paragraph out.
        auto* anordnung =
            qobject_cast<QPlainTextDocumentLayout*>(f.Daten_Memo->document()->documentLayout());
        ASSERT_NE(anordnung, nullptr);
        const QTextBlock erster = f.Daten_Memo->document()->firstBlock();
        // Plain-text blocks are laid out on demand; without this the line count could be read
        // before the lines exist.
        anordnung->ensureBlockLayout(erster);
        const long zeile = erster.layout()->lineCount() + 1;
        // Guards the case itself: had the words not wrapped, the number would be 2 and would equal
        // a plain count of paragraphs.
        EXPECT_GT(zeile, 2);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile ") +
                               QString::number(zeile) + Zu_Lang_Ende);
        EXPECT_FALSE(f.Speichern_ButtonClick());
        QCoreApplication::processEvents();
        EXPECT_EQ(f.Daten_Memo->textCursor().selectedText(), lang.chopped(1));
        // The message counts displayed lines while the selection is found by paragraph: the long
        // line is block 1 whatever its number in the message.
        EXPECT_EQ(f.Daten_Memo->textCursor().block().blockNumber(), 1);
        // 255 spaces are allowed.
        f.Daten_Memo->setPlainText(QString(255, QLatin1Char(' ')));
        // 0 means that no line is too long; the limit itself still passes.
        EXPECT_EQ(f.Daten_Memo->Erste_Zu_Lange_Zeile(255), 0);
    });
    // Neither the two refused saves nor the hiding of the window touched the file.
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
}

// An Enter whose save is refused still makes its line break and leaves the long line whole;
// the line is selected where it then stands.
TEST_F(Notizbuch, AnEnterRefusedForALongLineKeepsTheLineAndSelectsIt) {
    // Leaves "eins" stored: Enter saves before it makes its break, and that break goes when the
    // window is hidden. The next opening therefore starts from one line.
    Im_Notizbuch([](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(QString());
        Tippen(f.Daten_Memo, QStringLiteral("eins"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
    });
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    const QString lang = QStringLiteral("x") + QString(300, QLatin1Char(' ')) + QStringLiteral("y");
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->moveCursor(QTextCursor::End);
        // The memo now reads "eins" and the long paragraph. The cursor stands behind the y, on the
        // paragraph's second displayed line, so the start of the block and not of the line is
        // needed next.
        f.Daten_Memo->insertPlainText(QLatin1Char('\n') + lang);
        // Enter at the line's start: the break goes in before the line, which moves down one.
        f.Daten_Memo->moveCursor(QTextCursor::StartOfBlock);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile 2") + Zu_Lang_Ende);
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        // The selection is made through the event queue after the box has closed, so it can be
        // checked only once events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("eins\n\n") + lang);
        EXPECT_EQ(f.Daten_Memo->textCursor().selectedText(), lang.chopped(1));
        EXPECT_EQ(f.Daten_Memo->textCursor().block().blockNumber(), 2);
        // The announced box has been used up, so the refusal was really shown.
        EXPECT_EQ(Boxen.Offen(), 0u);
    });
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
}

// Paragraphs pasted over as many whole paragraphs are judged afresh: the check of the save
// before found the replaced ones short, which says nothing of the pasted ones.
TEST_F(Notizbuch, ParagraphsPastedOverAsManyAreCheckedAfresh) {
    Im_Notizbuch([](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(QStringLiteral("eins\nzwei\ndrei"));
        EXPECT_TRUE(f.Speichern_ButtonClick());
    });
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    ASSERT_EQ(Gespeicherter_Text("Anna", "abc"), "eins\r\nzwei\r\ndrei");
    // Characters that take no room: an unbroken line that never wraps.
    const QString lang(300, QChar(0xAD));
    Im_Notizbuch([&](TQNB_Fenster& f) {
        // Every paragraph judged before the paste.
        EXPECT_EQ(f.Daten_Memo->Erste_Zu_Lange_Zeile(255), 0);
        QTextCursor auswahl(f.Daten_Memo->document());
        auswahl.setPosition(0);
        auswahl.setPosition(QStringLiteral("eins\nzwei").size(), QTextCursor::KeepAnchor);
        f.Daten_Memo->setTextCursor(auswahl);
        QApplication::clipboard()->setText(lang + QStringLiteral("\nkurz"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(f.Daten_Memo->toPlainText(), lang + QStringLiteral("\nkurz\ndrei"));
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile 1") + Zu_Lang_Ende);
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(Boxen.Offen(), 0u);
        EXPECT_EQ(f.Daten_Memo->textCursor().selectedText(), lang);
    });
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
}

// Follows the stored text one break behind the memo: after the first Enter the file holds "Hallo"
// and the memo "Hallo" with a break, after the second the file has that break and the memo two.
TEST_F(Notizbuch, EnterSavesTheTextBeforeItWhenAutomaticSavingIsOn) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Tippen(f.Daten_Memo, QStringLiteral("Hallo"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        // Reading the file in the middle of a session is possible because Gespeicherter_Text puts
        // Kopf and Satz_Position back afterwards.
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo");
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Hallo\n"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo\r\n");
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Hallo\n\n"))
            << "Shift+Enter is a line break";
    });
    // Changes the header in memory, which is where the window takes the option from when it opens.
    Kopf.AutoSave = 0;
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Tippen(f.Daten_Memo, QStringLiteral("x"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        // Enter now just breaks the line. The x went in at the start of the loaded text, so the
        // button's save gives "x", a break and the old text.
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo\r\n");
        EXPECT_TRUE(f.Speichern_Button->isVisible());
        f.Speichern_Button->click();
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "x\r\nHallo\r\n");
    });
}

// Ctrl+S saves as the button does, with automatic saving off and on (when there is no button).
TEST_F(Notizbuch, CtrlSSavesWithAndWithoutAutomaticSaving) {
    for (const uint8_t automatisch : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int{automatisch});
        Kopf.AutoSave = automatisch;
        Im_Notizbuch([&](TQNB_Fenster& f) {
            // A window's shortcuts answer only while it is the active one.
            f.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            // Clears the note the first pass stored, which the second opening has loaded.
            f.Daten_Memo->setPlainText(QString());
            // No Enter is typed, so with automatic saving on, the save made by Enter cannot be
            // what stored the note.
            Tippen(f.Daten_Memo, QStringLiteral("Notiz %1").arg(automatisch));
            EXPECT_EQ(f.Speichern_Button->isVisible(), automatisch == 0);
            QTest::keyClick(f.Daten_Memo, Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Notiz " + std::to_string(automatisch));
            EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Notiz %1").arg(automatisch))
                << "the key types nothing";
        });
    }
}

// Covers three ways in: typed characters, one event with a surrogate pair, and the clipboard. The
// result has one '?' for Ж, one for the emoji although it is two UTF-16 units, and two for the
// Chinese signs, while the euro sign, which 1252 has, stays.
TEST_F(Notizbuch, CharactersOutside1252BecomeQuestionMarksAsTheyEnter) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Tippen(f.Daten_Memo, QStringLiteral("aЖ€"));
        // Built by hand because Tippen would split the pair into two events.
        QKeyEvent emoji(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("😀"));
        QCoreApplication::sendEvent(f.Daten_Memo, &emoji);
        // U+2028 is Unicode's line separator; it arrives as a line break and is stored as CR LF.
        QApplication::clipboard()->setText(QStringLiteral("中文\u2028ü"));
        f.Daten_Memo->paste();
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("a?€???\nü"));
        f.Speichern_ButtonClick();
    });
    EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "a?\x80???\r\n\xfc");
}

// "Abmelden" and "Ende" ask first: "Nein" keeps the window and writes nothing, "Ja" saves
// the text and closes the window, for the next user or for the program's end.
TEST_F(Notizbuch, LogoutAndExitAskFirstAndSaveOnYes) {
    // One row for each way out. The two flags at the end tell them apart: logging out sets
    // Abmeldung, leaving sets the program's end, and neither may set the other's.
    struct TFall {
        const char* Was;
        QString Frage;
        // How the user asks, first to be answered "Nein", then "Ja".
        std::function<void(TQNB_Fenster&)> Erst, Dann;
        bool Abgemeldet, Beendet;
    };
    const TFall faelle[] = {
        {"Abmelden", QStringLiteral("Möchten Sie sich wirklich abmelden?"),
         [](TQNB_Fenster& f) { f.Abmelden_Button->click(); },
         [](TQNB_Fenster& f) { f.Abmelden_Button->click(); }, true, false},
        {"Ende", QStringLiteral("Möchten Sie das QNB wirklich beenden?"),
         [](TQNB_Fenster& f) { QTest::keyClick(f.Daten_Memo, Qt::Key_Escape); },
         [](TQNB_Fenster& f) { f.Ende_Button->click(); }, false, true},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        // Both flags are global and the case before has set one of them, so they are put back
        // before the next opening.
        Plattform::Beenden_Zuruecksetzen();
        Abmeldung = false;
        Anmelden("Anna", "abc");
        const TKurztext vorher = Gespeicherter_Text("Anna", "abc");
        const TKurztext neu = std::string("neu vor ") + fall.Was;
        Im_Notizbuch([&](TQNB_Fenster& f) {
            f.Daten_Memo->setPlainText(QString::fromLatin1(neu.c_str()));
            // The false answers "Nein". The window must then stay with its text unsaved, ready for
            // the second question in the same session.
            Boxen.Frage_Erwarten(fall.Frage, false);
            fall.Erst(f);
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), vorher);
            Boxen.Frage_Erwarten(fall.Frage, true);
            fall.Dann(f);
            QCoreApplication::processEvents();
            // Has to be checked within the step, since Im_Notizbuch hides the window after it and
            // would mask one that stayed open.
            EXPECT_FALSE(f.isVisible()) << "closed without its question, or not at all";
            EXPECT_EQ(Abmeldung, fall.Abgemeldet);
            EXPECT_EQ(Plattform::Wird_Beendet(), fall.Beendet);
        });
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), neu);
    }
}

// Uses Bei_Modal itself, because Im_Notizbuch would hide the window as soon as the step returned,
// before a wrongly ended modal loop could be noticed.
TEST_F(Notizbuch, MinimizingClosesNothing) {
    bool zurueck = false;
    bool geprueft = false;
    Bei_Modal([&](Plattform::TFenster& f) {
        f.showMinimized();
        QCoreApplication::processEvents();
        // Gives the modal loop 50 ms in the minimized state. If minimizing ended it, Modal_Zeigen
        // would return and set zurueck before this ran.
        QTimer::singleShot(50, &f, [&] {
            geprueft = true;
            EXPECT_FALSE(zurueck) << "the notebook's showing ended without its exit question";
            f.showNormal();
            // Hiding ends the modal loop, without which Modal_Zeigen would not return.
            f.hide();
        });
    });
    QNB_Fenster->Modal_Zeigen();
    zurueck = true;
    // Without this the test would pass if the timer had never fired and the check inside it had
    // not run.
    EXPECT_TRUE(geprueft);
}

// A save that Abmelden or Ende cannot make asks whether to leave all the same: No keeps the
// window with its text, Yes leaves without saving, so that nothing holds the user in it for good.
TEST_F(Notizbuch, RefusedSaveAtLogoutOrExitAsksBeforeLeavingWithoutSaving) {
    const QString lang = QStringLiteral("x") + QString(300, QLatin1Char(' '));
    struct TFall {
        const char* Was;
        bool Abmelden;
        bool Trotzdem;
        bool Platte_Voll; // else a line too long
    };
    for (const TFall fall :
         {TFall{"logout, No", true, false, false}, TFall{"logout, Yes", true, true, false},
          TFall{"exit, No", false, false, false}, TFall{"exit, Yes", false, true, false},
          TFall{"logout, disk full, Yes", true, true, true},
          TFall{"exit, disk full, No", false, false, true}}) {
        SCOPED_TRACE(fall.Was);
        Abmeldung = false;
        Anmelden("Anna", "abc");
        const TKurztext vorher = Gespeicherter_Text("Anna", "abc");
        Im_Notizbuch([&](TQNB_Fenster& f) {
            f.Daten_Memo->setPlainText(fall.Platte_Voll ? QStringLiteral("neu") : lang);
            const QString frage = fall.Abmelden
                                      ? QStringLiteral("Möchten Sie sich wirklich abmelden?")
                                      : QStringLiteral("Möchten Sie das QNB wirklich beenden?");
            Boxen.Frage_Erwarten(frage, true);
            if (fall.Platte_Voll) {
                Plattform::Fehler_Planen(Plattform::TAufruf::Schreiben, 1, true, ENOSPC);
                Boxen.Hinweis_Erwarten(
                    QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gespeichert "
                                   "werden!\r\rDie Daten wurden nicht gespeichert!"));
            } else {
                Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile 1") +
                                       Zu_Lang_Ende);
            }
            Boxen.Frage_Nein_Erwarten(
                QStringLiteral("Die Daten wurden nicht gespeichert!\r") +
                    (fall.Abmelden ? QStringLiteral("Möchten Sie sich trotzdem abmelden?")
                                   : QStringLiteral("Möchten Sie das QNB trotzdem beenden?")),
                fall.Trotzdem);
            if (fall.Abmelden)
                f.Abmelden_Button->click();
            else
                f.close();
            QCoreApplication::processEvents();
            Plattform::Fehlerplan_Loeschen();
            EXPECT_EQ(f.isVisible(), !fall.Trotzdem);
            EXPECT_EQ(Abmeldung, fall.Abmelden && fall.Trotzdem);
            // Ende closes the login window too, which ends the program.
            EXPECT_EQ(Plattform::Wird_Beendet(), !fall.Abmelden && fall.Trotzdem);
            if (!fall.Trotzdem) {
                EXPECT_EQ(f.Daten_Memo->toPlainText(), fall.Platte_Voll ? "neu" : lang);
            }
        });
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), vorher) << "nothing was saved";
        Plattform::Beenden_Zuruecksetzen();
    }
}

// A text that cannot be read is never shown as an empty one, which the next save would write
// over it: the user is told and signed out again, and the file stays as it is.
TEST_F(Notizbuch, ATextThatCannotBeReadSignsOutWithoutAWindow) {
    Folge::Speichern("Anna", "Annas Text");
    Anmelden("Anna", "abc");
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    Abmeldung = false;
    Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gelesen "
                                          "werden!\r\rBitte versuchen Sie es noch einmal."));
    Plattform::Fehler_Planen(Plattform::TAufruf::Oeffnen, 1, true, EIO);
    QNB_Fenster->Modal_Zeigen();
    Plattform::Fehlerplan_Loeschen();
    EXPECT_FALSE(QNB_Fenster->isVisible());
    EXPECT_TRUE(Abmeldung) << "back at the login, as after a logout";
    EXPECT_FALSE(Plattform::Wird_Beendet());
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
}

// Another program took the sign-in over and saved a text (this one was paused past its lock's
// limit): this one's Enter is refused with the box, its text stays to be copied out, and
// Abmelden leaves without saving and without asking again.
TEST_F(Notizbuch, ASignInTakenOverElsewhereSavesNothingAndLeaves) {
    struct TNetz {
        TNetz() { Plattform::Haken::Netzordner = true; }
        ~TNetz() { Plattform::Haken::Netzordner = false; }
    } netz;
    Anmelden("Anna", "abc");
    const QString box = QStringLiteral("Die Anmeldung von Anna wurde inzwischen von einem "
                                       "anderen Programm übernommen!\r\rDie Daten wurden nicht "
                                       "gespeichert!");
    Im_Notizbuch([&](TQNB_Fenster& f) {
        const pid_t anderswo = ::fork();
        ASSERT_GE(anderswo, 0);
        if (anderswo == 0) {
            Plattform::Boxen_Setzen(nullptr);
            Kopf_Laden("Anna");
            Kopf.Kennwort = "abc";
            Folge::Speichern("Anna", "von dort");
            ::_exit(Fehler_Code);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(anderswo, &status, 0), anderswo);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        f.Daten_Memo->setPlainText(QStringLiteral("von hier"));
        f.Daten_Memo->moveCursor(QTextCursor::End);
        Boxen.Hinweis_Erwarten(box);
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("von hier\n"));
        Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie sich wirklich abmelden?"), true);
        Boxen.Hinweis_Erwarten(box);
        f.Abmelden_Button->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(Abmeldung);
    });
    EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "von dort");
}

// The data folder removed while the user writes (a share's folder deleted, a disk gone): the
// Enter's save says so and the text stays; Ende asks before it leaves the text unsaved.
TEST_F(Notizbuch, ARemovedDataFolderKeepsTheTextAndAWayOut) {
    const QString oben = QDir::currentPath();
    const QString ordner = oben + QStringLiteral("/daten");
    ASSERT_TRUE(QDir().mkdir(ordner));
    ASSERT_TRUE(QDir::setCurrent(ordner));
    Benutzer_Anlegen("Anna", "abc");
    Anmelden("Anna", "abc");
    const QString box = QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht gespeichert "
                                       "werden!\r\rDie Daten wurden nicht gespeichert!");
    Im_Notizbuch([&](TQNB_Fenster& f) {
        ASSERT_TRUE(QDir(ordner).removeRecursively());
        f.Daten_Memo->setPlainText(QStringLiteral("Mein Text"));
        f.Daten_Memo->moveCursor(QTextCursor::End);
        Boxen.Hinweis_Erwarten(box);
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Mein Text\n"));
        Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie das QNB wirklich beenden?"), true);
        Boxen.Hinweis_Erwarten(box);
        Boxen.Frage_Nein_Erwarten(QStringLiteral("Die Daten wurden nicht gespeichert!\rMöchten "
                                                 "Sie das QNB trotzdem beenden?"),
                                  false);
        f.close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Mein Text\n"));
        EXPECT_FALSE(Plattform::Wird_Beendet());
    });
    ASSERT_TRUE(QDir::setCurrent(oben));
}

// A full disk (a tmpfs of 64 KiB): the Enter's save says so, writes nothing and keeps the text;
// with room again, the next Enter saves it.
TEST_F(Notizbuch, AFullDiskKeepsTheTextUntilThereIsRoom) {
    if (!Als_Root())
        GTEST_SKIP() << "mounting a small tmpfs as a full disk needs root";
    const QString oben = QDir::currentPath();
    const QString platte = oben + QStringLiteral("/platte");
    ASSERT_TRUE(QDir().mkdir(platte));
    ASSERT_EQ(::mount("tmpfs", platte.toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0)
        << std::strerror(errno);
    struct TAushaengen {
        QString Pfad;
        ~TAushaengen() { ::umount2(Pfad.toLocal8Bit().constData(), MNT_DETACH); }
    } aushaengen{platte};
    ASSERT_TRUE(QDir::setCurrent(platte));
    Benutzer_Anlegen("Anna", "abc");
    Anmelden("Anna", "abc");
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    const QString gross = QString(200, QLatin1Char('x')).append(QLatin1Char('\n')).repeated(400);
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(gross);
        f.Daten_Memo->moveCursor(QTextCursor::End);
        Boxen.Hinweis_Erwarten(QStringLiteral("Die Benutzerdatei 'Anna.dat' konnte nicht "
                                              "gespeichert werden!\r\rDie Daten wurden nicht "
                                              "gespeichert!"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        EXPECT_EQ(f.Daten_Memo->toPlainText(), gross + QLatin1Char('\n'));
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
        // Room again: a smaller text goes through.
        f.Daten_Memo->setPlainText(QStringLiteral("kurz"));
        f.Daten_Memo->moveCursor(QTextCursor::End);
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        EXPECT_FALSE(Plattform::Wird_Beendet());
    });
    EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "kurz");
    ASSERT_TRUE(QDir::setCurrent(oben));
}

TEST_F(Notizbuch, EditMenuEnabledStates) {
    QApplication::clipboard()->clear();
    Im_Notizbuch([&](TQNB_Fenster& f) {
        // Anfang and Ende are cursor positions, equal when nothing is selected. The flags stand
        // for cut, copy, paste, delete and select all.
        struct TFall {
            const char* Fall;
            QString Text;
            int Anfang, Ende;
            bool Ablage;
            bool Aus, Kop, Ein, Los, Alles;
        };
        // Cut, copy and delete follow the selection, paste follows the clipboard, and select all
        // needs text that is not yet wholly selected. "ab", a break and "cd" have positions 0 to
        // 5, so 1 to 4 is a part and 0 to 5 the whole.
        const TFall faelle[] = {
            {"empty memo, empty clipboard", {}, 0, 0, false, false, false, false, false, false},
            {"empty memo, text in clipboard", {}, 0, 0, true, false, false, true, false, false},
            {"nothing selected", QStringLiteral("ab\ncd"), 1, 1, false, false, false, false, false,
             true},
            {"part selected", QStringLiteral("ab\ncd"), 1, 4, true, true, true, true, true, true},
            {"all selected", QStringLiteral("ab\ncd"), 0, 5, false, true, true, false, true, false},
        };
        for (const TFall& fall : faelle) {
            if (fall.Ablage)
                QApplication::clipboard()->setText(QStringLiteral("Ablage"));
            else
                QApplication::clipboard()->clear();
            // Setting the text resets the cursor, so the selection has to be made after it.
            f.Daten_Memo->setPlainText(fall.Text);
            QTextCursor auswahl(f.Daten_Memo->document());
            auswahl.setPosition(fall.Anfang);
            auswahl.setPosition(fall.Ende, QTextCursor::KeepAnchor);
            f.Daten_Memo->setTextCursor(auswahl);
            // The items are brought up to date when the menu is about to open, so this call has to
            // come before they are read.
            f.PopupMenuPopup();
            EXPECT_EQ(f.Ausschneiden1->isEnabled(), fall.Aus) << fall.Fall;
            EXPECT_EQ(f.Kopieren1->isEnabled(), fall.Kop) << fall.Fall;
            EXPECT_EQ(f.Einfgen1->isEnabled(), fall.Ein) << fall.Fall;
            EXPECT_EQ(f.Lschen1->isEnabled(), fall.Los) << fall.Fall;
            EXPECT_EQ(f.Allesmarkieren1->isEnabled(), fall.Alles) << fall.Fall;
        }
    });
}

// Shift+F10 opens the edit menu at the text cursor, as the Menu key does, and types nothing.
TEST_F(Notizbuch, ShiftF10OpensTheEditMenuAtTheCursor) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(QStringLiteral("eins\nzwei"));
        f.Daten_Memo->moveCursor(QTextCursor::End);
        QWidget* offen = nullptr;
        QPoint wo;
        // Queued before the key press, so it runs in whichever event loop comes first, the menu's
        // own or that of the wait below. The position is read before the menu is closed.
        QTimer::singleShot(0, &f, [&] {
            offen = QApplication::activePopupWidget();
            if (offen) {
                wo = offen->pos();
                offen->close();
            }
        });
        QTest::keyClick(f.Daten_Memo, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(offen != nullptr, 2000);
        EXPECT_EQ(offen, static_cast<QWidget*>(f.PopupMenu));
        const QRect zeiger = f.Daten_Memo->cursorRect();
        // The cursor's rectangle is in viewport coordinates, the menu's position in screen
        // coordinates.
        const QPoint ecke = f.Daten_Memo->viewport()->mapToGlobal(zeiger.topLeft());
        // The menu may open at any corner of the cursor, give or take two pixels.
        EXPECT_LE(std::abs(wo.x() - ecke.x()), zeiger.width() + 2) << "at the cursor";
        EXPECT_LE(std::abs(wo.y() - ecke.y()), zeiger.height() + 2) << "at the cursor";
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("eins\nzwei"));
    });
}

// One text goes through copy, select all, cut and paste, with the clipboard checked in between.
// The marker text put there first shows that copying without a selection does not empty or replace
// it.
TEST_F(Notizbuch, ShortcutsGoThroughTheMenu) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        QApplication::clipboard()->setText(QStringLiteral("unverändert"));
        f.Daten_Memo->setPlainText(QStringLiteral("Hallo Welt"));
        f.Daten_Memo->moveCursor(QTextCursor::End);
        QTest::keyClick(f.Daten_Memo, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("unverändert"))
            << "nothing selected";
        QTest::keyClick(f.Daten_Memo, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(f.Daten_Memo->textCursor().selectedText(), QStringLiteral("Hallo Welt"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hallo Welt"));
        EXPECT_TRUE(f.Daten_Memo->toPlainText().isEmpty());
        QTest::keyClick(f.Daten_Memo, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(f.Daten_Memo, Qt::Key_V, Qt::ControlModifier);
        // Two pastes give the text twice: cutting keeps it in the clipboard, and the cursor ends
        // behind what was pasted.
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Hallo WeltHallo Welt"));
        // Löschen removes the selection and leaves the clipboard alone.
        f.Daten_Memo->selectAll();
        f.PopupMenuClick(f.Lschen1);
        EXPECT_TRUE(f.Daten_Memo->toPlainText().isEmpty());
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hallo Welt"));
    });
}

TEST_F(Notizbuch, ButtonsOpenTheirWindowsAndTheSaveButtonFollowsTheOption) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        QString titel;
        // Arranged before the click, which does not return until the window it opens has closed.
        Modal_Schliessen(&titel);
        f.Info_Button->click();
        EXPECT_EQ(titel, QStringLiteral("Info über QNB"));
        Bei_Modal([&](Plattform::TFenster& dialog) {
            titel = dialog.windowTitle();
            // Only the option is changed and confirmed with OK. The save button must then appear
            // in the notebook that is still open, without a new login.
            Einstellungen_Fenster->AutoSave_CheckBox->setChecked(false);
            Einstellungen_Fenster->OK_Button->click();
        });
        f.Einstellungen_Button->click();
        EXPECT_EQ(titel, QStringLiteral("Einstellungen"));
        EXPECT_TRUE(f.Speichern_Button->isVisible());
        EXPECT_EQ(Kopf.AutoSave, 0);
    });
}

} // namespace
