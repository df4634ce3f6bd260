/*
 * Draws the machine-hours page as one widget tree that is built anew from the controller's state
 * instead of being patched in place. Controls write their choice to the controller, its signals
 * come back through owe(), and a zero timer then runs redraw() once for the whole burst. redraw()
 * picks the wide or narrow layout, asks frame(), filterPanel() and body() for fresh widgets, and
 * swaps the finished tree for the old one. Nothing on screen holds state that must survive a
 * redraw, so a new filter has to keep its value in the controller. The mh… text functions work
 * from their arguments alone and touch no widget.
 */
#include "app/modules/machine_hours/views/machine_hours_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app/components/cards/filter_button.h"
#include "app/components/common/retire_later.h"
#include "app/components/common/section_card.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_rules.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/core/availability_math.h"
#include "app/core/fmt.h"
#include "app/core/diesel_figures.h"
#include "app/modules/downtime/views/downtime_filters.h"
#include "app/modules/machine_hours/machine_hours_texts.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"
#include "app/modules/machine_hours/views/machine_hours_daily_report.h"
#include "app/modules/machine_hours/views/machine_hours_figure_sections.h"
#include "app/modules/machine_hours/views/machine_hours_meter_record.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

const QString kDot = QStringLiteral(" · ");

// Pads with a zero to two places, so 5 gives "05" and 12 stays "12"; a longer number is not cut.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// One end of a range in local time, day and month first, then hour and minute. The year is left
// out, so ends a year apart would read the same.
QString rangeEnd(const QDateTime& at) {
    const QDateTime l = at.toLocalTime();
    return twoDigits(l.date().day()) + QLatin1Char(' ') + forms::monthAbbrev(l.date().month()) + QLatin1Char(' ') +
           twoDigits(l.time().hour()) + QLatin1Char(':') + twoDigits(l.time().minute());
}

// Goes through milliseconds since the epoch, so the moment stays the same whatever time zone the
// QDateTime carries; only its display turns local.
Instant instantOf(const QDateTime& at) { return Instant::fromMSecsSinceEpoch(at.toMSecsSinceEpoch()).toLocal(); }

}  // namespace

// ---- texts -----------------------------------------------------------------------

QString mhTitle(const std::optional<QString>& siteCode) {
    return siteCode ? QStringLiteral("MACHINE HOURS · ") + *siteCode : QStringLiteral("MACHINE HOURS");
}

// The parts are joined by the dot, so a new part needs no separator of its own. With 12 machines
// of which 9 were read, the last two parts are "12 machines" and "meter read 9 of 12". The
// updating mark is appended after the join because it belongs to the whole line.
QString mhScopeFirstLine(const ScopeLine& s, bool updating) {
    QStringList parts{
        (s.monthToDate ? QStringLiteral("Month to date, counted to ") : QStringLiteral("counted to ")) +
            downtime_bits::stampOf(instantOf(s.window.end)),
        sheetHundredths(s.dayHundredths) + QStringLiteral(" days"),
        QStringLiteral("TH ") + mhHours(s.totalMinutes) + QStringLiteral(" h a machine"),
        QString::number(s.machines) + mhPlural(s.machines, QStringLiteral(" machine"), QStringLiteral(" machines")),
        QStringLiteral("meter read %1 of %2").arg(s.meterRead).arg(s.machines)};
    QString out = parts.join(kDot);
    if (updating) out += QStringLiteral(" · updating…");
    return out;
}

// The first sentence is fixed and the others are gathered in a list without their full stops. The
// join puts ". " between them and the last line adds the closing stop, so a sentence added here
// must not end in one. With no extra sentence the fixed one stands alone.
QString mhScopeSecondLine(const ScopeLine& s, int dayStartHour, bool deviceOnly) {
    QString out = QStringLiteral("Counted to the end of the last shift that ended an hour or more ago, so its closings are in.");
    QStringList more;
    // On a fallback window the shift named is the one the window starts in, worked out from the
    // site's day start hour.
    if (s.window.fallback) {
        more << mhShiftName(instantOf(s.window.start), dayStartHour) +
                    QStringLiteral(" shown; the running shift has no closings yet");
    }
    // The closings count is optional; without it the sentence is dropped rather than shown as
    // zero.
    if (s.closingsIn) {
        more << QStringLiteral("Closings in for that shift: %1 of %2").arg(s.closingsIn->closings).arg(s.closingsIn->read);
    }
    if (deviceOnly) more << QStringLiteral("Counted from this device's copy; not read from the server");
    if (!more.isEmpty()) out += QLatin1Char(' ') + more.join(QStringLiteral(". ")) + QLatin1Char('.');
    return out;
}

