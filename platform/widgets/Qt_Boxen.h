#pragma once
// The boxes the user sees: QMessageBox and QInputDialog with German captions and buttons.

#include "Boxen.h"

namespace Plattform {

class TQt_Boxen : public TBoxen {
public:
    void Fehler(const QString& text) override;
    void Hinweis(const QString& text) override;
    bool Frage(const QString& text) override;
    bool Frage_Nein_Vorgabe(const QString& text) override;
    std::optional<QString> Eingabe(const QString& titel, const QString& aufforderung,
                                   const QString& vorgabe) override;
};

} // namespace Plattform
