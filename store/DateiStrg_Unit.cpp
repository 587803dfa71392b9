#include "DateiStrg_Unit.h"

#include "Anwendung.h"
#include "Boxen.h"
#include "Ersetzen.h"
#include "Zeichensatz.h"
#include "Zwischenstand.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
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

using Dateiformat::Satz_Aus;
using Dateiformat::Satzzahl;
using Dateiformat::Text_Aus;

TKurztext Dateiname(TKurztext name) {
    return Auf_20_Zeichen(std::move(name)) + ".dat";
}

// The code of a write that ended so; anlegefehler for a new file that cannot be made, 8 for a
// stamp that cannot be set.
uint8_t Code_Von(TErsetzt ergebnis, uint8_t anlegefehler) {
    switch (ergebnis) {
    case TErsetzt::Gelungen:
        return 0;
    case TErsetzt::Belegt:
        return 12;
    case TErsetzt::Nicht_Geoeffnet:
        return 2;
    case TErsetzt::Nicht_Angelegt:
        return anlegefehler;
    case TErsetzt::Zeit_Nicht_Gesetzt:
        return 8;
    case TErsetzt::Nicht_Geschlossen:
        return 5;
    case TErsetzt::Name_Vergeben:
        return 10;
    case TErsetzt::Nicht_Geschrieben:
    case TErsetzt::Nicht_Umbenannt:
    case TErsetzt::Ordner_Nicht_Synchronisiert:
        return 3;
    }
    return 3;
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

// The header's text decoded as Kopf_Dekodieren does, leaving Fehler_Code as it was.
std::optional<TBenutzerKopf> Gueltiger_Kopf(const TKurztext& name, const TKurztext& text) {
    const Dateiformat::TKopf_Gelesen gelesen = Dateiformat::Kopf_Lesen(name, text);
    if (!gelesen.Gueltig || gelesen.Kopf.ID != Kennung)
        return std::nullopt;
    return gelesen.Kopf;
}

// Kopf as a header write with this flag stores it.
TBenutzerKopf Gespeicherte_Form(const TKurztext& name, uint8_t flag) {
    return Dateiformat::Kopf_Lesen(name, Kopf_Kodieren(name, Kopf, flag)).Kopf;
}

// Another program may write the file between this program's reading and writing of it: it
// counts a wrong password of a user signed in here, or writes back a header it read before
// this program changed it. Takes into Kopf, field by field, what another program changed in
// the file's header since this program saw it, where this program left the field alone, so
// that no program's change silently undoes another's. The password only when the records
// written are the file's own and Kopf holds it in its stored form (flag 0): records written
// here are enciphered with this program's password.
void Kopf_Abgleichen(const TKurztext& name, const TKurztext& datei, const char* kopfsatz,
                     uint8_t flag, bool eigene_saetze) {
    const auto gesehen = Zwischenstand.Gesehen.find(datei);
    if (gesehen == Zwischenstand.Gesehen.end())
        return;
    const auto dort = Gueltiger_Kopf(name, Text_Aus(kopfsatz));
    if (!dort)
        return;
    const TBenutzerKopf& basis = gesehen->second;
    const TBenutzerKopf unser = Gespeicherte_Form(name, flag);
    if (unser.Status == basis.Status)
        Kopf.Status = dort->Status;
    // Wrong passwords add up: this program's new ones count on top of what the file holds now,
    // so that programs guessing at once are locked out as one would be. A count that only the
    // others' wrong passwords bring to 3 deactivates as well.
    if (unser.Fehlversuche > basis.Fehlversuche) {
        Kopf.Fehlversuche = static_cast<uint8_t>(
            std::min(9, dort->Fehlversuche + unser.Fehlversuche - basis.Fehlversuche));
        if (unser.Fehlversuche < 3 && Kopf.Fehlversuche >= 3)
            Kopf.Status = 2;
    } else if (unser.Fehlversuche == basis.Fehlversuche) {
        Kopf.Fehlversuche = dort->Fehlversuche;
    }
    if (unser.BackUp == basis.BackUp)
        Kopf.BackUp = dort->BackUp;
    if (unser.AutoSave == basis.AutoSave)
        Kopf.AutoSave = dort->AutoSave;
    if (eigene_saetze && flag == 0 && unser.Kennwort == basis.Kennwort)
        Kopf.Kennwort = dort->Kennwort;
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

// A check that finds the file sound leaves it open, for the header and the text that follow:
// one opening for all three, as long as the name still leads to that file. On a share a new
// opening is what asks the server for the file's current state, so there it is made anew.
bool Geprueft_Oeffnen(const TKurztext& datei) {
    if (Benutzerdatei.Ist_Offen() && Benutzerdatei.Name() == datei &&
        !Plattform::Ordner_Im_Netz()) {
        const auto jetzt = Plattform::Datei_Stand_Lesen(datei);
        if (jetzt && jetzt->Gleiche_Datei_Wie(Benutzerdatei.Stand()))
            return true;
    }
    return Oeffnen_Wiederholt(Benutzerdatei, datei);
}

// A file about to change is no longer the version the check left open.
void Geprueft_Vergessen(const TKurztext& datei) {
    if (Benutzerdatei.Ist_Offen() && Benutzerdatei.Name() == datei)
        Benutzerdatei.Freigeben();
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

// A file that appeared meanwhile (10) or one that another program holds (12) is no failure of
// the system: the caller says what it means. Every other failure is fatal.
void Code_Setzen(uint8_t code) {
    if (code == 10 || code == 12)
        Fehler_Code = code;
    else if (code != 0)
        Fehler_Melden(code);
}

// The header write: Kopf with the records that Satz_Position names (1: none; a rewrite in
// progress: its records; otherwise the file's own). Returns the code of the failure, or 0.
// The file it holds is let go on return, before any box could keep it held while the user
// reads it.
uint8_t Kopf_Festschreiben(const TKurztext& name, uint8_t flag, uint8_t anlegefehler,
                           bool nur_neu) {
    const TKurztext datei = name + ".dat";
    const int32_t stempel = Plattform::DOS_Zeit_Aus(Plattform::Jetzt());
    Geprueft_Vergessen(datei);

    std::string inhalt;
    const auto geschrieben = Zwischenstand.Geschrieben;
    inhalt.swap(Zwischenstand.Vorrat_Nehmen());
    std::optional<Plattform::TDatei_Stand> rechte;
    auto& neufassungen = Zwischenstand.Neufassungen;
    const auto offen = neufassungen.find(datei);
    const bool eigene_saetze = Satz_Position != 1 && offen == neufassungen.end();
    // What the memory held is read over by the file's own records, or goes.
    if (!eigene_saetze)
        inhalt.clear();
    if (offen != neufassungen.end()) {
        if (Satz_Position != 1)
            inhalt.swap(offen->second);
        neufassungen.erase(offen);
    }
    if (Satz_Position == 1 && !Plattform::Datei_Ersetzbar(datei))
        return 2;
    THalt halt;
    Plattform::TDatei& gehalten = halt.Datei();
    if (const TErsetzt ergebnis = halt.Nehmen(datei); ergebnis != TErsetzt::Gelungen)
        return Code_Von(ergebnis, anlegefehler);
    if (gehalten.Ist_Offen())
        rechte = gehalten.Stand();
    if (eigene_saetze) {
        // The file this program wrote last, neither replaced nor changed since (the same rule
        // as the load's), lies in memory as on disk: its records need no read.
        if (!gehalten.Ist_Offen() || !geschrieben.Ist(datei, gehalten.Stand(), inhalt.size()))
            if (const uint8_t code = Ganz_Einlesen(gehalten, inhalt, 3))
                return code;
        if (inhalt.size() >= static_cast<size_t>(Plattform::Satz_Groesse))
            Kopf_Abgleichen(name, datei, inhalt.data(), flag, true);
    } else if (gehalten.Ist_Offen() && Zwischenstand.Gesehen.contains(datei) &&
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
    Dateiformat::Satz_Legen(inhalt, 0, Satz_Aus(Kopf_Kodieren(name, Kopf, flag)));
    Satz_Position = Kopf.Groesse <= 1 ? -1 : 1;
    Zwischenstand.Schnappschuss_Verwerfen(datei);
    std::optional<Plattform::TDatei_Stand> neuer_stand;
    const uint8_t code = Code_Von(
        Ersetzen(datei, inhalt, Plattform::DOS_Zeitpunkt(stempel), rechte, nur_neu, &neuer_stand),
        anlegefehler);
    if (code == 0)
        Zwischenstand.Gesehen[datei] = Gespeicherte_Form(name, flag);
    // The file as written stays at hand: the sign-in's backup and load read no disk for it.
    Zwischenstand.Vorrat = std::move(inhalt);
    if (code == 0 && neuer_stand)
        Zwischenstand.Geschrieben = {datei, *neuer_stand, true};
    return code;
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
    // A new file owes nothing to the one it replaces; its rewrite starts empty.
    Geprueft_Vergessen(datei);
    Zwischenstand.Vergessen(datei);
    Zwischenstand.Neufassungen[datei].clear();
    Kopf = TBenutzerKopf{Kennung, 0, 0, {}, 1, 0, 1, 1};
    Satz_Position = 0;
    Code_Setzen(Kopf_Festschreiben(name, 1, 1, nur_neu));
}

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
    if (Fehler_Code == 0 && Plattform::DOS_Zeit_Aus(stand.Zeit) != Kopf.Datum)
        Fehler_Code = 7;
    if (Fehler_Code == 0 && stand.Groesse / Plattform::Satz_Groesse != Kopf.Groesse)
        Fehler_Code = 9;
    // A sound file stays open for the header and the text (Geprueft_Oeffnen).
    if (Fehler_Code != 0 && !Benutzerdatei.Schliessen())
        Fehler_Code = 5;
}

} // namespace

TBenutzerKopf Kopf_Dekodieren(TKurztext name, const TKurztext& text) {
    const Dateiformat::TKopf_Gelesen gelesen = Dateiformat::Kopf_Lesen(std::move(name), text);
    if (!gelesen.Gueltig)
        Fehler_Code = 4;
    return gelesen.Kopf;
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
    if (!Geprueft_Oeffnen(name + ".dat"))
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
        Zwischenstand.Gesehen[name + ".dat"] = Kopf;
    Satz_Position = Benutzerdatei.Stand().Groesse / Plattform::Satz_Groesse <= 1 ? -1 : 1;
    // Open on for the text that follows, from this version of the file.
    if ((Fehler_Code != 0 || Satz_Position == -1) && !Benutzerdatei.Schliessen())
        Fehler_Melden(5);
}

void Kopf_Speichern(TKurztext name, uint8_t flag) {
    Fehler_Code = 0;
    Code_Setzen(Kopf_Festschreiben(Auf_20_Zeichen(std::move(name)), flag, 2, false));
}

void Datei_Erstellen(TKurztext name) {
    Erstellen(std::move(name), false);
}

void Datei_Neu_Erstellen(TKurztext name) {
    Erstellen(std::move(name), true);
}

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
    auto& schnappschuss = Zwischenstand.Schnappschuss;
    // The first record of a pass reads the whole file; the others come from that reading.
    if (Satz_Position == 1 || !schnappschuss.Gueltig || schnappschuss.Datei != datei) {
        Zwischenstand.Schnappschuss_Verwerfen();
        if (!Geprueft_Oeffnen(datei) || Benutzerdatei.Stand().Groesse > Groesste_Datei) {
            Benutzerdatei.Schliessen();
            Fehler_Melden(2);
            return {};
        }
        if (!Benutzerdatei.Alles_Lesen(schnappschuss.Inhalt, Groesste_Datei)) {
            Benutzerdatei.Schliessen();
            Fehler_Melden(4);
            return {};
        }
        schnappschuss.Datei = datei;
        schnappschuss.Gueltig = true;
        if (!Benutzerdatei.Schliessen())
            Fehler_Melden(5);
    }
    const qint64 anzahl = Satzzahl(schnappschuss.Inhalt);
    if (Satz_Position < 0 || Satz_Position >= anzahl) {
        Zwischenstand.Schnappschuss_Verwerfen();
        Fehler_Melden(4);
        return {};
    }
    TKurztext text =
        Text_Aus(schnappschuss.Inhalt.data() + Satz_Position * Plattform::Satz_Groesse);
    Satz_Position = Satz_Position + 1 >= anzahl ? -1 : Satz_Position + 1;
    if (Satz_Position == -1)
        Zwischenstand.Schnappschuss_Verwerfen();
    Dateiformat::Strom_Abziehen(reinterpret_cast<unsigned char*>(text.data()), text.size(),
                                Zwischenstand.Daten_Strom(Kopf.Kennwort));
    return text;
}

void Datensaetze_Lesen(TKurztext name, TKurztext& text) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    Zwischenstand.Schnappschuss_Verwerfen();
    if (Satz_Position == -1) {
        text.clear();
        return;
    }
    const qint64 erster = Satz_Position;
    if (!Geprueft_Oeffnen(datei) || Benutzerdatei.Stand().Groesse > Groesste_Datei) {
        Benutzerdatei.Schliessen();
        text.clear();
        return Fehler_Melden(2);
    }
    const Dateiformat::TStrom& strom = Zwischenstand.Daten_Strom(Kopf.Kennwort);
    // The file this program wrote last is still in memory: its text comes from there in one
    // pass. Any other is read whole into the text's own buffer and deciphered there.
    bool bekannt =
        Zwischenstand.Geschrieben.Ist(datei, Benutzerdatei.Stand(), Zwischenstand.Vorrat.size());
    // A caller without room of its own (the sign-in's notebook) takes that memory itself, so
    // that the text never lies in memory twice.
    if (bekannt && text.capacity() < Zwischenstand.Vorrat.size()) {
        text.swap(Zwischenstand.Vorrat_Nehmen());
        bekannt = false;
    } else if (!bekannt) {
        if (!Benutzerdatei.Alles_Lesen(text, Groesste_Datei)) {
            Benutzerdatei.Schliessen();
            text.clear();
            return Fehler_Melden(4);
        }
    }
    const std::string* inhalt = bekannt ? &Zwischenstand.Vorrat : &text;
    const qint64 anzahl = Satzzahl(*inhalt);
    if (erster < 0 || erster >= anzahl) {
        Benutzerdatei.Schliessen();
        text.clear();
        return Fehler_Melden(4);
    }
    if (bekannt)
        text.resize(static_cast<size_t>(anzahl - erster) * Kurztext_Max);
    text.resize(Dateiformat::Saetze_Entnehmen(inhalt->data(), erster, anzahl, text.data(), strom));
    Satz_Position = -1;
    if (!Benutzerdatei.Schliessen())
        Fehler_Melden(5);
}

