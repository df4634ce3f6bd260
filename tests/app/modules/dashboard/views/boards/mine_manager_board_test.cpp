// The mine manager board offscreen over a fake source that gives its
// figures as values: the rows by width, the skeletons and the heights they
// keep, the reuse cache and what changes in place, the machines view and its
// row, the rights without a session, the chart's modes, taps and point memo,
// the cards' forms, taps by keyboard, a theme switch, and the loading form
// in pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/chart_key.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/diesel_burn_chart.h"
#include "app/components/cards/downtime_strip.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/mine_manager_board.h"
#include "app/modules/dashboard/views/boards/mine_manager_board_test_support.h"
#include "app/modules/dashboard/views/boards/mine_manager_elements.h"
#include "fakes/fake_mine_manager_source.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"
#include "support/widget_churn.h"

namespace qrd {
namespace {

using namespace test::board;
namespace mm = mine_manager;

// Runs six passes over the event queue, since handling one event can post another, as when a board
// run changes widgets and their layouts ask for a pass of their own. It does not wait for time to
// pass, so anything that ends with an animation needs QTest::qWait as well.
void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// A test edits src_.f before open() to choose the state the board starts from, or after open()
// followed by tell() to see what the running board does with the change. Nothing reaches the board
// from an edit alone.
class MineManagerBoardView : public ::testing::Test {
protected:
    // Hours, day names and texts such as "as of 10:30" are compared literally, so the zone is
    // pinned and the result does not depend on the machine. This zone has no daylight saving, so a
    // local day is 24 hours long.
    test::FixedTz tz_{"Africa/Johannesburg"};
    fakes::FakeMineManagerSource src_;
    // Owns the window and, through Qt's parent links, the widgets below it. It is declared after
    // src_, which the board is built on, so the source outlives the board.
    std::unique_ptr<test::ThemedWindow> w_;
    // Borrowed from the widget tree of w_. open() sets this pointer and the two after it anew, and
    // they dangle once the window is gone.
    MineManagerBoard* board_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;

