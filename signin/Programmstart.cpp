/*
 * Reads the command line and sets up the process, the application and its windows, in steps that
 * main calls one by one. Befehlszeile_Lesen sorts the arguments into a TBefehlszeile, and
 * Befehlszeile_Beantworten either answers it with an exit code or returns none; neither needs an
 * application object. Anwendung_Einrichten and Fenster_Erzeugen do need one, since translators and
 * widgets depend on QApplication. The windows live in global pointers, which Fenster_Erzeugen
 * fills and Fenster_Freigeben deletes and clears.
 */
#include "Programmstart.h"

#include "Anmeldung_Unit.h"
#include "Einstellungen_Unit.h"
#include "Info_Unit.h"
#include "QNB_Unit.h"
#include "Verwaltung_Unit.h"

#include "Boxen.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <array>
#include <cstdio>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {
// Qt's options of the command line, which QApplication takes out; the first ones take a value,
// given as the next argument or after "=".
constexpr std::array<std::string_view, 12> Qt_Optionen_Mit_Wert{
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
constexpr std::array<std::string_view, 4> Qt_Optionen_Ohne_Wert{"reverse", "widgetcount", "nograb",
                                                                "dograb"};
// The launcher's own: the folder it could not make or use.
constexpr std::string_view Ordner_Option = "--datenordner-fehler";

// Compares whole names, letter case included: neither "Style" nor "styl" matches "style".
template <std::size_t N>
bool Enthalten(const std::array<std::string_view, N>& liste, std::string_view name) {
    for (const std::string_view eintrag : liste)
        if (eintrag == name)
            return true;
    return false;
}

// How many arguments one of Qt's options takes from the command line: 1 alone or with its value
// after "=", 2 with its value as the next argument (if one follows); 0 for anything else.
int Qt_Option_Laenge(std::string_view argument, bool wert_folgt) {
    // Qt reads "-name" and "--name" alike.
    std::string_view name = argument;
    if (name.starts_with("--"))
        name.remove_prefix(2);
    else if (name.starts_with("-"))
        name.remove_prefix(1);
    else
        return 0;
    // A bare "-" or "--" leaves an empty name here, which is in neither list and ends at 0.
    const auto gleich = name.find('=');
    // Without "=", gleich is npos and substr keeps the whole name; "style=fusion" gives "style".
    const std::string_view ohne_wert = name.substr(0, gleich);
    // These take no value: "-reverse" returns 1, while "-reverse=1" falls through to 0 and is
    // refused.
    if (gleich == std::string_view::npos && Enthalten(Qt_Optionen_Ohne_Wert, name))
        return 1;
    // "qmljsdebugger" counts only with its value after "=", so it stands outside the list.
    // "-platform xcb" returns 2, but "-platform" as the last argument returns 0.
    if (Enthalten(Qt_Optionen_Mit_Wert, ohne_wert) || ohne_wert == "qmljsdebugger") {
        if (gleich != std::string_view::npos)
            return 1;
        if (ohne_wert != "qmljsdebugger" && wert_folgt)
            return 2;
    }
    return 0;
}
} // namespace

// The first argument that decides ends the reading: "--help --foo" still asks for help. Qt's
// options are only stepped over, because QApplication reads them from argv itself. With no
// arguments, or only Qt's, the default Starten stands.
TBefehlszeile Befehlszeile_Lesen(int argc, const char* const* argv) {
    using TArt = TBefehlszeile::TArt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            return {TArt::Hilfe, {}};
        if (argument == "--version" || argument == "-v")
            return {TArt::Version, {}};
        if (argument == Ordner_Option) {
            // The next argument is taken as the folder as it stands, even if it begins with "-".
            if (i + 1 == argc)
                return {TArt::Falsch, std::string(argument)};
            return {TArt::Ordner_Unbrauchbar, argv[i + 1]};
        }
        const int laenge = Qt_Option_Laenge(argument, i + 1 < argc);
        if (laenge == 0)
            return {TArt::Falsch, std::string(argument)};
        // The loop's own ++i adds the other 1. For "-style --help" laenge is 2, so "--help" is
        // passed over as the style's value.
        i += laenge - 1;
    }
    return {};
}

