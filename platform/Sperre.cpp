#include "Sperre.h"

#include "Aufruf.h"
#include "Dateisystem.h"
#include "Haken.h"
#include "Sperrentscheidung.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Plattform {

// One lock this program holds, shared by its lock object and the renewing thread.
struct TGehalten {
    std::string Name; // 1252
    QByteArray Pfad;
    std::string Marke;
    // The system's lock on the file at the name keeps every other program out: a folder of this
    // machine, where the name is confirmed by one look at it.
    bool Kern_Haelt = false;
    bool Netz = false;
    pid_t Prozess = 0; // the one that took it: a forked child holds none of its parent's locks
    dev_t Geraet = 0;
    ino_t Knoten = 0;
    std::chrono::nanoseconds Takt{};
    std::atomic<bool> Verloren{false};

    // The descriptor, between its object and the renewing thread, which never waits for the
    // registry while it holds this.
    std::mutex Zugriff;
    int Deskriptor = -1;
    TSperrsatz Satz;
    bool Beendet = false;

    std::chrono::steady_clock::time_point Faellig; // under the registry's mutex
};

namespace {
using namespace std::chrono_literals;
using TArt = Sperre_Haken::TNamensaenderung;

constexpr std::chrono::milliseconds Verfall_Eigen = 90s;
// How long a share may refuse to rename or remove a file that a handle was just closed on.
constexpr auto Beharren = 2s;
constexpr int Oeffnen_Art = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A descriptor closed with its scope. close() is never made again: it lets go however it ends.
class TOffen {
public:
    TOffen() = default;
    explicit TOffen(int fd) : Fd(fd) {}
    TOffen(const TOffen&) = delete;
    TOffen& operator=(const TOffen&) = delete;
    TOffen& operator=(TOffen&& andere) noexcept {
        Schliessen();
        Fd = std::exchange(andere.Fd, -1);
        return *this;
    }
    ~TOffen() { Schliessen(); }
    int Nummer() const { return Fd; }
    int Abgeben() { return std::exchange(Fd, -1); }
    void Schliessen() {
        if (Fd >= 0)
            ::close(std::exchange(Fd, -1));
    }

private:
    int Fd = -1;
};

// One call of the system for a lock's file. The program's own steps take the fault a test planned
// for a lock; the renewing thread asks no hook, as tests plan the failures of those steps.
template <typename Aufruf>
auto Rufen(bool haken, const char* vorgang, const QByteArray& pfad, Aufruf aufruf,
           std::initializer_list<int> erwartet = {}) {
    TStoerung geplant = haken ? Stoerung(TAufruf::Sperren) : TStoerung{};
    return Aufrufen([&] { return Von(vorgang, pfad); }, geplant, aufruf, erwartet);
}

// A rename, link or removal. On a share the server may refuse one for a moment while a handle
// of the file is still being closed (SMB answers EBUSY): there it is made again for up to about
// 2 s. Answers the caller expects are not reported.
template <typename Aufruf>
int Namen_Aendern(TArt art, const QByteArray& pfad, bool netz, Aufruf aufruf,
                  std::initializer_list<int> erwartet, bool haken = true) {
    static constexpr const char* Vorgang[] = {"Umbenennen", "Verknüpfen", "Entfernen"};
    const char* const vorgang = Vorgang[static_cast<int>(art)];
    const auto ende = std::chrono::steady_clock::now() + Beharren;
    for (;;) {
        TStoerung geplant = haken ? Stoerung(TAufruf::Sperren) : TStoerung{};
        if (haken && Sperre_Haken::Namensaenderung && geplant.Fehler == 0)
            geplant.Fehler = Sperre_Haken::Namensaenderung(art, pfad.constData());
        const int ergebnis = Aufrufen([&] { return Von(vorgang, pfad); }, geplant, aufruf,
                                      {ENOENT, EEXIST, EINVAL, ENOSYS, ENOTSUP, EPERM, EMLINK,
                                       ENOTEMPTY, EBUSY, EACCES, ETXTBSY});
        const int fehler = errno;
        const bool vorlaeufig = fehler == EBUSY || fehler == EACCES || fehler == ETXTBSY;
        if (ergebnis == 0)
            return 0;
        if (netz && vorlaeufig && std::chrono::steady_clock::now() < ende) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (std::find(erwartet.begin(), erwartet.end(), fehler) == erwartet.end())
            Melden(Von(vorgang, pfad), fehler);
        errno = fehler;
        return ergebnis;
    }
}

bool Entfernen(const QByteArray& pfad, bool netz, bool haken = true) {
    return Namen_Aendern(
               TArt::Entfernen, pfad, netz, [&] { return ::unlink(pfad.constData()); }, {ENOENT},
               haken) == 0 ||
           errno == ENOENT;
}

bool Gleich(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Ortstext(const struct stat& info) {
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::chrono::nanoseconds Als_Dauer(const timespec& zeit) {
    return std::chrono::seconds(zeit.tv_sec) + std::chrono::nanoseconds(zeit.tv_nsec);
}

// The pause after which a record written to take a file over must still stand, and after which a
// share's refusal is looked at again.
std::chrono::nanoseconds Pause() {
    return std::min<std::chrono::nanoseconds>(1s, Sperre_Verfallszeit() / 10);
}

// A small file of the system (/proc), whole; none when it is not there.
std::optional<std::string> Systemdatei_Lesen(const QByteArray& pfad) {
    TOffen fd(Rufen(false, "Lesen", pfad,
                    [&] { return ::open(pfad.constData(), O_RDONLY | O_CLOEXEC); },
                    {ENOENT, ESRCH, EACCES}));
    if (fd.Nummer() < 0)
        return std::nullopt;
    std::array<char, 1024> puffer{};
    // Read where the compiler sees the buffer, so that a hardened build checks its size; an
    // interrupted read is made again and a failure reported as the wrapper would.
    ssize_t n = -1;
    do
        n = ::read(fd.Nummer(), puffer.data(), puffer.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno != ESRCH)
            Melden(Von("Lesen", pfad), errno);
        return std::nullopt;
    }
    return std::string(puffer.data(), static_cast<size_t>(n));
}

const std::string& Boot() {
    static const std::string boot = [] {
        std::string id = Systemdatei_Lesen("/proc/sys/kernel/random/boot_id").value_or("");
        std::erase_if(id, [](char z) { return z == '\n' || z == '\r'; });
        return id;
    }();
    return boot;
}

std::string Rechner() {
    std::array<char, 256> name{};
    if (Aufrufen([] { return std::string("Lesen des Rechnernamens"); },
                 [&] { return ::gethostname(name.data(), name.size() - 1); }) != 0)
        return {};
    return name.data();
}

// Read anew each time: a forked child has a start of its own.
std::optional<unsigned long long> Eigener_Beginn() {
    const auto stat = Systemdatei_Lesen("/proc/self/stat");
    return stat ? Prozessbeginn_Lesen(*stat) : std::nullopt;
}

TSperrsatz Eigener_Satz(const std::string& ort) {
    return TSperrsatz{
        Rechner(), ::getpid(), Eigener_Beginn(),
        Boot(),    ort,        std::to_string(QRandomGenerator::system()->generate64()),
        0};
}

// Whether the process of that id on this host lives, and since when.
std::pair<TProzessbefund, std::optional<unsigned long long>> Prozess_Pruefen(long long prozess) {
    if (prozess <= 0 || prozess > INT_MAX)
        return {TProzessbefund::Fehlt, std::nullopt};
    const pid_t pid = static_cast<pid_t>(prozess);
    // The system answers for processes of every account, also where /proc hides them.
    if (Aufrufen([] { return std::string("Prüfen eines Prozesses"); },
                 [&] { return ::kill(pid, 0); }, {ESRCH, EPERM}) != 0 &&
        errno == ESRCH)
        return {TProzessbefund::Fehlt, std::nullopt};
    const auto stat =
        Systemdatei_Lesen(QByteArray("/proc/") + QByteArray::number(pid) + QByteArray("/stat"));
    return {TProzessbefund::Lebt, stat ? Prozessbeginn_Lesen(*stat) : std::nullopt};
}

// The current moment by the clock of the file system that holds the folder (a share's server):
// the time it stamps on a new file made for the purpose.
std::optional<std::chrono::nanoseconds> Ordnerzeit(const std::string& datei, bool netz) {
    TDatei probe;
    if (!probe.Neu_Anlegen(datei + ".", std::nullopt, TAufruf::Sperren))
        return std::nullopt;
    const timespec zeit = probe.Stand().Zeit;
    const auto pfad = Systempfad(probe.Name());
    probe.Freigeben();
    if (pfad)
        (void)Entfernen(*pfad, netz);
    return Als_Dauer(zeit) + Sperre_Haken::Ordnerzeit_Versatz;
}

// A share's server may keep the write time of a file while a handle writes it, and stamp it only
// when the handle closes (Samba does, as Windows): a holder that keeps its file open stamps it
// itself, with the server's own time, taken from a probe made for the purpose.
bool Stempeln(int fd, const QByteArray& pfad, bool haken, bool netz) {
    static constexpr char Zeichen[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray probe = pfad + ".";
    for (int i = 0; i < 6; ++i)
        probe += Zeichen[QRandomGenerator::system()->bounded(62)];
    probe += ".tmp";
    TOffen neu(Rufen(haken, "Anlegen", probe, [&] {
        return ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | Oeffnen_Art, 0600);
    }));
    if (neu.Nummer() < 0)
        return false;
    struct stat info {};
    const bool gelesen =
        Rufen(haken, "Prüfen", probe, [&] { return ::fstat(neu.Nummer(), &info); }) == 0;
    neu.Schliessen();
    (void)Entfernen(probe, netz, haken);
    // Both times: a share may set none when one of them is left out (smbnetfs does).
    const timespec zeiten[2] = {info.st_mtim, info.st_mtim};
    return gelesen &&
           Rufen(haken, "Setzen der Zeit", pfad, [&] { return ::futimens(fd, zeiten); }) == 0;
}

TKernsperre Kern_Sperren(int fd, bool schreibbar, const QByteArray& pfad) {
    if (Sperre_Haken::Kernsperre_Aus)
        return TKernsperre::Ohne;
    struct flock sperre {};
    sperre.l_type = F_WRLCK;
    sperre.l_whence = SEEK_SET;
    // A file system without locks is an answer, not a failure.
    const std::initializer_list<int> ohne = {EINVAL, ENOLCK, ENOTSUP, ENOSYS, EBADF};
    if (!schreibbar) {
        if (Rufen(
                true, "Sperren", pfad, [&] { return ::fcntl(fd, F_OFD_GETLK, &sperre); }, ohne) !=
            0)
            return TKernsperre::Ohne;
        return sperre.l_type == F_UNLCK   ? TKernsperre::Frei
               : sperre.l_type == F_RDLCK ? TKernsperre::Ohne
                                          : TKernsperre::Besetzt;
    }
    if (Rufen(true, "Sperren", pfad, [&] { return ::fcntl(fd, F_OFD_SETLK, &sperre); },
              {EAGAIN, EACCES, EINVAL, ENOLCK, ENOTSUP, ENOSYS}) == 0)
        return TKernsperre::Eigen;
    if (errno == EAGAIN || errno == EACCES) {
        // Holders take write locks. A read lock is anyone's who may read the file, and no
        // holder's: then the system's lock tells nothing, and the record decides.
        struct flock wer {};
        wer.l_type = F_WRLCK;
        wer.l_whence = SEEK_SET;
        if (Rufen(true, "Sperren", pfad, [&] { return ::fcntl(fd, F_OFD_GETLK, &wer); }) == 0 &&
            wer.l_type == F_RDLCK)
            return TKernsperre::Ohne;
        return TKernsperre::Besetzt;
    }
    if (errno != EINVAL)
        return TKernsperre::Ohne;
    // A system without locks of open file descriptions: the older kind serves as well.
    if (Rufen(true, "Sperren", pfad, [&] { return ::flock(fd, LOCK_EX | LOCK_NB); },
              {EWOULDBLOCK, EINVAL, ENOLCK, ENOTSUP, ENOSYS}) == 0)
        return TKernsperre::Eigen;
    return errno == EWOULDBLOCK ? TKernsperre::Besetzt : TKernsperre::Ohne;
}

// The system's lock on a file just made: a program looking at the file holds that lock for the
// look, a few calls; one that holds it longer is another holder.
TKernsperre Kern_Sperren_Abwarten(int fd, const QByteArray& pfad) {
    const auto ende = std::chrono::steady_clock::now() + 500ms;
    TKernsperre kern = Kern_Sperren(fd, true, pfad);
    while (kern == TKernsperre::Besetzt && std::chrono::steady_clock::now() < ende) {
        std::this_thread::sleep_for(2ms);
        kern = Kern_Sperren(fd, true, pfad);
    }
    return kern;
}

// The whole record in one call, over what the file held: records of this program are all of one
// length, and a shorter one is cut to its end.
bool Schreiben(int fd, const std::string& inhalt, bool haken, const QByteArray& pfad,
               bool kuerzen) {
    const ssize_t n = Rufen(haken, "Schreiben", pfad,
                            [&] { return ::pwrite(fd, inhalt.data(), inhalt.size(), 0); });
    if (n >= 0 && static_cast<size_t>(n) != inhalt.size())
        Melden(Von("Schreiben", pfad),
               "nur " + std::to_string(n) + " von " + std::to_string(inhalt.size()) + " Bytes");
    if (n < 0 || static_cast<size_t>(n) != inhalt.size())
        return false;
    return !kuerzen || Rufen(haken, "Schreiben", pfad, [&] {
                           return ::ftruncate(fd, static_cast<off_t>(inhalt.size()));
                       }) == 0;
}

// The start of an open lock file, in one read: more than Sperrsatz_Max is no record anyway.
bool Lesen(int fd, std::string& inhalt, bool haken, const QByteArray& pfad) {
    inhalt.assign(Sperrsatz_Max + 1, '\0');
    const ssize_t n =
        Rufen(haken, "Lesen", pfad, [&] { return ::pread(fd, inhalt.data(), inhalt.size(), 0); });
    inhalt.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return n >= 0;
}

// What the name shows now, read by the name: a holder that stood still may hold a descriptor of
// a file that is no longer there.
enum class TLesung { Gelesen, Fehlt, Fehler };
TLesung Lesen_Nach_Namen(const QByteArray& pfad, bool haken, std::string& inhalt) {
    inhalt.clear();
    TOffen fd(Rufen(haken, "Lesen", pfad,
                    [&] { return ::open(pfad.constData(), O_RDONLY | Oeffnen_Art); },
                    {ENOENT, ELOOP, ENXIO}));
    if (fd.Nummer() < 0)
        return errno == ENOENT
                   ? TLesung::Fehlt
                   : (errno == ELOOP || errno == ENXIO ? TLesung::Gelesen : TLesung::Fehler);
    struct stat info {};
    if (Rufen(haken, "Lesen", pfad, [&] { return ::fstat(fd.Nummer(), &info); }) != 0)
        return TLesung::Fehler;
    // What is no regular file holds no record.
    if (!S_ISREG(info.st_mode))
        return TLesung::Gelesen;
    return Lesen(fd.Nummer(), inhalt, haken, pfad) ? TLesung::Gelesen : TLesung::Fehler;
}

bool Traegt_Marke(const std::string& inhalt, const std::string& marke) {
    const auto satz = Sperrsatz_Lesen(inhalt);
    return satz && satz->Marke == marke;
}

// ---- The registry of held locks and their renewal -------------------------------------------

struct TRegister {
    std::mutex Schutz;
    std::condition_variable Wecker;
    std::vector<std::shared_ptr<TGehalten>> Eintraege;
    // Runs while a lock is held; a thread whose generation is past ends.
    std::thread* Erneuerer = nullptr;
    unsigned long Generation = 0;
};

TRegister& Register() {
    // Never destroyed: a lock object may be let go while the program ends.
    static TRegister* const r = [] {
        auto* neu = new TRegister;
        // A forked child holds none of its parent's locks, has no renewing thread, and must
        // find the registry's mutex free.
        ::pthread_atfork([] { Register().Schutz.lock(); }, [] { Register().Schutz.unlock(); },
                         [] {
                             TRegister& kind = Register();
                             kind.Eintraege.clear();
                             kind.Erneuerer = nullptr; // a thread of the parent's
                             kind.Schutz.unlock();
                         });
        return neu;
    }();
    return *r;
}

bool Zuruecklegen(TGehalten& h);

// Writes the record anew, so that the file's time says that its holder lives; the file system
// stamps it with its own clock, a share's server's included. Only while the file at the name
// still carries this lock's mark: once not, the lock is lost, and its file is another's.
void Erneuern(TGehalten& h) {
    const std::lock_guard zugriff(h.Zugriff);
    if (h.Beendet || h.Verloren)
        return;
    std::string jetzt;
    switch (Lesen_Nach_Namen(h.Pfad, false, jetzt)) {
    case TLesung::Fehler:
        return; // a share that does not answer now: the next round asks again
    case TLesung::Fehlt:
        if (!Zuruecklegen(h))
            h.Verloren = true;
        return;
    case TLesung::Gelesen:
        break;
    }
    if (!Traegt_Marke(jetzt, h.Marke)) {
        h.Verloren = true;
        return;
    }
    ++h.Satz.Erneuert;
    if (Schreiben(h.Deskriptor, Sperrsatz_Bilden(h.Satz), false, h.Pfad, false) && h.Netz)
        (void)Stempeln(h.Deskriptor, h.Pfad, false, true);
}

void Erneuerer_Laufen(unsigned long generation) {
    TRegister& r = Register();
    std::unique_lock halt(r.Schutz);
    while (r.Generation == generation) {
        const auto jetzt = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<TGehalten>> faellig;
        auto naechste = jetzt + 1h;
        for (const auto& e : r.Eintraege) {
            if (e->Faellig <= jetzt) {
                e->Faellig = jetzt + e->Takt;
                faellig.push_back(e);
            }
            naechste = std::min(naechste, e->Faellig);
        }
        if (!faellig.empty()) {
            // A share that stalls must not hold up the next lock or letting go of another.
            halt.unlock();
            for (const auto& e : faellig)
                Erneuern(*e);
            faellig.clear();
            halt.lock();
            continue;
        }
        r.Wecker.wait_until(halt, naechste);
    }
}

void Eintragen(const std::shared_ptr<TGehalten>& h) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    h->Faellig = std::chrono::steady_clock::now() + h->Takt;
    r.Eintraege.push_back(h);
    if (!r.Erneuerer)
        r.Erneuerer = new std::thread(Erneuerer_Laufen, r.Generation);
    // It may wait longer than this lock's first renewal.
    r.Wecker.notify_all();
}

// The renewing thread to join once nothing is held, else none.
std::unique_ptr<std::thread> Austragen(const std::shared_ptr<TGehalten>& h) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    std::erase(r.Eintraege, h);
    if (!r.Eintraege.empty() || !r.Erneuerer)
        return nullptr;
    ++r.Generation;
    r.Wecker.notify_all();
    return std::unique_ptr<std::thread>(std::exchange(r.Erneuerer, nullptr));
}

