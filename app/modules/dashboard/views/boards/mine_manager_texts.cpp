/*
 * Turns one MineManagerFigures into the titles, values, footers, badges and rows that the board's
 * cards show. The functions hold no state and call no service: a card function takes the figures,
 * plus a view choice or permission flags where it needs them, and returns a filled content struct.
 * The small word and date helpers at the top give the later functions the same labels and the
 * local calendar. Value and footer are mostly chosen apart from each other, so a tile can show a
 * dash and still say why. Missing figures stay optionals up to the point where they become a dash
 * or a left-out part.
 */
#include "app/modules/dashboard/views/boards/mine_manager_texts.h"

#include <algorithm>

#include "app/components/cards/diesel_check_rows.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/logsheet/pace_math.h"

namespace qrd::mine_manager {

namespace {

QString joined(const QStringList& parts, const QString& by = QStringLiteral(" · ")) { return parts.join(by); }

// An empty list gives no footer at all, where joining it would give a footer holding an empty
// string.
std::optional<QString> footerOf(const QStringList& parts) {
    if (parts.isEmpty()) return std::nullopt;
    return joined(parts);
}

// Converts to local time first, so callers can pass an instant in any offset.
QString hhmm(const Instant& t) { return logsheet_rules::detail::hhmm(t.toLocal()); }

// The stored date of a shift (a UTC midnight) as the calendar date it names.
QDate shiftDate(const Shift& shift) { return pace_math::calendarDayOf(shift.shiftDate).toLocal().date(); }

QString kindWord(ShiftKind kind) { return kind == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night"); }

}  // namespace

// ---- words ----

QString monthWord(int month) {
    // Months count from 1, hence the shift by one; 0 or 13 gives an empty string, not a read past
    // the list.
    static const QStringList words{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? words[month - 1] : QString();
}

QString weekdayWord(const QDate& day) {
    // Qt numbers Monday 1 to Sunday 7 and gives 0 for an invalid date, which ends as an empty word
    // here.
    static const QStringList words{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const int d = day.dayOfWeek();
    return d >= 1 && d <= 7 ? words[d - 1] : QString();
}

// 5 March 2025 reads "Wed 5 Mar"; the year is left out.
QString dayLabel(const QDate& day) {
    return weekdayWord(day) + u' ' + QString::number(day.day()) + u' ' + monthWord(day.month());
}

QString monthLabel(const QDate& day) { return monthWord(day.month()) + u' ' + QString::number(day.year()); }

// The switch has no default, so a compiler that checks enums can point at a standing added later;
// none leaves the switch and reads "no target".
QString standingWord(PlanStanding standing) {
    switch (standing) {
        case PlanStanding::onPlan: return QStringLiteral("on plan");
        case PlanStanding::close: return QStringLiteral("close");
        case PlanStanding::behind: return QStringLiteral("behind");
        case PlanStanding::none: break;
    }
    return QStringLiteral("no target");
}

// Both suffixes must bring their own leading space, since nothing is put between number and word.
// One takes the singular and 0 the plural, as in "0 days".
QString counted(qint64 n, const QString& one, const QString& many) {
    return Fmt::loads(double(n)) + (n == 1 ? one : many);
}

// Day instants are turned into local time before the date is taken; a date read in another offset
// could fall on the neighbouring day.
QDate localDate(const Instant& day) { return day.toLocal().date(); }

// ---- the production tiles ----

QStringList rateCaveats(const std::optional<MonthFactors>& factors) {
    // Returns the caveats as separate parts for the caller to join, the carried month before
    // "unconfirmed". Without factors there is nothing to qualify and the list is empty.
    QStringList out;
    if (!factors) return out;
    if (factors->carried) out << QStringLiteral("rate carried from ") + monthLabel(localDate(factors->month()));
    if (factors->factors.source != FactorSource::custom) out << QStringLiteral("unconfirmed");
    return out;
}

namespace {

TileContent planContent(const std::optional<double>& target, const QStringList& parts,
                        const std::optional<QString>& badge) {
    // Shared last step of the single-day and range plan tiles: without a target the value is a
    // dash and no unit is set, while footer and badge still explain the gap.
    TileContent t;
    if (target) {
        t.value = Fmt::bcm(*target);
        t.unit = QStringLiteral("BCM");
    } else {
        t.value = kDash;
    }
    t.footer = footerOf(parts);
    t.badge = badge;
    return t;
}

TileContent rangePlanTile(const MineManagerFigures& f) {
    // For a window of several days no single plan source applies, so the footer and badge come
    // from how many started days had a filed plan, a capacity or neither.
    const auto& d = f.planDays;
    QStringList parts;
    if (d.started > 0) {
        if (d.none > 0) parts << counted(d.none, QStringLiteral(" day"), QStringLiteral(" days")) + QStringLiteral(" with no plan");
        if (d.capacity > 0)
            parts << QStringLiteral("capacity for ") + counted(d.capacity, QStringLiteral(" day"), QStringLiteral(" days"));
        if (!f.monthsWithoutRate.isEmpty()) {
            QStringList months;
            for (const Instant& m : f.monthsWithoutRate) months << monthWord(localDate(m).month());
            parts << QStringLiteral("no rate for ") + months.join(QStringLiteral(", "));
        }
    } else {
        parts << QStringLiteral("no day of this window started");
    }
    // The target is the whole site's even when a section is filtered, and the footer has to say
    // so.
    if (f.section && f.target) parts << QStringLiteral("site plan");
    std::optional<QString> badge;
    // The zero case must come first: with nothing started, filed == started holds as 0 == 0 and
    // would read "filed". With 5 started days, 5 filed gives "filed", 3 gives "part filed", and 0
    // filed with 2 on capacity gives "capacity".
    if (d.started == 0) badge = std::nullopt;
    else if (d.filed == d.started) badge = QStringLiteral("filed");
    else if (d.filed >= 1) badge = QStringLiteral("part filed");
    else if (d.capacity == 0) badge = std::nullopt;
    else badge = QStringLiteral("capacity");
    return planContent(f.target, parts, badge);
}

}  // namespace

TileContent planTile(const MineManagerFigures& f) {
    // From two days on the per-day counts decide; below that, including an empty day list, the one
    // planSource does.
    if (f.windowDays.size() >= 2) return rangePlanTile(f);
    // Testing the capacity first keeps the later reads of f.capacity->bcm valid, since they run
    // only under this flag.
    const bool fleet = f.capacity && f.capacity->estimate;
    const QString month = monthWord(f.window.day.date().month());
    QStringList parts;
    // With no plan the footer also names the month when no factors exist for it, and offers the
    // fleet estimate in words, because the tile's value is the target and not this estimate.
    if (f.planSource == PlanSource::none) {
        parts << (f.monthFactors ? QStringLiteral("no plan filed") : QStringLiteral("no plan filed · no rate for ") + month);
        if (fleet) parts << QStringLiteral("fleet ") + Fmt::bcm(f.capacity->bcm) + QStringLiteral(" BCM");
    }
    if (f.planSource == PlanSource::capacity && fleet) parts << QStringLiteral("fleet");
    // Streaming a list appends its entries one by one, so an empty caveat list adds no stray
    // separator. The caveats go with any figure that rests on capacity, be it the target or the
    // fleet estimate above.
    if (f.planSource == PlanSource::capacity || fleet) parts << rateCaveats(f.monthFactors);
    if (f.section && f.target) parts << QStringLiteral("site plan");
    std::optional<QString> badge;
    // PlanSource::none sets no badge.
    if (f.planSource == PlanSource::filed) badge = QStringLiteral("filed");
    else if (f.planSource == PlanSource::capacity) badge = QStringLiteral("capacity");
    return planContent(f.target, parts, badge);
}

// One shift awaiting approval, or one ended but unsigned, is enough for the actual figure to count
// as provisional.
bool provisional(const MineManagerFigures& f) { return !f.awaitingApproval.isEmpty() || !f.elapsedUnsigned.isEmpty(); }

TileContent actualTile(const MineManagerFigures& f) {
    TileContent t;
    // A gain that is absent, zero or negative is not mentioned in the footer.
    const bool gain = f.rolloverGain && *f.rolloverGain > 0;
    // Without loads, unmapped volume or gain the breakdown would be a row of zeros, so the footer
    // is dropped. A started window still shows its BCM value below; a dash is kept for a window
    // that has not begun.
    const bool nothing = f.loads == 0 && !(f.unknownMaterialBcm > 0) && !gain;
    if (f.started && !nothing) {
        QStringList parts;
        if (gain) parts << QStringLiteral("incl. dozer gain ") + Fmt::bcm(*f.rolloverGain);
        parts << QStringLiteral("coal ") + Fmt::bcm(f.coalBcm) + QStringLiteral(" · waste ") + Fmt::bcm(f.wasteBcm) +
                     QStringLiteral(" · ") + Fmt::loads(double(f.loads)) + QStringLiteral(" loads");
        if (f.unknownMaterialBcm > 0)
            parts << QStringLiteral("incl. ") + Fmt::bcm(f.unknownMaterialBcm) + QStringLiteral(" on unmapped material");
        t.footer = joined(parts);
    }
    if (f.started) {
        t.value = Fmt::bcm(f.actualBcm);
        t.unit = QStringLiteral("BCM");
    } else {
        t.value = kDash;
    }
    // Set apart from the started test, so the badge can stand beside a dash too.
    if (provisional(f)) t.badge = QStringLiteral("provisional");
    return t;
}

TileContent varianceTile(const MineManagerFigures& f) {
    // A section filter replaces the footer only; the value below follows the achievement's
    // variance either way.
    const Achievement& a = f.achievement;
    TileContent t;
    if (f.section) {
        t.footer = QStringLiteral("no section variance");
    } else if (a.plan) {
        QStringList parts;
        // With volume on unmapped material the actual tile's figure is not the one compared here,
        // so the footer spells out the coal and waste total. The parts are joined by a space to
        // read as one phrase: "coal + waste … against … to now".
        if (f.unknownMaterialBcm > 0) parts << QStringLiteral("coal + waste ") + Fmt::bcm(f.totalBcm);
        parts << QStringLiteral("against ") + Fmt::bcm(*a.plan) + u' ' +
                     (a.live ? QStringLiteral("to now") : QStringLiteral("planned"));
        t.footer = parts.join(u' ');
    }
    if (a.variance) {
        // The signed form keeps the direction visible, as the footer does not say whether the
        // figure is over or under plan.
        t.value = Fmt::signedChange(*a.variance, 1);
        t.unit = QStringLiteral("BCM");
    } else {
        t.value = kDash;
    }
    return t;
}

TileContent achievementTile(const MineManagerFigures& f) {
    const Achievement& a = f.achievement;
    TileContent t;
    t.value = a.percent ? Fmt::percent(*a.percent) : kDash;
    // The gauge takes the optional as it is, so a missing percentage reaches it as missing and not
    // as 0.
    t.gauge = a.percent;
    t.standing = a.standing;
    // The live suffix tells that the percentage is measured against the plan up to now, not the
    // whole window's plan.
    if (f.section) t.footer = QStringLiteral("no section variance");
    else if (a.percent) t.footer = standingWord(a.standing) + (a.live ? QStringLiteral(" · to now") : QString());
    return t;
}

// ---- the streams card ----

StreamsContent streams(const MineManagerFigures& f) {
    StreamsContent s;
    s.started = f.started;
    // Before the window starts the card gets neither subtitle nor rows, just the started flag.
    if (!f.started) return s;
    // Tested ahead of the switch because a filed plan under a section filter needs its own
    // wording; the other two sources read the same with or without a section.
    if (f.section && f.planSource == PlanSource::filed) {
        s.subtitle = QStringLiteral("site plan; no section variance");
    } else {
        switch (f.planSource) {
            case PlanSource::none: s.subtitle = QStringLiteral("no plan filed"); break;
            case PlanSource::capacity: s.subtitle = QStringLiteral("capacity has no stream split"); break;
            // For a filed plan over a window that is not live, the subtitle is left unset.
            case PlanSource::filed:
                if (f.live) s.subtitle = QStringLiteral("against plan to now");
                break;
        }
    }
    // value(kind) gives a default Achievement when the stream has no entry, so its row is still
    // built with the actual passed in, which comes from the BCM totals and not from the
    // achievement.
    const auto row = [&](const QString& label, MaterialKind kind, double actual, std::optional<QString> note) {
        const Achievement a = f.byKind.value(kind);
        return KindRow{.label = label, .plan = a.plan, .actual = actual, .variance = a.variance, .percent = a.percent,
                       .standing = a.standing, .note = std::move(note)};
    };
    s.rows << row(QStringLiteral("Coal"), MaterialKind::coal, f.coalBcm, std::nullopt);
    // The note depends on a gain figure being present, so a gain of zero is written out here.
    s.rows << row(QStringLiteral("Waste"), MaterialKind::waste, f.wasteBcm,
                  f.rolloverGain ? std::optional(QStringLiteral("incl. dozer gain ") + Fmt::bcm(*f.rolloverGain))
                                 : std::nullopt);
    s.rows << row(QStringLiteral("Rehandle"), MaterialKind::rehandle, f.rehandleBcm,
                  QStringLiteral("TCM ") + Fmt::bcm(f.tcm));
    return s;
}

// ---- the production chart ----

QString streamLabel(std::optional<MaterialKind> stream) {
    // No stream means all of them together, hence "Total". The return after the switch serves a
    // value outside the three enumerators.
    if (!stream) return QStringLiteral("Total");
    switch (*stream) {
        case MaterialKind::coal: return QStringLiteral("Coal");
        case MaterialKind::waste: return QStringLiteral("Waste");
        case MaterialKind::rehandle: return QStringLiteral("Rehandle");
    }
    return QString();
}

QString chartSubtitle(std::optional<MaterialKind> stream, bool byDay) {
    QString s = byDay ? QStringLiteral("BCM per day") : QStringLiteral("BCM per hour");
    if (stream) s += QStringLiteral(" · ") + streamLabel(stream).toLower();
    return s;
}

ChartFrame chartFrame(int windowDays, std::optional<MaterialKind> stream, bool compact) {
    ChartFrame c;
    // A window of 1 day is charted by hour, 2 to 7 days by day, and 8 or more is too long. The
    // too-long frame still gets the by-day title, subtitle and bar count, because byDay is
    // anything but byHour.
    c.mode = windowDays <= 1 ? ChartMode::byHour : windowDays <= 7 ? ChartMode::byDay : ChartMode::tooLong;
    const bool byDay = c.mode != ChartMode::byHour;
    c.title = byDay ? QStringLiteral("By day") : QStringLiteral("By hour");
    c.subtitle = chartSubtitle(stream, byDay);
    c.bars = byDay ? windowDays : 24;
    // Day bars are labelled one by one; compact hour bars every third, so 24 bars carry 8 labels.
    // Otherwise the frame keeps its default interval.
    if (byDay) c.labelInterval = 1;
    else if (compact) c.labelInterval = 3;
    return c;
}

QString rangeTargetWord(const DashboardAggregate::PlanDays& days) {
    // One filed day is enough for "plan"; "capacity" needs at least one capacity day and no filed
    // one. With no planned days at all the word is "plan".
    return days.filed == 0 && days.capacity > 0 ? QStringLiteral("capacity") : QStringLiteral("plan");
}

HourPoint hourPoint(const HourSummary& hour) {
    // Starts from the shared point and overrides two marks: an hour bar is never drawn as missing
    // here, and a stood hour loses its mark once something was captured in it.
    HourPoint p = board_kit::point(hour);
    p.missing = false;
    p.stood = hour.stood && !hour.captured;
    return p;
}

HourPoint dayPoint(const DaySummary& day, bool compact) {
    const QDate d = localDate(day.day);
    HourPoint p;
    // The 5th, a Wednesday, is "5" when compact and "Wed 5" otherwise; the tip carries the full
    // day in both cases.
    p.label = compact ? QString::number(d.day()) : weekdayWord(d) + u' ' + QString::number(d.day());
    p.tip = dayLabel(d);
    p.bcm = day.bcm;
    p.plan = day.plan;
    p.loads = day.loads;
    p.state = board_kit::pointState(day.state);
    // A day counts as missing once it has fully elapsed without shifts; a day still running or
    // ahead is not reproached for having none yet.
    p.missing = !day.hasShifts && day.state == HourState::elapsed;
    p.stood = false;
    return p;
}

// ---- downtime ----

QString rangeLabel(const QList<Instant>& days) {
    // Takes the first and last entries as the ends, so the days must come in order. Within a month
    // the name is written once, "3 – 9 Mar"; across months twice, "28 Feb – 6 Mar".
    if (days.isEmpty()) return QString();
    const QDate first = localDate(days.first());
    const QDate last = localDate(days.last());
    QString s = QString::number(first.day());
    if (first.month() != last.month()) s += u' ' + monthWord(first.month());
    return s + QStringLiteral(" \u2013 ") + QString::number(last.day()) + u' ' + monthWord(last.month());
}

QString downtimeTitle(const MineManagerFigures& f) {
    // The range is tested first so that several days never read as "today" or "yesterday". A today
    // scope that is not live falls through to the plain title.
    if (f.windowDays.size() > 1) return QStringLiteral("Downtime · ") + rangeLabel(f.windowDays);
    if (f.filter.scope() == DashboardScope::today && f.live) return QStringLiteral("Downtime today");
    if (f.filter.scope() == DashboardScope::yesterday) return QStringLiteral("Downtime yesterday");
    return QStringLiteral("Downtime");
}

QString pitLine(qint64 minutes) { return QStringLiteral("pit stopped ") + downtime_bits::downForMinutes(minutes); }

DowntimeContent downtime(const MineManagerFigures& f) {
    DowntimeContent d;
    d.title = downtimeTitle(f);
    // Whole minutes: the hours figures are rounded to a tenth, six minutes a step.
    d.operationalMinutes = f.productionMinutes;
    d.engineeringMinutes = f.engineeringMinutes;
    d.pitMinutes = f.pitStoppedMinutes;
    // Judged by the three minute sums, not by the lists of stops. A started window without minutes
    // is a result worth stating, so empty also asks that the window has not started.
    d.noStops = d.operationalMinutes == 0 && d.engineeringMinutes == 0 && d.pitMinutes == 0;
    d.empty = !f.started && d.noStops;
    d.operationalLost = f.loss.operationalBcm;
    d.engineeringLost = f.loss.engineeringBcm;
    // Open stops keep growing, so the footer names the moment they were measured to.
    QStringList parts{QStringLiteral("as of ") + hhmm(f.measuredAt)};
    if (f.loss.atSiteRate) parts << QStringLiteral("loss at site rate");
    if (f.loss.unratedStops > 0)
        parts << counted(f.loss.unratedStops, QStringLiteral(" stop"), QStringLiteral(" stops")) +
                     QStringLiteral(" with no rate (loss understated)");
    d.footer = joined(parts);
    // The prefixes keep a cause apart when it occurs both in the overall minutes and in the
    // pit-wide ones; 45 minutes gives "all:", the cause's name and ":45".
    for (const auto& [cause, minutes] : f.minutesByCategory.entries)
        d.causes << QStringLiteral("all:") + enumName(cause) + u':' + QString::number(minutes);
    for (const auto& [cause, minutes] : f.pitWideMinutesByCategory.entries)
        d.causes << QStringLiteral("pit:") + enumName(cause) + u':' + QString::number(minutes);
    return d;
}

// ---- stops ----

QString stopSignature(const Downtime& stop, const QHash<QString, Machine>& machines) {
    // Stands in for absent fields so that the parts keep their number and places.
    const QString null = QStringLiteral("null");
    // constEnd() serves both a stop without a machine and a machine not found, and either gives no
    // fleet number. When the record arrives the signature changes, which shows that the stop's
    // text is out of date.
    const auto machine = stop.machineId ? machines.constFind(*stop.machineId) : machines.constEnd();
    return QStringList{stop.id,
                       stop.machineId.value_or(null),
                       machine != machines.constEnd() ? machine->fleetNo : null,
                       enumName(stop.category),
                       stop.description,
                       stop.stoppedAt.toUtc().toIso(),
                       stop.resumedAt ? stop.resumedAt->toUtc().toIso() : null}
        .join(u'|');
}

qint64 StopsContent::signature() const {
    // Covers the flags as well as the stops, so a change in permission, cap or loading state
    // alters it too.
    QStringList all{openDowntime ? QStringLiteral("1") : QStringLiteral("0"),
                    cap ? QString::number(*cap) : QStringLiteral("null"),
                    clockRelative ? QStringLiteral("1") : QStringLiteral("0"),
                    pending ? QStringLiteral("1") : QStringLiteral("0"), QString::number(open.size())};
    // The counts fix where one list ends and the next begins: open [a] with older [b] gives 1, a,
    // 1, b, while open [a, b] with none older gives 2, a, b, 0. Without them a stop moving between
    // the lists would go unnoticed.
    all << open << QString::number(older.size()) << older;
    // The cast may turn a large hash negative; the number is for comparing, not for ordering.
    return qint64(qHash(all.join(u'\n')));
}

StopsContent stops(const MineManagerFigures& f, bool openDowntime, std::optional<double> cap) {
    StopsContent s;
    s.openDowntime = openDowntime;
    s.cap = cap;
    s.clockRelative = f.openStopsClockRelative;
    for (const Downtime& d : f.openStops) s.open << stopSignature(d, f.machines);
    for (const Downtime& d : f.olderStops) s.older << stopSignature(d, f.machines);
    // One stop in either list whose machine record is still loading marks the whole card as
    // pending.
    for (const QList<Downtime>* list : {&f.openStops, &f.olderStops}) {
        for (const Downtime& d : *list)
            if (d.machineId && f.pendingMachines.contains(*d.machineId)) s.pending = true;
    }
    return s;
}

// ---- machines ----

QString spanLabel(const QDate& first, const QDate& last) {
    // Within a month the first day drops its month, "Mon 3 – Wed 5 Mar"; across months both keep
    // it, "Fri 28 Feb – Mon 3 Mar".
    const QString from = first.month() == last.month() ? weekdayWord(first) + u' ' + QString::number(first.day())
                                                        : dayLabel(first);
    return from + QStringLiteral(" \u2013 ") + dayLabel(last);
}

QString settledCaption(const DashboardAggregate::SettledUtilisation& settled) {
    // The ends are compared as local dates, so a start on the same day gives the single-day form.
    // That form adds the shift, as in "settled: Wed 5 Mar · Day", and drops the prefix while the
    // figure is not settled.
    const QDate last = localDate(settled.day);
    if (settled.from && localDate(*settled.from) != last)
        return QStringLiteral("settled: ") + spanLabel(localDate(*settled.from), last);
    QString s = settled.settled ? QStringLiteral("settled: ") : QString();
    s += dayLabel(last);
    if (settled.kind) s += QStringLiteral(" · ") + kindWord(*settled.kind);
    return s;
}

MachinesContent machines(const MineManagerFigures& f, MachinesView view) {
    MachinesContent m;
    m.view = view;
    // Rows follow the table's bucket order, not the order of the maps.
    for (MachineBucket b : MachinesTable::buckets()) {
        const auto count = f.fleetCounts.constFind(b);
        // A group is left out when nothing is on its register and nothing works; 0 in the fleet
        // with 2 working still gets a row.
        if (count == f.fleetCounts.constEnd() || (count->fleet < 1 && count->working < 1)) continue;
        ClassRow row;
        row.bucket = b;
        // Left unset outside a live window, where nobody is working "now"; the note below then
        // says "live only".
        if (f.live) row.working = count->working;
        row.fleet = count->fleet;
        // Availability is a list of pairs, so it is searched for the bucket; a group without a
        // pair keeps no figure.
        for (const auto& [bucket, percent] : f.availability)
            if (bucket == b) row.availability = percent;
        if (const auto u = f.utilisation.byBucket.constFind(b); u != f.utilisation.byBucket.constEnd())
            row.utilisation = u->percent;
        row.averageRate = f.averageRate.value(b);
        m.classRows << row;
    }
    if (view == MachinesView::machines) {
        // Rows of all groups go into one list in this fixed order. value() returns an empty list
        // or 0 for a group without an entry, so the idle map gets all six keys.
        for (MachineBucket b : {MachineBucket::loaders, MachineBucket::adt, MachineBucket::rdt, MachineBucket::rd,
                                MachineBucket::dozers, MachineBucket::support}) {
            m.machineRows << f.machineRows.value(b);
            m.idle.insert(b, f.idleOnRegister.value(b));
        }
    }
    // The loaders' count speaks for the whole card; if that group is absent, the default count is
    // read.
    if (!f.live) m.note = QStringLiteral("live only");
    else if (f.fleetCounts.value(MachineBucket::loaders).previousHour) m.note = QStringLiteral("previous hour");
    QStringList parts{QStringLiteral("Utilisation · ") + settledCaption(f.utilisation)};
    if (view == MachinesView::machines) {
        if (f.section) parts << QStringLiteral("loads are this section, hours are the whole shift");
        // Finds the dot by comparing texts: hoursText is expected to equal the plain "… h" form
        // unless it adds a mark. Change the format of either side and this footnote appears for
        // rows that have no dot.
        const bool dot = std::any_of(m.machineRows.begin(), m.machineRows.end(), [](const MachineWindowRow& r) {
            return r.shiftCount >= 1 && r.hours && MeterFigures::hoursText(r) != Fmt::bcm(*r.hours) + QStringLiteral(" h");
        });
        if (dot) parts << QStringLiteral("a dot marks a shift with no hours");
    }
    m.footer = joined(parts);
    return m;
}

// ---- diesel ----

bool dieselCaptured(const MineManagerFigures& f) {
    // Transfers and deliveries count as captured diesel too, so a window without a single issue
    // can still hold figures.
    const DieselTotals& t = f.dieselTotals;
    return t.issues > 0 || t.transferredL != 0 || t.deliveredL != 0;
}

bool dieselUnread(const MineManagerFigures& f) {
    // A failed read alone is not enough: with holders or any total at hand the tiles show those
    // figures. The diesel tiles test this before their other footers, so a failure is not reported
    // as "no diesel captured".
    const DieselTotals& t = f.dieselTotals;
    return f.dieselReadFailed && f.dieselHolders.isEmpty() && t.issues == 0 && t.transferredL == 0 && t.deliveredL == 0;
}

// Marks diesel texts under a section filter, because the litres stay those of the whole site.
QString siteNote(const QString& text, const std::optional<QString>& section) {
    return section ? text + QStringLiteral(" · site figure") : text;
}

namespace {
const QString kNotAvailable = QStringLiteral("diesel not available");
}

TileContent dieselIssuedTile(const MineManagerFigures& f) {
    const DieselTotals& t = f.dieselTotals;
    // With a delivery but no issue the tile shows zero litres, not a dash, and the footer gives
    // the delivered amount.
    const bool captured = dieselCaptured(f);
    TileContent c;
    if (captured) {
        c.value = Fmt::loads(t.issuedL);
        c.unit = QStringLiteral("L");
    } else {
        c.value = kDash;
    }
    if (dieselUnread(f)) c.footer = siteNote(kNotAvailable, f.section);
    else if (captured)
        c.footer = siteNote(counted(t.machines, QStringLiteral(" machine"), QStringLiteral(" machines")) +
                                QStringLiteral(" · ") + Fmt::loads(t.deliveredL) + QStringLiteral(" L delivered"),
                            f.section);
    else c.footer = siteNote(QStringLiteral("no diesel captured"), f.section);
    return c;
}

TileContent dieselLphTile(const MineManagerFigures& f) {
    // Hides the function counted() inside this tile, so the footer below builds its number with
    // QString::number.
    int counted = 0;
    double litres = 0;
    for (const MachineBurn& b : f.dieselBurn) {
        // Counts machines whose hours are positive and complete; one with part hours would pair
        // all its litres with too few hours.
        if (b.hours && *b.hours > 0 && !b.partHours) {
            ++counted;
            litres += b.litres;
        }
    }
    const double issued = f.dieselTotals.issuedL;
    // Share of the issued litres that went to the counted machines: 800 of 1000 L gives 80. The
    // test avoids dividing by zero when nothing was issued.
    const double share = issued > 0 ? litres / issued * 100 : 0;
    TileContent c;
    if (f.dieselLph) {
        c.value = Fmt::loads(*f.dieselLph);
        c.unit = QStringLiteral("L/h");
    } else {
        c.value = kDash;
    }
    if (dieselUnread(f)) c.footer = siteNote(kNotAvailable, f.section);
    else if (!f.dieselLph) c.footer = siteNote(QStringLiteral("no machine hours"), f.section);
    else
        c.footer = siteNote(QString::number(counted) + QStringLiteral(" of ") + QString::number(f.dieselTotals.machines) +
                                QStringLiteral(" machines · ") + Fmt::percent(share) + QStringLiteral(" of litres"),
                            f.section);
    return c;
}

TileContent dieselBcmTile(const MineManagerFigures& f) {
    TileContent c;
    if (f.dieselPerBcm) {
        // Two decimals, since the ratio can be well below one: 0.847 shows as "0.85".
        c.value = QString::number(*f.dieselPerBcm, 'f', 2);
        c.unit = QStringLiteral("L/BCM");
    } else {
        c.value = kDash;
    }
    // The section footer stands in for the site note the other diesel tiles append, as it already
    // says the diesel is not split.
    if (dieselUnread(f)) c.footer = kNotAvailable;
    else if (f.section) c.footer = QStringLiteral("site diesel, not split by section");
    else c.footer = f.dieselPerBcm ? QStringLiteral("all issues ÷ site BCM") : QStringLiteral("no BCM in window");
    return c;
}

TileContent dieselChecksTile(const MineManagerFigures& f) {
    // An insight without any captured diesel still counts. Captured diesel without insights shows
    // a zero and "nothing to check"; the dash is for having neither.
    const bool nothing = !dieselCaptured(f) && f.dieselInsights.isEmpty();
    TileContent c;
    c.value = nothing ? kDash : Fmt::loads(double(f.dieselInsights.size()));
    if (dieselUnread(f)) c.footer = siteNote(kNotAvailable, f.section);
    else if (nothing) c.footer = siteNote(QStringLiteral("no diesel captured"), f.section);
    else if (f.dieselInsights.isEmpty()) c.footer = siteNote(QStringLiteral("nothing to check"), f.section);
    else
        c.footer = siteNote(diesel_holder_rows::dieselCheckCounts(f.dieselInsights) + QStringLiteral(" · see Stock on hand"),
                            f.section);
    return c;
}

BurnContent burn(const MineManagerFigures& f, bool openReports) {
    BurnContent b;
    b.noRows = f.dieselBurn.isEmpty();
    b.unread = dieselUnread(f);
    b.noMedians = f.dieselMedians.isEmpty();
    b.openReports = openReports;
    b.bars = diesel_figures::burnBars(f.dieselBurn, f.dieselMedians);
    // The bars are not cut here: with 15 of them the list keeps all 15 and the line reads "+3 more
    // in Diesel Summary". The 12 must match the number the card draws.
    if (b.bars.size() > 12) b.moreLine = u'+' + QString::number(b.bars.size() - 12) + QStringLiteral(" more in Diesel Summary");
    // Collects machines with missing, zero or negative hours. The note counts all of them but
    // names four: six give "6 machines", four fleet numbers and an ellipsis.
    QStringList noHours;
    for (const MachineBurn& m : f.dieselBurn)
        if (!m.hours || *m.hours <= 0) noHours << m.fleetNo;
    if (!noHours.isEmpty()) {
        QString note = counted(noHours.size(), QStringLiteral(" machine"), QStringLiteral(" machines")) +
                       QStringLiteral(" took diesel with no hours: ") + noHours.mid(0, 4).join(QStringLiteral(", "));
        if (noHours.size() > 4) note += QStringLiteral("…");
        b.notes << note;
    }
    // Explains a missing median only when there are bars to compare. The hours come from the
    // figures, while the 3 is fixed text and has to follow the rule by hand.
    if (!b.bars.isEmpty() && b.noMedians)
        b.notes << QStringLiteral("class median needs 3 machines and ") + Fmt::loads(f.dieselBurnMinHours) +
                       QStringLiteral(" h");
    return b;
}

// ---- "Waiting on me" ----

QString waitingFor(const UnsignedShift& shift) {
    // The cast drops the remainder, so a wait of 1 h 50 min reads as 1 h.
    const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(shift.waited).count();
    return dayLabel(shiftDate(shift.shift)) + QStringLiteral(" · waiting ") + Fmt::loads(double(hours)) +
           QStringLiteral(" h");
}

QString kindsWord(const QList<ShiftKind>& kinds) {
    // Any size other than one reads as both shifts, so an empty list must be kept out by the
    // caller; waiting() asks for this when something is unapproved.
    if (kinds.size() == 1) return kindWord(kinds.first()) + QStringLiteral(" shift");
    return QStringLiteral("Day and night shifts");
}

QString approvedWords(const SignedDay& day) {
    if (day.noShift.size() == 1) {
        // noShift lists the kinds that did not run, so the shift approved is the opposite one: a
        // missing day shift means the night ran.
        const ShiftKind ran = day.noShift.first() == ShiftKind::day ? ShiftKind::night : ShiftKind::day;
        return kindWord(ran) + QStringLiteral(" shift approved, the other did not run");
    }
    return QStringLiteral("both shifts approved");
}

WaitingContent waiting(const MineManagerFigures& f, bool openShifts, bool openLogsheet, bool canConfirm, bool sync) {
    // Builds the rows in a fixed order and adds them even at a count of 0, save yesterday's, which
    // depends on a shift having run. The count tells whether something is owed, and it is held at
    // 0 for shifts, hours and refusals the user cannot act on from here.
    WaitingContent w;
    w.siteCode = f.siteCode;
    w.sync = sync;
    if (!f.missingHours.isEmpty()) w.firstMissing = f.missingHours.first();
    const SignedDay& y = f.yesterdaySignature;
    // With both kinds in noShift there was nothing to confirm, so the row and the confirm action
    // both drop out.
    const bool ran = y.noShift.size() < 2;
    if (ran) {
        const bool allApproved = y.unapproved.isEmpty();
        w.yesterdayOpensShifts = !allApproved && openShifts;
        WaitingRow row{.title = QStringLiteral("Yesterday not confirmed"), .count = 1, .severity = OwedSeverity::warning};
        if (allApproved) {
            const qint64 length = f.window.start.secsTo(f.window.end);
            // The achievement belongs to the window on screen, so its percentage is quoted for
            // yesterday only if that window is exactly 24 hours and starts on yesterday's date. A
            // 12-hour shift window, 43200 s against 86400, leaves it out.
            const bool shown = length == 24 * 3600 && f.window.day.date() == localDate(f.yesterday);
            QStringList parts;
            if (shown && f.achievement.percent) parts << Fmt::percent(*f.achievement.percent);
            parts << approvedWords(y);
            row.detail = parts.join(QStringLiteral(", "));
        } else {
            row.detail = kindsWord(y.unapproved) + QStringLiteral(" not approved yet");
        }
        // Unapproved shifts lead to the shifts page if it may be opened; otherwise the tap goes to
        // yesterday.
        row.tap = w.yesterdayOpensShifts ? WaitingTap::shifts : WaitingTap::yesterday;
        w.rows << row;
    }
    // A single overdue shift makes its whole row blocking; an empty list stays a warning.
    const auto blockingWhen = [](const QList<UnsignedShift>& shifts) {
        return std::any_of(shifts.begin(), shifts.end(), [](const UnsignedShift& s) { return s.overdue(); })
                   ? OwedSeverity::blocking
                   : OwedSeverity::warning;
    };
    {
        const QList<UnsignedShift>& a = f.awaitingApproval;
        WaitingRow row{.title = a.size() == 1 ? kindWord(a.first().shift.shiftType) + QStringLiteral(" shift awaiting approval")
                                              : QStringLiteral("Shifts awaiting approval"),
                       .count = openShifts ? int(a.size()) : 0,
                       .severity = blockingWhen(a),
                       .tap = WaitingTap::shifts};
        // The detail describes the first entry alone, so the order of the list decides which shift
        // is named.
        if (!a.isEmpty()) row.detail = waitingFor(a.first());
        w.rows << row;
    }
    {
        const QList<UnsignedShift>& e = f.elapsedUnsigned;
        WaitingRow row{.title = QStringLiteral("Shifts ended, not sent up"),
                       .count = openShifts ? int(e.size()) : 0,
                       .severity = blockingWhen(e),
                       .tap = WaitingTap::shifts};
        if (!e.isEmpty()) row.detail = waitingFor(e.first());
        w.rows << row;
    }
    {
        // The count needs both a site code and access to the logsheet, the place where a missing
        // hour is filled in.
        WaitingRow row{.title = QStringLiteral("Hours with no record"),
                       .count = f.siteCode && openLogsheet ? int(f.missingHours.size()) : 0,
                       .severity = OwedSeverity::warning};
        if (w.firstMissing) {
            // The label uses the production day that the shift pattern assigns, which need not be
            // the hour's calendar date; the time after it is the local clock time.
            const QDate day = f.spec.productionDayOf(w.firstMissing->toLocal().toQDateTime()).date();
            row.detail = dayLabel(day) + QStringLiteral(" · first at ") + hhmm(*w.firstMissing);
        }
        if (f.siteCode && w.firstMissing) row.tap = WaitingTap::logsheet;
        w.rows << row;
    }
    // A capture queued here and then refused is no longer unsent: it is
    // counted here rather than vanishing from the card.
    w.rows << WaitingRow{.title = QStringLiteral("Refused by the server"),
                         .count = sync ? f.rejectedWrites : 0,
                         .severity = OwedSeverity::blocking,
                         .detail = f.rejectionNotice,
                         .tap = sync ? WaitingTap::sync : WaitingTap::none};
    // Unsent captures are counted even without a sync service, as they still sit on this device;
    // there is then no tap to send them.
    w.rows << WaitingRow{.title = QStringLiteral("Unsent on this device"),
                         .count = f.pendingWrites,
                         .severity = OwedSeverity::info,
                         .detail = QStringLiteral("send now"),
                         .tap = sync ? WaitingTap::sync : WaitingTap::none};
    w.confirm = ran && canConfirm;
    return w;
}

}  // namespace qrd::mine_manager
