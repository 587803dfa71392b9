// Search in the text: Ctrl+F opens the search box; Enter and F3 find the next match, Shift+F3
// the one before, each selected; past the text's end the search goes on at its other end and
// the status bar says so; "Nicht gefunden" when there is none; Esc puts the focus back in the
// text. Positions stay right in a text loaded with any line breaks and edited since.
#include "Notizbuch.h"
#include "Suchen_Unit.h"
#include "Zeichensatz.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <random>

namespace {

class Suchen : public TNotizbuchtest {
protected:
    void SetUp() override {
        TNotizbuchtest::SetUp();
        Benutzer_Anlegen("Anna", "abc");
        Anmelden("Anna", "abc");
    }

    // Ctrl+F in the text, the term typed into the box and, with case kept or not, Enter.
    static void Suchen_Nach(TQNB_Fenster& f, const QString& begriff, bool gross_klein = false) {
        if (f.Suchen_Fenster->isVisible())
            QTest::keyClick(f.Suchen_Fenster, Qt::Key_Escape);
        ASSERT_FALSE(f.Suchen_Fenster->isVisible());
        Fokus_Geben(f.Daten_Memo);
        QTest::keyClick(f.Daten_Memo, Qt::Key_F, Qt::ControlModifier);
        TSuchen_Fenster& box = *f.Suchen_Fenster;
        ASSERT_TRUE(box.isVisible());
        ASSERT_TRUE(Aktiv_Warten(box));
        ASSERT_TRUE(box.Suchen_Edit->hasFocus());
        QTest::keyClick(box.Suchen_Edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box.Suchen_Edit, Qt::Key_Backspace);
        Tippen(box.Suchen_Edit, begriff);
        ASSERT_EQ(box.Suchen_Edit->text(), begriff);
        box.GrossKlein_CheckBox->setChecked(gross_klein);
        QTest::keyClick(box.Suchen_Edit, Qt::Key_Return);
    }

    // Until the window is the active one itself: Qt counts a window of the notebook active
    // while the notebook is.
    static bool Aktiv_Warten(QWidget& fenster) {
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == &fenster; }, 2000);
    }

    // Keys that type the characters, also those beyond Latin-1.
    static void Tippen(QWidget* ziel, const QString& text) {
        for (const QChar z : text) {
            QKeyEvent druck(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(z));
            QCoreApplication::sendEvent(ziel, &druck);
        }
    }

    // The selection as [start, end).
    static std::pair<int, int> Auswahl(const TQNB_Fenster& f) {
        const QTextCursor c = f.Daten_Memo->textCursor();
        return {c.selectionStart(), c.selectionEnd()};
    }
    static QString Status(const TQNB_Fenster& f) { return f.StatusLeiste->currentMessage(); }
};

