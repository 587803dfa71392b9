// Failed calls of the system: each says why in one line on standard error, an interrupted call
// is made again, a short write is finished, and the answers a caller expects say nothing.

#include "Dateisystem.h"
#include "Testordner.h"
#include "Zeichensatz.h"

#include <QDir>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The copy's buffer where the system cannot copy inside: the store's block of 8 KiB.
constexpr qint64 Block = 8192;

using namespace Plattform;

// Standard error of this process, caught from its making to Ende().
class TFehlerausgabe {
public:
    // Puts an in-memory file in the place of descriptor 2, so that output is caught whether it
    // goes through stdio or straight to the descriptor. Unlike a pipe, the file needs no reader to
    // keep a writer from blocking.
    TFehlerausgabe() {
        // Text still buffered belongs to the time before the catch and must go to the old target.
        std::fflush(stderr);
        Datei = ::memfd_create("stderr", MFD_CLOEXEC);
        // The copy keeps the real standard error reachable after dup2 has replaced descriptor 2.
        Vorher = ::dup(STDERR_FILENO);
        EXPECT_GE(Datei, 0) << std::strerror(errno);
        EXPECT_EQ(::dup2(Datei, STDERR_FILENO), STDERR_FILENO) << std::strerror(errno);
    }
    // Gives standard error back also when a failed ASSERT leaves a test before it has called
    // Ende().
    ~TFehlerausgabe() { Ende(); }
    // A copy would restore and close the same descriptors a second time.
    TFehlerausgabe(const TFehlerausgabe&) = delete;
    TFehlerausgabe& operator=(const TFehlerausgabe&) = delete;

    // What was written, as UTF-8; standard error is the test's own again.
    QString Ende() {
        // A second call, such as the destructor's after an explicit one, finds nothing to restore
        // and returns the text kept from the first.
        if (Vorher < 0)
            return Text;
        // Must come before the dup2 below, or buffered text would go to the real standard error
        // and be missing from the result.
        std::fflush(stderr);
        ::dup2(Vorher, STDERR_FILENO);
        ::close(Vorher);
        // Marks the catch as ended, which the check at the top relies on.
        Vorher = -1;
        std::string inhalt;
        char puffer[4096];
        ssize_t n = 0;
        // Reads with an offset of its own: descriptor 2 shared its position with Datei, which
        // therefore stands behind the last byte written, where a plain read would find nothing.
        for (off_t stelle = 0; (n = ::pread(Datei, puffer, sizeof puffer, stelle)) > 0; stelle += n)
            inhalt.append(puffer, static_cast<size_t>(n));
        ::close(Datei);
        Text = QString::fromStdString(inhalt);
        return Text;
    }

private:
    int Datei = -1;
    // The saved standard error while the catch runs, and -1 once it has ended.
    int Vorher = -1;
    // Kept so that the text can still be returned after the in-memory file is closed.
    QString Text;
};

// The report of a failure, whole: "QNB: <vorgang> <gegenstand> fehlgeschlagen: <grund>".
// gegenstand is a pattern, for the random part of a new file's name.
QRegularExpression Zeile(const QString& vorgang, const QString& gegenstand, const QString& grund) {
    // \A and \z tie the pattern to the whole text, so a second report or stray output before or
    // after the line makes the match fail. The operation and the reason are escaped and match
    // literally; gegenstand goes in as it is, so callers have to escape its fixed parts.
    return QRegularExpression(QStringLiteral("\\AQNB: ") + QRegularExpression::escape(vorgang) +
                              QStringLiteral(" ") + gegenstand +
                              QStringLiteral(" fehlgeschlagen: ") +
                              QRegularExpression::escape(grund) + QStringLiteral("\\n\\z"));
}
// For failures with an errno value. The expected reason is the system's own message, so it follows
// the locale of the machine that runs the test.
QRegularExpression Zeile(const QString& vorgang, const QString& gegenstand, int fehler) {
    return Zeile(vorgang, gegenstand, QString::fromLocal8Bit(std::strerror(fehler)));
}

// "von „<name>“" for a 1252 name, as a pattern.
QString Von(const std::string& name) {
    // Escaped after the conversion, so that the dot in "Müller.dat" matches only a dot.
    return QStringLiteral("von „") + QRegularExpression::escape(Text_Nach_Unicode(name)) +
           QStringLiteral("“");
}
// The folder is reported with its full path, not as a name relative to itself, so the pattern is
// built from the current directory at the time of the call.
QString Des_Ordners() {
    return QStringLiteral("des Ordners „") + QRegularExpression::escape(QDir::currentPath()) +
           QStringLiteral("“");
}

