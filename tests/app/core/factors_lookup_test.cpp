/*
 * Pins down which factor row applies to a site, machine or truck class at a given time. Site rows
 * are looked up by local day and month and may be carried into other months; machine rows compete
 * on dates and on a key of machine, basis and material; truck rows are found by site, class and
 * material kind. LoadFactors then puts machine rows, class rows and the material's own default
 * into one ordered chain. Days are local days, so tests that depend on them fix the zone before
 * building any date.
 */
#include "app/core/factors_lookup.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using factors_lookup::monthLabel;
using factors_lookup::monthOf;

// Johannesburg is two hours ahead of UTC all year, so a UTC evening is the
// next local day.
constexpr const char* kZone = "Africa/Johannesburg";

// Local midnight in the zone in force at the time of the call, so a test must create its FixedTz
// before calling this.
Instant day(int y, int m, int d) { return Instant::local(y, m, d); }

// Sets the period but no effectiveFrom, so the row starts on its period. MonthQueriesAndTies sets
// effectiveFrom as well to show that it takes precedence.
SiteFactors siteRow(const QString& id, Instant startsOn, const QString& site = QStringLiteral("north")) {
    return {.id = id, .siteId = site, .period = startsOn};
}

QStringList idsOf(const QList<SiteFactors>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
}

TEST(FactorsLookup, MonthOfAndMonthLabel) {
    test::FixedTz tz(kZone);
    // The result is the first local midnight of the month, with the day and the time of day
    // dropped.
    EXPECT_EQ(monthOf(Instant::local(2026, 3, 20, 14, 5)), Instant::local(2026, 3, 1));
    EXPECT_TRUE(monthOf(Instant::local(2026, 3, 20)).isLocal());
    // 31 Mar 23:00 UTC is already 1 Apr here.
    EXPECT_EQ(monthOf(Instant::utc(2026, 3, 31, 23)), Instant::local(2026, 4, 1));
    for (int d : {1, 15, 30}) EXPECT_EQ(monthLabel(day(2026, 9, d)), "Sep 2026");
    EXPECT_EQ(monthLabel(day(2026, 1, 31)), "Jan 2026");
    EXPECT_EQ(monthLabel(day(2027, 12, 1)), "Dec 2027");
}

// The row in force is the latest one that has started by the local day asked for. On 5 Mar the
// "mar" row, which starts on the 10th, is still to come, so "feb" answers. The row of site "south"
// must not show up for "north", although it starts later than "mar".
TEST(FactorsLookup, EffectivePicksTheRowInForceOnTheDay) {
    test::FixedTz tz(kZone);
    const SiteFactorsLookup lookup({siteRow("feb", day(2026, 2, 1)), siteRow("mar", day(2026, 3, 10)),
                                    siteRow("other-site", day(2026, 3, 15), QStringLiteral("south"))});
    struct Case {
        Instant time;
        std::optional<QString> id;
        // True when the row belongs to another month than the one asked for, whether it is carried
        // forward (2 Apr takes "mar") or back (9 Jan takes "feb").
        bool carried;
    };
    const Case cases[] = {
        {day(2026, 3, 20), "mar", false},
        {day(2026, 3, 10), "mar", false},
        {day(2026, 3, 5), "feb", true},
        {day(2026, 2, 1), "feb", false},
        {day(2026, 4, 2), "mar", true},
        // Before the first row: the earliest row of a later month is carried back.
        {day(2026, 1, 9), "feb", true},
        // 9 Mar 22:00 UTC is 10 Mar here.
        {Instant::utc(2026, 3, 9, 22), "mar", false},
    };
    for (const auto& c : cases) {
        const auto e = lookup.effective("north", c.time);
        // Fatal, because the next lines dereference the result.
        ASSERT_EQ(e.has_value(), c.id.has_value()) << c.time.toIso().toStdString();
        EXPECT_EQ(e->factors.id, *c.id) << c.time.toIso().toStdString();
        EXPECT_EQ(e->carried, c.carried) << c.time.toIso().toStdString();
    }
    // month() names the month the row comes from, not the month asked about: 5 Mar is answered by
    // February's row.
    EXPECT_EQ(lookup.effective("north", day(2026, 3, 5))->month(), day(2026, 2, 1));
    // A site without rows gets nothing; rows of other sites are no fallback.
    EXPECT_FALSE(lookup.effective("west", day(2026, 3, 5)));
}

