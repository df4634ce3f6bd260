/*
 * Turns what the user fills into the stop dialog into a draft, or into the first complaint and the
 * field it belongs to. Bounds are widened before they go into the form, the date and time helpers
 * then settle each picked value on a day, and the submit check judges the finished form.
 * Everything is a free function over plain values, so the caller holds all state and passes the
 * clock in.
 */
#include "app/modules/downtime/downtime_draft.h"

#include "app/components/downtime/downtime_bits.h"
#include "app/core/instant.h"
#include "app/records/downtime.h"

namespace qrd::downtime_draft {

namespace {

constexpr qint64 kDaySeconds = 24 * 3600;

Instant instantOf(const QDateTime& t) { return Instant::fromQDateTime(t).value_or(Instant{}); }
QString stamp(const QDateTime& t) { return downtime_bits::stampOf(instantOf(t)); }

// Drops seconds, so a picked value is a whole minute even when the value it is built from was not.
QDateTime onDay(const QDate& day, const QTime& time) { return QDateTime(day, QTime(time.hour(), time.minute())); }

}  // namespace

// With no pick from the cause, check() refuses the form until the user chooses a machine or the
// whole site.
std::optional<QString> pickForCause(DowntimeCategory category) {
    switch (category) {
    case DowntimeCategory::weather:
    case DowntimeCategory::blasting:
    case DowntimeCategory::meeting: return kWholeSite;
    default: return std::nullopt;
    }
}

// Lets a correction keep a stored start that lies outside the shift: bounds 06:00 to 18:00 with an
// existing 05:40 become 05:40 to 18:00. Without this, check() would refuse the untouched time.
Bounds widened(Bounds bounds, const std::optional<QDateTime>& existing) {
    if (existing) {
        if (*existing < bounds.earliest) bounds.earliest = *existing;
        if (*existing > bounds.latest) bounds.latest = *existing;
    }
    return bounds;
}

QDateTime withStopDate(const QDateTime& at, const QDate& day) { return onDay(day, at.time()); }

QDateTime withStopTime(const QDateTime& at, const QTime& picked, const Bounds& bounds) {
    const Instant resolved = downtime_bits::resolveStopDay(instantOf(onDay(at.date(), picked)),
                                                           instantOf(bounds.earliest), instantOf(bounds.latest));
    return resolved.toLocal().toQDateTime();
}

QDateTime withRestartTime(const QDateTime& at, const QTime& picked, const QDateTime& clock) {
    const QDateTime t = onDay(at.date(), picked);
    // With the clock at 00:30 on the 5th, picking 23:50 lands on the 4th. Only one day is taken
    // off, so a restart dated further ahead stays in the future and is left for check() to refuse.
    return t > clock ? t.addSecs(-kDaySeconds) : t;
}

QDateTime withRestartDate(const QDateTime& at, const QDate& day) { return onDay(day, at.time()); }

FilingLine filingLine(const std::optional<QString>& pick, const QString& fleetNo) {
    if (!pick) return {QStringLiteral("Nothing chosen yet."), false};
    if (*pick == kWholeSite) return {QStringLiteral("Filing against the WHOLE SITE \u2014 no single machine."), true};
    return {QStringLiteral("Filing against %1.").arg(fleetNo), false};
}

Check check(const Form& f) {
    const Bounds& b = f.bounds;
    // Both ends are allowed. This comes first, so a bad start is reported before any other field.
    if (f.stoppedAt < b.earliest || f.stoppedAt > b.latest) {
        QString message;
        if (!f.correcting) {
            message = QStringLiteral("A stop is filed against the shift on screen, %1 to %2.")
                          .arg(stamp(b.earliest), stamp(b.latest));
        } else if (b.earliest == b.latest) {
            message = QStringLiteral("This device does not hold the shift this stop was filed in, so its start "
                                     "stays at %1.")
                          .arg(stamp(b.earliest));
        } else {
            message = QStringLiteral("A stop stays in the shift it was filed in, %1 to %2.")
                          .arg(stamp(b.earliest), stamp(b.latest));
        }
        return {.field = Field::stoppedAt, .message = message};
    }
    // A restart equal to the start passes, giving a stop of zero length.
    if (f.resumedAt && *f.resumedAt < f.stoppedAt) {
        return {.field = Field::resumedAt, .message = QStringLiteral("A machine cannot start again before it stopped.")};
    }
    // A stored restart that is ahead of the clock passes while it is unchanged, so the other
    // fields can still be corrected.
    if (f.resumedAt && *f.resumedAt > f.clock && f.resumedAt != f.storedResumedAt) {
        return {.field = Field::resumedAt, .message = QStringLiteral("That is in the future.")};
    }
    if (!f.pick) {
        return {.field = Field::machine, .message = QStringLiteral("Say what stopped -- one machine, or the whole site.")};
    }
    if (f.description.trimmed().isEmpty()) {
        return {.field = Field::description,
                .message = QStringLiteral("Say what happened -- it is what makes this row readable next month.")};
    }
    DowntimeDraft d;
    d.category = f.cause;
    d.description = f.description;
    d.stoppedAt = f.stoppedAt;
    // The whole-site marker never reaches the draft; an empty machineId stands for it.
    if (*f.pick != kWholeSite) d.machineId = f.pick;
    d.comments = f.comments;
    d.resumedAt = f.resumedAt;
    d.resolution = resolutionText(f.fix);
    return {.draft = d};
}

std::optional<QString> voidReason(const QString& typed) {
    const QString why = typed.trimmed();
    if (why.isEmpty()) return std::nullopt;
    return why;
}

}  // namespace qrd::downtime_draft
