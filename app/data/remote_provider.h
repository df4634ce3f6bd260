#pragma once
// The backend side of the repository: reads of a record type's table and the
// writes that the repository hands on after the mirror has taken them. The
// backend client implements it; tests use a fake.
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QVariant>

#include "app/data/query.h"

namespace qrd::brick {
class AdapterBase;
}

namespace qrd {

class RemoteProvider {
public:
    virtual ~RemoteProvider() = default;
    // The backend rows of the adapter's table that the query selects. A
    // backend failure finishes the future with an exception.
    virtual QFuture<QList<QJsonObject>> fetch(const brick::AdapterBase& adapter, const Query& query) = 0;
    // Sends an upsert of one row (through the request queue).
    virtual QFuture<void> upsert(const brick::AdapterBase& adapter, const QJsonObject& row) = 0;
    // Sends the delete of the row whose unique column holds `key`. The result
    // is false when the backend refused it or the queue answered offline.
    virtual QFuture<bool> remove(const brick::AdapterBase& adapter, const QVariant& key) = 0;
};

}  // namespace qrd
