#pragma once
// The multi-line memo: word wrap, a vertical scroll bar, Tab not taken, every character it
// holds one that code page 1252 can hold (anything else becomes "?" as it comes in), Enter
// and Shift+Enter both an ordinary line break.

#include "Abbild_1252.h"
#include "Textsuche.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Plattform {

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* eltern);
    ~TMemo() override;

    // The text in code page 1252, and back. A CR LF, a lone CR and a lone LF each load as a line
    // break, and a paragraph keeps the break bytes it came with; a break made here is CR LF. The
    // memo keeps the text in 1252 beside its own as it changes, so that handing it out converts
    // only the paragraphs changed since.
    std::string Text_1252() const;
    void Text_1252_Setzen(std::string_view text);
    // The same, taking over the caller's bytes: they go as soon as they are the characters for
    // the document, so that while the document copies those, the text is nowhere in 1252; the
    // memo takes its bytes back from the characters afterwards.
    void Text_1252_Setzen(std::string&& text);

    // The number (from 1) of the first displayed line longer than `hoechstens` characters,
    // or 0 when there is none. Only paragraphs that might hold such a line are laid out; a
    // paragraph is looked at again only when it changed, or the font or the width did.
    long Erste_Zu_Lange_Zeile(int hoechstens);
    // The text in 1252 as pieces whose concatenation is the whole text, when no displayed line
    // is longer than `hoechstens`; otherwise null, and `zeile` the number (from 1) of the first
    // too-long line. Valid until the memo changes.
    const std::vector<std::string_view>* Teile_1252_Wenn_Zeilen_Passen(int hoechstens, long& zeile);
    // The `hoechstens` the line check will be asked for: a text loaded afterwards has its
    // paragraphs looked at while it loads, so that the first check costs no more than a later.
    void Zeilen_Grenze_Setzen(int hoechstens);
    // Selects the displayed line numbered `zeile` (from 1, as the line check counts), scrolls it
    // into view and takes the focus, once the event at hand is done; nothing changes for a
    // number no line has. While that selection lasts, the whole width of the line is shown
    // selected: Qt draws no selection on the spaces at a line's end, and a line of spaces alone
    // would look empty.
    void Zeile_Markieren(long zeile);

    // The document position of the first match (rueckwaerts: the last) that lies wholly between
    // the positions von and bis; none where there is none. It searches the memo's own text in
    // 1252, copying and converting nothing. A pattern holding a line break matches nowhere.
    std::optional<int> Text_Suchen(const TSuchmuster& muster, int von, int bis, bool rueckwaerts);

signals:
    // A typed character, before the memo takes it; '\r' for Enter.
    void Zeichen_Getippt(QChar zeichen);
    // Ctrl+X, Ctrl+C, Ctrl+V or Ctrl+A: the window's edit menu decides what they do.
    void Kurzbefehl(QKeySequence::StandardKey befehl);

protected:
    bool event(QEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;
    void inputMethodEvent(QInputMethodEvent* ereignis) override;
    void insertFromMimeData(const QMimeData* quelle) override;

private:
    using TUrteil = TAbbild_1252::TUrteil;
    // What the judgements hold for: font, the width the check uses, and the limit.
    struct TSchluessel {
        QString Schrift;
        qint64 Platz = -1;
        int Hoechstens = -1;
        bool operator==(const TSchluessel&) const = default;
    };

    void Inhalt_Geaendert(int stelle, int entfernt, int hinzu);
    bool Dokument_Verfolgen();
    bool Abbild_Stimmt() const;
    void Abbild_Sicherstellen();
    // From the document; with a reason, a warning (category "qnb.memo") says why.
    void Abbild_Neu(const char* warum = nullptr);
    // The document set to `zeichen`, made by TAbbild_1252::Zeichen_Fuer, and the image taken
    // from them.
    void Laden(QString zeichen);
    void Geladenes_Urteilen();

    TSchluessel Schluessel_Fuer(int hoechstens) const;
    void Schluessel_Setzen(const TSchluessel& schluessel);
    TUrteil Urteilen(size_t absatz, int hoechstens, std::optional<QFontMetricsF>& masse);
    qint32 Breite(char16_t zeichen, const QFontMetricsF& masse) const;
    // `breite(i)`: the width of the paragraph's i-th character.
    template <typename TBreite>
    bool Kann_Zu_Lange_Zeile_Haben(qsizetype laenge, int hoechstens, TBreite&& breite) const;

    // A document position as a piece of the text in 1252 and a byte in it, and back.
    std::pair<size_t, const char*> Stelle_Im_Abbild(int position);
    int Stelle_Im_Dokument(size_t teil, const char* byte) const;

    // The text in 1252, following the document's changes.
    TAbbild_1252 Abbild;
    // The document whose changes the image follows; none while the memo sets its own text.
    QPointer<QTextDocument> Verfolgt;
    QMetaObject::Connection Verbindung;
    bool Beim_Setzen = false;

    // Zeile_Markieren's selection, shown.
    void Auswahl_Zeigen(const QTextCursor& auswahl);
    void Markierung_Pruefen();
    // The line Zeile_Markieren selected, while its selection lasts.
    QTextCursor Markierung;
    QMetaObject::Connection Markierung_Verbindungen[2];

    TSchluessel Urteile_Fuer;
    int Grenze_Voraus = -1;
    // Each character's advance in 1/64 pixel (-1 not yet measured), for the font named.
    mutable std::vector<qint32> Breiten;
    mutable QString Breiten_Fuer;
};

// Characters that 1252 cannot hold become "?"; line and paragraph separators become '\n'.
QString Fuer_Memo(const QString& text);

} // namespace Plattform
