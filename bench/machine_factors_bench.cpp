// A hauler's factors panel over 40 figure rows and 12 materials, shown
// offscreen in a scroll area at 1440 x 900 for an organisation admin. One
// pass is one realtime change: one row's figure changes in `factors`, and
// the panel opens that line again in place (its texts, not its widgets),
// laid out and painted; the controller's look-up for the same rows
// (`factorSummary`) is timed apart in the same run. Goal: a change within
// one 16 ms frame ("ms_each") and within 3x of the look-up
// ("ratio_to_summary"). The floor of any change is painting the figure it
// changed: a plain repaint of that line's field alone ("field_paint_ms") is
// timed too, with its own ratio to the look-up ("floor_ratio").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>

#include "app/components/forms/app_text_field.h"
#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/views/machine_factors_panel.h"
#include "app/theme/app_theme.h"
#include "fleet_admin.h"

using namespace qrd;

namespace {

constexpr int kMaterials = 12;
const QString kOrg = QStringLiteral("bench-org");
const QString kSite = QStringLiteral("bench-site");

MachineFactor row(const QString& id, double figure, std::optional<QString> material,
                  std::optional<MaterialKind> kind, std::optional<QDate> day = std::nullopt) {
    MachineFactor f;
    f.id = id;
    f.orgId = kOrg;
    f.machineId = QStringLiteral("bench-ad");
    f.materialId = std::move(material);
    f.materialKind = kind;
    f.factor = figure;
    if (day) {
        f.effectiveFrom = Instant::localMidnight(*day);
        f.effectiveTo = Instant::localMidnight(*day);
    }
    return f;
}

// 12 material rows standing and 12 for today, 9 for days gone, three kinds
// standing and three for days gone, and the default: 40 rows.
QList<MachineFactor> figures(QDate today) {
    QList<MachineFactor> out;
    for (int i = 0; i < kMaterials; ++i) {
        const QString m = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        out << row("s" + m, 18 + i, m, std::nullopt) << row("t" + m, 25 + i, m, std::nullopt, today);
        if (i < 9) out << row("o" + m, 30, m, std::nullopt, today.addDays(-1 - i));
    }
    for (int k = 0; k < 3; ++k) {
        out << row(QStringLiteral("sk%1").arg(k), 17 + k, std::nullopt, MaterialKind(k))
            << row(QStringLiteral("ok%1").arg(k), 21, std::nullopt, MaterialKind(k), today.addDays(-2));
    }
    out << row(QStringLiteral("def"), 19.5, std::nullopt, std::nullopt);
    return out;
}

void BM_MachineFactorsRealtimeChange(benchmark::State& state) {
    Registry registry;
    bench::NoCalls noCalls;
    bench::signInFleetAdmin(registry, noCalls, kOrg);
    FleetController c(&registry);
    Site site;
    site.id = kSite;
    site.orgId = kOrg;
    site.code = QStringLiteral("NPIT");
    site.dayStartHour = 6;
    site.shiftHours = 12;
    c.sites = QList<Site>{site};
    QList<Material> materials;
    for (int i = 0; i < kMaterials; ++i) {
        Material m;
        m.id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        m.orgId = kOrg;
        m.name = QStringLiteral("Material %1").arg(i);
        m.kind = MaterialKind(i % 3);
        m.active = true;
        materials.append(m);
    }
    c.materials = materials;
    Machine ad;
    ad.id = QStringLiteral("bench-ad");
    ad.orgId = kOrg;
    ad.siteId = kSite;
    ad.fleetNo = QStringLiteral("NPIT-AD01");
    ad.machineClass = MachineClass::adt;
    ad.active = true;
    c.machines = QList<Machine>{ad};
    QList<MachineFactor> rows = figures(c.productionDayOf(ad));
    c.factors = rows;
    // The same rows in a controller of its own, for the look-up.
    FleetController summaryOnly(&registry);
    summaryOnly.factors = rows;

    // In a scroll area on a 1440 x 900 window, as on the machine page.
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(1440, 900);
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    scroll->resize(1440, 900);
    auto* panel = new MachineFactorsPanel(c, ad);
    scroll->setWidget(panel);
    window.show();
    QApplication::processEvents();
    panel->renderNow();
    const int lines = int(panel->lines().size());
    if (rows.size() != 40) state.SkipWithError("the fleet does not hold 40 rows");

    qint64 iterations = 0, changeNs = 0, summaryNs = 0, followed = 0, paintNs = 0;
    const QPointer<_GrainLine> changedLine(panel->line(QStringLiteral("mat_m00")));
    QElapsedTimer timer;
    const qsizetype changed = 0;  // the first material's standing row
    for (auto _ : state) {
        rows[changed].factor = 18.25 + double(iterations % 2);  // each pass another figure
        const QString before = panel->line(QStringLiteral("mat_m00"))->key();
        timer.start();
        c.factors.set(rows);
        QApplication::processEvents();  // the panel's redraw, the window's layout and paint
        QApplication::sendPostedEvents();
        changeNs += timer.nsecsElapsed();
        followed += panel->line(QStringLiteral("mat_m00"))->key() != before;
        timer.start();
        summaryOnly.factors.set(rows);
        const QString summary = summaryOnly.factorSummary(ad);
        benchmark::DoNotOptimize(summary);
        summaryNs += timer.nsecsElapsed();
        QWidget* field = panel->line(QStringLiteral("mat_m00"))->field()->lineEdit();
        timer.start();
        field->repaint();
        paintNs += timer.nsecsElapsed();
        ++iterations;
    }
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(changeNs) / 1e6 / n;
    const double summaryMs = double(summaryNs) / 1e6 / n;
    if (followed < iterations) state.SkipWithError("a change did not reach its line");
    if (!changedLine) state.SkipWithError("the line was built afresh rather than changed in place");
    state.counters["lines"] = lines;
    state.counters["ms_each"] = msEach;
    state.counters["summary_ms"] = summaryMs;
    state.counters["ratio_to_summary"] = msEach / summaryMs;
    state.counters["field_paint_ms"] = double(paintNs) / 1e6 / n;
    state.counters["floor_ratio"] = double(paintNs) / double(std::max<qint64>(1, summaryNs));
}
BENCHMARK(BM_MachineFactorsRealtimeChange)->Unit(benchmark::kMillisecond);

}  // namespace
