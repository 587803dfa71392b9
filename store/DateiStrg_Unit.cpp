#include "DateiStrg_Unit.h"

#include "Anwendung.h"
#include "Boxen.h"
#include "Zeichensatz.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

TBenutzerKopf Kopf;
TKurztext Aktueller_Benutzer;
int32_t Satz_Position = 0;
uint8_t Fehler_Code = 0;
Plattform::TDatei Benutzerdatei;
TKurztext Admin_Kennwort;
bool Liste_Bereit = false;
bool Abmeldung = false;
bool Erste_Anzeige = true;

namespace {

constexpr size_t Kurztext_Max = 255;
constexpr size_t Schluessel_Max = 20;

// The key actually repeated: its first 20 characters, or Kennung for an empty key.
std::string_view Schluessel_Kern(const TKurztext& schluessel) {
    const std::string_view kern = std::string_view(schluessel).substr(0, Schluessel_Max);
    return kern.empty() ? std::string_view(Kennung) : kern;
}

// Adds (or with minus, subtracts) the repeated key to the text, byte by byte modulo 256. The
// stream is laid out once; eight bytes at a time are added in one 64-bit word, the high bits
// kept apart so that no carry crosses from one byte into the next.
template <bool Minus> TKurztext Schluessel_Anwenden(TKurztext text, const TKurztext& schluessel) {
    const std::string_view kern = Schluessel_Kern(schluessel);
    std::array<unsigned char, Kurztext_Max + 1> strom;
    std::memcpy(strom.data(), kern.data(), kern.size());
    for (size_t gefuellt = kern.size(); gefuellt < strom.size(); gefuellt *= 2)
        std::memcpy(strom.data() + gefuellt, strom.data(),
                    std::min(gefuellt, strom.size() - gefuellt));

    constexpr uint64_t Hoch = 0x8080808080808080ULL;
    for (size_t anfang = 0; anfang < text.size(); anfang += Kurztext_Max) {
        auto* zeichen = reinterpret_cast<unsigned char*>(text.data() + anfang);
        const size_t n = std::min(Kurztext_Max, text.size() - anfang);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, zeichen + i, 8);
            std::memcpy(&b, strom.data() + i, 8);
            const uint64_t r = Minus ? ((a | Hoch) - (b & ~Hoch)) ^ ((a ^ ~b) & Hoch)
                                     : ((a & ~Hoch) + (b & ~Hoch)) ^ ((a ^ b) & Hoch);
            std::memcpy(zeichen + i, &r, 8);
        }
        for (; i < n; ++i)
            zeichen[i] =
                static_cast<unsigned char>(Minus ? zeichen[i] - strom[i] : zeichen[i] + strom[i]);
    }
    return text;
}

TKurztext Auf_Laenge(TKurztext text, size_t laenge) {
    if (text.size() > laenge)
        text.resize(laenge);
    return text;
}

TKurztext Feld(const TKurztext& text, size_t anfang, size_t laenge) {
    return anfang < text.size() ? text.substr(anfang, laenge) : TKurztext();
}

// An optional sign and at least one decimal digit, within the 32-bit signed range.
bool Ganzzahl_Lesen(const TKurztext& text, int32_t& wert) {
    size_t i = 0;
    const bool negativ = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        i = 1;
    if (i == text.size())
        return false;
    int64_t betrag = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        betrag = betrag * 10 + (text[i] - '0');
        if (betrag > int64_t{INT32_MAX} + 1)
            return false;
    }
    if (!negativ && betrag > INT32_MAX)
        return false;
    wert = static_cast<int32_t>(negativ ? -betrag : betrag);
    return true;
}

TKurztext Neufassung_Von(const TKurztext& datei) {
    return datei + ".tmp";
}

Plattform::TSatz Satz_Aus(const TKurztext& text) {
    Plattform::TSatz satz{};
    const size_t n = std::min(text.size(), Kurztext_Max);
    satz[0] = static_cast<unsigned char>(n);
    std::copy_n(text.begin(), n, satz.begin() + 1);
    return satz;
}

TKurztext Text_Aus(const Plattform::TSatz& satz) {
    return TKurztext(reinterpret_cast<const char*>(satz.data()) + 1, satz[0]);
}

// The user file whose new content is being collected in its ".tmp" file, if any.
TKurztext Offene_Neufassung;

