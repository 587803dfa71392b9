#include "Ersetzen.h"

#include "Anwendung.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// What is left of the time until ende, never less than nothing.
std::chrono::milliseconds Rest_Bis(std::chrono::steady_clock::time_point ende) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        ende - std::chrono::steady_clock::now()));
}

} // namespace

TErsetzt THalt::Nehmen(const TKurztext& datei) {
    const bool netz = Plattform::Ordner_Im_Netz();
    const auto ende =
        std::chrono::steady_clock::now() + (netz ? Halt_Warten_Im_Netz : 1) * Halt_Warten;
    if (const TErsetzt ergebnis = netz ? Im_Netz_Halten(datei, ende) : Hier_Halten(datei, ende);
        ergebnis != TErsetzt::Gelungen)
        return ergebnis;
    // A share may show a file that another machine just replaced as missing or stale for a
    // moment.
    return Im_Netz_Wiederholen(
               [&] { return !Plattform::Eintrag_Existiert(datei) || Gehalten.Oeffnen(datei); })
               ? TErsetzt::Gelungen
               : TErsetzt::Nicht_Geoeffnet;
}

// The lock file reaches programs on other machines, where the system's hold does not.
TErsetzt THalt::Im_Netz_Halten(const TKurztext& datei, TEnde ende) {
    using Plattform::TSperre;
    if (Sperre.Nehmen(datei + ".hold") != TSperre::TErgebnis::Vergeben)
        return TErsetzt::Gelungen;
    Plattform::Warten_Beginnt();
    return Sperre.Nehmen(datei + ".hold", Rest_Bis(ende)) == TSperre::TErgebnis::Vergeben
               ? TErsetzt::Belegt
               : TErsetzt::Gelungen;
}

// The system's hold of "<datei>.hold", which only writers can open: on this machine it reaches
// every program, and no reader of the user file can hold up a write.
TErsetzt THalt::Hier_Halten(const TKurztext& datei, TEnde ende) {
    bool gewartet = false;
    for (;;) {
        if (!Haltdatei.Haltdatei_Oeffnen(datei + ".hold"))
            return TErsetzt::Nicht_Geoeffnet;
        const auto ergebnis = Haltdatei_Halten(ende, gewartet);
        if (ergebnis == Plattform::TDatei::THalt::Gehalten)
            return TErsetzt::Gelungen;
        Haltdatei.Freigeben();
        // Removed or replaced meanwhile: the file at the name now is the one to hold.
        if (ergebnis == Plattform::TDatei::THalt::Besetzt || Rest_Bis(ende).count() == 0)
            return TErsetzt::Belegt;
    }
}

// One hold of the open hold file, waited for until ende while another program has it.
Plattform::TDatei::THalt THalt::Haltdatei_Halten(TEnde ende, bool& gewartet) {
    auto ergebnis = Haltdatei.Halten(std::chrono::milliseconds(0));
    if (ergebnis == Plattform::TDatei::THalt::Besetzt && Rest_Bis(ende).count() > 0) {
        if (!gewartet)
            Plattform::Warten_Beginnt();
        gewartet = true;
        ergebnis = Haltdatei.Halten(Rest_Bis(ende));
    }
    return ergebnis;
}

void THalt::Vor_Dem_Ersetzen() {
    Gehalten.Freigeben();
}

void THalt::Inhalt_Kennen(const std::string& inhalt, const Plattform::TDatei_Stand& stand) {
    Bekannt = &inhalt;
    Bekannt_Stand = stand;
}

const std::string* THalt::Bekannter_Inhalt() const {
    if (!Bekannt || !Gehalten.Ist_Offen() || !Gehalten.Stand().Gleiche_Datei_Wie(Bekannt_Stand) ||
        static_cast<qint64>(Bekannt->size()) != Bekannt_Stand.Groesse)
        return nullptr;
    return Bekannt;
}

namespace {

using TKlon = Plattform::TDatei::TKlon;

// A run of bytes of the new content to be written over the clone: [Von, Bis).
struct TLauf {
    size_t Von;
    size_t Bis;
};

// The file system's block, the unit of a write over a clone: a block written in part is copied
// whole, so runs are made of whole blocks.
constexpr size_t Block = 4096;
// Pieces compared at once before their blocks are: most of a file is equal, and goes at the
// speed of memory.
constexpr size_t Stueck = 16 * Block;
// Runs closer than this are joined: the blocks between them, written again as they are, leave
// one extent where two with a shared piece between them would be.
constexpr size_t Luecke_Hoechstens = 16 * Block;
// Past half the file written over the clone, a whole write costs about as little. Measured on
// XFS (loop device, 1 char inserted so that the share given changes): at 10 MiB the clone took
// 0.69, 0.75, 0.87 and 1.05 times a whole write's limit for 1/8, 1/4, 1/2 and 3/4 of the file
// written; at 50 MiB 0.50, 0.45, 0.77 and 0.94 times.
constexpr size_t Anteil_Hoechstens = 2;

} // namespace

