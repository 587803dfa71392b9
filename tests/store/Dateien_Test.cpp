/*
 * Exercises the user files on a real folder: creating, checking, loading, saving, copying,
 * renaming and deleting, with the bytes, times and leftovers each step leaves on disk. The storage
 * functions share the globals Kopf (the header in memory), Satz_Position (the record cursor) and
 * Fehler_Code (the last result), so the order of calls and assignments in a test is part of what
 * it tests. A file is a 256-byte header followed by 256-byte text records. Records written from
 * position 1 on wait in memory until a header write puts header and text in place together. Cursor
 * 0 before a header write keeps the text, and -1 means that no record is left to read.
 */
#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Haken.h"
#include "Naehte.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// The lines of a box are separated by a carriage return alone, so an expected text must match with
// \r and not \n.
const QString Endet = QStringLiteral("\rDas Programm wird beendet.");
const QString Nicht_Geoeffnet =
    QStringLiteral("Die Benutzerdatei konnte nicht geöffnet werden!") + Endet;

// 2024-03-15 10:20:31 local: an odd second.
const QDateTime Maerz_2024(QDate(2024, 3, 15), QTime(10, 20, 31), Qt::LocalTime);
// The same moment packed as DOS date and time. The date word is (2024-1980)*512 + 3*32 + 15 =
// 22639, the time word 10*2048 + 20*32 + 31/2 = 21135, and 22639*65536 + 21135 = 1483690639.
// Seconds are stored halved, so 31 becomes 15 and reads back as 30.
constexpr int32_t Maerz_2024_DOS = 1483690639;

class Dateien : public TTestordner {
protected:
    // Leaves the user's file on disk and its header in Kopf, ready for the next call. The password
    // goes into Kopf between the two calls: creating sets up a fresh header with an empty
    // password, and the save then takes the password from there.
    void Benutzer_Mit_Text(const TKurztext& name, const TKurztext& kennwort,
                           const TKurztext& text) {
        Datei_Erstellen(name);
        ASSERT_EQ(Fehler_Code, 0);
        Kopf.Kennwort = kennwort;
        Text_Speichern(name, text);
        ASSERT_EQ(Fehler_Code, 0);
    }
};

TEST_F(Dateien, NewUserFileHasTheFormatsBytes) {
    // With the clock held still, the stamp in the header and the time of the file can be compared
    // with constants.
    Plattform::Uhr_Festsetzen(Maerz_2024);
    Datei_Erstellen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
    // A new file has no text record, so the cursor already says that nothing is left to read.
    EXPECT_EQ(Satz_Position, -1);
    EXPECT_EQ(Kopf, (TBenutzerKopf{Kennung, Maerz_2024_DOS, 1, "", 1, 0, 1, 1}));

    const QByteArray inhalt = Datei_Inhalt("Anna.dat");
    ASSERT_EQ(inhalt.size(), 256);
    EXPECT_EQ(inhalt.left(67).toHex().toStdString(),
              "4292bcb08e83d3dcd6b5e8d3d3a5cfe2c6aa9bc4937c7f7665759ba7a5aaad9e7c7e725d72959ea5a4aa"
              "96010101010101010101010101010101010101010182818282");
    // The odd second is stamped as the even one below it.
    EXPECT_EQ(Datei_Zeit("Anna.dat"), Maerz_2024.addSecs(-1));
    EXPECT_EQ(Dateirechte("Anna.dat"), 0600);
    EXPECT_EQ(Reste(), QStringList());

    // The check compares the header's stamp with the file's time. It passes for an odd second only
    // because both were brought to the even one, 10:20:30.
    Datei_Pruefen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
}

TEST_F(Dateien, CreatingAnewReplacesAnExistingFile) {
    // 700 characters take three text records, so the old file has 4 * 256 = 1024 bytes. Creating
    // anew must cut it to the header's 256 and also drop the password, which the load with an
    // empty one shows.
    Benutzer_Mit_Text("Anna", "geheim", Muster_Text(700));
    Datei_Erstellen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Datei_Inhalt("Anna.dat").size(), 256);
    EXPECT_EQ(Text_Laden("Anna", ""), "");
}

