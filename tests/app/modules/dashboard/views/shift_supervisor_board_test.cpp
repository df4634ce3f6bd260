// The shift supervisor's board over figures handed as values: the six
// headline tiles in each state of the scope, the standing chip and the
// gauge, "This hour" through the hour, the chart's taps, the loading forms
// that keep their cards' heights, the board's layout and its keyboard path,
// and the reuse rules (quiet ticks make nothing; one load makes again only
// the pieces whose inputs hold it). Pictures in both themes at 1440x900 and
// 420x860.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/aggregate_scope.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/board_keys.h"
#include "app/modules/dashboard/views/boards/shift_hour_card.h"
#include "app/modules/dashboard/views/boards/shift_pace_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "fakes/fake_supervisor_source.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"
#include "support/typed_child.h"

namespace qrd {
namespace {

using fakes::FakeSupervisorSource;
using K = MaterialKind;
namespace sp = shift_pace;

// Shown in place of a figure that is absent. The tests compare whole strings, so the em dash and
// the true minus sign U+2212 must match the board's text exactly; an ASCII hyphen would fail.
const QString kDash = QStringLiteral("\u2014");
const QString kMinus = QStringLiteral("\u2212");

// Handling one event can post another, such as a layout pass after a widget is made, so the queue
// is run four times. No time is waited for: a timer that is not yet due does not fire here.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// 5 March 2026 at the pits.
QDateTime local(int h, int m = 0, int day = 5) { return QDateTime(QDate(2026, 3, day), QTime(h, m)); }
// An hour and minute on 5 March in local time, turned into an instant. The result depends on the
// time zone in force, so the fixture must set its zone before this is called.
Instant at(int h, int m = 0, int day = 5) { return *Instant::fromQDateTime(local(h, m, day)); }

// Both windows carry the same shift date, 5 March. The night window runs from 18:00 on the 5th to
// 06:00 on the 6th, which is why its end names another day.
ShiftWindow dayWindow() { return {local(0, 0), ShiftKind::day, local(6), local(18)}; }
ShiftWindow nightWindow() { return {local(0, 0), ShiftKind::night, local(18), local(6, 0, 6)}; }

// `captured` follows from the loads, so an hour with 0 loads counts as not captured whatever BCM
// is handed in.
HourSummary hourOf(int h, HourState state, double bcm, qint64 loads, std::optional<double> target) {
    HourSummary s;
    s.hour = at(h);
    s.hasShift = true;
    s.state = state;
    s.bcm = bcm;
    s.loads = loads;
    s.target = target;
    s.captured = loads > 0;
    return s;
}

// North Pit's day shift at 10:40 with a filed plan: 1,234.5 BCM in, 1,350.0
// due by now of 4,050.0, 120 BCM an hour targeted.
FakeSupervisorSource::Figures runningShift() {
    // The starting point for most cases, with figures that agree: coal 300 and waste 934.5 make
    // 1,234.5, which less 1,350 gives the variance of -115.5 and over 1,350 gives 91.4%. A test
    // that alters one of these should alter those derived from it too.
    FakeSupervisorSource::Figures f;
    f.window = dayWindow();
    f.started = true;
    f.live = true;
    f.actualBcm = 1234.5;
    f.coalBcm = 300;
    f.wasteBcm = 934.5;
    f.loads = 84;
    f.target = 4050;
    f.planSource = PlanSource::filed;
    f.planToNow = 1350;
    f.planFiled = true;
    f.achievement = {.actual = 1234.5, .plan = 1350, .variance = -115.5, .percent = 91.4,
                     .standing = PlanStanding::close, .live = true};
    f.projected = 3500;
    f.hourlyTarget = 120;
    // The running hour's figures are keyed by the slot of 10:00. Its kinds, 25 and 37.5, add up to
    // its 62.5 BCM.
    f.bcmByHour = {{FakeSupervisorSource::slotOf(at(10)), 62.5}};
    f.loadsByHour = {{FakeSupervisorSource::slotOf(at(10)), 5}};
    f.kindsByHour = {{FakeSupervisorSource::slotOf(at(10)), {{K::coal, 25}, {K::waste, 37.5}}}};
    // The footer prints the first two numbers of a bucket as a pair, so loaders read "excavators
    // 3/4". The flag marks a working count that was taken from the previous hour.
    f.fleetCounts = {{MachineBucket::loaders, {3, 4, false}},
                     {MachineBucket::adt, {7, 9, false}},
                     {MachineBucket::rdt, {0, 2, false}},
                     {MachineBucket::rd, {1, 1, false}}};
    f.pushesOpen = 2;
    // Twelve summaries, for 06:00 to 17:00, so index 3 is 09:00 and index 4 is the running hour at
    // 10:00. The tests on taps, keys and reuse count on these positions.
    for (int h = 6; h < 18; ++h) {
        const HourState state = h < 10 ? HourState::elapsed : h == 10 ? HourState::current : HourState::upcoming;
        f.hourSummaries << hourOf(h, state, h < 10 ? 290 : h == 10 ? 62.5 : 0, h <= 10 ? 20 : 0, 120);
    }
    return f;
}

// The board over the fake in a shimmer scope, as the dashboard page holds it.
class SupervisorBoardTest : public ::testing::Test {
protected:
    // Declared first because members are made in the order of declaration: `src_` is filled by
    // runningShift(), which turns local hours into instants and so needs the zone already set.
    test::FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<test::ThemedWindow> w_;
    FakeSupervisorSource src_{runningShift()};
    ShimmerScope* shimmer_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ShiftSupervisorBoard* board_ = nullptr;
    // The hour and site code of each request to open the logsheet, in the order they came. open()
    // and close() leave the list as it is, so requests from an earlier board would still be
    // counted.
    QList<std::pair<QDateTime, QString>> opened_;
    bool logsheetShown_ = true;

    // 10:40 lies in the quarter that starts at 10:30, well inside the 10:00 hour, so small moves
    // of the clock cross no boundary.
    void SetUp() override { src_.setNow(at(10, 40)); }
    // Members are destroyed in reverse order, which would take `src_` away before `w_`. Closing
    // here removes the board while the source it reads still stands.
    void TearDown() override { close(); }