    void SetUp() override {
        src_.f = liveShift();
        // The source's clock starts at the same moment as the figures. A test that moves one has
        // to move the other too, as the clock tick test does.
        src_.clockRx = src_.f.now;
    }
    void TearDown() override {
        // Ends the window, and the board with it, while src_ still exists.
        w_.reset();
    }
    // The board as the page holds it: in a shimmer scope, scrolling, the window `width` wide.
    MineManagerBoard& open(int width = 1440, int height = 900, Brightness brightness = Brightness::light) {
        // May be called several times in one test. The old window and its board go at this
        // assignment, so widget pointers a test kept from before are dead, and the new board
        // starts with fresh counters.
        w_ = std::make_unique<test::ThemedWindow>(QSize(width, height), brightness);
        scroll_ = new QScrollArea;
        // The page follows the viewport's width. With no frame, no scroll bars and zero margins
        // around it, the board gets exactly the `width` asked for, and the tests that compare 880
        // with 879 rest on that.
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        AppTheme::setRole(scroll_, "clear");
        // The page's surface under the board, as the dashboard page paints it.
        page_ = new QWidget;
        AppTheme::setSurface(page_, {AppThemeContext::of(&w_->window).scheme.surface, QColor(), 0});
        board_ = new MineManagerBoard(src_);
        auto* column = new QVBoxLayout(page_);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(board_);
        scroll_->setWidget(page_);
        auto* v = new QVBoxLayout(&w_->window);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new ShimmerScope(scroll_));
        settle();
        return *board_;
    }
    // The figures moved: the board runs on the next turn.
    void tell() {
        src_.tell();
        settle();
    }
    template <class W = QWidget>
    W* find(const QString& key) const {
        // Looks through the whole tree below the board for the name and the type W together, and
        // gives null when nothing matches. With the default QWidget any widget of that name will
        // do.
        return board_->findChild<W*>(key);
    }
    QString labelText(const QString& key) const {
        auto* l = find<QLabel>(key);
        // A missing label gives a marker text instead of a null access, so a failed comparison
        // says that the label is not there.
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Null while the card loads: a skeleton tile stands inside a NaturalHeight, so the cast fails
    // on the wrapper. The skeleton tests unwrap it by hand.
    StatTile* tile(const QString& key) const { return qobject_cast<StatTile*>(board_->shownIn(key)); }
    // The badge on a tile's label line.
    TileBadge* badgeOf(const QString& key) const {
        StatTile* t = tile(key);
        return t ? t->labelLine()->findChild<TileBadge*>() : nullptr;
    }
    OwedRow* waitingRow(const QString& title) const {
        // The card may be in another form, such as its skeleton, and then there is no list to
        // search and the answer is null, the same as for a title that no row has.
        auto* list = qobject_cast<OwedList*>(board_->shownIn("dash.waiting"));
        if (!list) return nullptr;
        for (OwedRow* r : list->rows())
            if (r->item().title == title) return r;
        return nullptr;
    }
    // Every card's slot and what stands in it.
    QHash<QString, QWidget*> shown() const {
        // Values are widget addresses, so two snapshots are equal when each card still stands in
        // the very same widget. Comparing them tells an update in place from a card made anew,
        // which equal texts could not.
        QHash<QString, QWidget*> out;
        for (const char* key : {"dash.today.plan", "dash.today.actual", "dash.today.variance", "dash.today.achievement",
                                "dash.chart", "dash.stops", "dash.waiting", "dash.streams", "dash.machines",
                                "dash.downtime", "dash.diesel.issued", "dash.diesel.lph", "dash.diesel.lbcm",
                                "dash.diesel.checks", "dash.diesel.burn", "dash.diesel.stock"})
            out.insert(key, board_->shownIn(key));
        return out;
    }
    void shot(const QString& name) {
        settle();
        page_->grab().save(test::artefactPath(name));
    }
};

// ---- the frame ----

TEST_F(MineManagerBoardView, TheRowsFoldByTheBoardsWidth) {
    // The widths sit on both sides of the steps: 880 still has twelve columns with the tiles on
    // one line, 879 drops to six columns and two lines, and 559 falls under the 560 step to two
    // columns.
    const struct {
        int width;
        int columns;      // of the tile rows
        int tileLines;    // lines the four tiles take
        int chartLines;   // lines the chart and stops take
        bool capped;      // the stops card keeps to the chart's height
    } cases[] = {{880, 12, 1, 1, true}, {879, 6, 2, 2, false}, {559, 2, 2, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        open(c.width);
        // Asserted, not just expected, because the lines below index into the rows up to number 5.
        ASSERT_EQ(board_->rows().size(), 7);
        // Confirms that nothing around the board took a pixel; otherwise the cases would test
        // other widths than they name.
        EXPECT_EQ(board_->width(), c.width);
        EXPECT_EQ(board_->rows()[0]->plan().columns, c.columns);
        EXPECT_EQ(board_->rows()[0]->plan().lines, c.tileLines);
        EXPECT_EQ(board_->rows()[1]->plan().lines, c.chartLines);
        EXPECT_EQ(board_->rows()[4]->plan().lines, c.tileLines);
        auto* stops = qobject_cast<RowsThatFit*>(board_->shownIn("dash.stops"));
        ASSERT_TRUE(stops);
        // The cap shows as a NaturalHeight inside the stops card. Where the card has no cap there
        // is none to find, so its presence stands for the cap itself.
        auto* capped = stops->findChild<NaturalHeight*>();
        EXPECT_EQ(bool(capped), c.capped);
        if (capped) {
            EXPECT_EQ(capped->maxHeight(), mm::kChartCardHeight);
        }
        // Below 560 every other card stands on a line of its own.
        if (c.width < 560) {
            for (int row : {1, 2, 3, 5}) EXPECT_EQ(board_->rows()[row]->plan().lines, 2) << row;
        }
    }
    // The same step at the function that decides it: at 880 the cap is the chart card's 310, and
    // one pixel less there is no cap, which leaves the card as tall as its rows ask.
    EXPECT_EQ(mm::stopsCap(880), 310);
    EXPECT_FALSE(mm::stopsCap(879));
}

TEST_F(MineManagerBoardView, RowsSpansAndEqualHeights) {
    open();
    const QList<BoardRow*> rows = board_->rows();
    // `row` is the index from the top of the board. Rows 1 and 5 do not stretch their cards to a
    // common height, and the last row has no gap.
    const struct {
        int row;
        int narrow;
        bool equal;
        double gap;
    } cases[] = {{0, 2, true, 14}, {1, 1, false, 14}, {2, 1, true, 14}, {3, 1, true, 14},
                 {4, 2, true, 14}, {5, 1, false, 14}, {6, 1, false, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(rows[c.row]->narrowColumns(), c.narrow) << c.row;
        EXPECT_EQ(rows[c.row]->equalHeights(), c.equal) << c.row;
        EXPECT_EQ(rows[c.row]->gap(), c.gap) << c.row;
    }
    // The chart and the stops each keep at least the chart card's height.
    EXPECT_GE(board_->slotOf("dash.stops")->height(), 310);
    // Row 1 does not equalise its cards, so the minimum has to hold for each slot by itself. It is
    // a floor, hence "at least" and not "equal".
    EXPECT_GE(board_->slotOf("dash.chart")->height(), 310);
    // Month to date: one constant card.
    auto* mtd = find<DashCard>("dash.mtd");
    ASSERT_TRUE(mtd);
    EXPECT_EQ(mtd->title(), "Month to date");
    auto* empty = mtd->findChild<CardEmptyLine*>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "Month figures arrive with the tracker views");
    EXPECT_EQ(board_->body()->spacing(), 14);
    // On a phone the gaps are 12.
    open(420, 860);
    // Read from the board again, since the second open() destroyed the rows that the local list
    // points to.
    EXPECT_EQ(board_->rows()[0]->gap(), 12);
    EXPECT_EQ(board_->body()->spacing(), 12);
}

TEST_F(MineManagerBoardView, SkeletonsKeepTheirFooterLinesAndSlots) {
    // Set before open(), so the board has never seen content and has no earlier footer to go by.
    src_.f.loading = true;
    open();
    // Never built with content: one footer placeholder line.
    for (const char* key : {"dash.today.plan", "dash.today.actual", "dash.diesel.issued"}) {
        SkeletonSlot* slot = board_->slotOf(key);
        ASSERT_TRUE(slot) << key;
        EXPECT_TRUE(slot->loading()) << key;
        EXPECT_EQ(slot->slotName(), key);
        // A skeleton comes wrapped in a NaturalHeight that holds the height, so the tile is its
        // child and not the piece in the slot.
        auto* fit = qobject_cast<NaturalHeight*>(board_->shownIn(key));
        ASSERT_TRUE(fit) << key;
        auto* sk = qobject_cast<StatTile*>(fit->child());
        ASSERT_TRUE(sk) << key;
        EXPECT_TRUE(sk->loading());
        EXPECT_EQ(sk->options().skeletonSubLines, 1) << key;
    }
    auto* gauge = qobject_cast<StatTile*>(qobject_cast<NaturalHeight*>(board_->shownIn("dash.today.achievement"))->child());
    EXPECT_TRUE(gauge->options().skeletonGauge);
    // Content: a filed plan has no footer, Actual has one.
    src_.f.loading = false;
    tell();
    EXPECT_FALSE(board_->slotOf("dash.today.plan")->loading());
    // The board remembers the footer lines of the last content. These two counts, 0 and 1, are
    // what later skeletons are drawn with, in place of the single line assumed at first.
    EXPECT_EQ(board_->tileLines("plan"), 0);
    EXPECT_EQ(board_->tileLines("actual"), 1);
    // Kept to show further down that going back to loading does not move the page by a pixel.
    const int planHeight = board_->slotOf("dash.today.plan")->height();
    // Loading again: the plan's skeleton draws no footer line, the diesel tiles one.
    src_.f.loading = true;
    tell();
    auto* plan = qobject_cast<StatTile*>(qobject_cast<NaturalHeight*>(board_->shownIn("dash.today.plan"))->child());
    ASSERT_TRUE(plan);
    // The first skeleton of this same tile had one line; now it has none, because the content in
    // between had no footer.
    EXPECT_EQ(plan->options().skeletonSubLines, 0);
    auto* issued = qobject_cast<StatTile*>(qobject_cast<NaturalHeight*>(board_->shownIn("dash.diesel.issued"))->child());
    EXPECT_EQ(issued->options().skeletonSubLines, 1);
    // Every card is in its skeleton form, in a slot that holds the card's height.
    for (auto [key, piece] : shown().asKeyValueRange()) {
        // Walks the full set of cards, so one that stays in its content form while the figures
        // load is caught by name.
        EXPECT_TRUE(board_->slotOf(key)->loading()) << key.toStdString();
        EXPECT_TRUE(qobject_cast<NaturalHeight*>(piece)) << key.toStdString();
    }
    EXPECT_EQ(board_->slotOf("dash.today.plan")->height(), planHeight);
    // The chart's skeleton draws 24 columns by hour.
    EXPECT_TRUE(board_->shownIn("dash.chart")->findChild<HourlyPaceChartSkeleton*>("dash.chart"));
}

TEST_F(MineManagerBoardView, TheReuseCacheKeepsWhatDidNotChange) {
    open();
    // Counts the cards built since the board was made. The tests compare against this base instead
    // of a fixed number, which would change with each card added.
    const int makes = board_->reuse().makes();
    const QHash<QString, QWidget*> before = shown();
    // The same figures again: nothing made, nothing taken.
    for (int i = 0; i < 3; ++i) tell();
    EXPECT_EQ(board_->reuse().makes(), makes);
    // No update either: a card whose input compares equal is left alone and not merely refreshed
    // with the same values.
    EXPECT_EQ(board_->reuse().updates(), 0);
    EXPECT_EQ(shown(), before);
    // One figure: its tile takes it in place.
    src_.f.dieselLph = 44;
    tell();
    EXPECT_EQ(board_->reuse().makes(), makes);
    // The cache goes by keys of its own, shorter than the slots' names: "dz.lph" here is the card
    // in "dash.diesel.lph".
    EXPECT_EQ(board_->reuse().updatesOf("dz.lph"), 1);
    // The total equals the count for that one key, so no other card took an update.
    EXPECT_EQ(board_->reuse().updates(), 1);
    EXPECT_EQ(tile("dash.diesel.lph")->valueText(), "44");
    EXPECT_EQ(shown(), before);
    // Another form of a card makes it anew, that card alone.
    src_.f.productionMinutes = src_.f.engineeringMinutes = src_.f.pitStoppedMinutes = 0;
    tell();
    EXPECT_EQ(board_->reuse().makes(), makes + 1);
    // Two makes for this key: one when the board opened and one for the form with no stops. With
    // the total up by one, no other card was rebuilt.
    EXPECT_EQ(board_->reuse().makesOf("downtime"), 2);
    EXPECT_NE(board_->shownIn("dash.downtime"), before["dash.downtime"]);
    EXPECT_EQ(labelText("dash.downtime.none"), mm::kNoStopsLine);
    // The downtime card is taken out of both snapshots, and the rest must match address for
    // address.
    QHash<QString, QWidget*> now = shown();
    now.remove("dash.downtime");
    QHash<QString, QWidget*> was = before;
    was.remove("dash.downtime");
    EXPECT_EQ(now, was);
}

// ---- in place ----

TEST_F(MineManagerBoardView, ClockTicksWithNothingNewMakeNoWidget) {
    open();
    const int makes = board_->reuse().makes();
    // Counts widgets made and dropped below the board while the lambda runs. It would also catch a
    // label or chip replaced inside a card, which the reuse counters cannot see.
    const test::Churn churn = test::churnOf(board_, [&] {
        for (int i = 1; i <= 100; ++i) {
            // A hundred ticks of 20 seconds move the clock by 2,000 seconds, a little over 33
            // minutes, while the other figures stay as they are.
            src_.f.now = src_.f.now.addSecs(20);
            src_.clockRx = src_.f.now;
            src_.tell();
            // One pass per tick and not settle(), so that the ticks arrive in separate turns and
            // the board has a reason to run for many of them.
            QCoreApplication::processEvents();
        }
    });
    EXPECT_EQ(churn.made, 0);
    EXPECT_EQ(churn.dropped, 0);
    EXPECT_EQ(board_->reuse().makes(), makes);
    EXPECT_EQ(board_->reuse().updates(), 0);
    // Without this the zeros above would prove nothing, since a board that never ran makes no
    // widgets either. The bound is loose because several ticks may share a run.
    EXPECT_GE(board_->runs(), 50);  // runs coalesce within one turn, never pile up
}

TEST_F(MineManagerBoardView, ANewLoadUpdatesOnlyTheCardsThatHoldItInTheirWidgets) {
    open();
    const QHash<QString, QWidget*> before = shown();
    auto* actual = tile("dash.today.actual");
    auto* chart = qobject_cast<HourlyPaceChart*>(board_->shownIn("dash.chart"));
    ASSERT_TRUE(actual && chart);
    // The chart counts how often it builds its body, which tells a column that moved from a chart
    // laid out again within the same widget.
    const int chartBuilds = chart->bodyBuilds();
    const test::Churn churn = test::churnOf(board_, [&] {
        // One more load of 20 BCM of coal in the running hour.
        MineManagerFigures& f = src_.f;
        // The source hands over finished figures and adds nothing up, so the load of 20 has to be
        // entered wherever it counts: the totals, the coal, the variance, the material and the
        // hour. Leaving one out would make the cards disagree.
        f.actualBcm += 20;
        f.coalBcm += 20;
        f.totalBcm += 20;
        f.loads += 1;
        f.achievement.actual += 20;
        *f.achievement.variance += 20;
        // Given as a value like the rest; the tile prints this number and the test does not derive
        // it from the figures above.
        f.achievement.percent = 31.8;
        f.byKind[MaterialKind::coal].actual += 20;
        f.hours[4].bcm += 20;
        f.hours[4].loads += 1;
        tell();
    });
    EXPECT_EQ(churn.made, 0);
    EXPECT_EQ(churn.dropped, 0);
    EXPECT_EQ(shown(), before);  // every card in the widget it had
    EXPECT_EQ(actual->valueText(), "4,020.0");
    EXPECT_EQ(actual->subText(), "coal 1,520.0 · waste 2,300.0 · 201 loads");
    // The variance moves from -8,200 to -8,180. The text uses the typographic minus, U+2212, so a
    // plain hyphen in the expectation would not match.
    EXPECT_EQ(tile("dash.today.variance")->valueText(), "\u22128,180.0");
    EXPECT_EQ(tile("dash.today.achievement")->valueText(), "31.8%");
    EXPECT_EQ(chart->points()[4].bcm, 820);
    EXPECT_EQ(chart->bodyBuilds(), chartBuilds);  // the running column moved in place
    const auto& r = board_->reuse();
    for (const char* key : {"actual", "variance", "achievement", "chart", "streams"}) EXPECT_EQ(r.updatesOf(key), 1) << key;
    // Five keys with one update each make five in total, so the plan, the stops, the downtime, the
    // diesel cards and the rest took nothing.
    EXPECT_EQ(r.updates(), 5);
    auto* kinds = board_->shownIn("dash.streams")->findChild<KindRows*>();
    ASSERT_TRUE(kinds);
    EXPECT_EQ(kinds->rows()[0].actual, 1520);
}

TEST_F(MineManagerBoardView, NoWidgetUnderTheBoardCarriesAStyleSheet) {
    // A shift awaiting approval and the right to confirm bring more pieces onto the board, so that
    // their widgets are walked as well.
    src_.f.awaitingApproval = {{shiftOn(4, ShiftKind::night, ShiftStatus::pending_approval), std::chrono::hours(5)}};
    src_.permissions = QSet<QString>{"production.confirm", "report.read"};
    open();
    int widgets = 0;
    for (QWidget* w : board_->findChildren<QWidget*>()) {
        ++widgets;
        EXPECT_TRUE(w->styleSheet().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    // Guards the loop: on a board with hardly any widgets the check above would pass without
    // having tested much.
    EXPECT_GT(widgets, 100);
}

// ---- the machines view ----

TEST_F(MineManagerBoardView, TheMachinesViewRebuildsItsRow) {
    open();
    // A QPointer turns null when its widget is deleted, which is how the test sees below that the
    // row was destroyed and not just changed.
    QPointer<BoardRow> row = board_->rows()[3];
    QWidget* downtime = board_->shownIn("dash.downtime");
    EXPECT_TRUE(row->equalHeights());
    // Kept across the change of view and used again at the end, so the board must carry the
    // segment over and not make another.
    auto* segment = board_->machinesSegment();
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->width(), mm::kMachinesSegmentWidth);
    MachineWindowRow r;
    r.machineId = QStringLiteral("ad02");
    r.bucket = MachineBucket::adt;
    r.fleetNo = QStringLiteral("NPIT-AD02");
    r.hours = 3.5;
    r.shiftCount = 1;
    src_.f.machineRows = {{MachineBucket::adt, {r}}};
    // Assigning the view is enough to make the board run; no tell() is needed, since the choice
    // belongs to the board and not to the source.
    board_->machinesView = MachinesView::machines;
    settle();
    // The source was asked with the new view, so the rows in the table were read for it and not
    // left from the classes.
    EXPECT_EQ(src_.viewsRead.last(), MachinesView::machines);
    EXPECT_FALSE(row);  // made anew
    EXPECT_FALSE(board_->rows()[3]->equalHeights());
    // The cards keep their slots; the downtime card its widget.
    EXPECT_EQ(board_->shownIn("dash.downtime"), downtime);
    // Looked up through the slot after the change, because the card was built for the other view
    // and its table may not be the earlier one.
    auto* table = board_->shownIn("dash.machines")->findChild<MachinesTable*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->options().view, MachinesView::machines);
    EXPECT_EQ(table->options().machineRows.size(), 1);
    EXPECT_EQ(table->options().idleOnRegister.size(), 6);
    // The segment went with the card into the new one.
    EXPECT_TRUE(board_->shownIn("dash.machines")->isAncestorOf(segment));
    board_->machinesView = MachinesView::classes;
    settle();
    // The way back restores equal heights, so the row's setting follows the view in both
    // directions.
    EXPECT_TRUE(board_->rows()[3]->equalHeights());
}

// ---- rights ----

TEST_F(MineManagerBoardView, RightsWithoutASession) {
    // No value means that there is no session, which differs from an empty set further down: that
    // is a session without a single right. Without a session the board goes by the destinations
    // alone for reports, and confirming is refused.
    src_.permissions.reset();
    src_.destinations = QSet<NavId>{NavId::reports, NavId::logsheet};
    open();
    EXPECT_TRUE(board_->openReports());  // the shell's destinations alone
    EXPECT_FALSE(board_->canConfirm());
    EXPECT_FALSE(board_->openShifts());
    EXPECT_FALSE(board_->openDowntime());
    // Read once for the board's life.
    src_.destinations = QSet<NavId>{};
    // Still true although the destination has been taken away, because the answer was kept from
    // the first reading.
    EXPECT_TRUE(board_->openReports());
    // The fake notes each question it gets. One entry after two calls of openReports() shows that
    // the second was answered from memory.
    EXPECT_EQ(src_.asked.count(NavId::reports), 1);
    // With a session the report right counts, and the confirm right is read at every use.
    src_.permissions = QSet<QString>{};
    src_.destinations = QSet<NavId>{NavId::reports};
    // A new board is needed here, since the first one would go on with the destinations it had
    // already read.
    open();
    // The destination is there but the session lacks the report right, and with a session both are
    // required.
    EXPECT_FALSE(board_->openReports());
    EXPECT_FALSE(board_->canConfirm());
    src_.permissions = QSet<QString>{"production.confirm"};
    // True at once on the same board, with neither tell() nor open(): the confirm right is not
    // kept, so losing it during a session takes effect as well.
    EXPECT_TRUE(board_->canConfirm());
}

// ---- tiles ----

TEST_F(MineManagerBoardView, TilesShowTheirBadgesAndFooters) {
    src_.f.awaitingApproval = {{shiftOn(4, ShiftKind::night, ShiftStatus::pending_approval), std::chrono::hours(5)}};
    open();
    StatTile* plan = tile("dash.today.plan");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->labelText(), "PLAN");
    EXPECT_EQ(plan->valueText(), "40,000.0");
    // A filed plan has no footer at all, which is why its line count is 0 and its skeleton drops
    // the line.
    EXPECT_FALSE(plan->subText());
    auto* badge = badgeOf("dash.today.plan");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->chip()->objectName(), "dash.today.plan.badge");
    // The cast is unchecked and holds as long as this badge is built on a TagChip; another kind of
    // chip would need another test.
    EXPECT_EQ(static_cast<TagChip*>(badge->chip())->text(), "FILED");
    auto* provisional = badgeOf("dash.today.actual");
    ASSERT_TRUE(provisional);
    EXPECT_EQ(provisional->chip()->objectName(), "dash.today.provisional");
    const auto& colours = AppThemeContext::appColors(board_);
    EXPECT_EQ(static_cast<TagChip*>(provisional->chip())->fill(), colours.warnContainer);
    EXPECT_EQ(static_cast<TagChip*>(provisional->chip())->textColor(), colours.onWarnContainer);
    // The range form: part filed; the badge is swapped in place.
    src_.f.windowDays = {midnight(4), midnight(5)};
    src_.f.days = {DaySummary{.day = midnight(4), .state = HourState::elapsed, .bcm = 30000, .plan = 40000, .loads = 1500,
                              .hasShifts = true},
                   DaySummary{.day = midnight(5), .state = HourState::current, .bcm = 4000, .plan = 40000, .loads = 200,
                              .hasShifts = true}};
    // Two days have started, one with a filed plan and one without. That mix gives "PART FILED" on
    // the badge and "1 day with no plan" in the footer.
    src_.f.planDays = {.capacity = 0, .filed = 1, .none = 1, .started = 2};
    // A range has no hours to draw; its days, set above, take their place.
    src_.f.hours.clear();
    tell();
    EXPECT_EQ(tile("dash.today.plan"), plan);
    // Fetched again, because the badge is swapped while the tile stays, and the old pointer may no
    // longer be valid.
    badge = badgeOf("dash.today.plan");
    ASSERT_TRUE(badge);
    EXPECT_EQ(static_cast<TagChip*>(badge->chip())->text(), "PART FILED");
    EXPECT_EQ(plan->subText(), "1 day with no plan");
    EXPECT_EQ(board_->tileLines("plan"), 1);
    // A section: the variance and achievement say so.
    src_.f.section = QStringLiteral("B1");
    tell();
    EXPECT_EQ(tile("dash.today.variance")->subText(), "no section variance");
    EXPECT_EQ(tile("dash.today.achievement")->subText(), "no section variance");
    // Two remarks share the single footer line, joined by a middle dot, with the one about missing
    // plans first.
    EXPECT_EQ(plan->subText(), "1 day with no plan · site plan");
}

// ---- the chart ----

TEST_F(MineManagerBoardView, TheChartByHourAndItsTaps) {
    src_.destinations = QSet<NavId>{NavId::logsheet};
    open();
    auto* chart = qobject_cast<HourlyPaceChart*>(board_->shownIn("dash.chart"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->objectName(), "dash.chart");
    EXPECT_EQ(chart->options().title, "By hour");
    EXPECT_EQ(chart->options().subtitle, "BCM per hour");
    EXPECT_EQ(chart->options().runningLabel, "This hour");
    EXPECT_EQ(chart->options().planWord, "plan");
    EXPECT_EQ(chart->points().size(), 12);
    EXPECT_TRUE(chart->isAncestorOf(board_->streamSegment()));
    // Enter on a column opens the logsheet at that hour.
    chart->setFocus(Qt::TabFocusReason);
    // Focus starts on column 0, so two steps to the right reach column 2.
    QTest::keyClick(chart, Qt::Key_Right);
    QTest::keyClick(chart, Qt::Key_Right);
    EXPECT_EQ(chart->trackballIndex(), 2);
    QTest::keyClick(chart, Qt::Key_Return);
    ASSERT_EQ(src_.logsheets.size(), 1);
    // Column 0 is the hour from 06:00, so column 2 is 08:00 on the 5th.
    EXPECT_EQ(src_.logsheets[0].first, at(5, 8));
    EXPECT_EQ(src_.logsheets[0].second, "NPIT");
    // Out of range: nothing.
    chart->options().onBarTap(40);
    // 40 lies far beyond the twelve columns, so the handler has to check the index before it looks
    // up an hour.
    EXPECT_EQ(src_.logsheets.size(), 1);
    // The waste stream: its summaries, the subtitle.
    board_->streamKind = MaterialKind::waste;
    settle();
    // The summaries are read again for the chosen stream, so the chart does not only change its
    // subtitle.
    EXPECT_EQ(src_.streamsRead.last(), MaterialKind::waste);
    EXPECT_EQ(chart->options().subtitle, "BCM per hour · waste");
    EXPECT_EQ(board_->shownIn("dash.chart"), chart);
}

TEST_F(MineManagerBoardView, HourTapsNeedASiteAndTheLogsheet) {
    src_.destinations = QSet<NavId>{};
    open();
    auto* chart = qobject_cast<HourlyPaceChart*>(board_->shownIn("dash.chart"));
    ASSERT_TRUE(chart);
    // Without the logsheet the chart is given no handler at all, so the keyboard press below has
    // nothing to call.
    EXPECT_FALSE(chart->options().onBarTap);
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Return);
    EXPECT_TRUE(src_.logsheets.isEmpty());
}

TEST_F(MineManagerBoardView, TheChartByDayNarrowsTheBoard) {
    open();
    src_.f.windowDays = {midnight(4), midnight(5)};
    src_.f.hours.clear();
    src_.f.days = {DaySummary{.day = midnight(4), .state = HourState::elapsed, .bcm = 30000, .plan = 40000, .loads = 1500,
                              .hasShifts = true},
                   DaySummary{.day = midnight(5), .state = HourState::current, .bcm = 4000, .plan = 40000, .loads = 200,
                              .hasShifts = true}};
    // The filter changes along with the data. The window's days alone do not make the scope a
    // range.
    src_.f.filter = src_.f.filter.copyWith({.scope = DashboardScope::range});
    tell();
    auto* chart = qobject_cast<HourlyPaceChart*>(board_->shownIn("dash.chart"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->options().title, "By day");
    EXPECT_EQ(chart->options().runningLabel, "Today");
    EXPECT_EQ(chart->points().size(), 2);
    EXPECT_EQ(chart->points()[0].label, "Wed 4");
    chart->setFocus();
    // The first Return acts on column 0, the 4th. End moves to the last column, the 5th, where the
    // second Return acts, so two filters are applied in that order.
    QTest::keyClick(chart, Qt::Key_Return);
    QTest::keyClick(chart, Qt::Key_End);
    QTest::keyClick(chart, Qt::Key_Return);
    ASSERT_EQ(src_.applied.size(), 2);
    EXPECT_EQ(src_.applied[0].scope(), DashboardScope::today);
    ASSERT_TRUE(src_.applied[0].anchor());
    // The production day starts at 06:00, so the anchor is 06:00 on the 4th and not midnight. The
    // moments are compared, not how they are written.
    EXPECT_TRUE(src_.applied[0].anchor()->isSameMoment(at(4, 6)));
    EXPECT_FALSE(src_.applied[1].anchor());  // today's production day: live
    // Eight days: no columns, the text that says why.
    for (int d = 6; d <= 11; ++d) src_.f.windowDays << midnight(d);
    // With the 4th and 5th from before, the window now holds eight days, from the 4th to the 11th.
    src_.f.days.clear();
    tell();
    EXPECT_EQ(chart->options().emptyText, "Hours are drawn for a shift or a day; pick Today or Yesterday");
    EXPECT_TRUE(chart->points().isEmpty());
}

TEST_F(MineManagerBoardView, ChartPointsAreKeptForTheSameSummariesList) {
    open();
    // Two steps save work here. The same list object skips the conversion to points, and points
    // that come out equal skip the update of the chart. The counts below tell the two apart.
    const int conversions = board_->pointConversions();
    const int makes = board_->reuse().makes();
    tell();  // the same list object again
    EXPECT_EQ(board_->pointConversions(), conversions);
    // An equal list made anew: converted again, equal points, the chart kept as it was.
    src_.f.hours = hoursOf();
    tell();
    // One more conversion, since the memo goes by the list object and not by its content. The
    // equality of the points then stops the change from reaching the chart.
    EXPECT_EQ(board_->pointConversions(), conversions + 1);
    EXPECT_EQ(board_->reuse().makes(), makes);
    EXPECT_EQ(board_->reuse().updatesOf("chart"), 0);
}

// ---- downtime and stops ----

TEST_F(MineManagerBoardView, DowntimeCardForms) {
    open();
    EXPECT_EQ(qobject_cast<DashCard*>(board_->shownIn("dash.downtime"))->title(), "Downtime today");
    auto* eng = find<DowntimePair>("dash.downtime.engineering");
    ASSERT_TRUE(eng);
    EXPECT_EQ(eng->figure()->text(), "45m");
    EXPECT_EQ(eng->figure()->objectName(), "dash.downtime.engineering.figure");
    EXPECT_EQ(labelText("dash.downtime.pit"), "pit stopped 25m");
    EXPECT_EQ(labelText("dash.downtime.asOf"), "as of 10:30");
    auto* strip = find<DowntimeStrip>("dash.downtime.strip");
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->bars().size(), 2);
    // A 10-minute engineering stop reads 10m, in place.
    src_.f.engineeringMinutes = 10;
    src_.f.loss.unratedStops = 1;
    tell();
    // The same widget shows the new figure, so the change from 45m to 10m did not alter the form
    // of the card.
    EXPECT_EQ(find<DowntimePair>("dash.downtime.engineering"), eng);
    EXPECT_EQ(eng->figure()->text(), "10m");
    // The note on unrated stops is added to the footer after the time and does not replace it.
    EXPECT_EQ(labelText("dash.downtime.asOf"), "as of 10:30 · 1 stop with no rate (loss understated)");
    // Not started, nothing stopped.
    src_.f.started = false;
    src_.f.productionMinutes = src_.f.engineeringMinutes = src_.f.pitStoppedMinutes = 0;
    tell();
    // Fetched anew, because with no minutes the card takes another form. It also differs from a
    // started shift without stops, which shows a line named "dash.downtime.none" instead of this
    // empty text.
    auto* card = qobject_cast<DashCard*>(board_->shownIn("dash.downtime"));
    EXPECT_FALSE(card->subtitleText());
    EXPECT_FALSE(card->footer());
    EXPECT_EQ(find<CardEmptyLine>("dash.downtime.empty")->text(), "No downtime captured in this window");
    // A range across two months.
    src_.f.windowDays = {midnight(27, 2), midnight(28, 2), midnight(1)};
    tell();
    // The title runs from the first to the last day of the window and names both months, as they
    // differ.
    EXPECT_EQ(qobject_cast<DashCard*>(board_->shownIn("dash.downtime"))->title(), QStringLiteral("Downtime · 27 Feb \u2013 1 Mar"));
}

TEST_F(MineManagerBoardView, StopsCardRowsCountAndTaps) {
    // Three stops join the one that the figures already hold, which makes four.
    src_.f.openStops << stop("s2", QString("rd05"), at(5, 10, 15)) << stop("s3", QString("rd06"), at(5, 10, 20))
                     << stop("s4", QString("rd07"), at(5, 10, 25));
    src_.f.openStopsClockRelative = true;
    src_.destinations = QSet<NavId>{NavId::downtime};
    open(860);  // below 880: no cap, three rows
    auto* fit = qobject_cast<RowsThatFit*>(board_->shownIn("dash.stops"));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->rows(), 3);
    auto* list = fit->card()->findChild<OpenStopList*>();
    ASSERT_TRUE(list);
    // The list shows three rows while the chip below counts four, so the count comes from the
    // stops and not from the rows drawn.
    EXPECT_EQ(list->rows().size(), 3);
    EXPECT_EQ(list->options().heading, "Open now");
    auto* chip = fit->card()->findChild<TagChip*>("dash.stops.count");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "4 OPEN");
    // Enter on a row opens Downtime.
    CardTap* tap = list->rows()[0]->tapSurface();
    ASSERT_TRUE(tap);
    tap->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tap, Qt::Key_Return);
    QTest::qWait(200);  // the click lands after its animation
    EXPECT_EQ(src_.wentTo, (QList<NavId>{NavId::downtime}));
    // A new description starts the rows again from three.
    src_.f.openStops[0].description = QStringLiteral("Tyre change, rim cracked");
    // The card inside is rebuilt while the RowsThatFit around it stays, so the test watches its
    // build counter and not its address.
    const int builds = fit->builds();
    tell();
    EXPECT_EQ(board_->shownIn("dash.stops"), fit);
    EXPECT_GT(fit->builds(), builds);
    // Nothing stopped: the empty line, no chip.
    src_.f.openStops.clear();
    tell();
    EXPECT_FALSE(fit->card()->findChild<TagChip*>("dash.stops.count"));
    EXPECT_TRUE(fit->card()->findChild<OpenStopList*>()->rows().isEmpty());
}