std::vector<std::shared_ptr<TGehalten>> Eintraege_Von(const std::string& datei) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    std::vector<std::shared_ptr<TGehalten>> gefunden;
    for (const auto& e : r.Eintraege)
        if (e->Name == datei)
            gefunden.push_back(e);
    return gefunden;
}

bool Bestaetigt(TGehalten& h) {
    if (h.Prozess != ::getpid())
        return false;
    const std::lock_guard zugriff(h.Zugriff);
    if (h.Beendet || h.Verloren)
        return false;
    if (h.Kern_Haelt) {
        // The file held stays open, so no other file can have its device and inode.
        struct stat info {};
        if (Rufen(true, "Prüfen", h.Pfad, [&] { return ::lstat(h.Pfad.constData(), &info); },
                  {ENOENT}) != 0) {
            if (errno != ENOENT)
                return false;
            if (!Zuruecklegen(h))
                h.Verloren = true;
            return !h.Verloren;
        }
        if (info.st_dev != h.Geraet || info.st_ino != h.Knoten)
            h.Verloren = true;
        return !h.Verloren;
    }
    std::string inhalt;
    const TLesung lesung = Lesen_Nach_Namen(h.Pfad, true, inhalt);
    if (lesung == TLesung::Fehler)
        return false;
    if (lesung == TLesung::Fehlt ? !Zuruecklegen(h) : !Traegt_Marke(inhalt, h.Marke))
        h.Verloren = true;
    return !h.Verloren;
}

