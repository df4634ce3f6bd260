/*
 * Works out which holder a movement fills and how it changes book stock; voiding returns a changed
 * copy.
 */
#include "app/records/diesel_movement.h"

namespace qrd {

std::optional<QString> DieselMovement::transferTo() const {
    if (kind != DieselMoveKind::transfer) return std::nullopt;
    if (toTankId) return QStringLiteral("tank:") + *toTankId;
    return QStringLiteral("machine:") + toMachineId.value_or(QString());
}

DieselMovement DieselMovement::voided(Instant at, const QString& reason) const {
    DieselMovement m = *this;
    m.endDate = at;
    m.endReason = reason;
    // The row number belongs to the record read from the mirror, not to this copy.
    m.primaryKey = std::nullopt;
    return m;
}

double DieselMovement::bookChange(const QString& holderKey, const QString& sheetHolderKey) const {
    if (isVoided()) return 0.0;
    double change = 0.0;
    if (sheetHolderKey == holderKey) {
        change += kind == DieselMoveKind::delivery ? litres : -litres;
    }
    // A 200-litre transfer from tank:A to tank:B gives -200 for A and +200 for B.
    if (transferTo() == holderKey) change += litres;
    return change;
}

}  // namespace qrd
