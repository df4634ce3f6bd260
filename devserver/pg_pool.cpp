#include "devserver/pg_pool.h"

namespace qrd::devserver {

void PgPool::open(const QByteArray& conninfo, int size) {
    close();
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
    changed_.notify_all();
}

PgPool::Lease PgPool::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || all_.empty(); });
    if (all_.empty()) throw PgError("08003", "The database connections are closed.");
    PgConn* conn = free_.back();
    free_.pop_back();
    return Lease(*this, *conn);
}

int PgPool::size() const {
    std::lock_guard lock(mutex_);
    return int(all_.size());
}

void PgPool::giveBack(PgConn& conn) {
    std::lock_guard lock(mutex_);
    free_.push_back(&conn);
    changed_.notify_all();
}

}  // namespace qrd::devserver
