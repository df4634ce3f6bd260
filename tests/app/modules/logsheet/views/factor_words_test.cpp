// The words of a truck's load factor: the figure, the sentence and the tag
// for every origin, frozen figures, temporary figures, the days a figure
// covers, and the label and note of each rung of the chain.
#include "app/modules/logsheet/views/factor_words.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// The functions under test take plain values, so the helpers build machines, materials and rows in
// memory and no controller is needed.
class FactorWordsTest : public ::testing::Test {
protected:
    // Pins local time at two hours ahead of UTC, with no summer time. Day words depend on it:
    // 01:00 on 3 March here is still 23:00 UTC on 2 March. As a member it is in place before a
    // test body makes its first Instant.
    test::FixedTz tz_{"Africa/Johannesburg"};

    // The id and the fleet number differ on purpose in the data: the expected texts hold the fleet
    // number, so an id that slipped into a phrase would fail the test.
    static Machine truck() {
        Machine m;
        m.id = QStringLiteral("m-ad03");
        m.fleetNo = QStringLiteral("NPIT-AD03");
        m.machineClass = MachineClass::adt;
        return m;
    }
    static Material coal() {
        Material m;
        m.id = QStringLiteral("mat-c1");
        m.name = QStringLiteral("Coal seam 2");
        m.kind = MaterialKind::coal;
        m.defaultFactor = 14.0;
        return m;
    }
    // A missing bound means open at that end. A default QString is null and leaves notes unset,
    // which is not the same as setting blank notes.
    static MachineFactor dated(std::optional<Instant> from, std::optional<Instant> to, QString notes = {}) {
        MachineFactor row;
        row.factor = 27.5;
        row.effectiveFrom = from;
        row.effectiveTo = to;
        if (!notes.isNull()) row.notes = notes;
        return row;
    }
    // The value and the row are given separately and nothing here ties them together, so callers
    // pass 27.5 to match dated(). The class and material origins carry no machine row.
    static FactorPick pick(double value, FactorOrigin origin, std::optional<MachineFactor> row = std::nullopt) {
        return FactorPick{value, origin, row};
    }
};

TEST_F(FactorWordsTest, EachOriginHasItsPhraseAndTag) {
    // The first three origins rest on the truck's own row and the last two do not, which is what
    // machineRow says.
    const struct {
        FactorOrigin origin;
        bool machineRow;
        const char* phrase;
        const char* tag;
    } cases[] = {
        {FactorOrigin::machineMaterial, true, "NPIT-AD03's own figure for Coal seam 2", "its own figure"},
        {FactorOrigin::machineKind, true, "NPIT-AD03's own figure for all coal", "own coal"},
        {FactorOrigin::machineDefault, true, "NPIT-AD03's own default figure", "its own default"},
        {FactorOrigin::siteClass, false, "ADT figure at NPIT", "ADT figure"},
        {FactorOrigin::materialDefault, false, "Coal seam 2's default figure", "material default"},
    };
    for (const auto& c : cases) {
        // The row has no dates, so it is a standing figure. A dated row would swap the tag for one
        // about its days.
        const auto row = c.machineRow ? std::optional(dated(std::nullopt, std::nullopt)) : std::nullopt;
        const FactorPick p = pick(27.5, c.origin, row);
        EXPECT_EQ(factor_words::originPhrase(p, coal(), "NPIT", truck()), QString::fromUtf8(c.phrase));
        EXPECT_EQ(factor_words::originShort(p, coal(), truck()), QString::fromUtf8(c.tag));
        const FactorWords w = factorWords(p, std::nullopt, coal(), "NPIT", truck());
        EXPECT_EQ(w.figure, QStringLiteral("27.5"));
        EXPECT_EQ(w.sentence, QString::fromUtf8("27.5 /load · ") + QString::fromUtf8(c.phrase)) << c.phrase;
        EXPECT_EQ(w.tag, QString::fromUtf8(c.tag));
    }
}

TEST_F(FactorWordsTest, WithoutAPickOrAMaterialThereIsNothingToBookAt) {
    // One value serves both cases because either gap is enough: no pick although there is a
    // material, or a pick without a material. The frozen 12.0 passed both times must not show in
    // either.
    const FactorWords expected{QStringLiteral("—"),
                               QStringLiteral("No material on NPIT-AD03's card yet, so there is no figure to book a "
                                              "load at."),
                               QStringLiteral("no material yet")};
    EXPECT_EQ(factorWords(std::nullopt, 12.0, coal(), "NPIT", truck()), expected);
    EXPECT_EQ(factorWords(pick(12, FactorOrigin::materialDefault), 12.0, std::nullopt, "NPIT", truck()), expected);
}