// The document's text with one character for each line break, as positions count it.
QString Dokument_Text(const Plattform::TMemo& memo) {
    return memo.document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

TEST_F(Suchen, FindsWhatTheTableSaysInTextLoadedWithAnyBreaks) {
    struct TFall {
        const char* Name;
        TKurztext Text; // in 1252, loaded as a sign-in loads it
        QString Begriff;
        bool Gross_Klein;
        int Anfang; // -1: none
    };
    const TFall faelle[] = {
        {"umlaut in capitals",
         "Die Br\xFC"
         "cke \xFC"
         "ber den Flu\xDF",
         QStringLiteral("ÜBER"), false, 11},
        {"umlaut, case kept",
         "Die Br\xFC"
         "cke \xFC"
         "ber den Flu\xDF",
         QStringLiteral("ÜBER"), true, -1},
        {"\xC4 and \xE4, case kept", "\xC4rger und \xE4rger", QStringLiteral("ärger"), true, 10},
        {"\xF6 for \xD6", "\xD6l und Essig", QStringLiteral("öl"), false, 0},
        {"\xDF is not ss",
         "Strasse und Stra\xDF"
         "e",
         QStringLiteral("STRAßE"), false, 12},
        {"ss is not \xDF",
         "Stra\xDF"
         "e und Strasse",
         QStringLiteral("SS"), false, 15},
        {"case kept", "Der Hund und der Kater", QStringLiteral("der"), true, 13},
        {"case either way", "Der Hund und der Kater", QStringLiteral("DER"), false, 0},
        // Each break is one position: CR LF, a lone CR and a lone LF alike.
        {"after CR LF, CR and LF", "eins\r\nzwei\rdrei\nvier", QStringLiteral("vier"), false, 15},
        {"at the end", "eins\r\nzwei\r\ndrei", QStringLiteral("drei"), false, 10},
        {"quotes, dash and euro",
         "\x84Stra\xDF"
         "e\x93 \x96 80 \x80",
         QStringLiteral("“ – 80 €"), true, 7},
        {"none", "Hallo Welt", QStringLiteral("Quitte"), false, -1},
        {"empty text", "", QStringLiteral("a"), false, -1},
    };
    Im_Notizbuch([&](TQNB_Fenster& f) {
        for (const TFall& fall : faelle) {
            SCOPED_TRACE(fall.Name);
            f.Daten_Memo->Text_1252_Setzen(fall.Text);
            f.Daten_Memo->moveCursor(QTextCursor::Start);
            Suchen_Nach(f, fall.Begriff, fall.Gross_Klein);
            if (fall.Anfang < 0) {
                EXPECT_EQ(Status(f), QStringLiteral("Nicht gefunden"));
                EXPECT_EQ(Auswahl(f), std::pair(0, 0)) << "the cursor stays";
            } else {
                EXPECT_EQ(Status(f), QStringLiteral("Bereit"));
                EXPECT_EQ(Auswahl(f),
                          std::pair(fall.Anfang, fall.Anfang + int(fall.Begriff.size())));
                EXPECT_EQ(f.Daten_Memo->textCursor().selectedText().compare(fall.Begriff,
                                                                            Qt::CaseInsensitive),
                          0);
            }
        }
    });
}

// A match across the break that word wrap makes: the memo's lines are not the text's.
TEST_F(Suchen, FindsAMatchAcrossAWrappedLine) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        // Words of one width, so that changing two letters leaves the wrap where it was.
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("xx ");
        f.Daten_Memo->setPlainText(text);
        auto* anordnung =
            qobject_cast<QPlainTextDocumentLayout*>(f.Daten_Memo->document()->documentLayout());
        ASSERT_NE(anordnung, nullptr);
        const QTextBlock block = f.Daten_Memo->document()->firstBlock();
        anordnung->ensureBlockLayout(block);
        ASSERT_GT(block.layout()->lineCount(), 1);
        // The last word of the first displayed line, and the first of the second.
        const int umbruch = block.layout()->lineAt(1).textStart();
        text[umbruch - 3] = QLatin1Char('k');
        text[umbruch] = QLatin1Char('v');
        f.Daten_Memo->setPlainText(text);
        anordnung->ensureBlockLayout(f.Daten_Memo->document()->firstBlock());
        ASSERT_EQ(f.Daten_Memo->document()->firstBlock().layout()->lineAt(1).textStart(), umbruch);
        Suchen_Nach(f, QStringLiteral("kx vx"));
        EXPECT_EQ(Auswahl(f), std::pair(umbruch - 3, umbruch + 2));
    });
}

