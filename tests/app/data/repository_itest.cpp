// The repository over the real request queue against the local backend:
// insert-only writes, bounded reads past the server's row cap, and remote
// procedure calls, read and queued.
#include <QTemporaryDir>
#include <QUuid>

#include "app/core/reactive/guard.h"
#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/records/hour_comment.h"
#include "app/records/logsheet_line.h"
#include "app/data/paged_read.h"
#include "app/data/remote_authoritative.h"
#include "devserver/backend_client.h"
#include "support/await_future.h"
#include "support/private_devserver.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// The bare form goes straight into filters such as id=eq.<id>, where braces would become part of
// the value compared.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Answers the n-th read (counted from 1) as an unreachable server would.
class FailingRead final : public HttpClient {
public:
    explicit FailingRead(int failing) : failing_(failing) {}
    // The method is tested before the counter moves, so writes do not shift which read fails. The
    // equality makes it a single failure: with failing_ at 7, reads 1 to 6 and from 8 on reach the
    // real client. The failure is delivered through done before send returns.
    void send(HttpRequest r, Done done) override {
        if (r.method == "GET" && ++reads_ == failing_) {
            done(HttpResult::thrown(TransportError::Kind::socket, QStringLiteral("Connection refused")));
            return;
        }
        inner_.send(std::move(r), std::move(done));
    }

private:
    int failing_;
    int reads_ = 0;
    NetworkHttpClient inner_{10000};
};

using qrd::testing::failureOf;

// Signs in as a clerk and looks up the shift, machines and material that a capture must refer to.
// Each test calls configure() itself, so it can first swap the backend or choose a transport. The
// repository is one shared instance, so TearDown closes it before the next test configures its
// own.
class RepositoryOnline : public ::testing::Test {
protected:
    // Belongs to one test but outlives a close of the repository within it, so a second
    // configure() finds the files the first one left.
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    QJsonObject shift_;
    QString excavator_, truck_, material_, user_;
    QByteArray token_;

    void SetUp() override { useBackend(DevserverInfo::get()); }
    void TearDown() override { AppRepository::close(); }

    void useBackend(const DevserverInfo& info) {
        be_ = std::make_unique<Backend>(info);
        const QJsonObject clerk = info.account("tally_clerk", "KESTREL", "NPIT");  // captures at North Pit
        token_ = be_->token(clerk["email"].toString());
        user_ = clerk["id"].toString();
        // The session must hold the user and token before configure() hands it to the repository.
        session_.set(user_, QString::fromUtf8(token_));
        const QJsonArray shifts =
            be_->get("/rest/v1/shifts?select=id,org_id,site_id&status=eq.in_progress&site_id=eq." + kNorthPit,
                     token_).rows();
        // The captures need one definite shift, and the size check also guards the index below.
        ASSERT_EQ(shifts.size(), 1);
        shift_ = shifts[0].toObject();
        excavator_ = machineOf("excavator");
        truck_ = machineOf("adt");
        const QJsonArray materials =
            be_->get("/rest/v1/materials?select=id&org_id=eq." + shift_["org_id"].toString() + "&limit=1", token_).rows();
        ASSERT_EQ(materials.size(), 1);
        material_ = materials[0].toObject()["id"].toString();
    }
    QString machineOf(const QString& cls) {
        const QJsonArray m =
            be_->get("/rest/v1/machines?select=id&site_id=eq." + kNorthPit + "&class=eq." + cls + "&limit=1", token_).rows();
        // A gtest ASSERT cannot stand in a function that returns a value, so a missing machine is
        // recorded here and an empty id returned instead of indexing an empty array.
        EXPECT_EQ(m.size(), 1) << cls.toStdString();
        return m.isEmpty() ? QString() : m[0].toObject()["id"].toString();
    }

    // Takes the address from be_ at the time of the call, so a test that replaces be_ must do so
    // first. It may be called again after a close, on the same folder.
    void configure(std::function<std::unique_ptr<HttpClient>()> transport = {}) {
        testing::configureOnline(dir_.path(), be_->info().url, be_->info().publicKey, session_, std::move(transport));
    }
    AppRepository& repo() { return AppRepository::instance(); }

