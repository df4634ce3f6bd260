#pragma once
// Reports and documents shared by the export tests and the document probe
// that the real readers open. Every instant is a UTC value: the documents
// write the fields as held, so nothing here depends on the zone.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

#include "app/modules/reports/export/report_document.h"

namespace qrd::report_samples {

// 5 March 2026 at the given clock time.
inline Instant at(int hour, int minute = 0) { return Instant::utc(2026, 3, 5, hour, minute); }

inline HourlyDelay stop(std::optional<QString> fleetNo, DowntimeCategory category, const QString& description,
                        const Instant& from, std::optional<Instant> to) {
    return HourlyDelay{.fleetNo = std::move(fleetNo), .category = category, .description = description,
                       .stoppedAt = from, .resumedAt = to};
}

// The past hour 10:00 to 11:00 of N1's day shift, read at 11:20: EX01 loaded
// coal and waste with two trucks (AD01 also hauled for EX02) and had a hose
// burst; EX02 stood without trucks; nobody captured EX03. A lightning stop of
// the whole pit is still open; one dozer rollover is owed, one closed.
inline HourlyReport hourlyReport() {
    HourlyReport r;
    r.rollovers = {RolloverLine{.fleetNo = "DZ01", .openingHours = 1234.5, .bcmFactor = 80},
                   RolloverLine{.fleetNo = "DZ02", .openingHours = 100.0, .closingHours = 110.5, .bcmFactor = 80,
                                .block = "B3"}};
    r.site = "N1";
    r.date = Instant::utc(2026, 3, 5);
    r.crew = "B";
    r.shiftWord = ShiftWords::day;
    r.clerk = "Thandi Mokoena";
    r.supervisor = "Sipho Dlamini";
    r.hour = at(10);
    r.hourEnd = at(11);
    r.running = false;
    r.minutesIn = 80;
    const HourlyDelay hose = stop("EX01", DowntimeCategory::engineering, "Hydraulic hose burst", at(10, 10), at(10, 25));
    const HourlyDelay lightning = stop(std::nullopt, DowntimeCategory::weather, "Lightning", at(9, 40), std::nullopt);
    r.diggers = {
        HourlyDigger{.fleetNo = "EX01",
                     .state = DiggerState::loaded,
                     .firstLoad = LoadTime{.hour = at(6), .at = at(6, 12)},
                     .material = "Coal / Overburden",
                     .block = "B4",
                     .trucks = {TruckLoads{.truck = "AD01", .loads = 3, .alsoFor = {"EX02"}},
                                TruckLoads{.truck = "AD02", .loads = 2}},
                     .loads = 5,
                     .bcm = 94.6,
                     .shares = {KindShare{.bucket = KindBucket::coal, .loads = 3, .bcm = 57.4, .materials = {"Coal"}},
                                KindShare{.bucket = KindBucket::waste, .loads = 2, .bcm = 37.2,
                                          .materials = {"Overburden", "Topsoil"}}},
                     .plannedRate = 100,
                     .delays = {hose}},
        HourlyDigger{.fleetNo = "EX02",
                     .state = DiggerState::stood,
                     .firstLoad = LoadTime{.hour = at(7)},
                     .loads = 0,
                     .bcm = 0,
                     .stoodReason = "No trucks",
                     .plannedRate = 100},
        HourlyDigger{.fleetNo = "EX03", .state = DiggerState::noRecord, .plannedRate = 100},
    };
    r.totalBcm = 94.6;
    r.shares = r.diggers[0].shares;
    r.plannedBcm = 300;
    r.progressive = {ProgressiveLine{.material = "Coal", .bcm = 412.5}, ProgressiveLine{.material = "Overburden", .bcm = 380.4}};
    r.progressiveShares = {KindShare{.bucket = KindBucket::coal, .loads = 20, .bcm = 412.5},
                           KindShare{.bucket = KindBucket::waste, .loads = 16, .bcm = 380.4}};
    r.delays = {hose, lightning};
    r.now = at(11, 20);
    return r;
}

// A real PNG of the given size, one colour with a band across it.
inline QByteArray png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, height / 4, width, height / 2, colour);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A document with every block kind: a stamp, headings of levels 0, 2, 3
// and 5, banded facts, a weighted table with a struck and marked row, empty
// and full bullets, two plots with pictures and one without, and a chart.
inline ReportDocument everyBlock(const QByteArray& firstPicture, const QByteArray& secondPicture) {
    const DocTable plotTable{.header = {"Hour", "BCM"}, .rows = {{"06:00", "120"}, {"07:00", "95"}}};
    const DocPlot plot{.caption = "BCM by hour",
                       .kind = DocPlotKind::hourly,
                       .categories = {"06:00", "07:00"},
                       .series = {DocPlotSeries{.name = "BCM", .values = {120, 95}}},
                       .bands = QList<std::optional<PlanBand>>{PlanBand::onPlan, PlanBand::behindPlan},
                       .unit = "BCM",
                       .table = plotTable};
    return ReportDocument{
        .stamp = "PROVISIONAL",
        .title = "N1 \u2014 Shift Report",
        .subtitle = "05/03/2026 \u00B7 B \u00B7 MORNING",
        .blocks =
            {
                DocHeading{.text = "Overview", .level = 0},
                DocFacts{{DocFact{.label = "TOTAL BCM", .value = "1235", .band = PlanBand::onPlan},
                          DocFact{.label = "Coal", .value = "640", .band = PlanBand::nearPlan},
                          DocFact{.label = "Waste", .band = PlanBand::behindPlan},
                          DocFact{.label = "Block"}}},
                DocHeading{.text = "Diesel issues", .level = 2},
                DocTable{.header = {"Machine", "Litres", "Meter"},
                         .rows = {{"EX01", "410", "1200"}, {"AD07", "180", "880"}, {"CHECK", "95", "12"},
                                  {"Total", "685", ""}},
                         .boldLast = true,
                         .widths = QList<double>{2.2, 1.0, 1.0},
                         .struck = {1},
                         .marks = {{1, DocMark::check}, {2, DocMark::check}}},
                DocHeading{.text = "Stops", .level = 3},
                DocBullets{},
                DocBullets{{DocBullet{.lead = "EX01", .text = "Hydraulic hose burst", .detail = "10:10 - 10:25 - 15m"},
                            DocBullet{.text = "Pit cleared for blasting"}}},
                DocNote{"Figures to the end of the shift."},
                plot.withPng(firstPicture),
                DocPlot{plot}.withPng(secondPicture),
                plot,
                DocChart{.caption = "Burn by machine",
                         .bars = {BurnBar{.label = "EX01", .lph = 41.2}},
                         .table = DocTable{.header = {"Machine", "L/h"}, .rows = {{"EX01", "41"}}},
                         .png = firstPicture},
                DocHeading{.text = "Signatures", .level = 5},
            },
        .footer = "Produced 05/03/2026 18:20 \u00B7 built from this device",
        .baseName = "N1 shift 2026-03-05",
    };
}

}  // namespace qrd::report_samples
