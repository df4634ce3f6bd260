// The downtime page and its filters over the controller's test bench: what
// each section shows for the stops held, what is switched off and why, the
// layout by width, and the actions' busy state.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "app/components/cards/filter_button.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/downtime/resume_dialog.h"
#include "app/modules/app_modules.h"
#include "app/modules/downtime/downtime_module.h"
#include "app/modules/downtime/views/downtime_filters.h"
#include "app/modules/downtime/views/downtime_history_view.h"
#include "app/modules/downtime/views/downtime_view.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "support/widget_churn.h"
#include "tests/app/modules/downtime/views/downtime_view_support.h"
#include "tests/app/modules/downtime/controllers/downtime_fixture.h"

namespace qrd::test {
namespace {

// The right that gives the page its log, resume, correct and void actions; tests pass another set
// to open() to see the page without them.
const QSet<QString> kClerk = {QStringLiteral("logsheet.capture")};
const QString kRefusal =
    "Downtime is captured on the shift it happened in. Move the pill back to this shift to log one.";

// The hour comes first and the day last, defaulting to 1 December 2026.
QDateTime local(int hour, int minute = 0, int day = 1) { return QDateTime(QDate(2026, 12, day), QTime(hour, minute)); }

// A night shift passes an end on the next day; its shiftDate is still midnight of the day it
// starts on.
Shift shiftRow(const QString& id, ShiftStatus status, const QDateTime& start, const QDateTime& end,
               ShiftKind kind = ShiftKind::day) {
    Shift s;
    s.id = id;
    s.orgId = QStringLiteral("org-1");
    s.siteId = kNorth;
    s.shiftDate = Instant::fromQDateTime(QDateTime(start.date(), QTime(0, 0))).value();
    s.shiftType = kind;
    s.startsAt = Instant::fromQDateTime(start).value().toUtc();
    s.endsAt = Instant::fromQDateTime(end).value().toUtc();
    s.status = status;
    return s;
}

// The end is an hour and minute on the same day as the start, so a stop that runs past midnight
// needs its resumedAt set afterwards. No machine means the whole site.
Downtime stop(const QString& id, std::optional<QString> machine, int h, int m, std::optional<std::pair<int, int>> end,
              DowntimeCategory category = DowntimeCategory::engineering, int day = 1) {
    Downtime d = stopRow(id, std::move(machine), at(h, m, day),
                         end ? std::optional<Instant>(at(end->first, end->second, day)) : std::nullopt);
    d.category = category;
    return d;
}

// The usual path of a test is to set clockNow_, call open() with its stops, shifts and rights,
// then change the controller and call rebuild(). Widgets are looked up by object name after each
// rebuild, because a rebuild may replace them.
class DowntimePage : public DowntimeFixture {
protected:
    std::unique_ptr<DowntimeController> c_;
    std::unique_ptr<DowntimeView> page_;
    // The dialogs: each press is noted and waits until finish() is called.
    QStringList opened_;
    // The callbacks the page handed to its dialogs. Until a test calls one, the page treats that
    // action as still running.
    QList<DowntimeDialogs::Done> pending_;
    bool realDialogs_ = false;  // the program's own dialogs instead of the noting ones

    // The page refers to the controller, so it goes first, and both go before the fixture they
    // were built on.
    void TearDown() override {
        page_.reset();
        c_.reset();
        DowntimeFixture::TearDown();
    }

    DowntimeDialogs dialogs() {
        DowntimeDialogs d;
        // No stop means a new one is to be logged; a stop means that one is to be corrected.
        d.editStop = [this](QWidget*, DowntimeController&, const std::optional<Downtime>& s, DowntimeDialogs::Done done) {
            opened_ << (s ? "correct " + s->id : QString("log"));
            pending_ << done;
        };
        d.resume = [this](QWidget*, DowntimeController&, const Downtime& s, DowntimeDialogs::Done done) {
            opened_ << "resume " + s.id;
            pending_ << done;
        };
        d.voidStop = [this](QWidget*, DowntimeController&, const Downtime& s, DowntimeDialogs::Done done) {
            opened_ << "void " + s.id;
            pending_ << done;
        };
        return d;
    }

