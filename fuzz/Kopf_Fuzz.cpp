// Arbitrary bytes as a header text: decoding ends with code 0 or 4, never with a crash, and a
// header that decodes is written and read back as the same header.

#include "DateiStrg_Unit.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse == 0)
        return 0;
    // The first byte picks the name's length, so that keys of every length are tried.
    const size_t laenge = 1 + daten[0] % 20;
    const TKurztext name(reinterpret_cast<const char*>(daten + 1), std::min(laenge, groesse - 1));
    const TKurztext text(reinterpret_cast<const char*>(daten + 1 + name.size()),
                         std::min<size_t>(255, groesse - 1 - name.size()));
    Fehler_Code = 0;
    const TBenutzerKopf kopf = Kopf_Dekodieren(name, text);
    if (Fehler_Code != 0 && Fehler_Code != 4)
        std::abort();
    if (Fehler_Code != 0)
        return 0;
    const TKurztext wieder = Kopf_Kodieren(name, kopf, 0);
    if (wieder.size() != 66 || Kopf_Dekodieren(name, wieder) != kopf || Fehler_Code != 0)
        std::abort();
    return 0;
}
