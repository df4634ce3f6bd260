/*
 * Lends out a fixed set of open connections and counts how many each caller holds. tryAcquire()
 * moves a connection from free_ into a Lease, and the dropped lease brings it back through
 * giveBack(). One mutex guards the lists and counts, and close() waits on changed_ until free_ is
 * as long as all_.
 */
#include "devserver/pg_pool.h"

namespace qrd::devserver {

void PgPool::open(const QByteArray& conninfo, int size) {
    close();
    // Connections open into a local list first, so a throw halfway leaves the pool empty, not half
    // filled.
    std::vector<std::unique_ptr<PgConn>> opened;
    for (int i = 0; i < std::max(1, size); ++i) {
        auto conn = std::make_unique<PgConn>();
        conn->open(conninfo);
        opened.push_back(std::move(conn));
    }
    std::lock_guard lock(mutex_);
    all_ = std::move(opened);
    for (auto& c : all_) free_.push_back(c.get());
    changed_.notify_all();
}

void PgPool::close() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return free_.size() == all_.size(); });
    free_.clear();
    all_.clear();
    held_.clear();
    changed_.notify_all();
}

void PgPool::setShare(int connections) {
    std::lock_guard lock(mutex_);
    share_ = std::max(0, connections);
}

void PgPool::setOnReturn(std::function<void()> onReturn) {
    std::lock_guard lock(mutex_);
    onReturn_ = std::move(onReturn);
}

int PgPool::shareLocked() const {
    // Unset with 4 connections gives 3; with 1, max(1, 0) still gives 1.
    return share_ > 0 ? share_ : std::max<int>(1, int(all_.size()) - 1);
}

std::optional<PgPool::Lease> PgPool::tryAcquire(const QString& caller) {
    std::lock_guard lock(mutex_);
    if (free_.empty() || held_.value(caller) >= shareLocked()) return std::nullopt;
    PgConn* conn = free_.back();
    free_.pop_back();
    ++held_[caller];
    return std::optional<Lease>(std::in_place, *this, *conn, caller);
}

int PgPool::size() const {
    std::lock_guard lock(mutex_);
    return int(all_.size());
}

int PgPool::heldBy(const QString& caller) const {
    std::lock_guard lock(mutex_);
    return held_.value(caller);
}

void PgPool::giveBack(PgConn& conn, const QString& caller) {
    std::function<void()> onReturn;
    {
        std::lock_guard lock(mutex_);
        free_.push_back(&conn);
        if (auto it = held_.find(caller); it != held_.end() && --*it <= 0) held_.erase(it);
        onReturn = onReturn_;
        changed_.notify_all();
    }
    // Called after the lock is released, so the callback may call tryAcquire() without
    // deadlocking.
    if (onReturn) onReturn();
}

}  // namespace qrd::devserver