    // Two excavators, a dozer and an ADT. The class chip test relies on this mix, with no machine
    // of the "rd" class.
    void machines() {
        serve(QList<Machine>{machineRow("ex1", "EX01", MachineClass::excavator), machineRow("ex2", "EX02", MachineClass::excavator),
                             machineRow("dz1", "DZ01", MachineClass::dozer), machineRow("t1", "AT01", MachineClass::adt)});
    }
    // Everything the controller reads (site, machines, shifts, stops, rights) is served before the
    // controller is made and the mirror read.
    void open(const QList<Downtime>& stops, const QList<Shift>& shifts = {shiftRow("shift-1", ShiftStatus::in_progress, local(6), local(18))},
              const QSet<QString>& rights = kClerk, int width = 1440) {
        standardSites();
        showSite("NPIT");
        machines();
        serve(shifts);
        serve(stops);
        signIn(rights);
        c_ = make();
        c_->readMirror();
        // Set by hand because no live load runs here; while loading is true the page shows its
        // skeleton.
        c_->loading = false;
        c_->now = clockNow_;
        // realDialogs_ is read here, so a test that wants the program's own dialogs must set it
        // before open().
        page_ = std::make_unique<DowntimeView>(*c_, realDialogs_ ? DowntimeDialogs::program() : dialogs(), nullptr, shell_);
        page_->resize(width, 900);
        // Builds the page at once, so a test can look up widgets as soon as open() returns.
        page_->rebuildNow();
    }
    void rebuild() {
        settle();
        page_->rebuildNow();
    }
    // Null when no descendant has that object name or when it is of another type, so a plain
    // lookup also tests for absence.
    template <class W = QWidget>
    W* find(const QString& key) const {
        return page_->findChild<W*>(key);
    }
    StatTile* tileOf(const QString& key) const { return find<StatTile>(key); }
    bool shows(const QString& text) const {
        // isHidden() and not isVisible(), because several tests never show the page, and the
        // children of a window that is not shown are not visible.
        for (const auto* l : page_->findChildren<QLabel*>())
            if (l->text() == text && !l->isHidden()) return true;
        return false;
    }
    // Null while the page shows a machine's history, which has day cards instead of this grid.
    QTableView* closed() const { return find<QTableView>("downtime.closed"); }
};

TEST_F(DowntimePage, DownNowCountsMachinesOnceAndTheWholeSiteAsOne) {
    struct Case {
        const char* name;
        QList<Downtime> stops;
        QString value, unit, footer;
        bool green;
    };
    // At 10:00 a stop from 08:55 has run 1h 5m, the longest in the second case.
    clockNow_ = local(10);
    // Two open stops of ex1 count as one machine and the longer one, from 08:00, gives 2h. The two
    // whole-site stops together add one, so with ex1 the last case shows 2.
    const QList<Case> cases{
        {"nothing open", {stop("c", QString("ex1"), 7, 0, std::pair{8, 0})}, "0", "machines", "everything is running", true},
        {"one open stop", {stop("a", QString("ex1"), 8, 55, std::nullopt)}, "1", "machine", "longest 1h 5m", false},
        {"two open stops of one machine",
         {stop("a", QString("ex1"), 8, 0, std::nullopt), stop("b", QString("ex1"), 9, 0, std::nullopt, DowntimeCategory::production)},
         "1", "machine", "longest 2h", false},
        {"a machine and two whole-site stops",
         {stop("a", QString("ex1"), 9, 0, std::nullopt), stop("w1", std::nullopt, 9, 30, std::nullopt, DowntimeCategory::weather),
          stop("w2", std::nullopt, 9, 40, std::nullopt, DowntimeCategory::dust)},
         "2", "machines", "longest 1h", false},
    };
    open({});
    for (const Case& k : cases) {
        // The stops are put straight into the controller and the revision is raised, so one page
        // goes through all the cases without a new read.
        c_->stops = k.stops;
        c_->revision = c_->revision() + 1;
        rebuild();
        StatTile* t = tileOf("downtime.kpi.down_now");
        ASSERT_TRUE(t) << k.name;
        EXPECT_EQ(t->valueText(), k.value) << k.name;
        EXPECT_EQ(t->options().unit.value_or(""), k.unit) << k.name;
        EXPECT_EQ(t->subText().value_or(""), k.footer) << k.name;
        // Colours are taken from the theme in force for the tile, so the test holds whatever
        // shades the theme uses.
        const auto& colors = AppThemeContext::appColors(t);
        EXPECT_EQ(t->valueColor(), k.green ? colors.good : colors.warn) << k.name;
    }
}

TEST_F(DowntimePage, AnEmptyShiftShowsBothEmptyStatesAndNoCauses) {
    open({});
    EXPECT_TRUE(shows("Nothing is stopped at NPIT."));
    EXPECT_TRUE(shows("No stop has been closed in this shift yet."));
    // The causes section is left out when there is nothing to divide, while DOWN NOW stays and
    // says that nothing is stopped.
    EXPECT_FALSE(find("downtime.section.WHERE THE TIME WENT"));
    EXPECT_TRUE(find("downtime.section.DOWN NOW"));
    EXPECT_EQ(tileOf("downtime.kpi.cause")->valueText(), "--");
    EXPECT_EQ(tileOf("downtime.kpi.cause")->subText(), "nothing filed yet");
    EXPECT_EQ(tileOf("downtime.kpi.lost")->subText(), "0 stops");
    EXPECT_TRUE(shows("DOWNTIME · NPIT"));
    EXPECT_TRUE(find<QPushButton>("downtime.log")->isEnabled());
    EXPECT_FALSE(find("downtime.read_only"));
}

TEST_F(DowntimePage, TheShiftListsItsOpenClosedAndWithdrawnStopsWithTheCauses) {
    Downtime voided = stop("v", QString("dz1"), 7, 30, std::pair{8, 0});
    // The end date is what withdraws the stop. It leaves the closed grid and the lost figure and
    // moves to the WITHDRAWN section, where its reason and fix are still shown.
    voided.endDate = at(8, 30);
    voided.endReason = QStringLiteral("Typed twice");
    voided.resolution = QStringLiteral("Nothing");
    open({stop("o", QString("ex1"), 9, 0, std::nullopt), stop("c1", QString("ex2"), 7, 0, std::pair{8, 0}), voided,
          stop("c2", QString("ex2"), 8, 15, std::pair{8, 45}, DowntimeCategory::diesel_filling)});
    EXPECT_TRUE(find("downtime.open_card.o"));
    ASSERT_TRUE(closed());
    // c1 and c2 only: o is still open and v is withdrawn. The lost figure counts the open one as
    // well, hence 3 stops.
    EXPECT_EQ(closed()->model()->rowCount(), 2);
    EXPECT_EQ(tileOf("downtime.kpi.lost")->subText(), "3 stops");
    EXPECT_TRUE(find("downtime.section.WITHDRAWN"));
    EXPECT_TRUE(find("downtime.voided.v"));
    EXPECT_EQ(find<QLabel>("downtime.resolution.v")->text(), "Fix: Nothing");
    EXPECT_TRUE(shows("Hose — withdrawn: Typed twice"));
    EXPECT_TRUE(find("downtime.section.WHERE THE TIME WENT"));
    EXPECT_TRUE(find("downtime.by_cause"));
    // Engineering leads with the hour of c1 plus the open stop, against half an hour for c2.
    EXPECT_EQ(tileOf("downtime.kpi.cause")->valueText(), "Engineering");
    // The grid: exactly as tall as its rows and header; the fix column says when nothing was recorded.
    const auto* model = closed()->model();
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "WHAT HAPPENED");
    EXPECT_EQ(model->index(0, 5).data().toString(), "Not recorded");
}

TEST_F(DowntimePage, APastShiftShowsTheRefusalAndSwitchesEveryActionOff) {
    // The clock is on 2 December while the page is turned to the shift of the day before. That
    // shift is still in progress, so the refusal comes from the period shown and not from a
    // sign-off.
    clockNow_ = local(10, 0, 2);
    open({stop("o", QString("ex1"), 9, 0, std::nullopt), stop("c", QString("ex2"), 7, 0, std::pair{8, 0})},
         {shiftRow("shift-1", ShiftStatus::in_progress, local(6), local(18))});
    showPeriod(RulerPeriod::shift, local(10));  // the day before's day shift
    rebuild();
    // Guards the rest: without the refusal the disabled buttons below would prove nothing.
    ASSERT_EQ(c_->periodRefusal(), kRefusal);
    EXPECT_TRUE(find("downtime.period_refusal"));
    auto* log = find<QPushButton>("downtime.log");
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->isEnabled());
    EXPECT_EQ(log->toolTip(), kRefusal);
    // An open stop's card has push buttons; the closed stop's row in the grid has tool buttons,
    // which is why the two loops look up different types.
    for (const QString key : {"downtime.resume.o", "downtime.correct.o", "downtime.void.o"}) {
        auto* b = find<QPushButton>(key);
        ASSERT_TRUE(b) << key.toStdString();
        EXPECT_FALSE(b->isEnabled()) << key.toStdString();
        EXPECT_EQ(b->toolTip(), kRefusal) << key.toStdString();
    }
    // The open card's menu is left out altogether, unlike the buttons, which stay and explain
    // themselves in a tooltip.
    EXPECT_FALSE(find<QToolButton>("downtime.menu.o"));
    for (const QString key : {"downtime.correct.c", "downtime.void.c"}) {
        auto* b = find<QToolButton>(key);
        ASSERT_TRUE(b) << key.toStdString();
        EXPECT_FALSE(b->isEnabled()) << key.toStdString();
        EXPECT_EQ(b->toolTip(), kRefusal) << key.toStdString();
    }
}

