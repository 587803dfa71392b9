#pragma once
// An Enter in the memo beside the same Enter in a bare QPlainTextEdit, both set up as the
// notebook sets up its memo: what the memo adds to Qt's own work, for the bound test and the
// measuring tool.

#include "Fenster.h"
#include "Memo.h"
#include "Zeichensatz.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// German text in 1252, about 5 % of its bytes umlauts, ß, „ “ – and €: prose with CR LF every
// 62 characters, or long paragraphs of about 3,000.
inline std::string Messtext(size_t groesse, bool lang) {
    static const std::string satz = "Die B\xFCrger der Stadt trafen sich am Abend im Rathaus, "
                                    "um \xFC"
                                    "ber den Plan zu sprechen; \x84Stra\xDF"
                                    "e\x93 und Br\xFC"
                                    "cke kosten 80 \x80 \x96 sagte der B\xFCrgermeister. ";
    const size_t absatz = lang ? 3000 : 62;
    std::string text(groesse, '\0');
    for (size_t i = 0; i < groesse; ++i) {
        const size_t stelle = i % absatz;
        text[i] = stelle == absatz - 2 ? '\r' : stelle == absatz - 1 ? '\n' : satz[i % satz.size()];
    }
    return text;
}

// The text as the bare editor shows it: one character for each byte, CR LF a line break.
inline QString Messtext_Fuer_Qt(const std::string& bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* ziel = text.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        const char16_t z =
            bytes[i] == '\r'
                ? u'\n'
                : Plattform::Zeichen_Nach_Unicode(static_cast<unsigned char>(bytes[i]));
        *ziel++ = QChar(z);
    }
    text.resize(ziel - text.constData());
    return text;
}

// A window as the notebook's, with the memo or a bare editor set up as the memo sets itself up.
struct TMessfenster {
    std::unique_ptr<QWidget> Fenster = std::make_unique<QWidget>();
    QPlainTextEdit* Editor = nullptr;
    Plattform::TMemo* Memo = nullptr;
    // What the notebook's Enter asks of the memo before the memo takes the key.
    size_t Bytes = 0;
    long Zeile = 0;

    explicit TMessfenster(bool memo) {
        Fenster->setFont(Plattform::Programm_Schrift());
        Fenster->setFixedSize(600, 400);
        if (memo) {
            Memo = new Plattform::TMemo(Fenster.get());
            Editor = Memo;
            Memo->Zeilen_Grenze_Setzen(255);
            QObject::connect(Memo, &Plattform::TMemo::Zeichen_Getippt, Memo, [this] {
                const auto* teile = Memo->Teile_1252_Wenn_Zeilen_Passen(255, Zeile);
                Bytes = 0;
                if (teile)
                    for (const std::string_view teil : *teile)
                        Bytes += teil.size();
            });
        } else {
            Editor = new QPlainTextEdit(Fenster.get());
            Editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            Editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            Editor->setTabChangesFocus(true);
        }
        Editor->setGeometry(0, 0, 601, 345);
        // Shown first, then the text: the notebook's order.
        Fenster->show();
        Ruhe();
    }

    void Laden(std::string bytes) {
        if (Memo) {
            Memo->Text_1252_Setzen(std::move(bytes));
        } else {
            QString text = Messtext_Fuer_Qt(bytes);
            std::string().swap(bytes);
            Editor->setPlainText(text);
        }
        Editor->setFocus();
        Ruhe();
        Fenster->repaint();
        Ruhe();
    }

    static void Ruhe() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The window active, as the one a user types in, the cursor at the end of paragraph
    // `absatz`, and the view there; untimed.
    void Cursor_Ans_Ende(int absatz) {
        Fenster->activateWindow();
        Editor->setFocus();
        const QTextBlock b = Editor->document()->findBlockByNumber(absatz);
        QTextCursor cursor(b);
        cursor.setPosition(b.position() + b.length() - 1);
        Editor->setTextCursor(cursor);
        Ruhe();
    }

    // An Enter, from the key until the editor has painted it; in nanoseconds.
    int64_t Enter() {
        const auto anfang = std::chrono::steady_clock::now();
        QKeyEvent druck(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(Editor, &druck);
        QKeyEvent los(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(Editor, &los);
        Ruhe();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now() - anfang)
            .count();
    }
};

inline int64_t Median(std::vector<int64_t> werte) {
    std::sort(werte.begin(), werte.end());
    return werte.empty() ? 0 : werte[werte.size() / 2];
}

// `anzahl` Enters in each, in turns, each at the end of another paragraph from `ab` on (the
// paragraph after each is the one the Enter before made); the medians in nanoseconds, the
// memo's first.
inline std::pair<int64_t, int64_t> Enter_Im_Wechsel(TMessfenster& memo, TMessfenster& nackt, int ab,
                                                    int anzahl) {
    std::vector<int64_t> zeiten[2];
    for (int i = 0; i < anzahl; ++i) {
        TMessfenster* reihe[2] = {&memo, &nackt};
        // Now one first, now the other.
        if (i % 2)
            std::swap(reihe[0], reihe[1]);
        for (TMessfenster* f : reihe) {
            f->Cursor_Ans_Ende(ab + 2 * i);
            zeiten[f == &memo ? 0 : 1].push_back(f->Enter());
        }
    }
    return {Median(zeiten[0]), Median(zeiten[1])};
}
