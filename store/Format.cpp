/*
 * Turns a user file held in memory into its fields and text and back again. The file is a row of
 * fixed-size records, each a length byte followed by its characters: record 0 holds the header,
 * the ones after it the text. Kopf_Kodieren and Kopf_Lesen mirror each other field by field, so a
 * change to one layout must be made in both. Everything enciphered is added byte by byte to a
 * repeated key: a caller lays the stream once with Strom_Legen or Daten_Strom_Legen and passes it
 * to the functions that fill, empty or re-key the records.
 */
#include "Format.h"

#include <algorithm>
#include <cstring>

namespace Dateiformat {
namespace {

// The key actually repeated: its first 20 characters, or Kennung for an empty key.
std::string_view Schluessel_Kern(const TKurztext& schluessel) {
    // The result is a view into the caller's key, so it must be used before that key changes or
    // goes away.
    const std::string_view kern = std::string_view(schluessel).substr(0, Schluessel_Max);
    return kern.empty() ? std::string_view(Kennung) : kern;
}

// Adds (or with minus, subtracts) the stream to n <= 255 bytes, byte by byte modulo 256,
// sixteen bytes at a time: a vector of bytes adds and subtracts each byte on its own. The
// bytes go from von to nach, which may be the same place or lie before it: each block is read
// before anything is written over it.
template <bool Minus>
void Strom_Anwenden(const unsigned char* von, unsigned char* nach, size_t n,
                    const unsigned char* strom) {
    using TBlock = unsigned char __attribute__((vector_size(16)));
    size_t i = 0;
    // Whole blocks first, the rest singly below: 40 bytes are two blocks and 8 single bytes.
    for (; i + sizeof(TBlock) <= n; i += sizeof(TBlock)) {
        TBlock a;
        TBlock b;
        // Copied in and out with memcpy because a record's text starts one byte after its length,
        // at no particular alignment.
        std::memcpy(&a, von + i, sizeof a);
        std::memcpy(&b, strom + i, sizeof b);
        if constexpr (Minus)
            a -= b;
        else
            a += b;
        std::memcpy(nach + i, &a, sizeof a);
    }
    // The sum or difference is an int, and the cast brings it back modulo 256: 3 - 5 is stored as
    // 254.
    for (; i < n; ++i)
        nach[i] = static_cast<unsigned char>(Minus ? von[i] - strom[i] : von[i] + strom[i]);
}

template <bool Minus> void Strom_Anwenden(unsigned char* zeichen, size_t n, const TStrom& strom) {
    Strom_Anwenden<Minus>(zeichen, zeichen, n, strom.data());
}

template <bool Minus> TKurztext Schluessel_Anwenden(TKurztext text, const TKurztext& schluessel) {
    const TStrom strom = Strom_Legen(schluessel);
    // Each stretch of Kurztext_Max characters starts at the stream's first byte again; the key's
    // cycle does not run on across the border.
    for (size_t anfang = 0; anfang < text.size(); anfang += Kurztext_Max)
        Strom_Anwenden<Minus>(reinterpret_cast<unsigned char*>(text.data() + anfang),
                              std::min(Kurztext_Max, text.size() - anfang), strom);
    return text;
}

// Only cuts; a shorter text is not filled up.
TKurztext Auf_Laenge(TKurztext text, size_t laenge) {
    if (text.size() > laenge)
        text.resize(laenge);
    return text;
}

// A start past the end gives an empty field, where substr alone would throw, so Kopf_Lesen can
// take a text of any length.
TKurztext Feld(const TKurztext& text, size_t anfang, size_t laenge) {
    return anfang < text.size() ? text.substr(anfang, laenge) : TKurztext();
}

// An optional sign and at least one decimal digit, within the 32-bit signed range.
bool Ganzzahl_Lesen(const TKurztext& text, int32_t& wert) {
    size_t i = 0;
    const bool negativ = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        i = 1;
    // Nothing at all, or a sign alone, is no number.
    if (i == text.size())
        return false;
    int64_t betrag = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        betrag = betrag * 10 + (text[i] - '0');
        // Tested after each digit, so betrag cannot overflow its 64 bits however many digits
        // follow. One more than INT32_MAX passes here, since -2147483648 is valid.
        if (betrag > int64_t{INT32_MAX} + 1)
            return false;
    }
    // Without the minus, 2147483648 is one too many.
    if (!negativ && betrag > INT32_MAX)
        return false;
    // Set only on success; after a failure wert is as the caller left it.
    wert = static_cast<int32_t>(negativ ? -betrag : betrag);
    return true;
}

} // namespace