// An absent total means no meter was read, which is told apart from a total of zero hours. The
// three reasons for a missing shift appear when their count is not zero: 40 counted of 46, with 4
// not worked out and 2 running, reads "from 40 of 46 machine-shifts · 4 not worked out · 2 still
// running".
QString mhHeadlineSub(const std::optional<MachineTotal>& g) {
    if (!g) return QStringLiteral("No meter has been read in this range.");
    QString out = QStringLiteral("from %1 of %2 machine-shifts").arg(g->counted).arg(g->shifts);
    if (g->notWorkedOut) out += kDot + QString::number(g->notWorkedOut) + QStringLiteral(" not worked out");
    if (g->running) out += kDot + QString::number(g->running) + QStringLiteral(" still running");
    if (g->setAside) out += kDot + QString::number(g->setAside) + QStringLiteral(" set aside");
    return out;
}

QString mhRangeLine(const QDateTime& start, const QDateTime& end) {
    return rangeEnd(start) + QStringLiteral(" → ") + rangeEnd(end);
}

// Takes the first entry as the worst, so the list must come in with the worst row first and the
// fleet number must belong to that same row. A row without worked hours prints as zero hours.
std::optional<QString> mhFlaggedText(const QList<MachineShiftHours>& flagged, const QString& worstFleetNo) {
    if (flagged.isEmpty()) return std::nullopt;
    const qsizetype n = flagged.size();
    // One flag steers both verbs, so the sentence agrees in number: "1 shift is … and is not in
    // the total", "3 shifts are … and are not in the total".
    const bool one = n == 1;
    return QString::number(n) + QLatin1Char(' ') + (one ? QStringLiteral("shift is") : QStringLiteral("shifts are")) +
           QStringLiteral(" outside a plausible shift length and ") + (one ? QStringLiteral("is") : QStringLiteral("are")) +
           QStringLiteral(" not in the total — worst: ") + worstFleetNo + QStringLiteral(", ") +
           Fmt::hours(flagged.first().hoursWorked.value_or(0)) + QStringLiteral(" h. Read them under Completeness › Flagged.");
}

// The 7 is written into the sentence, while the period's length is worked out from the counted
// window's minutes. If the controller's limit changes, this text has to change with it.
QString mhTooLongText(MachineHoursSection section, const CountedWindow& counted) {
    return labelOf(section) + QStringLiteral(" works out up to 7 production days on this device, and this period counts ") +
           sheetHundredths(daysHundredths(counted.minutes())) +
           QStringLiteral(" days. Rather than figures from part of it, pick a shorter period.");
}

// A picked machine wins over a picked class, as it is the narrower choice. The summary skips the
// machine because its panel has no machine picker, so a machine picked on another section would
// otherwise be named where it cannot be changed.
QString mhNarrowingLabel(MachineHoursSection section, const QString& machineFilter, const QString& fleetNo,
                         const std::optional<MachineBucket>& bucket) {
    if (machineFilter != kAllMachines && section != MachineHoursSection::summary) return fleetNo;
    if (bucket) return bucketLabel(*bucket);
    return QStringLiteral("Whole fleet");
}

// Aims at 120 pixels a section plus 6, and gives way down to 72 a section. For 5 sections the wish
// is 606 and the floor 366: 700 available gives 606, 500 gives 500, and 300 gives 366, which is
// wider than the space, so that the labels keep some room.
int mhStripWidth(int sections, int available) {
    const int wanted = 120 * sections + 6;
    if (available >= wanted) return wanted;
    return std::max(available, 72 * sections + 6);
}

// ---- page ------------------------------------------------------------------------

