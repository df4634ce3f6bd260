// The shift supervisor board's "Down now" (rows, headings, the segment,
// Resume and its notice), "Before you close", "Diesel" and "Coal / Waste
// this shift", and the tally clerk's "Still owed", over figures handed as
// values: their forms, their taps, and what a change makes again (a resumed
// stop or a settled row leaves its list without remaking the others).
// Pictures of both boards in both themes at 1440x900, 1024x768 and 420x860,
// running, loading and offline.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <string_view>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/status_pill.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/diesel_check_rows.h"
#include "app/components/cards/diesel_holder_rows.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/dashboard/views/boards/shift_pace_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "shift_boards_test_support.h"

namespace qrd {
namespace {

using namespace test::shift_boards;
using F = FakeSupervisorSource::Figures;
using Stops = ShiftSupervisorBoard::Stops;
using Answer = std::optional<downtime_bits::ResumeAnswer>;

// The shift defaults to sh1, the id that shiftRow() gives the current shift. Stops of an earlier
// shift are made with another id, such as "old".
Downtime openStop(const QString& id, std::optional<QString> machine, const Instant& start, QString shiftId = "sh1") {
    Downtime d;
    d.id = id;
    d.siteId = QStringLiteral("npit");
    d.shiftId = shiftId;
    d.machineId = machine;
    d.category = DowntimeCategory::engineering;
    d.description = QStringLiteral("Hydraulic hose");
    d.stoppedAt = start;
    return d;
}

// A day shift from 06:00 to 18:00. Its id has to match the default of openStop(), so that those
// stops count as this shift's own.
Shift shiftRow() {
    Shift s;
    s.id = QStringLiteral("sh1");
    s.shiftType = ShiftKind::day;
    s.startsAt = at(6);
    s.endsAt = at(18);
    s.shiftDate = at(0);
    return s;
}

class RightColumnTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
    FakeSupervisorSource src_{runningShift()};
    BoardBed bed_;
    ShiftSupervisorBoard* board_ = nullptr;
    QList<std::pair<QDateTime, QString>> opened_;
    // The pages the user may open. The callback looks here each time it is asked, and the tests
    // remove a page before open() to have the board built without it.
    QSet<NavId> shown_{NavId::logsheet, NavId::downtime, NavId::machineHours, NavId::diesel};
    // The resume dialog's stand-in: what it was asked, and its answer to give.
    QList<QString> asked_;
    // Called through a lambda that captures the fixture, so the board uses whatever is stored here
    // at the time of the press.
    std::function<void(QWidget*, const QString&, const Instant&, const Downtime&, std::function<void(Answer)>)> ask_;
    // The board's callback, kept until the test decides how the dialog ends. It is empty until
    // Resume has been pressed, and calling an empty std::function throws, so a press has to come
    // first.
    std::function<void(Answer)> pendingAnswer_;

    void SetUp() override {
        src_.setNow(at(10, 40));
        src_.f.shiftRow = shiftRow();
        src_.f.openStops = {openStop("s1", QStringLiteral("EX01"), at(10, 30))};
        // The minutes are a figure of their own and are not added up from the stops. The caption
        // therefore shows 10 operational minutes although the one open stop is an engineering
        // stop.
        src_.f.productionMinutes = 10;
        ask_ = [this](QWidget*, const QString& name, const Instant&, const Downtime&, std::function<void(Answer)> done) {
            asked_ << name;
            pendingAnswer_ = std::move(done);
        };
    }