// Removes the file while the system's lock still holds it, where that lock reaches every program
// of the folder: none can take it over in place between the two and lose it to this removal.
// Elsewhere it is closed first, as a server may refuse to remove an open file, and removed only
// while it still carries this lock's mark.
void Freigeben(TGehalten& h) {
    if (h.Kern_Haelt) {
        struct stat info {};
        if (!h.Verloren &&
            Rufen(true, "Prüfen", h.Pfad, [&] { return ::lstat(h.Pfad.constData(), &info); },
                  {ENOENT}) == 0 &&
            info.st_dev == h.Geraet && info.st_ino == h.Knoten)
            (void)Entfernen(h.Pfad, h.Netz);
        ::close(std::exchange(h.Deskriptor, -1));
        return;
    }
    ::close(std::exchange(h.Deskriptor, -1));
    std::string inhalt;
    if (!h.Verloren && Lesen_Nach_Namen(h.Pfad, true, inhalt) == TLesung::Gelesen &&
        Traegt_Marke(inhalt, h.Marke))
        (void)Entfernen(h.Pfad, h.Netz);
}

// ---- The steps of taking a lock ---------------------------------------------------------------

std::shared_ptr<TGehalten> Gehalten_Bilden(const std::string& datei, const QByteArray& pfad,
                                           TOffen& fd, TSperrsatz satz, const struct stat& name,
                                           bool kern_haelt, bool netz) {
    auto h = std::make_shared<TGehalten>();
    h->Name = datei;
    h->Pfad = pfad;
    h->Marke = satz.Marke;
    h->Kern_Haelt = kern_haelt && !netz;
    h->Netz = netz;
    h->Prozess = ::getpid();
    h->Geraet = name.st_dev;
    h->Knoten = name.st_ino;
    h->Takt = Sperre_Verfallszeit() / 6;
    h->Deskriptor = fd.Abgeben();
    h->Satz = std::move(satz);
    return h;
}