    // The board in a window of `size`, under a shimmer scope and in a
    // scroll area, with the dashboard page's margins.
    ShiftSupervisorBoard& open(QSize size = {1200, 1000}, Brightness brightness = Brightness::light) {
        // A test may open the board several times, at other sizes or in another theme. The former
        // window goes first, so one board at a time reads the source.
        close();
        w_ = std::make_unique<test::ThemedWindow>(size, brightness);
        auto* v = new QVBoxLayout(&w_->window);
        v->setContentsMargins(0, 0, 0, 0);
        // Both callbacks capture the fixture, so `logsheetShown_` is read when the board asks and
        // not when the board is made. The first answers yes for the logsheet alone; the second
        // records the request instead of navigating.
        board_ = new ShiftSupervisorBoard(
            src_, [this](NavId id) { return logsheetShown_ && id == NavId::logsheet; },
            [this](const QDateTime& hour, const QString& code) { opened_.append({hour, code}); });
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(board_);
        // The stretch takes the spare height of the window, so the board keeps the height its
        // cards ask for and is not pulled to fill the page.
        column->addStretch(1);
        const auto& t = AppThemeContext::of(&w_->window);
        AppTheme::setSurface(&w_->window, {t.scheme.surface, QColor(), 0});
        scroll_ = new QScrollArea;
        AppTheme::setRole(scroll_, "clear");
        content->setObjectName(QStringLiteral("board.content"));
        scroll_->setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, and with both scroll bars off no bar takes a
        // share of it. The layout test relies on this: a window 1000 wide leaves the board 1000
        // less the two margins of 20.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidget(content);
        shimmer_ = new ShimmerScope(scroll_);
        v->addWidget(shimmer_);
        shimmer_->show();
        settle();
        return *board_;
    }
    void close() {
        // The scope goes before the window that holds it. Its pointer is then cleared, so a second
        // call, as when a test closes and TearDown() follows, deletes nothing twice.
        delete shimmer_;
        shimmer_ = nullptr;
        board_ = nullptr;
        w_.reset();
    }
    // Finds a widget by object name and type. It gives null when there is none of that type, which
    // is how the tests check that a piece is absent.
    template <class W = QWidget>
    W* key(const QString& name) {
        return test::typed<W>(board_, name);
    }
    StatTile* tile(const sp::TileName& name) { return key<StatTile>(name.key); }
    // The text a keyed label or line shows; empty without one.
    QString text(const QString& name) {
        // A keyed text may be a plain label or a line-limited one, so both types are tried. An
        // absent widget and an empty one give the same empty string; where the difference matters
        // the tests look at key() as well.
        if (auto* l = key<QLabel>(name)) return l->text();
        if (auto* l = key<LineLimitedText>(name)) return l->text();
        return {};
    }
    static QString badgeOf(StatTile* t) {
        // The chip named stat.badgeSlot is passed over, so a tile that has no badge of its own
        // gives an empty string.
        for (TagChip* chip : t->labelLine()->findChildren<TagChip*>())
            if (chip->objectName() != QLatin1String("stat.badgeSlot")) return chip->text();
        return {};
    }
    // Edits the figures the source already holds, tells the board through bump() and lets it
    // settle. Edits pile up from one call to the next unless the edit itself assigns
    // runningShift() first.
    void change(const std::function<void(FakeSupervisorSource::Figures&)>& edit) {
        edit(src_.f);
        src_.bump();
        settle();
    }
};

// ---- the six tiles ----

TEST_F(SupervisorBoardTest, TheTilesInEachStateOfTheScope) {
    using F = FakeSupervisorSource::Figures;
    // An absent unit or footer is nullopt, not an empty string, since the tile's options tell the
    // two apart. The name is held as a pointer so that it can be compared by address further down.
    struct Tile {
        const sp::TileName* name;
        QString value;
        std::optional<QString> unit;
        QString badge;
        std::optional<QString> footer;
    };
    // A case lists the tiles whose form it settles. The tiles it leaves out are not checked in
    // that state.
    struct Case {
        const char* name;
        std::function<void(F&)> edit;
        QList<Tile> tiles;
    };
    // Shared by the live cases judged against the plan so far. After the shift has ended the
    // footer names the whole plan instead, with "planned" in place of "to now".
    const QString planned = QStringLiteral("against ") + Fmt::bcm(1350);
    const QList<Case> cases{
        {"live, on a filed plan",
         [](F&) {},
         {{&sp::kShiftBcm, Fmt::bcm(1234.5), "BCM", "", std::nullopt},
          {&sp::kPlanToNow, Fmt::bcm(1350), "BCM", "filed", std::nullopt},
          {&sp::kVariance, kMinus + "115.5", "BCM", "", planned + " to now"},
          {&sp::kAchievement, "91.4%", std::nullopt, "", QStringLiteral("close \u00B7 to now")},
          {&sp::kTarget, Fmt::bcm(4050), "BCM", "filed", std::nullopt},
          {&sp::kProjected, Fmt::bcm(3500), "BCM", "", "at current pace"}}},
        {"ended: against the whole plan, no projection",
         [](F& f) {
             // 4,100 against the full 4,050 gives +50.0 and 101.2%. The projection of 3,500 is
             // still in the figures, so the dash and "shift ended" come from the shift no longer
             // being live.
             f.live = false;
             f.achievement = {.actual = 4100, .plan = 4050, .variance = 50, .percent = 101.2,
                              .standing = PlanStanding::onPlan, .live = false};
         },
         {{&sp::kVariance, "+50.0", "BCM", "", QStringLiteral("against ") + Fmt::bcm(4050) + " planned"},
          {&sp::kAchievement, "101.2%", std::nullopt, "", "on plan"},
          {&sp::kProjected, kDash, std::nullopt, "", "shift ended"}}},
        {"not started",
         [](F& f) {
             // The scope is still live here and still carries a projection. With nothing captured
             // the tile shows neither the projection nor a 0, but a dash with its reason.
             f.started = false;
             f.actualBcm = 0;
         },
         {{&sp::kShiftBcm, kDash, std::nullopt, "", "nothing captured"},
          {&sp::kProjected, kDash, std::nullopt, "", "no pace yet"}}},
        {"a dozer gain",
         [](F& f) { f.rolloverGain = 12; },
         {{&sp::kShiftBcm, Fmt::bcm(1234.5), "BCM", "", "incl. dozer gain 12.0"}}},
        {"no target, no plan, no rate for the month",
         [](F& f) {
             // The target's footer joins the reasons for its absence. Here they are no filed plan
             // and no rate for the month; the next two cases take away one of these at a time and
             // show how the words change.
             f.target = std::nullopt;
             f.planToNow = std::nullopt;
             f.planSource = PlanSource::none;
             f.planFiled = false;
             f.monthFactors = false;
             f.achievement = {.actual = 1234.5, .live = true};
         },
         {{&sp::kPlanToNow, kDash, std::nullopt, "", std::nullopt},
          {&sp::kVariance, kDash, std::nullopt, "", std::nullopt},
          {&sp::kAchievement, kDash, std::nullopt, "", std::nullopt},
          {&sp::kTarget, kDash, std::nullopt, "", QStringLiteral("no target \u00B7 no plan filed \u00B7 no rate for Mar")}}},
        {"no target: a rate but no plan and no excavator",
         [](F& f) {
             // The month has its rate in this case, so the last reason moves on from the rate to
             // the missing excavator.
             f.target = std::nullopt;
             f.planToNow = std::nullopt;
             f.planSource = PlanSource::none;
             f.planFiled = false;
         },
         {{&sp::kTarget, kDash, std::nullopt, "",
           QStringLiteral("no target \u00B7 no plan filed \u00B7 no excavator on the sheet yet")}}},
        {"no target: a plan filed but no rate",
         [](F& f) {
             // `planFiled` stays true, so "no plan filed" drops out and the missing rate stands as
             // the one reason after "no target".
             f.target = std::nullopt;
             f.planToNow = std::nullopt;
             f.planSource = PlanSource::none;
             f.monthFactors = false;
         },
         {{&sp::kTarget, kDash, std::nullopt, "", QStringLiteral("no target \u00B7 no rate for Mar")}}},
        {"a target of 0 on capacity",
         [](F& f) {
             // A target of 0 is a figure and not an absence: the tile prints "0.0" with its unit
             // and badge. The standing chip and the gauge treat the same 0 as no target.
             f.target = 0;
             f.planToNow = 0;
             f.planSource = PlanSource::capacity;
         },
         {{&sp::kTarget, "0.0", "BCM", "capacity", std::nullopt},
          {&sp::kPlanToNow, "0.0", "BCM", "capacity", std::nullopt}}},
        {"a night shift owes the rest of the day plan",
         [](F& f) {
             // The remaining figure is shown for a night window. The next case hands the same
             // 812.4 to a day window and expects no footer, so the kind of shift decides and not
             // the presence of the figure.
             f.window = nightWindow();
             f.remaining = 812.4;
         },
         {{&sp::kTarget, Fmt::bcm(4050), "BCM", "filed", "remaining 812.4"}}},
        {"a day shift has no remaining line",
         [](F& f) { f.remaining = 812.4; },
         {{&sp::kTarget, Fmt::bcm(4050), "BCM", "filed", std::nullopt}}},
        {"ten minutes in with loads: from half an hour in",
         [](F& f) { f.projected = std::nullopt; },
         {{&sp::kProjected, kDash, std::nullopt, "", "from half an hour in"}}},
        {"live without BCM: no pace yet",
         [](F& f) {
             // Compare the case before: without a projection but with BCM the footer says "from
             // half an hour in", and with 0 BCM it says "no pace yet". The clock stands at 10:40
             // in both, so the BCM picks the words.
             f.actualBcm = 0;
             f.projected = std::nullopt;
         },
         {{&sp::kProjected, kDash, std::nullopt, "", "no pace yet"}}},
        {"a projection is not shown without BCM",
         [](F& f) { f.actualBcm = 0; },
         {{&sp::kProjected, kDash, std::nullopt, "", "no pace yet"}}},
        {"a variance of exactly 0",
         [](F& f) {
             // An exact 0 takes neither sign. A figure space, U+2007, which is as wide as a digit,
             // stands where the sign would be.
             f.achievement = {.actual = 1350, .plan = 1350, .variance = 0, .percent = 100,
                              .standing = PlanStanding::onPlan, .live = true};
         },
         {{&sp::kVariance, QStringLiteral("\u20070.0"), "BCM", "", planned + " to now"},
          {&sp::kAchievement, "100.0%", std::nullopt, "", QStringLiteral("on plan \u00B7 to now")}}},
        {"a shortfall of 12.3",
         [](F& f) {
             // 1,337.7 less 1,350 is -12.3. The expected text carries the true minus sign, unlike
             // the hyphen that a plain number format would print.
             f.achievement = {.actual = 1337.7, .plan = 1350, .variance = -12.3, .percent = 99.1,
                              .standing = PlanStanding::close, .live = true};
         },
         {{&sp::kVariance, kMinus + "12.3", "BCM", "", planned + " to now"}}},
        {"a section chosen",
         [](F& f) {
             // The achievement holds neither plan, variance nor percent here, as in the case
             // without a target. The section flag is what adds the "no section variance" footer to
             // the two dashes.
             f.section = true;
             f.achievement = {.actual = 400, .live = true};
         },
         {{&sp::kVariance, kDash, std::nullopt, "", "no section variance"},
          {&sp::kAchievement, kDash, std::nullopt, "", "no section variance"}}},
    };
    // One board serves the whole table, so each case also checks that the tiles change over from
    // the state before it.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the base figures before the edit, without a bump: change() announces the reset
        // and the edit together, so the board does not settle on the state between.
        src_.f = runningShift();
        change(c.edit);
        for (const Tile& t : c.tiles) {
            SCOPED_TRACE(t.name->label.toStdString());
            StatTile* shown = tile(*t.name);
            // Asserted rather than expected, because the lines below read through the pointer.
            ASSERT_TRUE(shown);
            EXPECT_FALSE(shown->loading());
            EXPECT_EQ(shown->labelText(), t.name->label.toUpper());
            EXPECT_EQ(shown->valueText(), t.value);
            EXPECT_EQ(shown->options().unit, t.unit);
            EXPECT_EQ(badgeOf(shown), t.badge);
            EXPECT_EQ(shown->subText(), t.footer);
            EXPECT_EQ(shown->options().labelLines, 1);
            // The target tile is allowed a third line, as its footer can join three reasons. The
            // comparison is by address, which works because the table holds pointers to these same
            // names.
            EXPECT_EQ(shown->options().subLines, t.name == &sp::kTarget ? 3 : 2);
            EXPECT_TRUE(shown->options().reserveBadge) << "the label lines stay level";
        }
    }

