// Several programs on one data folder: every file anyone sees is whole, nothing blocks for
// long, and what one program changed is never undone by another.

#include "Anderes_Programm.h"
#include "Anwendung.h"
#include "Boxen.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

namespace {

using Plattform::TAufruf;

class Gleichzeitig : public TTestordner {};

TEST_F(Gleichzeitig, TwoProgramsSavingOneUserLeaveOnlyWholeFiles) {
    // Each program saves texts of its own; lengths differ, so that a mix shows.
    std::vector<TKurztext> texte;
    for (int i = 0; i < 4; ++i) {
        texte.push_back(Muster_Text(20'000 + 7'000 * i, 'A'));
        texte.push_back(Muster_Text(24'000 + 5'000 * i, 'a'));
    }
    Datei_Erstellen("Anna");
    Text_Speichern("Anna", texte[0]);
    ASSERT_EQ(Fehler_Code, 0);

    // Saving without a pause, one program may find the file held past the limit now and then:
    // that save writes nothing and says so (12); it must stay the exception.
    enum : int { Gut = 0, Gescheitert = 3, Oft_Belegt = 4 };
    std::vector<TAnderes_Programm> programme;
    for (int programm = 0; programm < 2; ++programm)
        programme.emplace_back([&texte, programm] {
            QElapsedTimer uhr;
            uhr.start();
            int gespeichert = 0;
            int belegt = 0;
            for (int i = 0; uhr.elapsed() < 3'000; ++i) {
                Kopf.Kennwort.clear();
                Text_Speichern("Anna", texte[2 * (i % 4) + programm]);
                if (Fehler_Code == 12)
                    ++belegt;
                else if (Fehler_Code != 0)
                    return int{Gescheitert};
                else
                    ++gespeichert;
            }
            return gespeichert > 10 * belegt ? int{Gut} : int{Oft_Belegt};
        });
    // The third program reads every version it can catch.
    const std::set<TKurztext> erlaubt(texte.begin(), texte.end());
    std::set<TKurztext> gesehen;
    QElapsedTimer uhr;
    uhr.start();
    int ladungen = 0;
    while (uhr.elapsed() < 3'000) {
        const TKurztext text = Folge::Laden("Anna", "");
        ASSERT_EQ(Fehler_Code, 0) << "a check or a load saw a damaged file";
        ASSERT_TRUE(erlaubt.count(text)) << "a load returned no save: " << text.size() << " bytes";
        gesehen.insert(text);
        ++ladungen;
    }
    for (TAnderes_Programm& programm : programme) {
        const int code = programm.Ende();
        EXPECT_NE(code, Gescheitert) << "a save was reported as failed";
        EXPECT_EQ(code, Gut) << "more than one save in eleven found the file held";
    }
    EXPECT_GT(gesehen.size(), 2u) << "the reader caught too few versions in " << ladungen;
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Gleichzeitig, ALoadIsOneVersionWhateverReplacesTheFileMeanwhile) {
    const TKurztext alt = Muster_Text(2'000, 'a');
    Datei_Erstellen("Anna");
    Text_Speichern("Anna", alt);
    Datei_Erstellen("Neu");
    Text_Speichern("Neu", Muster_Text(3'000, 'A'));
    Kopf_Laden("Anna");
    Kopf.Kennwort.clear();
    TKurztext text = Datensatz_Lesen("Anna");
    // Another program puts its version in place while the pass is under way.
    ASSERT_EQ(::rename("Neu.dat", "Anna.dat"), 0);
    text += Folge::Saetze_Lesen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(text, alt);
}

// After a sign-in's header write the file is still in memory, and the backup, the load and the
// next header write read no disk for it; once anything else is in place under the name, they
// read that, and the header write keeps its records.
TEST_F(Gleichzeitig, TheFileJustWrittenComesFromMemoryOnlyWhileItIsThatFile) {
    struct TFall {
        const char* Was;
        std::function<void()> Dazwischen;
        bool Liest;
        char Text; // the first character of the text the load gives
    };
    const TFall faelle[] = {
        {"the backup copy", [] { Datei_Kopieren("Anna.dat", "Anna.old"); }, false, 'a'},
        {"another program's save of a text as long",
         [] {
             ASSERT_EQ(Anderswo([] {
                           Text_Speichern("Anna", Muster_Text(3'000, 'A'));
                           return int{Fehler_Code};
                       }),
                       0);
         },
         true, 'A'},
        {"another program's header write",
         [] {
             ASSERT_EQ(Anderswo([] {
                           Kopf_Laden("Anna");
                           Satz_Position = 0;
                           Kopf_Speichern("Anna", 0);
                           return int{Fehler_Code};
                       }),
                       0);
         },
         true, 'a'},
        {"a file renamed into its place",
         [] {
             Datei_Erstellen("Neu");
             Kopf.Kennwort = "pw";
             Text_Speichern("Neu", Muster_Text(3'000, 'A'));
             ASSERT_EQ(::rename("Neu.dat", "Anna.dat"), 0);
         },
         true, 'A'},
    };
    for (const bool kopf_schreiben : {false, true})
        for (const TFall& fall : faelle) {
            SCOPED_TRACE(fall.Was);
            SCOPED_TRACE(kopf_schreiben ? "then a header write" : "then a load");
            Datei_Erstellen("Anna");
            Kopf.Kennwort = "pw";
            Text_Speichern("Anna", Muster_Text(3'000, 'a'));
            Datei_Pruefen("Anna");
            Kopf_Laden("Anna");
            Kopf.Kennwort = "pw";
            Satz_Position = 0;
            Kopf_Speichern("Anna", 1);
            ASSERT_EQ(Fehler_Code, 0);
            fall.Dazwischen();
            Kopf_Laden("Anna");
            Kopf.Kennwort = "pw";
            Plattform::Fehler_Planen(TAufruf::Lesen, 0);
            TKurztext text;
            if (kopf_schreiben) {
                Satz_Position = 0;
                Kopf_Speichern("Anna", 1);
            } else {
                Datensaetze_Lesen("Anna", text);
            }
            const long lesungen = Plattform::Aufrufe_Gezaehlt(TAufruf::Lesen);
            Plattform::Fehlerplan_Loeschen();
            EXPECT_EQ(Fehler_Code, 0);
            EXPECT_EQ(lesungen > 0, fall.Liest) << lesungen << " reads";
            if (kopf_schreiben) {
                // Without the check, which a file renamed from another user's name fails.
                Kopf_Laden("Anna");
                Kopf.Kennwort = "pw";
                Datensaetze_Lesen("Anna", text);
                EXPECT_EQ(Fehler_Code, 0);
            }
            EXPECT_EQ(text, Muster_Text(3'000, fall.Text));
        }
}

TEST_F(Gleichzeitig, RewritesOfTwoUsersAreKeptApart) {
    const TKurztext anna = Muster_Text(1'000, 'a');
    Datei_Erstellen("Anna");
    Datei_Erstellen("Bernd");
    Text_Speichern("Bernd", "Bernds Text");
    Satz_Position = 1;
    Datensatz_Schreiben("Anna", anna.substr(0, 255));
    Datensatz_Schreiben("Anna", anna.substr(255, 255));
    const int32_t weiter = Satz_Position;
    // Someone else's header is written in between.
    Kopf_Laden("Bernd");
    Satz_Position = 0;
    Kopf_Speichern("Bernd", 0);
    ASSERT_EQ(Fehler_Code, 0);
    Kopf.Kennwort.clear();
    Satz_Position = weiter;
    for (size_t i = 510; i < anna.size(); i += 255)
        Datensatz_Schreiben("Anna", anna.substr(i, 255));
    Kopf_Speichern("Anna", 1);
    EXPECT_EQ(Text_Laden("Anna", ""), anna);
    EXPECT_EQ(Text_Laden("Bernd", ""), "Bernds Text");
}

// A user signed in here while another program counts wrong passwords: what only the other
// program changed stays, what this one changed itself is written.
TEST_F(Gleichzeitig, AWriteKeepsTheStatusAndCountThatAnotherProgramChanged) {
    enum class TSchritt { Speichern, Kopf_Schreiben, Kennwort_Aendern, Freischalten };
    struct TFall {
        const char* Was;
        TSchritt Schritt;
        uint8_t Status, Fehlversuche; // what the file says afterwards
    };
    const TFall faelle[] = {
        {"a save", TSchritt::Speichern, 2, 3},
        {"a header write", TSchritt::Kopf_Schreiben, 2, 3},
        {"a password change", TSchritt::Kennwort_Aendern, 2, 3},
        {"an activation here wins", TSchritt::Freischalten, 1, 0},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Datei_Erstellen("Anna");
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "alt");
        Kopf_Laden("Anna");
        Kopf.Kennwort = "pw";
        ASSERT_EQ(Anderswo([] {
                      Kopf_Laden("Anna");
                      Kopf.Status = 2;
                      Kopf.Fehlversuche = 3;
                      Satz_Position = 0;
                      Kopf_Speichern("Anna", 0);
                      return int{Fehler_Code};
                  }),
                  0);
        TKurztext kennwort = "pw";
        switch (fall.Schritt) {
        case TSchritt::Speichern:
            Text_Speichern("Anna", "neu");
            break;
        case TSchritt::Kopf_Schreiben:
            Satz_Position = 0;
            Kopf_Speichern("Anna", 1);
            break;
        case TSchritt::Kennwort_Aendern:
            kennwort = Kopf.Kennwort = "anders";
            Datensaetze_Umschluesseln("Anna", "pw");
            Kopf_Speichern("Anna", 1);
            break;
        case TSchritt::Freischalten:
            Kopf_Laden("Anna"); // as the administration window reads it
            Kopf.Status = 1;
            Kopf.Fehlversuche = 0;
            Satz_Position = 0;
            Kopf_Speichern("Anna", 0);
            break;
        }
        ASSERT_EQ(Fehler_Code, 0);
        const TKurztext text = Text_Laden("Anna", kennwort);
        EXPECT_EQ(text, fall.Schritt == TSchritt::Speichern ? "neu" : "alt");
        EXPECT_EQ(Kopf.Status, fall.Status);
        EXPECT_EQ(Kopf.Fehlversuche, fall.Fehlversuche);
    }
}

void Anna_Mit_Text(const TKurztext& kennwort, const TKurztext& text) {
    Datei_Erstellen("Anna");
    Kopf.Kennwort = kennwort;
    Text_Speichern("Anna", text);
}

// The options changed in another program between this program's reading of the header and its
// write: where this program left automatic saving alone, the other's choice stays; where it
// changed it, its own is written. Either way the window's header follows the file.
TEST_F(Gleichzeitig, AWriteKeepsTheOptionsThatAnotherProgramChangedAndWritesItsOwn) {
    struct TFall {
        const char* Was;
        uint8_t Vorher;   // AutoSave in the file when both read it
        uint8_t Anderswo; // AutoSave as the other program writes it
        int Hier;         // AutoSave as this program writes it; -1: left alone
        uint8_t Nachher;
    };
    const TFall faelle[] = {
        {"turned off elsewhere", 1, 0, -1, 0},
        {"turned on elsewhere", 0, 1, -1, 1},
        {"turned off here", 1, 1, 0, 0},
        {"turned on here", 0, 0, 1, 1},
    };
    for (const bool speichern : {false, true})
        for (const TFall& fall : faelle) {
            SCOPED_TRACE(fall.Was);
            SCOPED_TRACE(speichern ? "then a save" : "then a header write");
            Anna_Mit_Text("pw", "alt");
            Kopf_Laden("Anna");
            Kopf.AutoSave = fall.Vorher;
            Kopf.BackUp = 1;
            Satz_Position = 0;
            Kopf_Speichern("Anna", 0);
            ASSERT_EQ(Fehler_Code, 0);
            // Read here as the sign-in leaves it for the notebook.
            Kopf_Laden("Anna");
            Kopf.Kennwort = "pw";
            ASSERT_EQ(Anderswo([&fall] {
                          Kopf_Laden("Anna");
                          Kopf.AutoSave = fall.Anderswo;
                          Kopf.BackUp = 0;
                          Satz_Position = 0;
                          Kopf_Speichern("Anna", 0);
                          return int{Fehler_Code};
                      }),
                      0);
            if (fall.Hier >= 0)
                Kopf.AutoSave = static_cast<uint8_t>(fall.Hier);
            if (speichern) {
                Text_Speichern("Anna", "neu");
            } else {
                Satz_Position = 0;
                Kopf_Speichern("Anna", 1);
            }
            ASSERT_EQ(Fehler_Code, 0);
            EXPECT_EQ(Kopf.AutoSave, fall.Nachher) << "the header in memory";
            EXPECT_EQ(Kopf.BackUp, 0) << "the header in memory";
            EXPECT_EQ(Text_Laden("Anna", "pw"), speichern ? "neu" : "alt");
            EXPECT_EQ(Kopf.AutoSave, fall.Nachher);
            EXPECT_EQ(Kopf.BackUp, 0) << "the other program's, left alone here";
        }
}

// A header write elsewhere reads the file's records and puts them back with its header; a save
// here that falls in between is never undone by it.
TEST_F(Gleichzeitig, AHeaderWriteElsewhereNeverPutsBackTheTextItRead) {
    const TWaechter waechter;
    Anna_Mit_Text("pw", "alt");
    TAnderes_Programm anderswo([] {
        // Its new file stays unrenamed for a while, as on a slow disk.
        Plattform::Haken::Aufruf_Gestoert = [](TAufruf art) {
            if (art == TAufruf::Synchronisieren) {
                Marke_Setzen("bereit");
                ::usleep(300'000);
            }
            return Plattform::TStoerung{};
        };
        Kopf_Laden("Anna");
        Kopf.Fehlversuche = 1;
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        return int{Fehler_Code};
    });
    ASSERT_TRUE(Marke_Abwarten("bereit"));
    Text_Speichern("Anna", "neu");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(anderswo.Ende(), 0);
    EXPECT_EQ(Text_Laden("Anna", "pw"), "neu");
    EXPECT_EQ(Kopf.Fehlversuche, 1) << "the other program's count is kept";
}

// Another program read the header, then showed its lock-out box before it wrote. A password
// and an option changed here meanwhile stay; the count it wrote is kept too.
TEST_F(Gleichzeitig, AHeaderReadBeforeAPasswordChangeNeverUndoesIt) {
    const TWaechter waechter;
    Anna_Mit_Text("alt", "geheimer Text");
    Kopf_Laden("Anna");
    TAnderes_Programm anderswo([] {
        Kopf_Laden("Anna");
        Marke_Setzen("geladen");
        if (!Marke_Abwarten("weiter"))
            return 99;
        Kopf.Status = 2;
        Kopf.Fehlversuche = 3;
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        return int{Fehler_Code};
    });
    ASSERT_TRUE(Marke_Abwarten("geladen"));
    Kopf.Kennwort = "neu";
    Kopf.BackUp = 0;
    Datensaetze_Umschluesseln("Anna", "alt");
    Kopf_Speichern("Anna", 1);
    ASSERT_EQ(Fehler_Code, 0);
    Marke_Setzen("weiter");
    EXPECT_EQ(anderswo.Ende(), 0);

    Kopf_Laden("Anna");
    EXPECT_EQ(Auf_20_Zeichen(Entschluesseln(Kopf.Kennwort, "neu")), "neu");
    EXPECT_EQ(Kopf.BackUp, 0);
    EXPECT_EQ(Kopf.Status, 2);
    EXPECT_EQ(Kopf.Fehlversuche, 3);
    EXPECT_EQ(Text_Laden("Anna", "neu"), "geheimer Text");
}

// A write elsewhere that fails lets go of the file before its window's box, which the user may
// leave open for long: a save here goes on meanwhile.
TEST_F(Gleichzeitig, AFailedWriteElsewhereHoldsNothingWhileItsBoxIsOpen) {
    const TWaechter waechter;
    Anna_Mit_Text("pw", "alt");
    TAnderes_Programm anderswo([] {
        struct TOffene_Box : Plattform::TBoxen {
            void Fehler(const QString&) override {}
            void Hinweis(const QString&) override {
                Marke_Setzen("box");
                ::sleep(5);
            }
            bool Frage(const QString&) override { return false; }
            std::optional<QString> Eingabe(const QString&, const QString&,
                                           const QString&) override {
                return std::nullopt;
            }
        } box;
        Plattform::Boxen_Setzen(&box);
        Plattform::Fehler_Planen(TAufruf::Synchronisieren, 1);
        Kopf_Laden("Anna");
        Kopf.Fehlversuche = 1;
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        return Schreibfehler_Melden("Anna", Noch_Einmal) ? 0 : 1;
    });
    ASSERT_TRUE(Marke_Abwarten("box"));
    QElapsedTimer uhr;
    uhr.start();
    Text_Speichern("Anna", "neu");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_LT(uhr.elapsed(), 1'000);
    anderswo.Beenden();
    EXPECT_EQ(Text_Laden("Anna", "pw"), "neu");
}

} // namespace

// The check's reading serves the header and the text that follow (at once or record by record)
// while the name still leads to the file read; another program's save in between is what they
// load. A small file is read once for all three. Of a larger one the check reads the header
// record, which the header's load takes, and the text is read from the file the check left open.
TEST_F(Gleichzeitig, TheChecksReadingServesWhileTheNameLeadsToTheFileRead) {
    struct TFall {
        size_t Laenge;
        // Another program's save: 0 none, 1 after the check, 2 after the header's load.
        int Gespeichert_Nach;
        long Kopf_Oeffnet, Kopf_Liest, Text_Oeffnet, Text_Liest;
    };
    const TFall faelle[] = {
        {3'000, 0, 0, 0, 0, 0},   {3'000, 1, 1, 1, 0, 1},   {3'000, 2, 0, 0, 1, 1},
        {300'000, 0, 0, 0, 0, 1}, {300'000, 1, 1, 1, 0, 1}, {300'000, 2, 0, 0, 1, 1},
    };
    for (const bool satzweise : {false, true})
        for (const TFall& fall : faelle) {
            SCOPED_TRACE(testing::Message()
                         << fall.Laenge << " characters, saved elsewhere after step "
                         << fall.Gespeichert_Nach
                         << (satzweise ? ", record by record" : ", at once"));
            const TKurztext alt = Muster_Text(fall.Laenge, 'a');
            const TKurztext neu = Muster_Text(fall.Laenge / 2, 'N');
            Datei_Erstellen("Anna");
            Kopf.Kennwort = "pw";
            Text_Speichern("Anna", alt);
            // Another program's copy: the file this program wrote would come from memory.
            Datei_Kopieren("Anna.dat", "Anderswo.dat");
            ASSERT_EQ(::rename("Anderswo.dat", "Anna.dat"), 0);
            auto anderswo_speichern = [&](int schritt) {
                if (fall.Gespeichert_Nach != schritt)
                    return;
                TAnderes_Programm anderswo([&] {
                    Kopf.Kennwort = "pw";
                    Folge::Speichern("Anna", neu);
                    return int{Fehler_Code};
                });
                ASSERT_EQ(anderswo.Ende(), 0);
            };
            Datei_Pruefen("Anna");
            ASSERT_EQ(Fehler_Code, 0);
            anderswo_speichern(1);
            Plattform::Fehler_Planen(TAufruf::Oeffnen, 0);
            Kopf_Laden("Anna");
            EXPECT_EQ(Fehler_Code, 0);
            const TKurztext& im_kopf = fall.Gespeichert_Nach == 1 ? neu : alt;
            EXPECT_EQ(Kopf.Groesse, 1 + static_cast<int32_t>((im_kopf.size() + 254) / 255));
            EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Oeffnen), fall.Kopf_Oeffnet) << "header";
            EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Lesen), fall.Kopf_Liest) << "header";
            anderswo_speichern(2);
            Plattform::Fehler_Planen(TAufruf::Oeffnen, 0);
            Kopf.Kennwort = "pw";
            TKurztext text;
            if (satzweise)
                text = Folge::Saetze_Lesen("Anna");
            else
                Datensaetze_Lesen("Anna", text);
            EXPECT_EQ(Fehler_Code, 0);
            EXPECT_EQ(text, fall.Gespeichert_Nach == 0 ? alt : neu);
            EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Oeffnen), fall.Text_Oeffnet) << "text";
            EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Lesen), fall.Text_Liest) << "text";
            Plattform::Fehlerplan_Loeschen();
        }
}
