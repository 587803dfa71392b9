#include "Memo.h"

#include "Zeichensatz.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Plattform {
namespace {

constexpr QKeySequence::StandardKey Befehle[] = {QKeySequence::Cut, QKeySequence::Copy,
                                                 QKeySequence::Paste, QKeySequence::SelectAll};

bool Ist_Befehl(QKeyEvent* taste, QKeySequence::StandardKey& befehl) {
    for (const auto b : Befehle) {
        if (taste->matches(b)) {
            befehl = b;
            return true;
        }
    }
    return false;
}

bool Ist_Enter(const QKeyEvent* taste) {
    return (taste->key() == Qt::Key_Return || taste->key() == Qt::Key_Enter) &&
           (taste->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
}

// White space at a line's end, controls, format characters such as the soft hyphen, and marks:
// characters that a line may hold without room for them.
bool Nimmt_Keinen_Platz(QChar z) {
    switch (z.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return z.isSpace();
    }
}

} // namespace

QString Fuer_Memo(const QString& text) {
    QString ergebnis;
    ergebnis.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar z = text[i];
        if (z == QChar::LineSeparator || z == QChar::ParagraphSeparator)
            ergebnis += QLatin1Char('\n');
        else if (Zeichen_Nach_1252(z.unicode()) >= 0)
            ergebnis += z;
        else {
            if (z.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            ergebnis += QLatin1Char('?');
        }
    }
    return ergebnis;
}

TMemo::TMemo(QWidget* eltern) : QPlainTextEdit(eltern) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

std::string TMemo::Text_1252() const {
    // The raw text keeps non-breaking spaces, which toPlainText() would turn into spaces.
    std::string text;
    Nach_1252(document()->toRawText(), text);
    return text;
}

void TMemo::Nach_1252(const QString& roh, std::string& text) const {
    // Room for every paragraph break doubled; a line break inside a paragraph, which the memo
    // never makes itself, grows the text when the room runs out.
    text.assign(static_cast<size_t>(roh.size() + document()->blockCount()), '\0');
    const char16_t* const quelle = reinterpret_cast<const char16_t*>(roh.utf16());
    const size_t laenge = static_cast<size_t>(roh.size());
    size_t n = 0;
    size_t i = 0;
    while (i < laenge) {
        // Four characters at a time while they are ASCII other than LF: each is its own byte.
        if (i + 4 <= laenge) {
            uint64_t vier;
            std::memcpy(&vier, quelle + i, sizeof vier);
            const uint64_t lf = vier ^ 0x000A000A000A000AULL;
            const bool ascii = (vier & 0xFF80FF80FF80FF80ULL) == 0;
            const bool ohne_lf = ((lf - 0x0001000100010001ULL) & ~lf & 0x8000800080008000ULL) == 0;
            if (ascii && ohne_lf) {
                const auto bytes =
                    static_cast<uint32_t>((vier & 0xFF) | ((vier >> 8) & 0xFF00) |
                                          ((vier >> 16) & 0xFF0000) | ((vier >> 24) & 0xFF000000));
                std::memcpy(text.data() + n, &bytes, sizeof bytes);
                n += 4;
                i += 4;
                continue;
            }
        }
        const char16_t z = quelle[i++];
        if (z < 0x80 && z != u'\n') {
            text[n++] = static_cast<char>(z);
        } else if (z == QChar::ParagraphSeparator || z == QChar::LineSeparator || z == u'\n') {
            if (n + 2 > text.size())
                text.resize(text.size() * 2 + 2);
            text[n++] = '\r';
            text[n++] = '\n';
        } else {
            const int byte = Zeichen_Nach_1252(z);
            text[n++] = byte >= 0 ? static_cast<char>(byte) : '?';
        }
    }
    text.resize(n);
}

const std::string* TMemo::Text_1252_Wenn_Zeilen_Passen(int hoechstens, long& zeile) {
    const QString roh = document()->toRawText();
    zeile = Zu_Lange_Zeile_Suchen(roh, hoechstens);
    if (zeile != 0)
        return nullptr;
    Nach_1252(roh, Text_Puffer);
    return &Text_Puffer;
}

void TMemo::Text_1252_Setzen(std::string_view text) {
    QString memo(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* ziel = memo.data();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            *ziel++ = QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            *ziel++ = QChar(Zeichen_Nach_Unicode(c));
        }
    }
    memo.resize(ziel - memo.constData());
    setPlainText(memo);
}