// On 5 Mar the single row, starting on 10 Mar, is neither in force nor from an earlier month.
// Carrying back needs a row of a later month, so effective() and defaultsFor() stay empty as well.
TEST(FactorsLookup, ARowOfTheSameMonthIsNotCarriedBack) {
    test::FixedTz tz(kZone);
    const SiteFactorsLookup lookup({siteRow("mar", day(2026, 3, 10))});
    EXPECT_FALSE(lookup.onDay("north", day(2026, 3, 5)));
    EXPECT_FALSE(lookup.before("north", day(2026, 3, 5)));
    EXPECT_FALSE(lookup.defaultsFor("north", day(2026, 3, 5)));
    EXPECT_FALSE(lookup.effective("north", day(2026, 3, 5)));
    // at() asks about the month as a whole, so it finds the row although the day given lies before
    // its start.
    EXPECT_EQ(lookup.at("north", day(2026, 3, 5))->id, "mar");
    // Carrying forward does not stop after one month: November still gets the March row.
    for (const auto& t : {day(2026, 4, 1), day(2026, 11, 30)}) {
        const auto e = lookup.effective("north", t);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->factors.id, "mar");
        EXPECT_TRUE(e->carried);
    }
}

TEST(FactorsLookup, MonthQueriesAndTies) {
    test::FixedTz tz(kZone);
    // The period says January but the effective day says 20 March. Lookups and sorting must go by
    // the latter, or this row would turn up among the January ones.
    auto fromRow = siteRow("mar-from", day(2026, 1, 1));
    fromRow.effectiveFrom = day(2026, 3, 20);  // starts on its effective day, not its period
    const SiteFactorsLookup lookup({
        siteRow("mar-a", day(2026, 3, 10)),
        siteRow("mar-b", day(2026, 3, 10)),
        fromRow,
        siteRow("jan", day(2026, 1, 5)),
        siteRow("jan-tie", day(2026, 1, 5)),
        siteRow("may", day(2026, 5, 3)),
        siteRow("jun", day(2026, 6, 1)),
    });
    // Of several rows in a month at() takes the one that starts last: 20 Mar beats the two of 10
    // Mar, even though the day asked for is 1 Mar.
    EXPECT_EQ(lookup.at("north", day(2026, 3, 1))->id, "mar-from");
    EXPECT_EQ(lookup.onDay("north", day(2026, 3, 15))->id, "mar-a");  // first of a shared start day
    // before() skips the whole month asked about. By 31 Mar three March rows have started, yet the
    // answer is from January, and of the two rows of 5 Jan the first listed wins.
    EXPECT_EQ(lookup.before("north", day(2026, 3, 31))->id, "jan");
    EXPECT_EQ(lookup.before("north", day(2026, 5, 1))->id, "mar-from");
    EXPECT_FALSE(lookup.at("north", day(2026, 4, 1)));
    // April has no row, so the latest earlier one serves. For December 2025 there is no earlier
    // one, so the earliest later row does, again the first of the tie.
    EXPECT_EQ(lookup.defaultsFor("north", day(2026, 4, 1))->id, "mar-from");
    EXPECT_EQ(lookup.defaultsFor("north", day(2025, 12, 1))->id, "jan");
    // History runs by start day, oldest first, and rows sharing a start day keep their list order.
    EXPECT_EQ(idsOf(lookup.historyOf("north")),
              (QStringList{"jan", "jan-tie", "mar-a", "mar-b", "mar-from", "may", "jun"}));
    EXPECT_TRUE(lookup.historyOf("south").isEmpty());
}

// A bound left out is open on that side, and a row with neither bound counts as undated. The basis
// keeps its default, per_load.
MachineFactor machineRow(const QString& id, double factor, std::optional<Instant> from = std::nullopt,
                         std::optional<Instant> to = std::nullopt) {
    return {.id = id, .machineId = "ex1", .materialId = QString("coal-a"), .factor = factor,
            .effectiveFrom = from, .effectiveTo = to};
}