// Beside the chart, two stops fit its height: none is shed for the least
// size the card would have at its narrowest, and the card is as tall as the chart.
TEST_F(MineManagerBoardView, TwoStopsFitBesideTheChart) {
    src_.f.machines.insert("rd05", machine("rd05", "NPIT-RD05"));
    src_.f.openStops << stop("s2", QString("rd05"), at(5, 10, 15));
    open(1440);
    auto* fit = qobject_cast<RowsThatFit*>(board_->shownIn("dash.stops"));
    ASSERT_TRUE(fit);
    // This is how many rows the card is allowed, not how many it has. There are two stops, so the
    // list below holds two.
    EXPECT_EQ(fit->rows(), 3);
    // One build means that the first try fitted and no row was dropped to find the height.
    EXPECT_EQ(fit->builds(), 1);
    EXPECT_EQ(fit->card()->findChild<OpenStopList*>()->rows().size(), 2);
    EXPECT_EQ(fit->height(), int(mm::kChartCardHeight));
    EXPECT_EQ(fit->card()->height(), int(mm::kChartCardHeight));
    // Uncapped, the card is as tall as its rows ask.
    open(420, 860);
    fit = qobject_cast<RowsThatFit*>(board_->shownIn("dash.stops"));
    // The height is what the card itself asks for at this width, with nothing cut off and nothing
    // left over.
    EXPECT_EQ(fit->height(), fit->card()->heightForWidth(fit->width()));
}

