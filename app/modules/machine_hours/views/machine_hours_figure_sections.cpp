/*
 * Turns what the controller's getters return into plain input structs and feeds them to the
 * summary or the availability widget, holding at most one of the two. The constructor watches the
 * signals behind those getters. A change only marks a redraw as owed, and a zero timer runs it on
 * the next turn of the event loop, so a burst of changes costs one redraw. The callbacks capture
 * the controller by reference, so it must outlive the widgets that hold them.
 */
#include "app/modules/machine_hours/views/machine_hours_figure_sections.h"

#include <QTimer>
#include <QVBoxLayout>

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

namespace {

Instant instantOf(const QDateTime& at) { return Instant::fromMSecsSinceEpoch(at.toMSecsSinceEpoch()); }

bool loadingHere(MachineHoursController& c) { return c.loading() || c.figuresPending(); }

}  // namespace

// The struct is filled by position, so this order must match its field order. Swapping two entries
// would still compile and show the wrong columns.
MhExtraColumns mhExtrasOf(const QSet<MoreColumn>& columns) {
    return {columns.contains(MoreColumn::smrStartEnd), columns.contains(MoreColumn::inShiftBetween),
            columns.contains(MoreColumn::stopsOpen), columns.contains(MoreColumn::tapWithMeter),
            columns.contains(MoreColumn::shiftChecks)};
}

MhSummaryInputs mhSummaryInputsOf(MachineHoursController& c) {
    MhSummaryInputs in;
    in.loading = loadingHere(c);
    // While loading, the figures are not read at all and the other fields keep their defaults.
    if (in.loading) return in;
    in.tiles = c.summaryTiles();
    in.rows = c.summaryRows();
    in.onOpen = [&c](FleetGroup g) { c.openGroup(g); };
    return in;
}

MhAvailabilityInputs mhAvailabilityInputsOf(MachineHoursController& c) {
    MhAvailabilityInputs in;
    in.loading = loadingHere(c);
    if (in.loading) return in;
    in.tiles = c.availabilityTiles();
    // Without tiles the rest stays at its defaults; the check must come before the dereference
    // further down.
    if (!in.tiles) return in;
    in.groups = c.availabilityGroups();
    in.checks = c.checkCounts();
    in.over = mhAvailabilityOver(*in.tiles, c.machineFilter(), c.bucketFilter(), c.fleetNo(c.machineFilter()));
    in.show = c.availabilityShow();
    in.extras = mhExtrasOf(c.moreColumns());
    in.cardMachineId = c.cardMachineId();
    in.cardGroup = c.cardGroup();
    in.sortByEngAvail = c.availabilitySortsByEngAvail();
    in.card = c.card();
    if (const auto s = c.site()) in.dayStartHour = s->dayStartHour;
    // The hour comes from a watched signal, so a new value also redraws the section with a fresh
    // `now`.
    in.now = instantOf(c.shell().hourNow());
    in.fleetNoOf = [&c](const QString& id) { return c.fleetNo(id); };
    in.cardActions.copyTextOf = [&c](const CalculatorSheet& sheet) { return c.copyTextOf(sheet); };
    in.cardActions.close = [&c] { c.closeCard(); };
    in.cardActions.openDowntimeAt = [&c](const Downtime& stop) { c.openDowntimeAt(stop); };
    in.cardActions.openMetersFor = [&c](const QString& id) { c.openMetersFor(id); };
    in.onOpenMachine = [&c](const QString& id) { c.selectMachine(id); };
    in.onOpenGroup = [&c](FleetGroup g) { c.selectGroup(g); };
    return in;
}

MachineHoursFigureSections::MachineHoursFigureSections(MachineHoursController& controller, QWidget* parent)
    : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("mh.figures"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // What the sections read: the lists (through revision), the figures
    // reads' flags, the window, the section, the narrowing and the card.
    const QList<const ObservableSignal*> sources{
        c_.revision.signal(),      c_.loading.signal(),        c_.figuresAsking.signal(),
        c_.figuresAsked.signal(),  c_.figuresDeviceKey.signal(), c_.pickedSection.signal(),
        c_.hostSections.signal(),  c_.period.signal(),         c_.anchor.signal(),
        c_.from.signal(),          c_.to.signal(),             c_.range.signal(),
        c_.machineFilter.signal(), c_.bucketFilter.signal(),   c_.availabilityShow.signal(),
        c_.moreColumns.signal(),   c_.cardMachineId.signal(),  c_.cardGroup.signal(),
        c_.shell().filter.signal(), c_.shell().hourNow.signal()};
    // With this widget as the context, the connections end when it is destroyed.
    for (const auto* s : sources) connect(s, &ObservableSignal::changed, this, [this] { owe(); });
    redraw();
}

void MachineHoursFigureSections::owe() {
    if (owed_) return;
    owed_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct redraw() may have run since the timer was set; it clears the flag, and the
        // timer then has nothing left to do.
        if (owed_) redraw();
    });
}

namespace {

template <class W>
void drop(QPointer<W>& w) {
    if (!w) return;
    // Deletion waits for the event loop, so the widget is hidden now to keep it from showing
    // beside its successor. Clearing the pointer makes the accessors return null at once.
    w->hide();
    w->deleteLater();
    w = nullptr;
}

}  // namespace

void MachineHoursFigureSections::redraw() {
    // Cleared before drawing, so a change signalled during the draw books another one.
    owed_ = false;
    const MachineHoursSection section = c_.section();
    if (section == MachineHoursSection::availability) {
        drop(summary_);
        if (availability_) {
            // The living widget gets new inputs instead of being replaced, unlike the summary,
            // which is rebuilt on each redraw.
            availability_->setInputs(mhAvailabilityInputsOf(c_));
        } else {
            availability_ = new MachineHoursAvailability(mhAvailabilityInputsOf(c_), this);
            layout()->addWidget(availability_);
        }
        return;
    }
    drop(availability_);
    drop(summary_);
    // For a section that is neither of the two, both widgets are gone by now and nothing is shown.
    if (section != MachineHoursSection::summary) return;
    summary_ = new MachineHoursSummary(mhSummaryInputsOf(c_), this);
    layout()->addWidget(summary_);
}

}  // namespace qrd
