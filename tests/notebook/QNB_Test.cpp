#include "Notizbuch.h"
#include "Zeichensatz.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <functional>

namespace {

const QString Zu_Lang_Ende = QStringLiteral(" ist zu lang!\rJede Zeile darf maximal 255 Zeichen "
                                            "enthalten!\r\rDie Daten wurden nicht gespeichert!");

class Notizbuch : public TNotizbuchtest {
protected:
    void SetUp() override {
        TNotizbuchtest::SetUp();
        Benutzer_Anlegen("Anna", "abc");
        Anmelden("Anna", "abc");
    }

    static void Tippen(QWidget* ziel, const QString& text) {
        for (const QChar z : text) {
            QKeyEvent druck(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(z));
            QCoreApplication::sendEvent(ziel, &druck);
        }
    }
};

TKurztext Text_Mit_Laenge(size_t laenge) {
    TKurztext text;
    for (size_t i = 0; i < laenge; ++i)
        text.push_back(i % 40 == 39 ? ' ' : static_cast<char>('a' + i % 26));
    return text;
}

TEST_F(Notizbuch, SavedTextComesBackByteForByteInPiecesOf255) {
    TKurztext mit_umbruch =
        Text_Mit_Laenge(254) + "\r\n" + Text_Mit_Laenge(30) + "\r\n\xe4\xfc\xdf\x80";
    struct TFall {
        TKurztext Text;
        int Saetze;
    };
    // Line breaks at every offset among ASCII, Latin letters and the 1252 signs of 0x80-0x9F,
    // so that no run of the conversion hides a wrong byte.
    TKurztext gemischt;
    for (int versatz = 0; versatz < 8; ++versatz) {
        gemischt += TKurztext(static_cast<size_t>(versatz), 'x') + "\r\n";
        for (int c = 0x20; c <= 0xFF; ++c)
            if (c != 0x7F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
                gemischt += static_cast<char>(c);
    }
    const TFall faelle[] = {{"", 1},
                            {gemischt, 1 + static_cast<int>((gemischt.size() + 254) / 255)},
                            {Text_Mit_Laenge(255), 2},
                            {Text_Mit_Laenge(256), 3},
                            {Text_Mit_Laenge(510), 3},
                            {Text_Mit_Laenge(511), 4},
                            {mit_umbruch, 3}};
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Text.size());
        Im_Notizbuch([&](TQNB_Fenster& f) {
            f.Daten_Memo->Text_1252_Setzen(fall.Text);
            EXPECT_TRUE(f.Speichern_ButtonClick());
        });
        const QByteArray datei = Datei_Inhalt("Anna.dat");
        ASSERT_EQ(datei.size(), 256 * fall.Saetze);
        for (int satz = 1; satz < fall.Saetze; ++satz) {
            const TKurztext stueck = fall.Text.substr((satz - 1) * 255, 255);
            const QByteArray roh = datei.mid(256 * satz, 256);
            ASSERT_EQ(static_cast<unsigned char>(roh[0]), stueck.size()) << "record " << satz;
            const TKurztext gelesen(roh.constData() + 1, stueck.size());
            EXPECT_EQ(Entschluesseln(gelesen, Schluessel_Erweitern("abc")), stueck)
                << "record " << satz;
        }
        // The login leaves the cursor as the header write did; opening loads it all.
        Anmelden("Anna", "abc");
        Im_Notizbuch([&](TQNB_Fenster& f) { EXPECT_EQ(f.Daten_Memo->Text_1252(), fall.Text); });
    }
    // The split line break came back as one break.
    Anmelden("Anna", "abc");
    Im_Notizbuch([&](TQNB_Fenster& f) { EXPECT_EQ(f.Daten_Memo->blockCount(), 3); });
}

TEST_F(Notizbuch, LoneCrOrLfFromElsewhereLoadsAsLineBreakAndSavesAsCrLf) {
    Satz_Position = 1;
    Datensatz_Schreiben("Anna", "eins\rzwei\ndrei\r\n\n");
    Kopf_Speichern("Anna", 1);
    Anmelden("Anna", "abc");
    Im_Notizbuch([](TQNB_Fenster& f) {
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("eins\nzwei\ndrei\n\n"));
        f.Speichern_ButtonClick();
    });
    EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "eins\r\nzwei\r\ndrei\r\n\r\n");
}

