// The tracker's drafting commands and queries: typed cells and notes, fills,
// clears, spreads, targets, the derived streams, the units, the rights, and
// the copy of last month.
#include <gtest/gtest.h>

#include <functional>

#include "tests/app/modules/tracker/controllers/tracker_month_fixture.h"

namespace qrd::test {
namespace {

using Cells = TrackerGrid;

// March with 2 Burden filed on the 2nd (900, noted "face 3") and the signed
// 3rd (1000), the derived streams filed as the rules give them (12 % and
// 3 %), and Seam 2 coal filed on the 1st to the 3rd and the 6th.
class TrackerDrafting : public TrackerMonth {
protected:
    // The derived figures filed here are exactly what the rules give: 900 at 12 % is 108 and at 3
    // % is 27, 1000 gives 120 and 30. Change one of them alone and its cell would count as typed
    // over, which the first test rules out.
    void SetUp() override {
        TrackerMonth::SetUp();
        factorsOfMarch();
        // Filed as a single row because it carries a note, which the day and figure pairs of
        // fileMarch have no place for.
        held(QList<ProductionPlan>{planOn("b2", kBaseStream, dayOf2026(3, 2), 900, PlanScope::both, QStringLiteral("face 3"))});
        fileMarch(kBaseStream, {{3, 1000}});
        fileMarch(kRehandleStream, {{2, 108}, {3, 120}});
        fileMarch(kBlastStream, {{2, 27}, {3, 30}});
        fileMarch(kCoalStream, {{1, 500}, {2, 500}, {3, 500}, {6, 400}});
        signMarch({3});
    }
    // The drafts dropped and these laid in, as a case starts.
    void from(const Cells& drafts, const QSet<CellKey>& typedOver = {}) {
        // The drafts are assigned directly, past setCell, so neither the rules nor the checks for
        // signed days and rights touch them. The typed-over cells are added to what the controller
        // holds after the discard and do not replace it.
        c_->discard();
        c_->drafts = drafts;
        c_->overridden = c_->overridden() + typedOver;
    }
};

// ---- typed cells ----------------------------------------------------------------------------------

TEST_F(TrackerDrafting, ATypedCellLeavesADraftOnlyWhereItChangesTheFiledPlan) {
    TrackerController& c = open();
    ASSERT_TRUE(c.overridden->isEmpty()) << "the filed derived figures follow the rule";
    // A draft is a difference from the filed plan. Typing 900 over the filed 900 leaves none,
    // while -5 is taken as 0 and drafted, because 0 differs from 900. Typing 2 Burden also
    // recomputes that day's derived cells: 1000 on the empty 5th gives 120 rehandle and 30 blast
    // gain.
    const struct {
        const char* name;
        Cells before;
        // Cells the rule must leave alone: with rehandle on the 5th marked here, its 150 survives
        // a 2 Burden figure that would otherwise make it 120.
        QSet<CellKey> typedOver;
        CellKey key;
        // A changed note makes a draft of its own, together with the unchanged figure. On a cell
        // with neither a filed row nor a figure, the note is dropped.
        QString note;
        double value;
        // What setCell returns. It is false for the signed 3rd and for day 32, and then a notice
        // must be standing and nothing may be drafted.
        bool taken;
        Cells drafts;
        QHash<CellKey, QString> notes;
    } cases[] = {
        {"the filed figure again", {}, {}, {2, kBaseStream}, "face 3", 900, true, {}, {}},
        {"the filed figure with a new note", {}, {}, {2, kBaseStream}, "face 4", 900, true,
         {{{2, kBaseStream}, 900.0}}, {{{2, kBaseStream}, "face 4"}}},
        {"a note on an empty cell without a filed row", {}, {}, {9, kCoalStream}, "later", 0, true, {}, {}},
        {"a note with a figure on an empty cell", {}, {}, {9, kCoalStream}, "later", 50, true,
         {{{9, kCoalStream}, 50.0}}, {{{9, kCoalStream}, "later"}}},
        {"1,000 of 2 Burden drives rehandle at 12 % and blast gain at 3 %", {}, {}, {5, kBaseStream}, "", 1000, true,
         {{{5, kBaseStream}, 1000.0}, {{5, kRehandleStream}, 120.0}, {{5, kBlastStream}, 30.0}}, {}},
        {"a typed-over rehandle cell keeps its figure", {{{5, kRehandleStream}, 150.0}}, {{5, kRehandleStream}},
         {5, kBaseStream}, "", 1000, true,
         {{{5, kBaseStream}, 1000.0}, {{5, kRehandleStream}, 150.0}, {{5, kBlastStream}, 30.0}}, {}},
        {"a signed day is refused", {}, {}, {3, kBaseStream}, "", 500, false, {}, {}},
        {"a day outside the month is refused", {}, {}, {32, kCoalStream}, "", 500, false, {}, {}},
        {"a negative figure is 0, and so are the derived ones", {}, {}, {2, kBaseStream}, "face 3", -5, true,
         {{{2, kBaseStream}, 0.0}, {{2, kRehandleStream}, 0.0}, {{2, kBlastStream}, 0.0}}, {}},
        {"a typed rehandle figure stops following the rule", {}, {}, {5, kRehandleStream}, "", 200, true,
         {{{5, kRehandleStream}, 200.0}}, {}},
    };
    for (const auto& k : cases) {
        from(k.before, k.typedOver);
        // Planted before each call, so that a taken cell has something to clear.
        c.notice = QStringLiteral("an earlier notice");
        EXPECT_EQ(c.setCell(k.key, k.note, k.value), k.taken) << k.name;
        EXPECT_TRUE(sameGrid(c.drafts(), k.drafts)) << k.name;
        EXPECT_EQ(c.noteDrafts(), k.notes) << k.name;
        EXPECT_EQ(c.notice().has_value(), !k.taken) << k.name << ": a taken cell clears the notice";
        // Checked for taken cells only: typing into a stream brings it into view, even when the
        // figure typed leaves no draft.
        EXPECT_TRUE(!k.taken || c.shownIds->contains(k.key.materialId)) << k.name;
    }
    EXPECT_TRUE(c.overridden->contains({5, kRehandleStream})) << "the last case typed over rehandle";
}

TEST_F(TrackerDrafting, ATypedOverDerivedCellFollowsTheRuleAgainOnceReset) {
    TrackerController& c = open();
    ASSERT_TRUE(c.setCell({5, kBaseStream}, "", 1000));
    ASSERT_TRUE(c.setCell({5, kRehandleStream}, "", 150));
    // The 2nd has a filed rehandle figure of 108 and the 5th has none, so the two resets below end
    // differently.
    ASSERT_TRUE(c.setCell({2, kRehandleStream}, "", 150));
    EXPECT_TRUE(c.overridden->contains({5, kRehandleStream}));
    // The rule gives 12 % of the drafted 1000, which is 120. Nothing is filed on the 5th, so that
    // figure has to stay as a draft.
    c.resetToRule({5, kRehandleStream});
    EXPECT_FALSE(c.overridden->contains({5, kRehandleStream}));
    EXPECT_EQ(c.drafts().value({5, kRehandleStream}), 120) << "the rule's figure is back";
    // Here the rule gives 12 % of 900, the 108 already filed, so the draft goes away altogether.
    c.resetToRule({2, kRehandleStream});
    EXPECT_FALSE(c.drafts().contains({2, kRehandleStream})) << "the filed figure follows the rule: no draft";
    // A signed day is left alone; the reset needs no rights of its own.
    c.overridden = c.overridden() + QSet<CellKey>{{3, kRehandleStream}};
    c.resetToRule({3, kRehandleStream});
    EXPECT_TRUE(c.overridden->contains({3, kRehandleStream}));
    Cells typed = c.drafts();
    // No 2 Burden is planned on the 6th, so the rule has no figure to put in place of the 99 and
    // the reset just removes it.
    typed.insert({6, kRehandleStream}, 99.0);
    c.drafts = typed;
    c.overridden = c.overridden() + QSet<CellKey>{{6, kRehandleStream}};
    // Leaves the user with reading only; a reset still has to work.
    grant({{kSouthSite, {"site.read"}}});
    c.resetToRule({6, kRehandleStream});
    EXPECT_FALSE(c.drafts().contains({6, kRehandleStream}));
}

TEST_F(TrackerDrafting, ACommandReplacesEachMapOnceAndNamesTheCellsItChanged) {
    TrackerController& c = open();
    int draftChanges = 0, overrideChanges = 0;
    QList<TrackerEdit> edits;
    QObject watcher;
    c.drafts.watch(&watcher, [&](const Cells&) { ++draftChanges; });
    c.overridden.watch(&watcher, [&](const QSet<CellKey>&) { ++overrideChanges; });
    // Each edit names the cells it changed and says whether targets changed, and there must be
    // exactly one per command that changes something.
    c.edited.watch(&watcher, [&](const TrackerEdit& e) { edits << e; });

    c.fill(kBaseStream, 5, 7, 1000);
    EXPECT_EQ(draftChanges, 1) << "five days of 2 Burden and their derived cells in one change";
    ASSERT_EQ(edits.size(), 1);
    QSet<CellKey> cells;
    // Three days in three streams: the edit must name nine cells, the derived ones included,
    // although only 2 Burden was filled.
    for (int d = 5; d <= 7; ++d) cells += QSet<CellKey>{{d, kBaseStream}, {d, kRehandleStream}, {d, kBlastStream}};
    EXPECT_EQ(edits[0].cells, cells);
    EXPECT_FALSE(edits[0].targets);

    // Filling a derived stream itself changes two maps, the drafts and the typed-over marks, each
    // once. The edit names only the rehandle cells, as the rules run from 2 Burden to the derived
    // streams and not back.
    c.fill(kRehandleStream, 10, 11, 80);
    EXPECT_EQ(draftChanges, 2);
    EXPECT_EQ(overrideChanges, 1);
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[1].cells, (QSet<CellKey>{{10, kRehandleStream}, {11, kRehandleStream}}));

