#pragma once
// Files in the data folder (the current working directory). Names are 1252 texts; on disk they
// are UTF-8, so that "Müller.dat" reads as such in a file manager. A name holding "/" or a byte
// 0, or one that is "." or "..", never addresses a file: every call treats it as missing.
//
// Several programs may work on the folder at once. A file is only ever opened as what it
// claims to be: a link is never followed, a FIFO or device is refused without blocking, and
// only a regular file is accepted. New content goes into a file of a unique name, created
// exclusively and written through the one descriptor that created it, and is renamed into
// place whole.
//
// A call of the system that fails says so, in one line on standard error naming what was done,
// to which file, and the system's reason; answers that a caller expects (a name that is not
// there, a file another program holds, a unique name that was taken) are no failures.
//
// The lock files (Sperre.h) are files of this layer as well: opened, read, written, cut and
// locked by the system's lock through TDatei, their calls counted by the tests as a lock's.

#include <QDateTime>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace Plattform {

enum class TAufruf; // the kinds of calls that tests count (Haken.h)
struct TStoerung;   // what a test makes of one call (Haken.h)

// Makes a call of the system again for as long as a signal interrupts it (-1 with EINTR).
// Never for close(), which lets go of the descriptor however it ends.
template <typename Aufruf> auto Wiederholt(Aufruf aufruf) {
    for (;;) {
        const auto ergebnis = aufruf();
        if (ergebnis != -1 || errno != EINTR)
            return ergebnis;
    }
}

constexpr qint64 Satz_Groesse = 256;
using TSatz = std::array<unsigned char, Satz_Groesse>;

// Local DOS date-time: bits 31-25 year - 1980, 24-21 month, 20-16 day, 15-11 hour,
// 10-5 minute, 4-0 seconds / 2. 0 stands for every moment before 1980 or after 2099.
int32_t DOS_Zeit_Aus(const QDateTime& zeit);
// The moment a DOS date-time names; 0 gives a moment before 1980, which reads back as 0.
// Invalid for values that name no date.
QDateTime DOS_Zeit_Nach(int32_t dos);
// The same on the system's own moments. The time zone is read once a run: a check of a user
// file reads no time-zone file.
int32_t DOS_Zeit_Aus(const timespec& zeit);
std::optional<timespec> DOS_Zeitpunkt(int32_t dos);

// The current local time (Haken::Uhr, when a test set it).
QDateTime Jetzt();

// What the system knows of an open file, taken when it was opened.
struct TDatei_Stand {
    qint64 Groesse = 0;
    timespec Zeit{}; // last write
    mode_t Rechte = 0600;
    gid_t Gruppe = 0;
    // Which file it is, and the last change of its inode, which no program can set: together
    // with size and last write they tell whether a file is still the one seen.
    dev_t Geraet = 0;
    ino_t Knoten = 0;
    timespec Aenderung{};

    bool Gleiche_Datei_Wie(const TDatei_Stand& andere) const;
};

// One open file, on one descriptor. Every call reports failure; none throws.
class TDatei {
public:
    // Whose calls a file's calls are, as the tests count them and plan their faults: the file
    // layer's own, each by its kind; a lock's, all as TAufruf::Sperren (which plans of file
    // operations must not meet); or nobody's, for a thread of its own, which the tests' counts of
    // one thread must not see.
    enum class TZaehlung { Je_Art, Als_Sperre, Ungezaehlt };

    TDatei() = default;
    explicit TDatei(TZaehlung zaehlung) : Zaehlung(zaehlung) {}
    TDatei(const TDatei&) = delete;
    TDatei& operator=(const TDatei&) = delete;
    ~TDatei() { Freigeben(); }