// What stands at the name, and for a regular file what it says and what the system's lock says.
struct TBlick {
    TEintragsart Art = TEintragsart::Keiner;
    TOffen Datei;
    bool Schreibbar = false;
    struct stat Offen {};
    TKernsperre Kern = TKernsperre::Ohne;
    std::string Inhalt;
};
enum class TAnsicht { Gesehen, Veraendert, Unmoeglich };

TAnsicht Datei_Oeffnen(const QByteArray& pfad, TBlick& blick) {
    const char* const p = pfad.constData();
    int fd = Rufen(true, "Öffnen", pfad, [&] { return ::open(p, O_RDWR | Oeffnen_Art); },
                   {EACCES, EPERM, EROFS, ETXTBSY, ENOENT, ELOOP, ENXIO});
    blick.Schreibbar = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
        fd = Rufen(true, "Öffnen", pfad, [&] { return ::open(p, O_RDONLY | Oeffnen_Art); },
                   {ENOENT, ELOOP, ENXIO});
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP || errno == ENXIO ? TAnsicht::Veraendert
                                                                   : TAnsicht::Unmoeglich;
    blick.Datei = TOffen(fd);
    return Rufen(true, "Prüfen", pfad, [&] { return ::fstat(fd, &blick.Offen); }) == 0
               ? TAnsicht::Gesehen
               : TAnsicht::Unmoeglich;
}