    // Loading: every tile is its loading form, its label shown.
    src_.loading = true;
    // Setting `loading` needs no bump(): settling is enough for the board to change to its loading
    // forms.
    settle();
    for (const sp::TileName* name : {&sp::kShiftBcm, &sp::kPlanToNow, &sp::kVariance, &sp::kAchievement,
                                     &sp::kTarget, &sp::kProjected}) {
        // The loading tiles are found by their label text, since the keyed tile must be gone by
        // now, as the last check of the loop confirms. Tiles that are hidden do not count as a
        // match.
        StatTile* sk = nullptr;
        for (StatTile* t : test::allTyped<StatTile>(board_))
            if (t->loading() && t->labelText() == name->label.toUpper() && t->isVisible()) sk = t;
        ASSERT_TRUE(sk) << name->label.toStdString();
        EXPECT_TRUE(sk->options().reserveBadge);
        EXPECT_EQ(sk->options().skeletonSubLines, 1);
        EXPECT_FALSE(sk->options().skeletonGauge);
        EXPECT_FALSE(tile(*name)) << "the figures' tile is gone while the scope loads";
    }
}

// First the line below the title on the open board, then the coal and waste cells made directly
// from their inputs, and at the end the loading form of their card.
TEST_F(SupervisorBoardTest, TheSublineAndTheStreamCells) {
    open();
    EXPECT_EQ(text("dash.ss.pace.subline"), QStringLiteral("coal 300.0 \u00B7 waste 934.5 \u00B7 84 loads"));
    // The 84 loads are still in the figures, yet the line gives way as a whole once the shift
    // counts as not started.
    change([](auto& f) { f.started = false; });
    EXPECT_EQ(text("dash.ss.pace.subline"), "no loads on record");
    src_.loading = true;
    settle();
    EXPECT_TRUE(key("dash.ss.pace.subline.sk"));
    EXPECT_FALSE(key("dash.ss.pace.subline"));

    // The inputs are the label, the figure, the kind's share of the shift and the part expected by
    // now. The bar needs both a figure and a share above 0: a share of 0 reads "no stream plan",
    // and a share of 1,000 without a figure draws no bar either.
    const struct {
        const char* name;
        StreamCell::Inputs in;
        QString figure;
        bool unit;
        bool bar;
        QString sub;
    } cells[] = {
        {"on a share", {"Coal", 300, 1000, 350}, "300.0", true, true, "of 1,000.0 shift share"},
        {"no plan for the kind", {"Waste", 934.5, std::nullopt, std::nullopt}, "934.5", true, false, "no stream plan"},
        {"a share of 0", {"Waste", 934.5, 0.0, std::nullopt}, "934.5", true, false, "no stream plan"},
        {"not started", {"Coal", std::nullopt, 1000, 350}, kDash, false, false, "nothing captured"},
    };
    test::ThemedWindow w;
    for (const auto& c : cells) {
        SCOPED_TRACE(c.name);
        // The cell lives on the stack although it has a parent. It is destroyed at the end of each
        // pass, before the window, and a Qt child leaves its parent when it dies, so nothing is
        // deleted twice.
        StreamCell cell(c.in, &w.window);
        EXPECT_EQ(cell.findChild<QLabel*>("stream.label")->text(), c.in.label.toUpper());
        EXPECT_EQ(cell.findChild<QLabel*>("stream.figure")->text(), c.figure);
        EXPECT_EQ(cell.findChild<QLabel*>("stream.unit") != nullptr, c.unit);
        auto* bar = cell.findChild<PlanBar*>("stream.bar");
        // Asserting that the bar's presence matches the row ends the test here on a mismatch; when
        // it passes, the block below runs just for the rows that expect a bar.
        ASSERT_EQ(bar != nullptr, c.bar);
        if (bar) {
            EXPECT_EQ(bar->options().plan, c.in.share);
            EXPECT_EQ(bar->options().planToNow, c.in.expectedToNow);
        }
        EXPECT_EQ(cell.findChild<LineLimitedText*>("stream.sub")->text(), c.sub);
    }
    // The streams card's loading form, made once.
    QWidget* first = board_->streamsLoading();
    // Asking twice gives the same widget, and the count of makes stays at 1, so the loading form
    // is kept and not built for each call.
    EXPECT_EQ(board_->streamsLoading(), first);
    EXPECT_EQ(board_->reuse().makesOf("streams.sk"), 1);
    auto* slot = dynamic_cast<SkeletonSlot*>(first);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->slotName(), "dash.ss.streams");
    EXPECT_TRUE(slot->loading());
    auto* card = slot->findChild<DashCard*>("dash.ss.streams");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), "Coal / Waste this shift");
    EXPECT_EQ(card->findChildren<StreamCellSkeleton*>().size(), 2);
    // Deleted last, because the slot and the card checked above are reached through it.
    delete first;
}

// ---- the standing chip and the gauge ----

