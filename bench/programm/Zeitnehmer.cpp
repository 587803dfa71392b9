// The stopwatch of messen.sh. It sends each key through XTest and sees the answers in this one
// process and on one clock: the file renamed into place through inotify, and the program ready
// for the next key through a _NET_WM_PING answered by the program's main thread. Neither the
// start of a tool nor a second clock enters a figure. Beside each Enter it writes the same bytes
// at the disk's limit, in the same folder, after the same pause.
//
//   qnb-zeitnehmer anlegen ORDNER NACKT_ORDNER BYTES LANG
//       Administrator and Anna (password "kennwort", header as a new user's: backup copy at
//       login and AutoSave on) in ORDNER, Anna's text BYTES long (LANG 1: long paragraphs);
//       the same text in 1252 as NACKT_ORDNER/text.txt, for the bare editor.
//   qnb-zeitnehmer anmelden ORDNER PID PRAEFIX PAUSE_MS
//       Once the program is quiet and PAUSE_MS have passed, Enter on the window that holds the
//       focus (the filled-in login window); as soon as a window whose title starts with PRAEFIX
//       holds it, Enter on that one. Prints "anmeldung MS" (until that window is ready for the
//       next key after ORDNER/Anna.dat was replaced), "anmeldung_umbenannt MS" (until the
//       replacement), "fokus MS" (until the focus came) and, once the program is quiet,
//       "vmhwm KIB".
//   qnb-zeitnehmer enter ORDNER PID ANZAHL PAUSE_MS [PRAEFIX]
//       With PRAEFIX, first the sign-in as above, untimed, and the first Enter of the process:
//       "erstes MS", "erstes_umbenannt MS" and its limit "grenze_erstes MS". Then ANZAHL Enters,
//       "enter MS", "umbenannt MS", each followed by its limit, "grenze MS". Every one of them
//       starts once the program is quiet and PAUSE_MS after the end of the one before.
//       "ping MS" is the answer to a ping of the quiet program, the floor of every "ready";
//       "datei BYTES" the saved file's size.
//   qnb-zeitnehmer bericht DATEI
//       The tables (markdown) of the lines "MIB ART NAME WERT" that messen.sh collected; ART is
//       prosa or lang, with "-xfs" for the turns on XFS.

#include "DateiStrg_Unit.h"
#include "Speicherfolge.h"
#include "Text_Von.h"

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

// --- The program ready for the next key ---------------------------------------------------

// A _NET_WM_PING sent to a window is answered by the program's main thread when it takes its X
// events again, the same step in which it would take a key that came with the ping: so its
// answer is the moment the program can take the next key. Sent once the key's save is seen,
// the ping waits for the rest of that key's work (the folder synced, the line break taken and
// laid out, whatever the handler does after the save).
class TPing {
public:
    explicit TPing(Display* anzeige)
        : Anzeige(anzeige), Protokolle(XInternAtom(anzeige, "WM_PROTOCOLS", False)),
          Ping(XInternAtom(anzeige, "_NET_WM_PING", False)) {
        // The answer goes to the root window: Qt sends it to those who listen to the root's
        // structure, the protocol says to those who listen to its children.
        XSelectInput(Anzeige, DefaultRootWindow(Anzeige),
                     StructureNotifyMask | SubstructureNotifyMask);
    }

    void Pruefen(Window fenster) {
        Atom* protokolle = nullptr;
        int anzahl = 0;
        bool kann = false;
        if (XGetWMProtocols(Anzeige, fenster, &protokolle, &anzahl)) {
            kann = std::find(protokolle, protokolle + anzahl, Ping) != protokolle + anzahl;
            XFree(protokolle);
        }
        if (!kann)
            Abbrechen("das Fenster beantwortet kein _NET_WM_PING");
    }