TEST_F(Dateien, UserNameIsAUtf8FileNameAndCutToTwentyCharacters) {
    // Names in code page 1252 whose bytes 0x80-0x9F are not those of Latin-1, and one that is.
    const struct {
        TKurztext Name;
        QString Auf_Platte;
        // The name in other letter case by the rules of code page 1252: 0x8A pairs with 0x9A, and
        // 0x9F with 0xFF. Signs such as the euro have no case and stay as they are.
        TKurztext Anders_Geschrieben;
    } faelle[] = {
        {"M\xfcller", QStringLiteral("Müller.dat"), "m\xdcLLER"},
        {"\x80uro", QStringLiteral("€uro.dat"), "\x80URO"},
        {"\x8aimon", QStringLiteral("Šimon.dat"), "\x9aIMON"},
        {"\x84\x93\x99\x9f", QStringLiteral("„“™Ÿ.dat"), "\x84\x93\x99\xff"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Auf_Platte.toStdString());
        Datei_Erstellen(fall.Name);
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_TRUE(QFileInfo::exists(fall.Auf_Platte));
        // The listing must turn the UTF-8 names of the disk back into the code page 1252 bytes the
        // program works with.
        const auto liste = Plattform::Eintraege_Auflisten(".dat");
        EXPECT_NE(std::find(liste.begin(), liste.end(), fall.Name + ".dat"), liste.end())
            << "not listed";
        // The search gives the name as it is spelled on disk, not as it was asked for.
        EXPECT_EQ(Plattform::Eintraege_Suchen_Ohne_Gross_Klein(fall.Anders_Geschrieben + ".dat"),
                  std::vector<std::string>{fall.Name + ".dat"});
        Datei_Pruefen(fall.Name);
        EXPECT_EQ(Fehler_Code, 0);
    }
    // 25 letters are cut after the 20th, the T.
    Datei_Erstellen("ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("ABCDEFGHIJKLMNOPQRST.dat")));
    // Another tail after the same 20 letters reaches the same file. The ID fits too, so it depends
    // on the cut name and not on the one typed.
    Datei_Pruefen("ABCDEFGHIJKLMNOPQRSTxyz");
    EXPECT_EQ(Fehler_Code, 0);
}

TEST_F(Dateien, CheckCodes) {
    Benutzer_Mit_Text("Anna", "", "Hallo");
    Benutzer_Mit_Text("Bernd", "", "");
    // A copy under another name, a file touched by another program, a record appended.
    Datei_Schreiben("Carla.dat", Datei_Inhalt("Anna.dat"));
    // Carla gets Anna's time so that only the ID is wrong. This has to come before Anna's own time
    // is moved in the next step.
    Datei_Zeit_Setzen("Carla.dat", Datei_Zeit("Anna.dat"));
    Datei_Zeit_Setzen("Anna.dat", Datei_Zeit("Anna.dat").addSecs(60));
    // Writing the file changes its time, so the time is taken first and put back afterwards. Then
    // only the record count is wrong: the header says 1, the file holds 512 / 256 = 2.
    const QDateTime bernd = Datei_Zeit("Bernd.dat");
    Datei_Schreiben("Bernd.dat", Datei_Inhalt("Bernd.dat") + QByteArray(256, 'x'));
    Datei_Zeit_Setzen("Bernd.dat", bernd);
    // Emil has no byte and Frida 255, one short of a header; both give 4.
    Datei_Schreiben("Emil.dat", {});
    Datei_Schreiben("Frida.dat", QByteArray(255, 'x'));
    Datei_Erstellen("Gustav");
    const QDateTime gustav = Datei_Zeit("Gustav.dat");
    // 256 + 100 = 356 bytes hold one whole record, which is the count in the header, so the check
    // passes.
    Datei_Schreiben("Gustav.dat", Datei_Inhalt("Gustav.dat") + QByteArray(100, 'x'));
    Datei_Zeit_Setzen("Gustav.dat", gustav);
    // Files that fail several tests at once report the first in the fixed order: ID, date,
    // record count.
    Datei_Schreiben("Dirk.dat", Datei_Inhalt("Bernd.dat"));
    // Bernd's bytes already carry the wrong record count, and under another name the ID is wrong
    // as well. The time then decides whether the date fails too: an hour later here, unchanged for
    // Erik, two hours earlier for Fritz.
    Datei_Zeit_Setzen("Dirk.dat", bernd.addSecs(3600));
    Datei_Schreiben("Erik.dat", Datei_Inhalt("Bernd.dat"));
    Datei_Zeit_Setzen("Erik.dat", bernd);
    Datei_Schreiben("Fritz.dat", Datei_Inhalt("Bernd.dat"));
    Datei_Zeit_Setzen("Fritz.dat", bernd.addSecs(-7200));
    // The same bytes as Carla's, but copied after Anna's time was moved by 60 seconds, so here the
    // date is wrong besides the ID.
    Datei_Schreiben("Hans.dat", Datei_Inhalt("Anna.dat"));
    Datei_Zeit_Setzen("Hans.dat", Datei_Zeit("Anna.dat"));

    // The codes of the check: 2 not opened, 4 shorter than a header, 6 wrong ID, 7 wrong date, 9
    // wrong record count, 0 in order.
    const std::pair<const char*, int> faelle[] = {
        {"Nobody", 2}, {"Emil", 4},  {"Frida", 4},  {"Carla", 6},
        {"Anna", 7},   {"Bernd", 9}, {"Gustav", 0}, // a partial record does not count
        {"Dirk", 6},                                // ID, date and record count wrong
        {"Erik", 6},                                // ID and record count wrong
        {"Fritz", 6}, // ID, date and record count wrong, the date earlier
        {"Hans", 6},  // ID and date wrong
    };
    for (const auto& [name, code] : faelle) {
        Datei_Pruefen(name);
        EXPECT_EQ(Fehler_Code, code) << name;
    }
    // Carla's header was read although its ID is wrong.
    Datei_Pruefen("Carla");
    EXPECT_NE(Kopf.ID, Kennung);
    // The cursor was set as well: the copied file has a text record, "Hallo", and stands at it.
    EXPECT_EQ(Satz_Position, 1);
}

TEST_F(Dateien, ReadOnlyFileCannotBeOpened) {
    Benutzer_Mit_Text("Anna", "", "Hallo");
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    Schreibschutz_Setzen("Anna.dat");
    // The check asks for a file that can also be written, so a read-only one gives the same code
    // as one that is not there.
    Datei_Pruefen("Anna");
    EXPECT_EQ(Fehler_Code, 2);
    // Refused without a box and without ending the program: the callers say so.
    Satz_Position = 0;
    Kopf_Speichern("Anna", 1);
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
    Datei_Erstellen("Anna");
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
    EXPECT_FALSE(Plattform::Wird_Beendet());
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Dateien, HeaderWriteKeepsOrDropsTextRecordsBySatzPosition) {
    Benutzer_Mit_Text("Anna", "", Muster_Text(3 * 255));
    Kopf_Laden("Anna");
    EXPECT_EQ(Satz_Position, 1);
    // Loading the header left the cursor at 1, and a header write from there would drop the text.
    // Setting 0 makes it take the file's records along.
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
    EXPECT_EQ(Fehler_Code, 0);
    // 765 characters fill three text records exactly, and the header counts itself: 1 + 3 = 4.
    EXPECT_EQ(Kopf.Groesse, 4);
    EXPECT_EQ(Satz_Position, 1);
    EXPECT_EQ(Text_Laden("Anna", ""), Muster_Text(3 * 255));

    // Writing right after a load, without Satz_Position 0, keeps the header alone.
    Kopf_Laden("Anna");
    Kopf_Speichern("Anna", 0);
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Kopf.Groesse, 1);
    EXPECT_EQ(Satz_Position, -1);
    EXPECT_EQ(Datei_Inhalt("Anna.dat").size(), 256);
    // The shortened file passes the check, so record count and stamp were brought into line with
    // what is now on disk.
    Datei_Pruefen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
}

