#include "DateiStrg_Unit.h"

#include "Anwendung.h"
#include "Boxen.h"
#include "Ersetzen.h"
#include "Sperre.h"
#include "Zeichensatz.h"
#include "Zwischenstand.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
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

using Dateiformat::Satz_Aus;
using Dateiformat::Satzzahl;
using Dateiformat::Text_Aus;

TKurztext Dateiname(TKurztext name) {
    return Auf_20_Zeichen(std::move(name)) + ".dat";
}

// The code of a write that ended so. Every failure of the system leaves the file as it was
// (or, when only the folder's sync failed, the new file in place): the program goes on.
uint8_t Code_Von(TErsetzt ergebnis) {
    switch (ergebnis) {
    case TErsetzt::Gelungen:
        return 0;
    case TErsetzt::Belegt:
        return Code::Belegt;
    case TErsetzt::Name_Vergeben:
        return Code::Vorhanden;
    case TErsetzt::Nicht_Geoeffnet:
    case TErsetzt::Nicht_Angelegt:
    case TErsetzt::Zeit_Nicht_Gesetzt:
    case TErsetzt::Nicht_Geschlossen:
    case TErsetzt::Nicht_Geschrieben:
    case TErsetzt::Nicht_Umbenannt:
    case TErsetzt::Ordner_Nicht_Synchronisiert:
        return Code::Nicht_Gespeichert;
    }
    return Code::Nicht_Gespeichert;
}

