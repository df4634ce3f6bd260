// The logsheet writer over a repository in a temporary folder and a backend
// in memory.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/modules/logsheet/controllers/logsheet_writer.h"
#include "fakes/fake_remote_provider.h"
#include "support/await_future.h"

using namespace qrd;

namespace {

// A complete load with fixed values, captured at 08:10 inside its 08:00 slot. Only the id varies,
// so tests can write several rows that don't collide.
ProductionTransaction row(const QString& id) {
    ProductionTransaction t;
    t.id = id;
    t.orgId = QStringLiteral("org");
    t.siteId = QStringLiteral("site");
    t.shiftId = QStringLiteral("shift");
    t.lineId = QStringLiteral("line");
    t.hourSlot = Instant::utc(2026, 3, 5, 8);
    t.excavatorId = QStringLiteral("ex01");
    t.truckId = QStringLiteral("dt01");
    t.materialId = QStringLiteral("coal");
    t.loads = 1;
    t.factor = 14.5;
    t.capturedBy = QStringLiteral("clerk");
    t.capturedAt = Instant::utc(2026, 3, 5, 8, 10);
    return t;
}

// Each case pairs a raw server answer with what endedHourOf makes of it. Where there is a map,
// absent fields count as 0; where there is none, as with an empty list, null or a bare number, the
// result is empty. That keeps "ended nothing" apart from "no answer".
TEST(EndedHourAnswer, IsReadFromAListOfOneMapOrAMap) {
    struct Case {
        const char* name;
        QJsonValue answer;
        std::optional<EndedHour> ended;
    } cases[] = {
        {"a list of one map",
         QJsonArray{QJsonObject{{"lines_ended", 2}, {"transactions_ended", 5}, {"loads_ended", 4}, {"bcm_removed", 58.5}}},
         EndedHour{2, 5, 4, 58.5}},
        {"a map", QJsonObject{{"lines_ended", 1}}, EndedHour{1, 0, 0, 0}},
        {"no bcm_removed gives 0", QJsonArray{QJsonObject{{"lines_ended", 3}, {"loads_ended", 7}}}, EndedHour{3, 0, 7, 0}},
        {"an empty list", QJsonArray{}, std::nullopt},
        {"nothing", QJsonValue(), std::nullopt},
        {"a number", QJsonValue(3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BrickLogsheetWriter::endedHourOf(c.answer), c.ended) << c.name;
}

// Needs a process state in which no repository is configured, so it stays outside the fixture
// below, whose TearDown closes the one it opened. The error has to arrive through the future: the
// calls themselves must return normally, or the list couldn't be built.
TEST(BrickLogsheetWriter, WithoutARepositoryEveryOperationFailsWithTheStateSentence) {
    BrickLogsheetWriter writer;
    QList<QFuture<WriteOutcome>> writes{writer.appendTransaction(row("a")), writer.saveLine({}), writer.saveShift({}),
                                        writer.deleteRollover({})};
    for (auto& f : writes) {
        // waitForFinished rethrows what the future holds. Reaching the line after it means the
        // write succeeded without a repository.
        try {
            f.waitForFinished();
            ADD_FAILURE() << "a write went through";
        } catch (const StateError& e) {
            EXPECT_EQ(e.sentence(), QString::fromUtf8(BrickLogsheetWriter::kNotConfigured));
        }
    }
    // Checked apart from the others because its future holds an optional EndedHour and so doesn't
    // fit into the list of write outcomes.
    auto ended = writer.endMachineHour("s", "m", Instant::utc(2026, 3, 5, 8), "r", Instant::utc(2026, 3, 5, 9), {});
    EXPECT_THROW(ended.waitForFinished(), StateError);
}

// Opens a real repository in a temporary folder with the fake as its remote. The fixture shares
// ownership of the fake, so a test can set the next answers in refuseWith or callAnswer and
// afterwards read what was recorded in modes and calls.
class BrickWriter : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    void SetUp() override {
        RepositorySetup s;
        s.supportDirectory = dir_.path();
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.supabaseUrl = QStringLiteral("https://a.example.test");
        s.env = env;
        s.remote = remote_;
        AppRepository::configure(s);
    }
    void TearDown() override { AppRepository::close(); }
};

// Every write is awaited before the next one starts, so the recorded modes line up with the calls:
// load, reading, line. Insert-only matters for the first two because a repeated id must not
// overwrite a captured row.
TEST_F(BrickWriter, TransactionsAndReadingsAreInsertOnlyAndTheRestUpserts) {
    BrickLogsheetWriter writer;
    qrd::testing::awaited(writer.appendTransaction(row("t1"))).waitForFinished();
    MachineMeterReading reading;
    reading.id = QStringLiteral("r1");
    reading.machineId = QStringLiteral("ex01");
    qrd::testing::awaited(writer.appendReading(reading)).waitForFinished();
    LogsheetLine line;
    line.id = QStringLiteral("l1");
    qrd::testing::awaited(writer.saveLine(line)).waitForFinished();
    ASSERT_EQ(remote_->modes.size(), 3);
    EXPECT_EQ(remote_->modes[0], WriteMode::insertOnly);
    EXPECT_EQ(remote_->modes[1], WriteMode::insertOnly);
    EXPECT_EQ(remote_->modes[2], WriteMode::upsert);
    // The load is also found in the local copy, not just handed to the remote.
    EXPECT_EQ(AppRepository::instance().getLocal<ProductionTransaction>().size(), 1);
}

// The fake's answer decides the outcome: no error is taken, a 501 keeps the write for another try,
// and a 403 refuses it for good. The backend's code must be passed on in the last two cases.
TEST_F(BrickWriter, EveryWriteAnswersWhatBecameOfIt) {
    struct Case {
        const char* name;
        std::optional<BackendError> answer;
        WriteOutcome::Kind kind;
        const char* code;
    } cases[] = {
        {"taken", std::nullopt, WriteOutcome::Kind::taken, ""},
        {"kept in the queue", BackendError("501", "unknown internal error", 501), WriteOutcome::Kind::queued, "501"},
        {"refused", BackendError("42501", "Not allowed.", 403), WriteOutcome::Kind::refused, "42501"},
    };
    BrickLogsheetWriter writer;
    for (const auto& c : cases) {
        remote_->refuseWith = c.answer;
        Rollover r;
        // The case name is part of the ids, so rows left over from one case can't affect the next.
        r.id = QStringLiteral("r-") + c.name;
        r.machineId = QStringLiteral("ex01");
        // All three writes are started while the list is built, before the first is awaited. The
        // rollover is saved ahead of its own delete, so the check after the loop sees whether the
        // delete cleared the local row.
        for (auto f : {writer.appendTransaction(row(QStringLiteral("t-") + c.name)), writer.saveRollover(r),
                       writer.deleteRollover(r)}) {
            const WriteOutcome o = qrd::testing::awaitResult(f);
            EXPECT_EQ(o.kind, c.kind) << c.name;
            if (c.kind != WriteOutcome::Kind::taken) {
                EXPECT_EQ(o.code, c.code) << c.name;
            }
        }
        EXPECT_TRUE(AppRepository::instance().getLocal<Rollover>(Query().eq(QStringLiteral("id"), r.id)).isEmpty())
            << c.name << ": the mirror row goes whatever the server says";
    }
}

TEST_F(BrickWriter, AnHourEndIsAQueuedCallWithItsSixParameters) {
    remote_->callAnswer = QJsonArray{QJsonObject{{"lines_ended", 2}, {"bcm_removed", 29.0}}};
    BrickLogsheetWriter writer;
    auto ended = qrd::testing::awaitResult(writer.endMachineHour(
        "shift-1", "ex01", Instant::local(2026, 3, 5, 10), "wrong unit", Instant::utc(2026, 3, 5, 9, 30), std::nullopt));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->linesEnded, 2);
    EXPECT_EQ(ended->bcmRemoved, 29.0);
    ASSERT_EQ(remote_->calls.size(), 1);
    const auto& call = remote_->calls[0];
    EXPECT_EQ(call.procedure, "end_machine_hour");
    // The queued kind is what lets an hour end wait behind the lines it belongs to when the server
    // can't be reached.
    EXPECT_EQ(call.kind, CallKind::queued);
    EXPECT_EQ(call.params.value("p_shift_id").toString(), "shift-1");
    EXPECT_EQ(call.params.value("p_machine_id").toString(), "ex01");
    EXPECT_EQ(call.params.value("p_hour_slot").toString(), Instant::local(2026, 3, 5, 10).toUtc().toIso());
    EXPECT_EQ(call.params.value("p_reason").toString(), "wrong unit");
    EXPECT_EQ(call.params.value("p_ended_at").toString(), "2026-03-05T09:30:00.000Z");
    // The two checks together say that the parameter is sent and holds null; without an excavator
    // it must not simply be left out.
    EXPECT_TRUE(call.params.contains("p_excavator_id"));
    EXPECT_TRUE(call.params.value("p_excavator_id").isNull());
}

TEST_F(BrickWriter, AnHourEndKeptInTheQueueGivesNoneAndARefusalReachesTheCaller) {
    BrickLogsheetWriter writer;
    // The same 501 that leaves a row write queued gives an empty optional here, with no exception.
    remote_->refuseWith = BackendError(QStringLiteral("501"), QStringLiteral("unknown internal error"), 501);
    auto queued = qrd::testing::awaitResult(
        writer.endMachineHour("s", "m", Instant::utc(2026, 3, 5, 8), "r", Instant::utc(2026, 3, 5, 9), QString("ex01")));
    EXPECT_FALSE(queued);
    remote_->refuseWith = BackendError(QStringLiteral("42501"), QStringLiteral("Not allowed."), 403);
    auto refused = qrd::testing::awaited(
        writer.endMachineHour("s", "m", Instant::utc(2026, 3, 5, 8), "r", Instant::utc(2026, 3, 5, 9), QString("ex01")));
    // A refused row write is reported as a WriteOutcome, but a refused hour end has no such value
    // to return, so its future throws the BackendError and the caller must catch it.
    EXPECT_THROW(refused.waitForFinished(), BackendError);
}

}  // namespace