    c.setTarget(kCoalStream, 9000);
    ASSERT_EQ(edits.size(), 3);
    EXPECT_TRUE(edits[2].cells.isEmpty());
    EXPECT_TRUE(edits[2].targets);
    EXPECT_EQ(draftChanges, 2) << "a target leaves the cells alone";

    c.fill(kCoalStream, 2, 2, 500);  // the filed figure: nothing changes
    EXPECT_EQ(edits.size(), 3);
    EXPECT_EQ(draftChanges, 2);
}

// ---- fill, clear, spread --------------------------------------------------------------------------

TEST_F(TrackerDrafting, AFillStaysWithinTheMonthAndOffTheSignedDays) {
    TrackerController& c = open();
    // The day range is cut to the month: 29 to 40 fills the 29th to the 31st, and -3 to 1 only the
    // 1st. Signed days inside the range are passed over and counted in the notice.
    const struct {
        const char* name;
        Cells before;
        // Kept as a function so that it runs only after the case's drafts are laid in.
        std::function<void()> act;
        // With the last argument true, a fill of the 4th to the 7th writes only the 4th and the
        // 7th: the 5th has a draft of 300 and the 6th a filed 400, and both keep their figures.
        Cells drafts;
        std::optional<QString> notice;
    } cases[] = {
        {"past the month end", {}, [&] { c.fill(kCoalStream, 29, 40, 700); },
         {{{29, kCoalStream}, 700.0}, {{30, kCoalStream}, 700.0}, {{31, kCoalStream}, 700.0}}, std::nullopt},
        {"from before the 1st", {}, [&] { c.fill(kCoalStream, -3, 1, 700); }, {{{1, kCoalStream}, 700.0}}, std::nullopt},
        {"over a signed day", {}, [&] { c.fill(kCoalStream, 2, 4, 700); },
         {{{2, kCoalStream}, 700.0}, {{4, kCoalStream}, 700.0}}, "1 signed day left as filed."},
        {"only into days without a draft or a filed figure", {{{5, kCoalStream}, 300.0}},
         [&] { c.fill(kCoalStream, 4, 7, 700, true); },
         {{{4, kCoalStream}, 700.0}, {{5, kCoalStream}, 300.0}, {{7, kCoalStream}, 700.0}}, std::nullopt},
        {"2 Burden with its derived streams", {}, [&] { c.fill(kBaseStream, 5, 6, 1000); },
         {{{5, kBaseStream}, 1000.0}, {{5, kRehandleStream}, 120.0}, {{5, kBlastStream}, 30.0},
          {{6, kBaseStream}, 1000.0}, {{6, kRehandleStream}, 120.0}, {{6, kBlastStream}, 30.0}}, std::nullopt},
        {"a negative figure", {}, [&] { c.fill(kCoalStream, 1, 2, -1); },
         {{{1, kCoalStream}, 0.0}, {{2, kCoalStream}, 0.0}}, std::nullopt},
    };
    for (const auto& k : cases) {
        from(k.before);
        k.act();
        EXPECT_TRUE(sameGrid(c.drafts(), k.drafts)) << k.name;
        EXPECT_EQ(c.notice(), k.notice) << k.name;
    }
    from({});
    // A single fill over the signed 3rd: its cell gets neither a draft nor a typed-over mark.
    c.fill(kRehandleStream, 2, 4, 80);
    EXPECT_EQ(c.overridden(), (QSet<CellKey>{{2, kRehandleStream}, {4, kRehandleStream}}))
        << "a filled derived stream is typed over, but for the signed day";
    EXPECT_TRUE(c.shownIds->contains(kRehandleStream));
}

TEST_F(TrackerDrafting, AClearDraftsZeroOverFiledDaysAndSaysHowManyDaysItCleared) {
    // A filed row whose stream is not among the site's materials. It must still be clearable, and
    // the notice then speaks of "the stream" for want of a name.
    held(QList<ProductionPlan>{planOn("g7", QStringLiteral("m-gone"), dayOf2026(3, 7), 250)});
    TrackerController& c = open();
    // Clearing drafts a 0 over a filed figure, since saving has to replace that figure. A draft
    // with nothing filed beneath it is simply dropped, without a notice.
    const struct {
        const char* name;
        Cells before;
        QString stream;
        // Both ends are included, and the end may lie past the month, as in 8 to 40.
        int from, to;
        Cells drafts;
        // Counts days that had a filed figure to clear, not cells: 2 Burden with its two derived
        // streams on the 2nd is one day. Of the 1st to the 5th of coal, two are cleared, the
        // signed one is counted apart and the two empty ones are not mentioned. The spaces around
        // 2 Burden belong to the text the notice must match.
        std::optional<QString> notice;
    } cases[] = {
        {"three filed days, one signed, and two empty", {}, kCoalStream, 1, 5,
         {{{1, kCoalStream}, 0.0}, {{2, kCoalStream}, 0.0}},
         "Cleared 2 days of Seam 2 coal; save to file it. 1 signed day left as filed."},
        {"one filed day", {}, kCoalStream, 6, 9, {{{6, kCoalStream}, 0.0}}, "Cleared 1 day of Seam 2 coal; save to file it."},
        {"drafted empty days", {{{8, kCoalStream}, 300.0}, {{9, kCoalStream}, 300.0}}, kCoalStream, 8, 40, {}, std::nullopt},
        {"only a signed day", {}, kCoalStream, 3, 3, {}, "1 signed day left as filed."},
        {"a stream the site no longer has", {}, "m-gone", 7, 7, {{{7, "m-gone"}, 0.0}},
         "Cleared 1 day of the stream; save to file it."},
        {"2 Burden and its derived streams", {}, kBaseStream, 2, 2,
         {{{2, kBaseStream}, 0.0}, {{2, kRehandleStream}, 0.0}, {{2, kBlastStream}, 0.0}},
         "Cleared 1 day of  2 Burden ; save to file it."},
    };
    for (const auto& k : cases) {
        from(k.before);
        c.clearFrom(k.stream, k.from, k.to);
        EXPECT_TRUE(sameGrid(c.drafts(), k.drafts)) << k.name;
        EXPECT_EQ(c.notice(), k.notice) << k.name;
    }
}

TEST_F(TrackerDrafting, ASpreadReplacesTheStreamsMonthOutsideTheSignedDaysAndSetsItsTarget) {
    TrackerController& c = open();
    // March 2026 begins on a Sunday. Weekends off and the 10th skipped leave
    // 20 working days besides the signed 3rd (500 kept): 9,500 over them.
    c.spread(kCoalStream, {10}, {6, 7}, 10000);
    Cells expected;
    int worked = 0;
    for (int d = 1; d <= 31; ++d) {
        const int weekday = QDate(2026, 3, d).dayOfWeek();
        // The signed day gets no draft and is not a working day; its 500 has already been taken
        // off the 10,000.
        if (d == 3) continue;
        const bool works = d != 10 && weekday < 6;
        if (works) {
            ++worked;
            // 9,500 over 20 days would be 475 each; the spread rounds this down to 470 and leaves
            // the difference for the last day.
            expected.insert({d, kCoalStream}, 470.0);
        } else if (d == 1) {
            // Of the filed days 1, 2, 3 and 6 only the 1st falls on a day off. The other days off
            // have nothing filed, so they need no draft of 0.
            expected.insert({d, kCoalStream}, 0.0);  // a filed Sunday is filed as 0
        }
    }
    ASSERT_EQ(worked, 20);
    // Replaces the 470 the loop put on the 31st: 19 days take 8,930, which leaves 570, so the
    // month meets its total exactly.
    expected.insert({31, kCoalStream}, 9500.0 - 19 * 470.0);  // the last working day takes the remainder
    EXPECT_TRUE(sameGrid(c.drafts(), expected));
    // The target is the whole 10,000 and not the 9,500 that was spread.
    EXPECT_EQ(c.targetDrafts(), (QMap<QString, std::optional<double>>{{kCoalStream, 10000.0}}));
    EXPECT_EQ(c.notice(), std::optional<QString>("1 signed day left as filed."));

    // No working day at all changes nothing.
    const Cells before = c.drafts();
    // The spread above left a notice; it is removed so that the check below sees only what the
    // next spread says.
    c.notice = std::nullopt;
    c.spread(kBaseStream, {}, {1, 2, 3, 4, 5, 6, 7}, 5000);
    EXPECT_EQ(c.drafts(), before);
    EXPECT_FALSE(c.targetDrafts().contains(kBaseStream));
    EXPECT_FALSE(c.notice().has_value());

    // A spread of 2 Burden carries the derived streams with it.
    c.spread(kBaseStream, {}, {}, 31000);
    EXPECT_EQ(c.drafts().value({5, kRehandleStream}), 120);
    EXPECT_EQ(c.drafts().value({5, kBlastStream}), 30);
    EXPECT_FALSE(c.drafts().contains({3, kRehandleStream}));
}

// Built on the bare fixture, so the density of 1.5 and the single filed day are all that enters
// the sums.
TEST_F(TrackerMonth, ACoalSpreadInTonnesMeetsTheBcmTotalExactly) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    factorsOfMarch(0.12, 0.03, 1.5);
    fileMarch(kCoalStream, {{3, 100}});
    signMarch({3});
    TrackerController& c = open();
    ASSERT_TRUE(c.inTonnes(kCoalStream));
    c.spread(kCoalStream, {}, {}, 10000);  // tonnes
    // 10,000 t less the signed 3rd's 150 t over 30 days: 320 t a day
    // (213.33 BCM), the 31st the rest of the exact BCM.
    EXPECT_NEAR(c.drafts().value({1, kCoalStream}), 213.33, 1e-9);
    // 10,000 t is 6,666.67 BCM. Taking off the signed 100 and 29 days of 213.33 leaves 380.10.
    // Worked out in tonnes and converted day by day, the month could miss the total by the
    // rounding of each day.
    EXPECT_NEAR(c.drafts().value({31, kCoalStream}), 380.10, 1e-9);
    EXPECT_FALSE(c.drafts().contains({3, kCoalStream}));
    EXPECT_NEAR(tracker_math::streamTotal(c.effective(), kCoalStream, 31), 6666.67, 1e-9);
    ASSERT_TRUE(c.targetDrafts().value(kCoalStream).has_value());
    EXPECT_NEAR(*c.targetDrafts().value(kCoalStream), 6666.67, 1e-9);
    // 6,666.67 times 1.5 is 10,000.005, so shownOf has to round for the typed 10,000 to come back.
    EXPECT_NEAR(c.shownOf(kCoalStream, c.targetOf(kCoalStream)), 10000.0, 1e-9);
}

