// Reads a user file with the store's own decoder, for the end-to-end tests:
//   qnb-pruefen NAME PASSWORD   prints the check's code, the header fields and the text,
//                               line breaks as "\r\n", one field a line.
//   qnb-pruefen --erstellen NAME   creates the user file as the administrator would.

#include "DateiStrg_Unit.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--erstellen") {
        Datei_Erstellen(argv[2]);
        return Fehler_Code == 0 ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: qnb-pruefen NAME PASSWORD | --erstellen NAME\n");
        return 2;
    }
    const TKurztext name = argv[1];
    Datei_Pruefen(name);
    std::printf("pruefen=%d\n", Fehler_Code);
    if (Fehler_Code != 0)
        return 0;
    const TBenutzerKopf kopf = Kopf;
    Kopf.Kennwort = argv[2];
    TKurztext text;
    while (Satz_Position != -1 && Fehler_Code == 0)
        text += Datensatz_Lesen(name);
    std::printf("status=%d\nfehlversuche=%d\nbackup=%d\nautosave=%d\nkennwort_passt=%d\n",
                kopf.Status, kopf.Fehlversuche, kopf.BackUp, kopf.AutoSave,
                kopf.Kennwort == Verschluesseln(argv[2], argv[2]) ? 1 : 0);
    std::string sichtbar;
    for (const char z : text)
        sichtbar += z == '\r' ? "\\r" : z == '\n' ? "\\n" : std::string(1, z);
    std::printf("text=%s\n", sichtbar.c_str());
    return 0;
}
