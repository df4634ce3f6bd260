// The shift supervisor's board end to end in the real program, the demo
// mine at its pinned instant, shiftsup@kestrel.test on North Pit. The tiles
// read what the scope controller's aggregate gives for the running shift; on
// a 5 s interval a load the clerk posts through REST raises Shift BCM, the
// sub-line and the running column with no user action; by keyboard alone Tab
// goes from the strip to the two cards and through the chart's columns, and
// Enter on the running hour's column opens the logsheet scrubbed to it;
// there, with the backend cut off, a load taken by keyboard shows on the
// board at once and reaches the server once when it is back. Without a rate
// or a plan the Target tile says why; at 20:40 the night shift owes the rest
// of the day plan.
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QUuid>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/common/page_router.h"
#include "app/core/route_names.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/owed_list.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/downtime/resume_dialog.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/boards/board_keys.h"
#include "app/modules/dashboard/views/boards/shift_pace_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/modules/dashboard/views/dashboard_view.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "brick/registry.h"
#include "app/components/common/skeleton.h"
#include "support/typed_child.h"

namespace qrd::test {
namespace {

namespace sp = shift_pace;
const QString kSupervisor = QStringLiteral("shiftsup@kestrel.test");

class SupervisorBoardBed : public LogsheetBed {
protected:
    DashboardScopeController& dash() { return Registry::instance().find<DashboardScopeController>(); }
    DashboardView* dashboard() {
        for (auto* v : program_->window().findChildren<DashboardView*>())
            if (v->isVisible()) return v;
        return nullptr;
    }
    ShiftSupervisorBoard* board() {
        DashboardView* page = dashboard();
        return page ? qobject_cast<ShiftSupervisorBoard*>(page->board()) : nullptr;
    }
    StatTile* tile(const sp::TileName& name) { return board() ? typed<StatTile>(board(), name.key) : nullptr; }
    QString value(const sp::TileName& name) {
        StatTile* t = tile(name);
        return t ? t->valueText() : QString();
    }
    std::optional<QString> footer(const sp::TileName& name) {
        StatTile* t = tile(name);
        return t ? t->subText() : std::nullopt;
    }
    QString subline() {
        auto* line = board() ? typed<LineLimitedText>(board(), QStringLiteral("dash.ss.pace.subline")) : nullptr;
        return line ? line->text() : QString();
    }
    // The board shown with its figures: the scope read, the chart drawn.
    void openBoard(const QStringList& fixtures = {}) {
        for (const QString& f : fixtures) {
            const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", f}});
            ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        }
        startSignedIn(kSupervisor, NavId::dashboard);
        ASSERT_TRUE(waitFor([&] { return dash().refreshedAt().has_value() && !dash().refreshing(); }, 60000))
            << "the first refresh never reached the server";
        ASSERT_TRUE(waitFor([&] { return board() && board()->chart() && !dash().scopeLoading(); }, 30000))
            << "the board never showed its figures";
        ASSERT_TRUE(dash().siteRow());
        ASSERT_EQ(dash().siteRow()->code, "NPIT");
    }
    // Tabs on from the focused widget until `target` has the focus.
    static bool tabTo(QWidget* target, int most = 200) {
        for (int i = 0; i < most && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget();
            if (!from) return false;
            QTest::keyClick(from, Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }
    static void scrollTo(QWidget* w) {
        for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(w, 0, 40);
                return;
            }
    }
    OpenStopRow* stopRow(const QString& id) {
        return board() ? typed<OpenStopRow>(board(), QStringLiteral("dash.stop.") + id) : nullptr;
    }
    QJsonArray serverStop(const QString& id) {
        const Answer a = backend().get("/rest/v1/downtime?select=resumed_at&id=eq." + id, backend().token(kSupervisor));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    bool resumedOnServer(const QString& id) {
        const QJsonArray rows = serverStop(id);
        return rows.size() == 1 && !rows[0].toObject()["resumed_at"].isNull();
    }
    // The count of an owed row of "Before you close"; 0 when it does not show.
    int owedCount(const QString& title) {
        OwedList* list = board() ? board()->owedList() : nullptr;
        if (!list) return 0;
        for (OwedRow* r : list->rows())
            if (r->item().title == title) return r->item().count;
        return 0;
    }
    // Resume pressed by keyboard on a stop's row, then Save in the dialog.
    void resumeByKeyboard(const QString& id) {
        OpenStopRow* row = stopRow(id);
        ASSERT_TRUE(row && row->resumeButton()) << "no Resume on " << id.toStdString();
        board()->paceStop()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(tabTo(row->resumeButton())) << "Tab never reaches the stop's Resume";
        QTest::keyClick(row->resumeButton(), Qt::Key_Space);
        ResumeDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (dialog = dynamic_cast<ResumeDialog*>(
                        program_->window().findChild<QWidget*>(QStringLiteral("downtime.resume_dialog")))) != nullptr;
        }));
        // What fixed it (an engineering stop asks).
        ASSERT_TRUE(tabTo(dialog->resolutionField()->plainEdit(), 20)) << "Tab never reaches the resolution";
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Fixed on the bench"));
        auto* save = program_->window().findChild<QPushButton*>(QStringLiteral("downtime.resume_save"));
        ASSERT_TRUE(save);
        ASSERT_TRUE(tabTo(save, 20)) << "Tab never reaches the dialog's save";
        QTest::keyClick(save, Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] {
            return program_->window().findChild<QWidget*>(QStringLiteral("downtime.resume_dialog")) == nullptr;
        }));
    }
    // Coal and waste together, as "Coal / Waste this shift" shows them.
    double streamsBcm() {
        double sum = 0;
        for (const char* k : {"dash.ss.streams.coal", "dash.ss.streams.waste"})
            if (auto* cell = board() ? typed<StreamCell>(board(), QString::fromLatin1(k)) : nullptr)
                sum += cell->inputs().bcm.value_or(0);
        return sum;
    }
    int runningIndex() {
        const QList<HourPoint> pts = board()->chart()->points();
        for (int i = 0; i < pts.size(); ++i)
            if (pts[i].state == HourPointState::running) return i;
        return -1;
    }
    double runningBcm() {
        const int i = runningIndex();
        return i < 0 ? -1 : board()->chart()->points()[i].bcm;
    }
};

