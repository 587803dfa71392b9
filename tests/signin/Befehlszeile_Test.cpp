// The command line: Qt's options start the program, --help and --version answer and end, anything
// else is refused; the real program answers with no display and touches no folder. The launcher
// hands a data folder that it cannot make or use to the program, whatever its name holds.

#include "Programmstart.h"
#include "Testordner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TArt = TBefehlszeile::TArt;

TBefehlszeile Gelesen(std::vector<const char*> argumente) {
    argumente.insert(argumente.begin(), "qnb");
    return Befehlszeile_Lesen(static_cast<int>(argumente.size()), argumente.data());
}

TEST(Befehlszeile, QtOptionsStartAndAnythingElseIsRefused) {
    struct TFall {
        std::vector<const char*> Argumente;
        TArt Art;
        std::string Argument;
    };
    const std::vector<TFall> faelle = {
        {{}, TArt::Starten, ""},
        {{"-platform", "offscreen"}, TArt::Starten, ""},
        {{"--platform", "xcb", "-style=Fusion", "-reverse", "-display", ":1"}, TArt::Starten, ""},
        {{"-qmljsdebugger=port:1234"}, TArt::Starten, ""},
        {{"--help"}, TArt::Hilfe, ""},
        {{"-h"}, TArt::Hilfe, ""},
        {{"-platform", "offscreen", "--version"}, TArt::Version, ""},
        {{"-v"}, TArt::Version, ""},
        // What comes first decides.
        {{"--version", "--frob"}, TArt::Version, ""},
        {{"--frob", "--help"}, TArt::Falsch, "--frob"},
        {{"-x"}, TArt::Falsch, "-x"},
        {{"--hilfe"}, TArt::Falsch, "--hilfe"},
        {{"Anna.dat"}, TArt::Falsch, "Anna.dat"},
        {{"-"}, TArt::Falsch, "-"},
        {{"-platform"}, TArt::Falsch, "-platform"},
        {{"-qmljsdebugger", "1234"}, TArt::Falsch, "-qmljsdebugger"},
        {{"-reverse=ja"}, TArt::Falsch, "-reverse=ja"},
        // A Qt option's value is taken as it is, a dash in front or not.
        {{"-style", "--help"}, TArt::Starten, ""},
        {{"--datenordner-fehler", "-x; rm -rf ~"}, TArt::Ordner_Unbrauchbar, "-x; rm -rf ~"},
        {{"--datenordner-fehler"}, TArt::Falsch, "--datenordner-fehler"},
    };
    for (const TFall& fall : faelle) {
        std::string aufruf = "qnb";
        for (const char* argument : fall.Argumente)
            aufruf += std::string(" '") + argument + "'";
        SCOPED_TRACE(aufruf);
        const TBefehlszeile gelesen = Gelesen(fall.Argumente);
        EXPECT_EQ(gelesen.Art, fall.Art);
        EXPECT_EQ(gelesen.Argument, fall.Argument);
    }
}

// The environment of a start without any display.
QProcessEnvironment Ohne_Anzeige(const QString& heim) {
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        umgebung.remove(QString::fromLatin1(name));
    umgebung.insert(QStringLiteral("HOME"), heim);
    return umgebung;
}

struct TErgebnis {
    int Code = -1;
    QByteArray Aus;
    QByteArray Fehler;
};

// Runs the program and waits a few seconds: one that started its windows would wait for a
// box nobody answers, and is ended then.
TErgebnis Ausfuehren(const QString& programm, const QStringList& argumente,
                     const QProcessEnvironment& umgebung, const QString& ordner) {
    QProcess prozess;
    prozess.setProcessEnvironment(umgebung);
    prozess.setWorkingDirectory(ordner);
    prozess.start(programm, argumente);
    TErgebnis ergebnis;
    if (!prozess.waitForFinished(5000)) {
        prozess.kill();
        prozess.waitForFinished();
        ADD_FAILURE() << "still running after 5 s";
        return ergebnis;
    }
    ergebnis.Code = prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1;
    ergebnis.Aus = prozess.readAllStandardOutput();
    ergebnis.Fehler = prozess.readAllStandardError();
    return ergebnis;
}