    Uhr::time_point Antwort_Abwarten(Window fenster) {
        // The number the answer carries back tells it from another's ping.
        const long nummer = ++Nummer;
        XEvent ping{};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = fenster;
        ping.xclient.message_type = Protokolle;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(Ping);
        ping.xclient.data.l[1] = nummer;
        ping.xclient.data.l[2] = static_cast<long>(fenster);
        XSendEvent(Anzeige, fenster, False, NoEventMask, &ping);
        XFlush(Anzeige);
        const Uhr::time_point ende = Uhr::now() + std::chrono::seconds(180);
        while (Uhr::now() < ende) {
            while (XPending(Anzeige) > 0) {
                XEvent e;
                XNextEvent(Anzeige, &e);
                if (e.type == ClientMessage && e.xclient.message_type == Protokolle &&
                    static_cast<Atom>(e.xclient.data.l[0]) == Ping && e.xclient.data.l[1] == nummer)
                    return Uhr::now();
            }
            pollfd p{ConnectionNumber(Anzeige), POLLIN, 0};
            ::poll(&p, 1, 100);
        }
        Abbrechen("keine Antwort auf _NET_WM_PING");
    }

private:
    Display* Anzeige;
    Atom Protokolle;
    Atom Ping;
    long Nummer = 0;
};

// --- The measurements ---------------------------------------------------------------------

// An Enter's two moments after its key: the file renamed into place, and ready for the next.
struct TEnter {
    double Umbenannt;
    double Bereit;
};

struct TSitzung {
    std::string Ordner;
    pid_t Pid;
    std::chrono::milliseconds Pause;
    Display* Anzeige = Anzeige_Oeffnen();
    TBeobachter Beobachter{Ordner};
    TPing Ping{Anzeige};
    // The end of the last timed step: the next starts a pause after it.
    Uhr::time_point Letztes_Ende = Uhr::now();

    TSitzung(std::string ordner, pid_t pid, int pause_ms)
        : Ordner(std::move(ordner)), Pid(pid), Pause(pause_ms) {
        if (::chdir(Ordner.c_str()) != 0)
            Abbrechen("kein Ordner " + Ordner);
    }
    ~TSitzung() { XCloseDisplay(Anzeige); }
    TSitzung(const TSitzung&) = delete;
    TSitzung& operator=(const TSitzung&) = delete;

    // The same for every timed step, the program's and the limit's: the program quiet, and
    // the pause passed since the step before ended. On this machine the first write after a
    // pause of a few seconds is slower than one right after another; a user types for seconds
    // between two Enters.
    void Pause_Abwarten() {
        Ruhe_Abwarten(Pid);
        std::this_thread::sleep_until(Letztes_Ende + Pause);
    }

    // Enter on the login window, Enter on the window that follows once it holds the focus;
    // returns the first key, the focus on the new window, the replacement after the second
    // key and the new window ready again.
    std::array<Uhr::time_point, 4> Anmelden(const std::string& praefix) {
        Pause_Abwarten();
        const Window anmeldung = Fokus_Lesen(Anzeige).Fenster;
        if (anmeldung == None)
            Abbrechen("kein Fenster hat den Fokus");
        const Uhr::time_point start = Taste_Senden(Anzeige, XK_Return);
        const Uhr::time_point fokus = Fokus_Abwarten(Anzeige, praefix, anmeldung);
        const Window fenster = Fokus_Lesen(Anzeige).Fenster;
        // The sign-in's own header writes came before the window was shown.
        Beobachter.Leeren();
        Taste_Senden(Anzeige, XK_Return);
        const Uhr::time_point umbenannt = Beobachter.Umbenennung_Abwarten("Anna.dat");
        const Uhr::time_point bereit = Ping.Antwort_Abwarten(fenster);
        Letztes_Ende = bereit;
        return {start, fokus, umbenannt, bereit};
    }

    // The notebook, signed in untimed: the window that holds the focus after the sign-in.
    Window Ungemessen_Anmelden(const std::string& praefix) {
        const Window anmeldung = Fokus_Lesen(Anzeige).Fenster;
        if (anmeldung == None)
            Abbrechen("kein Fenster hat den Fokus");
        Taste_Senden(Anzeige, XK_Return);
        Fokus_Abwarten(Anzeige, praefix, anmeldung);
        Ruhe_Abwarten(Pid);
        Letztes_Ende = Uhr::now();
        return Fokus_Lesen(Anzeige).Fenster;
    }

