// The tracker's store over a mirror in a temporary folder, a backend in
// memory and a request queue the test fills: the month's procedure call,
// the plan and target writes, and the count of the tracker's queued writes.
#include "app/modules/tracker/tracker_store.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include "app/core/state_error.h"
#include "fakes/fake_offline_queue.h"
#include "fakes/fake_remote_provider.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"
#include "support/wait_for.h"
#include "tests/app/modules/tracker/tracker_records.h"

namespace qrd {
namespace {

using test::waitFor;

ProductionPlan planRow(const QString& id) { return test::planOn(id, "m-base", Instant::local(2026, 3, 9), 1200); }

ProductionPlanTarget targetRow(const QString& id) {
    return test::targetOf(id, "m-base", Instant::local(2026, 3, 1), 31000);
}

// A test gets its own mirror folder, backend and store. The folder is declared first and so
// destroyed last, after TearDown has closed the repository and the other members are gone.
class TrackerStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    // Not owned here. SetUp passes it to the queue factory, so a test may use it only once the
    // repository is configured.
    fakes::FakeOfflineQueue* queue_ = nullptr;
    BrickTrackerStore store_;

    void SetUp() override {
        RepositorySetup s = testing::testRepositorySetup(dir_.path(), remote_);
        // The factory has to be in the setup before configure runs, or the repository would not
        // get the queue the test fills.
        s.makeQueue = testing::fakeQueueInto(queue_);
        AppRepository::configure(s);
    }
    // The repository is reached through one shared instance, so it is closed here for the next
    // test to configure its own.
    void TearDown() override { AppRepository::close(); }

