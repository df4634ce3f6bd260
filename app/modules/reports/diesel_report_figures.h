#pragma once
// The figures of the two diesel reports. The sheet report is one holder's
// paper sheet for one shift: every fill written on it (voided ones too), the
// pump readings and their gap, the dip against what the book said at that
// moment, the signatures and the checks that concern the sheet. The summary
// report is a site's diesel over a period of production days: litres issued,
// moved and delivered, litres per machine hour by machine and by
// contractor, every holder's stock now and the checks of the period.
//
// Pure functions over records the caller has read; the diesel arithmetic is
// the ledger's and the diesel figures' (app/core), this file decides what
// goes into each report over which records and which span of time.
#include <optional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "app/core/diesel_figures.h"
#include "app/core/diesel_ledger.h"
#include "app/core/instant.h"
#include "app/records/records.h"

namespace qrd {

// One movement written on a sheet, every column as display text.
struct SheetRow {
    DieselMoveKind kind = DieselMoveKind::issue;
    QString fleet{};       // issue: the fleet number, else the raw target id, else "—"
    QString reg{};         // issue with a known machine: its registration; else "—"
    QString classLabel{};  // "Delivery", "Transfer", the machine's class text or "—"
    QString meter{};       // the machine's own meter written with the fill
    QString contractor{};  // issue: the contractor or "Own fleet"; else "—"
    QString workType{};
    QString time{};  // "HH:MM", local
    QString meterBefore{};
    QString meterAfter{};
    QString litres{};
    QString driver{};
    QString driverNo{};
    // Delivery: the supplier; transfer: the receiving holder's code, else
    // the receiving machine's fleet number; issue: none.
    std::optional<QString> counterparty{};
    bool voided = false;
    std::optional<QString> voidReason{};           // only on a voided row
    std::optional<InsightSeverity> severity{};     // never on a voided row

    // "from <supplier>" / "from supplier", "to <holder>" / "to —", or the fleet.
    QString who() const;

    bool operator==(const SheetRow&) const = default;
};

struct DieselSheetReport {
    QString siteCode{};
    QString shiftLabel{};  // "Day", "Night B"; "Shift" when the shift is not loaded
    DieselHolder holder{};
    DieselSheet sheet{};
    QList<SheetRow> rows{};  // in fill order, voided rows included
    std::optional<double> pumpOpen{};
    std::optional<double> pumpClose{};
    std::optional<double> pumpMoved{};  // close less open, with both readings only
    double issuedL = 0;
    double transferredL = 0;
    double deliveredL = 0;
    HolderStock stock{};                 // the holder's book stock now
    std::optional<double> bookAtDip{};   // what the book held at this sheet's dip
    std::optional<double> dipVariance{};  // dip less the book at the dip; + found more
    QList<DieselInsight> checks{};
    std::optional<QString> capturedBy{};
    std::optional<QString> signedBy{};
    Instant asOf{};
    std::optional<Instant> shiftDate{};  // local midnight of the production date

    // The first word of the shift label; "Shift" when there is none.
    QString shiftWord() const;
    // Pump moved less the litres filled out (deliveries do not count).
    std::optional<double> pumpGap() const;
    bool hasDeliveries() const;
    bool hasTransfers() const;
};

struct DieselSummaryReport {
    QString siteCode{};
    QString periodLabel{};
    Instant from{};
    Instant to{};  // not included
    Instant asOf{};
    DieselTotals totals{};
    QList<MachineBurn> burns{};
    QMap<MachineClass, double> medians{};
    QList<GroupBurn> byContractor{};
    QList<HolderLine> holders{};
    QList<DieselInsight> checks{};

    double machineLitres() const;
    // Over the machines with whole hours; none when no machine has them.
    std::optional<double> lph() const;
    // The burns without a litres-per-hour figure, in burn order.
    QList<MachineBurn> noHours() const;
    // The hours of the burns whose hours are known; none when no burn has any.
    std::optional<double> machineHours() const;
    bool isEmpty() const;
};

// The inputs of one sheet report, named so that no list lands in another's
// place: build it with designated initialisers, every field given.
struct DieselSheetInputs {
    const DieselHolder& holder;
    const QList<DieselHolder>& holders;  // every holder of the site
    const QHash<QString, Machine>& machineById;
    const QList<DieselMovement>& movements;  // every loaded movement of the site
    const Instant& now;
    const std::optional<Instant>& shiftDate;
    const DieselSheet& sheet;
    const QList<DieselSheet>& sheets;  // every loaded sheet of the site
    const QString& shiftLabel;
    const QString& siteCode;
    // Display names by user id.
    const QHash<QString, QString>& userNames;
};

struct DieselSummaryInputs {
    const Instant& from;
    const Instant& to;  // not included
    const QList<DieselHolder>& holders;
    // The machine-hours rows of the shifts that start in the period.
    const QList<MachineShiftHours>& hourRows;
    const QHash<QString, Machine>& machineById;
    const QList<DieselMovement>& movements;  // every loaded one, not only the period's
    const Instant& now;
    const QString& periodLabel;
    const QList<DieselSheet>& sheets;
    // Each of the period's shifts' length in hours, by shift id.
    const QHash<QString, double>& shiftLengths;
    // For rows whose shift is not in `shiftLengths`.
    double shiftHours;
    const QString& siteCode;
};

namespace diesel_report_figures {

DieselSheetReport dieselSheetReport(const DieselSheetInputs& inputs);
DieselSummaryReport dieselSummaryReport(const DieselSummaryInputs& inputs);

// Each user's trimmed full name, or the e-mail address when the name is
// blank: the names a sheet's capturer and signer are shown by.
QHash<QString, QString> userNames(const QList<AppUser>& users);

// A whole figure without decimals, any other with one; grouped, "−" below 0.
using diesel_ledger::litresText;

// The minimum machine hours of a class median over [from, to): 0.6 of the
// period's hours, at most 20; 20 for an empty period.
double minimumHours(const Instant& from, const Instant& to);

// The helpers of the builders, reachable for tests.
namespace detail {

// Trimmed; none for a missing or empty result.
std::optional<QString> _clean(const std::optional<QString>& text);
// `_clean`, "—" in place of none.
QString _or(const std::optional<QString>& text);
// The trimmed display name of a known user; none otherwise.
std::optional<QString> _nameOf(const std::optional<QString>& userId, const QHash<QString, QString>& userNames);
// One movement as a sheet row. `holdersByKey` gives the receiving holder of
// a transfer; a voided row drops `severity`.
SheetRow _row(const DieselMovement& movement, const QHash<QString, Machine>& machineById,
              const QHash<QString, const DieselHolder*>& holdersByKey, std::optional<InsightSeverity> severity);

}  // namespace detail

}  // namespace diesel_report_figures
}  // namespace qrd
