// The logsheet writer through the real request queue against the local
// backend, as the North Pit clerk.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/modules/logsheet/controllers/logsheet_writer.h"
#include "devserver/backend_client.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// Ids go without braces because the tests put them straight into REST filters such as id=eq. and
// compare them with the text the server returns. A fresh id per call keeps rows of repeated runs
// apart on the shared backend.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Gives the exception a future ended with, or null when it ended well. The copy shares the state
// of the original and is there because waitForFinished is not const. It blocks until the future is
// finished, so callers wait with a time limit first.
template <class T>
std::exception_ptr failureOf(const QFuture<T>& f) {
    try {
        QFuture<T>(f).waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Each test signs in as the clerk, looks up the running shift and the machines it needs, and opens
// a repository of its own. Two routes lead to the server: writer_ goes through the repository and
// its queue, while be_ talks to the server directly and shows what really arrived there.
class LogsheetWriterOnline : public ::testing::Test {
protected:
    // Holds the repository's files for the whole test. A second configure() in the same test opens
    // the same folder, which is how a restart finds the writes left in the queue.
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    // The repository is handed a pointer to this session, so it has to live until the repository
    // is closed.
    FixedSession session_;
    QJsonObject shift_;
    QString org_, excavator_, truck_, dozer_, material_, user_;
    QByteArray token_;
    BrickLogsheetWriter writer_;
    // Every request of this test carries it, so a fault rule reaches this test alone.
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Id of the fault rule now in force, 0 when there is none. TearDown relies on it to know
    // whether a rule must be removed.
    int fault_ = 0;

    // The order matters: the token is needed for each read, and the session must hold user and
    // token before configure() passes it on. A failed ASSERT ends the set-up at once, before a
    // repository is opened on half-filled ids.
    void SetUp() override {
        be_ = std::make_unique<Backend>(DevserverInfo::get());
        const QJsonObject clerk = be_->info().account("tally_clerk", "KESTREL", "NPIT");
        token_ = be_->token(clerk["email"].toString());
        user_ = clerk["id"].toString();
        session_.set(user_, QString::fromUtf8(token_));
        const QJsonArray shifts =
            be_->get("/rest/v1/shifts?select=id,org_id,site_id,starts_at&status=eq.in_progress&site_id=eq." + kNorthPit,
                     token_).rows();
        // Exactly one running shift is expected at the site, because the lines, loads and hour
        // ends built below hang on it.
        ASSERT_EQ(shifts.size(), 1);
        shift_ = shifts[0].toObject();
        org_ = shift_["org_id"].toString();
        excavator_ = machineOf("excavator");
        truck_ = machineOf("adt");
        dozer_ = machineOf("dozer");
        const QJsonArray materials = be_->get("/rest/v1/materials?select=id&org_id=eq." + org_ + "&limit=1", token_).rows();
        ASSERT_EQ(materials.size(), 1);
        material_ = materials[0].toObject()["id"].toString();
        configure();
    }
    // Runs after a failed ASSERT too, so a fault rule doesn't outlive its test. The repository
    // closes first, so that writes still waiting are not sent the moment the rule is lifted.
    void TearDown() override {
        AppRepository::close();
        if (fault_) be_->admin("DELETE", "/faults/" + QString::number(fault_));
    }

    // Uses EXPECT and not ASSERT, since ASSERT can only return from a void function. A missing
    // class therefore marks the test as failed but still gives back an empty id.
    QString machineOf(const QString& cls) {
        const QJsonArray m =
            be_->get("/rest/v1/machines?select=id&site_id=eq." + kNorthPit + "&class=eq." + cls + "&limit=1", token_).rows();
        EXPECT_EQ(m.size(), 1) << cls.toStdString();
        return m.isEmpty() ? QString() : m[0].toObject()["id"].toString();
    }
    // Opens the repository on dir_ with the real backend behind it. Tests that play a restart call
    // it again after AppRepository::close(); folder, session and scope stay the same, so the new
    // repository takes over the old queue and still matches this test's fault rule.
    void configure() {
        EnvValues env;
        env.appEnv = QStringLiteral("e2e");
        env.supabaseUrl = be_->info().url;
        env.supabaseAnonKey = be_->info().publicKey;
        BackendLink link;
        link.session = &session_;
        link.interval = std::chrono::milliseconds(100);
        // The scope is captured by value, so each client the factory makes carries the same header
        // value without reaching back into the fixture.
        link.transport = [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); };
        RepositorySetup setup;
        setup.supportDirectory = dir_.path();
        AppRepository::configure(withBackend(setup, env, link));
    }
    AppRepository& repo() { return AppRepository::instance(); }
    // The server cut off for this test: its requests lose their socket.
    void dropRequests() {
        // The rule matches on header name and value together. The scope is given to the
        // repository's clients and not to be_, so server() can still look at the tables while the
        // writer is cut off.
        const QJsonObject rule{
            {"match", QJsonObject{{"header", QJsonObject{{"name", ScopedHttpClient::kHeader},
                                                         {"value", QString::fromUtf8(scope_)}}}}},
            {"drop", true}};
        // A reply without a number as id turns into 0, which the next check catches before a test
        // goes on with no rule in place.
        fault_ = be_->admin("POST", "/faults", rule).json().toObject()["id"].toInt();
        ASSERT_GT(fault_, 0);
    }
    void restoreRequests() {
        // On failure this returns before fault_ is cleared, so TearDown tries the removal again.
        // After a success the 0 keeps TearDown from deleting the rule twice.
        ASSERT_EQ(be_->admin("DELETE", "/faults/" + QString::number(fault_)).status, 204);
        fault_ = 0;
    }
    // Waits for a write and gives its outcome. If the future failed, result() would throw, so a
    // made-up refusal with the code "none" is returned instead. It satisfies neither wasTaken()
    // nor a check for a real code such as 23505.
    WriteOutcome outcomeOf(const QFuture<WriteOutcome>& f, int ms = 20000) {
        EXPECT_TRUE(waitFor(f, ms));
        EXPECT_FALSE(failureOf(f));
        return f.isFinished() && !failureOf(f) ? f.result() : WriteOutcome::refused(0, "none", "no answer");
    }
    // Reads a row by id past the repository, so a local copy can't pass for the server's. The list
    // is empty when the server returns no such row, and callers check its size before they use
    // rows[0].
    QJsonArray server(const QString& table, const QString& id, const QString& columns = "*") {
        return be_->get("/rest/v1/" + table + "?select=" + columns + "&id=eq." + id, token_).rows();
    }
    // The shift's first hour: always reached, whenever the run starts.
    Instant hour() const { return *Instant::parseIso(shift_["starts_at"].toString()); }
    // An hour slot of the shift that no other run writes into, so what an
    // hour end ends there is this test's alone.
    Instant ownHour() const { return hour().addSecs(-3600 * (1 + QRandomGenerator::global()->bounded(500000))); }

    // The line as the server holds it: once, ended with the reason.
    void expectEndedOnServer(const LogsheetLine& l, const QString& reason) {
        const QJsonArray rows = server("logsheet_lines", l.id, "id,end_date,end_reason");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_FALSE(rows[0].toObject()["end_date"].isNull()) << "the hour end went out after the lines it ends";
        EXPECT_EQ(rows[0].toObject()["end_reason"].toString(), reason);
    }
    // A second truck's line under the same unit in the same hour.
    LogsheetLine besideOf(const LogsheetLine& a) {
        // Copying keeps shift, hour slot and excavator, the three values an hour end of the
        // loading unit is called with. The new id makes it a second row rather than a new version
        // of the first.
        LogsheetLine b = a;
        b.id = newId();
        b.truckId = machineOf("rdt").isEmpty() ? truck_ : machineOf("rdt");
        return b;
    }

    // Builds a line without saving it. Each call has a new id but the same hour slot, so tests
    // that count what an hour end ended must set the slot to ownHour().
    LogsheetLine line() const {
        LogsheetLine l;
        l.id = newId();
        l.orgId = org_;
        l.siteId = kNorthPit;
        l.shiftId = shift_["id"].toString();
        l.hourSlot = hour().toUtc();
        l.excavatorId = excavator_;
        l.truckId = truck_;
        l.materialId = material_;
        l.factor = 14.5;
        l.createdBy = user_;
        return l;
    }
    // Takes shift, line, slot, machines and factor from the line as it is at this moment. Change
    // the line first and build the load afterwards, or the two no longer belong together. The
    // volume is loads times factor: 2 loads at 14.5 make 29.
    ProductionTransaction loadOn(const LogsheetLine& l, qint64 loads = 1) const {
        ProductionTransaction t;
        t.id = newId();
        t.orgId = org_;
        t.siteId = kNorthPit;
        t.shiftId = l.shiftId;
        t.lineId = l.id;
        t.hourSlot = l.hourSlot;
        t.excavatorId = l.excavatorId;
        t.truckId = l.truckId;
        t.materialId = l.materialId;
        t.kind = TransactionKind::load;
        t.loadNumber = 1;
        t.loads = loads;
        t.factor = l.factor;
        t.capturedBy = user_;
        t.capturedAt = Instant::currentUtc();
        return t;
    }
};

TEST_F(LogsheetWriterOnline, AnAppendedRowNeverOverwritesTheServersRow) {
    const LogsheetLine l = line();
    EXPECT_TRUE(outcomeOf(writer_.saveLine(l)).wasTaken());
    ProductionTransaction t = loadOn(l, 1);
    EXPECT_TRUE(outcomeOf(writer_.appendTransaction(t)).wasTaken());
    // The first insert must have left the queue before the same id is sent again, so that the
    // second one meets a row already stored.
    ASSERT_TRUE(waitFor([&] { return repo().pendingWriteCount() == 0; }, 20000));
    // Same id, other content: an upsert would leave 5 on the server, an insert leaves the 1 that
    // is checked at the end.
    t.loads = 5;
    const WriteOutcome again = outcomeOf(writer_.appendTransaction(t));
    EXPECT_TRUE(again.wasRefused()) << "the second insert was not refused as a duplicate";
    // 23505 is the PostgreSQL code for a unique violation, so the refusal came from the existing
    // key and not from some other rule.
    EXPECT_EQ(again.code, "23505");
    const QJsonArray rows = server("production_transactions", t.id, "id,loads");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["loads"].toInt(), 1);
}

