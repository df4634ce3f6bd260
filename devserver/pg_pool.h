#pragma once
// A few database connections that request handlers lease one at a time, so a
// long statement holds one connection, not every caller of the server.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>
#include "devserver/pg.h"

namespace qrd::devserver {

class PgPool {
public:
    // A connection held until the lease is dropped.
    class Lease {
    public:
        Lease(PgPool& pool, PgConn& conn) : pool_(&pool), conn_(&conn) {}
        Lease(Lease&& other) noexcept : pool_(other.pool_), conn_(other.conn_) { other.pool_ = nullptr; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease() { if (pool_) pool_->giveBack(*conn_); }
        PgConn& operator*() const { return *conn_; }
    private:
        PgPool* pool_;
        PgConn* conn_;
    };

    PgPool() = default;
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;
    ~PgPool() { close(); }

    // Opens `size` connections (at least one). Throws PgError.
    void open(const QByteArray& conninfo, int size);
    // Waits until every lease is back, then closes the connections.
    void close();
    // Waits for a free connection. Throws PgError 08003 when the pool is closed.
    Lease acquire();
    int size() const;

private:
    void giveBack(PgConn& conn);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<PgConn>> all_;
    std::vector<PgConn*> free_;
};

}  // namespace qrd::devserver
