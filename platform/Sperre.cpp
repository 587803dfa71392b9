#include "Sperre.h"

#include "Dateisystem.h"
#include "Haken.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Plattform {
namespace {
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds Verfall_Eigen = 90s;
// More than any lock file of this program holds: whatever is longer was not written by it.
constexpr size_t Inhalt_Max = 1024;
// A file time this far ahead of the folder's clock may still be a holder's renewal (shares keep
// whole seconds); one further ahead was set by hand and renews nothing.
constexpr auto Vorlauf = 2s;
constexpr std::string_view Kopfzeile = "QNB-Sperre\n";
constexpr std::string_view Erneuert_Feld = "Erneuert=";
constexpr int Erneuert_Stellen = 20;

// The locks this program holds, renewed by one thread while held.
struct TGehalten {
    const TSperre* Halter;
    std::string Name;
    int Deskriptor;
    std::string Inhalt;
    unsigned long long Zaehler = 0;
};

struct TRegister {
    std::mutex Schutz;
    std::condition_variable Wecker;
    std::vector<TGehalten> Eintraege;
    bool Erneuerer_Laeuft = false;
};

TRegister& Register() {
    // Never destroyed: the renewing thread may still run while the program ends.
    static TRegister* const r = [] {
        auto* neu = new TRegister;
        // A forked child has no renewing thread, and must find the registry's mutex free.
        ::pthread_atfork([] { Register().Schutz.lock(); }, [] { Register().Schutz.unlock(); },
                         [] {
                             Register().Erneuerer_Laeuft = false;
                             Register().Schutz.unlock();
                         });
        return neu;
    }();
    return *r;
}

void Zaehler_Setzen(std::string& inhalt, unsigned long long zaehler) {
    std::array<char, Erneuert_Stellen + 1> stellen{};
    std::snprintf(stellen.data(), stellen.size(), "%0*llu", Erneuert_Stellen, zaehler);
    const size_t stelle = inhalt.rfind(Erneuert_Feld) + Erneuert_Feld.size();
    inhalt.replace(stelle, Erneuert_Stellen, stellen.data(), Erneuert_Stellen);
}

// The renewing thread asks no test hook: tests plan the failures of the program's own steps.
bool Schreiben(int fd, const std::string& inhalt, bool haken = true) {
    if (haken && Scheitert(TAufruf::Sperren))
        return false;
    size_t geschrieben = 0;
    while (geschrieben < inhalt.size()) {
        const ssize_t n = Wiederholt([&] {
            return ::pwrite(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben,
                            static_cast<off_t>(geschrieben));
        });
        if (n <= 0)
            return false;
        geschrieben += static_cast<size_t>(n);
    }
    return true;
}

// Every sixth of the limit, each held lock's file is written anew, so that its time says that
// its holder lives. The file system stamps the write with its own clock, a share's server's
// included, so that no machine's clock enters the judgement.
void Erneuern() {
    TRegister& r = Register();
    std::unique_lock halt(r.Schutz);
    for (;;) {
        r.Wecker.wait_for(halt, Sperre_Verfallszeit() / 6);
        for (TGehalten& eintrag : r.Eintraege) {
            Zaehler_Setzen(eintrag.Inhalt, ++eintrag.Zaehler);
            (void)Schreiben(eintrag.Deskriptor, eintrag.Inhalt, false);
        }
    }
}

void Eintragen(TGehalten eintrag) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    r.Eintraege.push_back(std::move(eintrag));
    if (!r.Erneuerer_Laeuft) {
        std::thread(Erneuern).detach();
        r.Erneuerer_Laeuft = true;
    }
    // The thread waits by the limit of its last round; a new lock starts it on the current one.
    r.Wecker.notify_one();
}

void Austragen(const TSperre* halter) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    std::erase_if(r.Eintraege, [&](const TGehalten& e) { return e.Halter == halter; });
}

