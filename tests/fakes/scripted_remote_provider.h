#pragma once
// A backend in memory (FakeRemoteProvider) whose straight procedure calls
// the test scripts: answered, failed with any error (a refusal, the server
// not reached, a dropped line) or held until the test answers them; and
// whose sends can fail before any answer, as a write the client could not
// hand over. Everything else is the inner fake's.
#include <QJsonValue>
#include <QPromise>
#include <exception>
#include <memory>

#include "fakes/fake_remote_provider.h"

namespace qrd::fakes {

class ScriptedRemoteProvider final : public RemoteProvider {
public:
    explicit ScriptedRemoteProvider(std::shared_ptr<FakeRemoteProvider> inner) : inner_(std::move(inner)) {}

    // When set, straight calls fail with it.
    std::exception_ptr callError;
    // While set, straight calls wait in `heldCalls`; releaseCall answers the
    // oldest with the inner fake's callAnswer, or fails it with callError.
    bool holdCalls = false;
    QList<std::shared_ptr<QPromise<QJsonValue>>> heldCalls;
    // When set, every send fails with it before any answer.
    std::exception_ptr sendError;

    void releaseCall() {
        auto p = heldCalls.takeFirst();
        if (callError) {
            p->setException(callError);
        } else {
            p->addResult(inner_->callAnswer);
        }
        p->finish();
    }

    QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& query) override {
        return inner_->fetch(adapter, query);
    }
    QFuture<WriteOutcome> upsert(const brick::AdapterBase& adapter, const QJsonObject& row,
                                 WriteMode mode = WriteMode::upsert) override {
        QFuture<WriteOutcome> sent = inner_->upsert(adapter, row, mode);
        if (sendError) return failedFuture<WriteOutcome>(sendError);
        return sent;
    }
    QFuture<WriteOutcome> remove(const brick::AdapterBase& adapter, const QVariant& key) override {
        QFuture<WriteOutcome> sent = inner_->remove(adapter, key);
        if (sendError) return failedFuture<WriteOutcome>(sendError);
        return sent;
    }
    QFuture<QJsonValue> call(const QString& procedure, const QJsonObject& params) override {
        if (!holdCalls && !callError) return inner_->call(procedure, params);
        inner_->calls.append({procedure, params, false});
        if (holdCalls) {
            auto p = std::make_shared<QPromise<QJsonValue>>();
            p->start();
            heldCalls.append(p);
            return p->future();
        }
        return failedFuture<QJsonValue>(callError);
    }
    QFuture<WriteOutcome> callQueued(const QString& procedure, const QJsonObject& params) override {
        return inner_->callQueued(procedure, params);
    }

private:
    std::shared_ptr<FakeRemoteProvider> inner_;
};

}  // namespace qrd::fakes
