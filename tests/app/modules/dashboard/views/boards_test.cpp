// What the three boards share (the reuse cache, the open-page flags read
// once, the board's hours, the chart point, the points memo), the mine
// manager board's small elements (badge limits, downtime pairs, the day
// confirmation, rows that fit a budget) and the boards' start states,
// with the shift supervisor's stops segment following the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/controllers/dashboard_scope_fixture.h"
#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/modules/dashboard/views/boards/mine_manager_board.h"
#include "app/modules/dashboard/views/boards/mine_manager_elements.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

namespace mme = mine_manager_elements;
using Stops = shift_supervisor_board::Stops;

// Handling one event can post another, such as a layout request after a show, so a single pass may
// leave work behind. Four passes let such chains run, and the fixed count ends even if events keep
// coming.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// ---- the shared kit ----

TEST(BoardKit, TheReuseCacheComparesInputsElementByElement) {
    test::ThemedWindow w;
    BoardReuse reuse(QStringLiteral("build.dash."));
    int made = 0;
    const auto make = [&] {
        ++made;
        return new QWidget(&w.window);
    };
    QWidget* first = reuse.get("tile", ReuseInputs::of(QString("NPIT"), 3, 1.5), make);
    // The rows run in order against one entry, so each is compared with the inputs of the row
    // before it. "Back to the first" is made again because the entry holds the latest inputs and
    // no older ones. Reordering the rows changes what they expect.
    const struct {
        const char* name;
        ReuseInputs inputs;
        bool again;
    } cases[] = {
        {"equal values", ReuseInputs::of(QString("NPIT"), 3, 1.5), false},
        {"one element differs", ReuseInputs::of(QString("NPIT"), 4, 1.5), true},
        {"back to the first", ReuseInputs::of(QString("NPIT"), 3, 1.5), true},
        {"one element fewer", ReuseInputs::of(QString("NPIT"), 3), true},
        {"the same numbers in another type", ReuseInputs::of(QString("NPIT"), 3.0), true},
        {"no inputs", ReuseInputs(), true},
        {"no inputs again", ReuseInputs(), false},
    };
    for (const auto& c : cases) {
        // The difference is taken per row, since the counter already stands at 1 from the first
        // piece and goes on growing through the table.
        const int before = made;
        reuse.get("tile", c.inputs, make);
        EXPECT_EQ(made - before, c.again ? 1 : 0) << c.name;
    }
    EXPECT_EQ(reuse.get("tile", ReuseInputs(), make), reuse.get("tile", ReuseInputs(), make));
    // Another key has its own entry; a piece gone with its parent is made again.
    QWidget* other = reuse.get("other", ReuseInputs(), make);
    // Deleting the widget behind the cache's back stands for a parent taking its children with it.
    // The inputs are still equal afterwards, so the new make can come only from the cache noticing
    // that the widget is gone.
    delete other;
    const int before = made;
    reuse.get("other", ReuseInputs(), make);
    EXPECT_EQ(made, before + 1);
    // One make for the first request and one after the delete; makes under "tile" are not counted
    // here.
    EXPECT_EQ(reuse.makesOf("other"), 2);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(BoardReuse::timingLine("build.dash.ss.", "ex.e1", 42), "build.dash.ss.ex.e1 us=42");
}

TEST(BoardKit, OpenFlagsAreReadOncePerDestination) {
    QList<NavId> asked;
    OpenFlags flags([&](NavId id) {
        asked << id;
        return id == NavId::logsheet;
    });
    // Six questions reach the flags but the callback hears two. The refusal for downtime is
    // remembered just as the approval is, so a false answer is not taken for one not yet asked.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(flags.canOpen(NavId::logsheet));
        EXPECT_FALSE(flags.canOpen(NavId::downtime));
    }
    EXPECT_EQ(asked, (QList<NavId>{NavId::logsheet, NavId::downtime}));
    // With an empty function there is nobody to ask, and the answer is no rather than a failed
    // call.
    EXPECT_FALSE(OpenFlags({}).canOpen(NavId::logsheet));
}

