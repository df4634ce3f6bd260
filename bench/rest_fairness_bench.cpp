// No caller starves the rest, measured: each case runs against a private
// local backend with its limits on (the defaults) and against one with them
// off (no cap on what unanswered bodies hold, no cap on realtime frames, one
// caller may hold every database connection), in the same run, so each
// figure stands beside its baseline.
//
// - slow_bodies: 60 connections announce an 8 MB insert each and send 10
//   bytes; the server's memory growth, and health checks meanwhile.
// - full_bodies: 16 connections send a whole 7 MB body each (with a token
//   the server refuses once the body is in); the server's peak memory growth.
// - large_inserts: one clerk's four 7 MB inserts; another user's
//   GET /rest/v1/sites meanwhile, one after another (goal: median under
//   100 ms, worst under 300 ms).
// - realtime_frame: a 64 MB realtime frame; health checks meanwhile (goal:
//   under 100 ms) and whether the socket was closed.
// - insert_30mb: a 30 MB insert beside health checks and small reads.
// Memory is the server process's resident size. The servers come from
// QRD_DEVSERVER_BINARY, else the one built beside this benchmark; both take
// bodies up to 120 MB (QRD_DEVSERVER_MAX_BODY_BYTES) for the 30 MB case.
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
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

#include "support/server_load.h"