TEST_F(Notizbuch, OpeningShowsUserCaptionButtonsAndFocus) {
    Im_Notizbuch([](TQNB_Fenster& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("QNB - Anna"));
        EXPECT_FALSE(f.Verwaltung_Button->isVisible());
        EXPECT_FALSE(f.Speichern_Button->isVisible()) << "automatic saving is on";
        EXPECT_EQ(f.StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
        EXPECT_EQ(f.focusWidget(), f.Daten_Memo);
        EXPECT_FALSE(Abmeldung);
    });
    // Only "Administrator" spelled so is the administrator; a case twin is an ordinary user.
    const std::pair<const char*, bool> faelle[] = {
        {"administrator", false}, {"ADMINISTRATOR", false}, {"Administrator", true}};
    for (const auto& [name, verwaltung] : faelle) {
        Benutzer_Anlegen(name, "", 0);
        Anmelden(name, "");
        Im_Notizbuch([&](TQNB_Fenster& f) {
            EXPECT_EQ(f.Verwaltung_Button->isVisible(), verwaltung) << name;
            EXPECT_TRUE(f.Speichern_Button->isVisible()) << "automatic saving is off";
        });
    }
}

TEST_F(Notizbuch, LineCheckNamesTheFirstTooLongDisplayedLineAndWritesNothing) {
    Im_Notizbuch([](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(QStringLiteral("gut"));
        f.Speichern_ButtonClick();
    });
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    // Spaces never wrap, so a line of 300 spaces is one displayed line.
    const QString lang = QStringLiteral("x") + QString(300, QLatin1Char(' ')) + QStringLiteral("y");
    const QString text =
        QStringLiteral("eins\nzwei\n") + lang + QStringLiteral("\nvier\n\n\n") + lang;
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(text);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile 3") + Zu_Lang_Ende);
        EXPECT_FALSE(f.Speichern_ButtonClick());
        EXPECT_EQ(f.Daten_Memo->toPlainText(), text);
        EXPECT_EQ(f.StatusLeiste->currentMessage(), QStringLiteral("Bereit"));
        // A paragraph that wraps counts as several lines.
        QString woerter;
        for (int i = 0; i < 60; ++i)
            woerter += QStringLiteral("Wort ");
        f.Daten_Memo->setPlainText(woerter + QLatin1Char('\n') + lang);
        // The line after the wrapped paragraph, as Qt lays that paragraph out.
        auto* anordnung =
            qobject_cast<QPlainTextDocumentLayout*>(f.Daten_Memo->document()->documentLayout());
        ASSERT_NE(anordnung, nullptr);
        const QTextBlock erster = f.Daten_Memo->document()->firstBlock();
        anordnung->ensureBlockLayout(erster);
        const long zeile = erster.layout()->lineCount() + 1;
        EXPECT_GT(zeile, 2);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile ") +
                               QString::number(zeile) + Zu_Lang_Ende);
        EXPECT_FALSE(f.Speichern_ButtonClick());
        // 255 spaces are allowed.
        f.Daten_Memo->setPlainText(QString(255, QLatin1Char(' ')));
        EXPECT_EQ(f.Daten_Memo->Erste_Zu_Lange_Zeile(255), 0);
    });
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
}

TEST_F(Notizbuch, EnterSavesTheTextBeforeItWhenAutomaticSavingIsOn) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Tippen(f.Daten_Memo, QStringLiteral("Hallo"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo");
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Hallo\n"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo\r\n");
        EXPECT_EQ(f.Daten_Memo->toPlainText(), QStringLiteral("Hallo\n\n"))
            << "Shift+Enter is a line break";
    });
    Kopf.AutoSave = 0;
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Tippen(f.Daten_Memo, QStringLiteral("x"));
        QTest::keyClick(f.Daten_Memo, Qt::Key_Return);
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "Hallo\r\n");
        EXPECT_TRUE(f.Speichern_Button->isVisible());
        f.Speichern_Button->click();
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), "x\r\nHallo\r\n");
    });
}

