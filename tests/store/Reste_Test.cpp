// What crashed writes left behind goes at start once it is older than a day; younger ones may
// belong to a write of another program still under way, and names that are no such leftover
// stay.

#include "DateiStrg_Unit.h"
#include "Testordner.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

class Alte_Reste : public TTestordner {};

TEST_F(Alte_Reste, LeftoversOlderThanADayGoAtStart) {
    const QDateTime jetzt = QDateTime::currentDateTime();
    const struct {
        const char* Name;
        int Alter_Stunden;
        bool Bleibt;
    } faelle[] = {
        {"Anna.dat.x7Qa2Z.tmp", 30, false}, {"Anna.old.p0Oi9U.tmp", 30, false},
        {"Anna.dat.tmp", 30, false},        {"Anna.dat.k9Lm3P.tmp", 2, true},
        {"Notizen.tmp", 30, true},          {"Anna.dat.zu-lang.tmp", 30, true},
    };
    for (const auto& fall : faelle) {
        Datei_Schreiben(fall.Name, "x");
        Datei_Zeit_Setzen(fall.Name, jetzt.addSecs(-3600 * fall.Alter_Stunden));
    }
    Reste_Entfernen();
    for (const auto& fall : faelle)
        EXPECT_EQ(QFileInfo::exists(QString::fromLatin1(fall.Name)), fall.Bleibt) << fall.Name;
}

} // namespace
