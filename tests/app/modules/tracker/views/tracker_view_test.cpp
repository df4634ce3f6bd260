/*
 * Drives the tracker page as a user would and checks what it shows: head, figures strip, plan
 * grid, respread card and side panel, at widths on either side of its layout switches. A test
 * first arranges stored rows, rights, factors and signed days through the fixture's helpers, then
 * builds the page with page(width), and looks widgets up by object name. After a draft, a section
 * switch or a finished load it calls settle() before reading, since the page is expected to follow
 * such changes in its existing widgets. Two derived fixtures add a month that has fallen behind
 * and a month fit for pictures. Counters, cell snapshots and pixel samples cover what texts alone
 * cannot show: how much was rebuilt, and how it was painted.
 */
#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>

#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/step_rail.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/tracker/views/tracker_dialogs_port.h"
#include "support/leftover_widgets.h"
#include "tests/app/modules/tracker/views/tracker_page_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test {
namespace {

using Dropdown = SearchableDropdown<QString>;

// ---- head ----------------------------------------------------------------------------------------

TEST_F(TrackerPage, BelowSixHundredTheHeadIsTheCompactButtonFromSixHundredTheLine) {
    // 599 and 600 are the two sides of the switch, so a head that changes one pixel early or late
    // fails here. Each side also checks that the other side's control is absent, which catches a
    // page that builds both forms at once.
    factorsOfMarch();
    page(599);
    auto* filters = find<FilterMenuButton>("tracker.filters");
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->tags(), (QStringList{"SPIT", "MAR 2026"}));
    EXPECT_EQ(find<Dropdown>("tracker.site"), nullptr);
    EXPECT_EQ(labelText("tracker.unit"), "1 exc-day = 450 × 24 = 10,800 BCM");

    page(600);
    EXPECT_EQ(find<FilterMenuButton>("tracker.filters"), nullptr);
    auto* site = find<Dropdown>("tracker.site");
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->width(), 240);
    EXPECT_EQ(site->selected(), std::optional<QString>(kSouthSite));
    EXPECT_EQ(find<TrackerMonthBox>("tracker.month")->text(), "MAR 2026");
    EXPECT_EQ(find<StepButton>("tracker.month.prev")->toolTip(), "Previous month");
    EXPECT_EQ(find<StepButton>("tracker.month.next")->toolTip(), "Next month");
    EXPECT_FALSE(shown("tracker.read_only"));
}

TEST_F(TrackerPage, TheCompactPanelIsSizedForOneThreeOrTenSites) {
    const struct {
        int sites;
        // The expected heights do not grow in proportion to the sites: two more sites add 82 to
        // the panel, seven further ones add 98. A change to the row height or to the panel's
        // limits has to be checked against all three cases.
        int height;
    } cases[] = {{1, 200}, {3, 282}, {10, 380}};
    for (const auto& c : cases) {
        QList<Site> sites;
        QHash<QString, QSet<QString>> rights;
        for (int i = 0; i < c.sites; ++i) {
            // Site 0 keeps the South Pit id and the code SPIT in every case, so the chosen-row
            // check below holds whatever the number of sites; the others get made-up ids and the
            // codes P1, P2 and so on.
            Site s = trackerSite(i == 0 ? kSouthSite : QStringLiteral("site-%1").arg(i), i == 0 ? "SPIT" : QString("P%1").arg(i));
            sites << s;
            rights.insert(s.id, {"site.read", "plan.manage"});
        }
        store_->sites = sites;
        held(sites);
        grant(rights);
        // The store, the held rows and the rights are all replaced before make() runs again, so
        // each case starts from its own list of sites and not from the one before.
        c_ = make();
        page(420, 860);
        auto* head = plan()->head();
        ASSERT_FALSE(head->wide());
        EXPECT_EQ(head->panelHeight(), c.height) << c.sites << " sites";
        // The site rows are looked up once the menu is open and settled. It is closed again at the
        // end of the round, before the next case builds another page.
        head->filters()->openMenu();
        settle();
        for (const Site& s : sites) EXPECT_NE(find<TrackerSiteRow>("tracker.site." + s.code), nullptr) << s.code.toStdString();
        EXPECT_TRUE(find<TrackerSiteRow>("tracker.site.SPIT")->chosen());
        if (c.sites == 3) shot("tracker_head_panel_420_light.png");
        head->filters()->closeMenu();
    }
}

TEST_F(TrackerPage, AReaderSeesReadOnlyTheFootsReasonAndNoStickyBar) {
    // Leaving out "plan.manage", which the site panel test grants beside "site.read", is what
    // turns the user into a reader. Both sites get the same rights, so the result does not depend
    // on which one is chosen.
    grant({{kSouthSite, {"site.read"}}, {kNorthSite, {"site.read"}}});
    fileMarch(kBaseStream, {{1, 1000}});
    page(1440);
    ASSERT_TRUE(shown("tracker.read_only"));
    EXPECT_EQ(find<TagChip>("tracker.read_only")->toolTip(),
              "Filing the month needs plan rights at this site. You can read it here.");
    shot("tracker_read_only_1440_light.png");

    // 800 is a width without the docked panel's room but above the compact head. The reason line
    // takes the place of the save button in the foot, and the sticky bar must not be made at all.
    page(800);
    EXPECT_FALSE(plan()->sticky());
    EXPECT_EQ(find<QWidget>("tracker.save.sticky"), nullptr);
    ASSERT_TRUE(shown("tracker.save.why"));
    EXPECT_EQ(labelText("tracker.save.why"),
              "A mine or production manager files the month here. You can read it; the Logsheet still takes the "
              "day's plan at start.");
    EXPECT_FALSE(shown("tracker.save"));
    // The tools must exist and be disabled, not be missing: the lookup is dereferenced straight
    // away, so a hidden-by-removal change would crash here instead of failing.
    for (const char* tool : {"tracker.tool.spread", "tracker.tool.fill", "tracker.tool.copy", "tracker.discard"}) {
        EXPECT_FALSE(find<QPushButton>(tool)->isEnabled()) << tool;
    }

    // The compact head has no room for the separate chip, so the same state has to turn up among
    // the tags of the filter button.
    page(420);
    EXPECT_TRUE(plan()->head()->filters()->tags().contains("READ ONLY"));
    AppTheme::applyToApplication(Brightness::dark);
    page(1440, 900, Brightness::dark);
    shot("tracker_read_only_1440_dark.png");
}