TEST_F(Dateien, TextRecordsHoldPiecesOf255CharactersEnciphered) {
    struct TFall {
        size_t Laenge;
        int Saetze;
    };
    // The record count is 1 for the header plus the text length divided by 255, rounded up: 510
    // gives 1 + 2 = 3, and a single character more gives 4. An empty text has no record at all,
    // not an empty one.
    for (const TFall fall :
         {TFall{0, 1}, TFall{255, 2}, TFall{510, 3}, TFall{511, 4}, TFall{600, 4}}) {
        const TKurztext text = Muster_Text(fall.Laenge);
        Benutzer_Mit_Text("Anna", "abc", text);
        EXPECT_EQ(Kopf.Groesse, fall.Saetze) << fall.Laenge;
        EXPECT_EQ(Satz_Position, fall.Saetze > 1 ? 1 : -1) << fall.Laenge;
        const QByteArray inhalt = Datei_Inhalt("Anna.dat");
        ASSERT_EQ(inhalt.size(), 256 * fall.Saetze) << fall.Laenge;
        for (int satz = 1; satz < fall.Saetze; ++satz) {
            const TKurztext stueck = text.substr((satz - 1) * 255, 255);
            // The first byte of a record is the length of its piece, in the clear; up to 255
            // enciphered characters follow. Subtracting the text from them as unsigned bytes gives
            // the key back even where the sum wrapped. For index 19 that is "abc"[19 % 3] = 'b',
            // and index 20 starts again with 'a'.
            const QByteArray roh = inhalt.mid(256 * satz, 256);
            ASSERT_EQ(static_cast<unsigned char>(roh[0]), stueck.size());
            // The data key of "abc" restarts at every 21st character.
            for (size_t i = 0; i < stueck.size(); ++i)
                ASSERT_EQ(static_cast<unsigned char>(roh[1 + i] - stueck[i]), "abc"[i % 20 % 3])
                    << "record " << satz << ", character " << i + 1;
        }
        EXPECT_EQ(Text_Laden("Anna", "abc"), text) << fall.Laenge;
    }
}

TEST_F(Dateien, ReadingSixHundredCharactersTakesThreeCalls) {
    Benutzer_Mit_Text("Anna", "", Muster_Text(600));
    Kopf_Laden("Anna");
    std::vector<int32_t> positionen;
    TKurztext text;
    // 600 characters are pieces of 255, 255 and 90. The cursor starts at 1, each read moves it on,
    // and the read of the last record sets -1, which ends the loop.
    while (Satz_Position != -1 && Fehler_Code == 0) {
        text += Datensatz_Lesen("Anna");
        positionen.push_back(Satz_Position);
    }
    EXPECT_EQ(positionen, (std::vector<int32_t>{2, 3, -1}));
    EXPECT_EQ(text, Muster_Text(600));
}