TStrom Strom_Legen(const TKurztext& schluessel) {
    const std::string_view kern = Schluessel_Kern(schluessel);
    TStrom strom;
    std::memcpy(strom.data(), kern.data(), kern.size());
    // The filled part is doubled each time and is a whole number of repeats, so the copy carries
    // the cycle on: a key of 3 characters fills 3, 6, 12, 24 and so on, the last copy cut to fit.
    // An empty kern would never end this loop.
    for (size_t gefuellt = kern.size(); gefuellt < strom.size(); gefuellt *= 2)
        std::memcpy(strom.data() + gefuellt, strom.data(),
                    std::min(gefuellt, strom.size() - gefuellt));
    return strom;
}

// Not the same stream as Strom_Legen on the password itself: the key is repeated first and then
// cut to 20 characters, and that piece repeats. For "abc" the piece ends in "ab", so byte 20
// (counted from 0) is "a", where Strom_Legen alone has "c".
TStrom Daten_Strom_Legen(const TKurztext& kennwort) {
    return Strom_Legen(Schluessel_Erweitern(kennwort));
}

void Strom_Addieren(unsigned char* zeichen, size_t n, const TStrom& strom) {
    Strom_Anwenden<false>(zeichen, n, strom);
}

void Strom_Abziehen(unsigned char* zeichen, size_t n, const TStrom& strom) {
    Strom_Anwenden<true>(zeichen, n, strom);
}

// Places in the header: ID 0 to 19, two numbers of 11 from 20 and 31, password from 42, four flags
// from 62.
TKopf_Gelesen Kopf_Lesen(TKurztext name, const TKurztext& text) {
    name = Auf_20_Zeichen(std::move(name));
    TKopf_Gelesen gelesen;
    TBenutzerKopf& kopf = gelesen.Kopf;
    kopf.ID = Auf_Laenge(Entschluesseln(Feld(text, 0, 20), name), 20);
    // The number fields' key is always Kennung: its stream is laid out once, not per field.
    static const TStrom kennung = Strom_Legen(Kennung);
    // Works on a copy of the field; one cut short or empty fails in Ganzzahl_Lesen or is read from
    // what is there.
    auto zahl = [&](size_t anfang, size_t laenge, int32_t& ziel) {
        TKurztext feld = Feld(text, anfang, laenge);
        Strom_Abziehen(reinterpret_cast<unsigned char*>(feld.data()), feld.size(), kennung);
        return Ganzzahl_Lesen(feld, ziel);
    };
    // Leaves before Gueltig is set; the ID read so far stays in the result.
    if (!zahl(20, 11, kopf.Datum) || !zahl(31, 11, kopf.Groesse))
        return gelesen;
    // Taken as stored: if Kopf_Kodieren enciphered it, it is still enciphered here. Only the fill
    // at its end is removed.
    kopf.Kennwort = Feld(text, 42, 20);
    while (!kopf.Kennwort.empty() && kopf.Kennwort.back() == '\x01')
        kopf.Kennwort.pop_back();
    size_t anfang = 62;
    // One character leaves no room for a sign and a digit, so wert is 0 to 9 and fits the byte.
    for (uint8_t* ziel : {&kopf.Status, &kopf.Fehlversuche, &kopf.BackUp, &kopf.AutoSave}) {
        int32_t wert = 0;
        if (!zahl(anfang++, 1, wert))
            return gelesen;
        *ziel = static_cast<uint8_t>(wert);
    }
    gelesen.Gueltig = true;
    return gelesen;
}

Plattform::TSatz Satz_Aus(const TKurztext& text) {
    Plattform::TSatz satz{};
    const size_t n = std::min(text.size(), Kurztext_Max);
    satz[0] = static_cast<unsigned char>(n);
    std::memcpy(satz.data() + 1, text.data(), n);
    return satz;
}

// The length is read as unsigned, or a record of more than 127 characters would give a negative
// one.
TKurztext Text_Aus(const char* satz) {
    return TKurztext(satz + 1, static_cast<unsigned char>(satz[0]));
}

// A piece of a record at the end is not counted.
qint64 Satzzahl(const std::string& inhalt) {
    return static_cast<qint64>(inhalt.size()) / Plattform::Satz_Groesse;
}

