#include "Sperrentscheidung.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace Plattform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view Kopfzeile = "QNB-Sperre\n";
// Of fixed width, so that a renewal writes the file in place without making it shorter.
constexpr int Erneuert_Stellen = 20;

// The value of a field, or none when the text has no such line.
std::optional<std::string_view> Feld(std::string_view inhalt, std::string_view name) {
    const std::string zeile = std::string("\n").append(name).append("=");
    const size_t anfang = inhalt.find(zeile);
    if (anfang == std::string_view::npos)
        return std::nullopt;
    const size_t wert = anfang + zeile.size();
    const size_t ende = inhalt.find('\n', wert);
    if (ende == std::string_view::npos)
        return std::nullopt;
    return inhalt.substr(wert, ende - wert);
}

template <typename T> std::optional<T> Zahl(std::optional<std::string_view> text) {
    T wert{};
    if (!text || text->empty())
        return std::nullopt;
    const auto [ende, fehler] = std::from_chars(text->data(), text->data() + text->size(), wert);
    if (fehler != std::errc() || ende != text->data() + text->size())
        return std::nullopt;
    return wert;
}

bool Frisch(const TSperrbefund& b) {
    return b.Alter && *b.Alter<b.Verfall&& * b.Alter> - std::chrono::nanoseconds(Sperre_Vorlauf);
}

bool Nennt_Diesen_Kern(const TSperrbefund& b) {
    return b.Satz && !b.Boot.empty() && b.Satz->Kern == b.Boot;
}

bool Nennt_Diesen_Rechner(const TSperrbefund& b) {
    return Nennt_Diesen_Kern(b) && b.Satz->Rechner == b.Rechner;
}

// A holder that ended on this host since it took the lock: no process of that id, or one that
// started at another moment (the id was given anew).
bool Halter_Beendet(const TSperrbefund& b) {
    if (!Nennt_Diesen_Rechner(b))
        return false;
    if (b.Prozess == TProzessbefund::Fehlt)
        return true;
    return b.Prozess == TProzessbefund::Lebt && b.Satz->Beginn && b.Prozess_Beginn &&
           *b.Satz->Beginn != *b.Prozess_Beginn;
}

TSperrentscheidung Nehmen(const TSperrbefund& b, bool nachpruefen) {
    // A file this program may not write is replaced instead.
    if (!b.Schreibbar)
        return {TSperrschritt::Entfernen, false};
    return {TSperrschritt::Uebernehmen, nachpruefen};
}

} // namespace

std::string Sperrsatz_Bilden(const TSperrsatz& satz) {
    // The counter at a width of its own, so that every renewal writes as many bytes.
    std::array<char, Erneuert_Stellen + 1> erneuert{};
    std::snprintf(erneuert.data(), erneuert.size(), "%0*llu", Erneuert_Stellen, satz.Erneuert);
    std::string inhalt(Kopfzeile);
    inhalt += "Rechner=" + satz.Rechner + "\n";
    inhalt += "Prozess=" + std::to_string(satz.Prozess) + "\n";
    if (satz.Beginn)
        inhalt += "Beginn=" + std::to_string(*satz.Beginn) + "\n";
    inhalt += "Kern=" + satz.Kern + "\n";
    inhalt += "Datei=" + satz.Ort + "\n";
    inhalt += "Marke=" + satz.Marke + "\n";
    inhalt += "Erneuert=" + std::string(erneuert.data()) + "\n";
    return inhalt;
}

std::optional<TSperrsatz> Sperrsatz_Lesen(std::string_view inhalt) {
    if (!inhalt.starts_with(Kopfzeile) || inhalt.size() > Sperrsatz_Max)
        return std::nullopt;
    const auto rechner = Feld(inhalt, "Rechner");
    const auto prozess = Zahl<long long>(Feld(inhalt, "Prozess"));
    const auto kern = Feld(inhalt, "Kern");
    const auto ort = Feld(inhalt, "Datei");
    const auto marke = Feld(inhalt, "Marke");
    if (!rechner || !prozess || !kern || !ort || !marke || marke->empty())
        return std::nullopt;
    const auto beginn_text = Feld(inhalt, "Beginn");
    const auto beginn = Zahl<unsigned long long>(beginn_text);
    if (beginn_text && !beginn)
        return std::nullopt;
    TSperrsatz satz{std::string(*rechner), *prozess, beginn, std::string(*kern), std::string(*ort),
                    std::string(*marke),   0};
    satz.Erneuert = Zahl<unsigned long long>(Feld(inhalt, "Erneuert")).value_or(0);
    return satz;
}

std::optional<unsigned long long> Prozessbeginn_Lesen(std::string_view stat) {
    // The name ends at the last parenthesis; field 3 follows it.
    const size_t klammer = stat.rfind(')');
    if (klammer == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = stat.substr(klammer + 1);
    for (int feld = 3;; ++feld) {
        const size_t anfang = rest.find_first_not_of(' ');
        if (anfang == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(anfang);
        const size_t ende = std::min(rest.find(' '), rest.size());
        if (feld == 22)
            return Zahl<unsigned long long>(rest.substr(0, ende));
        rest.remove_prefix(ende);
    }
}

std::chrono::nanoseconds Sperre_Entstehung(std::chrono::nanoseconds verfall) {
    return std::min<std::chrono::nanoseconds>(2s, verfall / 6);
}

bool Kern_Entscheidet(const TSperrbefund& b) {
    if (b.Netz || (b.Kern != TKernsperre::Eigen && b.Kern != TKernsperre::Frei))
        return false;
    return !b.Satz || (Nennt_Diesen_Kern(b) && b.Satz->Ort == b.Ort);
}

bool Alter_Zaehlt(const TSperrbefund& b) {
    return b.Art == TEintragsart::Datei && b.Kern != TKernsperre::Besetzt && !Kern_Entscheidet(b);
}

bool Prozess_Zaehlt(const TSperrbefund& b) {
    return Alter_Zaehlt(b) && Nennt_Diesen_Rechner(b);
}

TSperrentscheidung Sperre_Entscheiden(const TSperrbefund& b) {
    switch (b.Art) {
    case TEintragsart::Keiner:
        return {TSperrschritt::Anlegen, false};
    case TEintragsart::Ordner:
    case TEintragsart::Anderes:
        // No lock: it goes, unopened and unfollowed.
        return {TSperrschritt::Entfernen, false};
    case TEintragsart::Datei:
        break;
    }
    if (b.Kern == TKernsperre::Besetzt)
        return {TSperrschritt::Vergeben, false, true};
    if (Kern_Entscheidet(b))
        return Nehmen(b, false);
    if (!b.Satz) {
        // Where another may make a lock file in place, an empty or half-written one is young
        // while it is being made; an old one blocks nobody.
        if (!b.Alter)
            return {TSperrschritt::Unmoeglich, false};
        if (*b.Alter < Sperre_Entstehung(b.Verfall) &&
            *b.Alter > -std::chrono::nanoseconds(Sperre_Vorlauf))
            return {TSperrschritt::Warten, false};
        return Nehmen(b, true);
    }
    // A crash on this host is known at once, wherever the system's lock does not reach. With
    // that lock taken here, and the file fresh for programs elsewhere, none can take it as well.
    if (Halter_Beendet(b))
        return Nehmen(b, b.Kern != TKernsperre::Eigen || !Frisch(b));
    // A holder elsewhere, or one on this host that lives: it renews its file while it lives.
    if (!b.Alter)
        return {TSperrschritt::Unmoeglich, false};
    if (Frisch(b))
        return {TSperrschritt::Vergeben, false};
    return Nehmen(b, true);
}

} // namespace Plattform
