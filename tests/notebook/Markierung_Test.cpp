// A line refused as too long is seen selected, whatever it holds: Qt draws no selection on the
// spaces at a line's end, so a line of spaces alone would look empty.
#include "Notizbuch.h"

#include <QApplication>
#include <QImage>
#include <QTextBlock>

namespace {

class Markierung : public TNotizbuchtest {
protected:
    void SetUp() override {
        TNotizbuchtest::SetUp();
        Benutzer_Anlegen("Anna", "abc");
        Anmelden("Anna", "abc");
        // The cursor drawn alike in every picture, not as its blinking has it.
        Blinken = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override {
        QApplication::setCursorFlashTime(Blinken);
        TNotizbuchtest::TearDown();
    }
    int Blinken = 0;
};

// Pictures of the memo's text area, as the user sees it.
struct TMemo_Ansicht {
    Plattform::TMemo* Memo;
    QImage Bild() const { return Memo->viewport()->grab().toImage(); }
    // The displayed line of the cursor, across the text area.
    QRect Zeile(const QTextCursor& cursor) const {
        const QRect r = Memo->cursorRect(cursor);
        return {0, r.top(), Memo->viewport()->width(), r.height()};
    }
};

// The share of the columns of `bereich` in which the two pictures differ.
double Anteil_Verschieden(const QImage& a, const QImage& b, const QRect& bereich) {
    int spalten = 0;
    for (int x = bereich.left(); x <= bereich.right(); ++x) {
        for (int y = bereich.top(); y <= bereich.bottom(); ++y) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++spalten;
                break;
            }
        }
    }
    return static_cast<double>(spalten) / bereich.width();
}

TEST_F(Markierung, ARefusedLineOfSpacesIsSeenSelected) {
    const QString text =
        QStringLiteral("eins\n") + QString(300, QLatin1Char(' ')) + QStringLiteral("\nzwei");
    Im_Notizbuch([&](TQNB_Fenster& f) {
        TMemo_Ansicht ansicht{f.Daten_Memo};
        f.Daten_Memo->setPlainText(text);
        Boxen.Hinweis_Erwarten(
            QStringLiteral("Der eingegebene Text in Zeile 2 ist zu lang!\rJede Zeile darf maximal "
                           "255 Zeichen enthalten!\r\rDie Daten wurden nicht gespeichert!"));
        EXPECT_FALSE(f.Speichern_ButtonClick());
        QCoreApplication::processEvents();
        const QTextCursor markiert = f.Daten_Memo->textCursor();
        ASSERT_EQ(markiert.selectedText(), QString(300, QLatin1Char(' ')));
        const QImage mit = ansicht.Bild();

        // The same cursor without the selection.
        QTextCursor ohne = markiert;
        ohne.clearSelection();
        f.Daten_Memo->setTextCursor(ohne);
        QCoreApplication::processEvents();
        const QImage ohne_bild = ansicht.Bild();

        const QRect zeile = ansicht.Zeile(ohne);
        ASSERT_FALSE(zeile.isEmpty());
        EXPECT_GT(Anteil_Verschieden(mit, ohne_bild, zeile), 0.9)
            << "the selected line of spaces looks as it does unselected";
        // Elsewhere the pictures are the same: only the line is marked, and once its
        // selection is gone, nothing is.
        const QRect oben(0, 0, mit.width(), zeile.top());
        EXPECT_EQ(Anteil_Verschieden(mit, ohne_bild, oben), 0.0);
        EXPECT_TRUE(f.Daten_Memo->extraSelections().isEmpty());
    });
}

} // namespace
