#pragma once
// Files in the data folder (the current working directory). Names are 1252 texts; on disk they
// are UTF-8, so that "Müller.dat" reads as such in a file manager. A name holding "/" or a byte
// 0, or one that is "." or "..", never addresses a file: every call treats it as missing.

#include <QDateTime>
#include <QFile>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Plattform {

constexpr qint64 Satz_Groesse = 256;
using TSatz = std::array<unsigned char, Satz_Groesse>;

// Local DOS date-time: bits 31-25 year - 1980, 24-21 month, 20-16 day, 15-11 hour,
// 10-5 minute, 4-0 seconds / 2. 0 stands for every moment before 1980 or after 2099.
int32_t DOS_Zeit_Aus(const QDateTime& zeit);
// The moment a DOS date-time names; 0 gives a moment before 1980, which reads back as 0.
// Invalid for values that name no date.
QDateTime DOS_Zeit_Nach(int32_t dos);

// The current local time. Tests fix it to stamp files at a known moment.
QDateTime Jetzt();
void Uhr_Festsetzen(std::optional<QDateTime> zeit);

// One open file. Every call reports failure; none throws.
class TDatei {
public:
    TDatei() = default;
    TDatei(const TDatei&) = delete;
    TDatei& operator=(const TDatei&) = delete;
    ~TDatei() { Schliessen(); }

    bool Oeffnen(const std::string& name);       // existing file, for reading and writing
    bool Oeffnen_Lesen(const std::string& name); // existing file, for reading only
    bool Anlegen(const std::string& name);       // new empty file, owner only (0600)
    bool Ist_Offen() const { return Datei.isOpen(); }

    bool Gehe_Zu_Satz(qint64 nummer);
    bool Satz_Lesen(TSatz& satz);
    bool Satz_Schreiben(const TSatz& satz);
    qint64 Satz_Nummer() const { return Datei.pos() / Satz_Groesse; }
    qint64 Satz_Anzahl() const { return Datei.size() / Satz_Groesse; }
    bool Am_Ende() const { return Satz_Nummer() >= Satz_Anzahl(); }

    bool Gehe_Zu_Byte(qint64 position);
    qint64 Groesse() const { return Datei.size(); }
    qint64 Block_Lesen(char* puffer, qint64 laenge); // bytes read, -1 on failure
    bool Block_Schreiben(const char* puffer, qint64 laenge);

    QDateTime Zeit_Lesen() const; // last-write time; invalid on failure
    bool Zeit_Setzen(const QDateTime& zeit);
    bool Synchronisieren(); // data and time stamp on the disk
    bool Schliessen();      // true also when nothing was open

private:
    bool Oeffnen_Mit(const std::string& name, QIODevice::OpenMode modus);
    QFile Datei;
};

bool Datei_Existiert(const std::string& name);
// True when the file is missing or may be written: a read-only file or a folder is never
// replaced.
bool Datei_Ersetzbar(const std::string& name);
bool Datei_Entfernen(const std::string& name);
// Moves without overwriting: fails when the destination exists.
bool Datei_Verschieben(const std::string& alt, const std::string& neu);
// Replaces the destination by the source in one step.
bool Datei_Ersetzen(const std::string& quelle, const std::string& ziel);
// Makes the folder's last renames and removals durable.
bool Ordner_Synchronisieren();

// The names of the folder's entries of every kind that end in the given text; entries whose
// names 1252 cannot hold are left out.
std::vector<std::string> Eintraege_Auflisten(const std::string& endung);
// The entries whose names equal the given one without regard to letter case.
std::vector<std::string> Eintraege_Suchen_Ohne_Gross_Klein(const std::string& name);

// Fault injection for tests: the n-th call of a kind, counted from the plan, fails; with
// dauerhaft every later one too.
enum class TAufruf {
    Oeffnen,
    Lesen,
    Schreiben,
    Synchronisieren,
    Zeit_Setzen,
    Umbenennen,
    Schliessen,
    Entfernen
};
void Fehler_Planen(TAufruf art, long n, bool dauerhaft = false);
void Fehlerplan_Loeschen();
long Aufrufe_Gezaehlt(TAufruf art);

} // namespace Plattform
