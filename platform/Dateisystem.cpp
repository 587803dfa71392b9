#include "Dateisystem.h"

#include "Aufruf.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace Plattform {
namespace {

// The system's text of an error, whichever strerror_r the C library has.
[[maybe_unused]] const char* Fehlertext_Aus(int ergebnis, const char* puffer) {
    return ergebnis == 0 ? puffer : "unbekannter Fehler";
}
[[maybe_unused]] const char* Fehlertext_Aus(const char* text, const char*) {
    return text;
}

} // namespace

void Melden(const std::string& was, std::string_view grund) {
    const int fehler = errno;
    std::string zeile = "QNB: " + was + " fehlgeschlagen: ";
    zeile += grund;
    zeile += '\n';
    for (size_t geschrieben = 0; geschrieben < zeile.size();) {
        const ssize_t n = Wiederholt([&] {
            return ::write(STDERR_FILENO, zeile.data() + geschrieben, zeile.size() - geschrieben);
        });
        if (n <= 0)
            break;
        geschrieben += static_cast<size_t>(n);
    }
    errno = fehler;
}

void Melden(const std::string& was, int fehler) {
    std::array<char, 256> puffer{};
    Melden(was, Fehlertext_Aus(::strerror_r(fehler, puffer.data(), puffer.size()), puffer.data()));
}

namespace {

// The path of a name in the data folder, or none for a name that would leave it.
std::optional<QString> Pfad(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return Text_Nach_Unicode(name);
}

QByteArray Systemname(const QString& pfad) {
    return QFile::encodeName(pfad);
}

QDateTime Zeit_Aus(const timespec& zeit) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(zeit.tv_sec) * 1000 +
                                          zeit.tv_nsec / 1'000'000);
}

// close() lets go of the descriptor however it ends: it is never made twice, and one that a
// signal interrupted has nothing left to do. 0, or the error.
int Schliessen_Von(int fd) {
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// The end of a close, reported as Aufrufen reports a call: true for no error.
template <typename Was> bool Geschlossen(const Was& was, int fehler) {
    if (fehler == 0)
        return true;
    errno = fehler;
    Melden(was(), fehler);
    return false;
}

constexpr std::string_view Keine_Datei = "keine gewöhnliche Datei";

TDatei_Stand Stand_Aus(const struct stat& info) {
    return TDatei_Stand{info.st_size, info.st_mtim, info.st_mode & 07777, info.st_gid,
                        info.st_dev,  info.st_ino,  info.st_ctim};
}

} // namespace

int32_t DOS_Zeit_Aus(const QDateTime& zeit) {
    if (!zeit.isValid())
        return 0;
    return DOS_Zeit_Aus(timespec{static_cast<time_t>(zeit.toSecsSinceEpoch()), 0});
}

int32_t DOS_Zeit_Aus(const timespec& zeit) {
    // localtime_r reads the time zone at its first call only; Qt's conversions ask the system
    // to look at the zone's file every time.
    tm lokal{};
    if (!::localtime_r(&zeit.tv_sec, &lokal) || lokal.tm_year + 1900 < 1980 ||
        lokal.tm_year + 1900 > 2099)
        return 0;
    const uint32_t wert =
        static_cast<uint32_t>(lokal.tm_year + 1900 - 1980) << 25 |
        static_cast<uint32_t>(lokal.tm_mon + 1) << 21 | static_cast<uint32_t>(lokal.tm_mday) << 16 |
        static_cast<uint32_t>(lokal.tm_hour) << 11 | static_cast<uint32_t>(lokal.tm_min) << 5 |
        static_cast<uint32_t>(std::min(lokal.tm_sec, 59) / 2);
    return static_cast<int32_t>(wert);
}

QDateTime DOS_Zeit_Nach(int32_t dos) {
    if (dos == 0)
        return QDateTime(QDate(1979, 12, 31), QTime(12, 0), Qt::LocalTime);
    const auto wert = static_cast<uint32_t>(dos);
    const QDate d(1980 + static_cast<int>(wert >> 25), (wert >> 21) & 15, (wert >> 16) & 31);
    const QTime t((wert >> 11) & 31, (wert >> 5) & 63, (wert & 31) * 2);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::LocalTime);
}

std::optional<timespec> DOS_Zeitpunkt(int32_t dos) {
    const auto wert = static_cast<uint32_t>(dos);
    int jahr = 1979, monat = 12, tag = 31, stunde = 12, minute = 0, sekunde = 0;
    if (dos != 0) {
        jahr = 1980 + static_cast<int>(wert >> 25);
        monat = static_cast<int>((wert >> 21) & 15);
        tag = static_cast<int>((wert >> 16) & 31);
        stunde = static_cast<int>((wert >> 11) & 31);
        minute = static_cast<int>((wert >> 5) & 63);
        sekunde = static_cast<int>(wert & 31) * 2;
        if (!QDate::isValid(jahr, monat, tag) || !QTime::isValid(stunde, minute, sekunde))
            return std::nullopt;
    }
    tm feld{};
    feld.tm_year = jahr - 1900;
    feld.tm_mon = monat - 1;
    feld.tm_mday = tag;
    feld.tm_hour = stunde;
    feld.tm_min = minute;
    feld.tm_sec = sekunde;
    // The local time as if it were UTC, less the zone's offset at that moment; asked twice, so
    // that a moment just past a change of the offset finds the offset it has.
    const time_t als_utc = ::timegm(&feld);
    time_t moment = als_utc;
    for (int i = 0; i < 2; ++i) {
        tm lokal{};
        if (!::localtime_r(&moment, &lokal))
            return std::nullopt;
        moment = als_utc - lokal.tm_gmtoff;
    }
    return timespec{moment, 0};
}

