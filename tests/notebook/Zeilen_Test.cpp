// The line check of the memo against Qt's own layout: what it reports is the first displayed
// line of more than 255 characters, also where it lays out only some paragraphs.

#include "Fenstertest.h"
#include "Memo.h"
#include "Nach_Layout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Prosa(int laenge, int anfang = 0) {
    static const QString woerter[] = {"Die",   "Ablage", "ist", "lila,", "ein",        "Fluss",
                                      "ging",  "still",  "in",  "Illi",  "Wörterbuch", "mit",
                                      "Ärger", "liegt",  "im",  "Tal.",  "Ilka",       "fiel"};
    QString text;
    for (int i = anfang; text.size() < laenge; ++i)
        text += woerter[i % 18] + QLatin1Char(' ');
    text.truncate(laenge);
    return text;
}

QString Absaetze(int anzahl, int laenge) {
    QStringList absaetze;
    for (int i = 0; i < anzahl; ++i)
        absaetze << Prosa(laenge, i);
    return absaetze.join(QLatin1Char('\n'));
}

class Zeilen : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        Memo = std::make_unique<Plattform::TMemo>(nullptr);
        QFont schrift(QStringLiteral("Liberation Sans"));
        schrift.setPixelSize(11);
        Memo->setFont(schrift);
        Memo->setGeometry(0, 0, 601, 345);
        Memo->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Memo.get()));
    }
    void TearDown() override {
        Memo.reset();
        TFenstertest::TearDown();
    }
    std::unique_ptr<Plattform::TMemo> Memo;
};

TEST_F(Zeilen, ReportsTheLineQtsLayoutShows) {
    const QString leer = QStringLiteral("x") + QString(300, QLatin1Char(' ')) + QStringLiteral("y");
    const struct {
        const char* Was;
        QString Text;
    } faelle[] = {
        {"long paragraphs of prose", Absaetze(40, 3000)},
        {"white space hangs at the end of a line", Absaetze(5, 3000) + "\n" + Prosa(500) + leer},
        {"only narrow letters, no space",
         Absaetze(3, 3000) + "\n" + QString(3000, QLatin1Char('i'))},
        {"characters that take no room", Prosa(900) + "\n" + QString(260, QChar(0xAD)) + "\nx"},
        {"tabs", Prosa(900) + "\n" + QString(400, QLatin1Char('\t'))},
        {"short paragraphs", Absaetze(200, 80)},
    };
    for (const auto& fall : faelle) {
        Memo->setPlainText(fall.Text);
        const long gemeldet = Memo->Erste_Zu_Lange_Zeile(255);
        EXPECT_EQ(gemeldet, Erste_Zu_Lange_Zeile_Nach_Layout(*Memo, 255)) << fall.Was;
    }
    // A case that must be reported, so that the table compares more than zeros.
    Memo->setPlainText(Absaetze(5, 3000) + "\n" + Prosa(500) + leer);
    EXPECT_GT(Memo->Erste_Zu_Lange_Zeile(255), 5);
}

TEST_F(Zeilen, AWiderMemoOrASmallerFontIsLookedAtAfresh) {
    // A line of prose holds about a hundred characters at the notebook's width; three times as
    // wide, or in a third of the size, it holds more than 255.
    const struct {
        const char* Was;
        std::function<void(Plattform::TMemo&)> Aendern;
    } faelle[] = {
        {"wider", [](Plattform::TMemo& memo) { memo.setGeometry(0, 0, 2000, 345); }},
        {"smaller font",
         [](Plattform::TMemo& memo) {
             QFont schrift = memo.font();
             schrift.setPixelSize(3);
             memo.setFont(schrift);
         }},
    };
    const QFont schrift = Memo->font();
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Memo->setFont(schrift);
        Memo->setGeometry(0, 0, 601, 345);
        Memo->setPlainText(Absaetze(20, 3000));
        ASSERT_EQ(Memo->Erste_Zu_Lange_Zeile(255), 0);
        fall.Aendern(*Memo);
        const long nach_layout = Erste_Zu_Lange_Zeile_Nach_Layout(*Memo, 255);
        EXPECT_GT(nach_layout, 0) << "the case must show a too-long line";
        EXPECT_EQ(Memo->Erste_Zu_Lange_Zeile(255), nach_layout);
    }
}

TEST_F(Zeilen, ProseNeedsNoLayoutOfTheWholeText) {
    // As the notebook loads its text: into the memo before it is shown.
    Memo->hide();
    Memo->setPlainText(Absaetze(400, 3000));
    EXPECT_EQ(Memo->Erste_Zu_Lange_Zeile(255), 0);
    EXPECT_EQ(Memo->document()->lastBlock().layout()->lineCount(), 0)
        << "the last paragraph, far below the visible part, was laid out";
}

} // namespace
