#pragma once
// What the database holds in schema public: tables and views with their
// columns and keys, and the remote procedures. Every identifier a request
// names is checked here before it reaches SQL.
#include <QHash>
#include <QString>
#include <QStringList>
#include "devserver/pg.h"

namespace qrd::devserver {

struct Relation {
    QString name;
    bool isView = false;
    QStringList columns;
    QHash<QString, QString> types;  // column -> type name
    QStringList primaryKey;
    bool has(const QString& column) const { return types.contains(column); }
};

struct Procedure {
    QString name;
    QStringList argNames;  // input arguments in order
    QStringList argTypes;  // their type names
    int required = 0;      // arguments without a default
    bool returnsSet = false;
    bool returnsVoid = false;
};

class Catalog {
public:
    void load(PgConn& db);
    const Relation* relation(const QString& name) const;
    const Procedure* procedure(const QString& name) const;

private:
    QHash<QString, Relation> relations_;
    QHash<QString, Procedure> procedures_;
};

// Quotes a checked identifier for SQL.
QByteArray ident(const QString& name);

}  // namespace qrd::devserver
