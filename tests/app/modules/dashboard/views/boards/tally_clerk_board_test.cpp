// The tally clerk's board over figures handed as values: "This hour" with
// its caption and gauge through the shift, "Shift so far", the hours strip
// and its taps, "My pairs" with the All/Mine control, each pair's share and
// trucks, the sync line, the loading forms, the layout and the keyboard, and
// the reuse rules. Pictures in both themes at 1440x900 and 420x860.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/hours_strip.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/sync_line.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/board_keys.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_cards.h"
#include "shift_boards_test_support.h"

namespace qrd {
namespace {

using namespace test::shift_boards;
using F = FakeSupervisorSource::Figures;
namespace tc = tally_clerk;

// The text the board shows in place of a number while nothing is captured; the "no captures" cases
// expect it.
const QString kDash = QStringLiteral("\u2014");

// A real board stands over a fake source: a test edits src_, the board reads it again once events
// have run, and widgets are then found by object name. Taps come back through the callback into
// opened_, so navigation is checked without a logsheet.
class TallyBoardTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the source and the board and destroyed after
    // both.
    test::FixedTz tz_{"Africa/Johannesburg"};
    FakeSupervisorSource src_{runningShift()};
    BoardBed bed_;
    // Set by open() to the newest board. A test that opens again has to look its widgets up again.
    TallyClerkBoard* board_ = nullptr;
    // The hour and code of each tap, in order. open() does not clear it, so a test that counts
    // taps across boards clears it itself.
    QList<std::pair<QDateTime, QString>> opened_;
    // Read through the predicate each time the board asks. The tests flip it and then reopen, so
    // the whole board is built under one answer.
    bool logsheetShown_ = true;

    // 10:40 makes 10:00 the running hour, the slot most edits below write to, and makes :30 the
    // quarter the pro rata target is floored to.
    void SetUp() override { src_.setNow(at(10, 40)); }

