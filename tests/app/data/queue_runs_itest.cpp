// A shift of loads captured through the repository while the server is cut
// off, then let through: the queue sends them in runs, and the server ends up
// with each load once, in the order captured; a load the server refuses is
// filed on its own while every other one lands.
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/records/production_transaction.h"
#include "devserver/backend_client.h"
#include "support/private_devserver.h"
#include "support/scoped_http_client.h"
#include "support/test_repository.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

// Loads are numbered from 1 to kLoads, so this is both the count and the last load number.
constexpr int kLoads = 2000;

// The ids, hour and factor a load takes over from one logsheet line of a running shift.
struct Place {
    QString org, site, shift, line, excavator, truck, material;
    Instant hour;
    double factor = 1;
};

// Both tests share one server and its tables, so each test marks its rows with a random id prefix
// and its requests with a random scope. SetUp points the repository singleton at that server, and
// TearDown closes it again.
class QueueRunsOnline : public OwnDevserverTest {
protected:
    // This hides the base's static of the same name, so the base version is called by hand, and
    // first: the next line already reads own_.
    static void SetUpTestSuite() {
        OwnDevserverTest::SetUpTestSuite();
        const Answer fixture = Backend(own_->info).admin("POST", "/fixture", QJsonObject{{"name", "arrival_order"}});
        ASSERT_EQ(fixture.status, 200) << fixture.body.constData();
    }

