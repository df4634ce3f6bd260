#pragma once
// What the repository tells the program about the mirror: a table's rows
// changed through it, the whole mirror was emptied, or refused rows are the
// server's copies again. Live lists watch these.
#include <QObject>
#include <QString>
#include <QStringList>

namespace qrd {

class MirrorEvents : public QObject {
    Q_OBJECT
signals:
    // A mirror table's rows changed through the repository.
    void tableChanged(const QString& mirrorTable);
    // The mirror was emptied: every live query must read again.
    void mirrorReset();
    // The server refused writes of these rows of a mirror table, and the
    // mirror holds the server's copies of them again.
    void refusalSettled(const QString& mirrorTable, const QStringList& ids);
};

}  // namespace qrd
