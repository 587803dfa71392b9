/*
 * Checks the info box: its two links, its keyboard focus, its colours and what a screen reader is
 * told. The fixture puts a recorder in place of the desktop, so an opened link ends up in the list
 * Uebergeben instead of starting another program. Most tests run a step inside the open box
 * through In_Der_Box and call Aktivieren first when keys must follow the focus. The list grows in
 * the order of opening, so the expected lists contain the earlier links of the same test too.
 */
#include "Fenster_Naehte.h"
#include "Notizbuch.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

class Info : public TNotizbuchtest {
protected:
    void SetUp() override {
        TNotizbuchtest::SetUp();
        // The recorder holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        Plattform::Desktop_Ersetzen([this](const QString& ziel) { Uebergeben.push_back(ziel); });
    }
    void TearDown() override {
        Plattform::Desktop_Ersetzen(nullptr);
        TNotizbuchtest::TearDown();
    }

    // Opens the box and runs the step inside it; the box is hidden afterwards unless closed.
    void In_Der_Box(std::function<void(TInfo_Fenster&)> schritt) {
        // Queued before the box is shown, as the step runs while Modal_Zeigen is still busy. A
        // step that has closed the box itself loses nothing by the second hide().
        Bei_Modal([schritt](Plattform::TFenster&) {
            schritt(*Info_Fenster);
            Info_Fenster->hide();
        });
        Info_Fenster->Modal_Zeigen();
    }

    // The box as the user has it in front of him: active, so that keys reach it.
    static void Aktivieren(TInfo_Fenster& f) {
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f, 2000));
    }

    // A key as the keyboard sends it: to the widget that has the focus.
    static void Taste(Qt::Key taste, Qt::KeyboardModifiers tasten = Qt::NoModifier) {
        QWidget* fokus = QApplication::focusWidget();
        // Without an active window there may be no focus widget. The ASSERT then ends this helper
        // alone, and the calling test goes on.
        ASSERT_NE(fokus, nullptr);
        QTest::keyClick(fokus, taste, tasten);
    }

    // The targets handed to the desktop, oldest first.
    std::vector<QString> Uebergeben;
};

// The full targets with their scheme; the labels show them without it.
const QString Homepage = QStringLiteral("http://qnb.example.org");
const QString Mail = QStringLiteral("mailto:kontakt@qnb.example.org");

