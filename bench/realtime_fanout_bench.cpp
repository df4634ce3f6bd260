// One change fanned out by the realtime feed to 300 sockets, each with its own
// session and one channel of 30 bindings (15 tables, inserts and updates,
// filtered to the organisation, as the program's capture channel listens).
// The time is from sending the write to the first subscriber hearing it; the
// counters give the first and the last subscriber's wait. The backend is a
// private one started for the run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <memory>

#include "bench/bench_backend.h"

using namespace qrd;

namespace {

// Also the target both waits count up to: the joins in the constructor and the messages heard in
// once().
constexpr int kSockets = 300;
// Each table is bound twice, for INSERT and for UPDATE, so 15 names make the 30 bindings of a
// channel. "rollovers" has to stay in the list, since once() writes its row there and listens for
// it.
const QStringList kTables{"shifts", "downtime", "logsheet_lines", "production_transactions",
                          "machine_meter_readings", "rollovers", "machine_shift_duties", "hour_comments",
                          "diesel_sheets", "diesel_movements", "production_plan", "production_plan_target",
                          "sites", "machines", "materials"};

struct Fanout {
    bench::BenchBackend backend;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    QString token, org, site, shift, machine, clerk;
    QString error;

    // Follows `id` on every socket: when each first hears it.
    QString followed;
    // Restarted by once() just before the write; the socket handlers read it, so both waits count
    // from the same moment.
    QElapsedTimer clock;
    // Nanoseconds on `clock`; −1 means that no socket has heard the followed row yet.
    qint64 first = -1, last = -1;
    int heard = 0;
    int joined = 0;

    Fanout() {
        if (!backend.ok) {
            error = "the local backend did not start";
            return;
        }
        const QJsonObject account = backend.info.account("tally_clerk");
        clerk = account["id"].toString();
        token = backend.signIn(account["email"].toString());
        // A shift at the clerk's own site, where the clerk may capture.
        const QString ownSite =
            QJsonDocument::fromJson(backend.call("GET", "/rest/v1/sites?select=id&code=eq." + account["site"].toString(),
                                                 {}, token))
                .array().at(0).toObject()["id"].toString();
        // The newest open or running shift of that site. Its own org_id and site_id are used from
        // here on, so the written row, the bindings' filter and the choice of accounts agree on
        // one organisation.
        const QJsonObject s =
            QJsonDocument::fromJson(backend.call("GET",
                                                 "/rest/v1/shifts?select=id,org_id,site_id&status=in.(open,in_progress)"
                                                 "&site_id=eq." + ownSite + "&order=starts_at.desc&limit=1",
                                                 {}, token))
                .array().at(0).toObject();
        shift = s["id"].toString();
        org = s["org_id"].toString();
        site = s["site_id"].toString();
        machine = QJsonDocument::fromJson(
                      backend.call("GET", "/rest/v1/machines?select=id&site_id=eq." + site + "&limit=1", {}, token))
                      .array().at(0).toObject()["id"].toString();
        // An answer without rows ends as an empty string, because Qt's JSON lookups give empty
        // values for what is absent; this one test therefore covers the failed lookups above.
        if (shift.isEmpty() || machine.isEmpty()) {
            error = "the demo mine has no running shift";
            return;
        }
        // Accounts of the shift's organisation that are active, not banned and not held back by a
        // pending password change. The bindings filter on this organisation, so accounts of
        // another one would be of no use here.
        QStringList emails;
        for (const QJsonValue& a : backend.info.accounts) {
            const QJsonObject o = a.toObject();
            if (o["org_id"].toString() == org && o["status"].toString() == "active" && !o["banned"].toBool() &&
                !o["must_change_password"].toBool())
                emails.append(o["email"].toString());
        }
        QJsonArray changes;
        for (const QString& t : kTables) {
            for (const char* event : {"INSERT", "UPDATE"})
                changes.append(QJsonObject{{"event", event}, {"schema", "public"}, {"table", t},
                                           {"filter", "org_id=eq." + org}});
        }
        // Accounts are reused in turn when there are fewer than sockets: with 7 of them, socket 7
        // signs in as the first again, yet gets a token of its own.
        for (int i = 0; i < kSockets; ++i) {
            // A session of its own for every socket: 300 subscribers to weigh.
            const QString own = backend.signIn(emails[i % emails.size()]);
            auto ws = std::make_unique<QWebSocket>();
            QWebSocket* raw = ws.get();
            // One handler serves both phases. While `followed` is empty it can only count joins;
            // once() then sets the id and the handler times the messages that contain it. The
            // socket is the connection's context, so the handler goes with it.
            QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [this](const QString& text) {
                if (text.contains("\"phx_reply\"") && text.contains("\"postgres_changes\"")) ++joined;
                if (followed.isEmpty() || !text.contains(followed)) return;
                const qint64 at = clock.nsecsElapsed();
                // Only the first message sets `first`, while each one moves `last`, which ends up
                // as the slowest socket's wait.
                if (first < 0) first = at;
                last = at;
                ++heard;
            });
            // The join can only be sent over an open connection, which comes after this loop pass
            // has ended; the token, the bindings and the index are therefore captured by value.
            QObject::connect(raw, &QWebSocket::connected, raw, [raw, own, changes, i] {
                const QJsonObject payload{{"access_token", own},
                                          {"config", QJsonObject{{"postgres_changes", changes}}}};
                raw->sendTextMessage(QString::fromUtf8(
                    QJsonDocument(QJsonArray{"1", "1", QString("realtime:qrd:bench-%1:capture").arg(i), "phx_join", payload})
                        .toJson(QJsonDocument::Compact)));
            });
            // Opened only after both handlers are connected, so neither the connection nor the
            // reply to the join can be missed.
            raw->open(QUrl(backend.info.realtimeUrl + "?apikey=" + backend.info.publicKey + "&vsn=2.0.0"));
            sockets.push_back(std::move(ws));
        }
        // The handlers run on this thread's event loop, so `joined` moves only while events are
        // processed, and the counters need no lock. After 60 s the count reached becomes the error
        // that the benchmark skips with.
        QElapsedTimer wait;
        wait.start();
        while (joined < kSockets && wait.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (joined < kSockets) error = QString("only %1 of %2 sockets joined").arg(joined).arg(kSockets);
    }

