/*
 * Works out a shift's report from the board and puts it into words. shiftReport hands back the
 * report kept in the board's memo when its inputs still match, and otherwise has build make one.
 * build takes many of its figures from the board's aggregate, and the loads, trucks and stops from
 * countRows, which goes through the rows itself and deals in ids only; build then adds the names.
 * The ShiftReport methods at the end work from the finished fields alone and rely on their order,
 * such as the longest stop coming first.
 */
#include "app/modules/reports/shift_report_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include <QSet>

#include "app/components/downtime/downtime_bits.h"
#include "app/core/fmt.h"

namespace qrd {

namespace shift_report_figures {

QString causeLabel(DowntimeCategory category) { return downtime_bits::categoryLabel(category); }

// Below 60 the text is plain minutes ("45 min"); from 60 on it is hours and two-digit minutes, so
// 125 reads "2 h 05". A negative value falls in the first form: -75 reads "-75 min".
void appendMinutes(QString& out, qint64 minutes) {
    // Written digit by digit: the shift document asks for one a stop.
    const auto put = [&](qint64 value) {
        char16_t digits[20];
        int count = 0;
        // The negation is done unsigned, because the lowest qint64 has no positive counterpart.
        // Its magnitude has 19 digits, so the 20 places suffice.
        quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
        do {
            digits[count++] = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (value < 0) out.append(u'-');
        while (count > 0) out.append(QChar(digits[--count]));
    };
    if (minutes < 60) {
        put(minutes);
        out.append(QStringView(u" min"));
    } else {
        put(minutes / 60);
        out.append(QStringView(u" h "));
        // For 125, 125 % 60 / 10 gives 0 and 125 % 10 gives 5. The last digit needs no % 60, as 60
        // is a multiple of 10.
        out.append(QChar(char16_t(u'0' + minutes % 60 / 10)));
        out.append(QChar(char16_t(u'0' + minutes % 10)));
    }
}

QString _minutes(qint64 minutes) {
    QString out;
    out.reserve(12);
    appendMinutes(out, minutes);
    return out;
}

namespace {

Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant()); }

// The first user with the id; none without an id or a match.
std::optional<QString> nameOf(const QList<AppUser>& people, const std::optional<QString>& id) {
    if (!id) return std::nullopt;
    for (const AppUser& u : people) {
        if (u.id == *id) return u.fullName;
    }
    return std::nullopt;
}

// "ADT" of adt, "WATER_TRUCK" of water_truck.
QString classWordOf(MachineClass machineClass) { return enumName(machineClass).toUpper(); }

QList<ShiftStream> streamsOf(const DashboardAggregate& a, const PlannedStreams& plan,
                             const QHash<QString, Material>& materials) {
    const QHash<QString, double> moved = a.bcmByMaterial();
    QStringList ids = plan.keys();
    // The moved materials without a plan follow in a fixed order (by id),
    // so equal figures always list the same way.
    QStringList extra;
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        if (!ids.contains(it.key())) extra.append(it.key());
    }
    std::sort(extra.begin(), extra.end());
    ids += extra;

