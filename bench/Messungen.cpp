// Each measurement stands beside its baseline, measured in the same run, so that the ratio
// says what the program costs over the floor its protocol allows.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Memo.h"
#include "QNB_Unit.h"
#include "Speicherfolge.h"
#include "Sperre.h"
#include "Text_Von.h"
#include "Textsuche.h"
#include "Verwaltung_Unit.h"
#include "Zeichensatz.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t MiB = 1024 * 1024;

// Every measurement works in a fresh data folder on the disk, the working directory: in the home
// folder, or in QNB_ORDNER (bench/speicher_messen.sh points it to an XFS).
struct TOrdner {
    QTemporaryDir Ordner{qEnvironmentVariable("QNB_ORDNER", QDir::homePath()) +
                         QStringLiteral("/qnb-bench-XXXXXX")};
    QString Vorher = QDir::currentPath();
    TOrdner() { QDir::setCurrent(Ordner.path()); }
    ~TOrdner() { QDir::setCurrent(Vorher); }
};

void Benutzer_Mit_Text(const TKurztext& name, const TKurztext& text) {
    Datei_Erstellen(name);
    Kopf.Kennwort = "kennwort";
    Folge::Speichern(name, text);
}

void Pruefen(benchmark::State& state) {
    if (Fehler_Code != 0)
        state.SkipWithError("a file operation failed");
}

