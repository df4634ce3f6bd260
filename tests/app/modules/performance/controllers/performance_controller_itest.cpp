// The performance controller over the real source, against a local backend
// of the suite's own pinned at the demo's instant (10:40 on Thursday 5 March
// 2026), signed in as Kestrel's organisation administrator. Each test brings
// the backend back to its first state and loads the perf_expected fixture,
// whose sums of the demo week and month are worked out from the tables in
// plain SQL: the board's totals must come to the same figures. The running
// day's plan is prorated to the controller's clock, so the plan is checked
// day by day against the plan table itself, whose sums match the fixture's.
#include "app/modules/performance/controllers/performance_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <cmath>

#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/modules/performance/perf_expected.h"
#include "devserver/backend_client.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

constexpr int kLong = 30000;
const QString kAdmin = QStringLiteral("orgadmin@kestrel.test");
const QStringList kKinds{"waste", "coal", "rehandle"};

class PerformanceControllerOnline : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    FixedTz tz_{"Africa/Johannesburg"};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    Registry registry_;
    // The fixture's sums by "<range>|<procedure>|<measure>", over both Kestrel pits.
    QMap<QString, double> expected_;
    QSet<QString> sites_;
    const QDateTime clock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const Answer loaded = be_->admin("POST", "/fixture", {{"name", "perf_expected"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        readExpected();
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [this] { return clock_; };
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
    }
    // The repository over the backend as the account, with the sites and the
    // fleet it may read in the mirror, as the sync service pulls them at start.
    void signIn(const QString& email) {
        const QJsonObject s = be_->session(email);
        session_.set(s["user"].toObject()["id"].toString(), s["access_token"].toString());
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
        ASSERT_TRUE(waitFor(RemoteAuthoritative().refresh<Site>([](const Site& x) { return x.id; }), kLong));
        ASSERT_TRUE(waitFor(RemoteAuthoritative().refresh<Machine>([](const Machine& m) { return m.id; }), kLong));
    }
    void TearDown() override {
        registry_.clear();
        AppRepository::close();
    }

    // The fixture's table, as the dump lists it: one JSON row a line under "-- perf_expected".
    void readExpected() {
        const Answer dump = be_->admin("GET", "/dump?table=perf_expected");
        ASSERT_EQ(dump.status, 200);
        for (const QJsonObject& r : test::perfExpectedRows(dump.body)) {
            expected_[r["range_name"].toString() + '|' + r["procedure"].toString() + '|' + r["measure"].toString()] +=
                r["value"].toDouble();
            sites_.insert(r["site_id"].toString());
        }
        ASSERT_EQ(sites_, (QSet<QString>{kNorthPit, kSouthPit}));
    }
    double expected(const QString& range, const QString& procedure, const QString& measure) const {
        return expected_.value(range + '|' + procedure + '|' + measure);
    }

    // The plan of the days from `from` to `to` by the plan table: each day
    // in full, the running one (today) prorated by `share`. The table's sums
    // over the whole range must be the fixture's.
    double planOf(const QString& range, const QDate& from, const QDate& to, double share) {
        const QByteArray token = be_->token(kAdmin);
        QHash<QString, QString> kindOf;
        for (const auto& m : be_->get("/rest/v1/materials?select=id,kind", token).rows()) {
            kindOf.insert(m.toObject()["id"].toString(), m.toObject()["kind"].toString());
        }
        const QDate first(from.year(), from.month(), range == "week" ? from.day() : 1);
        const QDate last = range == "week" ? first.addDays(6) : QDate(first.year(), first.month(), first.daysInMonth());
        const QJsonArray rows =
            be_->get(QStringLiteral("/rest/v1/production_plan?select=site_id,plan_date,planned_bcm,material_id"
                                    "&plan_date=gte.%1&plan_date=lte.%2")
                         .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)),
                     token)
                .rows();
        QHash<QString, double> whole;
        double plan = 0;
        for (const auto& v : rows) {
            const QJsonObject r = v.toObject();
            const QString kind = kindOf.value(r["material_id"].toString());
            if (!sites_.contains(r["site_id"].toString()) || !kKinds.contains(kind)) continue;
            const double bcm = r["planned_bcm"].toDouble();
            whole[kind] += bcm;
            const QDate day = QDate::fromString(r["plan_date"].toString(), Qt::ISODate);
            if (day < from || day > to) continue;
            plan += day == to ? bcm * share : bcm;
        }
        for (const QString& kind : kKinds) {
            EXPECT_NEAR(whole.value(kind), expected(range, "perf_days", kind + "_planned"), 1e-6)
                << range.toStdString() << " " << kind.toStdString();
        }
        return plan;
    }

    std::unique_ptr<PerformanceController> controller() {
        PerformanceSeams seams;
        seams.registry = &registry_;
        seams.clock = [this] { return clock_; };
        return std::make_unique<PerformanceController>(std::move(seams));
    }
};

