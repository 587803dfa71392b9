#pragma once
// Fields as a screen reader finds them: each named after its label and tied to it both ways.

#include <QAccessible>
#include <QLabel>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

struct TBeschriftung {
    QWidget* Feld;
    QString Name;
    QLabel* Label;
    QString Label_Text;
    // Qt's list views name no label of theirs; the label names the list all the same.
    bool Feld_Nennt_Label = true;
};

// Whether the screen reader finds `ziel` in that relation to `element`.
inline bool Bezogen(QObject* element, QAccessible::Relation art, QObject* ziel) {
    for (const auto& [anderes, bezug] :
         QAccessible::queryAccessibleInterface(element)->relations(art))
        if (anderes->object() == ziel)
            return true;
    return false;
}

inline void Beschriftungen_Pruefen(const std::vector<TBeschriftung>& faelle) {
    for (const TBeschriftung& fall : faelle) {
        SCOPED_TRACE(fall.Name.toStdString());
        QAccessibleInterface* feld = QAccessible::queryAccessibleInterface(fall.Feld);
        ASSERT_NE(feld, nullptr);
        EXPECT_EQ(feld->text(QAccessible::Name), fall.Name);
        EXPECT_EQ(fall.Label->buddy(), fall.Feld);
        EXPECT_EQ(fall.Label->text(), fall.Label_Text) << "the visible text stays";
        EXPECT_TRUE(Bezogen(fall.Label, QAccessible::Labelled, fall.Feld)) << "label for the field";
        if (fall.Feld_Nennt_Label) {
            EXPECT_TRUE(Bezogen(fall.Feld, QAccessible::Label, fall.Label))
                << "labelled by its label";
        }
    }
}