const std::string& Kern() {
    static const std::string kern = [] {
        std::string id;
        const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            std::array<char, 64> puffer{};
            const ssize_t n = ::read(fd, puffer.data(), puffer.size());
            ::close(fd);
            if (n > 0)
                id.assign(puffer.data(), static_cast<size_t>(n));
        }
        std::erase_if(id, [](char z) { return z == '\n' || z == '\r'; });
        return id;
    }();
    return kern;
}

std::string Ort(const struct stat& info) {
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::string Inhalt_Bilden(const struct stat& info) {
    std::array<char, 256> rechner{};
    if (::gethostname(rechner.data(), rechner.size() - 1) != 0)
        rechner[0] = '\0';
    std::string inhalt(Kopfzeile);
    inhalt += "Rechner=" + std::string(rechner.data()) + "\n";
    inhalt += "Prozess=" + std::to_string(::getpid()) + "\n";
    inhalt += "Kern=" + Kern() + "\n";
    inhalt += "Datei=" + Ort(info) + "\n";
    inhalt += "Marke=" + std::to_string(QRandomGenerator::system()->generate64()) + "\n";
    inhalt += std::string(Erneuert_Feld) + std::string(Erneuert_Stellen, '0') + "\n";
    return inhalt;
}

// The value of a field, or none when the text is no lock file of this program.
std::optional<std::string_view> Feld(std::string_view inhalt, std::string_view name) {
    if (!inhalt.starts_with(Kopfzeile) || inhalt.size() > Inhalt_Max)
        return std::nullopt;
    const std::string zeile = std::string("\n").append(name).append("=");
    const size_t anfang = inhalt.find(zeile);
    if (anfang == std::string_view::npos)
        return std::nullopt;
    const size_t wert = anfang + zeile.size();
    const size_t ende = inhalt.find('\n', wert);
    if (ende == std::string_view::npos)
        return std::nullopt;
    return inhalt.substr(wert, ende - wert);
}

std::string Lesen(int fd) {
    std::string inhalt(Inhalt_Max + 1, '\0');
    size_t gelesen = 0;
    while (!Scheitert(TAufruf::Sperren) && gelesen < inhalt.size()) {
        const ssize_t n = Wiederholt([&] {
            return ::pread(fd, inhalt.data() + gelesen, inhalt.size() - gelesen,
                           static_cast<off_t>(gelesen));
        });
        if (n <= 0)
            break;
        gelesen += static_cast<size_t>(n);
    }
    inhalt.resize(gelesen);
    return inhalt;
}

// What the system's lock says of an open lock file.
enum class TKernsperre {
    Eigen, // this descriptor holds it now
    Frei,  // nobody holds it (a file opened for reading only, which cannot hold it)
    Besetzt,
    Ohne // the file system keeps no locks
};

TKernsperre Kern_Sperren(int fd, bool schreibbar) {
    if (Scheitert(TAufruf::Sperren))
        return TKernsperre::Ohne;
    struct flock sperre {};
    sperre.l_type = F_WRLCK;
    sperre.l_whence = SEEK_SET;
    if (!schreibbar) {
        if (Wiederholt([&] { return ::fcntl(fd, F_OFD_GETLK, &sperre); }) != 0)
            return TKernsperre::Ohne;
        return sperre.l_type == F_UNLCK ? TKernsperre::Frei : TKernsperre::Besetzt;
    }
    if (Wiederholt([&] { return ::fcntl(fd, F_OFD_SETLK, &sperre); }) == 0)
        return TKernsperre::Eigen;
    if (errno == EAGAIN || errno == EACCES)
        return TKernsperre::Besetzt;
    if (errno != EINVAL)
        return TKernsperre::Ohne;
    // A system without locks of open file descriptions: the older kind serves as well.
    if (Wiederholt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
        return errno == EWOULDBLOCK ? TKernsperre::Besetzt : TKernsperre::Ohne;
    return TKernsperre::Eigen;
}

bool Gleich(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::chrono::nanoseconds Als_Dauer(const timespec& zeit) {
    return std::chrono::seconds(zeit.tv_sec) + std::chrono::nanoseconds(zeit.tv_nsec);
}

enum class TAnlage { Angelegt, Besteht, Unmoeglich };

// Makes the lock file whole under a name of its own, holds it, and only then gives it the
// lock's name, which it takes only where no entry has it: no program ever sees the lock file
// empty or half written.
TAnlage Anlegen(const std::string& datei, int& deskriptor, struct stat& info, std::string& inhalt) {
    // Others of the folder's group may take over a lock that its holder left behind.
    TDatei neu;
    if (!neu.Neu_Anlegen(datei + ".", std::nullopt, TAufruf::Sperren))
        return TAnlage::Unmoeglich;
    const QByteArray pfad = *Systempfad(neu.Name());
    const int fd = neu.Abgeben();
    auto scheitern = [&](TAnlage ergebnis) {
        ::close(fd);
        (void)::unlink(pfad.constData());
        return ergebnis;
    };
    if (::fstat(fd, &info) != 0)
        return scheitern(TAnlage::Unmoeglich);
    inhalt = Inhalt_Bilden(info);
    if (!Schreiben(fd, inhalt) || Kern_Sperren(fd, true) == TKernsperre::Besetzt)
        return scheitern(TAnlage::Unmoeglich);
    const QByteArray ziel = *Systempfad(datei);
    if (Scheitert(TAufruf::Sperren) || !Umbenennen_Ohne_Ersetzen(pfad, ziel))
        return scheitern(Eintrag_Existiert(datei) ? TAnlage::Besteht : TAnlage::Unmoeglich);
    // The file as its name shows it, which is how letting go finds it again: a share may give
    // a name made by a link another inode number than the descriptor shows.
    struct stat unter_dem_namen {};
    if (::lstat(ziel.constData(), &unter_dem_namen) == 0)
        info = unter_dem_namen;
    deskriptor = fd;
    return TAnlage::Angelegt;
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
    const auto ende = std::chrono::steady_clock::now() + warten;
    for (;;) {
        const TErgebnis ergebnis = Versuchen(datei);
        if (ergebnis != TErgebnis::Vergeben || std::chrono::steady_clock::now() >= ende)
            return ergebnis;
        std::this_thread::sleep_for(5ms);
    }
}

TSperre::TErgebnis TSperre::Versuchen(const std::string& datei) {
    const auto pfad = Systempfad(datei);
    if (!pfad)
        return TErgebnis::Unmoeglich;
    const char* const p = pfad->constData();
    auto halten = [&](int fd, const struct stat& info, std::string inhalt) {
        Deskriptor = fd;
        Name = datei;
        Geraet = static_cast<unsigned long long>(info.st_dev);
        Knoten = static_cast<unsigned long long>(info.st_ino);
        Eintragen(TGehalten{this, datei, fd, std::move(inhalt)});
        return TErgebnis::Genommen;
    };
    // Each round finds the name as another program may just have left it; a name that keeps
    // changing belongs to programs busy with it.
    for (int runde = 0; runde < 8; ++runde) {
        struct stat eintrag {};
        if (::lstat(p, &eintrag) != 0) {
            if (errno != ENOENT)
                return TErgebnis::Unmoeglich;
            int fd = -1;
            struct stat info {};
            std::string inhalt;
            switch (Anlegen(datei, fd, info, inhalt)) {
            case TAnlage::Angelegt:
                return halten(fd, info, std::move(inhalt));
            case TAnlage::Besteht:
                continue;
            case TAnlage::Unmoeglich:
                return TErgebnis::Unmoeglich;
            }
        }
        // What is not a regular file is no lock: it goes, unopened and unfollowed.
        if (S_ISDIR(eintrag.st_mode)) {
            if (Scheitert(TAufruf::Sperren) || (::rmdir(p) != 0 && errno != ENOENT))
                return TErgebnis::Unmoeglich;
            continue;
        }
        if (!S_ISREG(eintrag.st_mode)) {
            if (Scheitert(TAufruf::Sperren) || (::unlink(p) != 0 && errno != ENOENT))
                return TErgebnis::Unmoeglich;
            continue;
        }
        if (Scheitert(TAufruf::Sperren))
            return TErgebnis::Unmoeglich;
        constexpr int Art = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(p, O_RDWR | Art);
        const bool schreibbar = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(p, O_RDONLY | Art);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO)
                continue;
            return TErgebnis::Unmoeglich;
        }
        auto weiter = [&] { ::close(fd); };
        struct stat offen {};
        if (::fstat(fd, &offen) != 0 || !S_ISREG(offen.st_mode) || !Gleich(offen, eintrag)) {
            weiter();
            continue;
        }
        const TKernsperre kern = Kern_Sperren(fd, schreibbar);
        if (kern == TKernsperre::Besetzt) {
            weiter();
            return TErgebnis::Vergeben;
        }
        // A program letting go removes the file while it still holds it: the name must still
        // name the file locked, or the lock belongs to a file that is gone.
        struct stat jetzt {};
        if (::lstat(p, &jetzt) != 0 || !Gleich(jetzt, offen)) {
            weiter();
            continue;
        }
        const std::string alt = Lesen(fd);
        const bool gelesen = Feld(alt, "Datei").has_value();
        // The system's lock decides where it reaches: for a file that names this kernel and
        // this very file as its holder saw it, and for one that no holder could have written.
        const bool kern_entscheidet =
            (kern == TKernsperre::Eigen || kern == TKernsperre::Frei) &&
            (!gelesen || (Feld(alt, "Kern") == std::string_view(Kern()) && !Kern().empty() &&
                          Feld(alt, "Datei") == std::string_view(Ort(offen))));
        if (!kern_entscheidet) {
            // A holder on another machine: it renews its file while it lives.
            const auto ordner_jetzt = Ordner_Jetzt(datei + ".");
            if (!ordner_jetzt) {
                weiter();
                return TErgebnis::Unmoeglich;
            }
            const auto alter = Als_Dauer(*ordner_jetzt) - Als_Dauer(offen.st_mtim);
            if (alter < Sperre_Verfallszeit() && alter > -std::chrono::nanoseconds(Vorlauf)) {
                weiter();
                return TErgebnis::Vergeben;
            }
        }
        if (!schreibbar) {
            // A file of another account, left behind: replaced, as long as it is that file.
            weiter();
            if (::lstat(p, &jetzt) == 0 && Gleich(jetzt, offen) &&
                (Scheitert(TAufruf::Sperren) || (::unlink(p) != 0 && errno != ENOENT)))
                return TErgebnis::Unmoeglich;
            continue;
        }
        // Taken over in place: no other program on this machine can, while this one holds it.
        std::string inhalt = Inhalt_Bilden(offen);
        if (!Schreiben(fd, inhalt) || ::ftruncate(fd, static_cast<off_t>(inhalt.size())) != 0) {
            weiter();
            return TErgebnis::Unmoeglich;
        }
        if (!kern_entscheidet) {
            // Two machines may have judged the same file left behind: the one whose content
            // stands a moment later keeps it.
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
                1s,
                std::chrono::duration_cast<std::chrono::milliseconds>(Sperre_Verfallszeit() / 10)));
            if (Feld(Lesen(fd), "Marke") != Feld(inhalt, "Marke")) {
                weiter();
                return TErgebnis::Vergeben;
            }
        }
        return halten(fd, offen, std::move(inhalt));
    }
    return TErgebnis::Vergeben;
}

void TSperre::Loslassen() {
    if (Deskriptor < 0)
        return;
    Austragen(this);
    // Removed while still held, so that no program takes over a file about to vanish unnoticed.
    struct stat eintrag {};
    const auto pfad = Systempfad(Name);
    if (pfad && ::lstat(pfad->constData(), &eintrag) == 0 &&
        static_cast<unsigned long long>(eintrag.st_dev) == Geraet &&
        static_cast<unsigned long long>(eintrag.st_ino) == Knoten && !Scheitert(TAufruf::Sperren))
        (void)::unlink(pfad->constData());
    ::close(Deskriptor);
    Deskriptor = -1;
    Name.clear();
}

bool Selbst_Gesperrt(const std::string& datei) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    return std::any_of(r.Eintraege.begin(), r.Eintraege.end(),
                       [&](const TGehalten& e) { return e.Name == datei; });
}

} // namespace Plattform