TEST_F(SupervisorBoardTest, TheStandingChipsRowsAndTheGaugesPresence) {
    // The rows show which condition wins. A missing or zero target gives "no target" before
    // anything else, even with a section chosen. With a target, a chosen section or a standing of
    // none gives "not judged". After those the standing picks the words and the tone.
    const struct {
        const char* name;
        std::optional<double> target;
        PlanStanding standing;
        bool section;
        QString text;
        sp::ChipTone tone;
    } cases[] = {
        {"no target", std::nullopt, PlanStanding::none, false, "no target", sp::ChipTone::neutral},
        {"a target of 0", 0.0, PlanStanding::none, false, "no target", sp::ChipTone::neutral},
        {"on plan", 4050.0, PlanStanding::onPlan, false, "on plan", sp::ChipTone::success},
        {"close", 4050.0, PlanStanding::close, false, "close", sp::ChipTone::warning},
        {"behind", 4050.0, PlanStanding::behind, false, "behind", sp::ChipTone::error},
        {"nothing to judge against", 4050.0, PlanStanding::none, false, "not judged", sp::ChipTone::neutral},
        {"a section chosen", 4050.0, PlanStanding::close, true, "not judged", sp::ChipTone::neutral},
        {"a section chosen without a target", std::nullopt, PlanStanding::close, true, "no target",
         sp::ChipTone::neutral},
    };
    open();
    // Taken after open(), since the theme belongs to the window the board stands in. Both are
    // references, so they hold as long as that window does.
    const ColorScheme& s = AppThemeContext::scheme(board_);
    const AppColors& colours = AppThemeContext::of(board_).colors;
    const auto fillOf = [&](sp::ChipTone tone) {
        // Neutral breaks out to the return below the switch, which keeps a value on every path
        // without a default label.
        switch (tone) {
            case sp::ChipTone::success: return colours.goodContainer;
            case sp::ChipTone::warning: return colours.warnContainer;
            case sp::ChipTone::error: return s.errorContainer;
            case sp::ChipTone::neutral: break;
        }
        return s.surfaceContainerHigh;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the base figures, so neither the section flag nor the target of the
        // row before carries over.
        change([&](auto& f) {
            f = runningShift();
            f.target = c.target;
            f.section = c.section;
            // With a section chosen the board is handed a standing of none, whatever the row
            // names. The expected words of those two rows do not depend on the standing written
            // beside them.
            f.achievement.standing = c.section ? PlanStanding::none : c.standing;
        });
        auto* chip = key<TagChip>("dash.ss.pace.standing");
        ASSERT_TRUE(chip);
        EXPECT_EQ(chip->text(), c.text);
        EXPECT_EQ(chip->fill(), fillOf(c.tone));
        EXPECT_EQ(board_->paceCard()->header()->trailing(), chip) << "at the end of the title row";
        // The gauge with a target above 0, an empty box of the same key otherwise.
        QWidget* gauge = key("dash.ss.pace.gauge");
        ASSERT_TRUE(gauge);
        auto* drawn = gauge->findChild<AchievementGauge*>();
        // value_or(0) puts an absent target and a target of 0 in the same class: the keyed box
        // exists but holds no gauge.
        EXPECT_EQ(drawn != nullptr, c.target.value_or(0) > 0);
        if (drawn) {
            EXPECT_EQ(drawn->options().value, sp::paceValue(1234.5, 1350.0, *c.target));
            // The band ends at the plan to now and not at the target: 0.9 of 1,350 is 1,215, so
            // the range runs from 1,215 to 1,350. The actual of 1,234.5 falls inside it, in step
            // with the "close" standing.
            EXPECT_DOUBLE_EQ(drawn->options().ranges.lower, 0.9 * 1350);
            EXPECT_DOUBLE_EQ(drawn->options().ranges.upper, 1350);
        } else {
            // The empty box keeps its key but takes no height, so the card shows no gap where the
            // gauge would be.
            EXPECT_EQ(gauge->height(), 0);
        }
    }
    // Without a plan to now the target is the reference.
    EXPECT_EQ(sp::paceRanges(std::nullopt, 4050), GaugeRanges::ofTarget(4050));
    // Loading: the chip's 64 by 24 placeholder; the gauge's loading form only with a target.
    change([](auto& f) { f = runningShift(); });
    src_.loading = true;
    settle();
    QWidget* sk = key("dash.ss.pace.standing.sk");
    ASSERT_TRUE(sk);
    EXPECT_EQ(sk->size(), QSize(64, 24));
    auto* loadingGauge = key("dash.ss.pace.gauge.sk");
    ASSERT_TRUE(loadingGauge);
    EXPECT_TRUE(loadingGauge->findChild<AchievementGauge*>()->loading());
    // While loading there are no figures to set the bands by, so the placeholder takes the plain
    // percent ranges instead of those of the plan.
    EXPECT_EQ(loadingGauge->findChild<AchievementGauge*>()->options().ranges, GaugeRanges::percent());
    // Loading is switched off so that the board settles on figures without a target, and then on
    // again. The loading form then leaves the gauge out, placeholder and all.
    src_.loading = false;
    change([](auto& f) { f.target = std::nullopt; });
    src_.loading = true;
    settle();
    EXPECT_FALSE(key("dash.ss.pace.gauge.sk"));
    EXPECT_FALSE(key("dash.ss.pace.gauge"));
}

// ---- this hour ----

