#pragma once
// Diesel figures over a window [start, end): totals, burn per machine in
// litres per machine hour, class medians, the site's burn, burn per
// contractor, one line per holder with its book stock, the bars of the burn
// chart and the insights that point at something to check. Pure functions.
#include <optional>
#include <utility>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "app/core/instant.h"
#include "app/records/diesel_movement.h"
#include "app/records/diesel_sheet.h"
#include "app/records/machine.h"
#include "app/records/machine_shift_hours.h"
#include "app/core/diesel_ledger.h"

namespace qrd {

// Two optional instants are the same when both are missing or both name the
// same moment.
bool sameInstant(const std::optional<Instant>& a, const std::optional<Instant>& b);

struct DieselTotals {
    double issuedL = 0;
    double transferredL = 0;
    double deliveredL = 0;
    int issues = 0;
    int machines = 0;

    bool operator==(const DieselTotals&) const = default;
};

struct MachineBurn {
    QString machineId{};
    QString fleetNo{};
    QString contractor{};
    std::optional<QString> registrationNo{};
    std::optional<MachineClass> machineClass{};
    double litres = 0;
    int fills = 0;
    std::optional<double> hours{};
    bool partHours = false;  // a machine-hours row was doubtful: the hours are incomplete

    // Litres per hour when the hours are known and above 0.
    std::optional<double> lph() const;
    // Hours known, above 0 and complete.
    bool hasWholeHours() const { return hours && *hours > 0 && !partHours; }

    bool operator==(const MachineBurn&) const = default;
};

struct GroupBurn {
    QString label{};
    int machines = 0;
    double litres = 0;
    std::optional<double> hours{};            // of the machines with whole hours
    std::optional<double> litresWithHours{};  // of those same machines

    bool operator==(const GroupBurn&) const = default;
};

struct HolderLine {
    DieselHolder holder{};
    HolderStock stock{};
    std::optional<DieselSheet> sheet{};  // the holder's sheet with the latest activity

    bool dipBefore(const Instant& at) const;
    // Book litres over capacity; not limited to 0..1.
    std::optional<double> fraction() const;

    // Compares the holder's key, code and capacity, the stock's book, dip,
    // dip time and variance, and the sheet's id and signing time only.
    bool operator==(const HolderLine& other) const;
};

struct BurnBar {
    QString label{};
    double lph = 0;
    std::optional<double> medianLph{};
    bool part = false;

    // The L/h as a whole number, with " part" when the hours are incomplete.
    QString valueText() const;

    bool operator==(const BurnBar&) const = default;
};

enum class InsightKind { sheetFlag, overTank, meterBackwards, dipVariance, highBurn };
enum class InsightSeverity { check, watch, info };

struct DieselInsight {
    InsightKind kind = InsightKind::sheetFlag;
    InsightSeverity severity = InsightSeverity::check;
    QString subject{};
    QString text{};
    std::optional<double> value{};
    std::optional<double> reference{};
    QString unit{};
    std::optional<QString> movementId{};
    std::optional<QString> holderKey{};
    std::optional<Instant> at{};

    bool operator==(const DieselInsight& other) const;
};

struct DieselWindow {
    Instant start{};
    Instant end{};  // not included

    bool contains(const Instant& at) const { return !(at < start) && at < end; }
};

// Hours by machine id, and the machines with a doubtful row.
struct HoursFromRows {
    QHash<QString, double> hours{};
    QSet<QString> doubtful{};
};

struct InsightOptions {
    QList<MachineBurn> burns{};
    QMap<MachineClass, double> medians{};
    double minHours = 20;
};

namespace diesel_figures {

DieselTotals dieselTotals(const QList<DieselMovement>& movements, const DieselWindow& window);

// Burns with an L/h first, highest first; then by litres, highest first;
// equal values by fleet number.
QList<MachineBurn> burnByMachine(const QList<DieselMovement>& movements, const DieselWindow& window,
                                 const QHash<QString, double>& hoursByMachine,
                                 const QHash<QString, Machine>& machinesById,
                                 const QSet<QString>& incompleteHours);

HoursFromRows hoursFromRows(const QList<MachineShiftHours>& rows,
                            const QHash<QString, double>& shiftHoursById, double defaultShiftHours);

// Per class with at least three qualifying machines, the median L/h.
QMap<MachineClass, double> classMedianLph(const QList<MachineBurn>& burns, double minHours);

std::optional<double> siteLph(const QList<MachineBurn>& burns);

QList<GroupBurn> burnByContractor(const QList<MachineBurn>& burns);

QList<HolderLine> holderLines(const QList<DieselHolder>& holders, const QList<DieselSheet>& sheets,
                              const QList<DieselMovement>& movements);

QList<BurnBar> burnBars(const QList<MachineBurn>& burns, const QMap<MachineClass, double>& medians);

QList<DieselInsight> dieselInsights(const Instant& windowEnd, const QList<DieselHolder>& holders,
                                    const QHash<QString, Machine>& machinesById,
                                    const QList<DieselMovement>& movements, const QList<DieselSheet>& sheets,
                                    const Instant& windowStart, const InsightOptions& options = {});

// The ordering of insights: severity, then high burn first by its ratio, then
// by time (timed ones first), then by subject.
bool byWorst(const DieselInsight& a, const DieselInsight& b);

// A class label in a sentence: unchanged when all capitals ("ADT"), else lower case.
QString classInSentence(const QString& label);

QString classLabel(std::optional<MachineClass> machineClass);

// The dip's local time "HH:MM" on the reference's local day, else "dd/MM HH:MM".
QString dipWhen(const Instant& dipAt, const Instant& reference);

}  // namespace diesel_figures
}  // namespace qrd
