/*
 * Builds ready-made DocPlot values, one function for each kind of plot, and shift() puts them in
 * the order hourly, compare, bars, share, which the image test's file names follow. Within a plot
 * the lists run side by side: entry i of the categories, of each series and of the bands, where
 * there are any, belongs together. Each call returns a new plot, so a test can change its copy
 * freely.
 */
#pragma once
// The four plots of a twelve-hour day shift, as the shift report draws them:
// BCM by hour against a plan missing for two hours and not reached for the
// last three, four streams against plan, eight diggers and five causes of
// downtime. For the plot and image tests and the image benchmark.
#include "app/modules/reports/export/report_document.h"

namespace qrd::report_plot_samples {

inline DocPlot hourly() {
    DocPlot p{.caption = QStringLiteral("BCM per hour against the plan (dashed); each column in its band"),
              .kind = DocPlotKind::hourly,
              .unit = QStringLiteral("BCM")};
    DocPlotSeries actual{.name = QStringLiteral("Actual")}, plan{.name = QStringLiteral("Plan")};
    QList<std::optional<PlanBand>> bands;
    // Only nine hours have a value, so reached must be tested before bcm[h] is read; the loop runs
    // to 12.
    const double bcm[] = {412, 388, 301, 455, 240, 398, 420, 379, 436};
    for (int h = 0; h < 12; ++h) {
        p.categories << QStringLiteral("%1").arg(6 + h, 2, 10, QLatin1Char('0'));
        const bool reached = h < 9;
        const bool planned = h != 4 && h != 5;
        actual.values << (reached ? std::optional<double>(bcm[h]) : std::nullopt);
        plan.values << (planned ? std::optional<double>(420) : std::nullopt);
        std::optional<PlanBand> band;
        if (reached && planned) {
            // 378 is 90% of 420: 455 is on plan, 388 near it and 301 behind.
            band = bcm[h] >= 420 ? PlanBand::onPlan : bcm[h] >= 378 ? PlanBand::nearPlan : PlanBand::behindPlan;
        }
        bands << band;
    }
    p.series = {actual, plan};
    p.bands = bands;
    return p;
}

// Fines has no plan and so no band. 3250 of 4000 is 81%, behind; 600 of 640 is 94%, near.
inline DocPlot streams() {
    return DocPlot{.caption = QStringLiteral("Each stream against its plan"),
                   .kind = DocPlotKind::compare,
                   .categories = {QStringLiteral("Coal"), QStringLiteral("Fines"), QStringLiteral("2 burden"),
                                  QStringLiteral("Topsoil")},
                   .series = {DocPlotSeries{QStringLiteral("Actual"), {1000, 50, 3250, 600}},
                              DocPlotSeries{QStringLiteral("Plan"), {1000, std::nullopt, 4000, 640}}},
                   .bands = QList<std::optional<PlanBand>>{PlanBand::onPlan, std::nullopt, PlanBand::behindPlan,
                                                           PlanBand::nearPlan},
                   .unit = QStringLiteral("BCM")};
}

inline DocPlot diggers(int n = 8) {
    DocPlot p{.caption = QStringLiteral("BCM by digger, each in its band against its share of the plan"),
              .kind = DocPlotKind::bars,
              .unit = QStringLiteral("BCM")};
    DocPlotSeries bcm{.name = QStringLiteral("BCM")};
    QList<std::optional<PlanBand>> bands;
    for (int i = 0; i < n; ++i) {
        p.categories << QStringLiteral("EX%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        // Falls by 290 a digger, and stays above zero for n up to 12.
        const double v = 3100 - 290.0 * i;
        // The last digger has no value, so a plot of one has none.
        bcm.values << (i == n - 1 ? std::nullopt : std::optional<double>(v));
        bands << (i % 3 == 0 ? PlanBand::onPlan : i % 3 == 1 ? PlanBand::nearPlan : PlanBand::behindPlan);
    }
    p.series = {bcm};
    p.bands = bands;
    return p;
}

// The minutes add up to 300, so Blasting is 40%. A share carries no bands.
inline DocPlot causes() {
    return DocPlot{.caption = QStringLiteral("Downtime minutes by cause"),
                   .kind = DocPlotKind::share,
                   .categories = {QStringLiteral("Blasting"), QStringLiteral("Engineering"), QStringLiteral("Weather"),
                                  QStringLiteral("Shift change"), QStringLiteral("Refuelling")},
                   .series = {DocPlotSeries{QStringLiteral("Minutes"), {120, 90, 45, 30, 15}}},
                   .unit = QStringLiteral("min")};
}

inline QList<DocPlot> shift() { return {hourly(), streams(), diggers(), causes()}; }

}  // namespace qrd::report_plot_samples
