// A site's longest machine-hours window: seven days of day and night shifts
// (14 shifts), 80 machines each read at the opening and the close of every
// shift (2,240 readings, a few a shift replaced by a correction), 600 stops of
// single machines and 60 of the whole site, and 4,000 logsheet lines. Times
// machineHoursFigures and then the group sums and a calculator card, as the
// machine-hours page asks for them when its figures key changes.
//
// Then the controller over a mirror of one site with 40 machines: two shifts
// a day, an opening and a closing reading and three stops per machine-shift,
// its shift-hours row, and 20 loading pairs a shift. The figures of a week
// from the mirror (the device's rows, then machineHoursFigures) with 60 days
// of history, beside a raw sqlite3 read of the same rows from the same file;
// and the controller's mirror copy after a realtime change at 30 and at 90
// days of history, which should not grow with it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "app/data/remote_authoritative.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/machine_hours_figures.h"
#include "bench/north_pit.h"
#include "bench/program_slots.h"
#include "bench/raw_sqlite_read.h"
#include "brick/registry.h"

using namespace qrd;

namespace {

// One week of inputs for machineHoursFigures, held in plain lists with no repository behind them.
// The window and `now` travel with the rows, so both benchmarks over it count the same span.
struct Week {
    QList<Machine> machines;
    QList<Shift> shifts;
    QList<MachineMeterReading> readings;
    QList<Downtime> stops;
    QList<LogsheetLine> lines;
    CountedWindow window;
    Instant now;
};

// Built on the first call and kept for the rest of the run, so both benchmarks read the same rows.
// They call it ahead of their timed loops, which keeps the building out of the figures.
const Week& week() {
    static const Week w = [] {
        Week w;
        // The fixed seed gives the same week on each run. The numbers are cut down with % rather
        // than by a standard distribution, whose results may differ between library
        // implementations.
        std::mt19937 rng(11);
        const Instant start = Instant::utc(2026, 3, 2, 4);
        const MachineClass classes[] = {MachineClass::excavator, MachineClass::adt, MachineClass::rdt,
                                        MachineClass::dozer, MachineClass::fel, MachineClass::water_truck};
        // The six classes go round in turn, so indices 0, 6, 12 up to 78 are excavators. The
        // logsheet lines below rely on that spacing.
        for (int m = 0; m < 80; ++m) {
            Machine machine;
            machine.id = QStringLiteral("m-%1").arg(m);
            machine.siteId = "S1";
            machine.fleetNo = QStringLiteral("FL%1").arg(m);
            machine.machineClass = classes[m % 6];
            machine.active = true;
            w.machines << machine;
        }
        // Shifts follow one another without a gap: even ones are day, odd ones night, and the
        // fourteenth ends exactly seven days after `start`, where the counted window closes.
        for (int s = 0; s < 14; ++s) {
            Shift shift;
            shift.id = QStringLiteral("sh-%1").arg(s);
            shift.siteId = "S1";
            shift.shiftType = s % 2 == 0 ? ShiftKind::day : ShiftKind::night;
            shift.startsAt = start.addSecs(s * 12 * 3600);
            shift.endsAt = shift.startsAt.addSecs(12 * 3600);
            w.shifts << shift;
        }
        int id = 0;
        for (const auto& machine : w.machines) {
            // `id` has already counted the earlier machines' readings, so machines start at
            // differing figures from 1000 to 1960. The meter then runs on through the shifts: a
            // closing adds 0.0 to 10.9 hours and the next shift opens on that same figure.
            double meter = 1000 + 10 * (id % 97);
            for (const auto& shift : w.shifts) {
                for (const MeterKind kind : {MeterKind::opening, MeterKind::closing}) {
                    if (kind == MeterKind::closing) meter += static_cast<double>(rng() % 110) / 10.0;
                    MachineMeterReading r;
                    r.id = QStringLiteral("r-%1").arg(id++);
                    r.siteId = "S1";
                    r.shiftId = shift.id;
                    r.machineId = machine.id;
                    r.kind = kind;
                    r.reading = meter;
                    r.readAt = kind == MeterKind::closing ? shift.endsAt : shift.startsAt;
                    w.readings << r;
                    // About one reading in fifty gets a second row that names it in `supersedes`,
                    // read ten minutes later with the same figure, so the meter's run is not
                    // disturbed. Both rows stay in the list, and the id comes from the same
                    // counter so that it stays unique.
                    if (rng() % 50 == 0) {
                        MachineMeterReading fix = r;
                        fix.id = QStringLiteral("r-%1").arg(id++);
                        fix.supersedes = r.id;
                        fix.readAt = r.readAt.addSecs(600);
                        w.readings << fix;
                    }
                }
            }
        }
        const DowntimeCategory causes[] = {DowntimeCategory::engineering, DowntimeCategory::production,
                                           DowntimeCategory::weather, DowntimeCategory::diesel_filling};
        for (int d = 0; d < 660; ++d) {
            Downtime stop;
            stop.id = QStringLiteral("d-%1").arg(d);
            stop.siteId = "S1";
            // The first 60 stops keep `machineId` unset, which makes them stops of the whole site;
            // the other 600 draw one of the 80 machines.
            if (d >= 60) stop.machineId = w.machines[static_cast<qsizetype>(rng() % 80)].id;
            stop.category = causes[rng() % 4];
            stop.stoppedAt = start.addSecs(static_cast<qint64>(rng() % (14 * 12 * 3600)));
            // Stops last from 10 minutes to just under 2 hours 10 minutes, and one that starts
            // late may run past the window's end. Each fortieth has no resume time, which leaves
            // 17 open.
            if (d % 40 != 0) stop.resumedAt = stop.stoppedAt.addSecs(600 + static_cast<qint64>(rng() % 7200));
            // Each twenty-fifth stop also carries an end date. Stops 0, 200, 400 and 600 meet both
            // conditions, so they have an end date but no resume time.
            if (d % 25 == 0) stop.endDate = stop.stoppedAt;
            w.stops << stop;
        }
        for (int l = 0; l < 4000; ++l) {
            LogsheetLine line;
            line.id = QStringLiteral("l-%1").arg(l);
            line.siteId = "S1";
            line.shiftId = w.shifts[l % 14].id;
            // A shift has one excavator: shift 0 uses machine 0, shift 1 machine 6 and shift 13
            // machine 78. Steps of six land on the excavator class, so a change to the class table
            // or its order has to be matched here.
            line.excavatorId = w.machines[(l % 14) * 6 % 80].id;
            // Steps of seven share no factor with 80, so the truck index passes through the whole
            // fleet before it repeats: 1, 8, 15 and on. The machine's class plays no part in the
            // choice.
            line.truckId = w.machines[(l * 7 + 1) % 80].id;
            w.lines << line;
        }
        // The window spans exactly the fourteen shifts, and `now` lies three hours after its end,
        // so the whole week is past when the figures are worked out.
        w.window = CountedWindow::whole(TimeRange{start.toQDateTime(), start.addSecs(7 * 86400).toQDateTime()});
        w.now = start.addSecs(7 * 86400 + 3 * 3600);
        return w;
    }();
    return w;
}

// Only the figures themselves are timed. They are worked out afresh from the raw lists on each
// pass, and nothing is carried from one pass to the next.
void BM_MachineHoursFiguresOfAWeek(benchmark::State& state) {
    const Week& w = week();
    for (auto _ : state) {
        auto f = machineHoursFigures(true, w.window, w.lines, w.machines, w.now, w.readings, w.shifts, "S1", w.stops);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_MachineHoursFiguresOfAWeek)->Unit(benchmark::kMillisecond);

void BM_GroupsAndCardOfAWeek(benchmark::State& state) {
    const Week& w = week();
    // Worked out once before the loop, so that the passes time only what is asked of finished
    // figures: the sum of each group, the check counts and the two cards.
    const auto f = machineHoursFigures(true, w.window, w.lines, w.machines, w.now, w.readings, w.shifts, "S1", w.stops);
    for (auto _ : state) {
        for (const FleetGroup g : f.summaryOrder()) benchmark::DoNotOptimize(f.group(g));
        benchmark::DoNotOptimize(CheckCounts::of(f.machines()));
        benchmark::DoNotOptimize(f.cardForGroup(f.group(FleetGroup::productionFleet)));
        // QList::first() must not be called on an empty list, so this line needs figures that hold
        // at least one machine.
        benchmark::DoNotOptimize(f.cardFor(f.machines().first()));
    }
}
BENCHMARK(BM_GroupsAndCardOfAWeek)->Unit(benchmark::kMillisecond);

// ---- The controller over a mirror ----------------------------------------

using namespace bench::north_pit;

constexpr int kMachines = 40;
// Truck indices are derived from the pair number, which sets a ceiling: with 40 machines up to 36
// pairs fit, as pair 35 takes machine 39 and pair 36 would ask for machine 41.
constexpr int kPairsPerShift = 20;

// The server is out of reach: every read fails at once, so a figures read
// stops after the device's rows.
class Unreachable final : public RemoteProvider {
public:
    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase&, const Query&) override {
        return failedFuture<QList<QJsonObject>>(std::make_exception_ptr(StateError("The server is out of reach.")));
    }
    // Writes, removals and calls answer as the reads do, with a future that already holds the
    // error, so no pass waits on a network.
    QFuture<WriteOutcome> upsert(const brick::AdapterBase&, const QJsonObject&, WriteMode) override {
        return failedFuture<WriteOutcome>(std::make_exception_ptr(StateError("The server is out of reach.")));
    }
    QFuture<WriteOutcome> remove(const brick::AdapterBase&, const QVariant&) override {
        return failedFuture<WriteOutcome>(std::make_exception_ptr(StateError("The server is out of reach.")));
    }
    QFuture<QJsonValue> call(const QString&, const QJsonObject&) override {
        return failedFuture<QJsonValue>(std::make_exception_ptr(StateError("The server is out of reach.")));
    }
    QFuture<WriteOutcome> callQueued(const QString&, const QJsonObject&) override {
        return failedFuture<WriteOutcome>(std::make_exception_ptr(StateError("The server is out of reach.")));
    }
};

// One site's mirror with `days` days of history up to today's day shift,
// which runs; the controller's shell and the signed-in reader in the
// registry.
struct History {
    // The length this history was built for; history() compares it to decide whether the one at
    // hand can be used again.
    int days = 0;
    // The directory is removed when this member is destroyed. That happens after the destructor's
    // body has run, so the repository is closed before its files go.
    QTemporaryDir dir;
    QDateTime now;
    // Handed to the sign-in, and as a member it is still alive when the destructor signs out.
    Unplugged http;
    // Oldest first with the running shift last, an order BM_MirrorAfterARealtimeChange counts on
    // when it picks a shift from the end.
    QList<Shift> shifts;

