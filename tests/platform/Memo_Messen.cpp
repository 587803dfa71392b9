// Measures by hand what the memo adds to a bare QPlainTextEdit; no test runs it.
//
//   qnb-memo-messen enter lang|prosa MIB [ANZAHL [nackt]]
//       ANZAHL Enters (default 31) in the memo (with the notebook's pieces and line check) and
//       in the bare editor in turns, each at the end of a paragraph in the text's middle; the
//       medians, key to painted. With "nackt", a bare editor in the memo's place: what the
//       measurement itself tells apart.
//   qnb-memo-messen speicher memo|nackt lang|prosa MIB
//       the text loaded into one of them, painted, and one Enter; the memory of the process
//       (VmHWM, the peak, and VmRSS) after each step, and the time of the load.

#include "Memo_Messung.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double Mib_Aus_Status(const char* feld) {
    std::ifstream status("/proc/self/status");
    std::string zeile;
    while (std::getline(status, zeile))
        if (zeile.rfind(feld, 0) == 0)
            return static_cast<double>(
                       std::strtol(zeile.c_str() + std::strlen(feld), nullptr, 10)) /
                   1024;
    return -1;
}

void Speicher_Zeigen(const char* schritt) {
    std::printf("  %-10s VmHWM %6.1f MiB, VmRSS %6.1f MiB\n", schritt, Mib_Aus_Status("VmHWM:"),
                Mib_Aus_Status("VmRSS:"));
}

int Enter_Messen(bool lang, size_t groesse, int anzahl, bool mit_memo) {
    TMessfenster memo(mit_memo);
    TMessfenster nackt(false);
    memo.Laden(Messtext(groesse, lang));
    nackt.Laden(Messtext(groesse, lang));
    const int mitte = memo.Editor->document()->blockCount() / 2;
    const auto [erster, zweiter] = Enter_Im_Wechsel(memo, nackt, mitte, anzahl);
    std::printf("%s %zu MiB, %d Enters each: %s %.3f ms, bare %.3f ms, %.2fx\n",
                lang ? "long paragraphs" : "prose", groesse >> 20, anzahl,
                mit_memo ? "memo" : "bare", erster / 1e6, zweiter / 1e6,
                static_cast<double>(erster) / static_cast<double>(zweiter));
    return 0;
}

int Speicher_Messen(bool mit_memo, bool lang, size_t groesse) {
    std::printf("%s, %s %zu MiB:\n", mit_memo ? "memo" : "bare", lang ? "long paragraphs" : "prose",
                groesse >> 20);
    TMessfenster fenster(mit_memo);
    Speicher_Zeigen("shown");
    std::string text = Messtext(groesse, lang);
    Speicher_Zeigen("text made");
    const auto anfang = std::chrono::steady_clock::now();
    fenster.Laden(std::move(text));
    const std::chrono::duration<double, std::milli> dauer =
        std::chrono::steady_clock::now() - anfang;
    Speicher_Zeigen("loaded");
    std::printf("  %-10s %.1f ms, painted\n", "load", dauer.count());
    fenster.Cursor_Ans_Ende(fenster.Editor->document()->blockCount() / 2);
    fenster.Enter();
    Speicher_Zeigen("Enter");
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    const std::string art = argc > 1 ? argv[1] : "";
    if (art == "enter" && argc >= 4 && argc <= 6)
        return Enter_Messen(std::string(argv[2]) == "lang", std::stoul(argv[3]) << 20,
                            argc > 4 ? std::stoi(argv[4]) : 31,
                            argc < 6 || std::string(argv[5]) != "nackt");
    if (art == "speicher" && argc == 5)
        return Speicher_Messen(std::string(argv[2]) == "memo", std::string(argv[3]) == "lang",
                               std::stoul(argv[4]) << 20);
    std::fprintf(stderr, "usage: qnb-memo-messen enter lang|prosa MIB [ANZAHL [nackt]]\n"
                         "       qnb-memo-messen speicher memo|nackt lang|prosa MIB\n");
    return 2;
}
