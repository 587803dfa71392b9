// TAbbild_1252 beside a plain QTextDocument: after every change of the document its bytes and
// pieces must be what a fresh conversion of the whole document gives, with the breaks a model
// of them keeps, each place it names must hold the byte it names, and each verdict must be
// that of its paragraph's text as it is now.

#include "Abbild_1252.h"
#include "Qt_Anwendung.h"
#include "Zeichensatz.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Plattform::TAbbild_1252;
using TUrteil = TAbbild_1252::TUrteil;

// A paragraph's text in 1252, one UTF-16 unit at a time.
std::string Nach_1252(QStringView text) {
    std::string bytes;
    for (const QChar z : text) {
        if (z == QChar::ParagraphSeparator || z == QChar::LineSeparator || z == u'\n') {
            bytes += "\r\n";
        } else {
            const int byte = Plattform::Zeichen_Nach_1252(z.unicode());
            bytes += byte >= 0 ? static_cast<char>(byte) : '?';
        }
    }
    return bytes;
}

constexpr QChar Trenner = QChar::ParagraphSeparator;

// The break bytes the image must keep, one for each paragraph separator of the document, in
// order, followed through the changes the document reports: a loaded break stays while no
// change reaches it, and one a change makes is CR LF; where a change leaves as many breaks as
// it found, a break after a paragraph that reads as before in 1252 keeps its bytes.
class TUmbrueche {
public:
    explicit TUmbrueche(QTextDocument& dokument) : Dokument(dokument) {}

    void Geladen(std::string_view bytes) {
        Liste.clear();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes.substr(i, 2) == "\r\n")
                Liste.emplace_back(bytes.substr(i++, 2));
            else if (bytes[i] == '\r' || bytes[i] == '\n')
                Liste.emplace_back(bytes.substr(i, 1));
        }
        Vorher = Dokument.toRawText();
    }

    void Geaendert(int stelle, int entfernt) {
        const QString neu = Dokument.toRawText();
        // Qt's counts may reach past the final separator, which the raw text leaves off.
        entfernt = std::min<int>(entfernt, static_cast<int>(Vorher.size()) - stelle);
        const int hinzu = entfernt + static_cast<int>(neu.size() - Vorher.size());
        ASSERT_TRUE(stelle >= 0 && hinzu >= 0 && stelle + hinzu <= neu.size());
        ASSERT_EQ(QStringView(Vorher).left(stelle), QStringView(neu).left(stelle));
        ASSERT_EQ(QStringView(Vorher).mid(stelle + entfernt), QStringView(neu).mid(stelle + hinzu));
        const auto davor = static_cast<size_t>(QStringView(Vorher).left(stelle).count(Trenner));
        const auto alt =
            static_cast<size_t>(QStringView(Vorher).mid(stelle, entfernt).count(Trenner));
        const auto dazu = static_cast<size_t>(QStringView(neu).mid(stelle, hinzu).count(Trenner));
        std::vector<std::string> neue(dazu, "\r\n");
        if (alt == dazu && dazu > 0) {
            // The paragraphs before the breaks, from the one the change begins in.
            const auto anfang = stelle == 0 ? 0 : Vorher.lastIndexOf(Trenner, stelle - 1) + 1;
            const auto alte_absaetze = QStringView(Vorher).mid(anfang).split(Trenner);
            const auto neue_absaetze = QStringView(neu).mid(anfang).split(Trenner);
            for (size_t k = 0; k < dazu; ++k)
                if (Nach_1252(alte_absaetze[static_cast<qsizetype>(k)]) ==
                    Nach_1252(neue_absaetze[static_cast<qsizetype>(k)]))
                    neue[k] = Liste[davor + k];
        }
        const auto bei = Liste.begin() + static_cast<std::ptrdiff_t>(davor);
        Liste.erase(bei, bei + static_cast<std::ptrdiff_t>(alt));
        Liste.insert(Liste.begin() + static_cast<std::ptrdiff_t>(davor), neue.begin(), neue.end());
        Vorher = neu;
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
    QTextDocument& Dokument;
    QString Vorher;
    std::vector<std::string> Liste;
};

