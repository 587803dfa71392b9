#include "Abbild_1252.h"

#include "Zeichensatz.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace Plattform {
namespace {

constexpr std::string_view Cr_Lf = "\r\n";

// New bytes go into pages of this size, or one of their own when larger.
constexpr size_t Seitengroesse = 64 * 1024;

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

// Four UTF-16 units, when all are ASCII, as their four bytes.
bool Vier_Ascii(const char16_t* quelle, uint32_t& bytes) {
    uint64_t vier;
    std::memcpy(&vier, quelle, sizeof vier);
    if ((vier & 0xFF80FF80FF80FF80ULL) != 0)
        return false;
    bytes = static_cast<uint32_t>((vier & 0xFF) | ((vier >> 8) & 0xFF00) |
                                  ((vier >> 16) & 0xFF0000) | ((vier >> 24) & 0xFF000000));
    return true;
}

// Four ASCII units without an LF among them.
bool Vier_Ohne_Lf(const char16_t* quelle, uint32_t& bytes) {
    uint64_t vier;
    std::memcpy(&vier, quelle, sizeof vier);
    const uint64_t lf = vier ^ 0x000A000A000A000AULL;
    return ((lf - 0x0001000100010001ULL) & ~lf & 0x8000800080008000ULL) == 0 &&
           Vier_Ascii(quelle, bytes);
}

// The characters in 1252 at `ziel`: four at a time where `vier_schnell` converts them at once,
// CR LF for each that `umbruch` names, one byte for any other. Returns the number of bytes.
template <typename TVier, typename TUmbruch>
size_t Umsetzen(const char16_t* quelle, size_t laenge, char* ziel, TVier vier_schnell,
                TUmbruch umbruch) {
    const auto& bytes = Bytes_1252();
    size_t n = 0;
    size_t i = 0;
    while (i < laenge) {
        uint32_t vier;
        if (i + 4 <= laenge && vier_schnell(quelle + i, vier)) {
            std::memcpy(ziel + n, &vier, sizeof vier);
            n += 4;
            i += 4;
            continue;
        }
        const char16_t z = quelle[i++];
        if (umbruch(z)) {
            ziel[n++] = '\r';
            ziel[n++] = '\n';
        } else {
            ziel[n++] = bytes[z];
        }
    }
    return n;
}

// The text in 1252 at `ziel`, which has room for two bytes a character; a line or paragraph
// separator becomes CR LF. Returns the number of bytes.
size_t In_1252(const char16_t* quelle, size_t laenge, char* ziel) {
    // Each a lambda, so that the loop is made for it and calls nothing.
    const auto vier = [](const char16_t* q, uint32_t& b) { return Vier_Ohne_Lf(q, b); };
    return Umsetzen(quelle, laenge, ziel, vier, [](char16_t z) {
        return z == u'\n' || z == QChar::ParagraphSeparator || z == QChar::LineSeparator;
    });
}

// The bytes in 1252 of characters as the memo loads them, at `ziel`, which may be the
// characters' own memory: one byte for each, two (CR LF) for a paragraph separator. Every unit
// is read before a byte goes where it was, and bytes never reach a unit not yet read: there
// are at most two for each. Returns the number of bytes.
size_t Schmal_Schreiben(const char16_t* zeichen, size_t laenge, char* ziel) {
    const auto vier = [](const char16_t* q, uint32_t& b) { return Vier_Ascii(q, b); };
    return Umsetzen(zeichen, laenge, ziel, vier,
                    [](char16_t z) { return z == QChar::ParagraphSeparator; });
}

} // namespace

std::string Roh_Nach_1252(QStringView roh) {
    std::string text(2 * static_cast<size_t>(roh.size()), '\0');
    text.resize(In_1252(reinterpret_cast<const char16_t*>(roh.utf16()),
                        static_cast<size_t>(roh.size()), text.data()));
    return text;
}