    QTemporaryDir dir_;
    std::unique_ptr<Backend> be_;
    FixedSession session_;
    QByteArray token_;
    QString user_;
    // Every request of this test carries the scope, so the fault rule that
    // cuts the server off reaches this test alone.
    QByteArray scope_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // The lower bound keeps the number at eight hex digits, the length of a UUID's first group. It
    // is the key by which the tests find their own rows in the server's tables.
    QString prefix_ = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x10000000u, 0xffffffffu), 8, 16);

    void SetUp() override {
        be_ = std::make_unique<Backend>(own_->info);
        const QJsonObject clerk = own_->info.account("tally_clerk", "KESTREL", "NPIT");  // captures at North Pit
        token_ = be_->token(clerk["email"].toString());
        user_ = clerk["id"].toString();
        ASSERT_FALSE(token_.isEmpty());
        session_.set(user_, QString::fromUtf8(token_));
        // The scope is copied into the factory function, so each client it makes carries the
        // header value that the fault rule matches.
        testing::configureOnline(dir_.path(), own_->info.url, own_->info.publicKey, session_,
                                 [scope = scope_] { return std::make_unique<ScopedHttpClient>(scope); });
    }
    // TearDown runs before the fixture's members are destroyed, so the repository closes while the
    // session and its folder still exist.
    void TearDown() override { AppRepository::close(); }

    // The running shift's latest line at a site.
    Place placeAt(const QString& siteCode) {
        Place p;
        // The checks here are EXPECT because ASSERT cannot be used in a function that returns a
        // value. With no row found, indexing the const array gives an undefined value, and the
        // place is left with empty ids.
        const QJsonArray sites = be_->get("/rest/v1/sites?select=id,org_id&code=eq." + siteCode, token_).rows();
        EXPECT_EQ(sites.size(), 1);
        p.site = sites[0].toObject()["id"].toString();
        p.org = sites[0].toObject()["org_id"].toString();
        const QJsonArray shifts =
            be_->get("/rest/v1/shifts?select=id&status=eq.in_progress&site_id=eq." + p.site, token_).rows();
        EXPECT_EQ(shifts.size(), 1);
        p.shift = shifts[0].toObject()["id"].toString();
        // Lines with an end_date are passed over; descending hour_slot with a limit of one then
        // picks the latest that remains.
        const QJsonArray lines =
            be_->get("/rest/v1/logsheet_lines?select=id,hour_slot,excavator_id,truck_id,material_id,factor"
                     "&end_date=is.null&order=hour_slot.desc&limit=1&shift_id=eq." + p.shift,
                     token_).rows();
        EXPECT_EQ(lines.size(), 1);
        const QJsonObject l = lines[0].toObject();
        p.line = l["id"].toString();
        p.excavator = l["excavator_id"].toString();
        p.truck = l["truck_id"].toString();
        p.material = l["material_id"].toString();
        p.factor = l["factor"].toDouble();
        p.hour = Instant::parseIso(l["hour_slot"].toString()).value_or(Instant{});
        return p;
    }

    // The load number fills the last group in twelve decimal digits: load 1234 ends in
    // 000000001234. An id can therefore be worked out again from its number, as the check of the
    // refused load does.
    QString idOf(int n) const { return QStringLiteral("%1-0000-4000-8000-%2").arg(prefix_).arg(n, 12, 10, QLatin1Char('0')); }

    // Loads at one place differ in id, number and capture time alone. The number doubles as the
    // position in the capture order, which arrivalOrder reads back.
    ProductionTransaction load(const Place& p, int n) const {
        ProductionTransaction t;
        t.id = idOf(n);
        t.orgId = p.org;
        t.siteId = p.site;
        t.shiftId = p.shift;
        t.lineId = p.line;
        t.hourSlot = p.hour;
        t.excavatorId = p.excavator;
        t.truckId = p.truck;
        t.materialId = p.material;
        t.kind = TransactionKind::load;
        t.loadNumber = n;
        t.loads = 1;
        t.factor = p.factor;
        t.capturedBy = user_;
        t.capturedAt = Instant::currentUtc();
        return t;
    }

    // Captures the loads with the server cut off, then lets them through and
    // waits until the queue is empty.
    void captureOfflineThenDrain(const std::function<ProductionTransaction(int)>& loadOf) {
        AppRepository& repo = AppRepository::instance();
        // The rule asks for both the REST path and this test's scope header. The answer's id is
        // kept because lifting the rule needs it.
        const Answer cut = be_->admin(
            "POST", "/faults",
            QJsonObject{{"match", QJsonObject{{"path", "/rest/v1/*"},
                                              {"header", QJsonObject{{"name", ScopedHttpClient::kHeader},
                                                                     {"value", QString::fromLatin1(scope_)}}}}},
                        {"drop", true}});
        ASSERT_EQ(cut.status, 201) << cut.body.constData();
        // Each write is awaited before the next begins, so the captures are made strictly in
        // number order. Without that the arrival order would prove nothing.
        for (int n = 1; n <= kLoads; ++n) {
            auto written = repo.write(loadOf(n), WriteMode::insertOnly);
            ASSERT_TRUE(waitFor(written)) << n;
            ASSERT_FALSE(written.result().outcome.wasRefused()) << n;
        }
        // A full count shows that nothing slipped through while the server was cut off, so what
        // arrives later came out of the queue.
        EXPECT_EQ(repo.pendingWriteCount(), kLoads);
        const Answer uncut = be_->admin("DELETE", "/faults/" + QString::number(cut.json().toObject()["id"].toInt()));
        ASSERT_EQ(uncut.status / 100, 2) << uncut.body.constData();
        QElapsedTimer drain;
        drain.start();
        ASSERT_TRUE(waitFor([&] { return repo.pendingWriteCount() == 0; }, 60000)) << repo.pendingWriteCount();
        std::printf("[ figures ] %d loads drained in %lld ms once the server answered\n", kLoads,
                    static_cast<long long>(drain.elapsed()));
    }

    // The rows of one table in the server's dump.
    QList<QJsonObject> dumped(const QByteArray& table) {
        const Answer dump = be_->admin("GET", "/dump?table=" + QString::fromUtf8(table), {}, 60000);
        EXPECT_EQ(dump.status, 200);
        QList<QJsonObject> rows;
        bool in = false;
        // The dump is read as sections: a line "-- arrivals" opens that table, and the lines after
        // it are one JSON object each until the next "-- " line. Rows outside the wanted section
        // are skipped.
        for (const QByteArray& line : dump.body.split('\n')) {
            if (line.startsWith("-- ")) {
                in = line.mid(3) == table;
                continue;
            }
            if (in && !line.isEmpty()) rows << QJsonDocument::fromJson(line).object();
        }
        return rows;
    }

    // Our load numbers in the order the server took them.
    QList<int> arrivalOrder() {
        // The dump's order is kept as it stands. The prefix leaves out what the other test sent to
        // the same server.
        QList<int> order;
        for (const QJsonObject& r : dumped("arrivals"))
            if (r["row_id"].toString().startsWith(prefix_)) order << r["load_number"].toInt();
        return order;
    }
};

