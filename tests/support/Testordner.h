#pragma once
// Each test runs in a fresh data folder, which is the working directory, with scripted boxes
// that fail the test on any box it did not announce.

#include "Naehte.h"
#include "Skript_Boxen.h"

#include <QByteArray>
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

class TTestordner : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Raw access to files of the data folder, bypassing the layer under test.
    static QByteArray Datei_Inhalt(const std::string& name);
    static void Datei_Schreiben(const std::string& name, const QByteArray& inhalt);
    static QDateTime Datei_Zeit(const std::string& name);
    static void Datei_Zeit_Setzen(const std::string& name, const QDateTime& zeit);
    static unsigned Dateirechte(const std::string& name); // the permission bits, as 0600
    // Makes the file read-only (mode 0400) for this test. Root writes such a file all the
    // same, by its capability CAP_DAC_OVERRIDE; the test's thread gives that up until the test
    // ends, so that root meets the file as its owner would.
    void Schreibschutz_Setzen(const std::string& name);

    TSkript_Boxen Boxen;

private:
    bool Rechte_Abgegeben = false;
    QTemporaryDir Ordner;
    QString Vorher;
};

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* aus) {
    *aus << '"' << text.toStdString() << '"';
}

// True when the test runs as root, which may write read-only files.
bool Als_Root();

// The platform's counts of renames and syncs, taken when made. A commit puts a new file in
// place by a rename; it is durable only when that file was synced before and the folder after.
struct TFestschreibung {
    TFestschreibung();
    long Umbenannt;
    long Datei_Synchronisiert;
    long Ordner_Synchronisiert;
};
// Fails the test unless exactly `commits` renames were made since `vorher`, each with its file
// and the folder synced.
void Festgeschrieben_Pruefen(const TFestschreibung& vorher, long commits, const std::string& was);
