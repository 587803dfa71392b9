// Gives a user a text as the notebook's save writes it, for the end-to-end tests:
//   qnb-text-setzen NAME PASSWORD FILE   the file's bytes (code page 1252) become the text.

#include "DateiStrg_Unit.h"
#include "Speicherfolge.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qnb-text-setzen NAME PASSWORD FILE\n");
        return 2;
    }
    std::ifstream datei(argv[3], std::ios::binary);
    if (!datei) {
        std::fprintf(stderr, "qnb-text-setzen: %s cannot be read\n", argv[3]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(datei)),
                           std::istreambuf_iterator<char>());
    const TKurztext name = argv[1];
    Datei_Pruefen(name);
    if (Fehler_Code == 0)
        Kopf_Laden(name);
    if (Fehler_Code != 0)
        return 1;
    Kopf.Kennwort = argv[2];
    Folge::Speichern(name, text);
    return Fehler_Code == 0 ? 0 : 1;
}
