#pragma once
// Fixture for the notebook's windows: all five windows exist, and one user is signed in.

#include "Anwendung.h"
#include "DateiStrg_Unit.h"
#include "Einstellungen_Unit.h"
#include "Fenstertest.h"
#include "Info_Unit.h"
#include "QNB_Unit.h"
#include "Speicherfolge.h"
#include "Verwaltung_Unit.h"

#include <QFileInfo>
#include <QStatusBar>

class TNotizbuchtest : public TFenstertest {
protected:
    void SetUp() override {
        TFenstertest::SetUp();
        QNB_Fenster = new TQNB_Fenster;
        Info_Fenster = new TInfo_Fenster;
        Verwaltung_Fenster = new TVerwaltung_Fenster;
        Einstellungen_Fenster = new TEinstellungen_Fenster;
        // The main window stands for the login window, whose closing ends the program.
        Hauptfenster = new Plattform::TFenster(QStringLiteral("QNB - Anmeldung"), 282, 143);
        Plattform::TFenster::Hauptfenster_Setzen(Hauptfenster);
    }
    void TearDown() override {
        Plattform::TFenster::Hauptfenster_Setzen(nullptr);
        delete Hauptfenster;
        delete Einstellungen_Fenster;
        delete Verwaltung_Fenster;
        delete Info_Fenster;
        delete QNB_Fenster;
        TFenstertest::TearDown();
    }

    // What a successful login leaves: the user's header with the plain password.
    static void Anmelden(const TKurztext& name, const TKurztext& kennwort) {
        Datei_Pruefen(name);
        ASSERT_EQ(Fehler_Code, 0) << name;
        Kopf_Laden(name);
        Kopf.Kennwort = kennwort;
        Satz_Position = 0;
        Kopf_Speichern(name, 1);
        Aktueller_Benutzer = name;
    }

    static void Benutzer_Anlegen(const TKurztext& name, const TKurztext& kennwort,
                                 uint8_t autosave = 1) {
        TFenstertest::Benutzer_Anlegen(name, kennwort,
                                       [&](TBenutzerKopf& kopf) { kopf.AutoSave = autosave; });
    }

    // Opens the notebook for the signed-in user and runs the step inside its modal loop; the
    // window is hidden afterwards unless the step closed it.
    void Im_Notizbuch(std::function<void(TQNB_Fenster&)> schritt) {
        Bei_Modal([schritt](Plattform::TFenster&) {
            schritt(*QNB_Fenster);
            QNB_Fenster->hide();
        });
        QNB_Fenster->Modal_Zeigen();
    }

    // The user's stored text, read by the store with the password given.
    static TKurztext Gespeicherter_Text(const TKurztext& name, const TKurztext& kennwort) {
        const TBenutzerKopf vorher = Kopf;
        const int32_t position = Satz_Position;
        const TKurztext text = Folge::Laden(name, kennwort);
        EXPECT_EQ(Fehler_Code, 0);
        Kopf = vorher;
        Satz_Position = position;
        return text;
    }

    Plattform::TFenster* Hauptfenster = nullptr;
};
