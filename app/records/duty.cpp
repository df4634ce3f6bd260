/*
 * Copies one site's live duties into a new sorted list.
 */
#include "app/records/duty.h"

#include <algorithm>

namespace qrd {

QList<Duty> siteDuties(const QList<Duty>& duties, const QString& siteId) {
    QList<Duty> out;
    for (const auto& d : duties) {
        if (d.siteId == siteId && !d.endDate) out.append(d);
    }
    // The sort is stable, so duties equal in both sortOrder and name keep their input order.
    std::stable_sort(out.begin(), out.end(), [](const Duty& a, const Duty& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return out;
}

}  // namespace qrd
