#include "Memo.h"

#include "Zeichensatz.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

Q_LOGGING_CATEGORY(Memo_Meldungen, "qnb.memo")

namespace Plattform {
namespace {

constexpr QKeySequence::StandardKey Befehle[] = {QKeySequence::Cut, QKeySequence::Copy,
                                                 QKeySequence::Paste, QKeySequence::SelectAll};

bool Ist_Befehl(QKeyEvent* taste, QKeySequence::StandardKey& befehl) {
    for (const auto b : Befehle) {
        if (taste->matches(b)) {
            befehl = b;
            return true;
        }
    }
    return false;
}

bool Ist_Enter(const QKeyEvent* taste) {
    return (taste->key() == Qt::Key_Return || taste->key() == Qt::Key_Enter) &&
           (taste->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
}

// Shift+F10, the other key for the context menu, which X11 desktops leave to each program.
bool Ist_Menue_Taste(const QKeyEvent* taste) {
    return taste->key() == Qt::Key_F10 &&
           (taste->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

// White space at a line's end, controls, format characters such as the soft hyphen, and marks:
// characters that a line may hold without room for them.
bool Nimmt_Keinen_Platz(QChar z) {
    switch (z.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return z.isSpace();
    }
}

// The byte of every UTF-16 unit, '?' for those that 1252 cannot hold.
const std::array<char, 65536>& Bytes_1252() {
    static const std::array<char, 65536> tabelle = [] {
        std::array<char, 65536> t;
        t.fill('?');
        for (int c = 0; c < 256; ++c)
            t[Zeichen_Nach_Unicode(static_cast<unsigned char>(c))] = static_cast<char>(c);
        return t;
    }();
    return tabelle;
}

const std::array<char16_t, 256>& Unicode_Tabelle() {
    static const std::array<char16_t, 256> tabelle = [] {
        std::array<char16_t, 256> t;
        for (int c = 0; c < 256; ++c)
            t[c] = Zeichen_Nach_Unicode(static_cast<unsigned char>(c));
        return t;
    }();
    return tabelle;
}

// The text in 1252 at `ziel`, which has room for two bytes a character; a line or paragraph
// separator becomes CR LF. Returns the number of bytes.
size_t In_1252(const char16_t* quelle, size_t laenge, char* ziel) {
    const auto& bytes = Bytes_1252();
    size_t n = 0;
    size_t i = 0;
    while (i < laenge) {
        // Four characters at a time while they are ASCII other than LF: each is its own byte.
        if (i + 4 <= laenge) {
            uint64_t vier;
            std::memcpy(&vier, quelle + i, sizeof vier);
            const uint64_t lf = vier ^ 0x000A000A000A000AULL;
            const bool ascii = (vier & 0xFF80FF80FF80FF80ULL) == 0;
            const bool ohne_lf = ((lf - 0x0001000100010001ULL) & ~lf & 0x8000800080008000ULL) == 0;
            if (ascii && ohne_lf) {
                const auto vier_bytes =
                    static_cast<uint32_t>((vier & 0xFF) | ((vier >> 8) & 0xFF00) |
                                          ((vier >> 16) & 0xFF0000) | ((vier >> 24) & 0xFF000000));
                std::memcpy(ziel + n, &vier_bytes, sizeof vier_bytes);
                n += 4;
                i += 4;
                continue;
            }
        }
        const char16_t z = quelle[i++];
        if (z == u'\n' || z == QChar::ParagraphSeparator || z == QChar::LineSeparator) {
            ziel[n++] = '\r';
            ziel[n++] = '\n';
        } else {
            ziel[n++] = bytes[z];
        }
    }
    return n;
}

// The memo's text for the bytes, one character for each: Qt takes a CR LF, a lone CR and a lone
// LF each for one line break.
QString Fuer_Dokument(std::string_view bytes) {
    QString memo(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* ziel = reinterpret_cast<char16_t*>(memo.data());
    const auto& unicode = Unicode_Tabelle();
    for (size_t i = 0; i < bytes.size(); ++i)
        ziel[i] = unicode[static_cast<unsigned char>(bytes[i])];
    return memo;
}

constexpr std::string_view Cr_Lf = "\r\n";

// Each paragraph, laid out at the memo's width, with its layout, its number of displayed lines
// and the number (from 1) of its first one; a paragraph not laid out, or empty, counts as one
// line. Stops where `tun` returns true.
template <typename TTun> void Zeilen_Durchgehen(QTextDocument* dokument, TTun&& tun) {
    auto* anordnung = qobject_cast<QPlainTextDocumentLayout*>(dokument->documentLayout());
    long erste = 1;
    for (QTextBlock b = dokument->begin(); b.isValid(); b = b.next()) {
        if (anordnung)
            anordnung->ensureBlockLayout(b);
        const QTextLayout* layout = b.layout();
        const int zeilen = layout ? layout->lineCount() : 0;
        if (tun(b, layout, zeilen, erste))
            return;
        erste += std::max(zeilen, 1);
    }
}

// New bytes go into pages of this size, or one of their own when larger.
constexpr size_t Seitengroesse = 64 * 1024;

} // namespace

QString Fuer_Memo(const QString& text) {
    QString ergebnis;
    ergebnis.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar z = text[i];
        if (z == QChar::LineSeparator || z == QChar::ParagraphSeparator)
            ergebnis += QLatin1Char('\n');
        else if (Zeichen_Nach_1252(z.unicode()) >= 0)
            ergebnis += z;
        else {
            if (z.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            ergebnis += QLatin1Char('?');
        }
    }
    return ergebnis;
}

TMemo::TMemo(QWidget* eltern) : QPlainTextEdit(eltern) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    Abbild_Sicherstellen();
}

TMemo::~TMemo() {
    // The document outlives the memo's members: the widget deletes its children only later.
    disconnect(Verbindung);
}

// --- The text in 1252 ---------------------------------------------------------------------

std::string TMemo::Text_1252() const {
    if (!Abbild_Stimmt()) {
        // The raw text keeps non-breaking spaces, which toPlainText() would turn into spaces.
        const QString roh = document()->toRawText();
        std::string text(2 * static_cast<size_t>(roh.size()), '\0');
        text.resize(In_1252(reinterpret_cast<const char16_t*>(roh.utf16()),
                            static_cast<size_t>(roh.size()), text.data()));
        return text;
    }
    std::string text;
    text.reserve(Lebend);
    for (const TAbsatz& a : Absaetze)
        if (a.Laenge > 0)
            text.append(a.Bytes, a.Laenge);
    return text;
}

bool TMemo::Abbild_Stimmt() const {
    return Verfolgt.data() == document() &&
           Absaetze.size() == static_cast<size_t>(document()->blockCount());
}

bool TMemo::Dokument_Verfolgen() {
    if (Verfolgt.data() == document())
        return false;
    disconnect(Verbindung);
    Verfolgt = document();
    Verbindung =
        connect(Verfolgt.data(), &QTextDocument::contentsChange, this, &TMemo::Inhalt_Geaendert);
    return true;
}

void TMemo::Abbild_Sicherstellen() {
    if (Dokument_Verfolgen())
        Abbild_Neu();
    else if (!Abbild_Stimmt())
        Abbild_Neu("es hat weniger oder mehr Absätze als das Dokument");
}

void TMemo::Abbild_Neu(const char* warum) {
    // Never meant to happen: it says that a change went by unseen or that Qt reported one
    // otherwise than the update expects.
    if (warum)
        qCWarning(Memo_Meldungen, "QNB: Abbild des Memotexts neu aufgebaut, %s", warum);
    Absaetze.clear();
    Seiten.clear();
    Seite_Belegt = Seiten_Bytes = Lebend = 0;
    Absaetze_Erneuern(0, document()->blockCount() - 1, 0);
}

void TMemo::Inhalt_Geaendert(int stelle, int /*entfernt*/, int hinzu) {
    QTextDocument* dokument = document();
    if (Beim_Setzen || dokument != Verfolgt.data())
        return;
    // Paragraphs wholly before the change or wholly after what it added are as they were, only
    // renumbered after it; the counts Qt reports may cover more than changed, and the range
    // may reach past the final paragraph separator.
    QTextBlock letzter = dokument->findBlock(stelle + hinzu);
    if (!letzter.isValid())
        letzter = dokument->lastBlock();
    const QTextBlock erster = dokument->findBlock(stelle);
    const int bis = letzter.blockNumber();
    const int von = erster.isValid() ? erster.blockNumber() : bis;
    const long long alt = static_cast<long long>(bis) - von + 1 -
                          (dokument->blockCount() - static_cast<long long>(Absaetze.size()));
    if (von > bis || alt < 1 || von + alt > static_cast<long long>(Absaetze.size())) {
        Abbild_Neu("die gemeldete Änderung passt nicht zu seinen Absätzen");
        return;
    }
    Absaetze_Erneuern(von, bis, static_cast<size_t>(alt));
}

void TMemo::Absaetze_Erneuern(int von, int bis, size_t alt) {
    Teile_Gueltig = false;
    QTextDocument* dokument = document();
    QTextBlock b = dokument->findBlockByNumber(von);
    const QTextBlock e = dokument->findBlockByNumber(bis);
    const int anfang = b.position();
    const int ende = e.position() + e.length() - 1;
    // One copy of the paragraphs' text, paragraph separators between them.
    QString roh;
    if (ende > anfang) {
        QTextCursor auswahl(dokument);
        auswahl.setPosition(anfang);
        auswahl.setPosition(ende, QTextCursor::KeepAnchor);
        roh = auswahl.selectedText();
    }
    // The breaks: the one after the last paragraph lies behind the change and stays as it came;
    // a break the change made is CR LF. Where the change left as many paragraphs as it found,
    // as a format change, an undo over several of them or a selection typed over, each
    // paragraph that reads as before keeps its break. Breaks that a change reported wider than
    // it was swept along otherwise become CR LF: telling them from new ones would take the old
    // text, which the image holds only in 1252.
    char nach_letztem[2];
    std::string_view umbruch_danach = Cr_Lf;
    if (alt > 0) {
        const std::string_view bytes = Absaetze[von + alt - 1].Umbruch_Bytes();
        std::copy(bytes.begin(), bytes.end(), nach_letztem);
        umbruch_danach = {nach_letztem, bytes.size()};
    }
    const auto erster = Absaetze.begin() + von;
    for (auto a = erster; a != erster + static_cast<std::ptrdiff_t>(alt); ++a)
        Lebend -= a->Laenge;
    const auto anzahl = static_cast<size_t>(bis - von + 1);
    const bool paarweise = anzahl == alt;
    if (anzahl > alt)
        Absaetze.insert(erster + static_cast<std::ptrdiff_t>(alt), anzahl - alt, TAbsatz{});
    else
        Absaetze.erase(erster + static_cast<std::ptrdiff_t>(anzahl),
                       erster + static_cast<std::ptrdiff_t>(alt));
    const auto letzter = static_cast<size_t>(dokument->blockCount() - 1);
    for (auto i = static_cast<size_t>(von);; ++i, b = b.next()) {
        const QStringView text = QStringView(roh).mid(b.position() - anfang, b.length() - 1);
        // The old entry's bytes stay in their page until Verdichten.
        const TAbsatz vorher = Absaetze[i];
        if (i == letzter)
            Absaetze[i] = Absatz_Ablegen(text, {});
        else if (i == static_cast<size_t>(bis))
            Absaetze[i] = Absatz_Ablegen(text, umbruch_danach.empty() ? Cr_Lf : umbruch_danach);
        else
            Absaetze[i] = Absatz_Ablegen(text, Cr_Lf, paarweise ? &vorher : nullptr);
        if (i == static_cast<size_t>(bis))
            break;
    }
    Verdichten();
}

TMemo::TAbsatz TMemo::Absatz_Ablegen(QStringView text, std::string_view umbruch,
                                     const TAbsatz* vorher) {
    if (text.isEmpty() && umbruch.empty())
        return {nullptr, 0, TUrteil::Unbekannt, 0};
    char* ziel = Platz(2 * static_cast<size_t>(text.size()) + 2);
    size_t n = In_1252(reinterpret_cast<const char16_t*>(text.utf16()),
                       static_cast<size_t>(text.size()), ziel);
    if (vorher && vorher->Umbruch > 0 && vorher->Inhalt() == std::string_view(ziel, n))
        umbruch = vorher->Umbruch_Bytes();
    std::copy(umbruch.begin(), umbruch.end(), ziel + n);
    n += umbruch.size();
    Seite_Belegt += n;
    Lebend += n;
    return {ziel, static_cast<uint32_t>(n), TUrteil::Unbekannt,
            static_cast<uint8_t>(umbruch.size())};
}

char* TMemo::Platz(size_t laenge) {
    if (Seiten.empty() || Seiten.back().size() - Seite_Belegt < laenge) {
        const size_t groesse = std::max(laenge, Seitengroesse);
        Seiten.emplace_back(groesse, '\0');
        Seite_Belegt = 0;
        Seiten_Bytes += groesse;
    }
    return Seiten.back().data() + Seite_Belegt;
}

void TMemo::Verdichten() {
    // Bytes of paragraphs since changed stay in their page; once the pages hold more of those
    // than of the text, the text moves into one page of its own.
    if (Seiten_Bytes <= 2 * Lebend + Seitengroesse)
        return;
    std::deque<std::string> neu;
    neu.emplace_back(Lebend, '\0');
    char* ziel = neu.back().data();
    for (TAbsatz& a : Absaetze) {
        if (a.Laenge > 0)
            std::memcpy(ziel, a.Bytes, a.Laenge);
        a.Bytes = ziel;
        ziel += a.Laenge;
    }
    // Swapped, not moved: a short page lives inside its string, which must stay where it is.
    Seiten.swap(neu);
    Seite_Belegt = Seiten_Bytes = Lebend;
    Teile_Gueltig = false;
}

void TMemo::Text_1252_Setzen(std::string_view text) {
    Bild_Setzen(std::string(text));
}

void TMemo::Text_1252_Setzen(std::string&& text) {
    Bild_Setzen(std::move(text));
}

void TMemo::Bild_Setzen(std::string bild) {
    // The old image goes first, so that a load holds no more than the text in 1252, the text
    // for the memo and the document's own.
    std::vector<TAbsatz>().swap(Absaetze);
    std::vector<std::string_view>().swap(Teile);
    std::vector<size_t>().swap(Teile_Ab);
    Seiten.clear();
    Seite_Belegt = Seiten_Bytes = Lebend = 0;
    Teile_Gueltig = false;
    {
        const QString memo = Fuer_Dokument(bild);
        Dokument_Verfolgen();
        Beim_Setzen = true;
        struct TEnde {
            bool& Wert;
            ~TEnde() { Wert = false; }
        } ende{Beim_Setzen};
        setPlainText(memo);
    }
    Seiten.push_back(std::move(bild));
    const std::string& seite = Seiten.back();
    Seite_Belegt = Seiten_Bytes = Lebend = seite.size();
    Absaetze.reserve(static_cast<size_t>(document()->blockCount()));
    // An entry for each paragraph with its own break, cut where Qt cut the document.
    const char* anfang = seite.data();
    const char* const ende = anfang + seite.size();
    const auto naechstes = [ende](const char* ab, char zeichen) {
        const auto* z = static_cast<const char*>(std::memchr(ab, zeichen, ende - ab));
        return z ? z : ende;
    };
    const char* cr = naechstes(anfang, '\r');
    const char* lf = naechstes(anfang, '\n');
    for (;;) {
        const char* umbruch = std::min(cr, lf);
        if (umbruch == ende) {
            Absaetze.push_back(
                {anfang, static_cast<uint32_t>(ende - anfang), TUrteil::Unbekannt, 0});
            break;
        }
        const uint8_t laenge = umbruch == cr && lf == cr + 1 && lf != ende ? 2 : 1;
        const char* bis = umbruch + laenge;
        Absaetze.push_back(
            {anfang, static_cast<uint32_t>(bis - anfang), TUrteil::Unbekannt, laenge});
        anfang = bis;
        if (cr < anfang)
            cr = naechstes(anfang, '\r');
        if (lf < anfang)
            lf = naechstes(anfang, '\n');
    }
    if (!Abbild_Stimmt()) {
        Abbild_Neu("der geladene Text ergab andere Absätze als seine Zeilenumbrüche");
        return;
    }
    const int hoechstens = Grenze_Voraus >= 0 ? Grenze_Voraus : Urteile_Fuer.Hoechstens;
    if (hoechstens < 0)
        return;
    // The document holds exactly the characters of the bytes, each paragraph's bytes up to
    // its break: a width for each of the 256 bytes judges them all without their text.
    Schluessel_Setzen(Schluessel_Fuer(hoechstens));
    const QFontMetricsF masse(document()->defaultFont());
    qint32 breiten[256];
    for (int c = 0; c < 256; ++c)
        breiten[c] = Breite(Zeichen_Nach_Unicode(static_cast<unsigned char>(c)), masse);
    for (size_t i = 0; i < Absaetze.size(); ++i) {
        TAbsatz& a = Absaetze[i];
        const auto* bytes = reinterpret_cast<const unsigned char*>(a.Bytes);
        const qsizetype inhalt = a.Laenge - a.Umbruch;
        a.Urteil = inhalt > hoechstens &&
                           Kann_Zu_Lange_Zeile_Haben(inhalt, hoechstens,
                                                     [&](qsizetype k) { return breiten[bytes[k]]; })
                       ? TUrteil::Vielleicht
                       : TUrteil::Passt;
    }
}

const std::vector<std::string_view>& TMemo::Teile_Bauen() {
    if (Teile_Gueltig)
        return Teile;
    // Paragraphs whose bytes follow each other in their page make one piece.
    Teile.clear();
    Teile_Ab.clear();
    for (size_t i = 0; i < Absaetze.size(); ++i) {
        const TAbsatz& a = Absaetze[i];
        if (a.Laenge == 0)
            continue;
        if (!Teile.empty() && Teile.back().data() + Teile.back().size() == a.Bytes) {
            Teile.back() = std::string_view(Teile.back().data(), Teile.back().size() + a.Laenge);
        } else {
            Teile.emplace_back(a.Bytes, a.Laenge);
            Teile_Ab.push_back(i);
        }
    }
    Teile_Gueltig = true;
    return Teile;
}

const std::vector<std::string_view>* TMemo::Teile_1252_Wenn_Zeilen_Passen(int hoechstens,
                                                                          long& zeile) {
    zeile = Erste_Zu_Lange_Zeile(hoechstens);
    if (zeile != 0)
        return nullptr;
    return &Teile_Bauen();
}

// --- The line check -----------------------------------------------------------------------

void TMemo::Zeilen_Grenze_Setzen(int hoechstens) {
    Grenze_Voraus = hoechstens;
}

TMemo::TSchluessel TMemo::Schluessel_Fuer(int hoechstens) const {
    // No displayed line is wider than the memo: its layout follows the viewport's width.
    return {document()->defaultFont().key(),
            static_cast<qint64>(std::max(viewport()->width(), width())) * 64, hoechstens};
}

void TMemo::Schluessel_Setzen(const TSchluessel& schluessel) {
    if (schluessel == Urteile_Fuer)
        return;
    // A paragraph that cannot hold a too-long line cannot in a narrower memo either: a load
    // into the hidden window, whose viewport is not laid out yet, judges at more than its width.
    const bool schmaler = schluessel.Schrift == Urteile_Fuer.Schrift &&
                          schluessel.Hoechstens == Urteile_Fuer.Hoechstens &&
                          schluessel.Platz < Urteile_Fuer.Platz;
    for (TAbsatz& a : Absaetze)
        if (!schmaler || a.Urteil == TUrteil::Vielleicht)
            a.Urteil = TUrteil::Unbekannt;
    if (schluessel.Schrift != Breiten_Fuer) {
        Breiten.clear();
        Breiten_Fuer = schluessel.Schrift;
    }
    Urteile_Fuer = schluessel;
}

qint32 TMemo::Breite(char16_t zeichen, const QFontMetricsF& masse) const {
    if (Breiten.empty())
        Breiten.assign(65536, -1);
    qint32& b = Breiten[zeichen];
    if (b < 0)
        b = Nimmt_Keinen_Platz(QChar(zeichen))
                ? 0
                : static_cast<qint32>(std::floor(masse.horizontalAdvance(QChar(zeichen)) * 64));
    return b;
}

template <typename TBreite>
bool TMemo::Kann_Zu_Lange_Zeile_Haben(qsizetype laenge, int hoechstens, TBreite&& breite) const {
    // A displayed line of more than hoechstens characters begins with hoechstens + 1 characters
    // whose printing part fits into the line; white space at the end of a line takes no room.
    // So a paragraph in which every such run, white space counted as nothing, is wider than the
    // memo by a margin for kerning cannot hold one, and needs no layout to show it. Widths are
    // counted in 1/64 pixel, rounded down.
    const qsizetype lauf = hoechstens + 1;
    if (laenge < lauf)
        return false;
    // summe * 3 <= platz * 4, with integers only
    const qint64 grenze = Urteile_Fuer.Platz * 4 / 3;
    qint64 summe = 0;
    for (qsizetype i = 0; i < lauf; ++i)
        summe += breite(i);
    for (qsizetype i = lauf; summe > grenze; ++i) {
        if (i == laenge)
            return false;
        summe += breite(i) - breite(i - lauf);
    }
    return true;
}

TMemo::TUrteil TMemo::Urteilen(size_t absatz, int hoechstens, std::optional<QFontMetricsF>& masse) {
    // A paragraph's bytes are at least as many as its characters.
    const size_t inhalt = Absaetze[absatz].Laenge - Absaetze[absatz].Umbruch;
    if (inhalt <= static_cast<size_t>(hoechstens))
        return TUrteil::Passt;
    const QTextBlock b = document()->findBlockByNumber(static_cast<int>(absatz));
    if (b.length() - 1 <= hoechstens)
        return TUrteil::Passt;
    const QString text = b.text();
    const auto* zeichen = reinterpret_cast<const char16_t*>(text.utf16());
    if (!masse)
        masse.emplace(document()->defaultFont());
    // The table stays in place while the run measures into it.
    if (Breiten.empty())
        Breiten.assign(65536, -1);
    const qint32* breiten = Breiten.data();
    return Kann_Zu_Lange_Zeile_Haben(text.size(), hoechstens,
                                     [&](qsizetype i) {
                                         const qint32 b = breiten[zeichen[i]];
                                         return b >= 0 ? b : Breite(zeichen[i], *masse);
                                     })
               ? TUrteil::Vielleicht
               : TUrteil::Passt;
}

long TMemo::Erste_Zu_Lange_Zeile(int hoechstens) {
    Abbild_Sicherstellen();
    Schluessel_Setzen(Schluessel_Fuer(hoechstens));
    // Each paragraph judged once for the same font, width and limit; one that changed is
    // judged afresh.
    bool vielleicht = false;
    std::optional<QFontMetricsF> masse;
    for (size_t i = 0; i < Absaetze.size() && !vielleicht; ++i) {
        TAbsatz& a = Absaetze[i];
        if (a.Urteil == TUrteil::Unbekannt)
            a.Urteil = Urteilen(i, hoechstens, masse);
        vielleicht = a.Urteil == TUrteil::Vielleicht;
    }
    if (!vielleicht)
        return 0;
    // Only paragraphs laid out at the memo's width know their displayed lines; those before
    // the first too-long one are laid out only to count them.
    long gefunden = 0;
    Zeilen_Durchgehen(document(),
                      [&](const QTextBlock& b, const QTextLayout* layout, int zeilen, long erste) {
                          if (b.length() - 1 <= hoechstens)
                              return false;
                          for (int i = 0; i < zeilen; ++i) {
                              if (layout->lineAt(i).textLength() > hoechstens) {
                                  gefunden = erste + i;
                                  return true;
                              }
                          }
                          return false;
                      });
    return gefunden;
}

void TMemo::Zeile_Markieren(long zeile) {
    Zeilen_Durchgehen(
        document(), [&](const QTextBlock& b, const QTextLayout* layout, int zeilen, long erste) {
            if (zeile < erste)
                return true;
            if (zeile >= erste + std::max(zeilen, 1))
                return false;
            int anfang = 0;
            int laenge = 0;
            if (zeilen > 0) {
                const QTextLine linie = layout->lineAt(static_cast<int>(zeile - erste));
                anfang = linie.textStart();
                laenge = linie.textLength();
            }
            // The cursor at the line's start: its end is also where the next line begins, and the
            // cursor there would show, and scroll to, that one.
            QTextCursor auswahl(document());
            auswahl.setPosition(b.position() + anfang + laenge);
            auswahl.setPosition(b.position() + anfang, QTextCursor::KeepAnchor);
            // Selected once the key that asked for the check is done: an Enter that saves still
            // makes its line break, which over the selection would replace the line. The cursor
            // follows that edit to where the line then stands.
            QTimer::singleShot(0, this, [this, auswahl] { Auswahl_Zeigen(auswahl); });
            return true;
        });
}

void TMemo::Auswahl_Zeigen(const QTextCursor& auswahl) {
    setTextCursor(auswahl);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
    // The line's whole width: a cursor without selection names its line, and Qt then fills
    // the line to the memo's right edge, spaces or not.
    QTextEdit::ExtraSelection breit;
    breit.cursor = auswahl;
    breit.cursor.clearSelection();
    breit.format.setProperty(QTextFormat::FullWidthSelection, true);
    breit.format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
    breit.format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
    setExtraSelections({breit});
    Markierung = textCursor();
    for (QMetaObject::Connection& v : Markierung_Verbindungen)
        disconnect(v);
    Markierung_Verbindungen[0] =
        connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TMemo::Markierung_Pruefen);
    Markierung_Verbindungen[1] =
        connect(this, &QPlainTextEdit::selectionChanged, this, &TMemo::Markierung_Pruefen);
}

void TMemo::Markierung_Pruefen() {
    // QTextCursor's == looks at the position alone.
    const QTextCursor jetzt = textCursor();
    if (jetzt.position() == Markierung.position() && jetzt.anchor() == Markierung.anchor())
        return;
    // Connected only while the line is marked, so that no other key pays for it.
    for (QMetaObject::Connection& v : Markierung_Verbindungen)
        disconnect(v);
    Markierung = QTextCursor();
    setExtraSelections({});
}

// --- Search -------------------------------------------------------------------------------

std::optional<int> TMemo::Text_Suchen(const TSuchmuster& muster, int von, int bis,
                                      bool rueckwaerts) {
    if (muster.Bytes().find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    Abbild_Sicherstellen();
    QTextDocument* dokument = document();
    const int zeichen = dokument->characterCount() - 1;
    von = std::clamp(von, 0, zeichen);
    bis = std::clamp(bis, von, zeichen);
    if (muster.Laenge() == 0 || static_cast<size_t>(bis - von) < muster.Laenge())
        return std::nullopt;
    // The pieces are the text's bytes in runs that lie one after the other in memory, each
    // searched in one pass; kept until the text changes, so that F3 after F3 finds them ready.
    // A match, holding no line break, never reaches from one paragraph into the next.
    const std::vector<std::string_view>& teile = Teile_Bauen();
    // A document position as a piece and a byte in it: each character of a paragraph is one
    // byte of its image. Only the last paragraph can be empty, and then it ends the last piece.
    const auto stelle = [&](int position) {
        const QTextBlock b = dokument->findBlock(position);
        const auto absatz = static_cast<size_t>(b.blockNumber());
        const size_t teil = static_cast<size_t>(
            std::upper_bound(Teile_Ab.begin(), Teile_Ab.end(), absatz) - Teile_Ab.begin() - 1);
        const TAbsatz& a = Absaetze[absatz];
        const char* byte =
            a.Laenge == 0
                ? teile[teil].data() + teile[teil].size()
                : a.Bytes + std::min<uint32_t>(static_cast<uint32_t>(position - b.position()),
                                               a.Laenge - a.Umbruch);
        return std::pair(teil, byte);
    };
    const auto [erstes, ab] = stelle(von);
    const auto [letztes, vor] = stelle(bis);
    const auto stueck = [&](size_t teil) {
        const char* anfang = teil == erstes ? ab : teile[teil].data();
        const char* ende = teil == letztes ? vor : teile[teil].data() + teile[teil].size();
        return std::string_view(anfang, static_cast<size_t>(ende - anfang));
    };
    // The document position of the byte at `treffer` in the piece, whose paragraphs lie in
    // the order of their bytes (an empty last one anywhere, so it is left out).
    const auto position = [&](size_t teil, const char* treffer) {
        const auto anfang = Absaetze.begin() + static_cast<ptrdiff_t>(Teile_Ab[teil]);
        const auto ende = teil + 1 < Teile_Ab.size()
                              ? Absaetze.begin() + static_cast<ptrdiff_t>(Teile_Ab[teil + 1])
                              : Absaetze.end() - (Absaetze.back().Laenge == 0 ? 1 : 0);
        const auto absatz = std::upper_bound(anfang, ende, treffer,
                                             [](const char* z, const TAbsatz& a) {
                                                 return std::less<const char*>()(z, a.Bytes);
                                             }) -
                            1;
        return dokument->findBlockByNumber(static_cast<int>(absatz - Absaetze.begin())).position() +
               static_cast<int>(treffer - absatz->Bytes);
    };
    for (size_t i = 0; i <= letztes - erstes; ++i) {
        const size_t teil = rueckwaerts ? letztes - i : erstes + i;
        const std::string_view text = stueck(teil);
        const size_t p =
            rueckwaerts ? muster.Rueckwaerts_Suchen(text) : muster.Vorwaerts_Suchen(text);
        if (p != TSuchmuster::npos)
            return position(teil, text.data() + p);
    }
    return std::nullopt;
}

bool TMemo::event(QEvent* ereignis) {
    // The four edit shortcuts belong to the window's edit menu, not to the memo's own handling.
    if (ereignis->type() == QEvent::ShortcutOverride) {
        QKeySequence::StandardKey befehl;
        if (Ist_Befehl(static_cast<QKeyEvent*>(ereignis), befehl)) {
            ereignis->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(ereignis);
}

void TMemo::keyPressEvent(QKeyEvent* ereignis) {
    QKeySequence::StandardKey befehl;
    if (Ist_Befehl(ereignis, befehl)) {
        emit Kurzbefehl(befehl);
        ereignis->accept();
        return;
    }
    if (Ist_Menue_Taste(ereignis)) {
        // Where Qt puts a keyboard's context menu, as the Menu key brings it through the window.
        const QPoint punkt = inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menue(QContextMenuEvent::Keyboard, punkt, mapToGlobal(punkt),
                                ereignis->modifiers());
        QCoreApplication::sendEvent(this, &menue);
        ereignis->accept();
        return;
    }
    if (Ist_Enter(ereignis)) {
        emit Zeichen_Getippt(QLatin1Char('\r'));
        QKeyEvent zeilenumbruch(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                QStringLiteral("\r"));
        QPlainTextEdit::keyPressEvent(&zeilenumbruch);
        ereignis->accept();
        return;
    }
    const QString text = ereignis->text();
    const bool druckbar = !text.isEmpty() && (text[0].isPrint() || text[0].isSurrogate());
    if (druckbar)
        emit Zeichen_Getippt(text[0]);
    if (druckbar && !Text_In_1252(text)) {
        insertPlainText(Fuer_Memo(text));
        ereignis->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(ereignis);
}

void TMemo::inputMethodEvent(QInputMethodEvent* ereignis) {
    if (Text_In_1252(ereignis->commitString())) {
        QPlainTextEdit::inputMethodEvent(ereignis);
        return;
    }
    QInputMethodEvent ersatz(ereignis->preeditString(), ereignis->attributes());
    ersatz.setCommitString(Fuer_Memo(ereignis->commitString()), ereignis->replacementStart(),
                           ereignis->replacementLength());
    QPlainTextEdit::inputMethodEvent(&ersatz);
}

void TMemo::insertFromMimeData(const QMimeData* quelle) {
    if (quelle && quelle->hasText())
        insertPlainText(Fuer_Memo(quelle->text()));
}

} // namespace Plattform