// The whole of an open file: false for a file that is not open, too large to be a user file,
// or whose reading fails.
bool Ganz_Einlesen(Plattform::TDatei& offen, std::string& inhalt) {
    return offen.Ist_Offen() && offen.Stand().Groesse <= Groesste_Datei &&
           offen.Alles_Lesen(inhalt, Groesste_Datei);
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
    // Wrong passwords add up: this program's change of the count (its new wrong passwords, or
    // its own attempt taken back, or a sign-in's reset) applies to what the file holds now, so
    // that programs guessing at once are locked out as one would be, and no other program's
    // guess is taken back. A count that only the others' wrong passwords bring to 3 deactivates
    // as well.
    if (unser.Fehlversuche != basis.Fehlversuche) {
        Kopf.Fehlversuche = static_cast<uint8_t>(
            std::clamp(dort->Fehlversuche + unser.Fehlversuche - basis.Fehlversuche, 0, 9));
        if (unser.Fehlversuche < 3 && Kopf.Fehlversuche >= 3)
            Kopf.Status = 2;
    } else {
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
    // This machine's hold file of the user goes too; a program waiting for it then holds the one
    // at the name. A share's lock file is its holder's to remove.
    if (!Plattform::Ordner_Im_Netz() && Plattform::Datei_Existiert(datei + ".hold"))
        Plattform::Datei_Entfernen(datei + ".hold");
}

// A file this small the check reads whole, for the header and the text that follow
// (Geprueft_Gelesen): reading it costs hardly more than its header, and it spares the text a
// reading of its own, on a cold cache a second trip to the disk.
constexpr qint64 Ganz_Geprueft_Bis = 128 * 1024;

// On this machine, a check that finds a larger file sound leaves it open, for the header and
// the text that follow: one opening for all three, as long as the name still leads to that
// file. (The header comes from the check's reading, and so does the text of a small file, and
// on a share the text of any.)
bool Geprueft_Oeffnen(const TKurztext& datei) {
    if (Benutzerdatei.Ist_Offen() && Benutzerdatei.Name() == datei) {
        const auto jetzt = Plattform::Datei_Stand_Lesen(datei);
        if (jetzt && jetzt->Gleiche_Datei_Wie(Benutzerdatei.Stand()))
            return true;
    }
    return Benutzerdatei.Oeffnen(datei);
}

// A file about to change is no longer the version the check left open or read.
void Geprueft_Vergessen(const TKurztext& datei) {
    if (Benutzerdatei.Ist_Offen() && Benutzerdatei.Name() == datei)
        Benutzerdatei.Freigeben();
    if (Zwischenstand.Geprueft.Datei == datei)
        Zwischenstand.Geprueft.Gueltig = false;
}

// On a share: one reading of the whole file, from one open, one read to its end and one close,
// into `inhalt`, and what the descriptor said of the file into `stand`. A reading fits when its
// bytes are as many as the descriptor's size and a sound header counts as many records: a file
// that another machine is just replacing may show missing, cut or stale for a moment, and its
// handle may go stale between the open and the close. 0 for a reading that fits; 2 for a file
// that cannot be opened, 4 for a reading that failed or whose bytes the size does not fit, 9 for
// a file too large to be a user file or whose sound header counts other records.
uint8_t Einmal_Lesen(const TKurztext& name, const TKurztext& datei, std::string& inhalt,
                     Plattform::TDatei_Stand& stand) {
    Plattform::TDatei offen;
    if (!offen.Oeffnen(datei))
        return Code::Nicht_Geoeffnet;
    stand = offen.Stand();
    if (stand.Groesse > Groesste_Datei)
        return Code::Groesse_Abweichend;
    if (!offen.Alles_Lesen(inhalt, Groesste_Datei) || !offen.Schliessen() ||
        static_cast<qint64>(inhalt.size()) != stand.Groesse)
        return Code::Nicht_Lesbar;
    if (inhalt.size() >= static_cast<size_t>(Plattform::Satz_Groesse)) {
        const auto kopf = Gueltiger_Kopf(name, Text_Aus(inhalt.data()));
        if (kopf && kopf->Groesse != Satzzahl(inhalt))
            return Code::Groesse_Abweichend;
    }
    return 0;
}

// The same, made again for up to Netz_Geduld while it fails or does not fit.
uint8_t Im_Netz_Lesen(const TKurztext& name, const TKurztext& datei, std::string& inhalt,
                      Plattform::TDatei_Stand& stand) {
    uint8_t code = 0;
    Im_Netz_Wiederholen([&] {
        code = Einmal_Lesen(name, datei, inhalt, stand);
        return code == 0;
    });
    return code;
}

// The check's reading of the file, while the file at the name now, as a look at it found it,
// is the one read; else none.
const std::string* Geprueft_Gelesen(const TKurztext& datei,
                                    const std::optional<Plattform::TDatei_Stand>& jetzt) {
    const auto& geprueft = Zwischenstand.Geprueft;
    if (!geprueft.Gueltig || geprueft.Datei != datei)
        return nullptr;
    return jetzt && jetzt->Gleiche_Datei_Wie(geprueft.Stand) ? &geprueft.Inhalt : nullptr;
}

// Whether the check's reading of the file is the whole of it, not its header record alone.
bool Ganz_Geprueft(const TKurztext& datei) {
    const auto& geprueft = Zwischenstand.Geprueft;
    return geprueft.Gueltig && geprueft.Datei == datei &&
           static_cast<qint64>(geprueft.Inhalt.size()) == geprueft.Stand.Groesse;
}

// The same with a look of its own at the name (the one call of the system it makes): another
// program may have put a new file in place since the check.
const std::string* Geprueft_Gelesen(const TKurztext& datei) {
    const auto& geprueft = Zwischenstand.Geprueft;
    if (!geprueft.Gueltig || geprueft.Datei != datei)
        return nullptr;
    return Geprueft_Gelesen(datei, Plattform::Datei_Stand_Lesen(datei));
}

// The whole file for a load on a share: the check's reading, or a reading of its own. Nullptr,
// with Fehler_Code, when neither can be had.
const std::string* Im_Netz_Laden(const TKurztext& name, const TKurztext& datei) {
    if (const std::string* gelesen = Geprueft_Gelesen(datei))
        return gelesen;
    auto& geprueft = Zwischenstand.Geprueft;
    geprueft.Gueltig = false;
    if (Im_Netz_Lesen(name, datei, geprueft.Inhalt, geprueft.Stand) != 0) {
        Fehler_Code = Code::Nicht_Gelesen;
        return nullptr;
    }
    geprueft.Datei = datei;
    geprueft.Gueltig = true;
    return &geprueft.Inhalt;
}

// The mark of a file's text records (all but the header), for Text_Gesehen.
size_t Text_Marke(std::string_view inhalt) {
    const size_t kopf = static_cast<size_t>(Plattform::Satz_Groesse);
    return std::hash<std::string_view>{}(inhalt.size() > kopf ? inhalt.substr(kopf)
                                                              : std::string_view());
}

QString Fehlertext(uint8_t code) {
    const TCode_Eintrag* eintrag = Code_Eintrag(code);
    return eintrag ? QString::fromUtf8(eintrag->Text.data(),
                                       static_cast<qsizetype>(eintrag->Text.size()))
                   : QString();
}

// Whether this program held the user's sign-in and lost it: another program took it over while
// this one stood still past the lock's limit, or the lock file was removed. Nothing of that
// sign-in is written any more, so that two programs never both save as one user.
bool Anmeldung_Verloren(const TKurztext& name) {
    return Plattform::Sperre_Bestaetigen(Sperrdatei(name)) == Plattform::TSperrstand::Verloren;
}

// What a header write puts in place with the header.
enum class TSaetze {
    Keine,      // the header alone: the file starts anew
    Neufassung, // the rewrite in progress, records at their places
    Eigene      // the file's own records, as the file has them when it is held
};

// The memory the new content is built in: the rewrite's, or the one kept of the last write,
// which the file's own records read over unless it is the file as written. Any rewrite of the
// file ends here, put in place or not.
std::string Inhalt_Nehmen(const TKurztext& datei, TSaetze saetze,
                          const TZwischenstand::TGeschrieben& geschrieben) {
    std::string inhalt;
    inhalt.swap(Zwischenstand.Vorrat_Nehmen());
    // What the memory held is read over by the file's own records, or is kept as the file last
    // written for its clone, or goes.
    if (saetze != TSaetze::Eigene)
        Zwischenstand.Grundlage_Behalten(inhalt, geschrieben);
    auto& neufassungen = Zwischenstand.Neufassungen;
    if (const auto offen = neufassungen.find(datei); offen != neufassungen.end()) {
        if (saetze == TSaetze::Neufassung)
            inhalt.swap(offen->second);
        neufassungen.erase(offen);
    }
    return inhalt;
}

// The file's own records into `inhalt`, and what another program changed in its header since.
uint8_t Eigene_Saetze_Lesen(const TKurztext& name, const TKurztext& datei, uint8_t flag,
                            Plattform::TDatei& gehalten,
                            const TZwischenstand::TGeschrieben& geschrieben, std::string& inhalt) {
    // The file this program wrote last, neither replaced nor changed since (the same rule as
    // the load's), lies in memory as on disk: its records need no read.
    if (!gehalten.Ist_Offen() || !geschrieben.Ist(datei, gehalten.Stand(), inhalt.size()))
        if (!Ganz_Einlesen(gehalten, inhalt))
            return Code::Nicht_Gespeichert;
    if (inhalt.size() >= static_cast<size_t>(Plattform::Satz_Groesse))
        Kopf_Abgleichen(name, datei, inhalt.data(), flag, true);
    return 0;
}

// For records written here: what another program changed in the header of the file they
// replace, and on a share whether it saved a text since.
uint8_t Fremden_Kopf_Abgleichen(const TKurztext& name, const TKurztext& datei, uint8_t flag,
                                Plattform::TDatei& gehalten,
                                const TZwischenstand::TGeschrieben& geschrieben) {
    if (!gehalten.Ist_Offen() || !Zwischenstand.Gesehen.contains(datei) ||
        gehalten.Stand().Groesse < Plattform::Satz_Groesse)
        return 0;
    // Where no lock reaches the other machines, a text that another program saved since this
    // one loaded its own would be undone by this save: it is refused instead.
    const auto gesehen = Zwischenstand.Text_Gesehen.find(datei);
    const bool selbst_geschrieben = geschrieben.Gueltig && geschrieben.Datei == datei &&
                                    geschrieben.Stand.Gleiche_Datei_Wie(gehalten.Stand());
    if (Plattform::Ordner_Im_Netz() && gesehen != Zwischenstand.Text_Gesehen.end() &&
        !selbst_geschrieben) {
        std::string jetzt;
        if (!Ganz_Einlesen(gehalten, jetzt))
            return Code::Nicht_Gespeichert;
        if (Text_Marke(jetzt) != gesehen->second)
            return Code::Uebernommen;
    }
    // The header as the file has it now, for what another program changed in it.
    std::array<char, Plattform::Satz_Groesse> satz;
    if (!gehalten.Lesen_Ab(0, satz.data(), satz.size()))
        return Code::Nicht_Gespeichert;
    Kopf_Abgleichen(name, datei, satz.data(), flag, false);
    return 0;
}

// The header into the content, and the content in place of the file: the last step of a
// header write, once the file is held and its records are at hand.
uint8_t Kopf_Einsetzen(const TKurztext& name, uint8_t flag, TSaetze saetze, bool nur_wo_frei,
                       int32_t stempel, std::string& inhalt,
                       const std::optional<Plattform::TDatei_Stand>& rechte, THalt& halt) {
    const TKurztext datei = name + ".dat";
    if (inhalt.size() < static_cast<size_t>(Plattform::Satz_Groesse))
        inhalt.resize(Plattform::Satz_Groesse, '\0');
    // Never a file that the check would refuse as too large: the caller keeps the text.
    if (static_cast<qint64>(inhalt.size()) > Groesste_Datei)
        return Code::Nicht_Gespeichert;
    // The header's first form goes where the second replaces it at once: only the file's
    // record count, which includes the header, and the stamp differ.
    Kopf.Groesse = static_cast<int32_t>(Satzzahl(inhalt));
    Kopf.Datum = stempel;
    Dateiformat::Satz_Legen(inhalt, 0, Satz_Aus(Kopf_Kodieren(name, Kopf, flag)));
    Satz_Position = Kopf.Groesse <= 1 ? -1 : 1;
    Zwischenstand.Schnappschuss_Verwerfen(datei);
    std::optional<Plattform::TDatei_Stand> neuer_stand;
    const uint8_t code = Code_Von(Ersetzen(datei, inhalt, Plattform::DOS_Zeitpunkt(stempel), rechte,
                                           nur_wo_frei, &neuer_stand, &halt));
    if (code == 0)
        Zwischenstand.Gesehen[datei] = Gespeicherte_Form(name, flag);
    if (code == 0 && Plattform::Ordner_Im_Netz() && saetze != TSaetze::Eigene)
        Zwischenstand.Text_Gesehen[datei] = Text_Marke(inhalt);
    // The file as written stays at hand: the sign-in's backup and load read no disk for it.
    Zwischenstand.Vorrat = std::move(inhalt);
    if (code == 0 && neuer_stand)
        Zwischenstand.Geschrieben = {datei, *neuer_stand, true};
    return code;
}

// The header write: Kopf with the records given, in place of the file, or with nur_wo_frei
// only where no entry has its name. Returns the code of the failure, or 0. The file it holds
// is let go on return, before any box could keep it held while the user reads it.
uint8_t Kopf_Festschreiben(const TKurztext& name, uint8_t flag, TSaetze saetze,
                           bool nur_wo_frei = false) {
    const TKurztext datei = name + ".dat";
    if (Anmeldung_Verloren(name)) {
        Zwischenstand.Neufassungen.erase(datei);
        return Code::Uebernommen;
    }
    const int32_t stempel = Plattform::DOS_Zeit_Aus(Plattform::Jetzt());
    Geprueft_Vergessen(datei);
    const auto geschrieben = Zwischenstand.Geschrieben;
    std::string inhalt = Inhalt_Nehmen(datei, saetze, geschrieben);
    if (saetze == TSaetze::Keine && !Plattform::Datei_Ersetzbar(datei))
        return Code::Nicht_Gespeichert;
    THalt halt;
    Plattform::TDatei& gehalten = halt.Datei();
    if (const TErsetzt ergebnis = halt.Nehmen(datei); ergebnis != TErsetzt::Gelungen)
        return Code_Von(ergebnis);
    std::optional<Plattform::TDatei_Stand> rechte;
    if (gehalten.Ist_Offen())
        rechte = gehalten.Stand();
    const uint8_t code = saetze == TSaetze::Eigene
                             ? Eigene_Saetze_Lesen(name, datei, flag, gehalten, geschrieben, inhalt)
                             : Fremden_Kopf_Abgleichen(name, datei, flag, gehalten, geschrieben);
    if (code != 0)
        return code;
    // The bytes the held file has, for a clone of it that only the changed blocks are written
    // into: the file's own records, or the file as this program last wrote it.
    const bool eigene = saetze == TSaetze::Eigene;
    if (const auto& grundlage = Zwischenstand.Grundlage; eigene || grundlage.Von.Gueltig)
        halt.Inhalt_Kennen(eigene ? inhalt : grundlage.Inhalt,
                           eigene ? gehalten.Stand() : grundlage.Von.Stand);
    return Kopf_Einsetzen(name, flag, saetze, nur_wo_frei, stempel, inhalt, rechte, halt);
}

// The records that go with the header a caller writes, as the cursor says (1 starts the file
// anew) and the rewrites: one in progress goes in place, else the file keeps its own.
TSaetze Saetze_Zum_Kopf(const TKurztext& datei) {
    if (Satz_Position == 1)
        return TSaetze::Keine;
    return Zwischenstand.Neufassungen.contains(datei) ? TSaetze::Neufassung : TSaetze::Eigene;
}

void Erstellen(TKurztext name, bool nur_wo_frei) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    if (nur_wo_frei && Plattform::Eintrag_Existiert(datei)) {
        Fehler_Code = Code::Vorhanden;
        return;
    }
    // The new file replaces the old one only once its header is written.
    if (!Plattform::Datei_Ersetzbar(datei)) {
        Fehler_Code = Code::Nicht_Gespeichert;
        return;
    }
    // A new file owes nothing to the one it replaces; its rewrite starts empty.
    Geprueft_Vergessen(datei);
    Zwischenstand.Vergessen(datei);
    Zwischenstand.Neufassungen[datei].clear();
    Kopf = TBenutzerKopf{Kennung, 0, 0, {}, 1, 0, 1, 1};
    Satz_Position = 0;
    Fehler_Code = Kopf_Festschreiben(name, 1, TSaetze::Neufassung, nur_wo_frei);
}