    // Edits made to src_ before this call need no bump(), because the new board reads the figures
    // as it is built.
    TallyClerkBoard& open(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        board_ = bed_.open<TallyClerkBoard>(
            [this] {
                return new TallyClerkBoard(
                    src_, [this](NavId id) { return logsheetShown_ && id == NavId::logsheet; },
                    [this](const QDateTime& hour, const QString& code) { opened_.append({hour, code}); });
            },
            size, b);
        return *board_;
    }
    template <class W = QWidget>
    W* key(const QString& name) {
        return test::typed<W>(board_, name);
    }
    // The board writes its texts with two kinds of label, so both are tried. A missing widget and
    // an empty text both give "", which is why the tests check key() for null separately.
    QString text(const QString& name) {
        if (auto* l = key<QLabel>(name)) return l->text();
        if (auto* l = key<LineLimitedText>(name)) return l->text();
        return {};
    }
    // The order matters: the edit, then the bump that announces it, then the events that let the
    // board take it. Parts that hold changed figures may be made anew, so look them up again
    // afterwards.
    void change(const std::function<void(F&)>& edit) {
        edit(src_.f);
        src_.bump();
        settle();
    }
    // Lists the ids in the order of the row's pieces, so a comparison checks the sorting as well
    // as the filter. Without rows it is empty.
    QStringList pairIds() {
        QStringList ids;
        if (!board_->pairRows()) return ids;
        for (QWidget* w : board_->pairRows()->pieces())
            if (auto* c = qobject_cast<ExcavatorPaceCard*>(w)) ids << c->options().pace.excavatorId;
        return ids;
    }
    // A copy of what the card was given at that moment: take it again after change(). A missing
    // card gives a default pace.
    ExcavatorPace pace(const QString& id) {
        auto* c = key<ExcavatorPaceCard>("dash.clerk.pair." + id);
        return c ? c->options().pace : ExcavatorPace{};
    }
    // Null when there is no target, so a test asserts it before reading its options.
    AchievementGauge* gauge() { return key<AchievementGauge>("dash.clerk.hour.gauge"); }
};

// ---- "This hour" ----

TEST_F(TallyBoardTest, ThisHourThroughTheShift) {
    // Each case starts from the running shift at 10:40 and states only its difference. An empty
    // bcm or byNow means the widget must be absent, not blank.
    struct Case {
        const char* name;
        // Takes the whole source and not just its figures, since some cases also move the clock.
        std::function<void(FakeSupervisorSource&)> set;
        QString loads;
        std::optional<QString> bcm;
        std::optional<QString> caption;
        bool noTargetKey;
        std::optional<QString> byNow;  // none: no gauge
    };
    const QList<Case> cases{
        {"running, a pace figure for EX01 only",
         [](FakeSupervisorSource&) {},
         "5",
         "62.5",
         QStringLiteral("last hour 20 \u00B7 target ~4/h"),
         false,
         QStringLiteral("on plan \u00B7 62.5 of 60.0 BCM by now")},
        {"a pace figure for both",
         [](FakeSupervisorSource& s) {
             // EX02's 3 loads join the 4 an hour of the first case, so the caption reads ~7/h.
             s.f.toPace[FakeSupervisorSource::at("EX02", at(10))] = {.loads = 3, .mixed = true};
         },
         "5",
         "62.5",
         QStringLiteral("last hour 20 \u00B7 target ~7/h"),
         false,
         QStringLiteral("on plan \u00B7 62.5 of 60.0 BCM by now")},
        {"no pace figure: the hourly target",
         [](FakeSupervisorSource& s) { s.f.toPace.clear(); },
         "5",
         "62.5",
         QStringLiteral("last hour 20 \u00B7 target 120.0 BCM/h"),
         false,
         QStringLiteral("on plan \u00B7 62.5 of 60.0 BCM by now")},
        {"the first hour: no last hour",
         [](FakeSupervisorSource& s) {
             // 06:20 floors to 06:15, a quarter of the hour: 120 × 15 ÷ 60 = 30.0 by now, and 45.0
             // is on plan. No hour came before it, so the caption has no "last hour".
             s.setNow(at(6, 20));
             s.f.toPace.clear();
             s.f.bcmByHour[FakeSupervisorSource::slotOf(at(6))] = 45;
             s.f.loadsByHour[FakeSupervisorSource::slotOf(at(6))] = 3;
         },
         "3",
         "45.0",
         QStringLiteral("target 120.0 BCM/h"),
         false,
         QStringLiteral("on plan \u00B7 45.0 of 30.0 BCM by now")},
        {"an ended window: its last hour",
         [](FakeSupervisorSource& s) {
             // Past the end the hour in view is the window's last, 17:00, not the clock's 19:00.
             // The hour is complete, so the gauge line sets 101.5 against the full 120.0, with no
             // pro rata and no standing.
             s.f.live = false;
             s.setNow(at(19, 5));
             s.f.toPace.clear();
             s.f.bcmByHour[FakeSupervisorSource::slotOf(at(17))] = 101.5;
             s.f.loadsByHour[FakeSupervisorSource::slotOf(at(17))] = 8;
             // The hour before the one in view: the 9 behind "last hour 9".
             s.f.loadsByHour[FakeSupervisorSource::slotOf(at(16))] = 9;
         },
         "8",
         "101.5",
         QStringLiteral("17:00 hour, shift ended \u00B7 last hour 9 \u00B7 target 120.0 BCM/h"),
         false,
         QStringLiteral("101.5 of 120.0 BCM in the hour")},
        {"no target for this site",
         [](FakeSupervisorSource& s) {
             // With no hourly target, month factors or filed plan, the site itself has no target.
             // The next case keeps the other two and sets the hourly target to 0, which is worded
             // as the shift's lack. Both lose the gauge and gain the noTarget key.
             s.f.hourlyTarget = std::nullopt;
             s.f.monthFactors = false;
             s.f.planFiled = false;
         },
         "5",
         "62.5",
         QStringLiteral("last hour 20 \u00B7 no target for this site"),
         true,
         std::nullopt},
        {"no target for this shift",
         [](FakeSupervisorSource& s) { s.f.hourlyTarget = 0; },
         "5",
         "62.5",
         QStringLiteral("last hour 20 \u00B7 no target for this shift"),
         true,
         std::nullopt},
        {"no captures",
         [](FakeSupervisorSource& s) {
             // The hour's figures stay in the source, yet the loads turn to a dash, the BCM goes
             // and "last hour" is dropped. The gauge line does not follow this flag and still
             // reads 62.5.
             s.f.started = false;
             s.f.toPace.clear();
         },
         kDash,
         std::nullopt,
         QStringLiteral("target 120.0 BCM/h"),
         false,
         QStringLiteral("on plan \u00B7 62.5 of 60.0 BCM by now")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases edit the figures and the clock in place, so both are put back first; otherwise
        // an ended case would leak into the next.
        src_.f = runningShift();
        src_.setNow(at(10, 40));
        c.set(src_);
        open();
        EXPECT_EQ(text("dash.clerk.hour.loads"), c.loads);
        EXPECT_EQ(key("dash.clerk.hour.bcm") != nullptr, c.bcm.has_value());
        if (c.bcm) {
            EXPECT_EQ(text("dash.clerk.hour.bcm"), *c.bcm);
        }
        EXPECT_EQ(text("dash.clerk.hour.caption"), c.caption.value_or(QString()));
        EXPECT_EQ(key("dash.clerk.hour.noTarget") != nullptr, c.noTargetKey);
        EXPECT_EQ(gauge() != nullptr, c.byNow.has_value());
        if (c.byNow) {
            EXPECT_EQ(text("dash.clerk.hour.byNow"), *c.byNow);
        }
    }
}

TEST_F(TallyBoardTest, TheGaugesBarIsTheHoursBcmAndItsTickTheTarget) {
    // 10:40: 55 BCM in, 120 an hour, pro rata to :30 is 60.
    src_.setNow(at(10, 40));
    // 55 is short of 60, so the standing falls from "on plan" to "close".
    src_.f.bcmByHour[FakeSupervisorSource::slotOf(at(10))] = 55;
    open();
    ASSERT_TRUE(gauge());
    const GaugeValue v = *gauge()->options().value;
    EXPECT_DOUBLE_EQ(v.value, 55) << "the bar: the hour's BCM";
    ASSERT_TRUE(v.marker);
    EXPECT_DOUBLE_EQ(*v.marker, 60) << "the tick: 120 pro rata to :40 floored to the quarter, :30";
    EXPECT_DOUBLE_EQ(v.max, 120) << "the scale: the hourly target";
    // The coloured ranges follow the tick at 60, not the 120 the scale ends at.
    EXPECT_EQ(gauge()->options().ranges, GaugeRanges::ofTarget(60));
    EXPECT_EQ(text("dash.clerk.hour.byNow"), QStringLiteral("close \u00B7 55.0 of 60.0 BCM by now"));
    // The pure rule: named fields, never the order of a list.
    const auto g = tc::hourGauge(true, 10, 120, at(10, 15), false);
    // 10:15 is already on a quarter, so nothing is floored away: 120 × 15 ÷ 60 = 30. The two calls
    // below change one flag each, the live window and then the missing target.
    ASSERT_TRUE(g);
    EXPECT_DOUBLE_EQ(g->value, 10);
    EXPECT_DOUBLE_EQ(*g->marker, 30);
    EXPECT_FALSE(tc::hourGauge(false, 10, 120, at(10, 15), false)->marker) << "no tick after the window";
    EXPECT_FALSE(tc::hourGauge(true, 10, 120, at(10, 15), true)) << "no gauge without a target";
}

// ---- "Shift so far" and "Hours" ----

TEST_F(TallyBoardTest, TheShiftSoFarAndTheHours) {
    // The three texts are compared whole. The variance, source tag and inFull fields say whether,
    // or with what text, those parts stand beside them.
    struct Case {
        const char* name;
        std::function<void(F&)> edit;
        QString loads, bcm, against;
        bool variance;
        QString source;  // "" without one
        bool inFull;
    };
    const QList<Case> cases{
        {"running on a filed plan", [](F&) {}, "84", Fmt::bcm(1234.5),
         QStringLiteral("of ") + Fmt::bcm(1350) + QStringLiteral(" BCM to now \u00B7 91.4%"), true, "filed", true},
        {"ended",
         [](F& f) {
             // Once ended, the line is set against the whole plan of 4,050 and leaves out the
             // percentage. The big figure stays at 1,234.5 although achievement.actual is 4100, so
             // the two come from separate fields.
             f.live = false;
             f.achievement = {.actual = 4100, .plan = 4050, .variance = 50, .percent = 101.2,
                              .standing = PlanStanding::onPlan, .live = false};
         },
         "84", Fmt::bcm(1234.5), QStringLiteral("of ") + Fmt::bcm(4050) + QStringLiteral(" BCM planned"), true, "filed",
         false},
        {"no target",
         [](F& f) {
             // The achievement carries no plan, variance or percentage here, so the variance and
             // the source tag both go.
             f.planSource = PlanSource::none;
             f.achievement = {.actual = 1234.5, .live = true};
         },
         "84", Fmt::bcm(1234.5), "no target", false, "", false},
        {"on capacity", [](F& f) { f.planSource = PlanSource::capacity; }, "84", Fmt::bcm(1234.5),
         QStringLiteral("of ") + Fmt::bcm(1350) + QStringLiteral(" BCM to now \u00B7 91.4%"), true, "capacity", true},
        {"no captures", [](F& f) { f.started = false; }, kDash, kDash, "nothing captured", false, "filed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src_.f = runningShift();
        c.edit(src_.f);
        open();
        EXPECT_EQ(text("dash.clerk.soFar.loads"), c.loads);
        EXPECT_EQ(text("dash.clerk.soFar.bcm"), c.bcm);
        EXPECT_EQ(text("dash.clerk.soFar.against"), c.against);
        EXPECT_EQ(key("dash.clerk.soFar.variance") != nullptr, c.variance);
        auto* tag = key<TagChip>("dash.clerk.soFar.sourceTag");
        EXPECT_EQ(tag ? tag->text() : QString(), c.source);
        // The inFull part goes with the source tag: it needs a plan source and, as the "ended"
        // case shows, a shift still running.
        EXPECT_EQ(key("dash.clerk.soFar.inFull") != nullptr, c.source != "" && c.inFull);
        // "Hours": the strip once started, else its empty line.
        if (src_.f.started) {
            ASSERT_TRUE(board_->strip());
            // One cell for each hour from 06:00 to 17:00.
            EXPECT_EQ(board_->strip()->cells().size(), 12);
        } else {
            EXPECT_FALSE(board_->strip());
            auto* empty = key<CardEmptyLine>("dash.clerk.hours.empty");
            ASSERT_TRUE(empty);
            EXPECT_EQ(empty->text(), "Nothing captured on this shift yet.");
        }
    }
}

// Cell i stands for the hour 6 + i. A tap needs a summary for the cell, an hour already reached,
// and the logsheet open to this user.
TEST_F(TallyBoardTest, AnHourCellOpensItsHourAndOnlyTheSummariesCells) {
    open();
    HoursStrip* strip = board_->strip();
    ASSERT_TRUE(strip);
    const QList<HourCell*> cells = strip->cells();
    ASSERT_EQ(cells.size(), 12);
    // The cells fill the card: width ÷ 12, within 24..56.
    EXPECT_GE(strip->cellSize().width(), 24);
    EXPECT_LE(strip->cellSize().width(), 56);
    cells[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cells[2], Qt::Key_Return);
    ASSERT_EQ(opened_.size(), 1);
    // Cell 2 is 6 + 2 = 08:00, and the tap carries the pit's code with it.
    EXPECT_EQ(opened_[0], std::pair(local(8), QStringLiteral("NPIT")));
    // One cell per summary: no cell stands beyond them, so every tap names a summary's hour.
    change([](F& f) { f.hourSummaries = f.hourSummaries.mid(0, 7); });
    test::runEventsFor(50);
    // The strip may have been built again for seven summaries, so it is asked for afresh and the
    // earlier cells are not touched.
    ASSERT_TRUE(board_->strip());
    const QList<HourCell*> seven = board_->strip()->cells();
    ASSERT_EQ(seven.size(), 7);
    QTest::keyClick(seven[6], Qt::Key_Return);
    // Cell 6 is 12:00, still ahead at 10:40, so the count stays at the one tap from before.
    EXPECT_EQ(opened_.size(), 1) << "the seventh hour is upcoming: no tap";
    // Puts the twelve summaries back for the boards opened below; open() reads them without a
    // bump().
    src_.f.hourSummaries = runningShift().hourSummaries;
    // Without the logsheet no cell is tappable.
    logsheetShown_ = false;
    open();
    for (HourCell* c : board_->strip()->cells()) EXPECT_FALSE(c->tappable());
    // The tap rule itself: only indexes of the summaries.
    logsheetShown_ = true;
    open();
    opened_.clear();
    const QList<HourCell*> again = board_->strip()->cells();
    // Cell 11 is 17:00. Space is tried here where Enter was used above, so both keys are covered
    // on an upcoming hour.
    again[11]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(again[11], Qt::Key_Space);
    EXPECT_TRUE(opened_.isEmpty()) << "an upcoming hour is no button";
}

// ---- "My pairs" ----

TEST_F(TallyBoardTest, MineThenAllWhenAnotherClerkHasLines) {
    // Only the clerk's lines: no control, every excavator.
    open();
    // With nobody else's lines, "Mine" and "All" would list the same pairs, so the control is
    // absent.
    EXPECT_FALSE(board_->pairsFilter());
    EXPECT_EQ(pairIds(), (QStringList{"EX01", "EX02"}));
    // Another clerk has EX02: "Mine" first lists EX01 alone.
    change([](F& f) {
        // The sheet still holds both excavators. Only the clerk's own list shrinks, which is what
        // gives the two segments different rows.
        f.othersHaveLines = true;
        f.myExcavatorIds = {"EX01"};
    });
    SegmentedRowBase* filter = board_->pairsFilter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->width(), 150);
    EXPECT_EQ(filter->segment(0)->text(), "Mine");
    EXPECT_EQ(filter->segment(1)->text(), "All");
    EXPECT_EQ(filter->selectedIndex(), 0);
    EXPECT_EQ(pairIds(), QStringList{"EX01"});
    // "All" from the keyboard.
    filter->segment(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(filter->segment(1), Qt::Key_Space);
    settle();
    EXPECT_TRUE(board_->showAll());
    EXPECT_EQ(pairIds(), (QStringList{"EX01", "EX02"}));
    // The control is asked for again, since the choice may have rebuilt it, and it must still show
    // the segment just picked.
    EXPECT_EQ(board_->pairsFilter()->selectedIndex(), 1);
    // Nobody's pairs: the empty line.
    change([](F& f) {
        // "All" is still chosen at this point, so the sheet's own list is emptied along with the
        // clerk's.
        f.excavatorsOnSheet.clear();
        f.myExcavatorIds.clear();
        f.othersHaveLines = false;
    });
    auto* empty = key<CardEmptyLine>("dash.clerk.pairs.empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "No pairs on this shift yet.");
}

// A pair's share to now is its hourly pace times the hours reached, capped at the shift's target
// over the excavators counted. At 10:40 five hours are reached, 06:00 to 10:00. With a target of
// 300 the cap is 300 ÷ 3 = 100, below 200, and the same BCM that was behind is then on plan.
TEST_F(TallyBoardTest, EachPairsShareTrucksAndTap) {
    struct Case {
        const char* name;
        std::function<void(F&)> edit;
        std::optional<double> share;
        PlanStanding standing;
    };
    // 40 an hour for 5 hours: 200, under the cap of 4,050 ÷ 3 = 1,350.
    const QList<Case> cases{
        {"pace times hours reached", [](F&) {}, 200, PlanStanding::behind},
        {"capped at target ÷ counted", [](F& f) { f.target = 300; }, 100, PlanStanding::onPlan},
        {"no hourly pace: none", [](F& f) { f.cardHourly = std::nullopt; }, std::nullopt, PlanStanding::none},
        {"ended: the cap", [](F& f) { f.live = false; }, 1350, PlanStanding::behind},
        {"ended with none counted: none",
         [](F& f) {
             // An ended shift takes the cap alone, and with none counted there is nothing to
             // divide by, so the share is empty instead of zero.
             f.live = false;
             f.excavatorsCounted = 0;
         },
         std::nullopt, PlanStanding::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src_.f = runningShift();
        c.edit(src_.f);
        open();
        const ExcavatorPace p = pace("EX01");
        EXPECT_EQ(p.target, c.share);
        EXPECT_EQ(p.standing, c.standing);
        EXPECT_EQ(p.loadsToPace.has_value(), src_.f.live) << "loads to pace only while live";
    }
    // 40.04 × 3 = 120.12, rounded to 120.1; the cap of 1,350 does not bind.
    EXPECT_EQ(tc::shareToNow(true, 4050, 3, 40.04, 3), 120.1) << "one decimal";
    // The trucks: DT01 owed at its close, DT02 idle; a truck missing after the read has no chip.
    src_.f = runningShift();
    // DT09 is paired on the sheet but has no machine behind it: it adds to the idle count and gets
    // no chip, hence two chips beside two idle trucks.
    src_.f.trucks[FakeSupervisorSource::at("EX01", at(10))].paired << "DT09";
    open();
    ExcavatorPace p = pace("EX01");
    // An assert, because the chips are indexed below.
    ASSERT_EQ(p.trucks.size(), 2);
    EXPECT_TRUE(p.trucks[0].owed);
    EXPECT_EQ(p.idleTrucks, 2) << "DT02 and DT09 paired, not hauling";
    // Handed over from the hour before: no idle truck, each chip handed over.
    change([](F& f) { f.trucks[FakeSupervisorSource::at("EX01", at(10))].carriedFrom = at(9); });
    p = pace("EX01");
    EXPECT_EQ(p.idleTrucks, 0);
    EXPECT_TRUE(p.trucks[0].handedOver);
    // An opening owed is no dot here: closings only.
    change([](F& f) { f.machineRows["DT02"].openingEnd = MeterEnd::owed; });
    EXPECT_FALSE(pace("EX01").trucks[1].owed);
    // A whole-pit stop.
    Downtime stop;
    stop.id = "pit";
    stop.stoppedAt = at(10, 5);
    // Capturing by reference is fine, as change() runs the edit before it returns. The whole cell
    // is replaced, not just its state.
    change([&](F& f) { f.cells[FakeSupervisorSource::at("EX01", at(10))] = {.state = CellState::down, .stop = stop}; });
    EXPECT_EQ(pace("EX01").downSince, "whole pit since 10:05");
    // Enter on a pair: the logsheet at the hour in view.
    auto* card = key<ExcavatorPaceCard>("dash.clerk.pair.EX02");
    ASSERT_TRUE(card && card->tapSurface());
    card->tapSurface()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card->tapSurface(), Qt::Key_Return);
    // Enter clicks once its press has shown.
    ASSERT_TRUE(test::waitFor([&] { return opened_.size() == 1; }, 2000));
    EXPECT_EQ(opened_[0], std::pair(local(10), QStringLiteral("NPIT")));
}

TEST_F(TallyBoardTest, PairsWhileTheirMachinesLoad) {
    // Gone from the loaded machines while the reference read is pending means "not here yet", so
    // the row holds its place with a skeleton.
    src_.f.machines.remove("EX02");
    src_.pendingRef = true;
    open();
    // EX02 not loaded yet: its skeleton.
    ASSERT_EQ(board_->pairRows()->pieces().size(), 2);
    auto* sk = qobject_cast<ExcavatorPaceCard*>(board_->pairRows()->pieces()[1]);
    ASSERT_TRUE(sk);
    EXPECT_TRUE(sk->options().skeleton);
    src_.f.machines.insert("EX02", machine("EX02", "NPIT-EX02", MachineClass::excavator));
    // Cleared together with the insert, before any event runs, so the board goes straight from the
    // skeleton to the loaded card.
    src_.pendingRef = false;
    settle();
    EXPECT_EQ(pace("EX02").fleetNo, "NPIT-EX02");
    // It leaves the loaded list: the row keeps its last look.
    ExcavatorPaceCard* kept = key<ExcavatorPaceCard>("dash.clerk.pair.EX02");
    // No read is pending now and the card has already been filled. The same widget must stay,
    // rather than fall back to a skeleton.
    change([](F& f) { f.machines.remove("EX02"); });
    EXPECT_EQ(key<ExcavatorPaceCard>("dash.clerk.pair.EX02"), kept);
}

// ---- "Sync" ----

TEST_F(TallyBoardTest, TheSyncLineAndSyncNow) {
    src_.writes = 2;
    open();
    SyncLine* line = board_->syncLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->state().queued, 2);
    EXPECT_FALSE(line->state().offline);
    ASSERT_TRUE(line->syncNowButton());
    line->syncNowButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(line->syncNowButton(), Qt::Key_Space);
    // Counts the requests that reached the source: one key press, one sync.
    EXPECT_EQ(src_.syncs, 1);
    // Offline, a refusal: in place.
    src_.staleSince = at(10, 30);
    src_.notice = QStringLiteral("Refused: no right to capture.");
    src_.f.rejectedWrites = 1;
    // The sync state is announced on its own signal, apart from the figures' bump().
    src_.bumpSync();
    settle();
    // The same widget takes the new state, so the pointer from before is still good for the checks
    // below.
    EXPECT_EQ(board_->syncLine(), line);
    EXPECT_TRUE(line->state().offline);
    EXPECT_EQ(line->state().refused, 1);
    EXPECT_EQ(line->state().message, "Refused: no right to capture.");
    // No sync service: no "Sync now".
    src_.sync = false;
    open();
    EXPECT_FALSE(board_->syncLine()->syncNowButton());
}

// ---- the board ----

TEST_F(TallyBoardTest, TheSplitAndTheKeyboard) {
    open();
    BoardSplit* split = board_->split();
    ASSERT_TRUE(split);
    EXPECT_EQ(split->objectName(), "dash.clerk");
    EXPECT_FALSE(split->plan().stacked);
    // The order within each list matters as well as the membership: it is the reading order the
    // Tab walk below follows.
    EXPECT_EQ(board_->leftCards(),
              (QList<QWidget*>{key("dash.clerk.hour.slot"), key("dash.clerk.soFar.slot"), key("dash.clerk.hours.slot")}));
    EXPECT_EQ(board_->rightCards(),
              (QList<QWidget*>{key("dash.clerk.owed.slot"), key("dash.clerk.pairs.slot"), board_->syncCard()}));
    // Tab in reading order: This hour, Shift so far, the hours' cells, the pairs, Sync now.
    board_->hourStop()->setFocus(Qt::TabFocusReason);
    // Without this the first key would go to no widget, and the walk would fail for reasons that
    // have nothing to do with the board.
    ASSERT_EQ(QApplication::focusWidget(), board_->hourStop()) << "the window stays active while the board is built";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), board_->soFarStop());
    QWidget* focus = QApplication::focusWidget();
    QStringList walked;
    // A bound, not an expected count: a Tab order that never reaches "Sync now" stops here and
    // fails below with the walked list. The expected path is five cells, two pairs, then the
    // button.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(focus) << "the keyboard left the board after " << walked.join(' ').toStdString();
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (focus == board_->syncLine()->syncNowButton()) break;
        if (qobject_cast<HourCell*>(focus)) {
            walked << "cell";
        } else if (key("dash.clerk.pairs.rows")->isAncestorOf(focus)) {
            walked << "pair";
        } else {
            // Any other stop is noted by class and name so that a failure can be read. Losing the
            // focus is noted as "none" and stops the test on the next turn.
            walked << (focus ? QString::fromLatin1(focus->metaObject()->className()) + ":" + focus->objectName() : "none");
        }
    }
    EXPECT_EQ(focus, board_->syncLine()->syncNowButton());
    // At 10:40 the hours 06:00 to 10:00 are reached; the seven upcoming cells are skipped.
    EXPECT_EQ(walked.count("cell"), 5) << "the hours reached take the keyboard: " << walked.join(' ').toStdString();
    EXPECT_EQ(walked.count("pair"), 2);
    // A phone stacks them: This hour, Shift so far... interleaved with the right column.
    bed_.w->window.resize(420, 860);
    settle();
    EXPECT_TRUE(board_->split()->plan().stacked);
    // No widget below the board may carry a style sheet of its own.
    for (QWidget* w : board_->findChildren<QWidget*>()) EXPECT_TRUE(w->styleSheet().isEmpty()) << w->objectName().toStdString();
}

