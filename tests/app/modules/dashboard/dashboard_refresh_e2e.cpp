// The dashboard's refreshes end to end: the program in this process signed
// in as the site supervisor (the mine manager's board, capturing at North
// Pit) against a backend of the suite's own pinned at the demo mine's
// instant and reset before every test. The dashboard page sets `active`
// after its first frame; the tests wait for it.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "brick/registry.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

const QString kSiteSupervisor = QStringLiteral("sitesup@kestrel.test");

// The tests call openBoard() and then show(), and only then use the controller. From there they
// change the window, the connection or the server's answers and wait for the controller's
// observable state to follow.
class DashboardRefreshFlow : public PinnedProgramBed {
protected:
    // Looks the controller up at each call instead of keeping a reference. It may be used only
    // after openBoard() has seen it registered.
    DashboardScopeController& dash() { return Registry::instance().find<DashboardScopeController>(); }

    // Signed in on the dashboard destination, its controller registered, the page not yet shown.
    void openBoard() {
        startSignedIn(kSiteSupervisor, NavId::dashboard);
        // tryFind gives null until the destination's binding has run, so it can be polled where
        // find cannot.
        ASSERT_TRUE(waitFor([] { return Registry::instance().tryFind<DashboardScopeController>() != nullptr; }))
            << "the dashboard binding registered no controller";
    }
    // The page shown (it sets the flag after its first frame), its first refresh over.
    void show() {
        ASSERT_TRUE(waitFor([&] { return dash().active(); })) << "the dashboard page never showed";
        // Both halves are needed: refreshedAt shows that a refresh has reached the server, and the
        // flag shows that none is still changing the lists.
        ASSERT_TRUE(waitFor([&] { return dash().refreshedAt().has_value() && !dash().refreshing(); }, 60000))
            << "the first refresh never reached the server";
    }
    // Waits for a refresh already under way before starting its own, so the result reflects the
    // state at the time of the call. True means the refresh is over, not that it reached the
    // server: it is also true while the connection is cut.
    bool refreshed() {
        if (!waitFor([&] { return !dash().refreshing(); }, 60000)) return false;
        QFuture<void> f = dash().refresh();
        return waitFor([&] { return f.isFinished() && !dash().refreshing(); }, 60000);
    }
    // The running shift at North Pit among the board's shifts.
    std::optional<Shift> runningShift() {
        const Instant t = Instant::fromQDateTime(now()).value_or(Instant());
        for (const Shift& s : dash().shifts()) {
            // The start belongs to the shift and the end does not, so at the moment of a handover
            // the ending shift no longer matches.
            if (!(t < s.startsAt) && t < s.endsAt && s.status == ShiftStatus::in_progress) return s;
        }
        return std::nullopt;
    }
};

// The watch is set after the first refresh, so the list holds only what the change of window
// causes. The way back to the live window is checked by its contents, not by its phases.
TEST_F(DashboardRefreshFlow, AWindowNotReadYetReadsThenIsReadyAndTheLiveOneHoldsNorthPitsRunningShift) {
    openBoard();
    // The page's activation read the live window.
    show();
    QList<ScopeLoad> seen;
    QObject watching;  // the watch ends with the test
    dash().scopeLoad.watch(&watching, [&](const ScopeLoad& l) { seen.append(l); });
    dash().apply(dash().filter().copyWith({.scope = DashboardScope::yesterday}));
    ASSERT_EQ(dash().filter().scope(), DashboardScope::yesterday);
    // Read after apply(), because the key follows the filter that is set now.
    const QString key = dash().readKey();
    // Right after apply() both flags may still be false, so the wait also asks for at least one
    // reported phase.
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty() && !dash().scopeLoading() && !dash().refreshing(); }, 60000));
    QList<ScopePhase> phases;
    for (const ScopeLoad& l : seen) {
        // Phases reported for another window's key are left out; only the first and the last for
        // this key are fixed by the test.
        if (l.key == key) phases.append(l.phase);
    }
    ASSERT_FALSE(phases.isEmpty());
    EXPECT_EQ(phases.first(), ScopePhase::reading);
    EXPECT_EQ(phases.last(), ScopePhase::ready);
    dash().apply(dash().filter().live());
    ASSERT_TRUE(waitFor([&] { return !dash().scopeLoading() && !dash().refreshing(); }, 60000));
    EXPECT_EQ(dash().variant(), DashboardVariant::mineManager);
    ASSERT_TRUE(dash().siteRow());
    EXPECT_EQ(dash().siteRow()->code, "NPIT");
    EXPECT_EQ(dash().rosterState(), RosterState::ready);
    const std::optional<Shift> running = runningShift();
    ASSERT_TRUE(running) << "the running shift is in the window";
    int onIt = 0;
    for (const ProductionTransaction& t : dash().tx()) onIt += t.shiftId == running->id ? 1 : 0;
    EXPECT_GT(onIt, 0) << "the running shift's loads";
}