TEST_F(PerformanceControllerOnline, TheDemoWeekAndMonthAddUpToTheTablesOwnSums) {
    signIn(kAdmin);
    auto c = controller();
    const QDate today(2026, 3, 5);
    struct Case {
        QString range;
        PerfPeriod period;
        QDate first;
        const char* label;
    };
    const Case cases[] = {
        {"week", PerfPeriod::week, QDate(2026, 3, 2), "Week of 2 Mar 2026"},
        {"month", PerfPeriod::month, QDate(2026, 3, 1), "March 2026"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.range.toStdString());
        c->setPeriod(k.period);
        QFuture<void> read = c->load();
        ASSERT_TRUE(waitFor(read, kLong));
        ASSERT_FALSE(c->error().has_value()) << c->error()->toStdString();
        ASSERT_TRUE(c->board().has_value());
        const PerfBoard& b = *c->board();
        EXPECT_EQ(b.window.label(), k.label);
        EXPECT_EQ(c->perfSites().size(), 2) << "both Kestrel pits come from the mirror";

        const PerfTotals& t = b.totals;
        const auto near = [](double got, double want, const char* what) {
            EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::abs(want))) << what;
        };
        near(t.waste, expected(k.range, "perf_days", "waste_actual"), "waste");
        near(t.coal, expected(k.range, "perf_days", "coal_actual"), "coal");
        near(t.rehandle, expected(k.range, "perf_days", "rehandle_actual"), "rehandle");
        near(t.actual, t.waste + t.coal + t.rehandle, "actual");
        EXPECT_GT(t.actual, 0);
        EXPECT_EQ(t.loads, qRound(expected(k.range, "perf_machines", "loads:loader")));
        EXPECT_GT(t.loads, 0);
        near(t.downtimeMinutes, expected(k.range, "perf_downtime", "minutes:bound"), "machine downtime");
        EXPECT_GT(t.downtimeMinutes, 0);
        near(t.dieselLitres, expected(k.range, "perf_diesel", "litres:issue"), "diesel issued");
        EXPECT_GT(t.dieselLitres, 0);
        near(b.delivered, expected(k.range, "perf_diesel", "litres:delivery"), "diesel delivered");

        // 10:40 is 280 minutes into the production day that began at 06:00.
        const double plan = planOf(k.range, k.first, today, 280.0 / 1440.0);
        EXPECT_GT(plan, 0);
        near(t.plan, plan, "plan");
        near(t.wastePlan + t.coalPlan + t.rehandlePlan, plan, "the groups' plans");
        EXPECT_FALSE(b.headlines().isEmpty());
    }
}

TEST_F(PerformanceControllerOnline, AReaderOfNoSiteIsToldTheServersRefusalAndNotALostConnection) {
    signIn(QStringLiteral("clerk2@kestrel.test"));
    auto c = controller();
    ASSERT_TRUE(waitFor(c->load(), kLong));
    EXPECT_EQ(c->error(), QStringLiteral("Not allowed: this needs report.read across the organisation."));
    EXPECT_FALSE(c->board().has_value());
    EXPECT_FALSE(c->busy());
}

}  // namespace
}  // namespace qrd::test
