#pragma once
// What Qt's own layout shows, to hold the memo's line check against.

#include "Memo.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

// The number (from 1) of the first displayed line longer than `hoechstens` characters, or 0:
// every paragraph laid out, every displayed line counted.
inline long Erste_Zu_Lange_Zeile_Nach_Layout(Plattform::TMemo& memo, int hoechstens) {
    auto* anordnung = qobject_cast<QPlainTextDocumentLayout*>(memo.document()->documentLayout());
    long zeile = 0;
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
        anordnung->ensureBlockLayout(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            if (b.layout()->lineAt(i).textLength() > hoechstens)
                return zeile + i + 1;
        zeile += std::max(b.layout()->lineCount(), 1);
    }
    return 0;
}
