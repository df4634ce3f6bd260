// The shift supervisor's fleet card over figures handed as values: each
// excavator's pace and trucks at the board's hour, the truck and dozer rows
// with their states and aligned meter columns, the empty lines, the
// section's footer, the loading forms, the taps, and the reuse rules (quiet
// ticks make nothing; one load takes only its excavator's card). Pictures in
// both themes at 1440x900 and 420x860.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/dashboard/views/boards/board_keys.h"
#include "app/modules/dashboard/views/boards/shift_fleet_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "shift_boards_test_support.h"

namespace qrd {
namespace {

using namespace test::shift_boards;
using F = FakeSupervisorSource::Figures;
using Fleet = ShiftSupervisorBoard::Fleet;

// Builds a ShiftSupervisorBoard over a fake source and records what its taps ask to open. The
// order of the fields matters: tz_ comes first so that the zone is fixed before runningShift() is
// evaluated for src_, and bed_ comes after src_ so that it is destroyed first, while the source
// its board refers to still exists.
class FleetCardTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
    FakeSupervisorSource src_{runningShift()};
    BoardBed bed_;
    ShiftSupervisorBoard* board_ = nullptr;
    // Each call of the board's open callback is appended here as the hour and the site code.
    // open() does not clear it, so in a test with several taps the expected size counts on from
    // the earlier ones.
    QList<std::pair<QDateTime, QString>> opened_;
    // The visibility callback reads this through the captured fixture when the board asks, so the
    // tests set it before open() to have the new board built with or without the logsheet.
    bool logsheetShown_ = true;

    // At 10:40 the board's hour is the one that started at 10:00, which is why the tests edit
    // cells under at(10). It is also past the first ten minutes, during which no truck counts as
    // idle.
    void SetUp() override { src_.setNow(at(10, 40)); }

