// The month plan's arithmetic: grids from filed rows, units, the derived
// streams, fills, spreads, respreads, pace, copies and the rows a save writes.
#include "app/modules/tracker/tracker_math.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"
#include "tests/app/modules/tracker/tracker_records.h"

namespace qrd {
namespace {

using namespace tracker_math;

// This stands for the whole month in the calls below. A QDate carries no time zone, so it can be
// built before a test sets one.
const QDate kMarch(2026, 3, 1);
// The ids say nothing to the code about the kind of material; where the kind matters, as in
// dayChecks, the test passes a map from id to kind.
const QString kBase = QStringLiteral("m-base");
const QString kRehandle = QStringLiteral("m-rehandle");
const QString kBlast = QStringLiteral("m-blast");
const QString kCoal = QStringLiteral("m-coal");

// Builds a filed row. Unless told otherwise it covers the whole day and has no note, so the tests
// spell out a scope or a note only where it matters.
ProductionPlan row(const QString& id, const QString& material, const Instant& date, double bcm,
                   PlanScope scope = PlanScope::both, std::optional<QString> notes = std::nullopt) {
    return test::planOn(id, material, date, bcm, scope, std::move(notes));
}

// Midnight of the day in local time, the same instant that planDateOf gives for a day of the
// month.
Instant march(int day) { return Instant::local(2026, 3, day); }

// Wraps the values in a call, because the commas of a bare braced list would split the arguments
// of an EXPECT macro. Whole-number literals become doubles here.
QList<double> list(std::initializer_list<double> values) { return QList<double>(values); }

// ---- dates and grids ----------------------------------------------------------------

TEST(TrackerMath, MonthLengths) {
    // The days are picked from the start, middle and end of their months, since only the year and
    // month may influence the length.
    const struct {
        QDate date;
        int days;
    } cases[] = {
        {QDate(2024, 2, 10), 29},  // a leap year
        {QDate(2026, 2, 1), 28},
        {QDate(2026, 4, 30), 30},
        {QDate(2026, 12, 31), 31},
    };
    for (const auto& c : cases) EXPECT_EQ(daysInMonth(c.date), c.days) << c.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(planDateOf(kMarch, 31), Instant::local(2026, 3, 31));
}

TEST(TrackerMath, TheFirstRowOfAKeyCountsAndTheScopesOfADayAddUp) {
    // A key is stream, day and scope together. Day 3 therefore adds 100 for the whole day and 40
    // for the day shift, 140 in all, while the second whole-day row with 70 is dropped.
    const QList<ProductionPlan> rows{
        row("whole", kBase, march(3), 100),
        row("again", kBase, march(3), 70),  // same stream, day and scope: ignored
        row("dayshift", kBase, march(3), 40, PlanScope::day),
        row("february", kBase, Instant::local(2026, 2, 28), 900),  // another month
        row("coal", kCoal, march(4), 250),
    };
    const TrackerGrid grid = monthGrid(rows, kMarch);
    EXPECT_EQ(grid, (TrackerGrid{{{3, kBase}, 140.0}, {{4, kCoal}, 250.0}}));
    // The index keeps the three rows that counted, each under its own scope, so a save can reach
    // the whole-day row and the shift rows separately.
    const RowIndex index = rowIndex(rows, kMarch);
    EXPECT_EQ(index.size(), 3);
    EXPECT_EQ(index.value(RowKey{kBase, 3, PlanScope::both}).id, "whole");
    EXPECT_EQ(index.value(RowKey{kBase, 3, PlanScope::day}).id, "dayshift");
    // The unique rows come back in the order they were filed, with the row as the second half of
    // each pair.
    const auto unique = uniqueRows(rows, kMarch);
    ASSERT_EQ(unique.size(), 3);
    EXPECT_EQ(unique[0].second.id, "whole");
    EXPECT_EQ(unique[1].second.id, "dayshift");
    // The last argument is the last day to be counted: up to day 31 the figure of day 3 is in, up
    // to day 2 it is not.
    EXPECT_EQ(streamTotal(grid, kBase, 31), 140);
    EXPECT_EQ(streamTotal(grid, kBase, 2), 0);
}

TEST(TrackerMath, AStoredDateAtUtcMidnightKeepsItsDateWestOfGreenwich) {
    test::FixedTz west("America/New_York");
    // An instant at exactly 00:00 UTC is read by its UTC date, another one by its local date.
    // Local midnight in New York is 04:00 or 05:00 UTC, so the coal row of the 31st is read
    // locally and stays on the 31st.
    const QList<ProductionPlan> rows{
        row("utc", kBase, Instant::utc(2026, 3, 1), 500),          // local: 28 Feb, 19:00
        row("local", kCoal, Instant::local(2026, 3, 31), 300),
        row("april", kCoal, Instant::utc(2026, 4, 1), 800),        // local: 31 Mar, 20:00
    };
    EXPECT_EQ(monthGrid(rows, kMarch), (TrackerGrid{{{1, kBase}, 500.0}, {{31, kCoal}, 300.0}}));
    // The row at UTC midnight of 1 March must not turn up in February too, which a plain local
    // reading would cause.
    EXPECT_TRUE(monthGrid(rows, QDate(2026, 2, 1)).isEmpty());
}

// ---- units ------------------------------------------------------------------------------

TEST(TrackerMath, CoalOfATonnesSiteIsShownInTonnesAndStoredInBcm) {
    // Each row sends the same value both ways, not there and back. Shown is value × density to
    // 0.1: 33.333 × 1.45 = 48.33, so 48.3. Stored is value / density to 0.01: 33.333 / 1.45 =
    // 22.988, so 22.99. A density of 0 or less leaves the value as it is, which also avoids a
    // division by zero.
    const struct {
        const char* name;
        MaterialKind kind;
        PlanCoalUnit unit;
        double value, density, shown, stored;
    } cases[] = {
        {"coal in tonnes", MaterialKind::coal, PlanCoalUnit::tonnes, 100, 1.5, 150.0, 66.67},
        {"no density", MaterialKind::coal, PlanCoalUnit::tonnes, 100, 0, 100, 100},
        {"a negative density", MaterialKind::coal, PlanCoalUnit::tonnes, 100, -1, 100, 100},
        {"waste is never converted", MaterialKind::waste, PlanCoalUnit::tonnes, 100, 1.5, 100, 100},
        {"rehandle is never converted", MaterialKind::rehandle, PlanCoalUnit::tonnes, 100, 1.5, 100, 100},
        {"a site planning in BCM", MaterialKind::coal, PlanCoalUnit::bcm, 100, 1.5, 100, 100},
        {"to 0.1 t and 0.01 BCM", MaterialKind::coal, PlanCoalUnit::tonnes, 33.333, 1.45, 48.3, 22.99},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(toDisplay(c.kind, c.unit, c.value, c.density), c.shown) << c.name;
        EXPECT_DOUBLE_EQ(toStored(c.kind, c.unit, c.value, c.density), c.stored) << c.name;
    }
}

TEST(TrackerMath, ATypedFigureLosesItsCommasAndBlanksAndNoNumberIsNotZero) {
    // Commas and blanks are removed wherever they stand, so 12,5 is 125 and not 12.5. Text that is
    // no number gives nullopt, which callers can tell from a typed 0. An infinite value is refused
    // as well, but -40 passes: a sign check is left to others, such as figureNote.
    const struct {
        const char* typed;
        std::optional<double> figure;
    } cases[] = {
        {"1,200", 1200.0}, {" 1 200 ", 1200.0}, {"12,5", 125.0}, {"1.2.3", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt}, {"0", 0.0},
        {"-40", -40.0}, {"7.25", 7.25}, {"inf", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(typedFigure(QString::fromUtf8(c.typed)), c.figure) << "'" << c.typed << "'";
}

// ---- editing grids ---------------------------------------------------------------------------

TEST(TrackerMath, TheRulesFollowTheBaseStreamButNeverOnSignedOrOverriddenCells) {
    // Day 9 has no draft, only a filed 200, and is still worked out: 200 × 0.12 = 24. Day 8 gives
    // 400 × 0.12 = 48, which differs from the filed 48.004 by less than 0.005 and so needs no
    // draft.
    const TrackerGrid drafts{{{5, kBase}, 1000.0}, {{6, kBase}, 1000.0}, {{7, kBase}, 1000.0}, {{8, kBase}, 400.0}};
    const TrackerGrid stored{{{8, kRehandle}, 48.004}, {{9, kBase}, 200.0}};
    const QSet<int> signedDays{6};
    // An override holds for one cell, not for the day: on day 7 the rehandle stays untouched, yet
    // the blast figure still follows as 1000 × 0.03 = 30.
    const QSet<CellKey> overridden{{7, kRehandle}};
    const TrackerGrid out =
        applyRules(drafts, kBase, kBlast, 0.03, {5, 6, 7, 8, 9}, stored, signedDays, overridden, kRehandle, 0.12);
    EXPECT_EQ(out.value({5, kRehandle}), 120.0);
    EXPECT_EQ(out.value({5, kBlast}), 30.0);
    EXPECT_FALSE(out.contains({6, kRehandle})) << "a signed day keeps its filed figures";
    EXPECT_FALSE(out.contains({6, kBlast}));
    EXPECT_FALSE(out.contains({7, kRehandle})) << "an overridden cell keeps what was typed";
    EXPECT_EQ(out.value({7, kBlast}), 30.0);
    EXPECT_FALSE(out.contains({8, kRehandle})) << "48 equals the filed 48.004 within 0.005";
    EXPECT_EQ(out.value({9, kRehandle}), 24.0) << "the filed base figure counts without a draft";
    EXPECT_EQ(out.value({5, kBase}), 1000.0);
    EXPECT_EQ(drafts.size(), 4) << "the drafts given are not changed";
}

TEST(TrackerMath, TheRulesRemoveADerivedDraftThatTheFiledFigureAlreadyFollows) {
    // The rule gives 1000 × 0.12 = 120, which is already filed. The stale draft of 77 has to go,
    // since leaving it would save 77 over the right figure.
    const TrackerGrid drafts{{{5, kBase}, 1000.0}, {{5, kRehandle}, 77.0}};
    const TrackerGrid stored{{{5, kRehandle}, 120.0}};
    const TrackerGrid out = applyRules(drafts, kBase, std::nullopt, std::nullopt, {5}, stored, {}, {}, kRehandle, 0.12);
    EXPECT_EQ(out, (TrackerGrid{{{5, kBase}, 1000.0}}));
    // A derived stream that is the base itself, or without a fraction, is left alone.
    EXPECT_EQ(applyRules(drafts, kBase, kBase, 0.5, {5}, {}, {}, {}, kRehandle, std::nullopt), drafts);
    // When both rules name one stream, the blast-gain rule, run second, decides.
    EXPECT_EQ(applyRules({{{5, kBase}, 1000.0}}, kBase, kRehandle, 0.03, {5}, {}, {}, {}, kRehandle, 0.12)
                  .value({5, kRehandle}),
              30.0);
}

TEST(TrackerMath, AFillSkipsSignedDaysAndWithOnlyEmptyTheDaysThatHoldAFigure) {
    // Day 2 holds a draft, day 3 a filed figure, and day 4 is signed in the calls that pass {4}. A
    // plain fill overwrites the first two with 100. With only-empty set, both count as holding a
    // figure, so just day 1 is filled and day 3 gets no draft.
    const TrackerGrid drafts{{{2, kBase}, 5.0}};
    const TrackerGrid stored{{{3, kBase}, 50.0}};
    EXPECT_EQ(fillRange(drafts, kBase, 1, 4, stored, {4}, 100, false),
              (TrackerGrid{{{1, kBase}, 100.0}, {{2, kBase}, 100.0}, {{3, kBase}, 100.0}}));
    EXPECT_EQ(fillRange(drafts, kBase, 1, 4, stored, {4}, 100, true),
              (TrackerGrid{{{1, kBase}, 100.0}, {{2, kBase}, 5.0}}));
    EXPECT_EQ(fillRange(drafts, kBase, 4, 1, stored, {}, 100, false), drafts) << "an empty range";
    // A clear files 0 over a filed day and drops a draft of an unfiled one.
    EXPECT_EQ(clearFrom({{{2, kBase}, 5.0}, {{3, kBase}, 70.0}, {{9, kCoal}, 1.0}}, kBase, 1, 4, stored, {}),
              (TrackerGrid{{{3, kBase}, 0.0}, {{9, kCoal}, 1.0}}));
}

// ---- spreading --------------------------------------------------------------------------------

TEST(TrackerMath, AMonthSpreadGivesWholeTensAndTheLastWorkingDayTheRemainder) {
    // March 2026 begins on a Sunday.
    QSet<int> allButThree;
    for (int d = 4; d <= 31; ++d) allButThree.insert(d);
    QSet<int> allButTen;
    for (int d = 11; d <= 31; ++d) allButTen.insert(d);
    // Shares are rounded down to whole tens and the last working day takes what is left: 1,000 / 3
    // gives 330, 330 and 340, and 95 / 10 gives nine zeros and 95. Kept figures are taken off the
    // total first; 1,600 kept against 1,000 leaves 0 to share, not a negative. With no open day
    // there is no spread.
    const struct {
        const char* name;
        QMap<int, double> kept;
        QSet<int> skipped, weekdaysOff;
        double total;
        std::optional<MonthSpread> spread;
    } cases[] = {
        {"1,000 over 3 days", {}, allButThree, {}, 1000,
         MonthSpread{330, 340, [&] {
                         // Skipped days are in the map with 0, so the expected map covers the
                         // whole month and not just the three working days.
                         QMap<int, double> m{{1, 330}, {2, 330}, {3, 340}};
                         for (int d = 4; d <= 31; ++d) m.insert(d, 0);
                         return m;
                     }(),
                     3}},
        {"95 over 10 days", {}, allButTen, {}, 95,
         MonthSpread{0, 95, [&] {
                         QMap<int, double> m;
                         for (int d = 1; d <= 31; ++d) m.insert(d, d == 10 ? 95 : 0);
                         return m;
                     }(),
                     10}},
        {"kept days above the total", {{1, 800}, {2, 800}}, allButThree, {}, 1000,
         MonthSpread{0, 0, [&] {
                         // Starts at day 3 because the kept days 1 and 2 must be missing from the
                         // map, unlike skipped days, which are present with 0.
                         QMap<int, double> m;
                         for (int d = 3; d <= 31; ++d) m.insert(d, 0);
                         return m;
                     }(),
                     1}},
        {"every weekday off", {}, {}, {1, 2, 3, 4, 5, 6, 7}, 1000, std::nullopt},
        {"everything kept or skipped", {{1, 10}, {2, 10}, {3, 10}}, allButThree, {}, 1000, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(spreadMonth(c.kept, kMarch, c.skipped, c.weekdaysOff, c.total), c.spread) << c.name;
}

TEST(TrackerMath, AMonthSpreadWithNoDayOffWorksEveryDayThatIsNotKept) {
    // The kept 500 comes off first: 3,500 - 500 = 3,000 over the 30 other days is 100 each, with
    // no remainder for the last.
    const auto spread = spreadMonth({{1, 500}}, kMarch, {}, {}, 3500);
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->workingDays, 30);
    EXPECT_EQ(spread->each, 100);
    EXPECT_EQ(spread->last, 100);
    EXPECT_FALSE(spread->perDay.contains(1)) << "kept days are absent";
    EXPECT_EQ(spread->perDay.size(), 30);
    // Saturdays and Sundays off: 7 and 8 March are a weekend.
    const auto weekdays = spreadMonth({}, kMarch, {}, {6, 7}, 2200);
    ASSERT_TRUE(weekdays);
    EXPECT_EQ(weekdays->workingDays, 22);
    EXPECT_EQ(weekdays->perDay.value(7), 0);
    EXPECT_EQ(weekdays->perDay.value(8), 0);
    EXPECT_EQ(weekdays->perDay.value(9), 100);
}

TEST(TrackerMath, ARespreadPutsTheRestOnlyOntoOpenDaysThatCarryPlan) {
    // Entry 0 is day 1, so days 4 and 9 are the ones without plan; they stay out of a respread
    // even when they are open.
    const QList<double> planned = list({100, 100, 100, 0, 250, 250, 250, 250, 0, 250});
    // The first case shares 1,534 - 300 = 1,234 over days 5, 6, 7, 8 and 10: 240 each and 274
    // last. In the second, the signed day 6 keeps its planned 100, which counts toward the target:
    // 1,334 - 100 = 1,234 over four days gives 300 and 334. A target already passed writes zeros,
    // while having no open planned day gives no result.
    const struct {
        const char* name;
        int lastClosed;
        QSet<int> signedDays;
        QList<double> planned;
        double actual, target;
        std::optional<Respread> out;
    } cases[] = {
        {"1,234 over 5 days", 4, {}, planned, 300, 1534,
         Respread{5, 240, 274, {{5, 240}, {6, 240}, {7, 240}, {8, 240}, {10, 274}}}},
        {"1,234 over 4 days, a signed day after the closed ones", 5, {6}, list({0, 0, 0, 0, 0, 100, 300, 300, 300, 300}), 0, 1334,
         Respread{4, 300, 334, {{7, 300}, {8, 300}, {9, 300}, {10, 334}}}},
        {"the target already reached", 4, {}, planned, 2000, 1500,
         Respread{5, 0, 0, {{5, 0}, {6, 0}, {7, 0}, {8, 0}, {10, 0}}}},
        {"no planned open day", 8, {10}, planned, 10, 1500, std::nullopt},
        {"every day closed", 10, {}, planned, 10, 1500, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(respread(c.lastClosed, c.signedDays, c.planned, c.actual, c.target), c.out) << c.name;
}

// ---- copying ------------------------------------------------------------------------------------

TEST(TrackerMath, ACopyFromAShortMonthRepeatsItsLastDayOrCarriesEachStreamsLastFigure) {
    TrackerGrid february{{{27, kBase}, 5000.0}, {{28, kBase}, 0.0}, {{28, kCoal}, 700.0}, {{3, kCoal}, 300.0}};
    // The source month has 28 days and the target 31, so days 29 to 31 take the figures of the
    // 28th. The six cells are base on the 27th and coal on the 3rd and the 28th to 31st.
    const TrackerGrid same = copyLastMonth(february, 28, 31, {2}, CopyMode::sameDayOfMonth);
    EXPECT_EQ(same.value({27, kBase}), 5000.0);
    EXPECT_FALSE(same.contains({28, kBase})) << "only figures above 0 are copied";
    for (const int d : {28, 29, 30, 31}) EXPECT_EQ(same.value({d, kCoal}), 700.0) << d;
    EXPECT_EQ(same.value({3, kCoal}), 300.0);
    EXPECT_EQ(same.size(), 6);

    // Here the source day no longer matters: each stream's last figure above 0 goes on every day
    // not in the skip set, 30 days × 2 streams = 60 cells.
    const TrackerGrid carried = copyLastMonth(february, 28, 31, {2}, CopyMode::carryLastValue);
    EXPECT_EQ(carried.size(), 60) << "two streams on every day but the 2nd";
    EXPECT_EQ(carried.value({1, kBase}), 5000.0) << "the 27th was the stream's last figure above 0";
    EXPECT_EQ(carried.value({31, kCoal}), 700.0);
    EXPECT_FALSE(carried.contains({2, kBase}));
    // A stream with nothing but zeros has no last figure to carry, so it adds no cells at all.
    EXPECT_TRUE(copyLastMonth({{{1, kBase}, 0.0}}, 28, 31, {}, CopyMode::carryLastValue).isEmpty());
    EXPECT_EQ(copyModeText(CopyMode::sameDayOfMonth), "CopyMode.sameDayOfMonth");
    EXPECT_EQ(copyModeText(CopyMode::carryLastValue), "CopyMode.carryLastValue");
}

// ---- judging a month ------------------------------------------------------------------------------

TEST(TrackerMath, ThePaceOfAFutureAClosedAndARunningMonth) {
    // The total is 400 over four planned days; day 3 has no plan and so is not counted among the
    // planned days left.
    const QList<double> planned = list({100, 100, 0, 100, 100});
    const QList<double> actual = list({90, 80, 10, 100, 100});
    // With two days closed, 400 - 150 = 250 over the two planned days left needs 125 a day, and
    // the variance is 150 - 200 = -50. With no planned day left, the two calendar days share 400 -
    // 180 = 220, or 110 each. A closed count of 9 in a five-day list must give the same as 5.
    const struct {
        const char* name;
        QList<double> actual;
        int closed;
        QList<double> planned;
        MonthPace pace;
    } cases[] = {
        {"a future month", {}, 0, planned, MonthPace{0, false, 4, std::nullopt, false, 100, 0, 100, 400, 0}},
        {"every day closed", actual, 5, planned,
         MonthPace{380, true, 0, 380, true, std::nullopt, 400, std::nullopt, 400, -20}},
        {"closed beyond the month", actual, 9, planned,
         MonthPace{380, true, 0, 380, true, std::nullopt, 400, std::nullopt, 400, -20}},
        {"two days closed", list({90, 60}), 2, planned, MonthPace{150, false, 2, 300, false, 125, 200, 100, 400, -50}},
        {"no planned day left", list({90, 60, 30}), 3, list({100, 100, 0, 0, 0}),
         MonthPace{180, true, 2, 180, false, 110, 200, std::nullopt, 400, -20}},
    };
    for (const auto& c : cases) EXPECT_EQ(monthPace(c.actual, c.closed, c.planned, 400), c.pace) << c.name;
}

TEST(TrackerMath, DayChecksVarianceAndMachineDays) {
    const TrackerGrid grid{{{4, kCoal}, 300.0}, {{4, kBase}, 900.0}, {{4, kRehandle}, 40.0}, {{5, kBase}, 1.0}};
    const QHash<QString, MaterialKind> kinds{
        {kCoal, MaterialKind::coal}, {kBase, MaterialKind::waste}, {kRehandle, MaterialKind::rehandle}};
    // The third figure is waste and rehandle together, 900 + 40 = 940, while the fourth is waste
    // alone. The base figure on day 5 must not leak in.
    EXPECT_EQ(dayChecks(grid, 4, kinds), (DayChecks{300, 40, 940, 900}));
    EXPECT_EQ(dayChecks(grid, 6, kinds), DayChecks{});
    // Both lists are already running totals, so each entry is a plain difference, 90 - 100 and 210
    // - 200. The result ends with the shorter list, as day 3 has no actual yet.
    EXPECT_EQ(varianceCum(list({100, 200, 300}), list({90, 210})), list({-10, 10}));
    // Only the streams asked for are summed: 300 + 900 = 1,200. The rehandle is left out and an id
    // without a figure adds nothing.
    EXPECT_EQ(placedForMachineDays(grid, 4, {kCoal, kBase, QStringLiteral("m-none")}), 1200);
}

// ---- saving --------------------------------------------------------------------------------------------

TEST(TrackerMath, ACellClearedOnADayFiledPerShiftZeroesItsWholeDayAndShiftRows) {
    const QList<ProductionPlan> filed{
        row("whole", kBase, march(4), 500, PlanScope::both, QStringLiteral("blast at 14:00")),
        row("night", kBase, march(4), 200, PlanScope::night),
        row("day", kBase, march(4), 0, PlanScope::day),  // already 0: not written again
    };
    // Scopes of a day add up in the grid, so clearing only the whole-day row would leave the 200
    // of the night shift in the plan. The empty argument is the note lookup; without one, rows
    // keep their filed notes.
    const QList<PlanWrite> writes = planWrites({{{4, kBase}, 0.0}}, rowIndex(filed, kMarch), kMarch, {},
                                               QStringLiteral("org-1"), QStringLiteral("site-s"));
    ASSERT_EQ(writes.size(), 2);
    EXPECT_FALSE(writes[0].isNew);
    EXPECT_EQ(writes[0].row.id, "whole");
    EXPECT_EQ(writes[0].row.plannedBcm, 0);
    EXPECT_EQ(writes[0].row.notes, std::optional<QString>("blast at 14:00")) << "the filed note stays";
    // The shift row is updated under its own id and scope instead of being replaced by a new row.
    EXPECT_EQ(writes[1].row.id, "night");
    EXPECT_EQ(writes[1].row.plannedBcm, 0);
    EXPECT_EQ(writes[1].row.shiftScope, PlanScope::night);
    EXPECT_EQ(splitDaysReplaced({{4, kBase}}, rowIndex(filed, kMarch)), QSet<int>{4});
}

TEST(TrackerMath, ASaveWritesNewWholeDayRowsInDayOrderAndNothingForZeroWithoutARow) {
    const QList<ProductionPlan> filed{
        row("day", kBase, march(6), 300, PlanScope::day),
        row("night", kBase, march(6), 200, PlanScope::night),
        row("same", kCoal, march(2), 80),
    };
    // The cells are listed out of day order on purpose of the order check below. Day 9 with 0 and
    // day 2 with -5 have no filed row, and the coal on day 2 equals its filed 80, so none of the
    // three is written.
    const TrackerGrid cells{{{6, kBase}, 600.0}, {{9, kCoal}, 0.0}, {{2, kCoal}, 80.0}, {{2, kBase}, -5.0},
                            {{1, kCoal}, 10.0}};
    const QList<PlanWrite> writes =
        planWrites(cells, rowIndex(filed, kMarch), kMarch,
                   [](const CellKey& k) { return k.day == 1 ? std::optional<QString>("first") : std::nullopt; },
                   QStringLiteral("org-1"), QStringLiteral("site-s"));
    // One new row for day 1, then three for day 6: the new whole-day row and the two shift rows
    // set to 0.
    ASSERT_EQ(writes.size(), 4);
    EXPECT_TRUE(writes[0].isNew);
    EXPECT_EQ(writes[0].row.materialId, kCoal);
    EXPECT_EQ(writes[0].row.planDate, march(1));
    EXPECT_EQ(writes[0].row.notes, std::optional<QString>("first"));
    EXPECT_EQ(writes[0].row.orgId, "org-1");
    EXPECT_EQ(writes[0].row.siteId, "site-s");
    // New rows get a fresh id of 36 characters, the length of a UUID written with hyphens, and no
    // two may share one.
    EXPECT_EQ(writes[0].row.id.size(), 36);
    EXPECT_TRUE(writes[1].isNew);
    EXPECT_EQ(writes[1].row.plannedBcm, 600);
    EXPECT_EQ(writes[1].row.shiftScope, PlanScope::both);
    EXPECT_NE(writes[1].row.id, writes[0].row.id);
    // Without these zeros, day 6 would add up to 600 + 300 + 200 = 1,100 when the grid is next
    // built from the rows.
    EXPECT_EQ(writes[2].row.id, "day");
    EXPECT_EQ(writes[2].row.plannedBcm, 0);
    EXPECT_EQ(writes[3].row.id, "night");
    // Only day 6 is reported, because it alone among the edited cells has rows filed per shift.
    EXPECT_EQ(splitDaysReplaced(cells.keys(), rowIndex(filed, kMarch)), QSet<int>{6});
}

}  // namespace
}  // namespace qrd
