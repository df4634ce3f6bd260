/*
 * Orders version texts and finds the newest one named in a release index. indexVersions pulls the
 * texts out by pattern, and highestOffered sorts them with compare and takes the last. installedOf
 * cuts a package version at its first "+".
 */
#include "app/core/release_version.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace qrd::release_version {
namespace {

std::array<qint64, 3> numbersOf(const QString& version) {
    const qsizetype dash = version.indexOf(QLatin1Char('-'));
    const QString head = dash < 0 ? version : version.left(dash);
    const QStringList pieces = head.split(QLatin1Char('.'));
    std::array<qint64, 3> numbers{0, 0, 0};
    for (qsizetype i = 0; i < pieces.size() && i < 3; ++i) {
        bool ok = false;
        const qint64 n = pieces[i].toLongLong(&ok);
        // A piece that fails to parse, or overflows 64 bits, counts as 0: "1.x.2" gives 1, 0, 2.
        numbers[std::size_t(i)] = ok ? n : 0;
    }
    return numbers;
}

}  // namespace

int compare(const QString& a, const QString& b) {
    const auto na = numbersOf(a);
    const auto nb = numbersOf(b);
    for (std::size_t i = 0; i < 3; ++i) {
        if (na[i] != nb[i]) return na[i] < nb[i] ? -1 : 1;
    }
    const bool preA = a.contains(QLatin1Char('-'));
    const bool preB = b.contains(QLatin1Char('-'));
    if (preA != preB) return preA ? -1 : 1;
    // Equal numbers are not yet equality: "1.4" and "1.4.0" both give 1, 4, 0, but the texts
    // differ and "1.4" sorts as older.
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QStringList indexVersions(const QString& index) {
    // In "-1.4.1-full" the optional pre-release part first takes "-full", then gives it back
    // because the suffix must still match. A version with both a full and a delta package is
    // listed twice.
    static const QRegularExpression pattern(
        QStringLiteral(R"(-(\d+\.\d+\.\d+(?:-[0-9A-Za-z.]+)?)-(?:full|delta))"));
    QStringList found;
    for (auto it = pattern.globalMatch(index); it.hasNext();) found.append(it.next().captured(1));
    return found;
}

std::optional<QString> highestOffered(const QString& index) {
    QStringList versions = indexVersions(index);
    if (versions.isEmpty()) return std::nullopt;
    std::stable_sort(versions.begin(), versions.end(),
                     [](const QString& a, const QString& b) { return compare(a, b) < 0; });
    return versions.last();
}

QString installedOf(const QString& packageVersion) {
    const qsizetype plus = packageVersion.indexOf(QLatin1Char('+'));
    return plus < 0 ? packageVersion : packageVersion.left(plus);
}

}  // namespace qrd::release_version