QDateTime Jetzt() {
    // In UTC, which needs no look at the time zone; every use compares or converts it.
    return Haken::Uhr ? Haken::Uhr() : QDateTime::currentDateTimeUtc();
}

namespace {
constexpr int Oeffnen_Art = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Answers of an open of a name that other programs change at any moment: it is gone, or it names
// a link (or a FIFO without a reader) by now; and, for an open that tries writing first, a file
// that this program may not write.
const std::initializer_list<int> Nicht_Mehr_Da = {ENOENT, ELOOP, ENXIO};
const std::initializer_list<int> Nicht_Schreibbar = {ENOENT, ELOOP, ENXIO,  EACCES,
                                                     EPERM,  EROFS, ETXTBSY};
const std::initializer_list<int> Fehlt = {ENOENT};
const std::initializer_list<int> Keine = {};

bool Nur_Lesbar(int fehler) {
    return fehler == EACCES || fehler == EPERM || fehler == EROFS || fehler == ETXTBSY;
}

// The answer of such an open: gone (ENOENT), or no regular file there (ELOOP).
bool Antwort(int fehler) {
    errno = fehler == ENOENT ? ENOENT : ELOOP;
    return false;
}

// The file just opened, as its descriptor shows it: a regular file, or it is closed again. What
// is none is reported, or is an answer (ELOOP) for a name that other programs change.
bool Offen_Regulaer(int fd, const auto& was, struct stat& info, bool melden) {
    const bool gelesen = Aufrufen(was, [&] { return ::fstat(fd, &info); }) == 0;
    if (gelesen && S_ISREG(info.st_mode))
        return true;
    ::close(fd);
    if (gelesen && !melden)
        return Antwort(ELOOP);
    if (gelesen)
        Melden(was(), Keine_Datei);
    return false;
}
} // namespace

void TDatei::Festhalten(int fd, const std::string& name, const TDatei_Stand& stand,
                        bool schreibbar) {
    Deskriptor = fd;
    Zum_Schreiben = schreibbar;
    Systemdatei = false;
    Dateiname = name;
    Stand_Beim_Oeffnen = stand;
}

TStoerung TDatei::Gestoert(TAufruf art) const {
    return Stoerung_Fuer(Zaehlung, art);
}

bool TDatei::Oeffnen_Mit(const std::string& name, int art, bool wechselnd) {
    Schliessen();
    const auto pfad = Pfad(name);
    TStoerung geplant = Gestoert(TAufruf::Oeffnen);
    if (!pfad)
        return Antwort(ENOENT);
    const QByteArray system = Systemname(*pfad);
    const auto was = Ueber("Öffnen", name);
    // A FIFO or a device is refused before it is opened, so that nothing blocks or wakes a
    // driver; the open itself follows no link and never waits.
    struct stat info {};
    if (Aufrufen(
            was, [&] { return ::lstat(system.constData(), &info); }, wechselnd ? Fehlt : Keine) !=
        0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        if (wechselnd)
            return Antwort(ELOOP);
        Melden(was(), Keine_Datei);
        return false;
    }
    // Another program may put another entry at the name just now.
    if (Haken::Vor_Dem_Oeffnen)
        Haken::Vor_Dem_Oeffnen(system.constData());
    const auto oeffnen = [&](int zugriff, std::initializer_list<int> erwartet) {
        return Aufrufen(
            was, geplant, [&] { return ::open(system.constData(), zugriff | Oeffnen_Art); },
            erwartet);
    };
    const bool sonst_lesen = wechselnd && art == O_RDWR;
    int fd = oeffnen(art, sonst_lesen ? Nicht_Schreibbar : wechselnd ? Nicht_Mehr_Da : Keine);
    if (fd < 0 && sonst_lesen && Nur_Lesbar(errno)) {
        art = O_RDONLY;
        fd = oeffnen(art, Nicht_Mehr_Da);
    }
    if (fd < 0)
        return wechselnd && (errno == ENOENT || errno == ELOOP || errno == ENXIO) ? Antwort(errno)
                                                                                  : false;
    if (!Offen_Regulaer(fd, was, info, !wechselnd))
        return false;
    Festhalten(fd, name, Stand_Aus(info), art == O_RDWR);
    return true;
}

bool TDatei::Oeffnen(const std::string& name) {
    return Oeffnen_Mit(name, O_RDWR, false);
}

bool TDatei::Oeffnen_Lesen(const std::string& name) {
    return Oeffnen_Mit(name, O_RDONLY, false);
}

bool TDatei::Oeffnen_Wenn_Da(const std::string& name, TZugriff zugriff) {
    return Oeffnen_Mit(name, zugriff == TZugriff::Lesen ? O_RDONLY : O_RDWR, true);
}

