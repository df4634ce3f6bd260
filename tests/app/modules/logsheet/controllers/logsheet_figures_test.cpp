// The sheet's figures, the day plan and the shift's targets, stops, stood
// hours and breaks, over the North Pit fixture (day shift 06:00 to 18:00 on
// Thursday 5 March 2026, 10:40 local).
#include <gtest/gtest.h>

#include "fakes/fake_aggregate_host.h"
#include "fakes/fake_downtime.h"
#include "logsheet_fixture.h"
#include "support/await_future.h"

using namespace qrd;
using namespace qrd::test;
using qrd::testing::awaitResult;
using qrd::testing::awaited;

namespace {

const QString kDay = QStringLiteral("shift-day");

// Sets the kind on top of materialOf, since the kind split and the tallies group by it.
Material kindOf(const QString& id, const QString& name, MaterialKind kind, qint64 sortOrder = 0) {
    Material m = materialOf(id, name, sortOrder);
    m.kind = kind;
    return m;
}

// An empty rate gives a factors row that exists but has no rate in it, which is a different case
// from having no row. The productive hours are for a whole day, not for one shift: 100 an hour
// over 20 hours is 2000 a day for one unit.
SiteFactors rate(std::optional<double> bcmPerHour, double productive = 20) {
    SiteFactors f;
    f.id = QStringLiteral("sf-1");
    f.orgId = kOrg;
    f.siteId = kSite;
    f.period = Instant::utcMidnight(QDate(2026, 3, 1));
    f.bcmPerHour = bcmPerHour;
    f.productiveHours = productive;
    return f;
}

// The plan date is a calendar day held as UTC midnight, not a local moment. The default is the day
// of the sheet; an earlier day is passed to show that old plans stay out of today's figures or
// serve as defaults.
ProductionPlan planOf(const QString& id, const QString& material, double bcm, PlanScope scope,
                      QDate day = QDate(2026, 3, 5)) {
    ProductionPlan p;
    p.id = id;
    p.orgId = kOrg;
    p.siteId = kSite;
    p.materialId = material;
    p.planDate = Instant::utcMidnight(day);
    p.plannedBcm = bcm;
    p.shiftScope = scope;
    return p;
}

// The start is counted in minutes from midnight, so 600 is 10:00 and 630 is 10:30. A break of 60
// minutes from 630 therefore runs into the next clock hour.
SiteBreak breakAt(const QString& id, qint64 startMinute, qint64 minutes) {
    SiteBreak b;
    b.id = id;
    b.orgId = kOrg;
    b.siteId = kSite;
    b.startMinute = startMinute;
    b.minutes = minutes;
    b.days = 127;
    return b;
}

// Leaving out the machine makes it a stop of the whole site, and leaving out the end makes it an
// open stop. The shift id is the shift the stop was filed on; the time decides separately which
// hours it covers.
Downtime stopOf(const QString& id, std::optional<QString> machine, const Instant& from,
                std::optional<Instant> until = std::nullopt, const QString& shiftId = kDay) {
    Downtime d;
    d.id = id;
    d.orgId = kOrg;
    d.siteId = kSite;
    d.shiftId = shiftId;
    d.machineId = std::move(machine);
    d.stoppedAt = from.toUtc();
    if (until) d.resumedAt = until->toUtc();
    d.capturedBy = kClerk;
    d.capturedAt = from.toUtc();
    return d;
}

// Adds a downtime writer to the fixture and builds the controller itself so that the writer can be
// handed in. Most tests lay rows straight into the controller's lists and call bump(), then read
// the derived figures.
class SheetFigures : public LogsheetFixture {
public:
    // Shared with the controller, so a test can still set a failure or an outcome, and read the
    // updates, after the controller has been built.
    std::shared_ptr<fakes::FakeDowntimeWriter> stops_ = std::make_shared<fakes::FakeDowntimeWriter>();

    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::rdt)});
        // Coal has the higher sortOrder on purpose: a test that gets coal as the site's first
        // material shows that ascending sortOrder did not choose it.
        serve(QList<Material>{kindOf("mat-coal", "Coal", MaterialKind::coal, 2),
                              kindOf("mat-waste", "Waste", MaterialKind::waste, 1)});
    }
    // The controller is owned by sheet_, so a second call in the same test would destroy the first
    // one and leave its reference dangling. Ticking is off by default; the chart test asks for it
    // because it steps the scheduler through the rebuild delay.
    LogsheetController& sheet(bool tick = false) {
        LogsheetSetup s;
        s.tickClock = tick;
        s.writer = writer_;
        s.downtimeWriter = stops_;
        // The scheduler, messages and gateway are passed as plain pointers to fixture members, and
        // the clock captures this, so the fixture has to outlive the controller.
        s.scheduler = &scheduler_;
        s.clock = [this] { return clock(); };
        s.messages = &messages_;
        s.gateway = &gateway_;
        sheet_ = std::make_unique<LogsheetController>(std::move(s));
        sheet_->onInit();
        // Lets what onInit started come to rest before a test puts its own lists in; anything
        // arriving later could replace them.
        settle();
        return *sheet_;
    }
    // A row on the day shift with its own BCM.
    static ProductionTransaction rowOf(const QString& id, const Instant& hour, const QString& material, double bcm,
                                       TransactionKind kind = TransactionKind::load, const QString& unit = "ex01") {
        // Built from the fixture's load on the day shift, with the material, BCM, kind and unit
        // replaced, so the tests state just what they count.
        ProductionTransaction t = load(id, kDay, hour);
        t.materialId = material;
        t.bcm = bcm;
        t.kind = kind;
        t.excavatorId = unit;
        return t;
    }
    // Replaces the shift's rows outright, so the fixture's own load no longer adds to the sums.
    static void put(LogsheetController& c, const QList<ProductionTransaction>& rows) {
        c.tx = rows;
        c.bump();
    }
};

// ---- figures ------------------------------------------------------------------------------