// ---- page frame --------------------------------------------------------------------------------------

TEST_F(TrackerPage, ASiteWithoutStreamsShowsItsCardAndNothingElse) {
    page(900);
    // The first load has to end before the site is switched, or its result could still arrive in
    // the middle of the switch.
    ASSERT_TRUE(waitFor([&] { return !c_->busy(); }));
    finish(c_->setSite(kNorthSite));
    settle();
    ASSERT_TRUE(shown("tracker.no_streams"));
    EXPECT_TRUE(find<PanelCard>("tracker.no_streams")->findChild<QLabel*>()->text() ==
                "This site has no streams. Add them in Sites.");
    for (const char* part : {"tracker.stats", "tracker.grid", "tracker.panel", "tracker.save.sticky"}) {
        EXPECT_EQ(find<QWidget>(part), nullptr) << part;
    }
}

TEST_F(TrackerPage, TheFiguresStripReadsTheMonthAndADashForAStripRatioWithoutCoal) {
    factorsOfMarch();
    fileMarch(kBaseStream, {{1, 1000}, {2, 1500}});
    page(1440);
    auto* stats = plan()->stats();
    // Planned waste is 1000 + 1500 = 2,500, and with no rehandle TCM comes to the same 2,500.
    // There is no coal to divide by, so the strip ratio is a dash and not a zero. Two of March's
    // 31 days carry a plan, hence "2 / 31".
    EXPECT_EQ(stats->values(), (QStringList{"2,500 BCM", "0 BCM", "0 BCM", "2,500 BCM", "—", "2 / 31"}))
        << stats->values().join(" | ").toStdString();
    EXPECT_EQ(find<StatTile>("tracker.stat.tcm")->toolTip(), "TCM = waste + rehandle, BCM");
    EXPECT_EQ(stats->strip()->columns(), 6);
}

// Every part the page makes is placed in it or ends with it: at the sizes
// of the sticky save and the compact head, in the plan and in the month.
TEST_F(TrackerPage, AnEndedPageLeavesNoWidgetOfItsOwnBehind) {
    // Run ahead of the loop, so that whatever open() makes is already there when the first
    // leftover check begins.
    open();
    for (int width : {1440, 900, 500}) {
        SCOPED_TRACE(width);
        // Made before the page in each round and asked after the window is gone, so that a widget
        // left without a parent is laid to the width named by the trace.
        const test::LeftoverWidgets leftovers;
        page(width);
        // Going to the month and back makes both bodies and replaces each once, which is where a
        // part without a parent would be left behind.
        shell_->trackerSection = TrackerSection::month;
        settle();
        shell_->trackerSection = TrackerSection::plan;
        settle();
        // Cleared before the window is reset, so that the fixture does not keep pointing at a page
        // that has ended.
        view_ = nullptr;
        win_.reset();
        EXPECT_EQ(leftovers.now(), "");
    }
}

TEST_F(TrackerPage, TheStickySaveCountsTheChangesAndWaitsForASave) {
    page(900);
    auto* sticky = find<QPushButton>("tracker.save.sticky");
    ASSERT_NE(sticky, nullptr);
    EXPECT_EQ(sticky->text(), "Save plan");
    EXPECT_FALSE(sticky->isEnabled());
    EXPECT_EQ(labelText("tracker.save.below"), "No unsaved changes.") << "the panel under the grid points at the bar";
    // Four days of one stream are four changes, which gives the "(4)" in the label. The sticky
    // pointer fetched earlier is read again below, so the bar has to update its button in place
    // and not make another.
    for (int d = 10; d <= 13; ++d) c_->setCell({d, kCoalStream}, "", 100);
    settle();
    EXPECT_EQ(sticky->text(), "Save plan (4)");
    EXPECT_TRUE(sticky->isEnabled());
    EXPECT_EQ(labelText("tracker.save.below"), "Save plan is at the foot of the screen.");
    // Setting the flag by hand holds the page in the middle of a save without starting one. It is
    // taken back at the end so that teardown does not meet a save that seems to be running.
    c_->saving = true;
    settle();
    EXPECT_FALSE(sticky->isEnabled());
    EXPECT_EQ(sticky->text(), "Save plan (4)") << "keeps its label while the save runs";
    c_->saving = false;
}

TEST_F(TrackerPage, ThePlanDestinationHasNoSectionChoiceAndTheTrackerSwitchesBetweenItsTwo) {
    page(1440);
    // The shell's section decides this: on the plan there is no choice, while on the month the
    // choice offers Month and Shifts but not the plan itself.
    EXPECT_FALSE(view_->showsSectionChoice());
    EXPECT_NE(find<QWidget>("tracker.body.plan"), nullptr);
    shell_->trackerSection = TrackerSection::month;
    settle();
    ASSERT_TRUE(view_->showsSectionChoice());
    auto* choice = find<SegmentedRowBase>("tracker.section");
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->segment(0)->text(), "Month");
    EXPECT_EQ(choice->segment(1)->text(), "Shifts");
    EXPECT_NE(find<QWidget>("tracker.body.month"), nullptr);
    // The click has to travel all the way to the shell's section, and the body then follows from
    // there. Checking both catches a control that switches the view without telling the shell.
    QTest::mouseClick(choice->segment(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell_->trackerSection(), TrackerSection::shifts);
    EXPECT_NE(find<QWidget>("tracker.body.shifts"), nullptr);
}

