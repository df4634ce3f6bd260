// One caller's large insert next to other callers: while a 30 MB insert is in
// the database, the local backend still answers health checks and small reads
// at once. The figures are those callers' answer times (an iteration's time is
// its worst health check). The backend is a
// private one started for the run with a body limit above the insert
// (QRD_DEVSERVER_BINARY, else the one built beside this benchmark).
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
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kInsertBytes = 30 * 1024 * 1024;

struct Server {
    QProcess process;
    QTemporaryDir dir;
    QString url, key, token, org, site;
    bool ok = false;

    Server() {
        const QString binary = qEnvironmentVariable("QRD_DEVSERVER_BINARY", QStringLiteral(QRD_DEVSERVER_BIN));
        const QString info = dir.filePath("info.json");
        // The body limit travels in the environment, so an older server that
        // lacks the setting can be measured too.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QRD_DEVSERVER_MAX_BODY_BYTES", QString::number(4 * kInsertBytes));
        process.setProcessEnvironment(env);
        process.start(binary, {"--demo", "--port", "0", "--info-file", info});
        for (int i = 0; i < 600 && !QFile::exists(info); ++i) QThread::msleep(100);
        QThread::msleep(200);
        QFile f(info);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        url = o["url"].toString();
        key = o["public_key"].toString();
        QString email, siteCode;
        for (const auto& a : o["accounts"].toArray()) {
            const QJsonObject acc = a.toObject();
            if (acc["roles"].toString() == "tally_clerk" && acc["status"].toString() == "active" &&
                !acc["banned"].toBool() && !acc["must_change_password"].toBool()) {
                email = acc["email"].toString();
                siteCode = acc["site"].toString();
                break;
            }
        }
        const QJsonObject session = QJsonDocument::fromJson(
            call("POST", "/auth/v1/token?grant_type=password",
                 QJsonDocument(QJsonObject{{"email", email}, {"password", o["demo_password"]}}).toJson())).object();
        token = session["access_token"].toString();
        const QJsonObject s =
            QJsonDocument::fromJson(call("GET", "/rest/v1/sites?select=id,org_id&code=eq." + siteCode)).array().at(0).toObject();
        org = s["org_id"].toString();
        site = s["id"].toString();
        ok = !token.isEmpty() && !site.isEmpty();
    }
    ~Server() {
        process.terminate();
        process.waitForFinished(10000);
    }
    QNetworkRequest request(const QString& path) const {
        QNetworkRequest req(QUrl(url + path));
        req.setRawHeader("apikey", key.toUtf8());
        if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        req.setRawHeader("Content-Type", "application/json");
        return req;
    }
    QByteArray call(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        QNetworkAccessManager nam;
        QNetworkReply* r = nam.sendCustomRequest(request(path), method, body);
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray out = r->readAll();
        delete r;
        return out;
    }
    // Operators of the clerk's own site (the one it may write at), about `bytes` of JSON.
    QByteArray largeInsert(qint64 bytes) const {
        const QString padding(4000, QChar('x'));
        QByteArray out = "[";
        for (int n = 0; out.size() < bytes; ++n) {
            if (n > 0) out += ',';
            out += QJsonDocument(QJsonObject{{"org_id", org}, {"site_id", site},
                                             {"name", QStringLiteral("bench operator %1").arg(n)}, {"notes", padding}})
                       .toJson(QJsonDocument::Compact);
        }
        return out + ']';
    }
};

Server& server() {
    static Server s;
    return s;
}

// Sends the insert; from when its body is on the wire until its answer, a
// health check (HEAD, as the program's probe sends it) and a small read go out
// every 250 ms on connections of their own. Times each of their answers.
void BM_OthersAnsweredDuringLargeInsert(benchmark::State& state) {
    Server& s = server();
    if (!s.ok) return state.SkipWithError("the local backend did not start");
    const QByteArray body = s.largeInsert(kInsertBytes);
    std::vector<double> health, reads;
    double insertMs = 0;
    for (auto _ : state) {
        QNetworkAccessManager nam;
        QEventLoop loop;
        QElapsedTimer insertClock;
        QTimer probe;
        probe.setInterval(250);
        int open = 1;
        bool insertDone = false;
        double worst = 0;
        auto finished = [&] { if (--open == 0) loop.quit(); };
        auto timed = [&](QNetworkReply* reply, std::vector<double>& into) {
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            ++open;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, clock, into = &into] {
                into->push_back(double(clock->elapsed()));
                worst = std::max(worst, into == &health ? into->back() : worst);
                reply->deleteLater();
                finished();
            });
        };
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            if (insertDone) return probe.stop();
            timed(nam.head(s.request("/auth/v1/health")), health);
            timed(nam.get(s.request("/rest/v1/sites?select=id&limit=1")), reads);
        });
        QNetworkRequest insertReq = s.request("/rest/v1/operators");
        insertReq.setRawHeader("Prefer", "return=minimal");
        insertClock.start();
        QNetworkReply* insert = nam.post(insertReq, body);
        QObject::connect(insert, &QNetworkReply::finished, &loop, [&] {
            insertDone = true;
            probe.stop();
            insertMs = double(insertClock.elapsed());
            if (insert->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
                state.SkipWithError(("the server refused the large insert: " + insert->readAll().left(300)).constData());
            finished();
        });
        QObject::connect(insert, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
            if (total > 0 && sent == total && !probe.isActive() && !insertDone) probe.start();
        });
        loop.exec();
        insert->deleteLater();
        state.SetIterationTime(worst / 1000.0);
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worstOf = [](const std::vector<double>& v) { return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end()); };
    state.counters["health_checks"] = double(health.size());
    state.counters["health_median_ms"] = median(health);
    state.counters["health_worst_ms"] = worstOf(health);
    state.counters["read_median_ms"] = median(reads);
    state.counters["read_worst_ms"] = worstOf(reads);
    state.counters["insert_ms"] = insertMs;
}

}  // namespace

BENCHMARK(BM_OthersAnsweredDuringLargeInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