TEST(BoardKit, TheBoardsHours) {
    // The zone has to be fixed before any local time below is turned into an Instant, or the
    // expected hours would depend on the machine running the test.
    test::FixedTz tz("Africa/Johannesburg");
    const auto at = [](int d, int h, int m = 0) {
        return *Instant::fromQDateTime(QDateTime(QDate(2026, 3, d), QTime(h, m)));
    };
    ShiftWindow day{.day = QDateTime(QDate(2026, 3, 5), QTime(0, 0)), .kind = ShiftKind::day,
                    .start = QDateTime(QDate(2026, 3, 5), QTime(6, 0)), .end = QDateTime(QDate(2026, 3, 5), QTime(18, 0))};
    ShiftWindow odd = day;
    odd.end = QDateTime(QDate(2026, 3, 5), QTime(18, 30));
    // An ended window is judged by its end, not by the clock. The board's hour is the clock hour
    // holding the last moment: 17:00 for an end at 18:00, 18:00 for one at 18:30. The hour in view
    // is the full hour before the end, so 18:30 gives 17:30. The two differ only when the end is
    // off the hour.
    const struct {
        const char* name;
        bool live;
        ShiftWindow window;
        Instant board, inView;
    } cases[] = {
        {"live: the current hour", true, day, at(5, 10), at(5, 10)},
        {"ended on the hour", false, day, at(5, 17), at(5, 17)},
        {"ended off the hour", false, odd, at(5, 18), at(5, 17, 30)},
    };
    for (const auto& c : cases) {
        // The current hour passed in is 10:00 in every row, so an ended row that used it would
        // show up at once.
        EXPECT_EQ(board_kit::boardHour(c.live, at(5, 10), c.window), c.board) << c.name;
        EXPECT_EQ(board_kit::hourInView(c.live, at(5, 10), c.window), c.inView) << c.name;
    }
}

TEST(BoardKit, ThePointOfAnHourAndItsMemo) {
    test::FixedTz tz("Africa/Johannesburg");
    HourSummary h;
    h.hour = *Instant::fromQDateTime(QDateTime(QDate(2026, 3, 5), QTime(7, 0)));
    h.state = HourState::current;
    h.loads = 14;
    h.bcm = 320.5;
    h.target = 400;
    const HourPoint p = board_kit::point(h);
    EXPECT_EQ(p.label, "07");
    EXPECT_EQ(p.tip, QStringLiteral("07:00 \u2013 08:00"));
    EXPECT_EQ(p.state, HourPointState::running);
    EXPECT_DOUBLE_EQ(p.bcm, 320.5);
    EXPECT_EQ(p.plan, 400);
    EXPECT_EQ(p.loads, 14);
    // An hour with no target set gives a point with no plan, which keeps "no plan" apart from a
    // plan that was filled in.
    EXPECT_FALSE(board_kit::point(HourSummary{}).plan);

    PointsMemo memo;
    const QList<HourSummary> list{h, h};
    EXPECT_EQ(memo.of(list).size(), 2);
    // A QList copy shares its storage until one side is changed, so the memo can recognise the
    // copy without comparing elements. The rebuilt list below has equal elements in storage of its
    // own, and counts as new.
    const QList<HourSummary> same = list;  // the same list handed over again
    memo.of(same);
    EXPECT_EQ(memo.conversions(), 1);
    // An equal list built anew is converted again (held by identity).
    QList<HourSummary> rebuilt{h, h};
    memo.of(rebuilt);
    EXPECT_EQ(memo.conversions(), 2);
}

// A card as tall as it is told, with `rows` rows of 30 px and a 20 px head.
class RowsCard : public QWidget {
public:
    explicit RowsCard(int rows) : rows_(rows) {}
    // The heights the tests below rely on: three rows give 20 + 90 = 110, two give 80 and one
    // gives 50.
    QSize sizeHint() const override { return {200, 20 + 30 * rows_}; }
    // The minimum equals the wish, so a layout that respects minimum sizes does not squeeze the
    // card; a height below this has to come from clipping.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int rows_;
};