TEST_F(SheetFigures, TheTargetComesFromCapacityThenAFiledPlanAndTheSummariesCarryIt) {
    // A filed 6000 spreads over the shift's 12 hours as 500 an hour. Capacity works differently:
    // 100 times 20 productive hours is 2000 a day for the one unit, of which this shift has half,
    // 1000, while the hourly target is the rate of 100 itself and not 1000 divided by 12.
    struct Case {
        const char* name;
        std::optional<double> rate;
        bool filed;
        PlanSource source;
        std::optional<double> shiftTarget, hourlyTarget;
    } cases[] = {
        {"nothing to go by", std::nullopt, false, PlanSource::none, std::nullopt, std::nullopt},
        // A day-scope 6000 is all the day shift's; no factors row: 12 hoursOf.
        {"a filed plan", std::nullopt, true, PlanSource::filed, 6000.0, 500.0},
        // 100 an hour, 20 productive hours, one unit on the sheet.
        {"capacity", 100.0, false, PlanSource::capacity, 1000.0, 100.0},
        {"capacity beats a filed plan", 100.0, true, PlanSource::capacity, 1000.0, 100.0},
    };
    auto& c = sheet();
    for (const auto& k : cases) {
        // With no rate the list is left empty, not filled with a rate-less row, so the filed case
        // also shows the target without any factors.
        c.siteFactors = k.rate ? QList<SiteFactors>{rate(k.rate)} : QList<SiteFactors>{};
        c.plan = k.filed ? QList<ProductionPlan>{planOf("p-1", "mat-coal", 6000, PlanScope::day)} : QList<ProductionPlan>{};
        c.bump();
        EXPECT_EQ(c.planSource(), k.source) << k.name;
        EXPECT_EQ(c.shiftTarget(), k.shiftTarget) << k.name;
        EXPECT_EQ(c.hourlyTarget(), k.hourlyTarget) << k.name;
        const HourSummary nine = c.hourSummary(L(2026, 3, 5, 9));
        EXPECT_EQ(nine.target, k.hourlyTarget) << k.name;
        // The fixture's one load at 9:00 stays 1 load and 14.5 BCM in each case; the target is set
        // beside the figures and does not alter them.
        EXPECT_EQ(nine.loads, 1) << k.name;
        EXPECT_DOUBLE_EQ(nine.bcm, 14.5) << k.name;
        const ShiftSummary shift = c.shiftSummary();
        EXPECT_EQ(shift.source, k.source) << k.name;
        EXPECT_EQ(shift.target, k.shiftTarget) << k.name;
        EXPECT_EQ(shift.shiftHours, 12) << k.name;
        // The day plan is carried along only when it is the source. In the last case a plan is
        // filed, but capacity wins and the summary leaves the plan out.
        EXPECT_EQ(shift.dayPlan, k.source == PlanSource::filed ? std::optional<double>(6000) : std::nullopt) << k.name;
    }
}

TEST_F(SheetFigures, TheKindSplitNamesTwoOrMoreKindsAndRoundsToAddUp) {
    const Instant nine = L(2026, 3, 5, 9), ten = L(2026, 3, 5, 10);
    // A split is written only when at least two kinds show a figure; otherwise it is empty. A
    // material id that is not served, such as mat-gone, falls under other. A second kind of 0.04
    // would read 0.0 at one decimal, so it does not count as a second kind.
    struct Case {
        const char* name;
        QList<ProductionTransaction> rows;
        QString all, atTen;
    } cases[] = {
        {"coal and an unknown material",
         {rowOf("a", nine, "mat-coal", 1204.37), rowOf("b", ten, "mat-gone", 388.21)},
         "coal 1,204.4 · other 388.2",
         ""},
        {"one kind", {rowOf("a", nine, "mat-coal", 10), rowOf("b", ten, "mat-coal", 5)}, "", ""},
        {"a second kind under 0.05", {rowOf("a", nine, "mat-coal", 10), rowOf("b", ten, "mat-waste", 0.04)}, "", ""},
        {"stood rows never count",
         {rowOf("a", ten, "mat-coal", 10), rowOf("b", ten, "mat-waste", 50, TransactionKind::stood)}, "", ""},
    };
    auto& c = sheet();
    for (const auto& k : cases) {
        put(c, k.rows);
        EXPECT_EQ(c.kindSplit(), k.all) << k.name;
        // The first argument is the unit, and empty means all units; the second narrows the split
        // to one hour. In the first case 10:00 holds one kind only, so the hour has no split
        // although the shift has one.
        EXPECT_EQ(c.kindSplit(std::nullopt, ten), k.atTen) << k.name;
    }
    // Halves that add up: 0.3 and 0.2 (or 0.2 and 0.3), never 0.3 and 0.3.
    put(c, {rowOf("a", ten, "mat-coal", 0.25), rowOf("b", ten, "mat-waste", 0.25)});
    // Rounded each by itself, the two kinds would read 0.3 and 0.3, which is 0.6 against a total
    // of 0.5. Either kind may give up the tenth, so both results are accepted, for the whole shift
    // and for the single hour.
    for (const QString& split : {c.kindSplit(), c.kindSplit(std::nullopt, ten)}) {
        EXPECT_TRUE(split == "coal 0.3 · waste 0.2" || split == "coal 0.2 · waste 0.3") << split.toStdString();
    }
    put(c, {rowOf("a", ten, "mat-coal", 10), rowOf("b", ten, "mat-waste", 50, TransactionKind::stood),
            rowOf("c", ten, "mat-waste", 7, TransactionKind::load, "ex02")});
    const auto tally = c.kindTally();
    EXPECT_DOUBLE_EQ(tally.value(MaterialKind::waste).bcm, 7) << "the stood row is left out";
    EXPECT_DOUBLE_EQ(c.kindTally(QStringLiteral("ex01")).value(MaterialKind::waste).bcm, 0);
    // The BCM by hour is keyed by the hour's start in epoch milliseconds, so a lookup must use the
    // exact start of the hour.
    EXPECT_DOUBLE_EQ(c.kindTally(QStringLiteral("ex02")).value(MaterialKind::waste).bcmByHour.value(ten.msecsSinceEpoch()), 7);
    EXPECT_EQ(c.kindSplit(QStringLiteral("ex01")), "");
    // Unlike the kind tally, this sum keeps the stood row: 10 of coal and 50 stood make 60. The
    // two figures cannot be used to check each other when stood rows carry BCM.
    EXPECT_DOUBLE_EQ(c.shiftBcmFor(QStringLiteral("ex01")), 10 + 50) << "a unit's BCM counts every row of the shift";
}