TEST_F(LogsheetWriterOnline, OfflineTwoLineSavesAndAnHourEndWaitInOrderAndSurviveARestart) {
    repo().stopQueue();  // this device is offline
    LogsheetLine a = line();
    LogsheetLine b = besideOf(a);
    ASSERT_TRUE(waitFor(writer_.saveLine(a)));
    ASSERT_TRUE(waitFor(writer_.saveLine(b)));
    ProductionTransaction ta = loadOn(a, 2);
    ASSERT_TRUE(waitFor(writer_.appendTransaction(ta)));
    // Even offline the future finishes. It holds no value, as opposed to an exception, because the
    // call is stored and has not been answered.
    auto ended = writer_.endMachineHour(shift_["id"].toString(), excavator_, a.hourSlot, QStringLiteral("hour ended"),
                                        Instant::currentUtc(), std::nullopt);
    ASSERT_TRUE(waitFor(ended));
    EXPECT_FALSE(failureOf(ended));
    EXPECT_FALSE(ended.result().has_value()) << "kept in the queue: no answer yet";
    const QList<QVariantMap> waiting = repo().queue().pendingWrites();
    // Two lines, one load and the hour end, in the order they were made. The hour end has to be
    // last, since it can only end rows the server already has.
    ASSERT_EQ(waiting.size(), 4);
    EXPECT_TRUE(waiting[0].value("url").toString().contains("logsheet_lines"));
    EXPECT_TRUE(waiting[1].value("url").toString().contains("logsheet_lines"));
    EXPECT_TRUE(waiting[3].value("url").toString().contains("rpc/end_machine_hour"));
    // Closing drops the repository with all four writes unsent; what the next one sends can only
    // come from the files in dir_.
    AppRepository::close();

    configure();  // the queue starts with the file it left
    ASSERT_TRUE(waitFor([&] { return repo().pendingWriteCount() == 0; }, 20000));
    // Had the hour end overtaken the lines, it would have found nothing to end and their end_date
    // would still be null.
    for (const LogsheetLine& l : {a, b}) expectEndedOnServer(l, "hour ended");
    const QJsonArray tx = server("production_transactions", ta.id, "id,end_date");
    ASSERT_EQ(tx.size(), 1);
    EXPECT_FALSE(tx[0].toObject()["end_date"].isNull());
}

