// A second program on a test's data folder. It signs a user in through the login window, as a
// person would, and stays signed in with the notebook window open until it is killed:
//
//   qnb-anmelde-helfer FOLDER NAME PASSWORD
//
// It prints "angemeldet" once the notebook window is shown. A line "speichern TEXT" on its
// input puts TEXT into the notebook and saves it, as the button does; it answers
// "gespeichert CODE". No box is shown; every question is No. It ends by itself after 30
// seconds, so that no test leaves it behind.

#include "Anmeldung_Unit.h"
#include "DateiStrg_Unit.h"
#include "Fenster_Naehte.h"
#include "Memo.h"
#include "Programmstart.h"
#include "QNB_Unit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 4)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication anwendung(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1])))
        return 2;
    Fenster_Erzeugen();
    Erste_Anzeige = false; // the test has made the administrator's file
    Plattform::Modal_Beobachten([](Plattform::TFenster& fenster) {
        auto* eingabe = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &fenster);
        QObject::connect(eingabe, &QSocketNotifier::activated, [] {
            std::string zeile;
            if (!std::getline(std::cin, zeile))
                std::_Exit(0);
            if (zeile.starts_with("speichern ")) {
                QNB_Fenster->Daten_Memo->Text_1252_Setzen(zeile.substr(10));
                QNB_Fenster->Speichern_ButtonClick();
                std::printf("gespeichert %d\n", Fehler_Code);
                std::fflush(stdout);
            }
        });
        std::puts("angemeldet");
        std::fflush(stdout);
    });
    QTimer::singleShot(30'000, [] { std::_Exit(3); });
    QTimer::singleShot(0, [&] {
        Anmeldung_Fenster->Benutzername_Edit->setText(QString::fromLocal8Bit(argv[2]));
        Anmeldung_Fenster->Kennwort_Edit->setText(QString::fromLocal8Bit(argv[3]));
        Anmeldung_Fenster->ButtonClick(Anmeldung_Fenster->OK_Button);
        std::puts("nicht angemeldet");
        std::fflush(stdout);
        std::_Exit(1);
    });
    return QApplication::exec();
}
