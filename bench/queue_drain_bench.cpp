// Draining 1,000 queued writes to the local backend through the request queue
// and its chain, next to a plain client that sends the same requests one
// after another. The backend is a private one started for the run
// (QRD_DEVSERVER_BINARY, else the one built beside this benchmark).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include "app/data/db/database_factory_io.h"
#include "app/data/request_queue.h"
#include "bench/bench_backend.h"

using namespace qrd;

namespace {

struct Server {
    bench::BenchBackend backend;
    QString url, key, token, user, org, site, shift, machine;
    bool ok = false;

    Server() {
        if (!backend.ok) return;
        url = backend.info.url;
        key = backend.info.publicKey;
        // The North Pit clerk writes at North Pit, where the site rights
        // let it capture, into a shift still open: every write of both halves
        // is taken.
        const QJsonObject clerk = backend.info.account("tally_clerk", "KESTREL", "NPIT");
        user = clerk["id"].toString();
        token = backend.signIn(clerk["email"].toString());
        const QString npit = QJsonDocument::fromJson(call("GET", "/rest/v1/sites?select=id&code=eq.NPIT"))
                                 .array().at(0).toObject()["id"].toString();
        const QJsonObject s =
            QJsonDocument::fromJson(call("GET", "/rest/v1/shifts?select=id,org_id,site_id&site_id=eq." + npit + "&status=in.(open,in_progress)&limit=1"))
                .array().at(0).toObject();
        shift = s["id"].toString();
        org = s["org_id"].toString();
        site = s["site_id"].toString();
        machine = QJsonDocument::fromJson(call("GET", "/rest/v1/machines?select=id&site_id=eq." + site + "&limit=1"))
                      .array().at(0).toObject()["id"].toString();
        ok = !token.isEmpty() && !shift.isEmpty() && !machine.isEmpty();
    }

    QByteArray call(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        return backend.call(method, path, body, token);
    }

    // The same upsert the repository sends for one hour comment.
    HttpRequest upsert(int n) const {
        HttpRequest r;
        r.method = "POST";
        r.url = QUrl(url + "/rest/v1/hour_comments?on_conflict=id");
        r.setHeader("Content-Type", "application/json");
        r.setHeader("Prefer", "resolution=merge-duplicates,return=minimal");
        r.body = QJsonDocument(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                           {"org_id", org}, {"site_id", site}, {"shift_id", shift},
                                           {"excavator_id", machine}, {"hour_slot", "2026-09-01T07:00:00Z"},
                                           {"comment", QStringLiteral("bench %1").arg(n)}, {"captured_by", user},
                                           {"captured_at", "2026-09-01T07:10:00Z"}})
                     .toJson(QJsonDocument::Compact);
        return r;
    }
};

Server& server() {
    static Server s;
    return s;
}

constexpr int kWrites = 1000;

class NoTimers final : public Scheduler {
public:
    TimerId singleShot(std::chrono::milliseconds, Callback fn) override {
        pending.push_back(std::move(fn));
        return ++id;
    }
    void cancel(TimerId) override {}
    std::vector<Callback> pending;
    TimerId id = 0;
};

void BM_PlainClientSends1000(benchmark::State& state) {
    Server& s = server();
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    NetworkHttpClient client;
    for (auto _ : state) {
        int done = 0, failed = 0;
        QString firstFailure;
        QEventLoop loop;
        std::function<void(int)> next = [&](int n) {
            if (n == kWrites) return loop.quit();
            HttpRequest r = s.upsert(n);
            r.setHeader("apikey", s.key.toUtf8());
            r.setHeader("Authorization", "Bearer " + s.token.toUtf8());
            client.send(r, [&, n](HttpResult res) {
                ++done;
                if (res.status() / 100 != 2 && failed++ == 0)
                    firstFailure = QString::number(res.status()) + ' ' + QString::fromUtf8(res.response ? res.response->body : QByteArray());
                next(n + 1);
            });
        };
        next(0);
        loop.exec();
        if (failed) {
            state.SkipWithError(("the server refused writes: " + firstFailure.left(300)).toStdString().c_str());
            return;
        }
    }
    state.counters["writes/s"] = benchmark::Counter(double(kWrites) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_QueueDrains1000(benchmark::State& state) {
    Server& s = server();
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    QTemporaryDir dir;
    NoTimers timers;
    FixedSession session(s.user, s.token);
    RequestQueue queue(platformDatabaseFactory()->open(dir.filePath("brick_queue_bench.sqlite")), std::make_unique<NetworkHttpClient>(),
                       timers, &session, s.url, s.key);
    for (auto _ : state) {
        state.PauseTiming();
        queue.stop();
        for (int n = 0; n < kWrites; ++n) queue.send(s.upsert(n), [](HttpResult) {});
        state.ResumeTiming();
        queue.start();
        QEventLoop loop;
        QObject::connect(&queue, &RequestQueue::pendingCountChanged, &loop, [&](int left) {
            if (left == 0) loop.quit();
        });
        if (queue.pendingCount() > 0) loop.exec();
        if (!queue.refused().all().isEmpty()) state.SkipWithError("the server refused writes");
    }
    state.counters["writes/s"] = benchmark::Counter(double(kWrites) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PlainClientSends1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QueueDrains1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
