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
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Plattform {

enum class TSperrversuch { Genommen, Vergeben_Kern, Vergeben_Geurteilt, Unmoeglich };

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

    // The file, between its object and the renewing thread, which never waits for the registry
    // while it holds this. Its own calls are the renewing thread's, which asks no test hook.
    std::mutex Zugriff;
    TDatei Datei{TDatei::TZaehlung::Ungezaehlt};
    TSperrsatz Satz;
    bool Beendet = false;

    std::chrono::steady_clock::time_point Faellig; // under the registry's mutex
};

namespace {
using namespace std::chrono_literals;
using TArt = Sperre_Haken::TNamensaenderung;
using TZaehlung = TDatei::TZaehlung;
using TUhr = std::chrono::steady_clock;

// The program's own steps are counted by the tests as a lock's calls; those of the renewing thread
// ask no hook, as the tests plan the failures of one thread.
constexpr TZaehlung Gezaehlt = TZaehlung::Als_Sperre;
constexpr TZaehlung Ungezaehlt = TZaehlung::Ungezaehlt;

constexpr std::chrono::milliseconds Verfall_Eigen = 90s;
// How long a share may refuse to rename or remove a file that a handle was just closed on.
constexpr auto Beharren = 2s;

// One call of the system on a lock's name: a look at it, a folder made or removed.
template <typename Aufruf>
auto Rufen(TZaehlung zaehlung, const char* vorgang, const QByteArray& pfad, Aufruf aufruf,
           std::initializer_list<int> erwartet = {}) {
    TStoerung geplant = Stoerung_Fuer(zaehlung, TAufruf::Sperren);
    return Aufrufen([&] { return Von(vorgang, pfad); }, geplant, aufruf, erwartet);
}

// What stands at the name, its link's own entry; a name that is not there is an answer (ENOENT).
bool Pruefen(TZaehlung zaehlung, const QByteArray& pfad, struct stat& info) {
    return Rufen(zaehlung, "Prüfen", pfad, [&] { return ::lstat(pfad.constData(), &info); },
                 {ENOENT}) == 0;
}

// What a rename, link or removal may answer that one of its callers expects, and a share's
// refusals for a moment.
const std::initializer_list<int> Namensantworten = {
    ENOENT, EEXIST, EINVAL, ENOSYS, ENOTSUP, EPERM, EMLINK, ENOTEMPTY, EBUSY, EACCES, ETXTBSY};

bool Enthaelt(std::initializer_list<int> fehler, int gesucht) {
    return std::find(fehler.begin(), fehler.end(), gesucht) != fehler.end();
}

// A rename, link or removal. On a share the server may refuse one for a moment while a handle
// of the file is still being closed (SMB answers EBUSY): there it is made again for up to about
// 2 s. Answers the caller expects are not reported, and every other failure once.
template <typename Aufruf>
int Namen_Aendern(TArt art, const QByteArray& pfad, bool netz, TZaehlung zaehlung, Aufruf aufruf,
                  std::initializer_list<int> erwartet) {
    static constexpr const char* Vorgang[] = {"Umbenennen", "Verknüpfen", "Entfernen"};
    const char* const vorgang = Vorgang[static_cast<int>(art)];
    const auto ende = TUhr::now() + Beharren;
    for (;;) {
        TStoerung geplant = Stoerung_Fuer(zaehlung, TAufruf::Sperren);
        if (zaehlung == Gezaehlt && Sperre_Haken::Namensaenderung && geplant.Fehler == 0)
            geplant.Fehler = Sperre_Haken::Namensaenderung(art, pfad.constData());
        const int ergebnis =
            Aufrufen([&] { return Von(vorgang, pfad); }, geplant, aufruf, Namensantworten);
        if (ergebnis == 0)
            return 0;
        const int fehler = errno;
        if (netz && Enthaelt({EBUSY, EACCES, ETXTBSY}, fehler) && TUhr::now() < ende) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        // What none of the callers expects was reported by the call already.
        if (Enthaelt(Namensantworten, fehler) && !Enthaelt(erwartet, fehler))
            Melden(Von(vorgang, pfad), fehler);
        errno = fehler;
        return ergebnis;
    }
}

bool Entfernen(const QByteArray& pfad, bool netz, TZaehlung zaehlung) {
    return Namen_Aendern(TArt::Entfernen, pfad, netz, zaehlung,
                         [&] { return ::unlink(pfad.constData()); }, {ENOENT}) == 0 ||
           errno == ENOENT;
}

bool Gleich(const struct stat& eintrag, const TDatei_Stand& datei) {
    return eintrag.st_dev == datei.Geraet && eintrag.st_ino == datei.Knoten;
}

std::string Ortstext(const TDatei_Stand& datei) {
    return std::to_string(static_cast<unsigned long long>(datei.Geraet)) + ":" +
           std::to_string(static_cast<unsigned long long>(datei.Knoten));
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
std::optional<std::string> Systemdatei_Lesen(const char* pfad) {
    TDatei datei(Ungezaehlt);
    std::string inhalt;
    if (!datei.Systemdatei_Oeffnen(pfad) || !datei.Anfang_Lesen(inhalt, 1024))
        return std::nullopt;
    return inhalt;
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
    const QByteArray pfad = QByteArray("/proc/") + QByteArray::number(pid) + QByteArray("/stat");
    const auto stat = Systemdatei_Lesen(pfad.constData());
    return {TProzessbefund::Lebt, stat ? Prozessbeginn_Lesen(*stat) : std::nullopt};
}

// The time the file system stamps on a new file made beside the lock's for the purpose: the
// current moment by its own clock (a share's server's).
std::optional<timespec> Probe_Stempeln(const std::string& datei, bool netz, TZaehlung zaehlung) {
    TDatei probe(zaehlung);
    if (!probe.Neu_Anlegen(datei + ".", std::nullopt))
        return std::nullopt;
    const timespec zeit = probe.Stand().Zeit;
    const auto pfad = Systempfad(probe.Name());
    probe.Freigeben();
    if (pfad)
        (void)Entfernen(*pfad, netz, zaehlung);
    return zeit;
}

// The current moment by the clock of the file system that holds the folder.
std::optional<std::chrono::nanoseconds> Ordnerzeit(const std::string& datei, bool netz) {
    const auto zeit = Probe_Stempeln(datei, netz, Gezaehlt);
    if (!zeit)
        return std::nullopt;
    return Als_Dauer(*zeit) + Sperre_Haken::Ordnerzeit_Versatz;
}

// A share's server may keep the write time of a file while a handle writes it, and stamp it only
// when the handle closes (Samba does, as Windows): a holder that keeps its file open stamps it
// itself, with the server's own time, taken from a probe made for the purpose.
bool Stempeln(TDatei& datei, const std::string& name, bool netz, TZaehlung zaehlung) {
    const auto zeit = Probe_Stempeln(name, netz, zaehlung);
    return zeit && datei.Zeiten_Setzen(*zeit);
}

TKernsperre Kern_Sperren(TDatei& datei) {
    if (Sperre_Haken::Kernsperre_Aus)
        return TKernsperre::Ohne;
    using TLage = TDatei::TSperrlage;
    switch (
        datei.Sperren(datei.Schreibbar() ? TDatei::TSperrart::Nehmen : TDatei::TSperrart::Fragen)) {
    case TLage::Eigen:
        return TKernsperre::Eigen;
    case TLage::Frei:
        return TKernsperre::Frei;
    case TLage::Besetzt:
        return TKernsperre::Besetzt;
    case TLage::Gelesen:
        // Holders take write locks. A read lock is anyone's who may read the file, and no
        // holder's: then the system's lock tells nothing, and the record decides.
    case TLage::Ohne:
        break;
    }
    return TKernsperre::Ohne;
}

// The system's lock on a file just made: a program looking at the file holds that lock for the
// look, a few calls; one that holds it longer is another holder.
TKernsperre Kern_Sperren_Abwarten(TDatei& datei) {
    const auto ende = TUhr::now() + 500ms;
    TKernsperre kern = Kern_Sperren(datei);
    while (kern == TKernsperre::Besetzt && TUhr::now() < ende) {
        std::this_thread::sleep_for(2ms);
        kern = Kern_Sperren(datei);
    }
    return kern;
}

// The whole record over what the file held: records of this program are all of one length, and
// a shorter one is cut to its end.
bool Schreiben(TDatei& datei, const std::string& inhalt, bool kuerzen) {
    return datei.Alles_Schreiben(inhalt) &&
           (!kuerzen || datei.Kuerzen(static_cast<qint64>(inhalt.size())));
}

// The start of an open lock file: more than Sperrsatz_Max is no record anyway.
bool Lesen(TDatei& datei, std::string& inhalt) {
    return datei.Anfang_Lesen(inhalt, static_cast<qint64>(Sperrsatz_Max) + 1);
}

// What the name shows now, read by the name: a holder that stood still may hold a descriptor of
// a file that is no longer there.
enum class TLesung { Gelesen, Fehlt, Fehler };
TLesung Lesen_Nach_Namen(const std::string& name, TZaehlung zaehlung, std::string& inhalt) {
    inhalt.clear();
    TDatei datei(zaehlung);
    // What is no regular file holds no record.
    if (!datei.Oeffnen_Wenn_Da(name, TDatei::TZugriff::Lesen))
        return errno == ENOENT ? TLesung::Fehlt
                               : (errno == ELOOP ? TLesung::Gelesen : TLesung::Fehler);
    return Lesen(datei, inhalt) ? TLesung::Gelesen : TLesung::Fehler;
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
    std::unique_ptr<std::thread> Erneuerer;
    unsigned long Generation = 0;
    // The program ends: no thread starts again, and the locks still held stay as they are.
    bool Ende = false;
};

void Erneuerer_Beenden();

TRegister& Register() {
    // Never destroyed: a lock object may be let go while the program ends.
    static TRegister* const r = [] {
        auto* neu = new TRegister;
        // A forked child holds none of its parent's locks, has no renewing thread, and must
        // find the registry's mutex free. The parent's thread, and its wait on the condition,
        // are no part of the child: both are forgotten, never joined or woken there.
        ::pthread_atfork([] { Register().Schutz.lock(); }, [] { Register().Schutz.unlock(); },
                         [] {
                             TRegister& kind = Register();
                             kind.Eintraege.clear();
                             (void)kind.Erneuerer.release();
                             new (&kind.Wecker) std::condition_variable;
                             kind.Schutz.unlock();
                         });
        // The thread ends before the program's end destroys what it uses.
        std::atexit(&Erneuerer_Beenden);
        return neu;
    }();
    return *r;
}

bool Zuruecklegen(TGehalten& h, TZaehlung zaehlung);

// Writes the record anew, so that the file's time says that its holder lives; the file system
// stamps it with its own clock, a share's server's included. Only while the file at the name
// still carries this lock's mark: once not, the lock is lost, and its file is another's.
void Erneuern(TGehalten& h) {
    const std::lock_guard zugriff(h.Zugriff);
    if (h.Beendet || h.Verloren)
        return;
    if (Sperre_Haken::Vor_Dem_Erneuern)
        Sperre_Haken::Vor_Dem_Erneuern(h.Name);
    std::string jetzt;
    switch (Lesen_Nach_Namen(h.Name, Ungezaehlt, jetzt)) {
    case TLesung::Fehler:
        return; // a share that does not answer now: the next round asks again
    case TLesung::Fehlt:
        if (!Zuruecklegen(h, Ungezaehlt))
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
    if (Schreiben(h.Datei, Sperrsatz_Bilden(h.Satz), false) && h.Netz)
        (void)Stempeln(h.Datei, h.Name, true, Ungezaehlt);
}

// The locks whose renewal is due, each given its next time. Under the registry's mutex.
std::vector<std::shared_ptr<TGehalten>> Faellige_Nehmen(TRegister& r) {
    const auto jetzt = TUhr::now();
    std::vector<std::shared_ptr<TGehalten>> faellig;
    for (const auto& e : r.Eintraege) {
        if (e->Faellig <= jetzt) {
            e->Faellig = jetzt + e->Takt;
            faellig.push_back(e);
        }
    }
    return faellig;
}

TUhr::time_point Naechste_Faelligkeit(const TRegister& r) {
    auto naechste = TUhr::time_point::max();
    for (const auto& e : r.Eintraege)
        naechste = std::min(naechste, e->Faellig);
    return naechste;
}

void Erneuerer_Laufen(unsigned long generation) {
    TRegister& r = Register();
    std::unique_lock halt(r.Schutz);
    const auto vorbei = [&] { return r.Generation != generation; };
    while (!vorbei()) {
        const std::vector<std::shared_ptr<TGehalten>> faellig = Faellige_Nehmen(r);
        if (faellig.empty()) {
            // A lock taken meanwhile wakes it only where it is due sooner: to start its clock.
            const auto frist = std::min(Naechste_Faelligkeit(r), TUhr::now() + 1h);
            r.Wecker.wait_until(halt, frist,
                                [&] { return vorbei() || Naechste_Faelligkeit(r) < frist; });
            continue;
        }
        // Written outside the registry's mutex: a share that stalls must not hold up the next
        // lock or the letting go of another.
        halt.unlock();
        for (const auto& e : faellig)
            Erneuern(*e);
        halt.lock();
    }
}

void Eintragen(const std::shared_ptr<TGehalten>& h) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    h->Faellig = TUhr::now() + h->Takt;
    r.Eintraege.push_back(h);
    if (r.Ende)
        return;
    if (!r.Erneuerer) {
        r.Erneuerer = std::make_unique<std::thread>(Erneuerer_Laufen, r.Generation);
        return;
    }
    // It may wait longer than this lock's first renewal.
    r.Wecker.notify_all();
}

// The renewing thread, told to end, for the caller to join outside the mutex; none when none
// runs. Under the registry's mutex.
std::unique_ptr<std::thread> Erneuerer_Anhalten(TRegister& r) {
    if (!r.Erneuerer)
        return nullptr;
    ++r.Generation;
    r.Wecker.notify_all();
    return std::move(r.Erneuerer);
}

// The renewing thread to join once nothing is held, else none.
std::unique_ptr<std::thread> Austragen(const std::shared_ptr<TGehalten>& h) {
    TRegister& r = Register();
    const std::lock_guard halt(r.Schutz);
    std::erase(r.Eintraege, h);
    return r.Eintraege.empty() ? Erneuerer_Anhalten(r) : nullptr;
}

// At the program's end, with locks still held: the thread ends with the round it is in.
void Erneuerer_Beenden() {
    TRegister& r = Register();
    std::unique_ptr<std::thread> erneuerer;
    {
        const std::lock_guard halt(r.Schutz);
        r.Ende = true;
        erneuerer = Erneuerer_Anhalten(r);
    }
    if (erneuerer)
        erneuerer->join();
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

// The file held stays open, so no other file can have its device and inode. A look that fails
// loses nothing; a name that is gone is put back where it may be.
bool Name_Bestaetigt(TGehalten& h) {
    struct stat info {};
    if (!Pruefen(Gezaehlt, h.Pfad, info)) {
        if (errno != ENOENT)
            return false;
        if (!Zuruecklegen(h, Gezaehlt))
            h.Verloren = true;
        return !h.Verloren;
    }
    if (info.st_dev != h.Geraet || info.st_ino != h.Knoten)
        h.Verloren = true;
    return !h.Verloren;
}

bool Bestaetigt(TGehalten& h) {
    if (h.Prozess != ::getpid())
        return false;
    const std::lock_guard zugriff(h.Zugriff);
    if (h.Beendet || h.Verloren)
        return false;
    if (h.Kern_Haelt)
        return Name_Bestaetigt(h);
    std::string inhalt;
    const TLesung lesung = Lesen_Nach_Namen(h.Name, Gezaehlt, inhalt);
    if (lesung == TLesung::Fehler)
        return false;
    if (lesung == TLesung::Fehlt ? !Zuruecklegen(h, Gezaehlt) : !Traegt_Marke(inhalt, h.Marke))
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
        if (!h.Verloren && Pruefen(Gezaehlt, h.Pfad, info) && info.st_dev == h.Geraet &&
            info.st_ino == h.Knoten)
            (void)Entfernen(h.Pfad, h.Netz, Gezaehlt);
        h.Datei.Freigeben();
        return;
    }
    h.Datei.Freigeben();
    std::string inhalt;
    if (!h.Verloren && Lesen_Nach_Namen(h.Name, Gezaehlt, inhalt) == TLesung::Gelesen &&
        Traegt_Marke(inhalt, h.Marke))
        (void)Entfernen(h.Pfad, h.Netz, Gezaehlt);
}

// ---- The steps of taking a lock ---------------------------------------------------------------

// The lock held on the file open in `offen`, which it takes over; `name` is the file as its name
// shows it.
std::shared_ptr<TGehalten> Gehalten_Bilden(const std::string& datei, const QByteArray& pfad,
                                           TDatei& offen, TSperrsatz satz, TDatei_Stand name,
                                           bool kern_haelt, bool netz) {
    auto h = std::make_shared<TGehalten>();
    h->Name = datei;
    h->Pfad = pfad;
    h->Marke = satz.Marke;
    h->Kern_Haelt = kern_haelt && !netz;
    h->Netz = netz;
    h->Prozess = ::getpid();
    h->Geraet = name.Geraet;
    h->Knoten = name.Knoten;
    h->Takt = Sperre_Verfallszeit() / 6;
    offen.Weitergeben(h->Datei);
    h->Satz = std::move(satz);
    return h;
}

// What stands at the name, and for a regular file what it says and what the system's lock says.
struct TBlick {
    TEintragsart Art = TEintragsart::Keiner;
    TDatei Datei{Gezaehlt};
    TKernsperre Kern = TKernsperre::Ohne;
    std::string Inhalt;
};
enum class TAnsicht { Gesehen, Veraendert, Unmoeglich };

// Opened for writing where it may be taken over in place, else for reading.
TAnsicht Datei_Oeffnen(const std::string& datei, TBlick& blick) {
    if (blick.Datei.Oeffnen_Wenn_Da(datei, TDatei::TZugriff::Schreiben_Sonst_Lesen))
        return TAnsicht::Gesehen;
    return errno == ENOENT || errno == ELOOP ? TAnsicht::Veraendert : TAnsicht::Unmoeglich;
}

// Each step finds the name as another program may just have left it: Veraendert when it changed
// under this look. A share may give a file another inode number at each open, so there the
// record alone tells files apart.
TAnsicht Ansehen(const std::string& datei, const QByteArray& pfad, bool netz, TBlick& blick) {
    struct stat eintrag {};
    if (!Pruefen(Gezaehlt, pfad, eintrag)) {
        blick.Art = TEintragsart::Keiner;
        return errno == ENOENT ? TAnsicht::Gesehen : TAnsicht::Unmoeglich;
    }
    if (!S_ISREG(eintrag.st_mode)) {
        blick.Art = S_ISDIR(eintrag.st_mode) ? TEintragsart::Ordner : TEintragsart::Anderes;
        return TAnsicht::Gesehen;
    }
    blick.Art = TEintragsart::Datei;
    if (const TAnsicht offen = Datei_Oeffnen(datei, blick); offen != TAnsicht::Gesehen) {
        // One that this program may not even read is no lock of the folder's programs, which
        // make theirs readable for all who use the folder: it goes, unopened, where it may.
        if (offen == TAnsicht::Unmoeglich && (errno == EACCES || errno == EPERM)) {
            blick.Art = TEintragsart::Anderes;
            return TAnsicht::Gesehen;
        }
        return offen;
    }
    if (!netz && !Gleich(eintrag, blick.Datei.Stand()))
        return TAnsicht::Veraendert;
    blick.Kern = Kern_Sperren(blick.Datei);
    if (blick.Kern == TKernsperre::Besetzt)
        return TAnsicht::Gesehen;
    // A program letting go removes the file while it still holds it: the name must still name
    // the file locked, or the lock belongs to a file that is gone.
    struct stat jetzt {};
    if (!netz && (!Pruefen(Gezaehlt, pfad, jetzt) || !Gleich(jetzt, blick.Datei.Stand())))
        return TAnsicht::Veraendert;
    return Lesen(blick.Datei, blick.Inhalt) ? TAnsicht::Gesehen : TAnsicht::Unmoeglich;
}

// What was seen, with what the verdict needs asked besides: whether the holder's process lives,
// and the file's age on the folder's clock.
TSperrbefund Befund_Bilden(const TBlick& blick, const std::string& datei, bool netz) {
    TSperrbefund b;
    b.Art = blick.Art;
    b.Kern = blick.Kern;
    b.Schreibbar = blick.Datei.Schreibbar();
    b.Satz = Sperrsatz_Lesen(blick.Inhalt);
    b.Ort = Ortstext(blick.Datei.Stand());
    b.Rechner = Rechner();
    b.Boot = Boot();
    b.Netz = netz;
    b.Verfall = Sperre_Verfallszeit();
    if (Prozess_Zaehlt(b))
        std::tie(b.Prozess, b.Prozess_Beginn) = Prozess_Pruefen(b.Satz->Prozess);
    if (!Alter_Zaehlt(b))
        return b;
    if (const auto jetzt = Ordnerzeit(datei, netz))
        b.Alter = *jetzt - Als_Dauer(blick.Datei.Stand().Zeit);
    return b;
}

// Where a try takes its lock.
struct TZiel {
    const std::string& Datei;
    const QByteArray& Pfad;
    bool Netz;
};

// Whether what was seen is still at the name.
bool Noch_Gesehen(const TZiel& ziel, const TBlick& blick) {
    if (ziel.Netz) {
        std::string inhalt;
        return Lesen_Nach_Namen(ziel.Datei, Gezaehlt, inhalt) == TLesung::Gelesen &&
               inhalt == blick.Inhalt;
    }
    struct stat jetzt {};
    return Pruefen(Gezaehlt, ziel.Pfad, jetzt) && Gleich(jetzt, blick.Datei.Stand());
}

// Clears the name of what blocks nobody but cannot be taken, as long as it is still what was
// seen.
bool Eintrag_Raeumen(const TZiel& ziel, TBlick& blick) {
    blick.Datei.Freigeben();
    if (blick.Art == TEintragsart::Ordner)
        return Namen_Aendern(TArt::Entfernen, ziel.Pfad, ziel.Netz, Gezaehlt,
                             [&] { return ::rmdir(ziel.Pfad.constData()); }, {ENOENT}) == 0 ||
               errno == ENOENT;
    if (blick.Art == TEintragsart::Datei && !Noch_Gesehen(ziel, blick))
        return true;
    return Entfernen(ziel.Pfad, ziel.Netz, Gezaehlt);
}

enum class TAnlage { Angelegt, Besteht, Nicht_Angeboten, Unmoeglich };

// Gives the whole file the lock's name where no entry has it: by a rename that replaces nothing,
// else by a link. Nicht_Angeboten where the file system offers neither.
TAnlage Namen_Geben(const QByteArray& von, const QByteArray& nach, bool netz, TZaehlung zaehlung) {
    if (Namen_Aendern(TArt::Umbenennen, von, netz, zaehlung,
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
    if (Namen_Aendern(TArt::Verknuepfen, von, netz, zaehlung,
                      [&] { return ::link(von.constData(), nach.constData()); },
                      {EEXIST, EPERM, ENOSYS, ENOTSUP, EMLINK}) == 0)
        return Entfernen(von, netz, zaehlung) ? TAnlage::Angelegt : TAnlage::Unmoeglich;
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
TAngelegt Exklusiv_Anlegen(const std::string& datei, const QByteArray& pfad, bool netz,
                           TZaehlung zaehlung) {
    TDatei neu(zaehlung);
    if (!neu.Exklusiv_Anlegen(datei))
        return {errno == EEXIST ? TAnlage::Besteht : TAnlage::Unmoeglich, nullptr};
    const TKernsperre kern = Kern_Sperren_Abwarten(neu);
    if (kern == TKernsperre::Besetzt)
        return {TAnlage::Besteht, nullptr};
    TSperrsatz satz = Eigener_Satz(Ortstext(neu.Stand()));
    if (Schreiben(neu, Sperrsatz_Bilden(satz), false)) {
        const TDatei_Stand stand = neu.Stand();
        return {TAnlage::Angelegt, Gehalten_Bilden(datei, pfad, neu, std::move(satz), stand,
                                                   kern == TKernsperre::Eigen, netz)};
    }
    neu.Freigeben();
    (void)Entfernen(pfad, netz, zaehlung);
    return {TAnlage::Unmoeglich, nullptr};
}

// Since when this program has found each mutex folder taken without a break. Only a folder taken
// that long is looked at: smbnetfs answers a look at a folder being removed with EINVAL and
// then drops its connection, so that every call of the next moment fails with EIO.
struct TMutex_Besetzt {
    std::mutex Zugriff;
    std::map<QByteArray, TUhr::time_point> Seit;
};
TMutex_Besetzt& Mutex_Besetzt() {
    static TMutex_Besetzt besetzt;
    return besetzt;
}
TUhr::duration Mutex_Besetzt_Seit(const QByteArray& mutex) {
    TMutex_Besetzt& b = Mutex_Besetzt();
    const std::lock_guard halt(b.Zugriff);
    const auto jetzt = TUhr::now();
    return jetzt - b.Seit.try_emplace(mutex, jetzt).first->second;
}
// Taken by this program, or looked at: the count starts anew.
void Mutex_Vergessen(const QByteArray& mutex) {
    TMutex_Besetzt& b = Mutex_Besetzt();
    const std::lock_guard halt(b.Zugriff);
    b.Seit.erase(mutex);
}

// A mutex folder found taken for 5 s is looked at: one left by a program that ended in the middle
// is old on the folder's clock, and goes.
void Verlassenen_Mutex_Raeumen(const std::string& datei, const QByteArray& mutex,
                               TZaehlung zaehlung) {
    constexpr auto verlassen = 5s;
    if (Mutex_Besetzt_Seit(mutex) <= verlassen)
        return;
    Mutex_Vergessen(mutex);
    struct stat ordner {};
    const auto jetzt = Probe_Stempeln(datei, true, zaehlung);
    if (Pruefen(zaehlung, mutex, ordner) && S_ISDIR(ordner.st_mode) && jetzt &&
        std::chrono::seconds(jetzt->tv_sec - ordner.st_mtim.tv_sec) > verlassen)
        (void)Rufen(zaehlung, "Entfernen", mutex, [&] { return ::rmdir(mutex.constData()); },
                    {ENOENT});
}

// A share where a file made exclusively is no exclusive make at the server (smbnetfs asks the
// server to create without refusing an existing file: two machines may both make one name). A
// folder is made only once there too: the folder "<lock>.anlegen" is the short mutex of the
// make, held for a few calls.
TAngelegt Im_Netz_Exklusiv_Anlegen(const std::string& datei, const QByteArray& pfad,
                                   TZaehlung zaehlung) {
    const QByteArray mutex = pfad + ".anlegen";
    if (Rufen(zaehlung, "Anlegen", mutex, [&] { return ::mkdir(mutex.constData(), 0700); },
              {EEXIST}) != 0) {
        if (errno != EEXIST)
            return {TAnlage::Unmoeglich, nullptr};
        Verlassenen_Mutex_Raeumen(datei, mutex, zaehlung);
        std::this_thread::sleep_for(5ms);
        return {TAnlage::Besteht, nullptr};
    }
    Mutex_Vergessen(mutex);
    TAngelegt angelegt = Exklusiv_Anlegen(datei, pfad, true, zaehlung);
    (void)Rufen(zaehlung, "Entfernen", mutex, [&] { return ::rmdir(mutex.constData()); }, {ENOENT});
    return angelegt;
}

// On a share: the file renamed into place, opened by its name and held, as long as it is still
// the one made. Until it is held, it stands at the name unheld: one this program cannot hold goes
// again, rather than blocking everybody until it is old.
TAngelegt Benannte_Halten(const std::string& datei, const QByteArray& pfad, TSperrsatz satz,
                          TZaehlung zaehlung) {
    TDatei offen(zaehlung);
    std::string inhalt;
    if (!offen.Oeffnen_Wenn_Da(datei, TDatei::TZugriff::Schreiben_Sonst_Lesen) ||
        !offen.Schreibbar() || !Lesen(offen, inhalt) || !Traegt_Marke(inhalt, satz.Marke))
        return {TAnlage::Besteht, nullptr};
    if (Kern_Sperren_Abwarten(offen) == TKernsperre::Besetzt) {
        offen.Freigeben();
        std::string jetzt;
        if (Lesen_Nach_Namen(datei, zaehlung, jetzt) == TLesung::Gelesen &&
            Traegt_Marke(jetzt, satz.Marke))
            (void)Entfernen(pfad, true, zaehlung);
        return {TAnlage::Besteht, nullptr};
    }
    const TDatei_Stand stand = offen.Stand();
    return {TAnlage::Angelegt,
            Gehalten_Bilden(datei, pfad, offen, std::move(satz), stand, false, true)};
}

// Makes the lock file whole under a name of its own and only then gives it the lock's name, which
// it takes only where no entry has it: no program ever sees it empty or half written. On a folder
// of this machine it is held before it has the name; on a share it is closed for the rename.
TAngelegt Anlegen(const std::string& datei, const QByteArray& pfad, bool netz, TZaehlung zaehlung) {
    TDatei neu(zaehlung);
    if (!neu.Neu_Anlegen(datei + ".", std::nullopt))
        return {TAnlage::Unmoeglich, nullptr};
    const QByteArray weg = *Systempfad(neu.Name());
    auto aufgeben = [&](TAnlage ergebnis) {
        neu.Freigeben();
        (void)Entfernen(weg, netz, zaehlung);
        return TAngelegt{ergebnis, nullptr};
    };
    TSperrsatz satz = Eigener_Satz(Ortstext(neu.Stand()));
    const TKernsperre kern = netz ? TKernsperre::Ohne : Kern_Sperren(neu);
    if (kern == TKernsperre::Besetzt || !Schreiben(neu, Sperrsatz_Bilden(satz), false))
        return aufgeben(TAnlage::Unmoeglich);
    if (netz)
        neu.Freigeben();
    switch (const TAnlage anlage = Namen_Geben(weg, pfad, netz, zaehlung)) {
    case TAnlage::Angelegt:
        break;
    case TAnlage::Nicht_Angeboten:
        aufgeben(anlage);
        return netz ? Im_Netz_Exklusiv_Anlegen(datei, pfad, zaehlung)
                    : Exklusiv_Anlegen(datei, pfad, netz, zaehlung);
    default:
        return aufgeben(anlage);
    }
    if (netz)
        return Benannte_Halten(datei, pfad, std::move(satz), zaehlung);
    // The file as its name shows it, which is how letting go finds it again.
    TDatei_Stand name = neu.Stand();
    struct stat eintrag {};
    if (Pruefen(zaehlung, pfad, eintrag)) {
        name.Geraet = eintrag.st_dev;
        name.Knoten = eintrag.st_ino;
    }
    return {TAnlage::Angelegt, Gehalten_Bilden(datei, pfad, neu, std::move(satz), name,
                                               kern == TKernsperre::Eigen, netz)};
}

// A lock file removed while its holder lives on a folder of this machine (a careless tool, a
// restore that deletes): put back, with a record of its own, while nothing has the name; once
// another file has it, the lock is lost. On a share it is lost at once: the machine that took it
// over meanwhile may have let it go again. Called with the holder's mutex held.
bool Zuruecklegen(TGehalten& h, TZaehlung zaehlung) {
    if (h.Netz)
        return false;
    const TAngelegt neu = Anlegen(h.Name, h.Pfad, h.Netz, zaehlung);
    if (!neu.Halt)
        return false;
    TGehalten& n = *neu.Halt;
    n.Datei.Weitergeben(h.Datei);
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
TAngelegt Uebernehmen(const TZiel& ziel, TBlick& blick, bool nachpruefen) {
    if (Sperre_Haken::Vor_Dem_Uebernehmen)
        Sperre_Haken::Vor_Dem_Uebernehmen();
    const TDatei_Stand gesehen = blick.Datei.Stand();
    TSperrsatz satz = Eigener_Satz(Ortstext(gesehen));
    if (!Schreiben(blick.Datei, Sperrsatz_Bilden(satz), true) ||
        (ziel.Netz && !Stempeln(blick.Datei, ziel.Datei, true, Gezaehlt)))
        return {TAnlage::Unmoeglich, nullptr};
    if (nachpruefen) {
        std::this_thread::sleep_for(Pause());
        std::string jetzt;
        if (Lesen_Nach_Namen(ziel.Datei, Gezaehlt, jetzt) != TLesung::Gelesen ||
            !Traegt_Marke(jetzt, satz.Marke))
            return {TAnlage::Unmoeglich, nullptr};
    } else {
        // Held by the system's lock, yet a file made anew at the name since is not this one.
        struct stat jetzt {};
        if (!Pruefen(Gezaehlt, ziel.Pfad, jetzt) || !Gleich(jetzt, gesehen))
            return {TAnlage::Besteht, nullptr};
    }
    return {TAnlage::Angelegt,
            Gehalten_Bilden(ziel.Datei, ziel.Pfad, blick.Datei, std::move(satz), gesehen,
                            blick.Kern == TKernsperre::Eigen, ziel.Netz)};
}

// How a step of a try ends: the lock taken, the name to be looked at anew (it changed, or a
// moment passed), or the end of the try.
struct TFolge {
    enum class TArt { Genommen, Geaendert, Gewartet, Ende };
    TArt Art;
    TSperrversuch Ende = TSperrversuch::Unmoeglich;
    std::shared_ptr<TGehalten> Halt;
};

TFolge Folge_Ende(TSperrversuch ende) {
    return {TFolge::TArt::Ende, ende, nullptr};
}

TFolge Nochmal(TFolge::TArt art) {
    return {art, TSperrversuch::Unmoeglich, nullptr};
}

// A file made or taken over is held; a name that another program gave a file meanwhile is looked
// at anew; otherwise the try ends so.
TFolge Folge_Aus(TAngelegt angelegt, TSperrversuch sonst) {
    if (angelegt.Halt)
        return {TFolge::TArt::Genommen, TSperrversuch::Genommen, std::move(angelegt.Halt)};
    if (angelegt.Ergebnis == TAnlage::Besteht)
        return Nochmal(TFolge::TArt::Geaendert);
    return Folge_Ende(sonst);
}

// A file being made: looked at again a moment later, as long as it may still be young.
TFolge Abwarten(TBlick& blick, TUhr::time_point geduld) {
    if (TUhr::now() >= geduld)
        return Folge_Ende(TSperrversuch::Vergeben_Geurteilt);
    blick.Datei.Freigeben();
    std::this_thread::sleep_for(20ms);
    return Nochmal(TFolge::TArt::Gewartet);
}

// One look at the name, judged, and the step the verdict names.
TFolge Schritt_Tun(const TZiel& ziel, TUhr::time_point geduld) {
    TBlick blick;
    switch (Ansehen(ziel.Datei, ziel.Pfad, ziel.Netz, blick)) {
    case TAnsicht::Unmoeglich:
        return Folge_Ende(TSperrversuch::Unmoeglich);
    case TAnsicht::Veraendert:
        return Nochmal(TFolge::TArt::Geaendert);
    case TAnsicht::Gesehen:
        break;
    }
    const TSperrentscheidung urteil =
        Sperre_Entscheiden(Befund_Bilden(blick, ziel.Datei, ziel.Netz));
    switch (urteil.Schritt) {
    case TSperrschritt::Anlegen:
        return Folge_Aus(Anlegen(ziel.Datei, ziel.Pfad, ziel.Netz, Gezaehlt),
                         TSperrversuch::Unmoeglich);
    case TSperrschritt::Uebernehmen:
        return Folge_Aus(Uebernehmen(ziel, blick, urteil.Nachpruefen),
                         TSperrversuch::Vergeben_Geurteilt);
    case TSperrschritt::Vergeben:
        return Folge_Ende(urteil.Endgueltig ? TSperrversuch::Vergeben_Kern
                                            : TSperrversuch::Vergeben_Geurteilt);
    case TSperrschritt::Entfernen:
        return Eintrag_Raeumen(ziel, blick) ? Nochmal(TFolge::TArt::Geaendert)
                                            : Folge_Ende(TSperrversuch::Unmoeglich);
    case TSperrschritt::Warten:
        return Abwarten(blick, geduld);
    case TSperrschritt::Unmoeglich:
        break;
    }
    return Folge_Ende(TSperrversuch::Unmoeglich);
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
    const auto ende = TUhr::now() + warten;
    bool nachgesehen = false;
    for (;;) {
        const TSperrversuch versuch = Versuchen(datei, netz);
        if (versuch == TSperrversuch::Genommen)
            return TErgebnis::Genommen;
        if (versuch == TSperrversuch::Unmoeglich)
            return TErgebnis::Unmoeglich;
        if (TUhr::now() < ende) {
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
        if (versuch == TSperrversuch::Vergeben_Geurteilt && netz && !nachgesehen) {
            nachgesehen = true;
            std::this_thread::sleep_for(Pause());
            continue;
        }
        return TErgebnis::Vergeben;
    }
}

TSperrversuch TSperre::Versuchen(const std::string& datei, bool netz) {
    const auto pfad = Systempfad(datei);
    if (!pfad)
        return TSperrversuch::Unmoeglich;
    const TZiel ziel{datei, *pfad, netz};
    // A file being made is waited for while it may be young, and a little beyond.
    const auto geduld = TUhr::now() + Sperre_Entstehung(Sperre_Verfallszeit()) + Pause();
    // A name that keeps changing belongs to programs busy with it.
    for (int runde = 0; runde < 8;) {
        TFolge folge = Schritt_Tun(ziel, geduld);
        switch (folge.Art) {
        case TFolge::TArt::Genommen:
            Halt = std::move(folge.Halt);
            Eintragen(Halt);
            return TSperrversuch::Genommen;
        case TFolge::TArt::Geaendert:
            ++runde;
            break;
        case TFolge::TArt::Gewartet:
            break;
        case TFolge::TArt::Ende:
            return folge.Ende;
        }
    }
    return TSperrversuch::Vergeben_Geurteilt;
}

void TSperre::Loslassen() {
    if (!Halt)
        return;
    const std::shared_ptr<TGehalten> h = std::exchange(Halt, nullptr);
    if (h->Prozess != ::getpid()) {
        // A forked child's copy of its parent's descriptor; the file stays the parent's.
        h->Datei.Freigeben();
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