namespace {

using qrd::test::medianOf;
using qrd::test::worstOf;
constexpr qint64 kMb = qrd::test::kMegabyte;

// Runs the event loop for `ms`.
void pump(int ms) {
    // Sockets and network replies on this thread only move when its event loop runs, so a plain
    // sleep here would stall the very uploads being measured.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One backend process with its own temporary directory and two signed-in users. The destructor
// body waits for the process before the members are destroyed, so the directory is normally
// removed after the server has let go of it.
struct Server {
    QProcess process;
    QTemporaryDir dir;
    // key goes out as the apikey header. clerk and manager hold access tokens, not names or
    // addresses, and org and site are the ids of the site the chosen clerk belongs to.
    QString url, key, clerk, manager, org, site;
    // Stays false on every early exit from the constructor. Each case checks it first and skips
    // with an error instead of timing a server that is not there.
    bool ok = false;

    // Blocks until the server is up and both users are signed in. The order matters: the info file
    // gives url and key, signing in needs both, and the site lookup needs the clerk's token.
    explicit Server(bool limits) {
        const QString binary = qEnvironmentVariable("QRD_DEVSERVER_BINARY", QStringLiteral(QRD_DEVSERVER_BIN));
        const QString info = dir.filePath("info.json");
        // The settings travel in the environment, so an older server that
        // lacks them can be measured too.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QRD_DEVSERVER_MAX_BODY_BYTES", QString::number(120 * kMb));
        // With limits on, nothing is set here and the server's defaults apply, unless the
        // environment this benchmark was started in already carries one of these variables, since
        // it is copied whole.
        if (!limits) {
            env.insert("QRD_DEVSERVER_MAX_PENDING_BYTES", "0");
            env.insert("QRD_DEVSERVER_MAX_FRAME_BYTES", "0");
            env.insert("QRD_DEVSERVER_DB_CONNECTIONS_PER_CALLER", "1000");
        }
        process.setProcessEnvironment(env);
        // Port 0 leaves the choice of a free port to the system, so both servers can run side by
        // side. The address actually used is read back from the info file.
        process.start(binary, {"--demo", "--port", "0", "--info-file", info});
        // The file's appearance is the sign that the server is up, awaited for at most 900 x 100
        // ms = 90 s. The 200 ms after it leave time for the contents to be written, as a file
        // exists before it is complete. If it never appears, the open below fails and ok stays
        // false.
        for (int i = 0; i < 900 && !QFile::exists(info); ++i) QThread::msleep(100);
        QThread::msleep(200);
        QFile f(info);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        url = o["url"].toString();
        key = o["public_key"].toString();
        QString clerkEmail, siteCode, managerEmail;
        for (const auto& a : o["accounts"].toArray()) {
            const QJsonObject acc = a.toObject();
            // Passes over accounts whose sign-in or later requests could be refused for reasons
            // that have nothing to do with load.
            if (acc["status"].toString() != "active" || acc["banned"].toBool() || acc["must_change_password"].toBool())
                continue;
            // The isEmpty test keeps the first match. The site is taken from the same account as
            // the clerk, so the rows inserted later belong to that clerk's own site.
            if (clerkEmail.isEmpty() && acc["roles"].toString() == "tally_clerk") {
                clerkEmail = acc["email"].toString();
                siteCode = acc["site"].toString();
            }
            if (managerEmail.isEmpty() && acc["roles"].toString() == "mine_manager") managerEmail = acc["email"].toString();
        }
        clerk = signIn(clerkEmail, o["demo_password"].toString());
        manager = signIn(managerEmail, o["demo_password"].toString());
        // A failed lookup needs no check of its own: element 0 of an empty array is an undefined
        // value, which turns into an empty object, so site ends up empty and ok false.
        const QJsonObject s = QJsonDocument::fromJson(call("GET", "/rest/v1/sites?select=id,org_id&code=eq." + siteCode,
                                                           {}, clerk))
                                  .array().at(0).toObject();
        org = s["org_id"].toString();
        site = s["id"].toString();
        ok = !clerk.isEmpty() && !manager.isEmpty() && !site.isEmpty();
    }
    ~Server() {
        process.terminate();
        process.waitForFinished(15000);
    }
    // Gives an empty string when the sign-in fails, because an error answer or an unreadable one
    // has no access_token. The constructor relies on that to work out ok.
    QString signIn(const QString& email, const QString& password) {
        return QJsonDocument::fromJson(call("POST", "/auth/v1/token?grant_type=password",
                                            QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson()))
            .object()["access_token"].toString();
    }
    // Without a token no Authorization header is set at all, which is how the sign-in and the
    // health check go out.
    QNetworkRequest request(const QString& path, const QString& token = {}) const {
        QNetworkRequest req(QUrl(url + path));
        req.setRawHeader("apikey", key.toUtf8());
        if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        req.setRawHeader("Content-Type", "application/json");
        return req;
    }
    // Sends one request and waits for it in a nested event loop. Only the body comes back, not the
    // status, so callers recognise a failure by the fields they miss in it.
    QByteArray call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QString& token = {}) {
        QNetworkAccessManager nam;
        QNetworkReply* r = nam.sendCustomRequest(request(path, token), method, body);
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray out = r->readAll();
        delete r;
        return out;
    }
    // Operators of the clerk's own site, about `bytes` of JSON.
    QByteArray operators(qint64 bytes, int tag) const {
        // The tag ends up in the label given to the rows: 10 becomes "bench 10", which keeps the
        // batches of different cases apart.
        return qrd::test::operatorRows(bytes, org, site, QStringLiteral("bench %1").arg(tag));
    }
    qint64 resident() const { return qrd::test::residentBytes(process.processId()); }
    // A raw socket, because the cases need to send half a request or a bare frame, which
    // QNetworkAccessManager does not do. It is returned after at most 10 s whether or not it
    // connected.
    std::unique_ptr<QTcpSocket> connection() const {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, quint16(QUrl(url).port()));
        s->waitForConnected(10000);
        return s;
    }
    // One timed answer of `path` (HEAD for the health check), in ms.
    double timed(QNetworkAccessManager& nam, const QString& path, const QString& token = {}) const {
        // The figure runs from before the request is handed to the manager, so it includes any
        // wait for a free connection, in whole milliseconds. Passing the manager in lets
        // successive calls reuse its connections.
        QElapsedTimer t;
        t.start();
        QNetworkReply* r = path.startsWith("/auth/v1/health") ? nam.head(request(path)) : nam.get(request(path, token));
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        delete r;
        return double(t.elapsed());
    }
};

Server& server(bool limits) {
    // Both servers start on the first call, whichever one is asked for, and live until the program
    // exits. Start-up therefore happens once and before any measured section.
    static Server on(true), off(false);
    return limits ? on : off;
}

void label(benchmark::State& state) { state.SetLabel(state.range(0) ? "limits on" : "limits off"); }