    // The repository has to be open before its instance is used for the mirror. Rows go in next,
    // one list per type, and the shell and the signed-in user come last, once the mirror is
    // filled.
    explicit History(int d) : days(d) {
        openRepository(dir, std::make_shared<Unreachable>());
        RemoteAuthoritative mirror(AppRepository::instance());

        const QDate today(2026, 3, 5);
        now = QDateTime(today, QTime(10, 40));
        mirror.mirror(QList<Site>{site()});

        // Ten entries repeated four times give 4 excavators, 16 adt, 8 rdt and 4 each of dozer,
        // fel and water truck. Excavators fall on 0, 10, 20 and 30, which the loading pairs below
        // use.
        const MachineClass classes[] = {MachineClass::excavator, MachineClass::adt,   MachineClass::adt,
                                        MachineClass::rdt,       MachineClass::adt,   MachineClass::dozer,
                                        MachineClass::adt,       MachineClass::rdt,   MachineClass::fel,
                                        MachineClass::water_truck};
        QList<Machine> machines;
        for (int i = 0; i < kMachines; ++i) {
            machines.append(machine(i, QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), classes[i % 10]));
        }
        mirror.mirror(machines);

        QList<MachineMeterReading> readings;
        QList<Downtime> stops;
        QList<MachineShiftHours> hours;
        QList<LogsheetLine> lines;
        const Instant running = Instant::local(today.year(), today.month(), today.day(), 6);
        const DowntimeCategory causes[] = {DowntimeCategory::engineering, DowntimeCategory::production,
                                           DowntimeCategory::diesel_filling};
        const int count = 2 * days;
        // `k` counts shifts back from the running one, so the list grows from the oldest to the
        // newest: k = 1 starts 12 hours before today's 06:00 and k = 2 a full day before. At 60
        // days this makes 120 closed shifts, 9,600 readings and 14,400 stops.
        for (int k = count; k >= 1; --k) {
            const Instant start = running.addSecs(-12 * 3600 * qint64(k));
            const Shift sh = shift(idOf("shift", k), start, ShiftStatus::closed);
            shifts.append(sh);
            for (int i = 0; i < kMachines; ++i) {
                // Each shift opens on the figure the one before closed on. Over 60 days machine 2
                // opens at 1500 in the oldest shift (k = 120), closes at 1510.5, and opens the
                // next shift at 1510.5.
                const double opening = 1000.0 + 250 * i + 10.5 * (count - k);
                for (const MeterKind kind : {MeterKind::opening, MeterKind::closing}) {
                    MachineMeterReading r;
                    r.id = idOf(kind == MeterKind::opening ? "opening" : "closing", k, i);
                    r.orgId = kOrg;
                    r.siteId = kSite;
                    r.shiftId = sh.id;
                    r.machineId = idOf("machine", i);
                    r.kind = kind;
                    r.reading = kind == MeterKind::opening ? opening : opening + 10.5;
                    r.source = MeterSource::typed;
                    // Readings are taken five minutes inside the shift at either end, so a closing
                    // comes ten minutes before the next opening and their order in time is never
                    // in doubt.
                    r.readAt = kind == MeterKind::opening ? sh.startsAt.addSecs(300) : sh.endsAt.addSecs(-300);
                    r.capturedBy = kUser;
                    r.capturedAt = r.readAt;
                    readings.append(r);
                }
                for (int n = 0; n < 3; ++n) {
                    Downtime d;
                    // The second number must be unique within the shift: machine 2 takes stops 6,
                    // 7 and 8.
                    d.id = idOf("stop", k, i * 3 + n);
                    d.orgId = kOrg;
                    d.siteId = kSite;
                    d.shiftId = sh.id;
                    d.machineId = idOf("machine", i);
                    d.category = causes[n];
                    d.description = QStringLiteral("Stop");
                    // Stops begin 1, 5 and 9 hours into the shift, a minute later for each
                    // machine, and last 15, 20 and 25 minutes. The latest, on machine 39, ends 10
                    // hours 4 minutes in, so they stay inside the shift and a machine's own stops
                    // do not overlap.
                    d.stoppedAt = sh.startsAt.addSecs(3600 * (1 + 4 * n) + 60 * i);
                    d.resumedAt = d.stoppedAt.addSecs(60 * (15 + 5 * n));
                    d.capturedBy = kUser;
                    d.capturedAt = d.stoppedAt;
                    stops.append(d);
                }
                // The hours row repeats what the two readings say, opening, closing and the 10.5
                // between them, so the two sources agree for each machine-shift.
                MachineShiftHours h;
                h.id = idOf("hours", k, i);
                h.shiftId = sh.id;
                h.siteId = kSite;
                h.machineId = idOf("machine", i);
                h.shiftStartsAt = sh.startsAt;
                h.shiftType = sh.shiftType;
                h.opening = opening;
                h.closing = opening + 10.5;
                h.hoursWorked = 10.5;
                h.closed = true;
                hours.append(h);
            }
            for (int p = 0; p < kPairsPerShift; ++p) {
                LogsheetLine l;
                l.id = idOf("line", k, p);
                l.orgId = kOrg;
                l.siteId = kSite;
                l.shiftId = sh.id;
                l.hourSlot = sh.startsAt;
                // Pairs share the four excavators in turn: 0, 10, 20, 30 and then 0 again.
                l.excavatorId = idOf("machine", (p % 4) * 10);
                // The added p / 9 steps over the excavators: pairs 0 to 8 take machines 1 to 9,
                // pair 9 takes 11 rather than 10, and pair 19 takes 22.
                l.truckId = idOf("machine", 1 + p + p / 9);
                l.materialId = QStringLiteral("material-coal");
                l.factor = 14.5;
                l.createdBy = kUser;
                lines.append(l);
            }
        }
        // The running shift, just begun.
        shifts.append(shift(idOf("shift", 0), running, ShiftStatus::in_progress));
        mirror.mirror(shifts);
        mirror.mirror(readings);
        mirror.mirror(stops);
        mirror.mirror(hours);
        mirror.mirror(lines);