std::string Zusammen(const std::vector<std::string_view>& teile) {
    return std::accumulate(teile.begin(), teile.end(), std::string(),
                           [](std::string text, std::string_view teil) { return text += teil; });
}

// The verdict the tests give: a paragraph with a Z in it might hold a too-long line.
TUrteil Urteil_Fuer(const QTextBlock& block) {
    return block.text().contains(QLatin1Char('Z')) ? TUrteil::Vielleicht : TUrteil::Passt;
}

// A document laid out as the memo's, and its image, which follows every change the document
// reports (a document reports none before it has a layout).
class TPruefstand {
public:
    TPruefstand() {
        Dokument.setDocumentLayout(new QPlainTextDocumentLayout(&Dokument));
        QObject::connect(&Dokument, &QTextDocument::contentsChange,
                         [this](int stelle, int entfernt, int hinzu) {
                             if (Laedt)
                                 return;
                             Umbrueche.Geaendert(stelle, entfernt);
                             if (!Abbild.Nachfuehren(Dokument, stelle, hinzu))
                                 ADD_FAILURE() << "the image did not fit the change at " << stelle
                                               << " (-" << entfernt << " +" << hinzu << ")";
                         });
    }

    void Laden(const std::string& bytes) {
        QString zeichen = TAbbild_1252::Zeichen_Fuer(bytes);
        Laedt = true;
        Dokument.setPlainText(zeichen);
        Laedt = false;
        ASSERT_TRUE(Abbild.Uebernehmen(std::move(zeichen), Dokument));
        Umbrueche.Geladen(bytes);
    }

    // The bytes and the pieces against the model; each place of paragraph `jeder`-th; every
    // verdict.
    void Vergleichen(size_t jeder = 1) {
        const std::string erwartet = Umbrueche.Text();
        ASSERT_EQ(Abbild.Anzahl(), static_cast<size_t>(Dokument.blockCount()));
        ASSERT_EQ(Abbild.Text(), erwartet);
        ASSERT_EQ(Zusammen(Abbild.Teile()), erwartet);
        // An empty text has no pieces, and no place is looked for in it.
        for (size_t i = 0; i < Abbild.Anzahl() && !Abbild.Teile().empty(); i += jeder)
            Stellen_Pruefen(i);
        if (!Abbild.Teile().empty())
            Stellen_Pruefen(Abbild.Anzahl() - 1);
        Abbild.Ungeprueftes_Urteilen([this](size_t absatz) {
            return Urteil_Fuer(Dokument.findBlockByNumber(static_cast<int>(absatz)));
        });
        bool vielleicht = false;
        size_t i = 0;
        for (QTextBlock b = Dokument.begin(); b.isValid(); b = b.next(), ++i) {
            ASSERT_EQ(Abbild.Absatz(i).Urteil, Urteil_Fuer(b)) << "paragraph " << i;
            vielleicht = vielleicht || Urteil_Fuer(b) == TUrteil::Vielleicht;
        }
        EXPECT_EQ(Abbild.Vielleicht_Irgendwo(), vielleicht);
    }