TEST(BoardKit, TheNaturalHeightCapsAndReports) {
    test::ThemedWindow w;
    QList<double> told;
    // The card wants 110 and the cap is 80. The wrapper asks its parent for the capped height but
    // reports the full 110 to the callback, so a listener can tell that something is cut off.
    auto* capped = new NaturalHeight(new RowsCard(3), 80.0, [&](double h) { told << h; }, &w.window);
    EXPECT_EQ(capped->heightForWidth(300), 80);
    capped->setGeometry(0, 0, 300, 80);
    capped->show();
    settle();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), 110);
    EXPECT_EQ(capped->child()->height(), 110);  // laid out whole, clipped below 80
    // Without a cap the natural height passes through: 20 + 2 * 30 = 80. The wrapper gets no
    // parent here, so the test deletes it itself.
    auto* fitted = board_kit::fit(new RowsCard(2));
    EXPECT_EQ(fitted->heightForWidth(300), 80);
    EXPECT_FALSE(fitted->maxHeight());
    delete fitted;
}

// ---- the mine manager board's elements ----

TEST(MineManagerElements, BadgeLimitsAndScales) {
    // In these rows the limit is the cell less the caption less a further 41, held at 0: 300 - 60
    // - 41 = 199, and 101 - 60 - 41 = 0. The scale is limit over chip, held at 1: 99 / 198 = 0.5,
    // while 199 / 80 stays 1. A chip of width 0 must give 1 and not divide.
    const struct {
        double cell, label, chip, limit, scale;
    } cases[] = {
        {300, 60, 80, 199, 1},        // room to spare: never enlarged
        {200, 60, 198, 99, 0.5},      // shrunk to fit
        {101, 60, 50, 0, 0},          // the caption fills the cell
        {50, 60, 50, 0, 0},           // never below 0
        {300, 60, 0, 199, 1},         // a chip of no width
    };
    for (const auto& c : cases) {
        const double limit = mme::badgeLimit(c.cell, c.label);
        EXPECT_DOUBLE_EQ(limit, c.limit) << c.cell;
        EXPECT_DOUBLE_EQ(mme::badgeScale(limit, c.chip), c.scale) << c.cell;
    }
}

TEST(MineManagerElements, TheBadgeInAndOutOfACell) {
    test::ThemedWindow w;
    // Outside a cell scope there is no width to fit, so the limit is absent, which differs from a
    // limit of 0, and the chip keeps its full size.
    auto* loose = new TileBadge(QStringLiteral("Actual"), new TagChip(QStringLiteral("provisional")), &w.window);
    EXPECT_FALSE(loose->limit());
    EXPECT_DOUBLE_EQ(loose->scale(), 1);
    EXPECT_EQ(loose->sizeHint().width(), loose->chip()->sizeHint().width());

    auto* badge = new TileBadge(QStringLiteral("Actual"), new TagChip(QStringLiteral("provisional")));
    auto* scope = new BoardCellScope(badge, 400, &w.window);
    scope->show();
    EXPECT_DOUBLE_EQ(badge->scale(), 1);
    // No events are processed between this call and the checks, so the new width has to reach the
    // badge directly. At limit 0 the badge also asks for no width.
    scope->setCellWidth(60);  // the caption fills it
    EXPECT_DOUBLE_EQ(*badge->limit(), 0);
    EXPECT_EQ(badge->sizeHint().width(), 0);
}

