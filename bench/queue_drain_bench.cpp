// Draining 2,000 queued writes (a shift captured offline) to the local backend
// through the request queue and its chain, which sends them in runs, next to
// a plain client that sends the same requests one after another; then the
// same drain over a slow link, the backend's fault switch holding every
// request of the queue 300 ms. The backend is a private one started for the
// run (QRD_DEVSERVER_BINARY, else the one built beside this benchmark).
// Goals: the loopback drain within 0.2 of the plain client's time and under
// 2 s; the slow drain under 30 s (one by one it would take some 600 s).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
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
#include <cstdio>
#include <map>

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

    // A fault switch of the backend; the answer's body.
    QByteArray admin(const QByteArray& method, const QString& path, const QJsonObject& body = {}) const {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(backend.info.adminUrl + path));
        req.setRawHeader("x-admin-token", backend.info.adminToken.toUtf8());
        req.setRawHeader("Content-Type", "application/json");
        QNetworkReply* r = nam.sendCustomRequest(req, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray out = r->readAll();
        delete r;
        return out;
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

constexpr int kWrites = 2000;
constexpr int kSlowLinkMs = 300;
constexpr const char* kTagHeader = "x-bench-link";

// The queue's transport, marking its requests for the slow-link switch.
class Tagged final : public HttpClient {
public:
    void send(HttpRequest r, Done done) override {
        r.setHeader(kTagHeader, "queue");
        inner_.send(std::move(r), std::move(done));
    }

private:
    NetworkHttpClient inner_;
};

// Milliseconds an iteration of each benchmark took, for the closing figures.
std::map<std::string, double> msPerDrain;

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

void BM_PlainClientSends2000(benchmark::State& state) {
    Server& s = server();
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    NetworkHttpClient client;
    QElapsedTimer spent;
    qint64 total = 0;
    for (auto _ : state) {
        spent.start();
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
        total += spent.elapsed();
        if (failed) {
            state.SkipWithError(("the server refused writes: " + firstFailure.left(300)).toStdString().c_str());
            return;
        }
    }
    msPerDrain["plain"] = double(total) / double(std::max<qint64>(1, state.iterations()));
    state.counters["writes/s"] = benchmark::Counter(double(kWrites) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Stores kWrites writes with the queue stopped, then times their drain.
void drain(benchmark::State& state, bool slowLink, const std::string& name) {
    Server& s = server();
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    int rule = 0;
    if (slowLink) {
        const QJsonObject added = QJsonDocument::fromJson(
            s.admin("POST", "/faults",
                    QJsonObject{{"match", QJsonObject{{"path", "/rest/v1/*"},
                                                      {"header", QJsonObject{{"name", kTagHeader}, {"value", "queue"}}}}},
                                {"delay_ms", kSlowLinkMs}})).object();
        rule = added["id"].toInt();
        if (!rule) return state.SkipWithError("the backend took no fault switch");
    }
    QTemporaryDir dir;
    NoTimers timers;
    FixedSession session(s.user, s.token);
    RequestQueue queue(platformDatabaseFactory()->open(dir.filePath("brick_queue_bench.sqlite")),
                       std::make_unique<Tagged>(), timers, &session, s.url, s.key);
    QElapsedTimer spent;
    qint64 total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        queue.stop();
        for (int n = 0; n < kWrites; ++n) queue.send(s.upsert(n), [](HttpResult) {});
        state.ResumeTiming();
        spent.start();
        queue.start();
        QEventLoop loop;
        QObject::connect(&queue, &RequestQueue::pendingCountChanged, &loop, [&](int left) {
            if (left == 0) loop.quit();
        });
        if (queue.pendingCount() > 0) loop.exec();
        total += spent.elapsed();
        if (!queue.refused().all().isEmpty()) state.SkipWithError("the server refused writes");
    }
    if (rule) s.admin("DELETE", "/faults/" + QString::number(rule));
    msPerDrain[name] = double(total) / double(std::max<qint64>(1, state.iterations()));
    state.counters["writes/s"] = benchmark::Counter(double(kWrites) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_QueueDrains2000(benchmark::State& state) { drain(state, false, "queue"); }
void BM_QueueDrains2000OverASlowLink(benchmark::State& state) { drain(state, true, "slow"); }

}  // namespace

BENCHMARK(BM_PlainClientSends2000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_QueueDrains2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QueueDrains2000OverASlowLink)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double plain = msPerDrain["plain"], queue = msPerDrain["queue"], slow = msPerDrain["slow"];
    if (plain > 0 && queue > 0) {
        std::printf("[ figures ] %d writes: plain client one by one %.0f ms, queue in runs %.0f ms (%.3f of it, "
                    "goal 0.2 and 2000 ms)\n",
                    kWrites, plain, queue, queue / plain);
    }
    if (slow > 0) {
        std::printf("[ figures ] %d writes over a link of %d ms a request: queue in runs %.0f ms (goal 30000 ms); "
                    "one by one about %.0f ms\n",
                    kWrites, kSlowLinkMs, slow, plain + double(kWrites) * kSlowLinkMs);
    }
    return 0;
}
