#include "DateiStrg_Unit.h"

#include "Anwendung.h"
#include "Boxen.h"
#include "Sperre.h"
#include "Zeichensatz.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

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
constexpr qint64 Groesste_Datei = 80 * 1024 * 1024;
static_assert(Text_Max == (Groesste_Datei / Plattform::Satz_Groesse - 1) * 255);

// The key actually repeated: its first 20 characters, or Kennung for an empty key.
std::string_view Schluessel_Kern(const TKurztext& schluessel) {
    const std::string_view kern = std::string_view(schluessel).substr(0, Schluessel_Max);
    return kern.empty() ? std::string_view(Kennung) : kern;
}

// The repeated key, laid out once for a text of the longest length.
using TStrom = std::array<unsigned char, Kurztext_Max + 1>;

TStrom Strom_Legen(const TKurztext& schluessel) {
    const std::string_view kern = Schluessel_Kern(schluessel);
    TStrom strom;
    std::memcpy(strom.data(), kern.data(), kern.size());
    for (size_t gefuellt = kern.size(); gefuellt < strom.size(); gefuellt *= 2)
        std::memcpy(strom.data() + gefuellt, strom.data(),
                    std::min(gefuellt, strom.size() - gefuellt));
    return strom;
}

// Adds (or with minus, subtracts) the stream to n <= 255 bytes, byte by byte modulo 256,
// sixteen bytes at a time: a vector of bytes adds and subtracts each byte on its own.
template <bool Minus> void Strom_Anwenden(unsigned char* zeichen, size_t n, const TStrom& strom) {
    using TBlock = unsigned char __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + sizeof(TBlock) <= n; i += sizeof(TBlock)) {
        TBlock a;
        TBlock b;
        std::memcpy(&a, zeichen + i, sizeof a);
        std::memcpy(&b, strom.data() + i, sizeof b);
        if constexpr (Minus)
            a -= b;
        else
            a += b;
        std::memcpy(zeichen + i, &a, sizeof a);
    }
    for (; i < n; ++i)
        zeichen[i] =
            static_cast<unsigned char>(Minus ? zeichen[i] - strom[i] : zeichen[i] + strom[i]);
}

template <bool Minus> TKurztext Schluessel_Anwenden(TKurztext text, const TKurztext& schluessel) {
    const TStrom strom = Strom_Legen(schluessel);
    for (size_t anfang = 0; anfang < text.size(); anfang += Kurztext_Max)
        Strom_Anwenden<Minus>(reinterpret_cast<unsigned char*>(text.data() + anfang),
                              std::min(Kurztext_Max, text.size() - anfang), strom);
    return text;
}