    ShiftSupervisorBoard& open(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        board_ = bed_.open<ShiftSupervisorBoard>(
            [this] {
                auto* board = new ShiftSupervisorBoard(
                    src_, [this](NavId id) { return shown_.contains(id); },
                    [this](const QDateTime& hour, const QString& code) { opened_.append({hour, code}); });
                board->setAskResume([this](QWidget* c, const QString& n, const Instant& t, const Downtime& d,
                                           std::function<void(Answer)> done) { ask_(c, n, t, d, std::move(done)); });
                return board;
            },
            size, b);
        return *board_;
    }
    template <class W = QWidget>
    W* key(const QString& name) {
        return test::typed<W>(board_, name);
    }
    void change(const std::function<void(F&)>& edit) {
        edit(src_.f);
        src_.bump();
        settle();
    }
    // Gives the ids in display order. Headings and the line about further stops are pieces of the
    // same column and are passed over, so the size counts stops alone.
    QStringList stopIds() {
        QStringList ids;
        if (PieceColumn* rows = board_->stopRows())
            for (QWidget* w : rows->pieces())
                if (auto* r = qobject_cast<OpenStopRow*>(w)) ids << r->options().stop.id;
        return ids;
    }
    // A board without an owed list gives no titles, so the comparison fails without touching a
    // null pointer.
    QStringList owedTitles(OwedList* list) {
        QStringList titles;
        if (list)
            for (OwedRow* r : list->rows()) titles << r->item().title;
        return titles;
    }
};

// ---- "Down now" ----

TEST_F(RightColumnTest, TheHoursCaptionAndTheEmptyForms) {
    open();
    ASSERT_TRUE(board_->downCaption());
    EXPECT_EQ(board_->downCaption()->text(), "Operational 0h 10m · Engineering 0h 00m");
    QLabel* caption = board_->downCaption();
    change([](F& f) {
        f.openStops.clear();
        f.productionMinutes = 0;
    });
    // The same label has to stay and change its words. A caption made anew would mean that the
    // refresh built that part of the card again.
    EXPECT_EQ(board_->downCaption(), caption) << "the caption takes its text in place";
    EXPECT_EQ(caption->text(), "no stop time on this shift yet");
    auto* empty = key<CardEmptyLine>("dash.stops.empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "Nothing stopped right now.");
    // Each segment has its own words for being empty, so the line has to change although the
    // figures stay the same.
    board_->stopsSegment.set(Stops::thisShift);
    settle();
    EXPECT_EQ(key<CardEmptyLine>("dash.stops.empty")->text(), "No stop still open from this shift.");
    EXPECT_EQ(board_->stopsSegments()->selectedIndex(), 1);
}

TEST_F(RightColumnTest, StopRowsHeadingsAndTheLimit) {
    const struct {
        const char* name;
        int open;
        QList<std::pair<QString, int>> older;  // id, day of March
        bool live;
        Stops segment;
        // At most twelve stops are shown: twelve need no further line, and thirteen give twelve
        // rows and "1 more on the downtime screen". In the case of two days one open stop and
        // three older ones make four rows.
        int rows;
        bool more;
        // A heading is named after the first stop of its day. o1 and o2 are both of 2 March and
        // share the heading of o1, while o3 of 3 March starts its own.
        QStringList headings;
    } cases[] = {
        {"twelve", 12, {}, true, Stops::open, 12, false, {}},
        {"thirteen", 13, {}, true, Stops::open, 12, true, {}},
        {"older of two days", 1, {{"o1", 2}, {"o2", 2}, {"o3", 3}}, true, Stops::open, 4, false,
         {"dash.stop.older.o1", "dash.stop.older.o3"}},
        {"yesterday's shift", 2, {}, false, Stops::open, 2, false, {"dash.ss.down.now"}},
        {"this shift leaves the older out", 1, {{"o1", 2}}, true, Stops::thisShift, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The figures are replaced as a whole, so nothing from the case before remains. The shift
        // row has to be put back because runningShift() is evaluated anew here.
        src_.f = runningShift();
        src_.f.shiftRow = shiftRow();
        src_.f.live = c.live;
        src_.f.openStops.clear();
        // The stops start a minute apart from 08:00, which gives each a time of its own.
        for (int i = 0; i < c.open; ++i)
            src_.f.openStops << openStop(QStringLiteral("s%1").arg(i), QStringLiteral("EX01"), at(8).addSecs(60 * i));
        src_.f.unclosedOlder.clear();
        for (const auto& [id, day] : c.older) src_.f.unclosedOlder << openStop(id, QStringLiteral("EX02"), at(9, 0, day), "old");
        open();
        board_->stopsSegment.set(c.segment);
        settle();
        EXPECT_EQ(stopIds().size(), c.rows);
        EXPECT_EQ(bool(key("dash.stops.more")), c.more);
        if (c.more) {
            EXPECT_EQ(key<QLabel>("dash.stops.more")->text(), "1 more on the downtime screen");
        }
        for (const QString& h : c.headings) EXPECT_TRUE(key(h)) << h.toStdString();
        // Only headings of older stops carry a date, and the first of them here belongs to Monday
        // 2 March.
        if (!c.headings.isEmpty() && c.headings.first().startsWith("dash.stop.older")) {
            EXPECT_EQ(key<QLabel>(c.headings.first())->text(), "UNCLOSED SINCE MON 2 MAR");
        }
        if (c.live) EXPECT_FALSE(key("dash.ss.down.now")) << "on the live shift no OPEN NOW";
        else EXPECT_EQ(key<QLabel>("dash.ss.down.now")->text(), "OPEN NOW");
        if (c.segment == Stops::thisShift) {
            EXPECT_FALSE(key("dash.stop.older.o1"));
        }
    }
}

TEST_F(RightColumnTest, RowsWhileTheFleetLoadsAndWithoutRights) {
    src_.f.openStops = {openStop("s1", QStringLiteral("EX09"), at(10)), openStop("s2", QStringLiteral("EX01"), at(10, 5))};
    src_.f.notResumable = {"s2"};
    src_.pendingRef = true;
    // Taken away before open(). It removes the tap to the downtime page but not Resume, which
    // depends on the stop itself, as the first row shows below.
    shown_.remove(NavId::downtime);
    open();
    auto* unknown = key<OpenStopRow>("dash.stop.s1");
    auto* known = key<OpenStopRow>("dash.stop.s2");
    ASSERT_TRUE(unknown && known);
    EXPECT_TRUE(unknown->options().pending) << "a placeholder while the machine loads";
    EXPECT_TRUE(unknown->resumeButton());
    EXPECT_FALSE(known->resumeButton()) << "no right to resume it here";
    EXPECT_FALSE(known->options().onTap) << "no downtime page, no tap";
    src_.pendingRef = false;
    settle();
    EXPECT_FALSE(key<OpenStopRow>("dash.stop.s1")->options().pending);
    // The read has ended and EX09 is still unknown, so the row changes from a placeholder to a
    // dash and does not wait any longer.
    EXPECT_EQ(key<OpenStopRow>("dash.stop.s1")->fleetNo(), QStringLiteral("\u2014"));
    EXPECT_EQ(key<OpenStopRow>("dash.stop.s2"), known) << "the other row stays";
}

TEST_F(RightColumnTest, ResumeSavesOnceCancelChangesNothingAndTheNoticeStays) {
    src_.f.openStops << openStop("s2", std::nullopt, at(9));
    open();
    auto* row = key<OpenStopRow>("dash.stop.s1");
    // Kept to check at the end that this row is the same widget after the other one has gone.
    auto* other = key<OpenStopRow>("dash.stop.s2");
    ASSERT_TRUE(row && row->resumeButton());
    // Cancel: nothing saved, nothing shown.
    row->resumeButton()->click();
    ASSERT_EQ(asked_, QStringList{"NPIT-EX01"});
    // An unset answer is what the dialog gives on cancel.
    pendingAnswer_(std::nullopt);
    settle();
    EXPECT_TRUE(src_.resumes.isEmpty());
    EXPECT_FALSE(key("dash.ss.down.error"));
    // Two presses while the first is asked: one dialog, one save.
    row->resumeButton()->click();
    row->resumeButton()->click();
    // The cancelled press made the first entry and the two presses here add one between them, so
    // the second press was ignored while the dialog was open.
    EXPECT_EQ(asked_.size(), 2);
    pendingAnswer_(downtime_bits::ResumeAnswer{.at = at(10, 35), .resolution = QStringLiteral("Hose replaced")});
    ASSERT_EQ(src_.resumes.size(), 1);
    EXPECT_EQ(src_.resumes[0].stopId, "s1");
    EXPECT_EQ(src_.resumes[0].at, at(10, 35));
    // While it saves the row stays without Resume; then it leaves the list
    // and the other row is the same widget.
    src_.resumingRx.set({"s1"});
    // The id of the stop being saved is enough to take the button away, while the row itself has
    // to stay because the stop is still open in the figures.
    settle();
    EXPECT_FALSE(key<OpenStopRow>("dash.stop.s1")->resumeButton());
    const int made = board_->reuse().makes();
    src_.resumingRx.set({});
    // s1 was put in first by SetUp, so removing the first entry removes the stop that was resumed.
    change([](F& f) { f.openStops.removeFirst(); });
    EXPECT_FALSE(key("dash.stop.s1"));
    EXPECT_EQ(key<OpenStopRow>("dash.stop.s2"), other);
    EXPECT_LE(board_->reuse().makes() - made, 3) << "the resumed stop's row and what holds its count";
    // A refusal's notice stays through refreshes until a resume succeeds.
    src_.resumeErrorRx.set(QStringLiteral("Not saved: the server refused it."));
    settle();
    ASSERT_TRUE(key<GridNotice>("dash.ss.down.error"));
    // The bump is a refresh without new figures. The notice has to outlast it, since it hangs on
    // the error value and not on the last read.
    src_.bump();
    settle();
    EXPECT_TRUE(key<GridNotice>("dash.ss.down.error"));
    src_.resumeErrorRx.set(std::nullopt);
    settle();
    EXPECT_FALSE(key("dash.ss.down.error"));
    // The whole pit's stop is named so in the dialog.
    key<OpenStopRow>("dash.stop.s2")->resumeButton()->click();
    // A stop without a machine has no fleet number to ask about, so the dialog gets these words in
    // its place.
    EXPECT_EQ(asked_.last(), "Whole site");
}

// ---- "Before you close" ----

TEST_F(RightColumnTest, BeforeYouCloseRowsSubtitleFooterAndTaps) {
    // SetUp leaves one stop open, and it would be a row on this card, so it is taken out to get
    // the empty form.
    src_.f.openStops.clear();
    open();
    OwedList* list = board_->owedList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->showsNothingOwed());
    EXPECT_EQ(list->card()->subtitleText(), "Nothing stands between this shift and Send.");
    EXPECT_FALSE(key("dash.ss.previous"));
    PreviousShiftLine prev;
    prev.shift.shiftType = ShiftKind::night;
    prev.shift.shiftDate = at(0, 0, 4);
    prev.shift.status = ShiftStatus::approved;
    prev.bcm = 900;
    change([&](F& f) {
        f.sendBlock = QStringLiteral("Closing readings are owed on 2 machines.");
        f.closingsOwed = {f.machines.value("EX01"), f.machines.value("EX02")};
        f.missingHours = {at(8)};
        // The previous shift is known but no closing of it is owed, so its row stays hidden and
        // only its words appear in the footer.
        f.previousShiftId = QStringLiteral("sh0");
        f.previousShiftLine = prev;
        f.pushesOpen = 1;
    });
    list = board_->owedList();
    // The list holds only rows with a count above 0, in the card's fixed order and not in the
    // order the figures were set above.
    EXPECT_EQ(owedTitles(list), (QStringList{"Hours with no record", "Closing readings owed", "Pushes still open"}));
    EXPECT_EQ(list->card()->subtitleText(), "Closing readings are owed on 2 machines.");
    ASSERT_TRUE(key<QLabel>("dash.ss.previous"));
    EXPECT_EQ(key<QLabel>("dash.ss.previous")->text(), "Previous shift · Night Wed 4 Mar · approved · 900.0 BCM");
    // The taps: the logsheet at the owed hour, the close-meters page of the shift.
    list->rows()[0]->item().onTap();
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0].first, local(8));
    EXPECT_EQ(opened_[0].second, "NPIT");
    list->rows()[1]->item().onTap();
    // The tap carries the id of the shift on the board, so the reading round opens for sh1 and not
    // for the previous shift sh0.
    EXPECT_EQ(src_.meterRounds, QStringList{"sh1"});
    // The reading rows wait for the fleet: a placeholder detail.
    src_.pendingRef = true;
    settle();
    // The closings row names machines and has to wait for their records. The row of missing hours
    // needs only times, so it keeps its detail.
    EXPECT_TRUE(board_->owedList()->rows()[1]->detailPending());
    EXPECT_FALSE(board_->owedList()->rows()[0]->detailPending());
    src_.pendingRef = false;
    settle();
    // A settled row leaves the list; the card stays.
    OwedList* before = board_->owedList();
    change([](F& f) { f.missingHours.clear(); });
    EXPECT_EQ(board_->owedList(), before) << "the card takes its rows in place";
    EXPECT_EQ(owedTitles(before), (QStringList{"Closing readings owed", "Pushes still open"}));
    // Ended: the previous shift's words drop out.
    change([](F& f) { f.live = false; });
    // The words belong to the running shift only, so they go although the previous shift's figures
    // are still there.
    EXPECT_FALSE(key("dash.ss.previous"));
}