TEST_F(SupervisorBoardTest, ThisHourThroughTheHour) {
    // One board is taken through the running hour, the change to the next hour, the end of the
    // shift and loading. Each part builds on the clock and figures left by the one before unless
    // it sets them again.
    open();
    EXPECT_EQ(text("dash.ss.hour.title"), "This hour");
    EXPECT_EQ(text("dash.ss.hour.span"), QStringLiteral("10:00\u201311:00"));
    EXPECT_EQ(text("dash.ss.hour.bcm"), "62.5");
    EXPECT_TRUE(key("dash.ss.hour.unit"));
    EXPECT_EQ(text("dash.ss.hour.loads"), "5 loads");
    EXPECT_EQ(text("dash.ss.hour.kinds"), QStringLiteral("coal 25.0 \u00B7 waste 37.5"));
    EXPECT_EQ(text("dash.ss.hour.fleet"),
              QStringLiteral("excavators 3/4 \u00B7 ADT 7/9 \u00B7 RDT 0/2 \u00B7 RD 1/1 \u00B7 pushes open 2"));
    EXPECT_FALSE(key("dash.ss.hour.fleet.note"));

    // The by-now target through the hour: 0 in its first quarter, floored to the quarter after.
    const struct {
        // The target of 120 is shared out by whole quarters: minute 14 counts as 0 and gives 0.0,
        // minute 15 gives 30.0, and minute 47 counts as 45 and gives 90.0. At minute 59 it is
        // still 90.0, so the full 120 is not reached while the hour runs.
        int minute;
        QString line;
    } minutes[] = {{0, "by now 0.0 of 120.0 BCM"},   {5, "by now 0.0 of 120.0 BCM"},
                   {14, "by now 0.0 of 120.0 BCM"},  {15, "by now 30.0 of 120.0 BCM"},
                   {47, "by now 90.0 of 120.0 BCM"}, {59, "by now 90.0 of 120.0 BCM"}};
    for (const auto& m : minutes) {
        SCOPED_TRACE(m.minute);
        // Moving the clock is enough here. The figures stay the same, so no bump() is called.
        src_.setNow(at(10, m.minute));
        settle();
        // Looked up anew in each pass, because the bar is made again when its inputs change and a
        // pointer from the pass before may be gone.
        auto* bar = key<PlanBar>("dash.ss.hour.proRata.bar");
        ASSERT_TRUE(bar);
        EXPECT_EQ(text("dash.ss.hour.proRata.line"), m.line);
        EXPECT_EQ(bar->options().plan, 120);
        EXPECT_DOUBLE_EQ(bar->options().actual, 62.5);
        EXPECT_EQ(bar->options().planToNow, proRataHourTarget(120, at(10, m.minute)));
        EXPECT_EQ(text("dash.ss.hour.proRata.note"), "plan to now counts this hour in full");
    }

    // Loads and kinds.
    const struct {
        // The kinds are put into words when there are two of them. With a single kind or none the
        // line is absent, which nullopt stands for.
        const char* name;
        qint64 loads;
        KindBcm kinds;
        QString loadsText;
        std::optional<QString> words;
    } figures[] = {
        {"one load", 1, {{K::coal, 12.5}}, "1 load", std::nullopt},
        {"none", 0, {}, "0 loads", std::nullopt},
        {"coal and waste", 8, {{K::coal, 62.5}, {K::waste, 37.5}}, "8 loads", QStringLiteral("coal 62.5 \u00B7 waste 37.5")},
    };
    for (const auto& c : figures) {
        SCOPED_TRACE(c.name);
        change([&](auto& f) {
            f.loadsByHour[FakeSupervisorSource::slotOf(at(10))] = c.loads;
            f.kindsByHour[FakeSupervisorSource::slotOf(at(10))] = c.kinds;
        });
        EXPECT_EQ(text("dash.ss.hour.loads"), c.loadsText);
        // text() gives an empty string for a missing line too, so the key is tested first to tell
        // "no line" from "a line without words".
        EXPECT_EQ(key("dash.ss.hour.kinds") ? std::optional(text("dash.ss.hour.kinds")) : std::nullopt, c.words);
    }
    // Not started: no BCM, no unit, no kinds; the loads in any case.
    change([](auto& f) { f.started = false; });
    // The 10:00 slot still holds its BCM; the dash comes from the shift not having started.
    EXPECT_EQ(text("dash.ss.hour.bcm"), kDash);
    EXPECT_FALSE(key("dash.ss.hour.unit"));
    EXPECT_FALSE(key("dash.ss.hour.kinds"));

    // No hour target: a line when the window has a target, nothing without one.
    change([](auto& f) {
        // The shift keeps its target of 4,050 and lacks the hourly one alone, which is the state
        // that earns a line of explanation.
        f = runningShift();
        f.hourlyTarget = std::nullopt;
    });
    EXPECT_EQ(text("dash.ss.hour.proRata.none"), "no target for this hour");
    EXPECT_FALSE(key("dash.ss.hour.proRata.bar"));
    // Builds on the edit above, so now both targets are missing. The keyed box must still be
    // there, with neither the bar nor the line in it.
    change([](auto& f) { f.target = std::nullopt; });
    ASSERT_TRUE(key("dash.ss.hour.proRata"));
    EXPECT_FALSE(key("dash.ss.hour.proRata.none"));
    EXPECT_FALSE(key("dash.ss.hour.proRata.bar"));

    // Five minutes into the hour the counts are the previous hour's; twelve minutes in, the hour's own.
    change([](auto& f) {
        f = runningShift();
        // One bucket flagged is enough for the note to cover the whole footer; the other three
        // keep their own hour's counts.
        f.fleetCounts[MachineBucket::loaders].previousHour = true;
    });
    src_.setNow(at(11, 5));
    settle();
    EXPECT_EQ(text("dash.ss.hour.fleet.note"), "working: previous hour");
    // Edited without bump() on purpose of the check: the tick to 11:12 has to be what makes the
    // footer read the counts again. If it looked again on new figures alone, the old note would
    // stay.
    src_.f.fleetCounts[MachineBucket::loaders].previousHour = false;
    src_.setNow(at(11, 12));
    settle();
    EXPECT_FALSE(key("dash.ss.hour.fleet.note")) << "the young flag turned: the footer looked again";
    EXPECT_EQ(text("dash.ss.hour.span"), QStringLiteral("11:00\u201312:00"));

    // Ended: the window's last hour, the whole hour target, no working counts.
    change([](auto& f) {
        // With the scope no longer live the card leaves the clock's hour, 19:00, and turns to the
        // last hour of the window, so the figure is filed under the slot of 17:00.
        f.live = false;
        f.bcmByHour[FakeSupervisorSource::slotOf(at(17))] = 140;
    });
    src_.setNow(at(19, 5));
    settle();
    EXPECT_EQ(text("dash.ss.hour.title"), "Last hour");
    EXPECT_EQ(text("dash.ss.hour.span"), QStringLiteral("17:00\u201318:00"));
    EXPECT_EQ(text("dash.ss.hour.bcm"), "140.0");
    EXPECT_EQ(text("dash.ss.hour.proRata.line"), "hour target 120.0 BCM");
    EXPECT_FALSE(key("dash.ss.hour.proRata.note"));
    // The hour is over, so its whole target of 120 is due and no quarters are counted.
    EXPECT_EQ(key<PlanBar>("dash.ss.hour.proRata.bar")->options().planToNow, 120);
    // The totals stay and the working counts give way to dashes, while the open pushes are still
    // shown as a number.
    EXPECT_EQ(text("dash.ss.hour.fleet"),
              QStringLiteral("excavators \u2014/4 \u00B7 ADT \u2014/9 \u00B7 RDT \u2014/2 \u00B7 RD \u2014/1 \u00B7 pushes open 2"));
    EXPECT_EQ(text("dash.ss.hour.fleet.note"), "working counts are live only");

    // Loading: the figure's placeholder one line of the large figure style high.
    src_.loading = true;
    settle();
    QWidget* sk = key("dash.ss.hour.figure.sk");
    ASSERT_TRUE(sk);
    // The height is worked out from the theme's own text style and rounded up to a whole pixel, so
    // a change of font size moves the expectation along with the card.
    EXPECT_EQ(sk->height(), int(std::ceil(SkeletonLine::lineBox(AppThemeContext::of(board_).text.heroFigure))));
    EXPECT_EQ(sk->findChildren<SkeletonBox*>().size(), 2);
    EXPECT_TRUE(key("dash.ss.hour.proRata.sk")) << "an hour target: the bar's loading form";
    EXPECT_TRUE(key("dash.ss.hour.fleet.sk"));
}

// Here the board reads the real aggregate through its source instead of the fake, so the rounding
// and the kinds come from the loads themselves: 10 and 0.04 BCM print as 10.0, and the counts 2
// and 1 give 3 loads.
TEST_F(SupervisorBoardTest, TheHoursKindWordsLeaveOutARestUnder5Hundredths) {
    // The aggregate over a coal load and 0.04 BCM of a material of no kind.
    using namespace dash_test;
    auto in = dayShiftScope();
    in.tx = {load("s1", "l1", L(2, 10), "EX01", "DT01", "coal", 2, 0, 10),
             load("s1", "l2", L(2, 10), "EX01", "DT01", "loam", 1, 0, 0.04)};
    fakes::FakeAggregateHost host(in);
    // Declared before the source that is given them and so destroyed after it. The hour and the
    // quarter come from the same scope input as the clock, which keeps the three in agreement.
    Observable<bool> loading{false};
    Observable<qint64> revision{0};
    Observable<DashboardFilter> filter{DashboardFilter(DashboardFilter::Fields{})};
    Observable<Instant> now{in.now}, hour{in.hourNow}, quarter{dashboard_math::quarterHourFloor(in.now)};
    Observable<bool> young{false};
    AggregateSupervisorSource source(host.aggregate, {loading, revision, filter, now, hour, quarter, young},
                                     [] { return std::optional<QString>(QStringLiteral("NPIT")); });
    test::ThemedWindow w({900, 900});
    // Empty callbacks will do, since nothing is tapped here.
    auto* board = new ShiftSupervisorBoard(source, {}, {}, &w.window);
    // The test puts this board in no layout, so it is given its size by hand before it is shown.
    board->resize(860, 860);
    board->show();
    settle();
    auto* bcm = test::typed<QLabel>(board, "dash.ss.hour.bcm");
    ASSERT_TRUE(bcm);
    EXPECT_EQ(bcm->text(), "10.0");
    EXPECT_EQ(test::typed<QLabel>(board, "dash.ss.hour.loads")->text(), "3 loads");
    // The 0.04 of loam would print as 0.0 at one decimal, so it makes no second kind, and coal on
    // its own gets no words.
    EXPECT_FALSE(test::typed<QLabel>(board, "dash.ss.hour.kinds")) << "coal alone, the rest under 0.05";
    EXPECT_EQ(test::typed<StatTile>(board, "dash.ss.pace.bcm")->valueText(), "10.0");
    delete board;
}

