/*
 * Draws one shift's machine report: a header panel, the date, shift and machine controls, a table
 * of readings per section and a caption. draw() reads the controller and builds a complete new
 * frame, while the controls write the user's choice back to the controller, whose signals ask for
 * the next drawing. Layout choices made in draw() are kept in inRow_, perRow_ and wideHeader_, so
 * that resizeEvent can tell whether a new width needs another drawing. The text functions ahead of
 * the view depend just on their arguments.
 */
#include "app/modules/machine_hours/views/machine_hours_daily_report.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/form_rules.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/logsheet_rules.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/machine_hours_texts.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

constexpr int kControlWidth = 190;

// A control's label in the muted overline style.
QLabel* controlLabel(const QString& label, QWidget* parent) {
    return mhText(label, AppThemeContext::appText(parent).overline, AppThemeContext::scheme(parent).onSurfaceVariant,
                  parent);
}

// A 34 px square step button; an inactive one shows a faded icon and does nothing.
QToolButton* stepButton(const QString& key, const QString& label, const QString& asset, bool active,
                        std::function<void()> step, QWidget* parent) {
    // Whether the button is active is settled here, when it is built. It follows a later change
    // because the report builds new buttons on redrawing.
    auto* b = new QToolButton(parent);
    b->setObjectName(key);
    b->setFixedSize(34, 34);
    b->setToolTip(mhStepTooltip(label, active));
    b->setAccessibleName(label);
    b->setProperty("variant", QStringLiteral("outlined"));
    QColor ink = AppThemeContext::scheme(b).onSurfaceVariant;
    if (!active) ink.setAlphaF(0.4);
    b->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(asset, 18, ink, b->devicePixelRatioF()))));
    b->setIconSize(QSize(18, 18));
    b->setProperty("inactive", !active);
    // An inactive button is not disabled; it simply has no click connection, so `step` is not
    // called. Its tooltip says that there is nothing to step to.
    if (active) QObject::connect(b, &QToolButton::clicked, b, [step = std::move(step)] { step(); });
    return b;
}

}  // namespace

// ---- texts ------------------------------------------------------------------------

QString mhDayLabel(const QDate& date) {
    // The date must be valid. dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus
    // 1; an invalid date gives 0, which is outside the table.
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return QString::fromLatin1(days[date.dayOfWeek() - 1]) + QLatin1Char(' ') + QString::number(date.day()) +
           QLatin1Char(' ') + forms::monthAbbrev(date.month()) + QLatin1Char(' ') + QString::number(date.year());
}

// A missing date or kind is taken to mean that the pit has no shifts at all. With both present the
// text names the shift looked for, such as "No night shift on Thu 5 Mar 2026 at this pit."
QString mhNoSheetText(const std::optional<QDate>& date, const std::optional<ShiftKind>& kind) {
    if (!date || !kind) return QStringLiteral("This pit has no shifts on record yet.");
    return QStringLiteral("No ") + (*kind == ShiftKind::night ? QStringLiteral("night") : QStringLiteral("day")) +
           QStringLiteral(" shift on ") + mhDayLabel(*date) + QStringLiteral(" at this pit.");
}

// `full` supplies the totals and `shown` the filtered count, so the caller passes both even when
// they hold the same machines.
QString mhSheetCaption(const DailyMachineSheet& full, const DailyMachineSheet& shown, bool showsAll) {
    if (showsAll) {
        return QStringLiteral("Meter read on %1 of %2 machines. A blank line is a machine nobody read, not a machine "
                              "that stood.")
            .arg(full.read())
            .arg(full.machines());
    }
    // With 20 machines at the pit and 14 shown, d is 6 and the text reads "14 of 20 machines
    // worked this shift. The other 6 ...". At 0 the filter has hidden nothing, and the last text
    // applies.
    const qsizetype d = full.machines() - shown.machines();
    if (d > 0) {
        return QStringLiteral("%1 of %2 machines worked this shift. The other %3 stood or have nothing recorded: All "
                              "lists them.")
            .arg(shown.machines())
            .arg(full.machines())
            .arg(d);
    }
    return QStringLiteral("Every machine at this pit worked this shift.");
}

