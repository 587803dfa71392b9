// The text in 1252 that the memo keeps beside its document, and the line check it keeps with
// it: after every edit through the memo's own paths both must be what a fresh conversion of
// the document, with the breaks a model of them keeps, and Qt's own layout say.

#include "Fenster.h"
#include "Fenstertest.h"
#include "Memo.h"
#include "Nach_Layout.h"
#include "Zeichensatz.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

constexpr int Hoechstens = 255;

// The document's raw text in 1252, one UTF-16 unit at a time.
std::string Nach_1252(const QString& roh) {
    std::string text;
    for (const QChar z : roh) {
        if (z == QChar::ParagraphSeparator || z == QChar::LineSeparator || z == u'\n') {
            text += "\r\n";
        } else {
            const int byte = Plattform::Zeichen_Nach_1252(z.unicode());
            text += byte >= 0 ? static_cast<char>(byte) : '?';
        }
    }
    return text;
}

// The break bytes the memo must keep, one for each paragraph separator of the document, in
// order, followed through the changes the document reports: a loaded break stays while no
// change reaches it, and one a change makes is CR LF; where a change leaves as many breaks as
// it found, a break after a paragraph that reads as before in 1252 keeps its bytes.
class TUmbrueche {
public:
    explicit TUmbrueche(QTextDocument& dokument) : Dokument(dokument) {
        Vorher = dokument.toRawText();
        Liste.assign(static_cast<size_t>(Vorher.count(QChar::ParagraphSeparator)), "\r\n");
        Verbindung = QObject::connect(
            &dokument, &QTextDocument::contentsChange,
            [this](int stelle, int entfernt, int hinzu) { Geaendert(stelle, entfernt, hinzu); });
    }
    ~TUmbrueche() { QObject::disconnect(Verbindung); }

    // A load reports its change as it likes (a load of nothing once as nothing removed): the
    // model starts again after it.
    void Laden_Beginnt() { Laedt = true; }

    // After a load of these bytes: CR LF, a lone CR and a lone LF each end a paragraph.
    void Geladen(std::string_view bytes) {
        Laedt = false;
        Liste.clear();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes.substr(i, 2) == "\r\n")
                Liste.emplace_back(bytes.substr(i++, 2));
            else if (bytes[i] == '\r' || bytes[i] == '\n')
                Liste.emplace_back(bytes.substr(i, 1));
        }
        Vorher = Dokument.toRawText();
    }

    // The document's text in 1252 with these breaks.
    std::string Text() const {
        std::string text;
        size_t i = 0;
        for (QTextBlock b = Dokument.begin(); b.isValid(); b = b.next(), ++i) {
            text += Nach_1252(b.text());
            if (b.next().isValid())
                text += i < Liste.size() ? Liste[i] : "<missing break>";
        }
        return text;
    }

    bool Mit_Einzelnen() const {
        return std::any_of(Liste.begin(), Liste.end(), [](const auto& u) { return u.size() == 1; });
    }

private:
    void Geaendert(int stelle, int entfernt, int hinzu) {
        if (Laedt)
            return;
        const QChar trenner = QChar::ParagraphSeparator;
        ASSERT_EQ(Liste.size(), static_cast<size_t>(Vorher.count(trenner)));
        const QString neu = Dokument.toRawText();
        // Qt's counts may reach past the final separator, which the raw text leaves off.
        entfernt = std::min<int>(entfernt, Vorher.size() - stelle);
        hinzu = entfernt + static_cast<int>(neu.size() - Vorher.size());
        ASSERT_TRUE(stelle >= 0 && hinzu >= 0 && stelle + hinzu <= neu.size());
        // Beside what the report covers, nothing changed.
        ASSERT_EQ(Vorher.left(stelle), neu.left(stelle));
        ASSERT_EQ(Vorher.mid(stelle + entfernt), neu.mid(stelle + hinzu));
        const auto davor = static_cast<size_t>(Vorher.left(stelle).count(trenner));
        const auto alt = static_cast<size_t>(Vorher.mid(stelle, entfernt).count(trenner));
        const auto dazu = static_cast<size_t>(neu.mid(stelle, hinzu).count(trenner));
        std::vector<std::string> neue(dazu, "\r\n");
        if (alt == dazu) {
            const QStringList alte_absaetze = Vorher.split(trenner);
            const QStringList neue_absaetze = neu.split(trenner);
            for (size_t k = 0; k < dazu; ++k) {
                const auto i = static_cast<qsizetype>(davor + k);
                if (Nach_1252(alte_absaetze[i]) == Nach_1252(neue_absaetze[i]))
                    neue[k] = Liste[davor + k];
            }
        }
        Liste.erase(Liste.begin() + static_cast<std::ptrdiff_t>(davor),
                    Liste.begin() + static_cast<std::ptrdiff_t>(davor + alt));
        Liste.insert(Liste.begin() + static_cast<std::ptrdiff_t>(davor), neue.begin(), neue.end());
        Vorher = neu;
    }

    QTextDocument& Dokument;
    QMetaObject::Connection Verbindung;
    QString Vorher;
    std::vector<std::string> Liste;
    bool Laedt = false;
};

