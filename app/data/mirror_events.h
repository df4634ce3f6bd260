#pragma once
// What the repository tells the program about the mirror: a table's rows
// changed through it, or the whole mirror was emptied. Live lists watch these.
#include <QObject>
#include <QString>

namespace qrd {

class MirrorEvents : public QObject {
    Q_OBJECT
signals:
    // A mirror table's rows changed through the repository.
    void tableChanged(const QString& mirrorTable);
    // The mirror was emptied: every live query must read again.
    void mirrorReset();
};

}  // namespace qrd