TEST_F(DowntimePage, ASignedOffShiftKeepsLogAStopOffAndSaysWhy) {
    // The clock is inside the shift here, so it is the shift's status alone that switches logging
    // off.
    open({}, {shiftRow("shift-1", ShiftStatus::pending_approval, local(6), local(18))});
    auto* log = find<QPushButton>("downtime.log");
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->isEnabled());
    auto* why = find<QLabel>("downtime.log.why");
    ASSERT_TRUE(why);
    // Only the start is compared, as more text may follow; the tooltip must then repeat the whole
    // of it.
    EXPECT_TRUE(why->text().startsWith("This shift has been signed off, so nothing new goes into it."));
    EXPECT_EQ(log->toolTip(), why->text());
}

TEST_F(DowntimePage, AReaderSeesReadOnlyAndNoLogAStop) {
    open({stop("o", QString("ex1"), 9, 0, std::nullopt)}, {shiftRow("shift-1", ShiftStatus::in_progress, local(6), local(18))},
         {QStringLiteral("site.read")});
    // Without the capture right the actions are not made at all, whereas a refused period keeps
    // them disabled with the reason.
    EXPECT_TRUE(find("downtime.read_only"));
    EXPECT_TRUE(shows("You can read this site's stops here; filing or resuming one needs capture rights."));
    EXPECT_FALSE(find("downtime.log"));
    EXPECT_FALSE(find("downtime.resume.o"));
    EXPECT_FALSE(find("downtime.void.o"));
}

TEST_F(DowntimePage, PickingAMachineTurnsThePageIntoItsHistory) {
    open({stop("a", QString("ex1"), 7, 0, std::pair{8, 0}), stop("b", QString("ex2"), 8, 0, std::pair{9, 0}),
          stop("w", std::nullopt, 9, 0, std::pair{9, 30}, DowntimeCategory::weather)});
    c_->pickMachine("ex1");
    rebuild();
    EXPECT_FALSE(find("downtime.kpi.down_now"));
    EXPECT_TRUE(find("downtime.history_strip"));
    // ex1's own stop and the whole-site weather stop make 2; the stop of ex2 is left out of both
    // the figure and the list.
    EXPECT_EQ(tileOf("downtime.history.stops")->valueText(), "2");
    EXPECT_EQ(tileOf("downtime.history.stops")->subText(), "charged to EX01");
    EXPECT_TRUE(find("downtime.section.EVERY STOP IN THIS PERIOD"));
    EXPECT_FALSE(find("downtime.section.EARLIER THIS SHIFT"));
    // The grid of closed stops gives way to day cards, which hold one row for each stop.
    EXPECT_FALSE(closed());
    EXPECT_TRUE(find("downtime.day.2026-12-01"));
    EXPECT_TRUE(find("downtime.stop.a"));
    EXPECT_TRUE(find("downtime.stop.w"));
    EXPECT_FALSE(find("downtime.stop.b"));
}