    QTextDocument Dokument;
    TAbbild_1252 Abbild;
    TUmbrueche Umbrueche{Dokument};

private:
    // Paragraph `absatz`'s first, middle and end byte as a place in a piece, and back.
    void Stellen_Pruefen(size_t absatz) {
        const TAbbild_1252::TAbsatz& a = Abbild.Absatz(absatz);
        const std::vector<std::string_view>& teile = Abbild.Teile();
        for (const size_t versatz : {size_t{0}, a.Inhalt().size() / 2, a.Inhalt().size()}) {
            const auto [teil, byte] = Abbild.Stelle(absatz, versatz);
            ASSERT_LT(teil, teile.size()) << "paragraph " << absatz;
            ASSERT_TRUE(
                std::less_equal<const char*>()(teile[teil].data(), byte) &&
                std::less_equal<const char*>()(byte, teile[teil].data() + teile[teil].size()))
                << "paragraph " << absatz;
            if (a.Laenge == 0) {
                EXPECT_EQ(byte, teile.back().data() + teile.back().size());
                continue;
            }
            ASSERT_EQ(byte, a.Bytes + versatz) << "paragraph " << absatz;
            if (versatz < a.Laenge) {
                EXPECT_EQ(Abbild.Im_Absatz(teil, byte), std::pair(absatz, versatz))
                    << "paragraph " << absatz;
            }
        }
    }

    bool Laedt = false;
};