// The data key stream of the text records: the key stream of the password (or of Kennung),
// itself used as the key. Built once for each password, not for each record.
const TStrom& Daten_Strom(const TKurztext& kennwort) {
    static TKurztext Fuer;
    static TStrom Strom = Strom_Legen(Schluessel_Erweitern({}));
    if (kennwort != Fuer) {
        Strom = Strom_Legen(Schluessel_Erweitern(kennwort));
        Fuer = kennwort;
    }
    return Strom;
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

Plattform::TSatz Satz_Aus(const TKurztext& text) {
    Plattform::TSatz satz{};
    const size_t n = std::min(text.size(), Kurztext_Max);
    satz[0] = static_cast<unsigned char>(n);
    std::memcpy(satz.data() + 1, text.data(), n);
    return satz;
}

TKurztext Text_Aus(const char* satz) {
    return TKurztext(satz + 1, static_cast<unsigned char>(satz[0]));
}

TKurztext Dateiname(TKurztext name) {
    return Auf_20_Zeichen(std::move(name)) + ".dat";
}

qint64 Satzzahl(const std::string& inhalt) {
    return static_cast<qint64>(inhalt.size()) / Plattform::Satz_Groesse;
}

// Puts the record into the content at its place; the file grows with zeros up to it.
void Satz_Einsetzen(std::string& inhalt, qint64 nummer, const Plattform::TSatz& satz) {
    const auto anfang = static_cast<size_t>(nummer * Plattform::Satz_Groesse);
    if (inhalt.size() < anfang + satz.size())
        inhalt.resize(anfang + satz.size(), '\0');
    std::memcpy(inhalt.data() + anfang, satz.data(), satz.size());
}

// Puts a text record at its place, enciphered with the data stream where it lies.
void Text_Einsetzen(std::string& inhalt, qint64 nummer, std::string_view text,
                    const TStrom& strom) {
    const auto anfang = static_cast<size_t>(nummer * Plattform::Satz_Groesse);
    if (inhalt.size() < anfang + Plattform::Satz_Groesse)
        inhalt.resize(anfang + Plattform::Satz_Groesse, '\0');
    auto* satz = reinterpret_cast<unsigned char*>(inhalt.data() + anfang);
    const size_t n = std::min(text.size(), Kurztext_Max);
    satz[0] = static_cast<unsigned char>(n);
    std::memcpy(satz + 1, text.data(), n);
    std::memset(satz + 1 + n, 0, Kurztext_Max - n);
    Strom_Anwenden<false>(satz + 1, n, strom);
}

// The rewrites in progress, each the whole new content of its file, records at their places:
// written from call to call and put in place by the header write.
std::map<TKurztext, std::string> Neufassungen;
// The memory of the last rewrite, kept for the next one: a save then neither grows its content
// step by step nor touches fresh pages.
std::string Vorrat;

// The file as the first record read of a pass found it; the pass's later records come from here.
struct {
    TKurztext Datei;
    std::string Inhalt;
    bool Gueltig = false;
} Schnappschuss;

void Schnappschuss_Verwerfen() {
    Schnappschuss.Gueltig = false;
    Schnappschuss.Inhalt.clear(); // its memory serves the next pass
}

// The whole of an open file. Returns the code of the failure, or 0: a file that is not open or
// too large to be a user file gives 2; a failed read, lesefehler.
uint8_t Ganz_Einlesen(Plattform::TDatei& offen, std::string& inhalt, uint8_t lesefehler) {
    if (!offen.Ist_Offen() || offen.Stand().Groesse > Groesste_Datei)
        return 2;
    return offen.Alles_Lesen(inhalt, Groesste_Datei) ? 0 : lesefehler;
}

// Reads the whole file through one descriptor; the codes as Ganz_Einlesen's, and 5 for a
// failed close.
uint8_t Datei_Einlesen(const TKurztext& datei, std::string& inhalt, uint8_t lesefehler) {
    Plattform::TDatei alt;
    alt.Oeffnen(datei);
    if (const uint8_t code = Ganz_Einlesen(alt, inhalt, lesefehler))
        return code;
    return alt.Schliessen() ? 0 : 5;
}

// Writes the content into a file of its own beside datei, stamps it (when a time is given),
// syncs it and renames it over datei, then syncs the folder. The new file keeps the rights and
// group of the one it replaces. Returns the code of the failure, or 0; on failure datei is as
// it was and the new file is gone.
uint8_t Einsetzen(const TKurztext& datei, const std::string& inhalt,
                  const std::optional<timespec>& zeit, uint8_t zeitfehler,
                  std::optional<Plattform::TDatei_Stand> rechte, uint8_t anlegefehler = 2,
                  bool nur_neu = false) {
    if (!rechte)
        rechte = Plattform::Datei_Stand_Lesen(datei);
    Plattform::TDatei neu;
    if (!neu.Neu_Anlegen(datei + ".", rechte))
        return anlegefehler;
    const std::string name = neu.Name();
    auto scheitern = [&](uint8_t code) {
        neu.Schliessen();
        Plattform::Datei_Entfernen(name);
        return code;
    };
    if (!neu.Alles_Schreiben(inhalt))
        return scheitern(3);
    if (zeit && !neu.Zeit_Setzen(*zeit))
        return scheitern(zeitfehler);
    if (!neu.Synchronisieren())
        return scheitern(3);
    if (!neu.Schliessen())
        return scheitern(5);
    if (Schnappschuss.Datei == datei)
        Schnappschuss_Verwerfen();
    if (!Plattform::Datei_Ersetzen(name, datei, nur_neu))
        return scheitern(nur_neu && Plattform::Eintrag_Existiert(datei) ? 10 : 3);
    return Plattform::Ordner_Synchronisieren() ? 0 : 3;
}

// The header of each file as this program last read or wrote it, the password in its stored
// form. Another program may write the file meanwhile: it counts a wrong password of a user
// signed in here, or writes back a header it read before this program changed it. A header
// write keeps each field that another program changed, unless this program changed it too, so
// that no program's change silently undoes another's.
std::map<TKurztext, TBenutzerKopf> Gesehen;

// Kopf as a header write with this flag stores it.
TBenutzerKopf Gespeicherte_Form(const TKurztext& name, uint8_t flag) {
    const uint8_t code = Fehler_Code;
    TBenutzerKopf kopf = Kopf_Dekodieren(name, Kopf_Kodieren(name, Kopf, flag));
    Fehler_Code = code;
    return kopf;
}

// Takes into Kopf, field by field, what another program changed in the file's header since
// this program saw it, where this program left the field alone. The password only when the
// records written are the file's own and Kopf holds it in its stored form (flag 0): records
// written here are enciphered with this program's password.
void Kopf_Abgleichen(const TKurztext& name, const TKurztext& datei, const char* kopfsatz,
                     uint8_t flag, bool eigene_saetze) {
    const auto gesehen = Gesehen.find(datei);
    if (gesehen == Gesehen.end())
        return;
    const uint8_t code = Fehler_Code;
    const TBenutzerKopf dort = Kopf_Dekodieren(name, Text_Aus(kopfsatz));
    const bool lesbar = Fehler_Code == 0 && dort.ID == Kennung;
    Fehler_Code = code;
    if (!lesbar)
        return;
    const TBenutzerKopf& basis = gesehen->second;
    const TBenutzerKopf unser = Gespeicherte_Form(name, flag);
    if (unser.Status == basis.Status)
        Kopf.Status = dort.Status;
    // Wrong passwords add up: this program's new ones count on top of what the file holds now,
    // so that programs guessing at once are locked out as one would be. A count that only the
    // others' wrong passwords bring to 3 deactivates as well.
    if (unser.Fehlversuche > basis.Fehlversuche) {
        Kopf.Fehlversuche = static_cast<uint8_t>(
            std::min(9, dort.Fehlversuche + unser.Fehlversuche - basis.Fehlversuche));
        if (unser.Fehlversuche < 3 && Kopf.Fehlversuche >= 3)
            Kopf.Status = 2;
    } else if (unser.Fehlversuche == basis.Fehlversuche) {
        Kopf.Fehlversuche = dort.Fehlversuche;
    }
    if (unser.BackUp == basis.BackUp)
        Kopf.BackUp = dort.BackUp;
    if (unser.AutoSave == basis.AutoSave)
        Kopf.AutoSave = dort.AutoSave;
    if (eigene_saetze && flag == 0 && unser.Kennwort == basis.Kennwort)
        Kopf.Kennwort = dort.Kennwort;
}

// What keeps other programs from replacing a file between this program's reading and its
// renaming: the system's hold of the file itself, against every program on this machine (and
// a backup tool's), and a lock file "<datei>.hold" beside it, which reaches programs on other
// machines too, where the system's hold does not.
struct THalt {
    Plattform::TSperre Sperre;
    Plattform::TDatei Datei;
};

// Another program's write takes milliseconds; a file held longer is held by something else.
constexpr std::chrono::milliseconds Halt_Warten{1000};

// Opens the file that a write is to replace and holds it until `halt` is let go. A file that
// is not there leaves halt.Datei closed. Returns the code of the failure, or 0: 2 when the file
// cannot be opened, 12 when another program still holds it after Halt_Warten.
uint8_t Zum_Ersetzen_Halten(THalt& halt, const TKurztext& datei) {
    using TSperre = Plattform::TSperre;
    const auto ende = std::chrono::steady_clock::now() + Halt_Warten;
    auto rest = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            ende - std::chrono::steady_clock::now()));
    };
    // The lock file only on a share: on a folder of this machine the system's hold reaches
    // every program, and the file would cost a save a fifth more. A folder where no such file
    // can be made holds writes by the system's hold alone.
    if (Plattform::Ordner_Im_Netz() &&
        halt.Sperre.Nehmen(datei + ".hold") == TSperre::TErgebnis::Vergeben) {
        Plattform::Warten_Beginnt();
        if (halt.Sperre.Nehmen(datei + ".hold", rest()) == TSperre::TErgebnis::Vergeben)
            return 12;
    }
    bool gewartet = false;
    for (;;) {
        if (!Plattform::Eintrag_Existiert(datei))
            return 0;
        if (!halt.Datei.Oeffnen(datei))
            return 2;
        auto ergebnis = halt.Datei.Halten(std::chrono::milliseconds(0));
        if (ergebnis == Plattform::TDatei::THalt::Besetzt && rest().count() > 0) {
            if (!gewartet)
                Plattform::Warten_Beginnt();
            gewartet = true;
            ergebnis = halt.Datei.Halten(rest());
        }
        switch (ergebnis) {
        case Plattform::TDatei::THalt::Gehalten:
            return 0;
        case Plattform::TDatei::THalt::Besetzt:
            halt.Datei.Freigeben();
            return 12;
        case Plattform::TDatei::THalt::Ersetzt:
            // The new file is the one to hold, unless files keep coming past the time limit.
            if (rest().count() == 0) {
                halt.Datei.Freigeben();
                return 12;
            }
            break;
        }
    }
}