    // Makes a new board and points board_ at it. After a second call in the same test, widgets
    // looked up earlier belong to the former board and have to be looked up again. The first
    // callback grants the logsheet and no other page.
    ShiftSupervisorBoard& open(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        board_ = bed_.open<ShiftSupervisorBoard>(
            [this] {
                return new ShiftSupervisorBoard(
                    src_, [this](NavId id) { return logsheetShown_ && id == NavId::logsheet; },
                    [this](const QDateTime& hour, const QString& code) { opened_.append({hour, code}); });
            },
            size, b);
        return *board_;
    }
    // Looks a piece up by object name under the current board_, so open() has to come first. The
    // tests read a null result as the piece not being shown.
    template <class W = QWidget>
    W* key(const QString& name) {
        return test::typed<W>(board_, name);
    }
    // The edit comes before the bump so that the refresh reads the new figures, and settle() lets
    // the board take them before the next expectation.
    void change(const std::function<void(F&)>& edit) {
        edit(src_.f);
        src_.bump();
        settle();
    }
    ExcavatorPaceCard* card(const QString& id) { return key<ExcavatorPaceCard>("dash.ss.ex." + id); }
    // Gives a copy of the options the card holds now, so it has to be called again after each
    // change. With no card it gives a default ExcavatorPace, which keeps a missing card from
    // crashing the test on a null pointer.
    ExcavatorPace pace(const QString& id) {
        ExcavatorPaceCard* c = card(id);
        return c ? c->options().pace : ExcavatorPace{};
    }
    // Takes the fleet rows out of the list in the list's own order and passes over pieces of other
    // types. While the board has no fleet list the result is empty, so callers check the size
    // before they index.
    QList<FleetRow*> rows() {
        QList<FleetRow*> out;
        if (!board_->fleetList()) return out;
        for (QWidget* w : board_->fleetList()->pieces())
            if (auto* r = qobject_cast<FleetRow*>(w)) out << r;
        return out;
    }
    // Switches the segment through the board's own state, not through a click. Rows fetched before
    // the switch belong to the segment that was left, so rows() is called again afterwards.
    void segment(Fleet f) {
        board_->fleetSegment.set(f);
        settle();
    }
};

// ---- the excavator segment ----

TEST_F(FleetCardTest, EachExcavatorsPaceFieldByField) {
    open();
    EXPECT_EQ(key<QLabel>("dash.ss.fleet.title")->text(), "Excavators");
    // The segments in their 240 box, wholly inside the card's header.
    QWidget* box = key("dash.ss.fleet.box");
    // The lines below read the box through its pointer, so a missing box has to end the test here.
    ASSERT_TRUE(box);
    EXPECT_EQ(box->width(), 240);
    EXPECT_EQ(board_->fleetSegments()->width(), 240);
    DashCard* fleet = board_->fleetCard();
    EXPECT_LE(box->mapTo(fleet, QPoint(box->width(), 0)).x(), fleet->width() - 12) << "not cut by the card's edge";
    ASSERT_TRUE(card("EX01") && card("EX02"));
    const ExcavatorPace p = pace("EX01");
    EXPECT_EQ(p.fleetNo, "NPIT-EX01");
    // The share is the plan to now divided by the excavators counted, 300 / 3 = 100, and EX01
    // stands at 120. The target two lines on is the same division applied to the whole shift's
    // plan.
    EXPECT_EQ(p.standing, PlanStanding::onPlan) << "120 of a share of 100";
    EXPECT_EQ(p.bcm, 120);
    EXPECT_EQ(p.target, 1350) << "4,050 shared among 3";
    EXPECT_EQ(p.loadsThisHour, 3);
    EXPECT_EQ(p.loadsThisShift, 24);
    EXPECT_EQ(p.loadsToPace, 4);
    EXPECT_FALSE(p.paceApprox);
    EXPECT_EQ(p.material, "Coal");
    EXPECT_EQ(p.materials, QStringList{"Coal"});
    EXPECT_EQ(p.idleTrucks, 1) << "DT02 paired and not hauling";
    ASSERT_TRUE(p.meter);
    EXPECT_EQ(p.meter->machineId, "EX01");
    EXPECT_FALSE(p.pending);
    // The checks below index both trucks, so the size has to hold before they run.
    ASSERT_EQ(p.trucks.size(), 2);
    // DT01: hauled, its closing owed; DT02: idle, read.
    EXPECT_EQ(p.trucks[0].fleetNo, "NPIT-AD01");
    EXPECT_TRUE(p.trucks[0].hauling);
    EXPECT_EQ(p.trucks[0].loads, 14);
    EXPECT_TRUE(p.trucks[0].owed);
    // A closing reading that is missing leaves the word owed in its place after the arrow, while
    // the opening reading still shows.
    EXPECT_EQ(p.trucks[0].readings, QStringLiteral("5,120.0 \u2192 owed"));
    EXPECT_FALSE(p.trucks[1].hauling);
    EXPECT_FALSE(p.trucks[1].owed);
    EXPECT_FALSE(p.trucks[1].handedOver);
    EXPECT_EQ(pace("EX02").standing, PlanStanding::behind) << "80 of 100";

    // Down and stood: the since time, the reason or "" without one.
    Downtime stop;
    stop.id = "s1";
    stop.machineId = "EX01";
    stop.stoppedAt = at(10, 12);
    change([&](F& f) {
        // The whole cell of that excavator and hour is replaced, so its earlier loads go too. The
        // down state takes its words from the stop it carries: stoppedAt 10:12 becomes "since
        // 10:12".
        f.cells[FakeSupervisorSource::at("EX01", at(10))] = {.loads = 0, .state = CellState::down, .stop = stop};
        f.cells[FakeSupervisorSource::at("EX02", at(10))] = {.loads = 0, .state = CellState::stood};
    });
    EXPECT_EQ(pace("EX01").downSince, "since 10:12");
    EXPECT_FALSE(pace("EX01").stoodReason);
    // An empty reason is not the same as no value: stoodReason is set to "" when the hour is stood
    // without a reason, and stays unset when the machine is not stood, as for EX01 above.
    EXPECT_EQ(pace("EX02").stoodReason, "");
    change([&](F& f) { f.stoodReasons[FakeSupervisorSource::at("EX02", at(10))] = "blasting"; });
    EXPECT_EQ(pace("EX02").stoodReason, "blasting");
    EXPECT_TRUE(ExcavatorPaceCard::statusLabels(pace("EX02")).contains("STOOD"));
}

// Walks the limits of the standing with a share of 300 / 3 = 100. Exactly 100 is on plan, exactly
// 90 is still close, and 89.9 is behind, so both limits belong to the better standing. Without a
// plan to now, or with no excavator counted, there is no share and so no standing.
TEST_F(FleetCardTest, TheStandingAgainstTheShareAndNoneWithoutOne) {
    // Three counted, 300 due by now: a share of 100 each.
    const struct {
        const char* name;
        double bcm;
        std::optional<double> planToNow;
        int counted;
        PlanStanding standing;
    } cases[] = {
        {"at the share", 100, 300, 3, PlanStanding::onPlan},
        {"nine tenths", 90, 300, 3, PlanStanding::close},
        {"under nine tenths", 89.9, 300, 3, PlanStanding::behind},
        {"no plan to now", 100, std::nullopt, 3, PlanStanding::none},
        {"none counted", 100, 300, 0, PlanStanding::none},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](F& f) {
            f.excavatorRows["EX01"].bcm = c.bcm;
            f.planToNow = c.planToNow;
            f.excavatorsCounted = c.counted;
        });
        EXPECT_EQ(pace("EX01").standing, c.standing);
        // The target hangs on the count alone. With 0 counted there is nothing to divide by and it
        // stays unset, but the case without a plan to now keeps its target, because that comes
        // from the shift's plan.
        EXPECT_EQ(pace("EX01").target.has_value(), c.counted > 0);
    }
}