MachineHoursView::MachineHoursView(MachineHoursController& controller, std::shared_ptr<RouteOpening> routes,
                                   QWidget* parent)
    : QWidget(parent), c_(controller), routes_(routes ? std::move(routes) : pageRouterOpening()) {
    // The view keeps a reference to the controller, which must outlive it. Without a route opener
    // from the caller, the one from pageRouterOpening() is used; it is handed on to the meter
    // record.
    setObjectName(QStringLiteral("mh.page"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // What the frame and the filters read; the sections watch their own.
    const QList<const ObservableSignal*> sources{
        c_.loading.signal(),       c_.error.signal(),          c_.hoursNotice.signal(),  c_.figuresNotice.signal(),
        c_.pickedSection.signal(), c_.hostSections.signal(),   c_.period.signal(),       c_.anchor.signal(),
        c_.from.signal(),          c_.to.signal(),             c_.range.signal(),        c_.machineFilter.signal(),
        c_.bucketFilter.signal(),  c_.availabilityShow.signal(), c_.completeness.signal(), c_.moreColumns.signal(),
        c_.figuresAsking.signal(), c_.figuresAsked.signal(),   c_.figuresDeviceKey.signal(), c_.revision.signal(),
        c_.sites.signal(),         c_.shell().filter.signal(), c_.shell().hourNow.signal()};
    // A value that frame(), filterPanel(), headline() or body() starts to read needs its signal in
    // this list, or the page keeps showing the old value until something else causes a redraw.
    for (const auto* s : sources) connect(s, &ObservableSignal::changed, this, [this] { owe(); });
    // The first drawing is made directly, so the page has content before any signal arrives. It
    // has to come after the layout is set, since redraw() adds to layout().
    redraw();
}

// Marks a redraw as due and queues it for the next turn of the event loop. A click that changes
// three observables calls this three times and yields one redraw. The delay also lets the handler
// of a chip or button return before the tree that holds it is replaced. The timer is bound to this
// view, so it does not fire after the view is gone.
void MachineHoursView::owe() {
    if (owed_) return;
    owed_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call of redraw() in the meantime has cleared the mark, and this timer then has
        // nothing left to do.
        if (owed_) redraw();
    });
}

void MachineHoursView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Redraws when the layout changes kind, not for each pixel. On the meters section, going from
    // 990 to 1010 crosses the bound of 1000 and redraws, while 1010 to 1200 does not. The daily
    // report is narrow at any width.
    if (mhPageWide(event->size().width(), c_.section()) != wide_) owe();
}