class SupervisorBoardFlow : public SupervisorBoardBed {};

TEST_F(SupervisorBoardFlow, TheRunningShiftLiveByKeyboardAndOffline) {
    openBoard();
    const DashboardAggregate& a = dash().aggregate();
    ASSERT_TRUE(a.isLive());
    // The tiles read the aggregate's figures.
    const ShiftWindow window = dash().window();
    const struct {
        const sp::TileName* name;
        sp::TileFace face;
    } tiles[] = {
        {&sp::kShiftBcm, sp::bcmTile(a.started(), a.actualBcm(), a.rolloverGain())},
        {&sp::kPlanToNow, sp::planToNowTile(a.planToNow(), a.planSource())},
        {&sp::kVariance, sp::varianceTile(a.achievement(), false)},
        {&sp::kAchievement, sp::achievementTile(a.achievement(), false)},
        {&sp::kTarget, sp::targetTile(a.target(), a.planSource(),
                                      sp::targetFooter(a.target(), a.planFiled(), a.monthFactors().has_value(),
                                                       window.start.date().month(), window.kind == ShiftKind::night,
                                                       a.remaining()))},
        {&sp::kProjected, sp::projectedTile(true, a.actualBcm(), a.projectedShiftEnd())},
    };
    for (const auto& t : tiles) {
        SCOPED_TRACE(t.name->label.toStdString());
        EXPECT_EQ(value(*t.name), t.face.value);
        EXPECT_EQ(footer(*t.name), t.face.footer);
    }
    EXPECT_GT(a.actualBcm(), 0) << "the demo's running shift has loads";
    EXPECT_EQ(subline(), sp::subline(true, a.coalBcm(), a.wasteBcm(), a.loads()));
    settle();
    screenshot(QStringLiteral("shift_supervisor_e2e_1440x900_light.png"));

    // On a 5 s interval a load the clerk posts reaches the board by itself.
    const Instant hour = dash().hourNow();
    std::optional<ProductionTransaction> model;
    for (const ProductionTransaction& t : dash().tx())
        if (t.kind == TransactionKind::load && t.hourSlot.isSameMoment(hour)) model = t;
    ASSERT_TRUE(model) << "a load of the running hour to copy";
    dash().setRefreshSeconds(5);
    const double bcmBefore = a.actualBcm();
    const double columnBefore = runningBcm();
    const QString sublineBefore = subline();
    const double streamsBefore = streamsBcm();
    ProductionTransaction load = *model;
    load.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    load.loadNumber = std::nullopt;
    load.capturedAt = Instant::fromQDateTime(now()).value_or(load.capturedAt).toUtc();
    load.deviceId = std::nullopt;
    const Answer posted = backend().json("POST", "/rest/v1/production_transactions",
                                         brick::supabaseMappings().get<ProductionTransaction>().toSupabase(load),
                                         backend().token(QStringLiteral("clerk@kestrel.test")));
    ASSERT_TRUE(posted.status == 201 || posted.status == 200) << posted.status << " " << posted.body.constData();
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(waitFor([&] { return value(sp::kShiftBcm) != Fmt::bcm(bcmBefore) && runningBcm() > columnBefore; },
                        2 * 5000 + 1000))
        << "the load did not show within two intervals";
    EXPECT_EQ(value(sp::kShiftBcm), Fmt::bcm(dash().aggregate().actualBcm()));
    EXPECT_GT(dash().aggregate().actualBcm(), bcmBefore);
    EXPECT_NE(subline(), sublineBefore);
    ASSERT_TRUE(waitFor([&] { return streamsBcm() > streamsBefore; }, 5000)) << "Coal / Waste this shift did not rise";
    EXPECT_EQ(subline(), sp::subline(true, dash().aggregate().coalBcm(), dash().aggregate().wasteBcm(),
                                     dash().aggregate().loads()));
    RecordProperty("load_shown_ms", int(since.elapsed()));
    dash().setRefreshSeconds(0);

    // By keyboard alone: from the strip, Tab reaches the two cards, then
    // each column of "Hour by hour".
    // (The interval's changes built the strip's bar anew: it keeps its place.)
    FilterStrip* strip = dashboard()->strip()->bar()->strip();
    ASSERT_TRUE(waitFor([&] { return strip->filtersButton()->isVisible(); }));
    strip->filtersButton()->setFocus(Qt::TabFocusReason);
    QWidget* focus = QApplication::focusWidget();
    for (int i = 0; i < 40 && focus != board()->paceStop(); ++i) {
        ASSERT_TRUE(focus && dashboard()->strip()->isAncestorOf(focus))
            << "the keyboard left the strip for " << (focus ? focus->metaObject()->className() : "nothing");
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
    }
    ASSERT_EQ(focus, board()->paceStop()) << "Tab never reached the shift pace card";
    EXPECT_TRUE(board()->paceCard()->findChild<TagChip*>(QStringLiteral("dash.ss.pace.standing")))
        << "the card of the standing chip";
    QTest::keyClick(focus, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), board()->hourStop()) << "then This hour";
    const QList<BarKey*> keys = board()->barKeys()->keys();
    ASSERT_EQ(keys.size(), board()->chart()->points().size());
    // The fleet card's segments and excavator cards, then the chart's columns.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (int i = 0; i < 60 && QApplication::focusWidget() != keys[0]; ++i) {
        ASSERT_TRUE(board()->fleetCard()->isAncestorOf(QApplication::focusWidget())) << "within the fleet card";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (BarKey* k : keys) {
        if (k != keys[0]) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), k) << "column " << k->index();
    }
    // Back to the running hour's column, and Enter: the logsheet at that hour.
    const int running = runningIndex();
    ASSERT_GE(running, 0);
    for (int i = int(keys.size()) - 1; i > running; --i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), keys[running]);
    const double shownBefore = dash().aggregate().actualBcm();
    const double runningShownBefore = runningBcm();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto& shell = Registry::instance().find<ShellController>();
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; })) << "the logsheet never showed";
    ASSERT_TRUE(shell.scrubTime().has_value());
    EXPECT_EQ(*shell.scrubTime(), hour.toLocal().toQDateTime()) << "the shell's scrub at the column's hour";
    EXPECT_EQ(shell.filter().site().code, "NPIT");

    // Cut off: a load by keyboard on the logsheet shows on the board at once.
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    ASSERT_TRUE(queueDrained());
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; })) << "AD01 takes a load in the running hour";
    const Instant sheetHour = sheet().selectedHour();
    ASSERT_TRUE(sheetHour.isSameMoment(hour));
    const qsizetype serverBefore = loadsOf(ad01, hour).size();
    cutOff();
    auto* plus = onPage(plusKey);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    shell.goTo(NavId::dashboard);
    ASSERT_TRUE(waitFor(
        [&] {
            return board() && board()->chart() && !dash().scopeLoading() &&
                   value(sp::kShiftBcm) == Fmt::bcm(dash().aggregate().actualBcm()) &&
                   dash().aggregate().actualBcm() > shownBefore && runningBcm() > runningShownBefore;
        },
        5000))
        << "the offline load is not on the board";
    settle();
    screenshot(QStringLiteral("shift_supervisor_offline_e2e_1440x900_light.png"));
    restore();
    ASSERT_TRUE(queueDrained());
    EXPECT_TRUE(loadsReach(ad01, hour, serverBefore + 1));
    EXPECT_EQ(loadsOf(ad01, hour).size(), serverBefore + 1) << "once, not twice";
}

