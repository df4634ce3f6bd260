// The logsheet writer through the real request queue against the local
// backend, as the North Pit clerk.
#include <QTemporaryDir>
#include <QUuid>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/modules/logsheet/controllers/logsheet_writer.h"
#include "devserver/backend_client.h"
#include "support/private_devserver.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

template <class T>
std::exception_ptr failureOf(const QFuture<T>& f) {
    try {
        QFuture<T>(f).waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

class LogsheetWriterOnline : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    QJsonObject shift_;
    QString org_, excavator_, truck_, dozer_, material_, user_;
    QByteArray token_;
    BrickLogsheetWriter writer_;

    void SetUp() override {
        be_ = std::make_unique<Backend>(DevserverInfo::get());
        const QJsonObject clerk = be_->info().account("tally_clerk", "KESTREL", "NPIT");
        token_ = be_->token(clerk["email"].toString());
        user_ = clerk["id"].toString();
        session_.set(user_, QString::fromUtf8(token_));
        const QJsonArray shifts =
            be_->get("/rest/v1/shifts?select=id,org_id,site_id,starts_at&status=eq.in_progress&site_id=eq." + kNorthPit,
                     token_).rows();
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
    void TearDown() override { AppRepository::close(); }

    QString machineOf(const QString& cls) {
        const QJsonArray m =
            be_->get("/rest/v1/machines?select=id&site_id=eq." + kNorthPit + "&class=eq." + cls + "&limit=1", token_).rows();
        EXPECT_EQ(m.size(), 1) << cls.toStdString();
        return m.isEmpty() ? QString() : m[0].toObject()["id"].toString();
    }
    void configure() {
        EnvValues env;
        env.appEnv = QStringLiteral("e2e");
        env.supabaseUrl = be_->info().url;
        env.supabaseAnonKey = be_->info().publicKey;
        BackendLink link;
        link.session = &session_;
        link.interval = std::chrono::milliseconds(100);
        RepositorySetup setup;
        setup.supportDirectory = dir_.path();
        AppRepository::configure(withBackend(setup, env, link));
    }
    AppRepository& repo() { return AppRepository::instance(); }
    QJsonArray server(const QString& table, const QString& id, const QString& columns = "*") {
        return be_->get("/rest/v1/" + table + "?select=" + columns + "&id=eq." + id, token_).rows();
    }
    // The shift's first hour: always reached, whenever the run starts.
    Instant hour() const { return *Instant::parseIso(shift_["starts_at"].toString()); }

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
    ASSERT_TRUE(waitFor(writer_.saveLine(l)));
    ProductionTransaction t = loadOn(l, 1);
    ASSERT_TRUE(waitFor(writer_.appendTransaction(t)));
    ASSERT_TRUE(waitFor([&] { return repo().pendingWriteCount() == 0; }, 20000));
    t.loads = 5;
    auto again = writer_.appendTransaction(t);
    ASSERT_TRUE(waitFor(again, 20000));
    try {
        std::rethrow_exception(failureOf(again));
    } catch (const BackendError& e) {
        EXPECT_EQ(e.code(), "23505");
    } catch (...) {
        ADD_FAILURE() << "the second insert was not refused as a duplicate";
    }
    const QJsonArray rows = server("production_transactions", t.id, "id,loads");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["loads"].toInt(), 1);
}

TEST_F(LogsheetWriterOnline, OfflineTwoLineSavesAndAnHourEndWaitInOrderAndSurviveARestart) {
    repo().stopQueue();  // this device is offline
    LogsheetLine a = line();
    LogsheetLine b = line();
    b.truckId = machineOf("rdt").isEmpty() ? truck_ : machineOf("rdt");
    ASSERT_TRUE(waitFor(writer_.saveLine(a)));
    ASSERT_TRUE(waitFor(writer_.saveLine(b)));
    ProductionTransaction ta = loadOn(a, 2);
    ASSERT_TRUE(waitFor(writer_.appendTransaction(ta)));
    auto ended = writer_.endMachineHour(shift_["id"].toString(), excavator_, a.hourSlot, QStringLiteral("hour ended"),
                                        Instant::currentUtc(), std::nullopt);
    ASSERT_TRUE(waitFor(ended));
    EXPECT_FALSE(failureOf(ended));
    EXPECT_FALSE(ended.result().has_value()) << "kept in the queue: no answer yet";
    const QList<QVariantMap> waiting = repo().queue().pendingWrites();
    ASSERT_EQ(waiting.size(), 4);
    EXPECT_TRUE(waiting[0].value("url").toString().contains("logsheet_lines"));
    EXPECT_TRUE(waiting[1].value("url").toString().contains("logsheet_lines"));
    EXPECT_TRUE(waiting[3].value("url").toString().contains("rpc/end_machine_hour"));
    AppRepository::close();

    configure();  // the queue starts with the file it left
    ASSERT_TRUE(waitFor([&] { return repo().pendingWriteCount() == 0; }, 20000));
    for (const LogsheetLine& l : {a, b}) {
        const QJsonArray rows = server("logsheet_lines", l.id, "id,end_date,end_reason");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_FALSE(rows[0].toObject()["end_date"].isNull()) << "the hour end went out after the lines it ends";
        EXPECT_EQ(rows[0].toObject()["end_reason"].toString(), "hour ended");
    }
    const QJsonArray tx = server("production_transactions", ta.id, "id,end_date");
    ASSERT_EQ(tx.size(), 1);
    EXPECT_FALSE(tx[0].toObject()["end_date"].isNull());
}

}  // namespace
}  // namespace qrd::test
