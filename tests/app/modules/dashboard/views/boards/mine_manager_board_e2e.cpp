// The mine manager board end to end in the real program on the pinned demo
// mine (Thursday 5 March 2026, 10:40 at the pits), each test on the suite's
// backend reset before it:
// - the manager's live day at North Pit, and every tap of the board reached
//   by Tab and acted on by Enter: a stop row opens Downtime, an hour column
//   the logsheet at that hour, "Hours with no record" the logsheet at the
//   owed hour, "Yesterday not confirmed" the shifts page, and on a two-day
//   range a day column narrows the board to that day;
// - a load the clerk posts through REST reaches the tiles, the streams and
//   the chart's running column within two 5-second intervals, in the
//   widgets already on screen; cut off, the figures stay behind the notice
//   and the as-of footer, which the first refresh after the return clears;
// - the site supervisor's load taken offline and then refused by the server
//   leaves "Unsent on this device" for "Refused by the server", and the
//   figures without it;
// - pictures, light and dark at three sizes: the board, its machines view,
//   the board offline, North Pit without a day plan and South Pit without a
//   tank or a bowser.
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUuid>

#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/machines_table.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/boards/mine_manager_board.h"
#include "app/modules/dashboard/views/boards/mine_manager_elements.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/modules/dashboard/views/dashboard_view.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/platform/theme_service.h"
#include "brick/registry.h"