std::string Zusammen(const std::vector<std::string_view>& teile) {
    std::string text;
    for (const std::string_view teil : teile)
        text += teil;
    return text;
}

// What the memo warned of: that it had to build its image from the whole document again,
// which an update that follows every change never needs.
QStringList Warnungen;
QtMessageHandler Voriger = nullptr;

void Mitschreiben(QtMsgType art, const QMessageLogContext& ort, const QString& text) {
    if (ort.category && std::string_view(ort.category) == "qnb.memo")
        Warnungen << text;
    else if (Voriger)
        Voriger(art, ort, text);
}

class Abbild : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        Warnungen.clear();
        Voriger = qInstallMessageHandler(Mitschreiben);
        // As in the notebook's window.
        Fenster = std::make_unique<QWidget>();
        Fenster->setFont(Plattform::Programm_Schrift());
        Fenster->setFixedSize(600, 400);
        Memo = new Plattform::TMemo(Fenster.get());
        Memo->setGeometry(0, 0, 601, 345);
        Umbrueche = std::make_unique<TUmbrueche>(*Memo->document());
        Fenster->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Fenster.get()));
    }
    void TearDown() override {
        Umbrueche.reset();
        Fenster.reset();
        qInstallMessageHandler(Voriger);
        TFenstertest::TearDown();
    }

    // The pieces, the whole text and the check against the document and the model of its
    // breaks, all kept up to date as the document changed; returns the line found.
    long Vergleichen() {
        const std::string erwartet = Umbrueche->Text();
        long zeile = -1;
        const std::vector<std::string_view>* teile =
            Memo->Teile_1252_Wenn_Zeilen_Passen(Hoechstens, zeile);
        const long nach_layout = Erste_Zu_Lange_Zeile_Nach_Layout(*Memo, Hoechstens);
        EXPECT_EQ(zeile, nach_layout);
        if (nach_layout == 0) {
            EXPECT_NE(teile, nullptr);
            if (teile) {
                EXPECT_EQ(Zusammen(*teile), erwartet);
            }
        } else {
            EXPECT_EQ(teile, nullptr);
        }
        EXPECT_EQ(Memo->Text_1252(), erwartet);
        EXPECT_TRUE(Warnungen.isEmpty()) << Warnungen.join(QLatin1Char('\n')).toStdString();
        return nach_layout;
    }

    void Laden(std::string bytes, bool uebergeben) {
        const std::string kopie = bytes;
        Umbrueche->Laden_Beginnt();
        if (uebergeben)
            Memo->Text_1252_Setzen(std::move(bytes));
        else
            Memo->Text_1252_Setzen(std::string_view(bytes));
        Umbrueche->Geladen(kopie);
    }

    std::unique_ptr<QWidget> Fenster;
    Plattform::TMemo* Memo = nullptr;
    std::unique_ptr<TUmbrueche> Umbrueche;
};

// Random edits, each through a path a user or the notebook takes.
class TBearbeiter {
public:
    // `laden(bytes, uebergeben)` loads as Text_1252_Setzen does, telling the model.
    TBearbeiter(Plattform::TMemo& memo, std::function<void(std::string, bool)> laden, unsigned saat)
        : Memo(memo), Laden(std::move(laden)), Zufall(saat) {}

    // Does one edit and says which.
    std::string Schritt() {
        // The text stays small, so that laying all of it out after every edit is quick.
        if (Memo.document()->characterCount() > 5000)
            return Auswahl_Loeschen(2000);
        using TSchritt = std::string (TBearbeiter::*)();
        // How often each comes up: typing and line breaks most, a new text seldom.
        static const std::pair<int, TSchritt> schritte[] = {
            {6, &TBearbeiter::Woerter_Tippen},    {5, &TBearbeiter::Enter},
            {2, &TBearbeiter::Backspace},         {2, &TBearbeiter::Entfernen},
            {1, &TBearbeiter::Wort_Zurueck},      {4, &TBearbeiter::Einfuegen},
            {2, &TBearbeiter::Auswahl_Entfernen}, {2, &TBearbeiter::Auswahl_Ersetzen},
            {2, &TBearbeiter::Rueckgaengig},      {2, &TBearbeiter::Wiederholen},
            {2, &TBearbeiter::Ablage_Einfuegen},  {2, &TBearbeiter::Eingabemethode},
            {2, &TBearbeiter::Leerraum},          {1, &TBearbeiter::Format_Aendern},
            {3, &TBearbeiter::Absatz_Verbinden},  {1, &TBearbeiter::Breite_Aendern},
            {1, &TBearbeiter::Neu_Setzen},
        };
        int wahl = Zahl(0, 39);
        for (const auto& [gewicht, schritt] : schritte) {
            if (wahl < gewicht)
                return (this->*schritt)();
            wahl -= gewicht;
        }
        return Woerter_Tippen();
    }

private:
    int Zahl(int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(Zufall); }