    QList<ShiftStream> out;
    for (const QString& id : ids) {
        const auto m = materials.constFind(id);
        // An id missing from the material map has neither name nor kind to show and gets no
        // stream.
        if (m == materials.cend()) continue;
        const double planned = plan.value(id);
        out.append(ShiftStream{.name = m->name,
                               .kind = m->kind,
                               .planBcm = planned > 0 ? std::optional<double>(planned) : std::nullopt,
                               .actualBcm = moved.value(id, 0)});
    }
    // Kinds follow the enum's order. Within a kind the larger comes first, by plan, or by actual
    // where there is no plan: an unplanned 300 BCM stands after a plan of 500, even if that one
    // moved only 100.
    std::stable_sort(out.begin(), out.end(), [](const ShiftStream& x, const ShiftStream& y) {
        if (x.kind != y.kind) return int(x.kind) < int(y.kind);
        return x.planBcm.value_or(x.actualBcm) > y.planBcm.value_or(y.actualBcm);
    });
    return out;
}


// What the report counts from the shift's rows rather than reads from the
// aggregate (steps 6, 7 and 10), with the stops' machines as ids.
struct ShiftRows {
    struct Truck {
        QString id;
        qint64 loads = 0;
        double bcm = 0;
    };
    QHash<QString, qint64> excavatorLoads;
    QStringList excavatorOrder;  // first appearance
    QList<Truck> trucks;         // first appearance
    QHash<QString, QSet<QString>> trucksOf;
    // The stops, longest first, without their machines' names: entry i's
    // machine is stopMachineIds[stopMachine[i]], none for -1.
    QList<ShiftStop> stops;
    QList<qsizetype> stopMachine;
    // Ids rather than names: these counts can be kept in the memo while the machine map changes,
    // so build looks the names up afresh.
    QStringList stopMachineIds;
    // Indices into `stops` of the open ones, in the stop list's order.
    QList<qsizetype> stillDown;
};

ShiftRows countRows(const ShiftReportInputs& in, const Instant& start, const Instant& cutOff) {
    ShiftRows out;

    // 6. Loads per excavator and per truck, BCM per truck, every kind of live row of the shift.
    QHash<QString, qsizetype> truckAt;
    for (const ProductionTransaction& t : in.transactions) {
        if (t.endDate || t.shiftId != in.shift.id) continue;
        auto e = out.excavatorLoads.find(t.excavatorId);
        if (e == out.excavatorLoads.end()) {
            e = out.excavatorLoads.insert(t.excavatorId, 0);
            out.excavatorOrder.append(t.excavatorId);
        }
        *e += t.loads;
        auto k = truckAt.find(t.truckId);
        if (k == truckAt.end()) {
            // The index is stored rather than a reference, since appending may move the list's
            // elements.
            k = truckAt.insert(t.truckId, out.trucks.size());
            out.trucks.append(ShiftRows::Truck{.id = t.truckId});
        }
        ShiftRows::Truck& truck = out.trucks[*k];
        truck.loads += t.loads;
        // A row's own BCM wins; without one it is loads times factor, so 12 loads at 20.5 add 246.
        truck.bcm += t.bcm ? *t.bcm : double(t.loads) * t.factor;
    }

    // 7. Distinct trucks per excavator on the live lines.
    for (const LogsheetLine& l : in.lines) {
        if (l.endDate || l.shiftId != in.shift.id) continue;
        out.trucksOf[l.excavatorId].insert(l.truckId);
    }

    // 10. The stops that touch the shift up to the cut-off.
    QHash<QString, qsizetype> machineAt;
    QList<qsizetype> order;  // the stop list's order, for the open ones
    for (const Downtime& row : in.board.stops()) {
        if (row.endDate) continue;
        const Instant stoppedAt = row.stoppedAt.toLocal();
        const std::optional<Instant> resumedAt =
            row.resumedAt ? std::optional<Instant>(row.resumedAt->toLocal()) : std::nullopt;
        // A stop that begins at the cut-off, or resumed exactly at the start, lies outside. The
        // rest is trimmed to the window: with a start of 06:00, a stop from 05:30 to 06:20 counts
        // 20 minutes.
        if (!(stoppedAt < cutOff)) continue;
        if (resumedAt && !(*resumedAt > start)) continue;
        const Instant from = stoppedAt > start ? stoppedAt : start;
        Instant to = resumedAt.value_or(cutOff);
        if (cutOff < to) to = cutOff;
        const qint64 minutes = std::max<qint64>(0, (to - from).count() / 60'000'000);
        // Part minutes were dropped, so a stop with a resume time and under a full minute leaves
        // the list here. One without stays even at 0 minutes, or a machine that has just stopped
        // would be absent from those still down.
        if (minutes <= 0 && resumedAt) continue;
        // Stays -1 for a stop without a machine. Other ids are numbered at first sight, so a
        // machine with several stops has its name looked up once.
        qsizetype machine = -1;
        if (row.machineId) {
            auto m = machineAt.find(*row.machineId);
            if (m == machineAt.end()) {
                m = machineAt.insert(*row.machineId, out.stopMachineIds.size());
                out.stopMachineIds.append(*row.machineId);
            }
            machine = *m;
        }
        // A stop resumed after the cut-off still counts as open: with the cut-off at 10:00, one
        // resumed at 10:30 was down at that moment.
        out.stops.append(ShiftStop{.category = row.category,
                                   .description = row.description,
                                   .stoppedAt = stoppedAt,
                                   .resumedAt = resumedAt,
                                   .minutes = minutes,
                                   .open = !resumedAt || *resumedAt > cutOff});
        out.stopMachine.append(machine);
    }
    // Longest first, equal minutes in the list's order: sorted by index, so
    // the open ones can be found again in their place.
    QList<qsizetype> byLength(out.stops.size());
    std::iota(byLength.begin(), byLength.end(), 0);
    std::stable_sort(byLength.begin(), byLength.end(),
                     [&](qsizetype x, qsizetype y) { return out.stops[x].minutes > out.stops[y].minutes; });
    QList<ShiftStop> stops;
    QList<qsizetype> stopMachine;
    // Maps an old index to its sorted place. Minutes 10, 45, 30 give byLength 1, 2, 0 and so
    // placeOf 2, 0, 1; if the first and third are open, stillDown becomes 2, 1, which keeps the
    // list's order.
    QList<qsizetype> placeOf(out.stops.size());
    stops.reserve(out.stops.size());
    stopMachine.reserve(out.stops.size());
    for (const qsizetype i : byLength) {
        placeOf[i] = stops.size();
        stops.append(out.stops[i]);
        stopMachine.append(out.stopMachine[i]);
    }
    for (qsizetype i = 0; i < out.stops.size(); ++i) {
        if (out.stops[i].open) out.stillDown.append(placeOf[i]);
    }
    out.stops = std::move(stops);
    out.stopMachine = std::move(stopMachine);
    return out;
}

// The counted rows. When the report's rows are the board's own lists, they
// are kept in the board's memo, which empties whenever those lists move;
// the stops are measured to the cut-off, so it is part of the key.
bool boardsOwnRows(const ShiftReportInputs& in) {
    // Asks for the same list or the same shared buffer, which costs no look at the rows. A list
    // that is merely equal fails the test, and its report is then built without the memo.
    const auto same = [](const auto& mine, const auto& board) { return &mine == &board || mine.isSharedWith(board); };
    return same(in.transactions, in.board.tx()) && same(in.lines, in.board.lines());
}

std::shared_ptr<const ShiftRows> rowsOf(const ShiftReportInputs& in, const Instant& start, const Instant& cutOff) {
    const auto count = [&] { return std::make_shared<const ShiftRows>(countRows(in, start, cutOff)); };
    // Other rows stay out of the memo: their counts would sit under the same key and be handed to
    // a caller that uses the board's own.
    if (!boardsOwnRows(in)) return count();
    // While the shift runs the cut-off is the clock, so a new time counts anew; once it has ended
    // the key stays the same.
    return in.board.aggregate().memoize(QStringLiteral("shiftReport|") + in.shift.id + u'|' +
                                            QString::number(cutOff.microsSinceEpoch()),
                                        count);
}

ShiftReport build(const ShiftReportInputs& in);

// The report last built over the board's own rows, with the inputs the
// board's memo does not follow: kept in a slot of that memo, so it goes with
// every new read, clock hour or change of the lists, and is built again when
// the shift row, the clock, the site, the people or the maps differ.
struct KeptReport {
    Shift shift;
    Instant now;
    QString site;
    QList<AppUser> people;
    QHash<QString, Machine> machines;
    QHash<QString, Material> materials;
    ShiftReport report;

