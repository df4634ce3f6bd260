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

class ServerFunctions;
class TableClient;

// How a write meets a row the backend already holds under its key.
enum class WriteMode {
    upsert,      // merged into it: a second send of the same row is harmless
    insertOnly,  // refused (23505): an existing row is never overwritten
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
    // Calls a remote procedure that only reads (figures, previews,
    // findings), or one whose change is right only now (a restatement of the
    // running shift, as of this moment): straight to the backend, never
    // queued, so it never answers hours later with stale figures nor
    // changes the server from a stale moment. It gives the backend's answer;
    // when the backend cannot be reached it fails at once with a whole
    // sentence (UserFacingError), a refusal fails with the BackendError.
    virtual QFuture<QJsonValue> call(const QString& procedure, const QJsonObject& params) = 0;
    // Calls a remote procedure that changes the server, through the request
    // queue behind the writes made before it, sent in order. It finishes as
    // a write does, with its outcome: taken (the procedure's answer in
    // `answer`, see WriteOutcome::answerJson), kept in the queue, or
    // refused; it fails only when the call could not be handed to the queue.
    virtual QFuture<WriteOutcome> callQueued(const QString& procedure, const QJsonObject& params) = 0;
    // The direct table calls over the same clients; none when this backend
    // has no REST interface.
    virtual TableClient* tables() { return nullptr; }
    // The server functions over the same clients; none when this backend
    // has none.
    virtual ServerFunctions* functions() { return nullptr; }
};

}  // namespace qrd