QString mhStepTooltip(const QString& label, bool active) {
    return active ? label : label + QStringLiteral(" -- none");
}

// The reasons for a dash turn first on whether the line has an hours record. Without one nothing
// was recorded for the machine; with one, a particular figure is missing.
QString mhOpeningDashWhy(const SheetLine& line) {
    return line.hours ? QStringLiteral("no opening reading on record")
                      : QStringLiteral("nothing recorded for this machine on this shift");
}

// A closed record without a closing figure means that the reading was missed. A record still open,
// or no record, may yet get one, so it reads "no closing yet".
QString mhClosingDashWhy(const SheetLine& line) {
    return line.hours && line.hours->closed ? QStringLiteral("the closing was not read") : QStringLiteral("no closing yet");
}

QString mhHoursDashWhy(const SheetLine& line) {
    // The meter break is tested first because it is the more exact reason; otherwise such a line
    // would get the general text about a missing end.
    if (line.hours && line.hours->meterBreak) {
        return QStringLiteral("the meter was replaced this shift and the old one's final figure is missing");
    }
    return line.hours ? QStringLiteral("one end is missing, so the hours cannot be worked out")
                      : QStringLiteral("nothing recorded for this machine on this shift");
}

// The fallbacks match those of the controls: no date shows today, and no kind compares unequal to
// night and so reads "Day". The tags and the controls in the menu therefore agree before a shift
// has been found.
QStringList mhSheetTags(const std::optional<QDate>& shownDate, const QDate& today,
                        const std::optional<ShiftKind>& shownKind, bool showsAll) {
    const QDate d = shownDate.value_or(today);
    return {QString::number(d.day()) + QLatin1Char(' ') + forms::monthAbbrev(d.month()),
            shownKind == ShiftKind::night ? QStringLiteral("Night") : QStringLiteral("Day"),
            showsAll ? QStringLiteral("All machines") : QStringLiteral("Worked")};
}

// ---- view -------------------------------------------------------------------------

MachineHoursDailyReport::MachineHoursDailyReport(MachineHoursController& controller, QWidget* parent)
    : MhRedrawn(parent), c_(controller) {
    setObjectName(QStringLiteral("mh.daily"));
    // These signals cover the state the report reads from the controller and the shell. A new
    // value that draw() depends on needs its signal in this list, or the report can go on showing
    // the old one.
    redrawOn({c_.revision.signal(), c_.anchor.signal(), c_.sheetKind.signal(), c_.sheetShowsAll.signal(),
              c_.users.signal(), c_.shell().filter.signal(), c_.shell().hourNow.signal()});
    redraw();
}

// Asks for a new drawing only when the width crosses a layout limit, not on each pixel of a drag.
// Going from 700 to 800 px passes 760, so the header changes from two fields a run to five. The
// number of controls per row counts only while they stand in a row, since the menu stacks them
// whatever the width.
void MachineHoursDailyReport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    if (mhSheetControlsInRow(w) != inRow_ || (inRow_ && mhSheetControlsPerRow(w) != perRow_) ||
        (w >= 760) != wideHeader_) {
        owe();
    }
}