    // A shared buffer settles a list at once; otherwise the contents are compared, so an equal
    // copy still keeps the report. An input of build that the memo does not follow must be
    // compared here, or an outdated report would be returned.
    bool keeps(const ShiftReportInputs& in) const {
        const auto same = [](const auto& kept, const auto& given) { return kept.isSharedWith(given) || kept == given; };
        return shift == in.shift && now == in.now && site == in.site && same(people, in.people) &&
               same(machines, in.machines) && same(materials, in.materials);
    }
};

// The memo keeps this holder, not the report, so that the report inside can be replaced without a
// new memo entry. It is empty until the first build.
struct ReportSlot {
    std::optional<KeptReport> kept;
};

}  // namespace

ShiftReport shiftReport(const ShiftReportInputs& in) {
    if (!boardsOwnRows(in)) return build(in);
    // This key has one bar and those of rowsOf have at least two, so the two kinds of entry, which
    // differ in type, cannot meet.
    const std::shared_ptr<ReportSlot> slot = in.board.aggregate().memoize(
        QStringLiteral("shiftReport|report"), [] { return std::make_shared<ReportSlot>(); });
    if (slot->kept && slot->kept->keeps(in)) return slot->kept->report;
    // The slot holds one report: calls that alternate between two sets of inputs build each time.
    // The lists and maps kept are Qt's implicitly shared ones, so holding them copies no elements.
    slot->kept = KeptReport{.shift = in.shift,
                            .now = in.now,
                            .site = in.site,
                            .people = in.people,
                            .machines = in.machines,
                            .materials = in.materials,
                            .report = build(in)};
    return slot->kept->report;
}