// ---- hour by hour ----

TEST_F(SupervisorBoardTest, TheChartsSettingsAndItsTaps) {
    open();
    HourlyPaceChart* chart = board_->chart();
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->objectName(), "dash.ss.chart");
    const HourlyPaceChartOptions& o = chart->options();
    EXPECT_EQ(o.title, "Hour by hour");
    EXPECT_EQ(o.subtitle, "BCM per hour");
    EXPECT_EQ(o.planWord, "plan");
    EXPECT_EQ(o.runningLabel, "This hour");
    EXPECT_EQ(o.caption, "BCM PER HOUR");
    EXPECT_EQ(o.emptyText, "Nothing captured yet this shift.");
    EXPECT_EQ(o.chartHeight, 190);
    EXPECT_EQ(o.emptyHeight, 64);
    EXPECT_TRUE(o.shadeUpcoming);
    EXPECT_TRUE(o.showShortfalls);
    EXPECT_TRUE(o.compactAxis);
    EXPECT_FALSE(o.strict) << "three bands";
    EXPECT_FALSE(o.expand);
    // One point for each of the twelve summaries, in their order, so a bar's index is also the
    // index of its hour.
    ASSERT_EQ(chart->points().size(), 12);
    EXPECT_EQ(chart->points()[4], board_kit::point(src_.f.hourSummaries[4]));
    // The slot is kept by pointer through the change to loading below, which shows that the same
    // slot holds first the chart and then its placeholder.
    auto* slot = key<SkeletonSlot>("dash.ss.hours");
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->loading());

    // A tap on a summary's bar opens the logsheet at its hour; past the summaries, nothing.
    ASSERT_TRUE(o.onBarTap);
    // The handler is called directly rather than through the mouse. Index 3 is 06:00 plus three
    // hours, 09:00; 12 is one past the last summary and -1 lies before the first, so the single
    // entry must come from the first call.
    o.onBarTap(3);
    o.onBarTap(12);
    o.onBarTap(-1);
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0].first, local(9));
    EXPECT_EQ(opened_[0].second, "NPIT");
    // Capacity words the tips.
    change([](auto& f) { f.planSource = PlanSource::capacity; });
    // chart() is asked again instead of using the pointer from above, since new figures may
    // replace the chart.
    EXPECT_EQ(board_->chart()->options().planWord, "capacity");

    // The loading form: a holding slot around the chart's placeholder.
    src_.loading = true;
    settle();
    EXPECT_TRUE(slot->loading());
    // chart() gives null while the scope loads. The placeholder carries the chart's own key, and
    // the type asked for is what tells the two apart.
    EXPECT_FALSE(board_->chart());
    auto* sk = key<HourlyPaceChartSkeleton>("dash.ss.chart");
    ASSERT_TRUE(sk);
    EXPECT_EQ(board_->reuse().makesOf("chart.sk"), 1);
}

TEST_F(SupervisorBoardTest, AChartThatMayNotOpenTheLogsheetTakesNoTaps) {
    // Opening an hour needs both a shell that offers the logsheet and a site code to open it with.
    // Each row takes one of the two away and keeps the other.
    const struct {
        const char* name;
        bool shown;
        std::optional<QString> code;
    } cases[] = {{"the shell offers no logsheet", false, QStringLiteral("NPIT")},
                 {"no site row", true, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are set before open(), so the board is built under the condition and does not have
        // to change over to it.
        logsheetShown_ = c.shown;
        src_.f.siteCode = c.code;
        open();
        ASSERT_TRUE(board_->chart());
        // The tap handler must be empty and not merely do nothing. The bars then get no keyboard
        // stops either: no key holder at all, or one without keys.
        EXPECT_FALSE(board_->chart()->options().onBarTap);
        EXPECT_TRUE(board_->barKeys() == nullptr || board_->barKeys()->keys().isEmpty()) << "no keyboard stops";
    }
}

// ---- the layout ----

TEST_F(SupervisorBoardTest, TheBoardsRowAndSplit) {
    // The page's margins take 40; a tablet's gap is 12. Wide: twelve
    // columns, the second card the rest of its full line.
    const double inner = 1000 - 40;
    // Worked through: 960 less eleven gaps of 12 leaves 828, so a column is 69. Seven columns and
    // their six inner gaps make the pace card 555 wide, and 960 less 555 less one gap leaves 393
    // for the hour card, the same as five columns and four gaps.
    const double column = (inner - 11 * 12) / 12.0;
    const double pace = 7 * column + 6 * 12;
    // The line each of the two cards stands on, and its width. At 700 the cards stack, so both get
    // the full 660.
    const struct {
        int width;
        QList<int> lines;
        QList<double> widths;
    } cases[] = {
        {1000, {0, 0}, {pace, inner - pace - 12}},
        // 700 less 40, six columns: each card 6 of 6, one a line.
        {700, {0, 1}, {660, 660}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        open({c.width, 900});
        BoardRow* row = board_->firstRow();
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->equalHeights());
        EXPECT_EQ(row->narrowColumns(), 1);
        EXPECT_DOUBLE_EQ(row->gap(), 12) << "a tablet's gap";
        const auto& plan = row->plan();
        ASSERT_EQ(plan.cells.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(plan.cells[i].line, c.lines[i]) << i;
            // Within one pixel, since the expected widths are fractions.
            EXPECT_NEAR(plan.cells[i].width, c.widths[i], 1) << i;
        }
        // Cards on different lines have no height to share, so this is checked when both stand on
        // the first line.
        if (c.lines[1] == 0) {
            EXPECT_EQ(row->scopes()[0]->height(), row->scopes()[1]->height()) << "equal heights";
        }
        // The order in these lists counts as well as their members. The widgets are looked up for
        // the board just opened, as each width has a new one.
        EXPECT_EQ(board_->leftCards(), (QList<QWidget*>{key("dash.ss.excavators.slot"), key("dash.ss.hours"),
                                                         key("dash.ss.streams.slot")}));
        EXPECT_EQ(board_->rightCards(), (QList<QWidget*>{key("dash.ss.down.slot"), key("dash.ss.owed.slot"),
                                                          key("dash.sup.diesel.slot")}));
    }
    // A desktop window: the frame takes the desktop's gap.
    open({1440, 900});
    // The same check as at the smaller widths, now with the desktop's gap of 14 and with the two
    // lists of cards side by side.
    EXPECT_DOUBLE_EQ(board_->firstRow()->gap(), 14);
    EXPECT_FALSE(board_->split()->plan().stacked);
    // The cards move into a frame of the phone's gap, the same widgets.
    DashCard* card = board_->paceCard();
    QWidget* bcm = key("dash.ss.pace.bcm");
    // The window is resized and not opened again, so the same board has to cross from the
    // desktop's layout to the phone's. The pointers taken above then show that its cards were
    // moved and not rebuilt.
    w_->window.resize(420, 860);
    settle();
    EXPECT_DOUBLE_EQ(board_->firstRow()->gap(), 12);
    EXPECT_TRUE(board_->split()->plan().stacked);
    EXPECT_EQ(board_->paceCard(), card);
    EXPECT_EQ(key("dash.ss.pace.bcm"), bcm);
    EXPECT_TRUE(card->isVisible());
    // No widget of the board carries a style sheet of its own.
    for (QWidget* w : board_->findChildren<QWidget*>()) EXPECT_TRUE(w->styleSheet().isEmpty()) << w->objectName().toStdString();
}

// A change to loading and back must not make the page jump. The heights are taken with the figures
// shown and compared once the placeholders have replaced them.
TEST_F(SupervisorBoardTest, LoadingKeepsTheCardsHeights) {
    open({1440, 900});
    QWidget* pace = key("dash.ss.pace.slot");
    QWidget* hour = key("dash.ss.hour.slot");
    QWidget* hours = key("dash.ss.hours");
    const QList<int> before{pace->height(), hour->height(), hours->height()};
    src_.loading = true;
    settle();
    EXPECT_TRUE(static_cast<SkeletonSlot*>(pace)->loading());
    // The inner parentheses keep the commas of the braced list from splitting it into several
    // macro arguments.
    EXPECT_EQ((QList<int>{pace->height(), hour->height(), hours->height()}), before);
    src_.loading = false;
    settle();
    EXPECT_FALSE(static_cast<SkeletonSlot*>(pace)->loading());
    // The keyed tile is absent during loading, so finding it again shows that the figures
    // themselves are back.
    EXPECT_TRUE(tile(sp::kShiftBcm));
}

// ---- the keyboard ----

TEST_F(SupervisorBoardTest, TabWalksTheCardsThenTheBarsAndEnterOpensAnHour) {
    open({1440, 900});
    CardFocus* pace = board_->paceStop();
    ASSERT_TRUE(pace);
    // Focus is given once, at the start. From here each Tab goes to whichever widget has the focus
    // at that moment, so the test follows the path the window really offers.
    pace->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), pace);
    EXPECT_EQ(pace->accessibleName(), "Shift pace");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), board_->hourStop());
    EXPECT_EQ(board_->hourStop()->accessibleName(), QStringLiteral("This hour, 10:00\u201311:00"));
    ASSERT_TRUE(board_->barKeys());
    const auto& keys = board_->barKeys()->keys();
    ASSERT_EQ(keys.size(), 12);
    // The fleet card comes first, the left column's first card: its
    // segments, then its one line (no excavator yet: open the logsheet).
    for (int i = 0; i < board_->fleetSegments()->count(); ++i) {
        QAbstractButton* segment = board_->fleetSegments()->segment(i);
        // A segment that does not accept Tab is not a stop on the path, so no key press is spent
        // on it.
        if (!(segment->focusPolicy() & Qt::TabFocus)) continue;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), segment) << "segment " << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The focus lies on a control inside the card's empty line, so the check is on the line as its
    // ancestor and not on the control itself.
    ASSERT_TRUE(key("dash.ss.excavators.empty")->isAncestorOf(QApplication::focusWidget()));
    for (BarKey* k : keys) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), k) << k->index();
        // Reaching a bar by Tab also shows its tip: the chart's trackball index follows the key
        // that has the focus.
        EXPECT_EQ(board_->chart()->trackballIndex(), k->index()) << "its tip shows";
    }
    // The keys stand over their columns, left to right, inside the chart.
    for (int i = 1; i < keys.size(); ++i) EXPECT_GT(keys[i]->x(), keys[i - 1]->x());
    EXPECT_LE(keys.last()->geometry().right(), board_->chart()->width());
    // Enter on the fourth column opens the logsheet at 09:00.
    keys[3]->setFocus(Qt::TabFocusReason);
    // Index 3 is 09:00 and index 4 is 10:00. Return and Space both open the hour, each adding one
    // entry to the record.
    QTest::keyClick(keys[3], Qt::Key_Return);
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0].first, local(9));
    QTest::keyClick(keys[4], Qt::Key_Space);
    ASSERT_EQ(opened_.size(), 2);
    EXPECT_EQ(opened_[1].first, local(10));
}

