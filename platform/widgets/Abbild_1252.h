#pragma once
// A document's text in code page 1252, kept beside the document as it changes: a change
// converts only the paragraphs it reached, and the text is handed out as pieces that lie in
// memory as they are, without a copy. Beside each paragraph lies the line check's verdict on
// it, which a change of the paragraph forgets.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace Plattform {

// The raw text of a document in 1252, one byte for each UTF-16 unit ("?" for those 1252 cannot
// hold), a line or paragraph separator CR LF.
std::string Roh_Nach_1252(QStringView roh);

class TAbbild_1252 {
public:
    // What a paragraph's layout might show: a line longer than the check's limit or not.
    enum class TUrteil : uint8_t { Unbekannt, Passt, Vielleicht };
    // One paragraph in 1252 with the break after it, none for the last; no memory of its own.
    struct TAbsatz {
        const char* Bytes;
        uint32_t Laenge;
        TUrteil Urteil;
        // The bytes of the break at the end: 2 for CR LF, 1 for a lone CR or LF.
        uint8_t Umbruch;
        std::string_view Inhalt() const { return {Bytes, Laenge - Umbruch}; }
        std::string_view Umbruch_Bytes() const { return {Bytes + Laenge - Umbruch, Umbruch}; }
    };

    // The characters to set a document to for a load of `bytes`: one for each byte, and one for
    // each line break, a CR LF a paragraph separator, a lone CR or LF itself. Qt takes each for
    // a line break, and Uebernehmen takes the bytes back from them as they were.
    static QString Zeichen_Fuer(std::string_view bytes);

    // Every paragraph of the document afresh; a break is CR LF, as a break made in the memo.
    void Aufbauen(const QTextDocument& dokument);
    // `zeichen` are the characters of Zeichen_Fuer that the document was just set to: their
    // bytes become the image, each paragraph with the break bytes it came with, in the memory
    // that held the characters. False, and the image empty, where the document's paragraphs
    // are not their lines.
    bool Uebernehmen(QString&& zeichen, const QTextDocument& dokument);
    // Follows a change as the document's contentsChange reports it. False, and the image
    // empty, where the change does not fit the paragraphs the image holds.
    bool Nachfuehren(const QTextDocument& dokument, int stelle, int hinzu);
    void Leeren();

    size_t Anzahl() const { return Absaetze.Anzahl(); }
    const TAbsatz& Absatz(size_t absatz) const { return Absaetze[absatz]; }
    std::string Text() const;
    // Pieces whose concatenation is the text, each of paragraphs that lie one after the other
    // in memory; valid until the image changes.
    const std::vector<std::string_view>& Teile();
    // The piece that holds paragraph `absatz`, and the byte `versatz` of it, at most the end of
    // its content; the last paragraph, empty, is the end of the last piece.
    std::pair<size_t, const char*> Stelle(size_t absatz, size_t versatz);
    // The paragraph of piece `teil` that holds `byte`, and the byte's place in it.
    std::pair<size_t, size_t> Im_Absatz(size_t teil, const char* byte) const;

    // Judges, by `urteilen(absatz)`, every paragraph whose verdict is unknown.
    template <typename TUrteilen> void Ungeprueftes_Urteilen(TUrteilen&& urteilen) {
        for (size_t i = Ungeprueft_Ab; i < Ungeprueft_Bis && i < Absaetze.Anzahl(); ++i)
            if (Absaetze[i].Urteil == TUrteil::Unbekannt)
                Urteil_Setzen(i, urteilen(i));
        Ungeprueft_Ab = Ungeprueft_Bis = 0;
    }
    // Every verdict unknown again; with nur_vielleicht, only those of Vielleicht.
    void Urteile_Vergessen(bool nur_vielleicht);
    bool Vielleicht_Irgendwo() const { return Vielleicht > 0; }

private:
    // The entries, with a gap where the last change was: a change near the one before moves
    // only the entries between the two, not all behind it.
    class TAbsatzliste {
    public:
        size_t Anzahl() const { return Eintraege.size() - Luecke; }
        TAbsatz& operator[](size_t i) { return Eintraege[i < Ab ? i : i + Luecke]; }
        const TAbsatz& operator[](size_t i) const { return Eintraege[i < Ab ? i : i + Luecke]; }
        void Leeren();
        void Anhaengen(const TAbsatz& absatz);
        // Room behind the entries for changes to come.
        void Luft_Lassen();
        // `alt` entries from von on give way to `anzahl`; of those, the first hold what the
        // old ones held, as far as there were.
        void Ersetzen(size_t von, size_t alt, size_t anzahl);

    private:
        void Luecke_Verlegen(size_t ab);

        std::vector<TAbsatz> Eintraege;
        // The gap: before the entry numbered Ab, Luecke entries long.
        size_t Ab = 0;
        size_t Luecke = 0;
    };

    // The paragraphs a change reached: von..bis of the document in place of `alt` entries.
    struct TAenderung {
        size_t Von;
        size_t Bis;
        size_t Alt;
        int Stelle;
        int Hinzu;
    };

    void Absaetze_Schneiden(const char* anfang, const char* ende);
    void Erneuern(const QTextDocument& dokument, const TAenderung& aenderung);
    const TAbsatz* Unveraendert(const QTextBlock& block, size_t absatz, const TAenderung& aenderung,
                                const TAbsatz& erster, const TAbsatz& letzter,
                                bool erster_vergeben) const;
    void Alte_Entfernen(size_t von, size_t alt, size_t anzahl);
    TAbsatz Ablegen(QStringView text, std::string_view umbruch, const TAbsatz* vorher = nullptr);
    TAbsatz Unveraendert_Ablegen(const TAbsatz& alt, std::string_view umbruch,
                                 const TAbsatz* vorher);
    bool Am_Seitenende(const TAbsatz& absatz) const;
    char* Platz(size_t laenge);
    void Verdichten();
    void Urteil_Setzen(size_t absatz, TUrteil urteil);
    void Ungeprueft_Erweitern(size_t von, size_t alt, size_t anzahl);
    void Teile_Anpassen(size_t von, size_t alt, size_t anzahl, const char* anfang, const char* ende,
                        size_t alt_letzter);

    // An entry for every paragraph, in order; their bytes lie in the pages, one after the other
    // where nothing has changed since they were made.
    TAbsatzliste Absaetze;
    // The loaded text, its bytes where its characters were.
    QString Geladen;
    std::vector<std::unique_ptr<char[]>> Seiten;
    size_t Seite_Groesse = 0;
    size_t Seite_Belegt = 0;
    // The bytes of every page, the loaded text's among them, and those of the paragraphs.
    size_t Seiten_Bytes = 0;
    size_t Lebend = 0;

    std::vector<std::string_view> Teile_Liste;
    // The number of each piece's first paragraph.
    std::vector<size_t> Teile_Ab;
    bool Teile_Gueltig = false;

    // No paragraph outside these is of unknown verdict.
    size_t Ungeprueft_Ab = 0;
    size_t Ungeprueft_Bis = 0;
    size_t Vielleicht = 0;
};

} // namespace Plattform