    // Two calls with the same text give rows that differ in id and capture time alone, since the
    // hour slot is fixed and the rest comes from the fixture. Passing an id aims at an existing
    // row.
    HourComment comment(const QString& text, QString id = {}) const {
        HourComment c;
        c.id = id.isEmpty() ? newId() : id;
        c.orgId = shift_["org_id"].toString();
        c.siteId = shift_["site_id"].toString();
        c.shiftId = shift_["id"].toString();
        c.excavatorId = excavator_;
        c.hourSlot = Instant::utc(2026, 9, 1, 7);
        c.comment = text;
        c.capturedBy = user_;
        c.capturedAt = Instant::currentUtc();
        return c;
    }
    // Asks the server directly instead of the repository, so a local copy cannot pass for a row
    // that arrived.
    QJsonArray serverComments(const QString& query) {
        return be_->get("/rest/v1/hour_comments?select=id,comment&" + query, token_).rows();
    }
};

TEST_F(RepositoryOnline, AnInsertOnlyWriteOverAnExistingIdIsRefusedAndChangesNothing) {
    configure();
    const HourComment first = comment(QStringLiteral("first"));
    ASSERT_TRUE(waitFor(repo().upsert(first)));
    // Same id, other text: if the insert were treated as a merge, the server would end up holding
    // "second".
    HourComment again = first;
    again.comment = QStringLiteral("second");
    auto inserted = repo().upsert(again, WriteMode::insertOnly);
    ASSERT_TRUE(waitFor(inserted));
    try {
        // Waiting on a future that holds an exception rethrows it here; waitFor above just tells
        // that the future finished, either way.
        inserted.waitForFinished();
        FAIL() << "an insert over an existing id was reported as done";
    } catch (const BackendError& e) {
        // 23505 is PostgreSQL's code for a broken uniqueness rule, here the existing id.
        EXPECT_EQ(e.code(), QStringLiteral("23505"));
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(offline_writes::writeWasQueued(e));
    }
    const QJsonArray rows = serverComments("id=eq." + first.id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["comment"].toString(), QStringLiteral("first"));
    // A new id goes in as an insert.
    ASSERT_TRUE(waitFor(repo().upsert(comment(QStringLiteral("third")), WriteMode::insertOnly)));
    EXPECT_EQ(repo().pendingWriteCount(), 0);
}

TEST_F(RepositoryOnline, AReadCallOfflineFailsWithItsSentenceAndQueuesNothing) {
    // A backend address where nothing listens: this device is offline.
    DevserverInfo nowhere = be_->info();
    nowhere.url = QStringLiteral("http://127.0.0.1:9");
    // The info was copied by value because this assignment destroys the backend it came from. The
    // shift was already looked up in SetUp, so nothing more has to be read from a server.
    be_ = std::make_unique<Backend>(nowhere);
    configure();
    auto f = repo().call(QStringLiteral("machine_hours_preview"), {{"p_shift_id", shift_["id"]}});
    ASSERT_TRUE(waitFor(f, 15000));
    try {
        f.waitForFinished();
        FAIL() << "an unanswered read call was reported as done";
    } catch (const UserFacingError& e) {
        EXPECT_EQ(e.sentence(), RefusalRecordingProvider::unreachableSentence("machine_hours_preview"));
    }
    EXPECT_EQ(repo().pendingWriteCount(), 0);
}

TEST_F(RepositoryOnline, AQueuedEndMachineHourGoesOutAfterTheLinesBeforeItAndSurvivesARestart) {
    configure();
    // Stopping before the first write keeps both lines and the call in the queue's file: 2 + 1
    // gives the 3 pending writes expected below.
    repo().stopQueue();  // offline
    const Instant hour = Instant::utc(2026, 9, 1, 9);
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        LogsheetLine l;
        l.id = newId();
        l.orgId = shift_["org_id"].toString();
        l.siteId = shift_["site_id"].toString();
        l.shiftId = shift_["id"].toString();
        l.hourSlot = hour;
        l.excavatorId = excavator_;
        l.truckId = truck_;
        l.materialId = material_;
        l.factor = 1.0;
        l.createdBy = user_;
        ids << l.id;
        auto written = repo().upsert(l, WriteMode::insertOnly);
        ASSERT_TRUE(waitFor(written));
    }
    auto call = repo().callQueued(QStringLiteral("end_machine_hour"),
                                  {{"p_shift_id", shift_["id"]},
                                   {"p_machine_id", excavator_},
                                   {"p_hour_slot", hour.toIso()},
                                   {"p_reason", "hour ended"},
                                   {"p_ended_at", Instant::utc(2026, 9, 1, 9, 55).toIso()}});
    ASSERT_TRUE(waitFor(call));
    EXPECT_TRUE(call.result().wasQueued());
    EXPECT_EQ(repo().pendingWriteCount(), 3);
    // Closing with three writes waiting stands for the app ending; what follows can come from the
    // stored file alone.
    AppRepository::close();

    configure();  // the queue starts with the file it left
    // An empty queue shows that the writes left, not what they did, so the lines are then read
    // back from the server.
    ASSERT_TRUE(waitFor([&] { return repo().pendingWriteCount() == 0; }, 20000));
    const QJsonArray lines =
        be_->get("/rest/v1/logsheet_lines?select=id,end_date,end_reason&id=in.(" + ids.join(',') + ")", token_).rows();
    ASSERT_EQ(lines.size(), 2);
    // The test puts no end on the lines it writes, so an end date and the reason "hour ended" show
    // that the procedure found them already stored.
    for (const auto& v : lines) {
        EXPECT_FALSE(v.toObject()["end_date"].isNull()) << "the call went out before the lines it ends";
        EXPECT_EQ(v.toObject()["end_reason"].toString(), QStringLiteral("hour ended"));
    }
}