QString TAbbild_1252::Zeichen_Fuer(std::string_view bytes) {
    QString memo(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* ziel = reinterpret_cast<char16_t*>(memo.data());
    const auto& unicode = Unicode_Tabelle();
    size_t n = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ziel[n++] = QChar::ParagraphSeparator;
            ++i;
        } else {
            ziel[n++] = unicode[static_cast<unsigned char>(bytes[i])];
        }
    }
    memo.truncate(static_cast<qsizetype>(n));
    return memo;
}

// --- Building and following the document ----------------------------------------------------

void TAbbild_1252::Leeren() {
    Absaetze.Leeren();
    std::vector<std::unique_ptr<char[]>>().swap(Seiten);
    Geladen = QString();
    Seite_Groesse = Seite_Belegt = Seiten_Bytes = Lebend = 0;
    std::vector<std::string_view>().swap(Teile_Liste);
    std::vector<size_t>().swap(Teile_Ab);
    Teile_Gueltig = false;
    Ungeprueft_Ab = Ungeprueft_Bis = Vielleicht = 0;
}

void TAbbild_1252::Aufbauen(const QTextDocument& dokument) {
    Leeren();
    for (QTextBlock b = dokument.begin(); b.isValid(); b = b.next())
        Absaetze.Anhaengen(Ablegen(b.text(), b.next().isValid() ? Cr_Lf : std::string_view()));
    Absaetze.Luft_Lassen();
    Ungeprueft_Bis = Absaetze.Anzahl();
}

bool TAbbild_1252::Uebernehmen(QString&& zeichen, const QTextDocument& dokument) {
    Leeren();
    const auto anzahl = static_cast<size_t>(zeichen.size());
    const char* anfang = nullptr;
    size_t laenge = 0;
    if (anzahl > 0 && zeichen.isDetached()) {
        Geladen = std::move(zeichen);
        auto* daten = reinterpret_cast<char16_t*>(Geladen.data());
        laenge = Schmal_Schreiben(daten, anzahl, reinterpret_cast<char*>(daten));
        // What the bytes leave of the characters' memory goes back.
        Geladen.truncate(static_cast<qsizetype>((laenge + 1) / 2));
        Geladen.squeeze();
        anfang = reinterpret_cast<const char*>(Geladen.constData());
    } else if (anzahl > 0) {
        // The document still shares the characters' memory: the bytes take their own.
        laenge = anzahl + static_cast<size_t>(zeichen.count(QChar::ParagraphSeparator));
        Seiten.push_back(std::make_unique_for_overwrite<char[]>(laenge));
        Schmal_Schreiben(reinterpret_cast<const char16_t*>(zeichen.utf16()), anzahl,
                         Seiten.back().get());
        Seite_Groesse = Seite_Belegt = laenge;
        anfang = Seiten.back().get();
        zeichen = QString();
    }
    Seiten_Bytes = Lebend = laenge;
    Absaetze_Schneiden(anfang, anfang + laenge);
    if (Absaetze.Anzahl() != static_cast<size_t>(dokument.blockCount())) {
        Leeren();
        return false;
    }
    Absaetze.Luft_Lassen();
    Ungeprueft_Bis = Absaetze.Anzahl();
    return true;
}

void TAbbild_1252::Absaetze_Schneiden(const char* anfang, const char* const ende) {
    // An entry for each paragraph with its own break, cut where Qt cuts the document.
    const auto naechstes = [ende](const char* ab, char zeichen) {
        const auto* z =
            ab == ende ? nullptr : static_cast<const char*>(std::memchr(ab, zeichen, ende - ab));
        return z ? z : ende;
    };
    const char* cr = naechstes(anfang, '\r');
    const char* lf = naechstes(anfang, '\n');
    for (;;) {
        const char* umbruch = std::min(cr, lf);
        if (umbruch == ende) {
            Absaetze.Anhaengen(
                {anfang, static_cast<uint32_t>(ende - anfang), TUrteil::Unbekannt, 0});
            return;
        }
        const uint8_t laenge = umbruch == cr && lf == cr + 1 && lf != ende ? 2 : 1;
        const char* bis = umbruch + laenge;
        Absaetze.Anhaengen(
            {anfang, static_cast<uint32_t>(bis - anfang), TUrteil::Unbekannt, laenge});
        anfang = bis;
        if (cr < anfang)
            cr = naechstes(anfang, '\r');
        if (lf < anfang)
            lf = naechstes(anfang, '\n');
    }
}

