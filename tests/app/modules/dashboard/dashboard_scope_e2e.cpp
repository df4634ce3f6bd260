// The dashboard's scope end to end: the program in this process against a
// backend of the suite's own, pinned at the demo mine's instant and
// answering at most 50 rows to a request, reset before every test. The
// dashboard destination registers its scope controller; until its boards
// come the test shows the page by setting `active`.
#include <QJsonArray>
#include <QJsonObject>

#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

// Unlike a page that shows itself, the board here is made active by openBoard(). The helpers then
// read one stop from two sides: held() from the controller's list and serverStop() from the
// backend.
class DashboardScopeFlow : public PinnedProgramBed {
protected:
    // Runs once for the whole suite. The server is started with the row limit of 50, so any larger
    // list arrives complete only if the program asks for page after page.
    static void SetUpTestSuite() {
        anchor_ = kDemoNow;
        zone_ = kPitZone;
        own_ = new PrivateDevserver;
        ASSERT_TRUE(own_->start({QStringLiteral("--demo-now"), kDemoNow, QStringLiteral("--max-rows"),
                                 QStringLiteral("50")}))
            << own_->process.readAll().constData();
    }

    DashboardScopeController& dash() { return Registry::instance().find<DashboardScopeController>(); }

    // Signed in on the dashboard destination, the page showing, its first refresh over.
    void openBoard(const QString& email) {
        startSignedIn(email, NavId::dashboard);
        ASSERT_TRUE(waitFor([] { return Registry::instance().tryFind<DashboardScopeController>() != nullptr; }))
            << "the dashboard binding registered no controller";
        // Stands in for the page; set only once the controller is known to be registered.
        dash().active = true;
        ASSERT_TRUE(waitFor([&] { return dash().refreshedAt().has_value() && !dash().refreshing(); }, 60000))
            << "the first refresh never reached the server";
    }
    // One more refresh, run to its end.
    bool refreshed() {
        // A refresh that was already running may have read before the test's last change, so it is
        // waited out and a new one is started.
        if (!waitFor([&] { return !dash().refreshing(); }, 60000)) return false;
        QFuture<void> f = dash().refresh();
        return waitFor([&] { return f.isFinished() && !dash().refreshing(); }, 60000);
    }
    // An open stop of a machine in the running shift.
    std::optional<Downtime> openStop() {
        QSet<QString> shiftIds;
        for (const Shift& s : dash().shifts()) shiftIds.insert(s.id);
        for (const Downtime& d : dash().stops()) {
            // Takes the first stop that is still open, names a machine and belongs to a shift the
            // board holds.
            if (!d.resumedAt && d.machineId && shiftIds.contains(d.shiftId)) return d;
        }
        return std::nullopt;
    }
    // Gives a copy of the row as it is now, so a test has to call it again after each change.
    std::optional<Downtime> held(const QString& id) {
        for (const Downtime& d : dash().stops()) {
            if (d.id == id) return d;
        }
        return std::nullopt;
    }
    // Asks the backend directly with the clerk's token, so the answer shows what was really saved
    // there and not the program's local copy.
    QJsonArray serverStop(const QString& id) {
        const Answer a =
            backend().get("/rest/v1/downtime?id=eq." + id, backend().token(QStringLiteral("clerk@kestrel.test")));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
};

TEST_F(DashboardScopeFlow, TheBusyWeekArrivesWhole) {
    // The fixture is loaded before signing in, so that the first refresh already finds it.
    const Answer loaded = backend().admin("POST", "/fixture", {{"name", "dashboard_busy_week"}});
    ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    openBoard(QStringLiteral("manager@kestrel.test"));
    const QDate today(2026, 3, 5);
    // The range goes from 26 February to 5 March 2026. The figures expected below are those of
    // seven days, such as 60 materials x 7 = 420 plans.
    dash().apply(dash().filter().copyWith(
        {.scope = DashboardScope::range, .range = DateRange{today.addDays(-7), today}}));
    ASSERT_EQ(dash().filter().scope(), DashboardScope::range);
    // apply() may have started a read of its own; this lets it end and then runs one full refresh
    // over the new range.
    ASSERT_TRUE(refreshed());
    EXPECT_FALSE(dash().notice());
    EXPECT_EQ(dash().shifts().size(), 14);

    int busy = 0;
    for (const Downtime& d : dash().stops()) busy += d.description.startsWith(QStringLiteral("Busy week")) ? 1 : 0;
    // At 50 rows a request, 1200 stops take at least 24 requests. A reader that stopped after the
    // first page would find no more than 50.
    EXPECT_EQ(busy, 1200) << "every stop of the week, through pages of 50";

    QSet<QString> streams;
    for (const Material& m : dash().materials()) {
        if (m.name.startsWith(QStringLiteral("Stream "))) streams.insert(m.id);
    }
    ASSERT_EQ(streams.size(), 60);
    int planned = 0;
    for (const ProductionPlan& p : dash().plans()) planned += streams.contains(p.materialId) ? 1 : 0;
    EXPECT_EQ(planned, 60 * 7);
    EXPECT_EQ(dash().scopeLoad(), (ScopeLoad{dash().readKey(), ScopePhase::ready}));
}

// Only the sites request fails, yet the whole refresh counts as not having reached the server: the
// notice and staleSince appear and the lists stay as they were.
TEST_F(DashboardScopeFlow, AnUnreachableRefreshSetsTheNoticeAndTheNextGoodOneClearsIt) {
    openBoard(QStringLiteral("manager@kestrel.test"));
    ASSERT_FALSE(dash().notice());
    const qsizetype loads = dash().tx().size();
    ASSERT_GT(loads, 0);
    const Answer fault = backend().admin(
        "POST", "/faults",
        QJsonObject{{"match", QJsonObject{{"path", "/rest/v1/sites*"}}},
                    {"status", 503},
                    {"body", QJsonObject{{"code", "QRD503"}, {"message", "The service is unavailable."}}}});
    ASSERT_EQ(fault.status, 201) << fault.body.constData();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(dash().notice(), DashboardScopeController::kOfflineNotice);
    EXPECT_TRUE(dash().staleSince());
    EXPECT_EQ(dash().tx().size(), loads) << "the last synced copy stays on screen";

    // Also lifts the fault, so the next refresh gets real answers.
    restore();
    ASSERT_TRUE(refreshed());
    EXPECT_FALSE(dash().notice());
    EXPECT_FALSE(dash().staleSince());
}

TEST_F(DashboardScopeFlow, AStopResumedOfflineReadsResumedAndReachesTheServerOnce) {
    openBoard(QStringLiteral("clerk@kestrel.test"));
    // Chosen while still connected, together with its id, by which both sides are asked later.
    const std::optional<Downtime> stop = openStop();
    ASSERT_TRUE(stop) << "the demo's running shift has open stops";
    cutOff();
    const Instant when = dash().now();
    QFuture<void> resumed = dash().resumeStop(*stop, when, QStringLiteral("Back at work"));
    // The future ends without the server: a resume that is put in the queue is finished as far as
    // the caller is concerned.
    ASSERT_TRUE(waitFor([&] { return resumed.isFinished(); }, 60000));
    EXPECT_FALSE(dash().resumeError());
    // The row is checked for presence first, since it is looked up anew and may be missing.
    ASSERT_TRUE(held(stop->id) && held(stop->id)->resumedAt) << "kept in the queue counts as saved";
    EXPECT_GE(AppRepository::instance().pendingWriteCount(), 1);

    restore();
    // The server is asked only after the queue is empty; before that the stop could still be open
    // there.
    ASSERT_TRUE(queueDrained());
    const QJsonArray rows = serverStop(stop->id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows.first().toObject().value("resumed_at").isNull());
    EXPECT_EQ(rows.first().toObject().value("resolution").toString(), "Back at work");
    // This refresh brings back the server's copy, which must not reopen the stop.
    ASSERT_TRUE(refreshed());
    ASSERT_TRUE(held(stop->id) && held(stop->id)->resumedAt);
    EXPECT_FALSE(dash().resumeError());
}

// The refused resume's mirror row is put back to the server's copy once the
// refusal is settled, a moment after the writer heard it.
TEST_F(DashboardScopeFlow, AResumeTheServerRefusesLeavesTheStopOpen) {
    openBoard(QStringLiteral("clerk@kestrel.test"));
    const std::optional<Downtime> stop = openStop();
    ASSERT_TRUE(stop);
    // The connection stays up here, so the write gets a definite refusal instead of waiting in the
    // queue.
    const Answer fault = backend().admin(
        "POST", "/faults",
        QJsonObject{{"match", QJsonObject{{"method", "POST"}, {"path", "/rest/v1/downtime*"}}},
                    {"status", 403},
                    {"body", QJsonObject{{"code", "42501"}, {"message", "permission denied for table downtime"}}}});
    ASSERT_EQ(fault.status, 201) << fault.body.constData();
    QFuture<void> resumed = dash().resumeStop(*stop, dash().now(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return resumed.isFinished(); }, 60000));
    ASSERT_TRUE(dash().resumeError());
    // Only the opening of the message is fixed; what follows it is left free.
    EXPECT_TRUE(dash().resumeError()->startsWith(DashboardScopeController::kNotSaved));
    EXPECT_TRUE(waitFor([&] { return held(stop->id) && !held(stop->id)->resumedAt; }, 30000))
        << "open once the refusal is settled";
    // With the fault gone, the refresh shows that the refused resume was dropped and is not sent
    // again later.
    restore();
    ASSERT_TRUE(refreshed());
    ASSERT_TRUE(held(stop->id));
    EXPECT_FALSE(held(stop->id)->resumedAt) << "and after the next refresh";
    EXPECT_TRUE(serverStop(stop->id).first().toObject().value("resumed_at").isNull());
}

}  // namespace
}  // namespace qrd::test
