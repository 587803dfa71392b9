// The stopwatch of messen.sh. It sends each key through XTest and sees the answer, the file
// renamed into place, through inotify, both in this one process and on one clock: neither the
// start of a tool nor a second clock enters a figure. Beside each Enter it writes the same
// bytes at the disk's limit, in the same folder.
//
//   qnb-zeitnehmer anlegen ORDNER NACKT_ORDNER BYTES LANG
//       Administrator and Anna (password "kennwort", header as a new user's: backup copy at
//       login and AutoSave on) in ORDNER, Anna's text BYTES long (LANG 1: long paragraphs);
//       the same text in 1252 as NACKT_ORDNER/text.txt, for the bare editor.
//   qnb-zeitnehmer anmelden ORDNER PID PRAEFIX
//       Enter on the window that holds the focus (the filled-in login window); as soon as a
//       window whose title starts with PRAEFIX holds it, Enter on that one; then the time
//       until ORDNER/Anna.dat is replaced. Prints "anmeldung MS", "fokus MS" (the time until
//       the focus came) and, once the program is quiet, "vmhwm KIB".
//   qnb-zeitnehmer enter ORDNER PID ANZAHL [PRAEFIX]
//       With PRAEFIX, first the sign-in as above, untimed, and once the notebook is quiet the
//       first Enter, "erstes MS". Then ANZAHL Enters, "enter MS", each once the program is
//       quiet and followed by its limit, "grenze MS"; "datei BYTES" is the saved file's size.
//   qnb-zeitnehmer bericht DATEI
//       The tables (markdown) of the lines "MIB ART NAME WERT" that messen.sh collected.

#include "../../tests/support/Speicherfolge.h"
#include "../Text_Von.h"
#include "DateiStrg_Unit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Uhr = std::chrono::steady_clock;

[[noreturn]] void Abbrechen(const std::string& was) {
    std::fprintf(stderr, "qnb-zeitnehmer: %s\n", was.c_str());
    std::exit(1);
}

double Millisekunden(Uhr::time_point von, Uhr::time_point bis) {
    return std::chrono::duration<double, std::milli>(bis - von).count();
}

// --- The data folder ----------------------------------------------------------------------

int Ordner_Anlegen(const std::string& ordner, const std::string& nackt, int64_t groesse,
                   bool lang) {
    const TKurztext text = Text_Von(groesse, lang);
    {
        std::ofstream datei(nackt + "/text.txt", std::ios::binary);
        datei.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!datei)
            Abbrechen("text.txt nicht geschrieben");
    }
    if (::chdir(ordner.c_str()) != 0)
        Abbrechen("kein Ordner " + ordner);
    Datei_Erstellen("Administrator");
    Datei_Erstellen("Anna");
    Kopf.Kennwort = "kennwort";
    Folge::Speichern("Anna", text);
    if (Fehler_Code != 0)
        Abbrechen("Anna.dat nicht angelegt, Fehler_Code " + std::to_string(Fehler_Code));
    return 0;
}

// --- Keys, windows and the program's state ------------------------------------------------

// A window may be gone between two requests; that is no reason to end.
int Fehler_Uebergehen(Display*, XErrorEvent*) {
    return 0;
}

Display* Anzeige_Oeffnen() {
    Display* anzeige = XOpenDisplay(nullptr);
    if (!anzeige)
        Abbrechen("keine Verbindung zum X-Server (DISPLAY)");
    int ereignis = 0;
    int fehler = 0;
    int haupt = 0;
    int neben = 0;
    if (!XTestQueryExtension(anzeige, &ereignis, &fehler, &haupt, &neben))
        Abbrechen("der X-Server kennt XTest nicht");
    XSetErrorHandler(Fehler_Uebergehen);
    return anzeige;
}

// The time stamp is taken before the press leaves: from here on, all is the answer's.
Uhr::time_point Taste_Senden(Display* anzeige, KeySym taste) {
    const KeyCode code = XKeysymToKeycode(anzeige, taste);
    const Uhr::time_point jetzt = Uhr::now();
    XTestFakeKeyEvent(anzeige, code, True, CurrentTime);
    XTestFakeKeyEvent(anzeige, code, False, CurrentTime);
    XFlush(anzeige);
    return jetzt;
}