// North Pit's running shift has AD02's tyre change and RD05's brake fault
// open. AD02 resumed by keyboard leaves "Down now" and the server holds its
// restart; under a 403 on downtime writes RD05's resume is refused, the
// notice shows and the stop stays open after the next refresh; cut off, it
// is resumed again, leaves at once, counts as unsent, and reaches the
// server once it is back.
TEST_F(SupervisorBoardFlow, DownNowResumedByKeyboardRefusedAndOffline) {
    openBoard();
    QString tyres, brakes;
    for (const Downtime& d : dash().aggregate().openStops()) {
        const QString fleet = d.machineId ? dash().machineById().value(*d.machineId).fleetNo : QString();
        if (fleet == "NPIT-AD02") tyres = d.id;
        if (fleet == "NPIT-RD05") brakes = d.id;
    }
    ASSERT_FALSE(tyres.isEmpty()) << "AD02's tyre change is open";
    ASSERT_FALSE(brakes.isEmpty()) << "RD05's brake fault is open";
    ASSERT_TRUE(waitFor([&] { return stopRow(tyres) && stopRow(brakes); })) << "both show under Down now";
    EXPECT_EQ(owedCount(QStringLiteral("Stops still open")), int(dash().aggregate().openStops().size() +
                                                                 dash().aggregate().unclosedOlder().size()));
    settle();
    scrollTo(stopRow(tyres));
    screenshot(QStringLiteral("shift_supervisor_down_now_e2e_1440x900_light.png"));

    resumeByKeyboard(tyres);
    ASSERT_TRUE(waitFor([&] { return !stopRow(tyres); })) << "the resumed stop still shows";
    EXPECT_TRUE(stopRow(brakes)) << "the other stays";
    ASSERT_TRUE(waitFor([&] { return resumedOnServer(tyres); })) << "the server never heard of the restart";

    // Refused: the notice shows and the stop stays open past a refresh.
    for (const char* method : {"POST", "PATCH"}) {
        const Answer rule = backend().admin(
            "POST", "/faults",
            QJsonObject{{"match", QJsonObject{{"method", method}, {"path", "/rest/v1/downtime*"}}},
                        {"status", 403},
                        {"body", R"({"code":"42501","message":"permission denied for table downtime"})"}});
        ASSERT_EQ(rule.status, 201) << rule.body.constData();
    }
    resumeByKeyboard(brakes);
    ASSERT_TRUE(waitFor([&] { return typed<GridNotice>(board(), QStringLiteral("dash.ss.down.error")) != nullptr; }, 20000))
        << "no notice of the refusal";
    dash().refreshNow();
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing() && stopRow(brakes) && stopRow(brakes)->resumeButton(); }, 20000))
        << "the refused stop is not open again";
    EXPECT_FALSE(resumedOnServer(brakes));
    EXPECT_TRUE(typed<GridNotice>(board(), QStringLiteral("dash.ss.down.error"))) << "the notice stays";
    settle();
    screenshot(QStringLiteral("shift_supervisor_down_refused_e2e_1440x900_light.png"));
    ASSERT_EQ(backend().admin("DELETE", "/faults").status, 204);
    ASSERT_TRUE(queueDrained());

    // Cut off: the resume shows at once and is sent once when the server is back.
    cutOff();
    resumeByKeyboard(brakes);
    ASSERT_TRUE(waitFor([&] { return !stopRow(brakes); }, 5000)) << "the offline resume does not show";
    ASSERT_TRUE(waitFor([&] { return owedCount(QStringLiteral("Unsent on this device")) == 1; }, 5000))
        << "the resume is not counted unsent";
    EXPECT_FALSE(typed<GridNotice>(board(), QStringLiteral("dash.ss.down.error"))) << "a resume kept in the queue is saved";
    settle();
    screenshot(QStringLiteral("shift_supervisor_down_offline_e2e_1440x900_light.png"));
    restore();
    ASSERT_TRUE(queueDrained());
    ASSERT_TRUE(waitFor([&] { return resumedOnServer(brakes); }, 30000)) << "the queued restart never reached the server";
    EXPECT_EQ(serverStop(brakes).size(), 1);
    ASSERT_TRUE(waitFor([&] { return owedCount(QStringLiteral("Unsent on this device")) == 0; }, 10000));
}

