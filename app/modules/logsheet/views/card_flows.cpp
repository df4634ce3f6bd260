/*
 * Stands in for the card's flows: each call shows the same notice and hands back a future that is
 * already finished, so a card can start and chain on it as on a real conversation. Nothing here
 * touches the controller or the context widget.
 */
#include "app/modules/logsheet/views/card_flows.h"

#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"

namespace qrd {

namespace {

class PendingCardFlows final : public CardFlows {
public:
    QFuture<void> addTruck(QWidget*, LogsheetController&, const QString&) override { return notYet(); }
    QFuture<void> pickMaterial(QWidget*, LogsheetController&, const ExcavatorGroup&) override { return notYet(); }
    QFuture<void> block(QWidget*, LogsheetController&, const ExcavatorGroup&) override { return notYet(); }
    // Answers false, so a caller that goes to the hour once the truck is on it stays where it is.
    QFuture<bool> putOnHour(QWidget*, LogsheetController&, const QString&, const Instant&, const Machine&) override {
        notYet();
        return readyFuture(false);
    }
    QFuture<void> hourNote(QWidget*, LogsheetController&, const QString&, const Instant&) override { return notYet(); }
    QFuture<void> editHours(QWidget*, LogsheetController&, const Machine&) override { return notYet(); }
    QFuture<void> changeExcavator(QWidget*, LogsheetController&, const ExcavatorGroup&) override { return notYet(); }
    QFuture<void> removeExcavator(QWidget*, LogsheetController&, const ExcavatorGroup&) override { return notYet(); }

private:
    static QFuture<void> notYet() {
        logsheet_widgets::sayWhy(QStringLiteral("This step is not in this version of QRD yet."));
        return readyFuture();
    }
};

}  // namespace

CardFlows& pendingCardFlows() {
    // Built on the first call and shared by later ones; it has no fields to carry between cards.
    static PendingCardFlows flows;
    return flows;
}

}  // namespace qrd
