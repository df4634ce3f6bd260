// The shift report's figures over one shift read through the report's
// board: the plan sentence and band, the hours, streams, diggers, trucks,
// stops, owed items and the verdict, one small shift per row.
#include "app/modules/reports/shift_report_figures.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/shift_report_fixture.h"

namespace qrd {
namespace {

using namespace shift_test;
using shift_report_figures::_minutes;
using C = DowntimeCategory;

// Drives the shift report with small hand-built shifts and checks both its raw figures and the
// sentences made from them. Most tests build a ShiftCase at a chosen clock time, put loads, plans,
// stops or readings into its source, and only then ask for a report, since a report reflects the
// rows present when it is asked for. The expected numbers rest on a shift that runs from 06:00 to
// 18:00 on day 2, so a clock on day 3 means a finished shift. Two tests also compare report(),
// reportAgain() and reportOfCopies(), which must agree whether the result was kept or counted
// anew.
const QString kMinus = QStringLiteral("\u2212");

class ShiftReportFigures : public ::testing::Test {
protected:
    // As a fixture member the zone is in place before a test body runs and is released after it.
    // Johannesburg keeps one offset all year, so hour arithmetic in the cases never meets a clock
    // change.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Writes stops in the order given, so comparing the text checks order, minutes and open state at
// once. A stop without a machine reads "pit", and an empty list gives an empty string, which is
// what the cases with no stops expect.
QString stopsText(const QList<ShiftStop>& stops) {
    QStringList out;
    for (const ShiftStop& s : stops) {
        out << s.machine.value_or("pit") + ":" + QString::number(s.minutes) + (s.open ? " open" : "");
    }
    return out.join(", ");
}

// ---- The plan sentence and the band --------------------------------------------------------------

TEST_F(ShiftReportFigures, AShiftWithNothingCapturedRunningEndedAndNotBegun) {
    // The three clocks separate "no rate" from "a rate of zero": before 06:00 there is no time to
    // divide by, so the rate is absent, while a begun shift with no loads has 0.0. At 06:30 no
    // hour has fully passed, so none is owed; on day 3 all twelve are.
    const struct {
        const char* name;
        Instant now;
        bool running;
        std::optional<double> bcmPerHour;
        QStringList verdict;
    } cases[] = {
        {"running in its first hour", L(2, 6, 30), true, 0.0,
         {"0 BCM moved so far; no plan was filed.", "Nothing handed over: no machine down, no reading owed."}},
        {"before its first hour", L(2, 5, 30), false, std::nullopt,
         {"0 BCM moved; no plan was filed.", "Nothing handed over: no machine down, no reading owed."}},
        // Every elapsed hour without a record is owed: the hand-over names them.
        {"ended", L(3, 9), false, 0.0, {"0 BCM moved; no plan was filed.", "Hand-over: 12 hours with no record."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShiftCase shift(c.now);
        const ShiftReport r = shift.report();
        EXPECT_EQ(r.running, c.running);
        EXPECT_EQ(r.verdict(), c.verdict);
        // Without a plan there is nothing to measure against, so the band is absent rather than
        // behind plan. Both plan figures must be absent too, not zero.
        EXPECT_EQ(r.band(), std::nullopt);
        EXPECT_EQ(r.planBcm, std::nullopt);
        EXPECT_EQ(r.shiftPlanBcm, std::nullopt);
        EXPECT_EQ(r.bcmPerHour(), c.bcmPerHour);
        // The twelve hours are laid out even before the shift has begun.
        EXPECT_EQ(r.hours.size(), 12);
        EXPECT_TRUE(r.streams.isEmpty());
        EXPECT_TRUE(r.diggers.isEmpty());
        EXPECT_TRUE(r.trucks.isEmpty());
        EXPECT_TRUE(r.stops.isEmpty());
        EXPECT_EQ(r.downtimeMinutes(), 0);
        EXPECT_EQ(r.siteCode, "NPIT");
        EXPECT_EQ(r.clerkName, "Thandi Mokoena");
        EXPECT_EQ(r.supervisorName, std::nullopt) << "an id that matches nobody";
    }
}

TEST_F(ShiftReportFigures, TheBandAndThePlanSentenceAtTheBoundaries) {
    // The band follows the unrounded ratio while the sentence prints rounded figures: 899.9 of
    // 1,000 prints as 900 and 90%, yet is behind plan, where 900 exactly is close to plan.
    // Likewise 700 of 800 is 87.5% and prints as 88%. A difference of zero carries a figure space
    // (U+2007) where the minus sign would stand; the escape takes exactly four hex digits, so the
    // 0 after it is the printed digit.
    const struct {
        const char* name;
        double bcm;
        Instant now;
        std::optional<PlanBand> band;
        QString sentence;
    } cases[] = {
        {"the plan exactly", 1000, L(3, 9), PlanBand::onPlan,
         "Ahead of plan: 1,000 BCM of 1,000 (100%), \u20070 BCM."},
        {"a ratio of 0.9 exactly", 900, L(3, 9), PlanBand::nearPlan,
         "Close to plan: 900 BCM of 1,000 (90%), " + kMinus + "100 BCM."},
        {"just under 0.9", 899.9, L(3, 9), PlanBand::behindPlan,
         "Behind plan: 900 BCM of 1,000 (90%), " + kMinus + "100 BCM."},
        {"while running, against the plan to now", 700, L(2, 9, 10), PlanBand::behindPlan,
         "Behind plan to now: 700 BCM of 800 (88%), " + kMinus + "100 BCM."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShiftCase shift(c.now);
        shift.source.in.plans = {plan("coal", 2, 1000, PlanScope::day)};
        shift.source.in.factors = {factors(100, 10)};
        // A single load carries the whole amount, since the last argument is the total for the row
        // and not an amount per load.
        shift.haul(L(2, 7), "EX01", "DT01", 1, "coal", c.bcm);
        const ShiftReport r = shift.report();
        EXPECT_EQ(r.band(), c.band);
        // Stops the case here if there are no sentences, because first() on an empty list is
        // undefined.
        ASSERT_FALSE(r.verdict().isEmpty());
        EXPECT_EQ(r.verdict().first(), c.sentence);
        // The whole shift's plan stays 1,000 in the running case as well, although its sentence
        // measures against the 800 due by then.
        EXPECT_EQ(r.shiftPlanBcm, 1000.0);
        EXPECT_DOUBLE_EQ(r.actualBcm, c.bcm);
        EXPECT_DOUBLE_EQ(r.coalBcm, c.bcm);
        EXPECT_EQ(r.loads, 1);
    }
}

// ---- Diggers and trucks ------------------------------------------------------------------------------

TEST_F(ShiftReportFigures, DiggersTheirRatesAndTheDiggerSentence) {
    // Ten loads at the default 10 BCM each fall in one hour, so the rate is 100 BCM over 1 hour.
    ShiftCase one(L(3, 9));
    one.haul(L(2, 7), "EX01", "DT01", 10);
    const ShiftReport alone = one.report();
    ASSERT_EQ(alone.diggers.size(), 1);
    EXPECT_EQ(alone.diggers[0].rate, 100.0);
    EXPECT_FALSE(alone.diggers[0].rateByMeter) << "no hours row: over the hours with loads";
    // Best and slowest need two rated diggers to compare; with one the sentence is left out
    // altogether.
    for (const QString& s : alone.verdict()) EXPECT_FALSE(s.startsWith("Best digger")) << "one rated digger";

    ShiftCase two(L(3, 9));
    // EX02 is hauled first on purpose: EX01 heading the list then shows the order comes from BCM
    // and not from first appearance.
    two.haul(L(2, 7), "EX02", "DT02", 5);
    two.haul(L(2, 7), "EX01", "DT01", 10);
    two.haul(L(2, 8), "EX01", "DT02", 20);
    two.haul(L(2, 9), "EX01", "GHOST", 4, "ghost");
    two.source.in.tx.append(load("s9", "x", L(2, 7), "EX02", "DT01", "coal", 50, 10));  // another shift
    // This row belongs to the shift itself and is voided solely by its end date. If it or the
    // other shift's row were counted, EX02 would show more than 5 loads and DT01 more than 10.
    ProductionTransaction voided = load("s1", "v", L(2, 8), "EX02", "DT01", "coal", 50, 10);
    voided.endDate = L(2, 9);
    two.source.in.tx.append(voided);
    const ShiftReport r = two.report();
    ASSERT_EQ(r.diggers.size(), 2);
    EXPECT_EQ(r.diggers[0].name, "EX01") << "most BCM first";
    // 10 + 20 + 4 loads, the ones on the unlisted truck and material included. They make 340 BCM
    // over three hours with loads, hence the 113 BCM/h below; EX02 has 50 BCM in one hour.
    EXPECT_EQ(r.diggers[0].loads, 34);
    EXPECT_EQ(r.diggers[0].trucks, 3);
    EXPECT_EQ(r.diggers[0].materials, (QStringList{"Coal", "ghost"})) << "a material not on the list by its id";
    EXPECT_EQ(r.diggers[1].name, "EX02");
    EXPECT_EQ(r.diggers[1].loads, 5) << "no voided row, no other shift";
    EXPECT_EQ(r.diggers[1].planShare, std::nullopt);
    EXPECT_TRUE(r.verdict().contains("Best digger EX01 at 113 BCM/h; slowest EX02 at 50 BCM/h."))
        << r.verdict().join("\n").toStdString();

    // Trucks by loads, most first; equal loads keep their first appearance;
    // a truck not on the machine list shows its id and no class.
    QStringList trucks;
    for (const ShiftTruck& t : r.trucks) {
        // An empty class word leaves two spaces in a row, which is why the expected text for GHOST
        // has a double space.
        trucks << QStringLiteral("%1 %2 %3 %4").arg(t.name, t.classWord).arg(t.loads).arg(t.bcm);
    }
    EXPECT_EQ(trucks, (QStringList{"DT02 RDT 25 250", "DT01 ADT 10 100", "GHOST  4 40"}));
}

TEST_F(ShiftReportFigures, EqualTrucksKeepTheOrderTheyFirstAppearIn) {
    ShiftCase shift(L(3, 9));
    // DT02 comes first with the same loads and BCM as DT01, so a sort that fell back on the name,
    // or one that is not stable, would swap them.
    shift.haul(L(2, 7), "EX01", "DT02", 3);
    shift.haul(L(2, 7), "EX01", "DT01", 3);
    const ShiftReport r = shift.report();
    ASSERT_EQ(r.trucks.size(), 2);
    EXPECT_EQ(r.trucks[0].name, "DT02");
    EXPECT_EQ(r.trucks[1].name, "DT01");
}

// ---- Streams ------------------------------------------------------------------------------------

TEST_F(ShiftReportFigures, StreamsByKindThenPlanOrMovedLargestFirst) {
    // Kind outranks size: the coal streams come before the burden although its plan of 2,000 is
    // the largest. Within a kind a stream is placed by its plan, or by what it moved if it has
    // none, so Coal goes first on its 1,000 although it moved 200 against the 300 of the fines.
    ShiftCase shift(L(3, 9));
    shift.source.in.materials.append(material("fines", "Coal fines", MaterialKind::coal));
    shift.source.in.plans = {plan("waste", 2, 2000, PlanScope::day), plan("coal", 2, 1000, PlanScope::day),
                             plan("ghost", 2, 500, PlanScope::day)};
    shift.source.in.factors = {factors(100, 10)};
    shift.haul(L(2, 7), "EX01", "DT01", 30, "fines");
    shift.haul(L(2, 7), "EX01", "DT01", 20, "coal");
    shift.haul(L(2, 8), "EX02", "DT02", 5, "rehandle");
    shift.haul(L(2, 8), "EX02", "DT02", 7, "ghost");
    const ShiftReport r = shift.report();
    QStringList streams;
    for (const ShiftStream& s : r.streams) {
        // "none" keeps a stream without a plan apart from one planned at zero. A planned stream
        // that moved nothing is still listed, as the burden shows with 2000 and 0.
        streams << QStringLiteral("%1 %2 %3").arg(s.name, s.planBcm ? QString::number(*s.planBcm) : "none").arg(s.actualBcm);
    }
    // Fines moved 300 without a plan: after the coal plan of 1000. The
    // material missing from the list is not shown, planned or moved.
    EXPECT_EQ(streams, (QStringList{"Coal 1000 200", "Coal fines none 300", "2 burden 2000 0", "Rehandle none 50"}));
    // 2,000 + 1,000 + 500: the unlisted material gets no stream but still counts towards the
    // total.
    EXPECT_EQ(r.shiftPlanBcm, 3500.0) << "every planned material, listed or not";
}

// ---- Stops ----------------------------------------------------------------------------------------

TEST_F(ShiftReportFigures, StopsInsideTheShiftUpToTheCutOff) {
    // Minutes are counted from the later of the stop's start and 06:00 to the earliest of its end,
    // the clock and 18:00. A stop from the evening before, seen at 10:30, therefore gives 270.
    // Seconds are dropped, so 30 seconds give 0 minutes; such a stop is listed because it is open,
    // while one that ended at 06:00 sharp has no part in the shift. Being resumed after 18:00
    // counts as open at the end.
    const struct {
        const char* name;
        Instant now;
        QList<Downtime> stops;
        QString listed;
        QString stillDown;
    } cases[] = {
        {"an open stop from an earlier shift counts from the window's start", L(2, 10, 30),
         {stop("a", "EX01", C::engineering, L(1, 20))}, "EX01:270 open", "EX01:270 open"},
        {"a stop resumed exactly at the window's start is left out", L(2, 10, 30),
         {stop("a", "EX01", C::engineering, L(1, 20), L(2, 6))}, "", ""},
        {"an open stop of 0 minutes is listed", L(2, 10, 30),
         {stop("a", "EX02", C::production, L(2, 10, 29).addSecs(30))}, "EX02:0 open", "EX02:0 open"},
        {"a stop resumed after the end of a finished shift is open to the end", L(3, 9),
         {stop("a", "EX01", C::engineering, L(2, 17), L(2, 19))}, "EX01:60 open", "EX01:60 open"},
        {"a stop not begun by the clock is not listed", L(2, 10, 30),
         {stop("a", "EX01", C::engineering, L(2, 11))}, "", ""},
        {"resumed stops by minutes, longest first; a voided one never", L(2, 12),
         {stop("a", "EX01", C::engineering, L(2, 7), L(2, 7, 20)), stop("b", std::nullopt, C::blasting, L(2, 8), L(2, 9, 30)),
          [] {
              Downtime d = stop("c", "EX02", C::weather, L(2, 7), L(2, 11));
              // The end date voids the stop although it has a proper resume time. Counted, its 240
              // minutes would head the list.
              d.endDate = L(2, 11);
              return d;
          }()},
         "pit:90, EX01:20", ""},
        {"machines not on the list show their ids", L(2, 12), {stop("a", "EX77", C::dust, L(2, 7), L(2, 8))}, "EX77:60",
         ""},
        {"the open ones keep the list's order while the stops go longest first", L(2, 10, 30),
         {stop("a", "EX01", C::engineering, L(2, 10)), stop("b", std::nullopt, C::weather, L(2, 9), L(2, 9, 45)),
          stop("c", "EX02", C::production, L(2, 8)), stop("d", "EX01", C::dust, L(2, 7), L(2, 7, 40))},
         "EX02:150 open, pit:45, EX01:40, EX01:30 open", "EX01:30 open, EX02:150 open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShiftCase shift(c.now);
        shift.source.in.stops = c.stops;
        const ShiftReport r = shift.report();
        EXPECT_EQ(stopsText(r.stops), c.listed);
        // These keep the order of the rows, not of the minutes: in the last case EX01 with 30
        // comes before EX02 with 150.
        EXPECT_EQ(stopsText(r.stillDown), c.stillDown);
    }
}

// The loads, lines and stops the report counts itself are kept in the
// board's memo when the rows are the board's own; a copy of the rows is
// counted afresh. Both give the same report, and the kept count follows
// the clock and a new read.
TEST_F(ShiftReportFigures, CountsKeptByTheBoardAgreeWithAFreshCount) {
    ShiftCase shift(L(2, 10, 30));
    shift.haul(L(2, 7), "EX01", "DT01", 3);
    shift.haul(L(2, 8), "EX02", "DT02", 2);
    shift.haul(L(2, 9), "EX01", "DT02", 4, "coal", 55.5);
    shift.source.in.stops = {stop("a", "EX01", C::engineering, L(2, 10)),
                             stop("b", "DT02", C::production, L(2, 7), L(2, 7, 25)),
                             stop("c", std::nullopt, C::blasting, L(2, 9), L(2, 9, 50))};
    // Flattens the self-counted parts into one line: loads and distinct trucks per digger, loads
    // and BCM per truck, then both stop lists. A failure then shows them side by side.
    const auto counted = [](const ShiftReport& r) {
        QStringList out;
        for (const ShiftDigger& d : r.diggers) out << d.name + " " + QString::number(d.loads) + "/" + QString::number(d.trucks);
        for (const ShiftTruck& t : r.trucks) out << t.name + " " + QString::number(t.loads) + " " + QString::number(t.bcm);
        return out.join(", ") + " | " + stopsText(r.stops) + " | " + stopsText(r.stillDown);
    };

    const ShiftReport first = shift.report();
    // EX01 has 3 + 4 loads with two trucks. DT02 has 2 + 4 loads and 20 + 55.5 BCM, the last haul
    // giving its total outright.
    EXPECT_EQ(counted(first), "EX01 7/2, EX02 2/1, DT02 6 75.5, DT01 3 30 | pit:50, EX01:30 open, DT02:25 | EX01:30 open");
    EXPECT_EQ(shift.reportAgain(), first);
    EXPECT_EQ(shift.reportOfCopies(), first);

    // Twenty minutes on, in the same hour and read: the open stop has grown.
    shift.source.in.now = L(2, 10, 50);
    const ShiftReport later = shift.reportAgain();
    EXPECT_EQ(stopsText(later.stillDown), "EX01:50 open");
    EXPECT_EQ(later, shift.reportOfCopies());

    // A new read with another load.
    shift.haul(L(2, 10), "EX02", "DT01", 1);
    const ShiftReport reread = shift.report();
    // The new load gives EX02 a second truck and DT01 a fourth load. EX01 and the pit-wide stop
    // now tie at 50 minutes, and the one earlier in the rows goes first.
    EXPECT_EQ(counted(reread), "EX01 7/2, EX02 3/2, DT02 6 75.5, DT01 4 40 | EX01:50 open, pit:50, DT02:25 | EX01:50 open");
    EXPECT_EQ(reread, shift.reportOfCopies());
}

// The finished report is kept in the board's memo: asked again over the
// same inputs it is the kept value itself (its lists shared, nothing built),
// and each input that moves gives a report built afresh, equal to one built
// over copies of the rows.
TEST_F(ShiftReportFigures, TheFinishedReportIsKeptUntilAnInputMoves) {
    ShiftCase shift(L(2, 10, 30));
    shift.haul(L(2, 7), "EX01", "DT01", 3);
    shift.haul(L(2, 8), "EX02", "DT02", 2);
    shift.source.in.stops = {stop("a", "EX01", C::engineering, L(2, 10))};
    // Equality alone would also hold for a report built again from the same inputs. Shared list
    // storage is what shows that nothing was rebuilt. The const references matter: a non-const
    // access such as first() could detach a list and end the sharing.
    const auto kept = [](const ShiftReport& a, const ShiftReport& b) {
        return a == b && a.hours.isSharedWith(b.hours) && a.stops.isSharedWith(b.stops) &&
               a.diggers.isSharedWith(b.diggers);
    };

    // Not const, because it is replaced after each case. Holding it also keeps its lists alive, so
    // the sharing check compares storage that still exists.
    ShiftReport before = shift.report();
    EXPECT_TRUE(kept(shift.reportAgain(), before)) << "nothing moved";
    EXPECT_FALSE(kept(shift.reportOfCopies(), before)) << "over rows the board does not hold, built each time";
    EXPECT_EQ(shift.reportOfCopies(), before);

    // The changes pile up on one shift, so the order of the rows counts: each is compared with the
    // report the row before it left. "moved" proves that the change reached the report, which a
    // stale kept copy would fail.
    const struct {
        const char* change;
        std::function<void(ShiftCase&)> apply;
        std::function<bool(const ShiftReport&, const ShiftReport&)> moved;
    } cases[] = {
        {"a new load and read",
         [](ShiftCase& c) {
             c.haul(L(2, 9), "EX01", "DT02", 4);
             // Marks a new read by hand, since reportAgain() is used below instead of report().
             // The later rows change an input without this call and must still be noticed.
             c.source.bump();
         },
         [](const ShiftReport& was, const ShiftReport& now) { return now.loads == was.loads + 4; }},
        {"a stop more, the revision standing",
         [](ShiftCase& c) { c.source.in.stops.append(stop("b", "DT02", C::production, L(2, 7), L(2, 7, 25))); },
         [](const ShiftReport& was, const ShiftReport& now) { return now.stops.size() == was.stops.size() + 1; }},
        {"the shift sent for approval",
         [](ShiftCase& c) { c.source.in.shift->status = ShiftStatus::pending_approval; },
         [](const ShiftReport& was, const ShiftReport& now) { return now.statusWord() != was.statusWord(); }},
        {"a minute on",
         [](ShiftCase& c) { c.source.in.now = c.source.in.now.addSecs(60); },
         [](const ShiftReport& was, const ShiftReport& now) {
             // Both the report's time and the open stop's length must move, here from 30 to 31
             // minutes.
             return now.asOf == was.asOf.addSecs(60) && now.stillDown.first().minutes == was.stillDown.first().minutes + 1;
         }},
        {"the clerk renamed",
         [](ShiftCase& c) { c.people.first().fullName = QStringLiteral("Thandi M."); },
         [](const ShiftReport&, const ShiftReport& now) { return now.clerkName == QStringLiteral("Thandi M."); }},
        {"a digger renumbered",
         [](ShiftCase& c) { c.source.in.machines.first().fleetNo = "EX91"; },
         [](const ShiftReport& was, const ShiftReport& now) {
             // The digger stays first with its 7 loads under the new number, so the name is looked
             // up again and not taken from the kept report.
             return now.diggers.first().name == "EX91" && was.diggers.first().name == "EX01";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply(shift);
        const ShiftReport after = shift.reportAgain();
        EXPECT_TRUE(c.moved(before, after));
        // The copies are counted without the kept value, which makes them the reference for what
        // the rebuilt report should hold.
        EXPECT_EQ(after, shift.reportOfCopies());
        EXPECT_TRUE(kept(shift.reportAgain(), after)) << "kept again once built";
        before = after;
    }
}

// Minutes are summed by cause for the first half of the sentence, while the longest stop is picked
// on its own, so the two may name different causes. Here engineering has 60 + 90 of 240 minutes,
// and the longest is a tie at 90 between EX02 and the pit-wide stop.
TEST_F(ShiftReportFigures, TheDowntimeSentenceNamesTheCauseAndTheLongestStop) {
    ShiftCase shift(L(3, 9));
    shift.haul(L(2, 7), "EX01", "DT01", 3);
    shift.source.in.stops = {stop("a", "EX01", C::engineering, L(2, 8), L(2, 9)),
                             stop("b", "EX02", C::engineering, L(2, 10), L(2, 11, 30)),
                             stop("c", std::nullopt, C::blasting, L(2, 13), L(2, 14, 30))};
    const ShiftReport r = shift.report();
    ASSERT_GE(r.verdict().size(), 2);
    EXPECT_EQ(r.verdict()[1], "Most time lost to engineering: 2.5 h of 4.0 h \u2014 longest EX02, Engineering (1 h 30).")
        << "equal minutes: the stop met first";
    EXPECT_EQ(r.downtimeMinutes(), 240);

    shift.source.in.stops[1].description = "  Hydraulic hose  ";
    // Cuts the EX02 stop from 90 to 45 minutes. Engineering still leads with 105 of 195, that is
    // 1.75 h and 3.25 h, printed as 1.8 and 3.3, but the longest single stop is now the pit-wide
    // one.
    shift.source.in.stops[1].resumedAt = L(2, 10, 45).toUtc();
    const ShiftReport pit = shift.report();
    EXPECT_EQ(pit.verdict()[1], "Most time lost to engineering: 1.8 h of 3.3 h \u2014 longest pit-wide, Blasting (1 h 30).");

    ShiftCase quiet(L(3, 9));
    // The load is needed: a shift with nothing captured goes from the plan sentence straight to
    // the hand-over and has no downtime sentence.
    quiet.haul(L(2, 7), "EX01", "DT01", 3);
    EXPECT_EQ(quiet.report().verdict()[1], "No downtime was captured.");
}

// ---- The hand-over -------------------------------------------------------------------------------

TEST_F(ShiftReportFigures, TheHandOverSentence) {
    // At 17:55 the last hour has begun, so closing readings are owed for the two machines that
    // worked, EX01 and DT01. A reading for DT01 leaves one. In the last row the pit-wide stop
    // resumes at 20:00, after the shift, and so is still down.
    const struct {
        const char* name;
        std::function<void(ShiftCase&)> arrange;
        QString sentence;
    } cases[] = {
        {"one closing reading owed",
         [](ShiftCase& s) {
             s.source.in.readings = {meterReading("r1", "s1", "DT01", MeterKind::closing, 1200, L(2, 17, 50))};
         },
         "Hand-over: 1 closing reading owed."},
        {"two closing readings owed", [](ShiftCase&) {}, "Hand-over: 2 closing readings owed."},
        {"a pit-wide and a machine still down, then the readings",
         [](ShiftCase& s) {
             s.source.in.stops = {stop("a", "EX01", C::engineering, L(2, 16)),
                                  stop("b", std::nullopt, C::weather, L(2, 17), L(2, 20))};
         },
         "Hand-over: 2 still down (EX01, pit-wide); 2 closing readings owed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShiftCase shift(L(2, 17, 55));
        // One load in each hour from 06 to 17 leaves no hour without a record; otherwise missing
        // hours would join the sentence under test.
        for (int h = 6; h <= 17; ++h) shift.haul(L(2, h), "EX01", "DT01", 1);
        c.arrange(shift);
        const ShiftReport r = shift.report();
        EXPECT_EQ(r.verdict().last(), c.sentence) << r.verdict().join("\n").toStdString();
        EXPECT_TRUE(r.missingHours.isEmpty());
    }
}

TEST_F(ShiftReportFigures, AnHourWithoutARecordIsHandedOver) {
    ShiftCase shift(L(2, 10, 30));
    shift.haul(L(2, 6), "EX01", "DT01", 2);
    shift.haul(L(2, 7), "EX01", "DT01", 2);
    shift.haul(L(2, 9), "EX01", "DT01", 2);
    const ShiftReport r = shift.report();
    // An hour is named by its start. 08:00 is the one finished hour without a load; 10:00 is empty
    // too but still running at 10:30, so it is not owed yet.
    EXPECT_EQ(r.missingHours, QList<Instant>{L(2, 8)});
    EXPECT_EQ(r.verdict().last(), "Hand-over: 1 hour with no record.");
    // The opening reading is owed in the figures, yet the hand-over sentence above speaks of the
    // missing hour alone.
    EXPECT_TRUE(r.openingsOwed.contains("EX01")) << "no opening reading";
    EXPECT_TRUE(r.closingsOwed.isEmpty()) << "the last hour has not begun";
}

// ---- Words ---------------------------------------------------------------------------------------

TEST(ShiftReportWords, StopLengths) {
    EXPECT_EQ(_minutes(0), "0 min");
    EXPECT_EQ(_minutes(59), "59 min");
    EXPECT_EQ(_minutes(60), "1 h 00");
    EXPECT_EQ(_minutes(125), "2 h 05");
}

TEST(ShiftReportWords, CauseLabels) {
    QStringList labels;
    // Collected into one list so that a failure shows the labels together. Some differ from the
    // enum's own words, such as diesel_filling, which reads "Refuelling".
    for (const C c : {C::engineering, C::diesel_filling, C::production, C::meeting, C::relocation, C::late_start_up,
                      C::blasting, C::weather, C::dust}) {
        labels << shift_report_figures::causeLabel(c);
    }
    EXPECT_EQ(labels, (QStringList{"Engineering", "Refuelling", "Production", "Meeting / briefing", "Relocation",
                                   "Late start up", "Blasting", "Weather", "Dust"}));
}

// The clock decides the word for open and in_progress: at 10:00 on day 2 the shift is running, a
// day later it has ended without being sent. The rows for approved, closed and pending expect a
// word about approval instead.
TEST_F(ShiftReportFigures, StatusWords) {
    const struct {
        ShiftStatus status;
        Instant now;
        QString word;
    } cases[] = {
        {ShiftStatus::approved, L(2, 10), "Approved"},
        {ShiftStatus::closed, L(3, 10), "Approved"},
        {ShiftStatus::pending_approval, L(3, 10), "Awaiting approval"},
        {ShiftStatus::open, L(2, 10), "In progress"},
        {ShiftStatus::in_progress, L(2, 10), "In progress"},
        {ShiftStatus::open, L(3, 10), "Not sent for approval"},
        {ShiftStatus::in_progress, L(3, 10), "Not sent for approval"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(enumName(c.status).toStdString() + " " + c.now.toIso().toStdString());
        ShiftCase shift(c.now, c.status);
        EXPECT_EQ(shift.report().statusWord(), c.word);
    }
}

}  // namespace
}  // namespace qrd