// ---- targets --------------------------------------------------------------------------------------

TEST_F(TrackerDrafting, ATargetDraftIsKeptOnlyWhereItDiffersFromTheFiledOne) {
    held(QList<ProductionPlanTarget>{targetOf("t1", kBaseStream, dayOf2026(3, 1), 31000)});
    TrackerController& c = open();
    using Targets = QMap<QString, std::optional<double>>;
    // A target draft has three states: no entry means the filed target stands, an entry without a
    // value removes it, and a value replaces it. Zero is a value, so -5 becomes a target of 0 and
    // not the absence of one.
    const struct {
        const char* name;
        QString stream;
        // The figure as the user types it. A difference of 0.004 from the filed 31,000 is below
        // the tolerance and makes no draft.
        std::optional<double> shown;
        Targets drafts;
        // Read with the draft over the filed target, so removing a filed target gives false
        // although its row still exists.
        bool hasTarget;
    } cases[] = {
        {"within 0.005 of the filed target", kBaseStream, 31000.004, {}, true},
        {"another figure", kBaseStream, 32000.0, {{kBaseStream, 32000.0}}, true},
        {"none over a filed target", kBaseStream, std::nullopt, {{kBaseStream, std::nullopt}}, false},
        {"a negative figure", kCoalStream, -5.0, {{kCoalStream, 0.0}}, true},
        {"none where none is filed", kCoalStream, std::nullopt, {}, false},
    };
    for (const auto& k : cases) {
        c.discard();
        c.setTarget(k.stream, k.shown);
        EXPECT_EQ(c.targetDrafts(), k.drafts) << k.name;
        EXPECT_EQ(c.hasTarget(k.stream), k.hasTarget) << k.name;
    }
    c.discard();
    // The filed 31,000 has to be removed first, as targetOf turns to the plan's total only where
    // no target stands.
    c.setTarget(kBaseStream, std::nullopt);
    c.setCell({5, kBaseStream}, "", 1200);
    EXPECT_EQ(c.targetOf(kBaseStream), 900 + 1000 + 1200) << "without a target, the month total of the plan";
    c.setTarget(kBaseStream, 40000);
    EXPECT_EQ(c.targetOf(kBaseStream), 40000);
}