// Turns a missing row into nullopt, so that a case can expect "no row" in the same way as it
// expects an id.
std::optional<QString> pickedId(const MachineFactors& index, Instant time) {
    const auto row = index.forMaterial("ex1", "coal-a", time);
    return row ? std::optional<QString>(row->id) : std::nullopt;
}

// A dated row that covers the day beats an undated one wherever it stands in the list. Among
// covering dated rows the first listed wins, but among undated rows the last does, so changing the
// list order can change the answer. Both bounds include their own day.
TEST(FactorsLookup, DatedMachineFactorsBeatUndatedOnes) {
    test::FixedTz tz(kZone);
    const Instant d = day(2026, 3, 10);
    struct Case {
        const char* name;
        QList<MachineFactor> rows;
        std::optional<QString> picked;
    };
    const Case cases[] = {
        {"dated after undated", {machineRow("u", 2.0), machineRow("d", 3.0, day(2026, 3, 1), day(2026, 3, 31))}, "d"},
        {"dated before undated", {machineRow("d", 3.0, day(2026, 3, 1), day(2026, 3, 31)), machineRow("u", 2.0)}, "d"},
        {"first of two covering rows", {machineRow("d1", 3.0, day(2026, 3, 1)), machineRow("d2", 4.0, day(2026, 3, 5))},
         "d1"},
        {"last of two undated rows", {machineRow("u1", 2.0), machineRow("u2", 2.5)}, "u2"},
        {"ends on the day", {machineRow("u", 2.0), machineRow("d", 3.0, day(2026, 3, 1), d)}, "d"},
        {"starts on the day", {machineRow("d", 3.0, d)}, "d"},
        {"starts the day after", {machineRow("u", 2.0), machineRow("d", 3.0, day(2026, 3, 11))}, "u"},
        {"ended the day before", {machineRow("d", 3.0, std::nullopt, day(2026, 3, 9))}, std::nullopt},
        {"only an end bound", {machineRow("d", 3.0, std::nullopt, day(2026, 3, 10))}, "d"},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pickedId(MachineFactors(c.rows), d), c.picked) << c.name;

    // A UTC time is judged on its local day: 9 Mar 23:00 UTC is 10 Mar here.
    const MachineFactors index({machineRow("d", 3.0, d, d)});
    EXPECT_EQ(pickedId(index, Instant::utc(2026, 3, 9, 23)), "d");
    // 21:00 UTC is 23:00 on 9 Mar here, one day too early for a row that covers just 10 Mar.
    EXPECT_EQ(pickedId(index, Instant::utc(2026, 3, 9, 21)), std::nullopt);
    EXPECT_EQ(MachineFactors::dayOf(Instant::utc(2026, 3, 9, 23)), day(2026, 3, 10));
}

TEST(FactorsLookup, MachineFactorIndexLeavesOutEndedAndNonPositiveRows) {
    auto ended = machineRow("ended", 3.0);
    ended.endDate = Instant::utc(2026, 1, 1);
    // The three rows share one machine and material, so if any of them got into the index the
    // query below would find it.
    const MachineFactors index({ended, machineRow("zero", 0.0), machineRow("negative", -1.0)});
    EXPECT_FALSE(index.forMaterial("ex1", "coal-a", Instant::utc(2026, 3, 1)));

    // The key uses the most specific target that is set: material id, then kind, then "default".
    // Clearing one field at a time walks through the three forms, and the basis is part of the
    // key, so per-load and per-hour rows never meet.
    MachineFactor both{.machineId = "ex1", .materialId = QString("m"), .materialKind = MaterialKind::coal};
    EXPECT_EQ(MachineFactors::keyOf(both), "ex1|per_load|mat:m");
    both.materialId.reset();
    EXPECT_EQ(MachineFactors::keyOf(both), "ex1|per_load|kind:coal");
    both.materialKind.reset();
    both.basis = FactorBasis::per_hour;
    EXPECT_EQ(MachineFactors::keyOf(both), "ex1|per_hour|default");
}