TEST_F(Notizbuch, CharactersOutside1252BecomeQuestionMarksAsTheyEnter) {
    Im_Notizbuch([&](TQNB_Fenster& f) {
        Tippen(f.Daten_Memo, QStringLiteral("aЖ€"));
        QKeyEvent emoji(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("😀"));
        QCoreApplication::sendEvent(f.Daten_Memo, &emoji);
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
        Plattform::Beenden_Zuruecksetzen();
        Abmeldung = false;
        Anmelden("Anna", "abc");
        const TKurztext vorher = Gespeicherter_Text("Anna", "abc");
        const TKurztext neu = std::string("neu vor ") + fall.Was;
        Im_Notizbuch([&](TQNB_Fenster& f) {
            f.Daten_Memo->setPlainText(QString::fromLatin1(neu.c_str()));
            Boxen.Frage_Erwarten(fall.Frage, false);
            fall.Erst(f);
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), vorher);
            Boxen.Frage_Erwarten(fall.Frage, true);
            fall.Dann(f);
            QCoreApplication::processEvents();
            EXPECT_FALSE(f.isVisible()) << "closed without its question, or not at all";
            EXPECT_EQ(Abmeldung, fall.Abgemeldet);
            EXPECT_EQ(Plattform::Wird_Beendet(), fall.Beendet);
        });
        EXPECT_EQ(Gespeicherter_Text("Anna", "abc"), neu);
    }
}

TEST_F(Notizbuch, MinimizingClosesNothing) {
    bool zurueck = false;
    bool geprueft = false;
    Bei_Modal([&](Plattform::TFenster& f) {
        f.showMinimized();
        QCoreApplication::processEvents();
        QTimer::singleShot(50, &f, [&] {
            geprueft = true;
            EXPECT_FALSE(zurueck) << "the notebook's showing ended without its exit question";
            f.showNormal();
            f.hide();
        });
    });
    QNB_Fenster->Modal_Zeigen();
    zurueck = true;
    EXPECT_TRUE(geprueft);
}

TEST_F(Notizbuch, RefusedSaveAtLogoutOrExitKeepsTheWindowOpen) {
    const QString lang = QStringLiteral("x") + QString(300, QLatin1Char(' '));
    Im_Notizbuch([&](TQNB_Fenster& f) {
        f.Daten_Memo->setPlainText(lang);
        Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie sich wirklich abmelden?"), true);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile 1") + Zu_Lang_Ende);
        f.Abmelden_Button->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(Abmeldung);
        Boxen.Frage_Erwarten(QStringLiteral("Möchten Sie das QNB wirklich beenden?"), true);
        Boxen.Hinweis_Erwarten(QStringLiteral("Der eingegebene Text in Zeile 1") + Zu_Lang_Ende);
        f.close();
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(Plattform::Wird_Beendet());
        EXPECT_EQ(f.Daten_Memo->toPlainText(), lang);
    });
}

TEST_F(Notizbuch, EditMenuEnabledStates) {
    QApplication::clipboard()->clear();
    Im_Notizbuch([&](TQNB_Fenster& f) {
        struct TFall {
            const char* Fall;
            QString Text;
            int Anfang, Ende;
            bool Ablage;
            bool Aus, Kop, Ein, Los, Alles;
        };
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
            f.Daten_Memo->setPlainText(fall.Text);
            QTextCursor auswahl(f.Daten_Memo->document());
            auswahl.setPosition(fall.Anfang);
            auswahl.setPosition(fall.Ende, QTextCursor::KeepAnchor);
            f.Daten_Memo->setTextCursor(auswahl);
            f.PopupMenuPopup();
            EXPECT_EQ(f.Ausschneiden1->isEnabled(), fall.Aus) << fall.Fall;
            EXPECT_EQ(f.Kopieren1->isEnabled(), fall.Kop) << fall.Fall;
            EXPECT_EQ(f.Einfgen1->isEnabled(), fall.Ein) << fall.Fall;
            EXPECT_EQ(f.Lschen1->isEnabled(), fall.Los) << fall.Fall;
            EXPECT_EQ(f.Allesmarkieren1->isEnabled(), fall.Alles) << fall.Fall;
        }
    });
}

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
        Modal_Schliessen(&titel);
        f.Info_Button->click();
        EXPECT_EQ(titel, QStringLiteral("Info über QNB"));
        Bei_Modal([&](Plattform::TFenster& dialog) {
            titel = dialog.windowTitle();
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
