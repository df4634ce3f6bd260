// The downtime controller and its writer against a backend of the test's own
// whose reads answer at most 50 rows: a load fills a fresh mirror page by
// page, a stop resumed offline stays resumed through every read until its
// write is sent, and an insert never overwrites a stop the server holds.
#include <QTemporaryDir>
#include <QUuid>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/realtime_service.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "brick/registry.h"
#include "devserver/backend_client.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_shell_ports.h"
#include "support/fixed_tz.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// Qt's default form wraps a UUID in braces. The plain form is needed because the id goes into JSON
// rows and straight into id=eq. filters.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Given both to the server at start and to the controller's clock, so the shift the server has in
// progress is also the one on the controller's screen.
const QString kDemoNow = QStringLiteral("2026-03-05T10:40:00+02:00");

// The network, or an unreachable server: reads and writes can be cut apart.
class Switchable final : public HttpClient {
public:
    // Held through a shared pointer, so a test can flip a flag and affect clients that were
    // created earlier.
    struct Cut {
        bool reads = false;
        bool writes = false;
    };
    explicit Switchable(std::shared_ptr<Cut> cut) : cut_(std::move(cut)) {}
    // GET and HEAD count as reads and any other method as a write. A cut request is answered at
    // once with a refused connection and never reaches the network, which is how the code above
    // sees an unreachable server.
    void send(HttpRequest r, Done done) override {
        const bool read = r.method == "GET" || r.method == "HEAD";
        if ((read && cut_->reads) || (!read && cut_->writes)) {
            done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("Connection refused")));
            return;
        }
        inner_.send(std::move(r), std::move(done));
    }

private:
    std::shared_ptr<Cut> cut_;
    NetworkHttpClient inner_{10000};
};

// Runs the real repository, writer and controller against a private server. SetUp signs in a clerk
// and finds the shift in progress; a test then optionally caps the rows, calls configure(), makes
// a controller and waits for its load. The be_ client talks to the server directly, so its checks
// do not depend on the mirror or on the cut.
class DowntimeOnline : public ::testing::Test {
protected:
    // Declared first because members are initialised in order, and now_ further down converts to
    // local time using this zone.
    FixedTz tz_{"Africa/Johannesburg"};
    PrivateDevserver server_;
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    QByteArray token_;
    QString user_;
    QJsonObject shift_;
    std::shared_ptr<Switchable::Cut> cut_ = std::make_shared<Switchable::Cut>();
    Registry registry_;
    FakeScheduler scheduler_;
    FakePermissions permissions_{{QStringLiteral("logsheet.capture"), QStringLiteral("site.read")}};
    QDateTime now_ = QDateTime::fromString(kDemoNow, Qt::ISODate).toLocalTime();

    // The steps build on one another: the client needs the running server, the token needs the
    // client, and the shift query needs the token.
    void SetUp() override {
        ASSERT_TRUE(server_.start({"--demo-now", kDemoNow}));
        be_ = std::make_unique<Backend>(server_.info);
        const QJsonObject clerk = server_.info.account("tally_clerk", "KESTREL", "NPIT");
        token_ = be_->token(clerk["email"].toString());
        user_ = clerk["id"].toString();
        session_.set(user_, QString::fromUtf8(token_));
        const QJsonArray shifts = be_->get("/rest/v1/shifts?select=id,org_id,site_id,starts_at&status=eq.in_progress&site_id=eq." +
                                               kNorthPit, token_).rows();
        // stopJson takes its site, shift and start time from this row, so there must be exactly
        // one to choose.
        ASSERT_EQ(shifts.size(), 1);
        shift_ = shifts[0].toObject();
        // This state lives outside the fixture, so a page size seen by one test would otherwise
        // carry over into the next.
        paged_read::resetWidestPageForTests();
    }
    // The registry holds the shell controller, so it is emptied before the repository closes. Both
    // happen ahead of the destruction of the fixture members they were handed pointers to.
    void TearDown() override {
        registry_.clear();
        AppRepository::close();
    }

    // Called before configure() where it is used, so the first read already meets the limit. A
    // fatal assertion in a helper leaves only the helper; the test itself goes on.
    void capRows() { ASSERT_EQ(be_->admin("POST", "/settings", QJsonObject{{"max_rows", 50}}).status, 200); }

