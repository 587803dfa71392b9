// The store in a data folder on a network share (the folder counts as one here): what another
// machine saved is never undone, a reading that fails for a moment is made again, one reading
// serves the check, the header and the text, and a removed folder or a full disk ends nothing.

#include "Anderes_Programm.h"
#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Sperre.h"
#include "Testordner.h"

#include <QDir>
#include <QFile>
#include <cerrno>

namespace {

using Plattform::TAufruf;

class Netzordner : public TAnna_Ordner {
protected:
    void SetUp() override {
        TAnna_Ordner::SetUp();
        Plattform::Haken::Netzordner = true;
    }
    void TearDown() override {
        Plattform::Haken::Netzordner = false;
        TAnna_Ordner::TearDown();
    }

    // Anna signed in and her text loaded, as the notebook has it.
    void Anna_Geladen() {
        Anna_Anlegen();
        ASSERT_EQ(Text_Laden("Anna", "pw"), Text);
    }
};

// Where no lock reaches the other machines, a text saved elsewhere since this program loaded its
// own is never overwritten by this program's save; a header that another program changed (a
// wrong password counted) is taken over as on one machine.
TEST_F(Netzordner, ATextSavedElsewhereSinceTheLoadIsNeverUndone) {
    struct TFall {
        const char* Was;
        std::function<void()> Anderswo;
        uint8_t Code;
        TKurztext Danach;
        int Fehlversuche;
    };
    const TKurztext von_dort = Muster_Text(1'000, 'A');
    const TFall faelle[] = {
        {"nothing elsewhere", [] {}, 0, "von hier", 0},
        {"a text saved elsewhere",
         [&] {
             Kopf_Laden("Anna");
             Kopf.Kennwort = "pw";
             Text_Speichern("Anna", von_dort);
         },
         Code::Uebernommen, von_dort, 0},
        {"a wrong password counted elsewhere",
         [] {
             Kopf_Laden("Anna");
             Kopf.Fehlversuche = 1;
             Satz_Position = 0;
             Kopf_Speichern("Anna", 0);
         },
         0, "von hier", 1},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Ordner_Leeren();
        Anna_Geladen();
        TAnderes_Programm anderswo([&] {
            fall.Anderswo();
            return int{Fehler_Code};
        });
        ASSERT_EQ(anderswo.Ende(), 0);
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "von hier");
        EXPECT_EQ(Fehler_Code, fall.Code);
        EXPECT_EQ(Text_Laden("Anna", "pw"), fall.Danach);
        EXPECT_EQ(Kopf.Fehlversuche, fall.Fehlversuche);
        EXPECT_EQ(Reste(), QStringList());
        // Once this program has the other's text, its next save goes through.
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "danach");
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Text_Laden("Anna", "pw"), "danach");
    }
}

// A share may answer a reading with ESTALE, ENOENT or EIO for a moment while another machine
// replaces the file: the check, the header and the text are read again, never reported missing
// or damaged at the first answer. Locally the same answer is what it says.
TEST_F(Netzordner, AReadingThatFailsForAMomentIsMadeAgain) {
    Anna_Anlegen();
    struct TFall {
        const char* Was;
        TAufruf Art;
        int Fehler;
        uint8_t Code_Lokal;
    };
    for (const TFall fall : {TFall{"open, ENOENT", TAufruf::Oeffnen, ENOENT, 2},
                             TFall{"read, ESTALE", TAufruf::Lesen, ESTALE, 4},
                             TFall{"close, EIO", TAufruf::Schliessen, EIO, 4}}) {
        SCOPED_TRACE(fall.Was);
        for (const bool netz : {true, false}) {
            Plattform::Haken::Netzordner = netz;
            Plattform::Fehler_Planen(fall.Art, 1, false, fall.Fehler);
            Datei_Pruefen("Anna");
            // Locally the check keeps the file open, and no close is part of it.
            const bool geschlossen_lokal = !netz && fall.Art == TAufruf::Schliessen;
            EXPECT_EQ(Fehler_Code, netz || geschlossen_lokal ? 0 : fall.Code_Lokal)
                << (netz ? "share" : "local");
        }
        Plattform::Haken::Netzordner = true;
        Datei_Pruefen("Anna");
        // A file changed since the check (here its inode only) is read anew by the header's
        // load, and again by the text's.
        Datei_Zeit_Setzen("Anna.dat", Datei_Zeit("Anna.dat"));
        Plattform::Fehler_Planen(fall.Art, 1, false, fall.Fehler);
        Kopf_Laden("Anna");
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_GE(Plattform::Aufrufe_Gezaehlt(fall.Art), 2) << "read once, and again";
        Datei_Zeit_Setzen("Anna.dat", Datei_Zeit("Anna.dat"));
        Plattform::Fehler_Planen(fall.Art, 1, false, fall.Fehler);
        Kopf.Kennwort = "pw";
        TKurztext text;
        Datensaetze_Lesen("Anna", text);
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(text, Text);
        EXPECT_GE(Plattform::Aufrufe_Gezaehlt(fall.Art), 2) << "read once, and again";
    }
    Plattform::Fehlerplan_Loeschen();
}

