// Each measurement stands beside its baseline, measured in the same run, so that the ratio
// says what the program costs over the floor its protocol allows.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "QNB_Unit.h"
#include "Verwaltung_Unit.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t MiB = 1024 * 1024;

// A text of the given size in 1252 with CR LF every 60 characters.
TKurztext Text_Von(int64_t groesse) {
    TKurztext text;
    text.reserve(static_cast<size_t>(groesse));
    for (int64_t i = 0; i < groesse; ++i)
        text.push_back(i % 62 == 60 ? '\r' : i % 62 == 61 ? '\n' : static_cast<char>('a' + i % 23));
    return text;
}

// Every measurement works in a fresh data folder on the disk, the working directory.
struct TOrdner {
    QTemporaryDir Ordner{QDir::tempPath() + QStringLiteral("/qnb-bench-XXXXXX")};
    QString Vorher = QDir::currentPath();
    TOrdner() { QDir::setCurrent(Ordner.path()); }
    ~TOrdner() { QDir::setCurrent(Vorher); }
};

void Speichern(const TKurztext& name, const TKurztext& text) {
    Satz_Position = 1;
    for (size_t i = 0; i < text.size() && Fehler_Code == 0; i += 255)
        Datensatz_Schreiben(name, text.substr(i, 255));
    Kopf_Speichern(name, 1);
}

TKurztext Laden(const TKurztext& name) {
    Datei_Pruefen(name);
    Kopf_Laden(name);
    Kopf.Kennwort = "kennwort";
    TKurztext text;
    while (Satz_Position != -1 && Fehler_Code == 0)
        text += Datensatz_Lesen(name);
    return text;
}

void Benutzer_Mit_Text(const TKurztext& name, const TKurztext& text) {
    Datei_Erstellen(name);
    Kopf.Kennwort = "kennwort";
    Speichern(name, text);
}