TEST_F(MineManagerBoardView, StopRowsAreInertWithoutDowntime) {
    src_.destinations = QSet<NavId>{};
    open(1000);
    auto* list = qobject_cast<RowsThatFit*>(board_->shownIn("dash.stops"))->card()->findChild<OpenStopList*>();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->options().onOpen);
}

// A capped list keeps its rows while it overflows by less than half a pixel.
class RowsCard : public QWidget {
public:
    explicit RowsCard(int rows) : rows_(rows) {}
    // Plain sums for the cases below: three rows are 110 pixels high, two are 80 and one is 50.
    QSize sizeHint() const override { return {200, 20 + 30 * rows_}; }
    // The least size equals the wanted size, so the card cannot be squeezed under the cap and an
    // overflow remains visible.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int rows_;
};

TEST_F(MineManagerBoardView, RowsThatFitHaveHalfAPixelOfTolerance) {
    test::ThemedWindow w;
    // A cap of 109.6 is exceeded by 0.4 and all three rows stay. At 109.4 the excess is 0.6 and
    // the card drops to two rows, 80 pixels. At 10 even one row is too tall, yet one remains,
    // since the list does not go down to nothing.
    const struct {
        double cap;
        int rows;
    } cases[] = {{110 - 0.4, 3}, {110 - 0.6, 2}, {10, 1}};
    for (const auto& c : cases) {
        auto* fit = new RowsThatFit(c.cap, 1, [](int rows) { return new RowsCard(rows); }, &w.window);
        fit->setGeometry(0, 0, 300, 200);
        fit->show();
        // Rows are dropped over several turns of the event loop, so it takes a number of passes to
        // come to rest; pending() below confirms that it has.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(fit->rows(), c.rows) << c.cap;
        EXPECT_FALSE(fit->pending());
        // The window is shared by the cases, so each widget is removed before the next one is
        // shown.
        delete fit;
    }
}