TEST_F(TrackerMonth, ACoalTargetIsTypedInTonnesAndHeldInBcm) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    factorsOfMarch(0.12, 0.03, 1.5);
    TrackerController& c = open();
    // 1,500 t at a density of 1.5 is 1,000 BCM, the unit in which drafts are held whatever the
    // site shows.
    c.setTarget(kCoalStream, 1500);
    EXPECT_EQ(c.targetDrafts().value(kCoalStream), std::optional<double>(1000.0));
    c.setTarget(kBaseStream, 1500);
    EXPECT_EQ(c.targetDrafts().value(kBaseStream), std::optional<double>(1500.0)) << "waste is never converted";
}

// ---- queries, units and roles -----------------------------------------------------------------------

TEST_F(TrackerDrafting, TheQueriesReadTheFiledPlanWithTheDraftsOverIt) {
    TrackerController& c = open();
    // The 0 over the filed 500 on the 2nd checks that a draft wins even when it is 0, and is not
    // mistaken for an absent one.
    c.drafts = Cells{{{2, kCoalStream}, 0.0}, {{9, kCoalStream}, 40.0}};
    c.shownIds = QSet<QString>{kCoalStream, kBaseStream};
    EXPECT_EQ(c.effective().value({2, kCoalStream}), 0);
    EXPECT_EQ(c.effective().value({1, kCoalStream}), 500);
    EXPECT_EQ(c.valueAt({9, kCoalStream}), std::optional<double>(40));
    EXPECT_EQ(c.valueAt({1, kCoalStream}), std::optional<double>(500));
    // A day that is neither filed nor drafted has no value at all, which is different from a
    // planned 0.
    EXPECT_EQ(c.valueAt({20, kCoalStream}), std::nullopt);
    EXPECT_TRUE(c.hasFiledRow({2, kBaseStream}));
    EXPECT_FALSE(c.hasFiledRow({5, kBaseStream}));
    // Days with any effective figure above 0: the 1st to the 3rd (coal, 2 Burden), the 6th and the 9th.
    EXPECT_EQ(c.daysPlanned(), 5);
    QStringList shown, hidden;
    for (const Material& m : c.shown()) shown << m.id;
    for (const Material& m : c.hidden()) hidden << m.id;
    // shownIds is a set without an order, so the order of both lists has to come from the site's
    // streams.
    EXPECT_EQ(shown, (QStringList{kCoalStream, kBaseStream}));
    EXPECT_EQ(hidden, (QStringList{kBlastStream, kRehandleStream}));
    c.addStream(kBlastStream);
    EXPECT_TRUE(c.shownIds->contains(kBlastStream));
    EXPECT_EQ(c.derivedIds(), (QSet<QString>{kRehandleStream, kBlastStream}));
    EXPECT_TRUE(c.rulesOn());
    EXPECT_EQ(c.perExcDay(), c.factors()->perExcavatorDay());
    EXPECT_TRUE(c.perExcDay().has_value());
}