void BM_SlowBodies(benchmark::State& state) {
    Server& s = server(state.range(0) != 0);
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    label(state);
    std::vector<double> health;
    double growth = 0;
    for (auto _ : state) {
        // Taken before the connections open, so the growth reported is what these connections
        // cost, not what the server already held.
        const qint64 rest = s.resident();
        // Keeps the sockets open for the whole observation. They close when the vector goes at the
        // end of the iteration.
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 60; ++i) {
            slow.push_back(s.connection());
            // The header announces 8 MB but only the 10 bytes [{"name":" follow, so the server is
            // left waiting for the rest. Were it to reserve each announced length up front, 60 x 8
            // MB = 480 MB would show up as growth.
            slow.back()->write("POST /rest/v1/operators HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + s.key.toUtf8() +
                               "\r\nAuthorization: Bearer " + s.clerk.toUtf8() +
                               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(8 * kMb) +
                               "\r\n\r\n[{\"name\":\"");
            slow.back()->flush();
        }
        qint64 peak = rest;
        QNetworkAccessManager nam;
        QElapsedTimer t;
        t.start();
        // Each round is one health check, one memory sample and a 50 ms pause, so 3 s give at most
        // about 60 checks, and fewer the slower the answers are.
        while (t.elapsed() < 3000) {
            health.push_back(s.timed(nam, "/auth/v1/health"));
            peak = std::max(peak, s.resident());
            pump(50);
        }
        growth = double(peak - rest) / kMb;
        // Manual time is given in seconds. The time shown for this case is its worst health check,
        // not its running time: a worst of 250 ms is passed as 0.25.
        state.SetIterationTime(worstOf(health) / 1000.0);
    }
    state.counters["rss_growth_mb"] = growth;
    state.counters["health_median_ms"] = medianOf(health);
    state.counters["health_worst_ms"] = worstOf(health);
}

void BM_FullBodies(benchmark::State& state) {
    Server& s = server(state.range(0) != 0);
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    label(state);
    const QByteArray body = s.operators(7 * kMb, 0);
    double growth = 0;
    int answered = 0;
    for (auto _ : state) {
        const qint64 rest = s.resident();
        // A manager each: one would send at most six at a time.
        std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
        std::vector<QNetworkReply*> replies;
        for (int i = 0; i < 16; ++i) {
            nams.push_back(std::make_unique<QNetworkAccessManager>());
            // The sixteen bodies come to 16 x 7 MB = 112 MB, roughly the growth to expect if the
            // server held them all whole at once. On this side they share one QByteArray.
            replies.push_back(nams.back()->post(s.request("/rest/v1/operators", "not-a-token"), body));
        }
        qint64 peak = rest;
        QElapsedTimer t;
        t.start();
        auto done = [&] {
            // isFinished is also true for a reply that failed, so a refused or dropped upload does
            // not keep the loop waiting.
            return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
        };
        // Gives up after 120 s. Replies still open then are left out of answered, so a figure
        // below 16 reveals them. Memory is sampled about every 20 ms, and a shorter spike can be
        // missed.
        while (!done() && t.elapsed() < 120000) {
            pump(20);
            peak = std::max(peak, s.resident());
        }
        answered = int(std::count_if(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }));
        // Done while the managers still exist. A deleted reply leaves its parent manager, so the
        // manager does not delete it a second time.
        for (QNetworkReply* r : replies) delete r;
        growth = double(peak - rest) / kMb;
        state.SetIterationTime(double(t.elapsed()) / 1000.0);
    }
    state.counters["rss_peak_growth_mb"] = growth;
    state.counters["answered"] = answered;
}