TEST_F(Suchen, EnterAndF3GoOnShiftF3GoesBackAndEscReturnsToTheText) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(QStringLiteral("eins zwei Eins drei eins"));
        f.Daten_Memo->moveCursor(QTextCursor::Start);
        TSuchen_Fenster& box = *f.Suchen_Fenster;
        EXPECT_FALSE(box.isVisible());
        Suchen_Nach(f, QStringLiteral("eins"));
        EXPECT_FALSE(box.GrossKlein_CheckBox->isChecked()) << "off, as the box opened";
        EXPECT_EQ(Auswahl(f), std::pair(0, 4));
        QTest::keyClick(box.Suchen_Edit, Qt::Key_F3);
        EXPECT_EQ(Auswahl(f), std::pair(10, 14));
        box.Weitersuchen_Button->click();
        EXPECT_EQ(Auswahl(f), std::pair(20, 24));
        EXPECT_EQ(Status(f), QStringLiteral("Bereit"));
        // Past the last match: on from the start, and the status bar says so.
        QTest::keyClick(box.Suchen_Edit, Qt::Key_Return);
        EXPECT_EQ(Auswahl(f), std::pair(0, 4));
        EXPECT_EQ(Status(f), QStringLiteral("Suche am Textanfang fortgesetzt"));
        QTest::keyClick(box.Suchen_Edit, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(Auswahl(f), std::pair(20, 24));
        EXPECT_EQ(Status(f), QStringLiteral("Suche am Textende fortgesetzt"));
        box.Zurueck_Button->click();
        EXPECT_EQ(Auswahl(f), std::pair(10, 14));
        EXPECT_EQ(Status(f), QStringLiteral("Bereit"));
        // With case kept, "Eins" is no match.
        QTest::keyClick(box.Suchen_Edit, Qt::Key_G, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.GrossKlein_CheckBox->isChecked(); }, 2000));
        QTest::keyClick(box.GrossKlein_CheckBox, Qt::Key_Return);
        EXPECT_EQ(Auswahl(f), std::pair(20, 24));
        QTest::keyClick(box.GrossKlein_CheckBox, Qt::Key_F3);
        EXPECT_EQ(Auswahl(f), std::pair(0, 4));
        QTest::keyClick(box.GrossKlein_CheckBox, Qt::Key_F3);
        EXPECT_EQ(Auswahl(f), std::pair(20, 24));

        // Esc: the box closes, and what is typed next replaces the match in the text.
        QTest::keyClick(box.GrossKlein_CheckBox, Qt::Key_Escape);
        EXPECT_FALSE(box.isVisible());
        ASSERT_TRUE(Aktiv_Warten(f));
        EXPECT_EQ(QApplication::focusWidget(), f.Daten_Memo);
        EXPECT_EQ(Status(f), QStringLiteral("Bereit"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("eins zwei Eins drei X"));

        // F3 and Shift+F3 in the text search on for the box's term, the focus staying there.
        QTest::keyClick(f.Daten_Memo, Qt::Key_F3);
        EXPECT_EQ(Auswahl(f), std::pair(0, 4));
        EXPECT_EQ(Status(f), QStringLiteral("Suche am Textanfang fortgesetzt"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(Auswahl(f), std::pair(0, 4));
        EXPECT_EQ(Status(f), QStringLiteral("Suche am Textende fortgesetzt"));
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), f.Daten_Memo);
        // Ctrl+F again: the box with its term selected, so that typing replaces it.
        QTest::keyClick(f.Daten_Memo, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(Aktiv_Warten(box));
        EXPECT_EQ(box.Suchen_Edit->selectedText(), QStringLiteral("eins"));
        QTest::keyClicks(box.Suchen_Edit, QStringLiteral("Quitte"));
        QTest::keyClick(box.Suchen_Edit, Qt::Key_Return);
        EXPECT_EQ(Status(f), QStringLiteral("Nicht gefunden"));
        EXPECT_EQ(Auswahl(f), std::pair(0, 4)) << "the selection stays";
        // The box takes one line of 1252 only: a line break or a character outside is refused.
        box.Suchen_Edit->setText(QStringLiteral("eins"));
        Tippen(box.Suchen_Edit, QStringLiteral("→"));
        EXPECT_EQ(box.Suchen_Edit->text(), QStringLiteral("eins"));
        ASSERT_NE(box.Suchen_Edit->validator(), nullptr);
        QString zeilen = QStringLiteral("a\nb");
        int stelle = 0;
        EXPECT_EQ(box.Suchen_Edit->validator()->validate(zeilen, stelle), QValidator::Invalid);
    });
    // The next opening of the notebook, perhaps by another user, finds no term, no case setting
    // and nothing to undo.
    Anmelden("Anna", "abc");
    Im_Notizbuch([&](TQNB_Fenster& f) {
        TSuchen_Fenster& box = *f.Suchen_Fenster;
        EXPECT_FALSE(box.isVisible());
        EXPECT_TRUE(box.Suchen_Edit->text().isEmpty());
        EXPECT_FALSE(box.Suchen_Edit->isUndoAvailable());
        EXPECT_FALSE(box.GrossKlein_CheckBox->isChecked());
        // F3 with no term opens the box.
        Fokus_Geben(f.Daten_Memo);
        QTest::keyClick(f.Daten_Memo, Qt::Key_F3);
        EXPECT_TRUE(box.isVisible());
    });
}