// ---- grid ------------------------------------------------------------------------------------------------

TEST_F(TrackerPage, TheGridHasARowForEveryDayOfTheMonth) {
    page(1440);
    // Counts upwards from row 1 and stops at the first missing name, so a gap in the middle shows
    // up as too small a number and not as a full month.
    const auto rowsShown = [&] {
        int n = 0;
        while (find<QWidget>(QStringLiteral("tracker.row.%1").arg(n + 1))) ++n;
        return n;
    };
    EXPECT_EQ(rowsShown(), 31);
    // Taken from the grid's own metrics, so the height check survives a change of row height. The
    // 33 rows are March's 31 days and two more; for February 2028 the same sum is 29 + 2 = 31.
    const int rowHeight = trackerGridMetrics(grid()).rowHeight;
    EXPECT_EQ(grid()->frozen()->bodyRow()->height(), 33 * rowHeight + 10 + 1);
    finish(c_->stepMonth(1));
    settle();
    EXPECT_EQ(c_->month(), QDate(2026, 4, 1));
    EXPECT_EQ(rowsShown(), 30) << "April";
    // The steps build on one another: March to April, two back to February 2026, then 24 ahead to
    // February 2028. That covers months of 31, 30, 28 and, in the leap year, 29 days.
    finish(c_->stepMonth(-2));
    settle();
    EXPECT_EQ(rowsShown(), 28) << "February 2026";
    EXPECT_EQ(cellText("tracker.day.28"), "Sa 28");
    finish(c_->stepMonth(24));
    settle();
    EXPECT_EQ(rowsShown(), 29) << "February 2028";
    EXPECT_EQ(grid()->frozen()->bodyRow()->height(), 31 * rowHeight + 10 + 1);
}

TEST_F(TrackerPage, WithNoStreamShownOnlyTheChecksStandAndEveryStreamCanBeAdded) {
    page(1440);
    // An explicitly empty set means that no stream is shown, so all four streams are left to be
    // added. The check columns do not belong to a stream and have to stay.
    c_->shownIds = QSet<QString>{};
    settle();
    EXPECT_TRUE(grid()->cellKeys().filter("tracker.cell.").isEmpty());
    EXPECT_NE(grid()->cell("tracker.check.waste.1"), nullptr);
    auto* add = find<Dropdown>("tracker.add_stream");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->options().size(), 4);
    add->openMenu();
    // Picking a row goes through the dropdown as a user would. One added stream gives one cell for
    // each of March's 31 days, and the key prefix leaves out the heads, totals and checks.
    add->pickRow(0);
    settle();
    EXPECT_EQ(grid()->cellKeys().filter("tracker.cell.").size(), 31) << "the stream got its column";
}

TEST_F(TrackerPage, CellsWriteTheirFiguresAndWithoutARateEveryExcReadsADash) {
    // No factors are filed here, so there is no rate to turn volumes into excavator days. The
    // volumes themselves must still be written, with a decimal only where there is one, and an
    // unplanned day stays empty.
    fileMarch(kBaseStream, {{1, 1200}, {2, 1200.5}, {3, 1234567}});
    page(1440);
    EXPECT_EQ(cellText("tracker.cell.m-base.1"), "1,200");
    EXPECT_EQ(cellText("tracker.cell.m-base.2"), "1,200.5");
    EXPECT_EQ(cellText("tracker.cell.m-base.3"), "1,234,567");
    EXPECT_EQ(cellText("tracker.cell.m-base.4"), "");
    for (int d = 1; d <= 31; ++d) EXPECT_EQ(cellText(QStringLiteral("tracker.check.exc.%1").arg(d)), "—") << d;
    EXPECT_EQ(cellText("tracker.total_check.exc"), "—");
    EXPECT_TRUE(shown("tracker.no_factors"));
}

TEST_F(TrackerPage, TargetsReadOnOrTwoLinesOrStandForThePlan) {
    factorsOfMarch();
    fileMarch(kBaseStream, {{1, 2000}, {2, 2000}});
    fileMarch(kCoalStream, {{1, 500}});
    // The base target differs from its days by 4000.04 - 4000 = 0.04, inside the 0.05 allowed, so
    // one line is enough. The coal target of 800 against 500 planned is well outside it and needs
    // the second line.
    held(QList<ProductionPlanTarget>{targetOf("t-base", kBaseStream, dayOf2026(3, 1), 4000.04),
                                      targetOf("t-coal", kCoalStream, dayOf2026(3, 1), 800)});
    page(1440);
    // Rehandle is shown but has no target, which brings in the third case, where the plan total
    // stands for the target.
    c_->shownIds = QSet<QString>{kBaseStream, kCoalStream, kRehandleStream};
    settle();
    auto* base = grid()->cell("tracker.target_cell.m-base");
    EXPECT_EQ(base->look().text, "4,000.0");
    EXPECT_TRUE(base->look().second.isEmpty()) << "within 0.05 of the days";
    EXPECT_EQ(base->toolTip(), "Month target");
    auto* coal = grid()->cell("tracker.target_cell.m-coal");
    EXPECT_EQ(coal->look().text, "800");
    EXPECT_EQ(coal->look().second, "plan 500");
    ASSERT_NE(find<CellText>("tracker.target_plan.m-coal"), nullptr);
    EXPECT_EQ(find<CellText>("tracker.target.m-coal")->text(), "800");
    EXPECT_EQ(coal->toolTip(), "Month target; the days add up to 500");
    auto* rehandle = grid()->cell("tracker.target_cell.m-rehandle");
    ASSERT_NE(rehandle, nullptr);
    EXPECT_EQ(rehandle->look().text, "= plan");
    EXPECT_EQ(rehandle->toolTip(), "No target set: the plan total stands as the target");
    QStringList tapped;
    QObject::connect(grid(), &TrackerPlanGrid::targetTapped, [&](const QString& id) { tapped << id; });
    QTest::mouseClick(rehandle, Qt::LeftButton);
    EXPECT_EQ(tapped, QStringList{"m-rehandle"}) << "a stream without a target still opens its form";
}