// A month's day cards are made once: a read that changes nothing keeps
// every card and every part above them, and a change to one stop makes only
// that stop's row again, in its place in its card; a change of what every
// row shows (the rights) makes every row again in the cards that stay.
TEST_F(DowntimePage, AMonthsDayCardsStayUntilWhatTheyShowChanges) {
    // Four closed stops on the last days of November (two on the 29th), shown as that month.
    const auto onNovember = [](const QString& id, const QString& machine, int day, int hour) {
        return stopRow(id, machine, Instant::local(2026, 11, day, hour, 0).toUtc(),
                       Instant::local(2026, 11, day, hour, 40).toUtc());
    };
    open({onNovember("a", "ex1", 28, 7), onNovember("b", "ex2", 29, 8), onNovember("b2", "t1", 29, 11),
          onNovember("c", "dz1", 30, 9)});
    // Two days before 1 December is 29 November, which turns the page to the month of the stops.
    showPeriod(RulerPeriod::month, local(10, 0, 1).addDays(-2));
    settle();
    // open() read the mirror before the period was changed, so it is read again for November.
    c_->readMirror();
    rebuild();
    const QStringList days = {"downtime.day.2026-11-30", "downtime.day.2026-11-29", "downtime.day.2026-11-28"};
    // A QPointer turns null when its widget is deleted, so a card that was made again cannot pass
    // for the old one even if it gets the same address.
    const auto cards = [&] {
        QList<QPointer<QWidget>> found;
        for (const QString& key : days) found << QPointer<QWidget>(find(key));
        return found;
    };
    // Positions in the layout in the order of days; a missing card gives -1 and would upset the
    // sorted check.
    const auto places = [&] {
        QList<int> at;
        auto* content = find("downtime.days");
        for (const QString& key : days) at << (content && find(key) ? content->layout()->indexOf(find(key)) : -1);
        return at;
    };
    // The order here fixes the indexes used below: 1 is b, the stop that changes, and 2 is b2, its
    // neighbour on the same day.
    const auto rows = [&] {
        QList<QPointer<QWidget>> found;
        for (const char* id : {"a", "b", "b2", "c"}) found << QPointer<QWidget>(find(QStringLiteral("downtime.stop.") + id));
        return found;
    };
    // The stops' rows of a day's card (the row class has no meta-object of
    // its own, so it is told by a dynamic cast).
    const auto rowsOf = [&](const QString& day) {
        QList<StopHistoryRow*> found;
        for (QFrame* frame : find(day)->findChildren<QFrame*>())
            if (auto* row = dynamic_cast<StopHistoryRow*>(frame)) found << row;
        return found;
    };
    // The stops' rows of the 29th from the top of its card.
    const auto rowOrder = [&] {
        QStringList order;
        for (const auto* row : rowsOf(days[1])) order << row->params().span.stop.id;
        // findChildren follows the order of the child list, not of the layout, so the rows are
        // sorted by their height in the card.
        std::sort(order.begin(), order.end(), [&](const QString& x, const QString& y) {
            return find("downtime.stop." + x)->mapTo(find(days[1]), QPoint()).y() <
                   find("downtime.stop." + y)->mapTo(find(days[1]), QPoint()).y();
        });
        return order;
    };
    // The page has to be shown and settled before the rows have real positions for rowOrder() to
    // compare.
    page_->show();
    settle();
    const QList<QPointer<QWidget>> first = cards();
    for (const auto& card : first) ASSERT_TRUE(card);
    const QList<QPointer<QWidget>> firstRows = rows();
    for (const auto& row : firstRows) ASSERT_TRUE(row);
    const QList<int> order = places();
    ASSERT_TRUE(std::is_sorted(order.begin(), order.end())) << "newest day first";
    ASSERT_EQ(rowOrder(), QStringList({"b2", "b"})) << "newest stop first";

    // Watches one figure above the cards, to show that a change of text alone does not make it
    // again.
    const QPointer<QWidget> lost = find("downtime.kpi.lost");
    ASSERT_TRUE(lost);
    // Raising the revision stands for a read that found the same stops. The count covers widgets
    // made and dropped anywhere under the page while the callback runs.
    Churn churn = churnOf(page_.get(), [&] {
        c_->revision = c_->revision() + 1;
        rebuild();
    });
    EXPECT_EQ(churn.made, 0) << "a read that changes nothing makes nothing";
    EXPECT_EQ(churn.dropped, 0);
    EXPECT_EQ(cards(), first);
    EXPECT_EQ(places(), order);

    // A copy is changed and handed over whole, as a read would do it.
    QList<Downtime> stops = c_->stops();
    for (Downtime& d : stops)
        if (d.id == "b") d.description = "Hydraulic hose burst at the boom";
    churn = churnOf(page_.get(), [&] {
        c_->stops = stops;
        rebuild();
    });
    const QList<QPointer<QWidget>> secondRows = rows();
    ASSERT_TRUE(secondRows[1]);
    // The row itself plus everything inside it, since the churn counts each widget.
    const int rowWidgets = int(secondRows[1]->findChildren<QWidget*>().size()) + 1;
    EXPECT_EQ(churn.made, rowWidgets) << "only the changed stop's row is made";
    EXPECT_EQ(churn.dropped, rowWidgets) << "and only its old row goes";
    // Null now: the old row was really deleted, not just taken out of its card.
    EXPECT_FALSE(firstRows[1]);
    EXPECT_EQ(secondRows[0], firstRows[0]);
    EXPECT_EQ(secondRows[2], firstRows[2]) << "the other row of the same day stays";
    EXPECT_EQ(secondRows[3], firstRows[3]);
    EXPECT_EQ(cards(), first) << "every card stays, the changed day's too";
    EXPECT_TRUE(lost) << "the figures above show the same minutes and stay";
    EXPECT_TRUE(shows("Hydraulic hose burst at the boom"));
    EXPECT_EQ(places(), order);
    EXPECT_EQ(rowOrder(), QStringList({"b2", "b"})) << "the new row takes the old one's place";
    EXPECT_TRUE(find("downtime.record.correct.a"));

    // A stop moved to another day leaves its old card and joins the other's.
    for (Downtime& d : stops)
        if (d.id == "b2") {
            d.stoppedAt = Instant::local(2026, 11, 30, 12, 0).toUtc();
            d.resumedAt = Instant::local(2026, 11, 30, 12, 30).toUtc();
        }
    c_->stops = stops;
    rebuild();
    EXPECT_EQ(cards(), first);
    // The 29th is left with b alone, and the 30th holds c and the moved b2.
    EXPECT_EQ(rowsOf(days[1]).size(), 1);
    EXPECT_EQ(rowsOf(days[0]).size(), 2);
    EXPECT_EQ(rows()[1], secondRows[1]) << "the day it left keeps its other row";

    signIn({QStringLiteral("site.read")});
    rebuild();
    // Checked first because a missing row would also differ from the old one and let the next loop
    // pass.
    for (const auto& row : rows()) ASSERT_TRUE(row);
    for (qsizetype i = 0; i < firstRows.size(); ++i) EXPECT_NE(rows()[i], secondRows[i]) << "every row loses its actions";
    EXPECT_EQ(cards(), first) << "in the cards that stay";
    EXPECT_FALSE(find("downtime.record.correct.a"));
}