TEST_F(Info, LinksAreHandedToTheDesktopAndTheBoxStaysOpen) {
    In_Der_Box([&](TInfo_Fenster& f) {
        QTest::mouseClick(f.Mail_Label, Qt::LeftButton);
        QTest::mouseClick(f.Homepage_Label, Qt::LeftButton);
        // The product name is no link: its click must add nothing, so two entries are expected
        // after three clicks.
        QTest::mouseClick(f.ProductName, Qt::LeftButton);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.ProgramIcon->pixmap().size(), QSize(71, 34));
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(Uebergeben, (std::vector<QString>{Mail, Homepage}));
}

TEST_F(Info, TabReachesEachLinkWhichEnterOrSpaceOpens) {
    // One key press and the state expected after it: the widget with the focus and the whole list
    // of targets opened so far.
    struct TSchritt {
        Qt::Key Taste;
        Qt::KeyboardModifiers Tasten;
        bool Wiederholt; // a press the keyboard repeats while the key is held
        const char* Fokus;
        std::vector<QString> Uebergeben;
    };
    // The list grows from row to row: Return and Space on the first link give two entries, Enter
    // on the second a third, and the rows after that leave it at three. The tab order runs from OK
    // to the homepage, the mail link and back to OK.
    const std::vector<TSchritt> schritte = {
        {Qt::Key_Tab, Qt::NoModifier, false, "Homepage", {}},
        {Qt::Key_Return, Qt::NoModifier, false, "Homepage", {Homepage}},
        {Qt::Key_Space, Qt::NoModifier, false, "Homepage", {Homepage, Homepage}},
        {Qt::Key_Tab, Qt::NoModifier, false, "Mail", {Homepage, Homepage}},
        {Qt::Key_Enter, Qt::KeypadModifier, false, "Mail", {Homepage, Homepage, Mail}},
        // A held key opens once; other keys leave the link alone.
        {Qt::Key_Enter, Qt::KeypadModifier, true, "Mail", {Homepage, Homepage, Mail}},
        {Qt::Key_A, Qt::NoModifier, false, "Mail", {Homepage, Homepage, Mail}},
        {Qt::Key_Return, Qt::ControlModifier, false, "Mail", {Homepage, Homepage, Mail}},
        {Qt::Key_Tab, Qt::NoModifier, false, "OK", {Homepage, Homepage, Mail}},
        {Qt::Key_Backtab, Qt::ShiftModifier, false, "Mail", {Homepage, Homepage, Mail}},
    };
    In_Der_Box([&](TInfo_Fenster& f) {
        auto fokus = [&f] {
            const QWidget* w = QApplication::focusWidget();
            return w == f.Homepage_Label ? "Homepage"
                   : w == f.Mail_Label   ? "Mail"
                   : w == f.OKButton     ? "OK"
                                         : "another widget";
        };
        // Asked of the window, not of the application, because this works before the box is
        // active.
        ASSERT_EQ(f.focusWidget(), f.OKButton) << "Enter closes the box at first";
        Aktivieren(f);
        for (const TSchritt& schritt : schritte) {
            SCOPED_TRACE(QKeySequence(schritt.Taste | schritt.Tasten).toString().toStdString());
            if (schritt.Wiederholt) {
                // keyClick cannot send a repeated press, so the event is built by hand with its
                // auto-repeat flag set. It may live on the stack, since sendEvent handles it at
                // once and does not take ownership.
                QKeyEvent druck(QEvent::KeyPress, schritt.Taste, schritt.Tasten, QString(), true);
                QCoreApplication::sendEvent(QApplication::focusWidget(), &druck);
            } else {
                Taste(schritt.Taste, schritt.Tasten);
            }
            // Compares the characters; EXPECT_EQ on two const char* would compare their addresses.
            EXPECT_STREQ(fokus(), schritt.Fokus);
            EXPECT_EQ(Uebergeben, schritt.Uebergeben);
            EXPECT_TRUE(f.isVisible()) << "a link keeps the box open";
        }
    });
}

TEST_F(Info, AFocusedLinkShowsItsFocus) {
    In_Der_Box([&](TInfo_Fenster& f) {
        Aktivieren(f);
        // Both pictures are taken while OK has the focus, so they show the links without a focus
        // mark and serve as the reference for both steps.
        const QImage homepage = f.Homepage_Label->grab().toImage();
        const QImage mail = f.Mail_Label->grab().toImage();
        Taste(Qt::Key_Tab);
        ASSERT_TRUE(f.Homepage_Label->hasFocus());
        EXPECT_NE(f.Homepage_Label->grab().toImage(), homepage);
        EXPECT_EQ(f.Mail_Label->grab().toImage(), mail);
        Taste(Qt::Key_Tab);
        ASSERT_TRUE(f.Mail_Label->hasFocus());
        EXPECT_EQ(f.Homepage_Label->grab().toImage(), homepage) << "the frame goes with the focus";
        EXPECT_NE(f.Mail_Label->grab().toImage(), mail);
    });
}

// Pixels of exactly that colour: the inside of the letters, which smoothing leaves alone.
int Pixel_Der_Farbe(QWidget* element, const QColor& farbe) {
    // rgb() gives an opaque value for both sides, so pixels are compared by red, green and blue
    // alone.
    const QImage bild = element->grab().toImage();
    int anzahl = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            anzahl += bild.pixelColor(x, y).rgb() == farbe.rgb() ? 1 : 0;
    return anzahl;
}

// The links take the palette's link colour, also when the palette changes while the program
// runs (a dark desktop theme chosen); the other labels are not drawn in it.
TEST_F(Info, LinksAreDrawnInThePalettesLinkColour) {
    // The palette belongs to the whole application and outlives this test, so it is kept here and
    // set again at the end.
    const QPalette vorher = QApplication::palette();
    QPalette dunkel = vorher;
    for (const auto rolle : {QPalette::Window, QPalette::Base, QPalette::Button})
        dunkel.setColor(rolle, QColor(0x20, 0x20, 0x24));
    dunkel.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dunkel.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    In_Der_Box([&](TInfo_Fenster& f) {
        // The box stays open across both palettes, so in the second round the labels must change
        // their colour while they are shown.
        for (const QPalette& farben : {vorher, dunkel}) {
            QApplication::setPalette(farben);
            QCoreApplication::processEvents(); // the widgets learn of it by a posted event
            const QColor link = farben.color(QPalette::Link);
            SCOPED_TRACE(link.name().toStdString());
            for (QLabel* label :
                 {static_cast<QLabel*>(f.Homepage_Label), static_cast<QLabel*>(f.Mail_Label)}) {
                EXPECT_GT(Pixel_Der_Farbe(label, link), 10) << label->text().toStdString();
                // Finds a link still drawn in a fixed blue. Where the palette's own link colour is
                // that blue, the check would contradict the one above, so it is skipped.
                if (link != QColor(Qt::blue)) {
                    EXPECT_EQ(Pixel_Der_Farbe(label, Qt::blue), 0);
                }
            }
            EXPECT_EQ(Pixel_Der_Farbe(f.Download_Label, link), 0);
        }
    });
    QApplication::setPalette(vorher);
}

TEST_F(Info, TheFocusGoesBackToOKAtEveryShowing) {
    In_Der_Box([&](TInfo_Fenster& f) {
        Aktivieren(f);
        Taste(Qt::Key_Tab);
        Taste(Qt::Key_Tab);
        // The box is closed with the focus on a link, so that the second opening has something to
        // reset.
        ASSERT_EQ(QApplication::focusWidget(), f.Mail_Label);
        Taste(Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    });
    In_Der_Box([&](TInfo_Fenster& f) {
        EXPECT_EQ(f.focusWidget(), f.OKButton);
        Aktivieren(f);
        // Return has to press OK here. Had the focus stayed on the mail link, it would open that
        // link, and the list below would not be empty.
        Taste(Qt::Key_Return);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(Uebergeben.empty());
}

TEST_F(Info, AScreenReaderFindsEachLinkByItsLabelAndCanPressIt) {
    // The box need not be open: the accessible interface is asked of the widgets directly.
    TInfo_Fenster& f = *Info_Fenster;
    struct TFall {
        TLink_Label* Link;
        QString Name;
        QLabel* Label;
        QString Label_Text;
        QString Ziel;
    };
    const std::vector<TFall> faelle = {
        {f.Homepage_Label, QStringLiteral("qnb.example.org"), f.Download_Label,
         QStringLiteral("Download:"), Homepage},
        {f.Mail_Label, QStringLiteral("kontakt@qnb.example.org"), f.Kontakt_Label,
         QStringLiteral("Kontakt:"), Mail},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name.toStdString());
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(fall.Link);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->role(), QAccessible::Link);
        EXPECT_EQ(link->text(QAccessible::Name), fall.Name);
        EXPECT_TRUE(link->state().focusable);
        EXPECT_EQ(fall.Label->buddy(), fall.Link);
        EXPECT_EQ(fall.Label->text(), fall.Label_Text);
        bool beschriftet = false;
        // A relation is a pair of the other object and its kind. The link may have several, so the
        // loop looks for the one that leads to its label.
        for (const auto& [anderes, bezug] : link->relations(QAccessible::Label))
            beschriftet = beschriftet || anderes->object() == fall.Label;
        EXPECT_TRUE(beschriftet) << "labelled by its label";
        QAccessibleActionInterface* aktionen = link->actionInterface();
        ASSERT_NE(aktionen, nullptr);
        ASSERT_TRUE(aktionen->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Emptied for each link, so the comparison below sees this press alone and not the target
        // of the link before it.
        Uebergeben.clear();
        aktionen->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(Uebergeben, std::vector<QString>{fall.Ziel});
    }
}

} // namespace