void Satz_Legen(std::string& inhalt, qint64 nummer, const Plattform::TSatz& satz) {
    const auto anfang = static_cast<size_t>(nummer * Plattform::Satz_Groesse);
    // Records skipped by the growth are all zero, and so read as empty texts.
    if (inhalt.size() < anfang + satz.size())
        inhalt.resize(anfang + satz.size(), '\0');
    std::memcpy(inhalt.data() + anfang, satz.data(), satz.size());
}

void Text_Legen(std::string& inhalt, qint64 nummer, std::string_view text, const TStrom& strom) {
    const auto anfang = static_cast<size_t>(nummer * Plattform::Satz_Groesse);
    if (inhalt.size() < anfang + Plattform::Satz_Groesse)
        inhalt.resize(anfang + Plattform::Satz_Groesse, '\0');
    auto* satz = reinterpret_cast<unsigned char*>(inhalt.data() + anfang);
    const size_t n = std::min(text.size(), Kurztext_Max);
    satz[0] = static_cast<unsigned char>(n);
    std::memcpy(satz + 1, text.data(), n);
    // Zeroed before enciphering, which covers only the n characters: the rest stays zero and the
    // length byte plain.
    std::memset(satz + 1 + n, 0, Kurztext_Max - n);
    Strom_Addieren(satz + 1, n, strom);
}

// Rounds up: no text needs no record, Kurztext_Max characters need one, one character more needs
// two.
qint64 Saetze_Fuer(size_t laenge) {
    return static_cast<qint64>((laenge + Kurztext_Max - 1) / Kurztext_Max);
}

// Starts behind the header's record and checks no bounds: inhalt must have room for that record
// and Saetze_Fuer of the pieces' total length. With 255 characters to a record, pieces of 200 and
// 100 fill the first with 200 and 55, the second with 45.
void Saetze_Legen(char* inhalt, std::span<const std::string_view> teile, const TStrom& strom) {
    auto* satz = reinterpret_cast<unsigned char*>(inhalt + Plattform::Satz_Groesse);
    size_t im_satz = 0;
    // Each record is filled from as many pieces as it spans, enciphered on the way with the
    // stream from where each piece lands; only the last one has room left, which is zeroed.
    auto abschliessen = [&] {
        satz[0] = static_cast<unsigned char>(im_satz);
        std::memset(satz + 1 + im_satz, 0, Kurztext_Max - im_satz);
        satz += Plattform::Satz_Groesse;
        im_satz = 0;
    };
    for (const std::string_view teil : teile) {
        for (size_t genommen = 0; genommen < teil.size();) {
            const size_t n = std::min(Kurztext_Max - im_satz, teil.size() - genommen);
            Strom_Anwenden<false>(reinterpret_cast<const unsigned char*>(teil.data()) + genommen,
                                  satz + 1 + im_satz, n, strom.data() + im_satz);
            im_satz += n;
            genommen += n;
            // Closed as soon as it is full, so a text that fits exactly leaves no empty record
            // behind it.
            if (im_satz == Kurztext_Max)
                abschliessen();
        }
    }
    if (im_satz > 0)
        abschliessen();
}

// anzahl is the number to stop before, not how many to take: 1 and 4 give records 1, 2 and 3. ziel
// needs room for all their text.
size_t Saetze_Entnehmen(const char* inhalt, qint64 erster, qint64 anzahl, char* ziel,
                        const TStrom& strom) {
    size_t laenge = 0;
    for (qint64 nummer = erster; nummer < anzahl; ++nummer) {
        const auto* satz =
            reinterpret_cast<const unsigned char*>(inhalt + nummer * Plattform::Satz_Groesse);
        const unsigned char n = satz[0];
        // Deciphered on the way: the text lies before the record it comes from, or elsewhere.
        Strom_Anwenden<true>(satz + 1, reinterpret_cast<unsigned char*>(ziel + laenge), n,
                             strom.data());
        laenge += n;
    }
    return laenge;
}

std::string Umschluesseln(const std::string& alt, const TStrom& alter_strom,
                          const TStrom& neuer_strom) {
    const qint64 anzahl = Satzzahl(alt);
    // A header alone has no text to re-key.
    if (anzahl <= 1)
        return {};
    // Each record written anew from its text: what lies past its length is not carried over.
    std::string neu(static_cast<size_t>(anzahl * Plattform::Satz_Groesse), '\0');
    // Record 0 stays zero in the result: the header is not carried over and has to be laid
    // separately.
    for (qint64 nummer = 1; nummer < anzahl; ++nummer) {
        const char* von = alt.data() + nummer * Plattform::Satz_Groesse;
        auto* nach =
            reinterpret_cast<unsigned char*>(neu.data() + nummer * Plattform::Satz_Groesse);
        const auto laenge = static_cast<unsigned char>(von[0]);
        nach[0] = laenge;
        std::memcpy(nach + 1, von + 1, laenge);
        Strom_Abziehen(nach + 1, laenge, alter_strom);
        Strom_Addieren(nach + 1, laenge, neuer_strom);
    }
    return neu;
}

} // namespace Dateiformat