// The check's findings on the header record it read, and on the file as its descriptor showed
// it: Kopf, Satz_Position and the code.
void Kopf_Pruefen(const TKurztext& name, const char* kopfsatz,
                  const Plattform::TDatei_Stand& stand) {
    Kopf = Kopf_Dekodieren(name, Text_Aus(kopfsatz));
    Satz_Position = 1;
    if (Fehler_Code == 0 && Kopf.ID != Kennung)
        Fehler_Code = Code::Fremde_Kennung;
    if (Fehler_Code == 0 && Plattform::DOS_Zeit_Aus(stand.Zeit) != Kopf.Datum)
        Fehler_Code = Code::Zeit_Abweichend;
    if (Fehler_Code == 0 && stand.Groesse / Plattform::Satz_Groesse != Kopf.Groesse)
        Fehler_Code = Code::Groesse_Abweichend;
}

// On a share the check reads the whole file once, and the header and the text that follow come
// from that reading (Geprueft_Gelesen).
void Im_Netz_Pruefen(const TKurztext& name) {
    Fehler_Code = 0;
    const TKurztext datei = name + ".dat";
    Geprueft_Vergessen(datei);
    auto& geprueft = Zwischenstand.Geprueft;
    geprueft.Gueltig = false;
    Fehler_Code = Einmal_Lesen(name, datei, geprueft.Inhalt, geprueft.Stand);
    if (Fehler_Code != 0)
        return;
    if (geprueft.Inhalt.size() < static_cast<size_t>(Plattform::Satz_Groesse)) {
        Fehler_Code = Code::Nicht_Lesbar;
        return;
    }
    Kopf_Pruefen(name, geprueft.Inhalt.data(), geprueft.Stand);
    geprueft.Datei = datei;
    geprueft.Gueltig = Fehler_Code == 0;
}

