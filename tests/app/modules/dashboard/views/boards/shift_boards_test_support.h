/*
 * Builds fixed figures for one running shift and hosts a board widget so that tests can look at it
 * and count its redraws. The small helpers turn hours into times and make machine and meter rows,
 * and runningShift assembles them into one Figures value that a test can alter before use.
 * BoardBed::open puts the board made by the caller into a widget tree and drains the event queue
 * before handing it back. A RedrawCount made after that starts from zero and sees just what
 * follows. The figures are literals that agree with one another by hand, so a change to one often
 * needs a change to others.
 */
#pragma once
// What the two shift boards' view tests share: the demo day's clock, a
// running day shift at North Pit with three excavators and their trucks as
// the fake source's figures, and a bed that shows a board in a themed
// window, in a shimmer scope and a scroll area, as the dashboard page holds it.
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app/components/common/skeleton.h"
#include "app/modules/dashboard/aggregate_scope.h"
#include "fakes/fake_supervisor_source.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"
#include "support/typed_child.h"
#include "support/wait_for.h"

namespace qrd::test::shift_boards {

using fakes::FakeSupervisorSource;

// Handling one event can post others, as a layout request leads to a paint, so several passes are
// made instead of one.
inline void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// 5 March 2026 at the pits.
inline QDateTime local(int h, int m = 0, int day = 5) { return QDateTime(QDate(2026, 3, day), QTime(h, m)); }
// The QDateTime carries no zone of its own and is read as local time, so the instant depends on
// the time zone of the process.
inline Instant at(int h, int m = 0, int day = 5) { return *Instant::fromQDateTime(local(h, m, day)); }
inline ShiftWindow dayWindow() { return {local(0, 0), ShiftKind::day, local(6), local(18)}; }

inline Machine machine(const QString& id, const QString& fleetNo, MachineClass cls) {
    Machine m;
    m.id = id;
    m.fleetNo = fleetNo;
    m.machineClass = cls;
    m.active = true;
    return m;
}

// The opening reading always counts as read, while the closing one may be missing.
inline MachineWindowRow meterRow(const QString& id, double opening, std::optional<double> closing, MeterEnd closingEnd,
                                 std::optional<int> loads = std::nullopt) {
    MachineWindowRow r;
    r.machineId = id;
    r.opening = opening;
    r.openingEnd = MeterEnd::read;
    r.closing = closing;
    r.closingEnd = closingEnd;
    // Hours follow from the two readings, so 1200.5 to 1205 gives 4.5. Without a closing reading
    // they stay empty and do not become zero.
    r.hours = closing ? std::optional(*closing - opening) : std::nullopt;
    r.shiftCount = 1;
    r.loads = loads;
    return r;
}

// The day shift at 10:40: 1,234.5 BCM of 1,350.0 due by now, 120 BCM an
// hour; EX01 (DT01, DT02) and EX02 (DT03) on the sheet, three excavators
// counted, a plan to now of 300 (a share of 100 each); DT01 to DT03, two
// dozers on the register.
inline FakeSupervisorSource::Figures runningShift() {
    FakeSupervisorSource::Figures f;
    f.window = dayWindow();
    f.started = true;
    f.live = true;
    // Coal and waste add up to the actual: 300 + 934.5 = 1234.5.
    f.actualBcm = 1234.5;
    f.coalBcm = 300;
    f.wasteBcm = 934.5;
    f.loads = 84;
    f.target = 4050;
    f.planSource = PlanSource::filed;
    f.planToNow = 300;
    f.planFiled = true;
    // Nothing here is computed. The variance is 1234.5 - 1350 = -115.5 and the percent is 1234.5 /
    // 1350, rounded to 91.4, so a new actual or plan means new values for both.
    f.achievement = {.actual = 1234.5, .plan = 1350, .variance = -115.5, .percent = 91.4,
                     .standing = PlanStanding::close, .live = true};
    f.hourlyTarget = 120;
    const Instant h = at(10);
    f.bcmByHour = {{FakeSupervisorSource::slotOf(h), 62.5}, {FakeSupervisorSource::slotOf(at(9)), 290}};
    f.loadsByHour = {{FakeSupervisorSource::slotOf(h), 5}, {FakeSupervisorSource::slotOf(at(9)), 20}};
    // The split by material adds up to the hour's volume above: 25 + 37.5 = 62.5.
    f.kindsByHour = {{FakeSupervisorSource::slotOf(h), {{MaterialKind::coal, 25}, {MaterialKind::waste, 37.5}}}};
    // Twelve hourly rows, 06:00 to 17:00. Hours 6 to 9 are elapsed with 290 each, 10 is current
    // with 62.5, and from 11 on they are upcoming, empty and not captured.
    for (int hour = 6; hour < 18; ++hour) {
        HourSummary s;
        s.hour = at(hour);
        s.hasShift = true;
        s.state = hour < 10 ? HourState::elapsed : hour == 10 ? HourState::current : HourState::upcoming;
        s.bcm = hour < 10 ? 290 : hour == 10 ? 62.5 : 0;
        s.loads = hour <= 10 ? 20 : 0;
        s.target = 120;
        s.captured = hour <= 10;
        f.hourSummaries << s;
    }
    f.excavatorsOnSheet = {"EX01", "EX02"};
    f.myExcavatorIds = {"EX01", "EX02"};
    f.excavatorsCounted = 3;
    // A third of the hourly target, one share for each excavator counted: 120 / 3 = 40.
    f.cardHourly = 40;
    // The hours from 6 to 10, the current one included, matching the rows marked as captured.
    f.hoursReached = 5;
    f.machines = {{"EX01", machine("EX01", "NPIT-EX01", MachineClass::excavator)},
                  {"EX02", machine("EX02", "NPIT-EX02", MachineClass::excavator)},
                  {"DT01", machine("DT01", "NPIT-AD01", MachineClass::adt)},
                  {"DT02", machine("DT02", "NPIT-AD02", MachineClass::adt)},
                  {"DT03", machine("DT03", "NPIT-RD03", MachineClass::rdt)},
                  {"DZ01", machine("DZ01", "NPIT-DZ01", MachineClass::dozer)},
                  {"DZ02", machine("DZ02", "NPIT-DZ02", MachineClass::dozer)}};
    Material coal;
    coal.id = "coal";
    coal.name = "Coal";
    coal.kind = MaterialKind::coal;
    f.materials = {{"coal", coal}};
    // Fixes the hour at 10:00, so the maps keyed through it hold entries for that hour alone.
    const auto key = [&](const char* id) { return FakeSupervisorSource::at(QString::fromLatin1(id), h); };
    f.excavatorRows = {{"EX01", {.bcm = 120}}, {"EX02", {.bcm = 80}}};
    f.cells = {{key("EX01"), {.loads = 3, .state = CellState::loaded}}, {key("EX02"), {.loads = 2, .state = CellState::loaded}}};
    // DT02 is paired with EX01 but has hauled nothing this hour, which fits its quiet state in the
    // fleet list below.
    f.trucks = {{key("EX01"), {.paired = {"DT01", "DT02"}, .hauled = {"DT01"}}},
                {key("EX02"), {.paired = {"DT03"}, .hauled = {"DT03"}}}};
    f.toPace = {{key("EX01"), {.loads = 4, .mixed = false}}};
    // These values are material ids, matching the key in the materials map, whereas the next map
    // holds display names.
    f.liveMaterial = {{key("EX01"), "coal"}, {key("EX02"), "coal"}};
    f.materialsAt = {{key("EX01"), {"Coal"}}, {key("EX02"), {"Coal"}}};
    f.loadsThrough = {{key("EX01"), 24}, {key("EX02"), 16}};
    // Keys join excavator and truck with a bar. The pairs add up to the loads through the hour, 14
    // + 10 = 24 for EX01 and 16 for EX02, and the trucks' meter rows repeat the same loads.
    f.pairLoads = {{"EX01|DT01", 14}, {"EX01|DT02", 10}, {"EX02|DT03", 16}};
    f.machineRows = {{"EX01", meterRow("EX01", 1200.5, 1205, MeterEnd::notYet)},
                     {"EX02", meterRow("EX02", 880, 884.5, MeterEnd::notYet)},
                     {"DT01", meterRow("DT01", 5120, std::nullopt, MeterEnd::owed, 14)},
                     {"DT02", meterRow("DT02", 4410.2, 4414.7, MeterEnd::notYet, 10)},
                     {"DT03", meterRow("DT03", 9912.4, 9917, MeterEnd::notYet, 16)},
                     {"DZ01", meterRow("DZ01", 300, 304, MeterEnd::notYet)},
                     {"DZ02", meterRow("DZ02", 712, std::nullopt, MeterEnd::owed)}};
    // Reads the machine back from f, so the machines map has to be filled before this is called.
    const auto status = [&](const char* id, MachineBucket b, FleetState st) {
        return FleetStatus{.machine = f.machines.value(QString::fromLatin1(id)), .bucket = b, .state = st};
    };
    const QList<FleetStatus> fleet{status("EX01", MachineBucket::loaders, FleetState::working),
                                   status("EX02", MachineBucket::loaders, FleetState::working),
                                   status("DT02", MachineBucket::adt, FleetState::quiet),
                                   status("DT01", MachineBucket::adt, FleetState::working),
                                   status("DT03", MachineBucket::rdt, FleetState::working),
                                   status("DZ01", MachineBucket::dozers, FleetState::working),
                                   status("DZ02", MachineBucket::dozers, FleetState::down)};
    // The same list goes under both values of the early flag for each hour, 24 entries in all, so
    // the fleet does not change with the hour asked for.
    for (int hour = 6; hour < 18; ++hour)
        for (const bool early : {false, true}) f.fleet[FakeSupervisorSource::fleetKey(at(hour), early)] = fleet;
    f.openPushMachines = {"DZ01"};
    f.lastSyncedAt = at(10, 38);
    return f;
}

// Counts the paints and layout passes asked of the widgets under `root`
// while it lives.
struct RedrawCount : QObject {
    QWidget* root;
    int paints = 0;
    int layouts = 0;
    // The filter sits on the application, so it sees events for widgets added under the root later
    // as well. The root must stay alive as long as the counter, since the filter keeps using its
    // pointer.
    explicit RedrawCount(QWidget* r) : root(r) { QCoreApplication::instance()->installEventFilter(this); }
    ~RedrawCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        // isAncestorOf stops at window borders, so a popup or dialog opened from the root is not
        // counted. Each widget's paint counts by itself, so one visible refresh can add several.
        if (w && (w == root || root->isAncestorOf(w))) {
            if (event->type() == QEvent::Paint) ++paints;
            if (event->type() == QEvent::LayoutRequest) ++layouts;
        }
        // Returning false lets the event go on to its widget, so counting does not alter what is
        // drawn.
        return false;
    }
};

