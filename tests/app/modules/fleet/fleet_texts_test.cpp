// The fleet pages' words and figures: numbers written short, each BCM
// method's rule with figures missing, the status, dates and titles, the
// grid's widths with and without stored ones, the ticks after a change,
// and the rows of what a machine carries.
#include "app/modules/fleet/fleet_texts.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd::test {
namespace {

using namespace fleet_texts;

// Two promises are checked together: the text is the shortest that stands for the value, and
// reading that text back gives the same double, so showing a figure and parsing it again loses
// nothing.
TEST(FleetTexts, NumbersAreWholeOrTheShortestDecimalThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    // Minus zero drops its sign, 0.1 + 0.2 needs all 17 digits to read back because the sum is not
    // the double nearest 0.3, and 2.5e-7 is written out in full instead of with an exponent.
    for (const Case& k : {Case{12, "12"}, Case{0, "0"}, Case{-0.0, "0"}, Case{0.85, "0.85"}, Case{12.5, "12.5"},
                          Case{0.1 + 0.2, "0.30000000000000004"}, Case{1.0 / 3, "0.3333333333333333"},
                          Case{-3, "-3"}, Case{120000, "120000"}, Case{2.5e-7, "0.00000025"}}) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(numberText(k.value), k.text);
        // An exact comparison is meant here, with no tolerance. The -0.0 case still passes, since
        // 0.0 and -0.0 compare equal.
        EXPECT_EQ(numberText(k.value).toDouble(), k.value);
    }
    EXPECT_EQ(figureText(std::nullopt), "--");
}

TEST(FleetTexts, TheBcmRuleOfEachMethodWithFiguresMissing) {
    struct Case {
        BcmMethod method;
        std::optional<double> a, b;
        const char* text;
    };
    // A missing figure becomes "--" in its own place while the rest of the rule stays. The last
    // case has both figures and still reads "Not set", so the method decides the wording, not the
    // figures present.
    for (const Case& k : {Case{BcmMethod::bucket_factor, 6, 0.85, "6 m3 x 0.85"},
                          Case{BcmMethod::bucket_factor, std::nullopt, 0.85, "-- m3 x 0.85"},
                          Case{BcmMethod::bucket_factor, 6, std::nullopt, "6 m3 x --"},
                          Case{BcmMethod::truck_capacity, 35.5, 0.9, "35.5 m3 x 0.9"},
                          Case{BcmMethod::truck_capacity, std::nullopt, std::nullopt, "-- m3 x --"},
                          Case{BcmMethod::hourly_rate, 300, std::nullopt, "300 bcm/hr"},
                          Case{BcmMethod::hourly_rate, std::nullopt, std::nullopt, "-- bcm/hr"},
                          Case{BcmMethod::none, 6, 0.85, "Not set"}}) {
        SCOPED_TRACE(k.text);
        Machine m;
        m.bcmMethod = k.method;
        // The first figure goes into the three size and rate fields and the second into both
        // factors, so one pair of columns serves the whole table and the method picks what is
        // printed.
        m.bucketSizeM3 = m.capacityM3 = m.hourlyCubeRate = k.a;
        m.bucketFactor = m.loadFactor = k.b;
        EXPECT_EQ(bcmText(m), k.text);
    }
}

TEST(FleetTexts, StatusTitleDateAndMakeModel) {
    FixedTz tz("Africa/Johannesburg");
    Machine m;
    m.status = MachineStatus::in_use;
    m.active = true;
    EXPECT_EQ(statusText(m), "In use");
    // The status is still in_use here, so the inactive flag wins over whatever status is stored.
    m.active = false;
    EXPECT_EQ(statusText(m), "Inactive");
    EXPECT_EQ(titleText(std::nullopt), "Machines");
    EXPECT_EQ(titleText(0), "0 machines");
    EXPECT_EQ(titleText(1), "1 machines");
    EXPECT_EQ(titleText(200), "200 machines");
    // The date is the local one: 22:30 UTC on 6 March is 00:30 on 7 March in Johannesburg, two
    // hours ahead. Without the fixed zone the result would depend on the computer running it.
    EXPECT_EQ(dateText(Instant::utc(2026, 3, 6, 22, 30)), "2026-03-07");
    EXPECT_EQ(dateText(std::nullopt), "");
    m.make = QStringLiteral(" Bell ");
    EXPECT_EQ(makeModel(m), "Bell");
    m.model = QStringLiteral("B60E");
    EXPECT_EQ(makeModel(m), "Bell B60E");
    // With one half missing the other stands alone, with no stray space before or after it.
    m.make = QString();
    EXPECT_EQ(makeModel(m), "B60E");
    m.machineClass = MachineClass::other;
    m.otherType = QStringLiteral("  Generator ");
    EXPECT_EQ(pageClassLabel(m), "Generator");
    // A kind made of spaces counts as not given, so the label falls back to the class's own name.
    m.otherType = QStringLiteral("   ");
    EXPECT_EQ(pageClassLabel(m), "Other");
    m.machineClass = MachineClass::ldv;
    // The typed kind is read for the class "other" alone; text left over from an earlier class
    // does not show on an LDV.
    m.otherType = QStringLiteral("Generator");
    EXPECT_EQ(pageClassLabel(m), "LDV");
    EXPECT_EQ(bulkDeleteTitle(3), "Delete 3 machines?");
}