TEST_F(SupervisorBoardFlow, WithoutARateOrAPlanTheTargetSaysWhy) {
    openBoard({QStringLiteral("dash_no_rate"), QStringLiteral("logsheet_no_plan")});
    EXPECT_FALSE(dash().aggregate().target());
    EXPECT_EQ(value(sp::kTarget), sp::kMissing);
    EXPECT_EQ(footer(sp::kTarget), QStringLiteral("no target \u00B7 no plan filed \u00B7 no rate for Mar"));
    auto* chip = typed<TagChip>(board(), QStringLiteral("dash.ss.pace.standing"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "no target");
    EXPECT_FALSE(typed<AchievementGauge>(board()));
    settle();
    screenshot(QStringLiteral("shift_supervisor_no_rate_e2e_1440x900_light.png"));
}

// The demo mine at 20:40: North Pit's night shift runs.
class SupervisorNightFlow : public SupervisorBoardBed {
protected:
    static void SetUpTestSuite() { startPinnedAt(QStringLiteral("2026-03-05T20:40:00+02:00")); }
};

TEST_F(SupervisorNightFlow, TheNightShiftOwesTheRestOfTheDayPlan) {
    openBoard();
    const DashboardAggregate& a = dash().aggregate();
    ASSERT_EQ(dash().window().kind, ShiftKind::night);
    ASSERT_EQ(a.planSource(), PlanSource::filed);
    const std::optional<double> remaining = a.remaining();
    ASSERT_TRUE(remaining);
    // What the day plan wanted less what the day shift delivered, never below 0.
    EXPECT_NEAR(*remaining, std::max(0.0, a.dayPlanTotal() - a.agg()->bcmBeforeNight), 1e-6);
    EXPECT_GT(*remaining, 0) << "the day shift fell short of the day plan";
    const std::optional<QString> shown = footer(sp::kTarget);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->startsWith(QStringLiteral("remaining "))) << shown->toStdString();
    EXPECT_EQ(*shown, QStringLiteral("remaining ") + Fmt::bcm(*remaining));
    EXPECT_EQ(typed<QLabel>(board(), QStringLiteral("dash.ss.hour.span"))->text(), QStringLiteral("20:00\u201321:00"));
    settle();
    screenshot(QStringLiteral("shift_supervisor_night_e2e_1440x900_light.png"));
}

