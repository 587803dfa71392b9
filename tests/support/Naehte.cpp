/*
 * Makes system calls fail or fall short, counts them and pins the clock, all through the hooks in
 * Haken. One plan and one time are kept at file scope, where the hook functions find them. Setting
 * a plan replaces the whole of the old one, so its counters restart at zero, and Geplant then
 * counts each call before deciding about it.
 */
#include "Naehte.h"

#include "Dateisystem.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Plattform {
namespace {

struct TFehlerplan {
    bool Aktiv = false;
    TAufruf Art = TAufruf::Oeffnen;
    long N = 0;
    bool Dauerhaft = false;
    TStoerung Stoerung;
    // Indexed by the value of the call's kind, so Sperren must stay the highest value in TAufruf.
    std::array<long, static_cast<size_t>(TAufruf::Sperren) + 1> Gezaehlt{};
};
TFehlerplan Plan;

// Counts the call and tells what the plan makes of it.
TStoerung Geplant(TAufruf art) {
    const long n = ++Plan.Gezaehlt[static_cast<size_t>(art)];
    // Counts start at 1, so N = 0 without Dauerhaft matches nothing. With N = 2 only call 2 is
    // hit; Dauerhaft adds calls 3, 4 and so on.
    if (Plan.Aktiv && art == Plan.Art && (n == Plan.N || (Plan.Dauerhaft && n > Plan.N)))
        return Plan.Stoerung;
    return {};
}

// A plan takes the place of a hook that a test set itself.
void Plan_Setzen(const TFehlerplan& plan) {
    Plan = plan;
    Haken::Aufruf_Gestoert = &Geplant;
}

std::optional<QDateTime> Feste_Uhr;

} // namespace

void Uhr_Festsetzen(std::optional<QDateTime> zeit) {
    Feste_Uhr = std::move(zeit);
    // A lambda without captures converts to a function pointer. It dereferences the optional
    // unchecked, so the hook is set only while there is a time.
    QDateTime (*uhr)() = [] { return *Feste_Uhr; };
    Haken::Uhr = Feste_Uhr ? uhr : nullptr;
}

void Fehler_Planen(TAufruf art, long n, bool dauerhaft, int fehler) {
    Plan_Setzen(TFehlerplan{true, art, n, dauerhaft, TStoerung{fehler, -1}, {}});
}

void Kurz_Schreiben_Planen(long n, long bytes, int fehler) {
    Plan_Setzen(TFehlerplan{true, TAufruf::Schreiben, n, false, TStoerung{fehler, bytes}, {}});
}

void Kurz_Kopieren_Planen(long n, long bytes, int fehler) {
    Plan_Setzen(TFehlerplan{true, TAufruf::Kopieren, n, false, TStoerung{fehler, bytes}, {}});
}

void Fehlerplan_Loeschen() {
    // The inactive plan still installs Geplant, so calls go on being counted.
    Plan_Setzen(TFehlerplan{});
}

long Aufrufe_Gezaehlt(TAufruf art) {
    return Plan.Gezaehlt[static_cast<size_t>(art)];
}

void Unlesbar_Ersetzen(const std::string& name) {
    const std::optional<QByteArray> pfad = Systempfad(name);
    ASSERT_TRUE(pfad) << name;
    const QByteArray neu = *pfad + ".neu";
    const int alt = ::open(pfad->constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(alt, 0) << name << ": " << std::strerror(errno);
    struct stat info {};
    std::string inhalt;
    bool gelesen = ::fstat(alt, &info) == 0;
    if (gelesen) {
        inhalt.resize(static_cast<size_t>(info.st_size));
        gelesen = ::read(alt, inhalt.data(), inhalt.size()) == info.st_size;
    }
    ::close(alt);
    ASSERT_TRUE(gelesen) << name << ": " << std::strerror(errno);
    const int kopie =
        ::open(neu.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    ASSERT_GE(kopie, 0) << neu.constData() << ": " << std::strerror(errno);
    const timespec zeiten[2] = {info.st_atim, info.st_mtim};
    // The times are set after the write, which would itself change the last-write time.
    const bool geschrieben = ::write(kopie, inhalt.data(), inhalt.size()) == info.st_size &&
                             ::futimens(kopie, zeiten) == 0;
    EXPECT_TRUE(geschrieben) << neu.constData() << ": " << std::strerror(errno);
    EXPECT_EQ(::close(kopie), 0) << std::strerror(errno);
    ASSERT_EQ(::rename(neu.constData(), pfad->constData()), 0) << std::strerror(errno);
    // Planned last: an assertion that returns early above leaves the previous plan and its counts
    // untouched.
    Fehler_Planen(TAufruf::Lesen, 1);
}

} // namespace Plattform