// Builds the top of the page: heading, scope lines and section strip. The scope lines and the
// strip are left out when they do not apply, so code that looks widgets up by object name must
// expect them to be absent.
QWidget* MachineHoursView::frame(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("mh.frame"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const auto& text = AppThemeContext::of(box).textTheme;
    const auto muted = AppThemeContext::scheme(box).onSurfaceVariant;
    auto* heading = new QWidget(box);
    auto* h = new QHBoxLayout(heading);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    const auto s = c_.site();
    auto* title = mhText(mhTitle(s ? std::optional<QString>(s->code) : std::nullopt), text.titleLarge, std::nullopt,
                        heading);
    title->setObjectName(QStringLiteral("mh.title"));
    h->addWidget(title);
    if (!c_.canCapture()) {
        auto* tag = new TagChip(QStringLiteral("READ ONLY"), {}, heading);
        tag->setObjectName(QStringLiteral("machine_hours.read_only"));
        tag->setToolTip(QStringLiteral("You can read the record; putting a reading in needs capture rights."));
        h->addWidget(tag);
    }
    h->addStretch(1);
    v->addWidget(heading);

    const MachineHoursSection section = c_.section();
    // Only these two sections are worked out from the figures that the scope line describes; the
    // meters section has its own headline and the daily report stands by itself.
    const bool figures = section == MachineHoursSection::summary || section == MachineHoursSection::availability;
    if (figures && !c_.figuresRefused()) {
        // Waiting is tested before the scope line is asked for, so the line does not appear above
        // figures that are still being read. An update of figures already there takes the other
        // branch and adds its mark to the first line. If nothing is pending and there is no scope,
        // the space stays empty.
        if (c_.loading() || c_.figuresPending()) {
            auto* reading = mhText(QStringLiteral("Reading this period's stops and meter readings…"),
                                  text.bodySmall, muted, box);
            reading->setObjectName(QStringLiteral("mh.scope.reading"));
            v->addWidget(reading);
        } else if (const auto scope = c_.scopeLine()) {
            auto* block = new QWidget(box);
            block->setObjectName(QStringLiteral("mh.scope"));
            auto* bv = new QVBoxLayout(block);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(2);
            auto* first = mhText(mhScopeFirstLine(*scope, c_.figuresUpdating()), text.bodyMedium, std::nullopt, block);
            first->setObjectName(QStringLiteral("mh.scope.first"));
            first->setWordWrap(true);
            bv->addWidget(first);
            auto* second = mhText(mhScopeSecondLine(*scope, c_.spec().dayStartHour(), c_.figuresFromDeviceOnly()),
                                 text.bodySmall, muted, block);
            second->setObjectName(QStringLiteral("mh.scope.second"));
            second->setWordWrap(true);
            second->setToolTip(QStringLiteral("On this device a stop that began more than 7 days before the period is "
                                              "counted only if the device already holds it."));
            bv->addWidget(second);
            v->addWidget(block);
        }
    }
    if (c_.showsStrip()) {
        const QList<MachineHoursSection> offered = c_.sections();
        // The callbacks of the page's controls capture the controller's address and not the view,
        // so a choice goes to the controller and returns as a signal. No control calls redraw()
        // itself.
        auto* strip = new AppSegmentedRow<MachineHoursSection>(
            {.options = offered,
             .selected = section,
             .labelOf = [](const MachineHoursSection& s) { return labelOf(s); },
             .onChanged = [c = &c_](const MachineHoursSection& s) { c->pickSection(s); }},
            box);
        strip->setObjectName(QStringLiteral("mh.section"));
        strip->setFixedWidth(mhStripWidth(int(offered.size()), std::max(1, width())));
        v->addWidget(strip, 0, Qt::AlignLeft);
    }
    return box;
}

// Builds the choice of period and the date fields that go with it. The fields depend on the kind
// of period, so picking another kind relies on the redraw to exchange them.
QWidget* MachineHoursView::periodControls(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(mhText(QStringLiteral("PERIOD"), AppThemeContext::appText(box).overline,
                       AppThemeContext::scheme(box).onSurfaceVariant, box));
    auto* kinds = new AppSegmentedRow<MhPeriod>(
        {.options = {MhPeriod::shift, MhPeriod::day, MhPeriod::week, MhPeriod::month, MhPeriod::range},
         .selected = c_.period(),
         .labelOf = [](const MhPeriod& p) { return labelOf(p); },
         .onChanged = [c = &c_](const MhPeriod& p) { c->pickPeriod(p); }},
        box);
    kinds->setObjectName(QStringLiteral("mh.period"));
    v->addWidget(kinds);
    // Today comes from the shell's clock and not from the system date. That signal is among the
    // page's sources, so the last day that can be picked moves on when the clock passes midnight.
    const QDate today = c_.shell().hourNow().date();
    // The field works with a date and time while the controller wants a day: the value goes in at
    // midnight and just the date part comes back out.
    const auto dateField = [&](const QString& key, const QString& label, const QDate& shown,
                               std::function<void(const QDate&)> pick) {
        auto* field = new AppDateField({.label = label,
                                        .value = QDateTime(shown, QTime(0, 0)),
                                        .onChanged = [pick = std::move(pick)](const QDateTime& d) { pick(d.date()); },
                                        .last = today},
                                       box);
        field->setObjectName(key);
        v->addWidget(field);
    };
    const QDate anchorDay = c_.anchorDay();
    // A range has two ends, and an end not picked yet shows the anchor day. That is display only:
    // the controller's value stays unset until the user picks a date.
    if (c_.period() == MhPeriod::range) {
        dateField(QStringLiteral("mh.period.from"), QStringLiteral("FROM"), c_.from().value_or(anchorDay),
                  [c = &c_](const QDate& d) { c->pickFrom(d); });
        dateField(QStringLiteral("mh.period.to"), QStringLiteral("TO"), c_.to().value_or(anchorDay),
                  [c = &c_](const QDate& d) { c->pickTo(d); });
    } else {
        // The range kind is missing from this table because the branch above handles it. A new
        // kind of period needs an entry here, as a lookup that finds nothing returns an empty
        // label.
        static const QHash<MhPeriod, QString> labels{{MhPeriod::shift, QStringLiteral("SHIFT DATE")},
                                                     {MhPeriod::day, QStringLiteral("DAY")},
                                                     {MhPeriod::week, QStringLiteral("WEEK ENDING")},
                                                     {MhPeriod::month, QStringLiteral("MONTH")}};
        // The four kinds share one anchor date and differ in the label, so switching from day to
        // month keeps the date that was picked.
        dateField(QStringLiteral("mh.period.date"), labels.value(c_.period()), anchorDay,
                  [c = &c_](const QDate& d) { c->pickAnchor(d); });
    }
    return box;
}

// Builds the same controls for both layouts: wrapped in a card for the left column, or bare for
// the drop-down. The panel starts without a parent because its owner is settled at the end, by the
// card or by the parent passed in.
QWidget* MachineHoursView::filterPanel(bool inCard, QWidget* parent) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("mh.filter.panel"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    const MachineHoursSection section = c_.section();
    // What is offered follows the section: the daily report gets no period, the summary gets no
    // machine picker, and the availability and meters sections each add controls of their own
    // further down.
    if (section != MachineHoursSection::dailyReport) v->addWidget(periodControls(panel));
    if (section != MachineHoursSection::summary) {
        QList<DropdownOption<QString>> options;
        DropdownOption<QString> whole;
        // The whole fleet is an ordinary option with its own value, so choosing it undoes a picked
        // machine by the same path as any other choice.
        whole.value = kAllMachines;
        whole.label = QStringLiteral("Whole fleet");
        options.append(whole);
        for (const auto& m : c_.machinesAtSite()) {
            DropdownOption<QString> o;
            o.value = m.id;
            o.label = m.fleetNo;
            o.detail = diesel_figures::classLabel(m.machineClass).toUpper();
            options.append(o);
        }
        auto* picker = new SearchableDropdown<QString>({.options = options,
                                                        .value = c_.machineFilter(),
                                                        .onChanged = [c = &c_](const QString& id) { c->pickMachine(id); },
                                                        .label = QStringLiteral("Machine"),
                                                        .searchFrom = 6},
                                                       panel);
        picker->setObjectName(QStringLiteral("mh.machine"));
        v->addWidget(picker);
    }
    v->addWidget(new AppSectionLabel(QStringLiteral("Class"), std::nullopt, panel));
    // The class chips: "All", then one a bucket in the counts' order.
    // A wrapping row, so a chip never cuts its label.
    auto* chips = new QWidget(panel);
    chips->setObjectName(QStringLiteral("mh.class.chips"));
    auto* wrap = new WrapLayout(6, chips);
    // A QMap walks its keys in ascending order, so the chips keep their order however the counts
    // change. A class without an entry in the map gets no chip.
    const QMap<MachineBucket, int> counts = c_.classCounts();
    // The "All" chip carries the sum of the classes: counts of 4, 3 and 2 make it 9.
    int total = 0;
    for (int n : counts) total += n;
    const auto& scheme = AppThemeContext::scheme(panel);
    const auto chip = [&](const QString& key, const QString& label, int count, bool selected,
                          std::function<void()> tap) {
        wrap->addWidget(new DowntimeClassChip(key, label, count, selected, std::move(tap), chips));
    };
    chip(QStringLiteral("mh.class.all"), QStringLiteral("All"), total, !c_.bucketFilter(),
         [c = &c_] { c->bucketFilter = std::nullopt; });
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const MachineBucket b = it.key();
        // An empty filter compares unequal to every class, so with no class picked just the "All"
        // chip is lit. Tapping the lit chip sets the same class again and does not clear it; "All"
        // does that.
        chip(QStringLiteral("mh.class.") + enumName(b), bucketLabel(b), it.value(), c_.bucketFilter() == b,
             [c = &c_, b] { c->bucketFilter = b; });
    }
    v->addWidget(chips);
    if (section == MachineHoursSection::availability) {
        v->addWidget(new AppSectionLabel(QStringLiteral("Show"), std::nullopt, panel));
        auto* show = new AppSegmentedRow<AvailabilityShow>(
            {.options = {AvailabilityShow::all, AvailabilityShow::flagged, AvailabilityShow::noMeter, AvailabilityShow::idle},
             .selected = c_.availabilityShow(),
             .labelOf = [](const AvailabilityShow& s) { return labelOf(s); },
             .onChanged = [c = &c_](const AvailabilityShow& s) { c->availabilityShow = s; }},
            panel);
        show->setObjectName(QStringLiteral("mh.show"));
        v->addWidget(show);
        v->addWidget(new AppSectionLabel(QStringLiteral("More columns"), std::nullopt, panel));
        for (MoreColumn column : {MoreColumn::smrStartEnd, MoreColumn::inShiftBetween, MoreColumn::stopsOpen,
                                  MoreColumn::tapWithMeter, MoreColumn::shiftChecks}) {
            auto* box = new QCheckBox(labelOf(column), panel);
            box->setObjectName(QStringLiteral("mh.more.") + enumName(column));
            // Set before the signal is connected, so that filling in the box while drawing is not
            // taken for a click by the user.
            box->setChecked(c_.moreColumns().contains(column));
            connect(box, &QCheckBox::toggled, box, [c = &c_, column](bool on) {
                // The set is copied, changed and assigned back whole, so the change passes through
                // the observable as one new value.
                QSet<MoreColumn> next = c->moreColumns();
                if (on) next.insert(column);
                else next.remove(column);
                c->moreColumns = next;
            });
            v->addWidget(box);
        }
    }
    if (section == MachineHoursSection::meters) {
        v->addWidget(new AppSectionLabel(QStringLiteral("Completeness"), std::nullopt, panel));
        auto* complete = new AppSegmentedRow<Completeness>(
            {.options = {Completeness::all, Completeness::whole, Completeness::holes, Completeness::flagged},
             .selected = c_.completeness(),
             .labelOf = [](const Completeness& k) { return labelOf(k); },
             .onChanged = [c = &c_](const Completeness& k) { c->completeness = k; }},
            panel);
        complete->setObjectName(QStringLiteral("mh.complete"));
        v->addWidget(complete);
    }
    // The same count appears on the narrow layout's filter button, so the button's number and this
    // clear action go by one rule.
    if (c_.activeNarrowing() > 0) {
        auto* clear = new QPushButton(QStringLiteral("Clear narrowing filters"), panel);
        clear->setObjectName(QStringLiteral("mh.clear"));
        clear->setProperty("variant", QStringLiteral("text"));
        clear->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(QStringLiteral("assets/icons/ui/filter_off.svg"), 16,
                                                                 scheme.primary, clear->devicePixelRatioF()))));
        connect(clear, &QPushButton::clicked, clear, [c = &c_] { c->clearNarrowing(); });
        v->addWidget(clear, 0, Qt::AlignLeft);
    }
    // The bare panel may be given a null parent, as redraw() does; the caller must then give it an
    // owner.
    if (!inCard) {
        panel->setParent(parent);
        return panel;
    }
    auto* card = new PanelCard(panel, {}, parent);
    card->setObjectName(QStringLiteral("mh.filter.card"));
    return card;
}

