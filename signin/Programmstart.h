#pragma once
// The program start: the command line, the application's settings, the five windows, the
// event loop.

#include <QString>
#include <optional>
#include <string>

// Marks the process as one that leaves no core file: a crash would otherwise write the text
// and the password into the data folder, the working directory.
void Speicherabbild_Verhindern();
// Title, German translations and font of the application object.
void Anwendung_Einrichten();
// Creates the five windows once, the login window first, as the main window.
void Fenster_Erzeugen();
void Fenster_Freigeben();

// What the command line asks for. The program takes Qt's own options (-platform NAME, ...);
// --help and --version answer without a window; the launcher hands over a data folder that it
// could not make or use; anything else is refused.
struct TBefehlszeile {
    enum class TArt { Starten, Hilfe, Version, Falsch, Ordner_Unbrauchbar };
    TArt Art = TArt::Starten;
    std::string Argument; // Falsch: what was refused; Ordner_Unbrauchbar: the folder
};
TBefehlszeile Befehlszeile_Lesen(int argc, const char* const* argv);
// Prints the answer to --help, --version or a refused argument and returns the exit code;
// none when the program is to run. Needs no display and touches no file.
std::optional<int> Befehlszeile_Beantworten(const TBefehlszeile& befehlszeile);
std::string Hilfetext();
// The box for a data folder that the launcher could not make or use; nothing else is shown.
void Datenordner_Fehler_Melden(const QString& ordner);
