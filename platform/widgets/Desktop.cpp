#include "Desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace Plattform {

void Verknuepfung_Uebergeben(const QString& ziel) {
    if (Desktop_Ersatz) {
        Desktop_Ersatz(ziel);
        return;
    }
    // Whether a program could open it is not reported, as on the desktop itself.
    QDesktopServices::openUrl(QUrl(ziel, QUrl::TolerantMode));
}

} // namespace Plattform