bool TAbbild_1252::Nachfuehren(const QTextDocument& dokument, int stelle, int hinzu) {
    // Paragraphs wholly before the change or wholly after what it added are as they were, only
    // renumbered after it; the counts Qt reports may cover more than changed, and the range
    // may reach past the final paragraph separator.
    QTextBlock letzter = dokument.findBlock(stelle + hinzu);
    if (!letzter.isValid())
        letzter = dokument.lastBlock();
    const QTextBlock erster = dokument.findBlock(stelle);
    const int bis = letzter.blockNumber();
    const int von = erster.isValid() ? erster.blockNumber() : bis;
    const long long alt = static_cast<long long>(bis) - von + 1 -
                          (dokument.blockCount() - static_cast<long long>(Absaetze.Anzahl()));
    if (von > bis || alt < 1 || von + alt > static_cast<long long>(Absaetze.Anzahl())) {
        Leeren();
        return false;
    }
    Erneuern(dokument, {static_cast<size_t>(von), static_cast<size_t>(bis),
                        static_cast<size_t>(alt), stelle, hinzu});
    return true;
}

void TAbbild_1252::Erneuern(const QTextDocument& dokument, const TAenderung& aenderung) {
    const size_t von = aenderung.Von;
    const size_t bis = aenderung.Bis;
    const size_t anzahl = bis - von + 1;
    const TAbsatz erster = Absaetze[von];
    const TAbsatz letzter = Absaetze[von + aenderung.Alt - 1];
    // The breaks: the one after the last paragraph lies behind the change and stays as it came;
    // a break the change made is CR LF. Where the change left as many paragraphs as it found,
    // as a format change, an undo over several of them or a selection typed over, each
    // paragraph that reads as before keeps its break. Breaks that a change reported wider than
    // it was swept along otherwise become CR LF: telling them from new ones would take the old
    // text, which the image holds only in 1252.
    char nach_letztem[2];
    const std::string_view alter_umbruch = letzter.Umbruch_Bytes();
    std::copy(alter_umbruch.begin(), alter_umbruch.end(), nach_letztem);
    const std::string_view umbruch_danach =
        alter_umbruch.empty() ? Cr_Lf : std::string_view(nach_letztem, alter_umbruch.size());
    // Where the old bytes began and ended, for the pieces; only the last paragraph, when
    // empty, has none.
    const TAbsatz& mit_bytes =
        letzter.Laenge > 0 || aenderung.Alt == 1 ? letzter : Absaetze[von + aenderung.Alt - 2];
    const char* alt_anfang = erster.Laenge > 0 ? erster.Bytes : nullptr;
    const char* alt_ende = mit_bytes.Laenge > 0 ? mit_bytes.Bytes + mit_bytes.Laenge : nullptr;
    const size_t alt_letzter = von + aenderung.Alt - (&mit_bytes == &letzter ? 1 : 2);
    // A paragraph typed in, whose bytes are the last made, is written again where it was.
    const bool an_ort_und_stelle = aenderung.Alt == 1 && anzahl == 1 && Am_Seitenende(erster);
    const bool paarweise = anzahl == aenderung.Alt;
    Alte_Entfernen(von, aenderung.Alt, anzahl);
    const size_t letzter_absatz = Absaetze.Anzahl() - 1;
    QTextBlock b = dokument.findBlockByNumber(static_cast<int>(von));
    bool erster_vergeben = false;
    for (size_t i = von; i <= bis; ++i, b = b.next()) {
        const TAbsatz vorher = Absaetze[i];
        const TAbsatz* umbruch_von =
            paarweise && i != bis && i != letzter_absatz ? &vorher : nullptr;
        const std::string_view umbruch = i == letzter_absatz ? std::string_view()
                                         : i == bis          ? umbruch_danach
                                                             : Cr_Lf;
        const TAbsatz* gleich = Unveraendert(b, i, aenderung, erster, letzter, erster_vergeben);
        erster_vergeben = erster_vergeben || gleich == &erster;
        if (gleich) {
            Absaetze[i] = Unveraendert_Ablegen(*gleich, umbruch, umbruch_von);
        } else {
            if (an_ort_und_stelle)
                Seite_Belegt -= erster.Laenge;
            Absaetze[i] = Ablegen(b.text(), umbruch, umbruch_von);
        }
        Vielleicht += Absaetze[i].Urteil == TUrteil::Vielleicht;
    }
    Teile_Anpassen(von, aenderung.Alt, anzahl, alt_anfang, alt_ende, alt_letzter);
    Verdichten();
}

