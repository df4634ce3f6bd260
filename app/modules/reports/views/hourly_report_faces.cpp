#include "app/modules/reports/views/hourly_report_faces.h"

#include "app/core/fmt.h"
#include "app/modules/reports/hourly_report_text.h"
#include "app/modules/reports/views/hourly_report_controls.h"

namespace qrd::hourly_report_faces {

namespace {

const QString kDash = QStringLiteral("\u2014");

QString orDash(const std::optional<QString>& text) { return text && !text->isEmpty() ? *text : kDash; }

QString clock(const Instant& at) {
    return at.toQDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString bcmOf(const std::optional<double>& value) { return value ? Fmt::bcm(*value) : QString(); }

}  // namespace

QList<Note> notes(const HourlyReport& report, int dropped) {
    QList<Note> out;
    if (report.empty()) {
        out.append({QStringLiteral("reports.hourly.note.empty"),
                    QStringLiteral("Nothing captured for ") + hourly_report_controls::span(report.hour.toQDateTime()) +
                        QStringLiteral(". Step back an hour, or check the day and shift above.")});
    }
    if (report.running) {
        out.append({QStringLiteral("reports.hourly.note.running"),
                    QStringLiteral("This hour is still running \u2014 %1 min in. The figure is a part hour and is not "
                                   "set against the plan.")
                        .arg(report.minutesIn)});
    }
    if (report.filtered) {
        const QString tail =
            QStringLiteral(" TOTAL BCM and the progressive lines are for the diggers shown, not the pit.");
        out.append({QStringLiteral("reports.hourly.note.filtered"),
                    (dropped == 1 ? QStringLiteral("One digger is dropped.")
                                  : QStringLiteral("%1 diggers are dropped.").arg(dropped)) +
                        tail});
    }
    return out;
}

QString withBand(const QString& text, bool markers, std::optional<double> actual, std::optional<double> plan) {
    if (text.isEmpty() || !markers) return text;
    const std::optional<PlanBand> band = hourly_report_text::planBand(actual, plan);
    if (!band) return text;
    switch (*band) {
    case PlanBand::onPlan: return text + QStringLiteral(" \U0001F7E2");
    case PlanBand::nearPlan: return text + QStringLiteral(" \U0001F7E1");
    case PlanBand::behindPlan: break;
    }
    return text + QStringLiteral(" \U0001F534");
}

QString loadTimeText(const std::optional<LoadTime>& load) {
    if (!load) return {};
    if (!load->at) return clock(load->hour) + QStringLiteral(" (hour only)");
    return clock(*load->at);
}

bool hourOnly(const std::optional<LoadTime>& load) { return load && !load->at; }

QList<FigureRow> headerRows(const HourlyReport& report) {
    return {
        {{}, QStringLiteral("Date"), report.date.toQDateTime().toString(QStringLiteral("dd/MM/yyyy")), true},
        {{}, QStringLiteral("Shift"), orDash(report.crew) + QStringLiteral(" \u00B7 ") + report.shiftWord, false},
        {{}, QStringLiteral("Controller"), orDash(report.clerk) + QStringLiteral(" / ") + orDash(report.supervisor),
         false},
        {{}, QStringLiteral("Hour"), hourly_report_controls::span(report.hour.toQDateTime()), true},
    };
}

std::optional<QString> diggerTag(const HourlyDigger& digger) {
    switch (digger.state) {
    case DiggerState::stood: return QStringLiteral("STOOD");
    case DiggerState::noRecord: return QStringLiteral("NO RECORD");
    case DiggerState::loaded: break;
    }
    return std::nullopt;
}

QList<FigureRow> diggerRowsAbove(const HourlyDigger& digger) {
    QList<FigureRow> out{
        {{}, QStringLiteral("First load"), loadTimeText(digger.firstLoad), digger.firstLoad.has_value()},
        {{}, QStringLiteral("Last load"), loadTimeText(digger.lastLoad), digger.lastLoad.has_value()},
        {{}, QStringLiteral("Material"), digger.material.value_or(QString()), false},
        {{}, QStringLiteral("Block"), digger.block.value_or(QString()), false},
    };
    if (digger.state == DiggerState::stood)
        out.append({{}, QStringLiteral("Stood"), digger.stoodReason.value_or(QString()), false});
    if (digger.state == DiggerState::noRecord) {
        out.append({{}, QStringLiteral("Record"),
                    QStringLiteral("Nobody captured this hour \u2014 not a digger that moved nothing"), false});
    }
    return out;
}

QList<FigureRow> truckRows(const HourlyDigger& digger) {
    QList<FigureRow> out;
    for (const TruckLoads& t : digger.trucks) out.append({{}, t.truck, Fmt::loads(double(t.loads)), true});
    return out;
}

QStringList alsoHauled(const HourlyDigger& digger) {
    QStringList out;
    for (const TruckLoads& t : digger.trucks)
        for (const QString& other : t.alsoFor)
            out << t.truck + QStringLiteral(" also hauled for ") + other + QStringLiteral(" this hour");
    return out;
}

QList<FigureRow> diggerRowsBelow(const HourlyReport& report, const HourlyDigger& digger, bool markers) {
    QList<FigureRow> out{{{},
                          QStringLiteral("Total loads"),
                          digger.loads ? Fmt::loads(double(*digger.loads)) : QString(),
                          true}};
    if (hourly_report_figures::splitByKind(digger.shares)) {
        for (const KindShare& s : hourly_report_figures::sharesAsPrinted(digger.shares, 1)) {
            QString value = Fmt::loads(double(s.loads)) +
                            (s.loads == 1 ? QStringLiteral(" load") : QStringLiteral(" loads")) +
                            QStringLiteral(" \u00B7 ") + Fmt::bcm(s.bcm) + QStringLiteral(" BCM");
            if (!s.materials.isEmpty()) value += QStringLiteral(" \u00B7 ") + s.materials.join(QStringLiteral(" / "));
            out.append({QStringLiteral("reports.hourly.kind.") + digger.fleetNo + u'.' + enumName(s.bucket),
                        labelOf(s.bucket), value, true});
        }
    }
    if (report.running) {
        out.append({{},
                    QStringLiteral("Actual"),
                    digger.bcm ? Fmt::bcm(*digger.bcm) + QStringLiteral(" BCM, %1 min into the hour").arg(report.minutesIn)
                               : QString(),
                    true});
    } else {
        out.append({{}, QStringLiteral("Actual rate/h"),
                    withBand(bcmOf(digger.bcm), markers, digger.bcm, digger.plannedRate), true});
        out.append({{}, QStringLiteral("Planned rate/h"), bcmOf(digger.plannedRate), true});
    }
    return out;
}

std::optional<QString> totalsSubtitle(const HourlyReport& report) {
    if (!report.filtered) return std::nullopt;
    return QStringLiteral("For the diggers shown, not the pit.");
}

QList<FigureRow> totalsRows(const HourlyReport& report, bool markers) {
    QList<FigureRow> out{{{},
                          QStringLiteral("Total BCM"),
                          withBand(bcmOf(report.totalBcm), markers && !report.running, report.totalBcm,
                                   report.plannedBcm),
                          true}};
    if (hourly_report_figures::splitByKind(report.shares)) {
        for (const KindShare& s : hourly_report_figures::sharesAsPrinted(report.shares, 1)) {
            out.append({QStringLiteral("reports.hourly.total.") + enumName(s.bucket),
                        QStringLiteral("Total ") + labelOf(s.bucket).toLower() + QStringLiteral(" BCM"),
                        Fmt::bcm(s.bcm), true});
        }
    }
    for (const ProgressiveLine& line : report.progressive)
        out.append({{}, QStringLiteral("Progressive ") + line.material, Fmt::bcm(line.bcm), true});
    if (hourly_report_figures::splitByKind(report.progressiveShares)) {
        for (const KindShare& s : hourly_report_figures::sharesAsPrinted(report.progressiveShares, 1)) {
            out.append({QStringLiteral("reports.hourly.progressive.") + enumName(s.bucket),
                        QStringLiteral("Progressive total ") + labelOf(s.bucket).toLower(), Fmt::bcm(s.bcm), true});
        }
    }
    for (int i = 0; i < report.rollovers.size(); ++i) {
        const RolloverLine& r = report.rollovers[i];
        QString value;
        if (!r.closingHours) {
            value = QStringLiteral("from ") + Fmt::bcm(r.openingHours) + QStringLiteral(", end owed");
        } else {
            const double hours = *r.closingHours - r.openingHours;
            value = Fmt::planHours(hours) + QStringLiteral(" h \u00D7 ") + Fmt::bcm(r.bcmFactor) + QStringLiteral(" = ") +
                    Fmt::bcm(hours * r.bcmFactor);
        }
        out.append({QStringLiteral("reports.hourly.rollover.%1").arg(i), QStringLiteral("Rollover ") + r.fleetNo,
                    value, true});
    }
    if (const std::optional<double> total = report.rolloverBcm()) {
        out.append({QStringLiteral("reports.hourly.rollover.total"), QStringLiteral("Progressive rollover"),
                    Fmt::bcm(*total), true});
    }
    return out;
}

DelayEntry delayEntry(const HourlyDelay& delay, const HourlyReport& report, bool markers, bool machineColumn) {
    return {machineColumn ? delay.fleetNo.value_or(QStringLiteral("The pit")) : QString(),
            markers ? hourly_report_text::causeGlyph(delay) : QString(), delay.description,
            hourly_report_text::stopSpan(delay, hourly_report_text::stopsAsOf(report), report.hour, report.running)};
}

}  // namespace qrd::hourly_report_faces