namespace qrd::test {
namespace {

const QString kManager = QStringLiteral("manager@kestrel.test");
const QString kSiteSupervisor = QStringLiteral("sitesup@kestrel.test");

class MineManagerFlow : public LogsheetBed {
protected:
    DashboardScopeController& dash() { return Registry::instance().find<DashboardScopeController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    DashboardView* dashPage() {
        for (auto* p : program_->window().findChildren<DashboardView*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    MineManagerBoard* board() {
        DashboardView* p = dashPage();
        return p ? qobject_cast<MineManagerBoard*>(p->board()) : nullptr;
    }
    bool refreshed() { return dash().refreshedAt().has_value() && !dash().refreshing(); }
    // The board shown with its figures (not its skeletons) and no refresh running.
    bool boardReady() {
        MineManagerBoard* b = board();
        if (!b || !b->isVisible() || b->runs() == 0 || b->runQueued() || b->filledRows() < 6 || dash().scopeLoading() ||
            dash().refreshing() || b->lastFigures().loading)
            return false;
        // The stops card has shed the rows its height does not hold.
        auto* stops = qobject_cast<RowsThatFit*>(b->shownIn("dash.stops"));
        return !stops || !stops->pending();
    }
    void openBoard(const QString& email) {
        startSignedIn(email, NavId::dashboard);
        ASSERT_TRUE(waitFor([&] { return dashPage() != nullptr; })) << "the dashboard never showed";
        ASSERT_TRUE(waitFor([&] { return refreshed(); }, 60000)) << "the first refresh never reached the server";
        ASSERT_TRUE(waitFor([&] { return boardReady(); }, 30000));
    }
    void backToBoard() {
        shell().goTo(NavId::dashboard);
        ASSERT_TRUE(waitFor([&] { return boardReady(); }, 30000));
        settle();
    }
    // Enter on the strip's refresh button, reached by Tab from the filters button.
    void refreshByKeyboard() {
        FilterStrip* strip = dashPage()->strip()->bar()->strip();
        strip->filtersButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), strip->refreshControl()->button());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Tab from the strip's filters button until `target` holds the keyboard.
    ::testing::AssertionResult tabToTarget(QWidget* target, int most = 300) {
        if (!target) return ::testing::AssertionFailure() << "nothing to reach";
        dashPage()->strip()->bar()->strip()->filtersButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now == target) return ::testing::AssertionSuccess();
            QTest::keyClick(now ? now : &program_->window(), Qt::Key_Tab);
        }
        return ::testing::AssertionFailure() << target->objectName().toStdString() << " is not reached by Tab";
    }
    OwedRow* waitingRow(const QString& title) {
        auto* list = board() ? qobject_cast<OwedList*>(board()->shownIn("dash.waiting")) : nullptr;
        if (!list) return nullptr;
        for (OwedRow* r : list->rows())
            if (r->item().title == title) return r;
        return nullptr;
    }
    QWidget* rowTap(const QString& title) {
        OwedRow* r = waitingRow(title);
        return r ? r->findChild<QWidget*>(QStringLiteral("owed.tap")) : nullptr;
    }
    StatTile* tile(const QString& key) { return board() ? qobject_cast<StatTile*>(board()->shownIn(key)) : nullptr; }
    HourlyPaceChart* chart() { return board() ? qobject_cast<HourlyPaceChart*>(board()->shownIn("dash.chart")) : nullptr; }
    QDateTime scrubbed() { return shell().scrubTime().value_or(QDateTime()); }
    // The page's scrolling body, whole: the notice, the board, the footer.
    void shotPage(const QString& name) {
        settle();
        QWidget* content = dashPage()->body()->widget();
        ASSERT_TRUE(content);
        ASSERT_TRUE(content->grab().save(artefactPath(name)));
    }
    // A load of the running shift as the clerk posts it.
    ProductionTransaction postLoad() {
        std::optional<ProductionTransaction> model;
        const Instant t = Instant::fromQDateTime(now()).value_or(Instant());
        for (const ProductionTransaction& tx : dash().tx())
            if (tx.kind == TransactionKind::load && tx.hourSlot <= t && t < tx.hourSlot.addSecs(3600)) model = tx;
        EXPECT_TRUE(model) << "a load of the running hour to copy";
        ProductionTransaction load = model.value_or(ProductionTransaction{});
        load.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        load.loadNumber = std::nullopt;
        load.capturedAt = t.toUtc();
        load.deviceId = std::nullopt;
        const Answer posted = backend().json("POST", "/rest/v1/production_transactions",
                                             brick::supabaseMappings().get<ProductionTransaction>().toSupabase(load),
                                             backend().token(QStringLiteral("clerk@kestrel.test")));
        EXPECT_TRUE(posted.status == 201 || posted.status == 200) << posted.status << " " << posted.body.constData();
        return load;
    }
    static QString themeName(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }
};

TEST_F(MineManagerFlow, TheManagersLiveDayAndEveryTapByKeyboard) {
    openBoard(kManager);
    // North Pit's live day.
    ASSERT_TRUE(dash().siteRow());
    EXPECT_EQ(dash().siteRow()->code, "NPIT");
    EXPECT_EQ(dash().filter().scope(), DashboardScope::today);
    MineManagerBoard* b = board();
    ASSERT_TRUE(b);
    const MineManagerFigures& f = b->lastFigures();
    EXPECT_TRUE(f.live);
    EXPECT_GT(f.loads, 0);
    EXPECT_EQ(tile("dash.today.actual")->valueText(), Fmt::bcm(f.actualBcm));
    ASSERT_TRUE(chart());
    EXPECT_EQ(chart()->options().title, "By hour");
    ASSERT_EQ(chart()->points().size(), 24);
    EXPECT_EQ(chart()->points()[4].state, HourPointState::running);  // 10:00
    EXPECT_GE(f.openStops.size(), 2);  // AD02's tyre, RD05's brakes
    ASSERT_TRUE(waitingRow("Hours with no record"));
    EXPECT_EQ(waitingRow("Hours with no record")->detailText(), "Thu 5 Mar · first at 08:00");
    ASSERT_TRUE(waitingRow("Yesterday not confirmed"));
    EXPECT_EQ(waitingRow("Yesterday not confirmed")->detailText(), "Night shift not approved yet");
    ASSERT_TRUE(b->openShifts() && b->openLogsheet() && b->openDowntime());

    // A stop row opens Downtime.
    auto* stops = qobject_cast<RowsThatFit*>(b->shownIn("dash.stops"));
    ASSERT_TRUE(stops);
    auto* list = stops->card()->findChild<OpenStopList*>();
    ASSERT_TRUE(list && !list->rows().isEmpty());
    ASSERT_TRUE(tabToTarget(list->rows().first()->tapSurface()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell().currentDestination() == NavId::downtime; }));
    backToBoard();