// Prose in paragraphs of up to 90 bytes with umlauts, ß, „ “, – and €, ended by CR LF, a lone
// CR, a lone LF, and now and then by two breaks.
std::string Mit_Umbruechen(size_t laenge, size_t absatz = 90) {
    static const char* const woerter[] = {"Die",     "Ablage",    "ist",      "\x84lila\x93,",
                                          "Flu\xDF", "W\xF6rter", "\xC4rger", "kostet",
                                          "80 \x80", "\x96 im",   "Tal.",     "Mit"};
    static const char* const umbrueche[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n"};
    std::string prosa;
    for (size_t i = 0; prosa.size() < laenge; ++i)
        prosa += std::string(woerter[i % std::size(woerter)]) + ' ';
    prosa.resize(laenge);
    std::string text;
    for (size_t i = 0; i < prosa.size(); i += absatz)
        text += prosa.substr(i, absatz) + umbrueche[i / absatz % std::size(umbrueche)];
    return text;
}

// Random edits through a cursor, as the memo's own paths make them.
class TBearbeiter {
public:
    TBearbeiter(TPruefstand& stand, unsigned saat) : Stand(stand), Zufall(saat) {}

    std::string Schritt() {
        // The text stays small, so that comparing all of it after every edit is quick.
        if (Stand.Dokument.characterCount() > 5000)
            return Entfernen();
        using TSchritt = std::string (TBearbeiter::*)();
        static const std::pair<int, TSchritt> schritte[] = {
            {6, &TBearbeiter::Einfuegen},          {4, &TBearbeiter::Enter},
            {3, &TBearbeiter::Entfernen},          {3, &TBearbeiter::Verbinden},
            {2, &TBearbeiter::Ersetzen},           {2, &TBearbeiter::Rueckgaengig},
            {1, &TBearbeiter::Wiederholen},        {1, &TBearbeiter::Format_Aendern},
            {1, &TBearbeiter::Absaetze_Einfuegen}, {1, &TBearbeiter::Neu_Laden},
            {1, &TBearbeiter::Urteile_Vergessen},
        };
        int wahl = Zahl(0, 34);
        for (const auto& [gewicht, schritt] : schritte) {
            if (wahl < gewicht)
                return (this->*schritt)();
            wahl -= gewicht;
        }
        return Einfuegen();
    }

private:
    int Zahl(int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(Zufall); }

    // The start and the end come up often: the edges are where ranges go wrong.
    int Stelle() {
        const int ende = Stand.Dokument.characterCount() - 1;
        const int wahl = Zahl(0, 5);
        return wahl == 0 ? 0 : wahl == 1 ? ende : Zahl(0, ende);
    }

    // Where the edit goes, which the next one typing on starts from.
    QTextCursor& Cursor(int anker, int stelle) {
        Letzter = QTextCursor(&Stand.Dokument);
        Letzter.setPosition(anker);
        Letzter.setPosition(stelle, QTextCursor::KeepAnchor);
        return Letzter;
    }

    // The cursor where the last change left it, at an end of a selection it still has.
    QTextCursor& Dort() {
        if (Letzter.isNull() || Letzter.document() != &Stand.Dokument)
            Letzter = QTextCursor(&Stand.Dokument);
        Letzter.clearSelection();
        return Letzter;
    }

    std::string Weitertippen() {
        static const QString zeichen[] = {QStringLiteral("e"), QStringLiteral("ß"),
                                          QStringLiteral(" "), QStringLiteral("€"),
                                          QStringLiteral("Z"), QStringLiteral("ü ")};
        QTextCursor& cursor = Dort();
        cursor.insertText(zeichen[Zahl(0, std::size(zeichen) - 1)]);
        return "type on at " + std::to_string(cursor.position());
    }

    std::string Zuruecktippen() {
        QTextCursor& cursor = Dort();
        cursor.deletePreviousChar();
        return "Backspace at " + std::to_string(cursor.position());
    }

    std::string Enter_Dort() {
        QTextCursor& cursor = Dort();
        cursor.insertBlock();
        return "Enter at " + std::to_string(cursor.position());
    }

    QTextCursor& Auswahl(int laenge, std::string& was) {
        const int anfang = Stelle();
        const int ende = std::min(anfang + Zahl(0, laenge), Stand.Dokument.characterCount() - 1);
        was += ' ' + std::to_string(anfang) + ".." + std::to_string(ende);
        return Zahl(0, 1) ? Cursor(anfang, ende) : Cursor(ende, anfang);
    }

    QString Stueck() {
        static const QString teile[] = {
            QStringLiteral("Wort "), QStringLiteral("Straße "),  QStringLiteral("\n"),
            QStringLiteral("\r\n"),  QStringLiteral("„Zitat“ "), QStringLiteral("80 € – "),
            QString(QChar(0x2028)),  QString(Trenner),           QString(QChar(0xA0)),
            QStringLiteral("łódź "), QStringLiteral("→"),        QStringLiteral("\U0001F600"),
            QStringLiteral("\t"),    QString(QChar(0x81)),       QStringLiteral("Ärger im Tal. "),
            QStringLiteral("\r")};
        QString text;
        for (int i = Zahl(1, 8); i > 0; --i)
            text += teile[Zahl(0, std::size(teile) - 1)];
        return text;
    }

    std::string Einfuegen() {
        std::string was = "insert";
        const int stelle = Stelle();
        QTextCursor& cursor = Zahl(0, 3) ? Cursor(stelle, stelle) : Auswahl(60, was);
        cursor.insertText(Stueck());
        return was;
    }

    // Enter at a paragraph's end, at its start or within it.
    std::string Enter() {
        const QTextBlock b = Absatz();
        const int wahl = Zahl(0, 2);
        const int stelle = wahl == 0   ? b.position() + b.length() - 1
                           : wahl == 1 ? b.position()
                                       : b.position() + Zahl(0, b.length() - 1);
        Cursor(stelle, stelle).insertBlock();
        return "Enter at " + std::to_string(stelle);
    }

    std::string Entfernen() {
        std::string was = "remove";
        Auswahl(400, was).removeSelectedText();
        return was;
    }

    // Backspace at a paragraph's start or Delete at its end.
    std::string Verbinden() {
        const QTextBlock b = Absatz();
        if (Zahl(0, 1)) {
            Cursor(b.position(), b.position()).deletePreviousChar();
            return "Backspace at paragraph " + std::to_string(b.blockNumber());
        }
        const int ende = b.position() + b.length() - 1;
        Cursor(ende, ende).deleteChar();
        return "Delete at the end of paragraph " + std::to_string(b.blockNumber());
    }

    std::string Ersetzen() {
        std::string was = "replace";
        QTextCursor& cursor = Auswahl(200, was);
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertText(Stueck());
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("neu"));
        cursor.endEditBlock();
        return was;
    }

    std::string Rueckgaengig() {
        Stand.Dokument.undo();
        return "undo";
    }

    std::string Wiederholen() {
        Stand.Dokument.redo();
        return "redo";
    }

    std::string Format_Aendern() {
        std::string was = "bold";
        QTextCharFormat fett;
        fett.setFontWeight(Zahl(0, 1) ? QFont::Bold : QFont::Normal);
        Auswahl(300, was).mergeCharFormat(fett);
        return was;
    }

    std::string Absaetze_Einfuegen() {
        const int stelle = Stelle();
        Cursor(stelle, stelle).insertText(TAbbild_1252::Zeichen_Fuer(Mit_Umbruechen(400, 40)));
        return "paragraphs at " + std::to_string(stelle);
    }

    std::string Neu_Laden() {
        // Now and then without a break: a text of one paragraph.
        Stand.Laden(Zahl(0, 3) ? "Anfang\n\r" + Mit_Umbruechen(Zahl(0, 2000)) + "Ende"
                               : std::string(static_cast<size_t>(Zahl(1, 300)), 'Z'));
        return "load";
    }

    std::string Urteile_Vergessen() {
        const bool nur_vielleicht = Zahl(0, 1);
        Stand.Abbild.Urteile_Vergessen(nur_vielleicht);
        return nur_vielleicht ? "forget Vielleicht" : "forget all verdicts";
    }

    QTextBlock Absatz() {
        return Stand.Dokument.findBlockByNumber(Zahl(0, Stand.Dokument.blockCount() - 1));
    }

    TPruefstand& Stand;
    std::mt19937 Zufall;
    QTextCursor Letzter;
};

