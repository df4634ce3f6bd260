#pragma once
// The machines of one site, as the pages list them: in fleet-number order.
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>

#include "app/records/machine.h"

namespace qrd {

// The machines standing at `siteId`, optionally narrowed by `keep`, sorted by
// fleet number (machines sharing a number keep their order).
inline QList<Machine> machinesOfSite(const QList<Machine>& machines, const QString& siteId,
                                     const std::function<bool(const Machine&)>& keep = {}) {
    QList<Machine> out;
    for (const Machine& m : machines) {
        if (m.siteId == siteId && (!keep || keep(m))) out.append(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const Machine& a, const Machine& b) { return a.fleetNo < b.fleetNo; });
    return out;
}

}  // namespace qrd