std::string Name_Lesen(Display* anzeige, Window fenster) {
    static const Atom netz_name = XInternAtom(anzeige, "_NET_WM_NAME", False);
    for (const Atom art : {netz_name, static_cast<Atom>(XA_WM_NAME)}) {
        Atom typ = None;
        int format = 0;
        unsigned long anzahl = 0;
        unsigned long rest = 0;
        unsigned char* wert = nullptr;
        if (XGetWindowProperty(anzeige, fenster, art, 0, 256, False, AnyPropertyType, &typ, &format,
                               &anzahl, &rest, &wert) == Success &&
            wert) {
            std::string name(reinterpret_cast<char*>(wert), format == 8 ? anzahl : 0);
            XFree(wert);
            if (!name.empty())
                return name;
        }
    }
    return {};
}

// The window that holds the focus, as its title says: the focus may rest on a child of it.
struct TFokus {
    Window Fenster = None;
    std::string Titel;
};

TFokus Fokus_Lesen(Display* anzeige) {
    Window fenster = None;
    int zurueck = 0;
    XGetInputFocus(anzeige, &fenster, &zurueck);
    const Window wurzel = DefaultRootWindow(anzeige);
    while (fenster != None && fenster != PointerRoot && fenster != wurzel) {
        std::string titel = Name_Lesen(anzeige, fenster);
        if (!titel.empty())
            return {fenster, titel};
        Window ganz_oben = None;
        Window oben = None;
        Window* kinder = nullptr;
        unsigned int anzahl = 0;
        if (!XQueryTree(anzeige, fenster, &ganz_oben, &oben, &kinder, &anzahl))
            break;
        if (kinder)
            XFree(kinder);
        fenster = oben;
    }
    return {};
}