TEST_F(TrackerPage, ASignedDayIsHatchedLockedAndTakesNoTap) {
    // Days 3 and 4 carry the same plan and differ by the signature alone, so any difference in
    // hatching, lock or taps comes from that.
    fileMarch(kBaseStream, {{3, 1000}, {4, 1000}});
    signMarch({3});
    page(1440);
    EXPECT_NE(find<Hatched>("tracker.hatch.3"), nullptr);
    EXPECT_EQ(find<Hatched>("tracker.hatch.4"), nullptr);
    auto* lock = find<QWidget>("tracker.locked.3");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->toolTip(), "Signed on the Logsheet");
    auto* signedCell = grid()->cell("tracker.cell.m-base.3");
    EXPECT_EQ(signedCell->toolTip(), "Signed on the Logsheet");
    EXPECT_EQ(signedCell->focusPolicy(), Qt::NoFocus);
    QList<CellKey> tapped;
    QObject::connect(grid(), &TrackerPlanGrid::cellTapped, [&](const CellKey& k) { tapped << k; });
    QTest::mouseClick(signedCell, Qt::LeftButton);
    EXPECT_TRUE(tapped.isEmpty());
    // One click, Return and Space make three taps on the open cell. The click on the signed cell
    // must have added none, or the first key in the list would be day 3 and the count four.
    auto* open = grid()->cell("tracker.cell.m-base.4");
    QTest::mouseClick(open, Qt::LeftButton);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Return);
    QTest::keyClick(open, Qt::Key_Space);
    EXPECT_EQ(tapped.size(), 3);
    EXPECT_EQ(tapped.value(0), (CellKey{4, kBaseStream}));
}

