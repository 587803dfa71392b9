#include "Dateisystem.h"

#include "Zeichensatz.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace Plattform {
namespace {

struct TFehlerplan {
    bool Aktiv = false;
    TAufruf Art = TAufruf::Oeffnen;
    long N = 0;
    bool Dauerhaft = false;
    std::array<long, 8> Gezaehlt{};
};
TFehlerplan Plan;

// Counts the call and tells whether the plan makes it fail.
bool Scheitert(TAufruf art) {
    const long n = ++Plan.Gezaehlt[static_cast<size_t>(art)];
    return Plan.Aktiv && art == Plan.Art && (n == Plan.N || (Plan.Dauerhaft && n > Plan.N));
}

std::optional<QDateTime> Feste_Uhr;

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
    return Feste_Uhr ? *Feste_Uhr : QDateTime::currentDateTime();
}

void Uhr_Festsetzen(std::optional<QDateTime> zeit) {
    Feste_Uhr = std::move(zeit);
}

bool TDatei::Oeffnen_Mit(const std::string& name, QIODevice::OpenMode modus) {
    Schliessen();
    const auto pfad = Pfad(name);
    if (Scheitert(TAufruf::Oeffnen) || !pfad)
        return false;
    Datei.setFileName(*pfad);
    return Datei.open(modus | QIODevice::Unbuffered);
}

bool TDatei::Oeffnen(const std::string& name) {
    return Oeffnen_Mit(name, QIODevice::ReadWrite | QIODevice::ExistingOnly);
}

bool TDatei::Oeffnen_Lesen(const std::string& name) {
    return Oeffnen_Mit(name, QIODevice::ReadOnly);
}

bool TDatei::Anlegen(const std::string& name) {
    Schliessen();
    const auto pfad = Pfad(name);
    if (Scheitert(TAufruf::Oeffnen) || !pfad)
        return false;
    Datei.setFileName(*pfad);
    // Permissions apply only to a file that open() creates, so an old one goes first.
    if (QFileInfo(*pfad).exists() || QFileInfo(*pfad).isSymLink())
        QFile::remove(*pfad);
    return Datei.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool TDatei::Gehe_Zu_Satz(qint64 nummer) {
    return nummer >= 0 && Gehe_Zu_Byte(nummer * Satz_Groesse);
}

bool TDatei::Gehe_Zu_Byte(qint64 position) {
    return Datei.isOpen() && Datei.seek(position);
}

bool TDatei::Satz_Lesen(TSatz& satz) {
    return Block_Lesen(reinterpret_cast<char*>(satz.data()), Satz_Groesse) == Satz_Groesse;
}

bool TDatei::Satz_Schreiben(const TSatz& satz) {
    return Block_Schreiben(reinterpret_cast<const char*>(satz.data()), Satz_Groesse);
}

qint64 TDatei::Block_Lesen(char* puffer, qint64 laenge) {
    if (Scheitert(TAufruf::Lesen) || !Datei.isOpen())
        return -1;
    return Datei.read(puffer, laenge);
}

bool TDatei::Block_Schreiben(const char* puffer, qint64 laenge) {
    if (Scheitert(TAufruf::Schreiben) || !Datei.isOpen())
        return false;
    return Datei.write(puffer, laenge) == laenge;
}

QDateTime TDatei::Zeit_Lesen() const {
    return Datei.fileTime(QFileDevice::FileModificationTime);
}

bool TDatei::Zeit_Setzen(const QDateTime& zeit) {
    if (Scheitert(TAufruf::Zeit_Setzen) || !zeit.isValid())
        return false;
    return Datei.setFileTime(zeit, QFileDevice::FileModificationTime);
}

bool TDatei::Synchronisieren() {
    if (Scheitert(TAufruf::Synchronisieren) || !Datei.isOpen())
        return false;
    return ::fsync(Datei.handle()) == 0;
}

bool TDatei::Schliessen() {
    if (!Datei.isOpen())
        return true;
    Datei.unsetError();
    Datei.close();
    const bool geschlossen = Datei.error() == QFileDevice::NoError;
    return !Scheitert(TAufruf::Schliessen) && geschlossen;
}

bool Datei_Existiert(const std::string& name) {
    const auto pfad = Pfad(name);
    if (!pfad)
        return false;
    const QFileInfo info(*pfad);
    return info.exists() && !info.isDir();
}

bool Datei_Ersetzbar(const std::string& name) {
    const auto pfad = Pfad(name);
    if (!pfad)
        return false;
    const QFileInfo info(*pfad);
    return !info.exists() || (!info.isDir() && info.isWritable());
}

bool Datei_Entfernen(const std::string& name) {
    const auto pfad = Pfad(name);
    if (Scheitert(TAufruf::Entfernen) || !pfad)
        return false;
    return QFile::remove(*pfad);
}

bool Datei_Verschieben(const std::string& alt, const std::string& neu) {
    const auto von = Pfad(alt);
    const auto nach = Pfad(neu);
    if (Scheitert(TAufruf::Umbenennen) || !von || !nach)
        return false;
    // QFile::rename refuses an existing destination; a plain rename() would replace it.
    return QFile::rename(*von, *nach);
}

bool Datei_Ersetzen(const std::string& quelle, const std::string& ziel) {
    const auto von = Pfad(quelle);
    const auto nach = Pfad(ziel);
    if (Scheitert(TAufruf::Umbenennen) || !von || !nach)
        return false;
    return ::rename(Systemname(*von).constData(), Systemname(*nach).constData()) == 0;
}

bool Ordner_Synchronisieren() {
    if (Scheitert(TAufruf::Synchronisieren))
        return false;
    const int ordner = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ordner < 0)
        return false;
    const bool ok = ::fsync(ordner) == 0;
    return ::close(ordner) == 0 && ok;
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

void Fehler_Planen(TAufruf art, long n, bool dauerhaft) {
    Plan = TFehlerplan{true, art, n, dauerhaft, {}};
}

void Fehlerplan_Loeschen() {
    Plan = TFehlerplan{};
}

long Aufrufe_Gezaehlt(TAufruf art) {
    return Plan.Gezaehlt[static_cast<size_t>(art)];
}

} // namespace Plattform
