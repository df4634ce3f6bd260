// What a refused write leaves on the device: the real request queue over a
// backend in memory, with the sync service's register of the run. A refused
// update or delete is the server's copy again at once; a refused insert
// stays, marked refused, until the program starts again; the refused body
// stays on record and is filed; a queued row is left alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "app/data/app_repository.h"
#include "app/data/backend_link.h"
#include "app/data/remote_authoritative.h"
#include "app/data/request_queue.h"
#include "app/data/services/sync_service.h"
#include "app/data/session_source.h"
#include "app/records/diesel_movement.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/await_future.h"
#include "support/test_repository.h"

namespace qrd::test {
namespace {

const QString kTable = QStringLiteral("diesel_movements");

DieselMovement fill(const QString& id, double litres) {
    DieselMovement m;
    m.id = id;
    m.orgId = QStringLiteral("org-1");
    m.siteId = QStringLiteral("site-1");
    m.shiftId = QStringLiteral("shift-1");
    m.sheetId = QStringLiteral("sheet-1");
    m.kind = DieselMoveKind::issue;
    m.toMachineId = QStringLiteral("ex01");
    m.litres = litres;
    m.issuedAt = Instant::utc(2026, 3, 5, 8);
    m.capturedBy = QStringLiteral("user-1");
    m.capturedAt = Instant::utc(2026, 3, 5, 8, 5);
    return m;
}

QJsonObject rowOf(const DieselMovement& m) { return brick::supabaseMappings().get<DieselMovement>().toSupabase(m); }

// The fills table of a backend in memory: reads by id (eq, in, gt) in id
// order up to their limit; writes taken, refused with 42501 by method, or
// kept for later (503) by id.
class MemoryBackend {
public:
    QMap<QString, QJsonObject> rows;
    QSet<QByteArray> refuse;  // methods refused on the fills table
    QSet<QString> keep;       // ids whose writes the server does not answer now
    bool readsFail = false;
    int reads = 0;
    QList<QJsonObject> filed;  // rows handed to "file_refused_captures"

    HttpResult answer(const HttpRequest& r) {
        const QString path = r.url.path();
        if (path.endsWith(QLatin1String("/rpc/file_refused_captures"))) {
            for (const auto& v : QJsonDocument::fromJson(r.body).object().value("p_rows").toArray())
                filed.append(v.toObject());
            return HttpResult::answer(200, "null");
        }
        if (!path.endsWith(QLatin1String("/rest/v1/") + kTable)) return HttpResult::answer(404);
        const QUrlQuery q(r.url);
        if (r.method == "GET") {
            ++reads;
            if (readsFail) return HttpResult::answer(503, R"({"code":"QRD503","message":"The service is unavailable."})");
            return HttpResult::answer(200, QJsonDocument(select(q)).toJson(QJsonDocument::Compact));
        }
        QString id = QJsonDocument::fromJson(r.body).object().value("id").toString();
        if (id.isEmpty()) id = q.queryItemValue("id", QUrl::FullyDecoded).mid(3);
        if (keep.contains(id)) return HttpResult::answer(503);
        if (refuse.contains(r.method))
            return HttpResult::answer(403, R"({"code":"42501","message":"Not allowed: this needs logsheet.capture at NPIT."})");
        if (r.method == "DELETE") rows.remove(id);
        else rows.insert(id, QJsonDocument::fromJson(r.body).object());
        return HttpResult::answer(201);
    }

private:
    QJsonArray select(const QUrlQuery& q) const {
        QJsonArray out;
        int limit = 1000;
        if (q.hasQueryItem("limit")) limit = q.queryItemValue("limit").toInt();
        for (auto it = rows.constBegin(); it != rows.constEnd() && out.size() < limit; ++it) {
            bool keepRow = true;
            for (const auto& [key, raw] : q.queryItems(QUrl::FullyDecoded)) {
                if (key != QLatin1String("id")) continue;
                if (raw.startsWith("eq.")) keepRow = keepRow && it.key() == raw.mid(3);
                if (raw.startsWith("gt.")) keepRow = keepRow && it.key() > raw.mid(3);
                if (raw.startsWith("in.(")) keepRow = keepRow && raw.mid(4).chopped(1).split(',').contains(it.key());
            }
            if (keepRow) out.append(it.value());
        }
        return out;
    }
};

// One run of the program over a folder: the repository over the real queue,
// whose transport is the backend above, and the run's sync service.
struct DeviceRun {
    FakeScheduler scheduler;
    FixedSession session{QStringLiteral("user-1"), QStringLiteral("token")};
    SyncService sync{SyncService::Deps{}};
    QStringList settled;  // every id refusalSettled told

