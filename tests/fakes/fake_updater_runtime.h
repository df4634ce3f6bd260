#pragma once
// An updater runtime whose answers the test decides. Each availability check
// is answered at once with `available` (or fails with `failure`), unless
// `hold` is set: then it waits until the test calls answer(). An install
// never finishes on its own (as a real one ends the process); the test ends
// it with failInstall().
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/data/services/updater_runtime.h"

namespace qrd::test {

class FakeUpdaterRuntime final : public UpdaterRuntime {
public:
    bool available = false;
    std::optional<QString> failure;  // the availability check fails with this
    bool hold = false;

    int initialised = 0;
    QStringList checkedFeeds;
    QStringList installFeeds;

    void initialise() override { ++initialised; }

    QFuture<bool> isUpdateAvailable(const QString& feedUrl) override {
        checkedFeeds.append(feedUrl);
        auto p = std::make_shared<QPromise<bool>>();
        p->start();
        pendingChecks_.push_back(p);
        if (!hold) answer();
        return p->future();
    }

    // Answers every held check with the current `available` or `failure`.
    void answer() {
        auto pending = std::move(pendingChecks_);
        pendingChecks_.clear();
        for (auto& p : pending) {
            if (failure) {
                p->setException(std::make_exception_ptr(std::runtime_error(failure->toStdString())));
            } else {
                p->addResult(available);
            }
            p->finish();
        }
    }
    std::size_t heldChecks() const { return pendingChecks_.size(); }

    QFuture<void> updateAndRestart(const QString& feedUrl) override {
        installFeeds.append(feedUrl);
        install_ = std::make_shared<QPromise<void>>();
        install_->start();
        return install_->future();
    }

    void failInstall(const QString& why) {
        if (!install_) return;
        install_->setException(std::make_exception_ptr(std::runtime_error(why.toStdString())));
        install_->finish();
        install_.reset();
    }

private:
    std::vector<std::shared_ptr<QPromise<bool>>> pendingChecks_;
    std::shared_ptr<QPromise<void>> install_;
};

}  // namespace qrd::test