void BM_LargeInserts(benchmark::State& state) {
    Server& s = server(state.range(0) != 0);
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    label(state);
    std::vector<QByteArray> bodies;
    // The tags are 10 to 13 with limits on and 0 to 3 with them off.
    for (int i = 0; i < 4; ++i) bodies.push_back(s.operators(7 * kMb, int(state.range(0)) * 10 + i));
    std::vector<double> reads;
    double insertsMs = 0;
    for (auto _ : state) {
        // The reads have a manager of their own. In the inserts' manager they could queue behind
        // the uploads for a connection, and that wait would be counted against the server.
        QNetworkAccessManager nam, other;
        int uploaded = 0, answered = 0;
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray& body : bodies) {
            QNetworkRequest req = s.request("/rest/v1/operators", s.clerk);
            // Asks for an answer without the inserted rows, so sending megabytes back does not add
            // to the insert time.
            req.setRawHeader("Prefer", "return=minimal");
            QNetworkReply* r = nam.post(req, body);
            // The signal can report a complete upload more than once. seen belongs to this reply's
            // own copy of the lambda, so each body is counted once, and total > 0 rules out
            // reports that carry no size yet.
            QObject::connect(r, &QNetworkReply::uploadProgress, r, [&, seen = false](qint64 sent, qint64 total) mutable {
                if (!seen && total > 0 && sent == total) {
                    seen = true;
                    ++uploaded;
                }
            });
            QObject::connect(r, &QNetworkReply::finished, r, [&, r] {
                ++answered;
                // Deleted later because this runs inside the reply's own signal.
                r->deleteLater();
            });
        }
        while (uploaded < 4 && answered == 0) pump(10);
        // Reading starts once all four bodies are sent, or as soon as one insert is answered,
        // since an early refusal could leave uploaded short of 4 for good. It goes on until the
        // last insert is answered, so the reads fall into the time the server works on them.
        while (answered < 4) {
            reads.push_back(s.timed(other, "/rest/v1/sites?select=id", s.manager));
            pump(20);
        }
        insertsMs = double(clock.elapsed());
        // reads gathers over all iterations, so this is the worst read so far, while insertsMs
        // keeps only the last iteration's figure.
        state.SetIterationTime(worstOf(reads) / 1000.0);
    }
    state.counters["reads"] = double(reads.size());
    state.counters["read_median_ms"] = medianOf(reads);
    state.counters["read_worst_ms"] = worstOf(reads);
    state.counters["inserts_ms"] = insertsMs;
}

void BM_RealtimeFrame(benchmark::State& state) {
    Server& s = server(state.range(0) != 0);
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    label(state);
    std::vector<double> health;
    double closed = 0, sentMb = 0, growth = 0;
    for (auto _ : state) {
        const qint64 rest = s.resident();
        auto ws = s.connection();
        ws->write(qrd::test::realtimeHandshake(s.key.toUtf8()));
        QByteArray handshake;
        // Waits up to 500 x 10 ms = 5 s for the blank line that ends the handshake's answer. The
        // frame must not start before it.
        for (int i = 0; i < 500 && !handshake.contains("\r\n\r\n"); ++i) {
            pump(10);
            handshake += ws->readAll();
        }
        const qint64 frame = 64 * kMb;
        // The header announces the full 64 MB as one frame before any payload, so the server can
        // judge the size at once.
        ws->write(qrd::test::frameHeader(quint64(frame)));
        const QByteArray piece(kMb, 'x');
        qint64 sent = 0, peak = rest;
        QNetworkAccessManager nam;
        QElapsedTimer t;
        t.start();
        while (sent < frame && ws->state() == QAbstractSocket::ConnectedState && t.elapsed() < 60000) {
            // Tops up by 1 MB only while less than 4 MB wait, so sent runs less than 5 MB ahead of
            // what has left the socket. Queueing all 64 MB at once would make sent_mb meaningless
            // when the server closes early.
            if (ws->bytesToWrite() < 4 * kMb) {
                ws->write(piece);
                sent += piece.size();
            }
            // This also drives the upload: the event loop inside timed() is what drains the
            // socket's buffer.
            health.push_back(s.timed(nam, "/auth/v1/health"));
            peak = std::max(peak, s.resident());
        }
        // Allows up to 100 x 20 ms = 2 s for a close to arrive after the last piece.
        for (int i = 0; i < 100 && ws->state() == QAbstractSocket::ConnectedState; ++i) pump(20);
        closed = ws->state() == QAbstractSocket::ConnectedState ? 0 : 1;
        sentMb = double(sent) / kMb;
        growth = double(peak - rest) / kMb;
        state.SetIterationTime(worstOf(health) / 1000.0);
    }
    state.counters["health_median_ms"] = medianOf(health);
    state.counters["health_worst_ms"] = worstOf(health);
    state.counters["socket_closed"] = closed;
    state.counters["sent_mb"] = sentMb;
    state.counters["rss_growth_mb"] = growth;
}

