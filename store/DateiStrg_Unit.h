#pragma once
// The user file store: the cipher, the header codec, the program state shared by all windows,
// and every operation on user files.
//
// A user file "<name>.dat" (name in UTF-8 on disk) is a sequence of 256-byte records:
//
//   Record layout
//   | Byte     | Content                                                        |
//   |----------|----------------------------------------------------------------|
//   | 0        | n, the number of characters held (0-255)                       |
//   | 1 .. n   | the characters                                                 |
//   | n+1..255 | left as zeros when written, ignored when read                  |
//
// Record 0 is the header; byte 0 holds 66, and each field is enciphered on its own, the key
// stream restarting at every field:
//
//   Header record
//   | Bytes | Len | Field        | Plain form                        | Key                  |
//   |-------|-----|--------------|-----------------------------------|----------------------|
//   | 1-20  | 20  | ID           | Kennung                           | the user name        |
//   | 21-31 | 11  | Datum        | number text: sign, 10 digits      | empty, i.e. Kennung  |
//   | 32-42 | 11  | Groesse      | number text (records incl. 0)     | empty                |
//   | 43-62 | 20  | Kennwort     | password enciphered with itself   | (as stored)          |
//   |       |     |              | (bytes 2*p[i]), padded with 0x01  |                      |
//   | 63    | 1   | Status       | digit: 1 active, 2 deactivated    | empty                |
//   | 64    | 1   | Fehlversuche | digit: wrong passwords, 0-3       | empty                |
//   | 65    | 1   | BackUp       | digit: 1 backup copy at login     | empty                |
//   | 66    | 1   | AutoSave     | digit: 1 save on Enter            | empty                |
//
// Datum is the local DOS date-time of the last header write, equal to the file's last-write
// time; Groesse equals the file's record count (size / 256, rounded down).
//
// Records 1, 2, ... hold the text (CR LF line breaks, code page 1252) in pieces of 255
// characters, each enciphered with the data key stream of the plain password, or of Kennung
// when the password is empty. An empty text has no text record.
//
// Every change of a user file is built whole in memory, written with one write into a new file
// "<name>.dat.XXXXXX.tmp" beside it (a unique name, created exclusively and never reopened by
// name), stamped, synced and renamed over "<name>.dat", so that the folder always holds either
// the old or the new file whole, also while another program saves the same file. A rewrite
// collects its records from call to call, one pending content per file, and the header write
// puts it in place; a record written outside a rewrite replaces the file at once. The backup
// copy "<name>.old" goes the same way. A reading pass takes the whole file at its first record,
// so that it never mixes two versions.
//
// Only regular files are user files: a link is never followed, a FIFO or a device is refused
// at once, each as a file that cannot be opened. A file over 80 MiB (327,680 records, 79.7 MiB
// of text) is refused by the check with code 9 before anything reads it, and never written.
//
// A write holds the file it replaces (the system's hold, and on a share "<name>.dat.hold" for
// programs on other machines) for at most about a second; a file held longer by another program is
// left as it is, with the silent Fehler_Code 12, for the caller to say so.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "Dateisystem.h"

// A short text: 0 to 255 characters of code page 1252, handled by its length.
using TKurztext = std::string;

// The identification text of every valid header, and the key wherever a key is empty. Files
// are exchangeable only between programs that use the same value.
inline const TKurztext Kennung = "QNB-Benutzerdatei-V2";

struct TBenutzerKopf {
    TKurztext ID;
    int32_t Datum = 0;
    int32_t Groesse = 0;
    TKurztext Kennwort;
    uint8_t Status = 0;
    uint8_t Fehlversuche = 0;
    uint8_t BackUp = 0;
    uint8_t AutoSave = 0;

    bool operator==(const TBenutzerKopf&) const = default;
};

// The most characters a text may have: its records and the header fill the largest file.
constexpr long long Text_Max = 83'558'145;

