#include "Memo.h"

#include "Zeichensatz.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(Memo_Meldungen, "qnb.memo")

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

// Shift+F10, the other key for the context menu, which X11 desktops leave to each program.
bool Ist_Menue_Taste(const QKeyEvent* taste) {
    return taste->key() == Qt::Key_F10 &&
           (taste->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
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

// Each paragraph, laid out at the memo's width, with its layout, its number of displayed lines
// and the number (from 1) of its first one; a paragraph not laid out, or empty, counts as one
// line. Stops where `tun` returns true.
template <typename TTun> void Zeilen_Durchgehen(QTextDocument* dokument, TTun&& tun) {
    auto* anordnung = qobject_cast<QPlainTextDocumentLayout*>(dokument->documentLayout());
    long erste = 1;
    for (QTextBlock b = dokument->begin(); b.isValid(); b = b.next()) {
        if (anordnung)
            anordnung->ensureBlockLayout(b);
        const QTextLayout* layout = b.layout();
        const int zeilen = layout ? layout->lineCount() : 0;
        if (tun(b, layout, zeilen, erste))
            return;
        erste += std::max(zeilen, 1);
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
    Abbild_Sicherstellen();
}

TMemo::~TMemo() {
    // The document outlives the memo's members: the widget deletes its children only later.
    disconnect(Verbindung);
}

// --- The text in 1252 ---------------------------------------------------------------------

std::string TMemo::Text_1252() const {
    // The raw text keeps non-breaking spaces, which toPlainText() would turn into spaces.
    return Abbild_Stimmt() ? Abbild.Text() : Roh_Nach_1252(document()->toRawText());
}

bool TMemo::Abbild_Stimmt() const {
    return Verfolgt.data() == document() &&
           Abbild.Anzahl() == static_cast<size_t>(document()->blockCount());
}

bool TMemo::Dokument_Verfolgen() {
    if (Verfolgt.data() == document())
        return false;
    disconnect(Verbindung);
    Verfolgt = document();
    Verbindung =
        connect(Verfolgt.data(), &QTextDocument::contentsChange, this, &TMemo::Inhalt_Geaendert);
    return true;
}

void TMemo::Abbild_Sicherstellen() {
    if (Dokument_Verfolgen())
        Abbild_Neu();
    else if (!Abbild_Stimmt())
        Abbild_Neu("es hat weniger oder mehr Absätze als das Dokument");
}

void TMemo::Abbild_Neu(const char* warum) {
    // Never meant to happen: it says that a change went by unseen or that Qt reported one
    // otherwise than the update expects.
    if (warum)
        qCWarning(Memo_Meldungen, "QNB: Abbild des Memotexts neu aufgebaut, %s", warum);
    Abbild.Aufbauen(*document());
}

void TMemo::Inhalt_Geaendert(int stelle, int /*entfernt*/, int hinzu) {
    QTextDocument* dokument = document();
    if (Beim_Setzen || dokument != Verfolgt.data())
        return;
    if (!Abbild.Nachfuehren(*dokument, stelle, hinzu))
        Abbild_Neu("die gemeldete Änderung passt nicht zu seinen Absätzen");
}

void TMemo::Text_1252_Setzen(std::string_view text) {
    Laden(TAbbild_1252::Zeichen_Fuer(text));
}

void TMemo::Text_1252_Setzen(std::string&& text) {
    QString zeichen = TAbbild_1252::Zeichen_Fuer(text);
    std::string().swap(text);
    Laden(std::move(zeichen));
}

void TMemo::Laden(QString zeichen) {
    // The old image goes first, so that a load holds no more than the characters for the
    // memo and the document's own.
    Abbild.Leeren();
    Dokument_Verfolgen();
    {
        Beim_Setzen = true;
        struct TEnde {
            bool& Wert;
            ~TEnde() { Wert = false; }
        } ende{Beim_Setzen};
        setPlainText(zeichen);
    }
    if (!Abbild.Uebernehmen(std::move(zeichen), *document())) {
        Abbild_Neu("der geladene Text ergab andere Absätze als seine Zeilenumbrüche");
        return;
    }
    Geladenes_Urteilen();
}

void TMemo::Geladenes_Urteilen() {
    const int hoechstens = Grenze_Voraus >= 0 ? Grenze_Voraus : Urteile_Fuer.Hoechstens;
    if (hoechstens < 0)
        return;
    // The document holds exactly the characters of the bytes, each paragraph's bytes up to
    // its break: a width for each of the 256 bytes judges them all without their text.
    Schluessel_Setzen(Schluessel_Fuer(hoechstens));
    const QFontMetricsF masse(document()->defaultFont());
    qint32 breiten[256];
    for (int c = 0; c < 256; ++c)
        breiten[c] = Breite(Zeichen_Nach_Unicode(static_cast<unsigned char>(c)), masse);
    Abbild.Ungeprueftes_Urteilen([&](size_t absatz) {
        const std::string_view inhalt = Abbild.Absatz(absatz).Inhalt();
        const auto* bytes = reinterpret_cast<const unsigned char*>(inhalt.data());
        const auto laenge = static_cast<qsizetype>(inhalt.size());
        return laenge > hoechstens &&
                       Kann_Zu_Lange_Zeile_Haben(laenge, hoechstens,
                                                 [&](qsizetype k) { return breiten[bytes[k]]; })
                   ? TUrteil::Vielleicht
                   : TUrteil::Passt;
    });
}

const std::vector<std::string_view>* TMemo::Teile_1252_Wenn_Zeilen_Passen(int hoechstens,
                                                                          long& zeile) {
    zeile = Erste_Zu_Lange_Zeile(hoechstens);
    if (zeile != 0)
        return nullptr;
    return &Abbild.Teile();
}

// --- The line check -----------------------------------------------------------------------

void TMemo::Zeilen_Grenze_Setzen(int hoechstens) {
    Grenze_Voraus = hoechstens;
}

TMemo::TSchluessel TMemo::Schluessel_Fuer(int hoechstens) const {
    // No displayed line is wider than the memo: its layout follows the viewport's width.
    return {document()->defaultFont().key(),
            static_cast<qint64>(std::max(viewport()->width(), width())) * 64, hoechstens};
}

void TMemo::Schluessel_Setzen(const TSchluessel& schluessel) {
    if (schluessel == Urteile_Fuer)
        return;
    // A paragraph that cannot hold a too-long line cannot in a narrower memo either: a load
    // into the hidden window, whose viewport is not laid out yet, judges at more than its width.
    const bool schmaler = schluessel.Schrift == Urteile_Fuer.Schrift &&
                          schluessel.Hoechstens == Urteile_Fuer.Hoechstens &&
                          schluessel.Platz < Urteile_Fuer.Platz;
    Abbild.Urteile_Vergessen(schmaler);
    if (schluessel.Schrift != Breiten_Fuer) {
        Breiten.clear();
        Breiten_Fuer = schluessel.Schrift;
    }
    Urteile_Fuer = schluessel;
}

qint32 TMemo::Breite(char16_t zeichen, const QFontMetricsF& masse) const {
    if (Breiten.empty())
        Breiten.assign(65536, -1);
    qint32& b = Breiten[zeichen];
    if (b < 0)
        b = Nimmt_Keinen_Platz(QChar(zeichen))
                ? 0
                : static_cast<qint32>(std::floor(masse.horizontalAdvance(QChar(zeichen)) * 64));
    return b;
}

template <typename TBreite>
bool TMemo::Kann_Zu_Lange_Zeile_Haben(qsizetype laenge, int hoechstens, TBreite&& breite) const {
    // A displayed line of more than hoechstens characters begins with hoechstens + 1 characters
    // whose printing part fits into the line; white space at the end of a line takes no room.
    // So a paragraph in which every such run, white space counted as nothing, is wider than the
    // memo by a margin for kerning cannot hold one, and needs no layout to show it. Widths are
    // counted in 1/64 pixel, rounded down.
    const qsizetype lauf = hoechstens + 1;
    if (laenge < lauf)
        return false;
    // summe * 3 <= platz * 4, with integers only
    const qint64 grenze = Urteile_Fuer.Platz * 4 / 3;
    qint64 summe = 0;
    for (qsizetype i = 0; i < lauf; ++i)
        summe += breite(i);
    for (qsizetype i = lauf; summe > grenze; ++i) {
        if (i == laenge)
            return false;
        summe += breite(i) - breite(i - lauf);
    }
    return true;
}

TMemo::TUrteil TMemo::Urteilen(size_t absatz, int hoechstens, std::optional<QFontMetricsF>& masse) {
    // A paragraph's bytes are at least as many as its characters.
    if (Abbild.Absatz(absatz).Inhalt().size() <= static_cast<size_t>(hoechstens))
        return TUrteil::Passt;
    const QTextBlock b = document()->findBlockByNumber(static_cast<int>(absatz));
    if (b.length() - 1 <= hoechstens)
        return TUrteil::Passt;
    const QString text = b.text();
    const auto* zeichen = reinterpret_cast<const char16_t*>(text.utf16());
    if (!masse)
        masse.emplace(document()->defaultFont());
    // The table stays in place while the run measures into it.
    if (Breiten.empty())
        Breiten.assign(65536, -1);
    const qint32* breiten = Breiten.data();
    return Kann_Zu_Lange_Zeile_Haben(text.size(), hoechstens,
                                     [&](qsizetype i) {
                                         const qint32 b = breiten[zeichen[i]];
                                         return b >= 0 ? b : Breite(zeichen[i], *masse);
                                     })
               ? TUrteil::Vielleicht
               : TUrteil::Passt;
}

long TMemo::Erste_Zu_Lange_Zeile(int hoechstens) {
    Abbild_Sicherstellen();
    Schluessel_Setzen(Schluessel_Fuer(hoechstens));
    // Each paragraph judged once for the same font, width and limit; one that changed is
    // judged afresh.
    std::optional<QFontMetricsF> masse;
    Abbild.Ungeprueftes_Urteilen(
        [&](size_t absatz) { return Urteilen(absatz, hoechstens, masse); });
    if (!Abbild.Vielleicht_Irgendwo())
        return 0;
    // Only paragraphs laid out at the memo's width know their displayed lines; those before
    // the first too-long one are laid out only to count them.
    long gefunden = 0;
    Zeilen_Durchgehen(document(),
                      [&](const QTextBlock& b, const QTextLayout* layout, int zeilen, long erste) {
                          if (b.length() - 1 <= hoechstens)
                              return false;
                          for (int i = 0; i < zeilen; ++i) {
                              if (layout->lineAt(i).textLength() > hoechstens) {
                                  gefunden = erste + i;
                                  return true;
                              }
                          }
                          return false;
                      });
    return gefunden;
}

void TMemo::Zeile_Markieren(long zeile) {
    Zeilen_Durchgehen(
        document(), [&](const QTextBlock& b, const QTextLayout* layout, int zeilen, long erste) {
            if (zeile < erste)
                return true;
            if (zeile >= erste + std::max(zeilen, 1))
                return false;
            int anfang = 0;
            int laenge = 0;
            if (zeilen > 0) {
                const QTextLine linie = layout->lineAt(static_cast<int>(zeile - erste));
                anfang = linie.textStart();
                laenge = linie.textLength();
            }
            // The cursor at the line's start: its end is also where the next line begins, and the
            // cursor there would show, and scroll to, that one.
            QTextCursor auswahl(document());
            auswahl.setPosition(b.position() + anfang + laenge);
            auswahl.setPosition(b.position() + anfang, QTextCursor::KeepAnchor);
            // Selected once the key that asked for the check is done: an Enter that saves still
            // makes its line break, which over the selection would replace the line. The cursor
            // follows that edit to where the line then stands.
            QTimer::singleShot(0, this, [this, auswahl] { Auswahl_Zeigen(auswahl); });
            return true;
        });
}

void TMemo::Auswahl_Zeigen(const QTextCursor& auswahl) {
    setTextCursor(auswahl);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
    // The line's whole width: a cursor without selection names its line, and Qt then fills
    // the line to the memo's right edge, spaces or not.
    QTextEdit::ExtraSelection breit;
    breit.cursor = auswahl;
    breit.cursor.clearSelection();
    breit.format.setProperty(QTextFormat::FullWidthSelection, true);
    breit.format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
    breit.format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
    setExtraSelections({breit});
    Markierung = textCursor();
    for (QMetaObject::Connection& v : Markierung_Verbindungen)
        disconnect(v);
    Markierung_Verbindungen[0] =
        connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TMemo::Markierung_Pruefen);
    Markierung_Verbindungen[1] =
        connect(this, &QPlainTextEdit::selectionChanged, this, &TMemo::Markierung_Pruefen);
}

void TMemo::Markierung_Pruefen() {
    // QTextCursor's == looks at the position alone.
    const QTextCursor jetzt = textCursor();
    if (jetzt.position() == Markierung.position() && jetzt.anchor() == Markierung.anchor())
        return;
    // Connected only while the line is marked, so that no other key pays for it.
    for (QMetaObject::Connection& v : Markierung_Verbindungen)
        disconnect(v);
    Markierung = QTextCursor();
    setExtraSelections({});
}

// --- Search -------------------------------------------------------------------------------

std::optional<int> TMemo::Text_Suchen(const TSuchmuster& muster, int von, int bis,
                                      bool rueckwaerts) {
    if (muster.Bytes().find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    Abbild_Sicherstellen();
    const int zeichen = document()->characterCount() - 1;
    von = std::clamp(von, 0, zeichen);
    bis = std::clamp(bis, von, zeichen);
    if (muster.Laenge() == 0 || static_cast<size_t>(bis - von) < muster.Laenge())
        return std::nullopt;
    // The pieces are the text's bytes in runs that lie one after the other in memory, each
    // searched in one pass; kept until the text changes, so that F3 after F3 finds them ready.
    // A match, holding no line break, never reaches from one paragraph into the next.
    const std::vector<std::string_view>& teile = Abbild.Teile();
    const auto [erstes, ab] = Stelle_Im_Abbild(von);
    const auto [letztes, vor] = Stelle_Im_Abbild(bis);
    for (size_t i = 0; i <= letztes - erstes; ++i) {
        const size_t teil = rueckwaerts ? letztes - i : erstes + i;
        const char* anfang = teil == erstes ? ab : teile[teil].data();
        const char* ende = teil == letztes ? vor : teile[teil].data() + teile[teil].size();
        const std::string_view text(anfang, static_cast<size_t>(ende - anfang));
        const size_t p =
            rueckwaerts ? muster.Rueckwaerts_Suchen(text) : muster.Vorwaerts_Suchen(text);
        if (p != TSuchmuster::npos)
            return Stelle_Im_Dokument(teil, text.data() + p);
    }
    return std::nullopt;
}

std::pair<size_t, const char*> TMemo::Stelle_Im_Abbild(int position) {
    // Each character of a paragraph is one byte of its image.
    const QTextBlock b = document()->findBlock(position);
    return Abbild.Stelle(static_cast<size_t>(b.blockNumber()),
                         static_cast<size_t>(position - b.position()));
}

int TMemo::Stelle_Im_Dokument(size_t teil, const char* byte) const {
    const auto [absatz, versatz] = Abbild.Im_Absatz(teil, byte);
    return document()->findBlockByNumber(static_cast<int>(absatz)).position() +
           static_cast<int>(versatz);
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
    if (Ist_Menue_Taste(ereignis)) {
        // Where Qt puts a keyboard's context menu, as the Menu key brings it through the window.
        const QPoint punkt = inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menue(QContextMenuEvent::Keyboard, punkt, mapToGlobal(punkt),
                                ereignis->modifiers());
        QCoreApplication::sendEvent(this, &menue);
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