// The demo mine at 17:20, the day shift's last hour, every hour answered
// (logsheet_last_hour) and EX01 stopped over two hours it loaded in
// (dash_contested): "Before you close" lists the owed closings, whose row
// opens the shift's meter round, and the contested hours, whose row opens
// the logsheet at the first of them; both reached by Tab and Enter.
class SupervisorLastHourFlow : public SupervisorBoardBed {
protected:
    static void SetUpTestSuite() { startPinnedAt(QStringLiteral("2026-03-05T17:20:00+02:00")); }
    OwedRow* owedRow(const QString& title) {
        OwedList* list = board() ? board()->owedList() : nullptr;
        if (!list) return nullptr;
        for (OwedRow* r : list->rows())
            if (r->item().title == title) return r;
        return nullptr;
    }
    // Tab from the shift pace card to the row, then Enter.
    void enterOn(const QString& title) {
        ASSERT_TRUE(waitFor([&] { return owedRow(title) != nullptr; })) << title.toStdString() << " is not listed";
        auto* tap = owedRow(title)->findChild<CardTap*>();
        ASSERT_TRUE(tap);
        board()->paceStop()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(tabTo(tap)) << "Tab never reaches " << title.toStdString();
        QTest::keyClick(tap, Qt::Key_Return);
    }
};