// The memo keeps the text in pieces once it is edited: positions of matches in every part of
// it, forwards and backwards, against Qt's own search of the document's text.
TEST_F(Suchen, PositionsStayRightAfterEdits) {
    std::mt19937 zufall(8);
    Im_Notizbuch([&](TQNB_Fenster& f) {
        TKurztext text;
        for (int i = 0; i < 300; ++i)
            text += i % 7 == 0 ? "Stra\xDF"
                                 "e \xC4pfel\r\n"
                               : "und \xE4pfel.\r";
        f.Daten_Memo->Text_1252_Setzen(text);
        const Plattform::TSuchmuster muster(Plattform::Text_Nach_1252(QStringLiteral("ÄPFEL")),
                                            false);
        for (int runde = 0; runde < 40; ++runde) {
            SCOPED_TRACE(runde);
            QTextCursor c(f.Daten_Memo->document());
            c.setPosition(static_cast<int>(zufall() % Dokument_Text(*f.Daten_Memo).size()));
            // Now and then at the end, leaving a new empty last paragraph.
            const bool am_ende = runde % 5 == 4;
            if (am_ende)
                c.movePosition(QTextCursor::End);
            if (runde % 3 == 2)
                c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 9);
            c.insertText(am_ende          ? QStringLiteral("Äpfel\n")
                         : runde % 2 == 0 ? QStringLiteral("\nÄpfel ")
                                          : QStringLiteral("äpf"));
            const QString dokument = Dokument_Text(*f.Daten_Memo);
            const int ende = static_cast<int>(dokument.size());
            int gefunden = 0;
            for (int ab = 0;;) {
                const std::optional<int> treffer =
                    f.Daten_Memo->Text_Suchen(muster, ab, ende, false);
                const qsizetype qt =
                    dokument.indexOf(QStringLiteral("äpfel"), ab, Qt::CaseInsensitive);
                ASSERT_EQ(treffer.value_or(-1), qt) << "from " << ab;
                if (!treffer)
                    break;
                ab = *treffer + 1;
                ++gefunden;
            }
            EXPECT_GT(gefunden, 250);
            for (int bis = ende;;) {
                const std::optional<int> treffer = f.Daten_Memo->Text_Suchen(muster, 0, bis, true);
                const qsizetype qt = bis < 5 ? -1
                                             : dokument.lastIndexOf(QStringLiteral("äpfel"),
                                                                    bis - 5, Qt::CaseInsensitive);
                ASSERT_EQ(treffer.value_or(-1), qt) << "before " << bis;
                if (!treffer)
                    break;
                bis = *treffer + 4;
            }
        }
    });
}

// Ctrl+F on a text of 10 MiB, loaded as a sign-in loads it: each search takes well under the
// bound, whatever it finds.
TEST_F(Suchen, TenMebibytesAreSearchedAtOnce) {
    TKurztext text;
    const TKurztext satz = "Die B\xFC"
                           "rger trafen sich im Rathaus; \x84Stra\xDF"
                           "e\x93 kostet 80 \x80 \x96 sagte er.\r\n";
    while (text.size() < 10 * 1024 * 1024)
        text += satz;
    text += "Am Ende die Quitte.";
    Folge::Speichern("Anna", text);
    ASSERT_EQ(Fehler_Code, 0);
    Anmelden("Anna", "abc");
    const int quitte = static_cast<int>(Plattform::Text_Nach_Unicode(text)
                                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                            .indexOf(QStringLiteral("Quitte")));
    Im_Notizbuch([&](TQNB_Fenster& f) {
        ASSERT_EQ(f.Daten_Memo->Text_1252().size(), text.size());
        QElapsedTimer uhr;
        uhr.start();
        Suchen_Nach(f, QStringLiteral("quitte"));
        EXPECT_EQ(Auswahl(f), std::pair(quitte, quitte + 6));
        EXPECT_TRUE(f.Daten_Memo->cursorRect().intersects(f.Daten_Memo->viewport()->rect()))
            << "scrolled into view";
        QTest::keyClick(f.Suchen_Fenster->Suchen_Edit, Qt::Key_F3);
        EXPECT_EQ(Auswahl(f), std::pair(quitte, quitte + 6));
        EXPECT_EQ(Status(f), QStringLiteral("Suche am Textanfang fortgesetzt"));
        // Nothing found: the whole text looked at once, backwards too.
        f.Suchen_Fenster->Suchen_Edit->setText(QStringLiteral("Birne"));
        QTest::keyClick(f.Suchen_Fenster->Suchen_Edit, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(Status(f), QStringLiteral("Nicht gefunden"));
        EXPECT_LT(uhr.elapsed(), 3000) << "ms for four searches";
    });
}

} // namespace