// A month page changed in place looks as the same page made anew over the
// same stops, in either theme.
TEST_F(DowntimePage, AMonthChangedInPlaceLooksAsOneMadeAnew) {
    // The length is a parameter here because this test changes a stop's minutes as well as its
    // text.
    const auto onNovember = [](const QString& id, const QString& machine, int day, int hour, int minutes) {
        return stopRow(id, machine, Instant::local(2026, 11, day, hour, 0).toUtc(),
                       Instant::local(2026, 11, day, hour, minutes).toUtc());
    };
    open({onNovember("a", "ex1", 28, 7, 40), onNovember("b", "ex2", 29, 8, 25), onNovember("b2", "t1", 29, 11, 50),
          onNovember("c", "dz1", 30, 9, 15)});
    showPeriod(RulerPeriod::month, local(10, 0, 1).addDays(-2));
    settle();
    c_->readMirror();
    // The test makes pages of its own over the same controller, so the one from open() is removed
    // first.
    page_.reset();
    for (const auto b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        AppTheme::applyToApplication(b);
        // Both pages go through the same steps at the same size, so a difference in the pictures
        // can only come from how each was built.
        const auto shown = [&](DowntimeView& page) {
            AppTheme::applyTo(&page, b);
            page.resize(1440, 900);
            page.show();
            page.rebuildNow();
            settle();
        };
        // Kept so that the stops can be put back at the end of the pass; the dark pass must start
        // from the same ones as the light.
        QList<Downtime> before = c_->stops();
        DowntimeView changed(*c_, dialogs(), nullptr, shell_);
        shown(changed);
        QList<Downtime> after = before;
        for (Downtime& d : after)
            if (d.id == "b") {
                // The longer text may change the row's height, and the end moved from 08:25 to
                // 09:55 adds 90 minutes, so the figures and the day's total must follow too.
                d.description = "Hydraulic hose burst at the boom, the whole boom side";
                d.resumedAt = Instant::local(2026, 11, 29, 9, 55).toUtc();
            }
        c_->stops = after;
        changed.rebuildNow();
        settle();
        const QImage inPlace = changed.grab().toImage();
        // Made after the change, so it never held the old stops.
        DowntimeView fresh(*c_, dialogs(), nullptr, shell_);
        shown(fresh);
        const QImage anew = fresh.grab().toImage();
        // Saved before the comparison, so that both pictures are there to look at when it fails.
        inPlace.save(artefactPath(QStringLiteral("downtime_month_in_place_%1.png").arg(tone)));
        anew.save(artefactPath(QStringLiteral("downtime_month_made_anew_%1.png").arg(tone)));
        EXPECT_EQ(inPlace, anew) << tone.toStdString();
        c_->stops = before;
    }
    // The theme belongs to the whole application, so it is set back for the tests that follow.
    AppTheme::applyToApplication(Brightness::light);
}

TEST_F(DowntimePage, ARestartAfterMidnightShowsAsAStampUnderWhen) {
    // The shell starts on the shift of its clock: start it again in the night.
    DowntimeFixture::TearDown();
    clockNow_ = local(3, 0, 2);
    SetUp();
    Downtime late = stop("late", QString("ex1"), 23, 0, std::nullopt);
    // Set by hand because stop() can only end a stop on the day it began.
    late.resumedAt = at(1, 40, 2);
    open({late, stop("x", QString("ex1"), 20, 0, std::pair{21, 0})},
         {shiftRow("shift-n", ShiftStatus::in_progress, local(18), local(6, 0, 2), ShiftKind::night)});
    ASSERT_TRUE(closed());
    QStringList when;
    for (int r = 0; r < closed()->model()->rowCount(); ++r) when << closed()->model()->index(r, 0).data().toString();
    // The date stands before the end time only when the stop ended on another day; the stop from
    // 20:00 to 21:00 shows plain times.
    EXPECT_TRUE(when.contains("23:00 - 2 Dec 01:40")) << when.join(", ").toStdString();
    EXPECT_TRUE(when.contains("20:00 - 21:00"));
}

TEST(DowntimeClosedColumns, WhatHappenedFillsTheRestAndNeverFallsUnder280) {
    struct Case {
        int room;
        bool compact;
        QList<int> widths;
    };
    // Without WHAT HAPPENED the columns take 1024 at their own widths and 762 at their compact
    // ones. So 1400 leaves 376 for it and compact 1100 leaves 338. With its 280 the limits are
    // 1304 and 1042: between them the other columns shrink, as at 1200, where they give up 104 in
    // all, and below 1042 the widths add up to more than the room.
    const QList<Case> cases{
        // The columns' own widths, WHAT HAPPENED taking what they leave.
        {1400, false, {150, 90, 150, 150, 376, 220, 160, 104}},
        {1304, false, {150, 90, 150, 150, 280, 220, 160, 104}},
        {1100, true, {96, 72, 110, 120, 338, 140, 120, 104}},
        // Short of room for 280 beside them: the others give way toward
        // their compact widths, each by its share, WHAT HAPPENED keeping 280.
        {1303, false, {149, 90, 150, 150, 280, 220, 160, 104}},
        {1200, false, {128, 82, 134, 138, 280, 189, 145, 104}},
        {1043, false, {96, 72, 110, 120, 280, 140, 121, 104}},
        // Too narrow even for the compact widths (the shell's 1440 window
        // leaves the grid about 800): 280, and the grid scrolls sideways.
        {800, false, {96, 72, 110, 120, 280, 140, 120, 104}},
        {600, true, {96, 72, 110, 120, 280, 140, 120, 104}},
        {0, false, {96, 72, 110, 120, 280, 140, 120, 104}},
    };
    for (const Case& k : cases) EXPECT_EQ(closedColumnWidths(k.room, k.compact), k.widths) << k.room << " " << k.compact;
}

TEST_F(DowntimePage, WhatHappenedFillsTheRowUntilAWidthIsStored) {
    open({stop("c", QString("ex1"), 7, 0, std::pair{8, 0})});
    // The page as the shell shows it in a 1440 window, beside the side bar.
    for (const int width : {1200, 1440}) {
        SCOPED_TRACE(width);
        page_->resize(width, 900);
        page_->show();
        rebuild();
        settle();
        QTableView* grid = closed();
        ASSERT_TRUE(grid);
        const int room = grid->viewport()->width();
        // Guards against a grid that was not laid out yet, whose width would make the sums below
        // meaningless.
        ASSERT_GT(room, 600);
        EXPECT_GE(grid->columnWidth(4), 280) << "WHAT HAPPENED keeps room for the description";
        int sum = 0;
        for (int col = 0; col < grid->model()->columnCount(); ++col) sum += grid->columnWidth(col);
        // The columns add up to the room when it is enough for the others plus 280; otherwise the
        // sum is the others plus 280 and the grid scrolls.
        EXPECT_EQ(sum, std::max(room, sum - grid->columnWidth(4) + 280)) << "the columns fill the grid";
        EXPECT_TRUE(c_->gridWidths.isEmpty()) << "fitting the room stores no width";
    }
    QHeaderView* header = closed()->horizontalHeader();
    // One stored width ends the automatic fit: the column "when" takes its 170, and WHAT HAPPENED
    // goes to a plain 280 that can be dragged instead of filling the row.
    c_->gridWidths.set("when", 170);
    rebuild();
    // Fetched again, since the rebuild may have replaced the grid and its header.
    header = closed()->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(4), QHeaderView::Interactive);
    EXPECT_EQ(header->sectionSize(4), 280);
    EXPECT_EQ(header->sectionSize(0), 170);
}