// ---- machines ----

TEST_F(MineManagerBoardView, MachinesCardRowsNoteAndCaption) {
    src_.f.live = false;
    open();
    auto* table = board_->shownIn("dash.machines")->findChild<MachinesTable*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->options().classRows.size(), 2);
    // Not live, so there is no count of working machines; the note below stands in its place, and
    // a zero would read as none working.
    EXPECT_FALSE(table->options().classRows[0].working);
    EXPECT_EQ(table->options().workingNote, "live only");
    // Outside a live window the caption names the settled shift that the utilisation comes from.
    EXPECT_EQ(labelText("dash.machines.utilisation"), "Utilisation · settled: Wed 4 Mar · Night");
    EXPECT_TRUE(board_->shownIn("dash.machines")->isAncestorOf(board_->machinesSegment()));
}

// ---- diesel ----

TEST_F(MineManagerBoardView, DieselUnreadSaysSoOnEveryCard) {
    src_.f.dieselTotals = {};
    // Empty totals alone would mean that nothing was captured. This flag makes the cards say that
    // the reading failed.
    src_.f.dieselReadFailed = true;
    open();
    for (const char* key : {"dash.diesel.issued", "dash.diesel.lph", "dash.diesel.lbcm", "dash.diesel.checks"})
        EXPECT_EQ(tile(key)->subText(), "diesel not available") << key;
    EXPECT_EQ(board_->shownIn("dash.diesel.burn")->findChild<CardEmptyLine*>()->text(),
              "Diesel could not be read on this device");
    EXPECT_EQ(board_->shownIn("dash.diesel.stock")->findChild<CardEmptyLine*>()->text(),
              "Diesel could not be read on this device");
    // Read again with nothing there: the pit has no holder.
    src_.f.dieselReadFailed = false;
    tell();
    // The totals are still empty and only the flag has changed, so the two texts keep a failed
    // reading apart from a pit without any holder.
    EXPECT_EQ(board_->shownIn("dash.diesel.stock")->findChild<CardEmptyLine*>()->text(),
              "No tanks or bowsers at this pit yet");
    EXPECT_EQ(board_->shownIn("dash.diesel.burn")->findChild<CardEmptyLine*>()->text(),
              "No diesel captured in this window");
}

