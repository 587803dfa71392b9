// Every way a write can fail or be cut short leaves the user file whole: old or new, never a mix;
// a failure ends nothing, and the next write works.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Plattform::TAufruf;

// The code a failing call of any kind leaves in a write of a user file; reading the old file
// belongs to making the new one.
int Code_Bei(TAufruf, long) {
    return Code::Nicht_Gespeichert;
}

const TAufruf Arten[] = {
    TAufruf::Oeffnen,    TAufruf::Lesen,           TAufruf::Schreiben,
    TAufruf::Kopieren,   TAufruf::Synchronisieren, TAufruf::Zeit_Setzen,
    TAufruf::Umbenennen, TAufruf::Schliessen,      TAufruf::Ordner_Synchronisieren};

const char* Name_Von(TAufruf art) {
    static const char* const namen[] = {"open", "read",   "write", "copy",   "sync",
                                        "time", "rename", "close", "remove", "folder sync"};
    return namen[static_cast<int>(art)];
}

class Absturz : public TTestordner {
protected:
    // The texts differ in length as well as content: 2000 characters take 8 records of up to 255,
    // 1500 take 6. A file mixed from both would load as neither.
    const TKurztext Alt = Muster_Text(2000, 'a');
    const TKurztext Neu = Muster_Text(1500, 'A');

    void Alter_Stand() {
        Plattform::Fehlerplan_Loeschen();
        Plattform::Beenden_Zuruecksetzen();
        Datei_Erstellen("Anna");
        // A new file starts with an empty password, so this one is set after creating it and
        // before the save that enciphers with it.
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", Alt);
        ASSERT_EQ(Fehler_Code, 0);
    }

    // Runs the write once cleanly to count its calls, then fails each call of each kind in turn,
    // and makes the same write again, which must work. `fehler` gives the code expected for a
    // kind; no box is shown and the program goes on.
    template <typename Schreiben, typename Fehler>
    void Jeden_Aufruf_Scheitern_Lassen(Schreiben schreiben, Fehler fehler, const TKurztext& neu,
                                       const TKurztext& neues_kennwort) {
        for (const TAufruf art : Arten) {
            Alter_Stand();
            Plattform::Fehler_Planen(art, 0);
            schreiben();
            ASSERT_EQ(Fehler_Code, 0);
            const long aufrufe = Plattform::Aufrufe_Gezaehlt(art);
            for (long n = 1; n <= aufrufe; ++n) {
                SCOPED_TRACE(std::string(Name_Von(art)) + " call " + std::to_string(n));
                Alter_Stand();
                Plattform::Fehler_Planen(art, n);
                schreiben();
                Plattform::Fehlerplan_Loeschen();
                EXPECT_EQ(Fehler_Code, fehler(art, n)) << Name_Von(art) << " call " << n;
                EXPECT_FALSE(Plattform::Wird_Beendet()) << Name_Von(art) << " call " << n;
                const TKurztext alt = Text_Laden("Anna", "pw");
                const TKurztext jetzt = alt == Alt ? alt : Text_Laden("Anna", neues_kennwort);
                EXPECT_TRUE(jetzt == Alt || jetzt == neu)
                    << Name_Von(art) << " call " << n << " left: " << jetzt.substr(0, 40);
                EXPECT_EQ(Reste(), QStringList()) << Name_Von(art) << " call " << n;
                // The program goes on: the same write again, where the old state is left.
                if (alt != Alt)
                    continue;
                schreiben();
                EXPECT_EQ(Fehler_Code, 0) << "again after " << Name_Von(art) << " call " << n;
                EXPECT_EQ(Text_Laden("Anna", neues_kennwort), neu)
                    << "again after " << Name_Von(art) << " call " << n;
            }
        }
    }
};

TEST_F(Absturz, FullSaveFailingAtAnyCallKeepsTheOldText) {
    Jeden_Aufruf_Scheitern_Lassen(
        [&] {
            Kopf.Kennwort = "pw";
            Text_Speichern("Anna", Neu);
        },
        Code_Bei, Neu, "pw");
}

TEST_F(Absturz, HeaderWriteFailingAtAnyCallKeepsTheFile) {
    Jeden_Aufruf_Scheitern_Lassen(
        [&] {
            Kopf_Laden("Anna");
            if (Fehler_Code != 0)
                return;
            Kopf.Fehlversuche = 2;
            Satz_Position = 0;
            Kopf_Speichern("Anna", 0);
        },
        // The first opening and read are Kopf_Laden's, of the header.
        [](TAufruf art, long n) {
            return (art == TAufruf::Oeffnen || art == TAufruf::Lesen) && n == 1
                       ? Code::Nicht_Gelesen
                       : Code_Bei(art, n);
        },
        Alt, "pw");
}