// A new content of datei that a crash left behind: "<datei>.<six characters>.tmp", or the
// single "<datei>.tmp" of earlier versions.
bool Ist_Rest_Von(const TKurztext& eintrag, const TKurztext& datei) {
    if (eintrag == datei + ".tmp")
        return true;
    constexpr size_t Zufall = 6;
    return eintrag.size() == datei.size() + 1 + Zufall + 4 && eintrag.starts_with(datei + ".") &&
           eintrag.ends_with(".tmp");
}

void Reste_Entfernen_Von(const TKurztext& datei) {
    for (const TKurztext& eintrag : Plattform::Eintraege_Auflisten(".tmp"))
        if (Ist_Rest_Von(eintrag, datei) && Plattform::Datei_Existiert(eintrag))
            Plattform::Datei_Entfernen(eintrag);
}

void Kopf_Schreiben(const TKurztext& name, uint8_t flag, uint8_t anlegefehler, bool nur_neu);

// On a share, another machine's replacing of a file can show late for a moment: a file that
// cannot be opened, has vanished or does not match its header yet is tried again for a while.
constexpr std::chrono::milliseconds Netz_Geduld{1500};

template <typename Versuch> bool Im_Netz_Wiederholen(Versuch versuch) {
    if (versuch())
        return true;
    if (!Plattform::Ordner_Im_Netz())
        return false;
    const auto ende = std::chrono::steady_clock::now() + Netz_Geduld;
    while (std::chrono::steady_clock::now() < ende) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (versuch())
            return true;
    }
    return false;
}