        putShell(now);
        signIn(http, QStringLiteral("manager@bench.test"), QStringLiteral("report.read"));
    }
    // Taken down in the reverse of the order it was set up: the user, the shell, then the
    // repository.
    ~History() {
        signOut();
        removeShell();
        AppRepository::close();
    }

    // The controller on the last week, its lists copied from the mirror.
    std::unique_ptr<MachineHoursController> lastWeek() const {
        // The clock is a copy of `now`, so the controller stays at 10:40 on the history's last day
        // however long the benchmark runs.
        auto mh = std::make_unique<MachineHoursController>(nullptr, [t = now] { return t; });
        mh->pickedSection = MachineHoursSection::summary;
        mh->period = MhPeriod::week;
        // Yesterday is the latest day whose shifts are closed and have rows; today has only the
        // running shift, which has no readings, stops or lines.
        mh->anchor = now.date().addDays(-1);
        mh->mirror();
        return mh;
    }
};

// Owned here and deleted only by the callback that history() hands to takeProgramSlots, which also
// clears the pointer so that the next call builds again.
History* theHistory = nullptr;

// One history at a time: the repository is the program's one.
History& history(int days) {
    // A history of the same length is used again, as both 60-day benchmarks ask for. A call with
    // another length replaces it, so a reference from an earlier call must not be kept across one.
    if (!theHistory || theHistory->days != days) {
        bench::takeProgramSlots([] {
            delete theHistory;
            theHistory = nullptr;
        });
        theHistory = new History(days);
    }
    return *theHistory;
}