    // The start and the end come up often: the edges are where ranges go wrong.
    int Stelle() {
        const int ende = Memo.document()->characterCount() - 1;
        switch (Zahl(0, 5)) {
        case 0:
            return 0;
        case 1:
            return ende;
        default:
            return Zahl(0, ende);
        }
    }

    std::string Cursor_Setzen(int stelle, int anker = -1) {
        QTextCursor cursor(Memo.document());
        cursor.setPosition(anker < 0 ? stelle : anker);
        cursor.setPosition(stelle, QTextCursor::KeepAnchor);
        Memo.setTextCursor(cursor);
        return " at " + std::to_string(anker < 0 ? stelle : anker) +
               (anker < 0 ? "" : ".." + std::to_string(stelle));
    }

    std::string Auswahl_Setzen(int laenge) {
        const int anfang = Stelle();
        const int ende = std::min(anfang + Zahl(1, laenge), Memo.document()->characterCount() - 1);
        return Cursor_Setzen(Zahl(0, 1) ? ende : anfang, Zahl(0, 1) ? anfang : ende);
    }

    QString Stueck() {
        static const QString teile[] = {
            QStringLiteral("Wort "), QStringLiteral("Straße "),  QStringLiteral("\n"),
            QStringLiteral("\r\n"),  QStringLiteral("„Zitat“ "), QStringLiteral("80 € – "),
            QString(QChar(0x2028)),  QString(QChar(0x2029)),     QString(QChar(0xA0)),
            QStringLiteral("łódź "), QStringLiteral("→"),        QStringLiteral("\U0001F600"),
            QStringLiteral("\t"),    QString(QChar(0x81)),       QStringLiteral("Ärger im Tal. ")};
        QString text;
        for (int i = Zahl(1, 12); i > 0; --i)
            text += teile[Zahl(0, std::size(teile) - 1)];
        return text;
    }

    std::string Woerter_Tippen() {
        std::string was = "type" + Cursor_Setzen(Stelle());
        if (Zahl(0, 1)) {
            QTest::keyClicks(&Memo, QStringLiteral("ein Wort"));
            return was + " ASCII";
        }
        // Key events with their text, as a keyboard sends them: keyClicks knows Latin-1 only.
        for (const QChar z : QStringLiteral("Größe 5 € „ł“ ")) {
            QKeyEvent druck(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(z));
            QCoreApplication::sendEvent(&Memo, &druck);
        }
        return was + " German";
    }

