/*
 * Derives a sheet's holder key and id, and makes edited copies without touching the original.
 */
#include "app/records/diesel_sheet.h"

#include "app/core/uuid.h"

namespace qrd {

QString DieselSheet::holderKey() const {
    return tankId ? tankHolderKey(*tankId) : machineHolderKey(bowserId.value_or(QString()));
}

QString DieselSheet::idFor(const QString& shiftId, const QString& holderKey) {
    // A version 5 UUID depends only on its input, so devices working offline reach the same id.
    return uuid::uuidV5(shiftId + QLatin1Char('|') + holderKey);
}

DieselSheet DieselSheet::copyWith(const Changes& c) const {
    DieselSheet s = *this;
    if (c.pumpOpen) s.pumpOpen = c.pumpOpen;
    if (c.pumpClose) s.pumpClose = c.pumpClose;
    if (c.dipL) s.dipL = c.dipL;
    if (c.dipAt) s.dipAt = c.dipAt;
    if (c.notes) s.notes = c.notes;
    if (c.refNo) s.refNo = c.refNo;
    // Runs after refNo is copied, so clearing wins when both are given.
    if (c.clearRef) s.refNo = std::nullopt;
    if (c.signedBy) s.signedBy = c.signedBy;
    if (c.signedAt) s.signedAt = c.signedAt;
    s.primaryKey = std::nullopt;
    return s;
}

}  // namespace qrd