TEST_F(FactorWordsTest, AFrozenFigureOtherThanTheCurrentOneIsAsCaptured) {
    const FactorPick now = pick(27.5, FactorOrigin::machineMaterial, dated(std::nullopt, std::nullopt));
    // 25.0 is frozen and 27.5 is current. The figure and tag speak of the frozen one, and the
    // current one appears only at the end of the sentence, as what a new line would get.
    const FactorWords w = factorWords(now, 25.0, coal(), "NPIT", truck());
    EXPECT_EQ(w.figure, QStringLiteral("25.0"));
    EXPECT_EQ(w.tag, QStringLiteral("as captured"));
    EXPECT_EQ(w.sentence,
              QString::fromUtf8("25.0 /load · as captured. NPIT-AD03's loads keep the figure their line was created "
                                "with, so a change in Settings › Fleet never restates them. A line started now would "
                                "be booked at 27.5 /load · NPIT-AD03's own figure for Coal seam 2."));
    // Within 0.0005 either way it is the same figure; beyond, it is not.
    const struct {
        double frozen;
        bool asCaptured;
    } near[] = {{27.5004, false}, {27.4996, false}, {27.5006, true}, {27.4994, true}, {12.0, true}};
    // 27.5004 and 27.4996 are 0.0004 away and count as the same figure; 27.5006 and 27.4994 are
    // 0.0006 away and do not. The limit itself is not tried, as 0.0005 has no exact double.
    for (const auto& c : near) {
        EXPECT_EQ(factorWords(now, c.frozen, coal(), "NPIT", truck()).tag == QStringLiteral("as captured"),
                  c.asCaptured)
            << c.frozen;
    }
    // Figures are shown to one decimal, so a frozen figure inside the tolerance reads just like
    // the current one.
    EXPECT_EQ(factorWords(now, 27.5004, coal(), "NPIT", truck()).figure, QStringLiteral("27.5"));
}

TEST_F(FactorWordsTest, DatedFiguresSayWhichDaysTheyCover) {
    const Instant march3 = Instant::local(2026, 3, 3, 6, 0);
    const Instant march3late = Instant::local(2026, 3, 3, 23, 30);
    const Instant march9 = Instant::local(2026, 3, 9, 18, 0);
    // Days are local days. From 01:00 to 03:00 on 3 March is 23:00 UTC on the 2nd to 01:00 UTC on
    // the 3rd, yet it is one day here. From 23:30 to 00:30 is 21:30 to 22:30 UTC, a single UTC
    // day, yet it is two here. The tag tells only one-day rows from other dated rows, while the
    // days text names the bounds.
    const struct {
        std::optional<Instant> from, to;
        const char* days;
        bool oneDay;
        const char* tag;
    } cases[] = {
        {std::nullopt, std::nullopt, "standing", false, "its own figure"},
        {march3, march3late, "just for today", true, "just for today"},
        {march3, std::nullopt, "from 3 Mar", false, "a temporary figure"},
        {std::nullopt, march9, "until 9 Mar", false, "a temporary figure"},
        {march3, march9, "3 Mar to 9 Mar", false, "a temporary figure"},
        // Both ends on one local day even though they are on two UTC days.
        {Instant::local(2026, 3, 3, 1, 0), Instant::local(2026, 3, 3, 3, 0), "just for today", true,
         "just for today"},
        // An hour apart but across local midnight: two days.
        {Instant::local(2026, 3, 3, 23, 30), Instant::local(2026, 3, 4, 0, 30), "3 Mar to 4 Mar", false,
         "a temporary figure"},
    };
    for (const auto& c : cases) {
        const MachineFactor row = dated(c.from, c.to);
        EXPECT_EQ(factor_words::daysOf(row), QString::fromUtf8(c.days));
        EXPECT_EQ(factor_words::isOneDay(row), c.oneDay) << c.days;
        const FactorPick p = pick(27.5, FactorOrigin::machineMaterial, row);
        EXPECT_EQ(factor_words::originShort(p, coal(), truck()), QString::fromUtf8(c.tag)) << c.days;
        // The clause is the days text with a comma in front, ready to be added to the sentence. A
        // standing row gets none, so "standing" never ends a sentence here.
        const QString clause = factor_words::datedClause(p);
        EXPECT_EQ(clause, p.isTemporary() ? QStringLiteral(", ") + QString::fromUtf8(c.days) : QString());
        EXPECT_TRUE(factorWords(p, std::nullopt, coal(), "NPIT", truck()).sentence.endsWith(clause));
    }
    // A one-day figure: the booking phrase ends with ", just for today".
    const FactorPick today = pick(27.5, FactorOrigin::machineMaterial, dated(march3, march3late));
    EXPECT_EQ(factorWords(today, std::nullopt, coal(), "NPIT", truck()).sentence,
              QString::fromUtf8("27.5 /load · NPIT-AD03's own figure for Coal seam 2, just for today"));
    // From 3 March with no end, as the day of the month without a leading zero.
    EXPECT_EQ(factor_words::datedClause(pick(27.5, FactorOrigin::machineKind, dated(march3, std::nullopt))),
              QStringLiteral(", from 3 Mar"));
}

