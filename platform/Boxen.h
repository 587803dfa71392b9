#pragma once
// Message boxes and the input box. The program calls the free functions; they show nothing
// while the program is ending. Texts use "\r" as their line break.

#include <QString>
#include <optional>

namespace Plattform {

enum class TBox_Art { Fehler, Hinweis, Frage, Eingabe };

class TBoxen {
public:
    virtual ~TBoxen() = default;
    virtual void Fehler(const QString& text) = 0;
    virtual void Hinweis(const QString& text) = 0;
    virtual bool Frage(const QString& text) = 0; // true only for Yes
    // The same with No as the default button, for a question whose Yes gives something up.
    virtual bool Frage_Nein_Vorgabe(const QString& text) { return Frage(text); }
    // The text entered, or none when the box was cancelled.
    virtual std::optional<QString> Eingabe(const QString& titel, const QString& aufforderung,
                                           const QString& vorgabe) = 0;
};

// The boxes in use; none installed means no box is shown and every question is No.
void Boxen_Setzen(TBoxen* boxen);

void Fehler_Box_Zeigen(const QString& text);          // caption "Fehler", button "OK"
void Hinweis_Box_Zeigen(const QString& text);         // caption "Information", button "OK"
bool Frage_Stellen(const QString& text);              // caption "Bestätigen", "&Ja" and "&Nein"
bool Frage_Stellen_Nein_Vorgabe(const QString& text); // the same, "&Nein" the default
std::optional<QString> Eingabe_Erfragen(const QString& titel, const QString& aufforderung,
                                        const QString& vorgabe);

QString Box_Titel(TBox_Art art);

} // namespace Plattform