// The check's reading here, from Benutzerdatei into Geprueft: a small file whole, of any other
// the header record alone. False when the header record cannot be read.
bool Geprueft_Einlesen() {
    const qint64 groesse = Benutzerdatei.Stand().Groesse;
    // A small file at the size the descriptor gave, which the check tests: one read, and none
    // to find the end.
    const qint64 laenge = groesse <= Ganz_Geprueft_Bis ? groesse : Plattform::Satz_Groesse;
    std::string& inhalt = Zwischenstand.Geprueft.Inhalt;
    inhalt.resize(static_cast<size_t>(laenge));
    return Benutzerdatei.Lesen_Ab(0, inhalt.data(), laenge) && laenge >= Plattform::Satz_Groesse;
}

void Einmal_Pruefen(const TKurztext& name) {
    if (Plattform::Ordner_Im_Netz())
        return Im_Netz_Pruefen(name);
    Fehler_Code = 0;
    const TKurztext datei = name + ".dat";
    auto& geprueft = Zwischenstand.Geprueft;
    geprueft.Gueltig = false;
    // Besides the open itself, the opening looks at the name (a FIFO or a device is refused
    // unopened) and at the descriptor (a regular file, its size and times for the tests below).
    if (!Benutzerdatei.Oeffnen(datei)) {
        Fehler_Code = Code::Nicht_Geoeffnet;
        return;
    }
    const Plattform::TDatei_Stand stand = Benutzerdatei.Stand();
    // A file far larger than any text is no user file, whatever its header claims; it is
    // refused before anything reads it.
    if (stand.Groesse > Groesste_Datei) {
        Fehler_Code = Code::Groesse_Abweichend;
        Benutzerdatei.Schliessen();
        return;
    }
    if (!Geprueft_Einlesen()) {
        Fehler_Code = Code::Nicht_Lesbar;
        Benutzerdatei.Schliessen();
        return;
    }
    Kopf_Pruefen(name, geprueft.Inhalt.data(), stand);
    if (Fehler_Code != 0) {
        if (!Benutzerdatei.Schliessen())
            Fehler_Code = Code::Nicht_Geschlossen;
        return;
    }
    // The reading of a sound file serves the header that follows, and a small file's the text:
    // that file is let go, any other stays open for its text (Geprueft_Oeffnen).
    geprueft.Datei = datei;
    geprueft.Stand = stand;
    geprueft.Gueltig = true;
    if (static_cast<qint64>(geprueft.Inhalt.size()) == stand.Groesse)
        Benutzerdatei.Freigeben();
}

} // namespace