TEST_F(TrackerPage, WithoutEditRightsNothingOpensAndNoStreamCanBeAdded) {
    grant({{kSouthSite, {"site.read"}}});
    page(1440);
    c_->shownIds = QSet<QString>{kBaseStream};
    settle();
    EXPECT_EQ(find<QWidget>("tracker.add_stream"), nullptr);
    // Both signals feed one counter, because a tap of either kind is already wrong for a reader.
    // Qt lets a slot leave out the signal's arguments, so one plain lambda shape serves both.
    int taps = 0;
    QObject::connect(grid(), &TrackerPlanGrid::cellTapped, [&] { ++taps; });
    QObject::connect(grid(), &TrackerPlanGrid::targetTapped, [&] { ++taps; });
    QTest::mouseClick(grid()->cell("tracker.cell.m-base.6"), Qt::LeftButton);
    QTest::mouseClick(grid()->cell("tracker.target_cell.m-base"), Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    // Taking focus away from every cell closes the keyboard path as well; without this check
    // Return or Space might still reach a cell that ignores the mouse.
    for (TrackerCell* cell : grid()->findChildren<TrackerCell*>()) EXPECT_EQ(cell->focusPolicy(), Qt::NoFocus);
}

TEST_F(TrackerPage, DerivedStreamsCarryTheirRuleOnlyWhileTheRulesAreOn) {
    // The first factor is the rehandle share, and 0.125 has to read as "12.5%" in the tooltip, not
    // be rounded to a whole per cent.
    factorsOfMarch(0.125, 0.03);
    fileMarch(kBaseStream, {{6, 1000}});
    page(1440);
    c_->shownIds = QSet<QString>{kBaseStream, kRehandleStream};
    settle();
    auto* rehandleHead = find<TrackerCell>("tracker.head.m-rehandle");
    ASSERT_NE(rehandleHead, nullptr);
    EXPECT_EQ(rehandleHead->look().text, "REHANDLE *");
    EXPECT_EQ(rehandleHead->toolTip(), "Rehandle: 12.5% of 2 Burden");
    // By the rule day 6 would have 12.5% of 1000, that is 125. A typed 200 departs from it, so the
    // cell has to carry the override mark and the plain tone of a figure someone entered.
    c_->setCell({6, kRehandleStream}, "", 200);
    settle();
    EXPECT_NE(find<QWidget>("tracker.override.m-rehandle.6"), nullptr);
    EXPECT_EQ(grid()->cell("tracker.cell.m-rehandle.6")->look().tone, CellText::Tone::onSurface);

}

TEST_F(TrackerPage, WithTheRulesOffADerivedStreamLooksLikeAnyOther) {
    fileMarch(kBaseStream, {{6, 1000}});  // no factors: the rules are off
    page(1440);
    c_->shownIds = QSet<QString>{kBaseStream, kRehandleStream};
    settle();
    auto* head = find<TrackerCell>("tracker.head.m-rehandle");
    ASSERT_NE(head, nullptr);
    // The star and the tooltip hang on the factors and not on the kind of stream, so without
    // factors the same typed 200 below is an ordinary figure and gets no override mark.
    EXPECT_EQ(head->look().text, "REHANDLE");
    EXPECT_TRUE(head->toolTip().isEmpty());
    c_->setCell({6, kRehandleStream}, "", 200);
    settle();
    EXPECT_EQ(find<QWidget>("tracker.override.m-rehandle.6"), nullptr);
    EXPECT_EQ(grid()->cell("tracker.cell.m-rehandle.6")->look().tone, CellText::Tone::onSurface);
}

// Empty day cells keep the grid easy to scan, while the totals have to say that the sum really is
// zero. The excavator total keeps its one decimal even then.
TEST_F(TrackerPage, ZeroChecksReadEmptyAndZeroTotalsReadZero) {
    factorsOfMarch();
    page(1440);
    EXPECT_EQ(cellText("tracker.check.waste.6"), "");
    EXPECT_EQ(cellText("tracker.check.exc.6"), "");
    EXPECT_EQ(cellText("tracker.total_cell.m-base"), "0");
    EXPECT_EQ(cellText("tracker.total_check.waste"), "0");
    EXPECT_EQ(cellText("tracker.total_check.exc"), "0.0");
}

TEST_F(TrackerPage, TheHeadFollowsTheBodySidewaysAndCannotBeScrolledByItself) {
    page(700, 800);
    c_->shownIds = QSet<QString>{kBaseStream, kCoalStream, kRehandleStream, kBlastStream};
    settle();
    auto* frozen = grid()->frozen();
    const int far = frozen->bodyX()->maximum();
    // The rest needs room to scroll. With far above 20, the value 10 set on the head below is
    // certain to differ from the body's position, so the one-way check can really fail.
    ASSERT_GT(far, 20) << "the streams do not fit";
    frozen->bodyX()->setValue(far);
    EXPECT_EQ(frozen->headX()->value(), far);
    frozen->headX()->setValue(10);
    EXPECT_EQ(frozen->bodyX()->value(), far) << "the head follows one way only";
    frozen->bodyX()->setValue(0);
    // The ranges are forced to 0 to 100 because a scroll bar clamps its value to its range; if the
    // page happened to fit in height, 30 and 50 would both end as 0. Up and down, unlike sideways,
    // the two parts follow each other both ways.
    frozen->columnY()->setRange(0, 100);
    frozen->bodyY()->setRange(0, 100);
    frozen->bodyY()->setValue(30);
    EXPECT_EQ(frozen->columnY()->value(), 30);
    frozen->columnY()->setValue(50);
    EXPECT_EQ(frozen->bodyY()->value(), 50);
    // Shift+wheel over the body scrolls it sideways.
    auto* viewport = frozen->bodyArea()->viewport();
    // The body was put back to 0 above, and a negative wheel delta scrolls forwards, so there is
    // room to move. A positive delta would be clamped at 0 and the test would see no change.
    const int before = frozen->bodyX()->value();
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_NE(frozen->bodyX()->value(), before);
    EXPECT_EQ(frozen->headX()->value(), frozen->bodyX()->value());
}

// ---- respread card ------------------------------------------------------------------------------------------

class TrackerPageBehind : public TrackerPage {
protected:
    // Sets up a March that has fallen behind in coal and in waste. The base SetUp has to run
    // first, since the lines after it change the store and the site that it provides.
    void SetUp() override {
        TrackerPage::SetUp();
        southPit([](Site& s) {
            s.planCoalUnit = PlanCoalUnit::tonnes;
            s.planRecovery = PlanRecovery::respread;
        });
        factorsOfMarch(0.12, 0.03, 1.5);
        // Coal has 200 planned on day 2 against 100.01 dug. At the factor 1.5 the shortfall is
        // 99.99 × 1.5 = 149.985, which the card writes as 150 t. Days 10 to 13 are the four
        // planned days still ahead.
        fileMarch(kCoalStream, {{2, 200}, {10, 100}, {11, 100}, {12, 100}, {13, 100}});
        fileMarch(kBaseStream, {{1, 1000}, {2, 1000}, {3, 1000}, {4, 1000}, {20, 1000}, {21, 1000}});
        held(QList<ProductionPlanTarget>{targetOf("t-coal", kCoalStream, dayOf2026(3, 1), 922.67)});
        signMarch({3});
        store_->monthAnswer = {actualRow(kCoalStream, "2026-03-02", 100.01),
                               actualRow(kBaseStream, "2026-03-02", 600), actualRow(kBaseStream, "2026-03-03", 600)};
    }
};

TEST_F(TrackerPageBehind, TheCardListsTheBehindStreamsAndPutsARespreadIntoTheDrafts) {
    page(1440);
    ASSERT_TRUE(shown("tracker.respread"));
    const QString coalLine = labelText("tracker.respread.line.m-coal");
    EXPECT_TRUE(coalLine.startsWith("Seam 2 coal: 150 t behind plan to date · 4 planned days left")) << coalLine.toStdString();
    // The site plans coal in tonnes, so the 100 filed for each remaining day reads as 100 × 1.5 =
    // 150.
    EXPECT_EQ(labelText("tracker.respread.what.m-coal"), "Re-spread sets each to 300 t (now 150)");
    EXPECT_EQ(labelText("tracker.respread.foot"), "Signed days are never changed. Nothing is filed until Save plan.");
    ASSERT_TRUE(shown("tracker.respread.all")) << "two streams wait for a respread";
    shot("tracker_behind_1440_light.png");
    QTest::mouseClick(find<QPushButton>("tracker.respread.m-coal"), Qt::LeftButton);
    settle();
    // After the click the line reports a draft and its own button goes. With only the waste stream
    // still waiting, a button for all of them would do nothing more than the single one, so it has
    // to go too.
    EXPECT_EQ(labelText("tracker.respread.what.m-coal"), "Re-spread into the draft: 4 days at 300 t. Save plan to file it.");
    EXPECT_EQ(find<QPushButton>("tracker.respread.m-coal"), nullptr);
    EXPECT_EQ(find<QPushButton>("tracker.respread.all"), nullptr) << "only one stream still waits";
    EXPECT_EQ(cellText("tracker.cell.m-coal.10"), "300");
    AppTheme::applyToApplication(Brightness::dark);
    page(1440, 900, Brightness::dark);
    shot("tracker_behind_1440_dark.png");
}

TEST_F(TrackerPageBehind, WithoutActualsTheCardSaysWhyAndAReaderGetsNoButtons) {
    // The month's actuals fail to load, so nothing can be said about being behind. The page has to
    // give the reason in place of the card, not show a card without streams.
    store_->failMonth = std::make_exception_ptr(std::runtime_error("offline"));
    page(1440);
    EXPECT_TRUE(shown("tracker.respread.offline"));
    EXPECT_EQ(find<QWidget>("tracker.respread"), nullptr);

    store_->failMonth = nullptr;
    grant({{kSouthSite, {"site.read"}}});
    // Made again after the failure is lifted and the rights are cut, so the month is read afresh.
    // A reader still sees how far behind the streams are but is offered nothing to press.
    c_ = make();
    page(1440);
    ASSERT_TRUE(shown("tracker.respread"));
    EXPECT_EQ(find<QPushButton>("tracker.respread.m-coal"), nullptr);
    EXPECT_EQ(find<QPushButton>("tracker.respread.all"), nullptr);
}

// ---- side panel --------------------------------------------------------------------------------------------------

TEST_F(TrackerPage, ThePanelsRailCountsWhatStandsAndItsToolsFollowThePlannedDays) {
    page(1440);
    auto* p = panel();
    ASSERT_TRUE(p->docked());
    EXPECT_EQ(p->width(), 320);
    EXPECT_EQ(find<LineLimitedText>("tracker.panel.headline")->text(), "Nothing planned for Mar 2026");
    auto title = [&](const char* step) {
        auto* row = find<QWidget>(QString("tracker.step.") + step);
        return row ? row->findChild<QLabel*>("step.title")->text() : QString("<none>");
    };
    EXPECT_EQ(title("factors"), "Month factors");
    EXPECT_NE(find<QPushButton>("tracker.step.factors.set"), nullptr) << "no factors: set them in Sites";
    EXPECT_EQ(title("days"), "Days planned (0/31)");
    EXPECT_EQ(title("unsaved"), "No unsaved changes");
    // Both pointers are used again after days have been drafted, so the tools have to be reordered
    // in place. Comparing their y positions is what shows the order on screen.
    auto* fill = find<QPushButton>("tracker.tool.fill");
    auto* copy = find<QPushButton>("tracker.tool.copy");
    EXPECT_LT(copy->y(), fill->y()) << "copy first while nothing is planned";
    EXPECT_FALSE(find<QPushButton>("tracker.discard")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("tracker.save")->isEnabled());

    for (int d = 10; d <= 12; ++d) c_->setCell({d, kCoalStream}, "", 100);
    settle();
    EXPECT_EQ(title("unsaved"), "3 unsaved changes");
    EXPECT_EQ(find<StepRailRow>("tracker.step.unsaved")->findChild<StepNode*>()->mark(), StepMark::owed);
    EXPECT_EQ(labelText("tracker.save"), "Save plan (3)");
    EXPECT_TRUE(find<QPushButton>("tracker.discard")->isEnabled());
    EXPECT_LT(fill->y(), copy->y()) << "fill first once a day is planned";
    EXPECT_EQ(find<LineLimitedText>("tracker.panel.headline")->text(), "South Pit · Mar 2026");
    QTest::mouseClick(find<QPushButton>("tracker.discard"), Qt::LeftButton);
    settle();
    EXPECT_EQ(title("unsaved"), "No unsaved changes");
}

TEST_F(TrackerPage, TheFootWarnsOfSplitsAndCountsTheQueuedWrites) {
    // Day 10 has both a day and a night plan, day 11 a day plan alone. Either is replaced by a
    // whole-day draft, so both count and the warning says 2 days.
    held(QList<ProductionPlan>{planOn("p-d", kBaseStream, dayOf2026(3, 10), 400, PlanScope::day),
                               planOn("p-n", kBaseStream, dayOf2026(3, 10), 400, PlanScope::night),
                               planOn("p-d2", kBaseStream, dayOf2026(3, 11), 400, PlanScope::day)});
    store_->queuedCount = 1;
    page(1440);
    c_->setCell({10, kBaseStream}, "", 900);
    c_->setCell({11, kBaseStream}, "", 900);
    c_->pendingWrites = 1;
    settle();
    EXPECT_EQ(labelText("tracker.save.split"), "Saving replaces the Day/Night split on 2 days with a whole-day plan.");
    EXPECT_TRUE(shown("tracker.queued"));
    EXPECT_EQ(labelText("tracker.queued"), "1 change waiting to send");
}

// ---- in place --------------------------------------------------------------------------------------------------------

// The cells whose look differs between two snapshots.
QStringList changed(const QHash<QString, TrackerCellLook>& before, TrackerPlanGrid* grid) {
    QStringList out;
    for (const QString& key : grid->cellKeys()) {
        if (!(grid->cell(key)->look() == before.value(key))) out << key;
    }
    out.sort();
    return out;
}
QHash<QString, TrackerCellLook> snapshot(TrackerPlanGrid* grid) {
    QHash<QString, TrackerCellLook> out;
    for (const QString& key : grid->cellKeys()) out.insert(key, grid->cell(key)->look());
    return out;
}

TEST_F(TrackerPage, ADraftedCellOrAnArrivingRowRepaintsOnlyItsCellTotalsAndChecks) {
    fileMarch(kCoalStream, {{1, 300}});
    page(1440);
    c_->shownIds = QSet<QString>{kBaseStream, kCoalStream};
    settle();
    // These counters only grow, so each is noted here and compared as a difference later. They are
    // read after settle(), when the work of showing the two streams is done.
    const int made = grid()->cellsMade();
    const int builds = grid()->builds();
    const int frames = plan()->frames();
    const int tiles = plan()->stats()->tilesMade();
    const int tilesUpdated = plan()->stats()->tilesUpdated();
    const int rails = panel()->railBuilds();
    const int repainted = grid()->cellsRepainted();
    auto before = snapshot(grid());

    c_->setCell({6, kBaseStream}, "", 1200);
    settle();
    EXPECT_EQ(grid()->cellsMade(), made) << "no cell made anew";
    EXPECT_EQ(grid()->builds(), builds);
    EXPECT_EQ(plan()->frames(), frames);
    // A waste figure touches its own cell, the waste and TCM checks of its day, the column total
    // and the totals of those two checks: six cells. The excavator check is not among them,
    // because without factors it was a dash and stays one.
    const QStringList expected{"tracker.cell.m-base.6", "tracker.check.tcm.6", "tracker.check.waste.6",
                               "tracker.total_cell.m-base", "tracker.total_check.tcm", "tracker.total_check.waste"};
    EXPECT_EQ(changed(before, grid()), expected);
    // Having the same number here as in the list of changes means that no cell was repainted just
    // to look as it did before.
    EXPECT_EQ(grid()->cellsRepainted() - repainted, expected.size());
    EXPECT_EQ(plan()->stats()->tilesMade(), tiles) << "no tile made anew";
    // The coal filed for day 1 matters: without any coal the strip ratio would stay a dash and its
    // tile would not change.
    EXPECT_EQ(plan()->stats()->tilesUpdated() - tilesUpdated, 4) << "waste, TCM, the strip ratio and the days planned";
    EXPECT_EQ(find<StatTile>("tracker.stat.waste")->valueText(), plan()->stats()->values().value(0).section(' ', 0, 0));
    EXPECT_EQ(panel()->railBuilds() - rails, 1) << "the rail's unsaved and planned lines";

    // A row filed elsewhere arrives through the realtime feed.
    before = snapshot(grid());
    const int repaintedBefore = grid()->cellsRepainted();
    // Only day 8 arrives. The draft of day 6 and the coal filed for day 1 have to survive the
    // feed, or their cells would be in the list as well. TCM is waste and rehandle, so coal leaves
    // it alone.
    store_->plans = {planOn("p-far", kCoalStream, dayOf2026(3, 8), 250)};
    finish(c_->onRemote());
    settle();
    EXPECT_EQ(grid()->cellsMade(), made);
    EXPECT_EQ(changed(before, grid()),
              (QStringList{"tracker.cell.m-coal.8", "tracker.check.coal.8", "tracker.total_cell.m-coal",
                           "tracker.total_check.coal"}));
    EXPECT_EQ(grid()->cellsRepainted() - repaintedBefore, 4);
}

TEST_F(TrackerPage, NoWidgetOfThePageCarriesAStyleSheetOfItsOwn) {
    factorsOfMarch();
    fileMarch(kBaseStream, {{1, 1000}});
    for (const int width : {1440, 900, 420}) {
        page(width);
        // The draft brings the unsaved look and the save controls into play at each width, so
        // their widgets are searched for style sheets too. It is discarded at the end so that
        // every width starts without changes.
        c_->setCell({6, kBaseStream}, "", 1200);
        settle();
        // Not even a text rule: text styles reach a widget as its font and palette.
        const QStringList own = test::ownSheets(view_);
        EXPECT_TRUE(own.isEmpty()) << width << ": " << own.join("\n").toStdString();
        c_->discard();
    }
}

// Names that Qt would read as markup are shown as typed.
TEST_F(TrackerPage, RecordTextsAreShownAsPlainText) {
    factorsOfMarch(0.12, 0.03);
    // Markup is planted in a stream that is shown, in one that is still to be added and in the
    // site's name, so that heads, tooltips, menus and labels each meet some.
    store_->materials = {stream(kBaseStream, "2 Burden", MaterialKind::waste, 1),
                         stream(kRehandleStream, "<b>Re</b>handle", MaterialKind::rehandle, 3),
                         stream(kCoalStream, "<img src=\"x\">", MaterialKind::coal, 0)};
    held(store_->materials);
    Site south = trackerSite(kSouthSite, "SPIT");
    south.name = "<i>South</i> Pit";
    store_->sites = {south};
    held(store_->sites);
    fileMarch(kBaseStream, {{1, 1000}});
    page(1440);
    c_->shownIds = QSet<QString>{kBaseStream, kRehandleStream};
    settle();
    auto* head = find<TrackerCell>("tracker.head.m-rehandle");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->look().text, "<B>RE</B>HANDLE *") << "painted as plain text";
    QTextDocument tip;
    // Tooltips may be read as rich text, so the name has to be escaped in them. Passing the tip
    // through a document gives what a reader would see, and that must be the name as typed.
    tip.setHtml(head->toolTip());
    EXPECT_EQ(tip.toPlainText(), "<b>Re</b>handle: 12% of 2 Burden");
    auto* add = find<Dropdown>("tracker.add_stream");
    ASSERT_NE(add, nullptr);
    // Base and rehandle are shown, which leaves coal as the one stream to add, and so as the first
    // option.
    EXPECT_EQ(add->options().value(0).label, "<img src=\"x\">");
    EXPECT_EQ(find<LineLimitedText>("tracker.panel.headline")->text(), "<i>South</i> Pit · Mar 2026");
    // A QLabel guesses the format of its text unless told otherwise, and would render these names
    // as markup. Every label holding a "<" must therefore be set to plain text explicitly.
    for (QLabel* label : view_->findChildren<QLabel*>()) {
        if (label->text().contains('<')) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    page(420);
    plan()->head()->filters()->openMenu();
    settle();
    auto* row = find<TrackerSiteRow>("tracker.site.SPIT");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "SPIT · <i>South</i> Pit");
}

