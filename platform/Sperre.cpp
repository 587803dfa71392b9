#include "Sperre.h"

#include "Zeichensatz.h"

#include <QLockFile>
#include <algorithm>
#include <vector>

namespace Plattform {
namespace {
// The names whose locks this program holds, one entry per holding object.
std::vector<std::string> Eigene;
} // namespace

TSperre::TSperre() = default;

TSperre::~TSperre() {
    Freigeben();
}

TSperre::TErgebnis TSperre::Nehmen(const std::string& datei) {
    Freigeben();
    // Names that would leave the data folder address no lock, as they address no file.
    if (datei.empty() || datei.find('/') != std::string::npos ||
        datei.find('\0') != std::string::npos)
        return TErgebnis::Unmoeglich;
    auto sperre = std::make_unique<QLockFile>(Text_Nach_Unicode(datei));
    // Never stale by age: a session may last for hours. A lock whose program has ended is
    // stale all the same, when that program ran on this machine.
    sperre->setStaleLockTime(0);
    if (!sperre->tryLock(0))
        return sperre->error() == QLockFile::LockFailedError ? TErgebnis::Vergeben
                                                             : TErgebnis::Unmoeglich;
    Datei = std::move(sperre);
    Name = datei;
    Eigene.push_back(Name);
    return TErgebnis::Genommen;
}

void TSperre::Freigeben() {
    if (!Datei)
        return;
    Datei->unlock();
    Datei.reset();
    const auto eintrag = std::find(Eigene.begin(), Eigene.end(), Name);
    if (eintrag != Eigene.end())
        Eigene.erase(eintrag);
    Name.clear();
}

bool TSperre::Gehalten() const {
    return Datei != nullptr;
}

bool Selbst_Gesperrt(const std::string& datei) {
    return std::find(Eigene.begin(), Eigene.end(), datei) != Eigene.end();
}

} // namespace Plattform