bool Oeffnen_Wiederholt(Plattform::TDatei& datei, const TKurztext& name) {
    return Im_Netz_Wiederholen([&] { return datei.Oeffnen(name); });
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

TNamensfehler Benutzername_Pruefen(const TKurztext& name) {
    auto am_rand = [](char z) { return z == ' ' || z == '.'; };
    if (name.empty())
        return TNamensfehler::Leer;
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

void Belegt_Melden(const TKurztext& name, const QString& folge) {
    Hinweis_Zeigen(
        QStringLiteral("Die Benutzerdatei '") + Plattform::Text_Nach_Unicode(Auf_20_Zeichen(name)) +
        QStringLiteral(".dat' wird gerade von einem anderen Programm benutzt!\r\r") + folge);
}

void Kopf_Laden(TKurztext name) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    if (!Oeffnen_Wiederholt(Benutzerdatei, name + ".dat"))
        return Fehler_Melden(2);
    std::array<char, Plattform::Satz_Groesse> satz;
    if (!Benutzerdatei.Lesen_Ab(0, satz.data(), satz.size())) {
        Benutzerdatei.Schliessen();
        return Fehler_Melden(4);
    }
    Kopf = Kopf_Dekodieren(name, Text_Aus(satz.data()));
    if (Fehler_Code != 0)
        Fehler_Melden(4);
    else
        Gesehen[name + ".dat"] = Kopf;
    Satz_Position = Benutzerdatei.Stand().Groesse / Plattform::Satz_Groesse <= 1 ? -1 : 1;
    if (!Benutzerdatei.Schliessen())
        Fehler_Melden(5);
}

namespace {
// The header write itself. Returns the code of the failure, or 0. The file it holds is let go
// on return, before any box could keep it held while the user reads it.
uint8_t Kopf_Festschreiben(const TKurztext& name, uint8_t flag, uint8_t anlegefehler,
                           bool nur_neu) {
    const TKurztext datei = name + ".dat";
    const int32_t stempel = Plattform::DOS_Zeit_Aus(Plattform::Jetzt());

    // Satz_Position 1 keeps no text record; a rewrite in progress brings its records;
    // otherwise the file's own text records are kept.
    std::string inhalt;
    inhalt.swap(Vorrat);
    std::optional<Plattform::TDatei_Stand> rechte;
    const auto offen = Neufassungen.find(datei);
    const bool eigene_saetze = Satz_Position != 1 && offen == Neufassungen.end();
    if (offen != Neufassungen.end()) {
        if (Satz_Position != 1)
            inhalt = std::move(offen->second);
        Neufassungen.erase(offen);
    }
    if (Satz_Position == 1 && !Plattform::Datei_Ersetzbar(datei))
        return 2;
    THalt halt;
    Plattform::TDatei& gehalten = halt.Datei;
    if (const uint8_t code = Zum_Ersetzen_Halten(halt, datei))
        return code;
    if (gehalten.Ist_Offen())
        rechte = gehalten.Stand();
    if (eigene_saetze) {
        if (const uint8_t code = Ganz_Einlesen(gehalten, inhalt, 3))
            return code;
        if (inhalt.size() >= static_cast<size_t>(Plattform::Satz_Groesse))
            Kopf_Abgleichen(name, datei, inhalt.data(), flag, true);
    } else if (gehalten.Ist_Offen() && Gesehen.contains(datei) &&
               gehalten.Stand().Groesse >= Plattform::Satz_Groesse) {
        // The header as the file has it now, for what another program changed in it.
        std::array<char, Plattform::Satz_Groesse> satz;
        if (!gehalten.Lesen_Ab(0, satz.data(), satz.size()))
            return 3;
        Kopf_Abgleichen(name, datei, satz.data(), flag, false);
    }
    if (inhalt.size() < static_cast<size_t>(Plattform::Satz_Groesse))
        inhalt.resize(Plattform::Satz_Groesse, '\0');
    // Never a file that the check would refuse as too large: the caller keeps the text.
    if (static_cast<qint64>(inhalt.size()) > Groesste_Datei)
        return 3;
    // The header's first form goes where the second replaces it at once: only the file's
    // record count, which includes the header, and the stamp differ.
    Kopf.Groesse = static_cast<int32_t>(Satzzahl(inhalt));
    Kopf.Datum = stempel;
    Satz_Einsetzen(inhalt, 0, Satz_Aus(Kopf_Kodieren(name, Kopf, flag)));
    Satz_Position = Kopf.Groesse <= 1 ? -1 : 1;
    const uint8_t code =
        Einsetzen(datei, inhalt, Plattform::Zeitpunkt(Plattform::DOS_Zeit_Nach(stempel)), 8, rechte,
                  anlegefehler, nur_neu);
    if (code == 0)
        Gesehen[datei] = Gespeicherte_Form(name, flag);
    Vorrat = std::move(inhalt);
    Vorrat.clear();
    return code;
}

void Kopf_Schreiben(const TKurztext& name, uint8_t flag, uint8_t anlegefehler, bool nur_neu) {
    const uint8_t code = Kopf_Festschreiben(name, flag, anlegefehler, nur_neu);
    // A file that appeared meanwhile, or one that another program holds, is no failure of the
    // system: the caller says what it means.
    if (code == 10 || code == 12)
        Fehler_Code = code;
    else if (code != 0)
        Fehler_Melden(code);
}

void Erstellen(TKurztext name, bool nur_neu) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    if (nur_neu && Plattform::Eintrag_Existiert(datei)) {
        Fehler_Code = 10;
        return;
    }
    // The new file replaces the old one only once its header is written.
    if (!Plattform::Datei_Ersetzbar(datei))
        return Fehler_Melden(1);
    Neufassungen[datei].clear();
    Gesehen.erase(datei); // a new file owes nothing to the one it replaces
    Kopf = TBenutzerKopf{Kennung, 0, 0, {}, 1, 0, 1, 1};
    Satz_Position = 0;
    Kopf_Schreiben(name, 1, 1, nur_neu);
}
} // namespace

