#include "Memo.h"

#include "Zeichensatz.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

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
    const QString roh = document()->toRawText();
    std::string text;
    text.reserve(static_cast<size_t>(roh.size()) + static_cast<size_t>(document()->blockCount()));
    for (const QChar z : roh) {
        if (z == QChar::ParagraphSeparator || z == QChar::LineSeparator || z == QLatin1Char('\n')) {
            text += "\r\n";
        } else {
            const int byte = Zeichen_Nach_1252(z.unicode());
            text.push_back(byte >= 0 ? static_cast<char>(byte) : '?');
        }
    }
    return text;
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

long TMemo::Erste_Zu_Lange_Zeile(int hoechstens) {
    QTextDocument* dokument = document();
    bool zu_lang = false;
    for (QTextBlock b = dokument->begin(); b.isValid() && !zu_lang; b = b.next())
        zu_lang = b.length() - 1 > hoechstens;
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