// ---- pictures ---------------------------------------------------------------------------------------------------------

class TrackerPagePictures : public TrackerPage {
protected:
    // Gives the pictures something of each kind: plain days, signed days 1 and 2, and open days
    // without a plan, such as day 4, to compare them with.
    void SetUp() override {
        TrackerPage::SetUp();
        factorsOfMarch();
        fileMarch(kBaseStream, {{1, 1200}, {2, 1200}, {3, 1250}, {10, 900}});
        fileMarch(kCoalStream, {{1, 300}, {2, 310}});
        signMarch({1, 2});
    }
    // The share of pixels of a widget's picture close to a colour.
    static double shareOf(const QImage& img, const QColor& colour, const QRect& area) {
        int hits = 0, all = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                ++all;
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) < 24)
                    ++hits;
            }
        }
        return all ? double(hits) / all : 0;
    }
};

TEST_F(TrackerPagePictures, LightAndDarkAtTheirThreeSizes) {
    for (const auto b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        page(1440, 900, b);
        // One draft serves all three sizes of a tone and is discarded at the end of the round, so
        // the dark pictures start from the same month as the light ones.
        c_->setCell({5, kBaseStream}, "", 1100);
        shot("tracker_plan_1440_" + tone + ".png");
        page(1024, 768, b);
        shot("tracker_plan_1024_" + tone + ".png");
        page(420, 860, b);
        plan()->head()->filters()->openMenu();
        shot("tracker_plan_420_" + tone + ".png");
        plan()->head()->filters()->closeMenu();
        c_->discard();
    }
}

