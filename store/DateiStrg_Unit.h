#pragma once
// The user file store: the program state shared by all windows, and every operation on user
// files. The store's rooms: Format.h, the bytes of a user file (cipher, header codec, record
// layout, documented there as tables); Ersetzen.h, the one step that puts a whole file in
// place and the hold around it; Zwischenstand.h, what the store keeps between calls; this unit,
// the operations, which turn what those report into Fehler_Code.
//
// Every change of a user file is built whole in memory, written with one write into a new file
// "<name>.dat.XXXXXX.tmp" beside it (a unique name, created exclusively and never reopened by
// name; on XFS and btrfs a clone of the file it replaces, with only the blocks that differ
// written), stamped, synced and renamed over "<name>.dat", so that the folder always holds either
// the old or the new file whole, also while another program saves the same file. A rewrite
// collects its records from call to call, one pending content per file, and the header write
// puts it in place; a record written outside a rewrite replaces the file at once. The backup
// copy "<name>.old" goes the same way. A reading pass takes the whole file at its first record,
// so that it never mixes two versions.
//
// Only regular files are user files: a link is never followed, a FIFO or a device is refused
// at once, each as a file that cannot be opened. A file over 80 MiB (327,680 records, 79.7 MiB
// of text) is refused by the check with Code::Groesse_Abweichend before anything reads it, and
// never written.
//
// A write holds the file it replaces (the system's hold, and on a share "<name>.dat.hold" for
// programs on other machines) for at most about a second; a file held longer by another program is
// left as it is, with the silent Code::Belegt, for the caller to say so.
//
// No failure of the disk or the share ends the program: an operation that cannot write or read
// leaves the file as it was and sets one of the silent codes below, and the windows say so and
// keep their text. On a share a reading that fails or does not fit is made again for a while
// first (Netz_Geduld), since another machine's replacing of a file may show there late or half.

#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Dateisystem.h"
#include "Fehlercodes.h"
#include "Format.h"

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

// Header codec: decoding sets Code::Nicht_Lesbar at the first field that is no number.
TBenutzerKopf Kopf_Dekodieren(TKurztext name, const TKurztext& text);

// Boxes.
void Fehler_Melden(uint8_t code);
void Hinweis_Zeigen(const QString& text);
// The information box for Code::Belegt: the user's file is held by another program; the
// second line says what follows from it.
void Belegt_Melden(const TKurztext& name, const QString& folge);
inline const QString Nicht_Gespeichert = QStringLiteral("Die Daten wurden nicht gespeichert!");
inline const QString Noch_Einmal = QStringLiteral("Bitte versuchen Sie es noch einmal.");
// The box of a write that left Code::Belegt, Nicht_Gespeichert or Uebernommen, for the user file
// of `name`; the second line of the first two says what follows from it (the third says that
// nothing was saved). False, and no
// box, for any other code.
bool Schreibfehler_Melden(const TKurztext& name, const QString& folge);
// The box of a reading that left Code::Nicht_Gelesen.
void Lesefehler_Melden(const TKurztext& name);
// The box of a sign-in lock that cannot be made ("<name>.lck"): nobody signs in without it.
void Sperrdatei_Fehler_Melden(const TKurztext& name);

// User file operations; each sets Fehler_Code (Datei_Kopieren only on failure).
void Kopf_Laden(TKurztext name);
void Kopf_Speichern(TKurztext name, uint8_t flag);
void Datei_Erstellen(TKurztext name);
void Datei_Pruefen(TKurztext name);
TKurztext Datensatz_Lesen(TKurztext name);
void Datensatz_Schreiben(TKurztext name, std::string_view text);
// All records from Satz_Position to the last at once, as Datensatz_Lesen would give them one
// after another: the text of one version of the file, into `text` (whose memory serves), and
// Satz_Position -1. Nothing when Satz_Position is -1 already; failures as Datensatz_Lesen's.
void Datensaetze_Lesen(TKurztext name, TKurztext& text);
// A rewrite of all text records at once, as Datensatz_Schreiben from record 1 on for each 255
// characters of the text: the text is the pieces one after another. The records reach the
// file with the header write that follows; an empty text leaves the header alone.
void Datensaetze_Schreiben(TKurztext name, std::span<const std::string_view> teile);
void Datei_Loeschen(TKurztext name);
void Datei_Umbenennen(TKurztext name, TKurztext neuer_name);
void Datei_Kopieren(const TKurztext& quelle, const TKurztext& ziel);
// As Datei_Erstellen, but never replaces a file: when "<name>.dat" exists, or appears before
// the new one is in place, nothing changes and Fehler_Code is Code::Vorhanden (silent).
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