// Gives n excavators with 10 hours each and 20 litres more from one to the next, so the rates are
// 30, 32, 34 L/h and so on, and no two are equal. The number in the name is padded to two digits,
// as in EX00 and EX12.
QList<MachineBurn> burnsOf(int n) {
    QList<MachineBurn> out;
    for (int i = 0; i < n; ++i)
        out << MachineBurn{.machineId = QString("m%1").arg(i), .fleetNo = QString("EX%1").arg(i, 2, 10, QChar('0')),
                           .machineClass = MachineClass::excavator, .litres = 300.0 + 20 * i, .hours = 10.0};
    return out;
}

TEST_F(MineManagerBoardView, DieselByMachineMoreLineAndKey) {
    src_.f.dieselBurn = burnsOf(13);
    src_.f.dieselMedians = {{MachineClass::excavator, 40}};
    src_.permissions = QSet<QString>{"report.read"};
    open();
    auto* chart = find<DieselBurnChart>("dash.diesel.chart");
    ASSERT_TRUE(chart);
    // Twelve of the thirteen machines are drawn; the one left over is what the line below the
    // chart stands for.
    EXPECT_EQ(chart->shown().size(), 12);
    auto* more = find<CardTap>("dash.diesel.burn.more");
    ASSERT_TRUE(more);
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(src_.reportsShown, 1);
    QStringList keys;
    for (ChartKey* k : find("dash.diesel.chart.key")->findChildren<ChartKey*>()) keys << k->label();
    EXPECT_EQ(keys, (QStringList{"L/h", "Class median"}));
    // No medians: the key without them, and the note of what a median needs.
    src_.f.dieselMedians.clear();
    tell();
    // The same list collects the labels again, so it is emptied first; otherwise the earlier two
    // would still be in it.
    keys.clear();
    for (ChartKey* k : find("dash.diesel.chart.key")->findChildren<ChartKey*>()) keys << k->label();
    EXPECT_EQ(keys, QStringList{"L/h"});
    EXPECT_EQ(labelText("dash.diesel.burn.note0"), "class median needs 3 machines and 20 h");
}