bool TDatei::Systemdatei_Oeffnen(const char* pfad) {
    Schliessen();
    TStoerung geplant = Gestoert(TAufruf::Oeffnen);
    const auto was = [pfad] { return Von("Lesen", std::string_view(pfad)); };
    // /proc hides the processes of other accounts where it is mounted so.
    const int fd = Aufrufen(was, geplant, [&] { return ::open(pfad, O_RDONLY | O_CLOEXEC); },
                            {ENOENT, ESRCH, EACCES});
    struct stat info {};
    if (fd < 0 || !Offen_Regulaer(fd, was, info, true))
        return false;
    Festhalten(fd, pfad, Stand_Aus(info), false);
    Systemdatei = true;
    return true;
}

bool TDatei::Haltdatei_Oeffnen(const std::string& name) {
    Schliessen();
    const auto pfad = Pfad(name);
    TStoerung geplant = Gestoert(TAufruf::Sperren);
    if (!pfad)
        return false;
    const QByteArray system = Systemname(*pfad);
    const auto was = Ueber("Öffnen", name);
    constexpr int art = O_RDWR | Oeffnen_Art;
    // Made once per user, then only opened: one call at each write.
    int fd = Aufrufen(was, geplant, [&] { return ::open(system.constData(), art); }, {ENOENT});
    if (fd < 0 && errno == ENOENT) {
        fd = Aufrufen(was, [&] { return ::open(system.constData(), art | O_CREAT | O_EXCL, 0600); },
                      {EEXIST});
        if (fd >= 0) {
            // Made now: the folder's rule, whatever the umask.
            const TDatei_Stand rechte = Neue_Rechte();
            if (::fchown(fd, static_cast<uid_t>(-1), rechte.Gruppe) != 0)
                errno = 0;
            (void)Aufrufen(Ueber("Setzen der Rechte", name), [&] {
                return ::fchmod(fd, (rechte.Rechte & 0777) | S_IWUSR | S_IRUSR);
            });
        } else if (errno == EEXIST) {
            // Another program made it in between.
            fd = Aufrufen(was, [&] { return ::open(system.constData(), art); });
        }
    }
    if (fd < 0)
        return false;
    struct stat info {};
    if (!Offen_Regulaer(fd, was, info, true))
        return false;
    Festhalten(fd, name, Stand_Aus(info), true);
    return true;
}

