/*
 * Shows the machine list of the fleet page: a toolbar, an error banner, a bar for bulk actions,
 * and a body that switches between a skeleton, a grid and an empty message. State lives in the
 * controller; its signals lead to FleetView::scheduleRender, which queues one render that reads
 * the controller again and pushes rows, counts and ticks down into the widgets. The grid's table
 * model keeps its own ordered copy of the machines and builds cell texts and paint looks when they
 * are asked for, and a delegate draws them. Clicks and keys travel the other way: table and header
 * call the page by row or section, and the page looks the machine up by id before it acts. Row
 * numbers hold only until the next setMachines, so places are carried across a refresh by machine
 * id.
 */
#include "app/modules/fleet/views/fleet_view.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/app_dialog.h"
#include "app/components/common/glyph_painter.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_math.h"
#include "app/components/data/grid_widths.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_icons.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/machine_vocabulary.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

using namespace fleet_texts;

namespace fleet_list {

namespace {

// Column keys shared by model, delegate, header and key handling. cellsOf makes no entry for
// kTick, so its look is added apart at the end of buildRow, while kActions does have an entry and
// is styled in the loop there.
const QString kTick = QStringLiteral("_tick");
const QString kActions = QStringLiteral("actions");

// The qt tag makes Qt treat the tip as rich text, and the escaping before it keeps a record text
// such as "<b>" readable as typed instead of being taken as markup.
QString plainTip(const QString& text) { return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>"); }

}  // namespace

// ---- row actions ----

QString _RowActions::label(Action action, bool active) {
    // For the toggle, active is the machine's present state, so the label names the change to
    // come: an active machine gets "Deactivate".
    switch (action) {
        case Action::edit: return QStringLiteral("Edit");
        case Action::toggle: return active ? QStringLiteral("Deactivate") : QStringLiteral("Reactivate");
        case Action::remove: return QStringLiteral("Delete");
    }
    return {};
}

QString _RowActions::asset(Action action, bool active) {
    switch (action) {
        case Action::edit: return QStringLiteral("assets/icons/ui/edit.svg");
        case Action::toggle:
            return active ? QStringLiteral("assets/icons/ui/pause_circle.svg") : QStringLiteral("assets/icons/ui/play.svg");
        case Action::remove: return QStringLiteral("assets/icons/ui/delete.svg");
    }
    return {};
}

// Places the buttons from the cell's right edge inwards, 32 pixels apart, with the last one ending
// 6 pixels before cell.right(). With cell.right() at 299, right is 293, so the last box starts at
// 293 - 32 + 1 = 262 and covers 262 to 293, and the one before it starts at 230. Painting, hit
// testing, tooltips and focus rings all take their rectangle from here, so they stay in step.
QRect _RowActions::box(const QRect& cell, int index) {
    constexpr int kButton = 32;
    const int right = cell.right() - 6;
    return {right - (kCount - index) * kButton + 1, cell.center().y() - kButton / 2, kButton, kButton};
}

// Turns a point into an action by trying each box in turn. The index is cast straight to Action,
// so the enum's values must run from 0 in the order the buttons are drawn. The cell and the point
// must be in the same coordinates; callers pass viewport coordinates for both.
std::optional<_RowActions::Action> _RowActions::at(const QRect& cell, const QPoint& point) {
    for (int i = 0; i < kCount; ++i)
        if (box(cell, i).contains(point)) return Action(i);
    return std::nullopt;
}

// ---- source ----

_MachineSource::_MachineSource(FleetController& controller, const QWidget* context, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), context_(context) {}

// Collects a row's values as key and value pairs. Keys without a leading underscore are texts for
// columns; those with one are extra facts that buildRow and the table read through cell() and that
// get no look of their own. Sorting also works on these texts, so a change of wording here changes
// the sort order too.
_MachineSource::Cells _MachineSource::cellsOf(const Machine& m) const {
    return Cells{
        {QStringLiteral("fleetNo"), m.fleetNo},
        {QStringLiteral("type"), machine_vocabulary::classLabel(m.machineClass)},
        {QStringLiteral("site"), controller_.siteCode(m.siteId)},
        {QStringLiteral("machine"), makeModel(m)},
        {QStringLiteral("contractor"), m.contractor.value_or(QString())},
        {QStringLiteral("bcm"), bcmText(m)},
        {QStringLiteral("factors"), controller_.factorSummary(m)},
        {QStringLiteral("status"), statusText(m)},
        {QStringLiteral("added"), dateText(m.createdAt)},
        {kActions, m.id},
        {QStringLiteral("_id"), m.id},
        {QStringLiteral("_status"), enumName(m.status)},
        {QStringLiteral("_class"), QVariant::fromValue(int(m.machineClass))},
        {QStringLiteral("_bcmSet"), m.bcmMethod != BcmMethod::none},
        {QStringLiteral("_active"), m.active},
    };
}

// Fills the row's cells on first use and keeps them until setMachines replaces rows_. The row is
// not checked here, so callers must have tested the range. The reference points into rows_ and
// must not be held across setMachines.
const _MachineSource::Cells& _MachineSource::cellsAt(int row) const {
    std::optional<Cells>& cells = rows_[row];
    if (!cells) cells = cellsOf(machines_[row]);
    return *cells;
}

// Takes a new list of machines, orders it, and swaps it in. Returns true when the same ids stand
// in the same order with the same number of columns, in which case views are told of changed data
// and keep their place and scroll. Returns false after a full model reset, when the caller has to
// lay out the columns and restore the place itself.
bool _MachineSource::setMachines(const QList<Machine>& visible, bool ticks, std::optional<Sort> sort) {
    // Sorts a list of indexes rather than the machines, so that the machines, their prepared cells
    // and the offered flags can be put into one order afterwards. Without a sort the indexes stay
    // 0, 1, 2 and the incoming order is kept.
    QList<int> order(visible.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // A row's cells are made when it is first drawn; a sort makes the sorted
    // column's texts of every row.
    QList<std::optional<Cells>> rows(visible.size());
    if (sort && sort->key != kActions && sort->key != kTick) {
        QStringList keys(visible.size());
        for (int i = 0; i < visible.size(); ++i) {
            rows[i] = cellsOf(visible[i]);
            for (const auto& [k, v] : *rows[i])
                if (k == sort->key) keys[i] = v.toString();
        }
        // The sort is stable, so rows with equal texts keep their incoming order in both
        // directions. Descending uses c > 0 rather than the negation of c < 0, because equal items
        // must compare as false both ways for std::stable_sort.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = QString::compare(keys[a], keys[b], Qt::CaseInsensitive);
            return sort->ascending ? c < 0 : c > 0;
        });
    }
    // machines, sorted and offered are filled together and must stay parallel: the same row number
    // is used to index all three.
    QList<Machine> machines;
    QList<std::optional<Cells>> sorted;
    QList<bool> offered;
    for (int i : order) {
        machines.append(visible[i]);
        sorted.append(rows[i]);
        // A row is offered its tick box and action buttons when the grid as a whole shows ticks
        // and the controller lets the user manage that machine. With ticks off, no row is offered,
        // whatever canManageAt would say.
        offered.append(ticks && controller_.canManageAt(visible[i]));
    }
    QList<FleetColumn> cols = columns(ticks);
    // Compared after sorting, against the rows now shown. A sort that happens to leave the order
    // as it was therefore counts as the same, and just the header arrow needs redrawing. Columns
    // are compared by number alone, and an empty columns_, as before the first fill, forces a
    // reset.
    bool same = !columns_.isEmpty() && cols.size() == columns_.size() && machines.size() == machines_.size();
    for (int i = 0; same && i < machines.size(); ++i) same = machines[i].id == machines_[i].id;
    // Has to be worked out before sort is moved into sort_ below.
    const bool sortMoved = sort != sort_;
    // Must come before the members change, since views may still ask for the old rows until the
    // reset has begun.
    if (!same) beginResetModel();
    selectedIds_.clear();
    for (const Machine& m : controller_.selected()) selectedIds_.insert(m.id);
    machines_ = std::move(machines);
    rows_ = std::move(sorted);
    offered_ = std::move(offered);
    sort_ = std::move(sort);
    ticks_ = ticks;
    // Looks hold colours, fonts and the tick state as well as texts, so they are dropped even when
    // the rows are the same. This is also how a theme change or a new selection reaches the cells.
    looks_.clear();
    if (same) {
        // With no rows there is no valid index(0, 0), so nothing is announced.
        if (!rows_.isEmpty()) emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, int(columns_.size()) - 1));
        if (sortMoved) emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
        return true;
    }
    columns_ = std::move(cols);
    endResetModel();
    return false;
}