void Kopf_Speichern(TKurztext name, uint8_t flag) {
    Fehler_Code = 0;
    Kopf_Schreiben(Auf_20_Zeichen(std::move(name)), flag, 2, false);
}

void Datei_Erstellen(TKurztext name) {
    Erstellen(std::move(name), false);
}

void Datei_Neu_Erstellen(TKurztext name) {
    Erstellen(std::move(name), true);
}

namespace {
void Einmal_Pruefen(const TKurztext& name) {
    Fehler_Code = 0;
    if (!Benutzerdatei.Oeffnen(name + ".dat")) {
        Fehler_Code = 2;
        return;
    }
    const Plattform::TDatei_Stand& stand = Benutzerdatei.Stand();
    // A file far larger than any text is no user file, whatever its header claims; it is
    // refused before anything reads it.
    if (stand.Groesse > Groesste_Datei) {
        Fehler_Code = 9;
        Benutzerdatei.Schliessen();
        return;
    }
    std::array<char, Plattform::Satz_Groesse> satz;
    if (!Benutzerdatei.Lesen_Ab(0, satz.data(), satz.size())) {
        Fehler_Code = 4;
        Benutzerdatei.Schliessen();
        return;
    }
    Kopf = Kopf_Dekodieren(name, Text_Aus(satz.data()));
    Satz_Position = 1;
    if (Fehler_Code == 0 && Kopf.ID != Kennung)
        Fehler_Code = 6;
    if (Fehler_Code == 0 && Plattform::DOS_Zeit_Aus(Benutzerdatei.Zeit_Lesen()) != Kopf.Datum)
        Fehler_Code = 7;
    if (Fehler_Code == 0 && stand.Groesse / Plattform::Satz_Groesse != Kopf.Groesse)
        Fehler_Code = 9;
    if (!Benutzerdatei.Schliessen())
        Fehler_Code = 5;
}
} // namespace

