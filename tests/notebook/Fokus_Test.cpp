// When a window or box that the notebook opened closes, the focus is back in the text at the
// cursor it had: the next key typed goes on with the text, not to the button that opened it.
#include "Notizbuch.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

class Fokus : public TNotizbuchtest {
protected:
    void SetUp() override {
        TNotizbuchtest::SetUp();
        // The administrator without automatic saving: every button of the notebook is shown.
        Benutzer_Anlegen("Administrator", "", 0);
        Anmelden("Administrator", "");
    }

    // The window active again, as a window manager makes it when a window above it closes
    // (offscreen, nothing does).
    static void Aktivieren(QWidget& fenster) {
        if (!fenster.isActiveWindow())
            fenster.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenster, 2000));
    }
};

TEST_F(Fokus, AfterEachBoxOfTheNotebookTypingGoesOnInTheTextAtItsCursor) {
    using TKnopf = QPushButton* (*)(TQNB_Fenster&);
    struct TFall {
        const char* Name;
        TKnopf Knopf;
        // Queues what the window or box that the button opens meets.
        std::function<void()> Erwarten;
        // How the user presses the button: all three leave the focus on it.
        enum { Maus, Leertaste, Zugriffstaste } Wie;
    };
    // Set while a window is expected, until its step has run.
    bool erwartet = false;
    const auto schliessen = [this, &erwartet](auto tun) {
        return [this, tun, &erwartet] {
            erwartet = true;
            Bei_Modal([tun, &erwartet](Plattform::TFenster& fenster) {
                erwartet = false;
                tun(fenster);
            });
        };
    };
    const std::vector<TFall> faelle = {
        {"Einstellungen, Abbrechen", [](TQNB_Fenster& f) { return f.Einstellungen_Button; },
         schliessen([](Plattform::TFenster&) { Einstellungen_Fenster->Cancel_Button->click(); }),
         TFall::Maus},
        {"Einstellungen, OK", [](TQNB_Fenster& f) { return f.Einstellungen_Button; },
         schliessen([](Plattform::TFenster&) { Einstellungen_Fenster->OK_Button->click(); }),
         TFall::Leertaste},
        {"Info, Esc", [](TQNB_Fenster& f) { return f.Info_Button; },
         schliessen([](Plattform::TFenster& info) { QTest::keyClick(&info, Qt::Key_Escape); }),
         TFall::Leertaste},
        {"Info, Alt+I", [](TQNB_Fenster& f) { return f.Info_Button; },
         schliessen([](Plattform::TFenster& info) { info.hide(); }), TFall::Zugriffstaste},
        {"Verwaltung, Zurück", [](TQNB_Fenster& f) { return f.Verwaltung_Button; },
         schliessen([](Plattform::TFenster&) { Verwaltung_Fenster->Back_Button->click(); }),
         TFall::Maus},
        {"Abmelden, Nein", [](TQNB_Fenster& f) { return f.Abmelden_Button; },
         [this] {
             Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie sich wirklich abmelden?"), false);
         },
         TFall::Zugriffstaste},
        {"Ende, Nein", [](TQNB_Fenster& f) { return f.Ende_Button; },
         [this] {
             Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie das QNB wirklich beenden?"), false);
         },
         TFall::Maus},
        {"Speichern", [](TQNB_Fenster& f) { return f.Speichern_Button; }, [] {}, TFall::Leertaste},
    };
    Im_Notizbuch([&](TQNB_Fenster& f) {
        for (const TFall& fall : faelle) {
            SCOPED_TRACE(fall.Name);
            f.Daten_Memo->setPlainText(QStringLiteral("abc\ndef"));
            QTextCursor cursor = f.Daten_Memo->textCursor();
            cursor.setPosition(5);
            f.Daten_Memo->setTextCursor(cursor);
            QPushButton* knopf = fall.Knopf(f);
            fall.Erwarten();
            if (fall.Wie == TFall::Maus) {
                Fokus_Geben(f.Daten_Memo);
                QTest::mouseClick(knopf, Qt::LeftButton);
            } else if (fall.Wie == TFall::Leertaste) {
                Fokus_Geben(knopf);
                QTest::keyClick(knopf, Qt::Key_Space);
            } else {
                Fokus_Geben(f.Daten_Memo);
                const QString titel = knopf->text();
                const auto taste = titel.at(titel.indexOf(QLatin1Char('&')) + 1).toUpper();
                QTest::keyClick(f.Daten_Memo, static_cast<Qt::Key>(taste.unicode()),
                                Qt::AltModifier);
            }
            // An access key clicks its button a moment later, Ende asks once its click has
            // been handled.
            EXPECT_TRUE(QTest::qWaitFor([&] { return Boxen.Offen() == 0 && !erwartet; }, 2000));
            Aktivieren(f);
            QWidget* ziel = QApplication::focusWidget();
            ASSERT_NE(ziel, nullptr);
            EXPECT_EQ(ziel, f.Daten_Memo)
                << ziel->metaObject()->className() << " " << ziel->objectName().toStdString();
            QTest::keyClicks(ziel, QStringLiteral("X "));
            EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("abc\ndX ef"));
        }
        // The close box asks as Ende does.
        f.Daten_Memo->setPlainText(QStringLiteral("abc"));
        f.Daten_Memo->moveCursor(QTextCursor::End);
        Fokus_Geben(f.Info_Button);
        Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie das QNB wirklich beenden?"), false);
        EXPECT_FALSE(f.close());
        Aktivieren(f);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("d"));
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("abcd"));
    });
}

} // namespace
