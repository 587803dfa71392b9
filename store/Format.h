#pragma once
// The bytes of a user file: the cipher, the header codec and the record layout, as functions of
// bytes alone: no file, no program state, no error code. The store's operations build on them
// (DateiStrg_Unit.h); the fuzz targets and tests can run them in memory.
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
//
// A file over 80 MiB (327,680 records, the header and 83,558,145 characters of text) is no
// user file.

#include "Dateisystem.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

constexpr size_t Kurztext_Max = 255;
constexpr size_t Schluessel_Max = 20;
constexpr qint64 Groesste_Datei = 80 * 1024 * 1024;
constexpr qint64 Groesste_Satzzahl = Groesste_Datei / Plattform::Satz_Groesse;
// The most characters a text may have: its records and the header fill the largest file.
constexpr long long Text_Max = 83'558'145;
static_assert(Text_Max == (Groesste_Satzzahl - 1) * static_cast<long long>(Kurztext_Max));

// Key stream and cipher. The text is taken by value, so text and key may be one variable.
TKurztext Schluessel_Erweitern(TKurztext schluessel);
TKurztext Verschluesseln(TKurztext text, const TKurztext& schluessel);
TKurztext Entschluesseln(TKurztext text, const TKurztext& schluessel);

// Header codec. Decoding (Kopf_Lesen, below) sets no error code; the store's Kopf_Dekodieren
// does (DateiStrg_Unit.h).
TKurztext Zahl_Formatieren(TKurztext dezimal);
TKurztext Kopf_Kodieren(TKurztext name, const TBenutzerKopf& kopf, uint8_t flag);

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

namespace Dateiformat {

// A key repeated over the longest text, laid out once.
using TStrom = std::array<unsigned char, Kurztext_Max + 1>;
TStrom Strom_Legen(const TKurztext& schluessel);
// The stream of the text records: the key stream of the password (or of Kennung), itself used
// as the key.
TStrom Daten_Strom_Legen(const TKurztext& kennwort);
// Adds the stream to n <= 255 bytes, or takes it away, byte by byte modulo 256.
void Strom_Addieren(unsigned char* zeichen, size_t n, const TStrom& strom);
void Strom_Abziehen(unsigned char* zeichen, size_t n, const TStrom& strom);

// The header's text decoded; Gueltig false at the first field that is no number, the fields
// before it filled in.
struct TKopf_Gelesen {
    TBenutzerKopf Kopf;
    bool Gueltig = false;
};
TKopf_Gelesen Kopf_Lesen(TKurztext name, const TKurztext& text);

// Records: a record of a short text, the short text of a record, the records of a content.
Plattform::TSatz Satz_Aus(const TKurztext& text);
TKurztext Text_Aus(const char* satz);
qint64 Satzzahl(const std::string& inhalt);
// Puts the record into the content at its place; the content grows with zeros up to it.
void Satz_Legen(std::string& inhalt, qint64 nummer, const Plattform::TSatz& satz);
// Puts a text record at its place, enciphered with the data stream where it lies.
void Text_Legen(std::string& inhalt, qint64 nummer, std::string_view text, const TStrom& strom);
// The number of text records a text of that many characters takes: 255 characters each.
qint64 Saetze_Fuer(size_t laenge);
// Lays the text records 1, 2, ... of the text that the pieces make one after another into a
// content of (1 + Saetze_Fuer(length)) records, each enciphered with the data stream where it
// lies; every byte of those records is written, the header record is left alone.
void Saetze_Legen(char* inhalt, std::span<const std::string_view> teile, const TStrom& strom);
// The text of the records [erster, anzahl) of a content, deciphered, written from ziel on,
// which may be the content itself; returns its length. Every record gives its own length, at
// most 255.
size_t Saetze_Entnehmen(const char* inhalt, qint64 erster, qint64 anzahl, char* ziel,
                        const TStrom& strom);
// The text records of a content enciphered anew for another password, whole records only; the
// header record is left zero. Empty for a content without text records.
std::string Umschluesseln(const std::string& alt, const TStrom& alter_strom,
                          const TStrom& neuer_strom);

} // namespace Dateiformat
