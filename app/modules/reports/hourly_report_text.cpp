/*
 * Turns one finished HourlyReport into the plain text of the hourly message, line by line in a
 * fixed order: heading, one block per digger, the totals, the rollovers, then the site's stops.
 * The line builder appends to one QStringList that its helpers for diggers and stops also write
 * to, and the render function joins that list. Figures come ready from the report, apart from
 * rounding, the hours and BCM of a single rollover line, and the plan band. Two switches shape the
 * wording throughout: whether the hour is still running, and whether glyph markers are wanted.
 */
#include "app/modules/reports/hourly_report_text.h"

#include <cmath>

#include <QRegularExpression>

#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/form_rules.h"
#include "app/core/fmt.h"

namespace qrd::hourly_report_text {
namespace {

// Stands for a value that is none, so that it can be told from a real 0.
const QString kDash = QStringLiteral("\u2014");

// Two-digit hour and minute: 07:05.
QString hm(const Instant& t) { return downtime_bits::hhmm(t); }

// Day/month/year: 05/03/2026.
QString date(const Instant& t) { return t.date().toString(QStringLiteral("dd/MM/yyyy")); }

// The clock on the reference's calendar day, else "3 Dec 22:15". One
// conversion of the time's fields: a stop list asks for hundreds.
QString clock(const Instant& t, const QDate& referenceDay) {
    const QDateTime fields = t.toQDateTime();
    return fields.date() == referenceDay ? forms::hhmm(fields.time()) : downtime_bits::stampOf(t);
}

// The whole number, halves away from zero; "—" for none.
QString num(std::optional<double> value) {
    if (!value) return kDash;
    // Rounding through an integer also means that -0.4 prints as 0, with no minus sign.
    return QString::number(std::llround(*value));
}

// A digger that only stood has 0 loads and prints 0; one without a record has none and prints the
// dash.
QString count(std::optional<qint64> value) { return value ? QString::number(*value) : kDash; }

// Exactly one digit after the point: 2.5, 10.0.
QString oneDecimal(double value) {
    // The digits come without a sign, so it is put back here, except where the value rounds to
    // zero: -0.04 prints 0.0, not -0.0.
    const QString digits = Fmt::exactAbsFixed(value, 1);
    return value < 0 && digits != QLatin1String("0.0") ? u'-' + digits : digits;
}

// No load leaves the place after the label blank instead of printing a dash. The hour slot stands
// in when no load was captured inside its own hour.
QString loadTime(const std::optional<LoadTime>& t) {
    if (!t) return QString();
    if (t->at) return hm(*t->at);
    return hm(t->hour) + QStringLiteral(" (hour only)");
}

// "0m", "45m", "2h", "1h 5m" of the whole minutes from `from` to `to`.
QString span(const Instant& from, const Instant& to) { return downtime_bits::downFor(to - from); }

QString glyphOf(PlanBand band) {
    switch (band) {
    case PlanBand::onPlan: return QStringLiteral("\U0001F7E2");
    case PlanBand::nearPlan: return QStringLiteral("\U0001F7E1");
    case PlanBand::behindPlan: break;
    }
    // behindPlan breaks out of the switch to reach this return, so every path gives a glyph.
    return QStringLiteral("\U0001F534");
}

// A blank and the plan glyph of the value; nothing without a band.
QString mark(std::optional<double> actual, std::optional<double> plan) {
    const auto band = planBand(actual, plan);
    return band ? u' ' + glyphOf(*band) : QString();
}

QString orDash(const std::optional<QString>& text) { return text ? *text : kDash; }

// A stop from 07:10 to 07:55 reads "07:10 - 07:55 - 45m", whatever `asOf` is. Still open and cut
// off at 08:00, it reads "since 07:10 - 50m to 08:00, still down"; in a running hour the ending is
// "and counting" instead.
QString spanOf(const HourlyDelay& stop, const Instant& asOf, const QDate& referenceDay, bool running) {
    if (stop.resumedAt) {
        return clock(stop.stoppedAt, referenceDay) + QStringLiteral(" - ") + clock(*stop.resumedAt, referenceDay) +
               QStringLiteral(" - ") + span(stop.stoppedAt, *stop.resumedAt);
    }
    const QString since = QStringLiteral("since ") + clock(stop.stoppedAt, referenceDay) + QStringLiteral(" - ") +
                          span(stop.stoppedAt, asOf);
    if (running) return since + QStringLiteral(" and counting");
    return since + QStringLiteral(" to ") + clock(asOf, referenceDay) + QStringLiteral(", still down");
}

void delays(QStringList& out, const QList<HourlyDelay>& stops, const HourlyReport& report, bool markers,
            bool withFleetNo) {
    if (stops.isEmpty()) {
        out << QStringLiteral("-");
        return;
    }
    // Worked out once, so every open stop in the list is measured to the same moment.
    const Instant asOf = stopsAsOf(report);
    const QDate referenceDay = report.hour.date();
    for (const HourlyDelay& stop : stops) {
        QString line = QStringLiteral("- ");
        if (markers) {
            const QString glyph = causeGlyph(stop);
            if (!glyph.isEmpty()) line += glyph + u' ';
        }
        if (withFleetNo && stop.fleetNo) line += *stop.fleetNo + u' ';
        line += stop.description + u' ' + spanOf(stop, asOf, referenceDay, report.running);
        out << line;
    }
}

void digger(QStringList& out, const HourlyDigger& d, const HourlyReport& report, bool markers) {
    out << QString()
        << QStringLiteral(" *DIGGER:  ") + d.fleetNo + u'*'
        << QStringLiteral(" *FIRST LOAD TIME:") + loadTime(d.firstLoad) + u'*'
        << QStringLiteral(" *LAST LOAD  TIME:") + loadTime(d.lastLoad) + u'*'
        << QStringLiteral(" *MATERIAL: ") + (d.material ? d.material->toUpper() : kDash) + u'*'
        << QStringLiteral(" *BLOCK: ") + orDash(d.block) + u'*'
        << QStringLiteral(" *HOUR: ") + hm(report.hour) + QStringLiteral(" - ") + hm(report.hourEnd) + u'*'
        << QString();
    switch (d.state) {
    case DiggerState::noRecord: out << QStringLiteral("No record for this hour"); break;
    case DiggerState::stood: out << QStringLiteral("Stood: ") + orDash(d.stoodReason); break;
    case DiggerState::loaded:
        for (const TruckLoads& t : d.trucks) out << t.truck + QStringLiteral(" = ") + QString::number(t.loads);
        // A second pass keeps the load counts together, with the notes on shared trucks below
        // them.
        for (const TruckLoads& t : d.trucks) {
            for (const QString& other : t.alsoFor) {
                out << t.truck + QStringLiteral(" also hauled for ") + other + QStringLiteral(" this hour");
            }
        }
        break;
    }
    out << QString() << QStringLiteral("Total Loads : ") + count(d.loads);
    if (hourly_report_figures::splitByKind(d.shares)) {
        // Kinds of 100.4 and 50.4 BCM would round to 100 and 50 beside a total of 151; the
        // adjusted shares add up to the printed total.
        for (const KindShare& k : hourly_report_figures::sharesAsPrinted(d.shares)) {
            QString line = labelOf(k.bucket) + QStringLiteral(": ") + QString::number(k.loads) +
                           (k.loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads")) + QStringLiteral(" = ") +
                           num(k.bcm) + QStringLiteral(" BCM");
            if (!k.materials.isEmpty()) {
                line += QStringLiteral(" (") + k.materials.join(QStringLiteral(" / ")).toUpper() + u')';
            }
            out << line;
        }
    }
    // A part hour can't be held against a full hour's plan, so a running hour shows the minutes
    // elapsed and neither plan nor glyph. A running hour without a record falls through to the
    // bare dash.
    if (report.running && d.bcm) {
        out << QStringLiteral("Actual Rate/Hour: ") + num(d.bcm) + QStringLiteral(" BCM, ") +
                   QString::number(report.minutesIn) + QStringLiteral(" min into the hour");
    } else if (!report.running) {
        out << QStringLiteral("Actual Rate/Hour: ") + num(d.bcm) + (markers ? mark(d.bcm, d.plannedRate) : QString())
            << QStringLiteral("Planned Rate/Hour: ") + num(d.plannedRate);
    } else {
        out << QStringLiteral("Actual Rate/Hour: ") + kDash;
    }
    out << QString() << QStringLiteral("*DELAYS PER EXCAVATOR*");
    // The block's heading already names the machine, so its stops leave the fleet number out.
    delays(out, d.delays, report, markers, false);
}

}  // namespace

// Compares unrounded figures: 950 against 1000 is nearPlan, 899 is behindPlan, and 999.6 is still
// nearPlan although it prints as 1000. A missing figure or a plan of zero or less gives no band,
// which also keeps the division valid.
std::optional<PlanBand> planBand(std::optional<double> actual, std::optional<double> plan) {
    if (!actual || !plan || !(*plan > 0)) return std::nullopt;
    const double ratio = *actual / *plan;
    if (ratio >= 1.0) return PlanBand::onPlan;
    if (ratio >= 0.9) return PlanBand::nearPlan;
    return PlanBand::behindPlan;
}

QString causeGlyph(const HourlyDelay& stop) {
    switch (stop.category) {
    case DowntimeCategory::engineering: return QStringLiteral("\U0001F527");
    case DowntimeCategory::diesel_filling: return QStringLiteral("\u26FD");
    case DowntimeCategory::weather: return QStringLiteral("\U0001F327\uFE0F");
    case DowntimeCategory::blasting: return QStringLiteral("\U0001F4A5");
    default: break;
    }
    // Tried only for categories without a glyph of their own. Matches "standby", "stand-by" and
    // "stand by" as whole words in any case; static, so the pattern is built once.
    static const QRegularExpression standby(QStringLiteral("\\bstand[- ]?by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return standby.match(stop.description).hasMatch() ? QStringLiteral("\u23F8\uFE0F") : QString();
}

QString stopSpan(const HourlyDelay& stop, const Instant& asOf, const Instant& reference, bool running) {
    return spanOf(stop, asOf, reference.date(), running);
}

// For the hour 07:00 to 08:00 this is 07:25 when read at 07:25, but 08:00 at any later time, so an
// open stop doesn't grow when an old hour is rendered again.
Instant stopsAsOf(const HourlyReport& report) { return report.now < report.hourEnd ? report.now : report.hourEnd; }

QStringList hourlyReportLines(const HourlyReport& report, bool markers) {
    using hourly_report_figures::sharesAsPrinted;
    using hourly_report_figures::splitByKind;

    QStringList out;
    out << u'*' + report.site + u'*'
        << QStringLiteral(" *DATE: ") + date(report.date) + u'*'
        << QStringLiteral(" *SHIFT: ") + orDash(report.crew) + QStringLiteral("  SHIFT/") + report.shiftWord + u'*'
        << QStringLiteral(" *CONTROLLER: ") + orDash(report.clerk) + u'/' + orDash(report.supervisor) + u'*';
    // Only the digger blocks are missing from an empty report; the totals, rollovers and stops
    // below are still written.
    if (report.empty()) {
        out << QString()
            << QStringLiteral("Nothing captured for ") + hm(report.hour) + QStringLiteral(" - ") + hm(report.hourEnd);
    }
    for (const HourlyDigger& d : report.diggers) digger(out, d, report, markers);

    // Actual and plan both sum only the shown diggers with a record, so a digger without one
    // doesn't pull the band down.
    out << QString()
        << QStringLiteral("*TOTAL BCM*= ") + num(report.totalBcm) +
               (markers && !report.running ? mark(report.totalBcm, report.plannedBcm) : QString());
    if (splitByKind(report.shares)) {
        for (const KindShare& k : sharesAsPrinted(report.shares)) {
            out << QString()
                << QStringLiteral("*TOTAL ") + labelOf(k.bucket).toUpper() + QStringLiteral(" BCM*= ") + num(k.bcm);
        }
    }
    for (const ProgressiveLine& p : report.progressive) {
        out << QString()
            << QStringLiteral("*PROGRESSIVE BCMs ") + p.material.toUpper() + QStringLiteral("*= ") + num(p.bcm);
    }
    if (splitByKind(report.progressiveShares)) {
        for (const KindShare& k : sharesAsPrinted(report.progressiveShares)) {
            out << QString()
                << QStringLiteral("*PROGRESSIVE BCMs TOTAL ") + labelOf(k.bucket).toUpper() + QStringLiteral("*= ") +
                       num(k.bcm);
        }
    }
    if (!report.rollovers.isEmpty()) {
        out << QString() << QStringLiteral(" *ROLLOVER*");
        for (const RolloverLine& r : report.rollovers) {
            // Without a closing reading there are no hours to multiply; rolloverBcm() leaves the
            // same machines out of its sum.
            if (!r.closingHours) {
                out << r.fleetNo + QStringLiteral(" = from ") + oneDecimal(r.openingHours) +
                           QStringLiteral(", end owed");
                continue;
            }
            // The product uses the unrounded hours: 12.34 h at a factor of 100 prints "12.3 h x
            // 100 = 1234", not 1230.
            const double hours = *r.closingHours - r.openingHours;
            QString line = r.fleetNo + QStringLiteral(" = ") + oneDecimal(hours) + QStringLiteral(" h x ") +
                           num(r.bcmFactor) + QStringLiteral(" = ") + num(hours * r.bcmFactor);
            if (r.block) line += QStringLiteral(" (") + *r.block + u')';
            out << line;
        }
        // Left out while every rollover still owes its closing reading.
        if (const auto bcm = report.rolloverBcm()) {
            out << QString() << QStringLiteral("*PROGRESSIVE ROLLOVER BCMs*= ") + num(bcm);
        }
    }
    out << QString() << QStringLiteral(" *Daily Day Works /Delays/ Breakdowns*");
    // This list mixes machines, so each stop carries its fleet number, if it has one.
    delays(out, report.delays, report, markers, true);
    return out;
}

// The line ending goes between lines only; none follows the last.
QString renderHourlyReport(const HourlyReport& report, const QString& lineEnding, bool markers) {
    return hourlyReportLines(report, markers).join(lineEnding);
}

}  // namespace qrd::hourly_report_text
