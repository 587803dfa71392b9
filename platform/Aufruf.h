#pragma once
// The one way the platform layer calls the system: each call through Aufrufen, which makes an
// interrupted call again, takes a fault that a test planned in its place, and reports a failure
// in one line on standard error with the operation, the file and the system's reason.

#include "Dateisystem.h"
#include "Haken.h"
#include "Zeichensatz.h"

#include <QByteArray>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace Plattform {

// "QNB: <was> fehlgeschlagen: <grund>" on standard error, in one write, so that the lines of two
// threads never mix. errno stays as it was.
void Melden(const std::string& was, std::string_view grund);
void Melden(const std::string& was, int fehler);

// What a report names: "Lesen von „Anna.dat“", the name as a file manager shows it.
inline std::string Genannt(std::string_view name) {
    return "„" + std::string(name) + "“";
}
inline std::string Von(const char* vorgang, std::string_view name) {
    return std::string(vorgang) + " von " + Genannt(name);
}
inline std::string Von(const char* vorgang, const QByteArray& pfad) {
    return Von(vorgang, std::string_view(pfad.constData(), static_cast<size_t>(pfad.size())));
}
inline std::string Des_Ordners(const char* vorgang) {
    return std::string(vorgang) + " des Ordners " + Genannt(QDir::currentPath().toStdString());
}
// For a file of the folder, named by its 1252 name; the text is made only for a report.
inline auto Ueber(const char* vorgang, const std::string& name) {
    return [vorgang, &name] { return Von(vorgang, Text_Nach_Unicode(name).toStdString()); };
}

// One call of the system, for what was() names. The fault a test planned for the operation
// takes the place of the first call made with it; a call that a signal interrupts is made
// again; a failure is reported unless it is one of the answers the caller expects. errno is
// the failure's.
template <typename Was, typename Aufruf>
auto Aufrufen(const Was& was, TStoerung& geplant, Aufruf aufruf,
              std::initializer_list<int> erwartet = {}) {
    using TErgebnis = decltype(aufruf());
    const TErgebnis ergebnis = Wiederholt([&]() -> TErgebnis {
        if (geplant.Fehler != 0) {
            errno = std::exchange(geplant.Fehler, 0);
            return -1;
        }
        return aufruf();
    });
    if (ergebnis == -1 && std::find(erwartet.begin(), erwartet.end(), errno) == erwartet.end())
        Melden(was(), errno);
    return ergebnis;
}

// What a test makes of a call of that kind by a file of that counting: a lock's calls are all
// counted as TAufruf::Sperren, and a thread of its own asks no hook.
inline TStoerung Stoerung_Fuer(TDatei::TZaehlung zaehlung, TAufruf art) {
    switch (zaehlung) {
    case TDatei::TZaehlung::Je_Art:
        return Stoerung(art);
    case TDatei::TZaehlung::Als_Sperre:
        return Stoerung(TAufruf::Sperren);
    case TDatei::TZaehlung::Ungezaehlt:
        break;
    }
    return {};
}

template <typename Was, typename Aufruf>
auto Aufrufen(const Was& was, Aufruf aufruf, std::initializer_list<int> erwartet = {}) {
    TStoerung keine;
    return Aufrufen(was, keine, aufruf, erwartet);
}

} // namespace Plattform
