#pragma once
// The device's own record of refused writes, kept in the queue's file so it
// outlives the run: every write the server refused, with the body it carried,
// whether or not it could be filed with the backend. The audit restores from
// it. What reads and reconciliation spare is the sync service's register of
// this run, never this record.
#include <QList>
#include <QSet>
#include <QString>

#include "brick/db/sqlite.h"

namespace qrd {

struct RefusedWrite {
    qint64 id = 0;
    QString target;    // the table, or "rpc:" and the procedure
    QString rowId;     // empty when the request names no one row
    QString method;
    QString url;
    int status = 0;
    QString error;     // the refusal's words, at most 500 characters
    QString body;      // the request as it was sent
    QString userId;    // who made the write
    QString refusedAt; // UTC, ISO-8601
    bool filed = false; // handed to "file_refused_captures"
};

class RefusedWriteStore {
public:
    explicit RefusedWriteStore(SqliteDb& db) : db_(db) {}
    // Creates the table when missing.
    void prepare();
    void record(const RefusedWrite& write);
    // A later write of the row was taken: it is no longer refused.
    void forget(const QString& target, const QString& rowId);
    QList<RefusedWrite> all();
    int count();
    // "table:row id" of every refused row on record.
    QSet<QString> keys();

private:
    SqliteDb& db_;
};

}  // namespace qrd
