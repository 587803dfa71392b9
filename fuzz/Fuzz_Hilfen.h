#pragma once
// Shared by the fuzz targets that take their input as a user file "Anna.dat".

#include "DateiStrg_Unit.h"
#include "Haken.h"

#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fuzz {

inline const TKurztext Name = "Anna";

// A data folder of the run's own, as the working directory.
inline void Ordner_Anlegen() {
    static QTemporaryDir* ordner = new QTemporaryDir;
    if (!ordner->isValid() || !QDir::setCurrent(ordner->path()))
        std::abort();
}

// Writes the input as "Anna.dat", and then, once the bytes are on disk, stamps the file with
// the date its header names, so that the check gets past the date for well-formed headers.
inline void Datei_Anlegen(const uint8_t* daten, size_t groesse) {
    const int fd = ::open("Anna.dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    for (size_t geschrieben = 0; geschrieben < groesse;) {
        const ssize_t n = ::write(fd, daten + geschrieben, groesse - geschrieben);
        if (n <= 0)
            std::abort();
        geschrieben += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        std::abort();
    if (groesse == 0)
        return;
    Fehler_Code = 0;
    const TKurztext text(reinterpret_cast<const char*>(daten) + 1,
                         std::min<size_t>(daten[0], groesse - 1));
    const TBenutzerKopf kopf = Kopf_Dekodieren(Name, text);
    const auto zeit = Plattform::Zeitpunkt(Plattform::DOS_Zeit_Nach(kopf.Datum));
    if (Fehler_Code == 0 && zeit) {
        const timespec zeiten[2] = {{0, UTIME_OMIT}, *zeit};
        if (::utimensat(AT_FDCWD, "Anna.dat", zeiten, 0) != 0)
            std::abort();
    }
    Fehler_Code = 0;
}

// With QNB_FUZZ_CODES set, the codes of the check that the inputs reached are printed at the
// end of the run (tools/fuzz runs the corpus so once).
class TCodes {
public:
    void Zaehlen(uint8_t code) { ++Anzahl[code]; }
    ~TCodes() {
        if (!std::getenv("QNB_FUZZ_CODES"))
            return;
        std::fprintf(stderr, "codes reached:");
        for (size_t code = 0; code < Anzahl.size(); ++code)
            if (Anzahl[code] != 0)
                std::fprintf(stderr, " %zu (%lu)", code, Anzahl[code]);
        std::fprintf(stderr, "\n");
    }

private:
    std::array<unsigned long, 256> Anzahl{};
};

} // namespace Fuzz