TEST_F(LogsheetWriterOnline, EveryOperationRoundTripsToTheServer) {
    const QString shiftId = shift_["id"].toString();
    const LogsheetLine l = line();
    ProductionTransaction t = loadOn(l, 3);
    MachineMeterReading reading;
    reading.id = newId();
    reading.orgId = org_;
    reading.siteId = kNorthPit;
    reading.shiftId = shiftId;
    reading.machineId = dozer_;
    reading.kind = MeterKind::interim;
    reading.reading = 1234.5;
    reading.source = MeterSource::typed;
    reading.readAt = Instant::currentUtc();
    reading.capturedBy = user_;
    reading.capturedAt = Instant::currentUtc();
    HourComment comment;
    comment.id = newId();
    comment.orgId = org_;
    comment.siteId = kNorthPit;
    comment.shiftId = shiftId;
    comment.excavatorId = excavator_;
    comment.hourSlot = l.hourSlot;
    comment.comment = QStringLiteral("waited on the dozer");
    comment.capturedBy = user_;
    comment.capturedAt = Instant::currentUtc();
    const QJsonArray duties = be_->get("/rest/v1/duties?select=id&site_id=eq." + kNorthPit + "&limit=1", token_).rows();
    ASSERT_EQ(duties.size(), 1);
    MachineShiftDuty duty;
    duty.id = newId();
    duty.orgId = org_;
    duty.siteId = kNorthPit;
    duty.shiftId = shiftId;
    duty.machineId = dozer_;
    duty.dutyId = duties[0].toObject()["id"].toString();
    Operator person;
    person.id = newId();
    person.orgId = org_;
    person.siteId = kNorthPit;
    // Part of the id goes into the name so that operators from different runs can be told apart.
    person.name = QStringLiteral("T. Nkosi ") + person.id.left(6);
    person.active = true;
    Rollover rollover;
    rollover.id = newId();
    rollover.orgId = org_;
    rollover.siteId = kNorthPit;
    rollover.shiftId = shiftId;
    rollover.machineId = dozer_;
    rollover.openingHours = 100;
    rollover.closingHours = 102.5;
    rollover.bcmFactor = 40;
    rollover.capturedBy = user_;
    rollover.capturedAt = Instant::currentUtc();
    QFuture<QList<Shift>> shifts = repo().get<Shift>(ReadPolicy::awaitRemote, Query().eq(QStringLiteral("id"), shiftId));
    ASSERT_TRUE(waitFor(shifts, 20000));
    ASSERT_EQ(shifts.result().size(), 1);
    // The shift is written back with the values just read, because the other tests depend on it
    // staying in progress.
    Shift unchanged = shifts.result().first();
    unchanged.primaryKey.reset();

    // The braces are evaluated from left to right, so all eight writes are started in this order
    // before the first is waited for. The line stands ahead of the load that points to it.
    struct Step {
        const char* op;
        QFuture<WriteOutcome> sent;
    } steps[] = {
        {"saveLine", writer_.saveLine(l)},
        {"appendTransaction", writer_.appendTransaction(t)},
        {"appendReading", writer_.appendReading(reading)},
        {"saveHourComment", writer_.saveHourComment(comment)},
        {"saveMachineShiftDuty", writer_.saveMachineShiftDuty(duty)},
        {"saveOperator", writer_.saveOperator(person)},
        {"saveRollover", writer_.saveRollover(rollover)},
        {"saveShift", writer_.saveShift(unchanged)},
    };
    for (auto& step : steps) {
        const WriteOutcome o = outcomeOf(step.sent);
        EXPECT_TRUE(o.wasTaken()) << step.op << ": " << o.code.toStdString() << " " << o.message.toStdString();
    }
    // One telling column per table is compared with the value that was sent, so a row that arrived
    // with the wrong content is noticed as well as a missing one.
    struct Row {
        const char* table;
        QString id;
        const char* column;
        QJsonValue value;
    } rows[] = {
        {"logsheet_lines", l.id, "truck_id", truck_},
        {"production_transactions", t.id, "loads", 3},
        {"machine_meter_readings", reading.id, "reading", 1234.5},
        {"hour_comments", comment.id, "comment", "waited on the dozer"},
        {"machine_shift_duties", duty.id, "duty_id", duty.dutyId},
        {"operators", person.id, "name", person.name},
        {"rollovers", rollover.id, "closing_hours", 102.5},
        {"shifts", shiftId, "status", shift_["status"].toString("in_progress")},
    };
    for (const auto& r : rows) {
        const QJsonArray got = server(r.table, r.id, QString("id,") + r.column);
        ASSERT_EQ(got.size(), 1) << r.table;
        EXPECT_EQ(got[0].toObject()[r.column], r.value) << r.table;
    }

    // Comes after the table check above, which needs the rollover on the server. The delete has to
    // clear both the server's row and the local copy.
    EXPECT_TRUE(outcomeOf(writer_.deleteRollover(rollover)).wasTaken());
    EXPECT_TRUE(server("rollovers", rollover.id, "id").isEmpty()) << "the delete reached the server";
    EXPECT_TRUE(repo().getLocal<Rollover>(Query().eq(QStringLiteral("id"), rollover.id)).isEmpty());
}

