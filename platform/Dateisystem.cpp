#include "Dateisystem.h"

#include "Zeichensatz.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Plattform {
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

} // namespace

int32_t DOS_Zeit_Aus(const QDateTime& zeit) {
    if (!zeit.isValid())
        return 0;
    const QDateTime lokal = zeit.toLocalTime();
    const QDate d = lokal.date();
    const QTime t = lokal.time();
    if (d.year() < 1980 || d.year() > 2099)
        return 0;
    const uint32_t wert =
        static_cast<uint32_t>(d.year() - 1980) << 25 | static_cast<uint32_t>(d.month()) << 21 |
        static_cast<uint32_t>(d.day()) << 16 | static_cast<uint32_t>(t.hour()) << 11 |
        static_cast<uint32_t>(t.minute()) << 5 | static_cast<uint32_t>(t.second() / 2);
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

QDateTime Jetzt() {
    return Haken::Uhr ? Haken::Uhr() : QDateTime::currentDateTime();
}

bool TDatei::Oeffnen_Mit(const std::string& name, int art) {
    Schliessen();
    const auto pfad = Pfad(name);
    if (Scheitert(TAufruf::Oeffnen) || !pfad)
        return false;
    const QByteArray system = Systemname(*pfad);
    // A FIFO or a device is refused before it is opened, so that nothing blocks or wakes a
    // driver; the open itself follows no link and never waits.
    struct stat info {};
    if (::lstat(system.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(system.constData(), art | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    Deskriptor = fd;
    Dateiname = name;
    Stand_Beim_Oeffnen =
        TDatei_Stand{info.st_size, info.st_mtim, info.st_mode & 07777, info.st_gid};
    Geraet = info.st_dev;
    Knoten = info.st_ino;
    return true;
}

bool TDatei::Oeffnen(const std::string& name) {
    return Oeffnen_Mit(name, O_RDWR);
}

bool TDatei::Oeffnen_Lesen(const std::string& name) {
    return Oeffnen_Mit(name, O_RDONLY);
}

bool TDatei::Neu_Anlegen(const std::string& vorsilbe, const std::optional<TDatei_Stand>& wie) {
    Schliessen();
    if (Scheitert(TAufruf::Oeffnen) || !Pfad(vorsilbe + "XXXXXX.tmp"))
        return false;
    static constexpr char Zeichen[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int versuch = 0; versuch < 100; ++versuch) {
        std::string name = vorsilbe;
        for (int i = 0; i < 6; ++i)
            name += Zeichen[QRandomGenerator::system()->bounded(62)];
        name += ".tmp";
        const QByteArray system = Systemname(*Pfad(name));
        const int fd =
            ::open(system.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        // The umask does not apply to fchmod, so that the owner can always write the file.
        const TDatei_Stand rechte = wie ? *wie : Neue_Rechte();
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_gid != rechte.Gruppe)
            (void)::fchown(fd, static_cast<uid_t>(-1), rechte.Gruppe); // where allowed
        if (::fchmod(fd, (rechte.Rechte & 0777) | S_IWUSR | S_IRUSR) != 0 ||
            ::fstat(fd, &info) != 0) {
            ::close(fd);
            ::unlink(system.constData());
            return false;
        }
        Deskriptor = fd;
        Dateiname = name;
        Stand_Beim_Oeffnen = TDatei_Stand{0, info.st_mtim, info.st_mode & 07777, info.st_gid};
        return true;
    }
    return false;
}

std::optional<QByteArray> Systempfad(const std::string& name) {
    const auto pfad = Pfad(name);
    if (!pfad)
        return std::nullopt;
    return Systemname(*pfad);
}

std::optional<timespec> Ordner_Jetzt(const std::string& vorsilbe) {
    TDatei probe;
    if (!probe.Neu_Anlegen(vorsilbe, std::nullopt))
        return std::nullopt;
    // A share stamps a file it creates with its own clock.
    const timespec jetzt = probe.Stand().Zeit;
    const std::string name = probe.Name();
    probe.Freigeben();
    Datei_Entfernen(name);
    return jetzt;
}

bool TDatei::Lesen_Ab(qint64 position, char* puffer, qint64 laenge) {
    if (Scheitert(TAufruf::Lesen) || Deskriptor < 0 || position < 0)
        return false;
    qint64 gelesen = 0;
    while (gelesen < laenge) {
        const ssize_t n = ::pread(Deskriptor, puffer + gelesen,
                                  static_cast<size_t>(laenge - gelesen), position + gelesen);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        gelesen += n;
    }
    return true;
}

bool TDatei::Alles_Lesen(std::string& inhalt, qint64 hoechstens) {
    if (Scheitert(TAufruf::Lesen) || Deskriptor < 0)
        return false;
    // Read to the end, not to the size seen at the open: a share may report a size it has not
    // caught up with yet. One byte more than the size tells the end at once.
    size_t platz = static_cast<size_t>(std::min(Stand_Beim_Oeffnen.Groesse, hoechstens)) + 1;
    inhalt.resize(platz);
    size_t gelesen = 0;
    for (;;) {
        const ssize_t n = ::pread(Deskriptor, inhalt.data() + gelesen, inhalt.size() - gelesen,
                                  static_cast<off_t>(gelesen));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        gelesen += static_cast<size_t>(n);
        if (static_cast<qint64>(gelesen) > hoechstens)
            return false;
        if (gelesen == inhalt.size()) {
            platz = std::min<size_t>(platz * 2, static_cast<size_t>(hoechstens) + 1);
            inhalt.resize(std::max(platz, gelesen + 1));
        }
    }
    inhalt.resize(gelesen);
    return true;
}

bool TDatei::Alles_Schreiben(const std::string& inhalt) {
    if (Scheitert(TAufruf::Schreiben) || Deskriptor < 0)
        return false;
    size_t geschrieben = 0;
    while (geschrieben < inhalt.size()) {
        const ssize_t n = ::pwrite(Deskriptor, inhalt.data() + geschrieben,
                                   inhalt.size() - geschrieben, static_cast<off_t>(geschrieben));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        geschrieben += static_cast<size_t>(n);
    }
    return true;
}

QDateTime TDatei::Zeit_Lesen() const {
    struct stat info {};
    if (Deskriptor < 0 || ::fstat(Deskriptor, &info) != 0)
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
        Scheitert(TAufruf::Zeit_Setzen);
        return false;
    }
    return Zeit_Setzen(*punkt);
}

bool TDatei::Zeit_Setzen(const timespec& zeit) {
    if (Scheitert(TAufruf::Zeit_Setzen) || Deskriptor < 0)
        return false;
    const timespec zeiten[2] = {{0, UTIME_OMIT}, zeit};
    return ::futimens(Deskriptor, zeiten) == 0;
}

bool TDatei::Synchronisieren() {
    if (Scheitert(TAufruf::Synchronisieren) || Deskriptor < 0)
        return false;
    return ::fsync(Deskriptor) == 0;
}

bool TDatei::Schliessen() {
    if (Deskriptor < 0)
        return true;
    const bool geschlossen = ::close(Deskriptor) == 0;
    Deskriptor = -1;
    return !Scheitert(TAufruf::Schliessen) && geschlossen;
}

void TDatei::Freigeben() {
    if (Deskriptor >= 0)
        ::close(Deskriptor);
    Deskriptor = -1;
}

TDatei::THalt TDatei::Halten(std::chrono::milliseconds warten) {
    const auto ende = std::chrono::steady_clock::now() + warten;
    while (::flock(Deskriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // A file system without locks (or a closed file) holds nothing: writes there are as
        // safe as they were before any program held files.
        if (errno != EWOULDBLOCK)
            return Deskriptor < 0 ? THalt::Besetzt : THalt::Gehalten;
        if (std::chrono::steady_clock::now() >= ende)
            return THalt::Besetzt;
        ::usleep(2'000);
    }
    struct stat info {};
    const auto pfad = Pfad(Dateiname);
    if (!pfad || ::lstat(Systemname(*pfad).constData(), &info) != 0 || info.st_dev != Geraet ||
        info.st_ino != Knoten)
        return THalt::Ersetzt;
    return THalt::Gehalten;
}

namespace {
bool Eintrag_Lesen(const std::string& name, struct stat& info) {
    const auto pfad = Pfad(name);
    return pfad && ::lstat(Systemname(*pfad).constData(), &info) == 0;
}
} // namespace

std::optional<TDatei_Stand> Datei_Stand_Lesen(const std::string& name) {
    struct stat info {};
    if (!Eintrag_Lesen(name, info) || !S_ISREG(info.st_mode))
        return std::nullopt;
    return TDatei_Stand{info.st_size, info.st_mtim, info.st_mode & 07777, info.st_gid};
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
    struct stat info {};
    if (::lstat(system.constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, system.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

bool Eintrag_Ersetzbar(const std::string& name) {
    const auto pfad = Pfad(name);
    if (!pfad)
        return false;
    struct stat info {};
    if (::lstat(Systemname(*pfad).constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode))
        return false;
    return !S_ISREG(info.st_mode) || Datei_Ersetzbar(name);
}

bool Ordner_Im_Netz() {
    if (Haken::Netzordner)
        return true;
    struct statfs info {};
    if (::statfs(".", &info) != 0)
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

bool Datei_Entfernen(const std::string& name) {
    const auto pfad = Pfad(name);
    if (Scheitert(TAufruf::Entfernen) || !pfad)
        return false;
    return ::unlink(Systemname(*pfad).constData()) == 0;
}

bool Umbenennen_Ohne_Ersetzen(const QByteArray& von, const QByteArray& nach) {
    if (::renameat2(AT_FDCWD, von.constData(), AT_FDCWD, nach.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(von.constData(), nach.constData()) == 0)
        return ::unlink(von.constData()) == 0;
    if (errno == EEXIST)
        return false;
    struct stat info {};
    if (::lstat(nach.constData(), &info) == 0)
        return false;
    return ::rename(von.constData(), nach.constData()) == 0;
}

bool Datei_Verschieben(const std::string& alt, const std::string& neu) {
    const auto von = Pfad(alt);
    const auto nach = Pfad(neu);
    if (Scheitert(TAufruf::Umbenennen) || !von || !nach)
        return false;
    return Umbenennen_Ohne_Ersetzen(Systemname(*von), Systemname(*nach));
}

bool Datei_Ersetzen(const std::string& quelle, const std::string& ziel, bool nur_neu) {
    const auto von = Pfad(quelle);
    const auto nach = Pfad(ziel);
    if (Scheitert(TAufruf::Umbenennen) || !von || !nach)
        return false;
    if (nur_neu)
        return Umbenennen_Ohne_Ersetzen(Systemname(*von), Systemname(*nach));
    return ::rename(Systemname(*von).constData(), Systemname(*nach).constData()) == 0;
}

bool Ordner_Synchronisieren() {
    if (Scheitert(TAufruf::Ordner_Synchronisieren))
        return false;
    const int ordner = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ordner < 0)
        return false;
    const bool ok = ::fsync(ordner) == 0;
    return ::close(ordner) == 0 && ok;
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