const TAbbild_1252::TAbsatz* TAbbild_1252::Unveraendert(const QTextBlock& block, size_t absatz,
                                                        const TAenderung& aenderung,
                                                        const TAbsatz& erster,
                                                        const TAbsatz& letzter,
                                                        bool erster_vergeben) const {
    // The text before the change and after what it added is as it was: the first paragraph,
    // where it ends before, is the old first one if it is as long, and the last, where it
    // begins after, the old last one. An Enter in an empty paragraph makes two that each read
    // as the old one, which only one of them can be.
    const auto laenge = static_cast<size_t>(block.length() - 1);
    if (absatz == aenderung.Von && block.position() + block.length() - 1 <= aenderung.Stelle &&
        laenge == erster.Inhalt().size())
        return &erster;
    if (absatz == aenderung.Bis && block.position() >= aenderung.Stelle + aenderung.Hinzu &&
        laenge == letzter.Inhalt().size() && !(aenderung.Alt == 1 && erster_vergeben))
        return &letzter;
    return nullptr;
}

void TAbbild_1252::Alte_Entfernen(size_t von, size_t alt, size_t anzahl) {
    for (size_t i = von; i < von + alt; ++i) {
        Lebend -= Absaetze[i].Laenge;
        Vielleicht -= Absaetze[i].Urteil == TUrteil::Vielleicht;
    }
    Ungeprueft_Erweitern(von, alt, anzahl);
    Absaetze.Ersetzen(von, alt, anzahl);
}

TAbbild_1252::TAbsatz TAbbild_1252::Ablegen(QStringView text, std::string_view umbruch,
                                            const TAbsatz* vorher) {
    if (text.isEmpty() && umbruch.empty())
        return {nullptr, 0, TUrteil::Unbekannt, 0};
    char* ziel = Platz(2 * static_cast<size_t>(text.size()) + 2);
    size_t n = In_1252(reinterpret_cast<const char16_t*>(text.utf16()),
                       static_cast<size_t>(text.size()), ziel);
    // With `vorher`, a paragraph that reads as before keeps its break.
    if (vorher && vorher->Umbruch > 0 && vorher->Inhalt() == std::string_view(ziel, n))
        umbruch = vorher->Umbruch_Bytes();
    std::copy(umbruch.begin(), umbruch.end(), ziel + n);
    n += umbruch.size();
    Seite_Belegt += n;
    Lebend += n;
    return {ziel, static_cast<uint32_t>(n), TUrteil::Unbekannt,
            static_cast<uint8_t>(umbruch.size())};
}