// ---- "Diesel" and the streams ----

HolderLine holder(const QString& code) {
    // A tank of 20,000 litres with 12,000 on the books. The id is the code in lower case, so the
    // two cannot be mixed up unnoticed.
    DieselTank t;
    t.id = code.toLower();
    t.code = code;
    t.name = code;
    t.capacityL = 20000;
    HolderLine l;
    l.holder.tank = t;
    l.stock.bookL = 12000;
    return l;
}

TEST_F(RightColumnTest, DieselForms) {
    const struct {
        const char* name;
        DieselTotals totals;
        QList<HolderLine> holders;
        bool failed;
        bool strip;
        // The strip of tiles needs diesel written in the shift, and the holder rows need a holder.
        // The two are independent, so diesel issued at a pit without holders shows the strip
        // together with a quiet line. A failed read has its own words, so it does not pass for a
        // pit without tanks.
        QStringList lines;  // the quiet lines, top to bottom
    } cases[] = {
        {"dips only", {}, {holder("T1")}, false, false, {"No diesel written this shift"}},
        {"no holders", {}, {}, false, false, {"No tanks or bowsers at this pit yet"}},
        {"no holders, unread", {}, {}, true, false, {"Diesel could not be read on this device"}},
        {"issued without holders", {.issuedL = 1200, .issues = 3, .machines = 2}, {}, false, true,
         {"No tanks or bowsers at this pit yet"}},
        {"issued", {.issuedL = 1200, .deliveredL = 5000, .issues = 3, .machines = 2}, {holder("T1")}, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The figures are set before open(), so each case checks a card built from them and not
        // one that was changed.
        src_.f.dieselTotals = c.totals;
        src_.f.holderLines = c.holders;
        src_.f.dieselReadFailed = c.failed;
        open();
        QWidget* card = board_->dieselCard();
        ASSERT_TRUE(card);
        EXPECT_EQ(bool(key("dash.sup.diesel.tiles")), c.strip);
        QStringList lines;
        for (CardEmptyLine* l : card->findChildren<CardEmptyLine*>()) lines << l->text();
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(bool(card->findChild<DieselHolderRows*>()), !c.holders.isEmpty());
        EXPECT_FALSE(key("dash.sup.diesel.count")) << "no checks, no chip";
        if (c.strip) {
            EXPECT_TRUE(key<StatTile>("dash.sup.diesel.machines"));
        }
    }
}

TEST_F(RightColumnTest, DieselChecksTapAndTheStripsColumns) {
    src_.f.dieselTotals = {.issuedL = 1200, .issues = 3, .machines = 2};
    src_.f.holderLines = {holder("T1")};
    DieselInsight check;
    check.subject = QStringLiteral("T1");
    check.text = QStringLiteral("Dip differs from book by 600 L");
    src_.f.insights = {check};
    open();
    ASSERT_TRUE(key<TagChip>("dash.sup.diesel.count"));
    EXPECT_EQ(key<TagChip>("dash.sup.diesel.count")->text(), "1 CHECK");
    auto* card = key<DashCard>("dash.sup.diesel");
    ASSERT_TRUE(card);
    CardTap* tap = card->findChild<CardTap*>();
    ASSERT_TRUE(tap);
    // The check's subject is T1, but the tap opens the diesel page as a whole.
    tap->click();
    EXPECT_EQ(src_.wentTo, QList<NavId>{NavId::diesel});
    // 1440 wide: four a row; a phone: two by two.
    EXPECT_EQ(key<StatStrip>("dash.sup.diesel.tiles")->columns(), 4);
    // The window is resized under the same board, so the strip has to regroup its four tiles
    // without being opened again.
    bed_.w->window.resize(420, 860);
    settle();
    EXPECT_EQ(key<StatStrip>("dash.sup.diesel.tiles")->columns(), 2);
    // Without the diesel page the card does not respond.
    shown_.remove(NavId::diesel);
    open();
    EXPECT_FALSE(key<DashCard>("dash.sup.diesel")->findChild<CardTap*>());
}

// Changing the theme makes the diesel card again, while the streams card stays the same widget.
// The pointers taken before the switch are only compared, not used. The last loop makes sure that
// no widget under the board carries a style sheet of its own.
TEST_F(RightColumnTest, ATheSwitchRemakesTheDieselCardOnly) {
    src_.f.holderLines = {holder("T1")};
    open();
    QWidget* diesel = board_->dieselCard();
    QWidget* streams = board_->streamsCard();
    AppTheme::applyTo(&bed_.w->window, Brightness::dark);
    settle();
    EXPECT_NE(board_->dieselCard(), diesel) << "the diesel card takes the dark colours";
    EXPECT_EQ(board_->streamsCard(), streams) << "the streams card is reused";
    for (QWidget* w : board_->findChildren<QWidget*>()) EXPECT_TRUE(w->styleSheet().isEmpty()) << w->objectName().toStdString();
}

TEST_F(RightColumnTest, TheStreamsCard) {
    src_.f.tcm = 1500.25;
    src_.f.pushesOpen = 3;
    src_.f.planByKind = {{MaterialKind::coal, 900}, {MaterialKind::waste, 3150}};
    open();
    auto* card = key<DashCard>("dash.ss.streams");
    ASSERT_TRUE(card);
    // 1,500.25 is shown with one decimal and rounds up to 1,500.3.
    EXPECT_EQ(card->subtitleText(), "TCM 1,500.3 · 3 pushes still open");
    auto* coal = key<StreamCell>("dash.ss.streams.coal");
    ASSERT_TRUE(coal);
    // The cell holds the BCM moved, 300, and beside it the plan for that kind, 900, so the two
    // must not be taken for each other.
    EXPECT_EQ(coal->inputs().bcm, 300);
    EXPECT_EQ(coal->inputs().share, 900);
    // A quiet tick keeps it; a coal load remakes the coal cell alone.
    QWidget* streams = board_->streamsCard();
    QWidget* coalCell = board_->coalCell();
    QWidget* wasteCell = board_->wasteCell();
    QWidget* owed = board_->owedList();
    QWidget* diesel = board_->dieselCard();
    // A bump without an edit: the figures are equal, so the cell has to be the same widget
    // afterwards.
    src_.bump();
    settle();
    EXPECT_EQ(board_->coalCell(), coalCell);
    change([](F& f) { f.coalBcm += 8; });
    EXPECT_EQ(board_->streamsCard(), streams);
    // Unlike an excavator's card, which takes a load in place, a stream's cell is made again when
    // its figure changes. The card around it and the waste cell have to stay.
    EXPECT_NE(board_->coalCell(), coalCell);
    EXPECT_EQ(key<StreamCell>("dash.ss.streams.coal")->inputs().bcm, 308);
    EXPECT_EQ(board_->wasteCell(), wasteCell);
    EXPECT_EQ(board_->owedList(), owed);
    EXPECT_EQ(board_->dieselCard(), diesel);
    // Before the window has started: no sub-line, no BCM; the theme's switch keeps the card.
    AppTheme::applyTo(&bed_.w->window, Brightness::dark);
    settle();
    EXPECT_EQ(board_->streamsCard(), streams);
    change([](F& f) { f.started = false; });
    EXPECT_FALSE(key<DashCard>("dash.ss.streams")->subtitleText());
    // Before the start the BCM is unset and not 0, so the cell can tell a shift that has not begun
    // from one that has moved nothing.
    EXPECT_EQ(key<StreamCell>("dash.ss.streams.coal")->inputs().bcm, std::nullopt);
}

TEST_F(RightColumnTest, LoadingForms) {
    open();
    src_.loading = true;
    settle();
    EXPECT_TRUE(key("dash.ss.streams.sk"));
    auto* owed = key<OwedList>("dash.ss.owed");
    ASSERT_TRUE(owed);
    EXPECT_TRUE(owed->placeholder());
    // The placeholder has four rows whatever is owed, because the count is not known yet.
    EXPECT_EQ(owed->findChildren<OwedRowSkeleton*>().size(), 4);
    EXPECT_TRUE(static_cast<SkeletonSlot*>(key("dash.ss.down.slot"))->loading());
    auto* stops = board_->findChild<OpenStopList*>();
    ASSERT_TRUE(stops);
    EXPECT_TRUE(stops->isPlaceholder());
    EXPECT_FALSE(board_->downCaption()) << "a placeholder line for the caption";
    src_.loading = false;
    settle();
    EXPECT_TRUE(board_->owedList());
    // The same stop is back once the load ends, so the placeholder list gave way to real rows.
    EXPECT_EQ(stopIds(), QStringList{"s1"});
}

// ---- the keyboard ----

TEST_F(RightColumnTest, TabReachesTheRightColumnAfterTheChartAndEnterActs) {
    src_.f.openStops << openStop("s2", std::nullopt, at(9));
    src_.f.missingHours = {at(8)};
    src_.f.dieselTotals = {.issuedL = 100, .issues = 1, .machines = 1};
    src_.f.holderLines = {holder("T1")};
    open();
    board_->paceStop()->setFocus(Qt::TabFocusReason);
    // The walk sends each key to the widget that has the focus, so it needs a known start.
    ASSERT_EQ(QApplication::focusWidget(), board_->paceStop());
    QStringList walked;
    QWidget* last = nullptr;
    // The limit only ends the walk if the focus never reaches the diesel card. Coming back to the
    // start ends it earlier.
    for (int i = 0; i < 120; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (focus == board_->paceStop()) break;
        // The focus is in a part when it is the part itself or lies anywhere inside it, and a part
        // that is not on the board does not match.
        const auto in = [&](const char* name) {
            QWidget* part = key(QString::fromLatin1(name));
            return part && (part == focus || part->isAncestorOf(focus));
        };
        const QString where = in("dash.ss.down.segment")   ? "segment"
                              : in("dash.ss.down.rows")    ? (qobject_cast<QPushButton*>(focus) ? "resume" : "stop")
                              : in("dash.ss.owed")         ? "owed"
                              : in("dash.sup.diesel")      ? "diesel"
                              : in("dash.ss.hours")        ? "chart"
                                                           : "other";
        // Several stops inside one part count as one step, so the path stays short. Stops and
        // Resume buttons are the exception: each is added, so that two rows must give two of both.
        if (where != "other" && (walked.isEmpty() || walked.last() != where || where == "resume" || where == "stop"))
            walked << where;
        // Ends as the widget that has the focus on the diesel card, and the Enter press below goes
        // to it.
        last = focus;
        if (where == "diesel") break;
    }
    const QString path = walked.join(' ');
    // The first Tab moves from the pace stop to a part inside the hours chart, so the path starts
    // with the chart although the starting widget itself is not recorded.
    EXPECT_TRUE(path.startsWith("chart segment")) << "the right column follows the chart: " << path.toStdString();
    EXPECT_EQ(walked.count("resume"), 2) << path.toStdString();
    EXPECT_EQ(walked.count("stop"), 2) << path.toStdString();
    EXPECT_TRUE(path.endsWith("owed diesel")) << path.toStdString();
    // Enter on the diesel card opens Diesel; Space on a segment picks it.
    ASSERT_TRUE(last);
    QTest::keyClick(last, Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] { return !src_.wentTo.isEmpty(); }, 2000));
    EXPECT_EQ(src_.wentTo, QList<NavId>{NavId::diesel});
    QAbstractButton* thisShift = board_->stopsSegments()->segment(1);
    thisShift->setFocus(Qt::TabFocusReason);
    QTest::keyClick(thisShift, Qt::Key_Space);
    EXPECT_EQ(board_->stopsSegment(), Stops::thisShift);
}