    // The row names the shift, site and machine found by the constructor, with the clerk who signs
    // the write as its capturer; only the id differs between rounds.
    QByteArray row(const QString& id) const {
        return QJsonDocument(QJsonObject{{"id", id}, {"org_id", org}, {"site_id", site}, {"shift_id", shift},
                                         {"machine_id", machine}, {"opening_hours", 1200.5}, {"bcm_factor", 2.5},
                                         {"notes", "bench"}, {"captured_by", clerk},
                                         {"captured_at", "2026-09-01T10:00:00.000Z"}})
            .toJson(QJsonDocument::Compact);
    }

    // Writes one row and waits until every socket heard it (or 5 s went by).
    void once() {
        // A fresh id for each round keeps a late message about an earlier row from being counted
        // in this one.
        followed = QUuid::createUuid().toString(QUuid::WithoutBraces);
        first = last = -1;
        heard = 0;
        clock.start();
        backend.call("POST", "/rest/v1/rollovers", row(followed), token);
        // A second timer, so the 5 s limit starts when the write has returned, while `clock` has
        // been running since before it was sent.
        QElapsedTimer wait;
        wait.start();
        while (heard < kSockets && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

void BM_ChangeReachesThe300Sockets(benchmark::State& state) {
    // Built on the first call and kept, so sign-ins and joins stay outside the timed rounds; a
    // failed set-up keeps its error for later calls too.
    static Fanout f;
    if (!f.error.isEmpty()) return state.SkipWithError(f.error.toStdString().c_str());
    f.once();  // warm the server's caches
    double firstSum = 0, lastSum = 0;
    // Starts at the full count and can only fall: 300 in the report means that no round fell
    // short, 298 that the worst one ended with two messages too few.
    int worstHeard = kSockets;
    for (auto _ : state) {
        f.once();
        if (f.first < 0) return state.SkipWithError("no subscriber heard the change");
        // The manual time is given in seconds: a first wait of 4,000,000 ns is passed as 0.004 and
        // reported as 4 ms. The wait for the other sockets is left out of it.
        state.SetIterationTime(double(f.first) / 1e9);
        firstSum += double(f.first) / 1e6;
        lastSum += double(f.last) / 1e6;
        worstHeard = std::min(worstHeard, f.heard);
    }
    const double n = double(state.iterations());
    state.counters["first_ms"] = firstSum / n;
    state.counters["last_ms"] = lastSum / n;
    state.counters["heard"] = worstHeard;
}

}  // namespace

// Manual time makes the reported figure the one set in the loop, not the length of the whole
// round; the round count is fixed at 20, so the averages rest on the same number of writes in each
// run.
BENCHMARK(BM_ChangeReachesThe300Sockets)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
