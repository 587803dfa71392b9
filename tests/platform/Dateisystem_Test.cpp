#include "Dateisystem.h"
#include "Testordner.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace Plattform;

class Dateisystem : public TTestordner {};

TEST(DOS_Zeit, ConvertsLocalTime) {
    const QDateTime zeit(QDate(2024, 3, 15), QTime(10, 20, 31), Qt::LocalTime);
    EXPECT_EQ(DOS_Zeit_Aus(zeit), 1483690639);
    EXPECT_EQ(DOS_Zeit_Nach(1483690639), zeit.addSecs(-1));
    EXPECT_EQ(DOS_Zeit_Aus(zeit.toUTC()), 1483690639) << "the same moment in another zone";
    EXPECT_EQ(DOS_Zeit_Aus(QDateTime(QDate(1979, 12, 31), QTime(23, 59), Qt::LocalTime)), 0);
    EXPECT_EQ(DOS_Zeit_Aus(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::LocalTime)), 0);
    EXPECT_LT(DOS_Zeit_Aus(QDateTime(QDate(2044, 1, 1), QTime(0, 0), Qt::LocalTime)), 0);
    EXPECT_EQ(DOS_Zeit_Aus(DOS_Zeit_Nach(0)), 0);
    EXPECT_FALSE(DOS_Zeit_Nach(1).isValid()) << "month 0 names no date";
}

TEST_F(Dateisystem, StampedTimeReadsBack) {
    TDatei datei;
    ASSERT_TRUE(datei.Anlegen("a.dat"));
    for (const int32_t dos : {1483690639, 0, static_cast<int32_t>(0x80210000) /* 2044 */}) {
        ASSERT_TRUE(datei.Zeit_Setzen(DOS_Zeit_Nach(dos)));
        EXPECT_EQ(DOS_Zeit_Aus(datei.Zeit_Lesen()), dos);
    }
}

TEST_F(Dateisystem, RecordsAndTheirCount) {
    TDatei datei;
    ASSERT_TRUE(datei.Anlegen("a.dat"));
    TSatz satz{};
    satz[0] = 7;
    ASSERT_TRUE(datei.Gehe_Zu_Satz(2));
    ASSERT_TRUE(datei.Satz_Schreiben(satz));
    EXPECT_EQ(datei.Satz_Anzahl(), 3);
    EXPECT_TRUE(datei.Am_Ende());
    ASSERT_TRUE(datei.Gehe_Zu_Satz(2));
    TSatz gelesen{};
    ASSERT_TRUE(datei.Satz_Lesen(gelesen));
    EXPECT_EQ(gelesen, satz);
    EXPECT_FALSE(datei.Satz_Lesen(gelesen)) << "no record after the last";
    EXPECT_FALSE(datei.Gehe_Zu_Satz(-1));
    ASSERT_TRUE(datei.Gehe_Zu_Byte(3 * 256));
    ASSERT_TRUE(datei.Block_Schreiben("xy", 2));
    EXPECT_EQ(datei.Satz_Anzahl(), 3) << "a partial record does not count";
    EXPECT_TRUE(datei.Schliessen());
    EXPECT_FALSE(datei.Oeffnen("missing.dat"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("missing.dat"))) << "opening never creates";
}

TEST_F(Dateisystem, NewFilesAreForTheOwnerOnly) {
    Datei_Schreiben("a.dat", "old");
    ASSERT_TRUE(QFile::setPermissions(QStringLiteral("a.dat"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadOther | QFileDevice::ReadGroup));
    TDatei datei;
    ASSERT_TRUE(datei.Anlegen("a.dat"));
    EXPECT_EQ(datei.Groesse(), 0);
    EXPECT_EQ(Dateirechte("a.dat"), 0600);
}

TEST_F(Dateisystem, NamesThatLeaveTheFolderAreRefused) {
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("sub")));
    Datei_Schreiben("sub/x.dat", "x");
    for (const std::string& name : std::vector<std::string>{"sub/x.dat", "../x.dat", ".", "..",
                                                            std::string("x\0.dat", 6), ""}) {
        TDatei datei;
        EXPECT_FALSE(datei.Anlegen(name)) << name;
        EXPECT_FALSE(datei.Oeffnen(name)) << name;
        EXPECT_FALSE(Datei_Existiert(name)) << name;
        EXPECT_FALSE(Datei_Entfernen(name)) << name;
        EXPECT_FALSE(Datei_Verschieben(name, "y.dat")) << name;
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("sub/x.dat")));
}