TEST_F(SheetFigures, CardTargetsShareTheTargetsAmongTheUnitsAndStartAtNothingBeforeTheFirstHour) {
    auto& c = sheet();
    pinFocus(L(2026, 3, 5, 19));  // the night after: not reached yet
    settle();
    // Set after the focus has moved and settled, so that nothing loaded for the new shift can
    // overwrite these lists.
    c.plan = QList<ProductionPlan>{planOf("p-1", "mat-coal", 1200, PlanScope::night)};
    c.shifts = QList<Shift>{dayShift(), nightAfter()};
    // With no line there is no unit to divide by, and the three card figures are absent instead of
    // zero.
    c.lines = QList<LogsheetLine>{};
    c.bump();
    EXPECT_EQ(c.cardTarget(), std::nullopt) << "no unit counted";
    EXPECT_EQ(c.cardHourly(), std::nullopt);
    EXPECT_EQ(c.cardPlanToNow(), std::nullopt);
    // Two lines with different loading units on the night shift make two units to share among, so
    // 1200 becomes 600 each.
    c.lines = QList<LogsheetLine>{line("l-n", "shift-night-5", L(2026, 3, 5, 18)),
                                  line("l-n2", "shift-night-5", L(2026, 3, 5, 18), "ex02", "dt02")};
    c.bump();
    EXPECT_EQ(c.excavatorsCounted(), 2);
    EXPECT_EQ(c.cardTarget(), 600.0);
    EXPECT_EQ(c.cardHourly(), 50.0) << "1200 over 12 hoursOf, then over two units";
    // Zero, not empty: there is a target now, but at 10:40 none of the night's hours has begun.
    // Empty is kept for having no target to measure against.
    EXPECT_EQ(c.cardPlanToNow(), 0.0) << "nothing is due before the first hour";
}

TEST_F(SheetFigures, MarksFallEveryThirdOfTheWindowOnceReachedAndKeepOneOfEqualSums) {
    // reached counts the hours begun, the running one included: 9 gives eight elapsed hours, the
    // ninth as current and the rest upcoming. The window is as long as the list of BCM figures and
    // starts at 06:00.
    auto hoursOf = [](QList<double> bcm, int reached) {
        QList<HourSummary> out;
        for (qsizetype i = 0; i < bcm.size(); ++i) {
            HourSummary h;
            h.hour = L(2026, 3, 5, 6).addSecs(3600 * i);
            h.bcm = bcm[i];
            h.state = i < reached - 1 ? HourState::elapsed : i == reached - 1 ? HourState::current : HourState::upcoming;
            out.append(h);
        }
        return out;
    };
    // Flattens each mark to its time and text, so one comparison covers position, sum and wording.
    auto marks = [](const QList<MarkLabel>& list) {
        QStringList out;
        for (const auto& m : list) out << m.at.toString("HH:mm") + '=' + m.text;
        return out;
    };
    const QList<double> twelve(12, 200.0);
    // Twelve hours in thirds put the marks at the 4th, 8th and 12th hour, each with the sum so
    // far: 800, 1600 and 2400. Against 6000 these are 13.3, 26.7 and 40 percent, shown rounded to
    // whole numbers.
    EXPECT_EQ(marks(LogsheetController::marksFor(hoursOf(twelve, 12), 6000.0)),
              (QStringList{"09:00=800 of 6.0k · 13%", "13:00=1.6k of 6.0k · 27%", "17:00=2.4k of 6.0k · 40%"}));
    EXPECT_EQ(marks(LogsheetController::marksFor(hoursOf(twelve, 9), std::nullopt)),
              (QStringList{"09:00=800 BCM", "13:00=1.6k BCM"}))
        << "only as far as the shift has come";
    // Eight hours do not divide by three: the marks fall on the 3rd, 6th and 8th hour, so the last
    // one still closes the window. The sums there are 850, 1700 and 2300; below a thousand the
    // figure is written out, above it in k.
    EXPECT_EQ(marks(LogsheetController::marksFor(hoursOf({850, 0, 0, 850, 0, 0, 0, 600}, 8), std::nullopt)),
              (QStringList{"08:00=850 BCM", "11:00=1.7k BCM", "13:00=2.3k BCM"}));
    // A target of 0 is treated like no target: no share is worked out, so there is no division by
    // zero. A window of one hour gets its mark on that hour.
    EXPECT_EQ(marks(LogsheetController::marksFor(hoursOf({1234}, 1), 0.0)), (QStringList{"06:00=1.2k BCM"}));
    EXPECT_TRUE(LogsheetController::marksFor(hoursOf({0}, 1), std::nullopt).isEmpty()) << "no BCM, no mark";
    // No loads between the 3rd and the 6th hour: one mark, at the later one.
    EXPECT_EQ(marks(LogsheetController::marksFor(hoursOf({100, 0, 0, 0, 0, 0, 0, 50}, 8), std::nullopt)),
              (QStringList{"11:00=100 BCM", "13:00=150 BCM"}));
}

TEST_F(SheetFigures, TheRulerGetsTheMarksOnceAndTheChartFollowsABurstOfChangesOnce) {
    auto& c = sheet(true);
    // Steps past the 700 ms delay once, so the first chart exists and its rebuild is not mixed up
    // with those counted below.
    scheduler_.advance(std::chrono::milliseconds(800));
    ASSERT_TRUE(c.chart().has_value());
    EXPECT_EQ(c.chart()->hours.size(), 12);
    EXPECT_EQ(c.chart()->shift.loads, 1);
    EXPECT_EQ(shell_->markLabels().size(), 1) << "the 9:00 load, marked at the 4th slot; the 8th is not reached";
    int assigned = 0;
    // Counts assignments to the ruler from here on. The callback holds a reference to the local
    // assigned, so it is disconnected before the test ends.
    const auto watching = shell_->markLabels.watch(&c, [&assigned](const QList<MarkLabel>&) { ++assigned; });
    const int before = c.chartRebuilds();
    // Ten changes 60 ms apart take 600 ms, and the next step brings it to 800 ms after the first.
    // The delay runs from the first change: if each change restarted it, the last one, at 540 ms,
    // would hold the rebuild back until 1240 ms and the count would still be unchanged at 800.
    for (int i = 0; i < 10; ++i) {
        c.bump();
        scheduler_.advance(std::chrono::milliseconds(60));
    }
    EXPECT_EQ(c.chartRebuilds(), before) << "still within 700 ms of the first change";
    scheduler_.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(c.chartRebuilds(), before + 1);
    EXPECT_EQ(assigned, 0) << "the same marks are not assigned again";
    QObject::disconnect(watching);
}

TEST_F(SheetFigures, StepChartUnitWrapsBothWaysAndStartsOverFromAUnitNoLongerListed) {
    auto& c = sheet();
    // The lines are given with ex02 first, and its start is the earlier one, so ex01 coming first
    // in the chart units is due neither to the list order nor to the start.
    c.lines = QList<LogsheetLine>{line("l-b", kDay, L(2026, 3, 5, 9), "ex02", "dt02"), line("l-a", kDay, L(2026, 3, 5, 10))};
    c.bump();
    QStringList units;
    for (const Machine& m : c.chartUnits()) units << m.id;
    EXPECT_EQ(units, (QStringList{"ex01", "ex02"}));
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        c.stepChartUnit(1);
        // An empty chart unit means all units. It has a place in the round, so two units make a
        // cycle of three steps.
        seen << c.chartUnit().value_or("all");
    }
    EXPECT_EQ(seen, (QStringList{"ex01", "ex02", "all"}));
    c.stepChartUnit(-1);
    EXPECT_EQ(c.chartUnit(), "ex02") << "back from all units is the last unit";
    // A unit may leave the sheet while it is chosen. Stepping then starts as if all units were
    // shown, and one step forward reaches the first unit.
    c.chartUnit = QStringLiteral("ex09");
    c.stepChartUnit(1);
    EXPECT_EQ(c.chartUnit(), "ex01") << "an unlisted unit counts as all units";
}