    // The 08:00 column opens the logsheet at that hour.
    ASSERT_TRUE(tabToTarget(chart()));
    for (int i = 0; i < 2; ++i) QTest::keyClick(chart(), Qt::Key_Right);
    EXPECT_EQ(chart()->trackballIndex(), 2);
    QTest::keyClick(chart(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell().currentDestination() == NavId::logsheet; }));
    EXPECT_EQ(scrubbed(), QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backToBoard();

    // "Hours with no record": the logsheet at the demo's owed hour.
    ASSERT_TRUE(tabToTarget(rowTap("Hours with no record")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell().currentDestination() == NavId::logsheet; }));
    EXPECT_EQ(scrubbed(), QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    backToBoard();

    // "Yesterday not confirmed": the night shift waits, the shifts page.
    ASSERT_TRUE(tabToTarget(rowTap("Yesterday not confirmed")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell().currentDestination() == NavId::tracker; }));
    EXPECT_EQ(shell().trackerSection(), TrackerSection::shifts);
    backToBoard();

    // A two-day range: a day column narrows the board to that day.
    dash().apply(dash().filter().onRange(DateRange{QDate(2026, 3, 4), QDate(2026, 3, 6)}));
    ASSERT_TRUE(waitFor([&] { return boardReady() && chart() && chart()->points().size() == 2; }, 30000));
    EXPECT_EQ(chart()->options().title, "By day");
    ASSERT_TRUE(tabToTarget(chart()));
    QTest::keyClick(chart(), Qt::Key_Return);  // the first column: Wed 4 Mar
    ASSERT_TRUE(waitFor([&] { return dash().filter().scope() == DashboardScope::today; }));
    ASSERT_TRUE(dash().filter().anchor());
    EXPECT_EQ(dash().filter().anchor()->toLocal().toQDateTime(), QDateTime(QDate(2026, 3, 4), QTime(6, 0)));
    ASSERT_TRUE(waitFor([&] { return boardReady() && chart() && chart()->points().size() == 24; }, 30000));
}