// Cards that changed height between loading and loaded would make the page jump. The heights are
// taken from a loaded board, then again with the skeletons in place.
TEST_F(TallyBoardTest, LoadingFormsKeepTheCardsHeights) {
    open();
    const QStringList slotNames{"dash.clerk.hour.slot", "dash.clerk.hours.slot", "dash.clerk.pairs.slot"};
    QList<int> before;
    for (const QString& s : slotNames) before << key(s)->height();
    src_.loading = true;
    settle();
    QList<int> during;
    for (const QString& s : slotNames) during << key(s)->height();
    EXPECT_EQ(during, before);
    EXPECT_TRUE(key("dash.clerk.hour.figure.sk"));
    EXPECT_TRUE(key("dash.clerk.hour.gauge.sk"));
    EXPECT_TRUE(key("dash.clerk.soFar.sk"));
    EXPECT_TRUE(key("dash.clerk.hours.sk"));
    // Three placeholders stand where two pairs were, and the slot's height must hold all the same.
    EXPECT_EQ(key("dash.clerk.pairs.sk")->findChildren<ExcavatorPaceCard*>().size(), 3);
    EXPECT_FALSE(board_->pairsFilter());
    src_.loading = false;
    settle();
    EXPECT_EQ(pairIds(), (QStringList{"EX01", "EX02"}));
}