// ---- reuse ----

TEST_F(SupervisorBoardTest, QuietTicksMakeNothingAndOneLoadMakesAgainOnlyWhatHoldsIt) {
    open({1440, 900});
    // Counts the pieces made while opening. The later checks are differences from this number, so
    // they do not depend on how many pieces the board starts with.
    const int made = board_->reuse().makes();
    // 100 ticks of a second: no figure moves.
    for (int i = 1; i <= 100; ++i) src_.setNow(at(10, 40).addSecs(i));
    settle();
    EXPECT_EQ(board_->reuse().makes(), made) << "a quiet tick makes nothing";

    const QStringList keys{"dash.ss.pace.bcm",         "dash.ss.pace.planToNow", "dash.ss.pace.variance",
                           "dash.ss.pace.achievement", "dash.ss.pace.target",    "dash.ss.pace.projected",
                           "dash.ss.pace.standing",    "dash.ss.pace.gauge",     "dash.ss.pace.subline",
                           "dash.ss.hour.bcm",         "dash.ss.hour.proRata",   "dash.ss.hour.fleet",
                           "dash.ss.chart"};
    // Holds the widget found under each key before the load arrives. Comparing it with the one
    // found afterwards tells a piece made again from one that was kept.
    QHash<QString, QWidget*> before;
    for (const QString& k : keys) {
        before[k] = key(k);
        ASSERT_TRUE(before[k]) << k.toStdString();
    }
    HourlyPaceChart* chart = board_->chart();
    const int bodies = chart->bodyBuilds();
    // One load of 4.5 BCM in the running hour.
    change([](auto& f) {
        // The edits keep the figures in agreement: 1,239.0 is coal 300 and waste 939, the variance
        // becomes -111, 1,239 over 1,350 is 91.8%, and the hour's 67 is 25 and 42. The target, the
        // plan to now, the standing and the fleet stay put, so their pieces must survive.
        f.actualBcm += 4.5;
        f.wasteBcm += 4.5;
        f.loads += 1;
        f.achievement.actual += 4.5;
        f.achievement.variance = *f.achievement.variance + 4.5;
        f.achievement.percent = 91.8;
        f.projected = 3512.6;
        f.bcmByHour[FakeSupervisorSource::slotOf(at(10))] = 67;
        f.loadsByHour[FakeSupervisorSource::slotOf(at(10))] = 6;
        f.kindsByHour[FakeSupervisorSource::slotOf(at(10))] = {{K::coal, 25}, {K::waste, 42}};
        f.hourSummaries[4].bcm = 67;
        f.hourSummaries[4].loads = 21;
    });
    // The line below the title and the chart do take the load, yet they are missing here: both
    // change in place and keep their widgets.
    const QSet<QString> remade{"dash.ss.pace.bcm",        "dash.ss.pace.variance", "dash.ss.pace.achievement",
                               "dash.ss.pace.projected",  "dash.ss.pace.gauge",    "dash.ss.hour.bcm",
                               "dash.ss.hour.proRata"};
    for (const QString& k : keys) {
        SCOPED_TRACE(k.toStdString());
        if (remade.contains(k)) EXPECT_NE(key(k), before[k]) << "its inputs hold the load";
        else EXPECT_EQ(key(k), before[k]) << "its inputs do not";
    }
    EXPECT_EQ(text("dash.ss.pace.subline"), QStringLiteral("coal 300.0 \u00B7 waste 939.0 \u00B7 85 loads"));
    // Seven of the eight are the keys listed above; the eighth is the waste cell, which that list
    // does not name.
    EXPECT_EQ(board_->reuse().makes(), made + 8)
        << "four tiles, the gauge, the hour's figure and its bar, and the waste cell";
    EXPECT_EQ(board_->reuse().makesOf("streams"), 1) << "the coal and waste card stays";
    // Waste moved from 934.5 to 939.0 and is made a second time. Coal stayed at 300, so its cell
    // is the first one still.
    EXPECT_EQ(board_->reuse().makesOf("streams.waste"), 2);
    EXPECT_EQ(board_->reuse().makesOf("streams.coal"), 1);
    // The chart took the running column in place.
    EXPECT_EQ(board_->chart(), chart);
    EXPECT_EQ(board_->reuse().updatesOf("chart"), 1);
    // The chart's count of body builds must not move: the new column value is taken without
    // building the chart's body again.
    EXPECT_EQ(chart->bodyBuilds(), bodies);
    EXPECT_DOUBLE_EQ(chart->points()[4].bcm, 67);
    // One conversion for the list at opening and one for the edited list.
    EXPECT_EQ(board_->points().conversions(), 2);
    // The aggregate's list handed again: the points are not made again.
    src_.bump();
    // A bump with an unchanged list must cost nothing: neither a conversion of the points nor an
    // update of the chart.
    settle();
    EXPECT_EQ(board_->points().conversions(), 2);
    EXPECT_EQ(board_->reuse().updatesOf("chart"), 1);
}