// The whole text at once is what the record calls give from the same place on; nothing is
// left to read after it, and a place past the records is the same fatal error.
TEST_F(Dateien, AllRecordsAtOnceAreTheRecordsOneByOne) {
    struct TFall {
        size_t Laenge;
        int Vorweg; // records read one by one first
    };
    // The cases start the bulk read at the first record, in the middle and at the last one: after
    // two of the three records of 600 characters, 90 characters remain. 70,000 characters make 275
    // records, of which 100 are read singly first.
    for (const TFall fall : {TFall{1, 0}, TFall{255, 0}, TFall{600, 0}, TFall{600, 1},
                             TFall{600, 2}, TFall{70'000, 0}, TFall{70'000, 100}}) {
        SCOPED_TRACE(fall.Laenge);
        SCOPED_TRACE(fall.Vorweg);
        const TKurztext text = Muster_Text(fall.Laenge);
        Benutzer_Mit_Text("Anna", "abc", text);
        Datei_Pruefen("Anna");
        Kopf_Laden("Anna");
        // Loading replaced Kopf, and the record reads have no parameter for a password: they take
        // their key from here. So the plain password must be set after the load and before the
        // first read.
        Kopf.Kennwort = "abc";
        TKurztext vorweg;
        for (int i = 0; i < fall.Vorweg; ++i)
            vorweg += Datensatz_Lesen("Anna");
        // The buffer is not empty, so a read that appended to it instead of replacing its content
        // would show.
        TKurztext rest = "was im Puffer lag";
        Datensaetze_Lesen("Anna", rest);
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Satz_Position, -1);
        EXPECT_EQ(vorweg + rest, text);
        // With the cursor at -1 a further read is no error; it only empties the buffer.
        Datensaetze_Lesen("Anna", rest);
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(rest, "") << "nothing is left after the last record";
    }
    Benutzer_Mit_Text("Anna", "", Muster_Text(600));
    // The file has the text records 1 to 3, so 9 lies past its end. Unlike the cursor -1 above,
    // this is refused.
    Satz_Position = 9;
    TKurztext text;
    Datensaetze_Lesen("Anna", text);
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gelesen);
    EXPECT_EQ(text, "");
}

TEST_F(Dateien, PendingRecordsReachTheFileOnlyWithTheHeader) {
    Benutzer_Mit_Text("Anna", "", "alt");
    const QByteArray vorher = Datei_Inhalt("Anna.dat");
    // Position 1 begins a rewrite of the whole text: the record is kept in memory and the cursor
    // moves on, while the file keeps its bytes.
    Satz_Position = 1;
    Datensatz_Schreiben("Anna", "neu");
    EXPECT_EQ(Satz_Position, 2);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), vorher);
    // The header write puts the waiting record and the header in place in one step; the old text
    // goes with the old file.
    Kopf_Speichern("Anna", 1);
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Text_Laden("Anna", ""), "neu");
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Dateien, RecordWrittenOutsideARewriteReplacesItAtOnce) {
    Benutzer_Mit_Text("Anna", "", Muster_Text(600));
    // Position 2 with no rewrite begun at 1 addresses a record of the file itself, so the write
    // goes to disk without waiting for a header write.
    Satz_Position = 2;
    Datensatz_Schreiben("Anna", "neu");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Satz_Position, 3);
    EXPECT_EQ(Reste(), QStringList());
    // The write moved the cursor to 3, so it is set back to read the same record.
    Satz_Position = 2;
    EXPECT_EQ(Datensatz_Lesen("Anna"), "neu");
    EXPECT_EQ(Satz_Position, 3);
    // The record now holds 3 characters instead of 255 but still takes 256 bytes, so the size
    // stays at header plus three records.
    EXPECT_EQ(Datei_Inhalt("Anna.dat").size(), 4 * 256) << "the other records stay";
}

TEST_F(Dateien, AFolderNamedLikeAUserFileIsNeverReplaced) {
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Ordner.dat")));
    Datei_Erstellen("Ordner");
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
    EXPECT_TRUE(QFileInfo(QStringLiteral("Ordner.dat")).isDir());
    EXPECT_EQ(Reste(), QStringList());
}

// A backup restored read-only (or another account's) is replaced where the folder lets it go:
// kept, it would fail every later backup.
TEST_F(Dateien, ReadOnlyBackupIsReplaced) {
    Benutzer_Mit_Text("Anna", "", "Text");
    Datei_Schreiben("Anna.old", "alte Kopie");
    Schreibschutz_Setzen("Anna.old");
    // Cleared first, so that a code left by an earlier call is not taken for the result of the
    // copy.
    Fehler_Code = 0;
    // The copy is made as a new file and renamed over the old one. A rename needs write permission
    // for the folder, not for the file it replaces.
    Datei_Kopieren("Anna.dat", "Anna.old");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Datei_Inhalt("Anna.old"), Datei_Inhalt("Anna.dat"));
}

TEST_F(Dateien, AFileThatCannotBeReadEndsNothingAndKeepsTheHeader) {
    Benutzer_Mit_Text("Anna", "geheim", "Text");
    Kopf_Laden("Anna");
    // A failed load must leave the header in memory alone; otherwise a later write could store a
    // half-filled header or one of the wrong user.
    const TBenutzerKopf vorher = Kopf;
    Kopf_Laden("Nobody");
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gelesen);
    EXPECT_EQ(Kopf, vorher) << "no other header is taken for the one asked for";
    Satz_Position = 1;
    EXPECT_EQ(Datensatz_Lesen("Nobody"), "");
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gelesen);
    EXPECT_FALSE(Plattform::Wird_Beendet());
    EXPECT_TRUE(Boxen.Gezeigt().empty());
}

