// Saves on a file system that shares blocks (XFS with reflink, made on a loop device for each
// test) clone the file this program last wrote and write only the blocks that differ: the file
// is byte for byte what a whole write makes, the clone is really made, a kill at any call leaves
// the old or the new file whole, and the extents stay bounded. On the test folder's own file
// system (ext4) the same saves write whole.

#include "DateiStrg_Unit.h"
#include "Ersetzen.h"
#include "Klonen.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Plattform::TAufruf;

// An XFS with shared blocks in a file of `ordner`, on a loop device, mounted at ordner/xfs; gone
// again when this ends, however the test ended.
class TXfs_Platte {
public:
    explicit TXfs_Platte(const std::string& ordner)
        : Abbild(ordner + "/xfs.img"), Punkt(ordner + "/xfs") {
        Fehler = Anlegen();
    }
    ~TXfs_Platte() {
        if (Eingehaengt && ::umount2(Punkt.c_str(), 0) != 0)
            ::umount2(Punkt.c_str(), MNT_DETACH);
        if (!Geraet.empty())
            Befehl("losetup -d " + Geraet + " 2>&1");
    }
    TXfs_Platte(const TXfs_Platte&) = delete;
    TXfs_Platte& operator=(const TXfs_Platte&) = delete;

    const std::string Abbild;
    const std::string Punkt;
    std::string Fehler; // why it could not be made; empty once mounted

private:
    // What the command printed, or none when it failed.
    static std::optional<std::string> Befehl(const std::string& befehl) {
        FILE* aus = ::popen(befehl.c_str(), "r");
        if (!aus)
            return std::nullopt;
        std::string text;
        std::array<char, 256> puffer{};
        while (std::fgets(puffer.data(), puffer.size(), aus))
            text += puffer.data();
        if (::pclose(aus) != 0)
            return std::nullopt;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }
    std::string Anlegen() {
        QFile abbild(QString::fromStdString(Abbild));
        if (!abbild.open(QIODevice::WriteOnly) || !abbild.resize(512LL * 1024 * 1024))
            return "no image file " + Abbild;
        abbild.close();
        if (!Befehl("mkfs.xfs -q -m reflink=1 " + Abbild + " 2>&1"))
            return "mkfs.xfs failed (is xfsprogs installed?)";
        const auto geraet = Befehl("losetup -f --show " + Abbild + " 2>/dev/null");
        if (!geraet || geraet->empty())
            return "losetup found no free loop device";
        Geraet = *geraet;
        if (!QDir().mkpath(QString::fromStdString(Punkt)))
            return "no mount point " + Punkt;
        if (::mount(Geraet.c_str(), Punkt.c_str(), "xfs", 0, nullptr) != 0)
            return "mounting " + Geraet + " failed: " + std::strerror(errno);
        Eingehaengt = true;
        return {};
    }
    std::string Geraet;
    bool Eingehaengt = false;
};

bool Im_CI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The bytes this process has handed to write calls of any kind so far.
long long Geschriebene_Bytes() {
    std::ifstream io("/proc/self/io");
    std::string feld;
    long long wert = -1;
    while (io >> feld >> wert)
        if (feld == "wchar:")
            return wert;
    ADD_FAILURE() << "/proc/self/io has no wchar";
    return -1;
}

// The extents of a file: how many, and how many of their bytes it shares with another file.
struct TAbschnitte {
    long Anzahl = -1;
    long long Geteilt = 0;
};
TAbschnitte Abschnitte_Von(const char* name) {
    constexpr unsigned Platz = 512;
    std::vector<char> speicher(sizeof(fiemap) + Platz * sizeof(fiemap_extent));
    auto* karte = reinterpret_cast<fiemap*>(speicher.data());
    karte->fm_length = FIEMAP_MAX_OFFSET;
    karte->fm_extent_count = Platz;
    TAbschnitte ergebnis;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::ioctl(fd, FS_IOC_FIEMAP, karte) == 0) {
        ergebnis.Anzahl = static_cast<long>(karte->fm_mapped_extents);
        for (unsigned i = 0; i < karte->fm_mapped_extents && i < Platz; ++i)
            if (karte->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
                ergebnis.Geteilt += static_cast<long long>(karte->fm_extents[i].fe_length);
    }
    if (fd >= 0)
        ::close(fd);
    return ergebnis;
}