// Drops the file's pages from the cache, so that the next read comes from the disk.
void Cache_Leeren(const char* name) {
    const int fd = ::open(name, O_RDONLY);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Runs the operation and its baseline in turns, each timed alone after an untimed preparation,
// and reports the medians of both and their ratio.
// Taken in turns, both see the same state of the machine: a drift over the run, which on a
// virtual machine moves absolute times by a third, hits both alike. Each starts the same pause
// after the other ended: none, or (the rows "Nach_Pause") the seconds a user types between two
// Enters, after which this machine's first write is slower.
template <typename Tun, typename Grenze, typename Vorbereiten>
void Im_Wechsel(benchmark::State& state, Tun&& tun, Grenze&& grenze, Vorbereiten&& vorbereiten,
                std::chrono::milliseconds pause = {}) {
    using Uhr = std::chrono::steady_clock;
    std::vector<double> eigen, boden;
    auto ende = Uhr::now();
    for (auto _ : state) {
        vorbereiten();
        std::this_thread::sleep_until(ende + pause);
        const auto a = Uhr::now();
        tun();
        const auto b = Uhr::now();
        std::this_thread::sleep_until(b + pause);
        const auto c = Uhr::now();
        grenze();
        ende = Uhr::now();
        eigen.push_back(std::chrono::duration<double>(b - a).count());
        boden.push_back(std::chrono::duration<double>(ende - c).count());
        state.SetIterationTime(eigen.back());
    }
    auto median = [](std::vector<double>& werte) {
        std::sort(werte.begin(), werte.end());
        return werte.empty() ? 0.0 : werte[werte.size() / 2];
    };
    const double m_eigen = median(eigen);
    const double m_boden = median(boden);
    state.counters["QNB_ms"] = m_eigen * 1e3;
    state.counters["Grenze_ms"] = m_boden * 1e3;
    state.counters["Verhaeltnis"] = m_boden > 0 ? m_eigen / m_boden : 0.0;
}

template <typename Tun, typename Grenze>
void Im_Wechsel(benchmark::State& state, Tun&& tun, Grenze&& grenze) {
    Im_Wechsel(state, tun, grenze, [] {});
}

// --- The physical limits ----------------------------------------------------------------

// A save at the disk's limit: one write of the file's bytes into a new file, fsync, rename
// over the old one, fsync of the folder.
void Grenze_Schreiben(const std::string& bytes, const char* ziel) {
    const int fd = ::open("grenze.tmp", O_RDWR | O_CREAT | O_TRUNC, 0600);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename("grenze.tmp", ziel);
    const int ordner = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(ordner);
    ::close(ordner);
}

// A load at the limit: one read of the file and one pass of the key over its records, the
// repeated key laid out beforehand (as the store does once per key).
void Grenze_Lesen(std::string& bytes, const char* name) {
    static const auto strom = [] {
        const TKurztext kern = Schluessel_Erweitern("kennwort").substr(0, 20);
        std::array<unsigned char, 256> s{};
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<unsigned char>(kern[i % kern.size()]);
        return s;
    }();
    const int fd = ::open(name, O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
    ::close(fd);
    // Sixteen bytes at a time, as fast as a pass over the bytes goes.
    using TBlock = unsigned char __attribute__((vector_size(16)));
    auto* z = reinterpret_cast<unsigned char*>(bytes.data());
    for (size_t satz = 256; satz + 256 <= bytes.size(); satz += 256) {
        for (size_t i = 0; i < 240; i += 16) {
            TBlock a;
            TBlock b;
            std::memcpy(&a, z + satz + 1 + i, 16);
            std::memcpy(&b, strom.data() + i, 16);
            a -= b;
            std::memcpy(z + satz + 1 + i, &a, 16);
        }
        for (size_t i = 240; i < 255; ++i)
            z[satz + 1 + i] = static_cast<unsigned char>(z[satz + 1 + i] - strom[i]);
    }
    benchmark::DoNotOptimize(bytes.data());
}

// The backup copy at the limit: the system's copy of the file (on XFS a clone of its blocks)
// into a new file, fsync, rename over the old copy, fsync of the folder.
void Grenze_Kopieren(const char* quelle, const char* ziel) {
    const int von = ::open(quelle, O_RDONLY);
    const int fd = ::open("grenze.kopie", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    struct stat stand {};
    ::fstat(von, &stand);
    for (off_t rest = stand.st_size; rest > 0;) {
        const ssize_t n =
            ::copy_file_range(von, nullptr, fd, nullptr, static_cast<size_t>(rest), 0);
        if (n <= 0)
            break;
        rest -= n;
    }
    ::fsync(fd);
    ::close(fd);
    ::close(von);
    ::rename("grenze.kopie", ziel);
    const int ordner = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(ordner);
    ::close(ordner);
}

std::string Bytes_Von(const char* name) {
    QFile datei(QString::fromLatin1(name));
    datei.open(QIODevice::ReadOnly);
    return datei.readAll().toStdString();
}

// The file as another program's save leaves it: the same bytes, rights and time, written anew
// and renamed into place, so that the store knows none of it, and its pages in the cache as
// after any write (a copy by the system would share the blocks on XFS, its pages not read).
void Fremd_Ablegen(const char* name) {
    const std::string bytes = Bytes_Von(name);
    struct stat stand {};
    ::stat(name, &stand);
    const int fd = ::open("anderswo.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::fchmod(fd, stand.st_mode & 07777);
    const timespec zeiten[2] = {stand.st_atim, stand.st_mtim};
    ::futimens(fd, zeiten);
    ::fsync(fd);
    ::close(fd);
    ::rename("anderswo.tmp", name);
}

// The sizes of text, prose and long paragraphs, German and ASCII, for measurements beside
// their limit in turns; German prose also at 50 MiB and at the largest text a file can hold,
// where the cost per MiB shows whether it stays linear.
void Groessen(benchmark::internal::Benchmark* b) {
    for (const int64_t groesse : {int64_t{10 * 1024}, int64_t{100 * 1024}, MiB, 10 * MiB})
        for (const int lang : {0, 1})
            for (const int deutsch : {1, 0})
                b->Args({groesse, lang, deutsch});
    b->Args({50 * MiB, 0, 1});
    b->Args({Text_Max, 0, 1});
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}

using ::Text_Von;

// Size, long paragraphs and German from the benchmark's three arguments.
TKurztext Text_Von(const benchmark::State& state) {
    return Text_Von(state.range(0), state.range(1), state.range(2));
}

// The limit's files: a copy of the user file's bytes under another name, so that writing them
// never touches the file the store checks.
std::string Grenzdateien_Anlegen() {
    std::string bytes = Bytes_Von("Anna.dat");
    Grenze_Schreiben(bytes, "grenze.dat");
    Grenze_Schreiben(bytes, "grenze.old");
    return bytes;
}

// --- Cipher -----------------------------------------------------------------------------

void BM_Chiffre_Satz(benchmark::State& state) {
    const TKurztext text = Text_Von(255);
    const TKurztext schluessel = Schluessel_Erweitern("kennwort");
    for (auto _ : state)
        benchmark::DoNotOptimize(Verschluesseln(text, schluessel));
    state.SetBytesProcessed(state.iterations() * 255);
}
BENCHMARK(BM_Chiffre_Satz);

void BM_Memcpy_Satz(benchmark::State& state) {
    const TKurztext text = Text_Von(255);
    for (auto _ : state) {
        TKurztext kopie(text.size(), '\0');
        std::memcpy(kopie.data(), text.data(), text.size());
        benchmark::DoNotOptimize(kopie);
    }
    state.SetBytesProcessed(state.iterations() * 255);
}
BENCHMARK(BM_Memcpy_Satz);

// --- Saving and loading the text -------------------------------------------------------

void BM_Speichern(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext text = Text_Von(state);
    Benutzer_Mit_Text("Anna", text);
    const std::string bytes = Grenzdateien_Anlegen();
    Im_Wechsel(
        state, [&] { Folge::Speichern("Anna", text); },
        [&] { Grenze_Schreiben(bytes, "grenze.dat"); });
    Pruefen(state);
}
BENCHMARK(BM_Speichern)->Apply(Groessen);

// The same after the pause a user types before an Enter, and its limit after the same pause.
void BM_Speichern_Nach_Pause(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext text = Text_Von(state);
    Benutzer_Mit_Text("Anna", text);
    const std::string bytes = Grenzdateien_Anlegen();
    Im_Wechsel(
        state, [&] { Folge::Speichern("Anna", text); },
        [&] { Grenze_Schreiben(bytes, "grenze.dat"); }, [] {}, std::chrono::seconds(3));
    Pruefen(state);
}
BENCHMARK(BM_Speichern_Nach_Pause)
    ->Args({MiB, 0, 1})
    ->Args({10 * MiB, 0, 1})
    ->Args({50 * MiB, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7)
    ->Repetitions(1);

// A save's two halves: collecting the enciphered records, and putting the file in place.
void BM_Speichern_Saetze(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext text = Text_Von(state);
    Benutzer_Mit_Text("Anna", text);
    const std::string_view teil = text;
    for (auto _ : state) {
        Datensaetze_Schreiben("Anna", std::span<const std::string_view>(&teil, 1));
        state.PauseTiming();
        Kopf_Speichern("Anna", 1);
        state.ResumeTiming();
    }
    Pruefen(state);
}
BENCHMARK(BM_Speichern_Saetze)
    ->Args({100 * 1024, 0, 1})
    ->Args({MiB, 0, 1})
    ->Args({10 * MiB, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Speichern_Festschreiben(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext text = Text_Von(state);
    Benutzer_Mit_Text("Anna", text);
    const std::string_view teil = text;
    for (auto _ : state) {
        state.PauseTiming();
        Datensaetze_Schreiben("Anna", std::span<const std::string_view>(&teil, 1));
        state.ResumeTiming();
        Kopf_Speichern("Anna", 1);
    }
    Pruefen(state);
}
BENCHMARK(BM_Speichern_Festschreiben)
    ->Args({100 * 1024, 0, 1})
    ->Args({MiB, 0, 1})
    ->Args({10 * MiB, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A header write (a login, the settings, the administration) keeps the text records. Right
// after this program's own write (the settings, a logout) they are still in memory; Fremd: the
// file as another program left it before each turn, whose records the header write reads.
template <bool Fremd> void BM_Kopf_Schreiben(benchmark::State& state) {
    TOrdner ordner;
    Benutzer_Mit_Text("Anna", Text_Von(state));
    const std::string bytes = Grenzdateien_Anlegen();
    Im_Wechsel(
        state,
        [] {
            Satz_Position = 0;
            Kopf_Speichern("Anna", 1);
        },
        [&] { Grenze_Schreiben(bytes, "grenze.dat"); },
        [] {
            if (Fremd)
                Fremd_Ablegen("Anna.dat");
        });
    Pruefen(state);
}
BENCHMARK(BM_Kopf_Schreiben<false>)->Name("BM_Kopf_Schreiben")->Apply(Groessen);
BENCHMARK(BM_Kopf_Schreiben<true>)->Name("BM_Kopf_Schreiben_Fremd")->Apply(Groessen);

// A load beside one read and one pass of the key over the same bytes; cold: both files' pages
// dropped from the cache before each turn.
template <bool Kalt> void BM_Laden(benchmark::State& state) {
    TOrdner ordner;
    Benutzer_Mit_Text("Anna", Text_Von(state));
    std::string bytes = Grenzdateien_Anlegen();
    // The file as another program left it: the store keeps what it wrote itself in memory,
    // and a load of that very file would read no disk.
    Fremd_Ablegen("Anna.dat");
    // The text goes into one buffer from turn to turn, as the limit's bytes do.
    TKurztext text;
    Im_Wechsel(
        state,
        [&] {
            Datei_Pruefen("Anna");
            Kopf_Laden("Anna");
            Kopf.Kennwort = "kennwort";
            Datensaetze_Lesen("Anna", text);
            benchmark::DoNotOptimize(text.data());
        },
        [&] { Grenze_Lesen(bytes, "grenze.dat"); },
        [] {
            if (Kalt) {
                Cache_Leeren("Anna.dat");
                Cache_Leeren("grenze.dat");
            }
        });
    Pruefen(state);
}
BENCHMARK(BM_Laden<false>)->Name("BM_Laden_Warm")->Apply(Groessen);
BENCHMARK(BM_Laden<true>)->Name("BM_Laden_Kalt")->Apply(Groessen);

// A sign-in as the login window makes it, the first of a program: the file as another program
// left it. The user looked up, the lock taken, the check, the header, the attempt counted on disk
// before the password is compared, the header written with the count taken back and the password
// plain, the backup copy (the user's option), the text into a buffer of its own, which the
// notebook keeps. Beside it its limit: one read of the file and one pass of the key, the file
// written twice (the count, the header) and copied once, each as a save at the limit.
void BM_Anmeldung(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext original = Text_Von(state);
    Benutzer_Mit_Text("Anna", original);
    std::string bytes = Grenzdateien_Anlegen();
    const std::string inhalt = bytes;
    const TKurztext kennwort = "kennwort";
    Plattform::TSperre sperre;
    std::optional<TKurztext> text;
    bool gescheitert = false;
    Im_Wechsel(
        state,
        [&] {
            const auto gefunden = Benutzername_Erlaubt("Anna")
                                      ? Plattform::Eintraege_Suchen_Ohne_Gross_Klein("Anna.dat")
                                      : std::vector<std::string>{};
            gescheitert |= gefunden.empty();
            gescheitert |=
                sperre.Nehmen(Sperrdatei("Anna")) != Plattform::TSperre::TErgebnis::Genommen;
            Datei_Pruefen("Anna");
            Kopf_Laden("Anna");
            const TBenutzerKopf vorher = Kopf;
            ++Kopf.Fehlversuche;
            Satz_Position = 0;
            Kopf_Speichern("Anna", 0);
            gescheitert |= Fehler_Code != 0;
            Kopf.Kennwort = Auf_20_Zeichen(Entschluesseln(Kopf.Kennwort, kennwort));
            gescheitert |= Kopf.Kennwort != kennwort;
            Kopf.Status = vorher.Status;
            Kopf.Fehlversuche = 0;
            Satz_Position = 0;
            Kopf.Kennwort = Auf_20_Zeichen(kennwort);
            Kopf_Speichern("Anna", 1);
            gescheitert |= Fehler_Code != 0;
            if (Kopf.BackUp == 1)
                Datei_Kopieren("Anna.dat", "Anna.old");
            text.emplace();
            Datensaetze_Lesen("Anna", *text);
            gescheitert |= Fehler_Code != 0;
        },
        [&] {
            Grenze_Lesen(bytes, "grenze.dat");
            Grenze_Schreiben(inhalt, "grenze.dat");
            Grenze_Schreiben(inhalt, "grenze.dat");
            Grenze_Kopieren("grenze.dat", "grenze.old");
        },
        [&] {
            // The last turn's program has ended: its text and its lock are gone.
            text.reset();
            sperre.Loslassen();
            Fremd_Ablegen("Anna.dat");
        });
    if (gescheitert || !text || *text != original)
        state.SkipWithError("the sign-in failed or did not load the text");
}
BENCHMARK(BM_Anmeldung)->Apply(Groessen);

// --- The notebook window ----------------------------------------------------------------

QString Memo_Text(const TKurztext& text) {
    QString ergebnis = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    ergebnis.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return ergebnis;
}

// The notebook as the sign-in leaves it: the text loaded while the window was hidden, then
// shown; every Enter (automatic saving) checks the lines, converts the text and saves it.
struct TNotizbuch : TOrdner {
    TQNB_Fenster Fenster;
    explicit TNotizbuch(const TKurztext& text) {
        Benutzer_Mit_Text("Anna", text);
        Aktueller_Benutzer = "Anna";
        Laden_Wie_Anmeldung(text);
    }
    void Laden_Wie_Anmeldung(const TKurztext& text) {
        Fenster.hide();
        Fenster.Daten_Memo->Text_1252_Setzen(text);
        Fenster.show();
        QApplication::processEvents();
        // Painted, as the window is before anyone can type: the first Enter pays no first
        // layout of what the window shows.
        Fenster.repaint();
        QApplication::processEvents();
    }
};

// An Enter beside the save limit of the file it writes.
void BM_Enter(benchmark::State& state) {
    const TKurztext text = Text_Von(state);
    TNotizbuch notizbuch(text);
    notizbuch.Fenster.Speichern_ButtonClick();
    const std::string bytes = Grenzdateien_Anlegen();
    Im_Wechsel(
        state, [&] { notizbuch.Fenster.Speichern_ButtonClick(); },
        [&] { Grenze_Schreiben(bytes, "grenze.dat"); });
    Pruefen(state);
}
BENCHMARK(BM_Enter)
    ->Args({MiB, 0, 1})
    ->Args({10 * MiB, 0, 1})
    ->Args({MiB, 1, 1})
    ->Args({10 * MiB, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The parts of an Enter besides the save, on a memo of 10 MiB (prose, or long paragraphs): the
// line check alone, the text in 1252, and Qt's own copy of the memo's text, their floor.
void BM_Enter_Teile(benchmark::State& state) {
    TNotizbuch notizbuch(Text_Von(10 * MiB, state.range(0)));
    notizbuch.Fenster.Speichern_ButtonClick();
    for (auto _ : state) {
        if (state.range(1) == 0)
            benchmark::DoNotOptimize(notizbuch.Fenster.Daten_Memo->Erste_Zu_Lange_Zeile(255));
        else if (state.range(1) == 1)
            benchmark::DoNotOptimize(notizbuch.Fenster.Daten_Memo->Text_1252());
        else
            benchmark::DoNotOptimize(notizbuch.Fenster.Daten_Memo->document()->toRawText());
    }
}
BENCHMARK(BM_Enter_Teile)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Notizbuch_Laden_10MiB(benchmark::State& state) {
    const TKurztext text = Text_Von(10 * MiB);
    TQNB_Fenster fenster;
    for (auto _ : state)
        fenster.Daten_Memo->Text_1252_Setzen(text);
}
BENCHMARK(BM_Notizbuch_Laden_10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetPlainText_10MiB(benchmark::State& state) {
    const QString text = Memo_Text(Text_Von(10 * MiB));
    QPlainTextEdit memo;
    for (auto _ : state)
        memo.setPlainText(text);
}
BENCHMARK(BM_SetPlainText_10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of any line check: one look at every paragraph's length.
void BM_Absatzlaengen_10MiB(benchmark::State& state) {
    QPlainTextEdit memo;
    memo.setPlainText(Memo_Text(Text_Von(10 * MiB)));
    for (auto _ : state) {
        int laengste = 0;
        for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next())
            laengste = std::max(laengste, b.length());
        benchmark::DoNotOptimize(laengste);
    }
}
BENCHMARK(BM_Absatzlaengen_10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Search in the text -----------------------------------------------------------------

// 50 MiB of German prose (umlauts, ß, „ “ – €, CR LF every 62 characters) in a memo, as a
// load leaves it, and the same text as plain strings.
struct TSuchtext {
    TKurztext Bytes;
    QString Dokument;
    Plattform::TMemo Memo{nullptr};
    explicit TSuchtext(bool lang) : Bytes(Text_Von(50 * MiB, lang)) {
        Bytes += "\r\nAm Ende die Quitte.";
        Memo.resize(601, 345);
        Memo.Text_1252_Setzen(Bytes);
        Dokument = Memo.document()->toRawText();
    }
    int Ende() const { return Memo.document()->characterCount() - 1; }
};

TSuchtext& Suchtext(bool lang) {
    static TSuchtext prosa(false);
    static TSuchtext absaetze(true);
    return lang ? absaetze : prosa;
}

// The terms: once at the very end; nowhere, though their first seven letters stand in every
// sentence; nowhere, with an umlaut among letters that stand in every sentence.
const char* const Suchbegriffe[] = {"Quitte", "Rathausplatz",
                                    "Br\xFC"
                                    "ckenzoll"};

// The memo's search from the start beside std::string::find of the same bytes; both read the
// whole text. Arguments: term, case kept (1) or not, long paragraphs.
void BM_Suchen_50MiB(benchmark::State& state) {
    TSuchtext& text = Suchtext(state.range(2));
    const std::string begriff = Suchbegriffe[state.range(0)];
    const Plattform::TSuchmuster muster(begriff, state.range(1) == 1);
    std::optional<int> treffer;
    size_t stelle = 0;
    Im_Wechsel(
        state, [&] { treffer = text.Memo.Text_Suchen(muster, 0, text.Ende(), false); },
        [&] { stelle = text.Bytes.find(begriff); });
    if (treffer.has_value() != (stelle != std::string::npos))
        state.SkipWithError("the memo and std::string::find disagree");
}
BENCHMARK(BM_Suchen_50MiB)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0}})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Backwards from the end beside std::string::rfind.
void BM_Suchen_Rueckwaerts_50MiB(benchmark::State& state) {
    TSuchtext& text = Suchtext(false);
    const std::string begriff = Suchbegriffe[state.range(0)];
    const Plattform::TSuchmuster muster(begriff, false);
    std::optional<int> treffer;
    size_t stelle = 0;
    Im_Wechsel(
        state, [&] { treffer = text.Memo.Text_Suchen(muster, 0, text.Ende(), true); },
        [&] { stelle = text.Bytes.rfind(begriff); });
    if (treffer.has_value() != (stelle != std::string::npos))
        state.SkipWithError("the memo and std::string::rfind disagree");
}
BENCHMARK(BM_Suchen_Rueckwaerts_50MiB)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Letter case ignored, beside QString::indexOf of the document's text with Qt::CaseInsensitive.
void BM_Suchen_QString_50MiB(benchmark::State& state) {
    TSuchtext& text = Suchtext(false);
    const std::string begriff = Suchbegriffe[state.range(0)];
    const QString q_begriff = Plattform::Text_Nach_Unicode(begriff);
    const Plattform::TSuchmuster muster(begriff, false);
    std::optional<int> treffer;
    qsizetype stelle = 0;
    Im_Wechsel(
        state, [&] { treffer = text.Memo.Text_Suchen(muster, 0, text.Ende(), false); },
        [&] { stelle = text.Dokument.indexOf(q_begriff, 0, Qt::CaseInsensitive); });
    if (treffer.value_or(-1) != stelle)
        state.SkipWithError("the memo and QString::indexOf disagree");
}
BENCHMARK(BM_Suchen_QString_50MiB)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The floor of any search: one memchr of a byte that the text does not hold.
void BM_Memchr_50MiB(benchmark::State& state) {
    TSuchtext& text = Suchtext(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(text.Bytes.data(), '#', text.Bytes.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.Bytes.size()));
}
BENCHMARK(BM_Memchr_50MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The administration list ------------------------------------------------------------

struct TBenutzerordner : TOrdner {
    TBenutzerordner() {
        Datei_Erstellen("Administrator");
        for (int i = 0; i < 2000; ++i)
            Datei_Erstellen("Benutzer" + std::to_string(i));
    }
};

void BM_Verwaltung_Oeffnen_2000(benchmark::State& state) {
    TBenutzerordner ordner;
    Verwaltung_Fenster = new TVerwaltung_Fenster;
    Plattform::TFenster::Modal_Beobachter = [](Plattform::TFenster& f) { f.hide(); };
    for (auto _ : state) {
        Kopf_Laden("Administrator");
        Verwaltung_Fenster->Modal_Zeigen();
    }
    if (Verwaltung_Fenster->BenutzerListe_ListBox->count() != 2001)
        state.SkipWithError("the list is not complete");
    Plattform::TFenster::Modal_Beobachter = nullptr;
    delete Verwaltung_Fenster;
    Verwaltung_Fenster = nullptr;
}
BENCHMARK(BM_Verwaltung_Oeffnen_2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the folder's names alone.
void BM_Ordner_Lesen_2000(benchmark::State& state) {
    TBenutzerordner ordner;
    for (auto _ : state)
        benchmark::DoNotOptimize(QDir(QStringLiteral(".")).entryList(QDir::Files, QDir::Unsorted));
}
BENCHMARK(BM_Ordner_Lesen_2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