TEST_F(FleetCardTest, NoExcavatorWithAndWithoutTheLogsheet) {
    // Cleared before open(), so the board is built on an empty sheet from the start.
    src_.f.excavatorsOnSheet.clear();
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right);
        logsheetShown_ = right;
        open();
        auto* line = key<CardEmptyLine>("dash.ss.excavators.empty");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), right ? QStringLiteral("No excavator on the sheet yet \u00B7 open the logsheet")
                                      : QStringLiteral("No excavator on the sheet yet"));
        EXPECT_EQ(line->tappable(), right);
        if (right) {
            auto* tap = line->findChild<CardTap*>();
            ASSERT_TRUE(tap);
            tap->setFocus(Qt::TabFocusReason);
            QTest::keyClick(tap, Qt::Key_Space);
            // Only the first pass of the loop taps, so one entry is expected. Its hour is 10:00,
            // the start of the board's hour, although the clock stands at 10:40.
            ASSERT_EQ(opened_.size(), 1);
            EXPECT_EQ(opened_[0], std::pair(local(10), QStringLiteral("NPIT")));
        }
    }
}

// The limit is the tenth minute itself: at 10:09 DT02 is not yet counted as idle, at 10:10 it is.
// Only the clock moves between the cases, so the count has to follow the time without any new
// figures.
TEST_F(FleetCardTest, AHourNotTenMinutesOldShowsNoIdleTruck) {
    const struct {
        int minute;
        int idle;
    } cases[] = {{5, 0}, {9, 0}, {10, 1}, {40, 1}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minute);
        src_.setNow(at(10, c.minute));
        settle();
        EXPECT_EQ(pace("EX01").idleTrucks, c.idle);
        // The label has to come and go with the count, so at 0 the card must not show a pill for
        // idle trucks.
        EXPECT_EQ(ExcavatorPaceCard::statusLabels(pace("EX01")).contains("1 IDLE TRUCK"), c.idle == 1);
    }
}

TEST_F(FleetCardTest, APendingTruckPillGoesOnceTheReadEndsWithoutIt) {
    // DT09 is paired and its record not read yet.
    src_.f.trucks[FakeSupervisorSource::at("EX01", at(10))].paired << "DT09";
    src_.pendingRef = true;
    open();
    QList<TruckChip> trucks = pace("EX01").trucks;
    ASSERT_EQ(trucks.size(), 3);
    // Until its record is read, a truck goes by its id. An excavator in the same position shows a
    // dash instead, as the last check of this test expects.
    EXPECT_EQ(trucks[2].fleetNo, "DT09");
    EXPECT_TRUE(trucks[2].pending);
    EXPECT_TRUE(trucks[2].hauling) << "a pending truck is not idle";
    EXPECT_FALSE(trucks[2].owed);
    // The end of the read, not a new figure, settles what DT09 is. It has no record by then, so
    // its chip is dropped and the two known trucks remain.
    src_.pendingRef = false;
    settle();
    trucks = pace("EX01").trucks;
    EXPECT_EQ(trucks.size(), 2) << "the read ended without DT09";
    // The excavator itself pending: its fleet number a placeholder, no meter.
    src_.f.machines.remove("EX02");
    src_.pendingRef = true;
    settle();
    EXPECT_TRUE(pace("EX02").pending);
    EXPECT_FALSE(pace("EX02").meter);
    EXPECT_EQ(pace("EX02").fleetNo, QStringLiteral("\u2014"));
}