class Abbild_1252 : public ::testing::Test {
protected:
    void SetUp() override { Anwendung_Sicherstellen(); }
};

TEST_F(Abbild_1252, EveryChangeLeavesTheBytesAFreshConversionGives) {
    int mit_einzelnen = 0;
    for (const unsigned saat : {5u, 23u, 61u}) {
        TPruefstand stand;
        stand.Laden("Anfang\r" + Mit_Umbruechen(1500) + "Ende");
        TBearbeiter bearbeiter(stand, saat);
        std::string vorher = "load";
        for (int schritt = 0; schritt < 1500; ++schritt) {
            const std::string was = bearbeiter.Schritt();
            SCOPED_TRACE("seed " + std::to_string(saat) + ", step " + std::to_string(schritt) +
                         ": " + was + " (after " + vorher + ")");
            stand.Vergleichen();
            if (::testing::Test::HasFailure())
                return;
            mit_einzelnen += stand.Umbrueche.Mit_Einzelnen();
            vorher = was;
        }
    }
    // Lone breaks were there to be kept through many changes.
    EXPECT_GT(mit_einzelnen, 1500);
}

TEST_F(Abbild_1252, LoadedBytesComeBackAsTheyWere) {
    std::string alle;
    for (int c = 0; c <= 0xFF; ++c)
        if (c != '\r' && c != '\n')
            alle += static_cast<char>(c);
    const struct {
        const char* Was;
        std::string Bytes;
    } faelle[] = {
        {"CR LF", "eins\r\nzwei"},
        {"lone CR and LF", "eins\rzwei\ndrei"},
        {"CR before CR LF, LF before CR", "a\r\r\nb\n\rc"},
        {"breaks first and last", "\n\r\na\r"},
        {"breaks only", "\r\n\r\n\n\r"},
        {"one paragraph", "nur \x84"
                          "ein\x93 Absatz \x80"},
        {"empty", ""},
        {"every byte", alle + "\r" + alle + "\r\n" + alle},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        TPruefstand stand;
        stand.Laden(fall.Bytes);
        EXPECT_EQ(stand.Abbild.Text(), fall.Bytes);
        stand.Vergleichen();
        // A change at either end leaves the breaks it did not reach as they came.
        QTextCursor(&stand.Dokument).insertText(QStringLiteral("vorn"));
        QTextCursor ende(&stand.Dokument);
        ende.movePosition(QTextCursor::End);
        ende.insertBlock();
        ende.insertText(QStringLiteral("hinten"));
        stand.Vergleichen();
    }
}

