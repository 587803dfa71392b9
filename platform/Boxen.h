#pragma once
// Message boxes and the input box. The program calls the free functions; they show nothing
// while the program is ending. Texts use "\r" as their line break.

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace Plattform {

enum class TBox_Art { Fehler, Hinweis, Frage, Eingabe };

class TBoxen {
public:
    virtual ~TBoxen() = default;
    virtual void Fehler(const QString& text) = 0;
    virtual void Hinweis(const QString& text) = 0;
    virtual bool Frage(const QString& text) = 0; // true only for Yes
    // The text entered, or none when the box was cancelled.
    virtual std::optional<QString> Eingabe(const QString& titel, const QString& aufforderung,
                                           const QString& vorgabe) = 0;
};

// The boxes in use; none installed means no box is shown and every question is No.
void Boxen_Setzen(TBoxen* boxen);

void Fehler_Box_Zeigen(const QString& text);  // caption "Fehler", button "OK"
void Hinweis_Box_Zeigen(const QString& text); // caption "Information", button "OK"
bool Frage_Stellen(const QString& text);      // caption "Bestätigen", "&Ja" and "&Nein"
std::optional<QString> Eingabe_Erfragen(const QString& titel, const QString& aufforderung,
                                        const QString& vorgabe);

QString Box_Titel(TBox_Art art);

// Boxes for tests: each box shown must be the next one expected, and is answered from it.
class TSkript_Boxen : public TBoxen {
public:
    struct TBox {
        TBox_Art Art;
        QString Titel;
        QString Text;
    };

    // Reports a box nobody expected, or one other than expected.
    std::function<void(const QString&)> Problem_Melden;
    // Runs while a box is shown, as the events a real box's own loop would deliver.
    std::function<void()> Waehrend_Box;

    void Fehler_Erwarten(const QString& text);
    void Hinweis_Erwarten(const QString& text);
    void Frage_Erwarten(const QString& text, bool ja);
    void Eingabe_Erwarten(const QString& titel, const QString& aufforderung,
                          std::optional<QString> antwort);

    const std::vector<TBox>& Gezeigt() const { return Gezeigte; }
    // The expected boxes that were never shown.
    std::size_t Offen() const { return Erwartet.size(); }
    void Leeren();

    void Fehler(const QString& text) override;
    void Hinweis(const QString& text) override;
    bool Frage(const QString& text) override;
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

} // namespace Plattform
