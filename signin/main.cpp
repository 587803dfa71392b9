/*
 * Runs the program from its arguments to its exit code, answering what needs no window before the
 * application object exists.
 */
#include "Anmeldung_Unit.h"
#include "Anwendung.h"
#include "Programmstart.h"
#include "Qt_Boxen.h"

#include <QApplication>
#include <QFile>

int main(int argc, char* argv[]) {
    Speicherabbild_Verhindern();
    // Before the application object, which needs a display.
    const TBefehlszeile befehlszeile = Befehlszeile_Lesen(argc, argv);
    // Tests whether a code is present, not its value: the 0 after --help ends the program too.
    if (const auto code = Befehlszeile_Beantworten(befehlszeile))
        return *code;
    QApplication anwendung(argc, argv);
    Anwendung_Einrichten();
    Plattform::TQt_Boxen boxen;
    Plattform::Boxen_Setzen(&boxen);
    if (befehlszeile.Art == TBefehlszeile::TArt::Ordner_Unbrauchbar) {
        Datenordner_Fehler_Melden(QFile::decodeName(befehlszeile.Argument.c_str()));
        Plattform::Boxen_Setzen(nullptr);
        return 1;
    }
    Fenster_Erzeugen();
    Anmeldung_Fenster->show();
    const int ergebnis = Plattform::Hauptschleife_Ausfuehren();
    // boxen is local to main, so its pointer is withdrawn before it goes out of scope.
    Plattform::Boxen_Setzen(nullptr);
    Fenster_Freigeben();
    return ergebnis;
}
