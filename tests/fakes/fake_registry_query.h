#pragma once
// A registry query answered by the test: every query waits until the test
// answers it (or answers at once with a preset answer).
#include <QList>
#include <QPromise>
#include <memory>
#include <optional>

#include "app/modules/machine_hours/registry_query.h"

namespace qrd::test {

class FakeRegistryQuery final : public RegistryQuery {
public:
    struct Asked {
        QString key;
        QString value;
    };

    QFuture<RegistryAnswer> query(const QString& key, const QString& value) override {
        asked.append({key, value});
        auto promise = std::make_shared<QPromise<RegistryAnswer>>();
        promise->start();
        if (preset) {
            promise->addResult(*preset);
            promise->finish();
        } else {
            waiting_.append(promise);
        }
        return promise->future();
    }

    // Answers the oldest waiting query.
    void answer(RegistryAnswer a) {
        auto promise = waiting_.takeFirst();
        promise->addResult(std::move(a));
        promise->finish();
    }
    qsizetype waiting() const { return waiting_.size(); }

    std::optional<RegistryAnswer> preset;
    QList<Asked> asked;

private:
    QList<std::shared_ptr<QPromise<RegistryAnswer>>> waiting_;
};

}  // namespace qrd::test
