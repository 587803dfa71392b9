#pragma once
// The program start: the application's settings, the five windows, the event loop.

// Marks the process as one that leaves no core file: a crash would otherwise write the text
// and the password into the data folder, the working directory.
void Speicherabbild_Verhindern();
// Title, German translations and font of the application object.
void Anwendung_Einrichten();
// Creates the five windows once, the login window first, as the main window.
void Fenster_Erzeugen();
void Fenster_Freigeben();
