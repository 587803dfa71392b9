// The calls of the platform that each operation makes: as many for a long text as for a short
// one, and every change reaches the disk.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using Plattform::TAufruf;

class Aufrufe : public TTestordner {};

struct TZaehlung {
    long Oeffnen, Lesen, Schreiben, Kopieren, Synchronisieren, Umbenennen, Ordner_Synchronisieren;
    bool operator==(const TZaehlung&) const = default;
};

void PrintTo(const TZaehlung& z, std::ostream* aus) {
    *aus << "{open " << z.Oeffnen << ", read " << z.Lesen << ", write " << z.Schreiben << ", copy "
         << z.Kopieren << ", sync " << z.Synchronisieren << ", rename " << z.Umbenennen
         << ", folder sync " << z.Ordner_Synchronisieren << "}";
}

TZaehlung Zaehlen(const std::function<void()>& schritt) {
    Plattform::Fehler_Planen(TAufruf::Oeffnen, 0);
    schritt();
    EXPECT_EQ(Fehler_Code, 0);
    return TZaehlung{Plattform::Aufrufe_Gezaehlt(TAufruf::Oeffnen),
                     Plattform::Aufrufe_Gezaehlt(TAufruf::Lesen),
                     Plattform::Aufrufe_Gezaehlt(TAufruf::Schreiben),
                     Plattform::Aufrufe_Gezaehlt(TAufruf::Kopieren),
                     Plattform::Aufrufe_Gezaehlt(TAufruf::Synchronisieren),
                     Plattform::Aufrufe_Gezaehlt(TAufruf::Umbenennen),
                     Plattform::Aufrufe_Gezaehlt(TAufruf::Ordner_Synchronisieren)};
}

// Each operation counted on a text of 300 characters and on one of 3,000,000 (11,765 records):
// the counts are the same. A write is one commit: its new file synced, renamed once, the
// folder synced; it also opens the file it replaces, to hold it and to read its header as
// another program may have left it. A load changes nothing. The header write right after a save
// reads nothing: the file is the one just written, still in memory. The backup reads nothing:
// its bytes go from file to file inside the system.
TEST_F(Aufrufe, CallsPerOperationDoNotGrowWithTheText) {
    struct TSchritt {
        const char* Was;
        bool Schreibt;
        const char* Liest_Nicht; // why not, or nullptr for a step that reads
        std::function<void(const TKurztext& text)> Tun;
        bool Kopiert = false; // its bytes go by a copy inside the system, not by writes
    };
    const TSchritt schritte[] = {
        {"save", true, nullptr, [](const TKurztext& text) { Text_Speichern("Anna", text); }},
        {"header write", true, "the file it wrote last is in memory",
         [](const TKurztext&) {
             Satz_Position = 0;
             Kopf_Speichern("Anna", 1);
         }},
        {"check and load", false, nullptr,
         [](const TKurztext& text) { EXPECT_EQ(Folge::Laden("Anna", "pw"), text); }},
        {"password change", true, nullptr,
         [](const TKurztext&) {
             Datensaetze_Umschluesseln("Anna", "pw");
             Kopf_Speichern("Anna", 1);
         }},
        {"backup", true, "copied inside the system",
         [](const TKurztext&) { Datei_Kopieren("Anna.dat", "Anna.old"); }, true},
    };
    std::vector<TZaehlung> kurz, lang;
    for (const size_t laenge : {size_t{300}, size_t{3'000'000}}) {
        SCOPED_TRACE(laenge);
        const TKurztext text = Muster_Text(laenge);
        Datei_Erstellen("Anna");
        Kopf.Kennwort = "pw";
        for (const TSchritt& schritt : schritte)
            (laenge == 300 ? kurz : lang).push_back(Zaehlen([&] { schritt.Tun(text); }));
    }
    ASSERT_EQ(kurz.size(), std::size(schritte));
    ASSERT_EQ(lang.size(), std::size(schritte));
    for (size_t i = 0; i < std::size(schritte); ++i) {
        const TSchritt& schritt = schritte[i];
        SCOPED_TRACE(schritt.Was);
        EXPECT_EQ(lang[i], kurz[i]) << "the calls grow with the text";
        const TZaehlung& z = kurz[i];
        if (schritt.Schreibt) {
            EXPECT_EQ(z.Umbenennen, 1) << "one commit";
            EXPECT_EQ(z.Synchronisieren, 1) << "the new file synced before its rename";
            EXPECT_EQ(z.Ordner_Synchronisieren, 1) << "the folder synced after the rename";
            EXPECT_GE(schritt.Kopiert ? z.Kopieren : z.Schreiben, 1);
            EXPECT_EQ(schritt.Kopiert ? z.Schreiben : z.Kopieren, 0);
            EXPECT_GE(z.Oeffnen, 2) << "the new file and the one it replaces";
            if (!schritt.Liest_Nicht)
                EXPECT_GE(z.Lesen, 1) << "the header the file has now";
            else
                EXPECT_EQ(z.Lesen, 0) << schritt.Liest_Nicht;
        } else {
            EXPECT_EQ(z, (TZaehlung{z.Oeffnen, z.Lesen, 0, 0, 0, 0, 0})) << "a load writes nothing";
            EXPECT_EQ(z.Oeffnen, 1) << "check, header and text from one opening";
            EXPECT_GE(z.Lesen, 1);
        }
    }
}

} // namespace

// The sign-in's load of a file of 100 KiB (check, header, text) at its floor: one opening and
// one read of the whole file, from which the header and the text come. All its calls of the
// system: the opening's look at the name (lstat: a FIFO or device is refused unopened), open,
// fstat (a regular file, its size and times for the check), one pread of the size the check
// tests, close; then one lstat by the header's load and one by the text's, each telling that
// the file at the name is still the one read.
TEST_F(Aufrufe, TheSignInsLoadOfASmallFileOpensAndReadsItOnce) {
    const TKurztext text = Muster_Text(100 * 1024);
    Datei_Erstellen("Anna");
    Kopf.Kennwort = "pw";
    Text_Speichern("Anna", text);
    // Another program's copy: the file this program wrote would come from memory.
    Datei_Kopieren("Anna.dat", "Anderswo.dat");
    ASSERT_EQ(::rename("Anderswo.dat", "Anna.dat"), 0);
    const TZaehlung z = Zaehlen([&] { EXPECT_EQ(Folge::Laden("Anna", "pw"), text); });
    EXPECT_EQ(z, (TZaehlung{1, 1, 0, 0, 0, 0, 0}));
}