void Neufassung_Verwerfen() {
    if (Offene_Neufassung.empty())
        return;
    Benutzerdatei.Schliessen();
    Plattform::Datei_Entfernen(Neufassung_Von(Offene_Neufassung));
    Offene_Neufassung.clear();
}

// A fatal failure while the new content of a user file is being written: the old file stays.
void Schreiben_Abbrechen(uint8_t code) {
    Benutzerdatei.Schliessen();
    Neufassung_Verwerfen();
    Fehler_Melden(code);
}

// Opens Benutzerdatei on the new content of datei: empty for a full rewrite, the pending
// content when a rewrite goes on, otherwise a copy of the file from byte `ab` on. Returns the
// error code of the failure, or 0.
uint8_t Neufassung_Oeffnen(const TKurztext& datei, bool leer, qint64 ab) {
    const TKurztext neu = Neufassung_Von(datei);
    if (!leer && Offene_Neufassung == datei)
        return Benutzerdatei.Oeffnen(neu) ? 0 : 2;
    Neufassung_Verwerfen();
    Plattform::TDatei alt;
    if (leer ? !Plattform::Datei_Ersetzbar(datei) : !alt.Oeffnen(datei))
        return 2;
    if (!Benutzerdatei.Anlegen(neu))
        return 2;
    Offene_Neufassung = datei;
    if (leer)
        return 0;
    // A copy that cannot be made is a save that cannot be made.
    std::array<char, 64 * 1024> puffer;
    if (!alt.Gehe_Zu_Byte(ab) || !Benutzerdatei.Gehe_Zu_Byte(ab))
        return 3;
    for (;;) {
        const qint64 gelesen = alt.Block_Lesen(puffer.data(), puffer.size());
        if (gelesen < 0)
            return 3;
        if (gelesen == 0)
            break;
        if (!Benutzerdatei.Block_Schreiben(puffer.data(), gelesen))
            return 3;
    }
    return alt.Schliessen() ? 0 : 5;
}

// Stamps (unless the time is invalid), syncs and closes the new content, then puts it in
// place of datei.
uint8_t Neufassung_Uebernehmen(const TKurztext& datei, const QDateTime& zeit, uint8_t zeitfehler) {
    if (zeit.isValid() && !Benutzerdatei.Zeit_Setzen(zeit))
        return zeitfehler;
    if (!Benutzerdatei.Synchronisieren())
        return 3;
    if (!Benutzerdatei.Schliessen())
        return 5;
    if (!Plattform::Datei_Ersetzen(Neufassung_Von(datei), datei))
        return 3;
    Offene_Neufassung.clear();
    return Plattform::Ordner_Synchronisieren() ? 0 : 3;
}

QString Fehlertext(uint8_t code) {
    switch (code) {
    case 1:
        return QStringLiteral("Die Benutzerdatei konnte nicht erstellt werden!");
    case 2:
        return QStringLiteral("Die Benutzerdatei konnte nicht geöffnet werden!");
    case 3:
        return QStringLiteral("Die Benutzerdatei konnte nicht gespeichert werden!");
    case 4:
        return QStringLiteral("Die Benutzerdatei konnte nicht gelesen werden!");
    case 5:
        return QStringLiteral("Die Benutzerdatei konnte nicht geschlossen werden!");
    case 6:
        return QStringLiteral("Die Benutzerdatei konnte nicht kopiert werden!");
    case 8:
        return QStringLiteral("Die Zeit der Benutzerdatei konnte nicht geändert werden!");
    default:
        return {};
    }
}

} // namespace

TKurztext Schluessel_Erweitern(TKurztext schluessel) {
    const std::string_view kern = Schluessel_Kern(schluessel);
    TKurztext strom;
    strom.reserve(Kurztext_Max);
    while (strom.size() < Kurztext_Max)
        strom.append(kern.substr(0, Kurztext_Max - strom.size()));
    return strom;
}

TKurztext Verschluesseln(TKurztext text, const TKurztext& schluessel) {
    return Schluessel_Anwenden<false>(std::move(text), schluessel);
}

