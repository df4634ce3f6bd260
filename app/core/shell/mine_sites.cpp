/*
 * Holds the list of sites and resolves codes against it. Both lookups walk fallbackSites() from
 * the top and return a copy of the first match, or nothing; they differ in how they compare the
 * codes.
 */
#include "app/core/shell/mine_sites.h"

#include "qrd_sites.h"

namespace qrd {

// The rows come from the build's QRD_SITES setting, checked at configure time
// (never empty, codes unique).
const QList<MineSite>& fallbackSites() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<MineSite> sites = [] {
        QList<MineSite> out;
        for (const auto& row : site_rows::rows)
            out.append(MineSite{QString::fromUtf8(row.code), QString::fromUtf8(row.name)});
        return out;
    }();
    return sites;
}

std::optional<MineSite> siteWithCode(const QString& code) {
    for (const auto& s : fallbackSites()) {
        if (s.code == code) return s;
    }
    return std::nullopt;
}

bool equalsIgnoringAsciiCase(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    auto lower = [](QChar c) {
        const char16_t u = c.unicode();
        // Shifts A to Z by 32, so 'N' (78) becomes 'n' (110), while a letter such as 'Ä' passes
        // unchanged.
        return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
    };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<MineSite> siteWithCodeIgnoringCase(const QString& code) {
    for (const auto& s : fallbackSites()) {
        if (equalsIgnoringAsciiCase(s.code, code)) return s;
    }
    return std::nullopt;
}

}  // namespace qrd