    // Has to run after SetUp, which provides the server address and session, and before
    // controller(), which is handed the registry filled here. The link and ports keep plain
    // pointers to fixture members.
    void configure() {
        EnvValues env;
        env.appEnv = QStringLiteral("e2e");
        env.supabaseUrl = be_->info().url;
        env.supabaseAnonKey = be_->info().publicKey;
        BackendLink link;
        link.session = &session_;
        link.interval = std::chrono::milliseconds(100);
        // A factory, since a fresh client is made per call. The lambda copies the shared pointer,
        // so those clients all follow the same switches.
        link.transport = [cut = cut_] { return std::make_unique<Switchable>(cut); };
        RepositorySetup setup;
        setup.supportDirectory = dir_.path();
        AppRepository::configure(withBackend(setup, env, link));
        ShellPorts ports;
        ports.permissions = &permissions_;
        ports.scheduler = &scheduler_;
        ports.clock = [this] { return now_; };
        ports.tickClock = false;
        registry_.put<ShellController>(std::make_unique<ShellController>(ports)).goTo(NavId::downtime);
    }
    std::unique_ptr<DowntimeController> controller() {
        DowntimeSeams seams;
        seams.registry = &registry_;
        seams.scheduler = &scheduler_;
        seams.clock = [this] { return now_; };
        return std::make_unique<DowntimeController>(std::move(seams));
    }
    static void await(QFuture<void> f) { ASSERT_TRUE(waitFor(f, 60000)); }

    // Reads past the repository and the cut, so it shows what the server really holds even while
    // the app is offline. An unknown id gives an empty object.
    QJsonObject serverStop(const QString& id) {
        const QJsonArray rows = be_->get("/rest/v1/downtime?select=*&id=eq." + id, token_).rows();
        return rows.isEmpty() ? QJsonObject() : rows[0].toObject();
    }
    // Makes a 30-second stop beginning the given number of minutes into the shift. Minute 5 runs
    // from 5:00 to 5:30 after the start, so stops made for successive minutes do not overlap.
    QJsonObject stopJson(int minute) const {
        const QDateTime start = QDateTime::fromString(shift_["starts_at"].toString(), Qt::ISODate);
        const QString at = start.addSecs(60 * minute).toUTC().toString(Qt::ISODateWithMs);
        const QString end = start.addSecs(60 * minute + 30).toUTC().toString(Qt::ISODateWithMs);
        return QJsonObject{{"id", newId()}, {"org_id", shift_["org_id"]}, {"site_id", shift_["site_id"]},
                           {"shift_id", shift_["id"]}, {"category", "production"}, {"description", "Waiting on trucks"},
                           {"stopped_at", at}, {"resumed_at", end}, {"captured_by", user_}, {"captured_at", at}};
    }
};

TEST_F(DowntimeOnline, ALoadBringsEveryStopOfTheSiteIntoAFreshMirror) {
    QJsonArray rows;
    QSet<QString> made;
    // 120 stops against a cap of 50 need at least three pages, so a load that took the first
    // answer as complete would miss 70 or more. They are posted before the cap is set.
    for (int i = 0; i < 120; ++i) {
        rows.append(stopJson(i));
        made.insert(rows.last().toObject()["id"].toString());
    }
    const Answer posted = be_->json("POST", "/rest/v1/downtime", rows, token_);
    ASSERT_EQ(posted.status, 201) << posted.body.constData();
    capRows();
    configure();
    auto c = controller();
    await(c->load());
    EXPECT_FALSE(c->error().has_value()) << c->error().value_or(QString()).toStdString();
    QSet<QString> mirrored;
    for (const auto& s : AppRepository::instance().getLocal<Downtime>()) mirrored.insert(s.id);
    // subtract() changes made in place, so the size in the message is the number of stops that are
    // missing.
    EXPECT_TRUE(made.subtract(mirrored).isEmpty()) << made.size() << " stops never reached the mirror";
    EXPECT_GE(c->machines->size(), 55) << "every machine of the site, past the row cap";
    EXPECT_GE(c->stopsInWindow().size(), 120);
}