    // An existing regular file, for reading and writing, or for reading only.
    bool Oeffnen(const std::string& name);
    bool Oeffnen_Lesen(const std::string& name);
    // The same for a name that other programs change at any moment (a lock file's), where a name
    // that is gone by now is an answer (errno ENOENT), as is one that names a link or anything
    // else but a regular file (ELOOP): neither is reported. Schreiben_Sonst_Lesen opens a file
    // that this program may not write for reading (Schreibbar tells).
    enum class TZugriff { Lesen, Schreiben_Sonst_Lesen };
    bool Oeffnen_Wenn_Da(const std::string& name, TZugriff zugriff);
    // A file of the system by its whole path (one of /proc), for reading; its links are followed
    // (/proc/self is one). One that is not there or hidden, or whose process ended, is an answer.
    bool Systemdatei_Oeffnen(const char* pfad);
    // The file whose hold (Halten) keeps the writes of programs apart, made where it is missing
    // with the folder's rule: so only those who may write the folder's files can open it, and no
    // reader, backup or sync tool can hold it. Counted as a lock's call.
    bool Haltdatei_Oeffnen(const std::string& name);
    // A new file "<vorsilbe><six random characters>.tmp", created exclusively. Its rights are
    // set whole, whatever the umask: the folder's rule for new files (Neue_Rechte), narrowed by
    // the rights of `wie` (a file it is to replace), in the rule's group.
    bool Neu_Anlegen(const std::string& vorsilbe, const std::optional<TDatei_Stand>& wie);
    // A new file of exactly that name with the folder's rule, created exclusively: an entry of
    // that name is an answer (EEXIST).
    bool Exklusiv_Anlegen(const std::string& name);
    bool Ist_Offen() const { return Deskriptor >= 0; }
    bool Schreibbar() const { return Deskriptor >= 0 && Zum_Schreiben; }
    const std::string& Name() const { return Dateiname; }
    const TDatei_Stand& Stand() const { return Stand_Beim_Oeffnen; }

    // Exactly laenge bytes from the given byte on; fewer is a failure.
    bool Lesen_Ab(qint64 position, char* puffer, qint64 laenge);
    // The whole file, to its end; fails for a file of more than `hoechstens` bytes.
    bool Alles_Lesen(std::string& inhalt, qint64 hoechstens = INT64_MAX);
    // The file's first `hoechstens` bytes, or the whole of a shorter one.
    bool Anfang_Lesen(std::string& inhalt, qint64 hoechstens);
    // The bytes at the start of the file, over what it held (an empty new file, or a record
    // written over one of its own length), in one call of the system where it takes them all.
    bool Alles_Schreiben(const std::string& inhalt);
    // Exactly laenge bytes at the given byte on; the file grows where they reach past its end.
    bool Schreiben_Ab(qint64 position, const char* daten, qint64 laenge);
    // Cuts the file to its first `laenge` bytes.
    bool Kuerzen(qint64 laenge);
    // The whole of another open file, to its end, into this empty new file: inside the system
    // where it can copy between the two (a clone where the file system shares blocks), else
    // through a buffer of `puffer` bytes. Fails for a source of more than `hoechstens` bytes.
    bool Alles_Kopieren_Aus(TDatei& quelle, qint64 hoechstens, qint64 puffer);

    QDateTime Zeit_Lesen() const; // last-write time; invalid when not open
    bool Zeit_Setzen(const QDateTime& zeit);
    bool Zeit_Setzen(const timespec& zeit);
    // The last access as well as the last write: a share may set none when one of them is left
    // out (smbnetfs does).
    bool Zeiten_Setzen(const timespec& zeit);
    bool Synchronisieren(); // data and time stamp on the disk
    bool Schliessen();      // true also when nothing was open
    // Closes without a word, as the destructor does: for a file that was only read or held.
    void Freigeben();
    // Hands the open file to `ziel`, which closes what it had open first and counts the file's
    // calls as it counts its own; this object is closed then, without a call of the system.
    void Weitergeben(TDatei& ziel);
    // A second descriptor of the same open file into `zweite`, which keeps the file known after
    // this one is closed, and keeps a lock of the system that this one took (both share the
    // open file); and what the system knows of the file now.
    bool Verdoppeln(TDatei& zweite) const;
    std::optional<TDatei_Stand> Stand_Lesen() const;

    // Holds the open file against every other program's Halten of it, until it is closed;
    // the system lets go of it when the program ends in any way. Ersetzt: another program put
    // a new file in its place meanwhile, which is the one to open and hold. Where the file
    // system cannot hold files, that is reported, and the file counts as held.
    enum class THalt { Gehalten, Ersetzt, Besetzt };
    THalt Halten(std::chrono::milliseconds warten);