// The name in the report is shown as UTF-8.
const std::string Mueller = "M\xfcller.dat";
// Already a pattern, with its dots escaped by hand, so it must not be escaped again. It serves the
// case where the create fails and there is no file whose name could be asked for.
const std::string Neu_Muster = "M\xfcller\\.dat\\.[A-Za-z0-9]{6}\\.tmp";
const std::string Inhalt(1000, 'x');

// What an operation did: whether it succeeded, errno right after it, and the pattern of what
// its report names.
struct TErgebnis {
    // What the operation itself returned. Whether that is right is decided by Gelingt of the case,
    // since one operation succeeds in spite of the fault.
    bool Gelungen;
    int Fehler;
    QString Gegenstand;
};

// Each operation prepares what it needs, then plans the fault (planen) and makes its call.
struct TFall {
    const char* Vorgang;
    TAufruf Art;
    // Each value gets a run of its own, with a cleaned folder and a new plan.
    std::vector<int> Fehler;
    // The plan is handed in as a function because counting must start after the preparation: an
    // open or write made while preparing would otherwise use up the fault meant for the call under
    // test.
    std::function<TErgebnis(const std::function<void()>& planen)> Machen;
    bool Gelingt = false; // it goes on without what failed
};

class Systemfehler : public TTestordner {
protected:
    static std::vector<TFall> Faelle();
    // Hidden and System bring in names with a leading dot and entries such as FIFOs. QFile::remove
    // does not delete folders, so a case that makes one would leave it behind.
    static void Aufraeumen() {
        for (const QString& eintrag : QDir().entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot))
            QFile::remove(eintrag);
    }
    // A new file beside Müller.dat, open, with the content written.
    static void Neu_Mit_Inhalt(TDatei& datei) {
        // ASSERT needs a function that returns void, and it leaves only this helper: a caller goes
        // on with an unfinished file, though the test is marked as failed.
        ASSERT_TRUE(datei.Neu_Anlegen(Mueller + ".", std::nullopt));
        ASSERT_TRUE(datei.Alles_Schreiben(Inhalt));
    }
};