// Each step finds the name as another program may just have left it: Veraendert when it changed
// under this look. A share may give a file another inode number at each open, so there the
// record alone tells files apart.
TAnsicht Ansehen(const QByteArray& pfad, bool netz, TBlick& blick) {
    struct stat eintrag {};
    if (Rufen(true, "Prüfen", pfad, [&] { return ::lstat(pfad.constData(), &eintrag); },
              {ENOENT}) != 0) {
        blick.Art = TEintragsart::Keiner;
        return errno == ENOENT ? TAnsicht::Gesehen : TAnsicht::Unmoeglich;
    }
    if (!S_ISREG(eintrag.st_mode)) {
        blick.Art = S_ISDIR(eintrag.st_mode) ? TEintragsart::Ordner : TEintragsart::Anderes;
        return TAnsicht::Gesehen;
    }
    blick.Art = TEintragsart::Datei;
    if (const TAnsicht offen = Datei_Oeffnen(pfad, blick); offen != TAnsicht::Gesehen) {
        // One that this program may not even read is no lock of the folder's programs, which
        // make theirs readable for all who use the folder: it goes, unopened, where it may.
        if (offen == TAnsicht::Unmoeglich && (errno == EACCES || errno == EPERM)) {
            blick.Art = TEintragsart::Anderes;
            return TAnsicht::Gesehen;
        }
        return offen;
    }
    if (!S_ISREG(blick.Offen.st_mode) || (!netz && !Gleich(blick.Offen, eintrag)))
        return TAnsicht::Veraendert;
    blick.Kern = Kern_Sperren(blick.Datei.Nummer(), blick.Schreibbar, pfad);
    if (blick.Kern == TKernsperre::Besetzt)
        return TAnsicht::Gesehen;
    // A program letting go removes the file while it still holds it: the name must still name
    // the file locked, or the lock belongs to a file that is gone.
    struct stat jetzt {};
    if (!netz && (Rufen(true, "Prüfen", pfad, [&] { return ::lstat(pfad.constData(), &jetzt); },
                        {ENOENT}) != 0 ||
                  !Gleich(jetzt, blick.Offen)))
        return TAnsicht::Veraendert;
    return Lesen(blick.Datei.Nummer(), blick.Inhalt, true, pfad) ? TAnsicht::Gesehen
                                                                 : TAnsicht::Unmoeglich;
}

TSperrbefund Befund_Bilden(const TBlick& blick, const std::string& datei, bool netz) {
    TSperrbefund b;
    b.Art = blick.Art;
    b.Kern = blick.Kern;
    b.Schreibbar = blick.Schreibbar;
    b.Satz = Sperrsatz_Lesen(blick.Inhalt);
    b.Ort = Ortstext(blick.Offen);
    b.Rechner = Rechner();
    b.Boot = Boot();
    b.Netz = netz;
    b.Verfall = Sperre_Verfallszeit();
    if (b.Art != TEintragsart::Datei || b.Kern == TKernsperre::Besetzt || Kern_Entscheidet(b))
        return b;
    if (b.Satz && !b.Boot.empty() && b.Satz->Kern == b.Boot && b.Satz->Rechner == b.Rechner)
        std::tie(b.Prozess, b.Prozess_Beginn) = Prozess_Pruefen(b.Satz->Prozess);
    if (const auto jetzt = Ordnerzeit(datei, netz))
        b.Alter = *jetzt - Als_Dauer(blick.Offen.st_mtim);
    return b;
}

// Removes what blocks nobody but cannot be taken, as long as it is still what was seen.
bool Beiseite_Raeumen(const QByteArray& pfad, TBlick& blick, bool netz) {
    const char* const p = pfad.constData();
    blick.Datei.Schliessen();
    if (blick.Art == TEintragsart::Ordner)
        return Namen_Aendern(TArt::Entfernen, pfad, netz, [&] { return ::rmdir(p); }, {ENOENT}) ==
                   0 ||
               errno == ENOENT;
    if (blick.Art == TEintragsart::Datei) {
        struct stat jetzt {};
        std::string inhalt;
        const bool dieselbe =
            netz
                ? Lesen_Nach_Namen(pfad, true, inhalt) == TLesung::Gelesen && inhalt == blick.Inhalt
                : Rufen(true, "Prüfen", pfad, [&] { return ::lstat(p, &jetzt); }, {ENOENT}) == 0 &&
                      Gleich(jetzt, blick.Offen);
        if (!dieselbe)
            return true;
    }
    return Entfernen(pfad, netz);
}

enum class TAnlage { Angelegt, Besteht, Nicht_Angeboten, Unmoeglich };

// Gives the whole file the lock's name where no entry has it: by a rename that replaces nothing,
// else by a link. Nicht_Angeboten where the file system offers neither.
TAnlage Namen_Geben(const QByteArray& von, const QByteArray& nach, bool netz) {
    if (Namen_Aendern(TArt::Umbenennen, von, netz,
                      [&] {
                          return ::renameat2(AT_FDCWD, von.constData(), AT_FDCWD, nach.constData(),
                                             RENAME_NOREPLACE);
                      },
                      {EEXIST, EINVAL, ENOSYS, ENOTSUP}) == 0)
        return TAnlage::Angelegt;
    if (errno == EEXIST)
        return TAnlage::Besteht;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return TAnlage::Unmoeglich;
    if (Namen_Aendern(TArt::Verknuepfen, von, netz,
                      [&] { return ::link(von.constData(), nach.constData()); },
                      {EEXIST, EPERM, ENOSYS, ENOTSUP, EMLINK}) == 0)
        return Entfernen(von, netz) ? TAnlage::Angelegt : TAnlage::Unmoeglich;
    if (errno == EEXIST)
        return TAnlage::Besteht;
    return errno == EPERM || errno == ENOSYS || errno == ENOTSUP || errno == EMLINK
               ? TAnlage::Nicht_Angeboten
               : TAnlage::Unmoeglich;
}