    DeviceRun(const QString& directory, MemoryBackend& backend) {
        EnvValues env;
        env.appEnv = QStringLiteral("prod");
        env.supabaseUrl = testing::kTestBackendUrl;
        env.supabaseAnonKey = QStringLiteral("public-key");
        BackendLink link;
        link.session = &session;
        link.notes = &sync;
        link.scheduler = &scheduler;
        link.transport = [&backend] {
            auto http = std::make_unique<fakes::FakeHttpClient>();
            http->rule = [&backend](const HttpRequest& r) { return backend.answer(r); };
            return std::unique_ptr<HttpClient>(std::move(http));
        };
        RepositorySetup setup;
        setup.supportDirectory = directory;
        AppRepository::configure(withBackend(setup, env, link));
        QObject::connect(&repo().events(), &MirrorEvents::refusalSettled, &repo().events(),
                         [this](const QString& table, const QStringList& ids) {
                             EXPECT_EQ(table, QStringLiteral("DieselMovement"));
                             settled += ids;
                         });
    }
    ~DeviceRun() { AppRepository::close(); }

    static AppRepository& repo() { return AppRepository::instance(); }
    RequestQueue& queue() { return static_cast<RequestQueue&>(repo().queue()); }
    // Lets every answer already given run its course: continuations, the
    // filing of refused captures.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            scheduler.advance(std::chrono::milliseconds(0));
            QCoreApplication::processEvents();
        }
    }
    std::optional<DieselMovement> local(const QString& id) {
        const auto rows = repo().getLocal<DieselMovement>(Query().eq(QStringLiteral("id"), id));
        return rows.isEmpty() ? std::nullopt : std::optional<DieselMovement>(rows.first());
    }
    void refreshAll() {
        testing::awaited(RemoteAuthoritative(repo()).refresh<DieselMovement>([](const DieselMovement& m) { return m.id; }));
        settle();
    }
};

struct Case {
    const char* name;
    QByteArray refused;  // the method the server refuses
    bool readsFail;      // the re-read of the refused row fails
    // What the device writes (after "f-1" and "f-2" were mirrored).
    std::function<void(AppRepository&)> write;
    QString rowId;
    // The mirror's copy right after the refusal and after the next read
    // of the table: its litres and whether voided; absent: no row.
    std::optional<std::pair<double, bool>> afterRefusal, afterNextRead;
    bool marked;  // the register holds the row as refused after the next read
};