TEST_F(LogsheetWriterOnline, AnHourEndAnswersWhatItEndedOnTheServer) {
    LogsheetLine a = line();
    // The counts below are exact, so the slot must hold no lines from other runs. ownHour() draws
    // a slot between 1 and 500000 hours before the shift's start.
    a.hourSlot = ownHour();
    LogsheetLine b = besideOf(a);
    // Set before loadOn() copies the factor, so that the second load counts with 20 and not with
    // 14.5.
    b.factor = 20;
    ProductionTransaction ta = loadOn(a, 2);  // 2 x 14.5
    ProductionTransaction tb = loadOn(b, 3);  // 3 x 20
    for (auto sent : {writer_.saveLine(a), writer_.saveLine(b), writer_.appendTransaction(ta),
                      writer_.appendTransaction(tb)})
        EXPECT_TRUE(outcomeOf(sent).wasTaken());
    // The loading unit ends its hour: both of its lines, and their loads.
    auto ended = writer_.endMachineHour(a.shiftId, excavator_, a.hourSlot, QStringLiteral("unit down"),
                                        Instant::currentUtc(), std::nullopt);
    ASSERT_TRUE(waitFor(ended, 20000));
    ASSERT_FALSE(failureOf(ended));
    ASSERT_TRUE(ended.result().has_value()) << "the server answered the call";
    // In order: 2 lines, 2 transactions, 2 + 3 = 5 loads, and 29 + 60 = 89 for the volume. The
    // different factors show that each load is counted with its own.
    EXPECT_EQ(*ended.result(), (EndedHour{2, 2, 5, 2 * 14.5 + 3 * 20}));
    const QJsonArray rows = server("logsheet_lines", b.id, "id,end_reason,end_machine_id");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["end_reason"].toString(), "unit down");
    // The machine given to the call is recorded as the one that ended the line, also on the line
    // of the second truck.
    EXPECT_EQ(rows[0].toObject()["end_machine_id"].toString(), excavator_);

    // Nothing is left to end: an answer of zeros, not none.
    auto again = writer_.endMachineHour(a.shiftId, excavator_, a.hourSlot, QStringLiteral("unit down"),
                                        Instant::currentUtc(), std::nullopt);
    ASSERT_TRUE(waitFor(again, 20000));
    ASSERT_FALSE(failureOf(again));
    // Rows that are already ended are not counted again. The zeros mean the server answered, while
    // an empty optional would mean the call is still waiting.
    EXPECT_EQ(again.result(), std::optional<EndedHour>(EndedHour{}));
}