// The card hands over the start of an hour and the site code, never the minute of the tap. During
// the shift that is the current hour, 10:00. At 19:05 the window has ended, so the tap goes to
// 17:00 and not to an hour outside the shift.
TEST_F(FleetCardTest, ACardTapsIntoTheLogsheetAtTheBoardsHour) {
    open();
    CardTap* tap = card("EX02")->tapSurface();
    ASSERT_TRUE(tap);
    tap->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tap, Qt::Key_Return);
    // Enter clicks once its press has shown.
    ASSERT_TRUE(test::waitFor([&] { return opened_.size() == 1; }, 2000));
    EXPECT_EQ(opened_[0], std::pair(local(10), QStringLiteral("NPIT")));
    // After the window: the start of its last hour.
    change([](F& f) { f.live = false; });
    src_.setNow(at(19, 5));
    settle();
    card("EX02")->tapSurface()->click();
    // The entry from the key press above is still in the list, so the second tap makes two.
    ASSERT_EQ(opened_.size(), 2);
    EXPECT_EQ(opened_[1].first, local(17));
    // Without the logsheet the cards take no tap.
    logsheetShown_ = false;
    // The board has to be built again for the withdrawn right to show. The card must still be
    // there, only without its tap surface.
    open();
    EXPECT_FALSE(card("EX01")->tapSurface());
}

// ---- the truck and dozer segments ----

TEST_F(FleetCardTest, TheRowsOfEachSegment) {
    open();
    segment(Fleet::trucks);
    EXPECT_EQ(key<QLabel>("dash.ss.fleet.title")->text(), "Trucks");
    QList<FleetRow*> r = rows();
    ASSERT_EQ(r.size(), 3);
    // By fleet number: AD01, AD02, RD03; excavators and dozers left out.
    EXPECT_EQ(r[0]->title(), QStringLiteral("NPIT-AD01 \u00B7 ADT"));
    EXPECT_EQ(r[1]->title(), QStringLiteral("NPIT-AD02 \u00B7 ADT"));
    EXPECT_EQ(r[2]->title(), QStringLiteral("NPIT-RD03 \u00B7 RDT"));
    EXPECT_EQ(r[0]->chipWords(), QStringList{"WORKING"});
    EXPECT_EQ(r[1]->chipWords(), QStringList{"QUIET"});
    // The object name is made from the machine's id, DT01, while the title shows the fleet number,
    // NPIT-AD01. Lookups by name therefore need the id.
    EXPECT_EQ(r[0]->objectName(), "dash.ss.fleet.DT01");
    EXPECT_TRUE(key("dash.ss.fleet.DT01.meter"));
    segment(Fleet::dozers);
    r = rows();
    ASSERT_EQ(r.size(), 2);
    // An open push is a chip of its own in front of the state, so the order of the words matters
    // here.
    EXPECT_EQ(r[0]->chipWords(), (QStringList{"PUSH OPEN", "WORKING"}));
    EXPECT_EQ(r[1]->chipWords(), QStringList{"DOWN"});
    // A tap opens the logsheet at the board's hour.
    r[1]->tapSurface()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(r[1]->tapSurface(), Qt::Key_Space);
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0].first, local(10));
    // After the window every row reads "live only".
    change([](F& f) { f.live = false; });
    // The last chip is compared because another chip, such as PUSH OPEN, may stand before the
    // state.
    for (FleetRow* row : rows()) EXPECT_EQ(row->chipWords().last(), "live only") << row->title().toStdString();
}

TEST_F(FleetCardTest, CarriedThroughTheFirstHalfOfTheHourIdleAfter) {
    // The figures give CARRIED only when asked with the early flag.
    for (auto&& [k, list] : src_.f.fleet.asKeyValueRange()) {
        // The fake keeps its fleet lists under keys that end in "|1" when asked with the early
        // flag. DT02 gets a different state in each, so the word on the row tells which list the
        // board asked for. This happens before open(), so the first read already sees it.
        for (FleetStatus& st : list)
            if (st.machine.id == "DT02") st.state = k.endsWith("|1") ? FleetState::carried : FleetState::idle;
    }
    const struct {
        int minute;
        QString word;
    } cases[] = {{0, "CARRIED"}, {25, "CARRIED"}, {30, "IDLE"}, {35, "IDLE"}, {59, "IDLE"}};
    open();
    segment(Fleet::trucks);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minute);
        src_.setNow(at(10, c.minute));
        settle();
        // The second row by fleet number is NPIT-AD02, the truck with the id DT02. At 25 minutes
        // it is still CARRIED and at 30 it is IDLE, so the half hour belongs to the later part.
        EXPECT_EQ(rows()[1]->chipWords(), QStringList{c.word});
    }
    EXPECT_TRUE(shift_fleet::early(true, at(10, 15)));
    EXPECT_FALSE(shift_fleet::early(true, at(10, 30)));
    EXPECT_FALSE(shift_fleet::early(false, at(10, 15))) << "only while live";
}

