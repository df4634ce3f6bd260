#pragma once
// The backend side of the repository: reads of a record type's table and the
// writes that the repository hands on after the mirror has taken them. The
// backend client implements it; tests use a fake.
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariant>

#include "app/core/offline_writes.h"
#include "app/data/query.h"

namespace qrd::brick {
class AdapterBase;
}

namespace qrd {

// How a write meets a row the backend already holds under its key.
enum class WriteMode {
    upsert,      // merged into it: a second send of the same row is harmless
    insertOnly,  // refused (23505): an existing row is never overwritten
};

// Which way a call of a remote procedure goes.
enum class CallKind {
    read,    // straight to the backend, never queued: figures, previews, findings
    queued,  // into the request queue behind the writes before it, sent in order
};

class RemoteProvider {
public:
    virtual ~RemoteProvider() = default;
    // The backend rows of the adapter's table that the query selects. A
    // backend failure finishes the future with an exception.
    virtual QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& query) = 0;
    // Sends the write of one row (through the request queue): merged on its
    // key, or as a plain insert. The future gives the write's outcome (taken,
    // kept in the queue, refused); it fails only when the write could not be
    // handed to the queue at all.
    virtual QFuture<WriteOutcome> upsert(const brick::AdapterBase& adapter, const QJsonObject& row,
                                         WriteMode mode = WriteMode::upsert) = 0;
    // Sends the delete of the row whose unique column holds `key`, with its
    // outcome as upsert gives it.
    virtual QFuture<WriteOutcome> remove(const brick::AdapterBase& adapter, const QVariant& key) = 0;
    // Calls the remote procedure with its parameters. A read call gives the
    // backend's answer and, when the backend cannot be reached, fails at
    // once with a whole sentence (UserFacingError); nothing is queued. A
    // queued call finishes as a write does: with the answer when the server
    // took it at once, with the queue's 501 (writeWasQueued) when it was
    // kept for later, or with the backend's refusal.
    virtual QFuture<QJsonValue> call(const QString& procedure, const QJsonObject& params, CallKind kind) = 0;
};

}  // namespace qrd