struct TAngelegt {
    TAnlage Ergebnis;
    std::shared_ptr<TGehalten> Halt;
};

// Where neither a rename that replaces nothing nor a link is offered: created exclusively at the
// name, held, and only then written. Until it is written it is empty and young, which others
// wait for; another program of this machine that took it meanwhile keeps it.
TAngelegt Exklusiv_Anlegen(const std::string& datei, const QByteArray& pfad, bool netz) {
    TOffen fd(Rufen(
        true, "Anlegen", pfad,
        [&] { return ::open(pfad.constData(), O_RDWR | O_CREAT | O_EXCL | Oeffnen_Art, 0600); },
        {EEXIST}));
    if (fd.Nummer() < 0)
        return {errno == EEXIST ? TAnlage::Besteht : TAnlage::Unmoeglich, nullptr};
    const TDatei_Stand rechte = Neue_Rechte();
    // Where allowed: others of the folder's group may take over a lock left behind.
    (void)Rufen(true, "Setzen der Gruppe", pfad,
                [&] { return ::fchown(fd.Nummer(), static_cast<uid_t>(-1), rechte.Gruppe); },
                {EPERM});
    (void)Rufen(true, "Setzen der Rechte", pfad,
                [&] { return ::fchmod(fd.Nummer(), (rechte.Rechte & 0777) | S_IRUSR | S_IWUSR); });
    const TKernsperre kern = Kern_Sperren_Abwarten(fd.Nummer(), pfad);
    if (kern == TKernsperre::Besetzt)
        return {TAnlage::Besteht, nullptr};
    struct stat info {};
    TSperrsatz satz;
    if (Rufen(true, "Prüfen", pfad, [&] { return ::fstat(fd.Nummer(), &info); }) == 0) {
        satz = Eigener_Satz(Ortstext(info));
        if (Schreiben(fd.Nummer(), Sperrsatz_Bilden(satz), true, pfad, false))
            return {TAnlage::Angelegt, Gehalten_Bilden(datei, pfad, fd, std::move(satz), info,
                                                       kern == TKernsperre::Eigen, netz)};
    }
    fd.Schliessen();
    (void)Entfernen(pfad, netz);
    return {TAnlage::Unmoeglich, nullptr};
}

// Since when this program has found each mutex folder taken without a break. Only a folder taken
// that long is looked at: smbnetfs answers a look at a folder being removed with EINVAL and
// then drops its connection, so that every call of the next moment fails with EIO.
struct TMutex_Besetzt {
    std::mutex Zugriff;
    std::map<QByteArray, std::chrono::steady_clock::time_point> Seit;
};
TMutex_Besetzt& Mutex_Besetzt() {
    static TMutex_Besetzt besetzt;
    return besetzt;
}
std::chrono::steady_clock::duration Mutex_Besetzt_Seit(const QByteArray& mutex) {
    TMutex_Besetzt& b = Mutex_Besetzt();
    const std::lock_guard halt(b.Zugriff);
    const auto jetzt = std::chrono::steady_clock::now();
    return jetzt - b.Seit.try_emplace(mutex, jetzt).first->second;
}
// Taken by this program, or looked at: the count starts anew.
void Mutex_Vergessen(const QByteArray& mutex) {
    TMutex_Besetzt& b = Mutex_Besetzt();
    const std::lock_guard halt(b.Zugriff);
    b.Seit.erase(mutex);
}

// A share where a file made exclusively is no exclusive make at the server (smbnetfs asks the
// server to create without refusing an existing file: two machines may both make one name). A
// folder is made only once there too: the folder "<lock>.anlegen" is the short mutex of the
// make, held for a few calls. One found taken for 5 s is looked at, and one left by a program
// that ended in the middle is old on the folder's clock, and goes.
TAngelegt Im_Netz_Exklusiv_Anlegen(const std::string& datei, const QByteArray& pfad) {
    using namespace std::chrono_literals;
    constexpr auto verlassen = 5s;
    const QByteArray mutex = pfad + ".anlegen";
    if (Rufen(true, "Anlegen", mutex, [&] { return ::mkdir(mutex.constData(), 0700); }, {EEXIST}) !=
        0) {
        if (errno != EEXIST)
            return {TAnlage::Unmoeglich, nullptr};
        if (Mutex_Besetzt_Seit(mutex) > verlassen) {
            Mutex_Vergessen(mutex);
            struct stat ordner {};
            const auto jetzt = Ordner_Jetzt(datei + ".");
            if (Rufen(true, "Prüfen", mutex, [&] { return ::lstat(mutex.constData(), &ordner); },
                      {ENOENT}) == 0 &&
                S_ISDIR(ordner.st_mode) && jetzt &&
                std::chrono::seconds(jetzt->tv_sec - ordner.st_mtim.tv_sec) > verlassen)
                (void)Rufen(true, "Entfernen", mutex, [&] { return ::rmdir(mutex.constData()); },
                            {ENOENT});
        }
        std::this_thread::sleep_for(5ms);
        return {TAnlage::Besteht, nullptr};
    }
    Mutex_Vergessen(mutex);
    TAngelegt angelegt = Exklusiv_Anlegen(datei, pfad, true);
    (void)Rufen(true, "Entfernen", mutex, [&] { return ::rmdir(mutex.constData()); }, {ENOENT});
    return angelegt;
}