TKurztext Entschluesseln(TKurztext text, const TKurztext& schluessel) {
    return Schluessel_Anwenden<true>(std::move(text), schluessel);
}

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
    TKurztext text = Verschluesseln(kopf.ID, name);
    text += Verschluesseln(Zahl_Formatieren(std::to_string(kopf.Datum)), {});
    text += Verschluesseln(Zahl_Formatieren(std::to_string(kopf.Groesse)), {});
    // Every field keeps to its place, so that the header always has 66 characters: a password
    // is cut to 20 characters, a flag above 9 is stored as 9.
    const TKurztext klar = Auf_20_Zeichen(kopf.Kennwort);
    TKurztext kennwort = flag != 0 ? Verschluesseln(klar, klar) : klar;
    if (kennwort.size() < Schluessel_Max)
        kennwort.append(Schluessel_Max - kennwort.size(), '\x01');
    text += kennwort;
    for (const uint8_t wert : {kopf.Status, kopf.Fehlversuche, kopf.BackUp, kopf.AutoSave})
        text += Verschluesseln(std::to_string(std::min<uint8_t>(wert, 9)), {});
    return text;
}

TBenutzerKopf Kopf_Dekodieren(TKurztext name, const TKurztext& text) {
    name = Auf_20_Zeichen(std::move(name));
    TBenutzerKopf kopf;
    kopf.ID = Auf_Laenge(Entschluesseln(Feld(text, 0, 20), name), 20);
    auto zahl = [&](size_t anfang, size_t laenge, int32_t& ziel) {
        if (Ganzzahl_Lesen(Entschluesseln(Feld(text, anfang, laenge), Kennung), ziel))
            return true;
        Fehler_Code = 4;
        return false;
    };
    if (!zahl(20, 11, kopf.Datum) || !zahl(31, 11, kopf.Groesse))
        return kopf;
    kopf.Kennwort = Feld(text, 42, 20);
    while (!kopf.Kennwort.empty() && kopf.Kennwort.back() == '\x01')
        kopf.Kennwort.pop_back();
    size_t anfang = 62;
    for (uint8_t* ziel : {&kopf.Status, &kopf.Fehlversuche, &kopf.BackUp, &kopf.AutoSave}) {
        int32_t wert = 0;
        if (!zahl(anfang++, 1, wert))
            return kopf;
        *ziel = static_cast<uint8_t>(wert);
    }
    return kopf;
}

bool Benutzername_Erlaubt(const TKurztext& name) {
    auto am_rand = [](char z) { return z == ' ' || z == '.'; };
    return !name.empty() && name.size() <= Schluessel_Max &&
           name.find_first_of(Verbotene_Zeichen) == TKurztext::npos && !am_rand(name.front()) &&
           !am_rand(name.back());
}

TKurztext Auf_20_Zeichen(TKurztext text) {
    return Auf_Laenge(std::move(text), Schluessel_Max);
}

bool Ist_Administrator(const TKurztext& name) {
    return name == "Administrator";
}

void Fehler_Melden(uint8_t code) {
    const QString text = Fehlertext(code);
    Fehler_Code = code;
    Plattform::Fehler_Box_Zeigen(text + QStringLiteral("\rDas Programm wird beendet."));
    Plattform::Beenden_Anfordern();
}

void Hinweis_Zeigen(const QString& text) {
    Plattform::Hinweis_Box_Zeigen(text);
}

void Kopf_Laden(TKurztext name) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    if (!Benutzerdatei.Oeffnen(name + ".dat"))
        return Fehler_Melden(2);
    Plattform::TSatz satz;
    if (!Benutzerdatei.Satz_Lesen(satz)) {
        Benutzerdatei.Schliessen();
        return Fehler_Melden(4);
    }
    Kopf = Kopf_Dekodieren(name, Text_Aus(satz));
    if (Fehler_Code != 0)
        Fehler_Melden(4);
    Satz_Position = Benutzerdatei.Am_Ende() ? -1 : 1;
    if (!Benutzerdatei.Schliessen())
        Fehler_Melden(5);
}

void Kopf_Speichern(TKurztext name, uint8_t flag) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    const int32_t stempel = Plattform::DOS_Zeit_Aus(Plattform::Jetzt());

    // Satz_Position 1 keeps no text record; a pending rewrite of this file brings its records;
    // otherwise the file's own text records are kept.
    if (const uint8_t code = Neufassung_Oeffnen(datei, Satz_Position == 1, Plattform::Satz_Groesse))
        return Schreiben_Abbrechen(code);
    if (!Benutzerdatei.Gehe_Zu_Satz(0) ||
        !Benutzerdatei.Satz_Schreiben(Satz_Aus(Kopf_Kodieren(name, Kopf, flag))))
        return Schreiben_Abbrechen(3);
    Kopf.Groesse = static_cast<int32_t>(Benutzerdatei.Satz_Anzahl());
    Kopf.Datum = stempel;
    if (!Benutzerdatei.Gehe_Zu_Satz(0) ||
        !Benutzerdatei.Satz_Schreiben(Satz_Aus(Kopf_Kodieren(name, Kopf, flag))))
        return Schreiben_Abbrechen(3);
    Satz_Position = Benutzerdatei.Am_Ende() ? -1 : 1;
    if (const uint8_t code = Neufassung_Uebernehmen(datei, Plattform::DOS_Zeit_Nach(stempel), 8))
        return Schreiben_Abbrechen(code);
}

