/*
 * Plays the user for code that shows boxes: a test queues expectations, and each box shown takes
 * the front one and gets its answer. All box methods go through Naechste, which records the box,
 * compares it with the expectation and reports a difference through Problem_Melden. Expectations
 * must therefore be queued in the order in which the boxes will appear. A box that does not match
 * is answered as No or Cancel, so the code under test can run on.
 */
#include "Skript_Boxen.h"

using Plattform::Box_Titel;
using Plattform::TBox_Art;

namespace {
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
    // Reached only by a value outside the four kinds above.
    return {};
}

QString Beschreibung(const TSkript_Boxen::TBox& box) {
    // The three strings go into one arg call, so a "%1" inside a title or text is left as it is
    // and not filled in by the next argument.
    QString text = QStringLiteral("%1 \"%2\": \"%3\"").arg(Art_Name(box.Art), box.Titel, box.Text);
    if (box.Art == TBox_Art::Eingabe)
        text += QStringLiteral(" mit Vorgabe \"%1\"").arg(box.Vorgabe);
    if (box.Art == TBox_Art::Frage)
        text +=
            box.Nein_Vorgabe ? QStringLiteral(" (Vorgabe Nein)") : QStringLiteral(" (Vorgabe Ja)");
    return text;
}
} // namespace

void TSkript_Boxen::Fehler_Erwarten(const QString& text) {
    // The title comes from Box_Titel here and in Fehler alike, so a test states only the text. The
    // last two values, the yes and the input, play no part for this kind.
    Erwartet.push_back({{TBox_Art::Fehler, Box_Titel(TBox_Art::Fehler), text, {}}, false, {}});
}

void TSkript_Boxen::Hinweis_Erwarten(const QString& text) {
    Erwartet.push_back({{TBox_Art::Hinweis, Box_Titel(TBox_Art::Hinweis), text, {}}, false, {}});
}

void TSkript_Boxen::Frage_Erwarten(const QString& text, bool ja) {
    Erwartet.push_back({{TBox_Art::Frage, Box_Titel(TBox_Art::Frage), text, {}}, ja, {}});
}

void TSkript_Boxen::Frage_Nein_Erwarten(const QString& text, bool ja) {
    // The fifth value marks "Nein" as the default button. It is compared too, so a question
    // expected this way does not match one shown through Frage.
    Erwartet.push_back({{TBox_Art::Frage, Box_Titel(TBox_Art::Frage), text, {}, true}, ja, {}});
}

void TSkript_Boxen::Eingabe_Erwarten(const QString& titel, const QString& aufforderung,
                                     const QString& vorgabe, std::optional<QString> antwort) {
    Erwartet.push_back(
        {{TBox_Art::Eingabe, titel, aufforderung, vorgabe}, false, std::move(antwort)});
}

// Expectations still open are dropped without a report, and Offen gives 0 afterwards. The two
// callbacks stay set.
void TSkript_Boxen::Leeren() {
    Erwartet.clear();
    Gezeigte.clear();
}

std::optional<TSkript_Boxen::TErwartung> TSkript_Boxen::Naechste(const TBox& box) {
    // Recorded before any check, so Gezeigt also lists boxes that were unexpected or different.
    Gezeigte.push_back(box);
    // Runs before the queue is looked at: the callback can still add the expectation for this very
    // box, and a box it shows itself takes the front entry first.
    if (Waehrend_Box)
        Waehrend_Box();
    auto melden = [&](const QString& problem) {
        if (Problem_Melden)
            Problem_Melden(problem);
    };
    if (Erwartet.empty()) {
        melden(QStringLiteral("unerwartete ") + Beschreibung(box));
        return std::nullopt;
    }
    // Copied, because pop_front destroys the element. A mismatch uses up its expectation as well,
    // so after one wrong box the next is compared with the following entry.
    TErwartung naechste = Erwartet.front();
    Erwartet.pop_front();
    if (naechste.Box.Art != box.Art || naechste.Box.Titel != box.Titel ||
        naechste.Box.Text != box.Text || naechste.Box.Vorgabe != box.Vorgabe ||
        naechste.Box.Nein_Vorgabe != box.Nein_Vorgabe) {
        melden(Beschreibung(box) + QStringLiteral(" gezeigt, erwartet war ") +
               Beschreibung(naechste.Box));
        return std::nullopt;
    }
    return naechste;
}

void TSkript_Boxen::Fehler(const QString& text) {
    Naechste({TBox_Art::Fehler, Box_Titel(TBox_Art::Fehler), text, {}});
}

void TSkript_Boxen::Hinweis(const QString& text) {
    Naechste({TBox_Art::Hinweis, Box_Titel(TBox_Art::Hinweis), text, {}});
}

bool TSkript_Boxen::Frage(const QString& text) {
    const auto e = Naechste({TBox_Art::Frage, Box_Titel(TBox_Art::Frage), text, {}});
    // False for an expected "no" and also when nothing matched; only Problem_Melden tells the two
    // apart.
    return e && e->Ja;
}

bool TSkript_Boxen::Frage_Nein_Vorgabe(const QString& text) {
    const auto e = Naechste({TBox_Art::Frage, Box_Titel(TBox_Art::Frage), text, {}, true});
    return e && e->Ja;
}

std::optional<QString> TSkript_Boxen::Eingabe(const QString& titel, const QString& aufforderung,
                                              const QString& vorgabe) {
    const auto e = Naechste({TBox_Art::Eingabe, titel, aufforderung, vorgabe});
    // Two optionals meet here: an empty `e` means no match, an empty Antwort means an expected
    // Cancel. The caller sees none for both.
    return e ? e->Antwort : std::nullopt;
}