// A board shown in a themed window of `size`, in a shimmer scope and a
// scroll area with the dashboard page's margins.
struct BoardBed {
    std::unique_ptr<ThemedWindow> w;
    ShimmerScope* shimmer = nullptr;
    QScrollArea* scroll = nullptr;

    ~BoardBed() { close(); }
    template <class Board>
    Board* open(const std::function<Board*()>& make, QSize size, Brightness brightness) {
        // Allows a bed to be reused: an earlier board's window goes before the new one is built.
        close();
        w = std::make_unique<ThemedWindow>(size, brightness);
        auto* v = new QVBoxLayout(&w->window);
        v->setContentsMargins(0, 0, 0, 0);
        Board* board = make();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        // The layout gives the board a parent, so the caller must not delete the pointer that open
        // returns.
        column->addWidget(board);
        // Takes up spare height below the board in a tall window.
        column->addStretch(1);
        const auto& t = AppThemeContext::of(&w->window);
        AppTheme::setSurface(&w->window, {t.scheme.surface, QColor(), 0});
        scroll = new QScrollArea;
        AppTheme::setRole(scroll, "clear");
        scroll->setFrameShape(QFrame::NoFrame);
        // Makes the content follow the viewport's width, so the board is laid out for the window
        // size under test.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        shimmer = new ShimmerScope(scroll);
        v->addWidget(shimmer);
        shimmer->show();
        settle();
        return board;
    }
    void close() {
        // The shimmer scope is a child of the window by now. Deleting it first takes it out of the
        // window's children; the other way round, the window would destroy it and this delete
        // would hit a dead pointer. Clearing the pointer makes a second close harmless, as when
        // the destructor follows an explicit call.
        delete shimmer;
        shimmer = nullptr;
        w.reset();
    }
};

}  // namespace qrd::test::shift_boards