TEST(RefusedRows, EachRefusedWriteLeavesTheMirrorAsTheServerHoldsItOrMarksARefusedInsert) {
    const std::pair<double, bool> server{100, false};
    const std::pair<double, bool> voided{100, true};
    const Case cases[] = {
        {"a refused update (a void)", "POST", false,
         [](AppRepository& r) { testing::awaited(r.write(fill("f-1", 100).voided(Instant::utc(2026, 3, 5, 9), "typo"))); },
         "f-1", server, server, false},
        {"a refused delete", "DELETE", false, [](AppRepository& r) { testing::awaited(r.erase(fill("f-1", 100))); }, "f-1",
         server, server, false},
        {"a refused update whose re-read fails", "POST", true,
         [](AppRepository& r) { testing::awaited(r.write(fill("f-1", 100).voided(Instant::utc(2026, 3, 5, 9), "typo"))); },
         "f-1", voided, server, false},
        {"a refused delete whose re-read fails", "DELETE", true,
         [](AppRepository& r) { testing::awaited(r.erase(fill("f-1", 100))); }, "f-1", std::nullopt, server, false},
        {"a refused insert", "POST", false, [](AppRepository& r) { testing::awaited(r.write(fill("f-3", 300))); }, "f-3",
         std::pair<double, bool>{300, false}, std::pair<double, bool>{300, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        MemoryBackend backend;
        backend.rows.insert("f-1", rowOf(fill("f-1", 100)));
        backend.rows.insert("f-2", rowOf(fill("f-2", 200)));
        backend.rows.insert("f-4", rowOf(fill("f-4", 1)));
        DeviceRun run(dir.path(), backend);
        run.refreshAll();
        ASSERT_TRUE(run.local("f-1"));

        backend.refuse = {c.refused};
        backend.readsFail = c.readsFail;
        c.write(run.repo());
        run.settle();
        // A queued row beside it: the server has not answered its write.
        backend.refuse.clear();
        backend.keep = {"f-4"};
        testing::awaited(run.repo().write(fill("f-4", 4)));
        run.settle();

        auto shape = [&](const QString& id) -> std::optional<std::pair<double, bool>> {
            const auto m = run.local(id);
            if (!m) return std::nullopt;
            return std::pair<double, bool>{m->litres, m->isVoided()};
        };
        EXPECT_EQ(shape(c.rowId), c.afterRefusal) << "right after the refusal";
        EXPECT_EQ(run.settled.contains(c.rowId), c.afterRefusal == server)
            << "refusalSettled tells a row whose server copy is back";
        EXPECT_EQ(run.sync.wasRefused(kTable, c.rowId), c.afterRefusal != server)
            << "the register holds a refused row until the server's copy is back";

        // The refused body is on record for the audit and was filed.
        bool recorded = false;
        for (const auto& w : run.queue().refused().all()) recorded = recorded || w.rowId == c.rowId;
        EXPECT_TRUE(recorded);
        bool filed = false;
        for (const auto& row : backend.filed) filed = filed || row.value("row_id").toString() == c.rowId;
        EXPECT_EQ(filed, c.refused != "DELETE") << "a refused row is handed to file_refused_captures (a delete carries none)";

        backend.readsFail = false;
        run.refreshAll();
        EXPECT_EQ(shape(c.rowId), c.afterNextRead) << "after the next read of the table";
        EXPECT_EQ(run.sync.wasRefused(kTable, c.rowId), c.marked);
        EXPECT_EQ(shape("f-4"), (std::pair<double, bool>{4, false})) << "the queued row keeps its local copy";
        EXPECT_EQ(shape("f-2"), (std::pair<double, bool>{200, false}));
    }
}

TEST(RefusedRows, ARefusedInsertIsGoneAfterARestartButItsBodyStaysOnRecord) {
    QTemporaryDir dir;
    MemoryBackend backend;
    backend.rows.insert("f-1", rowOf(fill("f-1", 100)));
    {
        DeviceRun run(dir.path(), backend);
        run.refreshAll();
        backend.refuse = {"POST"};
        testing::awaited(run.repo().write(fill("f-3", 300)));
        run.settle();
        ASSERT_TRUE(run.sync.wasRefused(kTable, "f-3")) << "the fill's refusal band reads this";
        run.refreshAll();
        EXPECT_TRUE(run.local("f-3")) << "kept through this run's reads";
    }
    DeviceRun again(dir.path(), backend);
    ASSERT_TRUE(again.local("f-3")) << "the mirror still held it at start";
    EXPECT_FALSE(again.sync.wasRefused(kTable, "f-3"));
    again.refreshAll();
    EXPECT_FALSE(again.local("f-3")) << "a refusal of an earlier run spares nothing";
    EXPECT_TRUE(again.local("f-1"));
    bool recorded = false;
    for (const auto& w : again.queue().refused().all())
        recorded = recorded || (w.rowId == "f-3" && w.body.contains("\"litres\":300"));
    EXPECT_TRUE(recorded) << "the refused body outlives the restart for the audit";
}

}  // namespace
}  // namespace qrd::test