TEST_F(Abbild_1252, TypingWhereTheLastChangeWasKeepsTheParagraphsApart) {
    // Typing on rewrites a paragraph where its bytes were last made; an Enter in an empty
    // paragraph leaves two that each read as the old one, and typing in the second must not
    // reach the first.
    TPruefstand stand;
    stand.Laden("a\r\n\r\nb");
    QTextCursor cursor(&stand.Dokument);
    cursor.setPosition(2);
    const std::function<void(QTextCursor&)> schritte[] = {
        [](QTextCursor& c) { c.insertText(QStringLiteral("q")); },
        [](QTextCursor& c) { c.deletePreviousChar(); },
        [](QTextCursor& c) { c.insertBlock(); },
        [](QTextCursor& c) { c.insertText(QStringLiteral("x")); },
        [](QTextCursor& c) { c.insertText(QStringLiteral("ßy")); },
        [](QTextCursor& c) { c.insertBlock(); },
        [](QTextCursor& c) { c.insertBlock(); },
        [](QTextCursor& c) { c.deletePreviousChar(); },
        [](QTextCursor& c) { c.insertText(QStringLiteral("z")); },
    };
    for (size_t i = 0; i < std::size(schritte); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        schritte[i](cursor);
        stand.Vergleichen();
    }
    EXPECT_EQ(stand.Abbild.Text(), "a\r\n\r\nx\xDFy\r\nz\r\nb");
}

TEST_F(Abbild_1252, ManyParagraphsChangedGoIntoOnePieceAgainWithTheirBytes) {
    TPruefstand stand;
    stand.Laden(Mit_Umbruechen(200'000, 1000));
    std::vector<int> reihe(static_cast<size_t>(stand.Dokument.blockCount() - 1));
    std::iota(reihe.begin(), reihe.end(), 0);
    std::shuffle(reihe.begin(), reihe.end(), std::mt19937(7));
    // Each paragraph typed in once, in no order: the bytes each leaves behind pile up until the
    // text moves into one page, which hands it out as one piece.
    int in_einem_stueck = 0;
    for (size_t i = 0; i < reihe.size(); ++i) {
        const QTextBlock b = stand.Dokument.findBlockByNumber(reihe[i]);
        QTextCursor cursor(&stand.Dokument);
        cursor.setPosition(b.position() + b.length() / 2);
        cursor.insertText(QStringLiteral("ä"));
        SCOPED_TRACE("paragraph " + std::to_string(reihe[i]) + ", edit " + std::to_string(i));
        stand.Vergleichen(i % 20 == 0 ? 1 : 37);
        if (::testing::Test::HasFailure())
            return;
        in_einem_stueck += i > 0 && stand.Abbild.Teile().size() == 1;
    }
    EXPECT_GT(in_einem_stueck, 0);
}

TEST_F(Abbild_1252, CharactersOrAChangeThatDoNotFitLeaveTheImageEmpty) {
    QTextDocument dokument;
    dokument.setDocumentLayout(new QPlainTextDocumentLayout(&dokument));
    dokument.setPlainText(QStringLiteral("eins\nzwei"));
    TAbbild_1252 abbild;
    EXPECT_FALSE(abbild.Uebernehmen(TAbbild_1252::Zeichen_Fuer("eins"), dokument));
    EXPECT_EQ(abbild.Anzahl(), 0u);
    // Two paragraphs more than the image holds, reported as a change of none.
    dokument.setPlainText(QStringLiteral("a"));
    ASSERT_TRUE(abbild.Uebernehmen(TAbbild_1252::Zeichen_Fuer("a"), dokument));
    dokument.setPlainText(QStringLiteral("a\nb\nc"));
    EXPECT_FALSE(abbild.Nachfuehren(dokument, 0, 0));
    EXPECT_EQ(abbild.Anzahl(), 0u);
}

} // namespace