// Runs the event loop while waiting, so that work posted to this thread can go on. It tests only
// whether the future has finished, which a failed one has too, and does not read the error; a
// future that never finishes would hold it here.
void await(const QFuture<void>& f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_WeekOfFiguresFromTheMirror(benchmark::State& state) {
    const History& h = history(60);
    auto mh = h.lastWeek();
    // Checked before the loop, so that a set-up without a site or a figures key is reported rather
    // than timed as a very fast pass.
    if (!mh->site() || !mh->figuresKeyHere()) {
        state.SkipWithError("the controller found no site or no figures to read");
        return;
    }
    qint64 machines = 0;
    for (auto _ : state) {
        await(mh->hydrateFigures(true));
        const auto f = mh->figures();
        // Missing figures count as no machines, which the check after the loop turns into an
        // error. Only the last pass's count is kept.
        machines = f ? f->machines().size() : 0;
        benchmark::DoNotOptimize(f);
    }
    if (machines != kMachines) state.SkipWithError("the figures lack machines");
    state.counters["stops"] = double(mh->stops().size());
    state.counters["readings"] = double(mh->readings().size());
}
BENCHMARK(BM_WeekOfFiguresFromTheMirror)->Unit(benchmark::kMillisecond);

using bench::readAll;

// The mirror's column for a field of R, looked up in the mappings so that the plain statements
// follow the schema. The double quotes make SQLite read it as an identifier.
template <class R>
QString col(const char* field) {
    return QLatin1Char('"') + bench::mirrorColumn(brick::sqliteMappings().get<R>(), field) + QLatin1Char('"');
}

// The mirror's table for R, quoted in the same way.
template <class R>
QString table() {
    return QLatin1Char('"') + brick::sqliteMappings().get<R>().mirrorTable() + QLatin1Char('"');
}

// Instants as the mirror's queries bind them.
QString iso(const QDateTime& at) { return Instant::fromMSecsSinceEpoch(at.toMSecsSinceEpoch()).toIso(); }

// The rows the figures read from the mirror, read with plain statements:
// the stops over the window, the readings of the shifts around it and each
// machine's readings either side.
void BM_RawSqliteReadOfTheWeeksRows(benchmark::State& state) {
    const History& h = history(60);
    auto mh = h.lastWeek();
    const CountedWindow c = mh->counted();
    const Site site = *mh->site();
    // Twelve hours, one shift's length, are added on both sides so that the shifts next to the
    // window are found as well.
    const QDateTime from = c.start.addSecs(-12 * 3600);
    const QDateTime to = c.end.addSecs(12 * 3600);
    QStringList shiftIds;
    for (const auto& s : mh->siteShiftsIn(site, from, to)) shiftIds << s.id;
    const auto local = AppRepository::instance().getLocal<MachineMeterReading>(
        Query().in(QStringLiteral("shiftId"), QVariantList(shiftIds.begin(), shiftIds.end())));
    // The controller itself names the machines that need a reading from before or after, judging
    // by the rows already found. This is settled before the loop, so the raw read times statements
    // only.
    const auto wanted = mh->neighboursWanted(site, c, from, local);

    using D = Downtime;
    using M = MachineMeterReading;
    // The stops by their resume time's index ("+" keeps the planner off the
    // site's and the start's, which hold the whole history).
    const QByteArray open = QStringLiteral("SELECT * FROM %1 WHERE +%2 = ? AND +%3 < ? AND %4 IS NULL")
                             .arg(table<D>(), col<D>("siteId"), col<D>("stoppedAt"), col<D>("resumedAt")).toUtf8();
    // The two stop queries share no row: the first takes those without a resume time, and a null
    // never passes the comparison here. A stop that began before the window counts if it resumed
    // after the window's start; one that resumed exactly then does not.
    const QByteArray resumed = QStringLiteral("SELECT * FROM %1 WHERE +%2 = ? AND +%3 < ? AND %4 > ?")
                                .arg(table<D>(), col<D>("siteId"), col<D>("stoppedAt"), col<D>("resumedAt")).toUtf8();
    // SQLite binds one value to each mark, so the list needs as many marks as there are shifts.
    QStringList marks;
    for (qsizetype i = 0; i < shiftIds.size(); ++i) marks << QStringLiteral("?");
    const QByteArray byShift =
        QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)").arg(table<M>(), col<M>("shiftId"), marks.join(',')).toUtf8();
    // Sorted backwards from the given time, so the limit keeps the six nearest readings. The pair
    // splits at the instant itself: a reading exactly on it belongs to the query after, not to
    // this one.
    const QByteArray before = QStringLiteral("SELECT * FROM %1 WHERE %2 = ? AND %3 = ? AND %4 < ? ORDER BY %4 DESC LIMIT 6")
                               .arg(table<M>(), col<M>("machineId"), col<M>("siteId"), col<M>("readAt")).toUtf8();
    const QByteArray after = QStringLiteral("SELECT * FROM %1 WHERE %2 = ? AND %3 = ? AND %4 >= ? ORDER BY %4 ASC LIMIT 6")
                              .arg(table<M>(), col<M>("machineId"), col<M>("siteId"), col<M>("readAt")).toUtf8();

    // A read-only connection of its own on the mirror's file, opened once outside the loop so that
    // opening is not part of the time.
    sqlite3* db = nullptr;
    sqlite3_open_v2(AppRepository::instance().paths().mirror.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        // Assigned rather than added, so the counter shows the rows of one pass. The values must
        // stand in the order of the statement's marks: site, window end, window start.
        rows = readAll(db, open, {kSite, iso(c.end)}) + readAll(db, resumed, {kSite, iso(c.end), iso(c.start)});
        rows += readAll(db, byShift, shiftIds);
        for (const auto& id : wanted.before) rows += readAll(db, before, {id, kSite, iso(c.start)});
        // Each machine has its own instant to look on from, while the readings before are all
        // sought from the window's start.
        for (auto it = wanted.after.constBegin(); it != wanted.after.constEnd(); ++it) {
            rows += readAll(db, after, {it.key(), kSite, iso(it.value())});
        }
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawSqliteReadOfTheWeeksRows)->Unit(benchmark::kMillisecond);

// The controller's mirror copy after a shift of the site changed, with
// `days` days of history in the mirror.
void BM_MirrorAfterARealtimeChange(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    auto mh = h.lastWeek();
    // The last entry is the running shift, so the one before it is the newest closed shift, last
    // night's, which is k = 1 in the history.
    Shift changed = h.shifts[h.shifts.size() - 2];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The closing time moves back one more second on each pass, so within a run the mirror
        // never receives the same row twice and each pass follows a real change.
        changed.closedAt = Instant::fromMSecsSinceEpoch(h.now.toMSecsSinceEpoch() - 1000 * ++n);
        // Written while the clock is paused, so that only the controller's own copy is timed and
        // not the storing of the changed row.
        RemoteAuthoritative().mirror(QList<Shift>{changed});
        state.ResumeTiming();
        mh->mirror();
        benchmark::DoNotOptimize(mh->hours().size());
    }
    // What the controller holds after its copy, to set beside the times: the two lengths of
    // history can be compared by rows held as well as by milliseconds.
    state.counters["hours"] = double(mh->hours().size());
    state.counters["lines"] = double(mh->lines().size());
}
BENCHMARK(BM_MirrorAfterARealtimeChange)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);

}  // namespace
