#pragma once
// What the store keeps from one call to the next, for the whole run, in one place: each piece
// belongs to one user file, and Vergessen forgets all of a file at once (a file deleted,
// renamed or made anew owes nothing to what was kept of it).

#include "Format.h"
#include "Klonen.h"

#include <map>
#include <string>

struct TZwischenstand {
    // The rewrites in progress, each the whole new content of its file, records at their
    // places: written from call to call and put in place by the header write.
    std::map<TKurztext, std::string> Neufassungen;
    // The memory of the last rewrite, kept for the next one: a save then neither grows its
    // content step by step nor touches fresh pages. After a header write it holds the whole
    // file as written, and Geschrieben says which file, as the system then had it: a reading of
    // that very file (the same inode, size, last write and last change) takes it from here.
    std::string Vorrat;
    struct TGeschrieben {
        TKurztext Datei;
        Plattform::TDatei_Stand Stand;
        bool Gueltig = false;
        // Whether the file `datei`, as an opening of it now finds it, is the one written, and
        // the memory of `groesse` bytes still the whole of it.
        bool Ist(const TKurztext& datei, const Plattform::TDatei_Stand& jetzt,
                 size_t groesse) const {
            return Gueltig && Datei == datei && Stand.Gleiche_Datei_Wie(jetzt) &&
                   static_cast<qint64>(groesse) == jetzt.Groesse;
        }
        void Verwerfen(const TKurztext& datei) {
            if (Datei == datei)
                Gueltig = false;
        }
    } Geschrieben;
    // Vorrat for another use: what it held is no file's any more.
    std::string& Vorrat_Nehmen() {
        Geschrieben.Gueltig = false;
        return Vorrat;
    }
    // Where the file last written lies on a file system that clones, a rewrite fills memory
    // apart from the Vorrat, so that the file as written stays whole until the header write,
    // which keeps it here: its clone of the file then writes only what differs. Von says which
    // file Inhalt is, as the system had it; the next rewrite fills that memory anew.
    struct {
        std::string Inhalt;
        TGeschrieben Von;
    } Grundlage;
    // Memory for a rewrite: the Grundlage's where the file last written may be cloned, else the
    // Vorrat's own, so that no second copy of a file is kept that no clone needs.
    std::string& Platz_Nehmen() {
        if (!Geschrieben.Gueltig || !Plattform::Klonbar_Bekannt(Geschrieben.Stand.Geraet))
            return Vorrat_Nehmen();
        Grundlage.Von.Gueltig = false;
        return Grundlage.Inhalt;
    }
    // At a header write of a rewrite: the content taken from the Vorrat, the file as
    // `geschrieben` says, becomes the Grundlage where that file may be cloned; `inhalt` is
    // left empty.
    void Grundlage_Behalten(std::string& inhalt, const TGeschrieben& geschrieben);
    // The file as the first record read of a pass found it; the pass's later records come from
    // here, so that one text never mixes two versions of the file.
    struct {
        TKurztext Datei;
        std::string Inhalt;
        bool Gueltig = false;
    } Schnappschuss;
    // The header of each file as this program last read or wrote it, the password in its
    // stored form: a header write keeps what another program changed since (Kopf_Abgleichen).
    std::map<TKurztext, TBenutzerKopf> Gesehen;
    // The check's reading, for the header and the text that follow, so that they come from the
    // version checked: on a share and of a small file the whole file, of a larger one here its
    // header record (Inhalt shorter than Stand.Groesse). Used while a look at the name still
    // finds the file so.
    struct {
        TKurztext Datei;
        Plattform::TDatei_Stand Stand;
        std::string Inhalt;
        bool Gueltig = false;
    } Geprueft;
    // On a share: a mark of the text records of each file as this program last loaded or saved
    // them. A save of a text finds them so, or another program saved a text meanwhile, which
    // the save would undo.
    std::map<TKurztext, size_t> Text_Gesehen;

    // The data stream of a password, laid out once for each password, not for each record.
    const Dateiformat::TStrom& Daten_Strom(const TKurztext& kennwort);
    // Ends the pass of the file, if one is under way (Schnappschuss_Verwerfen for every file).
    void Schnappschuss_Verwerfen(const TKurztext& datei);
    void Schnappschuss_Verwerfen();
    void Geprueft_Verwerfen();
    void Vergessen(const TKurztext& datei);

private:
    TKurztext Strom_Fuer;
    Dateiformat::TStrom Strom = Dateiformat::Daten_Strom_Legen({});
};

extern TZwischenstand Zwischenstand;