// The check reads the whole file once; the header and the text that follow come from that
// reading while the file is still the one read, and from a reading of their own once another
// program replaced it.
TEST_F(Netzordner, OneReadingServesTheCheckTheHeaderAndTheText) {
    Anna_Anlegen();
    auto anmelden = [] {
        Datei_Pruefen("Anna");
        EXPECT_EQ(Fehler_Code, 0);
        Kopf_Laden("Anna");
        Kopf.Kennwort = "pw";
        TKurztext text;
        Datensaetze_Lesen("Anna", text);
        EXPECT_EQ(Fehler_Code, 0);
        return text;
    };
    Plattform::Fehler_Planen(TAufruf::Oeffnen, 0);
    EXPECT_EQ(anmelden(), Text);
    EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Oeffnen), 1);
    EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Lesen), 1);

    const TKurztext neu = Muster_Text(500, 'N');
    Datei_Pruefen("Anna");
    ASSERT_EQ(Fehler_Code, 0);
    TAnderes_Programm anderswo([&] {
        Kopf_Laden("Anna");
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", neu);
        return int{Fehler_Code};
    });
    ASSERT_EQ(anderswo.Ende(), 0);
    Kopf_Laden("Anna");
    Kopf.Kennwort = "pw";
    TKurztext text;
    Datensaetze_Lesen("Anna", text);
    EXPECT_EQ(text, neu) << "the file as it is now, not the one the check read";
    Plattform::Fehlerplan_Loeschen();
}

// A share that refuses a rename for a moment (SMB while a handle of the file is being closed)
// is asked again; a folder of this machine answers what it answers.
TEST_F(Netzordner, ARenameRefusedForAMomentIsMadeAgain) {
    Anna_Anlegen();
    for (const bool netz : {true, false}) {
        SCOPED_TRACE(netz ? "share" : "local");
        Plattform::Haken::Netzordner = netz;
        Kopf.Kennwort = "pw";
        Plattform::Fehler_Planen(TAufruf::Umbenennen, 1, false, EBUSY);
        Text_Speichern("Anna", netz ? "im Netz" : "lokal");
        Plattform::Fehlerplan_Loeschen();
        EXPECT_EQ(Fehler_Code, netz ? 0 : Code::Nicht_Gespeichert);
        // The local save was refused and changed nothing.
        EXPECT_EQ(Text_Laden("Anna", "pw"), "im Netz");
        EXPECT_EQ(Reste(), QStringList());
    }
}

// A data folder removed while the program works in it (a share's folder deleted, a disk gone):
// every write and reading is refused with its code, nothing ends, and nothing is left behind.
TEST_F(Netzordner, ARemovedDataFolderEndsNothing) {
    for (const bool netz : {true, false}) {
        SCOPED_TRACE(netz ? "share" : "local");
        Plattform::Haken::Netzordner = netz;
        const QString oben = QDir::currentPath();
        const QString ordner = oben + QStringLiteral("/daten");
        ASSERT_TRUE(QDir().mkpath(ordner));
        ASSERT_TRUE(QDir::setCurrent(ordner));
        Anna_Anlegen();
        ASSERT_EQ(Text_Laden("Anna", "pw"), Text);
        ASSERT_TRUE(QDir(ordner).removeRecursively());
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "neu");
        EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
        Satz_Position = 0;
        Kopf_Speichern("Anna", 1);
        EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
        Datei_Erstellen("Bernd");
        EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
        Kopf_Laden("Anna");
        EXPECT_EQ(Fehler_Code, Code::Nicht_Gelesen);
        EXPECT_FALSE(Plattform::Wird_Beendet());
        ASSERT_TRUE(QDir::setCurrent(oben));
    }
}

// A sign-in of this program that is lost (another program took its lock over after this one
// stood still, or the lock file was removed) writes nothing of that user any more, on a share
// as on this machine; another user's file is written as before.
TEST_F(Netzordner, ALostSignInWritesNothing) {
    struct TFall {
        const char* Was;
        bool Netz;
        std::function<void()> Verlieren;
    };
    const TFall faelle[] = {
        // A file removed on a folder of this machine is put back while the name is free.
        {"removed and made another's, local", false,
         [] {
             ASSERT_TRUE(QFile::remove(QStringLiteral("Anna.lck")));
             QFile datei(QStringLiteral("Anna.lck"));
             ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
             datei.write("QNB-Sperre\nRechner=anderswo\nProzess=1\nMarke=42\n");
         }},
        {"removed, share", true, [] { ASSERT_TRUE(QFile::remove(QStringLiteral("Anna.lck"))); }},
        {"another's record, share", true,
         [] {
             QFile datei(QStringLiteral("Anna.lck"));
             ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
             datei.write("QNB-Sperre\nRechner=anderswo\nProzess=1\nMarke=42\n");
         }},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Plattform::Haken::Netzordner = fall.Netz;
        Ordner_Leeren();
        Anna_Anlegen();
        Datei_Erstellen("Bernd");
        Plattform::TSperre sperre;
        ASSERT_EQ(sperre.Nehmen("Anna.lck"), Plattform::TSperre::TErgebnis::Genommen);
        ASSERT_EQ(Text_Laden("Anna", "pw"), Text);
        fall.Verlieren();
        const QByteArray vorher = Datei_Inhalt("Anna.dat");
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", "nach dem Verlust");
        EXPECT_EQ(Fehler_Code, Code::Uebernommen);
        Kopf_Laden("Anna");
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        EXPECT_EQ(Fehler_Code, Code::Uebernommen);
        EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
        EXPECT_EQ(Plattform::Sperre_Bestaetigen("Anna.lck"), Plattform::TSperrstand::Verloren);
        Kopf_Laden("Bernd");
        Satz_Position = 0;
        Kopf_Speichern("Bernd", 0);
        EXPECT_EQ(Fehler_Code, 0) << "another user's file is no sign-in of this program";
        sperre.Loslassen();
        EXPECT_EQ(Reste(), QStringList());
    }
}

} // namespace