// ---- "Still owed" ----

TEST_F(RightColumnTest, StillOwedHeadsTheClerksRightColumn) {
    src_.f.missingHours = {at(8)};
    src_.f.rejectedWrites = 1;
    src_.notice = QStringLiteral("The server refused a load: the hour is closed.");
    src_.f.openStops.clear();
    // The clerk's board is opened straight from the bed, so board_ stays null and the fixture's
    // key() cannot be used here. The lookups name the clerk's board instead.
    auto* clerk = bed_.open<TallyClerkBoard>(
        [this] {
            return new TallyClerkBoard(src_, [this](NavId id) { return shown_.contains(id); },
                                       [this](const QDateTime& hour, const QString& code) { opened_.append({hour, code}); });
        },
        {1440, 900}, Brightness::light);
    ASSERT_TRUE(clerk->owedList());
    EXPECT_EQ(clerk->rightCards().first(), test::typed<QWidget>(clerk, "dash.clerk.owed.slot"));
    OwedList* list = clerk->owedList();
    EXPECT_EQ(owedTitles(list), (QStringList{"Hours with no record", "Refused by the server"}));
    // The row shows the server's own words as its detail, not a count or a general sentence.
    EXPECT_EQ(list->rows()[1]->detailText(), "The server refused a load: the hour is closed.");
    list->rows()[0]->item().onTap();
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0].first, local(8));
    list->rows()[1]->item().onTap();
    // A tap on the refused writes starts a sync and opens no page.
    EXPECT_EQ(src_.syncs, 1);
    // The hour gets its load: the row leaves in place.
    src_.f.missingHours.clear();
    src_.bump();
    settle();
    EXPECT_EQ(clerk->owedList(), list);
    EXPECT_EQ(owedTitles(list), QStringList{"Refused by the server"});
    // Stacked, it comes right after This hour.
    bed_.w->window.resize(420, 860);
    settle();
    const QList<BoardCellScope*> order = clerk->split()->readingOrder();
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order[1]->child(), test::typed<QWidget>(clerk, "dash.clerk.owed.slot"));
}

