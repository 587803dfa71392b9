// An Enter at the end of a paragraph, with the pieces and the line check that the notebook asks
// for before it, costs what Qt's own Enter costs. The bound lies far above both, so that only
// work that grows with the text fails it: a conversion of the whole text, a pass over every
// paragraph, a layout of more than the paragraph changed.

#include "Memo_Messung.h"
#include "Qt_Anwendung.h"

#include <gtest/gtest.h>

namespace {

TEST(Memo_Enter, CostsAtMostFiveTimesABareEditorsEnter) {
    Anwendung_Sicherstellen();
    constexpr size_t Groesse = 4 << 20;
    constexpr int Anzahl = 15;
    for (const bool lang : {true, false}) {
        SCOPED_TRACE(lang ? "long paragraphs" : "prose");
        TMessfenster memo(true);
        TMessfenster nackt(false);
        memo.Laden(Messtext(Groesse, lang));
        nackt.Laden(Messtext(Groesse, lang));
        const int mitte = memo.Editor->document()->blockCount() / 2;
        const auto [mit_memo, bar] = Enter_Im_Wechsel(memo, nackt, mitte, Anzahl);
        EXPECT_LT(mit_memo, 5 * bar)
            << "memo " << mit_memo / 1000 << " us, bare " << bar / 1000 << " us";
        // The last check passed the text as it was before its Enter: with a CR LF for each
        // Enter before.
        EXPECT_EQ(memo.Zeile, 0);
        EXPECT_EQ(memo.Bytes, Groesse + 2 * (Anzahl - 1));
    }
}

} // namespace