// A valid parent means a child of a cell, and a flat table has none, so both counts are 0 there.
int _MachineSource::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int _MachineSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

int _MachineSource::columnOf(const QString& key) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key) return i;
    return -1;
}

// Looks a value up by key, including the underscore ones. An unknown key or a row out of range
// gives an invalid QVariant, which reads as an empty string or false.
QVariant _MachineSource::cell(int row, const QString& key) const {
    if (row < 0 || row >= rows_.size()) return {};
    for (const auto& [k, v] : cellsAt(row))
        if (k == key) return v;
    return {};
}

QString _MachineSource::idAt(int row) const { return row >= 0 && row < machines_.size() ? machines_[row].id : QString(); }

// Returns -1 when the machine is no longer among the rows, for instance after a search has
// filtered it out; _Grid uses that to drop the focus place.
int _MachineSource::rowOf(const QString& id) const {
    for (int r = 0; r < machines_.size(); ++r)
        if (machines_[r].id == id) return r;
    return -1;
}

bool _MachineSource::offeredAt(int row) const { return row >= 0 && row < offered_.size() && offered_[row]; }

// Works out everything the delegate needs for one row, so that painting does no lookups in the
// theme or the machine. The result stays in looks_ until setMachines clears it.
QHash<QString, FleetCellLook> _MachineSource::buildRow(int row) const {
    const AppThemeData& t = AppThemeContext::of(context_);
    const bool active = cell(row, QStringLiteral("_active")).toBool();
    const QColor ink = active ? t.scheme.onSurface : t.scheme.onSurfaceVariant;
    const QColor muted = t.scheme.onSurfaceVariant;
    const QFont base = gridFont(t.text.cellFigure, 14);
    const QFont normal = gridFont(t.textTheme.bodyMedium, 14);
    QHash<QString, FleetCellLook> out;
    for (const auto& [key, value] : cellsAt(row)) {
        if (key.startsWith(QLatin1Char('_'))) continue;
        FleetCellLook look;
        const QString text = value.toString();
        // The shown text goes through grid::cellText, while the emptiness test for the muted
        // colour uses the raw value.
        look.text = grid::cellText(text);
        look.font = normal;
        look.color = text.isEmpty() ? muted : ink;
        if (key == QLatin1String("fleetNo")) {
            look.font = gridFont(t.text.cellFigure, 14, 600);
            look.color = ink;
        } else if (key == QLatin1String("site")) {
            look.font = base;
            look.color = ink;
        } else if (key == QLatin1String("added")) {
            look.font = base;
            look.color = muted;
        } else if (key == QLatin1String("bcm")) {
            look.color = cell(row, QStringLiteral("_bcmSet")).toBool() ? ink : muted;
        } else if (key == QLatin1String("factors")) {
            // Matched against the wording of the summary itself, so this literal and the text from
            // factorSummary have to agree for the muted colour to apply.
            look.color = text == QLatin1String("Class figure") ? muted : ink;
        } else if (key == QLatin1String("type")) {
            look.kind = FleetCellLook::Kind::type;
            // The class travelled through the cell as an int and is cast back here to choose the
            // glyph.
            look.glyph = MachineClass(cell(row, QStringLiteral("_class")).toInt());
        } else if (key == QLatin1String("status")) {
            look.kind = FleetCellLook::Kind::status;
            look.text = text.toUpper();
            look.font = gridFont(t.text.tag, 10, 600);
            // The neutral fill and ink are set first and replaced just for active machines. A
            // deactivated machine thus gets a grey pill whatever its status; one that is both
            // inactive and down does not show the error colour.
            look.fill = t.scheme.onSurfaceVariant;
            look.ink = t.scheme.surface;
            if (active) {
                const MachineStatus s = machines_[row].status;
                switch (s) {
                    case MachineStatus::available: look.fill = t.colors.good, look.ink = t.colors.onGood; break;
                    case MachineStatus::in_use: look.fill = t.scheme.primary, look.ink = t.scheme.onPrimary; break;
                    case MachineStatus::standby: look.fill = t.colors.warn, look.ink = t.colors.onWarn; break;
                    case MachineStatus::down: look.fill = t.scheme.error, look.ink = t.scheme.onError; break;
                    case MachineStatus::retired: look.fill = t.scheme.outline, look.ink = t.scheme.surface; break;
                }
            }
        } else if (key == kActions) {
            // The button cell carries two colours: color for the ordinary icons and ink for the
            // delete icon. The active flag decides between the pause and the play icon.
            look.kind = FleetCellLook::Kind::actions;
            look.offered = offeredAt(row);
            look.active = active;
            look.color = muted;
            look.ink = t.colors.danger;
        }
        out.insert(key, look);
    }
    // The tick look is added for each row, even when the tick column is not shown; it is then
    // simply not asked for, since lookAt goes by the keys of the present columns.
    FleetCellLook tick;
    tick.kind = FleetCellLook::Kind::tick;
    tick.offered = offeredAt(row);
    tick.ticked = selectedIds_.contains(idAt(row));
    out.insert(kTick, tick);
    return out;
}

// Builds the row's looks the first time one of its cells is painted and serves the other cells
// from the cache. The returned pointer leads into that cache, so it is for immediate use and does
// not survive setMachines. Null means the index is out of range or the column has no look.
const FleetCellLook* _MachineSource::lookAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size()) return nullptr;
    auto it = looks_.find(index.row());
    if (it == looks_.end()) it = looks_.insert(index.row(), buildRow(index.row()));
    auto c = it->constFind(columns_[index.column()].key);
    return c == it->constEnd() ? nullptr : &*c;
}

QVariant _MachineSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size()) return {};
    const QString& key = columns_[index.column()].key;
    switch (role) {
        case Qt::DisplayRole:
            // Tick boxes and buttons are painted by the delegate, so these columns give no text.
            if (key == kTick || key == kActions) return {};
            return cell(index.row(), key);
        case Qt::ToolTipRole: {
            // Record texts cut at the cell's edge, whole and never as markup.
            if (key == kTick || key == kActions || key == QLatin1String("status")) return {};
            const QString text = cell(index.row(), key).toString();
            return text.isEmpty() ? QVariant() : QVariant(plainTip(text));
        }
        // Gives the machine's id for a cell in any column, which lets callers tie an index to a
        // machine without knowing the columns.
        case Qt::UserRole: return idAt(index.row());
        default: return {};
    }
}

