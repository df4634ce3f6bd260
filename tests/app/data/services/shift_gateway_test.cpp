// The shift gateway over a fake store and virtual time.
#include "app/data/services/shift_gateway.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/session_source.h"
#include <QCoreApplication>
#include <QUrlQuery>
#include "app/records/records.h"
#include "app/data/request_queue.h"
#include "fakes/fake_http_client.h"
#include "brick/registry.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/fixed_tz.h"
#include "support/test_repository.h"

namespace qrd::test {
namespace {

using namespace std::chrono_literals;

// Scripted store that answers in the calling thread, inside the call itself. A test sets refusal,
// failure, server or answerReread before it drives the gateway, then reads back what the gateway
// asked for. With nothing set, a write succeeds and a re-read returns an empty list without an
// error.
class FakeShiftStore final : public ShiftStore {
public:
    bool configured() const override { return true; }
    // The shift is recorded before the outcome is chosen, so written counts attempts, refused ones
    // included. A failure outranks a refusal when both are set; with neither, done gets a null
    // exception_ptr, which means success.
    void upsert(const Shift& s, std::function<void(std::exception_ptr)> done) override {
        written.append(s);
        if (failure) return done(failure);
        done(refusal ? std::make_exception_ptr(*refusal) : nullptr);
    }
    // Either answers at once from server and rereadError, or parks the callback in late, so that a
    // test decides when, or whether, the answer arrives.
    void reread(const QString&, std::function<void(QList<Shift>, QString)> done) override {
        ++rereads;
        if (answerReread) done(server, rereadError);
        else late = done;
    }
    void forgetLocal(const Shift& s) override { forgotten.append(s.id); }
    // The count is fixed at 3 whatever was asked; tests look at the recorded pairs instead.
    int moveCaptures(const QString& from, const QString& to) override {
        moves.append({from, to});
        return 3;
    }
    QList<Shift> written, server;
    std::optional<BackendError> refusal;
    std::exception_ptr failure;  // any other failure of the store
    QString rereadError;
    bool answerReread = true;
    // Empty until a re-read is parked, and calling an empty std::function throws, so a test may
    // only call it after a re-read with answerReread off.
    std::function<void(QList<Shift>, QString)> late;
    int rereads = 0;
    QStringList forgotten;
    QList<QPair<QString, QString>> moves;
};

// One gateway with a site and a night window to open a shift in. The scheduler and the store are
// declared before the gateway because it is built on both; in this order they also outlive it.
struct Rig {
    FakeScheduler scheduler;
    FakeShiftStore store;
    ShiftGateway gateway{&store, scheduler};
    Site site;
    ShiftWindow window;
    Rig() {
        site.id = "site-1";
        site.orgId = "org-1";
        // These are local times: the night starts at 18:00 on 2 March and ends at 06:00 on 3
        // March, while the day stays the date on which it starts.
        window.day = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
        window.kind = ShiftKind::night;
        window.start = QDateTime(QDate(2026, 3, 2), QTime(18, 0));
        window.end = QDateTime(QDate(2026, 3, 3), QTime(6, 0));
    }
    // Built from the same site and window as the shift a test opens, with only the id replaced.
    // That lets it stand for the same shift opened on another device, which the gateway has to
    // recognise despite the different id.
    Shift serverShift() {
        Shift s = gateway.build(CrewCode::A, site, {}, window);
        s.id = "server-id";
        return s;
    }
};

// The id is remembered per key so that repeated attempts at the same shift write one row instead
// of several; forget ends that, and the next call makes a new id.
TEST(ShiftGateway, IdForIsStableUntilForgotten) {
    Rig r;
    const QString a = r.gateway.idFor("k");
    EXPECT_EQ(r.gateway.idFor("k"), a);
    r.gateway.forget("k");
    EXPECT_NE(r.gateway.idFor("k"), a);
}

// The shift in the known list matches the crew, site and window asked for, so ensure returns it
// with its own id and nothing reaches the store.
TEST(ShiftGateway, AKnownShiftIsAnsweredWithoutAWrite) {
    Rig r;
    const Shift known = r.serverShift();
    const Shift got = testing::awaitResult(r.gateway.ensure(CrewCode::A, {known}, r.site, {}, r.window));
    EXPECT_EQ(got.id, "server-id");
    EXPECT_TRUE(r.store.written.isEmpty());
}

TEST(ShiftGateway, ANewShiftCarriesTheRememberedIdAndItsWindow) {
    // The zone is pinned before the rig is built, because the rig's constructor already creates
    // local times.
    FixedTz tz("Africa/Johannesburg");
    Rig r;
    r.window.day = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
    const Shift got = testing::awaitResult(r.gateway.ensure(std::nullopt, {}, r.site, QString("clerk"), r.window));
    EXPECT_EQ(got.id, r.gateway.idFor(r.window.keyAt("site-1")));
    // Midnight of 2 March in Johannesburg, two hours ahead of UTC, is 22:00 UTC on 1 March.
    // Expecting 2 March in UTC shows that the calendar date is kept and the instant is not
    // converted, which would put the shift one day early.
    EXPECT_EQ(got.shiftDate, Instant::utc(2026, 3, 2));
    EXPECT_EQ(got.status, ShiftStatus::in_progress);
    EXPECT_FALSE(got.tallyClerkId.has_value());  // no crew, no tally clerk
    const Shift crewed = testing::awaitResult(r.gateway.ensure(CrewCode::B, {}, r.site, QString("clerk"), r.window));
    EXPECT_EQ(crewed.tallyClerkId, QString("clerk"));
    // The known list was empty both times, so each ensure wrote its own shift.
    EXPECT_EQ(r.store.written.size(), 2);
}

TEST(ShiftGateway, ADuplicateTakesTheServersShiftAndMovesTheCaptures) {
    Rig r;
    // 23505 is the PostgreSQL code for a unique violation: the server already has a row for this
    // shift. It is the refusal that ensure answers with a re-read instead of an error.
    r.store.refusal = BackendError("23505", "duplicate key", 409);
    r.store.server = {r.serverShift()};
    // Read before ensure runs: adopting the server's shift forgets the key, so asking afterwards
    // would give a new id and the comparisons below would fail.
    const QString local = r.gateway.idFor(r.window.keyAt("site-1"));
    const Shift got = testing::awaitResult(r.gateway.ensure(CrewCode::A, {}, r.site, {}, r.window));
    EXPECT_EQ(got.id, "server-id");
    EXPECT_EQ(r.store.forgotten, QStringList{local});
    ASSERT_EQ(r.store.moves.size(), 1);
    EXPECT_EQ(r.store.moves[0], qMakePair(local, QString("server-id")));
    EXPECT_NE(r.gateway.idFor(r.window.keyAt("site-1")), local);  // the key was forgotten
}

// The refusal says the shift exists, but the re-read returns an empty list. There is no id to
// adopt, so the caller gets the error and the captures stay with the local shift.
TEST(ShiftGateway, ADuplicateWithoutTheServersShiftFails) {
    Rig r;
    r.store.refusal = BackendError("23505", "duplicate key", 409);
    auto f = testing::awaited(r.gateway.ensure(CrewCode::A, {}, r.site, {}, r.window));
    EXPECT_THROW(f.waitForFinished(), BackendError);
    EXPECT_TRUE(r.store.moves.isEmpty());
}

// Only a duplicate can be settled by taking over another row. These failures must reach the caller
// without a re-read or a move, since no other shift stands in for the one refused.
TEST(ShiftGateway, ARefusalOtherThanADuplicateAndAMirrorFailureReachTheCaller) {
    struct Case {
        const char* name;
        std::optional<BackendError> refusal;
        std::exception_ptr failure;
    } cases[] = {
        {"a refused right", BackendError("42501", "Not allowed: this needs shift.open at NPIT.", 403), nullptr},
        {"a check that failed", BackendError("23514", "new row violates check", 400), nullptr},
        {"a mirror that failed", std::nullopt, std::make_exception_ptr(std::runtime_error("disk I/O error"))},
    };
    for (const Case& c : cases) {
        Rig r;
        r.store.refusal = c.refusal;
        r.store.failure = c.failure;
        auto f = testing::awaited(r.gateway.ensure(CrewCode::A, {}, r.site, {}, r.window));
        // The cases throw different types, BackendError for a refusal and std::runtime_error for
        // the mirror, so the check uses their common base.
        EXPECT_THROW(f.waitForFinished(), std::exception) << c.name;
        EXPECT_EQ(r.store.rereads, 0) << c.name;
        EXPECT_TRUE(r.store.moves.isEmpty()) << c.name;
        // A refused start is dropped from the mirror; a mirror that failed holds none.
        EXPECT_EQ(r.store.forgotten.size(), c.refusal ? 1 : 0) << c.name;
    }
}

// 18:05 in Johannesburg is 16:05 UTC, and the stored instant must also be marked as UTC. Without
// an opening time the field stays empty rather than taking the current time.
TEST(ShiftGateway, BuildStampsTheOpeningInstantInUtc) {
    FixedTz tz("Africa/Johannesburg");
    Rig r;
    const Shift s = r.gateway.build(CrewCode::A, r.site, QString("clerk"), r.window, Instant::local(2026, 3, 2, 18, 5));
    EXPECT_EQ(s.openedAt, Instant::utc(2026, 3, 2, 16, 5));
    EXPECT_TRUE(s.openedAt->isUtc());
    EXPECT_FALSE(r.gateway.build(CrewCode::A, r.site, {}, r.window).openedAt);
}

// The two advances pin the limit from both sides: after 3999 ms the caller still waits, and one
// more millisecond, 4000 in all, ends the wait with an error.
TEST(ShiftGateway, AReReadThatTakesOver4SecondsIsGivenUp) {
    Rig r;
    r.store.refusal = BackendError("23505", "duplicate key", 409);
    r.store.answerReread = false;
    auto f = r.gateway.ensure(CrewCode::A, {}, r.site, {}, r.window);
    r.scheduler.advance(3999ms);
    EXPECT_FALSE(f.isFinished());
    r.scheduler.advance(1ms);
    EXPECT_THROW(testing::awaited(f).waitForFinished(), BackendError);
    // This answer does hold the matching shift, so if the gateway still listened it would move
    // captures after the caller had already been told that the start failed.
    r.store.late({r.serverShift()}, {});  // too late: ignored
    EXPECT_TRUE(r.store.moves.isEmpty());
}

// The shift's write was sent later (opened offline here and elsewhere): the
// queue hands the refused row over and waits until the captures moved.
TEST(ShiftGateway, ATakenShiftFromTheQueueMovesItsCapturesToTheServersShift) {
    Rig r;
    const Shift local = r.gateway.build(CrewCode::A, r.site, {}, r.window);
    r.store.server = {r.serverShift()};
    // The hook receives a row in the server's column form, not a Shift, so the test passes the
    // local shift through the same mapping that reads it back.
    const QJsonObject row = brick::supabaseMappings().get<Shift>().toSupabase(local);
    int resumed = 0;
    // The second argument is how the gateway tells the queue to go on. The store answers at once,
    // so the whole adoption is over when this call returns.
    r.gateway.queueHook()(row, [&] { ++resumed; });
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(r.store.forgotten, QStringList{local.id});
    ASSERT_EQ(r.store.moves.size(), 1);
    EXPECT_EQ(r.store.moves[0], qMakePair(local.id, QString("server-id")));
    EXPECT_NE(r.gateway.idFor(r.window.keyAt("site-1")), local.id);  // later captures take a fresh look
}

// Two ways to end without the server's shift: an empty answer at once, or none within 4 seconds.
// Both must resume the queue, or every later write would stay behind this one, and both leave the
// local shift and its captures where they are.
TEST(ShiftGateway, ATakenShiftTheServerDoesNotShowResumesTheQueueWithoutMoving) {
    for (bool slow : {false, true}) {
        Rig r;
        const Shift local = r.gateway.build(CrewCode::A, r.site, {}, r.window);
        r.store.answerReread = !slow;  // fast: answers without the server's shift
        int resumed = 0;
        r.gateway.adoptTaken(local, [&] { ++resumed; });
        if (slow) {
            EXPECT_EQ(resumed, 0);
            r.scheduler.advance(4s);
            r.store.late({r.serverShift()}, {});  // too late: ignored
        }
        // Exactly one resume counts here too: in the slow case the limit has resumed the queue
        // already, and the late answer must not do it again.
        EXPECT_EQ(resumed, 1) << slow;
        EXPECT_TRUE(r.store.moves.isEmpty()) << slow;
        EXPECT_TRUE(r.store.forgotten.isEmpty()) << slow;
    }
}

TEST(ShiftGateway, AnUnreadableTakenRowResumesTheQueue) {
    Rig r;
    int resumed = 0;
    // The id is a number where the shift has a text id, so the row cannot be turned into a shift.
    // The hook gives up before any re-read, but it still has to resume the queue.
    r.gateway.queueHook()(QJsonObject{{"id", 5}}, [&] { ++resumed; });
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(r.store.rereads, 0);
}

// The gateway watches the queue: a shift row refused with 23505 holds the
// line until the server's shift was adopted; another table's 23505, or a
// shift refused for another reason, holds nothing.
TEST(ShiftGateway, ATakenShiftInTheQueueHoldsTheLineUntilAdopted) {
    // One refused request followed by a comment. The table and the code must both match before the
    // gateway steps in, so two cases each change one of them.
    struct Case {
        const char* name;
        const char* table;
        const char* code;
        bool adopts;
    };
    for (const Case& c : {Case{"taken shift", "shifts", "23505", true}, Case{"another table", "hour_comments", "23505", false},
                          Case{"another refusal", "shifts", "23503", false}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        QTemporaryDir dir;
        FixedSession session(QStringLiteral("user-a"), QStringLiteral("token-a"));
        // The queue takes ownership of the client, so a reference is kept for scripting answers
        // and counting requests; it stays valid only as long as the queue lives.
        auto owned = std::make_unique<fakes::FakeHttpClient>();
        fakes::FakeHttpClient& http = *owned;
        RequestQueue queue(SqliteDb(dir.filePath("q.sqlite")), std::move(owned), r.scheduler, &session,
                           "https://a.example.test", "public-key");
        r.gateway.watch(queue);
        const Shift local = r.gateway.build(CrewCode::A, r.site, {}, r.window);
        r.store.server = {r.serverShift()};
        r.store.answerReread = false;  // the re-read answers later
        const QJsonObject shiftRow = brick::supabaseMappings().get<Shift>().toSupabase(local);
        auto post = [&](const QString& table, const QJsonObject& body) {
            HttpRequest req;
            req.method = "POST";
            req.url = QUrl("https://a.example.test/rest/v1/" + table);
            req.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
            queue.send(req, [](HttpResult) {});
        };
        // Comparing with a QString compares the text; two plain char pointers would compare
        // addresses.
        post(c.table, c.table == QStringLiteral("shifts") ? shiftRow : QJsonObject{{"id", "x1"}});
        // This comment names the local shift id, which the server does not hold. Sent before the
        // adoption, it would point to a shift that does not exist there.
        post("hour_comments", QJsonObject{{"id", "c1"}, {"shift_id", local.id}});
        // One scripted answer, for the first request in line. It has to be in place before start,
        // which sends the waiting requests.
        http.script = {fakes::FakeHttpClient::status(409, QStringLiteral(R"({"code":"%1","message":"no"})")
                                                               .arg(QLatin1String(c.code))
                                                               .toUtf8())};
        queue.start();
        // A refusal that does not concern a taken shift must not stop the line: both requests have
        // gone out.
        if (!c.adopts) {
            EXPECT_FALSE(queue.holding());
            EXPECT_EQ(http.sent.size(), 2);
            EXPECT_EQ(r.store.rereads, 0);
            continue;
        }
        EXPECT_TRUE(queue.holding());
        EXPECT_EQ(http.sent.size(), 1) << "nothing leaves while the shift is adopted";
        // Guards the next line, since calling an empty callback would throw and hide the real
        // cause.
        ASSERT_TRUE(r.store.late);
        r.store.late({r.serverShift()}, {});
        ASSERT_EQ(r.store.moves.size(), 1);
        EXPECT_EQ(r.store.moves[0], qMakePair(local.id, QString("server-id")));
        // The answer above does everything in one go: the captures move, the gateway resumes the
        // queue and the waiting comment leaves, so two requests are counted without advancing
        // time.
        EXPECT_FALSE(queue.holding());
        EXPECT_EQ(http.sent.size(), 2);
    }
}

// The repository side of a taken shift, over a mirror of its own.
class RepositoryShiftStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // The repository is a single shared instance, so each test configures it over its own
    // directory. TearDown closes it before dir_ is destroyed and its files are deleted.
    void SetUp() override { AppRepository::configure(testing::testRepositorySetup(dir_.path())); }
    void TearDown() override { AppRepository::close(); }
};

TEST_F(RepositoryShiftStoreTest, TheLocalShiftIsDroppedAndItsCapturesMove) {
    auto& repo = AppRepository::instance();
    Shift local;
    local.id = "local-shift";
    local.siteId = "site-1";
    testing::awaitResult(repo.upsert(local));
    for (const char* id : {"c1", "c2"}) {
        HourComment c;
        c.id = id;
        c.shiftId = "local-shift";
        c.comment = "loads late";
        testing::awaitResult(repo.upsert(c));
    }
    // A comment of a different shift, to show that the move picks captures by shift id and does
    // not take the whole table.
    HourComment other;
    other.id = "c3";
    other.shiftId = "another-shift";
    testing::awaitResult(repo.upsert(other));
    Downtime stop;
    stop.id = "d1";
    stop.shiftId = "local-shift";
    testing::awaitResult(repo.upsert(stop));

    RepositoryShiftStore store;
    // The count spans both kinds of capture: comments c1 and c2 plus downtime d1 make 3, and c3 is
    // left out. The move comes before the shift is dropped, as the captures still refer to it.
    EXPECT_EQ(store.moveCaptures("local-shift", "server-shift"), 3);
    store.forgetLocal(local);
    EXPECT_TRUE(repo.getLocal<Shift>().isEmpty());
    for (const auto& c : repo.getLocal<HourComment>())
        EXPECT_EQ(c.shiftId, c.id == "c3" ? "another-shift" : "server-shift") << c.id.toStdString();
    EXPECT_EQ(repo.getLocal<HourComment>().size(), 3);
    ASSERT_EQ(repo.getLocal<Downtime>().size(), 1);
    EXPECT_EQ(repo.getLocal<Downtime>()[0].shiftId, "server-shift");
}

// A plain insert of a moved capture still waits: it goes merged on its key,
// so a copy the server already holds takes the moved values instead of the
// write being refused as taken.
TEST(RepositoryShiftStoreQueue, AWaitingPlainInsertOfAMovedCaptureIsSentMerged) {
    QTemporaryDir dir;
    FakeScheduler scheduler;
    FixedSession session(QStringLiteral("user-1"), QStringLiteral("token"));
    // Shared by every client the transport makes, and captured by reference, so it must outlive
    // the repository.
    QList<HttpRequest> sent;
    EnvValues env;
    env.appEnv = QStringLiteral("prod");
    env.supabaseUrl = testing::kTestBackendUrl;
    env.supabaseAnonKey = QStringLiteral("public-key");
    BackendLink link;
    link.session = &session;
    link.scheduler = &scheduler;
    link.transport = [&sent] {
        auto http = std::make_unique<fakes::FakeHttpClient>();
        // The server holds c1 already: a plain insert of it is a duplicate.
        http->rule = [&sent](const HttpRequest& r) {
            // Recorded before the answer is chosen, so a request that gets a 409 is counted as
            // well.
            sent.append(r);
            const bool merged = QUrlQuery(r.url).hasQueryItem(QStringLiteral("on_conflict"));
            if (r.url.path().endsWith(QLatin1String("/hour_comments")) && !merged)
                return HttpResult::answer(409, R"({"code":"23505","message":"duplicate key value"})");
            return HttpResult::answer(201);
        };
        return std::unique_ptr<HttpClient>(std::move(http));
    };
    RepositorySetup setup;
    setup.supportDirectory = dir.path();
    AppRepository::configure(withBackend(setup, env, link));
    auto& repo = AppRepository::instance();
    // The cast is unchecked and relies on the repository having been configured with a backend
    // just above.
    auto& queue = static_cast<RequestQueue&>(repo.queue());
    queue.hold();  // the line waits, as behind a shift the server took from another device
    HourComment c;
    c.id = QStringLiteral("c1");
    c.shiftId = QStringLiteral("local-shift");
    c.comment = QStringLiteral("loads late");
    // insertOnly asks for a plain insert, which the rule above would answer with 409 if it left
    // unchanged. It stays in the held queue while the move runs.
    testing::awaited(repo.write(c, WriteMode::insertOnly));

    RepositoryShiftStore store;
    EXPECT_EQ(store.moveCaptures(QStringLiteral("local-shift"), QStringLiteral("server-shift")), 1);
    queue.resume();
    // Advancing by zero runs what is already due without moving the clock, and processEvents
    // delivers posted Qt events. One can give rise to the other, so several rounds are made.
    for (int i = 0; i < 5; ++i) {
        scheduler.advance(std::chrono::milliseconds(0));
        QCoreApplication::processEvents();
    }
    int writes = 0;
    for (const auto& r : sent) {
        if (!r.url.path().endsWith(QLatin1String("/hour_comments"))) continue;
        ++writes;
        EXPECT_TRUE(QUrlQuery(r.url).hasQueryItem(QStringLiteral("on_conflict"))) << r.url.toString().toStdString();
        // Both parts are needed: on_conflict names the key to match, and this preference makes
        // PostgREST update the existing row.
        EXPECT_TRUE(headerOf(r.headers, "Prefer").contains("resolution=merge-duplicates"));
        // Holds for both writes, so the body of the insert that was already waiting was rewritten
        // too, not just its address.
        EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("shift_id").toString(), QStringLiteral("server-shift"));
    }
    EXPECT_EQ(writes, 2) << "the waiting insert, merged, and the move's own upsert";
    EXPECT_EQ(queue.refused().count(), 0) << "nothing was refused as taken";
    EXPECT_EQ(repo.pendingWriteCount(), 0);
    // Closed here and not in a fixture, because the repository uses the scheduler, session and
    // list that are local to this test.
    AppRepository::close();
}

}  // namespace
}  // namespace qrd::test