TEST_F(LogsheetWriterOnline, WithTheServerCutOffLineSavesAndAnHourEndWaitInOrderAndReachItWhenItIsBack) {
    // Unlike stopQueue(), this leaves the queue running: requests are really tried and lose their
    // connection, and the writes must then be kept as queued.
    dropRequests();
    LogsheetLine a = line();
    a.hourSlot = ownHour();
    LogsheetLine b = besideOf(a);
    EXPECT_TRUE(outcomeOf(writer_.saveLine(a)).wasQueued());
    EXPECT_TRUE(outcomeOf(writer_.saveLine(b)).wasQueued());
    auto ended = writer_.endMachineHour(a.shiftId, excavator_, a.hourSlot, QStringLiteral("hour ended"),
                                        Instant::currentUtc(), std::nullopt);
    ASSERT_TRUE(waitFor(ended, 20000));
    EXPECT_FALSE(failureOf(ended));
    EXPECT_FALSE(ended.result().has_value()) << "kept in the queue: no answer yet";
    const QList<QVariantMap> waiting = repo().queue().pendingWrites();
    ASSERT_EQ(waiting.size(), 3);
    // Both lines go to the same table, so the url can't tell them apart. The id in the body shows
    // that a still stands ahead of b.
    EXPECT_TRUE(waiting[0].value("body").toString().contains(a.id));
    EXPECT_TRUE(waiting[1].value("body").toString().contains(b.id));
    EXPECT_TRUE(waiting[2].value("url").toString().contains("rpc/end_machine_hour"));
    EXPECT_TRUE(server("logsheet_lines", a.id, "id").isEmpty()) << "nothing got through the cut";
    // The repository is closed before the cut is lifted, so it is the restarted one that delivers
    // the three writes from the file.
    AppRepository::close();

    restoreRequests();
    configure();  // the queue starts with the file it left
    ASSERT_TRUE(waitFor([&] { return repo().pendingWriteCount() == 0; }, 30000));
    for (const LogsheetLine& l : {a, b}) expectEndedOnServer(l, "hour ended");
}

