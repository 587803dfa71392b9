#pragma once
// The multi-line memo: word wrap, a vertical scroll bar, Tab not taken, every character it
// holds one that code page 1252 can hold (anything else becomes "?" as it comes in), Enter
// and Shift+Enter both an ordinary line break.

#include <QPlainTextEdit>
#include <QTextBlock>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Plattform {

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* eltern);

    // The text with CR LF line breaks in code page 1252, and back; a lone CR or LF loads as a
    // line break too. Each converts in one pass.
    std::string Text_1252() const;
    void Text_1252_Setzen(std::string_view text);

    // The number (from 1) of the first displayed line longer than `hoechstens` characters,
    // or 0 when there is none. Only paragraphs that might hold such a line are laid out.
    long Erste_Zu_Lange_Zeile(int hoechstens);
    // Both at once, from one copy of the memo's text: the text in 1252 when no displayed line
    // is longer than `hoechstens`; otherwise null, and `zeile` the first too-long line. The
    // text stays valid until the next call, whose memory it lends.
    const std::string* Text_1252_Wenn_Zeilen_Passen(int hoechstens, long& zeile);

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
    void Nach_1252(const QString& roh, std::string& text) const;
    long Zu_Lange_Zeile_Suchen(const QString& roh, int hoechstens);
    bool Kann_Zu_Lange_Zeile_Haben(QStringView text, int hoechstens) const;
    // Each character's advance in 1/64 pixel (-1 not yet measured), for the font named.
    mutable std::vector<qint32> Breiten;
    // The last text handed out in 1252; its memory serves the next one.
    std::string Text_Puffer;
    // The widths of the run of characters the check is looking at.
    mutable std::vector<qint32> Lauf_Breiten;
    std::pair<QString, int> Breiten_Fuer;
};

// Characters that 1252 cannot hold become "?"; line and paragraph separators become '\n'.
QString Fuer_Memo(const QString& text);

} // namespace Plattform