// The card at the top of the meters section: total hours with its reasons and range on the left,
// machine and shift counts on the right. The contents are built without a parent and then handed
// to the card.
QWidget* MachineHoursView::headline(QWidget* parent) {
    auto* inner = new QWidget;
    auto* h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    const auto& text = AppThemeContext::of(inner).textTheme;
    const auto& app = AppThemeContext::appText(inner);
    const auto muted = AppThemeContext::scheme(inner).onSurfaceVariant;
    auto* left = new QWidget(inner);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(4);
    lv->addWidget(mhText(QStringLiteral("TOTAL HOURS"), app.overline, muted, left));
    const auto grand = c_.grand();
    // The figure large, the word after it at the title size, on one line.
    auto* amount = new QWidget(left);
    auto* ah = new QHBoxLayout(amount);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->setSpacing(8);
    // Without a total the figure is a dash and the word "hours" is left out below, so a missing
    // total does not read as zero.
    auto* figure = mhText(grand ? Fmt::hours(grand->hours) : kMhDash, app.heroFigure, std::nullopt, amount);
    figure->setObjectName(QStringLiteral("mh.headline.hours"));
    ah->addWidget(figure, 0, Qt::AlignBottom);
    if (grand) {
        auto* unit = mhText(QStringLiteral("hours"), text.titleMedium, muted, amount);
        // Both labels sit on the bottom edge of the row; the margin of 5 lifts the smaller word
        // towards the line on which the large figure stands.
        unit->setContentsMargins(0, 0, 0, 5);
        ah->addWidget(unit, 0, Qt::AlignBottom);
    }
    ah->addStretch(1);
    lv->addWidget(amount);
    auto* sub = mhText(mhHeadlineSub(grand), text.bodySmall, muted, left);
    sub->setObjectName(QStringLiteral("mh.headline.sub"));
    lv->addWidget(sub);
    const TimeRange w = c_.window();
    lv->addWidget(mhText(mhRangeLine(w.start, w.end), text.bodySmall, AppThemeContext::appColors(left).faint, left));
    h->addWidget(left, 1);
    auto* right = new QWidget(inner);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    const auto fact = [&](const QString& key, const QString& label, const QString& value) {
        auto* l = mhText(label, text.labelSmall, muted, right);
        l->setAlignment(Qt::AlignRight);
        rv->addWidget(l);
        auto* val = mhText(value, text.bodyLarge, std::nullopt, right);
        val->setObjectName(key);
        val->setAlignment(Qt::AlignRight);
        rv->addWidget(val);
    };
    fact(QStringLiteral("mh.fact.machines"), QStringLiteral("MACHINES"), QString::number(c_.metersMachines()));
    fact(QStringLiteral("mh.fact.shifts"), QStringLiteral("SHIFTS"), QString::number(c_.shiftsInWindow().size()));
    h->addWidget(right);
    auto* card = new PanelCard(inner, {}, parent);
    card->setObjectName(QStringLiteral("mh.headline"));
    return card;
}

