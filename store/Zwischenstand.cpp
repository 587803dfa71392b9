/*
 * Drops or moves what is kept of a file between store calls: kept contents are invalidated through
 * their Gueltig flag, map entries are erased by file name.
 */
#include "Zwischenstand.h"

TZwischenstand Zwischenstand;

const Dateiformat::TStrom& TZwischenstand::Daten_Strom(const TKurztext& kennwort) {
    // Strom starts as the stream of the empty password and Strom_Fuer starts empty, so the two
    // agree from the first call on.
    if (kennwort != Strom_Fuer) {
        Strom = Dateiformat::Daten_Strom_Legen(kennwort);
        Strom_Fuer = kennwort;
    }
    // The reference is to the one kept stream; a call with another password overwrites it.
    return Strom;
}

void TZwischenstand::Schnappschuss_Verwerfen() {
    Schnappschuss.Gueltig = false;
    Schnappschuss.Inhalt.clear(); // its memory serves the next pass
}

void TZwischenstand::Schnappschuss_Verwerfen(const TKurztext& datei) {
    if (Schnappschuss.Datei == datei)
        Schnappschuss_Verwerfen();
}

void TZwischenstand::Geprueft_Verwerfen() {
    Geprueft.Gueltig = false;
    // Swapping with a temporary gives the memory back, which clear() would keep.
    std::string().swap(Geprueft.Inhalt);
}

void TZwischenstand::Grundlage_Behalten(std::string& inhalt, const TGeschrieben& geschrieben) {
    Grundlage.Von.Gueltig = false;
    if (geschrieben.Gueltig && Plattform::Klonbar_Bekannt(geschrieben.Stand.Geraet)) {
        Grundlage.Inhalt.swap(inhalt);
        Grundlage.Von = geschrieben;
    }
    inhalt.clear();
}

void TZwischenstand::Vergessen(const TKurztext& datei) {
    if (Geprueft.Datei == datei)
        Geprueft_Verwerfen();
    Text_Gesehen.erase(datei);
    Geschrieben.Verwerfen(datei);
    Grundlage.Von.Verwerfen(datei);
    Neufassungen.erase(datei);
    Gesehen.erase(datei);
    Schnappschuss_Verwerfen(datei);
}