TEST_F(TrackerPagePictures, ASignedRowIsHatchedAnUnsavedCellOutlinedAndTintedAndTheHeadStaysPinned) {
    page(1440);
    c_->setCell({5, kBaseStream}, "", 1100);
    settle();
    // The hatching of a signed day shows in an empty cell of its row.
    auto* emptySigned = grid()->cell("tracker.check.exc.1");
    auto* emptyOpen = grid()->cell("tracker.check.exc.4");
    const QColor hatch = AppThemeContext::scheme(grid()).outlineVariant;
    const QRect inner(4, 4, emptyOpen->width() - 10, emptyOpen->height() - 10);
    // The parent is grabbed and cropped to the cell, because a grab of the cell itself would leave
    // out what other widgets paint behind it, and the hatching is a widget of its own. The open
    // cell is taken the same way for a fair comparison.
    const QImage signedShot = emptySigned->parentWidget()->grab(emptySigned->geometry()).toImage();
    const QImage openShot = emptyOpen->parentWidget()->grab(emptyOpen->geometry()).toImage();
    EXPECT_GT(shareOf(signedShot, hatch, inner), 0.03);
    EXPECT_LT(shareOf(openShot, hatch, inner), 0.01);

    // The unsaved cell: the information tint inside, dashes along its top edge.
    auto* unsaved = grid()->cell("tracker.cell.m-base.5");
    const QImage cell = unsaved->grab().toImage();
    const QColor tint = AppThemeContext::appColors(unsaved).infoContainer;
    // The image's height is in device pixels, so it is divided by the pixel ratio first. Taking 16
    // off then leaves 8 clear at the top and the bottom, away from the dashed edge.
    EXPECT_GT(shareOf(cell, tint, QRect(8, 8, 20, cell.height() / unsaved->devicePixelRatioF() - 16)), 0.9);
    const QColor outline = AppThemeContext::scheme(unsaved).outline;
    // The samples are tiny, so the limits work as counts: above 0.6 of three pixels means at least
    // two are outline, and below 0.4 of two pixels means neither is.
    EXPECT_GT(shareOf(cell, outline, QRect(4, 2, 3, 1)), 0.6) << "a dash";
    EXPECT_LT(shareOf(cell, outline, QRect(8, 2, 2, 1)), 0.4) << "the gap after it";

    // Scrolled down the page, the grid's head stands at the top of the view.
    auto* scroll = plan()->scroll();
    scroll->verticalScrollBar()->setValue(700);
    settle();
    auto* frozen = grid()->frozen();
    // Checked first, since a head that never moved could not show that pinning works; the scroll
    // must have gone past the grid's top.
    EXPECT_GT(frozen->pinnedBy(), 0);
    const QPoint headTop = frozen->headRow()->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_EQ(headTop.y(), 0);
    const QImage view = scroll->viewport()->grab().toImage();
    const QColor headFill = AppThemeContext::scheme(grid()).surfaceContainerHigh;
    // Scrolling has carried the grid's origin above the view. Adding pinnedBy() comes back down to
    // the pinned head, and 40 more lands inside it. The sample is taken from the picture of the
    // view, so a body row painted over the head would be noticed.
    const QPoint dayHead = frozen->mapTo(scroll->viewport(), QPoint(30, 0)) + QPoint(0, frozen->pinnedBy() + 40);
    EXPECT_GT(shareOf(view, headFill, QRect(dayHead, QSize(30, 8))), 0.5) << "the head's fill at the top";
    shot("tracker_plan_pinned_head_1440_light.png");
}

}  // namespace
}  // namespace qrd::test
