#pragma once
// The program start: the application's settings, the five windows, the event loop.

// Title, German translations and font of the application object.
void Anwendung_Einrichten();
// Creates the five windows once, the login window first, as the main window.
void Fenster_Erzeugen();
void Fenster_Freigeben();