TKurztext Schluessel_Erweitern(TKurztext schluessel) {
    const std::string_view kern = Dateiformat::Schluessel_Kern(schluessel);
    TKurztext strom;
    strom.reserve(Kurztext_Max);
    // The last piece is cut so that the length comes out at exactly Kurztext_Max.
    while (strom.size() < Kurztext_Max)
        strom.append(kern.substr(0, Kurztext_Max - strom.size()));
    return strom;
}

TKurztext Verschluesseln(TKurztext text, const TKurztext& schluessel) {
    return Dateiformat::Schluessel_Anwenden<false>(std::move(text), schluessel);
}

TKurztext Entschluesseln(TKurztext text, const TKurztext& schluessel) {
    return Dateiformat::Schluessel_Anwenden<true>(std::move(text), schluessel);
}

// Gives a sign and at least ten digits, the 11 characters of a number field: "42" becomes
// "+0000000042", "-7" becomes "-0000000007".
TKurztext Zahl_Formatieren(TKurztext dezimal) {
    const bool negativ = !dezimal.empty() && dezimal[0] == '-';
    if (!dezimal.empty() && (dezimal[0] == '-' || dezimal[0] == '+'))
        dezimal.erase(0, 1);
    if (dezimal.size() < 10)
        dezimal.insert(0, 10 - dezimal.size(), '0');
    return (negativ ? "-" : "+") + dezimal;
}

TKurztext Kopf_Kodieren(TKurztext name, const TBenutzerKopf& kopf, uint8_t flag) {
    name = Auf_20_Zeichen(std::move(name));
    // The ID goes in at its own length, so it must have 20 characters for the later fields to
    // stand where Kopf_Lesen looks.
    TKurztext text = Verschluesseln(kopf.ID, name);
    // The empty key stands for Kennung, the key Kopf_Lesen uses for numbers and flags.
    text += Verschluesseln(Zahl_Formatieren(std::to_string(kopf.Datum)), {});
    text += Verschluesseln(Zahl_Formatieren(std::to_string(kopf.Groesse)), {});
    // Every field keeps to its place, so that the header always has 66 characters: a password
    // is cut to 20 characters, a flag above 9 is stored as 9.
    const TKurztext klar = Auf_20_Zeichen(kopf.Kennwort);
    // With a flag, the password is its own key, which is why Kopf_Lesen cannot decipher it.
    TKurztext kennwort = flag != 0 ? Verschluesseln(klar, klar) : klar;
    if (kennwort.size() < Schluessel_Max)
        kennwort.append(Schluessel_Max - kennwort.size(), '\x01');
    text += kennwort;
    for (const uint8_t wert : {kopf.Status, kopf.Fehlversuche, kopf.BackUp, kopf.AutoSave})
        text += Verschluesseln(std::to_string(std::min<uint8_t>(wert, 9)), {});
    return text;
}

// The first rule broken decides the answer. The empty name must be ruled out first, since front
// and back need a character.
TNamensfehler Benutzername_Pruefen(const TKurztext& name) {
    auto am_rand = [](char z) { return z == ' ' || z == '.'; };
    if (name.empty())
        return TNamensfehler::Leer;
    // Header keys are cut to this length, so longer names alike up to there would share one.
    if (name.size() > Schluessel_Max)
        return TNamensfehler::Zu_Lang;
    if (name.find_first_of(Verbotene_Zeichen) != TKurztext::npos)
        return TNamensfehler::Verbotenes_Zeichen;
    if (am_rand(name.front()) || am_rand(name.back()))
        return TNamensfehler::Am_Rand;
    return TNamensfehler::Keiner;
}

bool Benutzername_Erlaubt(const TKurztext& name) {
    return Benutzername_Pruefen(name) == TNamensfehler::Keiner;
}

TKurztext Auf_20_Zeichen(TKurztext text) {
    return Dateiformat::Auf_Laenge(std::move(text), Schluessel_Max);
}

// Compared exactly, upper and lower case included.
bool Ist_Administrator(const TKurztext& name) {
    return name == "Administrator";
}