// ---- the plan ---------------------------------------------------------------------------------

TEST_F(SheetFigures, TheDayPlanSplitsBetweenTheShiftsByScope) {
    auto& c = sheet();
    // For coal the day has 1000 under day and 800 under both, 1800 in all; waste adds 300 for the
    // night, making 2100. The plan of 4 March is in the list but belongs to another day and is
    // left out.
    c.plan = QList<ProductionPlan>{planOf("p-day", "mat-coal", 1000, PlanScope::day),
                                   planOf("p-both", "mat-coal", 800, PlanScope::both),
                                   planOf("p-waste", "mat-waste", 300, PlanScope::night),
                                   planOf("p-old", "mat-coal", 999, PlanScope::day, QDate(2026, 3, 4))};
    c.bump();
    EXPECT_EQ(c.dayPlan().value("mat-coal"), 1800);
    EXPECT_EQ(c.dayPlanTotal(), 2100);
    EXPECT_TRUE(c.planFiled());
    // The day shift takes its own 1000 and half of the 800 filed for both, 1400 together. The
    // night gets the other 400.
    EXPECT_EQ(c.shiftPlan().value("mat-coal"), 1400);
    // A material planned only for the other shift keeps an entry at 0. Callers that go through the
    // keys still meet it, so contains() and value() answer different questions here.
    EXPECT_TRUE(c.shiftPlan().contains("mat-waste")) << "named by the other shift only: 0";
    EXPECT_EQ(c.shiftPlan().value("mat-waste"), 0);
    EXPECT_EQ(c.filedScope(), PlanScope::day);
    EXPECT_EQ(c.planFiledUnder(PlanScope::both).value("mat-coal"), 800);
    // Kept aside and put back after the focus has moved to the night, so that the same plan is
    // split from the other side whatever the move loads.
    const QList<ProductionPlan> filed = c.plan();
    pinFocus(L(2026, 3, 5, 19));
    settle();
    c.plan = filed;
    c.bump();
    EXPECT_EQ(c.thisShiftScope(), PlanScope::night);
    EXPECT_EQ(c.shiftPlan().value("mat-coal"), 400);
    // Coal's half of 400 and the whole 300 of waste filed for the night.
    EXPECT_EQ(c.shiftPlanTotal(), 700);
}

TEST_F(SheetFigures, TheNightsRemainderCountsTheDayShiftsHaulAndRolloverGainsAndNeverGoesBelowNothing) {
    auto& c = sheet();
    pinFocus(L(2026, 3, 5, 19));
    settle();
    c.shifts = QList<Shift>{dayShift(), nightAfter()};
    Rollover push;
    push.id = QStringLiteral("ro-1");
    push.siteId = kSite;
    push.shiftId = kDay;
    push.machineId = QStringLiteral("dz01");
    // Four hours between the readings at a factor of 50 give the 200 BCM of gain. It belongs to
    // the day shift, which is the other shift as seen from the night.
    push.openingHours = 100;
    push.closingHours = 104;
    push.bcmFactor = 50;  // 200 BCM gained on the day shift
    c.rollovers = QList<Rollover>{push};
    struct Case {
        double plan, hauled, remainder;
    } cases[] = {{1000, 300, 500}, {1000, 1200, 0}};
    for (const auto& k : cases) {
        c.plan = QList<ProductionPlan>{planOf("p-both", "mat-coal", k.plan, PlanScope::both)};
        // The stood row carries 77 BCM to tell two sums apart: the shift's share ignores it, the
        // streams count it.
        c.otherShiftRows = QList<ProductionTransaction>{rowOf("d1", L(2026, 3, 5, 9), "mat-coal", k.hauled),
                                                        rowOf("d2", L(2026, 3, 5, 9), "mat-coal", 77, TransactionKind::stood)};
        c.bump();
        EXPECT_EQ(c.otherShift()->id, kDay);
        EXPECT_EQ(c.share().remainder, k.remainder) << k.hauled;
        const auto streams = c.streamsToday();
        ASSERT_EQ(streams.size(), 1);
        // The stream leaves 1000 - 300 - 77 = 623 in the first case, where the share has 500. The
        // stream counts the stood row but not the rollover gain, the share the other way round, so
        // the two remainders are not interchangeable.
        EXPECT_EQ(streams[0].share.remainder, std::max(0.0, k.plan - k.hauled - 77)) << "rows of every kind, no gains";
        EXPECT_EQ(streams[0].otherShift, k.hauled + 77);
    }
}

TEST_F(SheetFigures, PlanDefaultsComeFromTheLatestEarlierDayOfTheScopeElseFromCapacity) {
    auto& c = sheet();
    // The latest earlier day with a plan is 4 March. Under day it offers waste at 700 and drops
    // the zero for coal.
    c.plan = QList<ProductionPlan>{planOf("p-3", "mat-coal", 2000, PlanScope::both, QDate(2026, 3, 3)),
                                   planOf("p-4", "mat-waste", 700, PlanScope::day, QDate(2026, 3, 4)),
                                   planOf("p-4z", "mat-coal", 0, PlanScope::day, QDate(2026, 3, 4))};
    c.bump();
    EXPECT_EQ(c.planDefaults(PlanScope::day).entries, (QList<std::pair<QString, double>>{{"mat-waste", 700}}));
    // Under both, the search does not reach back to the 2000 filed on 3 March: the latest day is
    // settled first, and the scope is looked for on that day.
    EXPECT_TRUE(c.planDefaults(PlanScope::both).entries.isEmpty()) << "the latest day was filed under day";

    // No earlier day: the day's capacity over the last shift's lines. 6000 a
    // day: 100 an hour, 20 hours, three units on the sheet (fleet aside).
    c.plan = QList<ProductionPlan>{};
    c.siteFactors = QList<SiteFactors>{rate(100)};
    QList<LogsheetLine> lines{line("l-1", kDay, L(2026, 3, 5, 9)), line("l-2", kDay, L(2026, 3, 5, 9), "ex02", "dt02"),
                              line("l-3", kDay, L(2026, 3, 5, 9), "ex03", "dt03")};
    // Three coal lines on the previous night, on different trucks, against one waste line below.
    // The split goes by lines, so coal gets three quarters and waste one quarter. Today's three
    // lines set the number of units but do not enter the split: counting them would make it six to
    // one.
    for (int i = 0; i < 3; ++i) lines << line("n-c" + QString::number(i), "shift-night-4", L(2026, 3, 4, 20), "ex01", "dt0" + QString::number(i));
    LogsheetLine waste = line("n-w", "shift-night-4", L(2026, 3, 4, 20), "ex02", "dt09");
    waste.materialId = QStringLiteral("mat-waste");
    lines << waste;
    c.lines = lines;
    c.bump();
    // Asserted first, because the defaults below are fractions of it: 4500 and 1500 for both
    // shifts, and half of each when the plan is for the day shift alone.
    ASSERT_EQ(c.dayCapacity(), 6000.0);
    EXPECT_EQ(c.planDefaults(PlanScope::both).entries,
              (QList<std::pair<QString, double>>{{"mat-coal", 4500}, {"mat-waste", 1500}}));
    EXPECT_EQ(c.planDefaults(PlanScope::day).entries,
              (QList<std::pair<QString, double>>{{"mat-coal", 2250}, {"mat-waste", 750}}));
    // Each material is rounded by itself, so the defaults add up to 6170 and not to the capacity
    // of 6172.5.
    c.siteFactors = QList<SiteFactors>{rate(102.875)};  // 6172.5 a day
    c.bump();
    EXPECT_EQ(c.planDefaults(PlanScope::both).entries,
              (QList<std::pair<QString, double>>{{"mat-coal", 4630}, {"mat-waste", 1540}}))
        << "4629.4 and 1543.1 to the nearest 10";
}

