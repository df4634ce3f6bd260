#pragma once
// The downtime seams in memory: a backend of stops that answers the open-stop
// reader and notes every request, and a writer that keeps what it was given.
#include <QHash>
#include <QPromise>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/modules/downtime/downtime_writer.h"

namespace qrd::fakes {

class FakeOpenStopReader final : public OpenStopReader {
public:
    QList<Downtime> server;         // the stops the server holds, in order
    QList<QStringList> byIdsCalls;  // the ids of each byIds request
    QStringList liveOpenAtCalls;
    bool failLive = false;
    bool failByIds = false;
    // Runs as each request is answered, to change the world in between.
    std::function<void()> onRead;

    QFuture<QList<Downtime>> byIds(const QStringList& ids) override {
        byIdsCalls.append(ids);
        return answer(failByIds, [&](const Downtime& s) { return ids.contains(s.id); });
    }
    QFuture<QList<Downtime>> liveOpenAt(const QString& siteId) override {
        liveOpenAtCalls.append(siteId);
        return answer(failLive, [&](const Downtime& s) { return s.siteId == siteId && s.isOpen(); });
    }

private:
    // The server's stops that `keep` takes, after onRead; a failure when `fail`.
    template <class Keep>
    QFuture<QList<Downtime>> answer(bool fail, Keep keep) {
        if (onRead) onRead();
        if (fail) {
            return failedFuture<QList<Downtime>>(
                std::make_exception_ptr(std::runtime_error("The server could not be reached.")));
        }
        QList<Downtime> out;
        for (const auto& s : server) {
            if (keep(s)) out.append(s);
        }
        return readyFuture(out);
    }
};

class FakeDowntimeWriter final : public DowntimeWriter {
public:
    QList<Downtime> inserts, updates;
    // What every write answers: taken unless set (kept in the queue, a refusal).
    WriteOutcome outcome = WriteOutcome::taken(201);
    // When set, every write fails with this failure: it could not be handed over.
    std::exception_ptr failure;
    // While set, writes wait until release() answers the oldest.
    bool hold = false;
    QList<std::pair<Downtime, std::shared_ptr<QPromise<WriteOutcome>>>> held;

    void release() {
        if (held.isEmpty()) return;
        auto [stop, promise] = held.takeFirst();
        promise->addResult(outcome);
        promise->finish();
    }

    QFuture<WriteOutcome> insert(const Downtime& stop) override { return write(inserts, stop); }
    QFuture<WriteOutcome> update(const Downtime& stop) override { return write(updates, stop); }

private:
    QFuture<WriteOutcome> write(QList<Downtime>& into, const Downtime& stop) {
        if (failure) return failedFuture<WriteOutcome>(failure);
        into.append(stop);
        if (hold) {
            auto promise = std::make_shared<QPromise<WriteOutcome>>();
            promise->start();
            held.append({stop, promise});
            return promise->future();
        }
        return readyFuture(outcome);
    }
};

}  // namespace qrd::fakes