// A backend of this test's own, whose reads answer at most 50 rows.
class BoundedReadOnline : public RepositoryOnline {
protected:
    PrivateDevserver server_;
    // Serves as the comment text of each row here, so one equality filter selects this test's rows
    // and no others.
    QString tag_ = QStringLiteral("paged-") + newId();

    void SetUp() override {
        ASSERT_TRUE(server_.start(kPinnedDemo));
        useBackend(server_.info);
        QJsonArray rows;
        // At 50 rows an answer, 1120 rows need at least 23 reads: 22 full ones make 1100 and the
        // last brings 20.
        for (int i = 0; i < 1120; ++i) {
            const HourComment c = comment(tag_);
            rows.append(brick::supabaseMappings().get<HourComment>().toSupabase(c));
        }
        const Answer made = be_->json("POST", "/rest/v1/hour_comments", rows, token_);
        ASSERT_EQ(made.status, 201) << made.body.constData();
        // The cap is lowered after the rows are in, and on a private server, so it does not reach
        // tests that share the common one.
        ASSERT_EQ(be_->admin("POST", "/settings", QJsonObject{{"max_rows", 50}}).status, 200);
        // The page width is held outside the fixture, so one learned from another server's answers
        // is dropped before each test.
        paged_read::resetWidestPageForTests();
    }
    Query byTag() const {
        Query q;
        q.eq(QStringLiteral("comment"), tag_);
        return q;
    }
    // A local row of the selection that the server does not have.
    void seedGone() {
        // Needs configure() first, as it stores through the repository. The row carries the tag,
        // so the query selects it, but its fresh id is unknown to the server.
        QList<HourComment> gone = {comment(tag_)};
        RemoteAuthoritative(repo()).mirror(gone);
    }
};

TEST_F(BoundedReadOnline, EveryPageReachesTheMirrorAndOnlyACompleteReadRemoves) {
    configure();
    seedGone();
    const auto got = waitFor(RemoteAuthoritative(repo()).refreshBounded<HourComment>(byTag(), [](const HourComment& c) {
        return c.id;
    }), 60000);
    ASSERT_TRUE(got);
    // The seeded row would make it 1121, and stopping at the first capped answer would leave far
    // fewer, so 1120 shows both that the paging went on and that the removal took place.
    EXPECT_EQ(repo().getLocal<HourComment>(byTag()).size(), 1120);
}

TEST_F(BoundedReadOnline, AFailedPageRemovesNothing) {
    // The seventh read lies well inside the 23 or more needed. Calls through be_ do not pass this
    // client and are not counted.
    configure([] { return std::make_unique<FailingRead>(7); });
    seedGone();
    auto f = RemoteAuthoritative(repo()).refreshBounded<HourComment>(byTag(), [](const HourComment& c) { return c.id; });
    ASSERT_TRUE(waitFor(f, 60000));
    EXPECT_TRUE(failureOf(f) != nullptr);
    const auto local = repo().getLocal<HourComment>(byTag());
    // One row is as many as were seeded, so the pages answered before the failure have added
    // nothing to the local store.
    EXPECT_EQ(local.size(), 1) << "nothing stored from the pages before the failure is removed, nor the local row";
}

}  // namespace
}  // namespace qrd::test