TEST_F(SheetFigures, SavePlanWritesChangedFiguresInTurnAndRefusesWithItsSentences) {
    auto& c = sheet();
    c.plan = QList<ProductionPlan>{planOf("p-waste", "mat-waste", 300, PlanScope::day)};
    c.bump();
    PlannedStreams figures;
    // One figure for each outcome: a zero with no plan behind it, a zero over a filed 300, a
    // negative, and a new amount. The writer should see the second and the fourth, in that order.
    figures.entries = {{"mat-coal", 0}, {"mat-waste", 0}, {"mat-ob", -5}, {"mat-rh", 120}};
    EXPECT_TRUE(awaitResult(c.savePlan(figures, PlanScope::day)));
    ASSERT_EQ(writer_->plans.size(), 2) << "no zero plan made, a negative skipped";
    EXPECT_EQ(writer_->plans[0].first.id, "p-waste");
    EXPECT_EQ(writer_->plans[0].first.plannedBcm, 0) << "a 0 over a filed plan is written";
    // The second half of each recorded pair tells an insert from an update. The plan for waste
    // exists, so its row is updated under its old id.
    EXPECT_FALSE(writer_->plans[0].second);
    EXPECT_TRUE(writer_->plans[1].second) << "a new plan is an insert";
    EXPECT_EQ(writer_->plans[1].first.planDate, Instant::utcMidnight(QDate(2026, 3, 5)));
    EXPECT_EQ(c.plan().size(), 2);
    // Still a success although nothing is written: true means that the figures stand as asked, not
    // that a write took place.
    EXPECT_TRUE(awaitResult(c.savePlan(figures, PlanScope::day)));
    EXPECT_EQ(writer_->plans.size(), 2) << "the same figures again write nothing";

    // Hits the first figure, coal under both. The figures are written one after another and the
    // run stops at a refusal, so waste is not tried. The refused attempt is still in the writer's
    // record, which is why the count goes from 2 to 3.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused("23505", "duplicate key"));
    figures.entries = {{"mat-coal", 50}, {"mat-waste", 60}};
    EXPECT_FALSE(awaitResult(c.savePlan(figures, PlanScope::both)));
    EXPECT_EQ(c.error(), "Could not save the plan. duplicate key");
    EXPECT_EQ(writer_->plans.size(), 3) << "nothing after the failed figure";
    EXPECT_EQ(c.plan().size(), 2) << "the refused figure is not listed";

    // From here the refusals come in their order: no user, then no right to plan, then a signed
    // shift. The shift stays approved throughout, so each earlier sentence shows that its check is
    // made before the signature is looked at.
    c.shifts = QList<Shift>{dayShift(ShiftStatus::approved), nightBefore()};
    c.bump();
    EXPECT_FALSE(awaitResult(c.savePlan(figures, PlanScope::day)));
    EXPECT_EQ(c.error(), "Filing a plan needs logsheet.capture at this site.") << "a signed hour takes no capture";
    signIn(kClerk, {{kSite, {"logsheet.capture", "plan.manage"}}});
    c.bump();
    EXPECT_FALSE(awaitResult(c.savePlan(figures, PlanScope::day)));
    EXPECT_EQ(c.error(), "This shift is signed; its plan is part of the record now.");
    auth_->user = std::nullopt;
    EXPECT_FALSE(awaitResult(c.savePlan(figures, PlanScope::day)));
    EXPECT_EQ(c.error(), "Sign in to file a plan.");
    // None of the three refusals reached the writer.
    EXPECT_EQ(writer_->plans.size(), 3);
}

TEST_F(SheetFigures, WhoMayPlanIsAskedAtTheSheetsSiteAndTheOtherShiftSignedLocksTheDay) {
    auto& c = sheet();
    c.shifts = QList<Shift>{dayShift(ShiftStatus::approved), nightBefore()};
    c.bump();
    // The right to manage plans is held at another site only. The sheet must ask for it at its own
    // site, or this user could plan here.
    signIn(kClerk, {{kSite, {"logsheet.capture"}}, {"site-s", {"plan.manage"}}});
    c.bump();
    EXPECT_FALSE(c.canPlan()) << "plan.manage at another pit only";
    EXPECT_EQ(c.planLockedReason(), "Filing a plan needs logsheet.capture at this site.");
    signIn(kClerk, {{kSite, {"logsheet.capture", "plan.manage"}}});
    c.bump();
    // The right and the lock are answered separately: this user may plan, yet the signed shift
    // still gives a reason why the plan is closed. Asking canPlan() alone is not enough before
    // saving.
    EXPECT_TRUE(c.canPlan());
    EXPECT_EQ(c.planLockedReason(), "This shift is signed; its plan is part of the record now.");
    c.shifts = QList<Shift>{dayShift(), nightAfter()};
    // The day shift itself is open this time. The plan is filed for the whole day, so a signature
    // on either shift closes it.
    Shift signedNight = nightAfter();
    signedNight.status = ShiftStatus::approved;
    c.shifts = QList<Shift>{dayShift(), signedNight};
    c.bump();
    EXPECT_FALSE(c.planEditable());
    EXPECT_EQ(c.planLockedReason(), "The Night shift is signed, so the day's plan is part of its record now.");
}

