#pragma once
// A few database connections that request handlers lease one at a time, so a
// long statement holds one connection, not every caller of the server. A
// caller holds at most its share of them at once (all but one, unless set),
// so one caller's large writes always leave a connection for the others.
#include <QHash>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include "devserver/pg.h"

namespace qrd::devserver {

class PgPool {
public:
    // A connection held until the lease is dropped.
    class Lease {
    public:
        Lease(PgPool& pool, PgConn& conn, QString caller) : pool_(&pool), conn_(&conn), caller_(std::move(caller)) {}
        Lease(Lease&& other) noexcept
            : pool_(other.pool_), conn_(other.conn_), caller_(std::move(other.caller_)) { other.pool_ = nullptr; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease() { if (pool_) pool_->giveBack(*conn_, caller_); }
        PgConn& operator*() const { return *conn_; }
    private:
        PgPool* pool_;
        PgConn* conn_;
        QString caller_;
    };

    PgPool() = default;
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;
    ~PgPool() { close(); }

    // Opens `size` connections (at least one). Throws PgError.
    void open(const QByteArray& conninfo, int size);
    // Waits until every lease is back, then closes the connections.
    void close();
    // The most connections one caller holds at once; 0 (the default) is all
    // but one of them (at least one).
    void setShare(int connections);
    // Called, on the thread that gave it back, each time a lease comes back.
    void setOnReturn(std::function<void()> onReturn);
    // A free connection for `caller`, or nothing when none is free, the
    // caller already holds its share, or the pool is closed.
    std::optional<Lease> tryAcquire(const QString& caller);
    int size() const;
    // How many connections the caller holds now.
    int heldBy(const QString& caller) const;

private:
    void giveBack(PgConn& conn, const QString& caller);
    int shareLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<PgConn>> all_;
    std::vector<PgConn*> free_;
    QHash<QString, int> held_;
    int share_ = 0;
    std::function<void()> onReturn_;
};

}  // namespace qrd::devserver