// The operation's result comes first in each TErgebnis, and errno is taken right after it.
std::vector<TFall> Systemfehler::Faelle() {
    return {
        {"Öffnen",
         TAufruf::Oeffnen,
         {EACCES, EIO},
         [](const auto& planen) {
             Datei_Schreiben(Mueller, "alt");
             TDatei datei;
             planen();
             return TErgebnis{datei.Oeffnen(Mueller), errno, Von(Mueller)};
         }},
        {"Anlegen",
         TAufruf::Oeffnen,
         {ENOSPC, EACCES, EIO},
         [](const auto& planen) {
             TDatei datei;
             planen();
             return TErgebnis{datei.Neu_Anlegen(Mueller + ".", std::nullopt), errno,
                              QStringLiteral("von „") + Text_Nach_Unicode(Neu_Muster) +
                                  QStringLiteral("“")};
         }},
        {"Lesen",
         TAufruf::Lesen,
         {EIO},
         [](const auto& planen) {
             Datei_Schreiben(Mueller, QByteArray(256, 'a'));
             TDatei datei;
             EXPECT_TRUE(datei.Oeffnen_Lesen(Mueller));
             char satz[256];
             planen();
             return TErgebnis{datei.Lesen_Ab(0, satz, sizeof satz), errno, Von(Mueller)};
         }},
        {"Lesen",
         TAufruf::Lesen,
         {EIO},
         [](const auto& planen) {
             Datei_Schreiben(Mueller, "ganz");
             TDatei datei;
             EXPECT_TRUE(datei.Oeffnen_Lesen(Mueller));
             std::string inhalt;
             planen();
             return TErgebnis{datei.Alles_Lesen(inhalt), errno, Von(Mueller)};
         }},
        {"Schreiben",
         TAufruf::Schreiben,
         {ENOSPC, EIO},
         [](const auto& planen) {
             TDatei datei;
             EXPECT_TRUE(datei.Neu_Anlegen(Mueller + ".", std::nullopt));
             planen();
             return TErgebnis{datei.Alles_Schreiben(Inhalt), errno, Von(datei.Name())};
         }},
        {"Kopieren",
         TAufruf::Kopieren,
         {EIO, ENOSPC},
         [](const auto& planen) {
             Datei_Schreiben(Mueller, QByteArray::fromStdString(Inhalt));
             TDatei quelle;
             EXPECT_TRUE(quelle.Oeffnen_Lesen(Mueller));
             TDatei kopie;
             EXPECT_TRUE(kopie.Neu_Anlegen(Mueller + ".", std::nullopt));
             planen();
             return TErgebnis{kopie.Alles_Kopieren_Aus(quelle, 1 << 20, Block), errno,
                              Von(kopie.Name())};
         }},
        {"Synchronisieren",
         TAufruf::Synchronisieren,
         {EIO, ENOSPC},
         [](const auto& planen) {
             TDatei datei;
             Neu_Mit_Inhalt(datei);
             planen();
             return TErgebnis{datei.Synchronisieren(), errno, Von(datei.Name())};
         }},
        {"Setzen der Zeit",
         TAufruf::Zeit_Setzen,
         {EPERM, EACCES, EIO},
         [](const auto& planen) {
             TDatei datei;
             Neu_Mit_Inhalt(datei);
             planen();
             return TErgebnis{datei.Zeit_Setzen(timespec{1'700'000'000, 0}), errno,
                              Von(datei.Name())};
         }},
        {"Schließen",
         TAufruf::Schliessen,
         {EIO, ENOSPC},
         [](const auto& planen) {
             TDatei datei;
             Neu_Mit_Inhalt(datei);
             planen();
             return TErgebnis{datei.Schliessen(), errno, Von(datei.Name())};
         }},
        {"Umbenennen",
         TAufruf::Umbenennen,
         {EACCES, ENOSPC, EIO},
         [](const auto& planen) {
             TDatei datei;
             Neu_Mit_Inhalt(datei);
             EXPECT_TRUE(datei.Schliessen());
             planen();
             return TErgebnis{Datei_Ersetzen(datei.Name(), Mueller), errno,
                              Von(datei.Name()) + QStringLiteral(" in „") +
                                  QRegularExpression::escape(Text_Nach_Unicode(Mueller)) +
                                  QStringLiteral("“")};
         }},
        {"Umbenennen",
         TAufruf::Umbenennen,
         {EACCES, EIO},
         [](const auto& planen) {
             Datei_Schreiben(Mueller, "alt");
             planen();
             return TErgebnis{Datei_Verschieben(Mueller, "Neu.dat"), errno,
                              Von(Mueller) + QStringLiteral(" in „Neu\\.dat“")};
         }},
        {"Entfernen",
         TAufruf::Entfernen,
         {EACCES, EIO},
         [](const auto& planen) {
             Datei_Schreiben(Mueller, "alt");
             planen();
             return TErgebnis{Datei_Entfernen(Mueller), errno, Von(Mueller)};
         }},
        {"Synchronisieren",
         TAufruf::Ordner_Synchronisieren,
         {EIO},
         [](const auto& planen) {
             planen();
             return TErgebnis{Ordner_Synchronisieren(), errno, Des_Ordners()};
         }},
        // A file system without locks holds nothing, and the write goes on as before there were
        // holds; but the report says that the hold failed.
        {"Halten",
         TAufruf::Sperren,
         {ENOLCK, EIO},
         [](const auto& planen) {
             Datei_Schreiben(Mueller, "alt");
             TDatei datei;
             EXPECT_TRUE(datei.Oeffnen(Mueller));
             planen();
             return TErgebnis{datei.Halten(std::chrono::milliseconds(0)) == TDatei::THalt::Gehalten,
                              errno, Von(Mueller)};
         },
         true},
    };
}

TEST_F(Systemfehler, EachFailedCallSaysWhatFailedOnWhichFileAndWhy) {
    // The 13 cases with their errors make 26 runs, each with its own capture.
    for (const TFall& fall : Faelle()) {
        for (const int fehler : fall.Fehler) {
            const std::string wo = std::string(fall.Vorgang) + " with " + std::strerror(fehler);
            // Earlier runs leave Müller.dat or temporary files behind, which would change what the
            // next operation meets.
            Aufraeumen();
            // The plan of the run before must be gone before the preparation starts, as that makes
            // calls of the same kinds.
            Fehlerplan_Loeschen();
            // The catch covers the preparation too, so a report from there would also break the
            // match of the single line.
            TFehlerausgabe ausgabe;
            const TErgebnis ergebnis =
                fall.Machen([&] { Fehler_Planen(fall.Art, 1, false, fehler); });
            // Ended before the checks, so that standard error is back when they run.
            const QString text = ausgabe.Ende();
            EXPECT_EQ(ergebnis.Gelungen, fall.Gelingt) << wo;
            // Writing the report makes system calls of its own that may change errno; the caller
            // must still see the cause of the failure.
            EXPECT_EQ(ergebnis.Fehler, fehler) << wo << ": errno after the report";
            EXPECT_TRUE(Zeile(QString::fromUtf8(fall.Vorgang), ergebnis.Gegenstand, fehler)
                            .match(text)
                            .hasMatch())
                << wo << ": " << text.toStdString();
        }
    }
}

// Failures of the system's own go the same way, and so do files that are none.
TEST_F(Systemfehler, RealFailuresAreReportedAlike) {
    // No fault is planned in this test: the state of the folder alone makes the calls fail, which
    // shows that the planned faults above take the same way as real ones.
    struct TEcht {
        const char* Was;
        std::function<bool()> Machen;
        QRegularExpression Erwartet;
    };
    Datei_Schreiben("Nur_Lesen.dat", "alt");
    Schreibschutz_Setzen("Nur_Lesen.dat");
    // The FIFO opens no regular file and there is no errno value for that, so its report ends in a
    // fixed text and uses the form of Zeile that takes a string.
    ASSERT_EQ(::mkfifo("Rohr.dat", 0600), 0);
    const std::vector<TEcht> faelle = {
        {"a missing file opened", [] { return TDatei().Oeffnen("Fehlt.dat"); },
         Zeile(QStringLiteral("Öffnen"), Von("Fehlt.dat"), ENOENT)},
        {"a read-only file opened for writing", [] { return TDatei().Oeffnen("Nur_Lesen.dat"); },
         Zeile(QStringLiteral("Öffnen"), Von("Nur_Lesen.dat"), EACCES)},
        {"a FIFO opened", [] { return TDatei().Oeffnen_Lesen("Rohr.dat"); },
         Zeile(QStringLiteral("Öffnen"), Von("Rohr.dat"),
               QStringLiteral("keine gewöhnliche Datei"))},
        {"a missing file removed", [] { return Datei_Entfernen("Fehlt.dat"); },
         Zeile(QStringLiteral("Entfernen"), Von("Fehlt.dat"), ENOENT)},
        {"a missing file put in place", [] { return Datei_Ersetzen("Fehlt.dat", "Ziel.dat"); },
         Zeile(QStringLiteral("Umbenennen"), Von("Fehlt.dat") + QStringLiteral(" in „Ziel\\.dat“"),
               ENOENT)},
    };
    for (const TEcht& fall : faelle) {
        // One capture for each case, since the pattern allows exactly one line.
        TFehlerausgabe ausgabe;
        EXPECT_FALSE(fall.Machen()) << fall.Was;
        const QString text = ausgabe.Ende();
        EXPECT_TRUE(fall.Erwartet.match(text).hasMatch()) << fall.Was << ": " << text.toStdString();
    }
}

// A test's own hook in place of the plans fails the call with the error it gives.
TEST_F(Systemfehler, AHookOfTheTestsOwnFailsTheCallWithItsError) {
    Datei_Schreiben(Mueller, "alt");
    Haken::Aufruf_Gestoert = [](TAufruf art) {
        return art == TAufruf::Entfernen ? TStoerung{EIO} : TStoerung{};
    };
    TFehlerausgabe ausgabe;
    EXPECT_FALSE(Datei_Entfernen(Mueller));
    const QString text = ausgabe.Ende();
    Fehlerplan_Loeschen();
    EXPECT_TRUE(Zeile(QStringLiteral("Entfernen"), Von(Mueller), EIO).match(text).hasMatch())
        << text.toStdString();
    EXPECT_TRUE(Datei_Existiert(Mueller));
}

TEST_F(Systemfehler, APlanWithAnErrorHitsEveryCallFromTheNthAndKeepsCounting) {
    TDatei datei;
    // The content is written before the plan, which then counts the three syncs below: the first
    // succeeds, the second and third fail with ENOSPC.
    Neu_Mit_Inhalt(datei);
    Fehler_Planen(TAufruf::Synchronisieren, 2, true, ENOSPC);
    TFehlerausgabe ausgabe;
    EXPECT_TRUE(datei.Synchronisieren());
    EXPECT_FALSE(datei.Synchronisieren());
    EXPECT_FALSE(datei.Synchronisieren());
    const QString text = ausgabe.Ende();
    EXPECT_EQ(Aufrufe_Gezaehlt(TAufruf::Synchronisieren), 3);
    // The text ends in a line break, which would give an empty last part; without skipping it two
    // reports would count as three lines.
    const QStringList zeilen = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(zeilen.size(), 2) << text.toStdString();
    // The split removed the line breaks, and Zeile demands one at the end, so it is added again
    // for each match.
    for (const QString& zeile : zeilen)
        EXPECT_TRUE(Zeile(QStringLiteral("Synchronisieren"), Von(datei.Name()), ENOSPC)
                        .match(zeile + QLatin1Char('\n'))
                        .hasMatch())
            << zeile.toStdString();
}

// Feeds Wiederholt with prepared answers instead of system calls, so that the number of attempts
// can be counted exactly.
TEST(Wiederholt, MakesACallAgainOnlyWhileASignalInterruptsIt) {
    struct TSkript {
        std::vector<std::pair<int, int>> Antworten; // result, errno
        int Ergebnis;
        int Fehler;
        size_t Aufrufe;
    };
    // Two interruptions and then 5 make three calls. EIO after one interruption stops at the
    // second, EAGAIN at once, and 0 is a result and no failure. In the last three cases the unused
    // {5, 0} shows up as a wrong result if a call is repeated too often.
    const TSkript faelle[] = {
        {{{-1, EINTR}, {-1, EINTR}, {5, 0}}, 5, 0, 3},
        {{{-1, EINTR}, {-1, EIO}, {5, 0}}, -1, EIO, 2},
        {{{-1, EAGAIN}, {5, 0}}, -1, EAGAIN, 1},
        {{{0, 0}, {5, 0}}, 0, 0, 1},
    };
    for (const TSkript& fall : faelle) {
        size_t aufrufe = 0;
        errno = 0;
        const int ergebnis = Wiederholt([&] {
            // The counter is also the index, so each attempt gets the next answer.
            const auto [wert, fehler] = fall.Antworten[aufrufe++];
            errno = fehler;
            return wert;
        });
        EXPECT_EQ(ergebnis, fall.Ergebnis);
        EXPECT_EQ(aufrufe, fall.Aufrufe);
        // errno is compared only after a failure, because it has no meaning after a call that
        // succeeded.
        if (ergebnis == -1) {
            EXPECT_EQ(errno, fall.Fehler);
        }
    }
}

// An interrupted call is made again: the operation succeeds, whole, without a word, and the
// hook is asked once, as for a call that was not interrupted.
TEST_F(Systemfehler, AnInterruptedCallIsMadeAgainAndTheOperationSucceedsWhole) {
    struct TUnterbrochen {
        const char* Was;
        TAufruf Art;
        std::function<void(const std::function<void()>& planen)> Machen;
    };
    const QByteArray satz(256, 's');
    const std::vector<TUnterbrochen> faelle = {
        {"open", TAufruf::Oeffnen,
         [&](const auto& planen) {
             Datei_Schreiben(Mueller, satz);
             TDatei datei;
             planen();
             ASSERT_TRUE(datei.Oeffnen(Mueller));
             EXPECT_EQ(datei.Stand().Groesse, 256);
         }},
        {"create", TAufruf::Oeffnen,
         [&](const auto& planen) {
             TDatei datei;
             planen();
             ASSERT_TRUE(datei.Neu_Anlegen(Mueller + ".", std::nullopt));
             EXPECT_TRUE(QFile::exists(Text_Nach_Unicode(datei.Name())));
         }},
        {"read of a record", TAufruf::Lesen,
         [&](const auto& planen) {
             Datei_Schreiben(Mueller, satz);
             TDatei datei;
             ASSERT_TRUE(datei.Oeffnen_Lesen(Mueller));
             char gelesen[256] = {};
             planen();
             ASSERT_TRUE(datei.Lesen_Ab(0, gelesen, sizeof gelesen));
             EXPECT_EQ(QByteArray(gelesen, sizeof gelesen), satz);
         }},
        {"read of the whole file", TAufruf::Lesen,
         [&](const auto& planen) {
             Datei_Schreiben(Mueller, QByteArray::fromStdString(Inhalt));
             TDatei datei;
             ASSERT_TRUE(datei.Oeffnen_Lesen(Mueller));
             std::string gelesen;
             planen();
             ASSERT_TRUE(datei.Alles_Lesen(gelesen));
             EXPECT_EQ(gelesen, Inhalt);
         }},
        {"write", TAufruf::Schreiben,
         [&](const auto& planen) {
             TDatei datei;
             ASSERT_TRUE(datei.Neu_Anlegen(Mueller + ".", std::nullopt));
             planen();
             ASSERT_TRUE(datei.Alles_Schreiben(Inhalt));
             EXPECT_EQ(Datei_Inhalt(datei.Name()).toStdString(), Inhalt);
         }},
        {"copy", TAufruf::Kopieren,
         [&](const auto& planen) {
             Datei_Schreiben(Mueller, QByteArray::fromStdString(Inhalt));
             TDatei quelle;
             ASSERT_TRUE(quelle.Oeffnen_Lesen(Mueller));
             TDatei kopie;
             ASSERT_TRUE(kopie.Neu_Anlegen(Mueller + ".", std::nullopt));
             planen();
             ASSERT_TRUE(kopie.Alles_Kopieren_Aus(quelle, 1 << 20, Block));
             EXPECT_EQ(Datei_Inhalt(kopie.Name()).toStdString(), Inhalt);
         }},
        {"sync", TAufruf::Synchronisieren,
         [&](const auto& planen) {
             TDatei datei;
             Neu_Mit_Inhalt(datei);
             planen();
             EXPECT_TRUE(datei.Synchronisieren());
         }},
        {"time stamp", TAufruf::Zeit_Setzen,
         [&](const auto& planen) {
             TDatei datei;
             Neu_Mit_Inhalt(datei);
             planen();
             ASSERT_TRUE(datei.Zeit_Setzen(timespec{1'700'000'000, 0}));
             EXPECT_EQ(Datei_Zeit(datei.Name()).toSecsSinceEpoch(), 1'700'000'000);
         }},
        {"close", TAufruf::Schliessen,
         [&](const auto& planen) {
             TDatei datei;
             Neu_Mit_Inhalt(datei);
             planen();
             EXPECT_TRUE(datei.Schliessen());
             EXPECT_FALSE(datei.Ist_Offen());
         }},
        {"rename", TAufruf::Umbenennen,
         [&](const auto& planen) {
             Datei_Schreiben(Mueller, satz);
             planen();
             ASSERT_TRUE(Datei_Verschieben(Mueller, "Neu.dat"));
             EXPECT_EQ(Datei_Inhalt("Neu.dat"), satz);
             EXPECT_FALSE(QFile::exists(Text_Nach_Unicode(Mueller)));
         }},
        {"remove", TAufruf::Entfernen,
         [&](const auto& planen) {
             Datei_Schreiben(Mueller, satz);
             planen();
             EXPECT_TRUE(Datei_Entfernen(Mueller));
             EXPECT_FALSE(QFile::exists(Text_Nach_Unicode(Mueller)));
         }},
        {"folder sync", TAufruf::Ordner_Synchronisieren,
         [&](const auto& planen) {
             planen();
             EXPECT_TRUE(Ordner_Synchronisieren());
         }},
        {"hold", TAufruf::Sperren,
         [&](const auto& planen) {
             Datei_Schreiben(Mueller, satz);
             TDatei datei;
             ASSERT_TRUE(datei.Oeffnen(Mueller));
             planen();
             ASSERT_EQ(datei.Halten(std::chrono::milliseconds(0)), TDatei::THalt::Gehalten);
             // Held indeed: another open of the file cannot hold it.
             const int anderer =
                 ::open(QFile::encodeName(Text_Nach_Unicode(Mueller)).constData(), O_RDONLY);
             ASSERT_GE(anderer, 0);
             EXPECT_NE(::flock(anderer, LOCK_EX | LOCK_NB), 0);
             EXPECT_EQ(errno, EWOULDBLOCK);
             ::close(anderer);
         }},
    };
    for (const TUnterbrochen& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Aufraeumen();
        Fehlerplan_Loeschen();
        TFehlerausgabe ausgabe;
        fall.Machen([&] { Fehler_Planen(fall.Art, 1, false, EINTR); });
        const long gefragt = Aufrufe_Gezaehlt(fall.Art);
        EXPECT_EQ(ausgabe.Ende(), QString());
        EXPECT_EQ(gefragt, 1);
    }
}

// A write that the system cuts short is finished by the next call; one that cannot be finished
// is reported, and the file holds what got out.
TEST_F(Systemfehler, AShortWriteIsFinishedOrReported) {
    // A short write is no error to the system: it returns fewer bytes than asked for, and the
    // caller has to write the rest.
    struct TKurz {
        long Bytes;
        int Fehler; // of the call after the short one
        bool Gelingt;
        QString Grund; // of the report; none for a write that was finished
    };
    // After 7 bytes 993 are left for the next call, after 999 only one. EINTR in the second call
    // is just another interruption, while ENOSPC and EIO end the write with 7 bytes in the file. A
    // write of 0 bytes makes no progress and sets no error, so it is reported by its count instead
    // of being tried again.
    const TKurz faelle[] = {
        {7, 0, true, {}},
        {999, 0, true, {}},
        {7, EINTR, true, {}},
        {7, ENOSPC, false, QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {7, EIO, false, QString::fromLocal8Bit(std::strerror(EIO))},
        {0, 0, false, QStringLiteral("nur 0 von 1000 Bytes geschrieben")},
    };
    std::string muster;
    // The letters repeat every 26 bytes, and neither 7 nor 999 is a multiple of 26. A rest taken
    // from the wrong place therefore shows, which a row of equal characters would hide.
    for (size_t i = 0; i < 1000; ++i)
        muster += static_cast<char>('a' + i % 26);
    for (const TKurz& fall : faelle) {
        const std::string wo =
            "short by " + std::to_string(fall.Bytes) + ", then " + std::strerror(fall.Fehler);
        Aufraeumen();
        TDatei datei;
        ASSERT_TRUE(datei.Neu_Anlegen(Mueller + ".", std::nullopt));
        // Planned after the create, for the first write: it gets out fall.Bytes bytes, and the
        // call after it meets fall.Fehler, where 0 means no error.
        Kurz_Schreiben_Planen(1, fall.Bytes, fall.Fehler);
        TFehlerausgabe ausgabe;
        EXPECT_EQ(datei.Alles_Schreiben(muster), fall.Gelingt) << wo;
        const QString text = ausgabe.Ende();
        const std::string geschrieben = Datei_Inhalt(datei.Name()).toStdString();
        if (fall.Gelingt) {
            EXPECT_EQ(geschrieben, muster) << wo;
            EXPECT_EQ(text, QString()) << wo;
        } else {
            // Exactly the bytes of the short write are there: "abcdefg" for 7 and nothing for 0.
            EXPECT_EQ(geschrieben, muster.substr(0, static_cast<size_t>(fall.Bytes))) << wo;
            // Takes the reason as text, because the case with 0 bytes has no errno value to derive
            // it from.
            EXPECT_TRUE(Zeile(QStringLiteral("Schreiben"), Von(datei.Name()), fall.Grund)
                            .match(text)
                            .hasMatch())
                << wo << ": " << text.toStdString();
        }
    }
}

// A copy inside the system may put out fewer bytes than asked for: the next calls copy the
// rest. A file system that cannot copy inside, or two of them, is no failure while nothing is
// copied yet: the bytes go through a buffer, without a word. Past the first byte there is no
// going back to the buffer, and the failure is reported.
TEST_F(Systemfehler, AShortOrRefusedCopyStillCopiesEveryByteOrIsReported) {
    struct TKopie {
        const char* Was;
        std::function<void()> Planen;
        bool Gelingt;
        long Gepuffert; // writes through the buffer, a block each
        int Fehler;     // of the report; 0 for none
    };
    const TKopie faelle[] = {
        {"short by 1", [] { Kurz_Kopieren_Planen(1, 1); }, true, 0, 0},
        {"short by 4095", [] { Kurz_Kopieren_Planen(1, 4095); }, true, 0, 0},
        {"short by 7, then interrupted", [] { Kurz_Kopieren_Planen(1, 7, EINTR); }, true, 0, 0},
        {"EXDEV", [] { Fehler_Planen(TAufruf::Kopieren, 1, false, EXDEV); }, true, 3, 0},
        {"EOPNOTSUPP", [] { Fehler_Planen(TAufruf::Kopieren, 1, false, EOPNOTSUPP); }, true, 3, 0},
        {"ENOSYS", [] { Fehler_Planen(TAufruf::Kopieren, 1, false, ENOSYS); }, true, 3, 0},
        {"short by 7, then EIO", [] { Kurz_Kopieren_Planen(1, 7, EIO); }, false, 0, EIO},
        {"short by 7, then EXDEV", [] { Kurz_Kopieren_Planen(1, 7, EXDEV); }, false, 0, EXDEV},
    };
    // More than a block of any size, and no byte where its neighbour belongs.
    std::string muster;
    for (size_t i = 0; i < 20'000; ++i)
        muster += static_cast<char>(i * 7 + i / 256);
    for (const TKopie& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        Aufraeumen();
        Datei_Schreiben(Mueller, QByteArray::fromStdString(muster));
        TDatei quelle;
        ASSERT_TRUE(quelle.Oeffnen_Lesen(Mueller));
        TDatei kopie;
        ASSERT_TRUE(kopie.Neu_Anlegen(Mueller + ".", std::nullopt));
        fall.Planen();
        TFehlerausgabe ausgabe;
        EXPECT_EQ(kopie.Alles_Kopieren_Aus(quelle, 1 << 20, Block), fall.Gelingt);
        const QString text = ausgabe.Ende();
        EXPECT_EQ(Aufrufe_Gezaehlt(TAufruf::Schreiben), fall.Gepuffert);
        const std::string kopiert = Datei_Inhalt(kopie.Name()).toStdString();
        // Sizes first: a copy cut short shows as a number, not as 20,000 bytes.
        const std::string erwartet = fall.Gelingt ? muster : muster.substr(0, 7);
        EXPECT_EQ(kopiert.size(), erwartet.size());
        EXPECT_TRUE(kopiert == erwartet) << "the bytes differ";
        if (fall.Gelingt) {
            EXPECT_EQ(text, QString());
        } else {
            EXPECT_TRUE(Zeile(QStringLiteral("Kopieren"), Von(kopie.Name()), fall.Fehler)
                            .match(text)
                            .hasMatch())
                << text.toStdString();
        }
    }
}

// What a save and the checks around it meet on a healthy folder: names that are missing or
// taken, another program's hold, a file system that cannot rename without replacing in one
// step. Each is an answer, and nothing is reported.
TEST_F(Systemfehler, AnswersThatCallersExpectSayNothing) {
    Datei_Schreiben("Anna.dat", "anna");
    Datei_Schreiben("Nur_Lesen.dat", "alt");
    Schreibschutz_Setzen("Nur_Lesen.dat");
    TFehlerausgabe ausgabe;

    // The save: its first new name is taken.
    Fehler_Planen(TAufruf::Oeffnen, 1, false, EEXIST);
    TDatei neu;
    ASSERT_TRUE(neu.Neu_Anlegen(Mueller + ".", std::nullopt));
    Fehlerplan_Loeschen();
    ASSERT_TRUE(neu.Alles_Schreiben(Inhalt));
    ASSERT_TRUE(neu.Zeit_Setzen(timespec{1'700'000'000, 0}));
    ASSERT_TRUE(neu.Synchronisieren());
    ASSERT_TRUE(neu.Schliessen());
    EXPECT_FALSE(Datei_Existiert(Mueller));
    EXPECT_FALSE(Eintrag_Existiert(Mueller));
    EXPECT_FALSE(Eintrag_Zeit(Mueller).isValid());
    EXPECT_FALSE(Datei_Stand_Lesen(Mueller).has_value());
    EXPECT_TRUE(Datei_Ersetzbar(Mueller));
    ASSERT_TRUE(Datei_Ersetzen(neu.Name(), Mueller));
    ASSERT_TRUE(Ordner_Synchronisieren());
    EXPECT_EQ(Datei_Inhalt(Mueller).toStdString(), Inhalt);

    // A read-only file is not replaced; a taken name is not moved onto.
    EXPECT_FALSE(Datei_Ersetzbar("Nur_Lesen.dat"));
    EXPECT_FALSE(Datei_Verschieben(Mueller, "Anna.dat"));
    EXPECT_EQ(Datei_Inhalt("Anna.dat"), "anna");

    // A file system that cannot rename without replacing in one step: the link does it.
    Fehler_Planen(TAufruf::Umbenennen, 1, false, EINVAL);
    EXPECT_TRUE(Datei_Verschieben(Mueller, "Bernd.dat"));
    Fehlerplan_Loeschen();
    EXPECT_EQ(Datei_Inhalt("Bernd.dat").toStdString(), Inhalt);
    EXPECT_FALSE(Datei_Existiert(Mueller));

    // Another program holds the file for the whole wait; then the file goes.
    const int anderer = ::open("Anna.dat", O_RDONLY);
    ASSERT_GE(anderer, 0);
    ASSERT_EQ(::flock(anderer, LOCK_EX), 0);
    TDatei gehalten;
    ASSERT_TRUE(gehalten.Oeffnen("Anna.dat"));
    EXPECT_EQ(gehalten.Halten(std::chrono::milliseconds(20)), TDatei::THalt::Besetzt);
    ::close(anderer);
    ASSERT_EQ(::unlink("Anna.dat"), 0);
    EXPECT_EQ(gehalten.Halten(std::chrono::milliseconds(0)), TDatei::THalt::Ersetzt);
    gehalten.Freigeben();

    EXPECT_EQ(ausgabe.Ende(), QString());
}

} // namespace