    TEnter Enter_Messen(Window fenster) {
        Pause_Abwarten();
        Beobachter.Leeren();
        const Uhr::time_point start = Taste_Senden(Anzeige, XK_Return);
        const Uhr::time_point umbenannt = Beobachter.Umbenennung_Abwarten("Anna.dat");
        const Uhr::time_point bereit = Ping.Antwort_Abwarten(fenster);
        Letztes_Ende = bereit;
        return {Millisekunden(start, umbenannt), Millisekunden(start, bereit)};
    }

    double Grenze_Messen(const std::string& bytes) {
        Pause_Abwarten();
        const Uhr::time_point start = Uhr::now();
        Grenze_Schreiben(bytes);
        Letztes_Ende = Uhr::now();
        return Millisekunden(start, Letztes_Ende);
    }
};

pid_t Pid_Von(const char* text) {
    return static_cast<pid_t>(std::stol(text));
}

int Anmeldung_Messen(const std::string& ordner, pid_t pid, const std::string& praefix,
                     int pause_ms) {
    TSitzung sitzung(ordner, pid, pause_ms);
    const auto zeiten = sitzung.Anmelden(praefix);
    std::printf("anmeldung %.3f\nanmeldung_umbenannt %.3f\nfokus %.3f\n",
                Millisekunden(zeiten[0], zeiten[3]), Millisekunden(zeiten[0], zeiten[2]),
                Millisekunden(zeiten[0], zeiten[1]));
    Ruhe_Abwarten(pid);
    std::printf("vmhwm %lld\n", Spitze_Lesen(pid));
    return 0;
}

