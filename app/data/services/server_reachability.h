#pragma once
// Whether the backend answers: a HEAD of "<backend>/auth/v1/health" with the
// public key, 3 s at most; any HTTP answer counts as reachable. The next
// probe comes one interval after the latest answer, whatever started it.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/scheduler.h"
#include "app/data/services/connectivity_events.h"
#include "app/data/http_client.h"

namespace qrd {

class ServerReachability : public QObject {
    Q_OBJECT
public:
    using Check = std::function<void(std::function<void(bool)>)>;
    static constexpr std::chrono::milliseconds kForeground{5000};
    static constexpr std::chrono::milliseconds kBackground{120000};
    static constexpr int kTimeoutMs = 3000;

    ServerReachability(Check check, Scheduler& scheduler = Scheduler::system());
    ~ServerReachability() override;

    // The one check over an HTTP client (give it a 3 s time-out).
    static Check healthCheck(std::shared_ptr<HttpClient> http, const QString& backendUrl, const QString& publicKey);
    static QString probeUri(const QString& backendUrl);

    // Probes now; done (optional) hears the answer.
    void probe(std::function<void(bool)> done = {});
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return interval_; }
    std::optional<bool> last() const { return last_; }
    // A change of the machine's connectivity: probe at once.
    void connectivityChanged() { probe(); }
    // Probes at once on each of `events` from now on, until either ends.
    void follow(ConnectivityEvents& events);
    void dispose();

signals:
    void changed(bool reachable);

private:
    void answer(bool ok);
    void arm();

    Check check_;
    Scheduler& scheduler_;
    std::chrono::milliseconds interval_ = kForeground;
    std::optional<bool> last_;
    std::optional<Scheduler::TimerId> timer_;
    bool disposed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