QVariant _MachineSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    const FleetColumn& c = columns_[section];
    // Hands out the column's key, by which _Header::paintEvent recognises the tick column.
    if (role == Qt::UserRole) return c.key;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    // The arrow is part of the header text, so a change of sort has to be announced through
    // headerDataChanged, as setMachines does.
    if (sort_ && sort_->key == c.key) return c.header + (sort_->ascending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193"));
    return c.header;
}

// ---- painting ----

namespace {

// Draws the cells from the looks the source prepared, and adds the hover ground and the focus
// ring. It casts the index's model straight to _MachineSource, so the table must be given that
// model itself and not a proxy around it.
class FleetDelegate final : public QStyledItemDelegate {
public:
    FleetDelegate(FleetTable* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
    // Fetches the theme once for a paint pass instead of once for each cell; _Grid hooks it to the
    // table's beforePaint. The pointer is refreshed at each pass, and paint() asks for the theme
    // itself if begin() has not run yet.
    void begin() { theme_ = &AppThemeContext::of(owner_); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto* source = static_cast<const _MachineSource*>(index.model());
        const FleetCellLook* cell = source->lookAt(index);
        if (!cell) return;
        const AppThemeData& t = theme_ ? *theme_ : AppThemeContext::of(owner_);
        const QRect r = option.rect;
        const FleetTable::Stop& place = owner_->place();
        const bool focused = owner_->hasFocus();
        // The ground is marked for the whole row that holds the focus place, while the ring
        // further down goes round a single cell or button.
        paintGridCellGround(p, r, t, option.state & QStyle::State_MouseOver, focused && place.row == index.row());
        const QRect inner = r.adjusted(12, 0, -12, 0);
        switch (cell->kind) {
            case FleetCellLook::Kind::text:
                p->setPen(cell->color);
                gridTexts().draw(p, inner, cell->text, cell->font);
                break;
            case FleetCellLook::Kind::type: {
                paintGridIcon(p, MachineGlyph::assetFor(cell->glyph), QRect(inner.left(), r.top(), 18, r.height()), 18,
                         cell->color);
                p->setPen(cell->color);
                // The text starts 26 pixels in: 18 for the icon and 8 for the gap.
                gridTexts().draw(p, inner.adjusted(18 + 8, 0, 0, 0), cell->text, cell->font);
                break;
            }
            case FleetCellLook::Kind::status: {
                // The pill takes its natural width but is cut to the cell's inner width, so a
                // narrow column cannot make it run into the next cell.
                const QSize s = gridPillSize(cell->font, cell->text);
                paintGridPill(p, QRect(inner.left(), r.center().y() - s.height() / 2, std::min(s.width(), inner.width()),
                                       s.height()),
                              cell->text, cell->fill, cell->ink, cell->font);
                break;
            }
            case FleetCellLook::Kind::actions:
                // The cell stays blank for a machine the user may not manage, matching stops() and
                // the click handler, which skip its buttons too.
                if (!cell->offered) break;
                for (int i = 0; i < _RowActions::kCount; ++i) {
                    const auto action = _RowActions::Action(i);
                    const QColor c = action == _RowActions::Action::remove ? cell->ink : cell->color;
                    const QRect box = _RowActions::box(r, i);
                    paintGridIcon(p, _RowActions::asset(action, cell->active), box, 17, c);
                    // With an action in the place, the ring goes round that one button. The cell
                    // ring after the switch needs action < 0, so the two do not appear together.
                    if (focused && place.row == index.row() && place.column == index.column() && place.action == i)
                        paintFocusRing(p, box.adjusted(-2, -4, 2, 4), t.scheme.primary);
                }
                break;
            case FleetCellLook::Kind::tick:
                if (cell->offered) paintTickBox(p, r, cell->ticked ? Qt::Checked : Qt::Unchecked, t, true);
                break;
        }
        if (focused && place.row == index.row() && place.column == index.column() && place.action < 0)
            paintFocusRing(p, r, t.scheme.primary);
    }

private:
    FleetTable* owner_;
    const AppThemeData* theme_ = nullptr;
};

}  // namespace

// ---- header ----

_Header::_Header(FleetView* page, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), page_(page) {
    setSectionsClickable(true);
    setFocusPolicy(Qt::TabFocus);
    setHighlightSections(false);
}

// Lists the sections the keyboard can reach: sortable columns and the tick column. The null checks
// matter because the header is created inside the constructor of _Grid, before the page has stored
// its grid pointer.
QList<int> _Header::stops() const {
    QList<int> out;
    auto* source = page_->grid() ? page_->grid()->source() : nullptr;
    if (!source) return out;
    const auto& cols = source->columnList();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].sortable || cols[i].key == kTick) out.append(i);
    return out;
}

void _Header::setFocusSection(int section) {
    focusSection_ = section;
    viewport()->update();
}

// Lets Qt draw the header first and then lays the tick-all box and the focus ring over it. The box
// state is asked from the page at each paint, so the header needs a repaint whenever ticks change;
// _Grid::show does that.
void _Header::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    for (int i = 0; i < count(); ++i) {
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), height());
        if (!r.intersects(event->rect())) continue;
        const QString key = model() ? model()->headerData(i, Qt::Horizontal, Qt::UserRole).toString() : QString();
        if (key == kTick) paintTickBox(&painter, r, page_->tickAllState(), t, true);
        if (hasFocus() && focusSection_ == i) paintFocusRing(&painter, r, t.scheme.primary);
    }
}

// Makes Tab walk through the header's stops before leaving it. With stops 0, 1 and 4 and the focus
// on 1, Tab goes to 4 and the next Tab finds no further stop and lets Qt move on to the next
// widget. Returning true tells Qt that the key has been used up.
bool _Header::focusNextPrevChild(bool next) {
    const QList<int> s = stops();
    const qsizetype at = s.indexOf(focusSection_);
    const qsizetype to = at + (next ? 1 : -1);
    if (hasFocus() && at >= 0 && to >= 0 && to < s.size()) {
        setFocusSection(s[to]);
        return true;
    }
    return QHeaderView::focusNextPrevChild(next);
}

// Left and Right step through the same stops as Tab but halt at the ends instead of leaving the
// header. Space and Enter do what a click on the section does, through tapHeader, which checks the
// section number itself.
void _Header::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const QList<int> s = stops();
            const qsizetype at = s.indexOf(focusSection_) + (event->key() == Qt::Key_Left ? -1 : 1);
            if (at >= 0 && at < s.size()) setFocusSection(s[at]);
            event->accept();
            return;
        }
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (page_->grid()) page_->grid()->tapHeader(focusSection_);
            event->accept();
            return;
        default: QHeaderView::keyPressEvent(event);
    }
}

// Entering by Tab starts at the first stop and by Shift+Tab at the last, so the walk continues in
// the direction of travel. Focus gained otherwise keeps the section it had, unless that section is
// no longer a stop.
void _Header::focusInEvent(QFocusEvent* event) {
    QHeaderView::focusInEvent(event);
    const QList<int> s = stops();
    if (!s.isEmpty()) {
        if (event->reason() == Qt::BacktabFocusReason) focusSection_ = s.last();
        else if (event->reason() == Qt::TabFocusReason || !s.contains(focusSection_)) focusSection_ = s.first();
    }
    viewport()->update();
}

void _Header::focusOutEvent(QFocusEvent* event) {
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}

// ---- table ----

