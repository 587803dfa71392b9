/*
 * Prepares each window test and cleans up after it. SetUp makes sure of the one application
 * object, resets the program's global state and installs a hook that answers each modal window
 * with the next queued step. Tests queue those steps before they open the window, and TearDown
 * fails the test if any are left.
 */
#include "Fenstertest.h"

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Fenster_Naehte.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

namespace {
void Anwendung_Sicherstellen() {
    if (QApplication::instance())
        return;
    // A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "qnb-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}
} // namespace

void TFenstertest::SetUp() {
    TTestordner::SetUp();
    Anwendung_Sicherstellen();
    // As the program start has it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Kopf = {};
    Aktueller_Benutzer.clear();
    Satz_Position = 0;
    Fehler_Code = 0;
    Admin_Kennwort.clear();
    Liste_Bereit = false;
    Abmeldung = false;
    Erste_Anzeige = true;
    // Pending events run while a scripted box is up, as they would under a real one.
    Boxen.Waehrend_Box = [] { QCoreApplication::processEvents(); };
    Plattform::Modal_Beobachten([this](Plattform::TFenster& fenster) {
        if (Schritte.empty()) {
            ADD_FAILURE() << "unexpected modal window " << fenster.windowTitle().toStdString();
            fenster.hide();
            return;
        }
        auto schritt = std::move(Schritte.front());
        // The step leaves the queue before it runs, so a modal window it opens itself gets the
        // next one.
        Schritte.pop_front();
        schritt(fenster);
    });
    Wachhund.setSingleShot(true);
    Wachhund.setInterval(10'000);
    QObject::connect(&Wachhund, &QTimer::timeout, [] {
        ADD_FAILURE() << "a modal window stayed open for 10 seconds";
        Plattform::TFenster::Modale_Fenster_Beenden();
    });
    // Started once per test and not anew for each window; it can fire only while events are
    // processed.
    Wachhund.start();
}

void TFenstertest::TearDown() {
    Wachhund.stop();
    EXPECT_TRUE(Schritte.empty()) << Schritte.size() << " modal window(s) expected but never shown";
    // The hook holds a pointer to this fixture and must not outlive it.
    Plattform::Modal_Beobachten(nullptr);
    TTestordner::TearDown();
}

void TFenstertest::Benutzer_Anlegen(const TKurztext& name, const TKurztext& kennwort,
                                    const std::function<void(TBenutzerKopf&)>& aendern) {
    const TFestschreibung vorher;
    Datei_Erstellen(name);
    ASSERT_EQ(Fehler_Code, 0) << name;
    Kopf.Kennwort = kennwort;
    if (aendern)
        aendern(Kopf);
    Satz_Position = 0;
    Kopf_Speichern(name, 1);
    ASSERT_EQ(Fehler_Code, 0) << name;
    // Two commits: one for creating the file, one for saving the header.
    Festgeschrieben_Pruefen(vorher, 2, "creating " + name);
}

TBenutzerKopf TFenstertest::Gespeichert(const TKurztext& name) {
    Datei_Pruefen(name);
    EXPECT_EQ(Fehler_Code, 0) << name;
    return Kopf;
}

void TFenstertest::Bei_Modal(std::function<void(Plattform::TFenster&)> schritt) {
    Schritte.push_back(std::move(schritt));
}

void TFenstertest::Modal_Schliessen(QString* titel) {
    // The pointer is written only when the window appears, so its target has to live until then.
    Bei_Modal([titel](Plattform::TFenster& fenster) {
        if (titel)
            *titel = fenster.windowTitle();
        fenster.hide();
    });
}

void TFenstertest::Fokus_Geben(QWidget* element) {
    QWidget* fenster = element->window();
    fenster->activateWindow();
    // Activation may arrive later, and an inactive window gives no element the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fenster, 2000));
    element->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(element->hasFocus()) << element->metaObject()->className();
}