void Datei_Erstellen(TKurztext name) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    // The new file replaces the old one only once its header is written.
    if (Neufassung_Oeffnen(name + ".dat", true, 0) != 0)
        return Schreiben_Abbrechen(1);
    Kopf = TBenutzerKopf{Kennung, 0, 0, {}, 1, 0, 1, 1};
    if (!Benutzerdatei.Schliessen())
        return Schreiben_Abbrechen(5);
    Satz_Position = 0;
    Kopf_Speichern(name, 1);
}

void Datei_Pruefen(TKurztext name) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    if (!Benutzerdatei.Oeffnen(name + ".dat")) {
        Fehler_Code = 2;
        return;
    }
    Plattform::TSatz satz;
    if (!Benutzerdatei.Satz_Lesen(satz)) {
        Fehler_Code = 4;
        Benutzerdatei.Schliessen();
        return;
    }
    Kopf = Kopf_Dekodieren(name, Text_Aus(satz));
    Satz_Position = 1;
    if (Fehler_Code == 0 && Kopf.ID != Kennung)
        Fehler_Code = 6;
    if (Fehler_Code == 0 && Plattform::DOS_Zeit_Aus(Benutzerdatei.Zeit_Lesen()) != Kopf.Datum)
        Fehler_Code = 7;
    if (Fehler_Code == 0 && Benutzerdatei.Satz_Anzahl() != Kopf.Groesse)
        Fehler_Code = 9;
    if (!Benutzerdatei.Schliessen())
        Fehler_Code = 5;
}

TKurztext Datensatz_Lesen(TKurztext name) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    if (!Benutzerdatei.Oeffnen(name + ".dat")) {
        Fehler_Melden(2);
        return {};
    }
    Plattform::TSatz satz;
    if (!Benutzerdatei.Gehe_Zu_Satz(Satz_Position) || !Benutzerdatei.Satz_Lesen(satz)) {
        Benutzerdatei.Schliessen();
        Fehler_Melden(4);
        return {};
    }
    Satz_Position =
        Benutzerdatei.Am_Ende() ? -1 : static_cast<int32_t>(Benutzerdatei.Satz_Nummer());
    if (!Benutzerdatei.Schliessen())
        Fehler_Melden(5);
    return Entschluesseln(Text_Aus(satz), Schluessel_Erweitern(Kopf.Kennwort));
}

void Datensatz_Schreiben(TKurztext name, TKurztext text) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext daten = Verschluesseln(Auf_Laenge(std::move(text), Kurztext_Max),
                                           Schluessel_Erweitern(Kopf.Kennwort));
    // The records of a rewrite collect in the new content until Kopf_Speichern puts it in
    // place; a record written outside a rewrite goes into a copy of the file that replaces it
    // at once, as a write in place would.
    const TKurztext datei = name + ".dat";
    const bool einzeln = Satz_Position != 1 && Offene_Neufassung != datei;
    if (const uint8_t code = Neufassung_Oeffnen(datei, Satz_Position == 1, 0))
        return Schreiben_Abbrechen(code);
    if (!Benutzerdatei.Gehe_Zu_Satz(Satz_Position) ||
        !Benutzerdatei.Satz_Schreiben(Satz_Aus(daten)))
        return Schreiben_Abbrechen(3);
    Satz_Position = static_cast<int32_t>(Benutzerdatei.Satz_Nummer());
    if (einzeln) {
        if (const uint8_t code = Neufassung_Uebernehmen(datei, QDateTime(), 0))
            return Schreiben_Abbrechen(code);
        return;
    }
    if (!Benutzerdatei.Schliessen())
        return Schreiben_Abbrechen(5);
}