TEST(FleetTexts, TheFreeColumnsShareTheRoomUntilAnyWidthIsStored) {
    const QList<FleetColumn> cols = columns(true);
    // This stops the test if the count differs, because the widths below are read by position up
    // to index 10.
    ASSERT_EQ(cols.size(), 11);
    EXPECT_EQ(cols.first().key, "_tick");
    EXPECT_EQ(cols.last().key, "actions");
    EXPECT_FALSE(cols.last().sortable);
    const auto none = [](const QString&) { return std::optional<qreal>(); };
    // Adding up the columns that are not flexible lets the grid be given an exact amount of spare
    // room, whatever their widths are.
    int fixed = 0;
    for (const FleetColumn& c : cols)
        if (!c.flexible) fixed += c.width;
    // Wide: the two share what is left in the ratio of their floors.
    QList<int> w = columnWidths(cols, none, false, fixed + 656, 100);
    EXPECT_EQ(w[4] + w[5], 656);
    // The floors are 176 and 152, together 328. With 656 to share, each gets double its floor: 352
    // and 304.
    EXPECT_EQ(w[4], 656 * 176 / 328);
    // Narrow: each keeps its floor and the grid scrolls.
    w = columnWidths(cols, none, false, 600, 100);
    EXPECT_EQ(w[4], 176);
    EXPECT_EQ(w[5], 152);
    // Once a width is stored: the stored one, the defaults, the grid's own
    // width for the free columns; never a stored width for tick or actions.
    const auto stored = [](const QString& key) {
        return key == "bcm" || key == "_tick" || key == "actions" ? std::optional<qreal>(240) : std::nullopt;
    };
    // The flag says some width is stored. The 2000 on offer is then not shared out: the free
    // columns take the 100 passed last, even though that is below their floors.
    w = columnWidths(cols, stored, true, 2000, 100);
    EXPECT_EQ(w[0], 52);
    EXPECT_EQ(w[6], 240);
    EXPECT_EQ(w[4], 100);
    EXPECT_EQ(w[5], 100);
    EXPECT_EQ(w[10], 118);
}

TEST(FleetTexts, TicksLeaveByIdAndJoinOnce) {
    const auto m = [](const QString& id) {
        Machine x;
        x.id = id;
        return x;
    };
    const auto ids = [](const QList<Machine>& list) {
        QStringList out;
        for (const Machine& x : list) out << x.id;
        return out;
    };
    // Ticked a and b, with a removed and c, b, c added: a goes, b is not doubled, and c joins once
    // after those already there.
    EXPECT_EQ(ids(selectionAfter({m("a"), m("b")}, {"a"}, {m("c"), m("b"), m("c")})), (QStringList{"b", "c"}));
    // An id that is not ticked is passed over without harm.
    EXPECT_EQ(ids(selectionAfter({m("a")}, {"zz"}, {})), QStringList{"a"});
}

TEST(FleetTexts, WhatAMachineCarriesRowByRow) {
    struct Case {
        const char* what;
        MachineClass kind;
        std::function<void(Machine&)> change;
        QStringList keys;
    };
    // Rows depend on the class and also on what is filled in. An excavator gains a tank row once
    // it has a tank figure, and the hourly rate row appears either for the hourly method, even
    // with no rate, or for a stored rate under another method. A grader with just a factor gets
    // the factor row and no bucket size row.
    const Case cases[] = {
        {"excavator", MachineClass::excavator, [](Machine&) {}, {"bucketSize", "bucketFactor", "bcmRule"}},
        {"excavator with a tank", MachineClass::excavator, [](Machine& m) { m.tankCapacityL = 500; },
         {"bucketSize", "bucketFactor", "tank", "bcmRule"}},
        {"rdt", MachineClass::rdt, [](Machine&) {},
         {"trayCapacity", "loadFactor", "speedLoaded", "speedEmpty", "bcmRule"}},
        {"rd", MachineClass::rd, [](Machine&) {}, {"trayCapacity", "loadFactor", "speedLoaded", "speedEmpty", "bcmRule"}},
        {"tipper", MachineClass::tipper, [](Machine&) {}, {"trayCapacity", "loadFactor", "bcmRule"}},
        {"water truck", MachineClass::water_truck, [](Machine&) {}, {"tank", "bcmRule"}},
        {"diesel truck", MachineClass::diesel_truck, [](Machine&) {}, {"tank", "bcmRule"}},
        {"dozer at an hourly rate", MachineClass::dozer, [](Machine& m) { m.bcmMethod = BcmMethod::hourly_rate; },
         {"bcmRule", "hourlyRate"}},
        {"grader with a rate set", MachineClass::grader, [](Machine& m) { m.hourlyCubeRate = 10; },
         {"bcmRule", "hourlyRate"}},
        {"grader with a bucket set", MachineClass::grader, [](Machine& m) { m.bucketFactor = 0.8; },
         {"bucketFactor", "bcmRule"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Machine m;
        m.machineClass = k.kind;
        k.change(m);
        QStringList keys;
        for (const DetailRow& r : carriesRows(m)) keys << r.key;
        // Comparing whole lists checks the order of the rows as well as which ones are there.
        EXPECT_EQ(keys, k.keys);
    }
    Machine rdt;
    rdt.machineClass = MachineClass::rdt;
    rdt.speedLoadedKmh = 22.5;
    const QList<DetailRow> rows = carriesRows(rdt);
    // The positions follow the key order checked above for an rdt: tray, load factor, speed
    // loaded, speed empty, rule. The loaded speed is the machine's own; the empty one was not
    // given, so the default is shown and marked as such.
    EXPECT_EQ(rows[2].value, "22.5 km/h");
    EXPECT_EQ(rows[3].value, "35 km/h (default)");
    // A missing tray capacity keeps its row with no value, and the row still counts as a figure;
    // the rule row, which is words, does not.
    EXPECT_FALSE(rows[0].value.has_value());
    EXPECT_TRUE(rows[0].figure);
    EXPECT_FALSE(rows[4].figure);
}

}  // namespace
}  // namespace qrd::test
