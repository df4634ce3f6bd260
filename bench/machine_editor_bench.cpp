// An existing hauler's editor page at 1440 x 900: all three parts, the BCM
// calculation block and its factors panel over ten figure rows, built,
// shown, laid out and painted once a pass, for an organisation admin. The
// same fields (one line editor per text field, one combo box per choice)
// in a plain QFormLayout on the same window are timed in the same run.
// Goal: the page within one 16 ms frame ("ms_each") and within 2x of the
// plain form ("ratio_to_form"), steady and at the first opening in the
// process ("first_ms", "first_form_ms", "first_ratio": the first pass of
// each, before the shared caches of text sizes, fonts and styles are warm;
// run the benchmark alone for it to be the first).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLineEdit>
#include <QScrollArea>

#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/views/machine_editor_view.h"
#include "app/theme/app_theme.h"
#include "fleet_admin.h"

using namespace qrd;

namespace {

const QString kOrg = QStringLiteral("bench-org");
const QString kSite = QStringLiteral("bench-site");

// The editor's text fields and choices of an existing ADT with the truck
// capacity method: twenty fields, four choices.
constexpr int kTextFields = 20;
constexpr int kChoices = 4;

QWidget* plainForm() {
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    for (int i = 0; i < kTextFields; ++i)
        layout->addRow(QStringLiteral("Field %1").arg(i), new QLineEdit(QStringLiteral("Text %1").arg(i)));
    for (int i = 0; i < kChoices; ++i) {
        auto* box = new QComboBox;
        for (int k = 0; k < 10; ++k) box->addItem(QStringLiteral("Option %1").arg(k));
        layout->addRow(QStringLiteral("Choice %1").arg(i), box);
    }
    return form;
}

void BM_MachineEditorExistingHauler(benchmark::State& state) {
    Registry registry;
    bench::NoCalls noCalls;
    auto& auth = bench::signInFleetAdmin(registry, noCalls, kOrg);
    FleetController c(&registry);
    QList<Site> sites;
    for (int i = 0; i < 4; ++i) {
        Site site;
        site.id = i == 0 ? kSite : QStringLiteral("site-%1").arg(i);
        site.orgId = kOrg;
        site.code = QStringLiteral("PIT%1").arg(i);
        site.name = QStringLiteral("Pit %1").arg(i);
        site.dayStartHour = 6;
        site.shiftHours = 12;
        sites.append(site);
    }
    c.sites = sites;
    QList<Machine> fleet;
    for (int i = 0; i < 60; ++i) {
        Machine m;
        m.id = QStringLiteral("m%1").arg(i);
        m.orgId = kOrg;
        m.siteId = kSite;
        m.fleetNo = QStringLiteral("NPIT-AD%1").arg(i, 2, 10, QLatin1Char('0'));
        m.machineClass = MachineClass::adt;
        m.bcmMethod = BcmMethod::truck_capacity;
        m.capacityM3 = 30;
        m.loadFactor = 0.9;
        m.make = i % 2 ? QStringLiteral("Bell") : QStringLiteral("Volvo");
        m.model = QStringLiteral("Model %1").arg(i % 7);
        m.contractor = QStringLiteral("Contractor %1").arg(i % 5);
        m.active = true;
        fleet.append(m);
    }
    c.machines = fleet;
    QList<MachineFactor> rows;
    for (int i = 0; i < 10; ++i) {
        MachineFactor f;
        f.id = QStringLiteral("f%1").arg(i);
        f.orgId = kOrg;
        f.machineId = fleet.first().id;
        f.factor = 18 + i;
        if (i > 0) f.materialKind = MaterialKind(i % 3);
        rows.append(f);
    }
    c.factors = rows;

    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();

    qint64 iterations = 0, pageNs = 0, formNs = 0;
    // The first pass in the process, kept across the library's runs.
    static qint64 firstPageNs = -1, firstFormNs = -1;
    QElapsedTimer timer;
    for (auto _ : state) {
        c.openEditor(fleet.first());
        timer.start();
        auto* page = new MachineEditorView(c, &auth, &window);
        page->resize(1440, 900);
        page->show();
        QApplication::sendPostedEvents();
        page->repaint();
        const qint64 pageOnce = timer.nsecsElapsed();
        pageNs += pageOnce;
        delete page;

        timer.start();
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setWidget(plainForm());
        scroll->resize(1440, 900);
        scroll->show();
        QApplication::sendPostedEvents();
        scroll->repaint();
        const qint64 formOnce = timer.nsecsElapsed();
        formNs += formOnce;
        delete scroll;
        QApplication::processEvents();
        if (firstPageNs < 0) {
            firstPageNs = pageOnce;
            firstFormNs = formOnce;
        }
        ++iterations;
    }
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(pageNs) / 1e6 / n;
    const double formMs = double(formNs) / 1e6 / n;
    state.counters["ms_each"] = msEach;
    state.counters["form_ms"] = formMs;
    state.counters["ratio_to_form"] = msEach / formMs;
    state.counters["first_ms"] = double(firstPageNs) / 1e6;
    state.counters["first_form_ms"] = double(firstFormNs) / 1e6;
    state.counters["first_ratio"] = double(firstPageNs) / double(std::max<qint64>(1, firstFormNs));
}
BENCHMARK(BM_MachineEditorExistingHauler)->Unit(benchmark::kMillisecond);

}  // namespace
