#pragma once
// The tracker controller over the real repository and request queue against
// a local backend of the suite's own, pinned at the demo's instant (10:40 on
// Thursday 5 March 2026) and holding South Pit's tracker month. Each test
// brings the backend back to its first state and loads the month again, so
// the tests share one backend and run side by side with others. Requests
// carry a scope header of the test's own, so its fault rules reach it alone.
// A save's writes are written down on their way to the real store.
#include "app/modules/tracker/controllers/tracker_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "app/core/preferences.h"
#include "app/core/uuid.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/phoenix_link.h"
#include "app/data/services/realtime_service.h"
#include "app/data/services/realtime_socket.h"
#include "app/data/services/session_store.h"
#include "app/modules/logsheet/pace_math.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "devserver/backend_client.h"
#include "fakes/fake_session_control.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {

// The real store, with every write the controller asks of it written down.
class RecordingStore final : public BrickTrackerStore {
public:
    QList<PlanWrite> plans;
    QList<std::pair<ProductionPlanTarget, bool>> targets;

    QFuture<void> savePlan(const ProductionPlan& row, bool isNew) override {
        plans.append({isNew, row});
        return BrickTrackerStore::savePlan(row, isNew);
    }
    QFuture<void> saveTarget(const ProductionPlanTarget& row, bool isNew) override {
        targets.append({row, isNew});
        return BrickTrackerStore::saveTarget(row, isNew);
    }
};

inline constexpr int kLong = 30000;