// Sends a 30 MB insert; from when its body is on the wire until its answer, a
// health check (HEAD, as the program's probe sends it) and a small read go out
// every 250 ms on connections of their own. Times each of their answers.
void BM_Insert30Mb(benchmark::State& state) {
    Server& s = server(state.range(0) != 0);
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    label(state);
    // Tags 100 and 101 stay clear of those used by BM_LargeInserts.
    const QByteArray body = s.operators(30 * kMb, 100 + int(state.range(0)));
    std::vector<double> health, reads;
    double insertMs = 0;
    for (auto _ : state) {
        QNetworkAccessManager nam;
        QEventLoop loop;
        QElapsedTimer insertClock;
        QTimer probe;
        probe.setInterval(250);
        // Counts the answers still awaited, starting at 1 for the insert itself. Probes in flight
        // when the insert is answered are thus waited for: with two pending, it goes 3, 2, 1, 0
        // and only then does the loop quit.
        int open = 1;
        bool insertDone = false;
        double worstHealth = 0;
        auto finished = [&] { if (--open == 0) loop.quit(); };
        auto time = [&](QNetworkReply* reply, std::vector<double>& into) {
            // Shared with the handler, which runs long after this lambda has returned.
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            ++open;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, clock, into = &into] {
                into->push_back(double(clock->elapsed()));
                // worstHealth starts afresh in each iteration, unlike health, so the time reported
                // belongs to this insert alone.
                if (into == &health) worstHealth = std::max(worstHealth, into->back());
                reply->deleteLater();
                finished();
            });
        };
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            // Once the insert is answered, no new pair may go out, or open would rise again and
            // hold the loop.
            if (insertDone) return probe.stop();
            time(nam.head(s.request("/auth/v1/health")), health);
            time(nam.get(s.request("/rest/v1/sites?select=id&limit=1", s.manager)), reads);
        });
        QNetworkRequest insertReq = s.request("/rest/v1/operators", s.clerk);
        insertReq.setRawHeader("Prefer", "return=minimal");
        insertClock.start();
        QNetworkReply* insert = nam.post(insertReq, body);
        QObject::connect(insert, &QNetworkReply::finished, &loop, [&] {
            insertDone = true;
            probe.stop();
            insertMs = double(insertClock.elapsed());
            // Anything but 201 Created marks the case as failed, with the first 300 bytes of the
            // answer. finished() is still called, or the loop would not end.
            if (insert->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
                state.SkipWithError(("the server refused the large insert: " + insert->readAll().left(300)).constData());
            finished();
        });
        // Starts the probe once, when the whole body has been handed over; the first pair follows
        // 250 ms later. isActive keeps a repeated report from restarting the interval.
        QObject::connect(insert, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
            if (total > 0 && sent == total && !probe.isActive() && !insertDone) probe.start();
        });
        loop.exec();
        insert->deleteLater();
        state.SetIterationTime(worstHealth / 1000.0);
    }
    state.counters["health_median_ms"] = medianOf(health);
    state.counters["health_worst_ms"] = worstOf(health);
    state.counters["read_median_ms"] = medianOf(reads);
    state.counters["read_worst_ms"] = worstOf(reads);
    state.counters["insert_ms"] = insertMs;
}

}  // namespace

// Arg(1) runs before Arg(0), which puts the limited server directly above its baseline in the
// output. The iteration counts are fixed so the library does not repeat these heavy loads to reach
// its own minimum time, and manual time makes it report what SetIterationTime was given.
BENCHMARK(BM_SlowBodies)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_FullBodies)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LargeInserts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RealtimeFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Insert30Mb)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    // Must exist before the first case runs, since starting the servers already uses event loops
    // and networking.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