    // The system's lock of the whole file as a lock file takes it: a write lock of the open file
    // (the older flock where the system has none of those), which every descriptor of it shares
    // and the system lets go of when the last one closes; Fragen only asks who holds one, as a
    // file open for reading cannot take it. Eigen: taken now; Frei: nobody holds one; Besetzt:
    // another holds it; Gelesen: another holds a read lock, which anyone who may read the file
    // can take; Ohne: the file system keeps no locks, which is reported where it is a failure.
    enum class TSperrart { Nehmen, Fragen };
    enum class TSperrlage { Eigen, Frei, Besetzt, Gelesen, Ohne };
    TSperrlage Sperren(TSperrart art);

private:
    bool Durch_Puffer_Kopieren(TDatei& quelle, qint64 hoechstens, qint64 puffer);
    bool Oeffnen_Mit(const std::string& name, int art, bool wechselnd);
    bool Anlegen_Als(const std::string& name, const std::optional<TDatei_Stand>& wie,
                     TStoerung& geplant);
    bool Lesen_Bis(std::string& inhalt, qint64 hoechstens, bool ganz);
    void Festhalten(int fd, const std::string& name, const TDatei_Stand& stand, bool schreibbar);
    TStoerung Gestoert(TAufruf art) const;
    int Deskriptor = -1;
    bool Zum_Schreiben = false;
    bool Systemdatei = false;
    TZaehlung Zaehlung = TZaehlung::Je_Art;
    std::string Dateiname;
    TDatei_Stand Stand_Beim_Oeffnen;

public:
    // Clones (Klonen.cpp): a new file that shares the blocks of another where the file system
    // can (XFS, btrfs), so that only what differs is written into it.
    enum class TKlon { Geklont, Nicht_Moeglich, Gescheitert };
    // Whether the file system of this open file may share its blocks with a new file, as far as
    // this run knows: asked of the system once a device, and never where it is no XFS or btrfs.
    bool Klonbar() const;
    // This empty new file as a clone of the whole of `quelle`. Nicht_Moeglich, unreported, where
    // the file system cannot share blocks between the two: it is then not asked again this run.
    TKlon Klonen_Aus(const TDatei& quelle);
    // The number of extents the file's blocks lie in; none when the system cannot say.
    std::optional<qint64> Abschnitte_Zaehlen();
};

// The name as the system spells it (UTF-8), or none for a name that would leave the folder.
std::optional<QByteArray> Systempfad(const std::string& name);
// rename() of two system paths that fails on an existing destination. Where the file system
// cannot say so in one step, a hard link does the same; only where neither exists is the test a
// separate step. An existing destination is an answer; other failures are reported. Asks no
// test hook: for callers that ask their own.
bool Umbenennen_Ohne_Ersetzen(const QByteArray& von, const QByteArray& nach);

// Sets the last-write time of a closed file by its name (a link's own, never its target's). A
// share's server may stamp a file anew when its last handle closes (SMB does): a time that every
// machine is to see is set after the close, so.
bool Zeit_Setzen_Fuer(const std::string& name, const timespec& zeit);

// The moment as the file system keeps it; none for an invalid moment.
std::optional<timespec> Zeitpunkt(const QDateTime& zeit);

// Whether the name still names that very file, a regular one: a name that another program
// swapped for a link or another file names something else.
bool Name_Nennt(const std::string& name, const TDatei_Stand& stand);
// The rights and times of a regular file of that name (a link is not followed), if there is one.
std::optional<TDatei_Stand> Datei_Stand_Lesen(const std::string& name);
// True for a regular file of that name (a link is not followed).
bool Datei_Existiert(const std::string& name);
// True for any entry of that name: a file of any kind, a link or a folder.
bool Eintrag_Existiert(const std::string& name);
// The last-write time of an entry (a link's own); invalid when there is none.
QDateTime Eintrag_Zeit(const std::string& name);
// True when the file is missing, or is a regular file that may be written: a read-only file,
// a link, a folder or a device is never replaced.
bool Datei_Ersetzbar(const std::string& name);
// True when the data folder lies on a network share, where another machine's replacing of a
// file may show late or half: a failed read there is tried again. Taken once a run, for the
// working directory as it is at the first call.
bool Ordner_Im_Netz();
bool Datei_Entfernen(const std::string& name);
// Moves without overwriting: fails when the destination exists.
bool Datei_Verschieben(const std::string& alt, const std::string& neu);
// Replaces the destination by the source in one step; with nur_neu, fails instead when the
// destination exists. On a share, a rename refused for a moment (EBUSY) is made again for up to
// about 2 s, as is a removal.
bool Datei_Ersetzen(const std::string& quelle, const std::string& ziel, bool nur_neu = false);
// Makes the folder's last renames and removals durable.
bool Ordner_Synchronisieren();
// The rights of a new file: 0600, or 0660 in the folder's group when the folder is writable
// for its group (a folder shared by several accounts).
TDatei_Stand Neue_Rechte();
// True when the data folder keeps this account from replacing another account's user file: the
// folder's sticky bit, a folder not this account's, and a "*.dat" of another owner in it.
bool Fremde_Benutzerdateien_Geschuetzt();

// The names of the folder's entries of every kind that end in the given text; entries whose
// names 1252 cannot hold are left out.
std::vector<std::string> Eintraege_Auflisten(const std::string& endung);
// The entries whose names equal the given one without regard to letter case.
std::vector<std::string> Eintraege_Suchen_Ohne_Gross_Klein(const std::string& name);

} // namespace Plattform