TEST_F(MineManagerFlow, AClerksLoadReachesTheBoardInPlaceAndOfflineTheFiguresStay) {
    openBoard(kManager);
    dash().setRefreshSeconds(5);
    StatTile* actual = tile("dash.today.actual");
    StatTile* variance = tile("dash.today.variance");
    StatTile* achievement = tile("dash.today.achievement");
    HourlyPaceChart* hours = chart();
    auto* kinds = board()->shownIn("dash.streams")->findChild<KindRows*>();
    ASSERT_TRUE(actual && variance && achievement && hours && kinds);
    const QString actualBefore = actual->valueText();
    const QString varianceBefore = variance->valueText();
    const QString achievementBefore = achievement->valueText();
    const QList<KindRow> kindsBefore = kinds->rows();
    const double runningBefore = hours->points()[4].bcm;

    QElapsedTimer took;
    took.start();
    postLoad();
    ASSERT_TRUE(waitFor([&] { return tile("dash.today.actual")->valueText() != actualBefore; }, 20000))
        << "the load never reached the board";
    EXPECT_LE(took.elapsed(), 2 * 5000 + 2000) << "within two intervals, with no user action";
    ASSERT_TRUE(waitFor([&] { return boardReady(); }));
    // The same widgets took the new figures.
    EXPECT_EQ(tile("dash.today.actual"), actual);
    EXPECT_EQ(tile("dash.today.variance"), variance);
    EXPECT_EQ(chart(), hours);
    EXPECT_NE(variance->valueText(), varianceBefore);
    EXPECT_NE(achievement->valueText(), achievementBefore);
    EXPECT_NE(kinds->rows(), kindsBefore);
    EXPECT_GT(hours->points()[4].bcm, runningBefore);
    screenshot(QStringLiteral("dash_mm_e2e_after_load_1440x900_light.png"));

    // Cut off: the next refresh keeps the figures behind the notice and the footer.
    const QString shown = actual->valueText();
    cutOff();
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 30000));
    refreshByKeyboard();
    ASSERT_TRUE(waitFor([&] { return dashPage()->offlineNotice() && dashPage()->footer(); }, 60000));
    EXPECT_EQ(dashPage()->offlineNotice()->objectName(), "dash.offline");
    EXPECT_EQ(dashPage()->footer()->objectName(), "dash.footer");
    EXPECT_TRUE(dashPage()->footer()->text().startsWith(QStringLiteral("last synced copy")));
    EXPECT_EQ(tile("dash.today.actual")->valueText(), shown);
    restore();
    ASSERT_TRUE(waitFor([] { return Registry::instance().find<SyncService>().isOnline(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 60000));
    refreshByKeyboard();
    ASSERT_TRUE(waitFor([&] { return !dashPage()->offlineNotice() && !dashPage()->footer(); }, 60000));
    EXPECT_EQ(tile("dash.today.actual")->valueText(), shown);
}

TEST_F(MineManagerFlow, ALoadTakenOfflineAndRefusedLeavesUnsentForRefused) {
    openSheet(kSiteSupervisor, QString(), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; }));
    ASSERT_TRUE(queueDrained());
    auto& sync = Registry::instance().find<SyncService>();

    // Offline, a load by keyboard.
    const Answer cut = backend().admin("POST", "/faults", QJsonObject{{"drop", true}});
    ASSERT_EQ(cut.status, 201) << cut.body.constData();
    const int drop = cut.json().toObject().value("id").toInt();
    ASSERT_TRUE(waitFor([&] { return !sync.isOnline(); }, 30000));
    auto* plus = onPage(plusKey);
    ASSERT_TRUE(plus);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    settle();

    // The board counts it unsent and in its figures.
    shell().goTo(NavId::dashboard);
    ASSERT_TRUE(waitFor([&] { return dashPage() && boardReady(); }, 30000));
    dash().setRefreshSeconds(5);
    ASSERT_TRUE(waitFor([&] { return waitingRow("Unsent on this device") && waitingRow("Unsent on this device")->item().count == 1; }, 30000));
    const double withLoad = board()->lastFigures().actualBcm;
    const qint64 loadsWith = board()->lastFigures().loads;
    EXPECT_FALSE(waitingRow("Refused by the server"));
    screenshot(QStringLiteral("dash_mm_e2e_unsent_1440x900_light.png"));

    // The server returns refusing that table.
    refuseWritesTo(QStringLiteral("production_transactions"));
    ASSERT_EQ(backend().admin("DELETE", "/faults/" + QString::number(drop)).status, 204);
    ASSERT_TRUE(waitFor([&] { return waitingRow("Refused by the server") != nullptr; }, 60000))
        << "the refusal never reached the board";
    OwedRow* refused = waitingRow("Refused by the server");
    EXPECT_EQ(refused->item().count, sync.rejected());
    EXPECT_EQ(refused->item().severity, OwedSeverity::blocking);
    // The sync service's sentence of the refusal.
    ASSERT_TRUE(dash().rejectionNotice());
    EXPECT_EQ(refused->detailText(), *dash().rejectionNotice());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(POST|PATCH) production_transactions\\S* refused \\(403\\)$"))
                    .match(refused->detailText())
                    .hasMatch())
        << refused->detailText().toStdString();
    ASSERT_TRUE(waitFor([&] { return !waitingRow("Unsent on this device"); }, 30000)) << "the unsent row stays";
    ASSERT_TRUE(waitFor([&] { return boardReady() && board()->lastFigures().loads == loadsWith - 1; }, 30000))
        << "the refused load is still counted";
    EXPECT_LT(board()->lastFigures().actualBcm, withLoad);
    screenshot(QStringLiteral("dash_mm_e2e_refused_1440x900_light.png"));
}