    // The future's failure, or none when it completed.
    template <class T>
    std::optional<QString> failureOf(QFuture<T> f) {
        EXPECT_TRUE(waitFor(f));
        try {
            // waitForFinished rethrows the exception held by the future, which is how the
            // failure's text is obtained. A future that completed throws nothing, and the function
            // returns no text.
            f.waitForFinished();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }
};

TEST_F(TrackerStoreTest, TheMonthIsAskedForByTheLocalDateOfItsFirstDayInEveryZone) {
    // The zones lie on either side of UTC. In Auckland, 00:30 on 1 March is 11:30 on 28 February
    // in UTC, so a period taken from the UTC date would ask for the wrong month.
    for (const char* zone : {"Pacific/Auckland", "America/Los_Angeles"}) {
        test::FixedTz tz(zone);
        // The backend keeps its record of calls between zones; without this the second pass would
        // not find exactly one call.
        remote_->calls.clear();
        // The second row has no actual_bcm on purpose: the missing key must stay missing in the
        // result and not turn into 0.
        remote_->callAnswer = QJsonArray{QJsonObject{{"material_id", "m-base"}, {"day", "2026-03-02"}, {"actual_bcm", 640.5}},
                                         QJsonObject{{"material_id", "m-coal"}, {"day", "2026-03-02"}}};
        // The month as the controller holds it: the first day of the month of a local instant.
        const QDate month = Instant::local(2026, 3, 1, 0, 30).date();
        const auto rows = store_.monthRows(QStringLiteral("site-s"), month);
        ASSERT_TRUE(waitFor(rows)) << zone;
        ASSERT_EQ(remote_->calls.size(), 1) << zone;
        EXPECT_EQ(remote_->calls[0].procedure, "tracker_stream_month");
        EXPECT_FALSE(remote_->calls[0].queued) << "a read goes straight out, never behind the writes";
        EXPECT_EQ(remote_->calls[0].params,
                  (QJsonObject{{"p_site", "site-s"}, {"p_period", "2026-03-01"}}))
            << zone;
        ASSERT_EQ(rows.result().size(), 2);
        EXPECT_EQ(rows.result()[0].value("actual_bcm").toDouble(), 640.5);
        EXPECT_FALSE(rows.result()[1].contains("actual_bcm"));
    }
    // The year is padded to four digits, so 812 becomes 0812 and the text stays in ISO form.
    EXPECT_EQ(BrickTrackerStore::periodOf(QDate(812, 7, 1)), "0812-07-01");
}

TEST_F(TrackerStoreTest, AMonthReadThatFailsOrAnswersNoListReachesTheCaller) {
    remote_->refuseWith = BackendError(QStringLiteral("42501"), QStringLiteral("Not allowed: this needs site.read at that site."), 403);
    EXPECT_EQ(failureOf(store_.monthRows(QStringLiteral("site-x"), QDate(2026, 3, 1))),
              std::optional<QString>("Not allowed: this needs site.read at that site."));
    // The refusal is lifted so that the next read gets as far as the answer, which is an object
    // where a list is expected.
    remote_->refuseWith.reset();
    remote_->callAnswer = QJsonObject{{"rows", 3}};
    EXPECT_EQ(failureOf(store_.monthRows(QStringLiteral("site-s"), QDate(2026, 3, 1))),
              std::optional<QString>("The month's production came back in a form this program does not read."));
}

TEST_F(TrackerStoreTest, ANewRowIsSentAsAnInsertAndAFiledOneMergedOnItsId) {
    // The flag says whether the row is new: true sends insertOnly and false sends upsert. The
    // backend records modes and rows in the order sent, so index 2 below is the target.
    EXPECT_EQ(failureOf(store_.savePlan(planRow("p-new"), true)), std::nullopt);
    EXPECT_EQ(failureOf(store_.savePlan(planRow("p-old"), false)), std::nullopt);
    EXPECT_EQ(failureOf(store_.saveTarget(targetRow("t-new"), true)), std::nullopt);
    ASSERT_EQ(remote_->modes.size(), 3);
    EXPECT_EQ(remote_->modes[0], WriteMode::insertOnly);
    EXPECT_EQ(remote_->modes[1], WriteMode::upsert);
    EXPECT_EQ(remote_->modes[2], WriteMode::insertOnly);
    EXPECT_EQ(remote_->upserts[2].first, "production_plan_target");
    // Only the two plans count here, since the target is kept as a record of its own type.
    EXPECT_EQ(store_.local<ProductionPlan>().size(), 2);
}

TEST_F(TrackerStoreTest, AWriteTheQueueKeepsCompletesAndARefusalReachesTheCallerUnchanged) {
    remote_->failSends = true;  // the queue keeps every write
    EXPECT_EQ(failureOf(store_.savePlan(planRow("p-1"), true)), std::nullopt);
    EXPECT_EQ(store_.local<ProductionPlan>().size(), 1) << "the row is in the mirror, filed as far as the page knows";

    remote_->failSends = false;
    remote_->refuseWith =
        BackendError(QStringLiteral("42501"), QStringLiteral("Not allowed: this needs plan.manage or site.manage at SPIT."), 403);
    // failureOf would keep only the text, so this future is unpacked by hand to check the code and
    // status as well.
    auto refused = store_.saveTarget(targetRow("t-1"), true);
    ASSERT_TRUE(waitFor(refused));
    try {
        refused.waitForFinished();
        // Reached only when nothing was thrown; without it a save that wrongly succeeded would
        // pass, as the catch block would never run.
        ADD_FAILURE() << "a refusal fails the save";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.code(), "42501");
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(e.message(), "Not allowed: this needs plan.manage or site.manage at SPIT.");
    }
}

TEST_F(TrackerStoreTest, OnlyThePlansAndTargetsWaitingCountAsTheTrackersQueuedWrites) {
    const QString url = testing::kTestBackendUrl;
    queue_->waiting = {
        fakes::FakeOfflineQueue::upsertOf(url, "production_plan", "p-1"),
        fakes::FakeOfflineQueue::upsertOf(url, "production_plan", "p-2"),
        fakes::FakeOfflineQueue::upsertOf(url, "production_plan_target", "t-1"),
        // A clerk's captures on the same computer are no changes of the plan.
        fakes::FakeOfflineQueue::upsertOf(url, "production_transactions", "x-1"),
        fakes::FakeOfflineQueue::upsertOf(url, "production_transactions", "x-2"),
        fakes::FakeOfflineQueue::upsertOf(url, "logsheet_lines", "l-1"),
    };
    // The repository counts the whole queue, 6 writes, while the store counts its own two tables:
    // 2 plans and 1 target make 3.
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 6);
    EXPECT_EQ(store_.queued(), 3);
    EXPECT_EQ(store_.queuedIds<ProductionPlan>(), (QSet<QString>{"p-1", "p-2"}));
    EXPECT_EQ(store_.queuedIds<ProductionPlanTarget>(), QSet<QString>{"t-1"});
}

TEST_F(TrackerStoreTest, WithoutARepositoryEveryOperationSaysConfigureHasNotRun) {
    AppRepository::close();
    const QString sentence = BrickTrackerStore::kNotConfigured;
    // Local reads throw on the spot, while the calls that return a future carry the same error
    // inside it, so those go through failureOf.
    EXPECT_THROW(store_.local<Site>(), StateError);
    EXPECT_THROW(store_.queued(), StateError);
    EXPECT_THROW(store_.queuedIds<ProductionPlan>(), StateError);
    EXPECT_EQ(failureOf(store_.pull<Material>()), sentence);
    EXPECT_EQ(failureOf(store_.pullBounded<Shift>(Query{})), sentence);
    EXPECT_EQ(failureOf(store_.savePlan(planRow("p-1"), true)), sentence);
    EXPECT_EQ(failureOf(store_.monthRows(QStringLiteral("site-s"), QDate(2026, 3, 1))), sentence);
    // EXPECT_THROW looks at the type alone, so the sentence is read from a caught error here.
    try {
        store_.local<ProductionPlan>();
    } catch (const StateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), sentence);
    }
    // The fixture's TearDown closes nothing further.
}

}  // namespace
}  // namespace qrd