TEST_F(TrackerMonth, CoalIsShownInTonnesOnlyWhereTheSitePlansCoalInTonnes) {
    // Tonnes need three things together: a coal stream, a site that plans coal in tonnes and a
    // density above 0. The first row has all of them and each later one lacks something. At
    // density 0 the way back to BCM would divide by zero, so BCM is kept.
    const struct {
        const char* name;
        PlanCoalUnit unit;
        double density;
        QString stream;
        const char* shownUnit;
        double shown;  // of 100 BCM
        double stored;  // of 100 shown
    } cases[] = {
        {"coal in tonnes", PlanCoalUnit::tonnes, 1.5, kCoalStream, "t", 150.0, 66.67},
        {"coal in BCM", PlanCoalUnit::bcm, 1.5, kCoalStream, "BCM", 100.0, 100.0},
        {"coal at density 0", PlanCoalUnit::tonnes, 0.0, kCoalStream, "BCM", 100.0, 100.0},
        {"waste", PlanCoalUnit::tonnes, 1.5, kBaseStream, "BCM", 100.0, 100.0},
        {"a stream the site does not have counts as waste", PlanCoalUnit::tonnes, 1.5, "m-gone", "BCM", 100.0, 100.0},
    };
    for (const auto& k : cases) {
        southPit([&](Site& s) { s.planCoalUnit = k.unit; });
        factorsOfMarch(0.12, 0.03, k.density);
        // A new controller for each case, made after the site and the factors have been set for
        // it.
        auto c = make();
        EXPECT_EQ(c->unitOf(k.stream), k.shownUnit) << k.name;
        EXPECT_EQ(c->inTonnes(k.stream), QString(k.shownUnit) == "t") << k.name;
        EXPECT_DOUBLE_EQ(c->shownOf(k.stream, 100), k.shown) << k.name;
        EXPECT_DOUBLE_EQ(c->storedOf(k.stream, 100), k.stored) << k.name;
        // coalShown is given no stream, so the waste rows too expect 150 for 100 BCM at a density
        // of 1.5.
        EXPECT_DOUBLE_EQ(c->coalShown(100), k.unit == PlanCoalUnit::tonnes && k.density > 0 ? 150.0 : 100.0) << k.name;
    }
    EXPECT_EQ(make()->kindOfId("m-gone"), MaterialKind::waste);
}