TEST_F(MineManagerBoardView, TheMoreLineIsPlainWithoutReports) {
    src_.f.dieselBurn = burnsOf(14);
    src_.destinations = QSet<NavId>{};
    open();
    // The same name is carried by a tappable line with reports and by a plain label without, so
    // the search by type finds nothing here while the text below is still read.
    EXPECT_FALSE(find<CardTap>("dash.diesel.burn.more"));
    // Fourteen machines less the twelve drawn leaves two.
    EXPECT_EQ(labelText("dash.diesel.burn.more"), "+2 more in Diesel Summary");
}

TEST_F(MineManagerBoardView, AThemeSwitchBuildsStockOnHandAgain) {
    open();
    QWidget* stock = board_->shownIn("dash.diesel.stock");
    QWidget* plan = board_->shownIn("dash.today.plan");
    AppTheme::applyTo(&w_->window, Brightness::dark);
    // No tell(): the change of theme alone makes the board run, with the figures as they were.
    settle();
    EXPECT_NE(board_->shownIn("dash.diesel.stock"), stock);
    EXPECT_EQ(board_->shownIn("dash.today.plan"), plan);  // the tiles follow the theme by their tokens
    // One make at opening and one for the new theme. The card is built again because its figures
    // did not change, so equal input alone would have kept it in the old colours.
    EXPECT_EQ(board_->reuse().makesOf("dz.stock"), 2);
}

