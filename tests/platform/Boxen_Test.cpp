/*
 * Checks that message, question and input boxes can be answered by a script instead of a user.
 * Each test queues the boxes it expects in Skript and then calls the program's box functions,
 * which go to that script while it is installed. Whatever does not match arrives as text in
 * Probleme, so the tests compare answers, problems, boxes shown and expectations still open. The
 * installed script and the request to end the program live outside the fixture, so both are set up
 * before a test and reset after it.
 */
#include "Anwendung.h"
#include "Boxen.h"
#include "Naehte.h"
#include "Skript_Boxen.h"

#include <gtest/gtest.h>

namespace {

using namespace Plattform;

class Boxen : public ::testing::Test {
protected:
    void SetUp() override {
        Skript.Problem_Melden = [this](const QString& p) { Probleme.push_back(p); };
        Boxen_Setzen(&Skript);
        Beenden_Zuruecksetzen();
    }
    void TearDown() override {
        // Takes the script out while it still exists; the installed pointer would otherwise
        // outlive the fixture that owns it.
        Boxen_Setzen(nullptr);
        Beenden_Zuruecksetzen();
    }
    ::TSkript_Boxen Skript;
    std::vector<QString> Probleme;
};

TEST_F(Boxen, AnswersFromTheScriptAndRecordsEveryBox) {
    Skript.Hinweis_Erwarten(QStringLiteral("Hallo"));
    Skript.Frage_Erwarten(QStringLiteral("Weiter?"), true);
    Skript.Frage_Erwarten(QStringLiteral("Nochmal?"), false);
    Skript.Eingabe_Erwarten(QStringLiteral("Neu"), QStringLiteral("Name:"), {},
                            QStringLiteral("Bernd"));
    // The same box is expected twice with different answers, so the order of the script decides:
    // first the name, then no value.
    Skript.Eingabe_Erwarten(QStringLiteral("Neu"), QStringLiteral("Name:"), {}, std::nullopt);
    Hinweis_Box_Zeigen(QStringLiteral("Hallo"));
    EXPECT_TRUE(Frage_Stellen(QStringLiteral("Weiter?")));
    EXPECT_FALSE(Frage_Stellen(QStringLiteral("Nochmal?")));
    EXPECT_EQ(Eingabe_Erfragen(QStringLiteral("Neu"), QStringLiteral("Name:"), {}),
              QStringLiteral("Bernd"));
    EXPECT_EQ(Eingabe_Erfragen(QStringLiteral("Neu"), QStringLiteral("Name:"), {}), std::nullopt);
    EXPECT_TRUE(Probleme.empty());
    EXPECT_EQ(Skript.Offen(), 0u);
    ASSERT_EQ(Skript.Gezeigt().size(), 5u);
    EXPECT_EQ(Skript.Gezeigt()[0].Titel, QStringLiteral("Information"));
    EXPECT_EQ(Skript.Gezeigt()[1].Titel, QStringLiteral("Bestätigen"));
}

TEST_F(Boxen, UnexpectedOrDifferentBoxIsAProblemAndQuestionIsNo) {
    EXPECT_FALSE(Frage_Stellen(QStringLiteral("Löschen?")));
    Skript.Fehler_Erwarten(QStringLiteral("A"));
    Fehler_Box_Zeigen(QStringLiteral("B"));
    Skript.Frage_Erwarten(QStringLiteral("X"), true);
    EXPECT_FALSE(Frage_Stellen(QStringLiteral("Y")));
    // One problem each: a question nobody expected, B in place of A, and Y in place of X, whose
    // scripted yes is not given out.
    EXPECT_EQ(Probleme.size(), 3u);
    // An input box that opens with another default text than expected.
    Skript.Eingabe_Erwarten(QStringLiteral("Umbenennen"), QStringLiteral("Name:"),
                            QStringLiteral("Anna"), QStringLiteral("Anne"));
    EXPECT_EQ(Eingabe_Erfragen(QStringLiteral("Umbenennen"), QStringLiteral("Name:"), {}),
              std::nullopt);
    EXPECT_EQ(Probleme.size(), 4u);
    Skript.Eingabe_Erwarten(QStringLiteral("Umbenennen"), QStringLiteral("Name:"),
                            QStringLiteral("Anna"), QStringLiteral("Anne"));
    EXPECT_EQ(Eingabe_Erfragen(QStringLiteral("Umbenennen"), QStringLiteral("Name:"),
                               QStringLiteral("Anna")),
              QStringLiteral("Anne"));
    EXPECT_EQ(Probleme.size(), 4u);
}

TEST_F(Boxen, NothingIsShownWhileTheProgramEnds) {
    Skript.Frage_Erwarten(QStringLiteral("Speichern?"), true);
    Beenden_Anfordern();
    EXPECT_TRUE(Wird_Beendet());
    // The script holds a yes for this very question; the no shows that the script is not consulted
    // once the end is requested.
    EXPECT_FALSE(Frage_Stellen(QStringLiteral("Speichern?")));
    Fehler_Box_Zeigen(QStringLiteral("Fehler"));
    EXPECT_EQ(Eingabe_Erfragen(QStringLiteral("T"), QStringLiteral("A"), {}), std::nullopt);
    EXPECT_TRUE(Skript.Gezeigt().empty());
    EXPECT_EQ(Skript.Offen(), 1u) << "the question was never asked";
}

} // namespace