TEST_F(TrackerMonth, WithoutFactorsTheRulesAreOffAndTheDensityIs1Point5) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    TrackerController& c = open();
    EXPECT_FALSE(c.rulesOn());
    // No factors are filed in this test, so the density is a fallback: 100 BCM of coal still shows
    // as 150 t.
    EXPECT_EQ(c.density(), 1.5);
    EXPECT_EQ(c.shownOf(kCoalStream, 100), 150);
    EXPECT_FALSE(c.perExcDay().has_value());
    ASSERT_TRUE(c.setCell({5, kBaseStream}, "", 1000));
    EXPECT_EQ(c.drafts(), (Cells{{{5, kBaseStream}, 1000.0}})) << "no derived figure follows";
}

// ---- rights ----------------------------------------------------------------------------------------

TEST_F(TrackerDrafting, WithoutPlanRightsNoCommandChangesAnythingOrSaysAnything) {
    // This row and the two lines after it give the commands something to do: February coal to
    // copy, a site that respreads, and an actual of 100 against the 900 planned on the 2nd.
    // Without them a command could pass merely by having nothing to change.
    held(QList<ProductionPlan>{planOn("f2", kCoalStream, dayOf2026(2, 2), 300)});
    southPit([](Site& s) { s.planRecovery = PlanRecovery::respread; });
    store_->monthAnswer = {actualRow(kBaseStream, "2026-03-02", 100)};
    TrackerController& c = open();
    // Laid in before the rights are taken away. It must survive each command, including the clear
    // and the fill that cover the 9th.
    c.drafts = Cells{{{9, kCoalStream}, 40.0}};
    // plan.manage is granted for the other site only: a right held there must not open this one.
    grant({{kSouthSite, {"site.read", "logsheet.approve"}}, {kNorthSite, {"site.read", "plan.manage"}}});
    ASSERT_FALSE(c.canEdit());
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"setCell", [&] { EXPECT_FALSE(c.setCell({5, kBaseStream}, "x", 10)); }},
        {"fill", [&] { c.fill(kCoalStream, 1, 31, 10); }},
        {"clearFrom", [&] { c.clearFrom(kCoalStream, 1, 31); }},
        {"spread", [&] { c.spread(kCoalStream, {}, {}, 9000); }},
        {"setTarget", [&] { c.setTarget(kCoalStream, 9000); }},
        {"copyLastMonth", [&] { c.copyLastMonth(CopyMode::carryLastValue); }},
        {"respreadStream", [&] { c.respreadStream(kBaseStream); }},
        {"respreadAll", [&] { c.respreadAll(); }},
    };
    ASSERT_FALSE(c.behindStreams().isEmpty()) << "2 Burden is behind: a respread would change something";
    for (const auto& k : cases) {
        k.act();
        EXPECT_EQ(c.drafts(), (Cells{{{9, kCoalStream}, 40.0}})) << k.name;
        EXPECT_TRUE(c.noteDrafts().isEmpty()) << k.name;
        EXPECT_TRUE(c.targetDrafts().isEmpty()) << k.name;
        EXPECT_TRUE(c.overridden->isEmpty()) << k.name;
        // Lacking the right is silent, unlike the signed day, where setCell leaves a notice.
        EXPECT_FALSE(c.notice().has_value()) << k.name;
        EXPECT_FALSE(c.error().has_value()) << k.name;
    }
}

