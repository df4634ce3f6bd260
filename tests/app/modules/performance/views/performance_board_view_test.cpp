// The performance board's cards over fixed boards: a period without any
// plan, the band edges in the league, the heat cells and the headline dot,
// buckets not reached and sites planned for some buckets only, the all-clear
// of the attention card, a comparison against zero, diesel burned only in the
// comparison, two sites sharing the leanest burn, tables that scroll
// sideways, the tiles per row, the compare switch taken in place, the
// keyboard, record texts as written; and the demo week's board, light and
// dark, wide and narrow, with one open tip per chart kept as pictures.
#include "app/modules/performance/views/performance_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/stat_tile.h"
#include "app/core/fmt.h"
#include "app/modules/performance/perf_demo_week.h"
#include "app/theme/app_theme.h"
#include "support/fixed_tz.h"
#include "support/page_sheets.h"
#include "support/themed_window.h"
#include "support/wait_for.h"
#include "support/widget_churn.h"

namespace qrd {
namespace {

using namespace perf_view;
using test::ThemedWindow;

// The true minus sign, U+2212, and not the keyboard hyphen. Expected texts are compared character
// by character, so a hyphen typed into one of them would fail.
const QString kMinus = QString(QChar(0x2212));
// The comparison words that go with the window of week(). They turn up in tile footers, attention
// lines, the trend subtitle and the diesel note, so the tests build those texts from this one
// constant.
const QString kSameDays = QStringLiteral("the same days last week");

// Runs the event loop several times over, because handling one event, such as a layout request,
// can post another. Geometry read after a single pass could still be the old one.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// The running week of 2 March 2026 at 10:40 on Thursday 5 March.
PerfWindow week() {
    // Fixed instants in place of the clock keep the buckets at Mon 2 to Sun 8 whatever day the
    // tests run. They are local times, which is why the fixture pins the time zone.
    const Instant today = Instant::local(2026, 3, 5);
    return performance_figures::perfWindow(today, 6, Instant::local(2026, 3, 5, 10, 40), PerfPeriod::week, today);
}

// All that is moved counts as waste, so coal keeps its default and the strip ratio has nothing to
// divide by. The comparison's plan, the diesel and the downtime are left alone too; a test that
// needs them sets them on the returned row.
PerfSiteRow row(const QString& code, double actual, double plan, double before = 0) {
    PerfSiteRow r;
    r.code = code;
    r.name = code == "NPIT" ? QStringLiteral("North Pit") : code + QStringLiteral(" pit");
    r.now.actual = r.now.waste = actual;
    r.now.plan = r.now.wastePlan = plan;
    r.before.actual = r.before.waste = before;
    // Seven empty optionals, one for each day of the week. An empty cell is a bucket without a
    // percentage, which is different from a cell of 0%.
    r.cells = QList<std::optional<double>>(7);
    return r;
}

// A board of these site rows, its totals their sums.
PerfBoard boardOf(const QList<PerfSiteRow>& rows) {
    // The totals are added up from the rows so that the tiles and headlines agree with the league.
    // Loaders, haulers and causes stay empty; tests fill them in afterwards.
    PerfBoard b(week());
    b.siteRows = rows;
    // Adds field by field. A figure missing from this list would stay at its default in the
    // totals, and its tile would not follow the rows.
    const auto add = [](PerfTotals& t, const PerfTotals& r) {
        t.plan += r.plan;
        t.actual += r.actual;
        t.wastePlan += r.wastePlan;
        t.waste += r.waste;
        t.coalPlan += r.coalPlan;
        t.coal += r.coal;
        t.downtimeMinutes += r.downtimeMinutes;
        t.dieselLitres += r.dieselLitres;
    };
    for (const PerfSiteRow& r : rows) {
        add(b.totals, r.now);
        add(b.before, r.before);
    }
    // The trend gets one point per bucket, labelled but without figures, so its number of points
    // matches the window even though no test here gave it values.
    for (const PerfBucket& bucket : b.window.buckets())
        b.points << PerfPoint{bucket.label, std::nullopt, std::nullopt, std::nullopt, false};
    return b;
}

// The loads are fixed at 100, since the tests look at the hourly rate, which is bcm divided by
// hours. Hours are optional because a machine may have no meter reading.
PerfMachine loader(const QString& fleetNo, double bcm, std::optional<double> hours, const QString& site = "NPIT") {
    return PerfMachine{fleetNo, site, QStringLiteral("Excavators"), 100, bcm, hours};
}

// Holds one themed window at a time. The window owns the scroll area, which owns the board, so
// scroll_ and board_ are plain pointers that live only as long as w_. The time zone is the first
// member, so it is set before a test builds an instant and outlives the window.
class PerfBoardCards : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<ThemedWindow> w_;
    QScrollArea* scroll_ = nullptr;
    PerfBoardView* board_ = nullptr;

    // Takes the window down, and with it the scroll area and the board, while the pinned time zone
    // is still in force.
    void TearDown() override { w_.reset(); }