TEST_F(DowntimePage, TheWidthDecidesTheSidePanelAndCompactFigures) {
    struct Case {
        int width;
        bool wide, compact;
    };
    open({});
    // Each pair sits on both sides of a limit. The figures are compact below 900, and again from
    // 1000 to 1219, where the side panel shares the width with them; from 1220 there is room for
    // both.
    for (const Case& k : QList<Case>{{899, false, true}, {999, false, false}, {1000, true, true}, {1219, true, true}, {1220, true, false}}) {
        page_->resize(k.width, 900);
        rebuild();
        // A minimum size could keep the page from taking the width asked for, and the case would
        // then test another one.
        ASSERT_EQ(page_->width(), k.width);
        EXPECT_EQ(page_->wide(), k.wide) << k.width;
        EXPECT_EQ(page_->compact(), k.compact) << k.width;
        EXPECT_EQ(find("downtime.side")->isHidden(), !k.wide) << k.width;
        // The filter button stands in for the side panel, so exactly one of the two is in use at
        // any width.
        EXPECT_EQ(find("downtime.filters") != nullptr, !k.wide) << k.width;
        EXPECT_EQ(find("downtime.figures")->property("compact").toBool(), k.compact) << k.width;
    }
}

TEST_F(DowntimePage, TheFilterButtonNamesTheNarrowingAndCountsIt) {
    // At 800 the page has no side panel, so the filter button is there.
    open({stop("a", QString("dz1"), 7, 0, std::pair{8, 0})}, {shiftRow("shift-1", ShiftStatus::in_progress, local(6), local(18))},
         kClerk, 800);
    // Looked up on each use, because a rebuild may replace the button.
    const auto button = [&] { return find<FilterButton>("downtime.filters"); };
    struct Step {
        const char* name;
        std::function<void()> act;
        QString label;
        int badge;
        bool clear;
    };
    // The steps build on each other. Picking a machine after a class changes the label to the
    // machine, but the badge stays at 1 and does not add the two up.
    const QList<Step> steps{
        {"nothing narrowed", [] {}, "Whole fleet", 0, false},
        {"a class", [&] { c_->pickClass(MachineBucket::dozers); }, "Dozers", 1, true},
        {"then a machine", [&] { c_->pickMachine("dz1"); }, "DZ01", 1, true},
        {"cleared", [&] { c_->clearNarrowing(); }, "Whole fleet", 0, false},
    };
    for (const Step& s : steps) {
        s.act();
        rebuild();
        ASSERT_TRUE(button()) << s.name;
        EXPECT_EQ(button()->label(), s.label) << s.name;
        EXPECT_EQ(button()->count(), s.badge) << s.name;
        EXPECT_EQ(button()->showsBadge(), s.badge > 0) << s.name;
        EXPECT_EQ(DowntimeFilterPanel::labelOf(*c_), s.label) << s.name;
        EXPECT_EQ(page_->sidePanel()->clearButton() != nullptr, s.clear) << s.name;
    }
    // Clearing must drop the class picked in the second step as well as the machine.
    EXPECT_FALSE(c_->classNarrowing().has_value());
}

TEST_F(DowntimePage, ClassChipsCountOnceLandedAndLeaveOutAnAbsentRd) {
    open({stop("a", QString("dz1"), 7, 0, std::pair{8, 0}), stop("b", QString("dz1"), 8, 30, std::pair{9, 0})});
    const auto chipTexts = [&] {
        QStringList out;
        for (auto* chip : page_->sidePanel()->chips()->chips()) out << chip->text();
        return out;
    };
    // Chips count machines, not stops: the two stops of dz1 give "Dozers · 1". Classes without a
    // stop show 0, and the "rd" class has no chip.
    EXPECT_EQ(chipTexts(), (QStringList{"All · 1", "Excavators · 0", "ADT · 0", "RDT · 0", "Dozers · 1", "Support · 0"}));
    EXPECT_FALSE(find("downtime.class.rd"));
    EXPECT_TRUE(find("downtime.class.dozers"));

    c_->stops = QList<Downtime>{};
    // While loading, the counts are not known, so the chips carry their names alone and not a
    // misleading 0.
    c_->loading = true;
    rebuild();
    EXPECT_TRUE(page_->findChild<QWidget*>("downtime.content")->property("skeleton").toBool());
    EXPECT_EQ(chipTexts(), (QStringList{"All", "Excavators", "ADT", "RDT", "Dozers", "Support"}));

    // Tapping a chip sets the class; tapping it again keeps it.
    c_->loading = false;
    rebuild();
    find<QPushButton>("downtime.class.dozers")->click();
    rebuild();
    // A second tap is not a toggle; only the "all" chip takes the class away.
    find<QPushButton>("downtime.class.dozers")->click();
    EXPECT_EQ(c_->classNarrowing(), MachineBucket::dozers);
    find<QPushButton>("downtime.class.all")->click();
    EXPECT_FALSE(c_->classNarrowing().has_value());
}

TEST_F(DowntimePage, AnActionStaysBusyUntilItsDialogAndCommandAreOver) {
    open({stop("o", QString("ex1"), 9, 0, std::nullopt), stop("c", QString("ex2"), 7, 0, std::pair{8, 0})});
    // The noting dialog returns at once without calling its callback, so the action stays busy
    // from here until the callbacks are run below.
    find<QPushButton>("downtime.log")->click();
    rebuild();
    auto* log = find<QPushButton>("downtime.log");
    EXPECT_FALSE(log->isEnabled());
    EXPECT_TRUE(page_->busy("log"));
    // The click is stopped by the disabled button; the direct call after it has to be stopped by
    // the page's own busy check.
    log->click();
    page_->log();  // a second press while the first runs does nothing
    EXPECT_EQ(opened_, QStringList{"log"});

    // Busy is kept for each action and stop, so the running log does not hold these back, and
    // resuming o does not block voiding it.
    find<QPushButton>("downtime.resume.o")->click();
    find<QPushButton>("downtime.void.o")->click();
    find<QToolButton>("downtime.correct.c")->click();
    rebuild();
    EXPECT_FALSE(find<QPushButton>("downtime.resume.o")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("downtime.void.o")->isEnabled());
    EXPECT_FALSE(find<QToolButton>("downtime.correct.c")->isEnabled());
    // Goes past the disabled button, as the call to log() did; no second "resume o" may appear in
    // the list.
    page_->resume(c_->openStops().first());
    EXPECT_EQ(opened_, (QStringList{"log", "resume o", "void o", "correct c"}));

    // Ends all four actions. The rebuild after it is what makes the buttons answer again.
    for (const auto& done : pending_) done();
    rebuild();
    EXPECT_TRUE(find<QPushButton>("downtime.log")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("downtime.resume.o")->isEnabled());
    EXPECT_FALSE(page_->busy("log"));
}

