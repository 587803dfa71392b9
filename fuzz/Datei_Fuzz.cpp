// Arbitrary bytes as a user file: the check and the loading end with an error code, never
// with a crash or a read past what the file holds, and the text loaded is the records'.

#include "Fuzz_Hilfen.h"

namespace {
Fuzz::TCodes Codes;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::Ordner_Anlegen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    Fuzz::Datei_Anlegen(daten, groesse);
    Plattform::Beenden_Zuruecksetzen();
    Datei_Pruefen(Fuzz::Name);
    const uint8_t code = Fehler_Code;
    Codes.Zaehlen(code);
    if (code != 0 && code != 4 && code != 6 && code != 7 && code != 9)
        std::abort();
    if (code != 0)
        return 0;
    const size_t saetze = groesse / 256;
    if (Kopf.ID != Kennung || static_cast<size_t>(Kopf.Groesse) != saetze)
        std::abort();
    Kopf_Laden(Fuzz::Name);
    if (Fehler_Code != 0 || Satz_Position != (saetze > 1 ? 1 : -1))
        std::abort();
    // Each record read is the record's own characters, deciphered with the data key stream.
    const TKurztext kennwort = "kennwort";
    Kopf.Kennwort = kennwort;
    const TKurztext strom = Schluessel_Erweitern(kennwort);
    for (size_t satz = 1; satz < saetze; ++satz) {
        if (Satz_Position != static_cast<int32_t>(satz))
            std::abort();
        const TKurztext text = Datensatz_Lesen(Fuzz::Name);
        const char* roh = reinterpret_cast<const char*>(daten) + satz * 256;
        const TKurztext erwartet =
            Entschluesseln(TKurztext(roh + 1, static_cast<uint8_t>(roh[0])), strom);
        if (Fehler_Code != 0 || text != erwartet)
            std::abort();
    }
    if (Satz_Position != -1)
        std::abort();
    return 0;
}