// Another window than `ausser` whose title starts with the prefix holds the focus.
Uhr::time_point Fokus_Abwarten(Display* anzeige, const std::string& praefix, Window ausser) {
    const Uhr::time_point ende = Uhr::now() + std::chrono::seconds(180);
    TFokus fokus;
    while (Uhr::now() < ende) {
        fokus = Fokus_Lesen(anzeige);
        if (fokus.Fenster != ausser && fokus.Titel.rfind(praefix, 0) == 0)
            return Uhr::now();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    Abbrechen("kein Fenster \"" + praefix + "...\" bekam den Fokus; zuletzt hatte ihn \"" +
              fokus.Titel + "\"");
}

// The program's processor time (all its threads), in clock ticks.
long long Rechenzeit_Lesen(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string zeile;
    std::getline(stat, zeile);
    const size_t klammer = zeile.rfind(')');
    if (klammer == std::string::npos)
        Abbrechen("Prozess " + std::to_string(pid) + " ist beendet");
    std::istringstream felder(zeile.substr(klammer + 2));
    std::string feld;
    long long zeit = 0;
    // From the state (field 3) on; utime and stime are fields 14 and 15.
    for (int nummer = 3; nummer <= 15 && felder >> feld; ++nummer)
        if (nummer >= 14)
            zeit += std::stoll(feld);
    return zeit;
}

// Quiet: no processor time for 150 ms. A key sent earlier would wait for the work of the
// last one (the line break laid out and painted) and count it as its own.
void Ruhe_Abwarten(pid_t pid) {
    const Uhr::time_point ende = Uhr::now() + std::chrono::seconds(120);
    long long vorher = Rechenzeit_Lesen(pid);
    int ruhig = 0;
    while (ruhig < 15) {
        if (Uhr::now() > ende) {
            std::fprintf(stderr, "qnb-zeitnehmer: Prozess %d wurde nicht ruhig\n", pid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const long long jetzt = Rechenzeit_Lesen(pid);
        ruhig = jetzt == vorher ? ruhig + 1 : 0;
        vorher = jetzt;
    }
}

long long Spitze_Lesen(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string zeile;
    while (std::getline(status, zeile))
        if (zeile.rfind("VmHWM:", 0) == 0)
            return std::stoll(zeile.substr(6));
    return -1;
}

// --- Files renamed into place -------------------------------------------------------------

class TBeobachter {
public:
    explicit TBeobachter(const std::string& ordner) {
        Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (Fd < 0 || ::inotify_add_watch(Fd, ordner.c_str(), IN_MOVED_TO) < 0)
            Abbrechen("inotify auf " + ordner + ": " + std::strerror(errno));
    }
    ~TBeobachter() { ::close(Fd); }
    TBeobachter(const TBeobachter&) = delete;
    TBeobachter& operator=(const TBeobachter&) = delete;

    // Forgets what came before: only a rename after the key is its answer.
    void Leeren() {
        while (Namen_Lesen(0, [](const std::string&) {})) {
        }
    }

    // The moment "name" was renamed into place.
    Uhr::time_point Umbenennung_Abwarten(const std::string& name) {
        const Uhr::time_point ende = Uhr::now() + std::chrono::seconds(180);
        while (Uhr::now() < ende) {
            bool gefunden = false;
            if (Namen_Lesen(100, [&](const std::string& n) { gefunden |= n == name; }) && gefunden)
                return Uhr::now();
        }
        Abbrechen(name + " wurde nicht ersetzt");
    }

private:
    // Reads what is there, or waits up to `warten` ms for it; false when nothing came.
    template <typename Melden> bool Namen_Lesen(int warten, Melden&& melden) {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, warten) <= 0)
            return false;
        alignas(inotify_event) char puffer[16 * 1024];
        const ssize_t n = ::read(Fd, puffer, sizeof puffer);
        if (n <= 0)
            return false;
        for (ssize_t stelle = 0; stelle < n;) {
            const auto* ereignis = reinterpret_cast<const inotify_event*>(puffer + stelle);
            if (ereignis->len > 0)
                melden(std::string(ereignis->name));
            stelle += static_cast<ssize_t>(sizeof(inotify_event) + ereignis->len);
        }
        return true;
    }

    int Fd = -1;
};

std::string Bytes_Lesen(const std::string& name) {
    std::ifstream datei(name, std::ios::binary);
    std::ostringstream inhalt;
    inhalt << datei.rdbuf();
    return inhalt.str();
}

// A save at the disk's limit, as in bench/Messungen.cpp: one write of the bytes into a new
// file, fsync, rename over a file, fsync of the folder. Not named *.dat, which would be a user.
void Grenze_Schreiben(const std::string& bytes) {
    const int fd = ::open("grenze.neu", O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        Abbrechen("grenze.neu nicht geschrieben");
    ::fsync(fd);
    ::close(fd);
    ::rename("grenze.neu", "grenze.bin");
    const int ordner = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(ordner);
    ::close(ordner);
}

// --- The measurements ---------------------------------------------------------------------

struct TSitzung {
    std::string Ordner;
    pid_t Pid;
    Display* Anzeige = Anzeige_Oeffnen();
    TBeobachter Beobachter{Ordner};

    TSitzung(std::string ordner, pid_t pid) : Ordner(std::move(ordner)), Pid(pid) {
        if (::chdir(Ordner.c_str()) != 0)
            Abbrechen("kein Ordner " + Ordner);
    }
    ~TSitzung() { XCloseDisplay(Anzeige); }
    TSitzung(const TSitzung&) = delete;
    TSitzung& operator=(const TSitzung&) = delete;

    // Enter on the login window, Enter on the window that follows; returns the three moments:
    // the first key, the focus on the new window, the answer to the second key.
    std::array<Uhr::time_point, 3> Anmelden(const std::string& praefix) {
        Ruhe_Abwarten(Pid);
        const Window anmeldung = Fokus_Lesen(Anzeige).Fenster;
        if (anmeldung == None)
            Abbrechen("kein Fenster hat den Fokus");
        const Uhr::time_point start = Taste_Senden(Anzeige, XK_Return);
        const Uhr::time_point fokus = Fokus_Abwarten(Anzeige, praefix, anmeldung);
        // The sign-in's own header write came before the window was shown.
        Beobachter.Leeren();
        Taste_Senden(Anzeige, XK_Return);
        return {start, fokus, Beobachter.Umbenennung_Abwarten("Anna.dat")};
    }

    double Enter_Messen() {
        Ruhe_Abwarten(Pid);
        Beobachter.Leeren();
        const Uhr::time_point start = Taste_Senden(Anzeige, XK_Return);
        return Millisekunden(start, Beobachter.Umbenennung_Abwarten("Anna.dat"));
    }
};

pid_t Pid_Von(const char* text) {
    return static_cast<pid_t>(std::stol(text));
}

int Anmeldung_Messen(const std::string& ordner, pid_t pid, const std::string& praefix) {
    TSitzung sitzung(ordner, pid);
    const auto zeiten = sitzung.Anmelden(praefix);
    std::printf("anmeldung %.3f\nfokus %.3f\n", Millisekunden(zeiten[0], zeiten[2]),
                Millisekunden(zeiten[0], zeiten[1]));
    Ruhe_Abwarten(pid);
    std::printf("vmhwm %lld\n", Spitze_Lesen(pid));
    return 0;
}

int Enter_Messen(const std::string& ordner, pid_t pid, int anzahl, const char* praefix) {
    TSitzung sitzung(ordner, pid);
    if (praefix) {
        sitzung.Anmelden(praefix);
        std::printf("erstes %.3f\n", sitzung.Enter_Messen());
        std::fflush(stdout);
    }
    std::string bytes = Bytes_Lesen("Anna.dat");
    Grenze_Schreiben(bytes);
    for (int i = 0; i < anzahl; ++i) {
        std::printf("enter %.3f\n", sitzung.Enter_Messen());
        // The limit for the bytes of this save, read untimed, on a machine as quiet as the
        // program's Enter found it.
        bytes = Bytes_Lesen("Anna.dat");
        Ruhe_Abwarten(pid);
        const Uhr::time_point start = Uhr::now();
        Grenze_Schreiben(bytes);
        std::printf("grenze %.3f\n", Millisekunden(start, Uhr::now()));
        std::fflush(stdout);
    }
    std::printf("datei %zu\n", bytes.size());
    return 0;
}

// --- The report ---------------------------------------------------------------------------

double Median_Bilden(std::vector<double> werte) {
    if (werte.empty())
        return 0;
    std::sort(werte.begin(), werte.end());
    const size_t mitte = werte.size() / 2;
    return werte.size() % 2 ? werte[mitte] : (werte[mitte - 1] + werte[mitte]) / 2;
}

std::string Zahl(double wert, int stellen = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", stellen, wert);
    return text;
}

int Bericht_Drucken(const std::string& name) {
    // (MiB, kind) -> measurement -> values
    std::map<std::pair<int, int>, std::map<std::string, std::vector<double>>> werte;
    std::ifstream datei(name);
    int mib = 0;
    std::string art;
    std::string messung;
    double wert = 0;
    while (datei >> mib >> art >> messung >> wert)
        werte[{mib, art == "lang" ? 1 : 0}][messung].push_back(wert);

    auto text = [](const std::pair<int, int>& k) {
        return std::to_string(k.first) + " MiB, " + (k.second ? "long paragraphs" : "prose");
    };
    auto median = [](const std::vector<double>& v) { return Median_Bilden(v); };
    auto spanne = [](const std::vector<double>& v) {
        if (v.empty())
            return std::string("-");
        const auto [klein, gross] = std::minmax_element(v.begin(), v.end());
        return Zahl(*klein) + "–" + Zahl(*gross);
    };
    auto quote = [](double a, double b) { return b > 0 ? Zahl(a / b, 2) + "x" : "-"; };

    std::printf("### Enter in the notebook (AutoSave) beside the save limit of the same bytes\n\n"
                "| Text | Anna.dat | QNB Enter, median (min–max) | Limit | Ratio | QNB per MiB "
                "| Limit per MiB | n |\n|---|---|---|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("enter"))
            continue;
        const double groesse = median(m.at("datei")) / (1024.0 * 1024.0);
        const double e = median(m.at("enter"));
        const double g = median(m.at("grenze"));
        std::printf("| %s | %s MiB | %s ms (%s) | %s ms (%s) | %s | %s ms | %s ms | %zu |\n",
                    text(k).c_str(), Zahl(groesse, 2).c_str(), Zahl(e).c_str(),
                    spanne(m.at("enter")).c_str(), Zahl(g).c_str(), spanne(m.at("grenze")).c_str(),
                    quote(e, g).c_str(), Zahl(e / groesse, 2).c_str(), Zahl(g / groesse, 2).c_str(),
                    m.at("enter").size());
    }
    std::printf("\n### The first Enter after sign-in beside a later Enter\n\n"
                "| Text | First Enter, median (min–max) | Later Enter | Ratio | n |\n"
                "|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("erstes") || !m.contains("enter"))
            continue;
        const double a = median(m.at("erstes"));
        const double b = median(m.at("enter"));
        std::printf("| %s | %s ms (%s) | %s ms | %s | %zu |\n", text(k).c_str(), Zahl(a).c_str(),
                    spanne(m.at("erstes")).c_str(), Zahl(b).c_str(), quote(a, b).c_str(),
                    m.at("erstes").size());
    }
    // The bare editor in both orders: text set, then shown; shown, then text set.
    auto wert_oder_strich = [&](const std::map<std::string, std::vector<double>>& m,
                                const std::string& name, double teiler,
                                const std::string& einheit) {
        return m.contains(name) ? Zahl(median(m.at(name)) / teiler) + einheit : std::string("-");
    };
    std::printf("\n### Sign-in until the notebook answers Enter, beside the bare editor\n\n"
                "Bare A: setPlainText, then show; bare B: show, then setPlainText (the "
                "notebook's order). In parentheses: min–max, then the time until the new "
                "window held the focus.\n\n"
                "| Text | QNB | Bare A | Bare B | QNB / A | QNB / B | n |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("anmeldung_qnb") || !m.contains("anmeldung_nackt"))
            continue;
        auto zelle = [&](const std::string& seite) {
            if (!m.contains("anmeldung_" + seite))
                return std::string("-");
            return Zahl(median(m.at("anmeldung_" + seite))) + " ms (" +
                   spanne(m.at("anmeldung_" + seite)) + "; " +
                   wert_oder_strich(m, "fokus_" + seite, 1, "") + ")";
        };
        const double q = median(m.at("anmeldung_qnb"));
        const double a = median(m.at("anmeldung_nackt"));
        const double b = m.contains("anmeldung_gezeigt") ? median(m.at("anmeldung_gezeigt")) : 0;
        std::printf("| %s | %s | %s | %s | %s | %s | %zu |\n", text(k).c_str(),
                    zelle("qnb").c_str(), zelle("nackt").c_str(), zelle("gezeigt").c_str(),
                    quote(q, a).c_str(), quote(q, b).c_str(), m.at("anmeldung_qnb").size());
    }
    std::printf("\n### Peak memory (VmHWM) after sign-in and the first Enter, beside the bare "
                "editor after its load and first Enter\n\n"
                "| Text | QNB | Bare A | Bare B | QNB / A | QNB / B | n |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("vmhwm_qnb") || !m.contains("vmhwm_nackt"))
            continue;
        const double q = median(m.at("vmhwm_qnb"));
        const double a = median(m.at("vmhwm_nackt"));
        const double b = m.contains("vmhwm_gezeigt") ? median(m.at("vmhwm_gezeigt")) : 0;
        std::printf("| %s | %s MiB | %s MiB | %s | %s | %s | %zu |\n", text(k).c_str(),
                    Zahl(q / 1024).c_str(), Zahl(a / 1024).c_str(),
                    wert_oder_strich(m, "vmhwm_gezeigt", 1024, " MiB").c_str(), quote(q, a).c_str(),
                    quote(q, b).c_str(), m.at("vmhwm_qnb").size());
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string befehl = argc > 1 ? argv[1] : "";
    if (befehl == "anlegen" && argc == 6)
        return Ordner_Anlegen(argv[2], argv[3], std::stoll(argv[4]), std::string(argv[5]) == "1");
    if (befehl == "anmelden" && argc == 5)
        return Anmeldung_Messen(argv[2], Pid_Von(argv[3]), argv[4]);
    if (befehl == "enter" && (argc == 5 || argc == 6))
        return Enter_Messen(argv[2], Pid_Von(argv[3]), std::stoi(argv[4]),
                            argc == 6 ? argv[5] : nullptr);
    if (befehl == "bericht" && argc == 3)
        return Bericht_Drucken(argv[2]);
    std::fprintf(stderr, "usage: qnb-zeitnehmer anlegen ORDNER NACKT_ORDNER BYTES LANG\n"
                         "       qnb-zeitnehmer anmelden ORDNER PID PRAEFIX\n"
                         "       qnb-zeitnehmer enter ORDNER PID ANZAHL [PRAEFIX]\n"
                         "       qnb-zeitnehmer bericht DATEI\n");
    return 2;
}