void Datei_Pruefen(TKurztext name) {
    name = Auf_20_Zeichen(std::move(name));
    // A share may even show the name missing for a moment while another machine renames.
    Im_Netz_Wiederholen([&] {
        Einmal_Pruefen(name);
        return Fehler_Code != 2 && Fehler_Code != 4 && Fehler_Code != 7 && Fehler_Code != 9;
    });
}

TKurztext Datensatz_Lesen(TKurztext name) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    // The first record of a pass reads the whole file; the others come from that reading, so
    // that one text never mixes two versions of the file.
    if (Satz_Position == 1 || !Schnappschuss.Gueltig || Schnappschuss.Datei != datei) {
        Schnappschuss_Verwerfen();
        if (!Oeffnen_Wiederholt(Benutzerdatei, datei) ||
            Benutzerdatei.Stand().Groesse > Groesste_Datei) {
            Benutzerdatei.Schliessen();
            Fehler_Melden(2);
            return {};
        }
        if (!Benutzerdatei.Alles_Lesen(Schnappschuss.Inhalt, Groesste_Datei)) {
            Benutzerdatei.Schliessen();
            Fehler_Melden(4);
            return {};
        }
        Schnappschuss.Datei = datei;
        Schnappschuss.Gueltig = true;
        if (!Benutzerdatei.Schliessen())
            Fehler_Melden(5);
    }
    const qint64 anzahl = Satzzahl(Schnappschuss.Inhalt);
    if (Satz_Position < 0 || Satz_Position >= anzahl) {
        Schnappschuss_Verwerfen();
        Fehler_Melden(4);
        return {};
    }
    TKurztext text =
        Text_Aus(Schnappschuss.Inhalt.data() + Satz_Position * Plattform::Satz_Groesse);
    Satz_Position = Satz_Position + 1 >= anzahl ? -1 : Satz_Position + 1;
    if (Satz_Position == -1)
        Schnappschuss_Verwerfen();
    Strom_Anwenden<true>(reinterpret_cast<unsigned char*>(text.data()), text.size(),
                         Daten_Strom(Kopf.Kennwort));
    return text;
}