TEST_F(FleetCardTest, EmptyRegistersAndTheSectionsFooter) {
    // The dozers go from both the early lists and the others, so the empty line shows whichever
    // one the board asks for.
    for (auto& list : src_.f.fleet)
        list.erase(std::remove_if(list.begin(), list.end(), [](const FleetStatus& s) { return s.bucket == MachineBucket::dozers; }),
                   list.end());
    open();
    segment(Fleet::dozers);
    auto* line = key<CardEmptyLine>("dash.ss.fleet.empty.dozers");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "No dozers on this site's register.");
    EXPECT_FALSE(key("dash.ss.fleet.hoursNote"));
    change([](F& f) { f.section = true; });
    ASSERT_TRUE(key<QLabel>("dash.ss.fleet.hoursNote"));
    EXPECT_EQ(key<QLabel>("dash.ss.fleet.hoursNote")->text(), "hours are the whole shift");
    change([](F& f) { f.section = false; });
    EXPECT_FALSE(key("dash.ss.fleet.hoursNote"));
}

TEST_F(FleetCardTest, EveryRowSharesItsColumnsWidths) {
    open();
    segment(Fleet::trucks);
    const QList<FleetRow*> r = rows();
    ASSERT_EQ(r.size(), 3);
    // The first row serves as the measure, and the loop compares each row's columns and state
    // width with it. Widths worked out row by row would let the meters start at different places.
    const MeterColumns columns = r[0]->inputs().columns;
    EXPECT_GT(columns.readingWidth, 0);
    EXPECT_DOUBLE_EQ(r[0]->inputs().meterWidth, shift_fleet::meterWidth(columns));
    QList<int> meterX, stateX;
    for (FleetRow* row : r) {
        EXPECT_EQ(row->inputs().columns, columns);
        EXPECT_EQ(row->inputs().stateWidth, r[0]->inputs().stateWidth);
        QWidget* meter = row->findChild<QWidget*>(row->objectName() + ".meter");
        QWidget* chips = row->findChild<QWidget*>("dash.ss.fleet.chips");
        meterX << meter->mapTo(row, QPoint()).x();
        // The position is taken from the parent of the chips, so where the chips sit inside that
        // parent does not enter the comparison.
        stateX << chips->parentWidget()->mapTo(row, QPoint()).x();
        // The title shows whole in its 140 box, left of the meter.
        auto* title = row->findChild<LineLimitedText*>(row->objectName() + ".title");
        ASSERT_TRUE(title);
        EXPECT_GT(title->width(), 100) << row->title().toStdString();
        // The title is laid out at the width it really has. One line equal to the full text means
        // that it was neither wrapped nor shortened.
        EXPECT_EQ(title->shownLines(title->width()), QStringList{row->title()});
        EXPECT_EQ(title->mapTo(row, QPoint()).x(), 14) << "the title at the row's left padding";
        EXPECT_LT(title->mapTo(row, QPoint()).x() + title->width(), meterX.last());
    }
    EXPECT_EQ(meterX, QList<int>(3, meterX[0])) << "the meters start in one column";
    EXPECT_EQ(stateX, QList<int>(3, stateX[0])) << "and the states";
    // Dozers leave room for PUSH OPEN beside the state.
    EXPECT_GT(shift_fleet::stateWidth(board_, true), shift_fleet::stateWidth(board_, false));
    // On a phone the meter stacks under the title.
    open({420, 860});
    // The segment is state of the board, and a new board starts on the excavators, so the trucks
    // have to be chosen again.
    segment(Fleet::trucks);
    ASSERT_FALSE(rows().isEmpty());
    EXPECT_TRUE(rows()[0]->inputs().mobile);
}

// ---- loading and reuse ----

