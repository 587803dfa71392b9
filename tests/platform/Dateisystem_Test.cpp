/*
 * Exercises the platform file layer on real files: conversion of DOS time stamps, then creating,
 * opening, reading, writing, moving, listing and syncing by plain names in the current folder. The
 * file tests mostly go through a TDatei, which wraps one open file, and check the result by a
 * second route such as stat or the folder's content. Some cases change state that belongs to the
 * whole process, namely the time zone, the umask, the hook before an open and the planned faults,
 * so each of these has to be put back or replaced before later checks rely on it.
 */
#include "Dateisystem.h"
#include "Testordner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace Plattform;

class Dateisystem : public TTestordner {
protected:
    // The hook is global and outlives the test that set it. It is cleared even after a failed
    // ASSERT, so that no later test has its files swapped while opening them.
    void TearDown() override {
        Haken::Vor_Dem_Oeffnen = nullptr;
        TTestordner::TearDown();
    }
};

TEST(DOS_Zeit, ConvertsLocalTime) {
    const QDateTime zeit(QDate(2024, 3, 15), QTime(10, 20, 31), Qt::LocalTime);
    // The date sits in the upper 16 bits, the time in the lower: (2024-1980)*512 + 3*32 + 15 =
    // 22639 and 10*2048 + 20*32 + 15 = 21135, and 22639*65536 + 21135 = 1483690639.
    EXPECT_EQ(DOS_Zeit_Aus(zeit), 1483690639);
    // Seconds are stored halved, so 31 becomes 15 and comes back as 30, one second early.
    EXPECT_EQ(DOS_Zeit_Nach(1483690639), zeit.addSecs(-1));
    // The same moment given in a zone that is never the local one: 5:30 hours ahead of it.
    const QDateTime anderswo = zeit.toOffsetFromUtc(zeit.offsetFromUtc() + 5 * 3600 + 1800);
    // Without a different wall clock the next check would pass even if the conversion ignored the
    // zone.
    ASSERT_NE(anderswo.time(), zeit.time());
    EXPECT_EQ(DOS_Zeit_Aus(anderswo), 1483690639) << "the same moment in another zone";
    EXPECT_EQ(DOS_Zeit_Aus(zeit.toUTC()), 1483690639);
    // A year outside the accepted range gives 0 instead of wrapping. The format counts years from
    // 1980, so 1979 would be negative; 2100 is refused too, although seven bits could count
    // further.
    EXPECT_EQ(DOS_Zeit_Aus(QDateTime(QDate(1979, 12, 31), QTime(23, 59), Qt::LocalTime)), 0);
    EXPECT_EQ(DOS_Zeit_Aus(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::LocalTime)), 0);
    // From 2044 on the year field is 64 or more and sets the top bit, so valid stamps are
    // negative. A test such as "greater than 0" must not be used to tell a stamp from none.
    EXPECT_LT(DOS_Zeit_Aus(QDateTime(QDate(2044, 1, 1), QTime(0, 0), Qt::LocalTime)), 0);
    // 0 is the one stamp without a real date that has to survive the round trip; 1 has the same
    // empty date but is plainly invalid.
    EXPECT_EQ(DOS_Zeit_Aus(DOS_Zeit_Nach(0)), 0);
    EXPECT_FALSE(DOS_Zeit_Nach(1).isValid()) << "month 0 names no date";
}