void Datensaetze_Schreiben(TKurztext name, std::span<const std::string_view> teile) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    auto& neufassungen = Zwischenstand.Neufassungen;
    neufassungen.erase(datei);
    Satz_Position = 1;
    size_t laenge = 0;
    for (const std::string_view teil : teile)
        laenge += teil.size();
    // No record: the header write makes a file of the header alone.
    if (laenge == 0)
        return;
    if (!Plattform::Datei_Ersetzbar(datei))
        return Fehler_Melden(2);
    const qint64 saetze = Dateiformat::Saetze_Fuer(laenge);
    std::string& inhalt = neufassungen[datei];
    inhalt.swap(Zwischenstand.Vorrat_Nehmen());
    Satz_Position = static_cast<int32_t>(std::min<qint64>(1 + saetze, INT32_MAX));
    // Past the bound, the header write refuses the whole.
    if (1 + saetze > Groesste_Satzzahl) {
        inhalt.resize(static_cast<size_t>(Groesste_Datei) + 1);
        return;
    }
    // Sized once; what the memory held before is written over, record by record. The byte
    // beyond is the one a read of the file asks for past its size: a header write that reads
    // this file back then finds its room here.
    const size_t groesse = static_cast<size_t>(1 + saetze) * Plattform::Satz_Groesse;
    inhalt.reserve(groesse + 1);
    inhalt.resize(groesse);
    std::memset(inhalt.data(), 0, Plattform::Satz_Groesse);
    Dateiformat::Saetze_Legen(inhalt.data(), teile, Zwischenstand.Daten_Strom(Kopf.Kennwort));
}