TEST(MineManagerElements, DowntimePairs) {
    test::ThemedWindow w;
    // Hours appear once there is a full one, and zero minutes are dropped after them: 120 gives
    // "2h", not "2h 0m". Zero in total still reads "0m", so the figure is never blank.
    const struct {
        qint64 minutes;
        double loss;
        const char* figure;
    } cases[] = {{0, 0, "0m"}, {90, 412.25, "1h 30m"}, {120, 1250, "2h"}, {45, 10, "45m"}};
    for (const auto& c : cases) {
        // The pair lives on the stack although the window is its parent. It is destroyed at the
        // end of each pass, before the window, and takes itself off the parent's list, so nothing
        // is deleted twice.
        DowntimePair pair({.figureKey = "dash.downtime.production.figure", .label = "Operational",
                           .minutes = c.minutes, .lossBcm = c.loss},
                          &w.window);
        ASSERT_TRUE(pair.figure());
        EXPECT_EQ(pair.figure()->text(), c.figure);
        EXPECT_EQ(pair.figure()->objectName(), "dash.downtime.production.figure");
        EXPECT_EQ(pair.labelText()->text(), "OPERATIONAL");
        EXPECT_EQ(pair.loss()->text(), mme::lossText(c.loss));
    }
    EXPECT_EQ(mme::lossText(412.25), QStringLiteral("est. loss ") + Fmt::bcm(412.25) + " BCM");
    // Loading keeps the label and puts bars in place of the figures.
    DowntimePair loading({.figureKey = "dash.downtime.skeleton", .label = "Engineering", .loading = true}, &w.window);
    EXPECT_FALSE(loading.figure());
    EXPECT_EQ(loading.labelText()->text(), "ENGINEERING");
    // The bars are found under the figure's key, so the same name leads to the place of the figure
    // while it loads.
    EXPECT_TRUE(loading.findChild<QWidget*>("dash.downtime.skeleton"));
}