// The local time of Qt and of the C library in a zone that is not UTC, for one test.
class TZeitzone {
public:
    // The old value is read in the initialisers, before the body overwrites it. Qt and the C
    // library share the TZ variable, and tzset makes the C library take up the new value.
    explicit TZeitzone(const char* zone)
        : Vorher(qgetenv("TZ")), Gesetzt(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TZeitzone() {
        if (Gesetzt)
            qputenv("TZ", Vorher);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray Vorher;
    // Tells an unset TZ from an empty one, which qgetenv returns alike; the destructor must unset
    // the first and restore the second.
    bool Gesetzt;
};

// Also on a machine that runs in UTC: the DOS time is the wall clock of the local zone, in
// winter and under daylight saving.
TEST(DOS_Zeit, IsTheLocalWallClockNotUtc) {
    // Needs a name: an unnamed object would be destroyed at the end of this statement and the old
    // zone would be back before the first check.
    const TZeitzone berlin("Europe/Berlin");
    ASSERT_EQ(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), 7200)
        << "no zone data for Europe/Berlin";
    // Berlin is one hour ahead of UTC in March before the change and two in July, so 9:20:31
    // becomes 10:20:31 and 8:00 becomes 10:00.
    const struct {
        QDateTime Utc;
        int32_t Dos;
    } faelle[] = {
        {QDateTime(QDate(2024, 3, 15), QTime(9, 20, 31), Qt::UTC), 1483690639}, // 10:20:30
        {QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC), 1491161088},       // 10:00:00
    };
    for (const auto& fall : faelle) {
        EXPECT_EQ(DOS_Zeit_Aus(fall.Utc), fall.Dos) << fall.Utc.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DOS_Zeit_Aus(fall.Utc.toLocalTime()), fall.Dos);
        // The odd second is lost on the way: 9:20:31 UTC comes back as 9:20:30, while 8:00:00
        // comes back unchanged.
        EXPECT_EQ(DOS_Zeit_Nach(fall.Dos).toUTC(),
                  fall.Utc.addSecs(-(fall.Utc.time().second() % 2)))
            << fall.Dos;
        const auto punkt = DOS_Zeitpunkt(fall.Dos);
        ASSERT_TRUE(punkt);
        EXPECT_EQ(punkt->tv_sec, fall.Utc.toSecsSinceEpoch() - fall.Utc.time().second() % 2);
    }
    // A stamp names its moment again around both changes of the clock, the hour that comes
    // twice included: the check compares the file's time with the stamp so.
    for (const QDateTime& anfang : {QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::UTC),
                                    QDateTime(QDate(2024, 10, 27), QTime(0, 0), Qt::UTC)}) {
        // Both changes happen at 1:00 UTC, inside these three hours. In October 0:15 and 1:15 UTC
        // are both 2:15 in Berlin and share one stamp, so the loop compares stamps and not the
        // original moments.
        for (int minuten = 0; minuten <= 180; minuten += 15) {
            const QDateTime zeit = anfang.addSecs(minuten * 60);
            const int32_t dos = DOS_Zeit_Aus(zeit);
            const auto punkt = DOS_Zeitpunkt(dos);
            ASSERT_TRUE(punkt);
            EXPECT_EQ(DOS_Zeit_Aus(*punkt), dos) << zeit.toString(Qt::ISODate).toStdString();
            // The two conversions may choose different passes through the doubled hour. Only
            // minutes and seconds are compared, since the choice shifts the moment by a whole
            // hour.
            EXPECT_EQ(Zeitpunkt(DOS_Zeit_Nach(dos))->tv_sec % 3600, punkt->tv_sec % 3600);
        }
    }
}

TEST_F(Dateisystem, StampedTimeReadsBack) {
    TDatei datei;
    ASSERT_TRUE(datei.Neu_Anlegen("a.dat.", std::nullopt));
    // Besides an ordinary stamp, this covers 0 and a negative one: 0x8021 holds year field 64,
    // month 1 and day 1.
    for (const int32_t dos : {1483690639, 0, static_cast<int32_t>(0x80210000) /* 2044 */}) {
        ASSERT_TRUE(datei.Zeit_Setzen(DOS_Zeit_Nach(dos)));
        EXPECT_EQ(DOS_Zeit_Aus(datei.Zeit_Lesen()), dos);
    }
}

TEST_F(Dateisystem, WholeFileWrittenAndReadOnOneDescriptor) {
    TDatei neu;
    ASSERT_TRUE(neu.Neu_Anlegen("a.dat.", std::nullopt));
    const std::string name = neu.Name();
    // 770 bytes make three full records of 256 and a rest of two. The leading zero byte shows that
    // lengths are used and nothing stops at a terminator.
    std::string inhalt(3 * 256 + 2, 'x');
    inhalt[0] = '\0';
    ASSERT_TRUE(neu.Alles_Schreiben(inhalt));
    ASSERT_TRUE(neu.Schliessen());

    TDatei datei;
    ASSERT_TRUE(datei.Oeffnen(name));
    EXPECT_EQ(datei.Stand().Groesse, 3 * 256 + 2);
    std::string gelesen;
    ASSERT_TRUE(datei.Alles_Lesen(gelesen));
    EXPECT_EQ(gelesen, inhalt);
    char satz[256];
    // Bytes 512 to 767 are the last full record; from 768 only two bytes remain, and a short read
    // counts as failure.
    EXPECT_TRUE(datei.Lesen_Ab(2 * 256, satz, 256));
    EXPECT_FALSE(datei.Lesen_Ab(3 * 256, satz, 256)) << "a partial record is no record";
    EXPECT_TRUE(datei.Schliessen());
    EXPECT_FALSE(datei.Oeffnen("missing.dat"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("missing.dat"))) << "opening never creates";
}