// The bytes a whole write of the text makes, with Kopf as the header write left it (its record
// count and stamp): the records enciphered with the password, the header in front.
std::string Ganze_Datei(const TKurztext& name, const TKurztext& text) {
    std::string inhalt(static_cast<size_t>(1 + Dateiformat::Saetze_Fuer(text.size())) *
                           Plattform::Satz_Groesse,
                       '\0');
    const std::string_view teil = text;
    Dateiformat::Saetze_Legen(inhalt.data(), std::span<const std::string_view>(&teil, 1),
                              Dateiformat::Daten_Strom_Legen(Kopf.Kennwort));
    Dateiformat::Satz_Legen(inhalt, 0, Dateiformat::Satz_Aus(Kopf_Kodieren(name, Kopf, 1)));
    return inhalt;
}

// Two files' bytes, equal or where they first differ; never the bytes themselves, which may be
// megabytes.
::testing::AssertionResult Gleiche_Bytes(const std::string& ist, const std::string& soll) {
    if (ist == soll)
        return ::testing::AssertionSuccess();
    const auto stelle = std::mismatch(ist.begin(), ist.end(), soll.begin(), soll.end());
    return ::testing::AssertionFailure()
           << "the file has " << ist.size() << " bytes, a whole write " << soll.size()
           << "; the first to differ is byte " << (stelle.first - ist.begin()) << " (record "
           << (stelle.first - ist.begin()) / Plattform::Satz_Groesse << ")";
}

std::string Bytes_Von(const char* name) {
    QFile datei(QString::fromLatin1(name));
    if (!datei.open(QIODevice::ReadOnly))
        return "<" + std::string(name) + " cannot be read>";
    return datei.readAll().toStdString();
}

TKurztext Zufallstext(std::mt19937& zufall, size_t laenge) {
    TKurztext text(laenge, ' ');
    for (char& zeichen : text)
        zeichen = static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(zufall));
    return text;
}

size_t Stelle(std::mt19937& zufall, const TKurztext& text) {
    return std::uniform_int_distribution<size_t>(0, text.size())(zufall);
}

// The test folder, or an XFS mounted in it as the data folder (Xfs_Nehmen).
class Klon : public TTestordner {
protected:
    void SetUp() override {
        TTestordner::SetUp();
        Testordner = QDir::currentPath();
        Plattform::Klonbarkeit_Vergessen();
        // One stamp for every save, so that a file saved twice with one text has the same bytes.
        Plattform::Uhr_Festsetzen(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::LocalTime));
    }
    void TearDown() override {
        // Out of the mount before it goes.
        QDir::setCurrent(Testordner);
        Platte.reset();
        Plattform::Klonbarkeit_Vergessen();
        TTestordner::TearDown();
    }
    // Where the XFS cannot be made, the test fails under CI (which runs as root on a machine
    // with xfsprogs) and is skipped elsewhere.
    void Xfs_Nehmen() {
        std::string warum;
        if (!Als_Root()) {
            warum = "mounting an XFS on a loop device needs root";
        } else {
            Platte.emplace(Testordner.toStdString());
            warum = Platte->Fehler;
        }
        if (!warum.empty() && Im_CI())
            FAIL() << warum;
        if (!warum.empty())
            GTEST_SKIP() << warum;
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(Platte->Punkt)));
    }
    // Anna's file with the password "pw" and the text.
    static void Anna_Mit(const TKurztext& text) {
        Datei_Erstellen("Anna");
        Kopf.Kennwort = "pw";
        Text_Speichern("Anna", text);
        ASSERT_EQ(Fehler_Code, 0);
    }

    QString Testordner;
    std::optional<TXfs_Platte> Platte;
};

class Klon_Hier_Und_Auf_Xfs : public Klon, public ::testing::WithParamInterface<bool> {};