TEST_F(TallyBoardTest, QuietTicksMakeNothingAndOneLoadTakesOnlyWhatHoldsIt) {
    open();
    // Baselines taken after the first build, so the later checks count only what the ticks and the
    // load add.
    const int made = board_->reuse().makes();
    const int updated = board_->reuse().updates();
    // 100 ticks of the clock, each with a refresh that read nothing new:
    // nothing is made, laid out or painted again.
    test::runEventsFor(300);  // the first layout's passes are over
    {
        // Scoped to the ticks alone, so the load further down is not counted.
        RedrawCount redraws(board_);
        for (int i = 1; i <= 100; ++i) {
            // A hundred seconds run from 10:40:01 to 10:41:40, inside the same hour and quarter.
            // The target to now stays at 60, and nothing on the board has a reason to change.
            src_.setNow(at(10, 40).addSecs(i));
            src_.bump();
            settle();
        }
        EXPECT_EQ(redraws.paints, 0);
        EXPECT_EQ(redraws.layouts, 0);
    }
    EXPECT_EQ(board_->reuse().makes(), made) << "a quiet tick makes nothing";
    EXPECT_EQ(board_->reuse().updates(), updated);
    auto* ex1 = key<ExcavatorPaceCard>("dash.clerk.pair.EX01");
    auto* ex2 = key<ExcavatorPaceCard>("dash.clerk.pair.EX02");
    // Kept only to compare addresses; this widget is expected to be replaced, so it must not be
    // used after the change.
    QWidget* soFar = board_->soFarStop();
    // One load of EX01 with DT01 in the running hour.
    change([](F& f) {
        const QString k = FakeSupervisorSource::at("EX01", at(10));
        // One load has to move each total it belongs to: the shift, the hour, the excavator, the
        // cell and the pair. Leave one out and the reuse counts below would describe a state no
        // real load gives.
        f.actualBcm += 8;
        f.loads += 1;
        f.bcmByHour[FakeSupervisorSource::slotOf(at(10))] += 8;
        f.loadsByHour[FakeSupervisorSource::slotOf(at(10))] += 1;
        f.excavatorRows["EX01"].bcm += 8;
        f.cells[k].loads += 1;
        f.loadsThrough[k] += 1;
        f.pairLoads["EX01|DT01"] += 1;
        // DT02 counts as hauling from here, which takes the idle trucks of EX01 to 0 below.
        f.trucks[k].hauled.insert("DT02");
    });
    EXPECT_EQ(key<ExcavatorPaceCard>("dash.clerk.pair.EX01"), ex1);
    EXPECT_EQ(key<ExcavatorPaceCard>("dash.clerk.pair.EX02"), ex2);
    EXPECT_EQ(board_->reuse().updatesOf("pair.EX01"), 1);
    EXPECT_EQ(board_->reuse().updatesOf("pair.EX02"), 0);
    // One make when the board opened and one for the load.
    EXPECT_EQ(board_->reuse().makesOf("hourFigure"), 2) << "the hour's figure holds the load";
    EXPECT_EQ(board_->reuse().updatesOf("hourGauge"), 1) << "its gauge takes it in place";
    EXPECT_NE(board_->soFarStop(), soFar) << "so does the shift so far";
    // The exact total also proves that the gauge, the pairs and the rest were not made again.
    EXPECT_EQ(board_->reuse().makes(), made + 2) << "the hour's figure and the shift so far";
    // The cell held 3 loads before this one.
    EXPECT_EQ(pace("EX01").loadsThisHour, 4);
    EXPECT_EQ(pace("EX01").idleTrucks, 0);
}