TEST(MineManagerElements, TheDayConfirmationCannotBePressed) {
    test::ThemedWindow w;
    auto* confirm = new ConfirmDay(&w.window);
    confirm->setGeometry(0, 0, 400, 120);
    confirm->show();
    settle();
    int clicks = 0;
    for (const char* key : {"dash.confirmDay.confirm", "dash.confirmDay.return"}) {
        auto* b = confirm->findChild<QPushButton*>(key);
        ASSERT_TRUE(b) << key;
        QObject::connect(b, &QPushButton::clicked, [&] { ++clicks; });
        EXPECT_FALSE(b->isEnabled());
        // Both routes are tried: a mouse event sent to the button and a click made from code. A
        // disabled QPushButton emits clicked for neither.
        QTest::mouseClick(b, Qt::LeftButton);
        b->click();
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(confirm->findChild<QLabel*>("dash.confirmDay.reason")->text(), mme::kConfirmReason);
}

TEST(MineManagerElements, RowsFitTheirBudget) {
    // The step rule alone.
    EXPECT_EQ(mme::fewerRows(100, 110, 3, false), 2);
    EXPECT_EQ(mme::fewerRows(100, 100.5, 3, false), std::nullopt);  // within half a pixel
    EXPECT_EQ(mme::fewerRows(100, 110, 1, false), std::nullopt);    // never below one
    EXPECT_EQ(mme::fewerRows(100, 110, 3, true), std::nullopt);     // a step pending
    // Without a budget no height is too much, so even 500 takes no row away.
    EXPECT_EQ(mme::fewerRows(std::nullopt, 500, 3, false), std::nullopt);

    test::ThemedWindow w;
    const auto builder = [](int rows) -> QWidget* { return new RowsCard(rows); };
    // Each card starts with three rows and drops one while it is over budget. For 60 the heights
    // go 110, 80, 50 and stop at one row. For 30 even 50 is too tall, but the last row stays and
    // the height is cut to 30.
    const struct {
        const char* name;
        std::optional<double> budget;
        int rows;
        int height;
    } cases[] = {
        {"fits with three", 200, 3, 110},
        {"drops to two", 90, 2, 80},
        {"drops to one", 60, 1, 50},
        {"still over with one: clipped", 30, 1, 30},
        {"no budget: three, unfitted", std::nullopt, 3, 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* card = new RowsThatFit(c.budget, 7, builder, &w.window);
        card->setGeometry(0, 0, 300, card->heightForWidth(300));
        card->show();
        // A drop is queued rather than done at once, and no layout resizes the card here, so each
        // pass runs the events and then hands over the height now wanted. Three rows need two
        // drops at most; six passes leave room.
        for (int i = 0; i < 6; ++i) {
            settle();
            card->resize(300, card->heightForWidth(300));
        }
        EXPECT_EQ(card->rows(), c.rows);
        EXPECT_EQ(card->heightForWidth(300), c.height);
        delete card;
    }
    // The same signature and budget keep the rows; a change of either starts at three.
    auto* card = new RowsThatFit(60.0, 7, builder, &w.window);
    card->setGeometry(0, 0, 300, 60);
    card->show();
    for (int i = 0; i < 6; ++i) settle();
    // The checks below tell "kept at one" from "back to three", which means something only if the
    // card has really come down to one row.
    ASSERT_EQ(card->rows(), 1);
    card->setInputs(60.0, 7, builder);
    EXPECT_EQ(card->rows(), 1);
    card->setInputs(60.0, 8, builder);
    // Read before any events run: the restart at three happens inside setInputs, and the fitting
    // follows later.
    EXPECT_EQ(card->rows(), 3);
    for (int i = 0; i < 6; ++i) settle();
    ASSERT_EQ(card->rows(), 1);
    card->setInputs(61.0, 8, builder);
    EXPECT_EQ(card->rows(), 3);
    // Fitting turned off while a step is queued: the step does not drop a row.
    card->resize(300, card->heightForWidth(300));
    QCoreApplication::processEvents();
    card->setInputs(std::nullopt, 8, builder);
    EXPECT_EQ(card->rows(), 3);
    // These passes give a leftover step the chance to run. It was measured against the budget of
    // 61, where 110 is too tall, so if it were still obeyed the count would fall to two.
    for (int i = 0; i < 6; ++i) settle();
    EXPECT_EQ(card->rows(), 3);
    delete card;
}

// ---- the boards' states ----

TEST(ShiftSupervisorBoardRules, TheStopsSegmentFollowsTheWindow) {
    // An empty result means the segment is left as it is, so a choice made by the user survives
    // while the window's state stays the same. A value comes only on a change: in the last row the
    // board is shown live, then false gives this shift, true gives open, and false gives this
    // shift again.
    const struct {
        const char* name;
        bool shownLive;
        QList<bool> windows;
        std::optional<Stops> onShow;
        QList<std::optional<Stops>> after;
    } cases[] = {
        {"live throughout", true, {true, true}, std::nullopt, {std::nullopt, std::nullopt}},
        {"shown on an ended window", false, {false}, Stops::thisShift, {std::nullopt}},
        {"ended, then live, then ended", true, {false, true, false}, std::nullopt,
         {Stops::thisShift, Stops::open, Stops::thisShift}},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh follower, because it remembers the last state it saw. onShow has
        // to come before the windows, since it sets the state that the first of them is compared
        // with.
        shift_supervisor_board::StopsFollow follow;
        EXPECT_TRUE(follow.rememberedLive);
        EXPECT_EQ(follow.onShow(c.shownLive), c.onShow) << c.name;
        for (qsizetype i = 0; i < c.windows.size(); ++i) EXPECT_EQ(follow.onWindow(c.windows[i]), c.after[i]) << c.name;
    }
    EXPECT_EQ(shift_supervisor_board::labelOf(shift_supervisor_board::Fleet::dozers), "Dozers");
    EXPECT_EQ(shift_supervisor_board::labelOf(Stops::thisShift), "This shift");
}

class BoardStates : public test::scope::ScopeFixture {
protected:
    test::ThemedWindow w_;
    void SetUp() override {
        ScopeFixture::SetUp();
        standardSites();
        withSync();
        signIn({test::scope::grantAt("super_admin")});
        serve(QList<Shift>{test::scope::shiftOn(5), test::scope::shiftOn(4)});
    }
    // Dereferences the controller, so make() must have run first. The callback approves every
    // destination and keeps the raw pointer to the list, which therefore has to outlive the board;
    // with null nothing is recorded.
    BoardContext context(QList<NavId>* asked = nullptr) {
        return {.c = *dash_, .canOpen = [asked](NavId id) {
                    if (asked) *asked << id;
                    return true;
                }};
    }
};

TEST_F(BoardStates, TheShiftSupervisorBoardLooksAtTheWindowOnlyOnAFilterChange) {
    DashboardScopeController& c = make(true);
    c.apply(c.filter().copyWith({.variant = DashboardVariant::shiftSupervisor}));
    settle();
    ASSERT_TRUE(c.aggregate().isLive());
    auto* board = new ShiftSupervisorBoard(context(), &w_.window);
    // The board takes up its controller when it is shown, not when it is built.
    EXPECT_FALSE(board->controller());
    board->show();
    settle();
    EXPECT_EQ(board->controller(), &c);
    EXPECT_TRUE(board->rememberedLive());
    EXPECT_EQ(board->stopsSegment(), Stops::open);
    EXPECT_EQ(board->fleetSegment(), shift_supervisor_board::Fleet::excavators);
    // Clock ticks change no filter.
    for (int i = 1; i <= 5; ++i) clockAt(test::scope::local(5, 10, 40 + i));
    EXPECT_EQ(board->windowChecks(), 0);
    // An ended shift: this shift's stops.
    c.apply(c.filter().copyWith({.scope = DashboardScope::previousShift}));
    settle();
    // The number of checks for one filter change is left open; what counts is that it rises from
    // 0, where the ticks had left it.
    EXPECT_GE(board->windowChecks(), 1);
    ASSERT_FALSE(c.aggregate().isLive());
    EXPECT_EQ(board->stopsSegment(), Stops::thisShift);
    delete board;
    // A board first shown on the ended window starts on this shift's stops.
    auto* again = new ShiftSupervisorBoard(context(), &w_.window);
    again->show();
    settle();
    // The earlier test rule seen on a real board: shown on an ended window, it remembers "ended"
    // from the start and needs no filter change to get there.
    EXPECT_FALSE(again->rememberedLive());
    EXPECT_EQ(again->stopsSegment(), Stops::thisShift);
    EXPECT_TRUE(again->watching());
    delete again;
}

TEST_F(BoardStates, EveryBoardStartsFromItsStartValues) {
    make();
    // Declared before the board, so it is still alive for as long as the board's callback can
    // write to it.
    QList<NavId> asked;
    MineManagerBoard manager(context(&asked));
    EXPECT_EQ(manager.streamKind(), std::nullopt);
    EXPECT_EQ(manager.machinesView(), MachinesView::classes);
    EXPECT_EQ(manager.reuse().size(), 0);
    EXPECT_EQ(manager.reuse().prefix(), "build.dash.");
    // An unknown tile counts as one line until a measurement is noted; noting false brings it to
    // 0.
    EXPECT_EQ(manager.tileLines("actual"), 1);
    manager.noteTileLines("actual", false);
    EXPECT_EQ(manager.tileLines("actual"), 0);
    EXPECT_FALSE(manager.streamSegment());
    EXPECT_EQ(manager.body()->count(), 0);
    for (int i = 0; i < 2; ++i) {
        manager.openLogsheet();
        manager.openReports();
    }
    // Each destination is opened twice but asked about once, because the board holds one set of
    // flags for its lifetime.
    EXPECT_EQ(asked, (QList<NavId>{NavId::logsheet, NavId::reports}));

    TallyClerkBoard clerk(context());
    EXPECT_FALSE(clerk.showAll());
    EXPECT_EQ(clerk.reuse().prefix(), "build.dash.clerk.");
    EXPECT_EQ(clerk.points().conversions(), 0);
    EXPECT_EQ(clerk.body()->count(), 0);
    ShiftSupervisorBoard supervisor(context());
    EXPECT_EQ(supervisor.reuse().prefix(), "build.dash.ss.");
    // None of these boards is shown, so their bodies stay empty and this one does not watch the
    // controller yet.
    EXPECT_FALSE(supervisor.watching());
}

}  // namespace
}  // namespace qrd
