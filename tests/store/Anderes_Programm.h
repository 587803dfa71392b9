#pragma once
// Another program on the data folder, forked from the test: it runs a step and ends with the
// code the step returns. None runs longer than 10 s, and none outlives its test.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

class TAnderes_Programm {
public:
    explicit TAnderes_Programm(const std::function<int()>& schritt) : Kind(::fork()) {
        if (Kind == 0) {
            ::alarm(10);
            ::_exit(schritt());
        }
        EXPECT_GT(Kind, 0) << "fork failed";
    }
    TAnderes_Programm(TAnderes_Programm&& anderes) noexcept
        : Kind(std::exchange(anderes.Kind, -1)) {}
    TAnderes_Programm(const TAnderes_Programm&) = delete;
    TAnderes_Programm& operator=(const TAnderes_Programm&) = delete;
    TAnderes_Programm& operator=(TAnderes_Programm&&) = delete;
    ~TAnderes_Programm() { Beenden(); }

    // Waits for the end: the step's code, or -1 when the program died of a signal or did not
    // end within the time given (it is killed then, and the test fails).
    int Ende(std::chrono::milliseconds frist = std::chrono::seconds(10)) {
        if (Kind <= 0)
            return -1;
        const auto bis = std::chrono::steady_clock::now() + frist;
        int status = 0;
        for (;;) {
            const pid_t fertig = ::waitpid(Kind, &status, WNOHANG);
            if (fertig == Kind)
                break;
            if (fertig < 0) {
                Kind = -1;
                return -1;
            }
            if (std::chrono::steady_clock::now() > bis) {
                ADD_FAILURE() << "another program did not end in time";
                Beenden();
                return -1;
            }
            ::usleep(1'000);
        }
        Kind = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Kills it at once, wherever it is.
    void Beenden() {
        if (Kind <= 0)
            return;
        ::kill(Kind, SIGKILL);
        ::waitpid(Kind, nullptr, 0);
        Kind = -1;
    }

private:
    pid_t Kind;
};

// The raw status of a child forked by the test itself, once it ended; a child still running at
// the deadline is killed, and the test fails.
inline int Ende_Abwarten(pid_t kind, std::chrono::steady_clock::time_point frist) {
    int status = 0;
    for (;;) {
        const pid_t fertig = ::waitpid(kind, &status, WNOHANG);
        if (fertig == kind)
            return status;
        if (fertig < 0)
            return -1;
        if (std::chrono::steady_clock::now() > frist) {
            ::kill(kind, SIGKILL);
            ::waitpid(kind, &status, 0);
            ADD_FAILURE() << "a child did not end in time";
            return -1;
        }
        ::usleep(2'000);
    }
}

// Runs the step in another program and waits for its end: the step's code.
inline int Anderswo(const std::function<int()>& schritt) {
    return TAnderes_Programm(schritt).Ende();
}

// The programs meet by files of the data folder: one makes a mark, the other waits for it.
inline void Marke_Setzen(const char* datei) {
    ::close(::open(datei, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
}

// True once the mark is there; false after the time given.
inline bool Marke_Abwarten(const char* datei,
                           std::chrono::milliseconds frist = std::chrono::seconds(5)) {
    const auto bis = std::chrono::steady_clock::now() + frist;
    while (!QFileInfo::exists(QString::fromLatin1(datei))) {
        if (std::chrono::steady_clock::now() > bis)
            return false;
        ::usleep(1'000);
    }
    return true;
}