TEST_F(FleetCardTest, LoadingFormsKeepTheCardsHeight) {
    open();
    QWidget* slot = key("dash.ss.excavators.slot");
    // Taken while the real cards are on show, as the height the loading form has to keep so that
    // the cards below do not jump.
    const int height = slot->height();
    src_.loading = true;
    settle();
    EXPECT_TRUE(static_cast<SkeletonSlot*>(slot)->loading());
    EXPECT_EQ(slot->height(), height);
    EXPECT_TRUE(key("dash.ss.excavators.sk"));
    segment(Fleet::trucks);
    EXPECT_TRUE(key("dash.ss.fleet.sk"));
    // The number of placeholder rows is fixed at four and does not follow the three trucks that
    // show once the figures are back.
    EXPECT_EQ(key("dash.ss.fleet.sk")->findChildren<FleetRowSkeleton*>().size(), 4);
    src_.loading = false;
    settle();
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(FleetCardTest, QuietTicksMakeNothingAndOneLoadTakesOnlyItsExcavatorsCard) {
    open();
    ExcavatorPaceCard* ex1 = card("EX01");
    ExcavatorPaceCard* ex2 = card("EX02");
    // Both counters run from the board's making on, so the checks compare with these values and
    // not with 0.
    const int made = board_->reuse().makes();
    const int updated = board_->reuse().updates();
    // 100 ticks of the clock, each with a refresh that read nothing new:
    // nothing is made, laid out or painted again.
    test::runEventsFor(300);  // the first layout's passes are over
    {
        // The counter lives only inside this block, so the redraws that the load further down
        // brings are not counted.
        RedrawCount redraws(board_);
        for (int i = 1; i <= 100; ++i) {
            // The clock runs from 10:40:01 to 10:41:40. It passes a full minute on the way but
            // stays in the same hour and past the ten-minute limit, so there is nothing on the
            // board to change.
            src_.setNow(at(10, 40).addSecs(i));
            src_.bump();
            settle();
        }
        EXPECT_EQ(redraws.paints, 0);
        EXPECT_EQ(redraws.layouts, 0);
    }
    EXPECT_EQ(board_->reuse().makes(), made) << "a quiet tick makes nothing";
    EXPECT_EQ(board_->reuse().updates(), updated) << "nor takes anything in place";
    // One load of EX02 with DT03.
    change([](F& f) {
        const QString k = FakeSupervisorSource::at("EX02", at(10));
        // One load moves four figures together: the excavator's BCM, the hour's loads, the loads
        // through that hour and the pair's loads. EX02 goes from 80 to 88 of its share of 100,
        // still under nine tenths, so its standing stays behind.
        f.excavatorRows["EX02"].bcm += 8;
        f.cells[k].loads += 1;
        f.loadsThrough[k] += 1;
        f.pairLoads["EX02|DT03"] += 1;
    });
    EXPECT_EQ(board_->reuse().makes(), made) << "no card made anew";
    // The four edits reach the card as a single update, and EX01 gets none although the refresh
    // was the same for both. The key is the card's name without its "dash.ss." prefix.
    EXPECT_EQ(board_->reuse().updatesOf("ex.EX02"), 1);
    EXPECT_EQ(board_->reuse().updatesOf("ex.EX01"), 0);
    EXPECT_EQ(card("EX01"), ex1);
    EXPECT_EQ(card("EX02"), ex2) << "the same card took the load";
    EXPECT_EQ(pace("EX02").loadsThisHour, 3);
    EXPECT_EQ(pace("EX02").trucks[0].loads, 17);
}

TEST_F(FleetCardTest, Pictures) {
    const struct {
        const char* name;
        Fleet segment;
        bool loading;
    } shots[] = {{"excavators", Fleet::excavators, false}, {"trucks", Fleet::trucks, false},
                 {"dozers", Fleet::dozers, false},         {"excavators_loading", Fleet::excavators, true},
                 {"trucks_loading", Fleet::trucks, true}};
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            for (const auto& s : shots) {
                // An earlier shot may have left the source loading. It is reset before open() so
                // that each board is built with real figures, and a loading shot then shows the
                // change from a filled card to its placeholder.
                src_.loading = false;
                open(size, b);
                segment(s.segment);
                if (s.loading) {
                    src_.loading = true;
                    settle();
                }
                bed_.scroll->ensureWidgetVisible(key("dash.ss.excavators.slot"), 0, 20);
                settle();
                QTest::qWait(30);
                // The name holds the shot, the size and the theme, for example
                // fleet_card_trucks_420x860_dark.png, so none of the twenty pictures overwrites
                // another.
                bed_.w->grab(QStringLiteral("fleet_card_%1_%2x%3_%4.png")
                                 .arg(QString::fromLatin1(s.name))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(b == Brightness::light ? "light" : "dark"));
            }
        }
    }
}

}  // namespace
}  // namespace qrd