TEST_F(Dateien, FatalErrorShowsBoxAndEndsTheProgram) {
    Boxen.Fehler_Erwarten(Nicht_Geoeffnet);
    // Unlike the storage calls, which only leave a code, this one shows the box and marks the
    // program as ending.
    Fehler_Melden(2);
    EXPECT_EQ(Fehler_Code, 2);
    EXPECT_TRUE(Plattform::Wird_Beendet());
    // While ending, no further box is shown.
    Hinweis_Zeigen(QStringLiteral("danach"));
    EXPECT_EQ(Boxen.Gezeigt().size(), 1u);
    EXPECT_EQ(Boxen.Gezeigt()[0].Titel, QStringLiteral("Fehler"));
}

TEST_F(Dateien, EachFatalCodeShowsItsOwnFirstLine) {
    // The numbers mean something else here than as results of the check: there 4 is a file too
    // short for a header and 6 a wrong ID.
    const std::vector<std::pair<uint8_t, QString>> faelle = {
        {1, QStringLiteral("Die Benutzerdatei konnte nicht erstellt werden!")},
        {2, QStringLiteral("Die Benutzerdatei konnte nicht geöffnet werden!")},
        {3, QStringLiteral("Die Benutzerdatei konnte nicht gespeichert werden!")},
        {4, QStringLiteral("Die Benutzerdatei konnte nicht gelesen werden!")},
        {5, QStringLiteral("Die Benutzerdatei konnte nicht geschlossen werden!")},
        {6, QStringLiteral("Die Benutzerdatei konnte nicht kopiert werden!")},
        {8, QStringLiteral("Die Zeit der Benutzerdatei konnte nicht geändert werden!")},
    };
    for (const auto& [code, zeile] : faelle) {
        // An ending program shows no further box, so the state must be reset before each code or
        // only the first would be seen.
        Plattform::Beenden_Zuruecksetzen();
        Boxen.Fehler_Erwarten(zeile + QStringLiteral("\rDas Programm wird beendet."));
        Fehler_Melden(code);
        EXPECT_EQ(Fehler_Code, code);
        EXPECT_TRUE(Plattform::Wird_Beendet()) << int(code);
        EXPECT_EQ(Boxen.Offen(), 0u) << int(code);
    }
}

TEST_F(Dateien, ReadingPastTheEndIsRefused) {
    Benutzer_Mit_Text("Anna", "", "");
    // An empty text leaves just the header and the cursor at -1. Setting 1 by hand asks for a
    // record that does not exist.
    Satz_Position = 1;
    Datensatz_Lesen("Anna");
    EXPECT_EQ(Fehler_Code, Code::Nicht_Gelesen);
}

TEST_F(Dateien, NamesThatLeaveTheDataFolderAddressNoFile) {
    // The length 3 is given because the string would otherwise end at its zero byte and be the
    // plain name "a".
    for (const TKurztext& name : std::vector<TKurztext>{"../Anna", "a/b", TKurztext("a\0b", 3)}) {
        Datei_Pruefen(name);
        EXPECT_EQ(Fehler_Code, 2) << name;
        Datei_Erstellen(name);
        EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("../Anna.dat")));
}

TEST_F(Dateien, DeleteAndItsCode9) {
    // Deleting a user without a file is reported with 9, not passed over as done.
    Datei_Loeschen("Nobody");
    EXPECT_EQ(Fehler_Code, 9);
    Datei_Erstellen("Anna");
    // Leftovers of crashed writes go with their user; another user's stay.
    Datei_Schreiben("Anna.dat.tmp", "left by a crash of an earlier version");
    Datei_Schreiben("Anna.dat.x7Qa2Z.tmp", "left by a crash");
    // It begins like Anna's leftovers, but it is what a write for a user called "Anna.dat.Bernd"
    // would leave. Matching only the beginning "Anna.dat." and the end ".tmp" would delete it.
    Datei_Schreiben("Anna.dat.Bernd.dat.tmp", "not Anna's");
    Datei_Schreiben("Bernd.dat.k9Lm3P.tmp", "Bernd's save under way");
    Datei_Loeschen("Anna");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.dat")));
    EXPECT_EQ(Reste(), (QStringList{"Anna.dat.Bernd.dat.tmp", "Bernd.dat.k9Lm3P.tmp"}));
}

TEST_F(Dateien, RenameNeverOverwritesInAnyLetterCase) {
    Benutzer_Mit_Text("Anna", "", "A");
    Benutzer_Mit_Text("Bernd", "", "B");
    const QByteArray anna = Datei_Inhalt("Anna.dat");
    const QByteArray bernd = Datei_Inhalt("Bernd.dat");
    // On a file system that tells letter case apart, "bernd.dat" would be a free name. The refusal
    // therefore has to come from a search without regard to case, not from the rename itself.
    for (const char* ziel : {"Bernd", "bernd", "BERND"}) {
        Datei_Umbenennen("Anna", ziel);
        EXPECT_EQ(Fehler_Code, 10) << ziel;
    }
    // A missing source gives the same code as a taken target, and the target is not created.
    Datei_Umbenennen("Nobody", "Carla");
    EXPECT_EQ(Fehler_Code, 10);
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), anna);
    EXPECT_EQ(Datei_Inhalt("Bernd.dat"), bernd);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Carla.dat")));
}

