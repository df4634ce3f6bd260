/*
 * Draws the summary from plain figures: tiles for one overall group, a sortable grid of classes,
 * and a bar per class showing how its hours divide. The section widget is built once from its
 * inputs, while the grid can take new rows later through setRows. Those go to the source, which
 * keeps a built list and a sorted copy, and the view reads the sorted one through data(). The grid
 * includes the total rows but the bars leave them out. Bars, their captions and the legend take
 * their parts from one list, so order and colours agree.
 */
#include "app/modules/machine_hours/views/machine_hours_summary.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/section_card.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_widths.h"
#include "app/core/availability_math.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

// ---- Source -----------------------------------------------------------------------

void MhSummarySource::setRows(const QList<GroupFigures>& groups) {
    // Equal figures skip the model reset. An empty list goes through it each time, as there are no
    // rows to keep.
    if (groups == groups_ && !rows_.isEmpty()) return;
    groups_ = groups;
    beginResetModel();
    rows_ = mhSummaryGridRows(groups_);
    // Must run inside the reset: rowCount and data read shown_, which would otherwise still hold
    // the old rows when the view asks again.
    resort();
    endResetModel();
}

// Sorts from rows_ rather than from shown_, so removing the sort column brings back the built
// order. It emits no model signals itself.
void MhSummarySource::resort() { shown_ = mhSortSummaryRows(rows_, sortColumn()); }