TEST_F(Dateisystem, MoveRefusesAnExistingDestinationReplaceDoesNot) {
    Datei_Schreiben("a.dat", "a");
    Datei_Schreiben("b.dat", "b");
    EXPECT_FALSE(Datei_Verschieben("a.dat", "b.dat"));
    EXPECT_EQ(Datei_Inhalt("b.dat"), "b");
    EXPECT_TRUE(Datei_Ersetzen("a.dat", "b.dat"));
    EXPECT_EQ(Datei_Inhalt("b.dat"), "a");
    EXPECT_FALSE(Datei_Existiert("a.dat"));
    EXPECT_TRUE(Datei_Verschieben("b.dat", "c.dat"));
    EXPECT_TRUE(Datei_Existiert("c.dat"));
}

TEST_F(Dateisystem, ListingKeepsNamesThat1252CanHold) {
    Datei_Schreiben("Anna.dat", "");
    Datei_Schreiben("M\xfcller.dat", "");
    Datei_Schreiben(".versteckt.dat", "");
    Datei_Schreiben("Anna.dat.tmp", "");
    Datei_Schreiben("Anna.old", "");
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Ordner.dat")));
    QFile kyrillisch(QStringLiteral("Жук.dat"));
    ASSERT_TRUE(kyrillisch.open(QIODevice::WriteOnly));
    const int roh = ::open("Kaputt\xff.dat", O_CREAT | O_WRONLY, 0600); // not UTF-8
    ASSERT_GE(roh, 0);
    ::close(roh);

    auto namen = Eintraege_Auflisten(".dat");
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{".versteckt.dat", "Anna.dat", "M\xfcller.dat",
                                               "Ordner.dat"}));
}

TEST_F(Dateisystem, CaseInsensitiveSearchInByteOrder) {
    Datei_Schreiben("anna.dat", "");
    Datei_Schreiben("ANNA.dat", "");
    Datei_Schreiben("Anne.dat", "");
    EXPECT_EQ(Eintraege_Suchen_Ohne_Gross_Klein("Anna.dat"),
              (std::vector<std::string>{"ANNA.dat", "anna.dat"}));
    EXPECT_TRUE(Eintraege_Suchen_Ohne_Gross_Klein("Bernd.dat").empty());
}

TEST_F(Dateisystem, PlannedFaultHitsTheNthCallOnly) {
    TDatei datei;
    ASSERT_TRUE(datei.Anlegen("a.dat"));
    Fehler_Planen(TAufruf::Schreiben, 2);
    EXPECT_TRUE(datei.Block_Schreiben("1", 1));
    EXPECT_FALSE(datei.Block_Schreiben("2", 1));
    EXPECT_TRUE(datei.Block_Schreiben("3", 1));
    EXPECT_EQ(Aufrufe_Gezaehlt(TAufruf::Schreiben), 3);
    Fehler_Planen(TAufruf::Synchronisieren, 1, true);
    EXPECT_FALSE(datei.Synchronisieren());
    EXPECT_FALSE(Ordner_Synchronisieren());
    Fehlerplan_Loeschen();
    EXPECT_TRUE(datei.Synchronisieren());
    EXPECT_TRUE(datei.Schliessen());
    EXPECT_EQ(Datei_Inhalt("a.dat"), "13");
}

} // namespace