    std::string Enter() {
        return Zahl(0, 3) ? Taste(Qt::Key_Return, Qt::NoModifier, "Enter")
                          : Taste(Qt::Key_Return, Qt::ShiftModifier, "Shift+Enter");
    }
    std::string Backspace() { return Taste(Qt::Key_Backspace, Qt::NoModifier, "Backspace"); }
    std::string Entfernen() { return Taste(Qt::Key_Delete, Qt::NoModifier, "Delete"); }
    std::string Wort_Zurueck() {
        return Taste(Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace");
    }
    std::string Auswahl_Entfernen() { return Auswahl_Loeschen(400); }
    std::string Rueckgaengig() {
        if (Zahl(0, 1))
            return Taste(Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z");
        Memo.undo();
        return "undo";
    }
    std::string Wiederholen() {
        Memo.redo();
        return "redo";
    }

    std::string Taste(Qt::Key taste, Qt::KeyboardModifiers mit, const char* name) {
        std::string was = name + Cursor_Setzen(Stelle());
        if (Zahl(0, 3) == 0)
            was = name + Auswahl_Setzen(40);
        QTest::keyClick(&Memo, taste, mit);
        return was;
    }

    std::string Einfuegen() {
        std::string was = "insertPlainText" + Cursor_Setzen(Stelle());
        if (Zahl(0, 2) == 0)
            was = "insertPlainText over" + Auswahl_Setzen(80);
        Memo.insertPlainText(Stueck());
        return was;
    }

    std::string Auswahl_Loeschen(int laenge) {
        const std::string was = "delete" + Auswahl_Setzen(laenge);
        QTest::keyClick(&Memo, Qt::Key_Delete);
        return was;
    }

    std::string Auswahl_Ersetzen() {
        const std::string was = "type over" + Auswahl_Setzen(200);
        QTest::keyClicks(&Memo, QStringLiteral("neu"));
        return was;
    }

    std::string Ablage_Einfuegen() {
        std::string was = "paste" + Cursor_Setzen(Stelle());
        if (Zahl(0, 2) == 0)
            was = "paste over" + Auswahl_Setzen(100);
        QApplication::clipboard()->setText(Stueck());
        Memo.paste();
        return was;
    }

    std::string Eingabemethode() {
        const std::string was = "input method" + Cursor_Setzen(Stelle());
        QInputMethodEvent vorschau(QStringLiteral("ka"), {});
        QCoreApplication::sendEvent(&Memo, &vorschau);
        QInputMethodEvent fertig;
        // Replaces the character before the cursor, where there is one.
        fertig.setCommitString(QStringLiteral("ñ→é"), Memo.textCursor().position() > 0 ? -1 : 0,
                               Memo.textCursor().position() > 0 ? 1 : 0);
        QCoreApplication::sendEvent(&Memo, &fertig);
        return was;
    }

    // A run of spaces, which never wraps: a paragraph may now hold a too-long line.
    std::string Leerraum() {
        const std::string was = "spaces" + Cursor_Setzen(Stelle());
        Memo.insertPlainText(QString(Zahl(100, 320), QLatin1Char(' ')));
        return was;
    }

    std::string Format_Aendern() {
        const std::string was = "bold" + Auswahl_Setzen(100);
        QTextCharFormat fett;
        fett.setFontWeight(Zahl(0, 1) ? QFont::Bold : QFont::Normal);
        Memo.textCursor().mergeCharFormat(fett);
        return was;
    }

    std::string Neu_Setzen() {
        if (Zahl(0, 1)) {
            Memo.setPlainText(Stueck() + Prosa(Zahl(0, 900)) + Stueck() + Prosa(Zahl(0, 300)));
            return "setPlainText";
        }
        std::string bytes = "Zeile\r\nzwei\rdrei\n\x80\x81\x9f\xa0\xff";
        bytes += Mit_Umbruechen(Zahl(200, 900));
        bytes += std::string(static_cast<size_t>(Zahl(0, 300)), ' ') + "x\r\n";
        const bool uebergeben = Zahl(0, 1);
        Laden(std::move(bytes), uebergeben);
        return uebergeben ? "Text_1252_Setzen(&&)" : "Text_1252_Setzen(view)";
    }

    std::string Absatz_Verbinden() {
        const QTextBlock b =
            Memo.document()->findBlockByNumber(Zahl(0, Memo.document()->blockCount() - 1));
        if (Zahl(0, 1)) {
            const std::string was =
                "Delete at paragraph end" + Cursor_Setzen(b.position() + b.length() - 1);
            QTest::keyClick(&Memo, Qt::Key_Delete);
            return was;
        }
        const std::string was = "Backspace at paragraph start" + Cursor_Setzen(b.position());
        QTest::keyClick(&Memo, Qt::Key_Backspace);
        return was;
    }

    // Another width: every paragraph must be judged afresh.
    std::string Breite_Aendern() {
        const int breite = Zahl(0, 1) ? 601 : 420;
        Memo.setGeometry(0, 0, breite, 345);
        return "width " + std::to_string(breite);
    }

public:
    static QString Prosa(int laenge) {
        static const QString woerter[] = {"Die",   "Ablage", "ist", "lila,", "Fluss", "Wörter",
                                          "Ärger", "liegt",  "im",  "Tal.",  "Mit",   "Ilka"};
        QString text;
        for (int i = 0; text.size() < laenge; ++i)
            text += woerter[i % 12] + QLatin1Char(' ');
        text.truncate(laenge);
        return text;
    }

    // Prose in paragraphs of up to 90 bytes, ended by CR LF, CR, LF, and now and then
    // by two breaks.
    static std::string Mit_Umbruechen(int laenge) {
        static const char* const umbrueche[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n"};
        const std::string prosa = Prosa(laenge).toLatin1().toStdString();
        std::string text;
        for (size_t i = 0; i < prosa.size(); i += 90)
            text += prosa.substr(i, 90) + umbrueche[i / 90 % std::size(umbrueche)];
        return text;
    }

private:
    Plattform::TMemo& Memo;
    std::function<void(std::string, bool)> Laden;
    std::mt19937 Zufall;
};

TEST_F(Abbild, EveryEditLeavesTheImageAFreshConversionWouldGive) {
    int passend = 0;
    int zu_lang = 0;
    int mit_einzelnen = 0;
    for (const unsigned saat : {11u, 29u, 47u}) {
        Laden("Anfang\r" + TBearbeiter::Mit_Umbruechen(1500) + "Ende", saat % 2);
        TBearbeiter bearbeiter(
            *Memo,
            [this](std::string bytes, bool uebergeben) { Laden(std::move(bytes), uebergeben); },
            saat);
        std::string vorher = "load";
        for (int schritt = 0; schritt < 600; ++schritt) {
            const std::string was = bearbeiter.Schritt();
            SCOPED_TRACE("seed " + std::to_string(saat) + ", step " + std::to_string(schritt) +
                         ": " + was + " (after " + vorher + ")");
            (Vergleichen() == 0 ? passend : zu_lang) += 1;
            mit_einzelnen += Umbrueche->Mit_Einzelnen();
            if (::testing::Test::HasFailure())
                return;
            vorher = was;
        }
    }
    // Both answers of the check came up often, so that a stale judgement had its chance to show,
    // and lone breaks were there to be kept through many edits.
    EXPECT_GT(passend, 100);
    EXPECT_GT(zu_lang, 100);
    EXPECT_GT(mit_einzelnen, 600);
}

TEST_F(Abbild, LoadedBytesAreTheImageAsTheyCame) {
    std::string hoch;
    for (int c = 0x80; c <= 0x9F; ++c)
        hoch += static_cast<char>(c);
    std::string alle;
    for (int c = 0; c <= 0xFF; ++c)
        if (c != '\r' && c != '\n')
            alle += static_cast<char>(c);
    const std::string prosa = TBearbeiter::Prosa(2000).toLatin1().toStdString();
    const std::string lang = "x" + std::string(300, ' ') + "y";
    // What the document shows, each break a paragraph of its own.
    const struct {
        const char* Was;
        std::string Bytes;
        std::string Angezeigt;
    } faelle[] = {
        {"CR LF", "eins\r\nzwei", "eins\r\nzwei"},
        {"lone CR", "eins\rzwei\r", "eins\r\nzwei\r\n"},
        {"lone LF", "eins\nzwei\n\n", "eins\r\nzwei\r\n\r\n"},
        {"CR before CR LF, LF before CR", "a\r\r\nb\n\rc", "a\r\n\r\nb\r\n\r\nc"},
        {"lone breaks first and last", "\n\ra\r", "\r\n\r\na\r\n"},
        {"trailing break", "eins\r\n", "eins\r\n"},
        {"breaks only", "\r\n\r\n", "\r\n\r\n"},
        {"empty", "", ""},
        {"bytes 0x80-0x9F", hoch + "\r" + hoch, hoch + "\r\n" + hoch},
        {"every byte, NUL first", alle + "\n" + alle, alle + "\r\n" + alle},
        {"a too-long line after long prose", prosa + "\r" + prosa + "\n" + lang,
         prosa + "\r\n" + prosa + "\r\n" + lang},
    };
    // The limit known before the load, so that the load judges the paragraphs from the bytes.
    Memo->Zeilen_Grenze_Setzen(Hoechstens);
    long zu_lang = 0;
    for (const auto& fall : faelle) {
        for (const bool uebergeben : {false, true}) {
            SCOPED_TRACE(std::string(fall.Was) + (uebergeben ? ", handed over" : ", copied"));
            Laden(fall.Bytes, uebergeben);
            EXPECT_EQ(Nach_1252(Memo->document()->toRawText()), fall.Angezeigt);
            EXPECT_EQ(Memo->Text_1252(), fall.Bytes);
            long zeile = -1;
            if (const auto* teile = Memo->Teile_1252_Wenn_Zeilen_Passen(Hoechstens, zeile)) {
                EXPECT_EQ(Zusammen(*teile), fall.Bytes);
            }
            zu_lang = std::max(zu_lang, Vergleichen());
            // Edits at both ends: the entries of the load must line up with the paragraphs.
            Memo->moveCursor(QTextCursor::End);
            QTest::keyClick(Memo, Qt::Key_Return);
            QTest::keyClicks(Memo, QStringLiteral("neu"));
            Memo->moveCursor(QTextCursor::Start);
            QTest::keyClick(Memo, Qt::Key_Delete);
            Vergleichen();
        }
    }
    EXPECT_GT(zu_lang, 2) << "a case must show a too-long line after others";
}

} // namespace
