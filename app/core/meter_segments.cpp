/*
 * Turns raw dial readings into counted hours per machine. readingsUsed picks and orders the
 * readings, meterSegments runs step over each neighbouring pair, and meterHours sums the segments
 * of one machine whose owning shift the caller accepts. step relies on that order and on both
 * readings being of the same machine. A segment that cannot be true is kept with its reason, so
 * that it reaches the summary and segmentNote can word it.
 */
#include "app/core/meter_segments.h"

#include <cmath>

#include <QHash>
#include <QSet>

namespace qrd {

DialReading DialReading::of(const MachineMeterReading& r, Instant shiftStart, Instant shiftEnd) {
    return {
        .id = r.id,
        .machineId = r.machineId,
        .shiftId = r.shiftId,
        .shiftStart = shiftStart,
        .shiftEnd = shiftEnd,
        .kind = r.kind,
        .reading = r.reading,
        .source = r.source,
        .readAt = r.readAt,
        .meterBreak = r.meterBreak,
        .priorMeterHours = r.priorMeterHours,
        .supersedes = r.supersedes,
    };
}

// With shift A's closing missing, a run from A's opening to B's opening belongs to A. A run from
// A's closing to B's opening or closing belongs to B.
const UsedReading& MeterSegment::owner() const {
    const bool opensOtherShift = from.dial.kind == MeterKind::opening && from.dial.shiftId != to.dial.shiftId;
    return opensOtherShift ? from : to;
}

namespace meter_segments {

namespace {

// Beyond this many tenths a value is no meter reading; keeping every figure
// below it leaves room for the clock test's product in 64 bits.
constexpr double kMaxTenths = 5.0e15;

QString keyOf(const DialReading& r) {
    return r.shiftId + u'|' + r.machineId + u'|' + enumName(r.kind);
}

// True when `a` wins the shift's place over `b`.
bool laterThan(const DialReading& a, const DialReading& b) {
    if (a.readAt != b.readAt) return a.readAt > b.readAt;
    // Equal times fall back to the id, so the winner does not depend on the input order.
    return a.id > b.id;
}

bool before(const UsedReading& x, const UsedReading& y) {
    if (x.dial.shiftStart != y.dial.shiftStart) return x.dial.shiftStart < y.dial.shiftStart;
    // Keeps two shifts with the same start from interleaving their readings.
    if (x.dial.shiftId != y.dial.shiftId) return x.dial.shiftId < y.dial.shiftId;
    // Follows the declared order of MeterKind; step sees an in-shift segment only when the opening
    // sorts before the closing.
    return static_cast<int>(x.dial.kind) < static_cast<int>(y.dial.kind);
}

}  // namespace

std::optional<qint64> tenthsOf(double hours) {
    // This test and the size test must precede llround, whose result is unspecified for values it
    // cannot represent.
    if (!std::isfinite(hours)) return std::nullopt;
    const double scaled = hours * 10.0;
    if (std::fabs(scaled) >= kMaxTenths) return std::nullopt;
    return static_cast<qint64>(std::llround(scaled));  // halves away from zero
}

QMap<QString, QList<UsedReading>> readingsUsed(const QList<DialReading>& readings) {
    // Collected over the whole list first, so a correction works wherever it stands. A superseded
    // correction still removes its own target: if B replaces A and C replaces B, only C is left.
    QSet<QString> superseded;
    for (const auto& r : readings) {
        if (r.supersedes) superseded.insert(*r.supersedes);
    }

    // One reading per shift, machine and kind, in the order the keys appear.
    QHash<QString, qsizetype> slotOf;
    QList<DialReading> kept;
    for (const auto& r : readings) {
        if (superseded.contains(r.id) || r.kind == MeterKind::interim) continue;
        const QString key = keyOf(r);
        const auto it = slotOf.constFind(key);
        if (it == slotOf.cend()) {
            slotOf.insert(key, kept.size());
            kept.append(r);
        } else if (laterThan(r, kept[*it])) {
            // Replaced in place, so the indexes held in slotOf stay valid.
            kept[*it] = r;
        }
    }

    QMap<QString, QList<UsedReading>> out;
    for (const auto& r : kept) {
        // Tested only after the winner is picked: a latest entry marked not read leaves the place
        // empty instead of bringing back an older figure.
        if (!r.reading || r.source == MeterSource::not_read) continue;
        const auto tenths = tenthsOf(*r.reading);
        if (!tenths) continue;
        std::optional<qint64> prior;
        if (r.priorMeterHours) {
            prior = tenthsOf(*r.priorMeterHours);
            // An unreadable prior value is as good as a missing one.
        }
        out[r.machineId].append(UsedReading{r, *tenths, prior});
    }
    for (auto& list : out) std::stable_sort(list.begin(), list.end(), before);
    return out;
}

MeterSegment step(const UsedReading& a, const UsedReading& b) {
    MeterSegment seg{.from = a, .to = b};
    if (a.dial.kind == MeterKind::opening && b.dial.kind == MeterKind::closing && a.dial.shiftId == b.dial.shiftId) {
        seg.span = SegmentSpan::inShift;
    } else if (a.dial.kind == MeterKind::closing && b.dial.kind == MeterKind::opening) {
        seg.span = SegmentSpan::betweenShifts;
    } else {
        seg.span = SegmentSpan::bridged;
    }

    std::optional<qint64> advance;
    // Example: from 9990.0 h, an old final value of 9995.0 h and a new reading of 3.0 h give
    // (99950 - 99900) + 30 = 80 tenths.
    if (b.dial.meterBreak) {
        // The old meter's run from `a` to its final value, then the new
        // meter's run from zero.
        if (b.priorTenths) advance = (*b.priorTenths - a.tenths) + b.tenths;
    } else {
        advance = b.tenths - a.tenths;
    }

    if (!advance) {
        seg.setAside = SetAsideReason::swapWithoutPrior;
        return seg;
    }
    // Stored before the tests below, so a segment set aside as negative or too fast still carries
    // its figure.
    seg.tenths = advance;
    if (*advance < 0) {
        seg.setAside = SetAsideReason::negative;
        return seg;
    }
    // The meter may run at most one hour ahead of the clock.
    const qint64 clockSeconds = (b.latestAt() - a.earliestAt()).count() / 1'000'000;
    // A tenth of an hour is 360 seconds. Over a 12 h window the limit is 43200 + 3600 = 46800 s,
    // so 130 tenths pass and 131 do not. Even a swap's advance, below 1.5e16 tenths, gives a
    // product under 5.4e18, which fits in 64 bits.
    if (*advance * 360 > clockSeconds + 3600) seg.setAside = SetAsideReason::fasterThanClock;
    return seg;
}

QMap<QString, QList<MeterSegment>> meterSegments(const QList<DialReading>& readings) {
    QMap<QString, QList<MeterSegment>> out;
    const auto used = readingsUsed(readings);
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        QList<MeterSegment> segments;
        const auto& list = it.value();
        for (qsizetype i = 1; i < list.size(); ++i) segments.append(step(list[i - 1], list[i]));
        // A machine with one used reading still gets an entry, with an empty list.
        out.insert(it.key(), segments);
    }
    return out;
}

MeterHours meterHours(const QList<MeterSegment>& segments, const ShiftPredicate& counts) {
    // Holds pointers into the caller's list, which must stay unchanged until the summary is built.
    QList<const MeterSegment*> taking;
    taking.reserve(segments.size());
    for (const auto& s : segments) {
        const UsedReading& owner = s.owner();
        if (!counts || counts(owner.dial.shiftStart, owner.dial.shiftEnd)) taking.append(&s);
    }

    // Hours between shifts count only beside a usable in-shift or bridged segment. A lone closing
    // at 100.0 h and opening at 101.0 h add nothing and land in uncounted; with a 10.0 h shift
    // after them the total is 110 tenths.
    const bool anyCountable = std::any_of(taking.cbegin(), taking.cend(), [](const MeterSegment* s) {
        return s->usable() && s->span != SegmentSpan::betweenShifts;
    });

    MeterHours out;
    for (const MeterSegment* s : taking) {
        if (!s->usable()) {
            out.setAside.append(*s);
            continue;
        }
        if (!anyCountable) {
            out.uncounted.append(*s);
            continue;
        }
        const qint64 t = s->tenths.value_or(0);
        out.tenths += t;
        switch (s->span) {
            case SegmentSpan::inShift:
                out.inShiftTenths += t;
                break;
            case SegmentSpan::betweenShifts:
                out.betweenShiftsTenths += t;
                break;
            case SegmentSpan::bridged:
                // Counts segments, not tenths, so the total can exceed the in-shift and
                // between-shift sums together.
                out.bridged += 1;
                break;
        }
        out.counted += 1;
        // First and last come from counted segments in list order. Their difference need not equal
        // the total, as a meter swap or a skipped segment breaks the run.
        if (!out.firstTenths) out.firstTenths = s->from.tenths;
        out.lastTenths = s->to.tenths;
    }
    return out;
}

QString segmentNote(const MeterSegment& segment, bool counted) {
    // A set-aside reason takes precedence over the counted flag.
    if (segment.setAside) {
        switch (*segment.setAside) {
            case SetAsideReason::negative:
                return QStringLiteral("set aside: meter went backwards");
            case SetAsideReason::fasterThanClock:
                return QStringLiteral("set aside: meter faster than the clock");
            case SetAsideReason::swapWithoutPrior:
                return QStringLiteral("set aside: meter swapped, old reading missing");
        }
    }
    if (!counted) return QStringLiteral("between shifts, not counted: nothing read since measures the shift");
    switch (segment.span) {
        case SegmentSpan::inShift:
            return QStringLiteral("counted");
        case SegmentSpan::betweenShifts:
            return QStringLiteral("counted, between shifts");
        case SegmentSpan::bridged:
            break;
    }
    return QStringLiteral("counted, bridged");
}

}  // namespace meter_segments
}  // namespace qrd
