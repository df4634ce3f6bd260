/*
 * Turns the figures of one shift into a ReportDocument of headings, facts, tables, bullets, notes
 * and four plots. shiftReportDocument is the way in: it hands back the thread's last document
 * while its inputs are equal, and otherwise has buildDocument lay out the blocks from top to
 * bottom. The position of a plot in the list from plotsOf is a contract, since buildDocument picks
 * plots by index and pairs each with the picture at the same index in plotPngs. One Clock is
 * passed through a whole build so that its converted hours are shared. A figure that is missing
 * becomes a dash in a table and an absent value in a fact.
 */
#include "app/modules/reports/export/shift_report_document.h"

#include <algorithm>
#include <cmath>

#include "app/core/fmt.h"

namespace qrd::shift_report_document {

namespace {

using report_document::detail::_date;
using report_document::detail::_hm;
using shift_report_figures::_minutes;
using shift_report_figures::causeLabel;

// Fills a table cell that has no value; kEnDash joins the two ends of a time span, and kDot
// separates the parts of a line.
const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");
const QString kEnDash = QStringLiteral("\u2013");
const QString kBcm = QStringLiteral(" BCM");
const QString kEmDashSpaced = QStringLiteral(" \u2014 ");
const QString kEnDashSpaced = QStringLiteral(" \u2013 ");
const QString kStillDown = QStringLiteral("still down");

// Year first and zero-padded, so that file names built with it sort by date.
QString _iso(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Formats a QDateTime in the zone it carries, whereas Clock converts an Instant. In functions with
// a parameter called clock, that parameter hides this one.
QString clock(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); }

// The names are fixed English ones, whatever the computer's locale. Qt counts Monday as 1 and
// Sunday as 7, and gives 0 for an invalid date, which yields an empty text here.
QString weekday(const QDate& date) {
    static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const int d = date.dayOfWeek();
    return d >= 1 && d <= 7 ? QString::fromLatin1(names[d - 1]) : QString();
}

// The clock texts of one document. Conversions to local time are slow and a
// shift's instants crowd into a few hours, so each clock hour (of UTC) is
// converted once: when its start and its end have the same whole-minute
// offset no zone change falls inside it, and its minutes follow from its
// start. Any other hour, and a UTC value, is converted as it stands.
class Clock {
public:
    QString hm(const Instant& t) {
        QString out;
        out.reserve(5);
        appendHm(out, t);
        return out;
    }
    // Appends to a text the caller already holds, so longer lines such as those of stopBullets are
    // built without a temporary string for each time.
    void appendHm(QString& out, const Instant& t) {
        if (t.isUtc()) {
            out.append(_hm(t));
            return;
        }
        constexpr qint64 kHourUs = 3600LL * 1000000;
        const qint64 us = t.microsSinceEpoch();
        // Rounds down for instants before 1970 too. One microsecond before the epoch gives hour
        // -1; plain division would give 0, an hour that starts after the instant, and the minutes
        // below would come out negative.
        const qint64 hour = us >= 0 ? us / kHourUs : -((-us + kHourUs - 1) / kHourUs);
        auto it = hours_.find(hour);
        if (it == hours_.end()) {
            const Instant start = Instant::fromMicrosSinceEpoch(hour * kHourUs, false);
            const QDateTime a = start.toQDateTime();
            const QDateTime b = start.addSecs(3600).toQDateTime();
            // The whole-minute test is needed because just the start minute is kept, so an offset
            // with odd seconds would be lost. A zone change exactly at the hour's end also counts
            // as unsteady, which costs speed but not correctness.
            const bool steady = a.offsetFromUtc() == b.offsetFromUtc() && a.offsetFromUtc() % 60 == 0;
            it = hours_.insert(hour, Hour{steady, a.time().hour() * 60 + a.time().minute()});
        }
        if (!it->steady) {
            out.append(_hm(t));
            return;
        }
        // At an offset of +05:30 a UTC hour may start at local minute 330; 45 minutes into it
        // gives 375, written 06:15. The remainder handles hours that cross local midnight: 1410 +
        // 45 = 1455 becomes 15, written 00:15. Seconds are dropped.
        const int minute = int((it->startMinute + (us - hour * kHourUs) / 60000000) % 1440);
        appendTwoDigits(out, minute / 60);
        out.append(u':');
        appendTwoDigits(out, minute % 60);
    }
    // "07:00–08:00".
    QString hourSpan(const Instant& h) {
        QString out;
        out.reserve(11);
        appendHm(out, h);
        out.append(kEnDash);
        // The end is one hour of elapsed time later, so across a change to summer time the span
        // can read "01:00–03:00".
        appendHm(out, h.addSecs(3600));
        return out;
    }

private:
    struct Hour {
        bool steady = false;
        // Read only when steady is set; for other hours the entry just records that the slow
        // conversion is needed.
        int startMinute = 0;  // local minute of the day at the hour's start
    };
    // Expects 0 to 99; anything else would produce characters that are not digits.
    static void appendTwoDigits(QString& out, int value) {
        out.append(QChar(u'0' + value / 10));
        out.append(QChar(u'0' + value % 10));
    }
    // Keyed by hours since the epoch. It holds one entry for each distinct hour asked for and goes
    // with the Clock, so offsets are not carried from one build to the next.
    QHash<qint64, Hour> hours_;
};

// Takes a ratio, where 1 is the whole: 0.946 becomes "95%". Halves round away from zero. The ratio
// must be finite, so streamsTable checks for a positive plan before dividing.
QString wholePercent(double ratio) { return QString::number(std::llround(ratio * 100)) + u'%'; }

// Exactly two decimals, no grouping.
QString twoDecimals(double value) {
    const QString digits = Fmt::exactAbsFixed(value, 2);
    // The digits carry no sign, so it is put back here, except where the value rounds to nothing:
    // -0.001 reads "0.00", not "-0.00".
    return value < 0 && digits != QLatin1String("0.00") ? u'-' + digits : digits;
}

QString signedWhole(double value) { return Fmt::signedChange(value, 0); }

// A zero is a value and gets formatted; an absent one alone gives the dash. The formatter is a
// plain function pointer, so Fmt functions can be passed directly.
QString orDash(const std::optional<double>& value, QString (*format)(double)) {
    return value ? format(*value) : kDash;
}

// The band of a value against its plan; none without a positive plan.
std::optional<PlanBand> bandOf(double value, const std::optional<double>& plan) {
    return hourly_report_text::planBand(value, plan);
}

// The cause label with the trimmed description after it, when there is one.
QString causeText(const ShiftStop& stop) {
    const QString label = causeLabel(stop.category);
    const QString described = stop.description.trimmed();
    if (described.isEmpty()) return label;
    QString out;
    // The 3 is the length of kEmDashSpaced, a dash with a space on either side.
    out.reserve(label.size() + 3 + described.size());
    out.append(label).append(kEmDashSpaced).append(described);
    return out;
}

// A stop that names no machine is taken to concern the whole pit.
QString leadOf(const ShiftStop& stop) { return stop.machine.value_or(QStringLiteral("Pit-wide")); }

// Decides both the diesel line in glance and the Diesel section, so the two appear together. A
// delivery or a transfer is enough, even when nothing was issued to a machine.
bool dieselMoved(const DieselTotals& d) { return d.issues != 0 || d.transferredL != 0 || d.deliveredL != 0; }

// Bookmarked unless the caller says otherwise; buildDocument turns that off for the opening
// section.
DocHeading heading(const QString& text, bool bookmark = true) {
    return DocHeading{.text = text, .level = 2, .bookmark = bookmark};
}

DocFact fact(const QString& label, std::optional<QString> value, std::optional<PlanBand> band = std::nullopt) {
    return DocFact{.label = label, .value = std::move(value), .band = band};
}

// Compares against planBcm, which is labelled "Plan to now" while the shift runs. The total row of
// streamsTable uses shiftPlanBcm instead, so the two plans can differ. Facts that lack a plan stay
// in the list without a value, which keeps the layout steady; rehandle and diesel are left out
// altogether when there is none.
DocFacts glance(const ShiftReport& r) {
    const std::optional<double> plan = r.planBcm;
    DocFacts out;
    out.facts << fact(r.running ? QStringLiteral("Actual to now") : QStringLiteral("Actual"), Fmt::loads(r.actualBcm) + kBcm,
                      r.band());
    out.facts << fact(r.running ? QStringLiteral("Plan to now") : QStringLiteral("Plan"),
                      plan ? std::optional<QString>(Fmt::loads(*plan) + kBcm) : std::nullopt);
    // Needs a plan but accepts one of zero, whereas achievement divides by the plan and so needs a
    // positive one. With 4500 against 5000 the variance is -500 and the achievement 90 percent.
    out.facts << fact(QStringLiteral("Variance"),
                      plan ? std::optional<QString>(signedWhole(r.actualBcm - *plan) + kBcm) : std::nullopt);
    out.facts << fact(QStringLiteral("Achievement"), plan && *plan > 0
                                                         ? std::optional<QString>(Fmt::percent(r.actualBcm / *plan * 100))
                                                         : std::nullopt);
    out.facts << fact(QStringLiteral("Coal"), Fmt::loads(r.coalBcm) + kBcm);
    out.facts << fact(QStringLiteral("Waste"), Fmt::loads(r.wasteBcm) + kBcm);
    if (r.rehandleBcm > 0) out.facts << fact(QStringLiteral("Rehandle"), Fmt::loads(r.rehandleBcm) + kBcm);
    // Waste over coal: 7500 over 3000 gives "2.50 : 1". Without coal there is no ratio.
    out.facts << fact(QStringLiteral("Strip ratio"),
                      r.coalBcm > 0 ? std::optional<QString>(twoDecimals(r.wasteBcm / r.coalBcm) + QStringLiteral(" : 1"))
                                    : std::nullopt);
    out.facts << fact(QStringLiteral("Loads"), Fmt::loads(double(r.loads)));
    const std::optional<double> rate = r.bcmPerHour();
    out.facts << fact(QStringLiteral("BCM per hour"), rate ? std::optional<QString>(Fmt::loads(*rate)) : std::nullopt);
    // The conversion to double comes before the division, so 90 minutes count as 1.5 hours and not
    // 1.
    out.facts << fact(QStringLiteral("Downtime"), Fmt::bcm(double(r.downtimeMinutes()) / 60) + QStringLiteral(" h"));
    if (dieselMoved(r.diesel)) out.facts << fact(QStringLiteral("Diesel issued"), Fmt::loads(r.diesel.issuedL) + QStringLiteral(" L"));
    return out;
}

// Each list in the initialiser has five entries, one for each column; a column added to one must
// be added to the others and to the row below.
DocTable streamsTable(const ShiftReport& r) {
    DocTable t{.header = {QStringLiteral("Stream"), QStringLiteral("Plan"), QStringLiteral("Actual"),
                          QStringLiteral("Variance"), QStringLiteral("%")},
               .boldLast = true,
               .widths = QList<double>{2.2, 1.0, 1.0, 1.0, 0.8}};
    // Streams and total share this, so both follow the same rules. A plan of 400 with 500 dug
    // gives a variance of 100 and "125%"; a plan of zero keeps its variance but gets a dash for
    // the percentage; no plan gives dashes for all three.
    const auto row = [](const QString& name, const std::optional<double>& plan, double actual) {
        return QStringList{name, orDash(plan, Fmt::loads), Fmt::loads(actual),
                           plan ? signedWhole(actual - *plan) : kDash,
                           plan && *plan > 0 ? wholePercent(actual / *plan) : kDash};
    };
    for (const ShiftStream& s : r.streams) t.rows << row(s.name, s.planBcm, s.actualBcm);
    // Must stay the last row, because boldLast marks whichever row that is. Its figures are the
    // report's own totals, not a sum of the rows above.
    t.rows << row(QStringLiteral("Total"), r.shiftPlanBcm, r.actualBcm);
    return t;
}

// A rate that does not come from meter hours gets a star after it. The note explaining the star is
// added by buildDocument, under the same condition.
DocTable diggersTable(const ShiftReport& r) {
    DocTable t{.header = {QStringLiteral("Digger"), QStringLiteral("Material"), QStringLiteral("Loads"), QStringLiteral("BCM"),
                          QStringLiteral("Hours"), QStringLiteral("BCM/h"), QStringLiteral("Trucks")},
               .widths = QList<double>{1.1, 1.8, 0.8, 1.0, 0.8, 0.8, 0.8}};
    for (const ShiftDigger& d : r.diggers) {
        t.rows << QStringList{d.name,
                              d.materials.isEmpty() ? kDash : d.materials.join(QStringLiteral(", ")),
                              Fmt::loads(double(d.loads)),
                              Fmt::loads(d.bcm),
                              orDash(d.hours, Fmt::bcm),
                              d.rate ? Fmt::loads(*d.rate) + (d.rateByMeter ? QString() : QStringLiteral("*")) : kDash,
                              QString::number(d.trucks)};
    }
    return t;
}

DocTable trucksTable(const ShiftReport& r) {
    DocTable t{.header = {QStringLiteral("Truck"), QStringLiteral("Class"), QStringLiteral("Loads"), QStringLiteral("BCM")},
               .widths = QList<double>{1.2, 1.0, 1.0, 1.0}};
    for (const ShiftTruck& k : r.trucks) {
        t.rows << QStringList{k.name, k.classWord, Fmt::loads(double(k.loads)), Fmt::loads(k.bcm)};
    }
    return t;
}

// One bullet for each stop, in the report's order. A stop without a resume time reads "still down"
// in place of its end, but its minutes are written either way.
DocBullets stopBullets(const ShiftReport& r, Clock& clock) {
    DocBullets out;
    out.items.reserve(r.stops.size());
    for (const ShiftStop& s : r.stops) {
        // "06:10 – 07:15 · 1 h 05", "06:10 – still down · 45 min".
        QString detail;
        // Room for the usual case: 5 + 3 + 10 + 3 characters for a stop that is still down, 21 in
        // all, and then the minutes.
        detail.reserve(32);
        clock.appendHm(detail, s.stoppedAt);
        detail.append(kEnDashSpaced);
        if (s.resumedAt) {
            clock.appendHm(detail, *s.resumedAt);
        } else {
            detail.append(kStillDown);
        }
        detail.append(kDot);
        shift_report_figures::appendMinutes(detail, s.minutes);
        out.items << DocBullet{.lead = leadOf(s), .text = causeText(s), .detail = std::move(detail)};
    }
    return out;
}

// Availability and utilisation go to Fmt::percent as they are, so they must already be on the
// scale of 0 to 100 that glance passes to it, unlike the ratio wholePercent takes.
DocTable machinesTable(const ShiftReport& r) {
    DocTable t{.header = {QStringLiteral("Group"), QStringLiteral("Available"), QStringLiteral("Utilised"),
                          QStringLiteral("Hours")},
               .widths = QList<double>{1.4, 1.0, 1.0, 1.0}};
    for (const ShiftFleetLine& l : r.fleetLines) {
        t.rows << QStringList{bucketLabel(l.bucket), orDash(l.availability, Fmt::percent),
                              orDash(l.utilisation, Fmt::percent), orDash(l.hours, Fmt::bcm)};
    }
    return t;
}

// Litres per BCM needs both figures above zero: 1800 L over 6000 BCM gives "0.30". Otherwise the
// fact stays, without a value.
DocFacts dieselFacts(const ShiftReport& r) {
    const DieselTotals& d = r.diesel;
    return DocFacts{{fact(QStringLiteral("Issued"), Fmt::loads(d.issuedL) + QStringLiteral(" L")),
                     fact(QStringLiteral("Fills"), QString::number(d.issues)),
                     fact(QStringLiteral("Machines fed"), QString::number(d.machines)),
                     fact(QStringLiteral("Litres per BCM"), d.issuedL > 0 && r.actualBcm > 0
                                                                ? std::optional<QString>(twoDecimals(d.issuedL / r.actualBcm))
                                                                : std::nullopt)}};
}

// Lists what the next crew inherits: machines still down first, then readings owed, then hours
// without a record. Each kind is left out when it is empty, so the result may hold no bullets at
// all.
DocBullets handOver(const ShiftReport& r, Clock& clock) {
    DocBullets out;
    for (const ShiftStop& s : r.stillDown) {
        out.items << DocBullet{.lead = leadOf(s),
                               .text = QStringLiteral("Still down: ") + causeText(s),
                               .detail = QStringLiteral("since ") + clock.hm(s.stoppedAt)};
    }
    if (!r.closingsOwed.isEmpty()) {
        out.items << DocBullet{.lead = QStringLiteral("Readings"),
                               .text = QStringLiteral("Closing owed: ") + r.closingsOwed.join(QStringLiteral(", "))};
    }
    if (!r.openingsOwed.isEmpty()) {
        out.items << DocBullet{.lead = QStringLiteral("Readings"),
                               .text = QStringLiteral("Opening owed: ") + r.openingsOwed.join(QStringLiteral(", "))};
    }
    if (!r.missingHours.isEmpty()) {
        QStringList spans;
        // Each hour is written as its own span; neighbours are not merged, so two in a row read
        // "07:00–08:00, 08:00–09:00".
        for (const Instant& h : r.missingHours) spans << clock.hourSpan(h);
        out.items << DocBullet{.lead = QStringLiteral("Hours"),
                               .text = QStringLiteral("No record for ") + spans.join(QStringLiteral(", "))};
    }
    return out;
}

}  // namespace

// Joins weekday and date, shift kind, crew, hours and status word with dots. Crew and status word
// are added only when they exist, and the latter only on request, so no empty part leaves a
// doubled dot.
QString shiftSubtitle(const ShiftReport& report, bool status) {
    const QDate date = report.window.day.date();
    QStringList parts;
    parts << weekday(date) + u' ' + _date(Instant::localMidnight(date));
    // Any kind other than day reads as night; buildDocument names the file by the same test.
    parts << (report.shift.shiftType == ShiftKind::day ? QStringLiteral("Day") : QStringLiteral("Night")) +
                 QStringLiteral(" shift");
    if (report.shift.crew) parts << QStringLiteral("Crew ") + enumName(*report.shift.crew);
    parts << clock(report.window.start) + kEnDash + clock(report.window.end);
    if (status) {
        if (const auto word = report.statusWord()) parts << *word;
    }
    return parts.join(kDot);
}

namespace {

// Returns four plots in a fixed order, even when one has no data. The numbers in the comments
// below are the indexes buildDocument asks for, so inserting or moving a plot means changing those
// calls as well, and the order of the pictures that callers supply.
QList<DocPlot> plotsOf(const ShiftReport& r, Clock& clock) {
    QList<DocPlot> out;

    // 0: by hour.
    {
        DocPlot p{.caption = r.planBcm ? QStringLiteral("BCM per hour against the plan (dashed); each column in its band")
                                       : QStringLiteral("BCM per hour"),
                  .kind = DocPlotKind::hourly,
                  .unit = QStringLiteral("BCM")};
        p.table.header = {QStringLiteral("Hour"), QStringLiteral("BCM"), QStringLiteral("Plan"), QStringLiteral("Loads")};
        DocPlotSeries actual{.name = QStringLiteral("Actual")};
        DocPlotSeries plan{.name = QStringLiteral("Plan")};
        // Runs in step with the categories: one entry for each hour, empty where no band applies.
        // The same holds for the bands of the later plots.
        QList<std::optional<PlanBand>> bands;
        bool anyTarget = false;
        for (const ShiftHour& h : r.hours) {
            // An hour still to come has no value rather than zero, so it is not mistaken for an
            // hour in which nothing was dug. Its target is kept.
            const bool upcoming = h.state == HourState::upcoming;
            // The axis shows just the hour, "07" from "07:00"; the table row below has the full
            // span.
            p.categories << clock.hm(h.hour).left(2);
            actual.values << (upcoming ? std::nullopt : std::optional<double>(h.bcm));
            plan.values << h.target;
            anyTarget = anyTarget || h.target.has_value();
            // An hour that is neither elapsed nor upcoming shows its BCM but gets no band.
            bands << (h.state == HourState::elapsed ? bandOf(h.bcm, h.target) : std::nullopt);
            p.table.rows << QStringList{clock.hourSpan(h.hour), upcoming ? kDash : Fmt::loads(h.bcm), orDash(h.target, Fmt::loads),
                                        upcoming ? kDash : QString::number(h.loads)};
        }
        p.series << actual;
        // Left out when no hour has a target, so the plot carries no empty series.
        if (anyTarget) p.series << plan;
        p.bands = bands;
        out << p;
    }

    // 1: each stream against its plan.
    {
        DocPlot p{.caption = QStringLiteral("Each stream against its plan"), .kind = DocPlotKind::compare, .unit = QStringLiteral("BCM")};
        p.table.header = {QStringLiteral("Stream"), QStringLiteral("Plan"), QStringLiteral("Actual")};
        DocPlotSeries actual{.name = QStringLiteral("Actual")};
        DocPlotSeries plan{.name = QStringLiteral("Plan")};
        QList<std::optional<PlanBand>> bands;
        for (const ShiftStream& s : r.streams) {
            p.categories << s.name;
            actual.values << s.actualBcm;
            plan.values << s.planBcm;
            bands << bandOf(s.actualBcm, s.planBcm);
            p.table.rows << QStringList{s.name, orDash(s.planBcm, Fmt::loads), Fmt::loads(s.actualBcm)};
        }
        // Both series are added even without any plan; the missing plan values are then empty. The
        // actuals come first here, while the table puts the plan first.
        p.series << actual << plan;
        p.bands = bands;
        out << p;
    }

    // 2: by digger, against each one's share of the plan once the shift is over.
    {
        DocPlot p{.caption = r.planBcm ? QStringLiteral("BCM by digger, each in its band against its share of the plan")
                                       : QStringLiteral("BCM by digger"),
                  .kind = DocPlotKind::bars,
                  .unit = QStringLiteral("BCM")};
        p.table.header = {QStringLiteral("Digger"), QStringLiteral("BCM")};
        DocPlotSeries bcm{.name = QStringLiteral("BCM")};
        QList<std::optional<PlanBand>> bands;
        for (const ShiftDigger& d : r.diggers) {
            p.categories << d.name;
            bcm.values << d.bcm;
            // While the shift runs a digger has no band, whatever its share of the plan.
            bands << (r.running ? std::nullopt : bandOf(d.bcm, d.planShare));
            p.table.rows << QStringList{d.name, Fmt::loads(d.bcm)};
        }
        p.series << bcm;
        p.bands = bands;
        out << p;
    }

    // 3: downtime by cause, most minutes first.
    {
        DocPlot p{.caption = QStringLiteral("Machine downtime by cause, in minutes"), .kind = DocPlotKind::share,
                  .unit = QStringLiteral("min")};
        p.table.header = {QStringLiteral("Cause"), QStringLiteral("Minutes")};
        auto causes = r.minutesByCause;
        // Sorts a copy, as the report is const. The sort is stable, so causes with equal minutes
        // keep the report's order: 30, 45, 30 becomes 45 and then the two 30s as they stood.
        std::stable_sort(causes.begin(), causes.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        DocPlotSeries minutes{.name = QStringLiteral("Minutes")};
        for (const auto& [cause, m] : causes) {
            p.categories << causeLabel(cause);
            minutes.values << double(m);
            p.table.rows << QStringList{causeLabel(cause), QString::number(m)};
        }
        p.series << minutes;
        out << p;
    }
    return out;
}

}  // namespace

// Gives the same plots, in the same order, that buildDocument uses, so pictures drawn from this
// list can be passed back as plotPngs index by index.
QList<DocPlot> shiftReportPlots(const ShiftReport& r) {
    Clock clock;
    return plotsOf(r, clock);
}

namespace {

// Declared ahead because shiftReportDocument calls it before its definition.
ReportDocument buildDocument(const ShiftReport& r, const QList<std::optional<QByteArray>>& plotPngs,
                             const QString& provenance);

// The last document built on this thread, with what it was built from. A
// page asks for the document of the same report again and again (every
// redraw, every export of an unchanged shift); the report the figures keep
// in their memo shares its lists with this copy, so telling it is the same
// costs a few pointer comparisons. Clock times are written in the
// computer's zone, so the zone is part of what a document was built from.
struct DocumentMemo {
    // Empty until the first build on the thread, which tells a fresh memo from a stored report.
    std::optional<ShiftReport> report;
    QList<std::optional<QByteArray>> plotPngs;
    QString provenance;
    QByteArray zone;
    ReportDocument document;
};

// Joins the TZ variable with the offsets, in seconds, at the shift's start, its end and the
// report's own time, as in "Europe/Oslo|3600|3600|3600". The offsets catch a changed system zone
// when TZ is unset or the same; TZ tells apart zones whose offsets agree at those three moments.
QByteArray zoneOf(const ShiftReport& r) {
    QByteArray zone = qgetenv("TZ");
    zone += '|' + QByteArray::number(r.window.start.offsetFromUtc()) + '|' +
            QByteArray::number(r.window.end.offsetFromUtc()) + '|' +
            QByteArray::number(r.asOf.toQDateTime().offsetFromUtc());
    return zone;
}

}  // namespace

ReportDocument shiftReportDocument(const ShiftReport& r, const QList<std::optional<QByteArray>>& plotPngs,
                                   const QString& provenance) {
    // One memo for each thread, so no lock is needed. It holds a single document, so switching
    // between two reports rebuilds each time.
    thread_local DocumentMemo memo;
    QByteArray zone = zoneOf(r);
    if (memo.report && *memo.report == r && memo.plotPngs == plotPngs && memo.provenance == provenance &&
        memo.zone == zone) {
        return memo.document;
    }
    // Built before any of the stored inputs change: if the build throws, the old document still
    // sits beside the inputs it belongs to.
    memo.document = buildDocument(r, plotPngs, provenance);
    memo.report = r;
    memo.plotPngs = plotPngs;
    memo.provenance = provenance;
    memo.zone = std::move(zone);
    return memo.document;
}

namespace {

// Puts the blocks in reading order. The main headings appear in every document, while Trucks,
// Machines and Diesel come with their headings only when there is something to show.
ReportDocument buildDocument(const ShiftReport& r, const QList<std::optional<QByteArray>>& plotPngs,
                             const QString& provenance) {
    Clock clock;
    const QList<DocPlot> plots = plotsOf(r, clock);
    // The list of pictures may be shorter than the list of plots or have gaps; such a plot goes in
    // without a picture, still with its data and table.
    const auto plot = [&](int i) {
        if (i < plotPngs.size() && plotPngs[i]) return plots[i].withPng(*plotPngs[i]);
        return plots[i];
    };

    QList<DocBlock> b;
    b << heading(QStringLiteral("At a glance"), false);
    DocBullets verdict;
    for (const QString& sentence : r.verdict()) verdict.items << DocBullet{.text = sentence};
    b << verdict << glance(r);
    // Needs both to be zero, so a shift with BCM but no counted loads does not get the note.
    if (r.loads == 0 && r.actualBcm == 0) b << DocNote{QStringLiteral("Nothing was captured on this shift.")};

    b << heading(QStringLiteral("Production by hour")) << plot(0);
    b << heading(QStringLiteral("Streams against plan")) << plot(1) << streamsTable(r);
    b << heading(QStringLiteral("Excavators")) << plot(2) << diggersTable(r);
    // The same test that puts the star in diggersTable; change the two together, or a star may
    // stand without its note.
    if (std::any_of(r.diggers.cbegin(), r.diggers.cend(), [](const ShiftDigger& d) { return d.rate && !d.rateByMeter; })) {
        b << DocNote{QStringLiteral("* No meter hours at both ends: the rate is over the hours with a load instead.")};
    }
    if (!r.trucks.isEmpty()) b << heading(QStringLiteral("Trucks")) << trucksTable(r);

    b << heading(QStringLiteral("Downtime"));
    if (r.minutesByCause.isEmpty() && r.stops.isEmpty()) {
        b << DocNote{QStringLiteral("No downtime was captured on this shift.")};
    } else {
        // Stops may exist without any minutes by cause; the plot is then left out and the bullets
        // still follow.
        if (!r.minutesByCause.isEmpty()) b << plot(3);
        b << stopBullets(r, clock);
        // One kind of loss is enough for the note. It gives the sum first and then both parts,
        // either of which may be zero.
        if (r.engineeringLossBcm > 0 || r.operationalLossBcm > 0) {
            b << DocNote{QStringLiteral("At the site rate the stops cost about ") +
                         Fmt::loads(r.engineeringLossBcm + r.operationalLossBcm) + QStringLiteral(" BCM (engineering ") +
                         Fmt::loads(r.engineeringLossBcm) + QStringLiteral(", operational ") +
                         Fmt::loads(r.operationalLossBcm) + QStringLiteral(").")};
        }
    }
    if (!r.fleetLines.isEmpty()) b << heading(QStringLiteral("Machines")) << machinesTable(r);
    if (dieselMoved(r.diesel)) b << heading(QStringLiteral("Diesel")) << dieselFacts(r);
    b << heading(QStringLiteral("Hand-over")) << handOver(r, clock);

    const QDate day = r.window.day.date();
    // Approved and closed both count as signed off. Any other status puts a stamp on the document:
    // "IN PROGRESS" while the shift runs, "PROVISIONAL" after it.
    const bool signedOff = r.shift.status == ShiftStatus::approved || r.shift.status == ShiftStatus::closed;
    const QString subtitle = shiftSubtitle(r);
    // Trimmed so that a provenance of nothing but spaces does not leave a dangling dot at the end
    // of the footer.
    const QString trimmed = provenance.trimmed();
    // The base name holds the site code, the date and the kind of shift, so the day and night
    // shifts of one date get separate files. A second export of the same shift gets the same name.
    ReportDocument doc{
        .title = r.siteCode + QStringLiteral(" \u2014 Shift Report"),
        .subtitle = subtitle,
        .blocks = b,
        .footer = QStringLiteral("Produced ") + _date(r.asOf) + u' ' + _hm(r.asOf) + (trimmed.isEmpty() ? QString() : kDot + trimmed),
        .baseName = report_document::safeFileName(r.siteCode + QStringLiteral(" shift ") + _iso(day) + u' ' +
                                                  (r.shift.shiftType == ShiftKind::day ? QStringLiteral("day")
                                                                                       : QStringLiteral("night")))};
    doc.landscape = false;
    doc.head = r.siteCode + kDot + subtitle;
    if (!signedOff) doc.stamp = r.running ? QStringLiteral("IN PROGRESS") : QStringLiteral("PROVISIONAL");
    doc.keywords = r.siteCode + QStringLiteral(" shift report ") + _iso(day);
    return doc;
}

}  // namespace

}  // namespace qrd::shift_report_document