// ---- copy of last month -----------------------------------------------------------------------------

TEST_F(TrackerMonth, LastMonthEmptyIsNamedAndNothingChanges) {
    TrackerController& c = open();
    c.drafts = Cells{{{9, kCoalStream}, 40.0}};
    EXPECT_FALSE(c.hasLastMonth());
    c.copyLastMonth(CopyMode::sameDayOfMonth);
    EXPECT_EQ(c.notice(), std::optional<QString>("Nothing was planned in Feb 2026 to copy."));
    EXPECT_EQ(c.drafts(), (Cells{{{9, kCoalStream}, 40.0}}));
    held(QList<ProductionPlan>{planOn("f9", kCoalStream, dayOf2026(2, 9), 0)});
    // The row was filed after the controller was opened, so it has to be read again before
    // hasLastMonth is asked.
    c.readLocal();
    EXPECT_FALSE(c.hasLastMonth()) << "a figure of 0 is nothing to copy";
}

TEST_F(TrackerMonth, ACopyFillsEachDayFromLastMonthInEitherMode) {
    factorsOfMarch();
    // February: coal on the 27th (5,000) and the 28th (700), nothing of 2 Burden.
    held(QList<ProductionPlan>{planOn("f27", kCoalStream, dayOf2026(2, 27), 5000),
                               planOn("f28", kCoalStream, dayOf2026(2, 28), 700)});
    fileMarch(kCoalStream, {{2, 400}, {4, 300}});
    signMarch({3, 5});
    TrackerController& c = open();
    // Coal is left out of view, so that the copy has to bring it back.
    c.shownIds = QSet<QString>{kBaseStream};
    ASSERT_TRUE(c.hasLastMonth());

    c.copyLastMonth(CopyMode::sameDayOfMonth);
    // February 2026 has 28 days, so the 29th to the 31st of March have no day of their own to copy
    // from and take the 28th's 700.
    Cells sameDay{{{27, kCoalStream}, 5000.0}, {{28, kCoalStream}, 700.0}, {{29, kCoalStream}, 700.0},
                  {{30, kCoalStream}, 700.0}, {{31, kCoalStream}, 700.0}};
    EXPECT_TRUE(sameGrid(c.drafts(), sameDay)) << "the 29th to the 31st repeat February's 28th; days February left empty keep theirs";
    EXPECT_EQ(c.notice(), std::nullopt) << "February had nothing on the signed days";
    EXPECT_TRUE(c.shownIds->contains(kCoalStream)) << "a stream kept out of view is shown again";

    c.discard();
    c.copyLastMonth(CopyMode::carryLastValue);
    Cells carried;
    for (int d = 1; d <= 31; ++d) {
        // The value carried is the 700 of the 28th, the last one planned, and not the larger 5,000
        // of the day before. It replaces the filed 2nd and 4th as well, which gives 29 cells.
        if (d != 3 && d != 5) carried.insert({d, kCoalStream}, 700.0);
    }
    EXPECT_TRUE(sameGrid(c.drafts(), carried)) << "February's last figure on every unsigned day";
    EXPECT_EQ(c.notice(), std::optional<QString>("2 signed days left as filed."));
    // Counts the days whose figure a copy would overwrite with another one, so copying the same
    // again replaces nothing.
    EXPECT_EQ(c.copyReplaces(CopyMode::carryLastValue), 0) << "the drafts are the copy";

    // Only into empty days: a filed day keeps its figure, a day cleared to 0 takes the copy.
    c.discard();
    // The 4th is filed at 300 but drafted to 0. The figure in effect decides whether a day is
    // empty, so it is not counted as replaced and takes the 700.
    c.drafts = Cells{{{4, kCoalStream}, 0.0}, {{6, kCoalStream}, 50.0}};
    EXPECT_EQ(c.copyReplaces(CopyMode::carryLastValue), 2) << "the filed 2nd and the drafted 6th";
    c.copyLastMonth(CopyMode::carryLastValue, true);
    EXPECT_FALSE(c.drafts().contains({2, kCoalStream}));
    EXPECT_EQ(c.drafts().value({4, kCoalStream}), 700);
    EXPECT_EQ(c.drafts().value({6, kCoalStream}), 50);
    EXPECT_EQ(c.drafts().value({7, kCoalStream}), 700);
}