TEST(FactorsLookup, PerHourAnswersTheFactor) {
    // Neither row names a material or a kind, so the basis alone tells them apart. perHour()
    // answers with the number itself, forDefault() with the row.
    const MachineFactors index({{.id = "h", .machineId = "dz1", .basis = FactorBasis::per_hour, .factor = 250.0},
                                {.id = "l", .machineId = "dz1", .factor = 9.0}});
    EXPECT_EQ(index.perHour("dz1", Instant::utc(2026, 3, 1)), 250.0);
    EXPECT_EQ(index.forDefault("dz1", Instant::utc(2026, 3, 1))->id, "l");
    EXPECT_FALSE(index.perHour("dz2", Instant::utc(2026, 3, 1)));
}

// Rows "a" and "b" have the same site, class and kind, and the later one replaces the earlier: 22,
// not 20. A combination without a row gives nothing, not the row of a neighbouring class or kind.
TEST(FactorsLookup, TruckFactorsKeepTheLastRowOfAKey) {
    const TruckFactors index({
        {.id = "a", .siteId = "north", .machineClass = MachineClass::adt, .materialKind = MaterialKind::coal, .factor = 20},
        {.id = "b", .siteId = "north", .machineClass = MachineClass::adt, .materialKind = MaterialKind::coal, .factor = 22},
        {.id = "c", .siteId = "north", .machineClass = MachineClass::rdt, .materialKind = MaterialKind::coal, .factor = 40},
    });
    EXPECT_EQ(index.rowAt("north", MachineClass::adt, MaterialKind::coal)->id, "b");
    EXPECT_EQ(index.rowAt("north", MachineClass::rdt, MaterialKind::coal)->id, "c");
    EXPECT_FALSE(index.rowAt("north", MachineClass::adt, MaterialKind::waste));
    EXPECT_FALSE(index.rowAt("south", MachineClass::adt, MaterialKind::coal));
}

// Holds one row for each step of the chain. The factors 21, 20, 19, 18 and 15 all differ, so the
// value found shows which step answered.
class LoadFactorChain : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in order of declaration, and at_ needs
    // the zone to be set.
    test::FixedTz tz_{kZone};
    Instant at_ = Instant::local(2026, 3, 10);
    Material coal_{.id = "coal-a", .kind = MaterialKind::coal, .defaultFactor = 15.0};
    Machine excavator_{.id = "ex1", .machineClass = MachineClass::adt};
    TruckClassFactor classRow_{
        .id = "tc", .siteId = "north", .machineClass = MachineClass::adt, .materialKind = MaterialKind::coal, .factor = 18.0};
    MachineFactor material_{.id = "mm", .machineId = "ex1", .materialId = QString("coal-a"), .factor = 21.0};
    MachineFactor kind_{.id = "mk", .machineId = "ex1", .materialKind = MaterialKind::coal, .factor = 20.0};
    MachineFactor default_{.id = "md", .machineId = "ex1", .factor = 19.0};

    // Takes machine rows first and truck rows second, the reverse of the LoadFactors constructor.
    std::optional<FactorPick> pick(const QList<MachineFactor>& rows, QList<TruckClassFactor> truck = {}) const {
        return LoadFactors(truck, rows).pickFor(at_, &coal_, "north", &excavator_);
    }
};

// The order is machine with material, machine with kind, machine default, site class, material
// default. The first step with a usable row answers; ended rows and factors of 0 count as absent,
// so a zero class row gives 15 from the material, not 0.
TEST_F(LoadFactorChain, EachStepGivesWayToTheOneBefore) {
    struct Case {
        const char* name;
        QList<MachineFactor> rows;
        QList<TruckClassFactor> truck;
        double value;
        FactorOrigin origin;
    };
    auto zeroClass = classRow_;
    zeroClass.factor = 0;
    auto endedMaterial = material_;
    endedMaterial.endDate = Instant::utc(2026, 3, 1);
    auto zeroMaterial = material_;
    zeroMaterial.factor = 0;
    const Case cases[] = {
        {"machine and material", {default_, kind_, material_}, {classRow_}, 21.0, FactorOrigin::machineMaterial},
        {"machine and kind", {default_, kind_}, {classRow_}, 20.0, FactorOrigin::machineKind},
        {"machine default", {default_}, {classRow_}, 19.0, FactorOrigin::machineDefault},
        {"site class", {}, {classRow_}, 18.0, FactorOrigin::siteClass},
        {"material default", {}, {}, 15.0, FactorOrigin::materialDefault},
        {"site class of 0 falls through", {}, {zeroClass}, 15.0, FactorOrigin::materialDefault},
        {"ended machine row falls through", {endedMaterial, kind_}, {}, 20.0, FactorOrigin::machineKind},
        {"machine row of 0 falls through", {zeroMaterial}, {classRow_}, 18.0, FactorOrigin::siteClass},
    };
    for (const auto& c : cases) {
        const auto p = pick(c.rows, c.truck);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->value, c.value) << c.name;
        EXPECT_EQ(p->origin, c.origin) << c.name;
        // A pick carries its machine row only when one of the three machine steps answered.
        const bool machineStep = c.origin == FactorOrigin::machineMaterial || c.origin == FactorOrigin::machineKind ||
                                 c.origin == FactorOrigin::machineDefault;
        EXPECT_EQ(p->machineFactor.has_value(), machineStep) << c.name;
    }
}