TAbbild_1252::TAbsatz TAbbild_1252::Unveraendert_Ablegen(const TAbsatz& alt,
                                                         std::string_view umbruch,
                                                         const TAbsatz* vorher) {
    if (vorher && vorher->Umbruch > 0 && vorher->Inhalt() == alt.Inhalt())
        umbruch = vorher->Umbruch_Bytes();
    // The same text keeps its verdict, and with the same break its bytes.
    if (alt.Umbruch_Bytes() == umbruch) {
        Lebend += alt.Laenge;
        return alt;
    }
    const std::string_view inhalt = alt.Inhalt();
    const size_t n = inhalt.size() + umbruch.size();
    if (n == 0)
        return {nullptr, 0, alt.Urteil, 0};
    char* ziel = Platz(n);
    std::copy(inhalt.begin(), inhalt.end(), ziel);
    std::copy(umbruch.begin(), umbruch.end(), ziel + inhalt.size());
    Seite_Belegt += n;
    Lebend += n;
    return {ziel, static_cast<uint32_t>(n), alt.Urteil, static_cast<uint8_t>(umbruch.size())};
}

bool TAbbild_1252::Am_Seitenende(const TAbsatz& absatz) const {
    if (Seiten.empty() || absatz.Laenge == 0 || absatz.Laenge > Seite_Belegt)
        return false;
    const char* seite = Seiten.back().get();
    return std::less_equal<const char*>()(seite, absatz.Bytes) &&
           absatz.Bytes + absatz.Laenge == seite + Seite_Belegt;
}

char* TAbbild_1252::Platz(size_t laenge) {
    if (Seiten.empty() || Seite_Groesse - Seite_Belegt < laenge) {
        Seite_Groesse = std::max(laenge, Seitengroesse);
        Seiten.push_back(std::make_unique_for_overwrite<char[]>(Seite_Groesse));
        Seite_Belegt = 0;
        Seiten_Bytes += Seite_Groesse;
    }
    return Seiten.back().get() + Seite_Belegt;
}

void TAbbild_1252::Verdichten() {
    // Bytes of paragraphs since changed stay in their page; once they are half as many as the
    // text's, the text moves into one page of its own.
    if (Seiten_Bytes - Lebend <= Lebend / 2 + Seitengroesse)
        return;
    auto neu = std::make_unique_for_overwrite<char[]>(std::max<size_t>(Lebend, 1));
    char* ziel = neu.get();
    for (size_t i = 0; i < Absaetze.Anzahl(); ++i) {
        TAbsatz& a = Absaetze[i];
        if (a.Laenge > 0)
            std::memcpy(ziel, a.Bytes, a.Laenge);
        a.Bytes = ziel;
        ziel += a.Laenge;
    }
    Seiten.clear();
    Geladen = QString();
    Seiten.push_back(std::move(neu));
    Seite_Groesse = Seite_Belegt = Seiten_Bytes = Lebend;
    Teile_Gueltig = false;
}

// --- The text, the pieces and the search's places -------------------------------------------

std::string TAbbild_1252::Text() const {
    std::string text;
    text.reserve(Lebend);
    for (size_t i = 0; i < Absaetze.Anzahl(); ++i)
        if (Absaetze[i].Laenge > 0)
            text.append(Absaetze[i].Bytes, Absaetze[i].Laenge);
    return text;
}

namespace {

// Appends the piece of paragraph `absatz` on to `teile`, or to the last where it follows it.
void Teil_Anfuegen(std::vector<std::string_view>& teile, std::vector<size_t>& ab,
                   std::string_view teil, size_t absatz) {
    if (!teile.empty() && teile.back().data() + teile.back().size() == teil.data()) {
        teile.back() = std::string_view(teile.back().data(), teile.back().size() + teil.size());
    } else {
        teile.push_back(teil);
        ab.push_back(absatz);
    }
}

} // namespace

const std::vector<std::string_view>& TAbbild_1252::Teile() {
    if (Teile_Gueltig)
        return Teile_Liste;
    // Paragraphs whose bytes follow each other in their page make one piece.
    Teile_Liste.clear();
    Teile_Ab.clear();
    for (size_t i = 0; i < Absaetze.Anzahl(); ++i)
        if (Absaetze[i].Laenge > 0)
            Teil_Anfuegen(Teile_Liste, Teile_Ab, {Absaetze[i].Bytes, Absaetze[i].Laenge}, i);
    Teile_Gueltig = true;
    return Teile_Liste;
}