TEST_F(LogsheetWriterOnline, AQueuedHourEndInAShiftOpenedHereOfflineEndsTheLinesOfTheServersShift) {
    const QString serverShift = shift_["id"].toString();
    QFuture<QList<Shift>> read = repo().get<Shift>(ReadPolicy::awaitRemote, Query().eq(QStringLiteral("id"), serverShift));
    ASSERT_TRUE(waitFor(read, 20000));
    ASSERT_EQ(read.result().size(), 1);
    // This device opens the same window offline under its own id, not
    // knowing the server has it already.
    Shift mine = read.result().first();
    // A new id with the window left as it was makes this a rival of the server's shift. The
    // server's timestamps are removed because a shift opened on this device wouldn't have them
    // yet.
    mine.id = newId();
    mine.primaryKey.reset();
    mine.createdAt.reset();
    mine.updatedAt.reset();
    repo().stopQueue();
    EXPECT_TRUE(outcomeOf(writer_.saveShift(mine)).wasQueued());
    LogsheetLine l = line();
    // The line names the local shift, and loadOn() and the hour end below take the same id. All
    // three must later be turned to the server's shift, since the local one is never stored there.
    l.shiftId = mine.id;
    l.hourSlot = ownHour();
    EXPECT_TRUE(outcomeOf(writer_.saveLine(l)).wasQueued());
    ProductionTransaction t = loadOn(l, 2);
    EXPECT_TRUE(outcomeOf(writer_.appendTransaction(t)).wasQueued());
    auto ended = writer_.endMachineHour(mine.id, excavator_, l.hourSlot, QStringLiteral("hour ended"),
                                        Instant::currentUtc(), std::nullopt);
    ASSERT_TRUE(waitFor(ended, 20000));
    EXPECT_FALSE(failureOf(ended));

    repo().startQueue();  // back online: the shift is refused as a duplicate
    // The count reaches 0 only when the refused shift has left the queue too, so one refusal must
    // not hold up the writes behind it.
    ASSERT_TRUE(waitFor([&] { return repo().pendingWriteCount() == 0; }, 30000));
    const QJsonArray rows = server("logsheet_lines", l.id, "id,shift_id,end_date,end_reason");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["shift_id"].toString(), serverShift) << "the line moved to the server's shift";
    EXPECT_FALSE(rows[0].toObject()["end_date"].isNull()) << "the hour end followed it there";
    EXPECT_EQ(rows[0].toObject()["end_reason"].toString(), "hour ended");
    // The load has to move along with its line; left under the local id it would point to a shift
    // the server doesn't have.
    const QJsonArray tx = server("production_transactions", t.id, "id,shift_id,end_date");
    ASSERT_EQ(tx.size(), 1);
    EXPECT_EQ(tx[0].toObject()["shift_id"].toString(), serverShift);
    EXPECT_FALSE(tx[0].toObject()["end_date"].isNull());
    EXPECT_TRUE(server("shifts", mine.id, "id").isEmpty()) << "no second shift for the window";
}

}  // namespace
}  // namespace qrd::test