// Resume through the program's own dialog: an engineering stop needs its fix,
// Escape answers nothing, and the button stays busy until the write is over.
TEST_F(DowntimePage, ResumeRunsThroughTheResumeDialogAndStaysBusyUntilTheWriteIsOver) {
    // Must come before open(), which picks the dialogs when it makes the page.
    realDialogs_ = true;
    clockNow_ = local(10, 30);
    open({stop("o", QString("ex1"), 9, 0, std::nullopt)});
    page_->show();
    // The Escape key is sent to the focus widget, and there is one only while a window of the
    // application is active.
    QApplication::setActiveWindow(page_.get());
    const auto dialog = [this] {
        return dynamic_cast<ResumeDialog*>(page_->findChild<QWidget*>("downtime.resume_dialog"));
    };

    find<QPushButton>("downtime.resume.o")->click();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->title(), "EX01 started again");
    EXPECT_TRUE(page_->busy("resume.o"));
    // The action ends with the key press, before the dialog has gone from the page; the wait below
    // covers the rest of its exit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(page_->busy("resume.o"));
    ASSERT_TRUE(waitFor([&] { return !dialog(); }));  // gone once its exit has played
    EXPECT_TRUE(writer_->updates.isEmpty());

    rebuild();
    find<QPushButton>("downtime.resume.o")->click();
    ASSERT_TRUE(dialog());
    auto* save = page_->findChild<QPushButton*>("downtime.resume_save");
    ASSERT_TRUE(save);
    // Saved without a fix: the dialog stays open with its message and nothing is written.
    save->click();
    EXPECT_EQ(dialog()->resolutionError(),
              QStringLiteral("Say what fixed it. The stop says what was wrong -- this says what was done."));
    EXPECT_TRUE(writer_->updates.isEmpty());
    // Holds the write, so that the dialog can be gone while the command is still running.
    writer_->hold = true;
    dialog()->resolution().setText("New hose fitted");
    save->click();
    ASSERT_TRUE(waitFor([&] { return !dialog(); }));
    ASSERT_EQ(writer_->updates.size(), 1);
    // The restart takes the time of the clock, 10:30, as the dialog was given no other.
    EXPECT_EQ(writer_->updates[0].resumedAt, at(10, 30));
    EXPECT_EQ(writer_->updates[0].resolution, QStringLiteral("New hose fitted"));
    EXPECT_TRUE(page_->busy("resume.o"));  // the write still runs
    // Only now does the command end, and with it the busy state.
    writer_->release();
    settle();
    EXPECT_FALSE(page_->busy("resume.o"));
    rebuild();
    EXPECT_TRUE(c_->openStops().isEmpty());
    // The finished write moved the stop from the open ones to the closed ones of the same shift.
    EXPECT_EQ(ids(c_->closedInWindow()), QStringList{"o"});
    EXPECT_FALSE(find("downtime.open_card.o"));
}

TEST_F(DowntimePage, TheOpenStopRowNamesTheMachineAndHowLongItIsDown) {
    clockNow_ = local(10);
    open({stop("o", QString("ex1"), 8, 55, std::nullopt), stop("w", std::nullopt, 9, 40, std::nullopt, DowntimeCategory::weather)});
    auto rows = page_->findChildren<OpenStopRow*>();
    ASSERT_EQ(rows.size(), 2);
    QStringList lines;
    for (auto* r : rows) lines << r->title() + " " + r->runningLine();
    // From 08:55 to 10:00 is 1h 5m, and from 09:40 it is 20m. contains() is used so that the order
    // of the rows does not matter.
    EXPECT_TRUE(lines.contains("EX01 1h 5m · since 08:55")) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("Whole site 20m · since 09:40")) << lines.join(" | ").toStdString();
    auto* row = page_->findChild<OpenStopRow*>("downtime.open.o");
    ASSERT_TRUE(row && row->correctAction());
    EXPECT_EQ(row->correctAction()->text(), "Correct this stop…");
    // Triggers the menu's action directly, so no menu has to be opened.
    row->correctAction()->trigger();
    EXPECT_EQ(opened_, QStringList{"correct o"});
}

TEST_F(DowntimePage, TheModulePutsThePageOnTheDowntimeDestination) {
    standardSites();
    showSite("NPIT");
    RoutePages routes;
    AppModules modules{registry_, routes, registry_.put(std::make_unique<ShellPageCatalogue>())};
    // Fills the page catalogue that was just put in the registry, which destinationPage() then
    // reads.
    downtime::install(modules);
    const ShellPageEntry entry = destinationPage(NavId::downtime, &registry_);
    EXPECT_EQ(entry.key, "dest.downtime");
    EXPECT_FALSE(entry.placeholder);
    ASSERT_NE(entry.binding, nullptr);
    BindingScope scope(registry_, QStringLiteral("/"));
    // Run before build(), so that what the page depends on is in place when it is made.
    entry.binding->dependencies(scope);
    // build() is given no parent, so the test has to own the page.
    std::unique_ptr<QWidget> page(entry.build(nullptr));
    EXPECT_NE(dynamic_cast<DowntimeView*>(page.get()), nullptr);
    // Another destination is still a placeholder: installing this module filled its own and not
    // that one.
    EXPECT_TRUE(destinationPage(NavId::machineHours, &registry_).placeholder);
}

