#include "Klonen.h"

#include "Aufruf.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Plattform {
namespace {

// Of each device met, whether its files can share blocks. Only XFS and btrfs are asked at all,
// so that a file system that cannot clone costs no failed call; one of them made without
// shared blocks (XFS without reflink) answers once, and is then not asked again.
struct TKlonbar {
    dev_t Geraet;
    bool Kann;
};
std::vector<TKlonbar> Geraete;

constexpr unsigned long Art_XFS = 0x58465342;
constexpr unsigned long Art_Btrfs = 0x9123683E;

// What the system answers where two files cannot share blocks: not this file system, not these
// two files (two devices), or no such call.
constexpr std::initializer_list<int> Kann_Nicht_Klonen = {EOPNOTSUPP, EXDEV, EINVAL, ENOTTY,
                                                          ENOSYS};

// The file system of the open file fd, of the file `name`, whose device is `geraet`.
TKlonbar& Geraet_Klonbar(int fd, dev_t geraet, const std::string& name) {
    const auto bekannt = std::find_if(Geraete.begin(), Geraete.end(),
                                      [&](const TKlonbar& g) { return g.Geraet == geraet; });
    if (bekannt != Geraete.end())
        return *bekannt;
    struct statfs info {};
    const bool kann = Aufrufen(Ueber("Prüfen", name), [&] { return ::fstatfs(fd, &info); }) == 0 &&
                      (static_cast<unsigned long>(info.f_type) == Art_XFS ||
                       static_cast<unsigned long>(info.f_type) == Art_Btrfs);
    return Geraete.emplace_back(TKlonbar{geraet, kann});
}

} // namespace

bool Klonbar_Bekannt(dev_t geraet) {
    return std::any_of(Geraete.begin(), Geraete.end(),
                       [&](const TKlonbar& g) { return g.Geraet == geraet && g.Kann; });
}

void Klonbarkeit_Vergessen() {
    Geraete.clear();
}

bool TDatei::Klonbar() const {
    return Deskriptor >= 0 && Geraet_Klonbar(Deskriptor, Stand_Beim_Oeffnen.Geraet, Dateiname).Kann;
}

TDatei::TKlon TDatei::Klonen_Aus(const TDatei& quelle) {
    if (Deskriptor < 0 || quelle.Deskriptor < 0)
        return TKlon::Gescheitert;
    TKlonbar& klonbar =
        Geraet_Klonbar(quelle.Deskriptor, quelle.Stand_Beim_Oeffnen.Geraet, quelle.Dateiname);
    if (!klonbar.Kann)
        return TKlon::Nicht_Moeglich;
    // Counted as a write of the new file, which it is.
    TStoerung geplant = Gestoert(TAufruf::Schreiben);
    if (Aufrufen(
            Ueber("Klonen", Dateiname), geplant,
            [&] { return ::ioctl(Deskriptor, FICLONE, quelle.Deskriptor); },
            Kann_Nicht_Klonen) == 0)
        return TKlon::Geklont;
    if (std::find(Kann_Nicht_Klonen.begin(), Kann_Nicht_Klonen.end(), errno) ==
        Kann_Nicht_Klonen.end())
        return TKlon::Gescheitert;
    klonbar.Kann = false;
    return TKlon::Nicht_Moeglich;
}

std::optional<qint64> TDatei::Abschnitte_Zaehlen() {
    TStoerung geplant = Gestoert(TAufruf::Lesen);
    if (Deskriptor < 0)
        return std::nullopt;
    // No room for the extents themselves: the system then only counts them. (The structure
    // ends in an array of them, which C++ cannot declare as a variable.)
    alignas(fiemap) std::array<unsigned char, sizeof(fiemap)> speicher{};
    auto* const karte = reinterpret_cast<fiemap*>(speicher.data());
    karte->fm_length = FIEMAP_MAX_OFFSET;
    if (Aufrufen(Ueber("Lesen der Abschnitte", Dateiname), geplant,
                 [&] { return ::ioctl(Deskriptor, FS_IOC_FIEMAP, karte); }) != 0)
        return std::nullopt;
    return static_cast<qint64>(karte->fm_mapped_extents);
}

} // namespace Plattform