// Two themes, three sizes and four states give 24 boards. The phone size adds a second picture of
// each, 32 in all. There are no expectations here; the pictures are for looking at.
TEST_F(TallyBoardTest, Pictures) {
    const struct {
        const char* name;
        std::function<void(FakeSupervisorSource&)> set;
        // Loading is switched on after the board has opened with its figures, so the skeletons
        // take the place of a filled board.
        bool loadingAfter;
    } states[] = {
        {"running", [](FakeSupervisorSource& s) { s.f.othersHaveLines = true; s.writes = 1; }, false},
        {"loading", [](FakeSupervisorSource&) {}, true},
        {"ended", [](FakeSupervisorSource& s) { s.f.live = false; s.setNow(at(19, 5)); }, false},
        {"offline", [](FakeSupervisorSource& s) { s.staleSince = at(10, 30); s.writes = 2; }, false},
    };
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            for (const auto& st : states) {
                // Each field a state may touch is put back, since the source outlives the boards.
                src_.f = runningShift();
                src_.loading = false;
                src_.writes = 0;
                src_.staleSince = std::nullopt;
                src_.setNow(at(10, 40));
                st.set(src_);
                open(size, b);
                if (st.loadingAfter) {
                    src_.loading = true;
                    settle();
                }
                QTest::qWait(30);
                const QString name = QStringLiteral("tally_clerk_board_%1_%2x%3_%4.png")
                                         .arg(QString::fromLatin1(st.name))
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(b == Brightness::light ? "light" : "dark");
                bed_.w->grab(name);
                // Only the 420 width comes here. The stacked cards are scrolled to the hours and
                // saved under a second name, for example "..._running_lower_420x860_light.png", so
                // the first picture is not overwritten.
                if (size.width() < 600) {
                    bed_.scroll->ensureWidgetVisible(key("dash.clerk.hours.slot"), 0, 20);
                    settle();
                    bed_.w->grab(QString(name).replace(QStringLiteral("_420x"), QStringLiteral("_lower_420x")));
                }
            }
        }
    }
}

}  // namespace
}  // namespace qrd
