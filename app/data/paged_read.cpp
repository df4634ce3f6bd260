/*
 * Keeps the run's widest page in one shared number and builds the query of each page.
 */
#include "app/data/paged_read.h"

namespace qrd::paged_read {

namespace {
int& widest() {
    static int w = 0;
    return w;
}
}  // namespace

int widestPage() { return widest(); }
void noteWidestPage(int rows) { widest() = std::max(widest(), rows); }
void resetWidestPageForTests() { widest() = 0; }

// The caller's own order and limit are not carried over; without lastKey the page starts at the
// lowest key.
Query pageAfter(const Query& query, const std::optional<QString>& lastKey, const QString& key) {
    Query q;
    q.where = query.where;
    if (lastKey) q.where.append({key, Condition::Op::greater, *lastKey});
    q.orderBy = {{key, true}};
    q.limit = kPageSize;
    return q;
}

}  // namespace qrd::paged_read