void TAbbild_1252::Teile_Anpassen(size_t von, size_t alt, size_t anzahl, const char* anfang,
                                  const char* ende, size_t alt_letzter) {
    if (!Teile_Gueltig)
        return;
    // The pieces that held the old bytes give way to what is left of them before and after
    // the change, with the new paragraphs between; a change of the last paragraph, empty,
    // touched no piece and adds its own behind them.
    const auto stueck = [this](size_t absatz) {
        return static_cast<size_t>(std::upper_bound(Teile_Ab.begin(), Teile_Ab.end(), absatz) -
                                   Teile_Ab.begin() - 1);
    };
    const size_t erstes = anfang ? stueck(von) : Teile_Liste.size();
    const size_t letztes = anfang ? stueck(alt_letzter) : Teile_Liste.size() - 1;
    const auto verschiebung =
        static_cast<std::ptrdiff_t>(anzahl) - static_cast<std::ptrdiff_t>(alt);
    std::vector<std::string_view> teile;
    std::vector<size_t> ab;
    if (anfang && anfang != Teile_Liste[erstes].data())
        Teil_Anfuegen(
            teile, ab,
            {Teile_Liste[erstes].data(), static_cast<size_t>(anfang - Teile_Liste[erstes].data())},
            Teile_Ab[erstes]);
    for (size_t i = von; i < von + anzahl; ++i)
        if (Absaetze[i].Laenge > 0)
            Teil_Anfuegen(teile, ab, {Absaetze[i].Bytes, Absaetze[i].Laenge}, i);
    if (anfang) {
        const char* schluss = Teile_Liste[letztes].data() + Teile_Liste[letztes].size();
        if (ende != schluss)
            Teil_Anfuegen(teile, ab, {ende, static_cast<size_t>(schluss - ende)},
                          alt_letzter + 1 + verschiebung);
    }
    const auto weg = static_cast<std::ptrdiff_t>(letztes + 1 - erstes);
    const auto bei = static_cast<std::ptrdiff_t>(erstes);
    Teile_Liste.erase(Teile_Liste.begin() + bei, Teile_Liste.begin() + bei + weg);
    Teile_Liste.insert(Teile_Liste.begin() + bei, teile.begin(), teile.end());
    Teile_Ab.erase(Teile_Ab.begin() + bei, Teile_Ab.begin() + bei + weg);
    Teile_Ab.insert(Teile_Ab.begin() + bei, ab.begin(), ab.end());
    for (size_t k = erstes + ab.size(); k < Teile_Ab.size(); ++k)
        Teile_Ab[k] += verschiebung;
}

std::pair<size_t, const char*> TAbbild_1252::Stelle(size_t absatz, size_t versatz) {
    const std::vector<std::string_view>& teile = Teile();
    const auto teil = static_cast<size_t>(
        std::upper_bound(Teile_Ab.begin(), Teile_Ab.end(), absatz) - Teile_Ab.begin() - 1);
    const TAbsatz& a = Absaetze[absatz];
    const char* byte = a.Laenge == 0 ? teile[teil].data() + teile[teil].size()
                                     : a.Bytes + std::min<size_t>(versatz, a.Inhalt().size());
    return {teil, byte};
}

std::pair<size_t, size_t> TAbbild_1252::Im_Absatz(size_t teil, const char* byte) const {
    // A piece's paragraphs lie in the order of their bytes; the last, when empty, has none.
    size_t von = Teile_Ab[teil];
    size_t bis = teil + 1 < Teile_Ab.size() ? Teile_Ab[teil + 1] : Absaetze.Anzahl();
    if (Absaetze[bis - 1].Laenge == 0)
        --bis;
    // The last of them that begins at or before the byte.
    while (bis - von > 1) {
        const size_t mitte = von + (bis - von) / 2;
        (std::less_equal<const char*>()(Absaetze[mitte].Bytes, byte) ? von : bis) = mitte;
    }
    return {von, static_cast<size_t>(byte - Absaetze[von].Bytes)};
}