void Datensatz_Schreiben(TKurztext name, std::string_view text) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    const Dateiformat::TStrom& strom = Zwischenstand.Daten_Strom(Kopf.Kennwort);
    auto& neufassungen = Zwischenstand.Neufassungen;

    // The records of a rewrite collect in its content until the header write puts it in place;
    // a record written outside a rewrite replaces the file at once, as a write in place would.
    if (Satz_Position == 1) {
        neufassungen.erase(datei);
        if (!Plattform::Datei_Ersetzbar(datei))
            return Fehler_Melden(2);
        std::string& inhalt = neufassungen[datei];
        inhalt.swap(Zwischenstand.Vorrat_Nehmen());
        if (Kopf.Groesse > 0)
            inhalt.reserve(
                static_cast<size_t>(std::min<qint64>(Kopf.Groesse + qint64{1}, Groesste_Satzzahl)) *
                Plattform::Satz_Groesse);
        inhalt.assign(Plattform::Satz_Groesse, '\0'); // the header comes last
        Dateiformat::Text_Legen(inhalt, 1, text, strom);
        Satz_Position = 2;
        return;
    }
    if (Satz_Position < 0) {
        neufassungen.erase(datei);
        return Fehler_Melden(3);
    }
    if (const auto offen = neufassungen.find(datei); offen != neufassungen.end()) {
        // Past the bound, the header write refuses the whole; the content grows no further.
        if (Satz_Position >= Groesste_Satzzahl) {
            offen->second.resize(static_cast<size_t>(Groesste_Datei) + 1);
            ++Satz_Position;
            return;
        }
        Dateiformat::Text_Legen(offen->second, Satz_Position, text, strom);
        ++Satz_Position;
        return;
    }
    Geprueft_Vergessen(datei);
    // The file is held only inside; the box of a failure comes after it is let go.
    const uint8_t code = [&]() -> uint8_t {
        THalt halt;
        std::string inhalt;
        if (const TErsetzt ergebnis = halt.Nehmen(datei); ergebnis != TErsetzt::Gelungen)
            return Code_Von(ergebnis, 2);
        if (const uint8_t fehler = Ganz_Einlesen(halt.Datei(), inhalt, 3))
            return fehler;
        if (Satz_Position >= Groesste_Satzzahl)
            return 3;
        Dateiformat::Text_Legen(inhalt, Satz_Position, text, strom);
        ++Satz_Position;
        Zwischenstand.Schnappschuss_Verwerfen(datei);
        return Code_Von(Ersetzen(datei, inhalt, std::nullopt, halt.Datei().Stand()), 2);
    }();
    Code_Setzen(code);
}