QStringList Inhalt(const QString& ordner) {
    return QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

TEST(Befehlszeile, TheProgramAnswersWithoutADisplayAndTouchesNoFolder) {
    const QByteArray hilfe = QByteArray::fromStdString(Hilfetext());
    // The usage says what the program is, where its data is and what it reads.
    for (const char* teil : {"Notizbuch", "aktuelle Ordner", "--help", "--version", "QNB_DATA",
                             "TZ", "DISPLAY", "-platform"})
        EXPECT_TRUE(hilfe.contains(teil)) << teil;
    struct TFall {
        QStringList Argumente;
        int Code;
        QByteArray Aus;
        QByteArray Fehler;
    };
    const QByteArray unbekannt = "qnb: unbekanntes Argument „--frob“\n\n" + hilfe;
    const std::vector<TFall> faelle = {
        {{QStringLiteral("--help")}, 0, hilfe, {}},
        {{QStringLiteral("-h")}, 0, hilfe, {}},
        {{QStringLiteral("--version")}, 0, "qnb " QNB_VERSION_ERWARTET "\n", {}},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-v")},
         0,
         "qnb " QNB_VERSION_ERWARTET "\n",
         {}},
        {{QStringLiteral("--frob")}, 2, {}, unbekannt},
        {{QStringLiteral("--frob"), QStringLiteral("--help")}, 2, {}, unbekannt},
        {{QStringLiteral("Anna")}, 2, {}, "qnb: unbekanntes Argument „Anna“\n\n" + hilfe},
    };
    // Without any display, and with one offscreen, where a program that started would show
    // its windows and wait.
    for (const bool offscreen : {false, true}) {
        for (const TFall& fall : faelle) {
            SCOPED_TRACE((offscreen ? "offscreen: qnb " : "no display: qnb ") +
                         fall.Argumente.join(QLatin1Char(' ')).toStdString());
            QTemporaryDir ordner;
            QTemporaryDir heim;
            ASSERT_TRUE(ordner.isValid() && heim.isValid());
            QProcessEnvironment umgebung = Ohne_Anzeige(heim.path());
            if (offscreen)
                umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            const TErgebnis ergebnis =
                Ausfuehren(QStringLiteral(QNB_PROGRAMM), fall.Argumente, umgebung, ordner.path());
            EXPECT_EQ(ergebnis.Code, fall.Code);
            EXPECT_EQ(ergebnis.Aus, fall.Aus);
            EXPECT_EQ(ergebnis.Fehler, fall.Fehler);
            EXPECT_EQ(Inhalt(ordner.path()), QStringList()) << "the data folder was touched";
            EXPECT_EQ(Inhalt(heim.path()), QStringList()) << "the home folder was touched";
        }
    }
}

// The launcher beside a stand-in for the program that writes down where it was started and
// with what.
class Startskript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Bin.isValid() && Heim.isValid() && Platz.isValid());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QNB_START), Bin.filePath(QStringLiteral("qnb-start"))));
        QFile programm(Bin.filePath(QStringLiteral("qnb")));
        ASSERT_TRUE(programm.open(QIODevice::WriteOnly));
        programm.write("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" >\"$QNB_PROTOKOLL\"\n");
        programm.close();
        ASSERT_TRUE(
            programm.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Starts the launcher with QNB_DATA set to the folder given (none: unset); returns the
    // stand-in's lines: its working directory, then its arguments.
    QStringList Starten(const std::optional<QString>& daten, const QStringList& argumente = {}) {
        QProcessEnvironment umgebung = Ohne_Anzeige(Heim.path());
        umgebung.remove(QStringLiteral("QNB_DATA"));
        if (daten)
            umgebung.insert(QStringLiteral("QNB_DATA"), *daten);
        const QString protokoll = Platz.filePath(QStringLiteral("protokoll"));
        QFile::remove(protokoll);
        umgebung.insert(QStringLiteral("QNB_PROTOKOLL"), protokoll);
        const TErgebnis ergebnis =
            Ausfuehren(QStringLiteral("/bin/sh"),
                       QStringList{Bin.filePath(QStringLiteral("qnb-start"))} + argumente, umgebung,
                       Platz.path());
        EXPECT_EQ(ergebnis.Code, 0) << ergebnis.Fehler.toStdString();
        QFile datei(protokoll);
        if (!datei.open(QIODevice::ReadOnly))
            return {};
        QStringList zeilen = QString::fromUtf8(datei.readAll()).split(QLatin1Char('\n'));
        zeilen.removeLast();
        return zeilen;
    }

    QTemporaryDir Bin;
    QTemporaryDir Heim;
    QTemporaryDir Platz; // where the launcher is started, and the files the cases name
};

