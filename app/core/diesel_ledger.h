#pragma once
// The diesel ledger: which places at a site hold diesel, which fills belong
// to a sheet, how a movement changes a holder's book stock, the book stock
// since the last dip, the pump reading the next fill starts from, and what is
// wrong with a sheet. Pure functions over the stored records; callers keep
// the results while their lists stay the same.
#include <optional>

#include <QList>
#include <QString>

#include "app/core/instant.h"
#include "app/records/diesel_movement.h"
#include "app/records/diesel_sheet.h"
#include "app/records/diesel_tank.h"
#include "app/records/machine.h"

namespace qrd {

// A place that holds diesel: a tank, or a bowser (a machine of class
// diesel_bowser or diesel_truck). Exactly one of the two is set; holders are
// matched by `key()`, never by value.
struct DieselHolder {
    std::optional<DieselTank> tank{};
    std::optional<Machine> machine{};

    // "tank:<tank id>" or "machine:<machine id>".
    QString key() const;
    // A tank's name; a bowser's make and model (each left out when missing or
    // blank), or "Bowser" when both are.
    QString name() const;
    // A tank's code, a bowser's fleet number.
    QString code() const;
    // A tank's capacity, a bowser's own tank capacity.
    std::optional<double> capacityL() const;
};

// A holder's book stock from its latest dip.
struct HolderStock {
    std::optional<double> bookL{};
    std::optional<double> dipL{};
    std::optional<Instant> dipAt{};
    std::optional<double> varianceL{};  // latest dip less the book at that moment
    double inL = 0;
    double outL = 0;  // a positive number
};

enum class DieselFlagKind { chainBreak, pumpTotal, overCapacity, negativeStock };

// One finding on a sheet.
struct DieselFlag {
    DieselFlagKind kind = DieselFlagKind::chainBreak;
    QString text{};
    std::optional<QString> movementId{};  // chainBreak only

    bool operator==(const DieselFlag&) const = default;
};

namespace diesel_ledger {

// The site's live tanks by code, then its active bowsers and diesel trucks by
// fleet number; codes compare character code by character code.
QList<DieselHolder> holdersAt(const QString& siteId, const QList<DieselTank>& tanks,
                              const QList<Machine>& machines);

// The sheet's movements that are not voided, earliest first, and at the same
// instant by the lower before-meter (a missing one counts as 0).
QList<DieselMovement> fillsOf(const DieselSheet& sheet, const QList<DieselMovement>& movements);

// Signed litres the movement moves into (+) or out of (−) the holder, given
// the holder key of the sheet it is booked on.
double effectOn(const QString& holderKey, const DieselMovement& movement,
                const std::optional<QString>& sheetHolderKey);

// The holder's book stock since its latest dip. Movements on sheets that are
// not given are ignored; one at the very instant of a dip counts before it.
HolderStock stockOf(const QString& holderKey, const QList<DieselSheet>& sheets,
                    const QList<DieselMovement>& movements);

// The findings on a sheet: chain breaks, the pump total, then the holder's
// over-capacity and negative stock.
QList<DieselFlag> checkSheet(const DieselSheet& sheet, const QList<DieselMovement>& movements,
                             std::optional<double> capacityL, const HolderStock& stock);

// The pump reading the next fill on the sheet should start from: the last
// fill's after-meter, else the sheet's pump open.
std::optional<double> nextMeterBefore(const DieselSheet& sheet,
                                      const QList<DieselMovement>& movements);

// Whether machines of the class carry diesel to others (and so are holders).
bool isBowser(MachineClass machineClass);

// Codes, fleet numbers and subjects in plain text order, character code by
// character code (case matters: T10 before T2, B before a).
bool codeLess(const QString& a, const QString& b);

// Litres as the ledger and the reports write them: a whole figure without
// decimals, any other with one.
QString litresText(double litres);

}  // namespace diesel_ledger
}  // namespace qrd
