#include "Fenster_Naehte.h"
#include "Notizbuch.h"

#include <QPushButton>
#include <QTest>

namespace {

class Info : public TNotizbuchtest {};

TEST_F(Info, LinksAreHandedToTheDesktopAndTheBoxStaysOpen) {
    std::vector<QString> uebergeben;
    Plattform::Desktop_Ersetzen([&](const QString& ziel) { uebergeben.push_back(ziel); });
    Bei_Modal([&](Plattform::TFenster&) {
        TInfo_Fenster& f = *Info_Fenster;
        QTest::mouseClick(f.Mail_Label, Qt::LeftButton);
        QTest::mouseClick(f.Homepage_Label, Qt::LeftButton);
        QTest::mouseClick(f.ProductName, Qt::LeftButton);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.ProgramIcon->pixmap().size(), QSize(71, 34));
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    });
    Info_Fenster->Modal_Zeigen();
    Plattform::Desktop_Ersetzen(nullptr);
    EXPECT_EQ(uebergeben, (std::vector<QString>{QStringLiteral("mailto:kontakt@qnb.example.org"),
                                                QStringLiteral("http://qnb.example.org")}));
}

} // namespace