QVariant MhSummarySource::data(const QModelIndex& index, int role) const {
    // isValid already rules out negative rows and columns, so only the upper bounds are tested.
    if (!index.isValid() || index.row() >= shown_.size() || index.column() >= columns().size()) return {};
    const auto& row = shown_[index.row()];
    const auto& column = columns()[index.column()];
    const auto& r = row.figures.rollUp;
    const QString& key = column.key;
    const auto value = mhCellValue(row.values, key);
    const MhCellKind kind = column.kind;
    // Label, count and meterOf cells have text even without a stored value. Any other kind without
    // one is blank, which gives it the muted ink and a tooltip with the reason.
    const bool blank = kind != MhCellKind::label && kind != MhCellKind::count && kind != MhCellKind::meterOf && !value;
    switch (role) {
        case Qt::DisplayRole:
            switch (kind) {
                case MhCellKind::label: return row.values.value(key).toString();
                case MhCellKind::count: return QString::number(value.value_or(0));
                case MhCellKind::meterOf:
                    return QStringLiteral("%1 of %2").arg(r.metered).arg(r.machineCount);
                case MhCellKind::percent:
                    if (!value) return kMhDash;
                    // The star is added to the text only. The stored value stays a number, so
                    // sorting isn't affected.
                    return sheetPercent(*value) +
                           (key == QLatin1String("util") && mhUtilisationStarred(r) ? QStringLiteral("*") : QString());
                case MhCellKind::minutes: return value ? mhHours(*value) : kMhDash;
                case MhCellKind::runTenths: return value ? mhRunHours(*value) : kMhDash;
                case MhCellKind::reading:
                case MhCellKind::check: return kMhDash;
            }
            return {};
        case Qt::ToolTipRole:
            // The cell shows the class text, so the tooltip gives the group's title. A row without
            // a group gets none.
            if (kind == MhCellKind::label && row.figures.group) return titleOf(*row.figures.group);
            if (kind == MhCellKind::percent) {
                if (value && key == QLatin1String("util") && mhUtilisationStarred(r)) return mhUtilisationStarTooltip(r);
                if (!value) {
                    // Utilisation can be blank for another reason than the two availabilities, so
                    // each asks its own figure for the reason.
                    const auto reason = key == QLatin1String("util") ? row.figures.utilisationBlank()
                                                                     : row.figures.availabilityBlank();
                    if (reason) return textOf(*reason);
                }
                return {};
            }
            // Reached by blank cells that aren't percentages, such as the hours with a meter or
            // the meter run of a class without meters.
            if (blank) return textOf(BlankReason::noMeterReading);
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::Alignment((column.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        case Qt::FontRole: {
            // An empty answer leaves the view's own font in use; only total rows are set heavier.
            if (!row.total) return {};
            QFont f;
            f.setWeight(QFont::DemiBold);
            return f;
        }
        case Qt::BackgroundRole:
            // The colour is looked up on each call and not kept in the row, so the rows needn't be
            // rebuilt for another colour scheme.
            if (row.total) return QBrush(ColorScheme::of(AppThemeContext::active().get()).surfaceContainerHigh);
            return {};
        case Qt::ForegroundRole:
            if (blank) return QBrush(ColorScheme::of(AppThemeContext::active().get()).onSurfaceVariant);
            return {};
        // The place in the built list, which differs from index.row() once the grid is sorted.
        case Qt::UserRole: return row.position;
        default: return {};
    }
}

// ---- Grid -------------------------------------------------------------------------

MhSummaryGrid::MhSummaryGrid(const QList<GroupFigures>& rows, std::function<void(FleetGroup)> onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("mh.summary.grid"));
    source_ = new MhSummarySource(this);
    widths_ = new GridWidths(this);
    // Filled before the view is made, so the view starts on a source that already has its rows.
    source_->setRows(rows);
    // Reads widths_ through this when the view calls it, so widths_ has to be set before the view
    // is created.
    const auto columnsFor = [this](MhGridWidth::Value layout) {
        QList<MhGridColumn> out;
        for (const auto& c : mhSummaryColumns()) out.append(c.toGrid(layout, widths_));
        return out;
    };
    view_ = new MhGridView(source_, columnsFor, widths_, [this](int row, int, int) {
        // The row number is a place in the grid as sorted, so it is looked up in shown(). The
        // built list would open the wrong class after a sort.
        if (row < 0 || row >= source_->shown().size()) return;
        const auto& group = source_->shown()[row].figures.group;
        // A row without a group has nothing to open, and the callback itself may be empty.
        if (group && onOpen_) onOpen_(*group);
    }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void MhSummaryGrid::setRows(const QList<GroupFigures>& rows) {
    source_->setRows(rows);
    // Runs even when the source found the figures unchanged and skipped its reset.
    view_->refresh();
}

// ---- Section ----------------------------------------------------------------------

QString mhSummaryScopeLine(const GroupFigures& tiles) {
    const auto n = tiles.rollUp.machineCount;
    // With a machine count of 1 the line ends in "1 machine", with 5 in "5 machines".
    return QStringLiteral("%1 · %2 %3").arg(mhGroupTitle(tiles)).arg(n).arg(mhPlural(n, "machine", "machines"));
}

QString mhSummaryUtilLine(const GroupFigures& tiles) {
    return QStringLiteral("meter for %1 of %2").arg(tiles.rollUp.metered).arg(tiles.rollUp.machineCount);
}

QString mhHoursBarLine(const GroupFigures& g) {
    const auto n = g.rollUp.machineCount;
    return QStringLiteral("TH %1 h · %2 %3").arg(mhHours(g.rollUp.windowMinutes)).arg(n).arg(mhPlural(n, "machine", "machines"));
}

MachineHoursSummary::MachineHoursSummary(MhSummaryInputs in, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mh.summary"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Loading is tested before the tiles, so figures passed along with it aren't drawn. Here and
    // in the return below grid_ stays null, so callers of grid() must check it.
    if (in.loading) {
        v->addWidget(mhSectionSkeleton(
            {"Engineering availability", "Production availability", "Utilisation"}, 6, this));
        return;
    }
    if (!in.tiles) return;
    const auto& t = *in.tiles;
    // Both availability tiles share one blank reason, while utilisation has its own because it
    // depends on a meter.
    v->addWidget(new MhTiles(
        {mhPercentTile(t.availabilityBlank(), "Engineering availability", mhSummaryScopeLine(t),
                       "mh.summary.tile.eng", t.engineeringAvailability()),
         mhPercentTile(t.availabilityBlank(), "Production availability",
                       QStringLiteral("Ops %1 h").arg(mhHours(t.rollUp.otherMinutes)), "mh.summary.tile.prod",
                       t.productionAvailability()),
         mhPercentTile(t.utilisationBlank(), "Utilisation", mhSummaryUtilLine(t), "mh.summary.tile.util",
                       t.utilisation().percentTenths)},
        this));
    v->addSpacing(20);
    v->addWidget(mhSectionHead("MACHINES BY CLASS", std::nullopt, this));
    v->addSpacing(4);
    v->addWidget(mhCaption("Hours summed over the class, then divided once. Tap a class for its machines.", this));
    v->addSpacing(8);
    grid_ = new MhSummaryGrid(in.rows, in.onOpen);
    PanelCardOptions flush;
    flush.inset = 0;
    v->addWidget(new PanelCard(grid_, flush, this));
    // One row with narrower utilisation is enough for the footnote, which explains the star once
    // for the whole grid.
    const bool narrower = std::any_of(in.rows.cbegin(), in.rows.cend(),
                                      [](const GroupFigures& g) { return g.utilisationNarrower(); });
    if (narrower) {
        v->addSpacing(6);
        auto* foot = mhCaption("* Utilisation over the machines with a meter only: SMR over TAP with a meter.", this);
        foot->setObjectName(QStringLiteral("mh.summary.footnote"));
        v->addWidget(foot);
    }
    v->addSpacing(20);
    v->addWidget(mhSectionHead("WHERE THE HOURS WENT", std::nullopt, this));
    v->addSpacing(4);
    v->addWidget(mhCaption(
        "Each class's total hours as a whole: Engineering, Operational, Not measured, Idle and Run.", this));
    v->addSpacing(8);
    QList<GroupFigures> bars;
    for (const auto& g : in.rows) {
        // Trucks and the production fleet sum other rows, so their bars would show the same hours
        // twice. Classes without machines are dropped too, and if nothing is left the card below
        // shows a sentence instead.
        if (!mhIsTotalRow(g) && g.rollUp.machineCount > 0) bars.append(g);
    }
    v->addWidget(new MhWhereTheHoursWent(bars, this));
    // Takes up spare height at the bottom, so the parts above aren't spread apart.
    v->addStretch(1);
}

// ---- Where the hours went -----------------------------------------------------------

namespace {

// name is the key for colours and object names, text is what the user reads. Changing the wording
// of text leaves lookups by name intact.
struct Part {
    QString name;
    QString text;
    qint64 minutes;
};

// The order here is the order from left to right in the bar, in the figures below it and in the
// legend.
QList<Part> partsOf(const TimeRollUp& r) {
    return {{"engineering", "Engineering", r.engineeringMinutes},
            {"operational", "Operational", r.otherMinutes},
            {"notMeasured", "Not measured", r.unmeteredAvailableMinutes},
            {"idle", "Idle", r.idleMinutes},
            {"run", "Run", r.runMinutes}};
}

QColor partColor(const QString& name, const QWidget* place) {
    const auto& s = AppThemeContext::scheme(place);
    if (name == "engineering") return s.error;
    if (name == "operational") return AppThemeContext::appColors(place).warn;
    if (name == "notMeasured") return s.surfaceContainerHigh;
    if (name == "idle") return s.onSurfaceVariant;
    // Run is the fallback. A part added to partsOf without a case of its own here would take run's
    // colour.
    return s.onSurface;
}

QWidget* swatch(const QString& name, QWidget* parent, QSize size = {}) {
    QWidget* w = nullptr;
    // Unmeasured time is hatched as well as filled, so it stands out from the measured parts by
    // more than its colour.
    if (name == "notMeasured") {
        auto* h = new Hatched(AppThemeContext::scheme(parent).onSurfaceVariant, parent);
        w = h;
    } else {
        w = new QWidget(parent);
    }
    AppTheme::Surface fill;
    fill.fill = partColor(name, parent);
    AppTheme::setSurface(w, fill);
    // The default QSize is invalid, which leaves the swatch free to stretch in a bar. The legend
    // passes 12 by 12 to fix it.
    if (size.isValid()) w->setFixedSize(size);
    return w;
}

QString groupName(const GroupFigures& g) { return g.group ? enumName(*g.group) : QStringLiteral("machines"); }

QWidget* hoursBar(const GroupFigures& g, QWidget* parent) {
    const auto& r = g.rollUp;
    auto* box = new QWidget(parent);
    box->setObjectName("mh.where." + groupName(g));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* head = new QWidget(box);
    auto* hr = new QHBoxLayout(head);
    hr->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(g.group ? titleOf(*g.group) : QStringLiteral("Machines"), head);
    title->setFont(AppThemeContext::of(box).textTheme.titleSmall.font());
    hr->addWidget(title);
    hr->addWidget(mhCaption(mhHoursBarLine(g), head), 1);
    v->addWidget(head);

    auto* bar = new QWidget(box);
    bar->setFixedHeight(16);
    auto* br = new QHBoxLayout(bar);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(0);
    if (r.windowMinutes > 0) {
        for (const auto& p : partsOf(r)) {
            // A part of zero minutes gets no widget, so nothing of it can be seen or hovered in
            // the bar. Its figure still appears in the line below.
            if (p.minutes <= 0) continue;
            auto* part = swatch(p.name, bar);
            part->setObjectName("mh.where." + groupName(g) + "." + p.name);
            part->setToolTip(p.text + " " + sheetHundredths(hoursHundredths(p.minutes)) + " h");
            // Minutes serve as stretch factors, so widths follow the shares: 1440 minutes beside
            // 720 take about two thirds and one third of the bar. Stretch is an int, and the cap
            // keeps a 64-bit count within its range.
            br->addWidget(part, int(std::min<qint64>(p.minutes, 1'000'000'000)));
        }
        if (r.overMinutes > 0) {
            auto* over = new QWidget(bar);
            over->setObjectName("mh.where.over." + groupName(g));
            // A fixed mark at the right end, not drawn to scale: these minutes exceed the
            // available time and aren't one of the five parts. The tooltip gives the amount.
            over->setFixedWidth(4);
            AppTheme::Surface fill;
            fill.fill = AppThemeContext::appColors(box).danger;
            AppTheme::setSurface(over, fill);
            over->setToolTip(QStringLiteral("The meter ran %1 h more than the time available on %2 %3")
                                 .arg(mhHours(r.overMinutes))
                                 .arg(r.overMachines)
                                 .arg(mhPlural(r.overMachines, "machine", "machines")));
            br->addWidget(over);
        }
    } else {
        // Without window minutes there are no shares to draw, so one hatched swatch fills the
        // whole bar.
        br->addWidget(swatch("notMeasured", bar), 1);
    }
    v->addWidget(bar);

    auto* line = new QWidget(box);
    auto* lr = new QHBoxLayout(line);
    lr->setContentsMargins(0, 0, 0, 0);
    lr->setSpacing(14);
    // Lists all five parts, zeros included, so the figures of different classes line up in the
    // same order.
    for (const auto& p : partsOf(r)) lr->addWidget(mhCaption(p.text + " " + sheetHundredths(hoursHundredths(p.minutes)), line));
    if (r.overMinutes > 0) {
        auto* over = mhCaption(QStringLiteral("over %1 on %2").arg(mhHours(r.overMinutes)).arg(r.overMachines), line);
        over->setObjectName("mh.where.overText." + groupName(g));
        AppTheme::setInk(over, AppThemeContext::appColors(box).danger);
        lr->addWidget(over);
    }
    lr->addStretch(1);
    v->addWidget(line);
    return box;
}

}  // namespace

MhWhereTheHoursWent::MhWhereTheHoursWent(const QList<GroupFigures>& groups, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    // This return comes before the object name is set, so a search for "mh.where" finds the widget
    // only when it has bars.
    if (groups.isEmpty()) {
        v->addWidget(mhCaption("No machine at this site in this period.", inner));
        outer->addWidget(new PanelCard(inner, {}, this));
        return;
    }
    setObjectName(QStringLiteral("mh.where"));
    for (const auto& g : groups) v->addWidget(hoursBar(g, inner));
    auto* legend = new QWidget(inner);
    auto* lr = new QHBoxLayout(legend);
    lr->setContentsMargins(0, 0, 0, 0);
    lr->setSpacing(14);
    // An empty roll-up is enough here, since the legend uses only the names and texts and ignores
    // the minutes.
    for (const auto& p : partsOf({})) {
        auto* item = new QWidget(legend);
        auto* ir = new QHBoxLayout(item);
        ir->setContentsMargins(0, 0, 0, 0);
        ir->setSpacing(6);
        ir->addWidget(swatch(p.name, item, {12, 12}));
        ir->addWidget(mhCaption(p.text, item));
        lr->addWidget(item);
    }
    lr->addStretch(1);
    v->addWidget(legend);
    outer->addWidget(new PanelCard(inner, {}, this));
}

}  // namespace qrd
