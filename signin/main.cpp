/*
 * Sets up the application, message boxes and windows, then returns the event loop's result.
 */
#include "Anmeldung_Unit.h"
#include "Anwendung.h"
#include "Programmstart.h"
#include "Qt_Boxen.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    Speicherabbild_Verhindern();
    QApplication anwendung(argc, argv);
    Anwendung_Einrichten();
    Plattform::TQt_Boxen boxen;
    Plattform::Boxen_Setzen(&boxen);
    Fenster_Erzeugen();
    Anmeldung_Fenster->show();
    const int ergebnis = Plattform::Hauptschleife_Ausfuehren();
    Plattform::Boxen_Setzen(nullptr);
    // Qt needs widgets deleted while the application object, a local here, still exists.
    Fenster_Freigeben();
    return ergebnis;
}