TEST_F(TrackerMonth, ACopiedDerivedFigureFollowsTheRuleOrIsKeptAsTypedOver) {
    // Rehandle has its 12 % but blast gain has no fraction, so for blast gain there is no rule a
    // copied figure could follow.
    factorsOfMarch(0.12, std::nullopt);
    held(QList<ProductionPlan>{planOn("fb1", kBaseStream, dayOf2026(2, 1), 1000),
                               planOn("fr1", kRehandleStream, dayOf2026(2, 1), 120),
                               planOn("fb2", kBaseStream, dayOf2026(2, 2), 1000),
                               planOn("fr2", kRehandleStream, dayOf2026(2, 2), 150),
                               planOn("fg2", kBlastStream, dayOf2026(2, 2), 30)});
    TrackerController& c = open();
    // Each copied derived figure is held against the rule for the copied 2 Burden. 120 is 12 % of
    // 1,000 and goes on following it. 150 is not, so the cell is marked as typed over; without the
    // mark the rule would turn it into 120.
    c.copyLastMonth(CopyMode::sameDayOfMonth);
    EXPECT_FALSE(c.overridden->contains({1, kRehandleStream})) << "120 follows 1,000 at 12 %";
    EXPECT_EQ(c.drafts().value({1, kRehandleStream}), 120);
    EXPECT_TRUE(c.overridden->contains({2, kRehandleStream}));
    EXPECT_EQ(c.drafts().value({2, kRehandleStream}), 150) << "the rules keep the copied figure";
    EXPECT_TRUE(c.overridden->contains({2, kBlastStream})) << "blast gain has no fraction this month";
    EXPECT_EQ(c.drafts().value({2, kBlastStream}), 30);
}

}  // namespace
}  // namespace qrd::test