TBenutzerKopf Kopf_Dekodieren(TKurztext name, const TKurztext& text) {
    const Dateiformat::TKopf_Gelesen gelesen = Dateiformat::Kopf_Lesen(std::move(name), text);
    if (!gelesen.Gueltig)
        Fehler_Code = Code::Nicht_Lesbar;
    return gelesen.Kopf;
}

namespace {
// The boxes name the user file so: "Die Benutzerdatei '<name>.dat'".
QString Benutzerdatei_Genannt(const TKurztext& name) {
    return QStringLiteral("Die Benutzerdatei '") +
           Plattform::Text_Nach_Unicode(Auf_20_Zeichen(name)) + QStringLiteral(".dat'");
}
} // namespace

bool Schreibfehler_Melden(const TKurztext& name, const QString& folge) {
    switch (Fehler_Code) {
    case Code::Belegt:
        Belegt_Melden(name, folge);
        return true;
    case Code::Nicht_Gespeichert:
        Hinweis_Zeigen(Benutzerdatei_Genannt(name) +
                       QStringLiteral(" konnte nicht gespeichert werden!\r\r") + folge);
        return true;
    case Code::Uebernommen:
        Hinweis_Zeigen(QStringLiteral("Die Anmeldung von ") +
                       Plattform::Text_Nach_Unicode(Auf_20_Zeichen(name)) +
                       QStringLiteral(" wurde inzwischen von einem anderen Programm "
                                      "übernommen!\r\r") +
                       Nicht_Gespeichert);
        return true;
    default:
        return false;
    }
}

void Lesefehler_Melden(const TKurztext& name) {
    Hinweis_Zeigen(Benutzerdatei_Genannt(name) +
                   QStringLiteral(" konnte nicht gelesen werden!\r\r") + Noch_Einmal);
}

void Sperrdatei_Fehler_Melden(const TKurztext& name) {
    Hinweis_Zeigen(QStringLiteral("Die Sperrdatei '") +
                   Plattform::Text_Nach_Unicode(Auf_20_Zeichen(name)) +
                   QStringLiteral(".lck' kann nicht angelegt werden!\r\rBitte wenden Sie sich "
                                  "an den Administrator."));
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
    Hinweis_Zeigen(Benutzerdatei_Genannt(name) +
                   QStringLiteral(" wird gerade von einem anderen Programm benutzt!\r\r") + folge);
}