bool TMemo::Kann_Zu_Lange_Zeile_Haben(QStringView text, int hoechstens) const {
    // A displayed line of more than hoechstens characters begins with hoechstens + 1 characters
    // whose printing part fits into the line; white space at the end of a line takes no room.
    // So a paragraph in which every such run, white space counted as nothing, is wider than the
    // memo by a margin for kerning cannot hold one, and needs no layout to show it. Widths are
    // counted in 1/64 pixel, rounded down.
    const qsizetype lauf = hoechstens + 1;
    if (text.size() < lauf)
        return false;
    const QFontMetricsF masse(document()->defaultFont());
    // No displayed line is wider than the memo: its layout follows the viewport's width.
    const qint64 platz = static_cast<qint64>(std::max(viewport()->width(), width())) * 64;
    // summe * 3 <= platz * 4, with integers only
    const qint64 grenze = platz * 4 / 3;
    if (Breiten.empty())
        Breiten.assign(65536, -1);
    Lauf_Breiten.assign(static_cast<size_t>(lauf), 0);
    qint64 summe = 0;
    qsizetype im_lauf = 0; // where the width of the character leaving the run lies
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        qint32 b = Breiten[c];
        if (b < 0) {
            b = Nimmt_Keinen_Platz(QChar(c))
                    ? 0
                    : static_cast<qint32>(std::floor(masse.horizontalAdvance(QChar(c)) * 64));
            Breiten[c] = b;
        }
        summe += b - Lauf_Breiten[static_cast<size_t>(im_lauf)];
        Lauf_Breiten[static_cast<size_t>(im_lauf)] = b;
        if (++im_lauf == lauf)
            im_lauf = 0;
        if (i + 1 >= lauf && summe <= grenze)
            return true;
    }
    return false;
}

long TMemo::Erste_Zu_Lange_Zeile(int hoechstens) {
    // The raw text only where a paragraph is long enough to need it.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        if (b.length() - 1 > hoechstens)
            return Zu_Lange_Zeile_Suchen(document()->toRawText(), hoechstens);
    return 0;
}

long TMemo::Zu_Lange_Zeile_Suchen(const QString& roh, int hoechstens) {
    QTextDocument* dokument = document();
    if (Breiten_Fuer != std::pair(dokument->defaultFont().key(), hoechstens)) {
        Breiten.clear();
        Breiten_Fuer = {dokument->defaultFont().key(), hoechstens};
    }
    // A paragraph's text is the raw text from its position on: each paragraph break there is
    // one character, as in the document.
    auto absatz_text = [&](const QTextBlock& b) {
        return QStringView(roh).mid(b.position(), b.length() - 1);
    };
    bool zu_lang = false;
    for (QTextBlock b = dokument->begin(); b.isValid() && !zu_lang; b = b.next())
        zu_lang =
            b.length() - 1 > hoechstens && Kann_Zu_Lange_Zeile_Haben(absatz_text(b), hoechstens);
    if (!zu_lang)
        return 0;
    // Only paragraphs laid out at the memo's width know their displayed lines; those before
    // the first too-long one are laid out only to count them.
    auto* anordnung = qobject_cast<QPlainTextDocumentLayout*>(dokument->documentLayout());
    long zeile = 0;
    for (QTextBlock b = dokument->begin(); b.isValid(); b = b.next()) {
        if (anordnung)
            anordnung->ensureBlockLayout(b);
        const QTextLayout* layout = b.layout();
        const int zeilen = layout ? layout->lineCount() : 0;
        if (b.length() - 1 > hoechstens) {
            for (int i = 0; i < zeilen; ++i)
                if (layout->lineAt(i).textLength() > hoechstens)
                    return zeile + i + 1;
        }
        zeile += std::max(zeilen, 1);
    }
    return 0;
}

bool TMemo::event(QEvent* ereignis) {
    // The four edit shortcuts belong to the window's edit menu, not to the memo's own handling.
    if (ereignis->type() == QEvent::ShortcutOverride) {
        QKeySequence::StandardKey befehl;
        if (Ist_Befehl(static_cast<QKeyEvent*>(ereignis), befehl)) {
            ereignis->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(ereignis);
}

void TMemo::keyPressEvent(QKeyEvent* ereignis) {
    QKeySequence::StandardKey befehl;
    if (Ist_Befehl(ereignis, befehl)) {
        emit Kurzbefehl(befehl);
        ereignis->accept();
        return;
    }
    if (Ist_Enter(ereignis)) {
        emit Zeichen_Getippt(QLatin1Char('\r'));
        QKeyEvent zeilenumbruch(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                QStringLiteral("\r"));
        QPlainTextEdit::keyPressEvent(&zeilenumbruch);
        ereignis->accept();
        return;
    }
    const QString text = ereignis->text();
    const bool druckbar = !text.isEmpty() && (text[0].isPrint() || text[0].isSurrogate());
    if (druckbar)
        emit Zeichen_Getippt(text[0]);
    if (druckbar && !Text_In_1252(text)) {
        insertPlainText(Fuer_Memo(text));
        ereignis->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(ereignis);
}

void TMemo::inputMethodEvent(QInputMethodEvent* ereignis) {
    if (Text_In_1252(ereignis->commitString())) {
        QPlainTextEdit::inputMethodEvent(ereignis);
        return;
    }
    QInputMethodEvent ersatz(ereignis->preeditString(), ereignis->attributes());
    ersatz.setCommitString(Fuer_Memo(ereignis->commitString()), ereignis->replacementStart(),
                           ereignis->replacementLength());
    QPlainTextEdit::inputMethodEvent(&ersatz);
}

void TMemo::insertFromMimeData(const QMimeData* quelle) {
    if (quelle && quelle->hasText())
        insertPlainText(Fuer_Memo(quelle->text()));
}

} // namespace Plattform
