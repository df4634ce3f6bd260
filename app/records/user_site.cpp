/*
 * Finds a person's crew by scanning the list of postings once.
 */
#include "app/records/user_site.h"

namespace qrd {

std::optional<CrewCode> crewAtSite(const QList<UserSite>& postings, const QString& userId,
                                   const QString& siteId) {
    for (const auto& p : postings) {
        if (p.userId == userId && p.siteId == siteId) return p.crew;
    }
    return std::nullopt;
}

std::optional<CrewCode> postedCrew(const QList<UserSite>& postings, const QString& userId) {
    const UserSite* only = nullptr;
    int count = 0;
    for (const auto& p : postings) {
        if (p.userId != userId) continue;
        // Returns even when the primary posting has no crew; no other posting is tried.
        if (p.isPrimary) return p.crew;
        only = &p;
        ++count;
    }
    // Two or more postings without a primary are ambiguous, so none.
    return count == 1 ? only->crew : std::nullopt;
}

}  // namespace qrd