void Datensatz_Schreiben(TKurztext name, std::string_view text) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    const TStrom& strom = Daten_Strom(Kopf.Kennwort);

    // The records of a rewrite collect in its content until the header write puts it in place;
    // a record written outside a rewrite replaces the file at once, as a write in place would.
    if (Satz_Position == 1) {
        Neufassungen.erase(datei);
        if (!Plattform::Datei_Ersetzbar(datei))
            return Fehler_Melden(2);
        std::string& inhalt = Neufassungen[datei];
        inhalt.swap(Vorrat);
        if (Kopf.Groesse > 0)
            inhalt.reserve(std::min<size_t>(static_cast<size_t>(Kopf.Groesse) + 1,
                                            Groesste_Datei / Plattform::Satz_Groesse) *
                           Plattform::Satz_Groesse);
        inhalt.assign(Plattform::Satz_Groesse, '\0'); // the header comes last
        Text_Einsetzen(inhalt, 1, text, strom);
        Satz_Position = 2;
        return;
    }
    if (Satz_Position < 0) {
        Neufassungen.erase(datei);
        return Fehler_Melden(3);
    }
    if (const auto offen = Neufassungen.find(datei); offen != Neufassungen.end()) {
        // Past the bound, the header write refuses the whole; the content grows no further.
        if (Satz_Position >= Groesste_Datei / Plattform::Satz_Groesse) {
            offen->second.resize(static_cast<size_t>(Groesste_Datei) + 1);
            ++Satz_Position;
            return;
        }
        Text_Einsetzen(offen->second, Satz_Position, text, strom);
        ++Satz_Position;
        return;
    }
    // The file is held only inside; the box of a failure comes after it is let go.
    const uint8_t code = [&]() -> uint8_t {
        THalt halt;
        std::string inhalt;
        if (uint8_t fehler = Zum_Ersetzen_Halten(halt, datei);
            fehler != 0 || (fehler = Ganz_Einlesen(halt.Datei, inhalt, 3)) != 0)
            return fehler;
        if (Satz_Position >= Groesste_Datei / Plattform::Satz_Groesse)
            return 3;
        Text_Einsetzen(inhalt, Satz_Position, text, strom);
        ++Satz_Position;
        return Einsetzen(datei, inhalt, std::nullopt, 0, halt.Datei.Stand());
    }();
    if (code == 12)
        Fehler_Code = 12;
    else if (code != 0)
        Fehler_Melden(code);
}

void Datensaetze_Umschluesseln(TKurztext name, const TKurztext& altes_kennwort) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    std::string alt;
    if (const uint8_t code = Datei_Einlesen(datei, alt, 4))
        return Fehler_Melden(code);
    if (!Plattform::Datei_Ersetzbar(datei))
        return Fehler_Melden(2);
    const TStrom alter_strom = Strom_Legen(Schluessel_Erweitern(altes_kennwort));
    const TStrom& neuer_strom = Daten_Strom(Kopf.Kennwort);
    // Whole records only, each written anew from its text: the header comes last.
    const qint64 anzahl = Satzzahl(alt);
    std::string neu(static_cast<size_t>(std::max<qint64>(anzahl, 1) * Plattform::Satz_Groesse),
                    '\0');
    for (qint64 nummer = 1; nummer < anzahl; ++nummer) {
        const char* von = alt.data() + nummer * Plattform::Satz_Groesse;
        auto* nach =
            reinterpret_cast<unsigned char*>(neu.data() + nummer * Plattform::Satz_Groesse);
        const auto laenge = static_cast<unsigned char>(von[0]);
        nach[0] = laenge;
        std::memcpy(nach + 1, von + 1, laenge);
        Strom_Anwenden<true>(nach + 1, laenge, alter_strom);
        Strom_Anwenden<false>(nach + 1, laenge, neuer_strom);
    }
    if (anzahl <= 1)
        neu.clear();
    Neufassungen[datei] = std::move(neu);
    // Past the records, so that the header write keeps them.
    Satz_Position = static_cast<int32_t>(std::max<qint64>(2, anzahl));
}

void Datei_Loeschen(TKurztext name) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    Neufassungen.erase(datei);
    Gesehen.erase(datei);
    if (Schnappschuss.Datei == datei)
        Schnappschuss_Verwerfen();
    // A write-protected file is kept, as a save would keep it.
    if (!Plattform::Datei_Ersetzbar(datei) || !Plattform::Datei_Entfernen(datei)) {
        Fehler_Code = 9;
        return;
    }
    Plattform::Ordner_Synchronisieren();
    // What a crash left of its writes goes with the user.
    Reste_Entfernen_Von(datei);
}