FleetTable::FleetTable(FleetView* page) : page_(page) {
    // With Qt's own cell navigation by Tab switched off, Tab arrives in focusNextPrevChild, which
    // knows the buttons inside a cell. Mouse tracking delivers moves without a pressed button,
    // which _Grid::eventFilter needs to set the cursor.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// Builds the order in which the keyboard visits the table, row by row. A row with actions gives
// its tick box and then each button; a row without gives a single stop on the fleet number, so it
// can still be opened. The action is -1 when the stop is the cell itself.
QList<FleetTable::Stop> FleetTable::stops() const {
    QList<Stop> out;
    auto* source = static_cast<_MachineSource*>(model());
    if (!source) return out;
    const int tick = source->columnOf(kTick);
    const int actions = source->columnOf(kActions);
    for (int r = 0; r < source->rowCount(); ++r) {
        if (!source->offeredAt(r)) {
            out.append({r, source->columnOf(QStringLiteral("fleetNo")), -1});
            continue;
        }
        if (tick >= 0) out.append({r, tick, -1});
        for (int a = 0; a < _RowActions::kCount; ++a) out.append({r, actions, a});
    }
    return out;
}

// Moves the keyboard place and scrolls it into view. The current index follows with NoUpdate, so
// Qt's selection model is left unchanged: the ticked machines are held by the controller, not by
// the view. A stop with a negative row or column is stored without touching the view.
void FleetTable::setPlace(const Stop& stop) {
    place_ = stop;
    if (model() && stop.row >= 0 && stop.column >= 0) {
        const QModelIndex at = model()->index(stop.row, stop.column);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        scrollTo(at);
    }
    viewport()->update();
}

// Steps to the neighbouring stop while there is one. At the first or last stop, or when the place
// is not a stop at all, the focus goes on to the next widget in the tab order.
bool FleetTable::focusNextPrevChild(bool next) {
    if (hasFocus()) {
        const QList<Stop> s = stops();
        const qsizetype at = s.indexOf(place_);
        const qsizetype to = at < 0 ? (next ? 0 : s.size() - 1) : at + (next ? 1 : -1);
        if (at >= 0 && to >= 0 && to < s.size()) {
            setPlace(s[to]);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Tab enters at the first stop and Shift+Tab at the last. Any other way in, such as a click or a
// closing dialog, keeps the place as long as it is still one of the stops.
void FleetTable::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    const QList<Stop> s = stops();
    if (s.isEmpty()) return;
    if (event->reason() == Qt::TabFocusReason) setPlace(s.first());
    else if (event->reason() == Qt::BacktabFocusReason) setPlace(s.last());
    else if (!s.contains(place_)) setPlace(s.first());
    viewport()->update();
}

void FleetTable::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void FleetTable::keyPressEvent(QKeyEvent* event) {
    auto* source = static_cast<_MachineSource*>(model());
    // The place may be unset or point past the end of a shortened list, so it is checked before
    // use. The check also guarantees at least one row, which the clamp for Up and Down relies on.
    if (source && place_.row >= 0 && place_.row < source->rowCount()) {
        const QString key = place_.column >= 0 && place_.column < source->columnList().size()
                                ? source->columnList()[place_.column].key
                                : QString();
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter on a button runs it; Enter anywhere else in the row, the tick box
                // included, opens the machine.
                if (key == kActions && place_.action >= 0) page_->runAction(place_.row, _RowActions::Action(place_.action));
                else page_->openRow(place_.row);
                event->accept();
                return;
            case Qt::Key_Space:
                // Space ticks or presses what has the focus. On other cells it is accepted without
                // effect, so it does not reach the default handling of QTableView.
                if (key == kTick) page_->toggleTick(place_.row);
                else if (key == kActions && place_.action >= 0)
                    page_->runAction(place_.row, _RowActions::Action(place_.action));
                event->accept();
                return;
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const int row = std::clamp(place_.row + (event->key() == Qt::Key_Up ? -1 : 1), 0,
                                           source->rowCount() - 1);
                // Tries to keep the column and button while changing rows, and falls back to the
                // first stop of the new row. Going down from Delete to a row without actions lands
                // on its fleet number; going down again to a row with actions lands on its tick
                // box, because the fleet number is not a stop there.
                Stop to{row, place_.column, place_.action};
                const QList<Stop> s = stops();
                if (!s.contains(to)) {
                    for (const Stop& st : s)
                        if (st.row == row) {
                            to = st;
                            break;
                        }
                }
                setPlace(to);
                event->accept();
                return;
            }
            default: break;
        }
    }
    QTableView::keyPressEvent(event);
}

// Shows a tip for the single button under the mouse; tips in the other columns come from the
// model's ToolTipRole through the base class. In the actions column the event is used up in any
// case, and between buttons or on a row without them an old tip is hidden.
bool FleetTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        auto* source = static_cast<_MachineSource*>(model());
        const QModelIndex at = indexAt(help->pos());
        if (source && at.isValid() && source->columnList()[at.column()].key == kActions) {
            const auto action = source->offeredAt(at.row()) ? _RowActions::at(visualRect(at), help->pos()) : std::nullopt;
            if (action) {
                const bool active = source->cell(at.row(), QStringLiteral("_active")).toBool();
                // Passing the button's box lets Qt hide the tip once the mouse leaves that button,
                // rather than when it leaves the whole cell.
                QToolTip::showText(help->globalPos(), _RowActions::label(*action, active), viewport(),
                                   _RowActions::box(visualRect(at), int(*action)));
            } else {
                QToolTip::hideText();
            }
            return true;
        }
    }
    return PaintedTable::viewportEvent(event);
}

// ---- grid ----

_Grid::_Grid(FleetView* page, FleetController& controller) : QWidget(page), page_(page), controller_(controller) {
    setObjectName(QStringLiteral("fleet.grid"));
    // Wires the model, table, header and delegate together and routes their signals. This runs
    // while the page is still being constructed, so code reached from here cannot count on
    // page->grid() being set.
    source_ = new _MachineSource(controller_, page, this);
    table_ = new FleetTable(page);
    table_->setObjectName(QStringLiteral("fleet.table"));
    header_ = new _Header(page, table_);
    header_->setObjectName(QStringLiteral("fleet.header"));
    table_->setHorizontalHeader(header_);
    table_->setModel(source_);
    auto* delegate = new FleetDelegate(table_, table_);
    table_->setItemDelegate(delegate);
    table_->beforePaint = [delegate] { delegate->begin(); };
    table_->setWordWrap(false);
    themed_ = new AppGridTheme(table_, false, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(themed_);
    header_->setStretchLastSection(false);
    header_->setTextElideMode(Qt::ElideRight);
    new SidewaysWheel(table_);
    table_->viewport()->installEventFilter(this);

    connect(header_, &QHeaderView::sectionClicked, this, &_Grid::tapHeader);
    // A drag by the user is stored under the column's key; the grid's own
    // layout of the columns is not.
    connect(header_, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        // applying_ is true while applyColumns sets the sizes itself. Without it, the computed
        // widths would be stored as if the user had dragged them, and the columns would stop
        // following the window's width.
        if (applying_ || index >= source_->columnList().size()) return;
        const QString key = source_->columnList()[index].key;
        if (key == kTick || key == kActions) return;
        if (controller_.widths(key) != qreal(size)) controller_.widths.set(key, size);
    });
    connect(&controller_.widths, &GridWidths::revisionChanged, this, [this] { applyColumns(); });
    // A click on a tick box or button acts on that control, and a click on any other cell opens
    // the machine. A click in the actions column that misses the buttons, or falls on a row
    // without them, does nothing and does not open the row.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        const QString key = source_->columnList()[index.column()].key;
        if (key == kTick) {
            table_->setPlace({index.row(), index.column(), -1});
            page_->toggleTick(index.row());
        } else if (key == kActions) {
            if (!source_->offeredAt(index.row())) return;
            // The clicked signal carries no position, so the cursor's is read and mapped to the
            // viewport, the coordinates visualRect uses.
            const QPoint at = table_->viewport()->mapFromGlobal(QCursor::pos());
            if (auto action = _RowActions::at(table_->visualRect(index), at)) {
                table_->setPlace({index.row(), index.column(), int(*action)});
                page_->runAction(index.row(), *action);
            }
        } else {
            page_->openRow(index.row());
        }
    });
}