TEST_F(Absturz, PasswordChangeFailingAtAnyCallKeepsOnePasswordForHeaderAndRecords) {
    Jeden_Aufruf_Scheitern_Lassen(
        [&] {
            Kopf.Kennwort = "anders";
            Datensaetze_Umschluesseln("Anna", "pw");
            if (Fehler_Code == 0)
                Kopf_Speichern("Anna", 1);
        },
        // Reading the old records is reading the text (its opening, read and close); the second
        // read is the header write's.
        [](TAufruf art, long n) {
            return (art == TAufruf::Oeffnen || art == TAufruf::Lesen ||
                    art == TAufruf::Schliessen) &&
                           n == 1
                       ? Code::Nicht_Gelesen
                       : Code_Bei(art, n);
        },
        Alt, "anders");
}

TEST_F(Absturz, FullDiskKeepsTheOldText) {
    if (!Als_Root())
        GTEST_SKIP() << "mounting a small tmpfs as a full disk needs root";
    QTemporaryDir platte;
    ASSERT_TRUE(platte.isValid());
    if (::mount("tmpfs", platte.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct TAushaengen {
        QString Pfad;
        ~TAushaengen() { ::umount2(Pfad.toLocal8Bit().constData(), MNT_DETACH); }
    } aushaengen{platte.path()};
    const QString vorher = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(platte.path()));

    Datei_Erstellen("Anna");
    Text_Speichern("Anna", Alt);
    ASSERT_EQ(Fehler_Code, 0);
    // The new text does not fit beside the old file.
    const TKurztext gross = Muster_Text(60 * 1024, 'A');
    Text_Speichern("Anna", gross);
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
    EXPECT_FALSE(Plattform::Wird_Beendet());
    EXPECT_EQ(Text_Laden("Anna", ""), Alt);
    EXPECT_EQ(Reste(), QStringList());
    // Room again: the next save works.
    Text_Speichern("Anna", Neu);
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Text_Laden("Anna", ""), Neu);
    QDir::setCurrent(vorher);
}

TEST_F(Absturz, BackupCopyFailingAtAnyCallKeepsTheOldCopy) {
    Alter_Stand();
    Datei_Kopieren("Anna.dat", "Anna.old");
    const QByteArray alte_kopie = Datei_Inhalt("Anna.old");
    const TKurztext anders = Muster_Text(900, 'k');
    Text_Speichern("Anna", anders);
    const QByteArray neue_kopie = Datei_Inhalt("Anna.dat");

    for (const TAufruf art : Arten) {
        Plattform::Fehler_Planen(art, 0);
        Fehler_Code = 0;
        Datei_Kopieren("Anna.dat", "Anna.old");
        ASSERT_EQ(Fehler_Code, 0);
        const long aufrufe = Plattform::Aufrufe_Gezaehlt(art);
        for (long n = 1; n <= aufrufe; ++n) {
            Plattform::Fehlerplan_Loeschen();
            Datei_Schreiben("Anna.old", alte_kopie);
            Plattform::Fehler_Planen(art, n);
            Fehler_Code = 0;
            Datei_Kopieren("Anna.dat", "Anna.old");
            EXPECT_EQ(Fehler_Code, 6) << Name_Von(art) << " call " << n;
            const QByteArray kopie = Datei_Inhalt("Anna.old");
            EXPECT_TRUE(kopie == alte_kopie || kopie == neue_kopie)
                << Name_Von(art) << " call " << n;
            EXPECT_EQ(Reste(), QStringList());
        }
    }
}

TEST_F(Absturz, KilledInTheMiddleOfLongSavesLeavesOldOrNewText) {
    const TKurztext texte[] = {Muster_Text(400'000, 'a'), Muster_Text(300'000, 'A')};
    Datei_Erstellen("Anna");
    Text_Speichern("Anna", texte[0]);
    ASSERT_EQ(Fehler_Code, 0);

    std::mt19937 zufall(4711);
    QElapsedTimer uhr;
    uhr.start();
    // Rounds whose kill hit a write under way: it left its new file behind.
    int mitten_im_schreiben = 0;
    // Twenty rounds are the minimum. After them the test goes on only while no kill has hit a
    // write, for up to 20 seconds.
    for (int runde = 0; runde < 20 || (mitten_im_schreiben == 0 && uhr.elapsed() < 20'000);
         ++runde) {
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            for (int i = 1;; ++i) {
                Text_Speichern("Anna", texte[i % 2]);
                if (Fehler_Code != 0)
                    ::_exit(3);
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(1'000, 60'000)(zufall));
        ::kill(kind, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed on its own";
        const QStringList reste = Reste();
        // A save makes one new file, and each round removes its leftover below, so a second one
        // could not come from a single killed save.
        ASSERT_LE(reste.size(), 1) << "round " << runde;
        if (!reste.isEmpty()) {
            ++mitten_im_schreiben;
            ASSERT_TRUE(QFile::remove(reste[0]));
        }
        const TKurztext text = Text_Laden("Anna", "");
        ASSERT_TRUE(text == texte[0] || text == texte[1])
            << "round " << runde << ": " << text.substr(0, 40);
        // The next save takes no notice of what the killed one left.
        Text_Speichern("Anna", texte[runde % 2]);
        ASSERT_EQ(Fehler_Code, 0);
    }
    EXPECT_GT(mitten_im_schreiben, 0) << "no kill hit a write under way";
}

} // namespace
