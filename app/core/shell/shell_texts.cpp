/*
 * Computes the shell's small texts and picks the bottom bar's entries from the arguments alone, so
 * the functions can be called in any order.
 */
#include "app/core/shell/shell_texts.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace qrd::shelltext {

QString alertsBadge(int unread) { return unread >= 100 ? QStringLiteral("99+") : QString::number(unread); }

QString alertsTooltip(int unread) {
    if (unread < 1) return QStringLiteral("Notifications");
    return QString::number(unread) + QStringLiteral(" notifications");
}

// A ready update wins when both flags are set; the unsaved changes are then not mentioned.
QString railTooltip(const QString& label, bool updateReady, bool unsavedChanges) {
    if (updateReady) return label + QStringLiteral(" - update ready");
    if (unsavedChanges) return label + QStringLiteral(" - unsaved changes");
    return label;
}

namespace {
// Taking one QChar could split a surrogate pair or drop a combining accent, so the cut is made at
// the first grapheme boundary.
QString firstGrapheme(const QString& word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1);
}
}  // namespace

QString initialsOf(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    if (words.size() == 1) return firstGrapheme(words.first()).toUpper();
    return (firstGrapheme(words.first()) + firstGrapheme(words.last())).toUpper();
}

quint32 stableHash(const QString& text) {
    // The unsigned product wraps modulo 2^32, which the hash relies on. Another constant or order
    // of steps would give known texts new values.
    quint32 h = 2166136261u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

QList<NavDestination> bottomBarShown(const QList<NavDestination>& visible, int index) {
    QList<NavDestination> pool;
    for (const auto& d : visible) {
        if (d.group == NavGroup::capture) pool.append(d);
    }
    if (pool.isEmpty()) pool = visible;
    QList<NavDestination> shown = pool.mid(0, 5);
    // The index counts in visible, not in the shortened list. With five capture entries shown and
    // reports current, the fifth gives way to reports, so the bar never exceeds five; an index of
    // -1 changes nothing.
    if (index >= 0 && index < visible.size() && !shown.contains(visible[index])) {
        if (shown.size() == 5) shown.removeLast();
        shown.append(visible[index]);
    }
    return shown;
}

QString bottomBarLabel(const NavDestination& d) {
    return d.id == NavId::machineHours ? QStringLiteral("Hours") : d.label;
}

}  // namespace qrd::shelltext
