#pragma once
// Boxes for tests: each box shown must be the next one expected, kind, caption, text and, for
// the input box, its default text, and is answered from it.

#include "Boxen.h"

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class TSkript_Boxen : public Plattform::TBoxen {
public:
    struct TBox {
        Plattform::TBox_Art Art;
        QString Titel;
        QString Text;
        QString Vorgabe;           // the input box's default text; empty for the others
        bool Nein_Vorgabe = false; // a question with "Nein" as its default button
    };

    // Reports a box nobody expected, or one other than expected.
    std::function<void(const QString&)> Problem_Melden;
    // Runs while a box is shown, as the events a real box's own loop would deliver.
    std::function<void()> Waehrend_Box;

    void Fehler_Erwarten(const QString& text);
    void Hinweis_Erwarten(const QString& text);
    void Frage_Erwarten(const QString& text, bool ja);
    // The same for a question whose default button is "Nein".
    void Frage_Nein_Erwarten(const QString& text, bool ja);
    // The input box opens with `vorgabe` in its field; `antwort` is what the user leaves there
    // and confirms, none for Cancel.
    void Eingabe_Erwarten(const QString& titel, const QString& aufforderung, const QString& vorgabe,
                          std::optional<QString> antwort);

    const std::vector<TBox>& Gezeigt() const { return Gezeigte; }
    // The expected boxes that were never shown.
    std::size_t Offen() const { return Erwartet.size(); }
    void Leeren();

    void Fehler(const QString& text) override;
    void Hinweis(const QString& text) override;
    bool Frage(const QString& text) override;
    bool Frage_Nein_Vorgabe(const QString& text) override;
    std::optional<QString> Eingabe(const QString& titel, const QString& aufforderung,
                                   const QString& vorgabe) override;

private:
    struct TErwartung {
        TBox Box;
        bool Ja = false;
        std::optional<QString> Antwort;
    };
    std::optional<TErwartung> Naechste(const TBox& box);

    std::deque<TErwartung> Erwartet;
    std::vector<TBox> Gezeigte;
};