TEST_F(SheetFigures, WhyThereIsNoTargetGoesByTheShiftThenTheRateThenTheUnits) {
    auto& c = sheet();
    // A rate is given at first so that the missing shift is the reason that answers. Each later
    // step puts right the reason before it and leaves the next one standing, which fixes the order
    // in which they are looked for.
    c.siteFactors = QList<SiteFactors>{rate(100)};
    c.shifts = QList<Shift>{nightBefore()};
    c.bump();
    EXPECT_EQ(c.noTargetReason(), "this shift has not been started") << "whatever the factors say";
    c.shifts = QList<Shift>{dayShift()};
    // A row is there, but without a rate; it counts the same as having no rate.
    c.siteFactors = QList<SiteFactors>{rate(std::nullopt)};
    c.bump();
    EXPECT_EQ(c.noTargetReason(), "no rate set for this site in any month");
    c.siteFactors = QList<SiteFactors>{rate(100)};
    c.lines = QList<LogsheetLine>{};
    c.bump();
    EXPECT_EQ(c.noTargetReason(), "no loading unit is on this sheet yet");
}

// ---- stops -----------------------------------------------------------------------------------------

TEST_F(SheetFigures, AWholeSiteStopHoldsEveryMachineAndAStopAfterTheWindowHoldsNone) {
    auto& c = sheet();
    // One open stop without a machine from 8:00, and one on ex02 at 19:00, an hour after the
    // shift's window ends at 18:00.
    c.downtime = QList<Downtime>{stopOf("d-site", std::nullopt, L(2026, 3, 5, 8)),
                                 stopOf("d-late", QStringLiteral("ex02"), L(2026, 3, 5, 19))};
    c.bump();
    for (const char* m : {"ex01", "ex02", "dt01"}) {
        // A stop that names no machine is found under each machine asked for, the truck included.
        // ex02 also gets the site stop here and not its own later one.
        EXPECT_EQ(c.stopHolding(m)->id, "d-site") << m;
        ASSERT_TRUE(c.stopCovering(m, L(2026, 3, 5, 9))) << m;
    }
    EXPECT_EQ(c.openStopsFor("ex02").size(), 1) << "the stop after the window's end does not count";
    const auto conflict = c.stopConflict("ex01", L(2026, 3, 5, 10));
    ASSERT_TRUE(conflict);
    EXPECT_TRUE(conflict->open);
    stops_->failure = std::make_exception_ptr(std::runtime_error("The server said no."));
    awaited(c.resumeDowntime(c.downtime()[0], L(2026, 3, 5, 10, 30)));
    // The stop names no machine, so the sentence has two dashes where the fleet number would
    // stand. The failure's own text follows.
    EXPECT_EQ(c.error(), "Could not resume --. The server said no.");
    EXPECT_FALSE(c.downtime()[0].resumedAt) << "left open";
}

TEST_F(SheetFigures, AResumeBeforeTheStopsStartResumesAtItsStartAndAQueuedOneCountsAsDone) {
    auto& c = sheet();
    c.downtime = QList<Downtime>{stopOf("d-1", QStringLiteral("ex01"), L(2026, 3, 5, 9))};
    c.bump();
    const qint64 revision = c.revision();
    // The resume time lies an hour before the stop began. It is raised to the start at 9:00, which
    // leaves a stop of no length instead of one that ends before it starts.
    awaited(c.resumeDowntime(c.downtime()[0], L(2026, 3, 5, 8), QStringLiteral("Fixed")));
    ASSERT_EQ(stops_->updates.size(), 1);
    EXPECT_EQ(stops_->updates[0].resumedAt, L(2026, 3, 5, 9).toUtc());
    EXPECT_EQ(c.downtime()[0].resumedAt, L(2026, 3, 5, 9).toUtc());
    // The controller moves its revision itself after a resume, so figures derived from the stops
    // follow without a bump() from the caller.
    EXPECT_GT(c.revision(), revision);
    EXPECT_FALSE(c.isDown("ex01"));

    c.downtime = QList<Downtime>{stopOf("d-2", QStringLiteral("ex02"), L(2026, 3, 5, 9))};
    // A queued write has not reached the server yet, but it is kept for sending. The stop
    // therefore stays resumed on the sheet and no error is raised, unlike the failed write in the
    // test above.
    stops_->outcome = WriteOutcome::queued();
    awaited(c.resumeDowntime(c.downtime()[0], L(2026, 3, 5, 10)));
    EXPECT_TRUE(c.downtime()[0].resumedAt) << "kept in the queue: done";
    EXPECT_FALSE(c.error());
}

TEST_F(SheetFigures, ACaptureOnlyUserResumesAStopOfASignedShiftOnlyInAShiftThatTakesCaptures) {
    auto& c = sheet();
    Shift signedNight = nightBefore();
    signedNight.status = ShiftStatus::approved;
    c.shifts = QList<Shift>{dayShift(), signedNight};
    const Downtime stop = stopOf("d-n", QStringLiteral("ex01"), L(2026, 3, 4, 20), std::nullopt, signedNight.id);
    c.downtime = QList<Downtime>{stop};
    c.bump();
    // What counts is the shift in which the machine resumes, not the one on which the stop was
    // filed. 05:00 is still in the signed night and needs a right to correct it; 07:00 falls in
    // the running day shift, where capture is enough.
    EXPECT_FALSE(c.mayResume(stop, L(2026, 3, 5, 5)));
    EXPECT_TRUE(c.mayResume(stop, L(2026, 3, 5, 7)));
    awaited(c.resumeDowntime(stop, L(2026, 3, 5, 5)));
    EXPECT_EQ(c.error(), LogsheetController::kResumeRefused);
    // The refusal is settled before the downtime writer is called.
    EXPECT_TRUE(stops_->updates.isEmpty());
    signIn(kClerk, {{kSite, {"logsheet.capture", "logsheet.approve"}}});
    EXPECT_TRUE(c.mayResume(stop, L(2026, 3, 5, 5))) << "an approver corrects a signed shift";
    signIn(kClerk, {{"site-s", {"logsheet.capture"}}});
    EXPECT_FALSE(c.mayResume(stop, L(2026, 3, 5, 7))) << "capture at another pit only";
}

// ---- owed hours ------------------------------------------------------------------------------------