// Builds the same four controls for both places: stacked for the filter menu, or in a grid on the
// page. The callbacks capture the controller's address rather than this view, and the values shown
// are those at the time of building.
QWidget* MachineHoursDailyReport::controls(bool inMenu, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("mh.sheet.controls"));
    // Today comes from the shell's clock rather than the system's. It is the latest date the field
    // is given, and the date it shows while there is no shown date.
    const QDate today = c_.shell().hourNow().date();
    const auto shownDate = c_.sheetShownDate();
    auto* date = new AppDateField({.label = QString(),
                                   .value = QDateTime(shownDate.value_or(today), QTime(0, 0)),
                                   .onChanged = [c = &c_](const QDateTime& d) { c->pickSheetDate(d.date()); },
                                   .last = today});
    date->setObjectName(QStringLiteral("mh.sheet.date"));
    // The field's own label line stays empty and takes no room, nor the gap
    // under it: its label stands beside the others', its box in their row.
    if (auto* own = date->findChild<QWidget*>(QStringLiteral("form_row.label"))) {
        own->hide();
        if (QLayout* column = own->parentWidget() ? own->parentWidget()->layout() : nullptr) {
            for (int i = 0; i < column->count(); ++i) {
                if (QSpacerItem* gap = column->itemAt(i)->spacerItem()) gap->changeSize(0, 0);
            }
            // Changing a spacer's size does not tell its layout. Without this call the layout
            // could keep using sizes worked out with the old gap.
            column->invalidate();
        }
    }
    // Day is selected when no kind is shown yet; this is a display default and does not write a
    // kind to the controller.
    auto* kind = new AppSegmentedRow<ShiftKind>({.options = {ShiftKind::day, ShiftKind::night},
                                                 .selected = c_.sheetShownKind().value_or(ShiftKind::day),
                                                 .labelOf = [](const ShiftKind& k) {
                                                     return k == ShiftKind::night ? QStringLiteral("Night")
                                                                                  : QStringLiteral("Day");
                                                 },
                                                 .onChanged = [c = &c_](const ShiftKind& k) { c->pickSheetKind(k); }});
    kind->setObjectName(QStringLiteral("mh.sheet.kind"));
    // The two options are the values of sheetShowsAll itself: false is "Worked", true is "All". A
    // pick assigns that value, whose signal is among those the report redraws on.
    auto* show = new AppSegmentedRow<bool>(
        {.options = {false, true},
         .selected = c_.sheetShowsAll(),
         .labelOf = [](const bool& all) { return all ? QStringLiteral("All") : QStringLiteral("Worked"); },
         .onChanged = [c = &c_](const bool& all) { c->sheetShowsAll = all; }});
    show->setObjectName(QStringLiteral("mh.sheet.show"));
    auto* steps = new QWidget(box);
    auto* sh = new QHBoxLayout(steps);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(8);
    sh->addWidget(stepButton(QStringLiteral("mh.sheet.prev"), QStringLiteral("Previous shift"),
                             QStringLiteral("assets/icons/ui/chevron_left.svg"), c_.canStepSheet(-1),
                             [c = &c_] { c->stepSheet(-1); }, steps));
    sh->addWidget(stepButton(QStringLiteral("mh.sheet.next"), QStringLiteral("Next shift"),
                             QStringLiteral("assets/icons/ui/chevron_right.svg"), c_.canStepSheet(1),
                             [c = &c_] { c->stepSheet(1); }, steps));
    sh->addStretch(1);
    steps->setFixedWidth(kControlWidth);

    // The step buttons have an empty label: they get no caption but still take the fourth place in
    // the order.
    const QList<std::pair<QString, QWidget*>> parts{{QStringLiteral("DATE"), date},
                                                    {QStringLiteral("SHIFT"), kind},
                                                    {QStringLiteral("MACHINES"), show},
                                                    {QString(), steps}};
    // The date, shift and machine controls were made without a parent, so this is where the box
    // takes ownership of them. The shared fixed width lets the columns line up across runs.
    for (const auto& [label, control] : parts) {
        control->setParent(box);
        control->setFixedWidth(kControlWidth);
    }
    if (inMenu) {
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        for (const auto& [label, control] : parts) {
            auto* item = new QVBoxLayout;
            item->setSpacing(4);
            if (!label.isEmpty()) item->addWidget(controlLabel(label, box));
            item->addWidget(control, 0, Qt::AlignLeft);
            v->addLayout(item);
        }
    } else {
        // Four controls of 190 px in a wrapping row: 16 px apart, 12 px between
        // runs, their middles on one line (the date's box is taller than the
        // segmented rows) and their labels on the line above.
        auto* g = new QGridLayout(box);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(16);
        g->setVerticalSpacing(4);
        // A view that has not been laid out yet may report width 0. It is then treated as 1100 px,
        // the column's greatest width, just as in draw() and header(), so that the parts agree on
        // one layout.
        const int perRow = mhSheetControlsPerRow(width() > 0 ? width() : 1100);
        for (int i = 0; i < parts.size(); ++i) {
            // Each run takes two grid rows, labels above controls. With two per row, the fourth
            // control (i = 3) is in run 1, column 1: its label would go in grid row 2, and the
            // control goes in row 3.
            const int run = i / perRow;
            const auto& [label, control] = parts[i];
            if (!label.isEmpty()) {
                auto* l = controlLabel(label, box);
                l->setObjectName(control->objectName() + QStringLiteral(".label"));
                // The 8 px on top of the grid's vertical spacing of 4 make up the 12 px between
                // runs. The first run has nothing above it and needs no margin.
                if (run > 0) l->setContentsMargins(0, 8, 0, 0);
                g->addWidget(l, 2 * run, i % perRow, Qt::AlignLeft | Qt::AlignBottom);
            }
            g->addWidget(control, 2 * run + 1, i % perRow, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // The empty column after the last control takes the spare width, which keeps the controls
        // together on the left.
        g->setColumnStretch(perRow, 1);
        // The runs follow the width; they never hold the report wider.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return box;
}

// Gets the full sheet, not the filtered one, since its fields describe the shift and do not depend
// on which machines are listed.
QWidget* MachineHoursDailyReport::header(const DailyMachineSheet& sheet, QWidget* parent) {
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const auto muted = AppThemeContext::scheme(inner).onSurfaceVariant;
    const auto& text = AppThemeContext::appText(inner);
    v->addWidget(mhText(QStringLiteral("DAILY MACHINE REPORT"), text.overline, muted, inner));
    auto* fields = new QWidget(inner);
    auto* h = new QGridLayout(fields);
    h->setContentsMargins(0, 0, 0, 0);
    h->setHorizontalSpacing(28);
    h->setVerticalSpacing(12);
    // A wrapping row: all five from 760 px, else two a run.
    const int perRun = (width() > 0 ? width() : 1100) >= 760 ? 5 : 2;
    // Counts the fields placed so far and gives the next one its cell. At two a run the third
    // field (placed = 2) goes to row 1, column 0, so the order of the calls below is the order on
    // screen.
    int placed = 0;
    // Missing and whitespace-only values are treated alike: a muted dash with a tooltip, so that
    // an unfilled field is not taken for a drawing error.
    const auto field = [&](const QString& key, const QString& label, const std::optional<QString>& value) {
        auto* f = new QWidget(fields);
        f->setObjectName(QStringLiteral("mh.sheet.field.") + key);
        auto* fv = new QVBoxLayout(f);
        fv->setContentsMargins(0, 0, 0, 0);
        fv->setSpacing(2);
        fv->addWidget(mhText(label, text.overline, muted, f));
        const bool blank = !value || value->trimmed().isEmpty();
        auto* shown = mhText(blank ? kMhDash : *value, AppThemeContext::of(f).textTheme.bodyMedium,
                            blank ? std::optional<QColor>(muted) : std::nullopt, f);
        shown->setObjectName(QStringLiteral("mh.sheet.field.") + key + QStringLiteral(".value"));
        if (blank) shown->setToolTip(QStringLiteral("Not filled in on the shift"));
        fv->addWidget(shown);
        h->addWidget(f, placed / perRun, placed % perRun);
        ++placed;
    };
    const Shift& s = sheet.shift;
    const bool night = s.shiftType == ShiftKind::night;
    // The third field carries two facts: its label names the kind of shift and its value is the
    // start in local time.
    field(QStringLiteral("crew"), QStringLiteral("SHIFT"), sheet.crew());
    field(QStringLiteral("date"), QStringLiteral("DATE"), mhDayLabel(s.shiftDate.date()));
    field(QStringLiteral("start"), night ? QStringLiteral("NIGHT SHIFT") : QStringLiteral("DAY SHIFT"),
          logsheet_rules::detail::hhmm(s.startsAt.toLocal()));
    field(QStringLiteral("supervisor"), QStringLiteral("SUPERVISOR"), sheet.supervisor);
    field(QStringLiteral("clerk"), QStringLiteral("CONTROLLER NAME"), sheet.clerk);
    h->setColumnStretch(perRun, 1);
    // Ignoring the width hint stops long names from holding the report wider than its window,
    // which would also keep a narrower layout from being reached.
    fields->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(fields);
    auto* card = new PanelCard(inner, {}, parent);
    card->setObjectName(QStringLiteral("mh.sheet.header"));
    return card;
}

// Draws one section: a heading with the machines read out of those listed, such as "7/9", then the
// table. The counts come from the group passed in, so under "Worked" they cover the filtered lines
// and not the whole section.
QWidget* MachineHoursDailyReport::group(const SheetGroup& g, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("mh.sheet.group.") + enumName(g.section));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(mhSectionHead(titleOf(g.section), QStringLiteral("%1/%2").arg(g.read()).arg(g.lines.size()), box));
    v->addSpacing(6);
    auto* grid = new QWidget(box);
    auto* gl = new QGridLayout(grid);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setHorizontalSpacing(12);
    gl->setVerticalSpacing(0);
    const int stretches[] = {4, 3, 3, 3};
    // The same 4:3:3:3 shares in each group's own grid help the columns of separate sections line
    // up down the page.
    for (int i = 0; i < 4; ++i) gl->setColumnStretch(i, stretches[i]);
    gl->addWidget(new MhHead(QStringLiteral("MACHINE"), {}, false, grid), 0, 0);
    gl->addWidget(new MhHead(QStringLiteral("OPENING"), {}, true, grid), 0, 1);
    gl->addWidget(new MhHead(QStringLiteral("CLOSING"), {}, true, grid), 0, 2);
    gl->addWidget(new MhHead(QStringLiteral("HOURS WORKED"), {}, true, grid), 0, 3);
    const QColor hairline = AppThemeContext::appColors(grid).hairline;
    // Row 0 holds the headings. A machine then takes two rows, its figures and the hairline below,
    // so r moves on by 2: the first machine uses rows 1 and 2, the second 3 and 4.
    int r = 1;
    for (const auto& line : g.lines) {
        const auto& hrs = line.hours;
        auto* name = new MhMachineName(line.machine.fleetNo, line.machine.machineClass, grid);
        name->setObjectName(QStringLiteral("mh.sheet.line.") + line.machine.fleetNo);
        name->setMinimumHeight(36);
        gl->addWidget(name, r, 0);
        // A missing figure becomes a dash carrying its reason, never a 0, which would read as a
        // real meter value. `why` is worked out by the caller for a present figure too, but is
        // then not used.
        const auto cell = [&](const std::optional<double>& value, const QString& why) {
            return value ? mhNumber(Fmt::bcm(*value), false, {}, grid) : mhDash(std::nullopt, why,
                                                                               Qt::AlignRight | Qt::AlignVCenter, grid);
        };
        // hrs is empty for a machine with nothing recorded, so it is tested before a figure is
        // read from it. Such a line still gets its name and three dashes.
        gl->addWidget(cell(hrs ? hrs->opening : std::nullopt, mhOpeningDashWhy(line)), r, 1);
        gl->addWidget(cell(hrs ? hrs->closing : std::nullopt, mhClosingDashWhy(line)), r, 2);
        gl->addWidget(cell(hrs ? hrs->hoursWorked : std::nullopt, mhHoursDashWhy(line)), r, 3);
        auto* rule = new QWidget(grid);
        rule->setFixedHeight(1);
        AppTheme::Surface fill;
        fill.fill = hairline;
        AppTheme::setSurface(rule, fill);
        gl->addWidget(rule, r + 1, 0, 1, 4);
        r += 2;
    }
    v->addWidget(grid);
    return box;
}

void MachineHoursDailyReport::draw() {
    // The three layout flags are set before anything is built: placeControls reads inRow_ below,
    // and resizeEvent compares later widths with them. The limits must stay the same in both
    // places, or a resize would redraw needlessly or miss a change.
    inRow_ = mhSheetControlsInRow(width() > 0 ? width() : 1100);
    perRow_ = mhSheetControlsPerRow(width() > 0 ? width() : 1100);
    wideHeader_ = (width() > 0 ? width() : 1100) >= 760;
    auto* frame = new QWidget(this);
    auto* outer = new QHBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(frame);
    // The column fills the view up to 1100 px. Beyond that the stretches on both sides share the
    // rest and keep it centred.
    column->setMaximumWidth(1100);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // A lambda because the place differs: below the header when there is a sheet, at the top when
    // there is none. Both paths call it once, so the user can still move to another shift from an
    // empty page.
    const auto placeControls = [&] {
        if (inRow_) {
            // No menu button exists in this layout, so the member is cleared rather than left
            // pointing at one from an earlier drawing.
            filters_ = nullptr;
            v->addWidget(controls(false, column));
        } else {
            // The tags' callback holds copies of these values, so the button describes the state
            // it was drawn with. A change in the controller brings a new drawing and with it a new
            // button.
            const auto date = c_.sheetShownDate();
            const auto kind = c_.sheetShownKind();
            const bool all = c_.sheetShowsAll();
            const QDate today = c_.shell().hourNow().date();
            auto* panel = controls(true, nullptr);
            filters_ = new FilterMenuButton(
                {.menuKey = QStringLiteral("mh.sheet.filters"),
                 .tagsFor = [date, kind, all, today](bool) { return mhSheetTags(date, today, kind, all); },
                 .panel = panel,
                 .panelHeight = 300,
                 .menuWidth = 300},
                column);
            filters_->setObjectName(QStringLiteral("mh.sheet.filters"));
            v->addWidget(filters_, 0, Qt::AlignLeft);
        }
        v->addSpacing(20);
    };

    // Read once, so that the header, groups and caption of one drawing come from the same sheet.
    const auto sheet = c_.sheet();
    const auto empty = [&](const QString& text) {
        auto* label = mhText(text, AppThemeContext::of(column).textTheme.bodyMedium,
                            AppThemeContext::scheme(column).onSurfaceVariant, column);
        label->setObjectName(QStringLiteral("mh.sheet.empty"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        v->addSpacing(32);
        v->addWidget(label);
        v->addSpacing(32);
    };
    if (!sheet) {
        placeControls();
        empty(mhNoSheetText(c_.sheetShownDate(), c_.sheetShownKind()));
    } else {
        // The filter works on a separate value and leaves *sheet whole, because the caption below
        // compares the two to say how many machines are hidden.
        const DailyMachineSheet shown = c_.sheetShowsAll() ? *sheet : sheet->workedOnly();
        v->addWidget(header(*sheet, column));
        v->addSpacing(16);
        placeControls();
        // The shift exists but no group is left to list. The header, controls and caption are
        // still drawn, so the user can switch to All from here.
        if (shown.groups.isEmpty()) {
            empty(QStringLiteral("No machine has hours on this shift yet. All lists every machine at this pit."));
        }
        for (const auto& g : shown.groups) {
            v->addWidget(group(g, column));
            v->addSpacing(18);
        }
        auto* caption = mhCaption(mhSheetCaption(*sheet, shown, c_.sheetShowsAll()), column);
        caption->setObjectName(QStringLiteral("mh.sheet.caption"));
        v->addWidget(caption);
    }
    // Takes the height left over, so a short report stays at the top instead of spreading out.
    v->addStretch(1);
    // Comes last, so the frame replaces the old body once it is complete.
    replaceBody(frame);
}

}  // namespace qrd
