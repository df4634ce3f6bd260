/*
 * Turns a finished hourly report into a document: an ordered list of blocks (facts, headings,
 * tables, bullets, notes) plus title, subtitle, footer and base file name. The entry point fills
 * one block list from top to bottom, passing it to the per-digger helper for each digger and then
 * adding the site totals and stops, so the order of appends is the reading order. Small formatters
 * at the top fix how times, dates, counts and rounded volumes look throughout. The current time is
 * taken from the report itself, and no state is kept between calls beyond constants and compiled
 * patterns.
 */
#include "app/modules/reports/export/report_document.h"

#include <cmath>

#include <QRegularExpression>

#include "app/core/fmt.h"

namespace qrd {

// Leaves the original plot untouched and returns a copy that differs only in its picture.
DocPlot DocPlot::withPng(const QByteArray& picture) const {
    DocPlot copy = *this;
    copy.png = picture;
    return copy;
}

namespace report_document {

namespace detail {

namespace {
const QString kDash = QStringLiteral("\u2014");

// Pads to at least two characters, so 7 becomes "07"; a longer number is not cut.
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
}  // namespace

// Seconds are dropped, not rounded: 14:59:59 prints as 14:59.
QString _hm(const Instant& at) {
    const QTime time = at.time();
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute());
}

QString _date(const Instant& at) {
    const QDate date = at.date();
    return twoDigits(date.day()) + u'/' + twoDigits(date.month()) + u'/' +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Going through an integer also
// means -0.4 prints "0", not "-0".
QString _num(std::optional<double> value) {
    if (!value) return kDash;
    return QString::number(std::llround(*value));
}

// Zero prints as "0" and only a missing count becomes the dash, which keeps "none" apart from "not
// known".
QString _count(std::optional<qint64> value) { return value ? QString::number(*value) : kDash; }

// An exact time wins over the bare hour, and the suffix tells the reader when only the hour is
// known. A missing load stays empty here instead of becoming a dash, because the result goes
// straight into a fact's optional value.
std::optional<QString> _loadTime(const std::optional<LoadTime>& load) {
    if (!load) return std::nullopt;
    if (load->at) return _hm(*load->at);
    return _hm(load->hour) + QStringLiteral(" (hour only)");
}

}  // namespace detail

namespace {

using namespace detail;
using hourly_report_figures::sharesAsPrinted;
using hourly_report_figures::splitByKind;

const QString kDot = QStringLiteral(" \u00B7 ");
const QString kNone = QStringLiteral("\u2014");

// Only an absent text is replaced; a present but empty one is returned as it is.
QString orDash(const std::optional<QString>& text) { return text ? *text : kNone; }

QString whole(double value) { return QString::number(std::llround(value)); }

// Exactly one digit after the point: 1234.5, 10.0, -0.5.
QString oneDecimal(double value) {
    // The sign is put back by hand, except when the digits come out as 0.0: -0.04 prints "0.0",
    // never "-0.0".
    const QString digits = Fmt::exactAbsFixed(value, 1);
    return value < 0 && digits != QLatin1String("0.0") ? u'-' + digits : digits;
}

DocFact fact(const QString& label, std::optional<QString> value, std::optional<PlanBand> band = std::nullopt) {
    return DocFact{.label = label, .value = std::move(value), .band = band};
}

// The stops as bullets, in list order; `withLead` leads each with its
// machine, "The pit" for a stop of the whole pit.
DocBullets _delays(const QList<HourlyDelay>& stops, const Instant& asOf, const Instant& hour, bool running,
                  bool withLead) {
    DocBullets out;
    for (const HourlyDelay& stop : stops) {
        DocBullet bullet;
        if (withLead) bullet.lead = stop.fleetNo ? *stop.fleetNo : QStringLiteral("The pit");
        bullet.text = stop.description;
        // The span depends on the shared as-of instant and on whether the hour is still running,
        // so callers must pass the same values for the same report.
        bullet.detail = hourly_report_text::stopSpan(stop, asOf, hour, running);
        out.items << bullet;
    }
    return out;
}

// Appends one digger's section to the caller's list: heading, load facts, trucks, split by kind,
// rate, then stops. It adds blocks only at the end, so it can be called once per digger in turn.
void _digger(QList<DocBlock>& out, const HourlyDigger& d, const HourlyReport& report, const Instant& asOf,
            bool markers) {
    out << DocHeading{.text = d.fleetNo, .level = 2};

    DocFacts facts{{fact(QStringLiteral("First load"), _loadTime(d.firstLoad)),
                    fact(QStringLiteral("Last load"), _loadTime(d.lastLoad)),
                    fact(QStringLiteral("Material"), d.material), fact(QStringLiteral("Block"), d.block)}};
    // Only these two states add a line; a digger in another state shows just the four facts above.
    if (d.state == DiggerState::stood) facts.facts << fact(QStringLiteral("Stood"), d.stoodReason);
    if (d.state == DiggerState::noRecord) {
        facts.facts << fact(QStringLiteral("Record"),
                            QStringLiteral("Nobody captured this hour \u2014 not a digger that moved nothing"));
    }
    out << facts;

    if (!d.trucks.isEmpty()) {
        DocTable table{.header = {QStringLiteral("Truck"), QStringLiteral("Loads")}, .boldLast = true};
        for (const TruckLoads& t : d.trucks) table.rows << QStringList{t.truck, QString::number(t.loads)};
        // The total is the digger's own load count, not a sum of the rows above, so it can be a
        // dash while trucks are listed. It has to remain the last row because the table is built
        // with boldLast.
        table.rows << QStringList{QStringLiteral("Total loads"), _count(d.loads)};
        out << table;
        for (const TruckLoads& t : d.trucks) {
            for (const QString& other : t.alsoFor) {
                out << DocNote{t.truck + QStringLiteral(" also hauled for ") + other + QStringLiteral(" this hour")};
            }
        }
    } else {
        // With no trucks listed the load count can still be known, so it is given as a plain fact.
        out << DocFacts{{fact(QStringLiteral("Total loads"), _count(d.loads))}};
    }

    if (splitByKind(d.shares)) {
        DocFacts kinds;
        for (const KindShare& k : sharesAsPrinted(d.shares)) {
            // Builds, for example, "1 load = 42 BCM" or "3 loads = 126 BCM (A / B)"; the bracket
            // is left out when no materials are named.
            QString value = QString::number(k.loads) + (k.loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads")) +
                            QStringLiteral(" = ") + _num(k.bcm) + QStringLiteral(" BCM");
            if (!k.materials.isEmpty()) value += QStringLiteral(" (") + k.materials.join(QStringLiteral(" / ")) + u')';
            kinds.facts << fact(labelOf(k.bucket), value);
        }
        out << kinds;
    }

    // A part hour shows the volume so far with the minutes elapsed, and no planned rate or band.
    // Without a volume the value stays empty, so the minutes are not printed alone.
    if (report.running) {
        std::optional<QString> actual;
        if (d.bcm) {
            actual = _num(d.bcm) + QStringLiteral(" BCM, ") + QString::number(report.minutesIn) +
                     QStringLiteral(" min into the hour");
        }
        out << DocFacts{{fact(QStringLiteral("Actual"), actual)}};
    } else {
        const auto band = markers ? hourly_report_text::planBand(d.bcm, d.plannedRate) : std::nullopt;
        out << DocFacts{{fact(QStringLiteral("Actual rate/h"), _num(d.bcm), band),
                         fact(QStringLiteral("Planned rate/h"), _num(d.plannedRate))}};
    }

    out << DocHeading{.text = QStringLiteral("Delays per excavator"), .level = 3};
    // No lead is needed on these bullets, since the section heading already names the machine.
    out << _delays(d.delays, asOf, report.hour, report.running, false);
}

DocFacts totals(const HourlyReport& report, bool markers) {
    DocFacts out;
    std::optional<PlanBand> band;
    // The total is banded only for a completed hour with a volume and a plan above zero. The
    // presence tests must come before the plan is dereferenced.
    if (markers && !report.running && report.totalBcm && report.plannedBcm && *report.plannedBcm > 0) {
        band = hourly_report_text::planBand(report.totalBcm, report.plannedBcm);
    }
    out.facts << fact(QStringLiteral("TOTAL BCM"), _num(report.totalBcm), band);
    if (splitByKind(report.shares)) {
        for (const KindShare& k : sharesAsPrinted(report.shares)) {
            out.facts << fact(QStringLiteral("TOTAL ") + labelOf(k.bucket).toUpper() + QStringLiteral(" BCM"), whole(k.bcm));
        }
    }
    // One line per progressive entry, in the report's order; the split by kind follows only when
    // there is one to show.
    for (const ProgressiveLine& p : report.progressive) {
        out.facts << fact(QStringLiteral("Progressive ") + p.material, whole(p.bcm));
    }
    if (splitByKind(report.progressiveShares)) {
        for (const KindShare& k : sharesAsPrinted(report.progressiveShares)) {
            out.facts << fact(QStringLiteral("Progressive total ") + labelOf(k.bucket).toLower(), whole(k.bcm));
        }
    }
    for (const RolloverLine& r : report.rollovers) {
        QString value;
        if (!r.closingHours) {
            value = QStringLiteral("from ") + oneDecimal(r.openingHours) + QStringLiteral(", end owed");
        } else {
            // The product uses the unrounded hours and factor, and only the printed terms are
            // rounded. From 100.0 to 102.5 at a factor of 30.4 prints "2.5 h x 30 = 76", although
            // 2.5 times 30 is 75.
            const double hours = *r.closingHours - r.openingHours;
            value = oneDecimal(hours) + QStringLiteral(" h x ") + whole(r.bcmFactor) + QStringLiteral(" = ") +
                    whole(hours * r.bcmFactor);
        }
        out.facts << fact(QStringLiteral("Rollover ") + r.fleetNo, value);
    }
    // The line is left out altogether when the report gives no rollover volume.
    if (const auto bcm = report.rolloverBcm()) out.facts << fact(QStringLiteral("Progressive rollover"), _num(bcm));
    return out;
}

}  // namespace

QString safeFileName(const QString& text) {
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x{00}-\\x{1f}]"));
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression ends(QStringLiteral("^\\s+|\\s+$"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    // The order matters: forbidden and control characters become spaces first, so the next step
    // can fold the runs they leave and the last can trim the ends. "Pit 3: North/East?" becomes
    // "Pit 3 North East", and text made only of forbidden characters comes out empty.
    out.replace(forbidden, QStringLiteral(" "));
    out.replace(space, QStringLiteral(" "));
    out.remove(ends);
    return out;
}

QString exportBaseName(const HourlyReport& report) {
    const QDate date = report.date.date();
    const QTime hour = report.hour.time();
    const QLatin1Char zero('0');
    // Gives names such as "North hourly 2025-03-07 06h00", with "h" because a colon would be
    // replaced by a space. The site is joined outside the numbered pattern, so a "%1" in its name
    // is not filled in. The day comes from the report's date, not from the hour's instant.
    return safeFileName(report.site + QStringLiteral(" hourly ") + QStringLiteral("%1-%2-%3 %4h%5")
                                                                     .arg(date.year(), 4, 10, zero)
                                                                     .arg(date.month(), 2, 10, zero)
                                                                     .arg(date.day(), 2, 10, zero)
                                                                     .arg(hour.hour(), 2, 10, zero)
                                                                     .arg(hour.minute(), 2, 10, zero));
}

ReportDocument hourlyReportDocument(const HourlyReport& report, bool markers, const QString& provenance) {
    // Worked out once and used for both the per-digger and the site-wide stops, so that both lists
    // are timed to the same instant.
    const Instant asOf = hourly_report_text::stopsAsOf(report);
    const QString theHour = _hm(report.hour) + QStringLiteral(" - ") + _hm(report.hourEnd);

    QList<DocBlock> blocks;
    blocks << DocFacts{{fact(QStringLiteral("Date"), _date(report.date)),
                        fact(QStringLiteral("Shift"), orDash(report.crew) + kDot + report.shiftWord),
                        fact(QStringLiteral("Controller"), orDash(report.clerk) + QStringLiteral(" / ") + orDash(report.supervisor)),
                        fact(QStringLiteral("Hour"), theHour)}};
    // An empty report still gets the totals and stops sections below; this note is added to them,
    // not put in their place.
    if (report.empty()) blocks << DocNote{QStringLiteral("Nothing was captured for ") + theHour + u'.'};
    if (report.running) {
        blocks << DocNote{QStringLiteral("This hour was still running \u2014 ") + QString::number(report.minutesIn) +
                          QStringLiteral(" min in. The figures are a part hour and are not set against the plan.")};
    }
    if (report.filtered) {
        blocks << DocNote{QStringLiteral("Some diggers are dropped. TOTAL BCM and the progressive lines are for the "
                                         "diggers shown, not the pit.")};
    }
    for (const HourlyDigger& d : report.diggers) _digger(blocks, d, report, asOf, markers);

    blocks << DocHeading{.text = QStringLiteral("Totals"), .level = 2};
    blocks << totals(report, markers);

    blocks << DocHeading{.text = QStringLiteral("Daily day works / delays / breakdowns"), .level = 2};
    blocks << DocNote{QStringLiteral("This shift, to the end of the reported hour.")};
    // This list mixes machines, so each bullet is led by its own.
    blocks << _delays(report.delays, asOf, report.hour, report.running, true);
    // The timing note explains the spans above it, so it is dropped when there are none.
    if (!report.delays.isEmpty()) {
        blocks << DocNote{QStringLiteral(
            "A stop that has ended is timed end to end; one still down is timed to the end of the reported hour. "
            "Availability counts only the minutes inside the period it reports, so this column will not add up to "
            "the Engineering hours -- the two answer different questions.")};
    }

    QString footer = QStringLiteral("Produced ") + _date(report.now) + u' ' + _hm(report.now);
    const QString trimmed = provenance.trimmed();
    // Provenance made only of spaces counts as none, which avoids a footer ending in a bare
    // separator.
    if (!trimmed.isEmpty()) footer += kDot + trimmed;

    return ReportDocument{
        .title = report.site + QStringLiteral(" \u2014 Hourly Report"),
        .subtitle = QStringList{_date(report.date), orDash(report.crew), report.shiftWord, theHour}.join(kDot),
        .blocks = blocks,
        .footer = footer,
        .baseName = exportBaseName(report),
    };
}

}  // namespace report_document

}  // namespace qrd