void Datei_Umbenennen(TKurztext name, TKurztext neuer_name) {
    Fehler_Code = 0;
    const TKurztext alter_name = Auf_20_Zeichen(std::move(name));
    const TKurztext neuer = Auf_20_Zeichen(std::move(neuer_name));
    const TKurztext alt = alter_name + ".dat";
    const TKurztext neu = neuer + ".dat";
    // The login finds users without regard to letter case, so such a name counts as taken.
    const auto gleiche = Plattform::Eintraege_Suchen_Ohne_Gross_Klein(neu);
    const bool belegt = std::any_of(gleiche.begin(), gleiche.end(),
                                    [&](const TKurztext& eintrag) { return eintrag != alt; });
    if (belegt || !Plattform::Datei_Existiert(alt) || !Plattform::Datei_Ersetzbar(alt)) {
        Fehler_Code = 10;
        return;
    }
    // The file under the new name is made whole, its header already under that name, before
    // the old one goes: a crash leaves the old file, the new one, or both, each one valid.
    const uint8_t code = [&]() -> uint8_t {
        THalt halt;
        std::string inhalt;
        if (const uint8_t fehler = Zum_Ersetzen_Halten(halt, alt))
            return fehler == 12 ? 12 : 10;
        if (!halt.Datei.Ist_Offen() || Ganz_Einlesen(halt.Datei, inhalt, 4) != 0)
            return 10;
        if (inhalt.size() >= static_cast<size_t>(Plattform::Satz_Groesse)) {
            const uint8_t vorher = Fehler_Code;
            TBenutzerKopf kopf = Kopf_Dekodieren(alter_name, Text_Aus(inhalt.data()));
            const bool gueltig = Fehler_Code == 0 && kopf.ID == Kennung;
            Fehler_Code = vorher;
            // A header that is no valid one stays as it is: the check calls it what it is.
            if (gueltig) {
                Satz_Einsetzen(inhalt, 0, Satz_Aus(Kopf_Kodieren(neuer, kopf, 0)));
                Gesehen[neu] = kopf;
            }
        }
        // What is in place under the new name when a later step fails goes again, so that a
        // failed rename leaves no second user.
        auto zuruecknehmen = [&] {
            Gesehen.erase(neu);
            Plattform::Datei_Entfernen(neu);
            Plattform::Ordner_Synchronisieren();
            return uint8_t{10};
        };
        const uint8_t eingesetzt =
            Einsetzen(neu, inhalt, halt.Datei.Stand().Zeit, 8, halt.Datei.Stand(), 2, true);
        if (eingesetzt == 10) // another file took the name meanwhile
            return 10;
        if (eingesetzt != 0)
            // Only the folder's sync fails after the new file got its name.
            return Plattform::Eintrag_Existiert(neu) ? zuruecknehmen() : uint8_t{10};
        Schnappschuss_Verwerfen();
        if (!Plattform::Datei_Entfernen(alt))
            return zuruecknehmen();
        return 0;
    }();
    Neufassungen.erase(alt);
    Gesehen.erase(alt);
    if (Schnappschuss.Datei == alt)
        Schnappschuss_Verwerfen();
    if (code != 0) {
        Fehler_Code = code;
        return;
    }
    Plattform::Ordner_Synchronisieren();
    Reste_Entfernen_Von(alt);
}

void Datei_Kopieren(const TKurztext& quelle, const TKurztext& ziel) {
    // A destination that may not be written is not replaced either. The copy has the source's
    // bytes, time and rights; without the time it is no faithful copy and never replaces the
    // old one.
    std::string inhalt;
    inhalt.swap(Vorrat);
    Plattform::TDatei von;
    const bool gelesen = Plattform::Eintrag_Ersetzbar(ziel) && von.Oeffnen_Lesen(quelle) &&
                         von.Stand().Groesse <= Groesste_Datei &&
                         von.Alles_Lesen(inhalt, Groesste_Datei);
    const bool geschlossen = von.Schliessen();
    const bool kopiert =
        gelesen && geschlossen && Einsetzen(ziel, inhalt, von.Stand().Zeit, 6, von.Stand(), 6) == 0;
    Vorrat = std::move(inhalt);
    Vorrat.clear();
    if (!kopiert)
        Fehler_Melden(6);
}

void Reste_Entfernen() {
    const QDateTime grenze = Plattform::Jetzt().addDays(-1);
    for (const TKurztext& eintrag : Plattform::Eintraege_Auflisten(".tmp")) {
        const bool rest = [&] {
            for (const std::string_view endung : {".dat", ".old", ".lck", ".hold"}) {
                const size_t stelle = eintrag.rfind(endung);
                if (stelle != TKurztext::npos && stelle > 0 &&
                    Ist_Rest_Von(eintrag, eintrag.substr(0, stelle + endung.size())))
                    return true;
            }
            return false;
        }();
        const QDateTime zeit = Plattform::Eintrag_Zeit(eintrag);
        if (rest && zeit.isValid() && zeit < grenze && Plattform::Datei_Existiert(eintrag))
            Plattform::Datei_Entfernen(eintrag);
    }
}
