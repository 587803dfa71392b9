/*
 * Passes each request for a box to the one TBoxen installed, and answers in its place when there
 * is none or the program is ending.
 */
#include "Boxen.h"

#include "Anwendung.h"

namespace Plattform {
namespace {
// Not owned here: whoever installs the boxes keeps them alive while they are set, and sets null
// before they go.
TBoxen* Aktuelle_Boxen = nullptr;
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

bool Frage_Stellen_Nein_Vorgabe(const QString& text) {
    return Aktuelle_Boxen && !Wird_Beendet() && Aktuelle_Boxen->Frage_Nein_Vorgabe(text);
}

std::optional<QString> Eingabe_Erfragen(const QString& titel, const QString& aufforderung,
                                        const QString& vorgabe) {
    // A cancelled box also answers with none, so a caller cannot tell the two apart.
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
    // The input box gets its title from the caller of Eingabe_Erfragen.
    case TBox_Art::Eingabe:
        return {};
    }
    return {};
}

} // namespace Plattform
