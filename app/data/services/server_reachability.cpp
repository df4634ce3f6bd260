/*
 * Keeps a probe loop going: probe() runs the check, its answer arms a single-shot timer, and the
 * timer probes again. The loop starts with the first probe() or setInterval(), and dispose() ends
 * it for good.
 */
#include "app/data/services/server_reachability.h"

#include "app/core/reactive/guard.h"

namespace qrd {

ServerReachability::ServerReachability(Check check, Scheduler& scheduler)
    : check_(std::move(check)), scheduler_(scheduler) {}

ServerReachability::~ServerReachability() {
    *alive_ = false;
    if (timer_) scheduler_.cancel(*timer_);
}

QString ServerReachability::probeUri(const QString& backendUrl) {
    QString base = backendUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/auth/v1/health");
}

ServerReachability::Check ServerReachability::healthCheck(std::shared_ptr<HttpClient> http, const QString& backendUrl,
                                                          const QString& publicKey) {
    const QUrl url(probeUri(backendUrl));
    return [http, url, publicKey](std::function<void(bool)> done) {
        HttpRequest request;
        request.method = "HEAD";
        request.url = url;
        request.setHeader("apikey", publicKey.toUtf8());
        http->send(std::move(request), [done](HttpResult result) { done(result.answered()); });
    };
}

void ServerReachability::probe(std::function<void(bool)> done) {
    if (disposed_) {
        // After dispose() the caller still gets a reply: the last known answer, or false if there
        // was none.
        if (done) done(last_.value_or(false));
        return;
    }
    // The check may answer after this object is gone, so the lambda holds its own share of the
    // flag and tests it before touching any member.
    auto alive = alive_;
    check_([this, alive, done](bool ok) {
        if (!*alive) return;
        answer(ok);
        if (done) done(ok);
    });
}

void ServerReachability::answer(bool ok) {
    if (disposed_) return;
    // Armed before changed is emitted, so a listener that calls setInterval() or dispose() has the
    // last word on the timer.
    arm();
    // An empty last_ differs from both true and false, so the first answer is always announced.
    if (last_ != ok) {
        last_ = ok;
        emit changed(ok);
    }
}

void ServerReachability::arm() {
    if (timer_) scheduler_.cancel(*timer_);
    timer_.reset();
    if (disposed_) return;
    auto alive = alive_;
    timer_ = scheduler_.singleShot(interval_, [this, alive] {
        if (!*alive) return;
        timer_.reset();
        guard(QStringLiteral("reachability"), [&] { probe(); });
    });
}

void ServerReachability::setInterval(std::chrono::milliseconds interval) {
    interval_ = interval;
    // Restarts the wait in full: 4 s into a 5 s wait, a change to 120 s puts the next probe 120 s
    // from now.
    arm();
}

void ServerReachability::dispose() {
    disposed_ = true;
    if (timer_) scheduler_.cancel(*timer_);
    timer_.reset();
}

void ServerReachability::follow(ConnectivityEvents& events) {
    connect(&events, &ConnectivityEvents::changed, this, [this] {
        if (!disposed_) connectivityChanged();
    });
}

}  // namespace qrd
