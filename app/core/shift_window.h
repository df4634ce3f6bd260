#pragma once
// One shift of a site as a window of local time: the calendar date it starts
// on, its kind, and [start, end). Two windows are equal when they cover the
// same moments with the same kind, whatever zone their values are held in.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "app/core/shift_pattern.h"
#include "app/records/shift.h"
#include "app/records/enums.h"

namespace qrd {

struct ShiftWindow {
    QDateTime day;  // local midnight of the date the window starts on
    ShiftKind kind = ShiftKind::day;
    QDateTime start;
    QDateTime end;

    // The window of the site shift that holds the instant.
    static ShiftWindow containing(const ShiftSpec& spec, const QDateTime& instant);

    bool contains(const QDateTime& instant) const { return start <= instant && instant < end; }

    // "<siteId>@<start in UTC, ISO-8601 with milliseconds and Z>": the key under
    // which the site's shift is remembered.
    QString keyAt(const QString& siteId) const;

    // True when the stored shift is this window of the site: the same site,
    // the same kind, and a start at the same moment, whatever zone either
    // start is held in.
    bool matches(const Shift& shift, const QString& siteId) const;

    // The start of every whole hour of the window, in `start`'s zone.
    QList<QDateTime> hours() const;

    bool operator==(const ShiftWindow& other) const {
        return start == other.start && end == other.end && kind == other.kind;
    }
};

size_t qHash(const ShiftWindow& window, size_t seed = 0);

}  // namespace qrd
