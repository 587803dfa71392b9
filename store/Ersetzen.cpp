#include "Ersetzen.h"

#include "Anwendung.h"

#include <algorithm>

TErsetzt THalt::Nehmen(const TKurztext& datei) {
    using Plattform::TSperre;
    const bool netz = Plattform::Ordner_Im_Netz();
    const auto ende =
        std::chrono::steady_clock::now() + (netz ? Halt_Warten_Im_Netz : 1) * Halt_Warten;
    auto rest = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            ende - std::chrono::steady_clock::now()));
    };
    if (netz) {
        // The lock file reaches programs on other machines, where the system's hold does not.
        if (Sperre.Nehmen(datei + ".hold") == TSperre::TErgebnis::Vergeben) {
            Plattform::Warten_Beginnt();
            if (Sperre.Nehmen(datei + ".hold", rest()) == TSperre::TErgebnis::Vergeben)
                return TErsetzt::Belegt;
        }
    } else {
        // The system's hold of "<datei>.hold", which only writers can open: on this machine it
        // reaches every program, and no reader of the user file can hold up a write.
        bool gewartet = false;
        for (;;) {
            if (!Haltdatei.Haltdatei_Oeffnen(datei + ".hold"))
                return TErsetzt::Nicht_Geoeffnet;
            auto ergebnis = Haltdatei.Halten(std::chrono::milliseconds(0));
            if (ergebnis == Plattform::TDatei::THalt::Besetzt && rest().count() > 0) {
                if (!gewartet)
                    Plattform::Warten_Beginnt();
                gewartet = true;
                ergebnis = Haltdatei.Halten(rest());
            }
            if (ergebnis == Plattform::TDatei::THalt::Gehalten)
                break;
            Haltdatei.Freigeben();
            // Removed or replaced meanwhile: the file at the name now is the one to hold.
            if (ergebnis == Plattform::TDatei::THalt::Besetzt || rest().count() == 0)
                return TErsetzt::Belegt;
        }
    }
    // A share may show a file that another machine just replaced as missing or stale for a
    // moment.
    return Im_Netz_Wiederholen(
               [&] { return !Plattform::Eintrag_Existiert(datei) || Gehalten.Oeffnen(datei); })
               ? TErsetzt::Gelungen
               : TErsetzt::Nicht_Geoeffnet;
}

void THalt::Vor_Dem_Ersetzen() {
    if (Plattform::Ordner_Im_Netz())
        Gehalten.Freigeben();
}

namespace {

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
                  std::optional<Plattform::TDatei_Stand>* neuer_stand) {
    return Ersetzen_Mit(
        datei, [&](Plattform::TDatei& neu) { return neu.Alles_Schreiben(inhalt); }, zeit,
        std::move(rechte), nur_neu, neuer_stand);
}

TErsetzt Ersetzen(const TKurztext& datei, Plattform::TDatei& quelle,
                  const std::optional<timespec>& zeit,
                  std::optional<Plattform::TDatei_Stand> rechte) {
    return Ersetzen_Mit(
        datei,
        [&](Plattform::TDatei& neu) { return neu.Alles_Kopieren_Aus(quelle, Groesste_Datei); },
        zeit, std::move(rechte), false, nullptr);
}