namespace {

// The steps depend on one another: the window decides running and the cut-off, planBcm is needed
// for the diggers' shares, and the stops must be in place, with their names, before stillDown is
// copied from them.
ShiftReport build(const ShiftReportInputs& in) {
    const DashboardAggregate& a = in.board.aggregate();
    const auto fleet = [&](const QString& id) {
        const auto m = in.machines.constFind(id);
        // An unknown machine, or one without a fleet number, shows under its id.
        return m == in.machines.cend() || m->fleetNo.isEmpty() ? id : m->fleetNo;
    };

    ShiftReport r;
    r.siteCode = in.site;
    r.shift = in.shift;
    r.asOf = in.now;

    // 1. The window and whether it runs.
    r.window = in.board.window();
    const Instant start = instantOf(r.window.start);
    const Instant end = instantOf(r.window.end);
    // The start belongs to the window and the end does not: a shift from 06:00 to 14:00 runs at
    // 06:00 and no longer at 14:00.
    r.running = !(in.now < start) && in.now < end;

    // 2. Actual and plan.
    const Achievement achieved = a.achievement();
    r.actualBcm = achieved.actual;
    r.planBcm = achieved.plan;

    // 3. The whole shift's plan.
    const PlannedStreams plan = a.shiftPlan();
    const double shiftPlan = plan.total();
    if (shiftPlan > 0) r.shiftPlanBcm = shiftPlan;

    // 4. Hours.
    for (const HourSummary& h : a.hourSummaries()) {
        r.hours.append(ShiftHour{.hour = h.hour, .bcm = h.bcm, .target = h.target, .loads = h.loads, .state = h.state});
    }

    // 5. Streams.
    r.streams = streamsOf(a, plan, in.materials);

    // 6, 7 and 10: what the report counts from the shift's rows, kept in
    // the board's memo when the rows are the board's own.
    const Instant cutOff = r.running ? in.now : end;
    const std::shared_ptr<const ShiftRows> rows = rowsOf(in, start, cutOff);
    const QHash<QString, qint64>& excavatorLoads = rows->excavatorLoads;
    const QStringList& excavatorOrder = rows->excavatorOrder;

    // 8. Diggers: those on the sheet, then those with loads only.
    QStringList diggerIds = a.excavatorsOnSheet();
    const QSet<QString> onSheet(diggerIds.cbegin(), diggerIds.cend());
    for (const QString& id : excavatorOrder) {
        if (!onSheet.contains(id)) diggerIds.append(id);
    }
    const QHash<QString, QHash<QString, double>> byMachine = a.bcmByMachineMaterial();
    for (const QString& id : diggerIds) {
        const ExcavatorRow row = a.excavatorRow(id);
        ShiftDigger d{.name = fleet(id),
                      .loads = excavatorLoads.value(id, 0),
                      .bcm = row.bcm,
                      .hours = row.hours,
                      .rate = row.bcmPerHour,
                      .rateByMeter = row.byHours,
                      .trucks = int(rows->trucksOf.value(id).size())};
        // What it moved, by the materials' own order (sort order, then name).
        struct Moved {
            QString name;
            qint64 sortOrder;
        };
        QList<Moved> moved;
        const QHash<QString, double> own = byMachine.value(id);
        for (auto it = own.cbegin(); it != own.cend(); ++it) {
            if (!(it.value() > 0)) continue;
            const auto m = in.materials.constFind(it.key());
            // Without a material record the id stands in for the name and the highest sort order
            // puts it last.
            moved.append(m == in.materials.cend() ? Moved{it.key(), std::numeric_limits<qint64>::max()}
                                                  : Moved{m->name, m->sortOrder});
        }
        std::sort(moved.begin(), moved.end(), [](const Moved& x, const Moved& y) {
            return x.sortOrder != y.sortOrder ? x.sortOrder < y.sortOrder : x.name < y.name;
        });
        for (const Moved& m : moved) d.materials.append(m.name);
        // An even split over all listed diggers, with or without loads: 4,800 BCM among 6 gives
        // 800 each. The list cannot be empty inside this loop.
        if (r.planBcm) d.planShare = *r.planBcm / double(diggerIds.size());
        r.diggers.append(d);
    }
    std::stable_sort(r.diggers.begin(), r.diggers.end(),
                     [](const ShiftDigger& x, const ShiftDigger& y) { return x.bcm > y.bcm; });

    // 9. Trucks.
    r.trucks.reserve(rows->trucks.size());
    for (const ShiftRows::Truck& t : rows->trucks) {
        const auto m = in.machines.constFind(t.id);
        r.trucks.append(ShiftTruck{.name = m == in.machines.cend() || m->fleetNo.isEmpty() ? t.id : m->fleetNo,
                                   .classWord = m == in.machines.cend() ? QString() : classWordOf(m->machineClass),
                                   .loads = t.loads,
                                   .bcm = t.bcm});
    }
    std::stable_sort(r.trucks.begin(), r.trucks.end(),
                     [](const ShiftTruck& x, const ShiftTruck& y) { return x.loads > y.loads; });

    // 10. Stops, to the clock while the shift runs, else to its end, each
    // machine named once.
    QStringList stopMachines;
    stopMachines.reserve(rows->stopMachineIds.size());
    for (const QString& id : rows->stopMachineIds) stopMachines.append(fleet(id));
    const auto named = [&](qsizetype i) {
        // A copy takes the name, because the counted rows are const and may be shared through the
        // memo.
        ShiftStop s = rows->stops[i];
        if (const qsizetype m = rows->stopMachine[i]; m >= 0) s.machine = stopMachines[m];
        return s;
    };
    r.stops.reserve(rows->stops.size());
    for (qsizetype i = 0; i < rows->stops.size(); ++i) r.stops.append(named(i));
    r.stillDown.reserve(rows->stillDown.size());
    for (const qsizetype i : rows->stillDown) r.stillDown.append(r.stops[i]);

    // 11. Fleet groups.
    const QList<std::pair<MachineBucket, double>> availability = a.availabilityByBucket();
    const QMap<MachineBucket, DashboardAggregate::Utilisation> utilisation = a.utilisationByBucket();
    const QMap<MachineBucket, double> operating = a.operatingHoursByBucket();
    // Fixes the order of the groups; a bucket not named here gets no line, nor does one for which
    // the aggregate has none of the three figures.
    for (const MachineBucket b : {MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt, MachineBucket::rd,
                                  MachineBucket::dozers, MachineBucket::support}) {
        ShiftFleetLine line{.bucket = b};
        for (const auto& [bucket, percent] : availability) {
            if (bucket == b) {
                line.availability = percent;
                break;
            }
        }
        if (const auto u = utilisation.constFind(b); u != utilisation.cend()) line.utilisation = u->percent;
        if (const auto h = operating.constFind(b); h != operating.cend()) line.hours = *h;
        if (line.availability || line.utilisation || line.hours) r.fleetLines.append(line);
    }

    // 12. What the stops cost.
    const LossEstimate loss = a.productionLoss();
    r.engineeringLossBcm = loss.engineeringBcm;
    r.operationalLossBcm = loss.operationalBcm;

    // 13. Names.
    r.clerkName = nameOf(in.people, in.shift.tallyClerkId);
    r.supervisorName = nameOf(in.people, in.shift.supervisorId);

    // 14. Kinds and loads.
    r.coalBcm = a.coalBcm();
    r.wasteBcm = a.wasteBcm();
    r.rehandleBcm = a.rehandleBcm();
    r.loads = a.loads();

    // 15. Minutes by cause.
    for (const auto& [cause, minutes] : a.minutesByCategory().entries) {
        // Causes without minutes are left out, so an empty list means no cause had any, which
        // verdict relies on.
        if (minutes > 0) r.minutesByCause.append({cause, minutes});
    }

    // 16. Diesel and what is owed.
    r.diesel = a.dieselTotals();
    for (const Machine& m : a.openingsOwed()) r.openingsOwed.append(m.fleetNo);
    for (const Machine& m : a.closingsOwed()) r.closingsOwed.append(m.fleetNo);
    r.missingHours = a.missingHours();
    return r;
}

}  // namespace

}  // namespace shift_report_figures

