// The meter round's page for 55 machines (8 excavators with 40 trucks on
// the sheet, 7 more machines also on site), on a shown offscreen window at
// 1280 x 900. Times one closing reading taken by the page from the
// controller's change to the repainted list (only the changed machine's
// line takes new figures), against its baseline, the page's first build,
// and the same page made whole (what a change of the round's frame, here the
// connection, costs, and what every change cost while the page was made
// again each time). Goal: the reading within one 16 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <memory>

#include "app/modules/close_meters/views/close_meters_view.h"
#include "app/theme/app_theme.h"

using namespace qrd;

namespace {

const Instant kStart = Instant::utc(2026, 3, 2, 6);

Shift shiftOf(const QString& id, const Instant& start, ShiftStatus status) {
    Shift s;
    s.id = id;
    s.orgId = "O1";
    s.siteId = "S1";
    s.shiftDate = start;
    s.shiftType = ShiftKind::day;
    s.startsAt = start;
    s.endsAt = start.addSecs(12 * 3600);
    s.status = status;
    return s;
}

MachineMeterReading readingOf(const QString& id, const QString& machine, MeterKind kind, double value,
                              const QString& shift, const Instant& at) {
    MachineMeterReading r;
    r.id = id;
    r.orgId = "O1";
    r.siteId = "S1";
    r.shiftId = shift;
    r.machineId = machine;
    r.kind = kind;
    r.reading = value;
    r.source = MeterSource::typed;
    r.readAt = at;
    r.capturedBy = "u1";
    r.capturedAt = at;
    return r;
}

struct Round {
    bool online = true;
    std::unique_ptr<CloseMetersController> c;
    std::unique_ptr<QWidget> window;
    CloseMetersView* view = nullptr;
    int serial = 0;

    Round() {
        CloseMetersSeams seams;
        seams.registry = nullptr;
        seams.now = [] { return kStart.addSecs(11 * 3600 + 1800); };
        seams.online = [this] { return online; };
        c = std::make_unique<CloseMetersController>("today", seams);
        c->sites = QList<Site>{[] {
            Site s;
            s.id = "S1";
            s.code = "NPIT";
            return s;
        }()};
        c->shifts = QList<Shift>{shiftOf("yesterday", kStart.addSecs(-24 * 3600), ShiftStatus::approved),
                                 shiftOf("today", kStart, ShiftStatus::in_progress)};
        QList<Machine> machines;
        QList<LogsheetLine> lines;
        QList<MachineMeterReading> readings;
        const auto machine = [&](const QString& id, const QString& fleet, MachineClass cls) {
            Machine m;
            m.id = id;
            m.orgId = "O1";
            m.siteId = "S1";
            m.fleetNo = fleet;
            m.machineClass = cls;
            m.status = MachineStatus::available;
            m.active = true;
            machines << m;
        };
        for (int e = 0; e < 8; ++e) {
            const QString ex = QStringLiteral("ex%1").arg(e);
            machine(ex, QStringLiteral("NPIT-EX%1").arg(e + 1, 2, 10, QLatin1Char('0')), MachineClass::excavator);
            for (int k = 0; k < 5; ++k) {
                const QString tr = QStringLiteral("tr%1").arg(e * 5 + k);
                machine(tr, QStringLiteral("NPIT-AD%1").arg(e * 5 + k + 1, 2, 10, QLatin1Char('0')), MachineClass::adt);
                LogsheetLine l;
                l.id = "l-" + tr;
                l.orgId = "O1";
                l.siteId = "S1";
                l.shiftId = "today";
                l.excavatorId = ex;
                l.truckId = tr;
                lines << l;
            }
        }
        for (int o = 0; o < 7; ++o)
            machine(QStringLiteral("ot%1").arg(o), QStringLiteral("NPIT-GR%1").arg(o + 1, 2, 10, QLatin1Char('0')),
                    o % 2 ? MachineClass::grader : MachineClass::dozer);
        // Every worked machine opened; half of them closed already.
        int n = 0;
        for (const Machine& m : machines) {
            if (m.id.startsWith("ot")) {
                readings << readingOf(QStringLiteral("y-%1").arg(n++), m.id, MeterKind::closing, 900, "yesterday",
                                      kStart.addSecs(-12 * 3600));
                continue;
            }
            readings << readingOf(QStringLiteral("o-%1").arg(n++), m.id, MeterKind::opening, 1000, "today", kStart);
            if (n % 2 == 0)
                readings << readingOf(QStringLiteral("c-%1").arg(n++), m.id, MeterKind::closing, 1010.5, "today",
                                      kStart.addSecs(12 * 3600));
        }
        c->machines = machines;
        c->lines = lines;
        c->readings = readings;
        c->loading = false;
        window = std::make_unique<QWidget>();
        AppTheme::applyTo(window.get(), Brightness::light);
        window->resize(1280, 900);
        window->show();
        view = new CloseMetersView(*c, {}, window.get());
        view->setGeometry(window->rect());
        view->show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The page's part a change shows in: laid out and painted.
    void paint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window->repaint();
    }
    // A closing (a first or a recapture) of the next truck, a little higher each time.
    void readOne() {
        const int k = serial % 40;
        const QString truck = QStringLiteral("tr%1").arg(k);
        const double value = 1010.0 + 0.1 * (1 + serial / 40);
        const QString id = QStringLiteral("z-%1").arg(serial++, 7, 10, QLatin1Char('0'));
        c->readings.mutate([&](auto& l) {
            l.append(readingOf(id, truck, MeterKind::closing, value, "today", kStart.addSecs(12 * 3600)));
        });
    }
};

void BM_CloseMetersReadingTakenInPlace(benchmark::State& state) {
    Round r;
    for (auto _ : state) {
        r.readOne();
        r.view->rebuildNow();
        r.paint();
        if (!r.view->lastInPlace()) state.SkipWithError("the page was made whole for a reading");
    }
    state.counters["machines"] = double(r.c->all().size());
    state.counters["rows_changed"] = double(r.view->rowsRefreshed());
}
BENCHMARK(BM_CloseMetersReadingTakenInPlace)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The baseline of a change: the page's first build over the same round,
// shown, laid out and painted.
void BM_CloseMetersPageFirstBuild(benchmark::State& state) {
    Round r;
    r.view->hide();
    for (auto _ : state) {
        auto* view = new CloseMetersView(*r.c, {}, r.window.get());
        view->setGeometry(r.window->rect());
        view->show();
        r.paint();
        state.PauseTiming();
        delete view;
        Round::settle();
        state.ResumeTiming();
    }
    state.counters["machines"] = double(r.c->all().size());
}
BENCHMARK(BM_CloseMetersPageFirstBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The page made whole, as the connection coming and going does.
void BM_CloseMetersPageMadeWhole(benchmark::State& state) {
    Round r;
    for (auto _ : state) {
        r.online = !r.online;
        r.view->rebuildNow();
        r.paint();
        state.PauseTiming();
        Round::settle();
        state.ResumeTiming();
    }
    state.counters["machines"] = double(r.c->all().size());
}
BENCHMARK(BM_CloseMetersPageMadeWhole)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