int Enter_Messen(const std::string& ordner, pid_t pid, int anzahl, int pause_ms,
                 const char* praefix) {
    TSitzung sitzung(ordner, pid, pause_ms);
    const Window fenster =
        praefix ? sitzung.Ungemessen_Anmelden(praefix) : Fokus_Lesen(sitzung.Anzeige).Fenster;
    if (fenster == None)
        Abbrechen("kein Fenster hat den Fokus");
    sitzung.Ping.Pruefen(fenster);
    {
        // What the answer itself takes when nothing else is to be done.
        const Uhr::time_point start = Uhr::now();
        std::printf("ping %.3f\n", Millisekunden(start, sitzung.Ping.Antwort_Abwarten(fenster)));
    }
    // The limit's file exists from here on, so that each limit renames over a file.
    std::string bytes = Bytes_Lesen("Anna.dat");
    Grenze_Schreiben(bytes);
    sitzung.Letztes_Ende = Uhr::now();
    for (int i = praefix ? -1 : 0; i < anzahl; ++i) {
        const bool erstes = i < 0;
        const TEnter enter = sitzung.Enter_Messen(fenster);
        std::printf("%s %.3f\n%s %.3f\n", erstes ? "erstes" : "enter", enter.Bereit,
                    erstes ? "erstes_umbenannt" : "umbenannt", enter.Umbenannt);
        std::fflush(stdout);
        // The limit for the bytes of this save, read untimed.
        bytes = Bytes_Lesen("Anna.dat");
        std::printf("%s %.3f\n", erstes ? "grenze_erstes" : "grenze", sitzung.Grenze_Messen(bytes));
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

// A row's text: size, kind of text and, where not the normal folder, the file system.
struct TText {
    bool Xfs;
    int Mib;
    bool Lang;
    auto operator<=>(const TText&) const = default;
    std::string Name() const {
        return std::to_string(Mib) + " MiB, " + (Lang ? "long paragraphs" : "prose") +
               (Xfs ? ", XFS" : "");
    }
};

using TWerte = std::map<std::string, std::vector<double>>;

using TAlle = std::map<TText, TWerte>;

TAlle Werte_Lesen(const std::string& name) {
    TAlle werte;
    std::ifstream datei(name);
    int mib = 0;
    std::string art;
    std::string messung;
    double wert = 0;
    while (datei >> mib >> art >> messung >> wert) {
        const TText text{art.find("xfs") != std::string::npos, mib, art.rfind("lang", 0) == 0};
        werte[text][messung].push_back(wert);
    }
    return werte;
}

double Median_Von(const TWerte& m, const std::string& n) {
    return m.contains(n) ? Median_Bilden(m.at(n)) : 0.0;
}
std::string Spanne_Von(const TWerte& m, const std::string& n) {
    if (!m.contains(n) || m.at(n).empty())
        return "-";
    const auto [klein, gross] = std::minmax_element(m.at(n).begin(), m.at(n).end());
    return Zahl(*klein) + "–" + Zahl(*gross);
}
std::string Zelle_Von(const TWerte& m, const std::string& n) {
    return m.contains(n) ? Zahl(Median_Von(m, n)) + " ms (" + Spanne_Von(m, n) + ")"
                         : std::string("-");
}
std::string Quote_Von(double a, double b) {
    return a > 0 && b > 0 ? Zahl(a / b, 2) + "x" : "-";
}
size_t Anzahl_Von(const TWerte& m, const std::string& n) {
    return m.contains(n) ? m.at(n).size() : size_t{0};
}

void Enter_Drucken(const TAlle& werte) {
    std::printf("### Enter in the notebook (AutoSave) beside the save limit of the same bytes\n\n"
                "Ready: from the key until the program takes the next key; renamed: until the "
                "file was renamed into place. The limit: write, fsync, rename, fsync of the "
                "folder. Medians (min–max).\n\n"
                "| Text | Anna.dat | QNB Enter, ready | Limit | Ratio | QNB Enter, renamed | "
                "Ratio | Ready per MiB | Limit per MiB | Ping | n |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("enter"))
            continue;
        const double groesse = Median_Von(m, "datei") / (1024.0 * 1024.0);
        const double e = Median_Von(m, "enter");
        const double u = Median_Von(m, "umbenannt");
        const double g = Median_Von(m, "grenze");
        std::printf("| %s | %s MiB | %s | %s | %s | %s | %s | %s ms | %s ms | %s ms | %zu |\n",
                    k.Name().c_str(), Zahl(groesse, 2).c_str(), Zelle_Von(m, "enter").c_str(),
                    Zelle_Von(m, "grenze").c_str(), Quote_Von(e, g).c_str(),
                    Zelle_Von(m, "umbenannt").c_str(), Quote_Von(u, g).c_str(),
                    Zahl(e / groesse, 2).c_str(), Zahl(g / groesse, 2).c_str(),
                    Zahl(Median_Von(m, "ping"), 2).c_str(), Anzahl_Von(m, "enter"));
    }
}

void Erstes_Enter_Drucken(const TAlle& werte) {
    std::printf("\n### The first Enter of a program just started and signed in, beside its limit "
                "and the later Enters\n\n"
                "| Text | First Enter, ready | Its limit | Ratio | First, renamed | Later Enter, "
                "ready | First / later | n |\n|---|---|---|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("erstes"))
            continue;
        const double a = Median_Von(m, "erstes");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %zu |\n", k.Name().c_str(),
                    Zelle_Von(m, "erstes").c_str(), Zelle_Von(m, "grenze_erstes").c_str(),
                    Quote_Von(a, Median_Von(m, "grenze_erstes")).c_str(),
                    Zelle_Von(m, "erstes_umbenannt").c_str(), Zelle_Von(m, "enter").c_str(),
                    Quote_Von(a, Median_Von(m, "enter")).c_str(), Anzahl_Von(m, "erstes"));
    }
}

void Anmeldung_Drucken(const TAlle& werte) {
    std::printf("\n### Sign-in until the notebook is ready after its first Enter, beside the "
                "bare editor\n\n"
                "Bare A: setPlainText, then show; bare B: show, then setPlainText (the "
                "notebook's order). Each cell: until ready (min–max; until renamed; until the "
                "new window held the focus).\n\n"
                "| Text | QNB | Bare A | Bare B | QNB / A | QNB / B | n |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("anmeldung_qnb"))
            continue;
        auto seite = [&](const std::string& s) {
            if (!m.contains("anmeldung_" + s))
                return std::string("-");
            return Zahl(Median_Von(m, "anmeldung_" + s)) + " ms (" +
                   Spanne_Von(m, "anmeldung_" + s) + "; " +
                   Zahl(Median_Von(m, "anmeldung_umbenannt_" + s)) + "; " +
                   Zahl(Median_Von(m, "fokus_" + s)) + ")";
        };
        const double q = Median_Von(m, "anmeldung_qnb");
        std::printf("| %s | %s | %s | %s | %s | %s | %zu |\n", k.Name().c_str(),
                    seite("qnb").c_str(), seite("nackt").c_str(), seite("gezeigt").c_str(),
                    Quote_Von(q, Median_Von(m, "anmeldung_nackt")).c_str(),
                    Quote_Von(q, Median_Von(m, "anmeldung_gezeigt")).c_str(),
                    Anzahl_Von(m, "anmeldung_qnb"));
    }
}

void Speicher_Drucken(const TAlle& werte) {
    std::printf("\n### Peak memory (VmHWM) after sign-in and the first Enter, beside the bare "
                "editor after its load and first Enter\n\n"
                "| Text | QNB | Bare A | Bare B | QNB / A | QNB / B | n |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const auto& [k, m] : werte) {
        if (!m.contains("vmhwm_qnb"))
            continue;
        auto mib_zelle = [&](const std::string& n) {
            return m.contains(n) ? Zahl(Median_Von(m, n) / 1024) + " MiB" : std::string("-");
        };
        const double q = Median_Von(m, "vmhwm_qnb");
        std::printf(
            "| %s | %s | %s | %s | %s | %s | %zu |\n", k.Name().c_str(),
            mib_zelle("vmhwm_qnb").c_str(), mib_zelle("vmhwm_nackt").c_str(),
            mib_zelle("vmhwm_gezeigt").c_str(), Quote_Von(q, Median_Von(m, "vmhwm_nackt")).c_str(),
            Quote_Von(q, Median_Von(m, "vmhwm_gezeigt")).c_str(), Anzahl_Von(m, "vmhwm_qnb"));
    }
}

int Bericht_Drucken(const std::string& name) {
    const TAlle werte = Werte_Lesen(name);
    Enter_Drucken(werte);
    Erstes_Enter_Drucken(werte);
    Anmeldung_Drucken(werte);
    Speicher_Drucken(werte);
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    const std::string befehl = argc > 1 ? argv[1] : "";
    if (befehl == "anlegen" && argc == 6)
        return Ordner_Anlegen(argv[2], argv[3], std::stoll(argv[4]), std::string(argv[5]) == "1");
    if (befehl == "anmelden" && argc == 6)
        return Anmeldung_Messen(argv[2], Pid_Von(argv[3]), argv[4], std::stoi(argv[5]));
    if (befehl == "enter" && (argc == 6 || argc == 7))
        return Enter_Messen(argv[2], Pid_Von(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]),
                            argc == 7 ? argv[6] : nullptr);
    if (befehl == "bericht" && argc == 3)
        return Bericht_Drucken(argv[2]);
    std::fprintf(stderr, "usage: qnb-zeitnehmer anlegen ORDNER NACKT_ORDNER BYTES LANG\n"
                         "       qnb-zeitnehmer anmelden ORDNER PID PRAEFIX PAUSE_MS\n"
                         "       qnb-zeitnehmer enter ORDNER PID ANZAHL PAUSE_MS [PRAEFIX]\n"
                         "       qnb-zeitnehmer bericht DATEI\n");
    return 2;
}