// The text ends with its own line break, since neither fputs nor fprintf adds one.
std::string Hilfetext() {
    return "Aufruf: qnb [Qt-Optionen]\n"
           "        qnb --help | --version\n"
           "\n"
           "QNB (Notatorium) ist ein privates, verschlüsseltes Notizbuch für mehrere\n"
           "Benutzer. Der Datenordner ist der aktuelle Ordner: qnb hält die\n"
           "Benutzerdateien (<Name>.dat) in dem Ordner, in dem es gestartet wird.\n"
           "qnb-start startet es im Ordner $QNB_DATA (Vorgabe: ~/QNB).\n"
           "\n"
           "Optionen:\n"
           "  -h, --help     diese Hilfe zeigen und enden\n"
           "  -v, --version  die Version zeigen und enden\n"
           "  Qt-Optionen, etwa -platform NAME, -display ANZEIGE, -style STIL\n"
           "\n"
           "Umgebung:\n"
           "  TZ                die Zeitzone der Dateizeiten\n"
           "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM\n"
           "                    die Anzeige, auf der Qt die Fenster zeigt\n"
           "  QNB_DATA          der Datenordner, den qnb-start anlegt und in dem es qnb\n"
           "                    startet; qnb selbst liest ihn nicht\n";
}

std::optional<int> Befehlszeile_Beantworten(const TBefehlszeile& befehlszeile) {
    using TArt = TBefehlszeile::TArt;
    switch (befehlszeile.Art) {
    case TArt::Hilfe:
        std::fputs(Hilfetext().c_str(), stdout);
        return 0;
    case TArt::Version:
        // The literals are joined at compile time, so QNB_VERSION must be a string literal.
        std::fputs("qnb " QNB_VERSION "\n", stdout);
        return 0;
    case TArt::Falsch:
        std::fprintf(stderr, "qnb: unbekanntes Argument „%s“\n\n%s", befehlszeile.Argument.c_str(),
                     Hilfetext().c_str());
        return 2;
    // An unusable folder is reported in a box, which needs the application object, so it is left
    // to main.
    case TArt::Starten:
    case TArt::Ordner_Unbrauchbar:
        break;
    }
    return std::nullopt;
}

void Datenordner_Fehler_Melden(const QString& ordner) {
    Plattform::Fehler_Box_Zeigen(QStringLiteral("Der Datenordner '") + ordner +
                                 QStringLiteral("' konnte nicht angelegt oder geöffnet werden!\r"
                                                "QNB wird nicht gestartet."));
}

void Speicherabbild_Verhindern() {
    // Not dumpable: no core file, and no other process of the same account may read this
    // one's memory. The limit of 0 also holds where the kernel dumps non-dumpable processes.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // The hard limit is 0 as well, so a process without privileges cannot raise it again.
    const rlimit kein_abbild{0, 0};
    ::setrlimit(RLIMIT_CORE, &kein_abbild);
}

void Anwendung_Einrichten() {
    QCoreApplication::setApplicationName(QStringLiteral("QNB"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.qnb"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // installTranslator keeps only the pointer, so the translator must outlive this function.
    static QTranslator uebersetzung;
    // If no German file for Qt's own texts is found, they stay untranslated and the start goes on.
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
    // The main window is unset before the deletes, so that it is not left pointing at a destroyed
    // window. The windows then go in the reverse order of their creation.
    Plattform::TFenster::Hauptfenster_Setzen(nullptr);
    delete Einstellungen_Fenster;
    delete Verwaltung_Fenster;
    delete Info_Fenster;
    delete QNB_Fenster;
    delete Anmeldung_Fenster;
    // With the pointers cleared, a second call would only delete null pointers, which does
    // nothing.
    Einstellungen_Fenster = nullptr;
    Verwaltung_Fenster = nullptr;
    Info_Fenster = nullptr;
    QNB_Fenster = nullptr;
    Anmeldung_Fenster = nullptr;
}
