#pragma once
// The operator a typed name stands for, shared by the pages that take meter
// readings: found by its folded name among the operators the page holds, or
// made, saved and added when the user may capture.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/core/offline_writes.h"
#include "app/core/reactive/observable.h"
#include "app/records/operator.h"

namespace qrd {

struct OperatorLookup {
    QString orgId;
    QString siteId;
    // Also an operator of another site when the site has none of the name.
    bool anySite = false;
    // A name nobody has yet makes a new operator of the site.
    bool mayCreate = false;
};

// The id of the first operator of the site whose folded name equals the
// trimmed name's, else (with anySite) of any site; else, with mayCreate, a
// new active operator of the site saved through `save` and, once taken or
// kept in the queue, appended to `operators`. Absent for an empty name,
// without mayCreate, or when the save fails or is refused (logged as
// "operator: " and the failure). Continues on `context`'s thread.
QFuture<std::optional<QString>> operatorIdFor(QObject* context, Observable<QList<Operator>>& operators,
                                              const QString& name, const OperatorLookup& where,
                                              std::function<QFuture<WriteOutcome>(const Operator&)> save);

}  // namespace qrd