// On a share: the file renamed into place, opened by its name and held, as long as it is still
// the one made. Until it is held, it stands at the name unheld: one this program cannot hold goes
// again, rather than blocking everybody until it is old.
TAngelegt Benannte_Halten(const std::string& datei, const QByteArray& pfad, TSperrsatz satz) {
    TBlick blick;
    if (Datei_Oeffnen(pfad, blick) != TAnsicht::Gesehen || !blick.Schreibbar ||
        !Lesen(blick.Datei.Nummer(), blick.Inhalt, true, pfad) ||
        !Traegt_Marke(blick.Inhalt, satz.Marke))
        return {TAnlage::Besteht, nullptr};
    const TKernsperre kern = Kern_Sperren_Abwarten(blick.Datei.Nummer(), pfad);
    if (kern == TKernsperre::Besetzt) {
        blick.Datei.Schliessen();
        std::string jetzt;
        if (Lesen_Nach_Namen(pfad, true, jetzt) == TLesung::Gelesen &&
            Traegt_Marke(jetzt, satz.Marke))
            (void)Entfernen(pfad, true);
        return {TAnlage::Besteht, nullptr};
    }
    return {TAnlage::Angelegt,
            Gehalten_Bilden(datei, pfad, blick.Datei, std::move(satz), blick.Offen, false, true)};
}

// Makes the lock file whole under a name of its own and only then gives it the lock's name, which
// it takes only where no entry has it: no program ever sees it empty or half written. On a folder
// of this machine it is held before it has the name; on a share it is closed for the rename.
TAngelegt Anlegen(const std::string& datei, const QByteArray& pfad, bool netz) {
    TDatei neu;
    if (!neu.Neu_Anlegen(datei + ".", std::nullopt, TAufruf::Sperren))
        return {TAnlage::Unmoeglich, nullptr};
    const QByteArray weg = *Systempfad(neu.Name());
    // A descriptor of its own: the new file's object keeps its one.
    TOffen fd(
        Rufen(true, "Öffnen", weg, [&] { return ::open(weg.constData(), O_RDWR | Oeffnen_Art); }));
    neu.Freigeben();
    auto aufgeben = [&](TAnlage ergebnis) {
        fd.Schliessen();
        (void)Entfernen(weg, netz);
        return TAngelegt{ergebnis, nullptr};
    };
    struct stat info {};
    if (fd.Nummer() < 0 ||
        Rufen(true, "Prüfen", weg, [&] { return ::fstat(fd.Nummer(), &info); }) != 0)
        return aufgeben(TAnlage::Unmoeglich);
    TSperrsatz satz = Eigener_Satz(Ortstext(info));
    const TKernsperre kern = netz ? TKernsperre::Ohne : Kern_Sperren(fd.Nummer(), true, weg);
    if (kern == TKernsperre::Besetzt ||
        !Schreiben(fd.Nummer(), Sperrsatz_Bilden(satz), true, weg, false))
        return aufgeben(TAnlage::Unmoeglich);
    if (netz)
        fd.Schliessen();
    switch (const TAnlage anlage = Namen_Geben(weg, pfad, netz)) {
    case TAnlage::Angelegt:
        break;
    case TAnlage::Nicht_Angeboten:
        aufgeben(anlage);
        return netz ? Im_Netz_Exklusiv_Anlegen(datei, pfad) : Exklusiv_Anlegen(datei, pfad, netz);
    default:
        return aufgeben(anlage);
    }
    if (netz)
        return Benannte_Halten(datei, pfad, std::move(satz));
    // The file as its name shows it, which is how letting go finds it again.
    struct stat name {};
    if (Rufen(true, "Prüfen", pfad, [&] { return ::lstat(pfad.constData(), &name); }) != 0)
        name = info;
    return {TAnlage::Angelegt, Gehalten_Bilden(datei, pfad, fd, std::move(satz), name,
                                               kern == TKernsperre::Eigen, netz)};
}

// A lock file removed while its holder lives on a folder of this machine (a careless tool, a
// restore that deletes): put back, with a record of its own, while nothing has the name; once
// another file has it, the lock is lost. On a share it is lost at once: the machine that took it
// over meanwhile may have let it go again. Called with the holder's mutex held.
bool Zuruecklegen(TGehalten& h) {
    if (h.Netz)
        return false;
    const TAngelegt neu = Anlegen(h.Name, h.Pfad, h.Netz);
    if (!neu.Halt)
        return false;
    TGehalten& n = *neu.Halt;
    ::close(std::exchange(h.Deskriptor, std::exchange(n.Deskriptor, -1)));
    h.Marke = n.Marke;
    h.Satz = n.Satz;
    h.Geraet = n.Geraet;
    h.Knoten = n.Knoten;
    h.Kern_Haelt = n.Kern_Haelt;
    return true;
}

// Takes a file left behind over in place. Where the system's lock did not decide, two programs
// may have judged it at once: the one whose record stands a moment later keeps it. Besteht: the
// name names another file now, to be looked at anew.
TAngelegt Uebernehmen(const std::string& datei, const QByteArray& pfad, TBlick& blick,
                      bool nachpruefen, bool netz) {
    if (Sperre_Haken::Vor_Dem_Uebernehmen)
        Sperre_Haken::Vor_Dem_Uebernehmen();
    TSperrsatz satz = Eigener_Satz(Ortstext(blick.Offen));
    if (!Schreiben(blick.Datei.Nummer(), Sperrsatz_Bilden(satz), true, pfad, true) ||
        (netz && !Stempeln(blick.Datei.Nummer(), pfad, true, true)))
        return {TAnlage::Unmoeglich, nullptr};
    if (nachpruefen) {
        std::this_thread::sleep_for(Pause());
        std::string jetzt;
        if (Lesen_Nach_Namen(pfad, true, jetzt) != TLesung::Gelesen ||
            !Traegt_Marke(jetzt, satz.Marke))
            return {TAnlage::Unmoeglich, nullptr};
    } else {
        // Held by the system's lock, yet a file made anew at the name since is not this one.
        struct stat jetzt {};
        if (Rufen(true, "Prüfen", pfad, [&] { return ::lstat(pfad.constData(), &jetzt); },
                  {ENOENT}) != 0 ||
            !Gleich(jetzt, blick.Offen))
            return {TAnlage::Besteht, nullptr};
    }
    return {TAnlage::Angelegt,
            Gehalten_Bilden(datei, pfad, blick.Datei, std::move(satz), blick.Offen,
                            blick.Kern == TKernsperre::Eigen, netz)};
}

} // namespace