// The same kind row is temporary with an effectiveTo and not without one. A site class pick has no
// machine row behind it and so is never temporary.
TEST_F(LoadFactorChain, TemporaryPicksAreDatedMachineFactors) {
    auto dated = kind_;
    dated.effectiveTo = Instant::local(2026, 3, 31);
    EXPECT_TRUE(pick({dated})->isTemporary());
    EXPECT_FALSE(pick({kind_})->isTemporary());
    EXPECT_FALSE(pick({}, {classRow_})->isTemporary());
}

TEST_F(LoadFactorChain, WithoutAMachineOrMaterial) {
    const LoadFactors factors({classRow_}, {material_});
    // Without a machine there is no class to look up either, so the class row of 18 is passed over
    // and the material's 15 answers.
    const auto p = factors.pickFor(at_, &coal_, "north", nullptr);
    EXPECT_EQ(p, (FactorPick{15.0, FactorOrigin::materialDefault, std::nullopt}));
    EXPECT_FALSE(factors.pickFor(at_, nullptr, "north", &excavator_));
    // defaultFor() gives the value of the pick and falls back to 1.0 where pickFor() finds
    // nothing.
    EXPECT_EQ(factors.defaultFor(at_, nullptr, "north", &excavator_), 1.0);
    EXPECT_EQ(factors.defaultFor(at_, &coal_, "north", &excavator_), 21.0);
    EXPECT_EQ(factors.defaultFor(at_, &coal_, "north", nullptr), 15.0);
    // Without a site, no site class row is found.
    EXPECT_EQ(LoadFactors({classRow_}, {}).pickFor(at_, &coal_, "", &excavator_)->origin,
              FactorOrigin::materialDefault);
    // Without a material the list is empty, not five steps without values.
    EXPECT_TRUE(factors.stepsFor(at_, nullptr, "north", excavator_).isEmpty());
}

// The list has a fixed length and follows the order of the chain, so a step that finds nothing
// keeps its place. Each entry holds the origin, the value, the machine row and the class row.
TEST_F(LoadFactorChain, StepsShowEveryStep) {
    auto zeroClass = classRow_;
    zeroClass.factor = 0;
    const LoadFactors factors({zeroClass}, {kind_});
    const auto steps = factors.stepsFor(at_, &coal_, "north", excavator_);
    ASSERT_EQ(steps.size(), 5);
    EXPECT_EQ(steps[0], (FactorStep{FactorOrigin::machineMaterial, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(steps[1], (FactorStep{FactorOrigin::machineKind, 20.0, kind_, std::nullopt}));
    EXPECT_EQ(steps[2], (FactorStep{FactorOrigin::machineDefault, std::nullopt, std::nullopt, std::nullopt}));
    // The class row is shown without a value when its factor is 0.
    EXPECT_EQ(steps[3], (FactorStep{FactorOrigin::siteClass, std::nullopt, std::nullopt, zeroClass}));
    EXPECT_EQ(steps[4], (FactorStep{FactorOrigin::materialDefault, 15.0, std::nullopt, std::nullopt}));

    const auto withClass = LoadFactors({classRow_}, {}).stepsFor(at_, &coal_, "north", excavator_);
    EXPECT_EQ(withClass[3].value, 18.0);
}

}  // namespace
}  // namespace qrd