TEST_F(SheetFigures, AnHourIsOwedUnlessAStopCoversTheSiteOrEveryUnitAndSettlingItRemovesIt) {
    auto& c = sheet();
    // Two units on the sheet, so that a stop on one of them and a stop on each give different
    // answers.
    c.lines = QList<LogsheetLine>{line("l-1", kDay, L(2026, 3, 5, 9)), line("l-2", kDay, L(2026, 3, 5, 9), "ex02", "dt02")};
    c.bump();
    auto owed = [&c] {
        QStringList out;
        for (const Instant& h : c.shiftSummary().owedHours) out << h.toLocal().toQDateTime().toString("HH");
        return out;
    };
    EXPECT_EQ(owed(), (QStringList{"06", "07", "08"})) << "9:00 holds a load; 10:00 is running";
    // An hour is excused when the site, or each unit on the sheet, is stopped in it. With ex01
    // stopped from 7:00 and ex02 from 6:00, both stand from 7:00 on, so 06 is still owed. One unit
    // stopped out of two excuses nothing.
    struct Case {
        const char* name;
        QList<Downtime> stops;
        QStringList owed;
    } cases[] = {
        {"a whole-site stop", {stopOf("d", std::nullopt, L(2026, 3, 5, 6), L(2026, 3, 5, 8))}, {"08"}},
        {"a stop on every unit",
         {stopOf("d1", QStringLiteral("ex01"), L(2026, 3, 5, 7)), stopOf("d2", QStringLiteral("ex02"), L(2026, 3, 5, 6))},
         {"06"}},
        {"a stop on one unit of two", {stopOf("d1", QStringLiteral("ex01"), L(2026, 3, 5, 6))}, {"06", "07", "08"}},
    };
    for (const auto& k : cases) {
        c.downtime = k.stops;
        c.bump();
        EXPECT_EQ(owed(), k.owed) << k.name;
    }
    // The stops are taken away first, so that the hours settled below are owed to begin with.
    c.downtime = QList<Downtime>{};
    c.bump();
    // The upcoming 11:00 is placed between the two valid hours to show that a refused hour does
    // not stop the ones after it. Settling for ex01 alone is enough to take the hour off the list,
    // although ex02 is on the sheet too.
    EXPECT_EQ(awaitResult(c.settleHours({L(2026, 3, 5, 6), L(2026, 3, 5, 11), L(2026, 3, 5, 7)}, {"ex01"}, "Blasting")), 2)
        << "the upcoming hour refuses and is skipped";
    EXPECT_EQ(owed(), (QStringList{"08"}));
    // With no unit to file the reason against, nothing is settled and 8:00 remains owed.
    EXPECT_EQ(awaitResult(c.settleHours({L(2026, 3, 5, 8)}, {}, "Blasting")), 0);
}

// The dashboard's hours without a record over the sheet's own rows.
QList<Instant> boardOwedHours(LogsheetController& c, const Instant& now) {
    // Hands the dashboard's aggregate the very rows the sheet holds, so that a difference in the
    // answer can only come from the rules and not from the data. The sheet must have a shift, as
    // it is dereferenced here; the test asserts that first.
    fakes::FakeAggregateHost::Inputs in;
    in.spec = ShiftSpec(6, 12);
    in.window = c.window();
    in.siteId = kSite;
    in.shifts = {*c.shift()};
    in.recentShifts = in.shifts;
    for (const Machine& m : c.machines()) in.machineById.insert(m.id, m);
    // The sheet keeps live and retired lines in one list, while the aggregate takes them apart.
    for (const LogsheetLine& l : c.lines()) (l.isLive() ? in.lines : in.retiredLines).append(l);
    in.tx = c.tx();
    in.stops = c.downtime();
    in.siteBreaks = c.siteBreaks();
    // The moment is passed in, so both sides judge which hours are over by the same fixture time.
    in.now = now;
    in.hourNow = logsheet_rules::hourFloor(now);
    fakes::FakeAggregateHost host(in);
    return host.aggregate.missingHours();
}

