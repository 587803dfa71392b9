// Counts of wrong passwords as other implementations or restored files may hold them.

#include "Anmeldung_Unit.h"
#include "Programmstart.h"
#include "Programmtest.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

const QString Deaktiviert =
    QStringLiteral("Ihre Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den Administrator.");
const QString Dreimal =
    QStringLiteral("Sie haben ihr Kennwort 3x falsch eingegeben!\r\r") + Deaktiviert;

class Fehlversuche : public TProgrammtest {};

TEST_F(Fehlversuche, ForeignCountsLockOutAndTheHeaderStaysWhole) {
    struct TFall {
        int Vorher;
        int Nachher;
    };
    // The count as stored after one wrong password; 9 is the most a header can hold.
    const TFall faelle[] = {{2, 3}, {3, 4}, {4, 5}, {9, 9}};
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Vorher);
        Benutzer_Anlegen("Anna", "geheim", [&](TBenutzerKopf& kopf) {
            kopf.Status = 1;
            kopf.Fehlversuche = static_cast<uint8_t>(fall.Vorher);
        });
        Boxen.Hinweis_Erwarten(Dreimal);
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
        EXPECT_EQ(Boxen.Offen(), 0u) << "the three-failures message, and no other";
        EXPECT_EQ(static_cast<unsigned char>(Datei_Inhalt("Anna.dat").at(0)), 66u);
        const TBenutzerKopf kopf = Gespeichert("Anna");
        EXPECT_EQ(kopf.Status, 2);
        EXPECT_EQ(kopf.Fehlversuche, fall.Nachher);
        EXPECT_EQ(kopf.Kennwort, Verschluesseln("geheim", "geheim"));
        // Locked out: even the right password is refused now.
        Boxen.Hinweis_Erwarten(Deaktiviert);
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
        EXPECT_TRUE(Aktueller_Benutzer.empty());
    }
}

} // namespace