void Kopf_Laden(TKurztext name) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    // A header that cannot be read leaves Kopf as it was.
    auto nicht_gelesen = [] {
        Benutzerdatei.Freigeben();
        Fehler_Code = Code::Nicht_Gelesen;
    };
    std::array<char, Plattform::Satz_Groesse> satz;
    const char* kopfsatz = satz.data();
    qint64 groesse = 0;
    const bool netz = Plattform::Ordner_Im_Netz();
    // The check's reading while the file at the name is still the one read; else on a share a
    // reading of its own, here the file the check left open or the one at the name now.
    if (const std::string* inhalt = netz ? Im_Netz_Laden(name, datei) : Geprueft_Gelesen(datei)) {
        if (inhalt->size() < satz.size())
            return nicht_gelesen();
        kopfsatz = inhalt->data();
        groesse = Zwischenstand.Geprueft.Stand.Groesse;
    } else if (netz || !Geprueft_Oeffnen(datei) ||
               !Benutzerdatei.Lesen_Ab(0, satz.data(), satz.size())) {
        return nicht_gelesen();
    } else {
        groesse = Benutzerdatei.Stand().Groesse;
    }
    const TBenutzerKopf kopf = Kopf_Dekodieren(name, Text_Aus(kopfsatz));
    if (Fehler_Code != 0)
        return nicht_gelesen();
    Kopf = kopf;
    Zwischenstand.Gesehen[datei] = Kopf;
    Satz_Position = groesse / Plattform::Satz_Groesse <= 1 ? -1 : 1;
    // Open on for the text that follows, from this version of the file.
    if (!netz && Satz_Position == -1)
        Benutzerdatei.Freigeben();
}

void Kopf_Speichern(TKurztext name, uint8_t flag) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    Fehler_Code = Kopf_Festschreiben(name, flag, Saetze_Zum_Kopf(name + ".dat"));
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
        return !Im_Netz_Wiederholt(Fehler_Code);
    });
}