void Datensaetze_Umschluesseln(TKurztext name, const TKurztext& altes_kennwort) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    const TKurztext alter_schluessel = Schluessel_Erweitern(altes_kennwort);
    const TKurztext neuer_schluessel = Schluessel_Erweitern(Kopf.Kennwort);
    Plattform::TDatei alt;
    if (!alt.Oeffnen(datei))
        return Schreiben_Abbrechen(2);
    if (const uint8_t code = Neufassung_Oeffnen(datei, true, 0))
        return Schreiben_Abbrechen(code);
    Plattform::TSatz satz;
    for (qint64 nummer = 1; nummer < alt.Satz_Anzahl(); ++nummer) {
        if (!alt.Gehe_Zu_Satz(nummer) || !alt.Satz_Lesen(satz))
            return Schreiben_Abbrechen(4);
        const TKurztext text = Entschluesseln(Text_Aus(satz), alter_schluessel);
        if (!Benutzerdatei.Gehe_Zu_Satz(nummer) ||
            !Benutzerdatei.Satz_Schreiben(Satz_Aus(Verschluesseln(text, neuer_schluessel))))
            return Schreiben_Abbrechen(3);
    }
    // Past the records, so that the header write keeps them.
    Satz_Position = static_cast<int32_t>(std::max<qint64>(2, alt.Satz_Anzahl()));
    if (!Benutzerdatei.Schliessen() || !alt.Schliessen())
        return Schreiben_Abbrechen(5);
}

void Datei_Loeschen(TKurztext name) {
    Fehler_Code = 0;
    const TKurztext datei = Auf_20_Zeichen(std::move(name)) + ".dat";
    if (Offene_Neufassung == datei)
        Neufassung_Verwerfen();
    if (!Plattform::Datei_Entfernen(datei)) {
        Fehler_Code = 9;
        return;
    }
    // A new content left by a crash holds the same text; it goes with the user.
    if (Plattform::Datei_Existiert(Neufassung_Von(datei)))
        Plattform::Datei_Entfernen(Neufassung_Von(datei));
}

void Datei_Umbenennen(TKurztext name, TKurztext neuer_name) {
    Fehler_Code = 0;
    const TKurztext alt = Auf_20_Zeichen(std::move(name)) + ".dat";
    const TKurztext neu = Auf_20_Zeichen(std::move(neuer_name)) + ".dat";
    // The login finds users without regard to letter case, so such a name counts as taken.
    const auto gleiche = Plattform::Eintraege_Suchen_Ohne_Gross_Klein(neu);
    const bool belegt = std::any_of(gleiche.begin(), gleiche.end(),
                                    [&](const TKurztext& eintrag) { return eintrag != alt; });
    if (belegt || !Plattform::Datei_Existiert(alt) || !Plattform::Datei_Verschieben(alt, neu)) {
        Fehler_Code = 10;
        return;
    }
    Plattform::Ordner_Synchronisieren();
}

void Datei_Kopieren(const TKurztext& quelle, const TKurztext& ziel) {
    std::array<char, Kopierpuffer_Groesse> puffer;
    const TKurztext neu = Neufassung_Von(ziel);
    Plattform::TDatei von;
    Plattform::TDatei nach;
    auto kopieren = [&]() {
        // A destination that may not be written is not replaced either.
        if (!Plattform::Datei_Ersetzbar(ziel) || !von.Oeffnen_Lesen(quelle))
            return false;
        const QDateTime zeit = von.Zeit_Lesen();
        if (!nach.Anlegen(neu))
            return false;
        qint64 gelesen = 0;
        do {
            gelesen = von.Block_Lesen(puffer.data(), puffer.size());
            if (gelesen < 0 || (gelesen > 0 && !nach.Block_Schreiben(puffer.data(), gelesen)))
                return false;
        } while (gelesen == static_cast<qint64>(puffer.size()));
        // A copy without the source's time is no faithful copy, and never replaces the old one.
        return nach.Zeit_Setzen(zeit) && nach.Synchronisieren() && nach.Schliessen() &&
               von.Schliessen() && Plattform::Datei_Ersetzen(neu, ziel) &&
               Plattform::Ordner_Synchronisieren();
    };
    if (kopieren())
        return;
    const bool angelegt = nach.Ist_Offen() || Plattform::Datei_Existiert(neu);
    nach.Schliessen();
    von.Schliessen();
    if (angelegt)
        Plattform::Datei_Entfernen(neu);
    Fehler_Melden(6);
}