// Brings in a fresh list from the page while keeping the current sort, the keyboard place and the
// scroll position. The place is noted as machine id and column key before the model changes, since
// row and column numbers may both mean something else afterwards.
void _Grid::show(const QList<Machine>& visible, bool ticks) {
    const FleetTable::Stop place = table_->place();
    const QString id = source_->idAt(place.row);
    const QString column = place.column >= 0 && place.column < source_->columnList().size()
                               ? source_->columnList()[place.column].key
                               : QString();
    const int scroll = table_->verticalScrollBar()->value();
    const bool kept = source_->setMachines(visible, ticks, source_->sort());
    if (!kept) {
        // A reset makes the header set its sections up anew, so widths and resize modes have to be
        // applied again.
        applyColumns();
        const int row = id.isEmpty() ? -1 : source_->rowOf(id);
        // If the column the place stood in is gone, the first column is used. If the machine is
        // gone, the place is cleared.
        if (row >= 0) table_->setPlace({row, std::max(0, source_->columnOf(column)), place.action});
        else table_->setPlace({});
        // Comes after setPlace, which scrolls to the place and would otherwise move the view away
        // from where the user was.
        table_->verticalScrollBar()->setValue(scroll);
    }
    matchTicks();
    header_->viewport()->update();
    table_->viewport()->update();
}

// Keeps the ids of the ticked rows in the order they are shown, and replaces the list just when it
// differs. Ticked machines that the present rows do not contain are left out.
void _Grid::matchTicks() {
    QSet<QString> selected;
    for (const Machine& m : controller_.selected()) selected.insert(m.id);
    QStringList now;
    for (int r = 0; r < source_->rowCount(); ++r)
        if (selected.contains(source_->idAt(r))) now.append(source_->idAt(r));
    if (now != ticked_) ticked_ = now;
}

// Handles a click or key press on a header section: tick all in the tick column, otherwise sort.
// The first tap on a column sorts ascending, and each further tap on the same column turns the
// direction round. Columns that are not sortable just receive the focus.
void _Grid::tapHeader(int section) {
    if (section < 0 || section >= source_->columnList().size()) return;
    // This refers into the source's own column list, which setMachines may replace, so it must not
    // be used after that call. The key is copied into the sort before then.
    const FleetColumn& c = source_->columnList()[section];
    header_->setFocusSection(section);
    if (c.key == kTick) {
        page_->tickAll();
        return;
    }
    if (!c.sortable) return;
    std::optional<_MachineSource::Sort> sort = source_->sort();
    if (sort && sort->key == c.key) sort->ascending = !sort->ascending;
    else sort = _MachineSource::Sort{c.key, true};
    // The rows are taken in their present order, so machines with equal texts in the new sort
    // column stay in the order they have on screen.
    const QList<Machine> machines = [this] {
        QList<Machine> out;
        for (int r = 0; r < source_->rowCount(); ++r) out.append(source_->machineAt(r));
        return out;
    }();
    const FleetTable::Stop place = table_->place();
    const QString id = source_->idAt(place.row);
    source_->setMachines(machines, source_->ticks(), sort);
    applyColumns();
    const int row = source_->rowOf(id);
    // The place follows its machine to the new row. The column number can be kept because the
    // ticks flag is passed on unchanged. An id that is not found, or an empty one from an unset
    // place, clears the place.
    table_->setPlace(row >= 0 ? FleetTable::Stop{row, place.column, place.action} : FleetTable::Stop{});
    matchTicks();
    header_->viewport()->update();
}

// Sets widths and resize modes from the stored widths and the room in the viewport. It needs one
// width for each column in the source's list. The flag around the loop keeps the resulting resize
// signals from being stored as drags.
void _Grid::applyColumns() {
    applying_ = true;
    const QList<FleetColumn>& cols = source_->columnList();
    const QList<int> widths = columnWidths(
        cols, [this](const QString& key) { return controller_.widths(key); }, !controller_.widths.isEmpty(),
        table_->viewport()->width(), header_->defaultSectionSize());
    for (int c = 0; c < cols.size(); ++c) {
        // The tick and actions columns hold controls of fixed size, so the user cannot drag them;
        // the resize handler leaves them out of the stored widths as well.
        const bool fixed = cols[c].key == kTick || cols[c].key == kActions;
        header_->setSectionResizeMode(c, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        if (header_->sectionSize(c) != widths[c]) header_->resizeSection(c, widths[c]);
    }
    applying_ = false;
}

bool _Grid::eventFilter(QObject* watched, QEvent* event) {
    // Columns follow the viewport's width until the user has dragged one. Once a width is stored,
    // resizing the window leaves the columns as they are.
    if (watched == table_->viewport() && event->type() == QEvent::Resize && controller_.widths.isEmpty())
        applyColumns();
    if (watched == table_->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex at = table_->indexAt(pos);
        // Shows the hand wherever a click would do something: over ordinary cells, which open the
        // machine, over tick boxes of offered rows, and over the buttons but not the gap beside
        // them. These conditions mirror the click handler and should change together with it.
        bool tappable = at.isValid();
        if (tappable) {
            const QString key = source_->columnList()[at.column()].key;
            if (key == kTick) tappable = source_->offeredAt(at.row());
            else if (key == kActions)
                tappable = source_->offeredAt(at.row()) && _RowActions::at(table_->visualRect(at), pos).has_value();
        }
        table_->viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The event is passed on rather than consumed, so the table still handles its own resizing and
    // hovering.
    return QWidget::eventFilter(watched, event);
}

// ---- toolbar ----

_Toolbar::_Toolbar(FleetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("fleet.toolbar"));
    search_ = new AppTextField({.label = QStringLiteral("Search"),
                                .controller = &controller_.searchController,
                                .icon = FieldIcon::search,
                                .hint = kSearchHint,
                                .maxLines = 1,
                                .onChanged = [this](const QString& text) { controller_.searchText.set(text); }},
                               this);
    search_->setObjectName(QStringLiteral("fleet.search"));
    title_ = new ElidedLabel(titleText(std::nullopt), this);
    title_->setObjectName(QStringLiteral("fleet.title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumHeight(44);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    add_ = new QPushButton(QStringLiteral("Add machine"), this);
    add_->setObjectName(QStringLiteral("fleet.add"));
    add_->setIconSize(QSize(18, 18));
    connect(add_, &QPushButton::clicked, this, [this] { controller_.openEditor(std::nullopt); });
    restyle();
    // Before the first layout the width may not be positive, so a width of 1024 stands in until
    // resizeEvent brings the real one.
    arrangeFor(width() > 0 ? width() : 1024);
}

// The icon is a pixmap with its colour already painted in, so a theme change means rendering it
// again. The pixel ratio keeps it sharp on dense screens.
void _Toolbar::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(title_, t.textTheme.titleMedium, t.scheme.onSurface);
    add_->setIcon(QIcon(QPixmap::fromImage(
        renderTintedIcon(QStringLiteral("assets/icons/ui/add.svg"), 18, t.scheme.onPrimary, devicePixelRatioF()))));
}

void _Toolbar::setCount(std::optional<qsizetype> count) {
    const QString text = titleText(count);
    if (title_->text() != text) title_->setText(text);
}

void _Toolbar::setAdd(bool shown) {
    // isVisibleTo tells whether the button would show if the toolbar did. isVisible would be false
    // as long as the window is not on screen, and the comparison would go wrong during the first
    // render.
    if (add_->isVisibleTo(this) != shown) add_->setVisible(shown);
}

// Switches between one row and two at kToolbarEdge. The layout is rebuilt only when that choice
// changes or on the first call, so ordinary resizing does not tear it down.
void _Toolbar::arrangeFor(int width) {
    const bool one = width >= kToolbarEdge;
    if (arranged_ && one == oneRow_) return;
    arranged_ = true;
    oneRow_ = one;
    // A widget holds one layout at a time, and setLayout does not replace an existing one, so the
    // old one goes first. Deleting a layout leaves its widgets alive, which lets the same fields
    // be placed again.
    delete layout();
    if (one) {
        search_->setFixedWidth(320);
        LayoutEntry title(title_);
        title.stretch = 1;
        title.alignment = Qt::AlignBottom;
        setLayout(Row{Aligned{search_, Qt::AlignBottom}, Spacing{14}, title, Aligned{add_, Qt::AlignBottom}}.build());
    } else {
        // setFixedWidth in the wide form set both minimum and maximum, so both have to be released
        // before the field can stretch again.
        search_->setMinimumWidth(0);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
        setLayout(Column{search_, Spacing{10}, Row{Flex{title_, 1}, Spacing{12}, add_}}.build());
    }
}

void _Toolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFor(width());
}

void _Toolbar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(event);
}

