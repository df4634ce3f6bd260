#pragma once
// What the shift boards' benchmarks read over the mine's North Pit day shift:
// the aggregate host with its lists before and after one load of the running
// hour (and, for the right column, before and after one stop resumed), the
// observables a scope controller would raise, the source the boards read,
// and every figure each board's pieces read, taken alone as the yardstick.
#include <benchmark/benchmark.h>

#include <QList>
#include <memory>

#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/modules/dashboard/views/boards/shift_fleet_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/modules/dashboard/views/boards/tally_clerk_cards.h"
#include "bench/north_pit_scope.h"
#include "bench/shift_board_window.h"

namespace qrd::bench {

using qrd::bench::medianMicros;

// The host with its lists before and after one load of the running hour,
// and the observables a scope controller would raise.
struct Bed {
    fakes::FakeAggregateHost host;
    QList<ProductionTransaction> before;
    QList<ProductionTransaction> after;
    Observable<bool> loading{false};
    Observable<qint64> revision{0};
    Observable<DashboardFilter> filter{DashboardFilter(DashboardFilter::Fields{})};
    Observable<Instant> now;
    Observable<Instant> hour;
    Observable<Instant> quarter;
    Observable<bool> young{false};
    std::unique_ptr<AggregateSupervisorSource> source;

