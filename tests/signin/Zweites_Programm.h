#pragma once
// A second program signed in on the test's data folder (tests/signin/Anmelde_Helfer.cpp).

#include <QProcess>
#include <string>

class TZweites_Programm {
public:
    ~TZweites_Programm() { Toeten(); }

    // Starts the helper in the current folder and waits until it has signed the user in;
    // false when it did not within a few seconds.
    bool Anmelden(const std::string& name, const std::string& kennwort);
    // Saves the text in the helper's notebook, as its save button does; false unless the save
    // reported no error within a few seconds.
    bool Speichern(const std::string& text);
    // Kills the helper with SIGKILL, as a crash would end it, and waits for its end.
    void Toeten();

private:
    // The helper's next line of output, without its end; empty when none came in time.
    QByteArray Zeile_Lesen();
    QProcess Prozess;
};
