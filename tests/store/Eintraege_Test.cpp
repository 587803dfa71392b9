// Entries of the data folder that are no user files: links, FIFOs, devices and folders of a
// user file's name are refused at once and left as they are, a file too large for the format
// is refused before anything reads it, and a new user never replaces a file already there.

#include "Anwendung.h"
#include "Boxen.h"
#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

class Eintraege : public TTestordner {};

TEST_F(Eintraege, EntriesThatAreNoUserFilesAreRefusedAtOnce) {
    const TWaechter waechter;
    Datei_Erstellen("Echt");
    Datei_Schreiben("ziel.txt", "the link's target");
    ASSERT_EQ(::mkfifo("Fifo.dat", 0600), 0);
    ASSERT_EQ(::symlink("Echt.dat", "Link.dat"), 0);
    ASSERT_EQ(::symlink("ziel.txt", "Fremd.dat"), 0);
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Ordner.dat")));
    std::vector<TKurztext> namen = {"Fifo", "Link", "Fremd", "Ordner"};
    if (::mknod("Geraet.dat", S_IFCHR | 0600, ::makedev(1, 3)) == 0)
        namen.push_back("Geraet");
    else
        ADD_FAILURE() << "cannot make a device node here: " << std::strerror(errno);

    for (const TKurztext& name : namen) {
        QElapsedTimer uhr;
        uhr.start();
        Datei_Pruefen(name);
        EXPECT_EQ(Fehler_Code, 2) << name;
        // Each refused without a box, and the program goes on.
        const auto abgelehnt = [&](auto&& schritt, int code) {
            Fehler_Code = 0;
            schritt();
            EXPECT_EQ(Fehler_Code, code) << name;
            EXPECT_FALSE(Plattform::Wird_Beendet()) << name;
        };
        abgelehnt([&] { Kopf_Laden(name); }, Code::Nicht_Gelesen);
        abgelehnt(
            [&] {
                Satz_Position = 1;
                Datensatz_Lesen(name);
            },
            Code::Nicht_Gelesen);
        abgelehnt(
            [&] {
                Satz_Position = 0;
                Kopf_Speichern(name, 0);
            },
            Code::Nicht_Gespeichert);
        abgelehnt([&] { Text_Speichern(name, "Text"); }, Code::Nicht_Gespeichert);
        abgelehnt([&] { Datei_Kopieren(name + ".dat", name + ".old"); }, 6);
        Datei_Loeschen(name);
        EXPECT_EQ(Fehler_Code, 9) << name;
        Datei_Umbenennen(name, name + "2");
        EXPECT_EQ(Fehler_Code, 10) << name;
        EXPECT_LT(uhr.elapsed(), 1'000) << name;
        EXPECT_TRUE(Plattform::Eintrag_Existiert(name + ".dat")) << name;
    }
    EXPECT_EQ(Datei_Inhalt("ziel.txt"), "the link's target");
    Datei_Pruefen("Echt");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Eintraege, HugeSparseFileIsRefusedBeforeAnythingReadsIt) {
    Datei_Erstellen("Anna");
    Kopf_Laden("Anna");
    // The header claims the records of a 1 GiB file, and the file has that size, but no data.
    Kopf.Groesse = 4 * 1024 * 1024;
    // 4 * 1024 * 1024 records of 256 bytes make 1,073,741,824 bytes, the 1 << 30 set below.
    const TKurztext kopf = Kopf_Kodieren("Anna", Kopf, 0);
    QByteArray satz(256, '\0');
    // The record starts with a length byte, then the header text; the rest stays zero.
    satz[0] = static_cast<char>(kopf.size());
    satz.replace(1, static_cast<int>(kopf.size()),
                 QByteArray(kopf.data(), static_cast<int>(kopf.size())));
    Datei_Schreiben("Anna.dat", satz);
    ASSERT_EQ(::truncate("Anna.dat", qint64{1} << 30), 0);
    // Must come after the write and the truncate, as both change the file's time, which is to
    // match the header's date.
    Datei_Zeit_Setzen("Anna.dat", Plattform::DOS_Zeit_Nach(Kopf.Datum));
    auto belegt = [] {
        long bloecke = 0;
        for (const QString& name : QDir().entryList(QDir::Files)) {
            struct stat info {};
            EXPECT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
            bloecke += info.st_blocks;
        }
        return bloecke;
    };
    const long vorher = belegt();
    QElapsedTimer uhr;
    uhr.start();
    Datei_Pruefen("Anna");
    EXPECT_EQ(Fehler_Code, 9);
    EXPECT_LT(uhr.elapsed(), 1'000);
    EXPECT_EQ(belegt(), vorher);
}

TEST_F(Eintraege, CreatingANewUserNeverReplacesAFileThatAppeared) {
    Datei_Schreiben("Anna.dat", "someone else's");
    Datei_Neu_Erstellen("Anna");
    EXPECT_EQ(Fehler_Code, 10);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), "someone else's");
    // A free name shows that the same call does succeed otherwise.
    Datei_Neu_Erstellen("Bernd");
    EXPECT_EQ(Fehler_Code, 0);
    Datei_Pruefen("Bernd");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Reste(), QStringList());
}

} // namespace
