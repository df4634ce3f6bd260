#pragma once
// Release notes held in memory: `local` is the mirror, `remote` the
// backend. A read or refresh fails when its failure text is set; refresh
// copies the backend's notes into the mirror; the remote read falls back to
// the backend only when the mirror is empty, as the repository does. With
// `holdRemote` the remote read waits until the test calls releaseRemote().
#include <QFuture>
#include <QList>
#include <QPromise>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/data/release_note_source.h"

namespace qrd::test {

class FakeReleaseNoteSource final : public ReleaseNoteSource {
public:
    bool isConfigured = true;
    QList<ReleaseNote> local;
    QList<ReleaseNote> remote;
    std::optional<QString> localFailure, remoteFailure, refreshFailure;
    bool holdRemote = false;
    int localReads = 0, remoteReads = 0, refreshes = 0;

    bool configured() const override { return isConfigured; }

    QFuture<QList<ReleaseNote>> readLocal() override {
        ++localReads;
        if (localFailure) return fail<QList<ReleaseNote>>(*localFailure);
        return readyFuture(local);
    }

    QFuture<QList<ReleaseNote>> readRemote() override {
        ++remoteReads;
        if (!holdRemote) return answerRemote();
        held_ = std::make_shared<QPromise<QList<ReleaseNote>>>();
        held_->start();
        return held_->future();
    }

    void releaseRemote() {
        if (!held_) return;
        auto p = std::move(held_);
        QFuture<QList<ReleaseNote>> answer = answerRemote();
        try {
            p->addResult(answer.result());
        } catch (...) {
            p->setException(std::current_exception());
        }
        p->finish();
    }

    QFuture<void> refresh() override {
        ++refreshes;
        if (refreshFailure) return fail<void>(*refreshFailure);
        local = remote;
        return readyFuture();
    }

private:
    QFuture<QList<ReleaseNote>> answerRemote() {
        if (!local.isEmpty()) return readyFuture(local);
        if (remoteFailure) return fail<QList<ReleaseNote>>(*remoteFailure);
        local = remote;
        return readyFuture(remote);
    }
    template <class T>
    static QFuture<T> fail(const QString& why) {
        return failedFuture<T>(std::make_exception_ptr(std::runtime_error(why.toStdString())));
    }
    std::shared_ptr<QPromise<QList<ReleaseNote>>> held_;
};

}  // namespace qrd::test
