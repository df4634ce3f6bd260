/*
 * Ranks release notes by splitting each version at its first hyphen into numbers and a tag, then
 * comparing numbers before tags.
 */
#include "app/records/release_note.h"

#include <array>
#include <limits>

namespace qrd {

namespace {

struct Version {
    std::array<qint64, 3> numbers{};
    QString tag;
};

// For "1.4-rc-2" the numbers are 1, 4, 0 and the tag is "rc-2".
Version readVersion(const QString& text) {
    Version v;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString head = dash < 0 ? text : text.left(dash);
    if (dash >= 0) v.tag = text.mid(dash + 1);
    const QStringList parts = head.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
        bool ok = false;
        const qint64 n = parts[i].toLongLong(&ok, 10);
        v.numbers[static_cast<std::size_t>(i)] = ok ? n : 0;
    }
    return v;
}

// Saturates instead of narrowing, which could flip the sign of a large difference and so reverse
// the order.
int clampToInt(qint64 d) {
    if (d > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (d < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

}  // namespace

int ReleaseNote::compareVersions(const QString& a, const QString& b) {
    const Version va = readVersion(a);
    const Version vb = readVersion(b);
    for (std::size_t i = 0; i < 3; ++i) {
        // Subtracts a from b so that the higher number ranks first: "1.10" against "1.9" gives 9 -
        // 10 = -1.
        if (va.numbers[i] != vb.numbers[i]) return clampToInt(vb.numbers[i] - va.numbers[i]);
    }
    if (va.tag.isEmpty() != vb.tag.isEmpty()) return va.tag.isEmpty() ? -1 : 1;
    const int c = QString::compare(vb.tag, va.tag, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int ReleaseNote::compare(const ReleaseNote& a, const ReleaseNote& b) {
    return compareVersions(a.version, b.version);
}

}  // namespace qrd
