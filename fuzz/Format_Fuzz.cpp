// Arbitrary bytes as the content of a user file, decoded in memory by the format's pure
// functions, with no file: no crash and no read past the content; a header that decodes is
// written back as the bytes it was read from (a number only in its written form); every
// record deciphered and enciphered again gives its bytes back, whichever way it is taken.
//
// Input: a byte picking the name's length (1-20), the name, a byte picking the password's
// length (0-20), the password, then the content.

#include "DateiStrg_Unit.h"
#include "Format.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Pruefen(bool gut) {
    if (!gut)
        std::abort();
}

// A short text taken from the input: its length from one byte, as far as the input goes.
TKurztext Nehmen(const uint8_t*& daten, size_t& groesse, size_t hoechstens, size_t mindestens) {
    if (groesse == 0)
        return {};
    const size_t laenge =
        std::min(mindestens + daten[0] % (hoechstens - mindestens + 1), groesse - 1);
    TKurztext text(reinterpret_cast<const char*>(daten + 1), laenge);
    daten += 1 + laenge;
    groesse -= 1 + laenge;
    return text;
}

void Kopf_Pruefen(const TKurztext& name, const TKurztext& text) {
    const Dateiformat::TKopf_Gelesen gelesen = Dateiformat::Kopf_Lesen(name, text);
    // Shorter than 66 characters, a header lacks at least its last flag.
    Pruefen(text.size() >= 66 || !gelesen.Gueltig);
    if (!gelesen.Gueltig)
        return;
    const TBenutzerKopf& kopf = gelesen.Kopf;
    Pruefen(kopf.ID.size() == 20 && kopf.Kennwort.size() <= 20);
    for (const uint8_t flag : {kopf.Status, kopf.Fehlversuche, kopf.BackUp, kopf.AutoSave})
        Pruefen(flag <= 9);
    const TKurztext wieder = Kopf_Kodieren(name, kopf, 0);
    Pruefen(wieder.size() == 66);
    Pruefen(Dateiformat::Kopf_Lesen(name, wieder).Gueltig &&
            Dateiformat::Kopf_Lesen(name, wieder).Kopf == kopf);
    // The ID, the password and the flags come back byte for byte; a number field too where it
    // was in its written form, a sign and ten digits (minus zero is written as plus zero).
    Pruefen(wieder.compare(0, 20, text, 0, 20) == 0);
    Pruefen(wieder.compare(42, 24, text, 42, 24) == 0);
    for (const size_t anfang : {20, 31}) {
        const TKurztext gelesen_feld = Entschluesseln(text.substr(anfang, 11), {});
        const bool geschrieben =
            (gelesen_feld[0] == '+' || gelesen_feld[0] == '-') && gelesen_feld != "-0000000000";
        if (geschrieben)
            Pruefen(wieder.compare(anfang, 11, text, anfang, 11) == 0);
    }
}

void Saetze_Pruefen(const std::string& inhalt, const TKurztext& kennwort) {
    const qint64 anzahl = Dateiformat::Satzzahl(inhalt);
    Pruefen(anzahl == static_cast<qint64>(inhalt.size() / Plattform::Satz_Groesse));
    if (anzahl < 2)
        return;
    const Dateiformat::TStrom strom = Dateiformat::Daten_Strom_Legen(kennwort);
    const Dateiformat::TStrom anderer = Dateiformat::Daten_Strom_Legen("x" + kennwort);
    // Every record on its own: its characters deciphered, then laid enciphered again.
    std::string text;
    std::string neu;
    for (qint64 nummer = 1; nummer < anzahl; ++nummer) {
        const char* satz = inhalt.data() + nummer * Plattform::Satz_Groesse;
        const TKurztext stueck = Dateiformat::Text_Aus(satz);
        const size_t n = stueck.size();
        Pruefen(n == static_cast<unsigned char>(satz[0]));
        Pruefen(std::memcmp(stueck.data(), satz + 1, n) == 0);
        // Deciphered where it lies: no byte after its length changes.
        std::string roh(satz + 1, Kurztext_Max);
        Dateiformat::Strom_Abziehen(reinterpret_cast<unsigned char*>(roh.data()), n, strom);
        Pruefen(roh.compare(n, Kurztext_Max - n, satz + 1 + n, Kurztext_Max - n) == 0);
        roh.resize(n);
        text += roh;
        Dateiformat::Text_Legen(neu, nummer, roh, strom);
        Pruefen(std::memcmp(neu.data() + nummer * Plattform::Satz_Groesse, satz, 1 + n) == 0);
    }
    // All records at once, into another buffer and in place: the same text.
    std::string ziel(text.size() + 1, '\0');
    Pruefen(Dateiformat::Saetze_Entnehmen(inhalt.data(), 1, anzahl, ziel.data(), strom) ==
            text.size());
    Pruefen(ziel.compare(0, text.size(), text) == 0);
    std::string vor_ort = inhalt;
    Pruefen(Dateiformat::Saetze_Entnehmen(vor_ort.data(), 1, anzahl, vor_ort.data(), strom) ==
            text.size());
    Pruefen(vor_ort.compare(0, text.size(), text) == 0);
    // Written from the start on: what lies after the text is the content's own.
    Pruefen(vor_ort.compare(text.size(), std::string::npos, inhalt, text.size()) == 0);
    // To another password and back: each record's length and characters as they were.
    const std::string zurueck = Dateiformat::Umschluesseln(
        Dateiformat::Umschluesseln(inhalt, strom, anderer), anderer, strom);
    Pruefen(Dateiformat::Satzzahl(zurueck) == anzahl);
    for (qint64 nummer = 1; nummer < anzahl; ++nummer) {
        const char* satz = inhalt.data() + nummer * Plattform::Satz_Groesse;
        Pruefen(std::memcmp(zurueck.data() + nummer * Plattform::Satz_Groesse, satz,
                            1 + static_cast<unsigned char>(satz[0])) == 0);
    }
    // The text laid as the store writes it, in records of 255: deciphered again, the same.
    const qint64 saetze = Dateiformat::Saetze_Fuer(text.size());
    std::string gelegt(static_cast<size_t>(1 + saetze) * Plattform::Satz_Groesse, '\0');
    const std::string_view teile[] = {std::string_view(text).substr(0, text.size() / 3),
                                      std::string_view(text).substr(text.size() / 3)};
    Dateiformat::Saetze_Legen(gelegt.data(), teile, strom);
    std::string wieder(text.size() + 1, '\0');
    Pruefen(Dateiformat::Saetze_Entnehmen(gelegt.data(), 1, 1 + saetze, wieder.data(), strom) ==
            text.size());
    Pruefen(wieder.compare(0, text.size(), text) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const TKurztext name = Nehmen(daten, groesse, 20, 1);
    const TKurztext kennwort = Nehmen(daten, groesse, 20, 0);
    const std::string inhalt(reinterpret_cast<const char*>(daten), groesse);
    if (Dateiformat::Satzzahl(inhalt) >= 1)
        Kopf_Pruefen(name, Dateiformat::Text_Aus(inhalt.data()));
    Saetze_Pruefen(inhalt, kennwort);
    return 0;
}