// ---- bulk bar ----

_BulkBar::_BulkBar(FleetView* page, FleetController& controller, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fleet.bulk_bar"));
    const ColorScheme& s = AppThemeContext::scheme(this);
    icon_ = new GlyphIcon(Glyph::checkCircle, 18, s.onPrimaryContainer, this);
    text_ = new ElidedLabel(QString(), this);
    text_->setObjectName(QStringLiteral("fleet.bulk_count"));
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(AppThemeContext::of(this).textTheme.titleSmall.font());
    AppTheme::setInk(text_, s.onPrimaryContainer);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("fleet.bulk_clear"));
    clear_->setProperty("variant", QStringLiteral("text"));
    // The click handlers keep this pointer, so the controller has to outlive the bar.
    FleetController* c = &controller;
    connect(clear_, &QPushButton::clicked, this, [c] { c->selected.set({}); });
    actions_ = new QWidget(this);
    deactivate_ = new QPushButton(QStringLiteral("Deactivate"), actions_);
    deactivate_->setObjectName(QStringLiteral("fleet.bulk_deactivate"));
    deactivate_->setProperty("variant", QStringLiteral("outlined"));
    connect(deactivate_, &QPushButton::clicked, this, [c] { c->deactivateSelected(); });
    delete_ = new QPushButton(actions_);
    delete_->setObjectName(QStringLiteral("fleet.bulk_delete"));
    delete_->setProperty("variant", QStringLiteral("danger"));
    connect(delete_, &QPushButton::clicked, this, [page, c] { _confirmBulkDelete(page, *c); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needs the child widgets above, because setting the count also measures and places them.
    setCount(0);
}

// The texts grow with the number of digits, so the children are measured and placed again at once,
// even when the bar's own width stays the same.
void _BulkBar::setCount(qsizetype count) {
    const QString text = QString::number(count) + QStringLiteral(" selected");
    if (text_->text() != text) text_->setText(text);
    const QString del = QStringLiteral("Delete ") + QString::number(count);
    if (delete_->text() != del) delete_->setText(del);
    arranged_ = false;
    arrangeFor(width());
}

// Gives a height that depends on the present width. With a text row of 30 and buttons of 36, one
// row needs 10 + 36 + 10 = 56. Two rows need 10 + 30 + 8 + 36 + 10 = 94, and with the buttons
// stacked 10 + 30 + 8 + 80 + 10 = 138. The measures must match those in arrangeFor, or the
// children will not fit the height asked for.
QSize _BulkBar::sizeHint() const {
    const int rowH = std::max({18, text_->sizeHint().height(), clear_->sizeHint().height()});
    const int actionsH = std::max(deactivate_->sizeHint().height(), delete_->sizeHint().height());
    int inner = std::max(rowH, actionsH);
    if (!oneRow_) {
        // The 28 is the margin of 14 on each side, the same room that arrangeFor computes as right
        // - left.
        const int w = std::max(1, width() - 28);
        const bool wraps = deactivate_->sizeHint().width() + 8 + delete_->sizeHint().width() > w;
        inner = rowH + 8 + (wraps ? 2 * actionsH + 8 : actionsH);
    }
    return {kBulkBarEdge, 10 + inner + 10};
}

// Places the children by hand, as the bar has no layout. Wide, it puts icon and count at the left
// and Clear and the buttons at the right; narrow, the buttons go below the count. It is called
// whenever the width or the texts change.
void _BulkBar::arrangeFor(int width) {
    const bool one = width >= kBulkBarEdge;
    if (one != oneRow_) {
        oneRow_ = one;
        updateGeometry();
    }
    arranged_ = true;
    const int rowH = std::max({18, text_->sizeHint().height(), clear_->sizeHint().height()});
    const QSize dh = deactivate_->sizeHint();
    const QSize xh = delete_->sizeHint();
    const int actionsH = std::max(dh.height(), xh.height());
    const int left = 14;
    const int right = width - 14;
    const int y = 10;
    const int lineH = oneRow_ ? std::max(rowH, actionsH) : rowH;
    icon_->move(left, y + (lineH - 18) / 2);
    const int clearW = clear_->sizeHint().width();
    if (oneRow_) {
        // Works from the right edge inwards and gives the count what is left. With a width of 600,
        // buttons of 100 and 90 and a Clear of 60, the buttons start at 586 - 198 = 388, Clear at
        // 388 - 8 - 60 = 320, and the text runs from 42 for 270 pixels. Should nothing be left,
        // the text width stops at 0.
        const int actionsW = dh.width() + 8 + xh.width();
        actions_->setGeometry(right - actionsW, y + (lineH - actionsH) / 2, actionsW, actionsH);
        deactivate_->setGeometry(0, 0, dh.width(), actionsH);
        delete_->setGeometry(dh.width() + 8, 0, xh.width(), actionsH);
        const int clearX = right - actionsW - 8 - clearW;
        text_->setGeometry(left + 28, y, std::max(0, clearX - 8 - left - 28), lineH);
        clear_->setGeometry(clearX, y + (lineH - clear_->sizeHint().height()) / 2, clearW, clear_->sizeHint().height());
    } else {
        text_->setGeometry(left + 28, y, std::max(0, right - clearW - 8 - left - 28), rowH);
        clear_->setGeometry(right - clearW, y, clearW, rowH);
        // Under the count, at the end; "Delete <n>" drops below when the two
        // do not fit side by side.
        const int room = right - left;
        const bool wraps = dh.width() + 8 + xh.width() > room;
        const int ay = y + rowH + 8;
        if (wraps) {
            actions_->setGeometry(left, ay, room, 2 * actionsH + 8);
            // Each stacked button is pushed to the right edge and cut to the room there is. With
            // 172 pixels of room, a button of 100 starts at 72 and one of 90 at 82.
            deactivate_->setGeometry(room - std::min(room, dh.width()), 0, std::min(room, dh.width()), actionsH);
            delete_->setGeometry(room - std::min(room, xh.width()), actionsH + 8, std::min(room, xh.width()), actionsH);
        } else {
            const int w = dh.width() + 8 + xh.width();
            actions_->setGeometry(right - w, ay, w, actionsH);
            deactivate_->setGeometry(0, 0, dh.width(), actionsH);
            delete_->setGeometry(dh.width() + 8, 0, xh.width(), actionsH);
        }
    }
    // The height wanted may have changed with the width or the count. updateGeometry makes the
    // parent's layout ask for the size hint again; once the bar has that height, the test fails
    // and no further request is made.
    if (sizeHint().height() != height()) updateGeometry();
}

void _BulkBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFor(width());
}