TEST_F(DowntimeOnline, AStopResumedOfflineStaysResumedThroughEveryReadUntilItIsSent) {
    capRows();
    configure();
    auto c = controller();
    await(c->load());
    ASSERT_FALSE(c->openAtSite().isEmpty()) << "the demo mine has an open stop at North Pit";
    // A copy, because the loads further down replace the list it comes from.
    const Downtime open = c->openAtSite().first();

    // The server cannot be reached: the write waits in the queue and counts as done.
    cut_->reads = cut_->writes = true;
    const Downtime resumed = logsheet_rules::resumedCopy(open, Instant::fromQDateTime(now_).value(), user_, QStringLiteral("Tyre fitted"));
    // The writer is called directly and not through the controller, so the controller can learn of
    // the resume only by reading the mirror.
    auto written = BrickDowntimeWriter().update(resumed);
    ASSERT_TRUE(waitFor(written, 30000));
    EXPECT_TRUE(QFuture<WriteOutcome>(written).result().wasQueued());
    ASSERT_GE(AppRepository::instance().pendingWriteCount(), 1);

    // Reads come back while the write still waits.
    cut_->reads = false;
    // Also answers false when the stop has vanished from the list, so losing it fails the same
    // checks as reopening it.
    const auto isResumed = [&] {
        for (const auto& s : c->stops()) {
            if (s.id == open.id) return s.resumedAt.has_value();
        }
        return false;
    };
    await(c->load());
    EXPECT_TRUE(isResumed()) << "a load undid the queued resume";
    await(c->hydrateWindow(true));
    EXPECT_TRUE(isResumed()) << "a window read undid the queued resume";
    bool pulled = false;
    // Runs the realtime pull for this table by hand, without waiting for an event. It is a third
    // way for the server's older row to reach the mirror, after the load and the window read.
    for (const auto& table : RealtimeService::defaultRealtimeTables(AppRepository::instance())) {
        if (table.table != "downtime") continue;
        table.pull([&](const QString&) { pulled = true; });
    }
    ASSERT_TRUE(waitFor([&] { return pulled; }, 30000));
    c->readMirror();
    EXPECT_TRUE(isResumed()) << "a realtime pull undid the queued resume";
    // A missing row would give an undefined value and not a null one, so this shows that the
    // server still has the stop and still has it open.
    EXPECT_TRUE(serverStop(open.id)["resumed_at"].isNull());

    // Nothing is written again here: letting writes through is enough for the queue to drain by
    // itself, and the server row must then carry the resume and its resolution.
    cut_->writes = false;
    ASSERT_TRUE(waitFor([] { return AppRepository::instance().pendingWriteCount() == 0; }, 30000));
    const QJsonObject row = serverStop(open.id);
    EXPECT_FALSE(row["resumed_at"].isNull());
    EXPECT_EQ(row["resolution"].toString(), QStringLiteral("Tyre fitted"));
}

// The second insert reuses the id with another description. It has to come back refused with
// 23505, PostgreSQL's unique violation; an insert that merged on conflict would report success and
// leave "Written over" on the server.
TEST_F(DowntimeOnline, ARepeatedInsertLeavesTheServerRowAsItWas) {
    configure();
    const Downtime first = brick::supabaseMappings().get<Downtime>().fromSupabase(stopJson(5));
    auto once = BrickDowntimeWriter().insert(first);
    ASSERT_TRUE(waitFor(once, 30000));
    EXPECT_TRUE(QFuture<WriteOutcome>(once).result().wasTaken());
    Downtime again = first;
    again.description = QStringLiteral("Written over");
    auto twice = BrickDowntimeWriter().insert(again);
    ASSERT_TRUE(waitFor(twice, 30000));
    const WriteOutcome second = QFuture<WriteOutcome>(twice).result();
    EXPECT_TRUE(second.wasRefused()) << "a second insert of the same id was reported as done";
    EXPECT_EQ(second.code, QStringLiteral("23505"));
    EXPECT_EQ(serverStop(first.id)["description"].toString(), QStringLiteral("Waiting on trucks"));
}

TEST_F(DowntimeOnline, TheServerRefusesAStopMoreThanHalfAnHourOutsideItsShift) {
    // SetUp selected only the start of the shift, so the end is fetched here.
    const QJsonArray shift = be_->get("/rest/v1/shifts?select=starts_at,ends_at&id=eq." + shift_["id"].toString(), token_).rows();
    ASSERT_EQ(shift.size(), 1);
    const QDateTime start = QDateTime::fromString(shift[0].toObject()["starts_at"].toString(), Qt::ISODate);
    const QDateTime end = QDateTime::fromString(shift[0].toObject()["ends_at"].toString(), Qt::ISODate);
    const auto stopAt = [&](const QDateTime& when) {
        QJsonObject row = stopJson(0);
        row["stopped_at"] = when.toUTC().toString(Qt::ISODateWithMs);
        row["captured_at"] = row["stopped_at"];
        // The end that stopJson sets lies 30 seconds into the shift, which would be before the
        // start for the stops placed after the shift's end.
        row.remove("resumed_at");
        return be_->json("POST", "/rest/v1/downtime", QJsonArray{row}, token_);
    };
    // Exactly 30 minutes outside is accepted at both ends, and one second more is refused. The
    // code 23514 is PostgreSQL's check violation.
    EXPECT_EQ(stopAt(start.addSecs(-30 * 60)).status, 201);
    EXPECT_EQ(stopAt(end.addSecs(30 * 60)).status, 201);
    const Answer early = stopAt(start.addSecs(-30 * 60 - 1));
    EXPECT_EQ(early.status, 400) << early.body.constData();
    EXPECT_EQ(early.json().toObject()["code"].toString(), QStringLiteral("23514"));
    EXPECT_TRUE(early.json().toObject()["message"].toString().contains("outside its shift"));
    EXPECT_EQ(stopAt(end.addSecs(30 * 60 + 1)).status, 400);
}

}  // namespace
}  // namespace qrd::test