TEST_F(QueueRunsOnline, ALoadsShiftCapturedOfflineArrivesOnceAndInCaptureOrder) {
    // The place is read from the server, so this has to come before the capture.
    const Place npit = placeAt("NPIT");
    captureOfflineThenDrain([&](int n) { return load(npit, n); });
    QList<int> expected;
    for (int n = 1; n <= kLoads; ++n) expected << n;
    EXPECT_EQ(arrivalOrder(), expected);
    // With count=exact the total stands after the slash in Content-Range, as in 0-999/2000, so the
    // check holds even when the answer carries just a part of the rows.
    const Answer held = be_->send("GET", "/rest/v1/production_transactions?select=id&line_id=eq." + npit.line +
                                             "&load_number=gte.1&id=like." + prefix_ + "*",
                                  {}, {{"Authorization", "Bearer " + token_}, {"Prefer", "count=exact"}});
    EXPECT_EQ(held.status / 100, 2) << held.body.constData();
    // Header names carry no fixed case, hence the walk through the headers instead of a lookup by
    // key.
    QByteArray range;
    for (auto it = held.headers.begin(); it != held.headers.end(); ++it)
        if (it.key().compare("Content-Range", Qt::CaseInsensitive) == 0) range = it.value();
    EXPECT_TRUE(range.endsWith("/" + QByteArray::number(kLoads))) << range.constData();
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
}

TEST_F(QueueRunsOnline, ALoadTheServerRefusesIsFiledAloneAndTheOthersLand) {
    const Place npit = placeAt("NPIT");
    const Place spit = placeAt("SPIT");  // where the North Pit clerk may not capture
    // A number well inside the shift leaves loads on both sides of the refusal, so the test shows
    // that those before and those after it land.
    constexpr int kRefused = 1234;
    captureOfflineThenDrain([&](int n) { return load(n == kRefused ? spit : npit, n); });
    QList<int> expected;
    for (int n = 1; n <= kLoads; ++n)
        if (n != kRefused) expected << n;
    // Comparing whole lists checks count and order at once: 1999 numbers, rising, with 1234 left
    // out. A load sent twice would fail here too.
    EXPECT_EQ(arrivalOrder(), expected);
    // The refusal is filed with the server's sentence, once the filing
    // itself has gone up.
    ASSERT_TRUE(waitFor([&] { return AppRepository::instance().pendingWriteCount() == 0; }, 20000));
    // The list is emptied at each poll, so rows seen twice are not counted twice and the size
    // check below speaks of a single dump.
    QList<QJsonObject> filed;
    ASSERT_TRUE(waitFor(
        [&] {
            filed.clear();
            for (const QJsonObject& r : dumped("refused_captures"))
                if (r["row_id"].toString().startsWith(prefix_)) filed << r;
            return !filed.isEmpty();
        },
        20000));
    ASSERT_EQ(filed.size(), 1);
    EXPECT_EQ(filed[0]["row_id"].toString(), idOf(kRefused));
    EXPECT_EQ(filed[0]["table_name"].toString(), QStringLiteral("production_transactions"));
    EXPECT_EQ(filed[0]["error"].toString(), QStringLiteral("Not allowed: this needs logsheet.capture at SPIT."));
}

}  // namespace
}  // namespace qrd::test