TEST_F(RightColumnTest, Pictures) {
    src_.f.openStops << openStop("s2", std::nullopt, at(9, 10)) << openStop("s3", QStringLiteral("DT01"), at(7, 30));
    src_.f.unclosedOlder = {openStop("o1", QStringLiteral("EX02"), at(15, 0, 3), "old")};
    src_.f.engineeringMinutes = 75;
    src_.f.closingsOwed = {src_.f.machines.value("EX01")};
    src_.f.missingHours = {at(8)};
    src_.f.pushesOpen = 1;
    src_.f.tcm = 1500;
    src_.f.planByKind = {{MaterialKind::coal, 900}, {MaterialKind::waste, 3150}};
    src_.f.achievementByKind = {{MaterialKind::coal, {.plan = 300}}, {MaterialKind::waste, {.plan = 1050}}};
    src_.f.dieselTotals = {.issuedL = 1200, .deliveredL = 5000, .issues = 3, .machines = 2};
    src_.f.holderLines = {holder("T1")};
    src_.writes = 1;
    // A copy of the full figures, put back before each picture so that they do not depend on the
    // order of the loops.
    const F figures = src_.f;
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            for (const char* form : {"running", "loading", "offline"}) {
                // The forms are plain character pointers, and == on two of those would compare
                // addresses. The string_view makes it compare the text.
                const bool loading = form == std::string_view("loading");
                const bool offline = form == std::string_view("offline");
                // The middle size is taken for the running form only, which leaves seven forms per
                // theme and three pictures of each.
                if ((loading || offline) && size.width() == 1024) continue;
                src_.f = figures;
                src_.loading = false;
                src_.staleSince = std::nullopt;
                src_.writes = offline ? 2 : 1;
                if (offline) src_.staleSince = at(10, 30);
                open(size, b);
                // Loading is switched on after the board has opened with its figures, so the
                // picture shows placeholders that took the place of filled cards.
                if (loading) {
                    src_.loading = true;
                    settle();
                }
                const QString name = QStringLiteral("shift_right_column_%1_%2x%3_%4.png")
                                         .arg(QString::fromLatin1(form))
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(b == Brightness::light ? "light" : "dark");
                // The right column's head, then its foot, then the coal and waste card.
                for (const char* part : {"dash.ss.down.slot", "dash.sup.diesel.slot", "dash.ss.streams.slot"}) {
                    bed_.scroll->ensureWidgetVisible(key(QString::fromLatin1(part)), 0, 20);
                    settle();
                    QTest::qWait(30);
                    // The third part of the name between the dots tells the pictures apart:
                    // "dash.ss.down.slot" gives "down", and the file becomes
                    // shift_right_column_running_1440x900_light_down.png.
                    const QString where = QString::fromLatin1(part).section(u'.', 2, 2);
                    bed_.w->grab(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_") + where + QStringLiteral(".png")));
                }
            }
        }
    }
}

}  // namespace
}  // namespace qrd
