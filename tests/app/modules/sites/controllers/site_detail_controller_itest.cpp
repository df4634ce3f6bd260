// The site detail controller over the real repository against a local
// backend of the suite's own, pinned at the demo's instant (10:40 on
// Thursday 5 March 2026), signed in as the organisation's administrator.
// Each test brings the backend back to its first state and loads the
// site_detail_edges fixture (rows just inside and just outside the page's
// windows), so the tests share one backend; requests carry a scope header of
// the test's own, so they run side by side with others.
#include "app/modules/sites/controllers/site_detail_controller.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "app/data/app_repository.h"
#include "app/data/session_source.h"
#include "brick/registry.h"
#include "devserver/backend_client.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

constexpr int kLong = 30000;
const QString kAdmin = QStringLiteral("orgadmin@kestrel.test");

template <class R>
QSet<QString> idSet(const QList<R>& rows) {
    QSet<QString> out;
    for (const auto& r : rows) out.insert(r.id);
    return out;
}

class SiteDetailOnline : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    FixedTz tz_{"Africa/Johannesburg"};
    QDateTime clock_{QDate(2026, 3, 5), QTime(10, 40)};
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    FixedSession session_;
    std::unique_ptr<SiteDetailController> c_;

    // The week and the month as the server's instant gives them.
    const Instant weekStart_ = Instant::local(2026, 2, 27, 6);
    const Instant tomorrow_ = Instant::local(2026, 3, 6, 6);
    const Instant nextMonth_ = Instant::local(2026, 4, 1);

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        ASSERT_EQ(be_->admin("POST", "/reset").status, 204);
        const Answer loaded = be_->admin("POST", "/fixture", {{"name", "site_detail_edges"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        const QJsonObject s = be_->session(kAdmin);
        session_.set(s["user"].toObject()["id"].toString(), s["access_token"].toString());
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
        c_ = std::make_unique<SiteDetailController>([this] { return clock_; });
        c_->onInit();
    }
    void TearDown() override {
        c_.reset();
        AppRepository::close();
        if (be_) be_->admin("DELETE", "/faults");
    }

    // North Pit as the sites page has it: read from the server into the mirror.
    Site northPit() {
        auto read = testing::awaited(AppRepository::instance().get<Site>(ReadPolicy::awaitRemote), kLong);
        EXPECT_TRUE(read.isFinished());
        for (const Site& s : read.result()) {
            if (s.id == kNorthPit) return s;
        }
        ADD_FAILURE() << "the server has no North Pit";
        return {};
    }
    // Opens North Pit and waits for its first server read.
    void openNorth() {
        c_->open(northPit());
        ASSERT_TRUE(waitFor([&] { return !c_->refreshing() && c_->hydrations() > 0; }, kLong))
            << c_->error().value_or("still reading").toStdString();
    }
    // The ids of a REST read as the administrator.
    QSet<QString> idsAt(const QString& path) {
        const Answer a = be_->get(path, be_->token(kAdmin));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        QSet<QString> out;
        for (const auto& v : a.rows()) out.insert(v.toObject().value("id").toString());
        return out;
    }
    static QString utc(const Instant& t) { return t.toUtc().toIso(); }
};

TEST_F(SiteDetailOnline, NorthPitFillsItsListsWithinItsWindows) {
    openNorth();
    EXPECT_FALSE(c_->serverFailed());
    EXPECT_TRUE(c_->loadsComplete());
    EXPECT_TRUE(c_->plansComplete());
    EXPECT_EQ(c_->site()->code, "NPIT");

    // Every one of the fourteen lists holds rows.
    EXPECT_FALSE(c_->sites().isEmpty());
    EXPECT_FALSE(c_->machines().isEmpty());
    EXPECT_FALSE(c_->factors().isEmpty());
    EXPECT_FALSE(c_->breaks().isEmpty());
    EXPECT_FALSE(c_->tanks().isEmpty());
    EXPECT_FALSE(c_->duties().isEmpty());
    EXPECT_FALSE(c_->materials().isEmpty());
    EXPECT_FALSE(c_->truckFactors().isEmpty());
    EXPECT_FALSE(c_->postings().isEmpty());
    EXPECT_FALSE(c_->shifts().isEmpty());
    EXPECT_FALSE(c_->plans().isEmpty());
    EXPECT_FALSE(c_->loads().isEmpty());
    EXPECT_FALSE(c_->stops().isEmpty());
    EXPECT_FALSE(c_->lastReadings().isEmpty());

    // The shifts: the calendar month and the last seven production days,
    // exactly those the server holds in that span.
    const QJsonArray all =
        be_->get("/rest/v1/shifts?select=id,starts_at&site_id=eq." + kNorthPit, be_->token(kAdmin)).rows();
    QSet<QString> inSpan;
    for (const auto& v : all) {
        const Instant start = *Instant::parseIso(v.toObject().value("starts_at").toString());
        if (!(start < weekStart_) && start < nextMonth_) inSpan.insert(v.toObject().value("id").toString());
    }
    ASSERT_LT(inSpan.size(), all.size());  // the 25th and 26th, and April, lie outside
    EXPECT_EQ(idSet(c_->shifts()), inSpan);

    // The loads: only the seven production days, all of them.
    const QSet<QString> beforeWeek = idsAt("/rest/v1/production_transactions?select=id&site_id=eq." + kNorthPit +
                                           "&hour_slot=lt." + utc(weekStart_));
    const QSet<QString> firstDay = idsAt("/rest/v1/production_transactions?select=id&site_id=eq." + kNorthPit +
                                         "&hour_slot=gte." + utc(weekStart_) + "&hour_slot=lt." +
                                         utc(weekStart_.addSecs(24 * 3600)));
    ASSERT_EQ(beforeWeek.size(), 1);
    ASSERT_EQ(firstDay.size(), 1);
    const QSet<QString> loads = idSet(c_->loads());
    EXPECT_FALSE(loads.intersects(beforeWeek));
    EXPECT_TRUE(loads.contains(*firstDay.begin()));
    EXPECT_GT(loads.size(), 1000);  // read over several pages
    for (const auto& t : c_->loads()) {
        EXPECT_EQ(t.siteId, kNorthPit);
        EXPECT_TRUE(!(t.hourSlot < weekStart_) && t.hourSlot < tomorrow_) << t.hourSlot.toIso().toStdString();
    }

    // The plans stop before April.
    for (const auto& p : c_->plans()) EXPECT_LT(p.planDate.toLocal().date(), QDate(2026, 4, 1));

    // Basalt's pit and rows never appear.
    EXPECT_FALSE(idSet(c_->sites()).contains(kBasaltPit));
    auto noBasalt = [&](const auto& rows, const char* list) {
        for (const auto& r : rows) EXPECT_NE(r.siteId, kBasaltPit) << list;
    };
    noBasalt(c_->machines(), "machines");
    noBasalt(c_->factors(), "factors");
    noBasalt(c_->breaks(), "breaks");
    noBasalt(c_->tanks(), "tanks");
    noBasalt(c_->duties(), "duties");
    noBasalt(c_->truckFactors(), "truck factors");
    noBasalt(c_->postings(), "postings");
    noBasalt(c_->shifts(), "shifts");
    noBasalt(c_->plans(), "plans");
    noBasalt(c_->loads(), "loads");
    noBasalt(c_->stops(), "stops");
    noBasalt(c_->lastReadings(), "last readings");
    for (const auto& m : c_->materials()) EXPECT_NE(m.orgId, kBasalt);
}

TEST_F(SiteDetailOnline, AForcedReadSeesAShiftSignedOffMeanwhile) {
    openNorth();
    const std::optional<SiteOverview> before = c_->overview();
    ASSERT_TRUE(before.has_value());
    // The running shift, the one sent up and the open one on the 20th.
    ASSERT_EQ(before->running.awaitingSignOff, 3);
    QString pending;
    for (const auto& s : c_->shifts()) {
        if (s.status == ShiftStatus::pending_approval) pending = s.id;
    }
    ASSERT_FALSE(pending.isEmpty());

    const Answer signedOff = be_->json("PATCH", "/rest/v1/shifts?id=eq." + pending,
                                       QJsonObject{{"status", "approved"}}, be_->token("shiftsup@kestrel.test"));
    ASSERT_TRUE(signedOff.status == 200 || signedOff.status == 204) << signedOff.body.constData();

    // Within the throttle an unforced read asks nothing; a forced one does.
    testing::awaited(c_->hydrate(), kLong);
    EXPECT_EQ(c_->overview()->running.awaitingSignOff, 3);
    testing::awaited(c_->hydrate(true), kLong);
    ASSERT_TRUE(waitFor([&] { return !c_->refreshing(); }, kLong));
    EXPECT_EQ(c_->hydrations(), 2);
    EXPECT_EQ(c_->overview()->running.awaitingSignOff, 2);
}

}  // namespace
}  // namespace qrd::test