// ---- "Waiting on me" ----

TEST_F(MineManagerBoardView, WaitingOnMeRowsActOnEnter) {
    src_.destinations = QSet<NavId>{NavId::tracker, NavId::logsheet};
    src_.permissions = QSet<QString>{"production.confirm"};
    src_.f.pendingWrites = 2;
    open();
    auto* list = qobject_cast<OwedList*>(board_->shownIn("dash.waiting"));
    ASSERT_TRUE(list);
    QStringList titles;
    for (OwedRow* r : list->rows()) titles << r->item().title;
    EXPECT_EQ(titles, (QStringList{"Yesterday not confirmed", "Hours with no record", "Unsent on this device"}));
    EXPECT_TRUE(find("dash.confirmDay"));
    // Finds the row by its title on each call, because the card may have replaced its rows since
    // the last one. A failed ASSERT leaves the lambda only, and the test goes on after it.
    const auto enter = [&](const QString& title) {
        OwedRow* row = waitingRow(title);
        ASSERT_TRUE(row) << title.toStdString();
        auto* tap = row->findChild<CardTap*>("owed.tap");
        tap->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tap, Qt::Key_Return);
        QTest::qWait(200);  // the click lands after its animation
        settle();
    };
    enter("Yesterday not confirmed");  // the night is not approved: the shifts page
    EXPECT_EQ(src_.shiftsShown, 1);
    enter("Hours with no record");
    ASSERT_EQ(src_.logsheets.size(), 1);
    // The tap passes the hour that has no record, 08:00 on the 5th, together with the site.
    EXPECT_EQ(src_.logsheets[0], std::pair(at(5, 8), QString("NPIT")));
    enter("Unsent on this device");
    EXPECT_EQ(src_.syncs, 1);
    // Approved: the tap moves the board to yesterday.
    src_.f.yesterdaySignature.unapproved.clear();
    tell();
    enter("Yesterday not confirmed");
    ASSERT_EQ(src_.applied.size(), 1);
    EXPECT_EQ(src_.applied[0].scope(), DashboardScope::yesterday);
    // The scope itself says which day is meant, so no anchor is set.
    EXPECT_FALSE(src_.applied[0].anchor());
    EXPECT_EQ(waitingRow("Yesterday not confirmed")->detailText(), "both shifts approved");
}

TEST_F(MineManagerBoardView, WaitingOnMeInPlaceAndItsForms) {
    open();
    auto* list = qobject_cast<OwedList*>(board_->shownIn("dash.waiting"));
    // Without the right to confirm the block is not built at all, though the list still names
    // yesterday as unconfirmed in other tests.
    EXPECT_FALSE(find("dash.confirmDay"));
    // A refused write: its row comes, the card takes it in place.
    src_.f.rejectedWrites = 1;
    src_.f.rejectionNotice = QStringLiteral("The server refused a load: permission denied.");
    tell();
    OwedRow* refused = waitingRow("Refused by the server");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->detailText(), *src_.f.rejectionNotice);
    // A refusal goes above rows that were there before it, so the new row is inserted at the top
    // and not added at the end.
    EXPECT_EQ(list->rows().first(), refused);  // blocking, first
    EXPECT_EQ(board_->shownIn("dash.waiting"), list);
    // The confirm block: another form.
    src_.permissions = QSet<QString>{"production.confirm"};
    // Rights are not figures, so the board learns of the change on its next run. The confirm block
    // changes the card's form, and the card is made anew.
    tell();
    EXPECT_NE(board_->shownIn("dash.waiting"), list);
    EXPECT_TRUE(find("dash.confirmDay"));
    // Nothing at all.
    src_.f.yesterdaySignature = {.day = midnight(4), .byKind = {}, .unapproved = {}, .noShift = {ShiftKind::day, ShiftKind::night}};
    // Three things are cleared, as each brings a row of its own: yesterday without any shift has
    // nothing to confirm, no hour is missing and no write is refused.
    src_.f.missingHours.clear();
    src_.f.rejectedWrites = 0;
    tell();
    // The list from the start of the test was replaced when the confirm block came, so the pointer
    // is read again before use.
    list = qobject_cast<OwedList*>(board_->shownIn("dash.waiting"));
    EXPECT_TRUE(list->showsNothingOwed());
    EXPECT_FALSE(find("dash.confirmDay"));
}

// ---- pictures of the loading form ----

TEST_F(MineManagerBoardView, PicturesOfTheLoadingForm) {
    const struct {
        int width, height;
    } sizes[] = {{1440, 900}, {1024, 768}, {420, 860}};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (const auto& s : sizes) {
            // Reset on each round, because the round before left the figures loading and the board
            // must open with content first.
            src_.f = liveShift();
            open(s.width, s.height, b);
            // Loading starts after the content was shown, so the pictures show skeletons with the
            // footers and heights of real cards and not the form of a board that never had any.
            src_.f.loading = true;
            tell();
            for (auto [key, piece] : shown().asKeyValueRange()) EXPECT_TRUE(board_->slotOf(key)->loading());
            // Size and theme go into the name, so the six pictures do not overwrite each other.
            shot(QStringLiteral("dash_mm_loading_%1x%2_%3.png")
                     .arg(s.width)
                     .arg(s.height)
                     .arg(b == Brightness::dark ? "dark" : "light"));
        }
    }
}

}  // namespace
}  // namespace qrd