TEST_F(Startskript, AFolderThatCannotBeMadeOrUsedGoesToTheProgramsBox) {
    const QString datei = Platz.filePath(QStringLiteral("eine Datei"));
    QFile(datei).open(QIODevice::WriteOnly);
    const QString gesperrt = Platz.filePath(QStringLiteral("gesperrt"));
    ASSERT_TRUE(QDir().mkdir(gesperrt, QFile::ReadOwner | QFile::WriteOwner));
    const QString boese = Platz.filePath(QStringLiteral("$(touch boese); `touch boese`"));
    ASSERT_TRUE(QFile(boese).open(QIODevice::WriteOnly)) << "a file of that name";
    std::vector<QString> ordner = {datei, datei + QStringLiteral("/darunter"), boese};
    // Root enters a folder without the right to all the same.
    if (!Als_Root())
        ordner.push_back(gesperrt);
    for (const QString& daten : ordner) {
        SCOPED_TRACE(daten.toStdString());
        EXPECT_EQ(Starten(daten, {QStringLiteral("--help")}),
                  (QStringList{Platz.path(), QStringLiteral("--datenordner-fehler"), daten}));
    }
    EXPECT_FALSE(QFile::exists(Platz.filePath(QStringLiteral("boese"))));
}

TEST_F(Startskript, TheProgramStartsInTheFolderMadeWhateverItsNameHolds) {
    const QString name = QStringLiteral("-x $(touch boese); `touch boese` \"'");
    const QString daten = Platz.filePath(QStringLiteral("neu/") + name);
    EXPECT_EQ(Starten(daten, {QStringLiteral("-platform"), QStringLiteral("xcb")}),
              (QStringList{daten, QStringLiteral("-platform"), QStringLiteral("xcb")}));
    EXPECT_TRUE(QFileInfo(daten).isDir());
    // Named relative to where the launcher starts, with a dash in front.
    EXPECT_EQ(Starten(name), QStringList{Platz.filePath(name)});
    EXPECT_EQ(Starten(std::nullopt), QStringList{Heim.filePath(QStringLiteral("QNB"))});
    EXPECT_EQ(Starten(QString()), QStringList{Heim.filePath(QStringLiteral("QNB"))})
        << "an empty QNB_DATA is the default";
    EXPECT_FALSE(QFile::exists(Platz.filePath(QStringLiteral("boese"))));
    EXPECT_FALSE(QFile::exists(Heim.filePath(QStringLiteral("boese"))));
}

class Datenordner_Box : public TTestordner {};

TEST_F(Datenordner_Box, TheBoxNamesTheFolderAsItIs) {
    Boxen.Fehler_Erwarten(QStringLiteral("Der Datenordner '/tmp/<b>Ä&Ö</b>' konnte nicht "
                                         "angelegt oder geöffnet werden!\rQNB wird nicht "
                                         "gestartet."));
    Datenordner_Fehler_Melden(QStringLiteral("/tmp/<b>Ä&Ö</b>"));
}

} // namespace