// Returns the one body that fits the section. The order of the tests matters: the daily report and
// the meters section return before the refusal is looked at, so a period too long for the figures
// does not block them.
QWidget* MachineHoursView::body(QWidget* parent) {
    const MachineHoursSection section = c_.section();
    if (section == MachineHoursSection::dailyReport) return new MachineHoursDailyReport(c_, parent);
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    const auto& colors = AppThemeContext::appColors(box);
    // Adds a warning card to the body at the point where it is called. The key names the card and
    // key plus ".text" names its sentence. An extra widget may come without a parent, as the
    // layout gives it to the card's contents; null means none.
    const auto warning = [&](const QString& key, const QString& asset, const QString& sentence, QWidget* extra) {
        auto* inner = new QWidget;
        auto* iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new ConIcon(asset, 20, colors.onWarnContainer, inner), 0, Qt::AlignTop);
        auto* label = mhText(sentence, AppThemeContext::of(inner).textTheme.bodyMedium, colors.onWarnContainer, inner);
        label->setWordWrap(true);
        label->setObjectName(key + QStringLiteral(".text"));
        row->addWidget(label, 1);
        iv->addLayout(row);
        if (extra) iv->addWidget(extra, 0, Qt::AlignLeft);
        PanelCardOptions tone;
        tone.fill = colors.warnContainer;
        auto* card = new PanelCard(inner, tone, box);
        card->setObjectName(key);
        v->addWidget(card);
    };
    if (section == MachineHoursSection::meters) {
        v->addWidget(headline(box));
        if (const auto notice = c_.hoursNotice()) {
            auto* n = new GridNotice(*notice, {}, box);
            n->setObjectName(QStringLiteral("mh.server_behind"));
            v->addWidget(n);
        }
        const auto flagged = c_.flagged();
        // The fleet number is worked out before mhFlaggedText() runs, so its own check for an
        // empty list comes too late to protect first(); the test has to stand here as well.
        if (const auto text = mhFlaggedText(flagged, flagged.isEmpty() ? QString() : c_.fleetNo(flagged.first().machineId))) {
            warning(QStringLiteral("mh.flagged"), QStringLiteral("assets/icons/ui/warning.svg"), *text, nullptr);
        }
        v->addWidget(mhSectionHead(QStringLiteral("WHAT THE RECORD COVERS"), std::nullopt, box));
        v->addWidget(new MhCoverage(c_, box));
        v->addWidget(new MhMeterRecord(c_, routes_, box));
        return box;
    }
    // The warning takes the place of the figures, so no part of a period beyond the limit is
    // shown. Its button asks the controller for the last seven days, and the signals that follow
    // bring the page back with its figures.
    if (c_.figuresRefused()) {
        auto* last7 = new QPushButton(QStringLiteral("Last 7 days"));
        last7->setObjectName(QStringLiteral("mh.last7"));
        last7->setProperty("variant", QStringLiteral("tonal"));
        connect(last7, &QPushButton::clicked, last7, [c = &c_] { c->showLastSevenDays(); });
        warning(QStringLiteral("mh.too_long"), QStringLiteral("assets/icons/ui/calendar.svg"),
                mhTooLongText(section, c_.counted()), last7);
        return box;
    }
    if (const auto notice = c_.figuresNotice()) {
        auto* n = new GridNotice(*notice, {}, box);
        n->setObjectName(QStringLiteral("mh.figures_server_behind"));
        v->addWidget(n);
    }
    v->addWidget(new MachineHoursFigureSections(c_, box));
    return box;
}