void _BulkBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::scheme(this).primaryContainer);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void _BulkBar::changeEvent(QEvent* event) {
    // The background is read from the theme at each paint, but the icon holds its own colour and
    // has to be given the new one.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        icon_->setColor(AppThemeContext::scheme(this).onPrimaryContainer);
    QWidget::changeEvent(event);
}

// ---- empty ----

_Empty::_Empty(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fleet.empty"));
    auto* glyph = new MachineGlyph(MachineClass::excavator, 38);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("fleet.empty.title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(title_, t.textTheme.titleMedium, t.scheme.onSurface);
    setLayout(Column{Stretch{}, Aligned{glyph, Qt::AlignHCenter}, Spacing{12}, title_, Stretch{}}.build());
}

// Tells a search without results apart from a fleet that has no machines; the page passes whether
// the controller holds any at all, filtered or not.
void _Empty::setAnyHeld(bool any) {
    const QString text = any ? kNoMatch : kNoMachines;
    if (title_->text() != text) title_->setText(text);
}

QString _Empty::title() const { return title_->text(); }

// ---- dialogs ----

namespace {

// Builds and opens a question with Cancel and Delete, and runs yes if the answer is Delete. The
// answer arrives through a future, so yes runs in its continuation and must own what it needs. The
// key is the stem for the object names of the dialog and its parts.
AppDialog* confirm(QWidget* context, const QString& title, const QString& text, const QString& key,
                   std::function<void()> yes) {
    auto* d = new AppDialog(title, context);
    d->setObjectName(key + QStringLiteral("_dialog"));
    ModalAnswer<bool> answer(d);
    auto* body = new QLabel(text);
    body->setObjectName(key + QStringLiteral("_text"));
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);  // it quotes the fleet number
    const AppThemeData& t = AppThemeContext::of(context);
    AppTheme::styleText(body, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    d->setContent(body);
    d->addAction(QStringLiteral("Cancel"), [answer] { answer.give(false); }, DialogActionStyle::text,
                 key + QStringLiteral("_cancel"));
    QPushButton* ok = d->addAction(QStringLiteral("Delete"), [answer] { answer.give(true); }, DialogActionStyle::danger,
                                   key + QStringLiteral("_confirm"));
    d->setDefaultAction(ok);
    answer.future().then([yes = std::move(yes)](std::optional<bool> given) {
        // An answer without a value counts as no, so nothing is deleted unless Delete itself was
        // chosen.
        if (given.value_or(false)) yes();
    });
    d->open(ok);
    return d;
}

}  // namespace

AppDialog* _confirmDelete(QWidget* context, FleetController& controller, const Machine& machine) {
    FleetController* c = &controller;
    // The machine is captured by value, so the answer applies to the one named in the dialog even
    // if the rows have changed in the meantime. The controller is held by pointer and must still
    // exist when the answer comes.
    return confirm(context, QStringLiteral("Delete this machine?"), deleteText(machine.fleetNo),
                   QStringLiteral("fleet.delete"), [c, machine] { c->deleteMachine(machine); });
}

AppDialog* _confirmBulkDelete(QWidget* context, FleetController& controller) {
    FleetController* c = &controller;
    // The number in the title is read when the dialog opens, while deleteSelected is called when
    // the answer is given.
    return confirm(context, bulkDeleteTitle(controller.selected().size()), kBulkDeleteText,
                   QStringLiteral("fleet.bulk_delete"), [c] { c->deleteSelected(); });
}

}  // namespace fleet_list

using namespace fleet_list;

// ---- page ----