// ---- pictures ----

TEST_F(SupervisorBoardTest, Pictures) {
    // Each state edits the source from the base figures. The pictures are saved for the eye; apart
    // from drawing without failing, nothing about them is checked here.
    const struct {
        const char* name;
        std::function<void(FakeSupervisorSource&)> set;
    } states[] = {
        {"running", [](FakeSupervisorSource&) {}},
        {"loading", [](FakeSupervisorSource& s) { s.loading = true; }},
        {"ended",
         [](FakeSupervisorSource& s) {
             s.f.live = false;
             // 950 of coal and 2,896 of waste make 3,846, which is 204 short of 4,050 and 95% of
             // it.
             s.f.actualBcm = 3846;
             s.f.coalBcm = 950;
             s.f.wasteBcm = 2896;
             s.f.loads = 252;
             s.f.planToNow = 4050;
             s.f.achievement = {.actual = 3846, .plan = 4050, .variance = -204, .percent = 95,
                                .standing = PlanStanding::close, .live = false};
             s.f.bcmByHour[FakeSupervisorSource::slotOf(at(17))] = 301.5;
             s.f.loadsByHour[FakeSupervisorSource::slotOf(at(17))] = 21;
             for (HourSummary& h : s.f.hourSummaries) {
                 h.state = HourState::elapsed;
                 // Hours 6, 9, 12 and 15 get 301.5 and the other eight get 330, which adds up to
                 // the 3,846 above. Twelve times 21 gives the 252 loads.
                 h.bcm = h.hour.toLocal().time().hour() % 3 == 0 ? 301.5 : 330;
                 h.loads = 21;
             }
             s.setNow(at(19, 5));
         }},
        {"no_target",
         [](FakeSupervisorSource& s) {
             s.f.target = std::nullopt;
             s.f.planToNow = std::nullopt;
             s.f.hourlyTarget = std::nullopt;
             s.f.planSource = PlanSource::none;
             s.f.planFiled = false;
             s.f.monthFactors = false;
             s.f.achievement = {.actual = 1234.5, .live = true};
             // The hours carry their own targets, so they are cleared as well; otherwise the chart
             // would still be handed a plan for each hour.
             for (HourSummary& h : s.f.hourSummaries) h.target = std::nullopt;
         }},
    };
    // Two themes, two sizes and four states make sixteen pictures, and the phone size adds a
    // second one for each of its eight.
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            for (const auto& st : states) {
                // The state before may have edited the figures, moved the clock or left the scope
                // loading, so all three are set back before the next one.
                src_.f = runningShift();
                src_.loading = false;
                src_.setNow(at(10, 40));
                // Compared as a QString so that the text decides; two char pointers would be
                // compared by address.
                if (QString(st.name) == "loading") {
                    // The cards measured once with their figures, then loading.
                    open(size, b);
                    st.set(src_);
                } else {
                    // The other states are set before the board is opened, so the picture shows a
                    // board built straight from those figures.
                    st.set(src_);
                    open(size, b);
                }
                settle();
                // Unlike settle(), this lets real time pass, so short timers and animations can
                // move on before the picture is taken.
                QTest::qWait(50);
                const QString name = QStringLiteral("shift_supervisor_board_%1_%2x%3_%4.png")
                                         .arg(QString::fromLatin1(st.name))
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(b == Brightness::light ? "light" : "dark");
                w_->grab(name);
                if (size.width() < 600) {
                    // A phone shows the chart below the first row: scrolled to it.
                    scroll_->ensureWidgetVisible(key("dash.ss.hours"), 0, 20);
                    settle();
                    // The second picture is told apart by a word before the size, as in
                    // shift_supervisor_board_running_hours_420x860_light.png.
                    w_->grab(QString(name).replace(QStringLiteral("_420x"), QStringLiteral("_hours_420x")));
                }
            }
        }
    }
}

// ---- the kit's additions: pieces taking new inputs in place, the keyboard's path ----

TEST(BoardKitKeys, APieceTakesNewInputsInPlaceOrIsMadeAgain) {
    // The counters tell the three outcomes of a request apart: the piece returned untouched,
    // updated in place, or made again.
    test::ThemedWindow w;
    BoardReuse reuse(QStringLiteral("build.dash.ss."));
    int made = 0, updated = 0;
    bool inPlace = true;
    const auto make = [&] {
        ++made;
        // The window is the parent, so whatever pieces are left at the end of the test go with it.
        return new QWidget(&w.window);
    };
    // The return value is the piece's answer: true means it has taken the new inputs, false means
    // it declines and has to be made again.
    const auto update = [&](QWidget*) {
        ++updated;
        return inPlace;
    };
    QWidget* first = reuse.get("chart", ReuseInputs::of(1), make, update);
    EXPECT_EQ(reuse.get("chart", ReuseInputs::of(1), make, update), first) << "equal inputs: as it was";
    EXPECT_EQ(reuse.get("chart", ReuseInputs::of(2), make, update), first) << "new inputs: in place";
    // Of the three requests so far the first made the piece, the second found equal inputs and the
    // third updated it.
    EXPECT_EQ(std::pair(made, updated), std::pair(1, 1));
    EXPECT_EQ(reuse.updatesOf("chart"), 1);
    // Asking for 2 again runs no update, so the inputs of an accepted update are stored as the
    // piece's current ones.
    EXPECT_EQ(reuse.get("chart", ReuseInputs::of(2), make, update), first) << "the inputs taken in place are kept";
    inPlace = false;
    QWidget* again = reuse.get("chart", ReuseInputs::of(3), make, update);
    EXPECT_NE(again, first) << "an update that declines: made anew";
    EXPECT_EQ(made, 2);
    // The next request has the same inputs, 3, so the deletion alone has to be what brings a new
    // piece. The kept pointer must not be handed out once its widget is gone.
    delete again;
    reuse.get("chart", ReuseInputs::of(3), make, update);
    EXPECT_EQ(made, 3) << "a piece that is gone is made again, not updated";
    // One update that was accepted and one that was declined. The request after the deletion adds
    // none, since there was no widget to update.
    EXPECT_EQ(updated, 2);
}

// Qt's Tab order starts out as the order in which the widgets were made. The test builds two parts
// in the wrong order for the reader and has the kit put the later one in front.
TEST(BoardKitKeys, APartsControlsFollowAnotherOnTheKeyboardsPath) {
    test::ThemedWindow w;
    auto* v = new QVBoxLayout(&w.window);
    // The parent must already have a layout, which box() gives it. The strong focus policy is set
    // outright, so Tab stops at the buttons whatever the platform's default.
    const auto button = [&](QWidget* parent, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(name), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::StrongFocus);
        parent->layout()->addWidget(b);
        return b;
    };
    const auto box = [&] {
        auto* b = new QWidget;
        new QVBoxLayout(b);
        v->addWidget(b);
        return b;
    };
    // The board made first, the strip after it: Tab would go board, strip.
    QWidget* board = box();
    button(board, "pace");
    button(board, "hour");
    QWidget* strip = box();
    button(strip, "filters");
    button(strip, "refresh");
    settle();
    // Before any change of the chain: the strip's last control is "refresh", and the control just
    // ahead of the strip is the board's "hour".
    EXPECT_EQ(board_kit::lastStopIn(strip)->objectName(), "refresh");
    EXPECT_EQ(board_kit::stopBefore(strip)->objectName(), "hour");
    EXPECT_FALSE(board_kit::lastStopIn(new QWidget(&w.window))) << "a part with no control";
    // Puts the board's controls straight after the strip's last one. The widgets keep their places
    // in the layout; the order of focus is what moves.
    board_kit::chainAfter(board_kit::lastStopIn(strip), board);
    w.window.findChild<QWidget*>("filters")->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Three presses from "filters" cover the rest of the path: first inside the strip, then over
    // the join into the board, then inside the board.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"refresh", "pace", "hour"}));
    EXPECT_EQ(board_kit::stopBefore(board)->objectName(), "refresh") << "the part's first control, wherever it was made";
}

}  // namespace
}  // namespace qrd