TEST_F(SheetFigures, TheBoardOwesTheSameHoursAsTheSheetOverTheSameRows) {
    auto& c = sheet();
    ASSERT_TRUE(c.shift().has_value());
    struct Case {
        const char* name;
        QList<LogsheetLine> lines;
        QList<ProductionTransaction> tx;
        QList<Downtime> stops;
    };
    // In the second case the stops overlap at 6:00 only, which leaves 7:00 onwards owed. In the
    // third, 6:00 is stopped on both units, 7:00 is answered by the stood row and 8:00 by the site
    // stop; 9:00 remains, because ex01 is running again without a load.
    const QList<Case> cases{
        {"a load at 9:00 only", {line("l-1", kDay, L(2026, 3, 5, 9))}, {rowOf("t1", L(2026, 3, 5, 9), "mat-coal", 10)}, {}},
        {"no line yet: every loader of the pit stood",
         {},
         {},
         {stopOf("d1", QStringLiteral("ex01"), L(2026, 3, 5, 6), L(2026, 3, 5, 8)),
          stopOf("d2", QStringLiteral("ex02"), L(2026, 3, 5, 5), L(2026, 3, 5, 7))}},
        {"two units, a stop on each over 6:00, a whole-site stop over 8:00, a stood 7:00",
         {line("l-1", kDay, L(2026, 3, 5, 9)), line("l-2", kDay, L(2026, 3, 5, 9), "ex02", "dt02")},
         {rowOf("t2", L(2026, 3, 5, 7), "mat-coal", 0, TransactionKind::stood, "ex02")},
         {stopOf("d1", QStringLiteral("ex01"), L(2026, 3, 5, 6), L(2026, 3, 5, 7)),
          stopOf("d2", QStringLiteral("ex02"), L(2026, 3, 5, 6)),
          stopOf("d3", std::nullopt, L(2026, 3, 5, 8), L(2026, 3, 5, 9))}},
        {"a stop on one unit of two", {line("l-1", kDay, L(2026, 3, 5, 9)), line("l-2", kDay, L(2026, 3, 5, 9), "ex02", "dt02")},
         {}, {stopOf("d1", QStringLiteral("ex01"), L(2026, 3, 5, 6))}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.lines = k.lines;
        c.tx = k.tx;
        c.downtime = k.stops;
        c.bump();
        // Reduced to epoch milliseconds, since the two sides may hold the same hour in different
        // time zones.
        const auto moments = [](const QList<Instant>& hours) {
            QList<qint64> out;
            for (const Instant& h : hours) out.append(h.msecsSinceEpoch());
            return out;
        };
        const QList<Instant> sheetOwes = c.shiftSummary().owedHours;
        // Without this, two empty lists would agree and the comparison would prove nothing.
        EXPECT_FALSE(sheetOwes.isEmpty());
        EXPECT_EQ(moments(boardOwedHours(c, nowLocal())), moments(sheetOwes));
    }
}

// ---- stood hours and the still-on question -----------------------------------------------------------

TEST_F(SheetFigures, AStoodHourWithoutALineTakesTheSitesFirstTruckAndMaterial) {
    auto& c = sheet();
    // ex02 has no line, and the stood row needs a truck and a material, so a line is made first
    // and the row appended after it. The reason is stored trimmed.
    awaited(c.stoodAt(L(2026, 3, 5, 8), "ex02", "  Waiting for trucks  "));
    ASSERT_EQ(writer_->ops(), (QStringList{"saveLine", "appendTransaction"}));
    const ProductionTransaction row = c.tx().last();
    EXPECT_EQ(row.kind, TransactionKind::stood);
    EXPECT_EQ(row.reason, "Waiting for trucks");
    EXPECT_EQ(row.truckId, "dt01");
    EXPECT_EQ(row.materialId, "mat-coal") << "the site's first material, the most used";
    // A stood row records that the hour was answered, not work done: no loads, and the reason in
    // their place.
    EXPECT_EQ(row.loads, 0);
    EXPECT_TRUE(c.hourSummary(L(2026, 3, 5, 8)).stood);
    EXPECT_EQ(c.kindSplit(), "") << "stood rows tally nothing";

    awaited(c.stoodAt(L(2026, 3, 5, 8), "ex02", "   "));
    EXPECT_EQ(writer_->writes.size(), 2) << "a blank reason files nothing";
    // With the trucks gone from the fleet no line can be made up.
    c.machines = QList<Machine>{machineOf("ex02", "EX02", MachineClass::excavator)};
    c.bump();
    awaited(c.stoodAt(L(2026, 3, 5, 7), "ex02", "No trucks"));
    EXPECT_EQ(c.error(), "No truck or material at this site to record the stood hour against.");
    // Checked before the first write, so no half-finished line is left behind without its stood
    // row.
    EXPECT_EQ(writer_->writes.size(), 2);
}

TEST_F(SheetFigures, TheStillOnQuestionIsAskedOnceAndNeverInABreakOrAfterAMaterialWasChosen) {
    auto& c = sheet();
    const Instant ten = L(2026, 3, 5, 10);
    c.lines = QList<LogsheetLine>{line("l-1", kDay, ten)};
    c.bump();
    // Fetched afresh for each question, since the group is derived from state that changes between
    // the checks. A missing group would come back as an empty one, which is why its material is
    // asserted first.
    auto group = [&c, ten] { return c.groupsFor(ten).value(0); };
    ASSERT_TRUE(group().material);
    EXPECT_TRUE(c.asksStillOn(group()));
    c.answerStillOn("ex01");
    EXPECT_FALSE(c.asksStillOn(group())) << "answered for this hour";
    // Each block takes back the reason of the one before it, so that a single cause keeps the
    // question from being asked. Without this the earlier answer would hide whether the chosen
    // material counts.
    c.stillOnAnswered = QSet<QString>{};
    // Choices are kept by hour and unit together, so a material chosen for one hour is not tied to
    // the unit as a whole.
    c.chosenMaterials.insert(c.unitHourKey(ten, "ex01"), "mat-coal");
    EXPECT_FALSE(c.asksStillOn(group()));
    c.chosenMaterials.clear();
    // From 600 for 60 minutes is exactly 10:00 to 11:00, the hour in question.
    c.siteBreaks = QList<SiteBreak>{breakAt("b-1", 600, 60)};
    c.bump();
    EXPECT_FALSE(c.asksStillOn(group())) << "the break closes the hour";
}

// ---- breaks -----------------------------------------------------------------------------------------------

TEST_F(SheetFigures, BreaksCloseAnHourOnlyWhenTheyFillItAndTheNoteSaysWhich) {
    auto& c = sheet();
    const Instant ten = L(2026, 3, 5, 10), eleven = L(2026, 3, 5, 11);
    const QString closing = " If the crew worked through it, tap a cell to enable editing -- loads captured here still count.";
    // An hour closes when breaks fill its 60 minutes. A break from 10:30 to 11:30 puts 30 minutes
    // into each of two hours and closes neither, yet both get a note. Two halves of 30 do close
    // 10:00; they are given in the wrong order, and the note lists them by time. When one break
    // matches the hour, its times are not repeated.
    struct Case {
        const char* name;
        QList<SiteBreak> breaks;
        int minutesAtTen;
        bool closesTen;
        QString noteAtTen, noteAtEleven;
    } cases[] = {
        {"an hour on the hour", {breakAt("b", 600, 60)}, 60, true,
         "10:00 – 11:00 is a fatigue break, so the sheet has closed it: it is not chased for a missing capture and "
         "counts as answered." + closing,
         ""},
        {"an hour at half past", {breakAt("b", 630, 60)}, 30, false,
         "10:00 – 11:00 has a break in it (10:30 - 11:30), so this hour is not chased for a missing capture and counts "
         "as answered. Loads captured here still count -- record whatever was hauled.",
         "11:00 – 12:00 has a break in it (10:30 - 11:30), so this hour is not chased for a missing capture and counts "
         "as answered. Loads captured here still count -- record whatever was hauled."},
        {"two halves", {breakAt("b2", 630, 30), breakAt("b1", 600, 30)}, 60, true,
         "10:00 – 11:00 is a fatigue break (10:00 - 10:30 and 10:30 - 11:00), so the sheet has closed it: it is not "
         "chased for a missing capture and counts as answered." + closing,
         ""},
    };
    for (const auto& k : cases) {
        c.siteBreaks = k.breaks;
        c.bump();
        EXPECT_EQ(c.breakMinutesAt(ten), k.minutesAtTen) << k.name;
        EXPECT_EQ(c.breakClosesHour(ten), k.closesTen) << k.name;
        // None of the cases fills 11:00, so a break that reaches into it must not close it.
        EXPECT_FALSE(c.breakClosesHour(eleven)) << k.name;
        EXPECT_EQ(c.breakNoteFor(ten), k.noteAtTen) << k.name;
        EXPECT_EQ(c.breakNoteFor(eleven), k.noteAtEleven) << k.name;
        EXPECT_EQ(c.hourSummary(ten).breakMinutes, k.minutesAtTen) << k.name;
    }
    c.siteBreaks = QList<SiteBreak>{breakAt("b", 600, 60)};
    // The same full break as in the first case, under a signed shift: the hour still has its note,
    // but without the invitation to tap a cell.
    c.shifts = QList<Shift>{dayShift(ShiftStatus::approved)};
    c.bump();
    EXPECT_FALSE(c.breakNoteFor(ten).endsWith(closing)) << "a signed sheet offers no editing";
}

}  // namespace