// Program state, one instance for the whole run.
extern TBenutzerKopf Kopf;
extern TKurztext Aktueller_Benutzer;
extern int32_t Satz_Position;
extern uint8_t Fehler_Code;
extern Plattform::TDatei Benutzerdatei;
extern TKurztext Admin_Kennwort;
extern bool Liste_Bereit;
extern bool Abmeldung;
extern bool Erste_Anzeige;
constexpr int32_t Kopierpuffer_Groesse = 8192;

// Key stream and cipher. The text is taken by value, so text and key may be one variable.
TKurztext Schluessel_Erweitern(TKurztext schluessel);
TKurztext Verschluesseln(TKurztext text, const TKurztext& schluessel);
TKurztext Entschluesseln(TKurztext text, const TKurztext& schluessel);

// Header codec.
TKurztext Zahl_Formatieren(TKurztext dezimal);
TKurztext Kopf_Kodieren(TKurztext name, const TBenutzerKopf& kopf, uint8_t flag);
TBenutzerKopf Kopf_Dekodieren(TKurztext name, const TKurztext& text);

// User names: 1 to 20 characters, none of \ / : * ? " < > |, and neither a space nor a full
// stop first or last. The administration window names the refused characters in this order.
inline constexpr std::string_view Verbotene_Zeichen = "\\/:*?\"<>|";
// The first rule a name breaks, in the order the administration window tests them.
enum class TNamensfehler { Keiner, Leer, Zu_Lang, Verbotenes_Zeichen, Am_Rand };
TNamensfehler Benutzername_Pruefen(const TKurztext& name);
bool Benutzername_Erlaubt(const TKurztext& name);
// The first 20 characters: all that a user name, a password or an ID may hold.
TKurztext Auf_20_Zeichen(TKurztext text);
// The administrator is the user of the file "Administrator.dat", spelled exactly so; a name
// that differs only in letter case is an ordinary user's.
bool Ist_Administrator(const TKurztext& name);

// Boxes.
void Fehler_Melden(uint8_t code);
void Hinweis_Zeigen(const QString& text);
// The information box for Fehler_Code 12: the user's file is held by another program; the
// second line says what follows from it.
void Belegt_Melden(const TKurztext& name, const QString& folge);
inline const QString Nicht_Gespeichert = QStringLiteral("Die Daten wurden nicht gespeichert!");
inline const QString Noch_Einmal = QStringLiteral("Bitte versuchen Sie es noch einmal.");

// User file operations; each sets Fehler_Code (Datei_Kopieren only on failure).
void Kopf_Laden(TKurztext name);
void Kopf_Speichern(TKurztext name, uint8_t flag);
void Datei_Erstellen(TKurztext name);
void Datei_Pruefen(TKurztext name);
TKurztext Datensatz_Lesen(TKurztext name);
void Datensatz_Schreiben(TKurztext name, std::string_view text);
void Datei_Loeschen(TKurztext name);
void Datei_Umbenennen(TKurztext name, TKurztext neuer_name);
void Datei_Kopieren(const TKurztext& quelle, const TKurztext& ziel);
// As Datei_Erstellen, but never replaces a file: when "<name>.dat" exists, or appears before
// the new one is in place, nothing changes and Fehler_Code is 10 (silent).
void Datei_Neu_Erstellen(TKurztext name);
// Removes what crashed writes left behind more than a day ago; younger ones may belong to a
// write of another program still under way.
void Reste_Entfernen();
// Starts a rewrite of the user file whose text records are the file's own, deciphered with
// the old password and enciphered with Kopf.Kennwort; the next Kopf_Speichern puts records
// and header in place together. Fatal failures as Datensatz_Lesen and Datensatz_Schreiben.
void Datensaetze_Umschluesseln(TKurztext name, const TKurztext& altes_kennwort);

// The lock a signed-in user holds in the data folder while signed in: "<name>.lck".
inline TKurztext Sperrdatei(TKurztext name) {
    return Auf_20_Zeichen(std::move(name)) + ".lck";
}