TEST_F(Dateisystem, NewFilesHaveUniqueNamesAndAreNeverTakenOver) {
    Datei_Schreiben("a.dat.fremd.tmp", "someone else's");
    TDatei eins;
    TDatei zwei;
    ASSERT_TRUE(eins.Neu_Anlegen("a.dat.", std::nullopt));
    ASSERT_TRUE(zwei.Neu_Anlegen("a.dat.", std::nullopt));
    EXPECT_NE(eins.Name(), zwei.Name());
    // The name is the given prefix, six random characters and ".tmp". Both files exist at once
    // here, so the second creation had to find a free name.
    for (const std::string& name : {eins.Name(), zwei.Name()}) {
        EXPECT_TRUE(QString::fromStdString(name).contains(
            QRegularExpression(QStringLiteral("^a\\.dat\\.[A-Za-z0-9]{6}\\.tmp$"))))
            << name;
        EXPECT_TRUE(Datei_Existiert(name));
    }
    EXPECT_EQ(Datei_Inhalt("a.dat.fremd.tmp"), "someone else's");
}

TEST_F(Dateisystem, NewFilesTakeTheFolderRuleNarrowedByTheReplacedFileWhateverTheUmask) {
    // Wie holds the mode of the file to be replaced, or nothing for a new one. The expected mode
    // is the folder's read and write bits, cut down by Wie, with the owner's read and write kept:
    // 0770 gives 0660, and 0640 narrows that to 0640; 0700 with 0400 still gives 0600.
    struct TFall {
        const char* Was;
        mode_t Ordner;
        mode_t Umask;
        std::optional<mode_t> Wie;
        unsigned Erwartet;
    };
    const TFall faelle[] = {
        {"private folder", 0700, 022, std::nullopt, 0600},
        {"folder shared by its group", 0770, 022, std::nullopt, 0660},
        {"umask without the owner's write bit", 0700, 0222, std::nullopt, 0600},
        {"a replaced file's rights narrow the rule", 0770, 077, 0640, 0640},
        {"a replaced file's rights never widen it", 0700, 077, 0666, 0600},
        {"a replaced file's rights never take the owner's", 0700, 077, 0400, 0600},
    };
    for (const TFall& fall : faelle) {
        ASSERT_EQ(::chmod(".", fall.Ordner), 0);
        // The umask applies to the whole process, so it is restored before the first ASSERT after
        // the creation, which could leave the test early.
        const mode_t vorher = ::umask(fall.Umask);
        std::optional<TDatei_Stand> wie;
        // Only the mode and the group matter in this stand; size and time are placeholders.
        if (fall.Wie)
            wie = TDatei_Stand{0, {}, *fall.Wie, ::getegid()};
        TDatei datei;
        const bool angelegt = datei.Neu_Anlegen("r.dat.", wie);
        ::umask(vorher);
        ASSERT_TRUE(angelegt) << fall.Was;
        EXPECT_TRUE(datei.Alles_Schreiben("x")) << fall.Was;
        EXPECT_EQ(Dateirechte(datei.Name()), fall.Erwartet) << fall.Was;
        struct stat info {};
        struct stat ordner {};
        ASSERT_EQ(::stat(datei.Name().c_str(), &info), 0);
        ASSERT_EQ(::stat(".", &ordner), 0);
        // The folder's group is required only where the folder lets its group write; in a private
        // folder the group has no rights to the file.
        if (fall.Ordner & S_IWGRP) {
            EXPECT_EQ(info.st_gid, ordner.st_gid) << fall.Was;
        }
        ASSERT_TRUE(datei.Schliessen());
        ASSERT_TRUE(Datei_Entfernen(datei.Name()));
    }
    ASSERT_EQ(::chmod(".", 0700), 0);
}