// Builds the complete new tree first and exchanges it for the old one at the end. Scroll positions
// and focus belong to the widgets and are not carried over.
void MachineHoursView::redraw() {
    // Cleared before anything is built, so a signal raised while building queues another redraw
    // instead of being swallowed by the old mark.
    owed_ = false;
    // A view without a width yet is drawn as if it were 1440 wide; resizeEvent() puts the layout
    // right once the real width is known.
    const int w = width() > 0 ? width() : 1440;
    const MachineHoursSection section = c_.section();
    wide_ = mhPageWide(w, section);
    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (wide_) {
        auto* left = new QScrollArea(content);
        left->setObjectName(QStringLiteral("mh.filter.column"));
        left->setWidgetResizable(true);
        left->setFrameShape(QFrame::NoFrame);
        left->setFixedWidth(300);
        left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Made without a parent because setWidget() hands it to the scroll area, which then
        // deletes it with the column.
        auto* holder = new QWidget;
        auto* hv = new QVBoxLayout(holder);
        hv->setContentsMargins(16, 16, 8, 16);
        hv->addWidget(filterPanel(true, holder));
        hv->addStretch(1);
        left->setWidget(holder);
        row->addWidget(left);
    }
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("mh.main"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* main = new QWidget;
    auto* v = new QVBoxLayout(main);
    // The side margin shrinks with the page: 16 beside the filter column, 20 at a width of 800, 12
    // at 500.
    const int side = wide_ ? 16 : (w >= 600 ? 20 : 12);
    v->setContentsMargins(side, 16, side, 24);
    v->setSpacing(16);
    v->addWidget(frame(main));
    // The daily report counts as narrow at any width, so it needs its own test here to go without
    // a filter button.
    if (!wide_ && section != MachineHoursSection::dailyReport) {
        auto* panel = filterPanel(false, nullptr);
        // Guards the click handler: the pointer turns null if the panel is deleted along with a
        // tree that has been replaced.
        QPointer<QWidget> keep(panel);
        QString fleet = c_.fleetNo(c_.machineFilter());
        auto* button = new FilterButton({.icon = QStringLiteral("tune"),
                                         .label = mhNarrowingLabel(section, c_.machineFilter(), fleet, c_.bucketFilter()),
                                         .count = c_.activeNarrowing(),
                                         .key = QStringLiteral("mh.filters"),
                                         .onPressed = {}},
                                        main);
        // The button owns the panel while the menu is closed, so both go together when the page is
        // redrawn. It is hidden explicitly, or it would appear on top of the button when the page
        // is shown.
        panel->setParent(button);
        panel->hide();
        // Lends the panel to a menu for as long as it is open and takes it back afterwards, so a
        // second click finds the same panel. exec() runs its own event loop, so signals and the
        // redraws they queue can run before it returns.
        connect(button, &QPushButton::clicked, button, [button, keep] {
            if (!keep) return;
            QMenu menu(button);
            menu.setObjectName(QStringLiteral("mh.filters.menu"));
            auto* holder = new QScrollArea(&menu);
            holder->setWidgetResizable(true);
            holder->setFrameShape(QFrame::NoFrame);
            // The height follows the panel plus 24 up to a limit of 500: a panel of 300 gets 324,
            // one of 700 gets 500 and scrolls.
            holder->setFixedSize(320, std::min(500, keep->sizeHint().height() + 24));
            keep->setParent(nullptr);
            holder->setWidget(keep);
            keep->show();
            auto* action = new QWidgetAction(&menu);
            action->setDefaultWidget(holder);
            menu.addAction(action);
            menu.exec(button->mapToGlobal(QPoint(0, button->height())));
            // The panel must leave the scroll area before the menu goes out of scope, because the
            // menu deletes what it holds. If a redraw has deleted the panel meanwhile, there is
            // nothing to take back.
            if (keep) {
                holder->takeWidget();
                keep->hide();
                keep->setParent(button);
            }
        });
        v->addWidget(button, 0, Qt::AlignLeft);
    }
    // Stands above the body and outside the section tests, so an error shows whichever section is
    // open.
    if (const auto e = c_.error()) {
        auto* n = new GridNotice(*e, {}, main);
        n->setObjectName(QStringLiteral("mh.error"));
        v->addWidget(n);
    }
    v->addWidget(body(main));
    v->addStretch(1);
    scroll->setWidget(main);
    row->addWidget(scroll, 1);
    // Null on the first drawing. The old tree is handed to retireLater() and not deleted here,
    // because a redraw can run inside the open filter menu, whose click handler still uses a
    // button from that tree.
    if (content_) {
        layout()->removeWidget(content_);
        retireLater(content_, this);
    }
    content_ = content;
    layout()->addWidget(content);
    // A child created while its parent is already visible starts out hidden, so the new tree is
    // shown explicitly.
    content->show();
}

}  // namespace qrd
