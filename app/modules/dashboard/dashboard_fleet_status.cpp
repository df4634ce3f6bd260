// The fleet at an hour and the sheet's excavators: each active machine of
// the site by state (working, down, quiet, carried, idle), the machines
// whose push is still open, the excavators on the sheet, the signed-in
// user's excavators and whether anybody else has lines.
#include <algorithm>

#include "app/core/machine_buckets.h"
#include "app/modules/dashboard/dashboard_aggregate.h"

namespace qrd {

using dashboard_math::slot;

namespace {

constexpr qint64 kHourSecs = 3600;

// QSet iterates in no dependable order, so the ids are sorted to give callers the same list for
// the same set.
QStringList sorted(const QSet<QString>& ids) {
    QStringList out(ids.cbegin(), ids.cend());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

QString FleetStatus::toString() const {
    return QStringLiteral("FleetStatus(%1, %2, %3)").arg(machine.fleetNo, enumName(bucket), enumText(state));
}

QList<FleetStatus> DashboardAggregate::fleetStatusAt(const Instant& hour, bool carry) const {
    // Both the hour's slot and the carry flag change the outcome, so both are in the memo key.
    const QString key = QStringLiteral("k30|") + QString::number(slot(hour)) + u'|' +
                        (carry ? QStringLiteral("true") : QStringLiteral("false"));
    return memoize(key, [this, hour, carry] {
        const qint64 s = slot(hour);
        // Carrying looks back exactly one hour. A machine whose last line is two hours old comes
        // out idle even when carry is on.
        const qint64 before = slot(hour.addSecs(-kHourSecs));
        const auto a = agg();
        const auto openSet = open();
        const QString site = host_.siteId();
        const QHash<QString, Machine> machines = host_.machineById();
        QList<FleetStatus> out;
        for (const Machine& m : machines) {
            // A machine without a site belongs to no board, even one with
            // no site chosen.
            if (m.siteId.isEmpty() || m.siteId != site || !m.active || m.status == MachineStatus::retired) continue;
            FleetStatus status{.machine = m, .bucket = bucketOf(m.machineClass)};
            // A pit-wide stop marks all the machines listed here as down, whether or not they have
            // a stop of their own.
            const bool stopped = openSet->firstByMachine.contains(m.id) || openSet->firstPitWide.has_value();
            const bool loader = status.bucket == MachineBucket::loaders;
            // Loaders are counted on the excavator side of a load and other machines on the truck
            // side. The two maps nest in opposite order: excavator then slot, slot then truck.
            const qint64 hourLoads = loader ? a->loadsByExcavatorHour.value(m.id).value(s, 0)
                                            : a->loadsByHourTruck.value(s).value(m.id, 0);
            const auto& onLines = loader ? a->lineExcavatorsByHour : a->lineTrucksByHour;
            // The order of the tests is the rule: an open stop outranks loads, so a stopped truck
            // with 3 loads in the hour is down, not working. Loads netting to zero fall through to
            // the line test, which gives quiet if the machine has a line in the hour.
            if (stopped) {
                status.state = FleetState::down;
            } else if (hourLoads >= 1) {
                status.state = FleetState::working;
            } else if (onLines.value(s).contains(m.id)) {
                status.state = FleetState::quiet;
            } else if (carry && onLines.value(before).contains(m.id)) {
                status.state = FleetState::carried;
            } else {
                status.state = FleetState::idle;
            }
            out.append(status);
        }
        // The machines come out of a hash, so the sort fixes their order. The id settles equal
        // fleet numbers, which keeps the list from shuffling between calls.
        std::sort(out.begin(), out.end(), [](const FleetStatus& x, const FleetStatus& y) {
            if (x.bucket != y.bucket) return x.bucket < y.bucket;
            if (x.machine.fleetNo != y.machine.fleetNo) return x.machine.fleetNo < y.machine.fleetNo;
            return x.machine.id < y.machine.id;
        });
        return out;
    });
}

QSet<QString> DashboardAggregate::openPushMachines() const { return agg()->openPushMachineIds; }

QStringList DashboardAggregate::excavatorsOnSheet() const {
    return memoize(QStringLiteral("excavators"), [this] { return sorted(agg()->sheetExcavators); });
}

QStringList DashboardAggregate::myExcavatorIds() const {
    return memoize(QStringLiteral("mineExcavators"), [this] {
        const std::optional<QString> user = host_.userId();
        // With nobody signed in there is no author to look up, so the list is empty.
        if (!user) return QStringList{};
        return sorted(agg()->excavatorsByAuthor.value(*user));
    });
}

bool DashboardAggregate::othersHaveLines() const {
    return memoize(QStringLiteral("othersLines"), [this] {
        const std::optional<QString> user = host_.userId();
        if (!user) return false;
        const auto a = agg();
        // The keys are authors, so the first key that differs from the user settles the answer
        // without looking at the excavators under it.
        for (auto it = a->excavatorsByAuthor.cbegin(); it != a->excavatorsByAuthor.cend(); ++it) {
            if (it.key() != *user) return true;
        }
        return false;
    });
}

}  // namespace qrd
