#include "Programmstart.h"

#include "Anmeldung_Unit.h"
#include "Einstellungen_Unit.h"
#include "Info_Unit.h"
#include "QNB_Unit.h"
#include "Verwaltung_Unit.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <sys/prctl.h>
#include <sys/resource.h>

void Speicherabbild_Verhindern() {
    // Not dumpable: no core file, and no other process of the same account may read this
    // one's memory. The limit of 0 also holds where the kernel dumps non-dumpable processes.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit kein_abbild{0, 0};
    ::setrlimit(RLIMIT_CORE, &kein_abbild);
}

void Anwendung_Einrichten() {
    QCoreApplication::setApplicationName(QStringLiteral("QNB"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.qnb"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    static QTranslator uebersetzung;
    if (uebersetzung.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&uebersetzung);
    QApplication::setFont(Plattform::Programm_Schrift());
    // Only the login window's closing ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void Fenster_Erzeugen() {
    Anmeldung_Fenster = new TAnmeldung_Fenster;
    QNB_Fenster = new TQNB_Fenster;
    Info_Fenster = new TInfo_Fenster;
    Verwaltung_Fenster = new TVerwaltung_Fenster;
    Einstellungen_Fenster = new TEinstellungen_Fenster;
    Plattform::TFenster::Hauptfenster_Setzen(Anmeldung_Fenster);
}

void Fenster_Freigeben() {
    Plattform::TFenster::Hauptfenster_Setzen(nullptr);
    delete Einstellungen_Fenster;
    delete Verwaltung_Fenster;
    delete Info_Fenster;
    delete QNB_Fenster;
    delete Anmeldung_Fenster;
    Einstellungen_Fenster = nullptr;
    Verwaltung_Fenster = nullptr;
    Info_Fenster = nullptr;
    QNB_Fenster = nullptr;
    Anmeldung_Fenster = nullptr;
}