    // The mine's shift, with five machines stopped on it unless `stopped` is false.
    explicit Bed(fakes::FakeAggregateHost::Inputs in = bench::shiftScope(), bool stopped = true) : host(std::move(in)) {
        before = host.in.tx;
        ProductionTransaction extra;
        for (const ProductionTransaction& t : before)
            if (t.kind == TransactionKind::load && t.hourSlot.isSameMoment(host.in.hourNow)) extra = t;
        if (extra.id.isEmpty()) extra = before.last();
        extra.id = QStringLiteral("tx-extra");
        extra.loadNumber = extra.loadNumber.value_or(0) + 1;
        extra.capturedAt = extra.capturedAt.addSecs(30);
        after = before;
        after.append(extra);
        now.set(host.in.now.toLocal());
        hour.set(host.in.hourNow.toLocal());
        quarter.set(dashboard_math::quarterHourFloor(host.in.now.toLocal()));
        if (stopped) stopSome();
        source = std::make_unique<AggregateSupervisorSource>(
            host.aggregate, AggregateSupervisorSource::Observed{loading, revision, filter, now, hour, quarter, young},
            [] { return std::optional<QString>(QStringLiteral("NPIT")); });
    }
    // Five machines stopped on the running shift.
    QList<Downtime> openStops;
    void stopSome() {
        const QString shiftId = host.in.shifts.isEmpty() ? QString() : host.in.shifts.first().id;
        int i = 0;
        for (auto it = host.in.machineById.cbegin(); it != host.in.machineById.cend() && i < 5; ++it, ++i) {
            Downtime d;
            d.id = QStringLiteral("stop-%1").arg(i);
            d.siteId = host.in.siteId;
            d.shiftId = shiftId;
            d.machineId = it.key();
            d.category = DowntimeCategory::engineering;
            d.description = QStringLiteral("Waiting on the fitter");
            d.stoppedAt = host.in.now.addSecs(-600 * (i + 1));
            openStops << d;
        }
        host.in.stops = openStops;
    }
    void bump() {
        host.bump();
        revision.set(host.in.revision);
    }
    void take(bool withExtra) {
        host.in.tx = withExtra ? after : before;
        bump();
    }
    // The same change with no observable raised: nothing on screen hears of it.
    void takeQuietly(bool withExtra) {
        host.in.tx = withExtra ? after : before;
        host.bump();
    }
};

inline Bed& bed() {
    static Bed* b = nullptr;
    if (!b) b = new Bed;
    return *b;
}

// The figures the supervisor board's other pieces read.
inline void readSupervisor(const ShiftSupervisorSource& s, qint64& sink) {
    const Instant hour = board_kit::boardHour(s.isLive(), s.hourNow(), s.window());
    sink += s.started() + s.isLive() + s.sectionChosen() + s.planFiled() + s.hasMonthFactors();
    sink += qint64(s.actualBcm() + s.coalBcm() + s.wasteBcm()) + s.loads() + s.pushesOpen();
    sink += s.rolloverGain().has_value() + s.target().has_value() + s.planToNow().has_value();
    sink += int(s.planSource()) + s.remaining().has_value() + s.projectedShiftEnd().has_value();
    const Achievement a = s.achievement();
    sink += int(a.standing) + a.variance.has_value();
    sink += qint64(s.bcmAt(hour)) + s.loadsAt(hour) + hourKindWords(s.bcmByKindAt(hour)).has_value();
    sink += s.hourlyTarget().has_value() + s.fleetCounts().size() + s.hourSummaries().size();
}

// Every figure of the supervisor's board with its fleet card on excavators.
struct FleetRead {
    qint64 sink = 0;
    void of(const ShiftSupervisorSource& s) {
        readSupervisor(s, sink);
        const Instant hour = board_kit::boardHour(s.isLive(), s.hourNow(), s.window());
        const shift_fleet::PaceScope scope{.machines = s.machineById(),
                                           .counted = s.excavatorsCounted(),
                                           .hour = hour,
                                           .hourNow = s.hourNow(),
                                           .target = s.target(),
                                           .planToNow = s.planToNow(),
                                           .hourYoung = s.isLive() && s.hourYoungRx()()};
        for (const QString& id : s.excavatorsOnSheet()) sink += qHash(shift_fleet::paceOf(s, id, scope));
        sink += s.siteCode().has_value() + s.sectionChosen();
    }
};

// Every figure of the tally clerk's board.
struct ClerkRead {
    qint64 sink = 0;
    void of(const ShiftSupervisorSource& s) {
        const bool live = s.isLive();
        const Instant h = board_kit::hourInView(live, s.hourNow(), s.window());
        sink += s.started() + s.loadsAt(h) + qint64(s.bcmAt(h)) + s.loadsAt(h.addSecs(-3600));
        for (const QString& e : s.excavatorsOnSheet())
            if (const auto p = s.loadsToPace(e, h)) sink += p->loads;
        sink += s.hourlyTarget().has_value() + s.hasMonthFactors() + s.planFiled();
        sink += hourKindWords(s.bcmByKindAt(h)).has_value();
        const auto soFar = tally_clerk::soFar(s.started(), s.loads(), s.actualBcm(), s.achievement(), s.planSource());
        sink += soFar.loadsText.size();
        sink += s.hourSummaries().size() + s.othersHaveLines();
        const tally_clerk::PairScope scope{
            .machines = s.machineById(),
            .materials = s.materialById(),
            .hour = h,
            .live = live,
            .share = tally_clerk::shareToNow(live, s.target(), s.excavatorsCounted(), s.cardHourly(), s.hoursReached())};
        for (const QString& id : s.excavatorsOnSheet()) sink += qHash(tally_clerk::pairPace(s, id, scope));
        sink += s.pendingWrites()() + s.rejectedWrites() + s.lastSyncedAt().has_value();
    }
};

template <class Read>
double warmMicros() {
    Bed& b = bed();
    Read r;
    r.of(*b.source);
    return medianMicros(200, [&] { r.of(*b.source); });
}

// After a change the aggregate's memo is empty: the first read of the
// revision fills it, the pieces' further reads are lookups.
template <class Read>
double coldMicros() {
    Bed& b = bed();
    Read r;
    bool flip = false;
    return medianMicros(30, [&] {
        b.takeQuietly(flip = !flip);
        r.of(*b.source);
    });
}

// The figures read after each change of the scope (the memo emptied).
template <class Read>
void figuresCold(benchmark::State& state) {
    Bed& b = bed();
    Read r;
    bool flip = false;
    for (auto _ : state) {
        b.takeQuietly(flip = !flip);
        r.of(*b.source);
        benchmark::DoNotOptimize(r.sink);
    }
    b.takeQuietly(false);
}

}  // namespace qrd::bench