// Page-sized shots in both themes: the shift at 1440 and at 800 with the
// filter drop-down open, and one machine's history.
// Every look of the page is the theme's: the shift with an overlap, a
// withdrawn stop and open stops, the narrow page with its filter drop-down
// open, and a machine's history hold no widget with a sheet of its own.
TEST_F(DowntimePage, NoWidgetOfThePageHoldsASheetOfItsOwn) {
    clockNow_ = local(11, 20);
    Downtime voided = stop("v", QString("dz1"), 8, 0, std::pair{8, 30});
    voided.endDate = at(8, 40);
    voided.endReason = QStringLiteral("Logged on the wrong dozer");
    // c1 and c2 overlap on ex2 from 07:10 to 07:25, which brings the grid's overlap chip into the
    // check.
    open({stop("c1", QString("ex2"), 6, 40, std::pair{7, 25}), stop("c2", QString("ex2"), 7, 10, std::pair{7, 50}),
          voided, stop("o1", QString("t1"), 9, 5, std::nullopt), stop("o2", QString("t1"), 9, 30, std::nullopt)});
    page_->show();
    rebuild();
    settle();
    ASSERT_TRUE(find("downtime.voided.v"));
    // The page's own sheet is checked apart from those of the widgets inside it.
    EXPECT_EQ(page_->styleSheet(), QString());
    EXPECT_EQ(ownSheets(page_.get()), QString()) << "the shift at 1440";
    page_->resize(800, 900);
    rebuild();
    ASSERT_TRUE(page_->filterDropdown());
    // Opened so that the widgets of the drop-down are part of the check too.
    page_->filterDropdown()->open();
    settle();
    ASSERT_TRUE(page_->filterDropdown()->isOpen());
    EXPECT_EQ(ownSheets(page_.get()), QString()) << "the drop-down open at 800";
    // Closed before the page is turned to a machine, so the last check sees the history by itself.
    page_->filterDropdown()->close();
    c_->pickMachine("ex2");
    rebuild();
    settle();
    ASSERT_TRUE(find("downtime.history_strip"));
    EXPECT_EQ(ownSheets(page_.get()), QString()) << "a machine's history";
}

TEST_F(DowntimePage, Screenshots) {
    clockNow_ = local(11, 20);
    Downtime fixed = stop("c1", QString("ex2"), 6, 40, std::pair{7, 25});
    fixed.resolution = QStringLiteral("Replaced the hydraulic hose");
    // Starts at 07:10, before the end of c1 at 07:25 on the same machine, to get an overlap chip
    // into the picture.
    Downtime overlap = stop("c2", QString("ex2"), 7, 10, std::pair{7, 50}, DowntimeCategory::production);
    overlap.description = QStringLiteral("Waiting for trucks");
    Downtime voided = stop("v", QString("dz1"), 8, 0, std::pair{8, 30});
    voided.endDate = at(8, 40);
    voided.endReason = QStringLiteral("Logged on the wrong dozer");
    Downtime tyre = stop("o1", QString("t1"), 9, 5, std::nullopt);
    tyre.description = QStringLiteral("Tyre change");
    Downtime weather = stop("w", std::nullopt, 10, 0, std::pair{10, 40}, DowntimeCategory::weather);
    weather.description = QStringLiteral("Lightning within 10 km");
    Downtime second = stop("o2", QString("ex1"), 10, 50, std::nullopt, DowntimeCategory::diesel_filling);
    second.description = QStringLiteral("Bowser on its way");
    open({fixed, overlap, voided, tyre, weather, second});
    // Each picture gets a page of its own below; the stops stay in the controller.
    page_.reset();
    for (const auto b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        AppTheme::applyToApplication(b);
        for (const int width : {1440, 800}) {
            // The pass at 1440 ends with ex2 picked, and the controller outlives the page, so the
            // next picture would show a machine's history without this.
            c_->clearNarrowing();
            DowntimeView page(*c_, dialogs(), nullptr, shell_);
            AppTheme::applyTo(&page, b);
            page.resize(width, 900);
            page.show();
            page.rebuildNow();
            if (width == 800) {
                page.filterDropdown()->open();
                EXPECT_TRUE(page.filterDropdown()->isOpen());
            }
            settle();
            const QString file = artefactPath(QStringLiteral("downtime_page_%1_%2.png").arg(width).arg(tone));
            EXPECT_TRUE(page.grab().save(file)) << file.toStdString();
            // An overlap chip in WHAT HAPPENED reads whole beside the description.
            const auto chips = page.findChildren<GridChip*>();
            EXPECT_FALSE(chips.isEmpty());
            // The shown text differs from the full one when a chip had to be cut short.
            for (const GridChip* chip : chips) EXPECT_EQ(chip->shownText(), chip->text());
            if (width == 1440) {
                // One picture of the history in each theme is enough, so it is taken at the wide
                // size alone.
                c_->pickMachine("ex2");
                settle();
                page.rebuildNow();
                settle();
                const QString history = artefactPath(QStringLiteral("downtime_history_%1.png").arg(tone));
                EXPECT_TRUE(page.grab().save(history)) << history.toStdString();
            }
        }
    }
    // Set back because the theme outlives this test.
    AppTheme::applyToApplication(Brightness::light);
}

// The open stops on the page at a desktop, a small and a phone-sized
// window, in both themes: rows with a Resume button are wide at 1440 and
// 1024 and narrow at 420, where the screen is under 720.
TEST_F(DowntimePage, OpenStopsAtThreeSizes) {
    clockNow_ = local(11, 20);
    Downtime tyre = stop("o1", QString("t1"), 9, 5, std::nullopt);
    tyre.description = QStringLiteral("Tyre change");
    Downtime site = stop("w", std::nullopt, 10, 0, std::nullopt, DowntimeCategory::weather);
    site.description = QStringLiteral("Lightning within 10 km");
    open({tyre, site});
    page_.reset();
    for (const auto b : {Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            // Names the size in every failure of the pass, as the same checks run six times.
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            DowntimeView page(*c_, dialogs(), nullptr, shell_);
            AppTheme::applyTo(&page, b);
            page.resize(size);
            page.show();
            page.rebuildNow();
            settle();
            const auto rows = page.findChildren<OpenStopRow*>();
            ASSERT_EQ(rows.size(), 2);
            for (const OpenStopRow* row : rows) {
                // Stops the test before the width check if a row has no Resume button, since the
                // comment above speaks of rows that have one.
                ASSERT_TRUE(row->resumeButton());
                EXPECT_EQ(row->narrow(), size.width() < 720) << row->fleetNo().toStdString();
            }
            const QString file = artefactPath(QStringLiteral("downtime_open_stops_%1x%2_%3.png")
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(b == Brightness::light ? "light" : "dark"));
            EXPECT_TRUE(page.grab().save(file)) << file.toStdString();
        }
    }
    // Back to the light theme, which the application keeps after this test.
    AppTheme::applyToApplication(Brightness::light);
}

}  // namespace
}  // namespace qrd::test