FleetView::FleetView(FleetController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), auth_(auth), workers_(Scheduler::system(), QStringLiteral("fleet page")) {
    setObjectName(QStringLiteral("fleet"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 16, 20, 16);
    column_->setSpacing(12);
    toolbar_ = new _Toolbar(controller_, this);
    column_->addWidget(toolbar_);
    bulk_ = new _BulkBar(this, controller_, this);
    bulk_->hide();
    column_->addWidget(bulk_);
    auto* bodyHolder = new QWidget(this);
    body_ = new QStackedLayout(bodyHolder);
    skeleton_ = new GridSkeleton(9);
    skeleton_->setFixedHeight(grid::kHeaderHeight + kSkeletonRows * grid::kRowHeight);
    auto* skeletonHolder = new QWidget;
    auto* sl = new QVBoxLayout(skeletonHolder);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(skeleton_);
    sl->addStretch(1);
    // The skeleton's holder has to be the first page of the stack, because render() selects it by
    // index 0. The two other pages are selected by their widget.
    body_->addWidget(skeletonHolder);
    grid_ = new _Grid(this, controller_);
    body_->addWidget(grid_);
    empty_ = new _Empty;
    body_->addWidget(empty_);
    column_->addWidget(bodyHolder, 1);
    // Qt builds the tab order from pairs, so each call starts from the widget the last one ended
    // with. The bulk bar sits above the grid but comes after it in this order, so Tab leads from
    // the ticked rows to the actions on them.
    QWidget::setTabOrder(toolbar_->search()->editor(), toolbar_->add());
    QWidget::setTabOrder(toolbar_->add(), grid_->header());
    QWidget::setTabOrder(grid_->header(), grid_->table());
    QWidget::setTabOrder(grid_->table(), bulk_->clear());
    QWidget::setTabOrder(bulk_->clear(), bulk_->deactivate());
    QWidget::setTabOrder(bulk_->deactivate(), bulk_->remove());

    // A change in any of these values leads to the same full render, and scheduleRender merges
    // changes that come together into one. The theme is among them because the cached looks hold
    // its colours.
    workers_.everAll({controller_.machines.signal(), controller_.sites.signal(), controller_.factors.signal(),
                      controller_.busy.signal(), controller_.error.signal(), controller_.searchText.signal(),
                      controller_.selected.signal(), AppThemeContext::active().signal()},
                     [this] { scheduleRender(); });
    connect(&controller_.widths, &GridWidths::revisionChanged, this, [this] { scheduleRender(); });
    // When a write ends, the waiting toggles are started through the event loop, so the code that
    // cleared the saving flag can finish before a new write begins.
    workers_.ever(controller_.saving, [this](bool saving) {
        if (!saving && !waitingToggles_.isEmpty())
            QMetaObject::invokeMethod(this, [this] { runWaitingToggles(); }, Qt::QueuedConnection);
    });
    // Without an auth service there are no permission changes to listen for; canManage and
    // canManageAt are still asked at each render.
    if (auth_) {
        workers_.everAll({auth_->permissions.signal(), auth_->permissionsBySite.signal(), auth_->user.signal()},
                         [this] { scheduleRender(); });
    }
    render();
}

// Collects any number of changes into one render on the next turn of the event loop. Setting three
// values in a row queues one render, not three.
void FleetView::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

void FleetView::renderNow() { render(); }

// Reports the page now shown in the stack. For the skeleton it returns the inner widget rather
// than the holder that is really current.
QWidget* FleetView::body() const {
    QWidget* w = body_->currentWidget();
    return w == grid_ || w == empty_ ? w : static_cast<QWidget*>(skeleton_);
}

void FleetView::render() {
    // Cleared first, so that a change made while rendering queues another pass instead of being
    // lost.
    pending_ = false;
    const QList<Machine> visible = controller_.visible();
    // The skeleton stands in just while there is nothing to show, so a reload with rows on screen
    // leaves them in place.
    const bool loading = controller_.busy() && visible.isEmpty();
    const bool manage = controller_.canManage();
    toolbar_->setCount(loading ? std::nullopt : std::optional<qsizetype>(visible.size()));
    toolbar_->setAdd(manage);
    renderBanner();
    // Without the right to manage, the count is taken as 0, which hides the bar even if machines
    // are still selected.
    const qsizetype ticked = manage ? controller_.selected().size() : 0;
    if (ticked > 0) bulk_->setCount(ticked);
    if (bulk_->isVisibleTo(this) != (ticked > 0)) {
        // Has to be read before the bar is hidden, because hiding a widget takes the focus away
        // from its children. If a button such as Clear had it, the focus goes to the table, so the
        // keyboard user is not left without a place.
        const bool hadFocus = bulk_->isAncestorOf(QApplication::focusWidget());
        bulk_->setVisible(ticked > 0);
        if (hadFocus && ticked == 0) grid_->table()->setFocus(Qt::OtherFocusReason);
    }
    if (loading) {
        body_->setCurrentIndex(0);
        // The grid keeps its former rows, place and sort while the skeleton is shown; they are
        // brought up to date by the first render after loading.
        return;
    }
    // Also called with an empty list, so the model does not hold on to machines that are no longer
    // visible.
    grid_->show(visible, manage);
    if (!visible.isEmpty()) {
        body_->setCurrentWidget(grid_);
    } else {
        empty_->setAnyHeld(!controller_.machines().isEmpty());
        body_->setCurrentWidget(empty_);
    }
}

void FleetView::renderBanner() {
    const QString text = controller_.error().value_or(QString());
    // Called on each render, so an unchanged error must not rebuild the notice. If the text is
    // still set but the notice no longer exists, it is made again.
    if (text == bannerText_ && (banner_ || text.isEmpty())) return;
    bannerText_ = text;
    if (banner_) delete banner_;
    if (text.isEmpty()) return;
    auto* banner = new GridNotice(text);
    banner->setObjectName(QStringLiteral("fleet.error"));
    // Position 1 is directly below the toolbar and above the bulk bar.
    column_->insertWidget(1, banner);
    banner_ = banner;
}

void FleetView::openRow(int row) {
    // The row is turned into an id and the id into the controller's present record, so the detail
    // opens with current data. If the machine has gone since the rows were drawn, nothing happens.
    if (auto m = controller_.byId(grid_->source()->idAt(row))) controller_.openDetail(*m);
}

// Adds the machine to the selection or takes it out, depending on whether its id is already there.
// The page does not repaint the box itself: setting selected raises the signal that leads to the
// next render. Rows without a tick box are refused here as well, as the click handler does not
// check that.
void FleetView::toggleTick(int row) {
    if (!grid_->source()->offeredAt(row)) return;
    const QString id = grid_->source()->idAt(row);
    const auto machine = controller_.byId(id);
    if (!machine) return;
    const QList<Machine>& now = controller_.selected();
    const bool ticked = std::any_of(now.begin(), now.end(), [&](const Machine& m) { return m.id == id; });
    controller_.selected.set(ticked ? selectionAfter(now, {id}, {}) : selectionAfter(now, {}, {*machine}));
}

// Works out the header box from the shown rows that can be ticked; selected machines outside these
// rows do not count. With five rows of which three can be ticked, two ticked give a partial check
// and three a full one. If no row can be ticked, the box is unchecked.
Qt::CheckState FleetView::tickAllState() const {
    QSet<QString> ticked;
    for (const Machine& m : controller_.selected()) ticked.insert(m.id);
    const _MachineSource* s = grid_ ? grid_->source() : nullptr;
    int tickable = 0, on = 0;
    for (int r = 0; s && r < s->rowCount(); ++r) {
        if (!s->offeredAt(r)) continue;
        ++tickable;
        on += ticked.contains(s->idAt(r));
    }
    if (tickable == 0 || on == 0) return Qt::Unchecked;
    return on == tickable ? Qt::Checked : Qt::PartiallyChecked;
}

// A full check is taken away and any other state, a partial one included, becomes full. Just the
// shown rows are handed over for adding or removing, so a search limits what the header box
// changes.
void FleetView::tickAll() {
    const _MachineSource* s = grid_->source();
    QList<Machine> tickable;
    QStringList ids;
    for (int r = 0; r < s->rowCount(); ++r) {
        if (!s->offeredAt(r)) continue;
        if (auto m = controller_.byId(s->idAt(r))) tickable.append(*m), ids.append(m->id);
    }
    if (tickAllState() == Qt::Checked) controller_.selected.set(selectionAfter(controller_.selected(), ids, {}));
    else controller_.selected.set(selectionAfter(controller_.selected(), {}, tickable));
}

// Common entry for clicks and keys on the row buttons. The right to act and the machine itself are
// checked again here, because the row may have changed since it was drawn.
void FleetView::runAction(int row, _RowActions::Action action) {
    if (!grid_->source()->offeredAt(row)) return;
    const auto machine = controller_.byId(grid_->source()->idAt(row));
    if (!machine) return;
    switch (action) {
        case _RowActions::Action::edit: controller_.openEditor(*machine); break;
        case _RowActions::Action::toggle:
            // Asked while another write runs, it waits its turn rather than
            // being refused without a word.
            if (controller_.saving()) {
                // Stores the state wanted rather than a request to flip, so that runWaitingToggles
                // can see when the machine is already there.
                waitingToggles_.append({machine->id, !machine->active});
            } else {
                controller_.setActive(*machine, !machine->active);
            }
            break;
        // Deletion is not done here but asked for first; the dialog calls the controller once the
        // answer is yes.
        case _RowActions::Action::remove: _confirmDelete(this, controller_, *machine); break;
    }
}

// Works through the waiting toggles in the order they were asked for. If setActive turns saving
// on, the loop stops and the rest wait for saving to end again. Pressing Deactivate twice during a
// write stores inactive twice; once the first has made the machine inactive, the second is
// dropped.
void FleetView::runWaitingToggles() {
    while (!waitingToggles_.isEmpty() && !controller_.saving()) {
        // Taken off the list before setActive is called, so a nested run would not start the same
        // toggle again.
        const WaitingToggle next = waitingToggles_.takeFirst();
        const std::optional<Machine> machine = controller_.byId(next.id);
        // Gone, changed meanwhile, or no longer the user's to change: nothing to do.
        if (!machine || machine->active == next.active || !controller_.canManageAt(*machine)) continue;
        controller_.setActive(*machine, next.active);
    }
}

void FleetView::changeEvent(QEvent* event) {
    // Goes through a full render because the colours sit in the model's cached looks, which
    // setMachines clears.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) scheduleRender();
    QWidget::changeEvent(event);
}

}  // namespace qrd