    // The board in a scrolling body `width` wide, as the page holds it.
    PerfBoardView& show(const PerfBoard& board, bool compare, int width = 1440, Brightness b = Brightness::light,
                        int height = 900) {
        // The assignment destroys the previous window and its board. Pointers to cards, tiles or
        // cells taken before another call of show() are dangling after it, so tests that call it
        // in a loop look everything up again.
        w_ = std::make_unique<ThemedWindow>(QSize(width, height), b);
        scroll_ = new QScrollArea(&w_->window);
        scroll_->setObjectName("perf.scroll");
        AppTheme::setRole(scroll_, "clear");
        scroll_->setFrameShape(QFrame::NoFrame);
        // The board follows the width of the viewport, and with the horizontal bar off it cannot
        // be moved sideways as a whole. A table too wide for a narrow window therefore has to
        // scroll inside its own card.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Whether the cards stand in pairs is passed in and worked out here from the width: 1440
        // gives a wide board, 800 and 480 a stacked one.
        board_ = new PerfBoardView(board, compare, width >= 1100);
        // The scroll area takes ownership of the board here, so nothing in the fixture deletes it.
        scroll_->setWidget(board_);
        scroll_->resize(width, height);
        scroll_->show();
        // Widths, positions and scroll ranges are settled only once the layout has run, and many
        // tests read them straight after show().
        settle();
        return *board_;
    }
    template <class T = QWidget>
    T* at(const QString& name) const {
        // Searches the whole tree below the board for an object with this name and of type T, and
        // gives null when either does not match. Some tests use that null to check that a part is
        // absent; the others need the part to exist.
        return board_->findChild<T*>(name);
    }
    QString textAt(const QString& name) const {
        // A missing label gives a text that no card is expected to show, so the comparison fails
        // with a readable message and the test does not crash on a null pointer.
        auto* l = at<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    StatTile* tile(const QString& key) const { return at<StatTile>(key); }
    // This and the accessors around it search again on every call and keep nothing, so they stay
    // right after show() has replaced the board or showBoard() has changed it.
    PerfTable* league() const { return at<League>("perf.league")->cells(); }
    PerfTable* diesel() const { return at<DieselSites>("perf.diesel")->cells(); }
    HeatGrid* heat() const { return at<Heatmap>("perf.heatmap")->cells(); }
    QColor dot() const { return at<MarkedLine>("perf.headlines.0")->markColour(); }
    // The sites in the order of the table's rows, so one comparison checks both which sites are
    // listed and how they are sorted.
    QStringList dieselSites() const {
        QStringList out;
        for (int i = 0; i < diesel()->rowCount(); ++i) out << diesel()->text(i, "site");
        return out;
    }
    const AppThemeData& theme() const { return AppThemeContext::of(board_); }
};

// ---- the rules of the cards ------------------------------------------------------

TEST(PerfBoardRules, TheWordsOfThePeriodsAndBuckets) {
    // Week and month are cut into days and a year into months, while an hour shares the hourly
    // buckets of a day.
    const std::tuple<PerfPeriod, QString, QString> periods[] = {
        {PerfPeriod::hour, "By hour", "hour"}, {PerfPeriod::day, "By hour", "hour"}, {PerfPeriod::week, "By day", "day"},
        {PerfPeriod::month, "By day", "day"},  {PerfPeriod::year, "By month", "month"},
    };
    for (const auto& [period, title, word] : periods) {
        EXPECT_EQ(trendTitle(period), title) << enumText(period).toStdString();
        EXPECT_EQ(bucketWord(period), word) << enumText(period).toStdString();
    }
    // Only a label with a weekday before the number is shortened, Mon 14 to 14. Hours, months and
    // bare numbers come through unchanged.
    const std::pair<QString, QString> captions[] = {{"Mon 14", "14"}, {"06", "06"}, {"06:00", "06:00"}, {"Jan", "Jan"}, {"9", "9"}};
    for (const auto& [label, caption] : captions) EXPECT_EQ(bucketCaption(label), caption) << label.toStdString();
    // The comparison words are passed in both calls but may appear only when the comparison is on.
    EXPECT_EQ(trendSubtitle(true, "last week"), "BCM against the plan (dashed) and last week (dotted); each column in its band");
    EXPECT_EQ(trendSubtitle(false, "last week"), "BCM against the plan (dashed); each column in its band");
}

TEST(PerfBoardRules, TheDowntimeCausesByTheirNames) {
    // A key without a label of its own falls back to the key with its underscores turned into
    // spaces and its case kept, as in power cut off. A text that is already worded, like
    // Engineering, passes through as it is.
    const std::pair<QString, QString> cases[] = {
        {"engineering", "Engineering"}, {"diesel_filling", "Refuelling"}, {"production", "Production"},
        {"meeting", "Meeting / briefing"}, {"relocation", "Relocation"}, {"late_start_up", "Late start up"},
        {"blasting", "Blasting"}, {"weather", "Weather"}, {"dust", "Dust"}, {"power_cut_off", "power cut off"},
        {"Engineering", "Engineering"},
    };
    for (const auto& [key, label] : cases) EXPECT_EQ(downtimeLabel(key), label) << key.toStdString();
    // Minutes go in and labelled hours come out: 90 / 60 = 1.5 and 30 / 60 = 0.5. Weather is given
    // first on purpose, so the expected order shows the sorting.
    EXPECT_EQ(downtimeEntries({{"weather", 30}, {"engineering", 90}, {"dust", 0}}),
              (QList<PerfAmount>{{"Engineering", 1.5}, {"Weather", 0.5}}))
        << "longest first, nothing of no minutes";
}

TEST(PerfBoardRules, GuardedRatiosAndChanges) {
    // 845 of 1000 is exactly 84.5%. Rounding halves to the even number would give 84%, so this
    // value tells the two ways apart.
    EXPECT_EQ(achievement(845, 1000), "85%") << "halves away from zero";
    EXPECT_EQ(achievement(5, 0), std::nullopt);
    EXPECT_EQ(ratioText(10, 4, 2), "2.50");
    EXPECT_EQ(ratioText(10, 0, 2), kDash);
    // A zero on top gives the dash as well, and not 0.00: a ratio is written only when both sides
    // have something.
    EXPECT_EQ(ratioText(0, 4, 2), kDash);
    EXPECT_EQ(changeText(std::nullopt), kDash);
    EXPECT_EQ(changeText(-12.4), kMinus + "12%");
    EXPECT_EQ(vs(120, 100, false, "last week"), std::nullopt);
    EXPECT_EQ(vs(120, 100, true, "last week"), "+20% on last week");
    // A tiny remainder counts as zero. Divided through, 120 against 0.00005 would read as a rise
    // of about 240 million percent.
    EXPECT_EQ(vs(120, 0.00005, true, "last week"), "nothing last week");
    EXPECT_EQ(vs(80, 100, true, "last week"), kMinus + "20% on last week");
}

// ---- the edge cases of the figures ----------------------------------------------

TEST_F(PerfBoardCards, APeriodWithoutAnyPlanFiled) {
    // Both sites moved material but filed no plan. The moved tile shows 900 + 400 = 1,300, and
    // everything that would divide by the plan has to fall back to a dash or to words.
    PerfBoard b = boardOf({row("NPIT", 900, 0), row("SPIT", 400, 0)});
    show(b, false);
    EXPECT_EQ(tile("perf.tile.moved")->valueText(), "1,300");
    EXPECT_EQ(tile("perf.tile.moved")->subText(), "no plan filed");
    // Neither a variance nor a filled share of the plan may be set, as both need a plan above zero
    // to mean anything.
    EXPECT_FALSE(tile("perf.tile.moved")->options().variance.has_value());
    EXPECT_FALSE(tile("perf.tile.moved")->options().planFraction.has_value());
    EXPECT_EQ(tile("perf.tile.achievement")->valueText(), kDash);
    EXPECT_EQ(tile("perf.tile.achievement")->subText(), "of plan");
    // Only the moved tile says that no plan was filed; with the comparison off the waste tile has
    // nothing to add and carries no footer at all.
    EXPECT_EQ(tile("perf.tile.waste")->subText(), std::nullopt);
    EXPECT_EQ(tile("perf.tile.strip")->valueText(), kDash);
    EXPECT_EQ(tile("perf.tile.strip")->subText(), "waste : coal");
    EXPECT_EQ(tile("perf.tile.diesel")->valueText(), kDash);
    EXPECT_EQ(tile("perf.tile.diesel")->subText(), "none issued");
    // The dot keeps a colour even without a band. It comes from the same function as the band
    // colours, asked with an empty band.
    EXPECT_EQ(dot(), perfBandColour(std::nullopt, theme().scheme, theme().colors));
    EXPECT_TRUE(textAt("perf.headlines.0").endsWith("; no plan filed."));
    EXPECT_TRUE(league()->cell(0, "rank")->icon.isEmpty()) << "no trophy without a plan";
    EXPECT_EQ(league()->text(0, "rank"), "1");
    EXPECT_EQ(league()->text(0, "plan"), kDash);
    EXPECT_EQ(league()->text(0, "pct"), kDash);
    EXPECT_EQ(league()->ink(0, "pct"), theme().scheme.onSurface) << "the plain text colour without a band";
    EXPECT_EQ(heat()->cell(0, 0).tipLines(), (QStringList{"NPIT · Mon 2", "No plan"}));
}

TEST_F(PerfBoardCards, TheBandEdgesInTheLeagueTheHeatCellsAndTheDot) {
    // The values sit on the edges of the bands. 900 of 1000 is exactly 90% and still near, while
    // 899 is 89.9%: it is written as 90% yet counts as behind, because the band is judged before
    // rounding.
    struct Case {
        double actual;
        QString pct;
        std::optional<PerfBand> band;
    } cases[] = {
        {1000, "100%", PerfBand::on}, {1200, "120%", PerfBand::on}, {900, "90%", PerfBand::near},
        {899, "90%", PerfBand::behind}, {500, "50%", PerfBand::behind},
    };
    for (const Case& c : cases) {
        PerfSiteRow r = row("NPIT", c.actual, 1000);
        // Cells hold percentages, not volumes. With a plan of 1000 the percentage is the actual
        // divided by 10, so 899 becomes 89.9 and reaches the heat map unrounded, like the league's
        // figure.
        r.cells[0] = c.actual / 10;
        show(boardOf({r}), false);
        const QColor band = perfBandColour(c.band, theme().scheme, theme().colors);
        EXPECT_EQ(league()->text(0, "pct"), c.pct) << c.actual;
        EXPECT_EQ(league()->ink(0, "pct"), band) << c.actual;
        EXPECT_TRUE(league()->font(0, "pct").bold()) << c.actual;
        // The same percentage is written in three ways: with its sign in the league, as a bare
        // number in the cell, and with the band in words in the tip.
        const HeatCell& cell = heat()->cell(0, 0);
        EXPECT_EQ(cell.band(), c.band) << c.actual;
        EXPECT_EQ(cell.text(), QString(c.pct).remove(u'%')) << c.actual;
        // rgb() leaves the opacity out, so the hue is compared with the band's colour here and the
        // thin wash of 0.22 on its own in the next check.
        EXPECT_EQ(heat()->fill(0, 0).rgb(), band.rgb()) << c.actual;
        EXPECT_NEAR(heat()->fill(0, 0).alphaF(), 0.22, 0.01);
        EXPECT_EQ(cell.tipLines().last(), QString(c.pct).remove(u'%') + "% of plan · " + words(*c.band)) << c.actual;
        EXPECT_EQ(dot(), band) << c.actual;
        // Checked for each case, the one at 50% included: the first place earns the trophy as long
        // as the site has a plan, however far behind it is.
        EXPECT_EQ(league()->cell(0, "rank")->icon, "trophy") << "the first planned site takes the trophy";
    }
}

TEST_F(PerfBoardCards, BucketsNotReachedAndASitePlannedForSomeBucketsOnly) {
    PerfSiteRow north = row("NPIT", 900, 1000);
    // Only four cells for seven buckets. The heat map must treat the days past the end of the
    // list, Friday to Sunday, like the empty Tuesday, and not read beyond it.
    north.cells = {95.0, std::nullopt, 101.0, 80.0};  // Tuesday unplanned; Friday on not begun
    PerfBoard b = boardOf({north});
    show(b, false);
    // The captions drop the weekday to fit above narrow cells, while the tips checked below keep
    // the full label, such as Mon 2.
    EXPECT_EQ(heat()->captions(), (QStringList{"2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(heat()->codes(), QStringList{"NPIT"});
    struct Case {
        int bucket;
        QString text;
        QStringList tip;
    } cases[] = {
        {0, "95", {"NPIT · Mon 2", "95% of plan · Within 10% of plan"}},
        {1, "", {"NPIT · Tue 3", "No plan"}},
        {2, "101", {"NPIT · Wed 4", "101% of plan · On plan"}},
        {3, "80", {"NPIT · Thu 5", "80% of plan · Behind plan"}},
        {4, "", {"NPIT · Fri 6", "No plan"}},
        {6, "", {"NPIT · Sun 8", "No plan"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heat()->cell(0, c.bucket).text(), c.text) << c.bucket;
        EXPECT_EQ(heat()->cell(0, c.bucket).tipLines(), c.tip) << c.bucket;
        // A cell is 37 wide on a pitch of 40, which leaves a gap of 3 between neighbours. The size
        // is the same for filled and empty cells.
        EXPECT_EQ(heat()->cellRect(0, c.bucket).size(), QSize(37, 28));
    }
    // Cells 40 apart under their captions, rows 3 apart.
    EXPECT_EQ(heat()->cellRect(0, 1).left() - heat()->cellRect(0, 0).left(), 40);
    // With the pitch of 40, the cell of bucket n starts at 80 + 40 × n, so Wednesday's, bucket 2,
    // starts at 160.
    EXPECT_EQ(heat()->cellRect(0, 0).left(), 80);
    EXPECT_EQ(heat()->fill(0, 1), heat()->fill(0, 5)) << "unplanned and not begun look alike";
    EXPECT_EQ(heat()->fill(0, 1).rgb(), theme().scheme.surfaceContainerHigh.rgb());
    EXPECT_NEAR(heat()->fill(0, 1).alphaF(), 0.5, 0.01);
    // Its tip on a hover.
    heat()->showTip(0, 2);
    // Stops the test here when no tip opened, since the next line reads through the pointer.
    ASSERT_TRUE(heat()->tip());
    EXPECT_EQ(heat()->tip()->lines(), (QStringList{"NPIT · Wed 4", "101% of plan · On plan"}));
}

// A site behind its plan gets a line, and machines get theirs only when there are two or more to
// set against each other. For SPIT, 850 - 1000 is 150 BCM short, and 850 against 1000 the week
// before is 15% less. The loaders run at 3000 / 12.5 = 240 and 5000 / 10 = 500 BCM an hour, the
// lower first.
TEST_F(PerfBoardCards, WhatNeedsAttention) {
    struct Case {
        const char* what;
        QList<PerfSiteRow> rows;
        QList<PerfMachine> loaders;
        QStringList lines;
    } cases[] = {
        {"every site on plan and one excavator", {row("NPIT", 1000, 1000), row("SPIT", 1100, 1000)},
         {loader("EX01", 5000, 10)}, {kAllClear}},
        {"one behind, one excavator: the site alone", {row("NPIT", 1000, 1000), row("SPIT", 850, 1000, 1000)},
         {loader("EX01", 5000, 10)}, {"SPIT: 85% of plan, " + kMinus + "150 BCM (" + kMinus + "15% on " + kSameDays + ")"}},
        {"all on plan, two excavators: the slower first", {row("NPIT", 1000, 1000)},
         {loader("EX01", 5000, 10), loader("EX02", 3000, 12.5, "SPIT")},
         {"EX02 (SPIT): 240 BCM an hour over 12.5 h", "EX01 (NPIT): 500 BCM an hour over 10.0 h"}},
        {"unplanned sites are never behind", {row("NPIT", 10, 0)}, {}, {kAllClear}},
    };
    for (const Case& c : cases) {
        PerfBoard b = boardOf(c.rows);
        b.loaders = c.loaders;
        // The comparison is switched off here, yet the line for SPIT still names its change on
        // last week: the texts of this card do not depend on the switch.
        show(b, false);
        QStringList shown;
        // Gathers whatever the card shows, the all-clear text and then the numbered lines up to
        // the first missing number. Comparing the whole list also catches a line too many, or an
        // all-clear shown beside a warning.
        if (at("perf.attention.clear")) shown << textAt("perf.attention.clear");
        for (int i = 0; at(QStringLiteral("perf.attention.%1").arg(i)); ++i)
            shown << textAt(QStringLiteral("perf.attention.%1").arg(i));
        EXPECT_EQ(shown, c.lines) << c.what;
    }
}

// With nothing moved the week before, a percentage would divide by zero. The footers then say so
// in words and the tables show a dash. Coal is zero in both weeks and gets the same words.
TEST_F(PerfBoardCards, AComparisonAgainstZero) {
    PerfSiteRow north = row("NPIT", 900, 1000, 0);
    north.now.dieselLitres = 500;
    north.now.downtimeMinutes = 90;
    show(boardOf({north}), true);
    for (const char* key : {"perf.tile.moved", "perf.tile.waste", "perf.tile.coal", "perf.tile.downtime"})
        EXPECT_EQ(tile(key)->subText(), "nothing " + kSameDays) << key;
    EXPECT_EQ(tile("perf.tile.achievement")->subText(), "of plan") << "no plan before";
    // 500 litres over 900 BCM is 0.556, written as 0.56. This footer keeps the burn per BCM in
    // place of a change.
    EXPECT_EQ(tile("perf.tile.diesel")->subText(), "0.56 L per BCM") << "no change to tell";
    EXPECT_EQ(league()->text(0, "change"), kDash);
    EXPECT_EQ(diesel()->text(0, "change"), kDash);
    EXPECT_EQ(diesel()->text(0, "before"), kDash);
    // And against something: the signed change on the comparison words.
    PerfSiteRow was = row("NPIT", 900, 1000, 600);
    // A plan of 800 for the earlier days gives 600 / 800 = 75% for the achievement footer, and 900
    // against 600 is a rise of 50%.
    was.before.plan = 800;
    show(boardOf({was}), true);
    EXPECT_EQ(tile("perf.tile.moved")->subText(), "+50% on " + kSameDays);
    EXPECT_EQ(tile("perf.tile.achievement")->subText(), "75% " + kSameDays);
    EXPECT_EQ(league()->text(0, "change"), "+50%");
}

TEST_F(PerfBoardCards, DieselBurnedOnlyInTheComparisonAndTheLeanestAndHeaviestBurns) {
    // NPIT burns 500 / 1000 = 0.50 litres per BCM now against 400 / 1000 = 0.40 before. SPIT stays
    // at 0.50 in both weeks, and WPIT has only its earlier 90 / 300 = 0.30.
    PerfSiteRow north = row("NPIT", 1000, 1000, 1000);
    north.now.dieselLitres = 500;
    north.before.dieselLitres = 400;  // 0.50 against 0.40: over 5% more
    PerfSiteRow south = row("SPIT", 2000, 2000, 1000);
    south.now.dieselLitres = 1000;  // 0.50 as well: the two share the leanest
    south.before.dieselLitres = 500;
    PerfSiteRow west = row("WPIT", 300, 300, 300);
    west.before.dieselLitres = 90;  // burned only last week
    PerfBoard b = boardOf({north, south, west});
    show(b, true);
    // The most litres come first: 1000, 500, and then WPIT with none. With the comparison on, a
    // site stays listed when it burned diesel in either week.
    EXPECT_EQ(dieselSites(), (QStringList{"SPIT", "NPIT", "WPIT"}));
    EXPECT_EQ(diesel()->text(2, "litres"), "0");
    EXPECT_EQ(diesel()->text(2, "lbcm"), kDash);
    EXPECT_EQ(diesel()->text(2, "before"), "0.30");
    // NPIT shares the leanest burn with SPIT and would be green by that rule. The rise from 0.40
    // to 0.50 is past the limit of 5%, and red goes before green.
    EXPECT_EQ(diesel()->ink(1, "lbcm"), theme().colors.danger) << "NPIT burns 25% more than last week";
    EXPECT_EQ(diesel()->ink(0, "lbcm"), theme().colors.positive) << "SPIT: the leanest, no worse than before";
    EXPECT_EQ(diesel()->heads(), (QStringList{"Site", "Litres", "vs before", "L/BCM", "before", "L/h"}));
    EXPECT_EQ(textAt("perf.diesel.note"),
              "L/BCM in green is the most economical site; in red, a site burning over 5% more per BCM than " + kSameDays +
                  ". L/h counts machines with meter hours read.");
    // Compare off: the site of last week's diesel goes, and nothing is red;
    // the two sharing the leanest burn are both green.
    board_->showBoard(b, false, true);
    settle();
    EXPECT_EQ(dieselSites(), (QStringList{"SPIT", "NPIT"}));
    EXPECT_EQ(diesel()->heads(), (QStringList{"Site", "Litres", "L/BCM", "L/h"})) << "no comparison columns";
    for (int row : {0, 1}) {
        EXPECT_EQ(diesel()->ink(row, "lbcm"), theme().colors.positive) << row;
        EXPECT_TRUE(diesel()->font(row, "lbcm").bold()) << row;
    }
}

// In a narrow window the tables are not squeezed but keep a minimum width inside a scrolling part,
// which has to be reachable and movable without a mouse.
TEST_F(PerfBoardCards, NarrowTablesKeepTheirWidthAndScrollSidewaysByTheArrows) {
    PerfSiteRow north = row("NPIT", 1000, 1000, 900);
    north.now.dieselLitres = 400;
    show(boardOf({north, row("SPIT", 800, 1000)}), true, 480);
    for (const char* key : {"perf.league.table", "perf.diesel.table"}) {
        auto* side = at<SideScroll>(key);
        ASSERT_TRUE(side) << key;
        EXPECT_TRUE(side->scrolls()) << key;
        EXPECT_GT(side->area()->horizontalScrollBar()->maximum(), 0) << key;
        // The league keeps 620 and the diesel table 460. Even 460 does not fit in a window of 480,
        // as the card leaves less than that for its table.
        EXPECT_EQ(side->area()->widget()->width(), key == QLatin1String("perf.league.table") ? 620 : 460) << key;
        EXPECT_EQ(side->area()->focusPolicy(), Qt::StrongFocus) << key;
        side->area()->setFocus();
        QTest::keyClick(side->area(), Qt::Key_Right);
        // The bar starts at 0, so one press to the right must move it, and one press to the left
        // must undo the whole step.
        EXPECT_GT(side->area()->horizontalScrollBar()->value(), 0) << key;
        QTest::keyClick(side->area(), Qt::Key_Left);
        EXPECT_EQ(side->area()->horizontalScrollBar()->value(), 0) << key;
    }
    show(boardOf({north, row("SPIT", 800, 1000)}), true, 1440);
    for (const char* key : {"perf.league.table", "perf.diesel.table"}) {
        EXPECT_FALSE(at<SideScroll>(key)->scrolls()) << key;
        // A table that fits must not hold up the Tab key, so its focus policy changes along with
        // the need to scroll.
        EXPECT_EQ(at<SideScroll>(key)->area()->focusPolicy(), Qt::NoFocus) << key << ": nothing to scroll, no stop";
    }
}

TEST_F(PerfBoardCards, TheTilesPerRowAndTheirWidths) {
    show(boardOf({row("NPIT", 10, 10)}), false);
    TileGrid* grid = at<Tiles>("perf.tiles")->grid();
    ASSERT_TRUE(grid);
    // Each pair of neighbours tries both sides of a limit: 699 and 700 for two or four tiles in a
    // row, 1299 and 1300 for four or seven. The widths 480 and 2000 lie well outside.
    const std::pair<int, int> cases[] = {{699, 2}, {700, 4}, {1299, 4}, {1300, 7}, {480, 2}, {2000, 7}};
    for (const auto& [width, n] : cases) {
        EXPECT_EQ(tilesPerRow(width), n) << width;
        // The grid is resized by hand, apart from the board, with the height it asks for at that
        // width. This tries every width on a single window.
        grid->resize(width, grid->heightForWidth(width));
        settle();
        EXPECT_EQ(grid->perRow(), n) << width;
        // The gaps of 12 come off first and the rest is shared equally: at 700 with four tiles,
        // (700 - 36) / 4 = 166. At 1300 with seven it is about 175.4, hence the tolerance of one
        // pixel.
        const double w = (width - (n - 1) * 12) / double(n);
        auto* first = tile("perf.tile.moved");
        EXPECT_NEAR(first->width(), w, 1) << width;
        EXPECT_EQ(tile("perf.tile.achievement")->x(), n > 1 ? int(std::round(w + 12)) : 0) << width;
        // Tile n (the first of the second row) starts the next row, 12 below.
        auto* next = grid->findChildren<StatTile*>().at(n % 7);
        // With all seven tiles in one row there is no second row to check. The remainder in the
        // index then gives 0, which keeps the lookup inside the list, and the result goes unused.
        if (n < 7) {
            EXPECT_EQ(next->y(), first->height() + 12) << width;
        }
    }
}

// Takes the widgets and the build counts before the switch and compares them afterwards. The same
// pointer shows that a card kept its chart, an equal count that it did not build its content
// again, and the churn that no widget was made along the way.
TEST_F(PerfBoardCards, TheCompareSwitchChangesOnlyWhatItShows) {
    const PerfBoard b = test::demoWeek().board();
    show(b, true);
    auto* trend = at<Trend>("perf.trend");
    auto* chart = trend->chart();
    auto* moved = tile("perf.tile.moved");
    // The counts are compared as before and after, not with a fixed number, so the test does not
    // depend on how often a card builds when first shown.
    const int leagueBuilds = at<League>("perf.league")->builds();
    auto* leagueCells = league();
    const int dieselBuilds = at<DieselSites>("perf.diesel")->builds();
    const int heatBuilds = at<Heatmap>("perf.heatmap")->builds();
    auto* pairs = at<DieselSites>("perf.diesel")->chart();
    auto* donut = at<DowntimeByCause>("perf.downtime")->donut();
    ASSERT_TRUE(chart && pairs && donut);
    EXPECT_EQ(moved->subText(), "nothing " + kSameDays) << "the demo mine moved nothing the week before";
    const test::Churn churn = test::churnOf(board_, [&] { board_->showBoard(b, false, true); });
    EXPECT_EQ(trend->chart(), chart) << "the trend's comparison goes in place";
    EXPECT_FALSE(chart->compare());
    EXPECT_EQ(tile("perf.tile.moved"), moved);
    // Without the comparison the footer falls back to the plan, in the same tile.
    EXPECT_TRUE(moved->subText()->startsWith("of ")) << moved->subText()->toStdString();
    EXPECT_EQ(at<DowntimeByCause>("perf.downtime")->donut(), donut);
    EXPECT_EQ(at<DieselSites>("perf.diesel")->chart(), pairs) << "the same sites: the pairs change in place";
    EXPECT_FALSE(pairs->showsComparison());
    EXPECT_EQ(at<League>("perf.league")->builds(), leagueBuilds) << "its comparison column goes in place";
    EXPECT_EQ(league(), leagueCells);
    EXPECT_FALSE(league()->heads().contains("vs before"));
    EXPECT_EQ(at<DieselSites>("perf.diesel")->builds(), dieselBuilds);
    EXPECT_FALSE(diesel()->heads().contains("before"));
    EXPECT_EQ(at<Heatmap>("perf.heatmap")->builds(), heatBuilds);
    EXPECT_EQ(churn.made, 0) << "nothing is made again";
    EXPECT_EQ(churn.dropped, 1) << "but the machine downtime tile's footer, which only compares";
    // This tile has no plan to fall back on, so its footer is taken away and not rewritten. That
    // is the one widget counted as dropped.
    EXPECT_EQ(tile("perf.tile.downtime")->subText(), std::nullopt);
    const auto* subtitle = at<QWidget>("perf.trend.card")->findChild<QLabel*>("panelHeader.subtitle");
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->text(), trendSubtitle(false, kSameDays));
    // And the same board again changes nothing.
    const test::Churn none = test::churnOf(board_, [&] { board_->showBoard(b, false, true); });
    // Showing an equal board with the same switches must be free of cost, so a page may call
    // showBoard() again without first checking for a change.
    EXPECT_EQ(none.made, 0);
    EXPECT_EQ(none.dropped, 0);
    EXPECT_TRUE(test::ownSheetsOutsideSharedParts(board_).isEmpty()) << test::ownSheetsOutsideSharedParts(board_).toStdString();
}

TEST_F(PerfBoardCards, AChangeOfWidthPairsTheCardsInPlace) {
    const PerfBoard b = test::demoWeek().board();
    show(b, true, 1440);
    auto* league = at<QWidget>("perf.league");
    auto* sites = at<QWidget>("perf.sites.chart");
    EXPECT_EQ(league->y(), sites->y()) << "side by side";
    EXPECT_NEAR(league->width(), sites->width(), 1) << "each half the width";
    // Only the wide flag changes here; the window stays 1440 across. The cards are stacked because
    // they are told to, and the same widgets are moved, with none made or dropped.
    const test::Churn churn = test::churnOf(board_, [&] { board_->showBoard(b, true, false); });
    EXPECT_EQ(churn.made, 0);
    EXPECT_EQ(churn.dropped, 0);
    // The churn is counted before the new layout has run, so the positions may be read only after
    // this.
    settle();
    EXPECT_GT(sites->y(), league->y()) << "one above the other";
    EXPECT_EQ(league->width(), sites->width());
    EXPECT_FALSE(board_->wide());
}

// Codes, names and causes come from records and may hold characters that look like markup. By
// default a QLabel guesses whether its text is rich and would swallow such tags, so each place
// that shows record text is checked for the tags themselves.
TEST_F(PerfBoardCards, RecordTextsAreShownAsWritten) {
    PerfSiteRow odd = row("<b>NPIT</b>", 900, 1000, 1000);
    odd.name = "<i>North</i>";
    odd.now.dieselLitres = 300;
    odd.cells[0] = 90;
    PerfBoard b = boardOf({odd});
    // Two loaders, because a single one would give the attention card no machine line. Their
    // rates, 300 and 100 BCM an hour, also settle which bar comes first in the ranking.
    b.loaders = {loader("<b>EX01</b>", 3000, 10, "<b>NPIT</b>"), loader("EX02", 1000, 10, "<b>NPIT</b>")};
    b.haulers = {PerfMachine{"<i>AD01</i>", "<b>NPIT</b>", "<u>Trucks</u>", 40, 900, std::nullopt}};
    b.causes = {{"engineering", 120}, {"<u>hot_stuff</u>", 60}};
    // The rows carry no downtime, so the total is set by hand to the sum of the causes, 120 + 60.
    // The legend below then gives the unknown cause 60 / 180 = 33%.
    b.totals.downtimeMinutes = 180;
    show(b, true);
    EXPECT_EQ(league()->text(0, "site"), "<b>NPIT</b>") << "painted as written";
    EXPECT_EQ(diesel()->text(0, "site"), "<b>NPIT</b>");
    EXPECT_EQ(heat()->codes(), QStringList{"<b>NPIT</b>"});
    const QStringList plain{"perf.attention.0", "perf.headlines.1"};
    for (const QString& name : plain) {
        auto* l = at<QLabel>(name);
        ASSERT_TRUE(l) << name.toStdString();
        // Only labels have a text format to check. The league, diesel and heat cells paint their
        // text themselves and are compared by content above.
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << name.toStdString();
        EXPECT_TRUE(l->text().contains("<b>NPIT</b>")) << name.toStdString() << ": " << l->text().toStdString();
    }
    EXPECT_EQ(heat()->cell(0, 0).tipLines().first(), "<b>NPIT</b> · Mon 2");
    // An unknown cause changes in its underscores only; the tags around it stay.
    EXPECT_EQ(downtimeLabel("<u>hot_stuff</u>"), "<u>hot stuff</u>");
    EXPECT_EQ(downtimeLabel("diesel_filling"), "Refuelling");
    EXPECT_EQ(downtimeLabel("late_start_up"), "Late start up");
    EXPECT_EQ(downtimeLabel("meeting"), "Meeting / briefing");
    EXPECT_EQ(at<DowntimeByCause>("perf.downtime")->donut()->legendTexts().at(1), "<u>hot stuff</u>  1.0 h · 33%");
    EXPECT_EQ(at<Ranking>("perf.haulers")->bars()->tipLines(0),
              (QStringList{"<i>AD01</i> · <b>NPIT</b>", "900 BCM · 40 loads", "<u>Trucks</u>"}));
    // The ranking puts the fastest machine first, the other way round from the attention card,
    // which starts with the slowest.
    EXPECT_EQ(at<Ranking>("perf.loaders")->bars()->bars().first().label, "<b>EX01</b> · <b>NPIT</b>");
}

// ---- the cards' texts over the demo week -----------------------------------------------

TEST_F(PerfBoardCards, TheDemoWeeksCardsTellItsFigures) {
    // The expected texts are formatted from the same board that is shown. This checks that each
    // tile is tied to its own figure and format, and goes on holding when the demo data changes.
    const PerfBoard b = test::demoWeek().board();
    show(b, true);
    const PerfTotals& t = b.totals;
    EXPECT_EQ(tile("perf.tile.moved")->valueText(), Fmt::loads(t.actual));
    EXPECT_EQ(tile("perf.tile.waste")->valueText(), Fmt::loads(t.waste));
    EXPECT_EQ(tile("perf.tile.coal")->valueText(), Fmt::loads(t.coal));
    EXPECT_EQ(tile("perf.tile.downtime")->valueText(), Fmt::hours(t.downtimeMinutes / 60));
    EXPECT_EQ(tile("perf.tile.diesel")->valueText(), Fmt::loads(t.dieselLitres));
    EXPECT_EQ(at<QWidget>("perf.headlines.card")->findChild<QLabel*>("panelHeader.title")->text(), "The period so far");
    for (int i = 0; i < b.headlines().size(); ++i)
        EXPECT_EQ(textAt(QStringLiteral("perf.headlines.%1").arg(i)), b.headlines()[i]);
    EXPECT_EQ(at<QWidget>("perf.trend.card")->findChild<QLabel*>("panelHeader.title")->text(), "By day");
    EXPECT_EQ(at<QWidget>("perf.heatmap.card")->findChild<QLabel*>("panelHeader.title")->text(), "Achievement by site and day");
    EXPECT_EQ(at<Trend>("perf.trend")->chart()->height(), 300);
    // A ranking shows at most ten machines. Loaders are counted from the list sorted by rate and
    // haulers from the full list.
    EXPECT_EQ(at<Ranking>("perf.loaders")->bars()->count(), std::min<int>(10, int(b.loadersByRate().size())));
    EXPECT_EQ(at<Ranking>("perf.haulers")->bars()->count(), std::min<int>(10, int(b.haulers.size())));
    EXPECT_FALSE(at("perf.loaders.empty"));
}

// ---- the keyboard ------------------------------------------------------------------------

// The cards that hold the controls of the board's focus chain, in order.
QStringList cardsOf(const QList<QWidget*>& chain, QWidget* board) {
    QStringList out;
    for (QWidget* w : chain) {
        // Climbs from the control towards the board and stops at the nearest card, so each control
        // counts once. A control outside a card adds nothing.
        for (QWidget* p = w; p && p != board; p = p->parentWidget()) {
            if (auto* card = dynamic_cast<BoardCard*>(p)) {
                out << card->objectName();
                break;
            }
        }
    }
    // Several controls of one card become a single entry at its first place. A return to an
    // earlier card would be hidden by this; the Tab walk in the test compares every step and would
    // show it.
    out.removeDuplicates();
    return out;
}

// Checks the order twice: by card from the focus chain, then by pressing Tab through each control.
// Neither list has a stop in the heat map.
TEST_F(PerfBoardCards, TabWalksTheCardsInReadingOrderAndATileOpensItsCard) {
    struct Case {
        int width;
        QStringList cards;
    } cases[] = {
        // Wide enough: the tables do not scroll and take no stop.
        {800, {"perf.tiles", "perf.trend", "perf.sites.chart", "perf.loaders", "perf.haulers", "perf.downtime",
               "perf.diesel", "perf.diesel.machines"}},
        // Narrow: the league and the diesel table scroll and take the keyboard.
        {480, {"perf.tiles", "perf.trend", "perf.league", "perf.sites.chart", "perf.loaders", "perf.haulers",
               "perf.downtime", "perf.diesel", "perf.diesel.machines"}},
    };
    for (const Case& c : cases) {
        show(test::demoWeek().board(), true, c.width, Brightness::light, 700);
        const QList<QWidget*> chain = board_->focusChain();
        EXPECT_EQ(cardsOf(chain, board_), c.cards) << c.width;
        // Tab from the first tile visits the chain in its order.
        chain.first()->setFocus();
        settle();
        for (int i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Stops at the first wrong step, because every later one would be off as well and bury
            // the useful message.
            ASSERT_EQ(QApplication::focusWidget(), chain[i])
                << c.width << " step " << i << ": " << chain[i]->objectName().toStdString() << " expected, "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing")
                << " (" << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "") << ") has it";
        }
    }
    // Every tile takes the focus; Enter or Space runs its tap, which brings
    // the card that tells its figure into view.
    const QList<CardTap*> taps = at<Tiles>("perf.tiles")->findChildren<CardTap*>();
    // The board is now the narrow one left by the last round of the loop. The tiles are picked by
    // their place among the children, downtime at 5 and diesel at 6, so a new order of tiles would
    // break the picks below.
    ASSERT_EQ(taps.size(), 7);
    for (CardTap* tap : taps) EXPECT_EQ(tap->focusPolicy(), Qt::StrongFocus);
    // Starts from the top, so that any value above 0 afterwards comes from the jump.
    scroll_->verticalScrollBar()->setValue(0);
    CardTap* downtime = taps.at(5);
    downtime->setFocus();
    QTest::keyClick(downtime, Qt::Key_Return);
    // Waits for the movement, as the scrolling need not be over when the key press returns.
    EXPECT_TRUE(test::waitFor([&] { return scroll_->verticalScrollBar()->value() > 0; }))
        << "Machine downtime brings its card into view";
    QWidget* card = at<QWidget>("perf.downtime");
    // The position is measured against the visible part of the scroll area, so a top edge between
    // 0 and the viewport's height means that the head of the card can be seen.
    const QPoint top = card->mapTo(scroll_->viewport(), QPoint(0, 0));
    EXPECT_GE(top.y(), 0);
    EXPECT_LT(top.y(), scroll_->viewport()->height());
    scroll_->verticalScrollBar()->setValue(0);
    taps.at(6)->setFocus();
    QTest::keyClick(taps.at(6), Qt::Key_Space);
    EXPECT_TRUE(test::waitFor([&] { return scroll_->verticalScrollBar()->value() > 0; })) << "Diesel issued, by Space";
}

// ---- pictures ----------------------------------------------------------------------------

TEST_F(PerfBoardCards, PicturesOfTheDemoWeek) {
    // The pictures are saved and not compared with earlier ones; the test itself checks only that
    // they can be written, that the tips open and that no stray style sheets appear. The board
    // alone gives eight: two tones, two widths, comparison on and off.
    const PerfBoard b = test::demoWeek().board();
    for (Brightness br : {Brightness::light, Brightness::dark}) {
        const QString tone = br == Brightness::light ? "light" : "dark";
        for (int width : {1440, 800}) {
            for (bool compare : {true, false}) {
                show(b, compare, width, br);
                const QString name = QStringLiteral("perf_board_%1_%2_%3.png").arg(width).arg(compare ? "compare" : "plain", tone);
                // Grabs the board and not the window, so the picture holds its full height,
                // including what lies below the visible part.
                ASSERT_TRUE(board_->grab().save(test::artefactPath(name))) << name.toStdString();
                EXPECT_TRUE(test::ownSheetsOutsideSharedParts(board_).isEmpty());
            }
        }
        // One open tip per chart, in the window as it shows it.
        show(b, true, 1440, br, 900);
        // These pointers belong to the board shown just above and hold until the next show(),
        // which comes only after this list has been used.
        const QList<std::pair<const char*, PerfChart*>> charts{
            {"trend", at<Trend>("perf.trend")->chart()},
            {"sites", at<SitesChart>("perf.sites.chart")->chart()},
            {"loaders", at<Ranking>("perf.loaders")->bars()},
            {"haulers", at<Ranking>("perf.haulers")->bars()},
            {"downtime", at<DowntimeByCause>("perf.downtime")->donut()},
            {"diesel", at<DieselSites>("perf.diesel")->chart()},
            {"machines", at<Ranking>("perf.diesel.machines")->bars()},
        };
        for (const auto& [name, chart] : charts) {
            ASSERT_TRUE(chart) << name;
            // Leaves 120 pixels above and below the chart where the scrolling allows it, which
            // gives an open tip some room inside the picture.
            scroll_->ensureWidgetVisible(chart, 0, 120);
            settle();
            // Opens the tip of the second item, or of the first when the chart has only one.
            chart->showTip(std::min(1, chart->count() - 1));
            settle();
            ASSERT_TRUE(chart->tip()) << name;
            w_->grab(QStringLiteral("perf_tip_%1_%2.png").arg(name, tone));
            // Closes the tip before the next chart, so that each picture has just one open.
            chart->hideTip();
        }
        scroll_->ensureWidgetVisible(heat(), 0, 120);
        settle();
        heat()->showTip(0, 2);
        settle();
        ASSERT_TRUE(heat()->tip());
        w_->grab(QStringLiteral("perf_tip_heat_%1.png").arg(tone));
    }
}

}  // namespace
}  // namespace qrd