TEST_F(Dateien, RenameMovesTheFileWithItsHeaderUnderTheNewName) {
    Benutzer_Mit_Text("Anna", "geheim", "Text");
    // The check also loads the header into Kopf, which gives the state on disk to compare with
    // after the rename.
    Datei_Pruefen("Anna");
    const TBenutzerKopf vorher = Kopf;
    const QDateTime zeit = Datei_Zeit("Anna.dat");
    Datei_Umbenennen("Anna", "Anne");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.dat")));
    EXPECT_EQ(Text_Laden("Anne", "geheim"), "Text");
    Datei_Pruefen("Anne");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Kopf, vorher) << "every field as it was, the ID under the new name";
    // The file is written anew for its new name, yet it must keep its time: the header's stamp is
    // unchanged too, and the check compares the two.
    EXPECT_EQ(Datei_Zeit("Anne.dat"), zeit);
    // Only the letter case of its own name changes.
    Datei_Umbenennen("Anne", "ANNE");
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Text_Laden("ANNE", "geheim"), "Text");
    EXPECT_EQ(QDir().entryList({QStringLiteral("*.dat")}), QStringList{QStringLiteral("ANNE.dat")});
    EXPECT_EQ(Reste(), QStringList());
}

TEST_F(Dateien, CopyKeepsBytesAndTime) {
    for (const int groesse : {16384, 0, 8191, 20000}) {
        QByteArray inhalt(groesse, Qt::Uninitialized);
        for (int i = 0; i < groesse; ++i)
            inhalt[i] = static_cast<char>(i * 7);
        Datei_Schreiben("Quelle.dat", inhalt);
        // The half second shows that the copy keeps the time more finely than the two-second steps
        // of the header's stamp.
        const QDateTime zeit(QDate(2023, 7, 1), QTime(8, 9, 10, 500), Qt::LocalTime);
        Datei_Zeit_Setzen("Quelle.dat", zeit);
        ASSERT_EQ(::chmod("Quelle.dat", 0640), 0);
        // The older copy is longer than the empty source, so a copy that only wrote over its
        // beginning would leave old bytes behind.
        Datei_Schreiben("Quelle.old", "an older copy");
        Fehler_Code = 0;
        Datei_Kopieren("Quelle.dat", "Quelle.old");
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Datei_Inhalt("Quelle.old"), inhalt) << groesse;
        EXPECT_EQ(Datei_Zeit("Quelle.old"), zeit) << groesse;
        EXPECT_EQ(Dateirechte("Quelle.old"), 0600) << "the folder's rule, which no source widens";
        EXPECT_EQ(Reste(), QStringList());
    }
}

// The system may copy a backup in several calls, or not at all inside itself (another file
// system, or one that cannot): the backup is whole all the same, with the source's time.
TEST_F(Dateien, ABackupCopiedShortOrThroughABufferIsWholeWithItsTime) {
    const struct {
        const char* Was;
        std::function<void()> Planen;
    } faelle[] = {
        {"a first copy of 1 byte", [] { Plattform::Kurz_Kopieren_Planen(1, 1); }},
        {"a first copy of 8191 bytes", [] { Plattform::Kurz_Kopieren_Planen(1, 8191); }},
        {"two file systems",
         [] { Plattform::Fehler_Planen(Plattform::TAufruf::Kopieren, 1, false, EXDEV); }},
        {"no copy inside the system",
         [] { Plattform::Fehler_Planen(Plattform::TAufruf::Kopieren, 1, false, EOPNOTSUPP); }},
    };
    QByteArray inhalt(20'000, Qt::Uninitialized);
    // Adding i / 256 makes neighbouring blocks differ: byte 0 is 0 and byte 256 is 1, where i * 7
    // alone would give 0 for both. A copy resumed at a place wrong by 256 bytes would therefore be
    // seen.
    for (int i = 0; i < inhalt.size(); ++i)
        inhalt[i] = static_cast<char>(i * 7 + i / 256);
    const QDateTime zeit(QDate(2023, 7, 1), QTime(8, 9, 10, 500), Qt::LocalTime);
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Datei_Schreiben("Quelle.dat", inhalt);
        Datei_Zeit_Setzen("Quelle.dat", zeit);
        Datei_Schreiben("Quelle.old", "an older copy");
        // The planned error numbers matter: EXDEV and EOPNOTSUPP say that this way of copying is
        // not available, and the bytes then go through a buffer.
        fall.Planen();
        Fehler_Code = 0;
        Datei_Kopieren("Quelle.dat", "Quelle.old");
        // A count of 1 shows that the copy inside the system was tried, so the planned disturbance
        // had its moment.
        EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(Plattform::TAufruf::Kopieren), 1);
        Plattform::Fehlerplan_Loeschen();
        EXPECT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Datei_Inhalt("Quelle.old"), inhalt);
        EXPECT_EQ(Datei_Zeit("Quelle.old"), zeit);
        EXPECT_EQ(Reste(), QStringList());
    }
}

