#include "app/core/shell/mine_sites.h"

namespace qrd {

const QList<MineSite>& fallbackSites() {
    static const QList<MineSite> sites{
        {QStringLiteral("north"), QStringLiteral("North Pit")},
        {QStringLiteral("central"), QStringLiteral("Central Pit")},
        {QStringLiteral("south"), QStringLiteral("South Pit")},
    };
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
