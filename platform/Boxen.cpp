#include "Boxen.h"

#include "Anwendung.h"

namespace Plattform {
namespace {
TBoxen* Aktuelle_Boxen = nullptr;

QString Art_Name(TBox_Art art) {
    switch (art) {
    case TBox_Art::Fehler:
        return QStringLiteral("Fehlerbox");
    case TBox_Art::Hinweis:
        return QStringLiteral("Hinweisbox");
    case TBox_Art::Frage:
        return QStringLiteral("Frage");
    case TBox_Art::Eingabe:
        return QStringLiteral("Eingabebox");
    }
    return {};
}
} // namespace

void Boxen_Setzen(TBoxen* boxen) {
    Aktuelle_Boxen = boxen;
}

void Fehler_Box_Zeigen(const QString& text) {
    if (Aktuelle_Boxen && !Wird_Beendet())
        Aktuelle_Boxen->Fehler(text);
}

void Hinweis_Box_Zeigen(const QString& text) {
    if (Aktuelle_Boxen && !Wird_Beendet())
        Aktuelle_Boxen->Hinweis(text);
}

bool Frage_Stellen(const QString& text) {
    return Aktuelle_Boxen && !Wird_Beendet() && Aktuelle_Boxen->Frage(text);
}

std::optional<QString> Eingabe_Erfragen(const QString& titel, const QString& aufforderung,
                                        const QString& vorgabe) {
    if (!Aktuelle_Boxen || Wird_Beendet())
        return std::nullopt;
    return Aktuelle_Boxen->Eingabe(titel, aufforderung, vorgabe);
}

QString Box_Titel(TBox_Art art) {
    switch (art) {
    case TBox_Art::Fehler:
        return QStringLiteral("Fehler");
    case TBox_Art::Hinweis:
        return QStringLiteral("Information");
    case TBox_Art::Frage:
        return QStringLiteral("Bestätigen");
    case TBox_Art::Eingabe:
        return {};
    }
    return {};
}

void TSkript_Boxen::Fehler_Erwarten(const QString& text) {
    Erwartet.push_back({{TBox_Art::Fehler, Box_Titel(TBox_Art::Fehler), text}, false, {}});
}

void TSkript_Boxen::Hinweis_Erwarten(const QString& text) {
    Erwartet.push_back({{TBox_Art::Hinweis, Box_Titel(TBox_Art::Hinweis), text}, false, {}});
}

void TSkript_Boxen::Frage_Erwarten(const QString& text, bool ja) {
    Erwartet.push_back({{TBox_Art::Frage, Box_Titel(TBox_Art::Frage), text}, ja, {}});
}

void TSkript_Boxen::Eingabe_Erwarten(const QString& titel, const QString& aufforderung,
                                     std::optional<QString> antwort) {
    Erwartet.push_back({{TBox_Art::Eingabe, titel, aufforderung}, false, std::move(antwort)});
}

void TSkript_Boxen::Leeren() {
    Erwartet.clear();
    Gezeigte.clear();
}

std::optional<TSkript_Boxen::TErwartung> TSkript_Boxen::Naechste(const TBox& box) {
    Gezeigte.push_back(box);
    if (Waehrend_Box)
        Waehrend_Box();
    auto melden = [&](const QString& problem) {
        if (Problem_Melden)
            Problem_Melden(problem);
    };
    if (Erwartet.empty()) {
        melden(QStringLiteral("unerwartete %1 \"%2\": \"%3\"")
                   .arg(Art_Name(box.Art), box.Titel, box.Text));
        return std::nullopt;
    }
    TErwartung naechste = Erwartet.front();
    Erwartet.pop_front();
    if (naechste.Box.Art != box.Art || naechste.Box.Titel != box.Titel ||
        naechste.Box.Text != box.Text) {
        melden(QStringLiteral("%1 \"%2\": \"%3\" gezeigt, erwartet war %4 \"%5\": \"%6\"")
                   .arg(Art_Name(box.Art), box.Titel, box.Text, Art_Name(naechste.Box.Art),
                        naechste.Box.Titel, naechste.Box.Text));
        return std::nullopt;
    }
    return naechste;
}

void TSkript_Boxen::Fehler(const QString& text) {
    Naechste({TBox_Art::Fehler, Box_Titel(TBox_Art::Fehler), text});
}

void TSkript_Boxen::Hinweis(const QString& text) {
    Naechste({TBox_Art::Hinweis, Box_Titel(TBox_Art::Hinweis), text});
}

bool TSkript_Boxen::Frage(const QString& text) {
    const auto e = Naechste({TBox_Art::Frage, Box_Titel(TBox_Art::Frage), text});
    return e && e->Ja;
}

std::optional<QString> TSkript_Boxen::Eingabe(const QString& titel, const QString& aufforderung,
                                              const QString&) {
    const auto e = Naechste({TBox_Art::Eingabe, titel, aufforderung});
    return e ? e->Antwort : std::nullopt;
}

} // namespace Plattform