TEST_F(SupervisorLastHourFlow, OwedClosingsOpenTheMeterRoundAndContestedHoursTheLogsheet) {
    openBoard({QStringLiteral("logsheet_last_hour"), QStringLiteral("dash_contested")});
    const DashboardAggregate& a = dash().aggregate();
    ASSERT_FALSE(a.closingsOwed().isEmpty()) << "the roster owes its closings in the last hour";
    ASSERT_FALSE(a.contestedHours().isEmpty()) << "EX01 loaded while stopped";
    ASSERT_TRUE(a.shiftRow());
    ASSERT_TRUE(waitFor([&] { return owedRow(QStringLiteral("Closing readings owed")) != nullptr; }));
    EXPECT_EQ(owedRow(QStringLiteral("Closing readings owed"))->item().count, int(a.closingsOwed().size()));
    const Instant contested = a.contestedHours().first().hour;
    EXPECT_EQ(owedRow(QStringLiteral("Contested hours"))->detailText(),
              QStringLiteral("loads logged while a stop was open · first at ") +
                  contested.toLocal().toQDateTime().toString(QStringLiteral("HH:mm")));
    settle();
    scrollTo(board()->owedList());
    screenshot(QStringLiteral("shift_supervisor_last_hour_e2e_1440x900_light.png"));

    const QString shiftId = a.shiftRow()->id;
    auto& router = Registry::instance().find<PageRouter>();
    enterOn(QStringLiteral("Closing readings owed"));
    ASSERT_TRUE(waitFor([&] { return router.current() == Routes::closeMeters && router.arguments().toString() == shiftId; }))
        << "the meter round never opened: " << router.current().toStdString();
    ASSERT_TRUE(router.back());
    ASSERT_TRUE(waitFor([&] { return board() && board()->isVisible() && owedRow(QStringLiteral("Contested hours")); }));

    enterOn(QStringLiteral("Contested hours"));
    auto& shell = Registry::instance().find<ShellController>();
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; })) << "the logsheet never showed";
    ASSERT_TRUE(shell.scrubTime().has_value());
    EXPECT_EQ(*shell.scrubTime(), contested.toLocal().toQDateTime());
}

}  // namespace
}  // namespace qrd::test