// The board, its machines view and the board offline, light and dark, at three sizes.
TEST_F(MineManagerFlow, PicturesOfTheBoardItsMachinesViewAndOffline) {
    openBoard(kManager);
    ThemeService& theme = Registry::instance().find<ThemeService>();
    const QList<QSize> sizes{{1440, 900}, {1024, 768}, {420, 860}};
    const auto each = [&](const QString& subject, const std::function<void()>& before = {}) {
        for (const bool dark : {false, true}) {
            theme.set(dark ? ThemeMode::dark : ThemeMode::light);
            for (const QSize& size : sizes) {
                program_->window().resize(size);
                ASSERT_TRUE(waitFor([&] { return boardReady() && board()->width() > 0; })) << subject.toStdString();
                if (before) before();
                settle();
                shotPage(QStringLiteral("dash_mm_%1_%2x%3_%4.png")
                             .arg(subject)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(themeName(dark)));
            }
        }
    };
    each(QStringLiteral("board"));
    const auto inView = [&](MachinesView view) {
        board()->machinesView = view;
        ASSERT_TRUE(waitFor([&] {
            auto* table = boardReady() ? board()->shownIn("dash.machines")->findChild<MachinesTable*>() : nullptr;
            return table && table->options().view == view;
        })) << "the machines card never showed the view";
    };
    each(QStringLiteral("machines"), [&] { inView(MachinesView::machines); });
    inView(MachinesView::classes);
    cutOff();
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 30000));
    refreshByKeyboard();
    ASSERT_TRUE(waitFor([&] { return dashPage()->offlineNotice() && dashPage()->footer(); }, 60000));
    each(QStringLiteral("offline"));
}

// North Pit without a day plan, and South Pit without a tank or a bowser.
TEST_F(MineManagerFlow, PicturesWithoutAPlanAndWithoutTanks) {
    for (const char* fixture : {"logsheet_no_plan", "dash_no_tanks"}) {
        const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", fixture}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    }
    openBoard(kManager);
    ThemeService& theme = Registry::instance().find<ThemeService>();
    const QList<QSize> sizes{{1440, 900}, {1024, 768}, {420, 860}};
    const auto each = [&](const QString& subject) {
        for (const bool dark : {false, true}) {
            theme.set(dark ? ThemeMode::dark : ThemeMode::light);
            for (const QSize& size : sizes) {
                program_->window().resize(size);
                ASSERT_TRUE(waitFor([&] { return boardReady(); }));
                shotPage(QStringLiteral("dash_mm_%1_%2x%3_%4.png")
                             .arg(subject)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(themeName(dark)));
            }
        }
    };
    EXPECT_EQ(board()->lastFigures().planSource, PlanSource::capacity);
    auto* badge = tile("dash.today.plan")->labelLine()->findChild<TileBadge*>();
    ASSERT_TRUE(badge) << "the plan tile's badge";
    EXPECT_EQ(static_cast<TagChip*>(badge->chip())->text(), "CAPACITY");
    each(QStringLiteral("no_plan"));
    dash().apply(dash().filter().copyWith({.siteIds = QStringList{QStringLiteral("SPIT")}}));
    ASSERT_TRUE(waitFor([&] { return boardReady() && dash().siteRow() && dash().siteRow()->code == "SPIT"; }, 30000));
    ASSERT_TRUE(waitFor([&] {
        auto* empty = board()->shownIn("dash.diesel.stock")->findChild<CardEmptyLine*>();
        return empty && empty->text() == "No tanks or bowsers at this pit yet";
    }, 30000));
    EXPECT_EQ(tile("dash.diesel.issued")->subText(), "no diesel captured");
    each(QStringLiteral("no_tanks"));
}

}  // namespace
}  // namespace qrd::test