bool TDatei::Anlegen_Als(const std::string& name, const std::optional<TDatei_Stand>& wie,
                         TStoerung& geplant) {
    const QByteArray system = Systemname(*Pfad(name));
    const auto was = Ueber("Anlegen", name);
    // A name that another entry has is an answer.
    const int fd =
        Aufrufen(was, geplant,
                 [&] {
                     return ::open(system.constData(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                 },
                 {EEXIST});
    if (fd < 0)
        return false;
    // The folder's rule, which the rights of a file replaced may narrow but never widen, and
    // never with another group: a file planted in its place picks no one's rights. The umask
    // does not apply to fchmod, so that the owner can always write the file.
    TDatei_Stand rechte = Neue_Rechte();
    if (wie)
        rechte.Rechte &= wie->Rechte;
    struct stat info {};
    // Where allowed; elsewhere the file keeps the group the system gave it.
    if (::fstat(fd, &info) == 0 && info.st_gid != rechte.Gruppe &&
        ::fchown(fd, static_cast<uid_t>(-1), rechte.Gruppe) != 0)
        errno = 0;
    if (Aufrufen(Ueber("Setzen der Rechte", name),
                 [&] { return ::fchmod(fd, (rechte.Rechte & 0777) | S_IWUSR | S_IRUSR); }) != 0 ||
        Aufrufen(was, [&] { return ::fstat(fd, &info); }) != 0) {
        const int fehler = errno;
        ::close(fd);
        (void)Aufrufen(Ueber("Entfernen", name), [&] { return ::unlink(system.constData()); });
        errno = fehler;
        return false;
    }
    Festhalten(fd, name, Stand_Aus(info), true);
    return true;
}

bool TDatei::Neu_Anlegen(const std::string& vorsilbe, const std::optional<TDatei_Stand>& wie) {
    Schliessen();
    TStoerung geplant = Gestoert(TAufruf::Oeffnen);
    const std::string muster = vorsilbe + "XXXXXX.tmp";
    if (!Pfad(muster))
        return false;
    static constexpr char Zeichen[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int versuch = 0; versuch < 100; ++versuch) {
        std::string name = vorsilbe;
        for (int i = 0; i < 6; ++i)
            name += Zeichen[QRandomGenerator::system()->bounded(62)];
        name += ".tmp";
        // A name that another file has is no failure: the next one is tried.
        if (Anlegen_Als(name, wie, geplant))
            return true;
        if (errno != EEXIST)
            return false;
    }
    // Every name tried was taken.
    errno = EEXIST;
    Melden(Von("Anlegen", Text_Nach_Unicode(muster).toStdString()), EEXIST);
    return false;
}

bool TDatei::Exklusiv_Anlegen(const std::string& name) {
    Schliessen();
    TStoerung geplant = Gestoert(TAufruf::Oeffnen);
    if (!Pfad(name))
        return false;
    return Anlegen_Als(name, std::nullopt, geplant);
}

std::optional<QByteArray> Systempfad(const std::string& name) {
    const auto pfad = Pfad(name);
    if (!pfad)
        return std::nullopt;
    return Systemname(*pfad);
}

bool TDatei::Lesen_Ab(qint64 position, char* puffer, qint64 laenge) {
    TStoerung geplant = Gestoert(TAufruf::Lesen);
    if (Deskriptor < 0 || position < 0)
        return false;
    const auto was = Ueber("Lesen", Dateiname);
    qint64 gelesen = 0;
    // At least one call, which a fault planned for the read meets. A file that ends before the
    // bytes asked for is no failure of the system: the caller says what it makes of it.
    do {
        const ssize_t n = Aufrufen(was, geplant, [&] {
            return ::pread(Deskriptor, puffer + gelesen, static_cast<size_t>(laenge - gelesen),
                           position + gelesen);
        });
        if (n < 0 || (n == 0 && gelesen < laenge))
            return false;
        gelesen += n;
    } while (gelesen < laenge);
    return true;
}

bool TDatei::Lesen_Bis(std::string& inhalt, qint64 hoechstens, bool ganz) {
    TStoerung geplant = Gestoert(TAufruf::Lesen);
    if (Deskriptor < 0 || hoechstens < 0)
        return false;
    const auto was = Ueber("Lesen", Dateiname);
    // Read to the end, not to the size seen at the open: a share may report a size it has not
    // caught up with yet. One byte more than the size tells the end at once, and one byte more
    // than allowed a file that is too large.
    const size_t grenze = static_cast<size_t>(hoechstens) + (ganz ? 1 : 0);
    const size_t platz =
        std::min(static_cast<size_t>(std::max<qint64>(Stand_Beim_Oeffnen.Groesse, 0)) + 1, grenze);
    if (inhalt.capacity() < platz) {
        // Grown to the size alone, and without a copy of what it held: the read overwrites it.
        std::string neu;
        neu.reserve(platz);
        inhalt.swap(neu);
    }
    inhalt.resize(platz);
    // The process of a file of the system may end while it is read: an answer.
    const int beendet = Systemdatei ? ESRCH : 0;
    size_t gelesen = 0;
    for (;;) {
        const ssize_t n =
            Aufrufen(was, geplant,
                     [&] {
                         return ::pread(Deskriptor, inhalt.data() + gelesen,
                                        inhalt.size() - gelesen, static_cast<off_t>(gelesen));
                     },
                     {beendet});
        if (n < 0)
            return false;
        if (n == 0)
            break;
        gelesen += static_cast<size_t>(n);
        if (ganz && static_cast<qint64>(gelesen) > hoechstens)
            return false;
        if (gelesen == grenze)
            break;
        if (gelesen == inhalt.size())
            inhalt.resize(std::min(inhalt.size() * 2, grenze));
    }
    inhalt.resize(gelesen);
    return true;
}

bool TDatei::Alles_Lesen(std::string& inhalt, qint64 hoechstens) {
    return Lesen_Bis(inhalt, hoechstens, true);
}

bool TDatei::Anfang_Lesen(std::string& inhalt, qint64 hoechstens) {
    return Lesen_Bis(inhalt, hoechstens, false);
}

bool TDatei::Alles_Schreiben(const std::string& inhalt) {
    return Schreiben_Ab(0, inhalt.data(), static_cast<qint64>(inhalt.size()));
}

// At least one call, which a fault planned for the write meets; what a call leaves out, the
// next one writes.
bool TDatei::Schreiben_Ab(qint64 position, const char* daten, qint64 laenge) {
    TStoerung kurz = Gestoert(TAufruf::Schreiben);
    if (Deskriptor < 0 || position < 0 || laenge < 0)
        return false;
    // A short write that a test planned comes first; its fault then meets the call after it.
    TStoerung geplant;
    if (kurz.Kurz < 0)
        geplant = std::exchange(kurz, TStoerung{});
    const auto was = Ueber("Schreiben", Dateiname);
    qint64 geschrieben = 0;
    do {
        qint64 stueck = laenge - geschrieben;
        if (kurz.Kurz >= 0)
            stueck = std::min<qint64>(stueck, kurz.Kurz);
        const ssize_t n = Aufrufen(was, geplant, [&] {
            return ::pwrite(Deskriptor, daten + geschrieben, static_cast<size_t>(stueck),
                            static_cast<off_t>(position + geschrieben));
        });
        if (kurz.Kurz >= 0)
            geplant = TStoerung{std::exchange(kurz, TStoerung{}).Fehler};
        if (n < 0)
            return false;
        if (n == 0 && geschrieben < laenge) {
            Melden(was(), "nur " + std::to_string(geschrieben) + " von " + std::to_string(laenge) +
                              " Bytes geschrieben");
            return false;
        }
        geschrieben += n;
    } while (geschrieben < laenge);
    return true;
}

bool TDatei::Kuerzen(qint64 laenge) {
    TStoerung geplant = Gestoert(TAufruf::Schreiben);
    if (Deskriptor < 0 || laenge < 0)
        return false;
    return Aufrufen(Ueber("Schreiben", Dateiname), geplant,
                    [&] { return ::ftruncate(Deskriptor, static_cast<off_t>(laenge)); }) == 0;
}

// Block by block from the start of the source: a user file of 80 MiB takes no buffer of its size.
bool TDatei::Durch_Puffer_Kopieren(TDatei& quelle, qint64 hoechstens, qint64 puffer) {
    std::vector<char> block(static_cast<size_t>(std::max<qint64>(puffer, 1)));
    TStoerung geplant = quelle.Gestoert(TAufruf::Lesen);
    const auto was = Ueber("Lesen", quelle.Dateiname);
    qint64 position = 0;
    for (;;) {
        const ssize_t n = Aufrufen(was, geplant, [&] {
            return ::pread(quelle.Deskriptor, block.data(), block.size(), position);
        });
        if (n <= 0)
            return n == 0;
        if (position + n > hoechstens) {
            Melden(Ueber("Kopieren", Dateiname)(),
                   "die Quelle ist größer als " + std::to_string(hoechstens) + " Bytes");
            return false;
        }
        if (!Schreiben_Ab(position, block.data(), n))
            return false;
        position += n;
    }
}

bool TDatei::Alles_Kopieren_Aus(TDatei& quelle, qint64 hoechstens, qint64 puffer) {
    TStoerung kurz = Stoerung(TAufruf::Kopieren);
    if (Deskriptor < 0 || quelle.Deskriptor < 0)
        return false;
    // A short copy that a test planned comes first; its fault then meets the call after it.
    TStoerung geplant;
    if (kurz.Kurz < 0)
        geplant = std::exchange(kurz, TStoerung{});
    const auto was = Ueber("Kopieren", Dateiname);
    // Two file systems, or one that cannot copy inside: expected, and not logged as a failure
    // while nothing is copied yet.
    const auto kann_nicht_kopieren = [] {
        return errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL;
    };
    off_t von = 0;
    off_t nach = 0;
    // The system may copy fewer bytes than asked for: the next call goes on from there.
    for (;;) {
        // One byte more than allowed tells a source that is too large.
        auto rest = static_cast<size_t>(hoechstens + 1 - nach);
        if (kurz.Kurz >= 0)
            rest = std::min(rest, static_cast<size_t>(kurz.Kurz));
        const ssize_t n = Aufrufen(
            was, geplant,
            [&] { return ::copy_file_range(quelle.Deskriptor, &von, Deskriptor, &nach, rest, 0); },
            {EXDEV, ENOSYS, EOPNOTSUPP, EINVAL});
        if (kurz.Kurz >= 0)
            geplant = TStoerung{std::exchange(kurz, TStoerung{}).Fehler};
        if (n < 0 && kann_nicht_kopieren()) {
            if (nach == 0) {
                return Durch_Puffer_Kopieren(quelle, hoechstens, puffer);
            }
            Melden(was(), errno);
        }
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (nach > hoechstens) {
            Melden(was(), "die Quelle ist größer als " + std::to_string(hoechstens) + " Bytes");
            return false;
        }
    }
}

bool TDatei::Verdoppeln(TDatei& zweite) const {
    zweite.Freigeben();
    if (Deskriptor < 0)
        return false;
    const int fd = Aufrufen(Ueber("Verdoppeln", Dateiname),
                            [&] { return ::fcntl(Deskriptor, F_DUPFD_CLOEXEC, 0); });
    if (fd < 0)
        return false;
    zweite.Festhalten(fd, Dateiname, Stand_Beim_Oeffnen, Zum_Schreiben);
    zweite.Systemdatei = Systemdatei;
    return true;
}

std::optional<TDatei_Stand> TDatei::Stand_Lesen() const {
    struct stat info {};
    if (Deskriptor < 0 || Aufrufen(Ueber("Lesen des Stands", Dateiname),
                                   [&] { return ::fstat(Deskriptor, &info); }) != 0)
        return std::nullopt;
    return Stand_Aus(info);
}

QDateTime TDatei::Zeit_Lesen() const {
    struct stat info {};
    if (Deskriptor < 0 || Aufrufen(Ueber("Lesen der Zeit", Dateiname),
                                   [&] { return ::fstat(Deskriptor, &info); }) != 0)
        return {};
    return Zeit_Aus(info.st_mtim);
}

std::optional<timespec> Zeitpunkt(const QDateTime& zeit) {
    if (!zeit.isValid())
        return std::nullopt;
    const qint64 ms = zeit.toMSecsSinceEpoch();
    const qint64 sekunden = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return timespec{static_cast<time_t>(sekunden),
                    static_cast<long>((ms - sekunden * 1000) * 1'000'000)};
}

bool TDatei::Zeit_Setzen(const QDateTime& zeit) {
    const auto punkt = Zeitpunkt(zeit);
    if (!punkt) {
        (void)Gestoert(TAufruf::Zeit_Setzen); // counted as the call it would have been
        return false;
    }
    return Zeit_Setzen(*punkt);
}

bool TDatei::Zeit_Setzen(const timespec& zeit) {
    TStoerung geplant = Gestoert(TAufruf::Zeit_Setzen);
    if (Deskriptor < 0)
        return false;
    const timespec zeiten[2] = {{0, UTIME_OMIT}, zeit};
    return Aufrufen(Ueber("Setzen der Zeit", Dateiname), geplant,
                    [&] { return ::futimens(Deskriptor, zeiten); }) == 0;
}

bool TDatei::Zeiten_Setzen(const timespec& zeit) {
    TStoerung geplant = Gestoert(TAufruf::Zeit_Setzen);
    if (Deskriptor < 0)
        return false;
    const timespec zeiten[2] = {zeit, zeit};
    return Aufrufen(Ueber("Setzen der Zeit", Dateiname), geplant,
                    [&] { return ::futimens(Deskriptor, zeiten); }) == 0;
}

bool Zeit_Setzen_Fuer(const std::string& name, const timespec& zeit) {
    const auto pfad = Pfad(name);
    TStoerung geplant = Stoerung(TAufruf::Zeit_Setzen);
    if (!pfad)
        return false;
    const QByteArray system = Systemname(*pfad);
    // Both times: a share may set none when one of them is left out (smbnetfs does).
    const timespec zeiten[2] = {zeit, zeit};
    return Aufrufen(Ueber("Setzen der Zeit", name), geplant, [&] {
               return ::utimensat(AT_FDCWD, system.constData(), zeiten, AT_SYMLINK_NOFOLLOW);
           }) == 0;
}

bool TDatei::Synchronisieren() {
    TStoerung geplant = Gestoert(TAufruf::Synchronisieren);
    if (Deskriptor < 0)
        return false;
    return Aufrufen(Ueber("Synchronisieren", Dateiname), geplant,
                    [&] { return ::fsync(Deskriptor); }) == 0;
}

bool TDatei::Schliessen() {
    if (Deskriptor < 0)
        return true;
    int fehler = Schliessen_Von(std::exchange(Deskriptor, -1));
    // Asked after the close, which lets go of the descriptor whatever it answers.
    const int geplant = Gestoert(TAufruf::Schliessen).Fehler;
    if (fehler == 0 && geplant != EINTR)
        fehler = geplant;
    return Geschlossen(Ueber("Schließen", Dateiname), fehler);
}

void TDatei::Freigeben() {
    if (Deskriptor >= 0)
        ::close(Deskriptor);
    Deskriptor = -1;
}

void TDatei::Weitergeben(TDatei& ziel) {
    if (&ziel == this)
        return;
    ziel.Freigeben();
    ziel.Festhalten(std::exchange(Deskriptor, -1), Dateiname, Stand_Beim_Oeffnen, Zum_Schreiben);
    ziel.Systemdatei = Systemdatei;
}

TDatei::THalt TDatei::Halten(std::chrono::milliseconds warten) {
    TStoerung geplant = Gestoert(TAufruf::Sperren);
    const auto was = Ueber("Halten", Dateiname);
    const auto ende = std::chrono::steady_clock::now() + warten;
    // A hold of another program is an answer, asked again until the time is up.
    while (Aufrufen(was, geplant, [&] { return ::flock(Deskriptor, LOCK_EX | LOCK_NB); },
                    {EWOULDBLOCK}) != 0) {
        // A file system without locks holds nothing, so its files count as held: writes there
        // are as safe as they were before any program held files. A closed file is never held.
        if (errno != EWOULDBLOCK)
            return Deskriptor < 0 ? THalt::Besetzt : THalt::Gehalten;
        if (std::chrono::steady_clock::now() >= ende)
            return THalt::Besetzt;
        ::usleep(2'000);
    }
    // A name that is gone was replaced (or removed) by another program: an answer.
    struct stat info {};
    const auto pfad = Pfad(Dateiname);
    if (!pfad ||
        Aufrufen(was, [&] { return ::lstat(Systemname(*pfad).constData(), &info); }, {ENOENT}) !=
            0 ||
        info.st_dev != Stand_Beim_Oeffnen.Geraet || info.st_ino != Stand_Beim_Oeffnen.Knoten)
        return THalt::Ersetzt;
    return THalt::Gehalten;
}

namespace {
struct flock Schreibsperre() {
    struct flock sperre {};
    sperre.l_type = F_WRLCK;
    sperre.l_whence = SEEK_SET;
    return sperre;
}

// Who holds a lock of the whole file. A system without locks of open files is an answer.
TDatei::TSperrlage Sperre_Erfragen(int fd, const auto& was, TStoerung& geplant) {
    struct flock sperre = Schreibsperre();
    if (Aufrufen(was, geplant, [&] { return ::fcntl(fd, F_OFD_GETLK, &sperre); }, {EINVAL}) != 0)
        return TDatei::TSperrlage::Ohne;
    return sperre.l_type == F_UNLCK   ? TDatei::TSperrlage::Frei
           : sperre.l_type == F_RDLCK ? TDatei::TSperrlage::Gelesen
                                      : TDatei::TSperrlage::Besetzt;
}
} // namespace

TDatei::TSperrlage TDatei::Sperren(TSperrart art) {
    TStoerung geplant = Gestoert(TAufruf::Sperren);
    if (Deskriptor < 0)
        return TSperrlage::Ohne;
    const auto was = Ueber("Sperren", Dateiname);
    if (art == TSperrart::Fragen)
        return Sperre_Erfragen(Deskriptor, was, geplant);
    // Another's lock is an answer, as is a system without locks of open files: the older kind
    // serves as well there.
    struct flock sperre = Schreibsperre();
    if (Aufrufen(was, geplant, [&] { return ::fcntl(Deskriptor, F_OFD_SETLK, &sperre); },
                 {EAGAIN, EACCES, EINVAL}) == 0)
        return TSperrlage::Eigen;
    if (errno == EAGAIN || errno == EACCES) {
        TStoerung keine;
        const TSperrlage wer = Sperre_Erfragen(Deskriptor, was, keine);
        return wer == TSperrlage::Gelesen ? wer : TSperrlage::Besetzt;
    }
    if (errno != EINVAL)
        return TSperrlage::Ohne;
    if (Aufrufen(was, [&] { return ::flock(Deskriptor, LOCK_EX | LOCK_NB); }, {EWOULDBLOCK}) == 0)
        return TSperrlage::Eigen;
    return errno == EWOULDBLOCK ? TSperrlage::Besetzt : TSperrlage::Ohne;
}

namespace {
// A name that is not there is an answer, no failure.
bool Eintrag_Lesen(const std::string& name, struct stat& info) {
    const auto pfad = Pfad(name);
    return pfad &&
           Aufrufen(Ueber("Prüfen", name),
                    [&] { return ::lstat(Systemname(*pfad).constData(), &info); }, {ENOENT}) == 0;
}
} // namespace

bool Name_Nennt(const std::string& name, const TDatei_Stand& stand) {
    struct stat info {};
    return Eintrag_Lesen(name, info) && S_ISREG(info.st_mode) && info.st_dev == stand.Geraet &&
           info.st_ino == stand.Knoten;
}

bool TDatei_Stand::Gleiche_Datei_Wie(const TDatei_Stand& andere) const {
    auto gleich = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return Knoten != 0 && Geraet == andere.Geraet && Knoten == andere.Knoten &&
           Groesse == andere.Groesse && gleich(Zeit, andere.Zeit) &&
           gleich(Aenderung, andere.Aenderung);
}

std::optional<TDatei_Stand> Datei_Stand_Lesen(const std::string& name) {
    struct stat info {};
    if (!Eintrag_Lesen(name, info) || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Stand_Aus(info);
}

bool Datei_Existiert(const std::string& name) {
    struct stat info {};
    return Eintrag_Lesen(name, info) && S_ISREG(info.st_mode);
}

bool Eintrag_Existiert(const std::string& name) {
    struct stat info {};
    return Eintrag_Lesen(name, info);
}

QDateTime Eintrag_Zeit(const std::string& name) {
    struct stat info {};
    return Eintrag_Lesen(name, info) ? Zeit_Aus(info.st_mtim) : QDateTime();
}

bool Datei_Ersetzbar(const std::string& name) {
    const auto pfad = Pfad(name);
    if (!pfad)
        return false;
    const QByteArray system = Systemname(*pfad);
    const auto was = Ueber("Prüfen", name);
    struct stat info {};
    if (Aufrufen(was, [&] { return ::lstat(system.constData(), &info); }, {ENOENT}) != 0)
        return errno == ENOENT;
    // A file that may not be written is an answer.
    return S_ISREG(info.st_mode) &&
           Aufrufen(was,
                    [&] {
                        return ::faccessat(AT_FDCWD, system.constData(), W_OK,
                                           AT_EACCESS | AT_SYMLINK_NOFOLLOW);
                    },
                    {EACCES, EPERM, EROFS, ETXTBSY}) == 0;
}

namespace {
bool Art_Im_Netz() {
    struct statfs info {};
    if (Aufrufen([] { return Des_Ordners("Prüfen"); }, [&] { return ::statfs(".", &info); }) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs and others)
    case 0x564C:     // NCP
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x47504653: // GPFS
    case 0x0BD00BD0: // Lustre
    case 0x19830326: // FhGFS / BeeGFS
    case 0x00C36400: // Ceph
        return true;
    default:
        return false;
    }
}
} // namespace

bool Ordner_Im_Netz() {
    if (Haken::Netzordner)
        return true;
    // Asked once a run: the data folder is the working directory, which the program never
    // changes, and every check, load and save asks.
    static const bool im_netz = Art_Im_Netz();
    return im_netz;
}

namespace {
// A share may refuse a rename or a removal for a moment while another handle has the file open
// (SMB: a handle of this machine answers EBUSY, one of another machine's reading it EEXIST, which
// a rename that may replace never means otherwise): there the call is made again for up to about
// 2 s, and only its last failure is reported.
template <typename Was, typename Aufruf>
int Im_Netz_Beharrlich(const Was& was, TStoerung& geplant, Aufruf aufruf) {
    if (!Ordner_Im_Netz())
        return Aufrufen(was, geplant, aufruf);
    const auto vorlaeufig = [](int fehler) {
        return fehler == EBUSY || fehler == EACCES || fehler == ETXTBSY || fehler == EEXIST;
    };
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const int ergebnis = Aufrufen(was, geplant, aufruf, {EBUSY, EACCES, ETXTBSY, EEXIST});
        if (ergebnis == 0 || !vorlaeufig(errno))
            return ergebnis;
        if (std::chrono::steady_clock::now() >= ende) {
            Melden(was(), errno);
            return ergebnis;
        }
        ::usleep(20'000);
    }
}
} // namespace

bool Datei_Entfernen(const std::string& name) {
    const auto pfad = Pfad(name);
    TStoerung geplant = Stoerung(TAufruf::Entfernen);
    if (!pfad)
        return false;
    const QByteArray system = Systemname(*pfad);
    return Im_Netz_Beharrlich(Ueber("Entfernen", name), geplant,
                              [&] { return ::unlink(system.constData()); }) == 0;
}

namespace {
// Umbenennen_Ohne_Ersetzen, with the fault a test planned for the rename.
bool Ohne_Ersetzen(const QByteArray& von, const QByteArray& nach, TStoerung& geplant) {
    const auto was = [&] { return Von("Umbenennen", von) + " in " + Genannt(nach.toStdString()); };
    // An existing destination is the answer asked for; a file system that cannot tell it in
    // one step leads on to the link.
    if (Aufrufen(was, geplant,
                 [&] {
                     return ::renameat2(AT_FDCWD, von.constData(), AT_FDCWD, nach.constData(),
                                        RENAME_NOREPLACE);
                 },
                 {EEXIST, EINVAL, ENOSYS, ENOTSUP}) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // Where there are no hard links either, the test is a separate step.
    if (Wiederholt([&] { return ::link(von.constData(), nach.constData()); }) == 0)
        return Aufrufen([&] { return Von("Entfernen", von); },
                        [&] { return ::unlink(von.constData()); }) == 0;
    if (errno == EEXIST)
        return false;
    struct stat info {};
    if (Aufrufen(was, [&] { return ::lstat(nach.constData(), &info); }, {ENOENT}) == 0) {
        errno = EEXIST;
        return false;
    }
    return Aufrufen(was, [&] { return ::rename(von.constData(), nach.constData()); }) == 0;
}
} // namespace

bool Umbenennen_Ohne_Ersetzen(const QByteArray& von, const QByteArray& nach) {
    TStoerung keine;
    return Ohne_Ersetzen(von, nach, keine);
}

bool Datei_Verschieben(const std::string& alt, const std::string& neu) {
    const auto von = Pfad(alt);
    const auto nach = Pfad(neu);
    TStoerung geplant = Stoerung(TAufruf::Umbenennen);
    if (!von || !nach)
        return false;
    return Ohne_Ersetzen(Systemname(*von), Systemname(*nach), geplant);
}

bool Datei_Ersetzen(const std::string& quelle, const std::string& ziel, bool nur_neu) {
    const auto von = Pfad(quelle);
    const auto nach = Pfad(ziel);
    TStoerung geplant = Stoerung(TAufruf::Umbenennen);
    if (!von || !nach)
        return false;
    const QByteArray alt = Systemname(*von);
    const QByteArray neu = Systemname(*nach);
    if (nur_neu)
        return Ohne_Ersetzen(alt, neu, geplant);
    return Im_Netz_Beharrlich(
               [&] { return Von("Umbenennen", alt) + " in " + Genannt(neu.toStdString()); },
               geplant, [&] { return ::rename(alt.constData(), neu.constData()); }) == 0;
}

bool Ordner_Synchronisieren() {
    TStoerung geplant = Stoerung(TAufruf::Ordner_Synchronisieren);
    const auto was = [] { return Des_Ordners("Synchronisieren"); };
    const int ordner =
        Aufrufen(was, [&] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (ordner < 0)
        return false;
    const bool ok = Aufrufen(was, geplant, [&] { return ::fsync(ordner); }) == 0;
    const int fehler = errno;
    if (!Geschlossen([] { return Des_Ordners("Schließen"); }, Schliessen_Von(ordner)))
        return false;
    errno = fehler;
    return ok;
}

bool Fremde_Benutzerdateien_Geschuetzt() {
    struct stat ordner {};
    if (::stat(".", &ordner) != 0 || !(ordner.st_mode & S_ISVTX) || ordner.st_uid == ::geteuid())
        return false;
    for (const std::string& name : Eintraege_Auflisten(".dat")) {
        struct stat info {};
        if (Eintrag_Lesen(name, info) && S_ISREG(info.st_mode) && info.st_uid != ::geteuid())
            return true;
    }
    return false;
}

TDatei_Stand Neue_Rechte() {
    struct stat ordner {};
    if (::stat(".", &ordner) == 0 && (ordner.st_mode & S_IWGRP))
        return TDatei_Stand{0, {}, 0660, ordner.st_gid};
    return TDatei_Stand{0, {}, 0600, ::getegid()};
}

namespace {
template <typename Passt> std::vector<std::string> Eintraege_Mit(Passt passt) {
    std::vector<std::string> namen;
    QDirIterator it(QStringLiteral("."),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // An invalid UTF-8 name arrives with U+FFFD, which 1252 cannot hold either.
        if (Text_In_1252(name) && passt(name))
            namen.push_back(Text_Nach_1252(name));
    }
    return namen;
}
} // namespace

std::vector<std::string> Eintraege_Auflisten(const std::string& endung) {
    const QString ende = Text_Nach_Unicode(endung);
    return Eintraege_Mit([&](const QString& name) { return name.endsWith(ende); });
}

std::vector<std::string> Eintraege_Suchen_Ohne_Gross_Klein(const std::string& name) {
    const QString gesucht = Text_Nach_Unicode(name);
    auto gefunden = Eintraege_Mit(
        [&](const QString& n) { return n.compare(gesucht, Qt::CaseInsensitive) == 0; });
    std::sort(gefunden.begin(), gefunden.end());
    return gefunden;
}

} // namespace Plattform