// Edits of every kind at random places, and between saves a password change or a header write
// of the settings alone: after each save the file is byte for byte the whole write of its text.
// On XFS many saves write a small part of the file (a clone), on ext4 none does, and no call to
// clone is made there more than once a run.
TEST_P(Klon_Hier_Und_Auf_Xfs, EverySaveLeavesTheBytesOfAWholeWrite) {
    const bool xfs = GetParam();
    if (xfs)
        Xfs_Nehmen();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::mt19937 zufall(20240315);
    TKurztext text = Zufallstext(zufall, 400'000);
    Anna_Mit(text);
    const TKurztext kennwoerter[] = {"pw", "anders", "", "pw"};
    size_t kennwort = 0;
    const std::function<void()> schritte[] = {
        [&] { text += Zufallstext(zufall, 1 + zufall() % 40); }, // typing at the end
        [&] { text.insert(Stelle(zufall, text), Zufallstext(zufall, 1 + zufall() % 5)); },
        [&] { text.insert(text.size() - text.size() / 5, "\r\n"); },             // Enter late on
        [&] { text[std::min(Stelle(zufall, text), text.size() - 1)] ^= 0x20; },  // overtyping
        [&] { text.erase(Stelle(zufall, text), 1 + zufall() % 3'000); },         // deleting
        [&] { text.insert(Stelle(zufall, text), Zufallstext(zufall, 20'000)); }, // pasting
        [&] { text.resize(text.size() - std::min<size_t>(text.size(), 700)); },  // cut at the end
    };
    int saves = 0, klone = 0;
    const long schreiben_vorher = Plattform::Aufrufe_Gezaehlt(TAufruf::Schreiben);
    for (int runde = 0; runde < 80; ++runde) {
        const long long vorher = Geschriebene_Bytes();
        std::string was;
        if (runde % 17 == 16) {
            was = "password change";
            const TKurztext alt = Kopf.Kennwort;
            Kopf.Kennwort = kennwoerter[++kennwort % std::size(kennwoerter)];
            Datensaetze_Umschluesseln("Anna", alt);
            ASSERT_EQ(Fehler_Code, 0);
            Kopf_Speichern("Anna", 1);
        } else if (runde % 11 == 10) {
            was = "settings alone";
            Kopf.AutoSave = Kopf.AutoSave == 1 ? 0 : 1;
            Satz_Position = 0;
            Kopf_Speichern("Anna", 1);
        } else {
            const size_t schritt = zufall() % std::size(schritte);
            was = "edit " + std::to_string(schritt);
            schritte[schritt]();
            Text_Speichern("Anna", text);
        }
        SCOPED_TRACE("round " + std::to_string(runde) + ": " + was);
        ASSERT_EQ(Fehler_Code, 0);
        const std::string erwartet = Ganze_Datei("Anna", text);
        ASSERT_TRUE(Gleiche_Bytes(Bytes_Von("Anna.dat"), erwartet));
        ++saves;
        if (Geschriebene_Bytes() - vorher < static_cast<long long>(erwartet.size()) / 2)
            ++klone;
    }
    const TKurztext kennwort_jetzt = Kopf.Kennwort; // the load reads Kopf anew
    EXPECT_TRUE(Text_Laden("Anna", kennwort_jetzt) == text) << "the text loaded is another";
    EXPECT_EQ(Reste(), QStringList());
    if (xfs) {
        EXPECT_GE(klone, saves / 3) << "few saves were clones";
    } else {
        EXPECT_EQ(klone, 0) << "a save wrote less than the whole file";
        // One write each; a clone asked of this file system once a run at most.
        EXPECT_LE(Plattform::Aufrufe_Gezaehlt(TAufruf::Schreiben) - schreiben_vorher, saves + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(, Klon_Hier_Und_Auf_Xfs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Xfs" : "TestFolder"; });

// What a save writes, counted by the system (the bytes handed to write calls), and what the new
// file shares with the old one, kept open by the test so that its blocks stay: typing at the end
// writes a few blocks and shares the rest; typing at the start changes every record and writes
// the whole file, which shares nothing.
TEST_F(Klon, ASaveWritesOnlyTheBlocksThatDifferAndSharesTheRest) {
    Xfs_Nehmen();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::mt19937 zufall(7);
    TKurztext text = Zufallstext(zufall, 4 * 1024 * 1024);
    Anna_Mit(text);
    struct TFall {
        const char* Was;
        std::function<void()> Tun;
        bool Geklont;
    };
    const TFall faelle[] = {
        {"typing at the end", [&] { text += "abc"; }, true},
        {"overtyping in the middle", [&] { text[text.size() / 2] = '#'; }, true},
        {"typing at the start", [&] { text.insert(0, "x"); }, false},
        {"typing at the end again", [&] { text += "\r\nd"; }, true},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        const int alt = ::open("Anna.dat", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(alt, 0);
        fall.Tun();
        const long long vorher = Geschriebene_Bytes();
        Text_Speichern("Anna", text);
        const long long geschrieben = Geschriebene_Bytes() - vorher;
        ASSERT_EQ(Fehler_Code, 0);
        const TAbschnitte abschnitte = Abschnitte_Von("Anna.dat");
        ::close(alt);
        const std::string erwartet = Ganze_Datei("Anna", text);
        EXPECT_TRUE(Gleiche_Bytes(Bytes_Von("Anna.dat"), erwartet));
        const auto groesse = static_cast<long long>(erwartet.size());
        if (fall.Geklont) {
            // The header's block and the blocks of the change, each run widened by at most
            // 16 blocks that joined it.
            EXPECT_LE(geschrieben, 2 * 17 * 4096);
            EXPECT_GE(abschnitte.Geteilt, groesse - 2 * 17 * 4096) << "the clone shares little";
        } else {
            EXPECT_GE(geschrieben, groesse);
            EXPECT_EQ(abschnitte.Geteilt, 0);
        }
    }
}

// Anna's file with a text of a million characters, and a save of it with the text cut short and
// changed in the middle (a clone, written over twice and cut), failing at each call in turn.
class Klon_Scheitert : public Klon {
protected:
    void SetUp() override {
        Klon::SetUp();
        Xfs_Nehmen();
        std::mt19937 zufall(11);
        Alt = Zufallstext(zufall, 1'000'000);
        Neu = Alt.substr(0, Alt.size() - 3'000);
        Neu[Neu.size() / 2 + 100] = '!';
    }
    void Alter_Stand() {
        Plattform::Fehlerplan_Loeschen();
        Anna_Mit(Alt);
        Alte_Bytes = Bytes_Von("Anna.dat");
    }
    // The save failing at call n of the kind: the old file whole and nothing beside it, with the
    // code of a failed write, and the next save works; or, for the count of extents, the file
    // written whole.
    void Scheitern_Pruefen(TAufruf art, long n, const std::string& neue_bytes) {
        Alter_Stand();
        Plattform::Fehler_Planen(art, n);
        Text_Speichern("Anna", Neu);
        Plattform::Fehlerplan_Loeschen();
        const std::string jetzt = Bytes_Von("Anna.dat");
        EXPECT_EQ(Reste(), QStringList());
        if (Fehler_Code == 0) {
            EXPECT_EQ(art, TAufruf::Lesen) << "only a count of extents may fail and be written";
            EXPECT_TRUE(Gleiche_Bytes(jetzt, neue_bytes));
            return;
        }
        EXPECT_EQ(Fehler_Code, Code::Nicht_Gespeichert);
        // The folder's sync fails once the new file has its name.
        const bool umbenannt = art == TAufruf::Ordner_Synchronisieren && jetzt == neue_bytes;
        EXPECT_TRUE(jetzt == Alte_Bytes || umbenannt) << "neither the old nor the new file";
        if (umbenannt)
            return;
        Text_Speichern("Anna", Neu);
        EXPECT_EQ(Fehler_Code, 0) << "again";
        EXPECT_TRUE(Gleiche_Bytes(Bytes_Von("Anna.dat"), neue_bytes)) << "again";
    }

    TKurztext Alt, Neu;
    std::string Alte_Bytes;
};

// A failure of any call of a clone's save (the clone, a write over it, the cut, the count of its
// extents, the sync, the rename...) leaves the old file whole, or (the count of extents) writes
// the file whole.
TEST_F(Klon_Scheitert, AFailingCallOfACloneSaveKeepsTheOldFileOrWritesWhole) {
    if (IsSkipped() || HasFatalFailure())
        return;
    for (const TAufruf art : {TAufruf::Oeffnen, TAufruf::Lesen, TAufruf::Schreiben,
                              TAufruf::Synchronisieren, TAufruf::Zeit_Setzen, TAufruf::Umbenennen,
                              TAufruf::Schliessen, TAufruf::Ordner_Synchronisieren}) {
        Alter_Stand();
        Plattform::Fehler_Planen(art, 0);
        Text_Speichern("Anna", Neu);
        ASSERT_EQ(Fehler_Code, 0);
        const std::string neue_bytes = Bytes_Von("Anna.dat");
        const long aufrufe = Plattform::Aufrufe_Gezaehlt(art);
        if (art == TAufruf::Schreiben) {
            EXPECT_GE(aufrufe, 4) << "the clone, the header's and the change's blocks, the cut";
        }
        for (long n = 1; n <= aufrufe; ++n) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(art)) + ", call " +
                         std::to_string(n));
            Scheitern_Pruefen(art, n, neue_bytes);
        }
    }
}

// Where the file system answers that it cannot clone (XFS made without reflink does), the save
// writes whole, and no later save asks again.
TEST_F(Klon_Scheitert, AFileSystemThatCannotCloneIsWrittenWholeAndNotAskedAgain) {
    if (IsSkipped() || HasFatalFailure())
        return;
    Alter_Stand();
    Plattform::Fehler_Planen(TAufruf::Schreiben, 1, false, EOPNOTSUPP);
    const long long vorher = Geschriebene_Bytes();
    Text_Speichern("Anna", Neu);
    ASSERT_EQ(Fehler_Code, 0);
    EXPECT_GE(Geschriebene_Bytes() - vorher, static_cast<long long>(Neu.size()));
    EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Schreiben), 2) << "the clone, the whole write";
    Text_Speichern("Anna", Alt);
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Plattform::Aufrufe_Gezaehlt(TAufruf::Schreiben), 3) << "asked to clone again";
    EXPECT_TRUE(Gleiche_Bytes(Bytes_Von("Anna.dat"), Alte_Bytes));
}

// The child of the kill test counts every call of the system it is about to make, and dies at
// the one chosen.
long Aufrufe = 0;
long Toedlicher_Aufruf = 0;
Plattform::TStoerung Zaehlen_Und_Toeten(TAufruf) {
    if (++Aufrufe == Toedlicher_Aufruf)
        ::raise(SIGKILL);
    return {};
}

// A clone's save killed at each of its calls of the system in turn: the file at the name is the
// old or the new one, whole, and the next save works; both are seen.
TEST_F(Klon, ACloneSaveKilledAtAnyCallLeavesTheOldOrTheNewFile) {
    Xfs_Nehmen();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::mt19937 zufall(13);
    const TKurztext alt = Zufallstext(zufall, 1'000'000);
    const TKurztext neu = alt + "\r\nEin Satz mehr.";
    Anna_Mit(alt);
    const std::string alte_bytes = Bytes_Von("Anna.dat");
    // Counted once in this process, from the same state the children start from.
    Aufrufe = 0;
    Toedlicher_Aufruf = 0;
    Plattform::Haken::Aufruf_Gestoert = &Zaehlen_Und_Toeten;
    const long long vorher = Geschriebene_Bytes();
    // The save alone: the hook that counts the calls takes the place of the commit counts.
    Folge::Speichern("Anna", neu);
    const long long geschrieben = Geschriebene_Bytes() - vorher;
    Plattform::Fehlerplan_Loeschen();
    ASSERT_EQ(Fehler_Code, 0);
    ASSERT_LT(geschrieben, static_cast<long long>(alte_bytes.size()) / 4) << "no clone was made";
    const std::string neue_bytes = Bytes_Von("Anna.dat");
    const long aufrufe = Aufrufe;
    ASSERT_GT(aufrufe, 8);
    RecordProperty("Aufrufe", static_cast<int>(aufrufe));
    bool alt_gesehen = false, neu_gesehen = false;
    for (long n = 1; n <= aufrufe; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n) + " of " + std::to_string(aufrufe));
        Text_Speichern("Anna", alt);
        ASSERT_EQ(Fehler_Code, 0);
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            ::alarm(10);
            Aufrufe = 0;
            Toedlicher_Aufruf = n;
            Plattform::Haken::Aufruf_Gestoert = &Zaehlen_Und_Toeten;
            Folge::Speichern("Anna", neu);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child was not killed";
        const std::string jetzt = Bytes_Von("Anna.dat");
        EXPECT_TRUE(jetzt == alte_bytes || jetzt == neue_bytes)
            << "a file of " << jetzt.size() << " bytes, neither the old nor the new one";
        alt_gesehen = alt_gesehen || jetzt == alte_bytes;
        neu_gesehen = neu_gesehen || jetzt == neue_bytes;
        EXPECT_TRUE(Text_Laden("Anna", "pw") == (jetzt == neue_bytes ? neu : alt))
            << "the text loaded is another";
        const QStringList reste = Reste();
        ASSERT_LE(reste.size(), 1);
        for (const QString& rest : reste)
            ASSERT_TRUE(QFile::remove(rest));
    }
    EXPECT_TRUE(alt_gesehen && neu_gesehen) << "the kills missed the rename";
}

// 1,000 Enters at random places of an 8 MiB text, each saved; most are typed over two
// characters selected, which change a record or two and so split the clone's extents the most,
// the others typed in, which change the records from there on. Every save stays under its time
// bound and the file's extents under their bound; the bound is met, and the save that meets it
// writes the file whole, which leaves it in few extents again; clones stay cheaper than whole
// writes, measured in the same run.
TEST_F(Klon, ThousandEntersAtRandomPlacesKeepTheExtentsBounded) {
    Xfs_Nehmen();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::mt19937 zufall(17);
    TKurztext text = Zufallstext(zufall, 8 * 1024 * 1024);
    Anna_Mit(text);
    const qint64 grenze = Klon_Abschnitte_Hoechstens(static_cast<qint64>(text.size()));
    long hoechstens = 0;
    int neu_geschrieben = 0;          // saves of a small change written whole, for the bound
    std::vector<double> klone, ganze; // the saves' times in ms
    std::chrono::duration<double, std::milli> laengste{0};
    for (int enter = 0; enter < 1'000; ++enter) {
        const bool ueberschrieben = enter % 8 != 0;
        if (ueberschrieben)
            text.replace(std::min(Stelle(zufall, text), text.size() - 2), 2, "\r\n");
        else
            text.insert(Stelle(zufall, text), "\r\n");
        const long long vorher = Geschriebene_Bytes();
        const auto anfang = std::chrono::steady_clock::now();
        Folge::Speichern("Anna", text);
        const std::chrono::duration<double, std::milli> dauer =
            std::chrono::steady_clock::now() - anfang;
        ASSERT_EQ(Fehler_Code, 0) << "Enter " << enter;
        laengste = std::max(laengste, dauer);
        const long long groesse = (Dateiformat::Saetze_Fuer(text.size()) + 1) * 256;
        const bool geklont = Geschriebene_Bytes() - vorher < groesse / 2;
        (geklont ? klone : ganze).push_back(dauer.count());
        const long abschnitte = Abschnitte_Von("Anna.dat").Anzahl;
        ASSERT_LE(abschnitte, grenze) << "Enter " << enter;
        hoechstens = std::max(hoechstens, abschnitte);
        if (ueberschrieben && !geklont) {
            ++neu_geschrieben;
            EXPECT_LE(abschnitte, 8) << "a whole write left many extents, Enter " << enter;
        }
    }
    // A whole write of 8 MiB takes a few milliseconds here; a machine busy with other work may
    // take many times that, but never a second.
    EXPECT_LT(laengste.count(), 1'000.0);
    EXPECT_GE(hoechstens, grenze - 4) << "the extents never came near their bound";
    EXPECT_GE(neu_geschrieben, 1) << "no save met the bound";
    ASSERT_GE(klone.size(), 500u);
    ASSERT_GE(ganze.size(), 20u);
    auto median = [](std::vector<double>& werte) {
        std::sort(werte.begin(), werte.end());
        return werte[werte.size() / 2];
    };
    EXPECT_LT(median(klone), median(ganze));
    RecordProperty("Klone", static_cast<int>(klone.size()));
    RecordProperty("Klon_ms", std::to_string(median(klone)));
    RecordProperty("Ganz_ms", std::to_string(median(ganze)));
    RecordProperty("Grenze_erreicht", neu_geschrieben);
    EXPECT_TRUE(Gleiche_Bytes(Bytes_Von("Anna.dat"), Ganze_Datei("Anna", text)));
}

} // namespace
