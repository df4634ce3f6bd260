/*
 * Turns shift data into the strings, grid columns, widths and sort marks shown on screen, and
 * works out a shift's start and end from its date and kind. The functions keep no state between
 * calls; clock times also depend on the computer's time zone. windowOf yields UTC instants, and
 * hhmm brings them back to local time for both hoursText and windowLine, so the two texts agree on
 * the hours.
 */
#include "app/modules/shifts/shift_texts.h"

#include <algorithm>
#include <cmath>

#include "app/core/shift_pattern.h"

namespace qrd::shifts {

QString countText(qsizetype visible) { return QString::number(visible) + QStringLiteral(" shifts"); }

QString typeText(ShiftKind kind, std::optional<CrewCode> crew) {
    QString out = kind == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night");
    if (crew) out += QStringLiteral(" - ") + enumName(*crew);
    return out;
}

QString hhmm(const Instant& at) {
    const QTime t = at.toLocal().toQDateTime().time();
    // Zero-padded to two digits, so five past six in the morning reads 06:05.
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString hoursText(const Instant& start, const Instant& end) { return hhmm(start) + QStringLiteral(" - ") + hhmm(end); }

QString moveLabel(ShiftStatus target) {
    switch (target) {
        case ShiftStatus::in_progress: return QStringLiteral("Start capture");
        case ShiftStatus::pending_approval: return QStringLiteral("Send for approval");
        case ShiftStatus::approved: return QStringLiteral("Approve");
        case ShiftStatus::closed: return QStringLiteral("Close");
        case ShiftStatus::open: break;
    }
    return {};
}

int sideMargin(int width) { return width >= kNarrowWidth ? 20 : 12; }

QList<ShiftColumn> columns() {
    return {
        {QStringLiteral("date"), QStringLiteral("DATE"), 128, true},
        {QStringLiteral("site"), QStringLiteral("SITE"), 120, true},
        {QStringLiteral("type"), QStringLiteral("SHIFT"), 130, true},
        {QStringLiteral("hours"), QStringLiteral("HOURS"), 150, true},
        {QStringLiteral("clerk"), QStringLiteral("TALLY CLERK"), 200, true},
        {QStringLiteral("supervisor"), QStringLiteral("SUPERVISOR"), 190, true},
        {QStringLiteral("roster"), QStringLiteral("CREW ON SHIFT"), 178, false},
        {QStringLiteral("status"), QStringLiteral("STATUS"), 138, true},
        {QStringLiteral("actions"), QString(), 116, false},
    };
}

QList<int> columnWidths(const QList<ShiftColumn>& cols, const std::function<std::optional<qreal>(const QString&)>& stored,
                        bool anyStored, int room) {
    QList<int> widths;
    int others = 0;
    int clerk = -1;
    for (int i = 0; i < cols.size(); ++i) {
        const ShiftColumn& c = cols[i];
        int w = c.width;
        if (c.key != QLatin1String("actions")) {
            // Rounded to whole pixels and held to at least 1, so a stored 0.3 gives 1.
            if (auto s = stored(c.key)) w = std::max(1, int(std::lround(*s)));
        }
        if (c.key == QLatin1String("clerk")) clerk = i;
        else others += w;
        widths.append(w);
    }
    // The eight other defaults add up to 1150: in a room of 1400 the clerk gets 250, in one of
    // 1200 it keeps 200 and the grid is wider than its room.
    if (clerk >= 0 && !anyStored) widths[clerk] = std::max(cols[clerk].width, room - others);
    return widths;
}

QList<SortKey> toggledSort(QList<SortKey> sort, const QString& key) {
    for (SortKey& k : sort) {
        if (k.key == key) {
            // The key keeps its place in the order; the list came by value, so the caller's own
            // stays unchanged.
            k.ascending = !k.ascending;
            return sort;
        }
    }
    sort.append({key, true});
    return sort;
}

QString sortedHeader(const QString& header, const QString& key, const QList<SortKey>& sort) {
    for (int i = 0; i < sort.size(); ++i) {
        if (sort[i].key != key) continue;
        QString mark = header + (sort[i].ascending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193"));
        if (sort.size() > 1) mark += QString::number(i + 1);
        return mark;
    }
    return header;
}

ShiftHours windowOf(QDate date, ShiftKind kind, int dayStartHour, int shiftHours) {
    // A night start can pass 23: day start 18 and length 12 give 30, which the next line turns
    // into 6:00 one day later.
    const int hour = kind == ShiftKind::day ? dayStartHour : dayStartHour + shiftHours;
    const QDateTime start = ShiftSpec::localAt(date.addDays(hour / 24), hour % 24);
    // A start that does not convert falls back to local midnight of the date. The end is counted
    // from the UTC start, so across a clock change its local hour can differ from the plain sum.
    const Instant at = Instant::fromQDateTime(start).value_or(Instant::localMidnight(date)).toUtc();
    return {at, at.addSecs(qint64(shiftHours) * 3600)};
}

QString windowLine(const ShiftHours& hours, const std::optional<QString>& siteCode) {
    return QStringLiteral("Runs ") + hhmm(hours.start) + QStringLiteral(" to ") + hhmm(hours.end) +
           QStringLiteral(", from ") + siteCode.value_or(QStringLiteral("the site")) +
           QStringLiteral(" configuration. A night shift crossing midnight still belongs to the date it started.");
}

std::optional<QString> validate(bool siteChosen, bool clerkChosen) {
    // With both missing, the site is asked for and the clerk waits for the next check.
    if (!siteChosen) return kChooseSite;
    if (!clerkChosen) return kNameClerk;
    return std::nullopt;
}

std::optional<QString> trimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

QString crewLabel(CrewCode crew) { return QStringLiteral("Crew ") + enumName(crew); }

}  // namespace qrd::shifts