// Each extent costs the clone about 12 us (XFS on a loop device: FICLONE 0.13 ms at 3 extents,
// 8.3 ms at 684) and its count 1.6 us: a save of 10 MiB, overtyped at random places and never
// written whole, took 1.9 ms at 4 extents, 5.5 ms at 196 and 10.2 ms at 543, where a whole write
// of it takes 4.5 to 5.6 ms. One extent per 256 KiB keeps the clone under 1 ms of extents per
// 20 MiB: 400 such saves took a median 0.55 times a whole write's limit at 10 MiB (at most 40
// extents), 0.34 times at 50 MiB (200), and as long at 1 MiB (16), where a clone gains nothing.
qint64 Klon_Abschnitte_Hoechstens(qint64 groesse) {
    return std::max<qint64>(16, groesse / (256 * 1024));
}

namespace {

// Whether the block at von is the same in both (the new content's last block may be short).
bool Block_Gleich(const std::string& alt, const std::string& neu, size_t von) {
    const size_t laenge = std::min(Block, neu.size() - von);
    return von + laenge <= alt.size() &&
           std::memcmp(alt.data() + von, neu.data() + von, laenge) == 0;
}

// Adds the block [von, bis) to the runs; returns how many bytes more they cover.
size_t Lauf_Anfuegen(std::vector<TLauf>& laeufe, size_t von, size_t bis) {
    if (!laeufe.empty() && von <= laeufe.back().Bis + Luecke_Hoechstens) {
        const size_t mehr = bis - laeufe.back().Bis;
        laeufe.back().Bis = bis;
        return mehr;
    }
    laeufe.push_back({von, bis});
    return bis - von;
}

// The runs of blocks in which neu differs from alt, the first block (the header's) always; none
// when more than half of neu would be written.
std::vector<TLauf> Laeufe_Finden(const std::string& alt, const std::string& neu) {
    std::vector<TLauf> laeufe;
    const size_t grenze = neu.size() / Anteil_Hoechstens;
    size_t geschrieben = 0;
    for (size_t stueck = 0; stueck < neu.size(); stueck += Stueck) {
        const size_t ende = std::min(stueck + Stueck, neu.size());
        if (stueck > 0 && ende <= alt.size() &&
            std::memcmp(alt.data() + stueck, neu.data() + stueck, ende - stueck) == 0)
            continue;
        for (size_t von = stueck; von < ende; von += Block) {
            if (von > 0 && Block_Gleich(alt, neu, von))
                continue;
            geschrieben += Lauf_Anfuegen(laeufe, von, std::min(von + Block, neu.size()));
        }
        if (geschrieben > grenze)
            return {};
    }
    return laeufe;
}

// Whether the held file is still the one whose bytes are known, after its clone was made: a
// program that wrote it in place meanwhile (none of these programs does) left another stand.
bool Noch_Bekannt(THalt& halt) {
    const auto jetzt = halt.Datei().Stand_Lesen();
    return jetzt && jetzt->Gleiche_Datei_Wie(halt.Bekannter_Stand());
}

// The runs to write over a clone of the held file; none where the content is written whole:
// where the held file's bytes are not known, its file system shares no blocks, more than half
// of it differs, or the clone would lie in too many extents.
std::vector<TLauf> Laeufe_Fuer_Klon(const Plattform::TDatei& neu, const std::string& inhalt,
                                    THalt& halt) {
    // Asked of every new file, so that the store knows from the first write on whether to keep
    // the file as written for a clone (TZwischenstand::Platz_Nehmen).
    if (Plattform::Ordner_Im_Netz() || !neu.Klonbar())
        return {};
    const std::string* alt = halt.Bekannter_Inhalt();
    if (!alt)
        return {};
    std::vector<TLauf> laeufe = Laeufe_Finden(*alt, inhalt);
    if (laeufe.empty())
        return {};
    // Counted on the file itself, before a clone that would only be thrown away; each run may
    // split an extent in three.
    const std::optional<qint64> abschnitte = halt.Datei().Abschnitte_Zaehlen();
    if (!abschnitte || *abschnitte + 2 * static_cast<qint64>(laeufe.size()) >
                           Klon_Abschnitte_Hoechstens(static_cast<qint64>(inhalt.size())))
        return {};
    return laeufe;
}

// The runs of the content written over its clone, which is cut where the content is shorter.
bool Klon_Ausbessern(Plattform::TDatei& neu, const std::string& inhalt,
                     const std::vector<TLauf>& laeufe, qint64 alte_groesse) {
    for (const TLauf& lauf : laeufe)
        if (!neu.Schreiben_Ab(static_cast<qint64>(lauf.Von), inhalt.data() + lauf.Von,
                              static_cast<qint64>(lauf.Bis - lauf.Von)))
            return false;
    const auto groesse = static_cast<qint64>(inhalt.size());
    return groesse >= alte_groesse || neu.Kuerzen(groesse);
}

// The content into the empty new file: as a clone of the held file with what differs written
// over (Laeufe_Fuer_Klon), else whole. The held file is closed either way before the rename.
bool Klonend_Schreiben(Plattform::TDatei& neu, const std::string& inhalt, THalt& halt) {
    const std::vector<TLauf> laeufe = Laeufe_Fuer_Klon(neu, inhalt, halt);
    const TKlon klon = laeufe.empty() ? TKlon::Nicht_Moeglich : neu.Klonen_Aus(halt.Datei());
    const bool bekannt = klon == TKlon::Geklont && Noch_Bekannt(halt);
    halt.Vor_Dem_Ersetzen();
    switch (klon) {
    case TKlon::Gescheitert:
        return false;
    case TKlon::Nicht_Moeglich:
        return neu.Alles_Schreiben(inhalt);
    case TKlon::Geklont:
        break;
    }
    if (!bekannt)
        return neu.Kuerzen(0) && neu.Alles_Schreiben(inhalt);
    return Klon_Ausbessern(neu, inhalt, laeufe, halt.Bekannter_Stand().Groesse);
}

template <typename Schreiben>
TErsetzt Ersetzen_Mit(const TKurztext& datei, Schreiben schreiben,
                      const std::optional<timespec>& zeit,
                      std::optional<Plattform::TDatei_Stand> rechte, bool nur_neu,
                      std::optional<Plattform::TDatei_Stand>* neuer_stand) {
    if (!rechte)
        rechte = Plattform::Datei_Stand_Lesen(datei);
    Plattform::TDatei neu;
    if (!neu.Neu_Anlegen(datei + ".", rechte))
        return TErsetzt::Nicht_Angelegt;
    const std::string name = neu.Name();
    auto scheitern = [&](TErsetzt ergebnis) {
        neu.Schliessen();
        Plattform::Datei_Entfernen(name);
        return ergebnis;
    };
    // A share's server may stamp the file anew when it is closed, and may refuse to rename a
    // file that is open: there the time is set by name after the close, and nothing of the new
    // file stays open.
    const bool netz = Plattform::Ordner_Im_Netz();
    if (!schreiben(neu))
        return scheitern(TErsetzt::Nicht_Geschrieben);
    if (zeit && !netz && !neu.Zeit_Setzen(*zeit))
        return scheitern(TErsetzt::Zeit_Nicht_Gesetzt);
    if (!neu.Synchronisieren())
        return scheitern(TErsetzt::Nicht_Geschrieben);
    Plattform::TDatei zeuge;
    if (neuer_stand && !netz && !neu.Verdoppeln(zeuge))
        neuer_stand = nullptr;
    const Plattform::TDatei_Stand gemacht = neu.Stand();
    if (!neu.Schliessen())
        return scheitern(TErsetzt::Nicht_Geschlossen);
    if (zeit && netz && !Plattform::Zeit_Setzen_Fuer(name, *zeit))
        return scheitern(TErsetzt::Zeit_Nicht_Gesetzt);
    // Another program that may write the folder may have swapped the new name for a link or a
    // file of its own: nothing is renamed then, and the name stays as it was found. A share may
    // give a file another inode number at each look, so it is asked on a folder of this machine.
    if (!netz && !Plattform::Name_Nennt(name, gemacht))
        return TErsetzt::Nicht_Umbenannt;
    if (!Plattform::Datei_Ersetzen(name, datei, nur_neu))
        return scheitern(nur_neu && Plattform::Eintrag_Existiert(datei)
                             ? TErsetzt::Name_Vergeben
                             : TErsetzt::Nicht_Umbenannt);
    if (neuer_stand)
        *neuer_stand = netz ? Plattform::Datei_Stand_Lesen(datei) : zeuge.Stand_Lesen();
    zeuge.Freigeben();
    return Plattform::Ordner_Synchronisieren() ? TErsetzt::Gelungen
                                               : TErsetzt::Ordner_Nicht_Synchronisiert;
}

} // namespace

TErsetzt Ersetzen(const TKurztext& datei, const std::string& inhalt,
                  const std::optional<timespec>& zeit,
                  std::optional<Plattform::TDatei_Stand> rechte, bool nur_neu,
                  std::optional<Plattform::TDatei_Stand>* neuer_stand, THalt* halt) {
    return Ersetzen_Mit(
        datei,
        [&](Plattform::TDatei& neu) {
            return halt ? Klonend_Schreiben(neu, inhalt, *halt) : neu.Alles_Schreiben(inhalt);
        },
        zeit, std::move(rechte), nur_neu, neuer_stand);
}

TErsetzt Ersetzen(const TKurztext& datei, Plattform::TDatei& quelle,
                  const std::optional<timespec>& zeit,
                  std::optional<Plattform::TDatei_Stand> rechte, qint64 puffer) {
    return Ersetzen_Mit(
        datei,
        [&](Plattform::TDatei& neu) {
            return neu.Alles_Kopieren_Aus(quelle, Groesste_Datei, puffer);
        },
        zeit, std::move(rechte), false, nullptr);
}