// ---- Readings -------------------------------------------------------------------------------------

std::optional<QString> ShiftReport::statusWord() const {
    // running only matters while the shift is open or in progress; a status without a case here
    // gives none.
    switch (shift.status) {
    case ShiftStatus::approved:
    case ShiftStatus::closed: return QStringLiteral("Approved");
    case ShiftStatus::pending_approval: return QStringLiteral("Awaiting approval");
    case ShiftStatus::open:
    case ShiftStatus::in_progress:
        return running ? QStringLiteral("In progress") : QStringLiteral("Not sent for approval");
    }
    return std::nullopt;
}

qint64 ShiftReport::downtimeMinutes() const {
    qint64 sum = 0;
    for (const auto& entry : minutesByCause) sum += entry.second;
    return sum;
}

std::optional<double> ShiftReport::bcmPerHour() const {
    // An hour that has begun counts in full, the running one too: 900 BCM with three hours begun
    // is 300 BCM/h. Before the first hour begins there is nothing to divide by.
    const auto begun = std::count_if(hours.cbegin(), hours.cend(),
                                     [](const ShiftHour& h) { return h.state != HourState::upcoming; });
    if (begun == 0) return std::nullopt;
    return actualBcm / double(begun);
}

std::optional<PlanBand> ShiftReport::band() const {
    if (!planBcm || !(*planBcm > 0)) return std::nullopt;
    // Compares the unrounded ratio: 4,500 of 5,000 is nearPlan, 4,499 is behindPlan.
    const double ratio = actualBcm / *planBcm;
    if (ratio >= 1.0) return PlanBand::onPlan;
    if (ratio >= 0.9) return PlanBand::nearPlan;
    return PlanBand::behindPlan;
}