TEST_F(FactorWordsTest, RungsHaveTheirLabelsNotesAndTheFirstFigureIsUsed) {
    const Machine t = truck();
    const Material m = coal();
    // The spaces around the notes are there to be trimmed: the rung's note below is expected as
    // "survey Feb".
    TruckClassFactor classRow;
    classRow.factor = 18.0;
    classRow.notes = QStringLiteral("  survey Feb  ");
    // The order of the list is the order of precedence, from the truck's figure for this very
    // material down to the material's default. After the origin come the figure, the machine row
    // and the class row.
    const QList<FactorStep> steps{
        {FactorOrigin::machineMaterial, std::nullopt, std::nullopt, std::nullopt},
        {FactorOrigin::machineKind, std::nullopt, std::nullopt, std::nullopt},
        {FactorOrigin::machineDefault, std::nullopt, std::nullopt, std::nullopt},
        {FactorOrigin::siteClass, 18.0, std::nullopt, classRow},
        {FactorOrigin::materialDefault, 14.0, std::nullopt, std::nullopt},
    };
    const char* labels[] = {"NPIT-AD03 · Coal seam 2", "NPIT-AD03 · all coal", "NPIT-AD03 · its own default",
                            "ADT · coal at NPIT", "Coal seam 2 · the material's default"};
    for (int i = 0; i < steps.size(); ++i)
        EXPECT_EQ(factor_words::stepLabel(steps[i], m, "NPIT", t), QString::fromUtf8(labels[i]));
    // The first step with a figure wins, so 18.0 at index 3 beats 14.0 at index 4. An empty list,
    // or steps that all lack a figure, give no index at all, and callers have to handle that.
    EXPECT_EQ(factor_words::usedStep(steps), 3);
    EXPECT_EQ(factor_words::usedStep({}), std::nullopt);
    EXPECT_EQ(factor_words::usedStep({steps[0], steps[1]}), std::nullopt);
    // The class figure's phrase when no machine figure applies.
    EXPECT_EQ(factorWords(pick(18.0, FactorOrigin::siteClass), std::nullopt, m, "NPIT", t).sentence,
              QString::fromUtf8("18.0 /load · ADT figure at NPIT"));

    // Notes: the machine row's days and notes, else the class row's notes.
    FactorStep machineStep{FactorOrigin::machineMaterial, 27.5,
                           dated(Instant::local(2026, 3, 3), std::nullopt, QStringLiteral(" after the rebuild ")),
                           std::nullopt};
    // The days come first, then the trimmed notes, with a dot between them.
    EXPECT_EQ(factor_words::stepNote(machineStep), QString::fromUtf8("from 3 Mar · after the rebuild"));
    // Notes of nothing but spaces count as no notes, so the separator goes as well.
    machineStep.machineFactor->notes = QStringLiteral("   ");
    EXPECT_EQ(factor_words::stepNote(machineStep), QStringLiteral("from 3 Mar"));
    machineStep.machineFactor = dated(std::nullopt, std::nullopt);
    EXPECT_EQ(factor_words::stepNote(machineStep), QStringLiteral("standing"));
    EXPECT_EQ(factor_words::stepNote(steps[3]), QStringLiteral("survey Feb"));
    // The steps hold a copy of classRow, so this change does not reach steps[3], and a new step is
    // built to carry the blank notes. A class row has no days to show, so blank notes leave no
    // note at all.
    classRow.notes = QStringLiteral(" ");
    EXPECT_EQ(factor_words::stepNote({FactorOrigin::siteClass, 18.0, std::nullopt, classRow}), std::nullopt);
    // With neither a machine row nor a class row there is no note, which is different from an
    // empty one.
    EXPECT_EQ(factor_words::stepNote(steps[4]), std::nullopt);
}

TEST_F(FactorWordsTest, KindWordsAndClassLabelsReadAsTheChainNamesThem) {
    EXPECT_EQ(factor_words::kindWord(MaterialKind::waste), QStringLiteral("waste"));
    EXPECT_EQ(factor_words::kindWord(MaterialKind::rehandle), QStringLiteral("rehandle"));
    // Names of two words lose their underscore and keep a capital on the first word only, while
    // RDT and LDV stay in capitals.
    const std::pair<MachineClass, const char*> labels[] = {
        {MachineClass::water_truck, "Water truck"}, {MachineClass::personnel_carrier, "Personnel carrier"},
        {MachineClass::rdt, "RDT"},                 {MachineClass::ldv, "LDV"},
        {MachineClass::fire_tender, "Fire tender"}, {MachineClass::excavator, "Excavator"}};
    for (const auto& [cls, label] : labels) EXPECT_EQ(factor_words::classLabel(cls), QString::fromUtf8(label));
}

}  // namespace
}  // namespace qrd
