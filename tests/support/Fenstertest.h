#pragma once
// Tests of real windows, offscreen. Modal windows are driven by the steps a test queues with
// Bei_Modal; a modal window nobody expected fails the test and is closed, and a watchdog ends
// every modal window after a few seconds, so that no test ever waits for a human.

#include "DateiStrg_Unit.h"
#include "Fenster.h"
#include "Testordner.h"

#include <QTimer>
#include <deque>
#include <functional>

class TFenstertest : public TTestordner {
protected:
    void SetUp() override;
    void TearDown() override;

    // The next modal window shown runs this step; it must close the window.
    void Bei_Modal(std::function<void(Plattform::TFenster&)> schritt);
    // A step that only records the window's title and hides it.
    void Modal_Schliessen(QString* titel = nullptr);

    // Creates a user file with the password and what `aendern` sets in its header.
    static void Benutzer_Anlegen(const TKurztext& name, const TKurztext& kennwort,
                                 const std::function<void(TBenutzerKopf&)>& aendern = {});
    // The header as stored, after the file passed its check.
    static TBenutzerKopf Gespeichert(const TKurztext& name);
    // Activates the element's window and gives the element the keyboard focus, as a user's
    // click would; fails the test when either does not take.
    static void Fokus_Geben(QWidget* element);

private:
    std::deque<std::function<void(Plattform::TFenster&)>> Schritte;
    QTimer Wachhund;
};
