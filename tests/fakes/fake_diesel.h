#pragma once
// Fakes of the diesel page's seams: a reader over lists the test fills in,
// and a writer that records every write and answers it at once, with a
// failure, or only when the test releases it.
#include <QList>
#include <QPromise>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/modules/diesel/diesel_writer.h"

namespace qrd::fakes {

class FakeDieselReader final : public DieselReader {
public:
    bool isAvailable = true;
    QList<Site> siteList;
    QList<AppUser> userList;
    QList<UserSite> postings;
    DieselSiteRows rows;  // answered for every site id
    QList<Device> devices;
    QSet<QString> queuedMovements;
    bool failLocal = false;
    bool failQueue = false;
    bool failRefresh = false;
    int sharedRefreshes = 0;
    QStringList siteRefreshes;
    int siteReads = 0;
    // Run at a site refresh, to change what the next read sees.
    std::function<void()> onRefreshSite;

    bool available() const override { return isAvailable; }
    QList<Site> sites() override {
        check();
        return siteList;
    }
    QList<AppUser> users() override {
        check();
        return userList;
    }
    QList<UserSite> userSites() override {
        check();
        return postings;
    }
    DieselSiteRows siteRows(const QString&) override {
        check();
        ++siteReads;
        return rows;
    }
    std::optional<Device> deviceByUuid(const QString& uuid) override {
        for (const auto& d : devices) {
            if (d.deviceUuid == uuid) return d;
        }
        return std::nullopt;
    }
    QSet<QString> queued(const QString& table) override {
        if (failQueue) throw std::runtime_error("queue locked");
        return table == QLatin1String("diesel_movements") ? queuedMovements : QSet<QString>{};
    }
    QFuture<void> refreshShared() override {
        ++sharedRefreshes;
        if (failRefresh) return failedFuture<void>(std::make_exception_ptr(std::runtime_error("server down")));
        return readyFuture();
    }
    QFuture<void> refreshSite(const QString& siteId) override {
        siteRefreshes << siteId;
        if (failRefresh) return failedFuture<void>(std::make_exception_ptr(std::runtime_error("server down")));
        if (onRefreshSite) onRefreshSite();
        return readyFuture();
    }

private:
    void check() const {
        if (failLocal) throw std::runtime_error("mirror locked");
    }
};

class FakeDieselWriter final : public DieselWriter {
public:
    struct Write {
        QString kind;  // "movement" or "sheet"
        std::optional<DieselMovement> movement;
        std::optional<DieselSheet> sheet;
    };
    QList<Write> writes;
    // Decides whether a write fails (true: it fails); none: every write goes.
    std::function<bool(const Write&)> fails;
    // While set, writes wait until release() answers them, oldest first.
    bool hold = false;
    // Decides whether a write throws at once instead of giving a future.
    std::function<bool(const Write&)> throwsAtOnce;

    QFuture<DieselMovement> movement(const DieselMovement& m) override {
        return answer<DieselMovement>({QStringLiteral("movement"), m, std::nullopt}, m);
    }
    QFuture<DieselSheet> sheet(const DieselSheet& s) override {
        return answer<DieselSheet>({QStringLiteral("sheet"), std::nullopt, s}, s);
    }

    QList<DieselMovement> movements() const {
        QList<DieselMovement> out;
        for (const auto& w : writes) {
            if (w.movement) out << *w.movement;
        }
        return out;
    }
    QList<DieselSheet> sheets() const {
        QList<DieselSheet> out;
        for (const auto& w : writes) {
            if (w.sheet) out << *w.sheet;
        }
        return out;
    }
    std::size_t heldCount() const { return held_.size(); }
    void release() {
        auto next = std::move(held_.front());
        held_.pop_front();
        next();
    }

private:
    template <class T>
    QFuture<T> answer(Write w, const T& record) {
        writes << w;
        if (throwsAtOnce && throwsAtOnce(w)) throw std::runtime_error("writer broke");
        const bool failing = fails && fails(w);
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        auto settle = [promise, record, failing] {
            if (failing) {
                promise->setException(std::make_exception_ptr(std::runtime_error("write refused")));
            } else {
                promise->addResult(record);
            }
            promise->finish();
        };
        if (hold) {
            held_.push_back(settle);
        } else {
            settle();
        }
        return promise->future();
    }
    std::deque<std::function<void()>> held_;
};

}  // namespace qrd::fakes