// The load is posted straight to the backend, past the controller, so the board can learn of it
// only by a timed refresh. The test then lets one more tick pass to show that the revision moves
// with the data and not with the timer.
TEST_F(DashboardRefreshFlow, AClerksLoadArrivesAtTheNextTickAndAQuietTickChangesNothing) {
    openBoard();
    show();
    dash().setRefreshSeconds(5);
    ASSERT_EQ(dash().refreshSeconds(), 5);
    const std::optional<Shift> running = runningShift();
    ASSERT_TRUE(running);
    std::optional<ProductionTransaction> model;
    for (const ProductionTransaction& t : dash().tx()) {
        // Each match replaces the one before, so the last load of the running shift becomes the
        // model.
        if (t.shiftId == running->id && t.kind == TransactionKind::load) model = t;
    }
    ASSERT_TRUE(model) << "a load of the running shift to copy";

    int ticks = 0;
    QObject watching;  // the watch ends with the test
    // Counts the changes to false, so a tick is a refresh that has ended, whether or not it
    // brought anything.
    dash().refreshing.watch(&watching, [&](bool on) { ticks += on ? 0 : 1; });
    // Taken before the post, so that the new load is the only change between this value and the
    // later ones.
    const qint64 before = dash().revision();
    ProductionTransaction load = *model;
    // The copy needs an id of its own to be a new row and to be found again by holds. The load
    // number and device are cleared so that it does not repeat the model's; shift, line and
    // machines stay valid.
    load.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    load.loadNumber = std::nullopt;
    load.capturedAt = Instant::fromQDateTime(now()).value_or(load.capturedAt).toUtc();
    load.deviceId = std::nullopt;
    const Answer posted =
        backend().json("POST", "/rest/v1/production_transactions",
                       brick::supabaseMappings().get<ProductionTransaction>().toSupabase(load),
                       backend().token(QStringLiteral("clerk@kestrel.test")));
    ASSERT_TRUE(posted.status == 201 || posted.status == 200) << posted.status << " " << posted.body.constData();

    const auto holds = [&] {
        for (const ProductionTransaction& t : dash().tx()) {
            if (t.id == load.id) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(holds, 30000)) << "the load never reached the board";
    // The row can be in the list while its refresh is still running; the revision is compared once
    // that is over.
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 30000));
    EXPECT_GE(ticks, 1) << "brought by a timed refresh";
    EXPECT_EQ(dash().revision(), before + 1) << "one change, one revision";

    const int seen = ticks;
    ASSERT_TRUE(waitFor([&] { return ticks > seen; }, 30000)) << "no later tick";
    EXPECT_EQ(dash().revision(), before + 1) << "a tick with nothing new leaves the revision";
}

// Row counts are taken while connected and must be the same during the cut and after it. Notice
// and staleSince are set together and cleared together.
TEST_F(DashboardRefreshFlow, CutOffTheBoardKeepsItsListsBehindTheNoticeUntilTheServerAnswersAgain) {
    openBoard();
    show();
    const qsizetype loads = dash().tx().size();
    const qsizetype stops = dash().stops().size();
    ASSERT_GT(loads, 0);
    ASSERT_FALSE(dash().notice());
    ASSERT_FALSE(dash().staleSince());

    cutOff();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(dash().notice(), DashboardScopeController::kOfflineNotice);
    EXPECT_TRUE(dash().staleSince());
    EXPECT_EQ(dash().tx().size(), loads) << "the last synced copy stays on screen";
    EXPECT_EQ(dash().stops().size(), stops);

    restore();
    ASSERT_TRUE(waitFor(
        [&] {
            // Every poll runs a whole refresh, since the first one after the connection returns
            // may still fail.
            if (!refreshed()) return false;
            return !dash().notice() && !dash().staleSince();
        },
        60000))
        << "a refresh that reached the server again clears both";
    EXPECT_EQ(dash().tx().size(), loads);
}

// The refusal has to pass from the sync queue to the board, so the test compares the notice with
// the sync service's own last error and then checks the wording.
TEST_F(DashboardRefreshFlow, AWriteTheServerRefusesFillsTheRejectionNoticeWithTheSyncServicesSentence) {
    openBoard();
    show();
    auto* sync = Registry::instance().tryFind<SyncService>();
    ASSERT_TRUE(sync);
    std::optional<Downtime> open;
    const std::optional<Shift> running = runningShift();
    ASSERT_TRUE(running);
    for (const Downtime& d : dash().stops()) {
        // Only a stop without a resume time, with a machine and in the running shift will do; the
        // last one found is used.
        if (!d.resumedAt && d.machineId && d.shiftId == running->id) open = d;
    }
    ASSERT_TRUE(open) << "the demo's running shift has an open stop";
    ASSERT_FALSE(dash().rejectionNotice());
    // Both methods are refused, so the outcome does not depend on which of them the write is sent
    // with.
    for (const char* method : {"POST", "PATCH"}) {
        const Answer fault = backend().admin(
            "POST", "/faults",
            QJsonObject{{"match", QJsonObject{{"method", method}, {"path", "/rest/v1/downtime*"}}},
                        {"status", 403},
                        {"body", QJsonObject{{"code", "42501"}, {"message", "permission denied for table downtime"}}}});
        ASSERT_EQ(fault.status, 201) << fault.body.constData();
    }
    // The returned future is not kept: the test waits for the notice, which is what the board
    // shows.
    dash().resumeStop(*open, dash().now(), QStringLiteral("Back at work"));
    ASSERT_TRUE(waitFor([&] { return dash().rejectionNotice().has_value(); }, 60000))
        << "the refusal never reached the board";
    EXPECT_EQ(*dash().rejectionNotice(), sync->lastError());
    // Accepts for example "POST downtime refused (403)", with further characters allowed directly
    // after the table name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(POST|PATCH) downtime\\S* refused \\(403\\)$"))
                    .match(*dash().rejectionNotice())
                    .hasMatch())
        << dash().rejectionNotice()->toStdString();
    EXPECT_GE(dash().rejectedWrites(), 1);
}

}  // namespace
}  // namespace qrd::test