// --- The verdicts -------------------------------------------------------------------------

void TAbbild_1252::Urteil_Setzen(size_t absatz, TUrteil urteil) {
    TUrteil& u = Absaetze[absatz].Urteil;
    Vielleicht += static_cast<size_t>(urteil == TUrteil::Vielleicht);
    Vielleicht -= static_cast<size_t>(u == TUrteil::Vielleicht);
    u = urteil;
}

void TAbbild_1252::Urteile_Vergessen(bool nur_vielleicht) {
    for (size_t i = 0; i < Absaetze.Anzahl(); ++i)
        if (!nur_vielleicht || Absaetze[i].Urteil == TUrteil::Vielleicht)
            Absaetze[i].Urteil = TUrteil::Unbekannt;
    Vielleicht = 0;
    Ungeprueft_Ab = 0;
    Ungeprueft_Bis = Absaetze.Anzahl();
}

void TAbbild_1252::Ungeprueft_Erweitern(size_t von, size_t alt, size_t anzahl) {
    size_t ab = von;
    size_t bis = von + anzahl;
    if (Ungeprueft_Ab < Ungeprueft_Bis) {
        // Paragraphs behind the change move with it; those it replaced are among the new.
        const auto verschoben = [=](size_t i) {
            return i < von ? i : i >= von + alt ? i - alt + anzahl : von;
        };
        ab = std::min(ab, verschoben(Ungeprueft_Ab));
        bis = std::max(bis, verschoben(Ungeprueft_Bis - 1) + 1);
    }
    Ungeprueft_Ab = ab;
    Ungeprueft_Bis = bis;
}

// --- The entries -------------------------------------------------------------------------

void TAbbild_1252::TAbsatzliste::Leeren() {
    std::vector<TAbsatz>().swap(Eintraege);
    Ab = Luecke = 0;
}

void TAbbild_1252::TAbsatzliste::Anhaengen(const TAbsatz& absatz) {
    Luecke_Verlegen(Anzahl());
    if (Luecke > 0) {
        Eintraege[Ab] = absatz;
        --Luecke;
    } else {
        Eintraege.push_back(absatz);
    }
    ++Ab;
}

void TAbbild_1252::TAbsatzliste::Luft_Lassen() {
    Luecke_Verlegen(Anzahl());
    const size_t luft = Anzahl() / 16 + 16;
    if (Luecke < luft) {
        Eintraege.resize(Eintraege.size() + luft - Luecke);
        Luecke = luft;
    }
}

void TAbbild_1252::TAbsatzliste::Ersetzen(size_t von, size_t alt, size_t anzahl) {
    // The old entries become the gap's start, which the new ones then take.
    Luecke_Verlegen(von + alt);
    Ab = von;
    Luecke += alt;
    if (Luecke < anzahl) {
        const size_t mehr = anzahl - Luecke + Anzahl() / 16 + 16;
        Eintraege.insert(Eintraege.begin() + static_cast<std::ptrdiff_t>(Ab + Luecke), mehr,
                         TAbsatz{});
        Luecke += mehr;
    }
    Ab += anzahl;
    Luecke -= anzahl;
}

void TAbbild_1252::TAbsatzliste::Luecke_Verlegen(size_t ab) {
    const auto anfang = Eintraege.begin();
    const auto luecke = static_cast<std::ptrdiff_t>(Luecke);
    if (ab < Ab)
        std::move_backward(anfang + static_cast<std::ptrdiff_t>(ab),
                           anfang + static_cast<std::ptrdiff_t>(Ab),
                           anfang + static_cast<std::ptrdiff_t>(Ab) + luecke);
    else
        std::move(anfang + static_cast<std::ptrdiff_t>(Ab) + luecke,
                  anfang + static_cast<std::ptrdiff_t>(ab) + luecke,
                  anfang + static_cast<std::ptrdiff_t>(Ab));
    Ab = ab;
}

} // namespace Plattform