TEST_F(Dateisystem, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    Datei_Schreiben("ziel.txt", "target");
    ASSERT_EQ(::mkfifo("fifo.dat", 0600), 0);
    ASSERT_EQ(::symlink("ziel.txt", "link.dat"), 0);
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("ordner.dat")));
    std::vector<std::string> namen = {"fifo.dat", "link.dat", "ordner.dat"};
    // Making a device node usually needs special privileges. A refusal is recorded as a failure,
    // but the other kinds are still tested.
    if (::mknod("geraet.dat", S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
        namen.push_back("geraet.dat");
    } else {
        ADD_FAILURE() << "cannot make a device node here: " << std::strerror(errno);
    }
    for (const std::string& name : namen) {
        // A plain open of a FIFO for reading waits for a writer, which never comes here; the time
        // limit covers all the calls for one name.
        QElapsedTimer uhr;
        uhr.start();
        TDatei datei;
        EXPECT_FALSE(datei.Oeffnen(name)) << name;
        EXPECT_FALSE(datei.Oeffnen_Lesen(name)) << name;
        EXPECT_FALSE(Datei_Existiert(name)) << name;
        // Something is at the name, so it is not free, yet it is no file to open or replace.
        // Callers need both questions to tell these cases apart.
        EXPECT_TRUE(Eintrag_Existiert(name)) << name;
        EXPECT_FALSE(Datei_Ersetzbar(name)) << name;
        EXPECT_FALSE(Datei_Stand_Lesen(name)) << name;
        EXPECT_LT(uhr.elapsed(), 500) << name;
    }
    EXPECT_EQ(Datei_Inhalt("ziel.txt"), "target");
}

// Another program may put a link at the name between the look at it and its open: the open
// follows no link, whichever way it opens, and nothing of the link's target is read or written.
TEST_F(Dateisystem, AFileSwappedForALinkBetweenTheLookAndTheOpenIsNeverFollowed) {
    Datei_Schreiben("ziel.dat", "fremd");
    // Static, so that the lambda can count without capturing anything; it therefore has to be
    // reset for each case.
    static int Getauscht;
    Haken::Vor_Dem_Oeffnen = [](const char* pfad) {
        ++Getauscht;
        EXPECT_EQ(::unlink(pfad), 0);
        EXPECT_EQ(::symlink("ziel.dat", pfad), 0);
    };
    using TZugriff = TDatei::TZugriff;
    const struct {
        const char* Was;
        std::function<bool(TDatei&)> Oeffnen;
    } faelle[] = {
        {"for writing", [](TDatei& d) { return d.Oeffnen("a.dat"); }},
        {"for reading", [](TDatei& d) { return d.Oeffnen_Lesen("a.dat"); }},
        {"a lock's, for reading",
         [](TDatei& d) { return d.Oeffnen_Wenn_Da("a.dat", TZugriff::Lesen); }},
        {"a lock's, for writing or else reading",
         [](TDatei& d) { return d.Oeffnen_Wenn_Da("a.dat", TZugriff::Schreiben_Sonst_Lesen); }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        ::unlink("a.dat");
        // The previous case left a link at this name. It is unlinked first, because writing
        // through it would change the very target that the last check compares.
        Datei_Schreiben("a.dat", "eigen");
        Getauscht = 0;
        TDatei datei;
        EXPECT_FALSE(fall.Oeffnen(datei));
        // ELOOP is the answer of an open that refuses to follow a link. errno is read right after
        // the call, before anything else can change it.
        EXPECT_EQ(errno, ELOOP);
        EXPECT_EQ(Getauscht, 1) << "swapped between the look and the open";
        EXPECT_FALSE(datei.Ist_Offen());
        EXPECT_FALSE(datei.Alles_Schreiben("eingeschleust"));
    }
    EXPECT_EQ(Datei_Inhalt("ziel.dat"), "fremd");
}

// For a name that other programs change at any moment (a lock's), what is gone or no regular
// file is an answer; a file this program may not write is opened for reading.
TEST_F(Dateisystem, ANameOthersChangeIsOpenedIfThereAndRegular) {
    Datei_Schreiben("ziel.dat", "x");
    Datei_Schreiben("nur_lesen.dat", "x");
    Schreibschutz_Setzen("nur_lesen.dat");
    ASSERT_EQ(::symlink("ziel.dat", "link.dat"), 0);
    ASSERT_EQ(::mkfifo("fifo.dat", 0600), 0);
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("ordner.dat")));
    using TZugriff = TDatei::TZugriff;
    // ELOOP stands for everything that is there but not regular, FIFO and folder included.
    // Schreibbar follows the way the file was opened: ziel.dat opened with Lesen is not writable,
    // though its rights would allow it.
    const struct {
        const char* Name;
        TZugriff Zugriff;
        int Fehler; // 0: opened
        bool Schreibbar;
    } faelle[] = {
        {"fehlt.dat", TZugriff::Schreiben_Sonst_Lesen, ENOENT, false},
        {"link.dat", TZugriff::Lesen, ELOOP, false},
        {"fifo.dat", TZugriff::Schreiben_Sonst_Lesen, ELOOP, false},
        {"ordner.dat", TZugriff::Lesen, ELOOP, false},
        {"ziel.dat", TZugriff::Schreiben_Sonst_Lesen, 0, true},
        {"ziel.dat", TZugriff::Lesen, 0, false},
        {"nur_lesen.dat", TZugriff::Schreiben_Sonst_Lesen, 0, false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        QElapsedTimer uhr;
        uhr.start();
        TDatei datei;
        // Two cases in a row may expect the same code, so a value left over from the one before
        // must not count.
        errno = 0;
        EXPECT_EQ(datei.Oeffnen_Wenn_Da(fall.Name, fall.Zugriff), fall.Fehler == 0);
        if (fall.Fehler != 0) {
            EXPECT_EQ(errno, fall.Fehler);
        }
        EXPECT_EQ(datei.Schreibbar(), fall.Schreibbar);
        EXPECT_LT(uhr.elapsed(), 500) << "nothing blocks";
    }
    EXPECT_EQ(Datei_Inhalt("ziel.dat"), "x");
}