// Gives two to four sentences. The plan and the hand-over are always spoken of; the downtime and
// the diggers only when there is something to say.
QStringList ShiftReport::verdict() const {
    using shift_report_figures::causeLabel;
    QStringList out;
    const QString pitWide = QStringLiteral("pit-wide");

    // The plan.
    if (planBcm && *planBcm > 0) {
        const std::optional<PlanBand> b = band();
        QString word = b == PlanBand::onPlan     ? QStringLiteral("Ahead of plan")
                       : b == PlanBand::nearPlan ? QStringLiteral("Close to plan")
                                                 : QStringLiteral("Behind plan");
        if (running) word += QStringLiteral(" to now");
        // The percentage is rounded but the word is not: 4,480 of 5,000 is 89.6 %, shown as 90%
        // with "Behind plan".
        out.append(word + QStringLiteral(": ") + Fmt::loads(actualBcm) + QStringLiteral(" BCM of ") +
                   Fmt::loads(*planBcm) + QStringLiteral(" (") +
                   QString::number(std::llround(actualBcm / *planBcm * 100)) + QStringLiteral("%), ") +
                   Fmt::signedChange(actualBcm - *planBcm, 0) + QStringLiteral(" BCM."));
    } else {
        out.append(Fmt::loads(actualBcm) + QStringLiteral(" BCM moved") + (running ? QStringLiteral(" so far") : QString()) +
                   QStringLiteral("; no plan was filed."));
    }

    // The downtime.
    if (!minutesByCause.isEmpty()) {
        auto most = minutesByCause.first();
        for (const auto& entry : minutesByCause) {
            if (entry.second > most.second) most = entry;
        }
        QString text = QStringLiteral("Most time lost to ") + causeLabel(most.first).toLower() + QStringLiteral(": ") +
                       Fmt::hours(double(most.second) / 60) + QStringLiteral(" h of ") +
                       Fmt::hours(double(downtimeMinutes()) / 60) + QStringLiteral(" h");
        if (!stops.isEmpty()) {
            // Stops are sorted longest first. This one may have another cause than the one just
            // named, since many short stops can outweigh a long one.
            const ShiftStop& longest = stops.first();
            const QString described = longest.description.trimmed();
            text += QStringLiteral(" \u2014 longest ") + longest.machine.value_or(pitWide) + QStringLiteral(", ") +
                    (described.isEmpty() ? causeLabel(longest.category) : described) + QStringLiteral(" (") +
                    shift_report_figures::_minutes(longest.minutes) + u')';
        }
        out.append(text + u'.');
    } else if (loads != 0 || actualBcm != 0) {
        // Said only when loads or volume were recorded; a shift with neither leaves the downtime
        // unmentioned.
        out.append(QStringLiteral("No downtime was captured."));
    }

    // The diggers.
    QList<ShiftDigger> rated;
    for (const ShiftDigger& d : diggers) {
        // A digger without a rate is left out, as the sort below reads the rates unchecked.
        if (d.rate) rated.append(d);
    }
    if (rated.size() >= 2) {
        std::stable_sort(rated.begin(), rated.end(),
                         [](const ShiftDigger& x, const ShiftDigger& y) { return *x.rate > *y.rate; });
        out.append(QStringLiteral("Best digger ") + rated.first().name + QStringLiteral(" at ") +
                   Fmt::loads(*rated.first().rate) + QStringLiteral(" BCM/h; slowest ") + rated.last().name +
                   QStringLiteral(" at ") + Fmt::loads(*rated.last().rate) + QStringLiteral(" BCM/h."));
    }

    // The hand-over.
    QStringList items;
    if (!stillDown.isEmpty()) {
        QStringList machines;
        // One entry for each open stop, so a machine with two is named twice and counted twice.
        for (const ShiftStop& s : stillDown) machines.append(s.machine.value_or(pitWide));
        items.append(QString::number(stillDown.size()) + QStringLiteral(" still down (") + machines.join(QStringLiteral(", ")) +
                     u')');
    }
    if (!closingsOwed.isEmpty()) {
        const auto n = closingsOwed.size();
        items.append(QString::number(n) + QStringLiteral(" closing reading") + (n == 1 ? QString() : QStringLiteral("s")) +
                     QStringLiteral(" owed"));
    }
    if (!missingHours.isEmpty()) {
        const auto n = missingHours.size();
        items.append(QString::number(n) + QStringLiteral(" hour") + (n == 1 ? QString() : QStringLiteral("s")) +
                     QStringLiteral(" with no record"));
    }
    out.append(items.isEmpty() ? QStringLiteral("Nothing handed over: no machine down, no reading owed.")
                               : QStringLiteral("Hand-over: ") + items.join(QStringLiteral("; ")) + u'.');
    return out;
}

}  // namespace qrd
