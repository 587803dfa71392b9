// Counts of wrong passwords as other implementations or restored files may hold them, and as
// other programs add to them while this one counts its own.

#include "Anmeldung_Unit.h"
#include "Programmstart.h"
#include "Programmtest.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Deaktiviert =
    QStringLiteral("Ihre Mitgliedschaft wurde deaktiviert!\rWenden Sie sich an den Administrator.");
const QString Dreimal =
    QStringLiteral("Sie haben ihr Kennwort 3x falsch eingegeben!\r\r") + Deaktiviert;

const QString Fehlgeschlagen = QStringLiteral("Anmeldung fehlgeschlagen!");

class Fehlversuche : public TProgrammtest {};

// Another program's wrong passwords for Anna, counted and written as its sign-in does, in a
// child; true when each was written within a few seconds.
bool Anderswo_Falsch(int mal) {
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::alarm(5);
        for (int i = 0; i < mal; ++i) {
            Kopf_Laden("Anna");
            if (Fehler_Code != 0 || Kopf.Status != 1)
                ::_exit(100);
            ++Kopf.Fehlversuche;
            if (Kopf.Fehlversuche >= 3)
                Kopf.Status = 2;
            Satz_Position = 0;
            Kopf_Speichern("Anna", 0);
            if (Fehler_Code != 0)
                ::_exit(100 + Fehler_Code);
        }
        ::_exit(0);
    }
    if (kind < 0)
        return false;
    QElapsedTimer uhr;
    uhr.start();
    int status = 0;
    while (::waitpid(kind, &status, WNOHANG) != kind) {
        if (uhr.elapsed() > 5'000) {
            ::kill(kind, SIGKILL);
            ::waitpid(kind, &status, 0);
            return false;
        }
        ::usleep(1'000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Other programs' wrong passwords come in after this sign-in read the count and before it writes
// its own: its guess alone brings the count it read to 1 or 2, the file's to 3 only together with
// theirs. That is the third wrong password in a row: the three-failures box, and locked out.
TEST_F(Fehlversuche, AThirdWrongPasswordMadeSoByOtherProgramsMeanwhileLocksOut) {
    struct TFall {
        int Vorher;   // the count this sign-in reads
        int Anderswo; // the other programs' wrong passwords before its write
        int Nachher;
        QString Box;
    };
    const TFall faelle[] = {
        {0, 1, 2, Fehlgeschlagen},
        {1, 1, 3, Dreimal},
        {0, 2, 3, Dreimal},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(std::to_string(fall.Vorher) + " read here, " + std::to_string(fall.Anderswo) +
                     " elsewhere");
        Benutzer_Anlegen("Anna", "geheim", [&](TBenutzerKopf& kopf) {
            kopf.Status = 1;
            kopf.Fehlversuche = static_cast<uint8_t>(fall.Vorher);
        });
        // The status says so between the load of the header and the write of the count.
        bool gezaehlt = false;
        bool anderswo = false;
        const QMetaObject::Connection verbindung = QObject::connect(
            Anmeldung_Fenster->StatusLeiste, &QStatusBar::messageChanged, [&](const QString& text) {
                if (text != QStringLiteral("Benutzerdaten werden gespeichert...") || gezaehlt)
                    return;
                gezaehlt = true;
                anderswo = Anderswo_Falsch(fall.Anderswo);
            });
        Boxen.Hinweis_Erwarten(fall.Box);
        OK_Klicken(QStringLiteral("Anna"), QStringLiteral("falsch"));
        QObject::disconnect(verbindung);
        ASSERT_TRUE(gezaehlt) << "the count was never written";
        EXPECT_TRUE(anderswo) << "the other programs' wrong passwords were not written";
        EXPECT_EQ(Boxen.Offen(), 0u);
        const TBenutzerKopf kopf = Gespeichert("Anna");
        EXPECT_EQ(kopf.Fehlversuche, fall.Nachher);
        EXPECT_EQ(kopf.Status, fall.Nachher >= 3 ? 2 : 1);
        if (fall.Nachher >= 3) {
            Boxen.Hinweis_Erwarten(Deaktiviert);
            OK_Klicken(QStringLiteral("Anna"), QStringLiteral("geheim"));
            EXPECT_TRUE(Aktueller_Benutzer.empty());
        }
    }
}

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