void Datensaetze_Umschluesseln(TKurztext name, const TKurztext& altes_kennwort) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    std::string alt;
    if (const uint8_t code = Datei_Einlesen(datei, alt, 4))
        return Fehler_Melden(code);
    if (!Plattform::Datei_Ersetzbar(datei))
        return Fehler_Melden(2);
    Zwischenstand.Neufassungen[datei] =
        Dateiformat::Umschluesseln(alt, Dateiformat::Daten_Strom_Legen(altes_kennwort),
                                   Zwischenstand.Daten_Strom(Kopf.Kennwort));
    // Past the records written, as after the last Datensatz_Schreiben of a rewrite.
    Satz_Position = static_cast<int32_t>(std::max<qint64>(1, Satzzahl(alt)));
}

void Datei_Loeschen(TKurztext name) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    Geprueft_Vergessen(datei);
    Zwischenstand.Vergessen(datei);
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
    Geprueft_Vergessen(alt);
    // The file under the new name is made whole, its header already under that name, before
    // the old one goes: a crash leaves the old file, the new one, or both, each one valid.
    const uint8_t code = [&]() -> uint8_t {
        THalt halt;
        std::string inhalt;
        if (const TErsetzt ergebnis = halt.Nehmen(alt); ergebnis != TErsetzt::Gelungen)
            return ergebnis == TErsetzt::Belegt ? 12 : 10;
        if (!halt.Datei().Ist_Offen() || Ganz_Einlesen(halt.Datei(), inhalt, 4) != 0)
            return 10;
        if (inhalt.size() >= static_cast<size_t>(Plattform::Satz_Groesse)) {
            // A header that is no valid one stays as it is: the check calls it what it is.
            if (const auto kopf = Gueltiger_Kopf(alter_name, Text_Aus(inhalt.data()))) {
                Dateiformat::Satz_Legen(inhalt, 0, Satz_Aus(Kopf_Kodieren(neuer, *kopf, 0)));
                Zwischenstand.Gesehen[neu] = *kopf;
            }
        }
        // What is in place under the new name when a later step fails goes again, so that a
        // failed rename leaves no second user.
        auto zuruecknehmen = [&] {
            Zwischenstand.Gesehen.erase(neu);
            Plattform::Datei_Entfernen(neu);
            Plattform::Ordner_Synchronisieren();
            return uint8_t{10};
        };
        Zwischenstand.Schnappschuss_Verwerfen(neu);
        switch (Ersetzen(neu, inhalt, halt.Datei().Stand().Zeit, halt.Datei().Stand(), true)) {
        case TErsetzt::Gelungen:
            break;
        case TErsetzt::Ordner_Nicht_Synchronisiert:
            return zuruecknehmen();
        default:
            Zwischenstand.Gesehen.erase(neu);
            return 10;
        }
        Zwischenstand.Schnappschuss_Verwerfen();
        if (!Plattform::Datei_Entfernen(alt))
            return zuruecknehmen();
        return 0;
    }();
    Zwischenstand.Vergessen(alt);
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
    // The bytes go from file to file inside the system where it can copy them.
    Plattform::TDatei von;
    const bool kopiert = Plattform::Eintrag_Ersetzbar(ziel) && von.Oeffnen_Lesen(quelle) &&
                         von.Stand().Groesse <= Groesste_Datei &&
                         Ersetzen(ziel, von, von.Stand().Zeit, von.Stand()) == TErsetzt::Gelungen;
    const bool geschlossen = von.Schliessen();
    Zwischenstand.Geschrieben.Verwerfen(ziel);
    if (!kopiert || !geschlossen)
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