void Pruefen(benchmark::State& state) {
    if (Fehler_Code != 0)
        state.SkipWithError("a file operation failed");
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

void BM_Speichern_Store(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext text = Text_Von(state.range(0));
    Benutzer_Mit_Text("Anna", text);
    for (auto _ : state)
        Speichern("Anna", text);
    Pruefen(state);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Speichern_Store)
    ->Arg(MiB)
    ->Arg(10 * MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The syncs QNB makes for every change of a user file: the new file, its rename over the old
// one, and the folder.
void Einsetzen(int fd) {
    ::fsync(fd);
    ::close(fd);
    ::rename("Anna.dat.tmp", "Anna.dat");
    const int ordner = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(ordner);
    ::close(ordner);
}

// The same one-record-per-call sequence in bare system calls: open, seek, write, close per
// record into a new file, then the header, the time stamp, fsync, rename and the folder's fsync.
void BM_Speichern_Systemaufrufe(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext text = Text_Von(state.range(0));
    char satz[256] = {};
    for (auto _ : state) {
        ::unlink("Anna.dat.tmp");
        int64_t nummer = 1;
        for (size_t i = 0; i < text.size(); i += 255, ++nummer) {
            const int fd = ::open("Anna.dat.tmp", O_RDWR | O_CREAT, 0600);
            const size_t n = std::min<size_t>(255, text.size() - i);
            satz[0] = static_cast<char>(n);
            std::memcpy(satz + 1, text.data() + i, n);
            ::lseek(fd, nummer * 256, SEEK_SET);
            benchmark::DoNotOptimize(::write(fd, satz, 256));
            ::close(fd);
        }
        const int fd = ::open("Anna.dat.tmp", O_RDWR, 0600);
        benchmark::DoNotOptimize(::pwrite(fd, satz, 256, 0));
        benchmark::DoNotOptimize(::pwrite(fd, satz, 256, 0));
        ::futimens(fd, nullptr);
        Einsetzen(fd);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Speichern_Systemaufrufe)
    ->Arg(MiB)
    ->Arg(10 * MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One plain write of the same bytes with the same sync.
void BM_Speichern_Ein_Write(benchmark::State& state) {
    TOrdner ordner;
    const std::vector<char> bytes(static_cast<size_t>(state.range(0) / 255 + 2) * 256, 'x');
    for (auto _ : state) {
        const int fd = ::open("Anna.dat.tmp", O_RDWR | O_CREAT | O_TRUNC, 0600);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        Einsetzen(fd);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Speichern_Ein_Write)
    ->Arg(MiB)
    ->Arg(10 * MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Laden_Store(benchmark::State& state) {
    TOrdner ordner;
    const TKurztext text = Text_Von(state.range(0));
    Benutzer_Mit_Text("Anna", text);
    for (auto _ : state)
        benchmark::DoNotOptimize(Laden("Anna"));
    Pruefen(state);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Laden_Store)->Arg(MiB)->Arg(10 * MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Laden_Systemaufrufe(benchmark::State& state) {
    TOrdner ordner;
    Benutzer_Mit_Text("Anna", Text_Von(state.range(0)));
    char satz[256];
    for (auto _ : state) {
        struct stat info {};
        ::stat("Anna.dat", &info);
        TKurztext text;
        for (int64_t nummer = 1; nummer < info.st_size / 256; ++nummer) {
            const int fd = ::open("Anna.dat", O_RDWR);
            ::lseek(fd, nummer * 256, SEEK_SET);
            benchmark::DoNotOptimize(::read(fd, satz, 256));
            ::close(fd);
            text.append(satz + 1, static_cast<unsigned char>(satz[0]));
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Laden_Systemaufrufe)
    ->Arg(MiB)
    ->Arg(10 * MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Laden_Ein_Read(benchmark::State& state) {
    TOrdner ordner;
    Benutzer_Mit_Text("Anna", Text_Von(state.range(0)));
    std::vector<char> bytes(static_cast<size_t>(state.range(0) / 255 + 2) * 256);
    for (auto _ : state) {
        const int fd = ::open("Anna.dat", O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Laden_Ein_Read)->Arg(MiB)->Arg(10 * MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- A header write (a login) of a 10 MiB user ------------------------------------------

void BM_Kopf_Schreiben_10MiB(benchmark::State& state) {
    TOrdner ordner;
    Benutzer_Mit_Text("Anna", Text_Von(10 * MiB));
    for (auto _ : state) {
        Satz_Position = 0;
        Kopf_Speichern("Anna", 1);
    }
    Pruefen(state);
}
BENCHMARK(BM_Kopf_Schreiben_10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain copy of the file with the same sync.
void BM_Datei_Kopieren_Baseline_10MiB(benchmark::State& state) {
    TOrdner ordner;
    Benutzer_Mit_Text("Anna", Text_Von(10 * MiB));
    std::vector<char> puffer(64 * 1024);
    for (auto _ : state) {
        const int von = ::open("Anna.dat", O_RDONLY);
        const int nach = ::open("Kopie.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ssize_t n;
        while ((n = ::read(von, puffer.data(), puffer.size())) > 0)
            benchmark::DoNotOptimize(::write(nach, puffer.data(), static_cast<size_t>(n)));
        ::fsync(nach);
        ::close(nach);
        ::close(von);
        ::rename("Kopie.tmp", "Kopie.dat");
    }
}
BENCHMARK(BM_Datei_Kopieren_Baseline_10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The notebook window ----------------------------------------------------------------

QString Memo_Text(const TKurztext& text) {
    QString ergebnis = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    ergebnis.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return ergebnis;
}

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

void BM_Zeilenpruefung_10MiB(benchmark::State& state) {
    TQNB_Fenster fenster;
    fenster.Daten_Memo->Text_1252_Setzen(Text_Von(10 * MiB));
    for (auto _ : state)
        benchmark::DoNotOptimize(fenster.Daten_Memo->Erste_Zu_Lange_Zeile(255));
}
BENCHMARK(BM_Zeilenpruefung_10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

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