class TrackerOnline : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    FixedTz tz_{"Africa/Johannesburg"};
    QDateTime clock_{QDate(2026, 3, 5), QTime(10, 40)};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    ScopedHttpClient authHttp_{scope_};
    MemoryPreferences authPrefs_;
    MemorySessionStore authStore_;
    QByteArray token_;
    QString userId_;
    Registry registry_;
    ShellController* shell_ = nullptr;
    std::unique_ptr<FakeSessionControl> feedSession_;
    std::unique_ptr<QtRealtimeSocket> socket_;
    std::unique_ptr<PhoenixLink> link_;
    RealtimeService* realtime_ = nullptr;
    std::unique_ptr<TrackerController> c_;

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const Answer loaded = be_->admin("POST", "/fixture", {{"name", "tracker_month"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [this] { return clock_; };
        shell_ = &registry_.put<ShellController>(std::make_unique<ShellController>(std::move(ports)));
        shell_->changeFilter(shell_->filter().copyWith({.site = MineSite{"SPIT", "South Pit"}}));
    }
    void TearDown() override {
        if (c_) c_->onClose();
        c_.reset();
        if (realtime_) realtime_->stop();
        registry_.clear();
        link_.reset();
        socket_.reset();
        AppRepository::close();
        if (be_) be_->admin("DELETE", "/faults");
    }

    // A fresh mirror over the backend as the account, whose rights the
    // session service signs in for.
    void signIn(const QString& email) {
        token_ = be_->token(email);
        ASSERT_FALSE(token_.isEmpty());
        AuthSetup a;
        a.backendUrl = own_->info.url;
        a.publicKey = own_->info.publicKey;
        a.auth = &authHttp_;
        a.preferences = &authPrefs_;
        a.store = &authStore_;
        auto auth = std::make_unique<AuthService>(std::move(a));
        auto signedIn = testing::awaited(auth->signIn(email, own_->info.demoPassword));
        ASSERT_TRUE(signedIn.isFinished());
        userId_ = signedIn.result().id;
        registry_.put<AuthService>(std::move(auth));
        session_.set(userId_, QString::fromUtf8(token_));
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
    }
    // The realtime feed of the organisation, pulling into the mirror as the program's does.
    void followFeed() {
        feedSession_ = std::make_unique<FakeSessionControl>();
        feedSession_->user = userId_;
        feedSession_->token = QString::fromUtf8(token_);
        feedSession_->org = kKestrel;
        socket_ = std::make_unique<QtRealtimeSocket>();
        link_ = std::make_unique<PhoenixLink>(*socket_, Scheduler::system(),
                                              PhoenixLink::endpointFor(own_->info.url, own_->info.publicKey));
        realtime_ = &registry_.put<RealtimeService>(std::make_unique<RealtimeService>(*link_, *feedSession_));
        realtime_->start(newId(), {}, kKestrel, RealtimeService::defaultRealtimeTables(AppRepository::instance()));
        ASSERT_TRUE(waitFor([&] { return realtime_->link.get() == LinkState::live; }, kLong))
            << realtime_->lastError.get().toStdString();
    }
    // The page's controller over the given store (none: the program's).
    TrackerController& open(std::shared_ptr<TrackerStore> store = {}) {
        TrackerSetup s;
        s.registry = &registry_;
        s.store = std::move(store);
        c_ = std::make_unique<TrackerController>(std::move(s));
        c_->onInit();
        EXPECT_TRUE(waitFor([&] { return !c_->busy() && !c_->monthLoading() && !c_->loading(); }, kLong));
        return *c_;
    }
    QJsonArray rest(const QString& pathAndQuery) {
        const Answer a = be_->get("/rest/v1/" + pathAndQuery, token_);
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    std::optional<QString> streamNamed(const QString& name) const {
        for (const Material& m : c_->materials()) {
            if (m.name == name) return m.id;
        }
        return std::nullopt;
    }
    // A fault rule for this test's requests that match: dropped, unless the
    // action says otherwise ({"status": 403, "body": {...}}).
    int fault(const QJsonObject& match, QJsonObject action = {{"drop", true}}) {
        QJsonObject m = match;
        m.insert("header", QJsonObject{{"name", ScopedHttpClient::kHeader}, {"value", QString::fromUtf8(scope_)}});
        action.insert("match", m);
        const Answer a = be_->admin("POST", "/faults", action);
        EXPECT_EQ(a.status, 201) << a.body.constData();
        return a.json().toObject()["id"].toInt();
    }
    static void await(QFuture<void> f) {
        EXPECT_TRUE(waitFor(f, kLong));
        f.waitForFinished();
    }

    // ---- saving ------------------------------------------------------------------
    std::shared_ptr<RecordingStore> recorded_ = std::make_shared<RecordingStore>();

    std::optional<QString> dozerGain() const { return streamNamed("Dozer gain"); }

    // The planner's month: 1,200 on the 10th of 2 Burden (filed by day and
    // night shift), Dozer gain spread over the month but Sundays, and a
    // target for Blast gain.
    void draftTheMonth(TrackerController& c) {
        ASSERT_TRUE(c.setCell({10, *c.baseId()}, "", 1200));
        ASSERT_TRUE(dozerGain());
        c.spread(*dozerGain(), {}, {7}, 2700);
        c.setTarget(*c.blastGainId(), 1000);
    }
    // What planWrites gives for the drafts now, the new rows' ids aside.
    QList<PlanWrite> expectedWrites(const TrackerController& c) const {
        TrackerGrid values;
        for (const CellKey& key : c.dirtyKeys()) values.insert(key, c.valueAt(key).value_or(0.0));
        const auto notes = c.noteDrafts();
        return tracker_math::planWrites(
            values, c.filedRows(), c.month(),
            [notes](const CellKey& key) {
                return notes.contains(key) ? std::optional<QString>(notes.value(key)) : std::nullopt;
            },
            c.site()->orgId, c.site()->id);
    }
    static void expectSameWrites(const QList<PlanWrite>& actual, const QList<PlanWrite>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            const ProductionPlan& a = actual[i].row;
            const ProductionPlan& e = expected[i].row;
            EXPECT_EQ(actual[i].isNew, expected[i].isNew) << i;
            if (!expected[i].isNew) {
                EXPECT_EQ(a.id, e.id) << i;
            }
            EXPECT_EQ(a.materialId, e.materialId) << i;
            EXPECT_EQ(a.planDate, e.planDate) << i;
            EXPECT_EQ(a.shiftScope, e.shiftScope) << i;
            EXPECT_DOUBLE_EQ(a.plannedBcm, e.plannedBcm) << i;
        }
    }
    // The server's plan rows with the ids, by id.
    QHash<QString, QJsonObject> serverRows(const QList<PlanWrite>& writes) {
        QHash<QString, QJsonObject> out;
        for (const PlanWrite& w : writes) {
            for (const auto& v : rest("production_plan?select=id,material_id,plan_date,planned_bcm,shift_scope&id=eq." +
                                      w.row.id)) {
                EXPECT_FALSE(out.contains(w.row.id)) << "one row a write";
                out.insert(w.row.id, v.toObject());
            }
        }
        return out;
    }
    void expectOnServer(const QList<PlanWrite>& writes) {
        const QHash<QString, QJsonObject> rows = serverRows(writes);
        ASSERT_EQ(rows.size(), writes.size());
        for (const PlanWrite& w : writes) {
            const QJsonObject r = rows.value(w.row.id);
            EXPECT_DOUBLE_EQ(r["planned_bcm"].toDouble(), w.row.plannedBcm) << w.row.id.toStdString();
            EXPECT_EQ(r["shift_scope"].toString(), enumName(w.row.shiftScope)) << w.row.id.toStdString();
            EXPECT_EQ(r["plan_date"].toString(), pace_math::calendarDayOf(w.row.planDate).date().toString(Qt::ISODate));
        }
        // The 10th of 2 Burden: its new whole-day row and its shift rows at 0, once each.
        const QJsonArray tenth = rest("production_plan?select=shift_scope,planned_bcm&plan_date=eq.2026-03-10&material_id=eq." +
                                      *c_->baseId());
        QMap<QString, double> byScope;
        for (const auto& v : tenth) byScope.insert(v.toObject()["shift_scope"].toString(), v.toObject()["planned_bcm"].toDouble());
        EXPECT_EQ(tenth.size(), 3);
        EXPECT_EQ(byScope, (QMap<QString, double>{{"both", 1200.0}, {"day", 0.0}, {"night", 0.0}}));
    }
    double serverTarget(const QString& materialId) {
        const QJsonArray rows = rest("production_plan_target?select=target_bcm&site_id=eq." + kSouthPit +
                                     "&month=eq.2026-03-01&material_id=eq." + materialId);
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? -1 : rows[0].toObject()["target_bcm"].toDouble();
    }
};

}  // namespace qrd::test