std::chrono::milliseconds Sperre_Verfallszeit() {
    return Haken::Sperre_Verfall > 0ms ? Haken::Sperre_Verfall : Verfall_Eigen;
}

TSperre::~TSperre() {
    Loslassen();
}

TSperre::TErgebnis TSperre::Nehmen(const std::string& datei, std::chrono::milliseconds warten) {
    Loslassen();
    const bool netz = Ordner_Im_Netz();
    const auto ende = std::chrono::steady_clock::now() + warten;
    bool nachgesehen = false;
    for (;;) {
        const TVersuch versuch = Versuchen(datei, netz);
        if (versuch == TVersuch::Genommen)
            return TErgebnis::Genommen;
        if (versuch == TVersuch::Unmoeglich)
            return TErgebnis::Unmoeglich;
        if (std::chrono::steady_clock::now() < ende) {
            // On a share each look opens the holder's file, and a server may refuse the holder
            // to remove a file that others hold open (SMB does): there the looks are fewer,
            // and apart in time from the other waiters'.
            std::this_thread::sleep_for(
                netz ? 40ms + std::chrono::milliseconds(QRandomGenerator::global()->bounded(20))
                     : 5ms);
            continue;
        }
        // A share may show a lock file that its holder removed a moment ago (a GlusterFS client
        // does): before a refusal, one more look.
        if (versuch == TVersuch::Vergeben_Geurteilt && netz && !nachgesehen) {
            nachgesehen = true;
            std::this_thread::sleep_for(Pause());
            continue;
        }
        return TErgebnis::Vergeben;
    }
}

TSperre::TVersuch TSperre::Versuchen(const std::string& datei, bool netz) {
    const auto pfad = Systempfad(datei);
    if (!pfad)
        return TVersuch::Unmoeglich;
    // A file being made is waited for while it may be young, and a little beyond.
    const auto geduld =
        std::chrono::steady_clock::now() + Sperre_Entstehung(Sperre_Verfallszeit()) + Pause();
    // A name that keeps changing belongs to programs busy with it.
    for (int runde = 0; runde < 8;) {
        TBlick blick;
        const TAnsicht ansicht = Ansehen(*pfad, netz, blick);
        if (ansicht == TAnsicht::Unmoeglich)
            return TVersuch::Unmoeglich;
        if (ansicht == TAnsicht::Veraendert) {
            ++runde;
            continue;
        }
        const TSperrbefund befund = Befund_Bilden(blick, datei, netz);
        const TSperrentscheidung entscheidung = Sperre_Entscheiden(befund);
        switch (entscheidung.Schritt) {
        case TSperrschritt::Anlegen: {
            TAngelegt angelegt = Anlegen(datei, *pfad, netz);
            Halt = std::move(angelegt.Halt);
            if (Halt)
                break;
            if (angelegt.Ergebnis != TAnlage::Besteht)
                return TVersuch::Unmoeglich;
            ++runde;
            continue;
        }
        case TSperrschritt::Uebernehmen: {
            TAngelegt genommen = Uebernehmen(datei, *pfad, blick, entscheidung.Nachpruefen, netz);
            Halt = std::move(genommen.Halt);
            if (Halt)
                break;
            if (genommen.Ergebnis != TAnlage::Besteht)
                return TVersuch::Vergeben_Geurteilt;
            ++runde;
            continue;
        }
        case TSperrschritt::Vergeben:
            return befund.Kern == TKernsperre::Besetzt ? TVersuch::Vergeben_Kern
                                                       : TVersuch::Vergeben_Geurteilt;
        case TSperrschritt::Entfernen:
            if (!Beiseite_Raeumen(*pfad, blick, netz))
                return TVersuch::Unmoeglich;
            ++runde;
            continue;
        case TSperrschritt::Warten:
            if (std::chrono::steady_clock::now() >= geduld)
                return TVersuch::Vergeben_Geurteilt;
            blick.Datei.Schliessen();
            std::this_thread::sleep_for(20ms);
            continue;
        case TSperrschritt::Unmoeglich:
            return TVersuch::Unmoeglich;
        }
        Eintragen(Halt);
        return TVersuch::Genommen;
    }
    return TVersuch::Vergeben_Geurteilt;
}

void TSperre::Loslassen() {
    if (!Halt)
        return;
    const std::shared_ptr<TGehalten> h = std::exchange(Halt, nullptr);
    if (h->Prozess != ::getpid()) {
        // A forked child's copy of its parent's descriptor; the file stays the parent's.
        ::close(h->Deskriptor);
        return;
    }
    // The last lock ends the renewing thread first, so that no thread runs once none is held
    // (a fork then finds the program with one thread). It ends with the round it is in.
    if (const std::unique_ptr<std::thread> erneuerer = Austragen(h))
        erneuerer->join();
    const std::lock_guard zugriff(h->Zugriff);
    h->Beendet = true;
    Freigeben(*h);
}

bool TSperre::Bestaetigen() {
    return Halt && Bestaetigt(*Halt);
}

bool Selbst_Gesperrt(const std::string& datei) {
    const auto eintraege = Eintraege_Von(datei);
    return std::any_of(eintraege.begin(), eintraege.end(),
                       [](const auto& e) { return !e->Verloren; });
}

TSperrstand Sperre_Bestaetigen(const std::string& datei) {
    const auto eintraege = Eintraege_Von(datei);
    if (eintraege.empty())
        return TSperrstand::Keiner;
    return std::any_of(eintraege.begin(), eintraege.end(),
                       [](const auto& e) { return Bestaetigt(*e); })
               ? TSperrstand::Gehalten
               : TSperrstand::Verloren;
}

} // namespace Plattform