// A bounded start of a file: the whole of a shorter one, the start of a longer one, which a read of
// the whole refuses; and a file cut to a length.
TEST_F(Dateisystem, TheStartOfAFileIsReadToItsBoundAndAFileIsCut) {
    TDatei datei;
    ASSERT_TRUE(datei.Neu_Anlegen("a.dat.", std::nullopt));
    const std::string inhalt = "0123456789";
    ASSERT_TRUE(datei.Alles_Schreiben(inhalt));
    // Old content shows that the buffer is replaced and not appended to, even with a bound of 0,
    // which must leave it empty.
    std::string gelesen = "alt";
    // The bounds lie around the length of 10: at 9 the whole read refuses, at 10 it just fits, and
    // the bounded start succeeds at each of them.
    for (const qint64 grenze : {0, 4, 9, 10, 11, 1000}) {
        SCOPED_TRACE(grenze);
        EXPECT_TRUE(datei.Anfang_Lesen(gelesen, grenze));
        EXPECT_EQ(gelesen, inhalt.substr(0, static_cast<size_t>(grenze)));
        EXPECT_EQ(datei.Alles_Lesen(gelesen, grenze), grenze >= 10);
    }
    ASSERT_TRUE(datei.Alles_Schreiben("abc"));
    ASSERT_TRUE(datei.Kuerzen(3));
    EXPECT_EQ(Datei_Inhalt(datei.Name()), "abc");
}

TEST_F(Dateisystem, NamesThatLeaveTheFolderAreRefused) {
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("sub")));
    // This file really exists, so only the check of the name can make the calls below refuse it.
    Datei_Schreiben("sub/x.dat", "x");
    // The length of 6 is given because the string would otherwise end at the zero byte. A system
    // call would also stop there and act on "x".
    for (const std::string& name : std::vector<std::string>{"sub/x.dat", "../x.dat", ".", "..",
                                                            std::string("x\0.dat", 6), ""}) {
        TDatei datei;
        // Here the argument is only a prefix: ".", ".." and "" become ordinary names once the
        // random part follows, while a slash or a zero byte stays wrong.
        EXPECT_EQ(datei.Neu_Anlegen(name, std::nullopt),
                  name == "." || name == ".." || name.empty())
            << "a new name is made inside the folder: " << name;
        datei.Schliessen();
        EXPECT_FALSE(datei.Oeffnen(name)) << name;
        EXPECT_FALSE(Datei_Existiert(name)) << name;
        EXPECT_FALSE(Datei_Entfernen(name)) << name;
        EXPECT_FALSE(Datei_Verschieben(name, "y.dat")) << name;
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("sub/x.dat")));
}

TEST_F(Dateisystem, MoveRefusesAnExistingDestinationReplaceDoesNot) {
    Datei_Schreiben("a.dat", "a");
    Datei_Schreiben("b.dat", "b");
    EXPECT_FALSE(Datei_Verschieben("a.dat", "b.dat"));
    EXPECT_EQ(Datei_Inhalt("b.dat"), "b");
    EXPECT_TRUE(Datei_Ersetzen("a.dat", "b.dat"));
    EXPECT_EQ(Datei_Inhalt("b.dat"), "a");
    EXPECT_FALSE(Datei_Existiert("a.dat"));
    EXPECT_TRUE(Datei_Verschieben("b.dat", "c.dat"));
    EXPECT_TRUE(Datei_Existiert("c.dat"));
    Datei_Schreiben("d.dat", "d");
    // With true as third argument replacing turns into a move that refuses an occupied name, so
    // c.dat keeps the "a" that came to it through b.dat.
    EXPECT_FALSE(Datei_Ersetzen("d.dat", "c.dat", true)) << "only where nothing is";
    EXPECT_EQ(Datei_Inhalt("c.dat"), "a");
    EXPECT_TRUE(Datei_Ersetzen("d.dat", "e.dat", true));
    EXPECT_EQ(Datei_Inhalt("e.dat"), "d");
}