TKurztext Datensatz_Lesen(TKurztext name) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    auto& schnappschuss = Zwischenstand.Schnappschuss;
    // The first record of a pass reads the whole file; the others come from that reading.
    if (Satz_Position == 1 || !schnappschuss.Gueltig || schnappschuss.Datei != datei) {
        Zwischenstand.Schnappschuss_Verwerfen();
        const bool netz = Plattform::Ordner_Im_Netz();
        if (netz ? Im_Netz_Laden(name, datei) != nullptr
                 : Ganz_Geprueft(datei) && Geprueft_Gelesen(datei)) {
            // The reading becomes the pass's own: no copy of the whole file.
            schnappschuss.Inhalt.swap(Zwischenstand.Geprueft.Inhalt);
            Zwischenstand.Geprueft.Gueltig = false;
            if (netz)
                Zwischenstand.Text_Gesehen[datei] = Text_Marke(schnappschuss.Inhalt);
        } else if (netz) {
            return {};
        } else {
            const bool gelesen = Geprueft_Oeffnen(datei) &&
                                 Benutzerdatei.Stand().Groesse <= Groesste_Datei &&
                                 Benutzerdatei.Alles_Lesen(schnappschuss.Inhalt, Groesste_Datei);
            Benutzerdatei.Freigeben();
            if (!gelesen) {
                Fehler_Code = Code::Nicht_Gelesen;
                return {};
            }
        }
        schnappschuss.Datei = datei;
        schnappschuss.Gueltig = true;
    }
    const qint64 anzahl = Satzzahl(schnappschuss.Inhalt);
    if (Satz_Position < 0 || Satz_Position >= anzahl) {
        Zwischenstand.Schnappschuss_Verwerfen();
        Fehler_Code = Code::Nicht_Gelesen;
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

namespace {

// The whole file for a load's text, from one look at it: the file this program wrote last,
// still in memory; the check's reading; or a reading of its own into the text's buffer. The
// content (the memory kept, or the text itself), or nullptr when it cannot be had.
const std::string* Text_Inhalt_Holen(const TKurztext& name, const TKurztext& datei,
                                     TKurztext& text) {
    const bool netz = Plattform::Ordner_Im_Netz();
    const bool offen = Benutzerdatei.Ist_Offen() && Benutzerdatei.Name() == datei;
    std::optional<Plattform::TDatei_Stand> stand;
    if (netz || (!offen && Ganz_Geprueft(datei))) {
        // A look at the name: the check's reading (or the memory kept) serves only while it is
        // the file there, which another program may have replaced since. On a share the look
        // may miss the file for a moment while another machine replaces it: then the reading
        // below, which is made again, finds it.
        stand = Plattform::Datei_Stand_Lesen(datei);
    } else if (Geprueft_Oeffnen(datei) && Benutzerdatei.Stand().Groesse <= Groesste_Datei) {
        // The file the check or the header's load left open while the name leads to it, or
        // the file at the name now.
        stand = Benutzerdatei.Stand();
    }
    if (!stand && !netz)
        return nullptr;
    std::string& vorrat = Zwischenstand.Vorrat;
    if (stand && Zwischenstand.Geschrieben.Ist(datei, *stand, vorrat.size())) {
        // A caller without room of its own (the sign-in's notebook) takes that memory itself,
        // so that the text never lies in memory twice.
        if (text.capacity() >= vorrat.size())
            return &vorrat;
        text.swap(Zwischenstand.Vorrat_Nehmen());
        return &text;
    }
    if (Ganz_Geprueft(datei) && Geprueft_Gelesen(datei, stand)) {
        text.swap(Zwischenstand.Geprueft.Inhalt);
        Zwischenstand.Geprueft.Gueltig = false;
        return &text;
    }
    if (netz) {
        Plattform::TDatei_Stand gelesen;
        return Im_Netz_Lesen(name, datei, text, gelesen) == 0 ? &text : nullptr;
    }
    const bool gelesen = (Benutzerdatei.Ist_Offen() && Benutzerdatei.Name() == datei) ||
                         Benutzerdatei.Oeffnen(datei);
    return gelesen && Benutzerdatei.Stand().Groesse <= Groesste_Datei &&
                   Benutzerdatei.Alles_Lesen(text, Groesste_Datei)
               ? &text
               : nullptr;
}

} // namespace

void Datensaetze_Lesen(TKurztext name, TKurztext& text) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    Zwischenstand.Schnappschuss_Verwerfen();
    const bool netz = Plattform::Ordner_Im_Netz();
    // No records, as the header's load found the file: the text is empty.
    if (Satz_Position == -1) {
        text.clear();
        if (netz)
            Zwischenstand.Text_Gesehen[datei] = Text_Marke({});
        return;
    }
    const qint64 erster = Satz_Position;
    // The file this program wrote last comes from memory in one pass; any other is read whole
    // into the text's own buffer and deciphered there.
    const std::string* inhalt = Text_Inhalt_Holen(name, datei, text);
    Benutzerdatei.Freigeben();
    const qint64 anzahl = inhalt ? Satzzahl(*inhalt) : 0;
    if (erster < 0 || erster >= anzahl) {
        text.clear();
        Fehler_Code = Code::Nicht_Gelesen;
        return;
    }
    if (netz)
        Zwischenstand.Text_Gesehen[datei] = Text_Marke(*inhalt);
    if (inhalt != &text)
        text.resize(static_cast<size_t>(anzahl - erster) * Kurztext_Max);
    text.resize(Dateiformat::Saetze_Entnehmen(inhalt->data(), erster, anzahl, text.data(),
                                              Zwischenstand.Daten_Strom(Kopf.Kennwort)));
    Satz_Position = -1;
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
    if (!Plattform::Datei_Ersetzbar(datei)) {
        Fehler_Code = Code::Nicht_Gespeichert;
        return;
    }
    const qint64 saetze = Dateiformat::Saetze_Fuer(laenge);
    std::string& inhalt = neufassungen[datei];
    inhalt.swap(Zwischenstand.Platz_Nehmen());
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

namespace {

// The first record of a rewrite: its content collects from call to call until the header write
// puts it in place.
void Neufassung_Beginnen(const TKurztext& datei, std::string_view text,
                         const Dateiformat::TStrom& strom) {
    auto& neufassungen = Zwischenstand.Neufassungen;
    neufassungen.erase(datei);
    if (!Plattform::Datei_Ersetzbar(datei)) {
        Fehler_Code = Code::Nicht_Gespeichert;
        return;
    }
    std::string& inhalt = neufassungen[datei];
    inhalt.swap(Zwischenstand.Platz_Nehmen());
    if (Kopf.Groesse > 0)
        inhalt.reserve(
            static_cast<size_t>(std::min<qint64>(Kopf.Groesse + qint64{1}, Groesste_Satzzahl)) *
            Plattform::Satz_Groesse);
    inhalt.assign(Plattform::Satz_Groesse, '\0'); // the header comes last
    Dateiformat::Text_Legen(inhalt, 1, text, strom);
    Satz_Position = 2;
}

// A record written outside a rewrite replaces the file at once, as a write in place would. The
// file is held only inside; the box of a failure comes after it is let go.
uint8_t Satz_Ersetzen(const TKurztext& datei, std::string_view text,
                      const Dateiformat::TStrom& strom) {
    THalt halt;
    std::string inhalt;
    if (const TErsetzt ergebnis = halt.Nehmen(datei); ergebnis != TErsetzt::Gelungen)
        return Code_Von(ergebnis);
    if (!Ganz_Einlesen(halt.Datei(), inhalt) || Satz_Position >= Groesste_Satzzahl)
        return Code::Nicht_Gespeichert;
    Dateiformat::Text_Legen(inhalt, Satz_Position, text, strom);
    ++Satz_Position;
    Zwischenstand.Schnappschuss_Verwerfen(datei);
    const Plattform::TDatei_Stand rechte = halt.Datei().Stand();
    halt.Vor_Dem_Ersetzen();
    return Code_Von(Ersetzen(datei, inhalt, std::nullopt, rechte));
}

} // namespace

void Datensatz_Schreiben(TKurztext name, std::string_view text) {
    Fehler_Code = 0;
    name = Auf_20_Zeichen(std::move(name));
    const TKurztext datei = name + ".dat";
    const Dateiformat::TStrom& strom = Zwischenstand.Daten_Strom(Kopf.Kennwort);
    auto& neufassungen = Zwischenstand.Neufassungen;

    // The records of a rewrite collect in its content until the header write puts it in place;
    // a record written outside a rewrite replaces the file at once.
    if (Satz_Position == 1)
        return Neufassung_Beginnen(datei, text, strom);
    if (Satz_Position < 0) {
        neufassungen.erase(datei);
        Fehler_Code = Code::Nicht_Gespeichert;
        return;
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
    if (Anmeldung_Verloren(name)) {
        Fehler_Code = Code::Uebernommen;
        return;
    }
    Fehler_Code = Satz_Ersetzen(datei, text, strom);
}

void Datensaetze_Umschluesseln(TKurztext name, const TKurztext& altes_kennwort) {
    Fehler_Code = 0;
    const TKurztext datei = Dateiname(std::move(name));
    std::string alt;
    bool gelesen = false;
    Im_Netz_Wiederholen([&] {
        Plattform::TDatei offen;
        gelesen = offen.Oeffnen(datei) && Ganz_Einlesen(offen, alt) && offen.Schliessen();
        return gelesen;
    });
    if (!gelesen) {
        Fehler_Code = Code::Nicht_Gelesen;
        return;
    }
    if (!Plattform::Datei_Ersetzbar(datei)) {
        Fehler_Code = Code::Nicht_Gespeichert;
        return;
    }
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
        Fehler_Code = Code::Groesse_Abweichend;
        return;
    }
    Plattform::Ordner_Synchronisieren();
    // What a crash left of its writes goes with the user.
    Reste_Entfernen_Von(datei);
}

namespace {

// The file under the new name is made whole, its header already under that name, before the
// old one goes: a crash leaves the old file, the new one, or both, each one valid. Returns the
// code of the failure, or 0.
uint8_t Datei_Verlegen(const TKurztext& alter_name, const TKurztext& neuer) {
    const TKurztext alt = alter_name + ".dat";
    const TKurztext neu = neuer + ".dat";
    THalt halt;
    std::string inhalt;
    if (const TErsetzt ergebnis = halt.Nehmen(alt); ergebnis != TErsetzt::Gelungen)
        return ergebnis == TErsetzt::Belegt ? Code::Belegt : Code::Vorhanden;
    if (!halt.Datei().Ist_Offen() || !Ganz_Einlesen(halt.Datei(), inhalt))
        return Code::Vorhanden;
    const Plattform::TDatei_Stand stand = halt.Datei().Stand();
    halt.Vor_Dem_Ersetzen();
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
        return uint8_t{Code::Vorhanden};
    };
    Zwischenstand.Schnappschuss_Verwerfen(neu);
    switch (Ersetzen(neu, inhalt, stand.Zeit, stand, true)) {
    case TErsetzt::Gelungen:
        break;
    case TErsetzt::Ordner_Nicht_Synchronisiert:
        return zuruecknehmen();
    default:
        Zwischenstand.Gesehen.erase(neu);
        return Code::Vorhanden;
    }
    Zwischenstand.Schnappschuss_Verwerfen();
    if (!Plattform::Datei_Entfernen(alt))
        return zuruecknehmen();
    return 0;
}

} // namespace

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
        Fehler_Code = Code::Vorhanden;
        return;
    }
    Geprueft_Vergessen(alt);
    const uint8_t code = Datei_Verlegen(alter_name, neuer);
    Zwischenstand.Vergessen(alt);
    if (code != 0) {
        Fehler_Code = code;
        return;
    }
    Plattform::Ordner_Synchronisieren();
    Reste_Entfernen_Von(alt);
}

void Datei_Kopieren(const TKurztext& quelle, const TKurztext& ziel) {
    // Whatever stands at the destination and the folder lets go is replaced by the rename, a
    // read-only copy or a link included (never followed); a folder there stays. The copy has
    // the source's bytes and time; without the time it is no faithful copy and never replaces
    // the old one. The bytes go from file to file inside the system where it can copy them.
    Plattform::TDatei von;
    const bool kopiert = von.Oeffnen_Lesen(quelle) && von.Stand().Groesse <= Groesste_Datei &&
                         Ersetzen(ziel, von, von.Stand().Zeit, von.Stand(), Kopierpuffer_Groesse) ==
                             TErsetzt::Gelungen;
    const bool geschlossen = von.Schliessen();
    Zwischenstand.Geschrieben.Verwerfen(ziel);
    // Silent: the caller says so, and the user file itself is as it was.
    if (!kopiert || !geschlossen)
        Fehler_Code = Code::Fremde_Kennung;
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
