#pragma once
// A thin, blocking libpq connection: parameterised statements only, results
// as text, errors as PgError carrying the server's SQLSTATE and its words.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

struct pg_conn;

namespace qrd::devserver {

using PgValue = std::optional<QByteArray>;
using PgParams = std::vector<PgValue>;

struct PgError : std::runtime_error {
    PgError(QByteArray code, QString message, QString details = {}, QString hint = {});
    QByteArray code;   // SQLSTATE
    QString message;
    QString details;
    QString hint;
};

struct PgResult {
    QList<QByteArray> columns;
    std::vector<std::vector<PgValue>> rows;
    qint64 affected = 0;
    // The first column of the first row, or nothing.
    PgValue scalar() const { return rows.empty() || rows[0].empty() ? PgValue{} : rows[0][0]; }
};

class PgConn {
public:
    PgConn() = default;
    ~PgConn();
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    void open(const QByteArray& conninfo);
    void close();
    bool isOpen() const { return conn_ != nullptr; }
    PgResult exec(const QByteArray& sql, const PgParams& params = {});
    // Runs a script of several statements (schema files); no parameters.
    void script(const QByteArray& sql);
    pg_conn* raw() const { return conn_; }

private:
    pg_conn* conn_ = nullptr;
};

}  // namespace qrd::devserver