TEST_F(Dateisystem, ListingKeepsNamesThat1252CanHold) {
    Datei_Schreiben("Anna.dat", "");
    Datei_Schreiben("M\xfcller.dat", "");
    Datei_Schreiben(".versteckt.dat", "");
    Datei_Schreiben("Anna.dat.tmp", "");
    Datei_Schreiben("Anna.old", "");
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Ordner.dat")));
    QFile kyrillisch(QStringLiteral("Жук.dat"));
    ASSERT_TRUE(kyrillisch.open(QIODevice::WriteOnly));
    // The byte 0xff occurs nowhere in UTF-8, so the file is made by the raw system call.
    const int roh = ::open("Kaputt\xff.dat", O_CREAT | O_WRONLY, 0600); // not UTF-8
    ASSERT_GE(roh, 0);
    ::close(roh);

    auto namen = Eintraege_Auflisten(".dat");
    // A folder is listed in no fixed order. Hidden entries and folders count, the suffix must
    // stand at the end, and names that cannot be given in 1252 are left out.
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{".versteckt.dat", "Anna.dat", "M\xfcller.dat",
                                               "Ordner.dat"}));
}

TEST_F(Dateisystem, CaseInsensitiveSearchInByteOrder) {
    Datei_Schreiben("anna.dat", "");
    Datei_Schreiben("ANNA.dat", "");
    Datei_Schreiben("Anne.dat", "");
    // Capitals have lower byte values, so ANNA comes before anna whatever order the folder gives.
    // The spelling asked for need not exist itself.
    EXPECT_EQ(Eintraege_Suchen_Ohne_Gross_Klein("Anna.dat"),
              (std::vector<std::string>{"ANNA.dat", "anna.dat"}));
    EXPECT_TRUE(Eintraege_Suchen_Ohne_Gross_Klein("Bernd.dat").empty());
}

TEST_F(Dateisystem, PlannedFaultHitsTheNthCallOnly) {
    TDatei datei;
    ASSERT_TRUE(datei.Neu_Anlegen("a.dat.", std::nullopt));
    // The count starts with the plan: the first write passes, the second fails once, the third
    // passes again, and the failed call is counted too.
    Fehler_Planen(TAufruf::Schreiben, 2);
    EXPECT_TRUE(datei.Alles_Schreiben("1"));
    EXPECT_FALSE(datei.Alles_Schreiben("2"));
    EXPECT_TRUE(datei.Alles_Schreiben("3"));
    EXPECT_EQ(Aufrufe_Gezaehlt(TAufruf::Schreiben), 3);
    // With true the fault stays: the call planned and those after it fail until another plan or a
    // clearing ends it.
    Fehler_Planen(TAufruf::Synchronisieren, 1, true);
    EXPECT_FALSE(datei.Synchronisieren());
    EXPECT_FALSE(datei.Synchronisieren());
    EXPECT_TRUE(Ordner_Synchronisieren()) << "the folder's sync is counted apart";
    // A new plan replaces the old one and sets the counts back. The file's sync works again, and
    // both counts below are 1 because the earlier calls no longer count.
    Fehler_Planen(TAufruf::Ordner_Synchronisieren, 1);
    EXPECT_FALSE(Ordner_Synchronisieren());
    EXPECT_TRUE(datei.Synchronisieren());
    EXPECT_EQ(Aufrufe_Gezaehlt(TAufruf::Ordner_Synchronisieren), 1);
    EXPECT_EQ(Aufrufe_Gezaehlt(TAufruf::Synchronisieren), 1);
    Fehlerplan_Loeschen();
    EXPECT_TRUE(datei.Synchronisieren());
    const std::string name = datei.Name();
    EXPECT_TRUE(datei.Schliessen());
    // The writes of "1" and "3" both succeeded, yet only "3" is there: each call writes from the
    // start of the file and does not append.
    EXPECT_EQ(Datei_Inhalt(name), "3");
}

} // namespace