// Another account that may write the folder swaps the new file's name for a link to a file of
// its own while the file is written (inotify tells it the name): nothing is renamed, the user
// file stays as it was, and the write says it failed.
bool Vertauscht = false;
// Called at the platform's calls, it acts at the first sync after Vertauscht was cleared. By then
// the new file is written but not yet renamed, since every commit syncs before its rename. The
// empty result lets the call itself go on undisturbed.
Plattform::TStoerung Beim_Synchronisieren_Vertauschen(Plattform::TAufruf art) {
    if (art != Plattform::TAufruf::Synchronisieren || Vertauscht)
        return {};
    // The new file's name is not known beforehand, so it is looked up; with none or several
    // candidates nothing is swapped.
    const QStringList neu = QDir().entryList({QStringLiteral("*.tmp")}, QDir::Files);
    if (neu.size() != 1)
        return {};
    const QByteArray name = neu.front().toUtf8();
    // True only when the file was removed and the link made in its place, so the test can tell a
    // real swap from a missed one.
    Vertauscht = ::unlink(name.constData()) == 0 && ::symlink("Beute", name.constData()) == 0;
    return {};
}

TEST_F(Dateien, ANewFileWhoseNameWasSwappedForALinkIsNeverRenamed) {
    const struct {
        const char* Was;
        void (*Schritt)();
        const char* Ziel;
    } faelle[] = {
        {"a text save", [] { Text_Speichern("Anna", "Neuer Text"); }, "Anna.dat"},
        {"a header write",
         [] {
             Kopf_Laden("Anna");
             Satz_Position = 0;
             Kopf_Speichern("Anna", 0);
         },
         "Anna.dat"},
        {"a backup", [] { Datei_Kopieren("Anna.dat", "Anna.old"); }, "Anna.old"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        // Each round starts from an empty folder. A swapped link left by the round before would be
        // a second *.tmp, and the hook acts only when there is exactly one. QDir::System is needed
        // to list links whose target is gone.
        for (const QString& eintrag : QDir().entryList(QDir::Files | QDir::Hidden | QDir::System))
            ASSERT_TRUE(QDir().remove(eintrag)) << eintrag.toStdString();
        Datei_Erstellen("Anna");
        Text_Speichern("Anna", "Alter Text");
        Datei_Kopieren("Anna.dat", "Anna.old");
        Datei_Schreiben("Beute", "the other account's");
        const QByteArray vorher = Datei_Inhalt(fall.Ziel);
        Vertauscht = false;
        // Set only after the preparation, whose own saves would otherwise trigger the swap.
        Plattform::Haken::Aufruf_Gestoert = &Beim_Synchronisieren_Vertauschen;
        Fehler_Code = 0;
        fall.Schritt();
        Plattform::Fehlerplan_Loeschen();
        ASSERT_TRUE(Vertauscht) << "the moment was never reached";
        // The code depends on the step: a failed backup gives 6, a failed write of the user file
        // Nicht_Gespeichert.
        EXPECT_NE(Fehler_Code, 0);
        EXPECT_FALSE(QFileInfo(QString::fromUtf8(fall.Ziel)).isSymLink());
        EXPECT_EQ(Datei_Inhalt(fall.Ziel), vorher);
        EXPECT_EQ(Datei_Inhalt("Beute"), "the other account's");
        EXPECT_EQ(Text_Laden("Anna", ""), "Alter Text");
    }
}

// The hold file beside a user file lives as long as the user: it goes with a rename and a
// removal, and nothing of the user stays.
TEST_F(Dateien, TheHoldFileGoesWithItsUser) {
    Benutzer_Mit_Text("Anna", "", "Text");
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Anna.dat.hold")));
    Datei_Umbenennen("Anna", "Anne");
    ASSERT_EQ(Fehler_Code, 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Anna.dat.hold")));
    // The new name is certain to have its hold file after a write, so the removal below has one to
    // take away.
    Text_Speichern("Anne", "Text");
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Anne.dat.hold")));
    Datei_Loeschen("Anne");
    ASSERT_EQ(Fehler_Code, 0);
    // The pattern covers both names with any ending, hidden entries included, so a leftover of the
    // rename would be found as well as one of the deletion.
    EXPECT_EQ(QDir().entryList({QStringLiteral("An*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

TEST_F(Dateien, EveryCommitSyncsTheNewFileAndTheFolder) {
    const struct {
        const char* Was;
        std::function<void()> Schreiben;
    } faelle[] = {
        {"create", [] { Datei_Erstellen("Anna"); }},
        {"create only new", [] { Datei_Neu_Erstellen("Bernd"); }},
        {"header write",
         [] {
             Kopf_Laden("Anna");
             Satz_Position = 0;
             Kopf_Speichern("Anna", 0);
         }},
        {"save", [] { Text_Speichern("Anna", Muster_Text(600)); }},
        {"record outside a rewrite",
         [] {
             Satz_Position = 2;
             Datensatz_Schreiben("Anna", "neu");
         }},
        {"password change",
         [] {
             // The new password goes into Kopf and the old one is passed along. The records
             // enciphered anew wait for the header write, so both reach the disk in a single
             // commit and never disagree about the password.
             Kopf.Kennwort = "neu";
             Datensaetze_Umschluesseln("Anna", "");
             Kopf_Speichern("Anna", 1);
         }},
        {"backup copy", [] { Datei_Kopieren("Anna.dat", "Anna.old"); }},
    };
    for (const auto& fall : faelle) {
        // Takes the counts of syncs and renames so far; the check after the step looks at what has
        // been added since.
        const TFestschreibung vorher;
        Fehler_Code = 0;
        fall.Schreiben();
        ASSERT_EQ(Fehler_Code, 0) << fall.Was;
        Festgeschrieben_Pruefen(vorher, 1, fall.Was);
    }
    // A rename commits the file under its new name, then syncs the folder once more for the
    // old name's removal; a deletion changes only the folder, and syncs it.
    for (const auto& [was, schritt, ordner] :
         std::vector<std::tuple<const char*, std::function<void()>, long>>{
             {"rename", [] { Datei_Umbenennen("Anna", "Anne"); }, 2},
             {"delete", [] { Datei_Loeschen("Anne"); }, 1}}) {
        const TFestschreibung vorher;
        schritt();
        ASSERT_EQ(Fehler_Code, 0) << was;
        const TFestschreibung jetzt;
        // For the deletion both differences are 0, as no file is written; for the rename the two
        // must rise together.
        EXPECT_EQ(jetzt.Datei_Synchronisiert - vorher.Datei_Synchronisiert,
                  jetzt.Umbenannt - vorher.Umbenannt)
            << was << ": every file renamed is synced first";
        EXPECT_EQ(jetzt.Ordner_Synchronisiert - vorher.Ordner_Synchronisiert, ordner) << was;
    }
}

TEST_F(Dateien, CopyOfMissingSourceGives6AndKeepsTheOldCopy) {
    Datei_Schreiben("Anna.old", "good copy");
    Fehler_Code = 0;
    // The source is missing, and the old backup must outlive the attempt: it may be the last good
    // state of the user.
    Datei_Kopieren("Anna.dat", "Anna.old");
    EXPECT_EQ(Fehler_Code, 6);
    EXPECT_EQ(Datei_Inhalt("Anna.old"), "good copy");
}

} // namespace

// What a header write puts in place, as the cursor and a rewrite in progress say; the header
// write after it, at 0, keeps what the file then has: a rewrite that was not put in place is
// gone, and another user's stays that user's.
TEST_F(Dateien, AHeaderWritePutsInPlaceWhatTheCursorAndTheRewriteSay) {
    // The two texts differ in letters and in record count, three against two, so neither can pass
    // for the other.
    const TKurztext alt = Muster_Text(600, 'a');
    const TKurztext neu = Muster_Text(300, 'N');
    struct TFall {
        const char* Was;
        std::function<void()> Vorher;
        int32_t Position; // set just before the header write; -2 leaves the rewrite's
        TKurztext Text;
        TKurztext Text_Bernd; // once Bernd's header is written
    };
    const TFall faelle[] = {
        {"the file's own records", [] {}, 0, alt, ""},
        {"the header alone", [] {}, 1, "", ""},
        {"the rewrite, the cursor past it", [&] { Folge::Saetze_Schreiben("Anna", neu); }, -2, neu,
         ""},
        {"the rewrite, the cursor set to 0", [&] { Folge::Saetze_Schreiben("Anna", neu); }, 0, neu,
         ""},
        {"the rewrite, the cursor set to 1", [&] { Folge::Saetze_Schreiben("Anna", neu); }, 1, "",
         ""},
        {"another user's rewrite", [&] { Folge::Saetze_Schreiben("Bernd", neu); }, 0, alt, neu},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        // Anna comes second, so that Kopf holds her header when the case's step and the header
        // write run.
        Benutzer_Mit_Text("Bernd", "", "");
        Benutzer_Mit_Text("Anna", "", alt);
        fall.Vorher();
        ASSERT_EQ(Fehler_Code, 0);
        // -2 stands only for "leave the cursor alone"; after the rewrite it is then past the
        // records written.
        if (fall.Position != -2)
            Satz_Position = fall.Position;
        Kopf_Speichern("Anna", 1);
        ASSERT_EQ(Fehler_Code, 0);
        // Rounded up as in the file: 600 characters give 1 + 854 / 255 = 4 records, 300 give 1 +
        // 554 / 255 = 3.
        const int32_t saetze = fall.Text.empty() ? 1 : 1 + (fall.Text.size() + 254) / 255;
        EXPECT_EQ(Kopf.Groesse, saetze);
        EXPECT_EQ(Satz_Position, saetze == 1 ? -1 : 1);
        EXPECT_EQ(Text_Laden("Anna", ""), fall.Text);
        // This second write shows that nothing still waits in memory for Anna: it takes the
        // records from the file as the first write left it.
        Satz_Position = 0;
        Kopf_Speichern("Anna", 1);
        EXPECT_EQ(Text_Laden("Anna", ""), fall.Text) << "the next header write";
        // In the last case Bernd's rewrite has waited through two header writes and the loads for
        // Anna, and is put in place only now. In the other cases his text stays empty.
        Satz_Position = 0;
        Kopf_Speichern("Bernd", 1);
        EXPECT_EQ(Text_Laden("Bernd", ""), fall.Text_Bernd);
    }
}
