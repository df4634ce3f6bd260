/*
 * Draws the people page: a stack of no-access notice or content, the content being a toolbar, an
 * optional error notice, an optional bulk bar, and a skeleton, grid or empty message. Controller,
 * auth and theme signals queue one render, which takes the visible people into a fresh
 * _PeopleSource and hands it to _Grid, whose PeopleModel sorts it and caches one RowLook per row
 * for PeopleDelegate to paint. Ticks, taps and keys go back through UsersView to the controller,
 * and the signals they raise bring the next render. A source is a snapshot with fonts, theme and
 * ticked ids fixed when it is made, so any change to these needs a new one.
 */
#include "app/modules/users/views/users_view.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStaticText>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/app_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_math.h"
#include "app/components/data/grid_widths.h"
#include "app/components/data/painted_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_icons.h"
#include "app/data/services/auth_service.h"
#include "app/modules/users/controllers/users_controller.h"
#include "app/modules/users/views/people_parts.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace users_view {

// The switch has no default, so a compiler can warn when a status is added; the empty return
// serves a value outside the enum. _cell picks the pill's colours by comparing with these texts,
// so two statuses must not share a label.
QString statusLabel(UserStatus status) {
    switch (status) {
        case UserStatus::invited: return QStringLiteral("Invited");
        case UserStatus::active: return QStringLiteral("Active");
        case UserStatus::suspended: return QStringLiteral("Suspended");
        case UserStatus::disabled: return QStringLiteral("Deactivated");
    }
    return {};
}

// The day is taken in local time: an instant of 23:30 UTC on 4 March reads 2026-03-05 on a machine
// two hours ahead. Year first with padded month and day makes the plain text comparison of
// setSource sort by date, and a person never seen gives empty text, which comes first in ascending
// order.
QString lastSeenText(const std::optional<Instant>& seen) {
    if (!seen) return {};
    const QDate d = seen->toQDateTime().toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString countText(qsizetype visible) { return QString::number(visible) + QStringLiteral(" people"); }

QString bulkTitle(qsizetype selected) {
    return QStringLiteral("Deactivate ") + QString::number(selected) + QStringLiteral(" people?");
}

// The keys join the parts together: they name the cells _PeopleSource fills, the stored widths and
// the sort keys. The name must stay first after the tick column, because _Grid freezes the first
// two columns with ticks and the first one without. The last value of each entry says whether a
// tap on the header sorts by it.
QList<PeopleColumn> columns(bool ticks) {
    QList<PeopleColumn> out;
    if (ticks) out.append({QStringLiteral("_tick"), QString(), 52, false});
    out += QList<PeopleColumn>{
        {QStringLiteral("name"), QStringLiteral("NAME"), 210, true},
        {QStringLiteral("email"), QStringLiteral("EMAIL"), 260, true},
        {QStringLiteral("site"), QStringLiteral("SITE"), 140, true},
        {QStringLiteral("crew"), QStringLiteral("CREW"), 90, true},
        {QStringLiteral("roles"), QStringLiteral("ROLES"), 210, false},
        {QStringLiteral("permissions"), QStringLiteral("PERMISSIONS"), 210, false},
        {QStringLiteral("status"), QStringLiteral("STATUS"), 150, true},
        {QStringLiteral("lastSeen"), QStringLiteral("LAST SEEN"), 120, true},
        {QStringLiteral("actions"), QString(), 84, false},
    };
    return out;
}

namespace {
// These two columns ignore stored widths in columnWidths and get a header section that cannot be
// dragged. The resize handler in _Grid names the same two keys, so a new fixed column has to be
// added there as well.
bool fixedWidth(const QString& key) { return key == QLatin1String("_tick") || key == QLatin1String("actions"); }
}  // namespace

// Starts from each column's own width, puts a stored one in its place, and lets the email column
// take the room left over while no width is stored at all. With ticks the other columns add up to
// 1266, so a room of 1600 gives email 334, and a room of 1400 would leave 134 and gives its own
// 260 instead. The result has one width per column, in the same order.
QList<int> columnWidths(const QList<PeopleColumn>& cols, const std::function<std::optional<qreal>(const QString&)>& stored,
                        bool anyStored, int room) {
    QList<int> widths;
    int others = 0;
    int email = -1;
    for (int i = 0; i < cols.size(); ++i) {
        const PeopleColumn& c = cols[i];
        int w = c.width;
        if (!fixedWidth(c.key)) {
            if (auto s = stored(c.key)) w = int(std::lround(*s));
        }
        if (c.key == QLatin1String("email")) email = i;
        else others += w;
        widths.append(w);
    }
    // Once any width is stored, email keeps its stored or default width, so dragging one column
    // does not make another one move. Columns wider than the room are left to run past it.
    if (email >= 0 && !anyStored) widths[email] = std::max(cols[email].width, room - others);
    return widths;
}

// A tap on a column already sorted flips it in place, keeping its rank; another column is added at
// the end, ascending. Taps on name, site, name give name ascending, then name and site ascending,
// then name descending with site still second.
QList<SortKey> toggledSort(QList<SortKey> sort, const QString& key) {
    for (SortKey& k : sort) {
        if (k.key == key) {
            k.ascending = !k.ascending;
            return sort;
        }
    }
    sort.append({key, true});
    return sort;
}

// Works by id, in two passes: the held people without the unticked, in their old order, then the
// ticked ones not held yet. Held A and B with A unticked and B and C ticked give B and C, where B
// is the record held before and not the one passed in. An id in both lists is dropped and then
// added at the end.
QList<AppUser> selectionAfter(const QList<AppUser>& selected, const QStringList& unticked,
                              const QList<AppUser>& ticked) {
    QList<AppUser> out;
    for (const AppUser& u : selected)
        if (!unticked.contains(u.id)) out.append(u);
    for (const AppUser& u : ticked) {
        // Looks in out and not in selected, so a person who stands twice in ticked is added once.
        const bool held = std::any_of(out.begin(), out.end(), [&](const AppUser& s) { return s.id == u.id; });
        if (!held) out.append(u);
    }
    return out;
}

}  // namespace users_view

using namespace users_view;

namespace {

// The style is taken by value, so the size and weight set here do not reach the theme's own style.
QFont styled(TextStyle style, std::optional<double> size = std::nullopt, std::optional<int> weight = std::nullopt) {
    if (size) style.size = *size;
    if (weight) style.weight = *weight;
    return style.font();
}

// Pills in the grid are painted at 10 pixels whatever size the theme's tag style has. The same
// font is used to measure them with gridPillSize, so the text fits its pill.
QFont chipFont(const QWidget* context) {
    QFont f = AppThemeContext::appText(context).tag.font();
    f.setPixelSize(10);
    return f;
}

// Record texts in a tooltip: escaped, one a line, so a name is never markup.
QString plainTooltip(const QStringList& lines) {
    QStringList escaped;
    for (const QString& l : lines) escaped.append(l.toHtmlEscaped());
    // The qt tag makes Qt read the tooltip as rich text even when no name in it looks like markup;
    // without it the line breaks and the escapes could show as typed. A role called "A<B" arrives
    // as "A&lt;B" and shows as written.
    return QStringLiteral("<qt>") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

}  // namespace

// ---- source ----

_PeopleSource::_PeopleSource(const QWidget* context, UsersController& controller, SetStatus setStatus,
                             const QList<AppUser>& people)
    : context_(context), controller_(controller), setStatus_(std::move(setStatus)), people_(people) {
    // The fonts and the theme are looked up once here, since _cell needs them for each cell it
    // makes. tones_ keeps a pointer to the theme, which must live as long as the source is in use;
    // a theme change brings a new source through the page's render.
    const AppThemeData& t = AppThemeContext::of(context_);
    tones_.theme = &t;
    tones_.body = t.textTheme.bodyMedium.font();
    tones_.name = styled(t.textTheme.bodyMedium, 14, 600);
    tones_.figures14 = styled(t.text.bodyFigure, 14);
    tones_.figures = styled(t.text.bodyFigure);
    tones_.chip = chipFont(context_);
    // The ticks shown are those held at this moment. A later change of the selection shows when
    // the page makes the next source, which is why the page listens to the selected signal.
    for (const AppUser& u : controller_.selected()) selectedIds_.insert(u.id);
    rows_.reserve(people_.size());
    // Crew, roles and permissions stay empty until row() asks the controller for them, so a long
    // list costs little until its rows are painted or sorted. The order of the cells matters, as
    // row() writes to them by position. The status is held twice: its label for sorting and
    // display, and its enum name under _status for buildRow.
    for (const AppUser& u : people_) {
        rows_.append(PeopleRow{
            {QStringLiteral("name"), UsersController::displayName(u)},
            {QStringLiteral("email"), u.email},
            {QStringLiteral("site"), controller_.siteCode(u.defaultSiteId.value_or(QString()))},
            {QStringLiteral("crew"), QVariant()},
            {QStringLiteral("roles"), QVariant()},
            {QStringLiteral("permissions"), QVariant()},
            {QStringLiteral("status"), statusLabel(u.status)},
            {QStringLiteral("lastSeen"), lastSeenText(u.lastSeenAt)},
            {QStringLiteral("actions"), u.id},
            {QStringLiteral("_id"), u.id},
            {QStringLiteral("_status"), enumName(u.status)},
        });
    }
    filled_ = QList<bool>(rows_.size(), false);
}

// Fills the three late cells at the first request for the row and serves the stored ones
// afterwards. Positions 3, 4 and 5 are crew, roles and permissions in the constructor's list;
// moving a cell there means changing these numbers too. The index is a place in people_, not a row
// on the screen, and is not checked.
const PeopleRow& _PeopleSource::row(qsizetype i) const {
    if (!filled_[i]) {
        filled_[i] = true;
        const QString& id = people_[i].id;
        PeopleRow& r = rows_[i];
        r[3].value = controller_.crewFor(id);
        r[4].value = controller_.roleNamesFor(id);
        r[5].value = controller_.permissionsFor(id);
    }
    return rows_[i];
}

// Fills all the rows before handing them out, so a caller pays for the crew, role and permission
// lookups of each person at once.
const QList<PeopleRow>& _PeopleSource::rows() const {
    for (qsizetype i = 0; i < rows_.size(); ++i) row(i);
    return rows_;
}

// A key the row does not have gives an invalid value, which turns into empty text in sortText and
// so compares as equal between two rows.
QVariant _PeopleSource::valueOf(const PeopleRow& row, const QString& key) {
    for (const PeopleCell& c : row)
        if (c.key == key) return c.value;
    return {};
}

QString _PeopleSource::sortText(const PeopleRow& row, const QString& key) { return valueOf(row, key).toString(); }

// Turns one row into what the delegate paints, with no controller call left for the paint itself.
// Cells whose key starts with an underscore are data for this method and get no look of their own.
// Disabled and suspended people are muted, which greys their plain text cells.
RowLook _PeopleSource::buildRow(const PeopleRow& row) const {
    RowLook look;
    look.id = valueOf(row, QStringLiteral("_id")).toString();
    const QString status = valueOf(row, QStringLiteral("_status")).toString();
    look.muted = status == enumName(UserStatus::disabled) || status == enumName(UserStatus::suspended);
    for (const PeopleCell& c : row) {
        if (c.key.startsWith(QLatin1Char('_'))) continue;
        look.cells.insert(c.key, _cell(c.key, c.value, look.muted, look.id));
    }
    // The row has no tick cell, so its look is made here, also when the table shows no tick
    // column. Code that looks for ticks must therefore ask the model for the column too, as
    // stops() and nextStop() do.
    CellLook tick;
    tick.kind = CellLook::Kind::tick;
    tick.tickable = _RowActions::offered(controller_, look.id);
    tick.ticked = selectedIds_.contains(look.id);
    look.cells.insert(QStringLiteral("_tick"), tick);
    return look;
}

// Chooses kind, text, font and colours for one cell; roles, permissions, status and actions return
// early and the rest are text. For chips, text and color serve the case of no chips at all, "No
// role" or "None", while fill and ink belong to the pills.
CellLook _PeopleSource::_cell(const QString& key, const QVariant& value, bool muted, const QString& id) const {
    const AppThemeData& t = *tones_.theme;
    const QColor ink = muted ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
    const QColor faint = t.scheme.onSurfaceVariant;
    CellLook look;
    look.color = ink;
    look.font = tones_.body;
    if (key == QLatin1String("roles") || key == QLatin1String("permissions")) {
        const bool roles = key == QLatin1String("roles");
        const QStringList texts = value.toStringList();
        const grid::ChipOverflowPlan plan = grid::chipOverflow(texts, 2);
        look.kind = CellLook::Kind::chips;
        look.chips = plan.chips;
        look.more = plan.moreLabel;
        // The tooltip lists all the texts, those shown as chips included, so a cut chip can be
        // read in full there. An empty list gives no tooltip.
        look.moreTooltip = texts.isEmpty() ? QString() : plainTooltip(texts);
        look.fill = roles ? t.scheme.secondaryContainer : t.scheme.surfaceContainerHighest;
        look.ink = roles ? t.scheme.onSecondaryContainer : t.scheme.onSurfaceVariant;
        look.text = roles ? QStringLiteral("No role") : QStringLiteral("None");
        look.color = faint;
        look.font = tones_.chip;
        return look;
    }
    if (key == QLatin1String("status")) {
        look.kind = CellLook::Kind::status;
        const QString label = value.toString();
        look.text = label.toUpper();
        look.font = tones_.chip;
        // The cell holds the label and not the enum, so the labels are compared. What is none of
        // the three, the deactivated people among them, gets the outline colours.
        if (label == statusLabel(UserStatus::active)) {
            look.fill = t.colors.good;
            look.ink = t.colors.onGood;
        } else if (label == statusLabel(UserStatus::invited)) {
            look.fill = t.colors.warn;
            look.ink = t.colors.onWarn;
        } else if (label == statusLabel(UserStatus::suspended)) {
            look.fill = t.scheme.error;
            look.ink = t.scheme.onError;
        } else {
            look.fill = t.scheme.outline;
            look.ink = t.scheme.surface;
        }
        return look;
    }
    if (key == QLatin1String("actions")) {
        look.kind = CellLook::Kind::actions;
        look.menu = _RowActions::offered(controller_, id);
        look.color = faint;
        return look;
    }
    look.kind = CellLook::Kind::text;
    look.text = grid::cellText(value.toString());
    if (key == QLatin1String("name")) {
        look.font = tones_.name;
    } else if (key == QLatin1String("email") || key == QLatin1String("site")) {
        look.font = tones_.figures14;
    } else if (key == QLatin1String("crew")) {
        // The controller gives a text of its own for a person without a crew. It is set in the
        // body font and faint, to tell it from a real crew in the figures font.
        const bool none = value.toString() == UsersController::kNoCrew;
        look.font = none ? tones_.body : tones_.figures;
        if (none) look.color = faint;
    } else if (key == QLatin1String("lastSeen")) {
        look.font = tones_.figures;
        look.color = faint;
    } else if (value.toString().isEmpty()) {
        look.color = faint;
    }
    return look;
}

// ---- model ----

bool PeopleModel::setSource(std::shared_ptr<_PeopleSource> source, QList<PeopleColumn> columns, QList<SortKey> sort) {
    // Works on a list of positions and leaves the source as it is: order[row] is the person's
    // place in the source. People 0, 1, 2 called Cy, Al, Bo give the order 1, 2, 0 when sorted by
    // name.
    QList<int> order(source->size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // Sorted by each sort column in turn; a sorted column keeps ties in the
    // order of the one before it.
    if (!sort.isEmpty()) {
        const _PeopleSource& src = *source;
        // The comparison ignores case and falls through to the next sort column on a tie; when all
        // of them tie, the stable sort leaves people in the order the controller gave them.
        // Sorting by crew calls row() for the people compared, so it fills their late cells too.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (const SortKey& k : sort) {
                const int c = QString::compare(_PeopleSource::sortText(src.row(a), k.key),
                                               _PeopleSource::sortText(src.row(b), k.key), Qt::CaseInsensitive);
                if (c != 0) return k.ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    // When the same people stand in the same order under the same columns, the data is swapped
    // without a reset. The views then keep their current cell and scroll place, so a tick or a
    // changed name does not throw the keyboard back. The return value tells _Grid::reshow whether
    // it has to restore these itself.
    bool same = source_ && columns.size() == columns_.size() && order.size() == order_.size();
    for (int i = 0; same && i < order.size(); ++i) same = source->idOf(order[i]) == source_->idOf(order_[i]);
    for (int i = 0; same && i < columns.size(); ++i) same = columns[i].key == columns_[i].key;
    const bool sortMoved = sort != sort_;
    if (same) {
        source_ = std::move(source);
        order_ = std::move(order);
        sort_ = std::move(sort);
        // The looks are cached by row number and come from the source just replaced, so both paths
        // drop them before the views are told to read again.
        looks_.clear();
        if (!order_.isEmpty()) emit dataChanged(index(0, 0), index(int(order_.size()) - 1, int(columns_.size()) - 1));
        // Flipping a sort can leave the rows as they were, as with a single person, but the arrow
        // in the header still has to turn.
        if (sortMoved) emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
        return true;
    }
    beginResetModel();
    source_ = std::move(source);
    order_ = std::move(order);
    columns_ = std::move(columns);
    sort_ = std::move(sort);
    looks_.clear();
    endResetModel();
    return false;
}

int PeopleModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }
int PeopleModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

int PeopleModel::columnOf(const QString& key) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key) return i;
    return -1;
}

// Takes a row on the screen, and gives an empty id for one outside the table. The page passes it
// on to the controller, where it finds no person.
QString PeopleModel::idAt(int row) const {
    if (row < 0 || row >= order_.size()) return {};
    return source_->idOf(order_[row]);
}

// Walks the rows in order and gives -1 when the person is no longer shown, which reshow takes as
// having no place to go back to.
int PeopleModel::rowOf(const QString& id) const {
    for (int r = 0; r < order_.size(); ++r)
        if (idAt(r) == id) return r;
    return -1;
}

// Makes the look at the first request and keeps it until setSource clears the cache. The reference
// points into a hash that may move its entries when another look is added, so use it before asking
// for another row. The row must be in range.
const RowLook& PeopleModel::lookAt(int row) const {
    auto it = looks_.find(row);
    if (it == looks_.end()) it = looks_.insert(row, source_->buildRow(source_->row(order_[row])));
    return *it;
}

// Gives null for an invalid index, one past the end, or a column without a look, and the callers
// test for it. The pointer comes from lookAt and is good for as short a time.
const CellLook* PeopleModel::cellAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= order_.size() || index.column() >= columns_.size()) return nullptr;
    const RowLook& row = lookAt(index.row());
    auto it = row.cells.constFind(columns_[index.column()].key);
    return it == row.cells.constEnd() ? nullptr : &*it;
}

// The delegate paints from cellAt and not from here. For chips the text is what the cell stands
// for, such as "Tally Clerk, Mine Manager, +2", or the "No role" text when there is none. The user
// role gives the person's id in each column.
QVariant PeopleModel::data(const QModelIndex& index, int role) const {
    const CellLook* cell = cellAt(index);
    if (!cell) return {};
    switch (role) {
        case Qt::DisplayRole:
            if (cell->kind == CellLook::Kind::chips) {
                return cell->chips.isEmpty() ? cell->text
                                             : (cell->chips + (cell->more.isEmpty() ? QStringList() : QStringList{cell->more}))
                                                   .join(QStringLiteral(", "));
            }
            return cell->text;
        case Qt::ToolTipRole:
            if (cell->kind == CellLook::Kind::chips && !cell->moreTooltip.isEmpty()) return cell->moreTooltip;
            if (cell->kind == CellLook::Kind::actions && cell->menu) return kChangeStatus;
            return {};
        case Qt::UserRole: return idAt(index.row());
        default: return {};
    }
}

// The user role gives the column's key, by which PeopleHeader finds the tick column.
QVariant PeopleModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    const PeopleColumn& c = columns_[section];
    if (role == Qt::UserRole) return c.key;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    for (int i = 0; i < sort_.size(); ++i) {
        if (sort_[i].key != c.key) continue;
        // One sorted column shows just its arrow, as in "NAME ↑". With two or more, the rank
        // follows it: name descending and then site ascending read "NAME ↓1" and "SITE ↑2".
        QString mark = c.header + (sort_[i].ascending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193"));
        if (sort_.size() > 1) mark += QString::number(i + 1);
        return mark;
    }
    return c.header;
}

// ---- painting ----

namespace {

// Makes the body font once for each theme object and hands out the kept one, since the delegate
// asks for it while painting cells.
const QFont& page_body(const AppThemeData& t) {
    static QHash<const AppThemeData*, QFont> fonts;
    auto it = fonts.find(&t);
    if (it == fonts.end()) it = fonts.insert(&t, t.textTheme.bodyMedium.font());
    return *it;
}

// Paints a cell from its look; the grid's lines, hover and keyboard place too.
class PeopleDelegate final : public QStyledItemDelegate {
public:
    PeopleDelegate(QTableView* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
    // The theme in force, read at the start of each paint.
    void begin() { theme_ = &AppThemeContext::of(owner_); }

    // Both tables use this method, and owner_ is the main table in each case, because the frozen
    // one never has the focus. That is how the frozen name shares the row mark and the focus ring
    // of the main table.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto* model = static_cast<const PeopleModel*>(index.model());
        const CellLook* cell = model->cellAt(index);
        if (!cell) return;
        // theme_ is empty until begin() has run, so a paint that comes before it looks the theme
        // up for itself.
        const AppThemeData& t = theme_ ? *theme_ : AppThemeContext::of(owner_);
        const QRect r = option.rect;
        const bool current = owner_->currentIndex().row() == index.row();
        paintGridCellGround(p, r, t, option.state & QStyle::State_MouseOver, current && owner_->hasFocus());
        const QRect inner = r.adjusted(12, 0, -12, 0);
        switch (cell->kind) {
            case CellLook::Kind::text: {
                p->setPen(cell->color);
                gridTexts().draw(p, inner, cell->text, cell->font);
                break;
            }
            case CellLook::Kind::chips: {
                if (cell->chips.isEmpty()) {
                    p->setPen(cell->color);
                    gridTexts().draw(p, inner, cell->text, page_body(t));
                    break;
                }
                // The chips that fit (a cut chip keeps at least 56 px), then
                // one "+N" for the rest, those that did not fit included.
                const QFont& fm = cell->font;
                // The people's full number of texts is the chips at hand plus the number in the
                // "+N" label: two chips and "+3" make 5. The label must stay one sign followed by
                // digits for this to hold.
                const int total = int(cell->chips.size()) + (cell->more.isEmpty() ? 0 : cell->more.mid(1).toInt());
                int x = inner.left();
                int drawn = 0;
                for (const QString& chip : cell->chips) {
                    // Room for the "+N" that would follow this chip is set aside before the chip
                    // is placed. With 5 in all, the first chip leaves room for "+4" and the second
                    // for "+3"; the last of all needs none and may use the whole width.
                    const int rest = total - drawn - 1;
                    const int moreW = rest > 0 ? gridPillSize(fm, QStringLiteral("+%1").arg(rest)).width() + 4 : 0;
                    const QSize s = gridPillSize(fm, chip);
                    const int room = inner.right() - moreW - x;
                    // A short chip must fit whole and a longer one needs 56 px: with 60 px of room
                    // a chip of 90 is cut to 60, and with 50 it is left out while one of 40 is
                    // still drawn. The loop stops at the first that fails, so later chips do not
                    // jump the queue.
                    if (room < std::min(s.width(), 56)) break;
                    const int w = std::min(s.width(), room);
                    paintGridPill(p, QRect(x, r.center().y() - s.height() / 2, w, s.height()), chip, cell->fill, cell->ink,
                              cell->font);
                    x += w + 4;
                    ++drawn;
                }
                // Counted from what was drawn and not from the plan: of 5 texts with one chip
                // drawn this says "+4", although the model's label said "+3".
                if (drawn < total) {
                    const QString more = QStringLiteral("+%1").arg(total - drawn);
                    const QSize s = gridPillSize(fm, more);
                    paintGridPill(p, QRect(x, r.center().y() - s.height() / 2, s.width(), s.height()), more,
                              t.scheme.surfaceContainerHighest, t.scheme.onSurfaceVariant, cell->font);
                }
                break;
            }
            case CellLook::Kind::status: {
                const QSize s = gridPillSize(cell->font, cell->text);
                paintGridPill(p, QRect(inner.left(), r.center().y() - s.height() / 2, std::min(s.width(), inner.width()),
                                   s.height()),
                          cell->text, cell->fill, cell->ink, cell->font);
                break;
            }
            case CellLook::Kind::actions:
                if (cell->menu) {
                    // The button starts 33 px left of the cell's right edge. openMenuAt uses the
                    // same distance to line the menu up with it, so the two change together.
                    const QRect button(r.right() - 4 - 29, r.center().y() - 14, 29, 29);
                    paintPeopleGlyph(*p, PeopleGlyph::more, QRectF(button).adjusted(6, 6, -6, -6),
                                     t.scheme.onSurfaceVariant);
                }
                break;
            case CellLook::Kind::tick:
                if (cell->tickable) paintTickBox(p, r, cell->ticked ? Qt::Checked : Qt::Unchecked, t, true);
                break;
        }
        if (current && owner_->hasFocus() && owner_->currentIndex().column() == index.column())
            paintFocusRing(p, r, t.scheme.primary);
    }

private:
    QTableView* owner_;
    const AppThemeData* theme_ = nullptr;
};

}  // namespace

// ---- header ----

PeopleHeader::PeopleHeader(UsersView* page, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), page_(page) {
    // The header can be reached with Tab and keeps a section of its own for the keyboard,
    // focusSection_, apart from the table's current cell.
    setSectionsClickable(true);
    setFocusPolicy(Qt::TabFocus);
}

void PeopleHeader::setFocusSection(int section) {
    // The inner max keeps the upper bound at 0 when there are no sections yet; std::clamp needs a
    // range that is not upside down.
    focusSection_ = std::clamp(section, 0, std::max(0, count() - 1));
    viewport()->update();
}

void PeopleHeader::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    // Over the sections: the tick-all box and the keyboard's place.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    // The frozen header takes no focus itself, so it asks the main header, set through
    // drawFocusOf, whether and where to draw the ring. The main header's own sections there lie
    // under it.
    const PeopleHeader* keyboard = focusOf_ ? focusOf_ : this;
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i)) continue;
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), height());
        if (!r.intersects(event->rect())) continue;
        const QString key = model() ? model()->headerData(i, Qt::Horizontal, Qt::UserRole).toString() : QString();
        if (key == QLatin1String("_tick")) paintTickBox(&painter, r, page_->tickAllState(), t, true);
        if (keyboard->hasFocus() && keyboard->focusSection() == i) paintFocusRing(&painter, r, t.scheme.primary);
    }
}

// Left and Right step over hidden sections and stay put at either end, and the key is taken even
// then. Space and Enter do what a click on the section does, through the grid's tapHeader.
void PeopleHeader::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            int next = focusSection_;
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            do next += step;
            while (next >= 0 && next < count() && isSectionHidden(next));
            if (next >= 0 && next < count()) setFocusSection(next);
            // The frozen header shows this header's ring but gets no focus or key events, so it
            // has to be told to repaint here and on each change of focus.
            if (page_->grid()) page_->grid()->frozen()->horizontalHeader()->viewport()->update();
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

void PeopleHeader::focusInEvent(QFocusEvent* event) {
    QHeaderView::focusInEvent(event);
    viewport()->update();
    if (page_->grid()) page_->grid()->frozen()->horizontalHeader()->viewport()->update();
}

void PeopleHeader::focusOutEvent(QFocusEvent* event) {
    QHeaderView::focusOutEvent(event);
    viewport()->update();
    if (page_->grid()) page_->grid()->frozen()->horizontalHeader()->viewport()->update();
}

// ---- table ----

PeopleTable::PeopleTable(UsersView* page) : page_(page) {
    // Turning off Qt's cell-by-cell Tab leaves that key to focusNextPrevChild, which goes to cells
    // that can be acted on.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
}

// Lists the cells Tab can stop at, top to bottom: a tick box that can be ticked, then the row menu
// where one is offered. It makes the look of each row, so it costs more than nextStop, which ends
// at the first hit.
QList<QModelIndex> PeopleTable::stops() const {
    QList<QModelIndex> out;
    auto* m = static_cast<PeopleModel*>(model());
    if (!m) return out;
    const int tick = m->columnOf(QStringLiteral("_tick"));
    const int actions = m->columnOf(QStringLiteral("actions"));
    for (int r = 0; r < m->rowCount(); ++r) {
        const RowLook& look = m->lookAt(r);
        if (tick >= 0 && look.cells.value(QStringLiteral("_tick")).tickable) out.append(m->index(r, tick));
        if (look.cells.value(QStringLiteral("actions")).menu) out.append(m->index(r, actions));
    }
    return out;
}

namespace {

// The next keyboard stop after `from` (forwards or back), walking the rows
// from there; invalid when there is none.
QModelIndex nextStop(const PeopleModel* m, const QModelIndex& from, bool forward) {
    const int tick = m->columnOf(QStringLiteral("_tick"));
    const int actions = m->columnOf(QStringLiteral("actions"));
    const auto stopsOf = [&](int r) {
        QList<int> cols;
        const RowLook& look = m->lookAt(r);
        if (tick >= 0 && look.cells.value(QStringLiteral("_tick")).tickable) cols.append(tick);
        if (look.cells.value(QStringLiteral("actions")).menu) cols.append(actions);
        return cols;
    };
    const int rows = m->rowCount();
    if (rows == 0) return {};
    // With no cell to start from, the walk begins outside the table: before column 0 of the first
    // row going forward, or after the last column of the last row going back, so that row's
    // outermost stop counts.
    int r = from.isValid() ? from.row() : (forward ? 0 : rows - 1);
    const int c = from.isValid() ? from.column() : (forward ? -1 : m->columnCount());
    for (bool first = true; r >= 0 && r < rows; r += forward ? 1 : -1, first = false) {
        QList<int> cols = stopsOf(r);
        if (!forward) std::reverse(cols.begin(), cols.end());
        for (int col : cols) {
            // In the starting row the stops up to and including the present cell are passed over;
            // later rows count in full. With the tick in column 0 and the menu in column 9,
            // forward from 0 gives 9 in the same row, and forward from 9 gives the tick of the
            // next row that has a stop.
            if (first && (forward ? col <= c : col >= c)) continue;
            return m->index(r, col);
        }
    }
    return {};
}

}  // namespace

// Tab moves from stop to stop inside the table and leaves it after the last one, or before the
// first one going back. Without that last step the keyboard would be held in the grid.
bool PeopleTable::focusNextPrevChild(bool next) {
    auto* m = static_cast<PeopleModel*>(model());
    if (hasFocus() && m) {
        const QModelIndex to = nextStop(m, currentIndex(), next);
        if (to.isValid()) {
            setCurrentIndex(to);
            scrollTo(to);
            viewport()->update();
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void PeopleTable::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    auto* m = static_cast<PeopleModel*>(model());
    if (!m || m->rowCount() == 0) return;
    // Coming in with Tab starts at the first stop and with Shift+Tab at the last, whatever cell
    // was current before. A reader who may manage nobody has no stops, so the name in the first or
    // last row is taken instead. A click or a focus set by code leaves the current cell alone.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        const bool forward = event->reason() == Qt::TabFocusReason;
        QModelIndex to = nextStop(m, QModelIndex(), forward);
        if (!to.isValid()) to = m->index(forward ? 0 : m->rowCount() - 1, m->columnOf(QStringLiteral("name")));
        setCurrentIndex(to);
        scrollTo(to);
    } else if (!currentIndex().isValid()) {
        setCurrentIndex(m->index(0, m->columnOf(QStringLiteral("name"))));
    }
    viewport()->update();
}

// Enter opens the person from any column but the row menu's. Space ticks or opens the menu, and on
// other cells it is taken and does nothing, so the table's own handling of it does not run. Other
// keys, the arrows among them, go to the table.
void PeopleTable::keyPressEvent(QKeyEvent* event) {
    auto* m = static_cast<PeopleModel*>(model());
    const QModelIndex at = currentIndex();
    if (m && at.isValid()) {
        const QString key = m->columnList()[at.column()].key;
        const CellLook* cell = m->cellAt(at);
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (key == QLatin1String("actions") && cell && cell->menu) page_->openMenuAt(at.row());
                else page_->openRow(at.row());
                event->accept();
                return;
            case Qt::Key_Space:
                if (key == QLatin1String("_tick") && cell && cell->tickable) page_->toggleTick(at.row());
                else if (key == QLatin1String("actions") && cell && cell->menu) page_->openMenuAt(at.row());
                event->accept();
                return;
            default: break;
        }
    }
    QTableView::keyPressEvent(event);
    viewport()->update();
}

// ---- grid ----

_Grid::_Grid(UsersView* page, UsersController& controller) : QWidget(page), page_(page), controller_(controller) {
    // Builds two tables over one model: the full one, and a frozen one lying on its left edge that
    // shows the first columns while the rest scroll sideways. Keyboard, current cell and scroll
    // place belong to the full table, and the frozen one follows it.
    setObjectName(QStringLiteral("people.grid"));
    model_ = new PeopleModel(this);
    table_ = new PeopleTable(page);
    table_->setObjectName(QStringLiteral("people.table"));
    header_ = new PeopleHeader(page, table_);
    header_->setObjectName(QStringLiteral("people.header"));
    table_->setHorizontalHeader(header_);
    table_->setModel(model_);
    auto* delegate = new PeopleDelegate(table_, table_);
    table_->setItemDelegate(delegate);
    // The delegate reads the theme once at the start of a paint and not again for each cell.
    table_->beforePaint = [delegate] { delegate->begin(); };
    table_->setWordWrap(false);
    themed_ = new AppGridTheme(table_, false, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(themed_);
    header_->setStretchLastSection(false);
    new SidewaysWheel(table_);

    // The frozen name column: a second view of the model over the left
    // edge, a child of the table so the grid's look reaches it.
    frozen_ = new PaintedTable(table_);
    frozen_->setObjectName(QStringLiteral("people.frozen"));
    frozenHeader_ = new PeopleHeader(page, frozen_);
    frozenHeader_->setFocusPolicy(Qt::NoFocus);
    frozenHeader_->drawFocusOf(header_);
    frozen_->setHorizontalHeader(frozenHeader_);
    frozen_->setModel(model_);
    auto* frozenDelegate = new PeopleDelegate(table_, frozen_);
    frozen_->setItemDelegate(frozenDelegate);
    frozen_->beforePaint = [frozenDelegate] { frozenDelegate->begin(); };
    frozen_->setFont(table_->font());
    frozenHeader_->setFont(header_->font());
    // The header height here and the row height below are copied from the main table. If they
    // differed, the frozen names would drift away from their rows.
    frozenHeader_->setFixedHeight(header_->height());
    frozenHeader_->setDefaultAlignment(header_->defaultAlignment());
    frozenHeader_->setSectionResizeMode(QHeaderView::Fixed);
    frozenHeader_->setHighlightSections(false);
    frozen_->verticalHeader()->setVisible(false);
    frozen_->verticalHeader()->setDefaultSectionSize(table_->verticalHeader()->defaultSectionSize());
    frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setShowGrid(false);
    frozen_->setSelectionMode(QAbstractItemView::NoSelection);
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    frozen_->setWordWrap(false);
    frozen_->setMouseTracking(true);
    // The frozen table and the main viewport are both children of table_, so the viewport has to
    // go below it or it would cover the names.
    table_->viewport()->stackUnder(frozen_);
    // The frozen table has no visible scroll bar, so its rows move when the main table's do. Its
    // delegate marks the main table's current row, which is why a change of that also repaints it.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(), &QScrollBar::setValue);
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, frozen_->viewport(),
            [this] { frozen_->viewport()->update(); });

    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    frozen_->viewport()->installEventFilter(this);

    connect(header_, &QHeaderView::sectionClicked, this, &_Grid::tapHeader);
    connect(frozenHeader_, &QHeaderView::sectionClicked, this, &_Grid::tapHeader);
    // A drag by the user is stored under the column's key; the layout's own
    // widths are not.
    connect(header_, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        // Comes for drags and for the widths applyColumns sets. The frozen copy follows in both
        // cases, so the two tables agree about where the first columns end.
        if (index < frozenColumns_) {
            frozen_->setColumnWidth(index, size);
            placeFrozen();
        }
        // While applyColumns is at work nothing is stored. Otherwise the first layout would store
        // widths nobody chose, and email would stop taking up the spare room.
        if (applying_ || index >= model_->columnList().size()) return;
        const QString key = model_->columnList()[index].key;
        if (key == QLatin1String("_tick") || key == QLatin1String("actions")) return;
        // A column with nothing stored compares as different from any size, so its first drag is
        // kept, while a width equal to the stored one is not written again.
        if (controller_.widths(key) != qreal(size)) controller_.widths.set(key, size);
    });
    connect(&controller_.widths, &GridWidths::revisionChanged, this, [this] { applyColumns(); });
    // Both tables share the model, so an index from either can be used on the main one, which
    // holds the current cell. Ticks and menus that are not offered are turned away later, in
    // toggleTick and in _RowActions::menu.
    const auto tap = [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        const QString key = model_->columnList()[index.column()].key;
        table_->setCurrentIndex(index);
        if (key == QLatin1String("_tick")) page_->toggleTick(index.row());
        else if (key == QLatin1String("actions")) page_->openMenuAt(index.row());
        else page_->openRow(index.row());
    };
    connect(table_, &QTableView::clicked, this, tap);
    connect(frozen_, &QTableView::clicked, this, tap);
}

// The frozen column count is set before reshow, because applyColumns and placeFrozen read it
// there. With ticks it is two, the tick box and the name.
void _Grid::show(std::shared_ptr<_PeopleSource> source, bool ticks) {
    source_ = std::move(source);
    const bool ticksMoved = ticks != ticks_;
    ticks_ = ticks;
    frozenColumns_ = ticks ? 2 : 1;
    table_->setCoveredColumns(frozenColumns_);
    reshow();
    if (ticksMoved) applyColumns();
}

void _Grid::reshow() {
    // The place is remembered as a person's id and a column's key, since a reset makes the index
    // invalid and a sort may move the person from row 3 to row 0.
    const QModelIndex at = table_->currentIndex();
    const QString id = at.isValid() ? model_->idAt(at.row()) : QString();
    const QString column = at.isValid() && at.column() < model_->columnList().size()
                               ? model_->columnList()[at.column()].key
                               : QString();
    const int scroll = table_->verticalScrollBar()->value();
    const bool kept = model_->setSource(source_, columns(ticks_), sort_);
    // After a reset the widths are set again, the current cell follows the person, and the scroll
    // place is put back. A person who has gone leaves no current cell, and a column that has gone
    // falls back to the first. NoUpdate moves the current cell without selecting anything.
    if (!kept) {
        applyColumns();
        const int row = id.isEmpty() ? -1 : model_->rowOf(id);
        if (row >= 0) {
            const int col = std::max(0, model_->columnOf(column));
            table_->selectionModel()->setCurrentIndex(model_->index(row, col), QItemSelectionModel::NoUpdate);
        }
        table_->verticalScrollBar()->setValue(scroll);
    }
    // The tick-all box depends on the selection, about which the model sends no header signal, so
    // both headers are repainted each time.
    header_->viewport()->update();
    frozenHeader_->viewport()->update();
}

// Serves clicks on both headers and the keys of PeopleHeader. The tapped section becomes the
// keyboard's section too, so the arrow keys go on from there. Sorting runs through reshow with the
// source at hand, without asking the controller for people again.
void _Grid::tapHeader(int section) {
    if (section < 0 || section >= model_->columnList().size()) return;
    const PeopleColumn& c = model_->columnList()[section];
    header_->setFocusSection(section);
    if (c.key == QLatin1String("_tick")) {
        page_->tickAll();
        return;
    }
    if (!c.sortable) return;
    sort_ = toggledSort(sort_, c.key);
    reshow();
}

// Sets the widths on both tables and hides in the frozen one the columns past the frozen count.
// applying_ is up for as long as sections are being resized, which keeps the resize handler from
// storing these widths as the user's.
void _Grid::applyColumns() {
    applying_ = true;
    const QList<PeopleColumn>& cols = model_->columnList();
    const QList<int> widths = columnWidths(
        cols, [this](const QString& key) { return controller_.widths(key); }, !controller_.widths.isEmpty(),
        table_->viewport()->width());
    for (int c = 0; c < cols.size(); ++c) {
        header_->setSectionResizeMode(c, fixedWidth(cols[c].key) ? QHeaderView::Fixed : QHeaderView::Interactive);
        if (header_->sectionSize(c) != widths[c]) header_->resizeSection(c, widths[c]);
        frozen_->setColumnHidden(c, c >= frozenColumns_);
        if (c < frozenColumns_) frozen_->setColumnWidth(c, widths[c]);
    }
    applying_ = false;
    placeFrozen();
}

// Gives the frozen table the width of its columns, such as 52 + 210 = 262 with ticks and no stored
// widths, and the height of header and rows together. It starts inside the table's frame, so its
// lines meet the main table's. Before the first source there are no columns and it stays hidden.
void _Grid::placeFrozen() {
    if (model_->columnList().isEmpty()) {
        frozen_->hide();
        return;
    }
    frozen_->show();
    int w = 0;
    for (int c = 0; c < frozenColumns_ && c < model_->columnCount(); ++c) w += table_->columnWidth(c);
    const int fw = table_->frameWidth();
    frozen_->setGeometry(fw, fw, w, table_->viewport()->height() + header_->height());
}

void _Grid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFrozen();
}

bool _Grid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) {
        // The email column follows the room while no width is stored, so the widths are worked out
        // again then. With a stored width they do not depend on the room, and just the frozen part
        // needs placing.
        if (controller_.widths.isEmpty()) applyColumns();
        placeFrozen();
    }
    if (watched == table_ && event->type() == QEvent::Resize) placeFrozen();
    if (event->type() == QEvent::MouseMove && (watched == table_->viewport() || watched == frozen_->viewport())) {
        auto* view = watched == table_->viewport() ? static_cast<QTableView*>(table_) : frozen_;
        const QModelIndex at = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const CellLook* cell = model_->cellAt(at);
        // A row menu or tick box that is not offered shows the plain arrow, as does the empty
        // space below the rows, where there is no cell. The event goes on to the view afterwards,
        // so hovering still works.
        const bool tappable = cell && (cell->kind != CellLook::Kind::actions || cell->menu) &&
                              (cell->kind != CellLook::Kind::tick || cell->tickable);
        view->viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- toolbar ----

_Toolbar::_Toolbar(UsersController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), text_(controller.search()) {
    // The field starts with the search the controller holds, so the text and the list agree from
    // the start. Typing writes to the controller's search, and the page's listener on it renders
    // the new list.
    setObjectName(QStringLiteral("people.toolbar"));
    search_ = new AppTextField({.label = QStringLiteral("Search"),
                                .controller = &text_,
                                .icon = FieldIcon::search,
                                .hint = kSearchHint,
                                .maxLines = 1,
                                .onChanged = [this](const QString& text) { controller_.search.set(text); }},
                               this);
    search_->setObjectName(QStringLiteral("people.search"));
    count_ = new ElidedLabel(QString(), this);
    count_->setObjectName(QStringLiteral("people.count"));
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(count_, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    count_->setTextFormat(Qt::PlainText);
    // As tall as the field's box, its text on the box's middle.
    count_->setMinimumHeight(44);
    count_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    invite_ = new QPushButton(QStringLiteral("Invite"), this);
    invite_->setObjectName(QStringLiteral("people.invite"));
    invite_->setIcon(peopleIcon(PeopleGlyph::personAdd, 18, t.scheme.onPrimary, devicePixelRatioF()));
    invite_->setIconSize(QSize(18, 18));
    connect(invite_, &QPushButton::clicked, this, [this] { controller_.openInvite(); });
    arrangeFor(width() > 0 ? width() : 1024);
}

void _Toolbar::setCount(qsizetype visible) { count_->setText(countText(visible)); }
void _Toolbar::setInvite(bool shown) { invite_->setVisible(shown); }

// Called on each resize, but it rebuilds the layout just when the width crosses kToolbarEdge, or
// at the first call, when oneRow_ says nothing yet.
void _Toolbar::arrangeFor(int width) {
    const bool one = width >= kToolbarEdge;
    if (arranged_ && one == oneRow_) return;
    arranged_ = true;
    oneRow_ = one;
    // A widget keeps its layout until that is deleted, and setLayout is refused while there is
    // one. The field, count and button are children of the toolbar, so they outlive it and go into
    // the next layout.
    delete layout();
    if (one) {
        search_->setFixedWidth(320);
        LayoutEntry count(count_);  // the rest of the row, level with the field's box
        count.stretch = 1;
        count.alignment = Qt::AlignBottom;
        setLayout(Row{Aligned{search_, Qt::AlignBottom}, Spacing{16}, count, Spacing{12}, Aligned{invite_, Qt::AlignBottom}}
                      .build());
    } else {
        // setFixedWidth fixed both the least and the greatest width, so both have to be freed
        // before the field can fill the narrow layout.
        search_->setMinimumWidth(0);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
        setLayout(Column{search_, Spacing{10}, Row{Flex{count_, 1}, Spacing{12}, invite_}}.build());
    }
}

void _Toolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFor(width());
}

void _Toolbar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        const AppThemeData& t = AppThemeContext::of(this);
        // The icon is a picture drawn in one colour and does not follow the palette, so it is made
        // again for the new theme.
        invite_->setIcon(peopleIcon(PeopleGlyph::personAdd, 18, t.scheme.onPrimary, devicePixelRatioF()));
        AppTheme::styleText(count_, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    }
    QWidget::changeEvent(event);
}

// ---- row actions, no access, bulk ----

bool _RowActions::offered(const UsersController& controller, const QString& userId) {
    if (!controller.canManage() || !controller.byId(userId)) return false;
    return controller.mayManage(userId);
}

// Returns null when nothing is offered, and the caller must test for it. The menu deletes itself
// on closing, so a pointer to it must not be used after that. The controller is held by reference
// and has to outlive the menu.
QMenu* _RowActions::menu(const QString& userId, UsersController& controller, const _PeopleSource::SetStatus& setStatus,
                         QWidget* parent) {
    if (!offered(controller, userId)) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("people.status_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QPair<QString, UserStatus>> items{{QStringLiteral("Set active"), UserStatus::active},
                                                  {QStringLiteral("Suspend"), UserStatus::suspended},
                                                  {QStringLiteral("Deactivate"), UserStatus::disabled}};
    for (const auto& [label, status] : items) {
        QAction* a = menu->addAction(label);
        const UserStatus to = status;
        QObject::connect(a, &QAction::triggered, menu, [&controller, userId, setStatus, to] {
            // Chosen also when it is the person's status now.
            if (auto person = controller.byId(userId)) setStatus(*person, to);
        });
    }
    return menu;
}

_NoAccess::_NoAccess(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("people.no_access"));
    const AppThemeData& t = AppThemeContext::of(this);
    auto* lock = new PeopleGlyphIcon(PeopleGlyph::lock, 38, [](const AppThemeData& d) { return d.scheme.onSurfaceVariant; });
    auto* title = new QLabel(kNoAccess);
    title->setObjectName(QStringLiteral("people.no_access.title"));
    AppTheme::styleText(title, t.textTheme.titleMedium, t.scheme.onSurface);
    auto* ask = new QLabel(kAskAdmin);
    AppTheme::styleText(ask, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    for (QLabel* l : {title, ask}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    setLayout(Column{Stretch{}, Aligned{lock, Qt::AlignHCenter}, Spacing{12}, title, Spacing{6}, ask, Stretch{}}
                  .margins(24)
                  .build());
    keepTextsPlain(this);
}

// Opens the question and returns at once; the answer comes later through the future. An answer
// that is missing counts as a no, so just the Deactivate button changes anyone. The controller is
// kept as a pointer and must still exist when the answer comes.
AppDialog* _confirmBulk(QWidget* context, UsersController& controller) {
    const qsizetype n = controller.selected().size();
    auto* d = new AppDialog(bulkTitle(n), context);
    d->setObjectName(QStringLiteral("people.bulk_dialog"));
    ModalAnswer<bool> answer(d);
    auto* text = new QLabel(kBulkText);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    const AppThemeData& t = AppThemeContext::of(context);
    AppTheme::styleText(text, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    d->setContent(text);
    d->addAction(QStringLiteral("Cancel"), [answer] { answer.give(false); }, DialogActionStyle::text,
                 QStringLiteral("people.bulk_cancel"));
    QPushButton* yes = d->addAction(QStringLiteral("Deactivate"), [answer] { answer.give(true); },
                                    DialogActionStyle::danger, QStringLiteral("people.bulk_confirm"));
    d->setDefaultAction(yes);
    UsersController* c = &controller;
    answer.future().then([c](std::optional<bool> yes) {
        if (yes.value_or(false)) c->setStatusSelected(UserStatus::disabled);
    });
    d->open(yes);
    return d;
}

// ---- page ----

UsersView::UsersView(UsersController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), workers_(Scheduler::system(), QStringLiteral("people page")) {
    // Builds the whole page once and shows or hides its parts later by switching the two stacks,
    // so the search field and the grid keep their state from one render to the next.
    setObjectName(QStringLiteral("people"));
    pages_ = new QStackedLayout(this);
    noAccess_ = new _NoAccess(this);
    pages_->addWidget(noAccess_);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("people.content"));
    pages_->addWidget(content_);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(20, 16, 20, 16);
    column_->setSpacing(12);
    toolbar_ = new _Toolbar(controller_, content_);
    column_->addWidget(toolbar_);
    auto* bodyHolder = new QWidget(content_);
    body_ = new QStackedLayout(bodyHolder);
    skeleton_ = new GridSkeleton(9);
    skeleton_->setFixedHeight(grid::kHeaderHeight + kSkeletonRows * grid::kRowHeight);
    auto* skeletonHolder = new QWidget;
    auto* sl = new QVBoxLayout(skeletonHolder);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(skeleton_);
    sl->addStretch(1);
    // The skeleton's holder must be the first page of the body, as render() chooses it by index 0.
    // The holder keeps the skeleton at the top with its fixed height when the body is taller.
    body_->addWidget(skeletonHolder);
    grid_ = new _Grid(this, controller_);
    body_->addWidget(grid_);
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("people.empty"));
    emptyLabel_ = new QLabel;
    emptyLabel_->setObjectName(QStringLiteral("people.empty.title"));
    emptyLabel_->setTextFormat(Qt::PlainText);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    auto* groups = new PeopleGlyphIcon(PeopleGlyph::groups, 38, [](const AppThemeData& d) { return d.scheme.onSurfaceVariant; });
    empty_->setLayout(Column{Stretch{}, Aligned{groups, Qt::AlignHCenter}, Spacing{12}, emptyLabel_, Stretch{}}.build());
    body_->addWidget(empty_);
    column_->addWidget(bodyHolder, 1);
    // Tab goes from the search field to the grid's header and then its rows; renderBulk adds the
    // bulk bar's buttons after those.
    QWidget::setTabOrder(toolbar_->search()->editor(), grid_->header());
    QWidget::setTabOrder(grid_->header(), grid_->table());

    // A value the page or its source reads has to be in this list, or a change of it would not
    // show. The theme is here because a source keeps fonts and colours.
    workers_.everAll({controller_.users.signal(), controller_.sites.signal(), controller_.roleDefs.signal(),
                      controller_.rolePermissions.signal(), controller_.roleGrants.signal(),
                      controller_.postings.signal(), controller_.personalGrants.signal(), controller_.loading.signal(),
                      controller_.error.signal(), controller_.search.signal(), controller_.selected.signal(),
                      AppThemeContext::active().signal()},
                     [this] { scheduleRender(); });
    if (auth) {
        workers_.everAll({auth->permissions.signal(), auth->permissionsBySite.signal(), auth->grants.signal(),
                          auth->user.signal()},
                         [this] { scheduleRender(); });
    }
    // The first render runs directly, so the page is filled before it is shown and does not wait
    // for a signal.
    render();
}

// A load that changes users, roles and grants in one go leads to one render, since the first
// signal sets pending_ and the others find it set. Queuing also lets a click end first: the bulk
// bar's Clear button changes the selection, and a render at once would delete that button inside
// its own click. The queued call is dropped if the page is destroyed.
void UsersView::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

// Renders without waiting for the event loop. A render queued before still runs afterwards.
void UsersView::renderNow() { render(); }

bool UsersView::showsNoAccess() const { return pages_->currentWidget() == noAccess_; }

// The stack holds the skeleton inside a plain holder, so for that page this returns the skeleton
// itself and not the holder.
QWidget* UsersView::body() const {
    QWidget* w = body_->currentWidget();
    return w == grid_ || w == empty_ ? w : static_cast<QWidget*>(skeleton_);
}

void UsersView::render() {
    pending_ = false;
    // Without the right to read, the method ends here: no people are asked for and the content
    // stays as it was, out of sight behind the notice.
    if (!controller_.canRead()) {
        pages_->setCurrentWidget(noAccess_);
        return;
    }
    pages_->setCurrentWidget(content_);
    const QList<AppUser> visible = controller_.visibleUsers();
    toolbar_->setCount(visible.size());
    toolbar_->setInvite(controller_.canInvite());
    // The notice comes before the bulk bar, because the bar's place in the column depends on
    // whether a notice is there.
    renderNotice();
    renderBulk();
    source_ = std::make_shared<_PeopleSource>(
        this, controller_, [this](const AppUser& u, UserStatus s) { controller_.setStatus(u, s); }, visible);
    // The skeleton shows for a load with nothing to show yet; a reload with people at hand keeps
    // the grid on the screen. With nobody visible, the message tells an empty organisation from a
    // search that matches no one.
    if (controller_.loading() && visible.isEmpty()) {
        body_->setCurrentIndex(0);
    } else if (!visible.isEmpty()) {
        grid_->show(source_, controller_.canManage());
        body_->setCurrentWidget(grid_);
    } else {
        emptyTitle_ = controller_.users().isEmpty() ? kNobodyHere : kNobodyMatches;
        if (emptyLabel_->text() != emptyTitle_) {
            emptyLabel_->setText(emptyTitle_);
            const AppThemeData& t = AppThemeContext::of(this);
            AppTheme::styleText(emptyLabel_, t.textTheme.titleMedium, t.scheme.onSurface);
        }
        // The grid gets the empty source although it is hidden, so its model does not go on
        // holding people who are no longer in the list.
        grid_->show(source_, controller_.canManage());
        body_->setCurrentWidget(empty_);
    }
}

void UsersView::renderNotice() {
    const QString text = controller_.error();
    // Nothing is done when the same text is already shown or there is none to show. A changed text
    // makes a new notice. notice_ has to read as null once its widget is deleted, as nothing here
    // resets it after the delete.
    if (text == noticeText_ && (notice_ || text.isEmpty())) return;
    noticeText_ = text;
    if (notice_) delete notice_;
    if (text.isEmpty()) return;
    auto* notice = new GridNotice(text);
    notice->setObjectName(QStringLiteral("people.notice"));
    keepTextsPlain(notice);
    // Place 1 is right below the toolbar. A bulk bar already standing there moves down to 2, the
    // same place renderBulk chooses when the notice was there first.
    column_->insertWidget(1, notice);
    notice_ = notice;
}

void UsersView::renderBulk() {
    // Someone who may not manage counts as having nobody selected, so the bar goes away even while
    // the controller still holds a selection.
    const int n = controller_.canManage() ? int(controller_.selected().size()) : 0;
    if (n == bulkCount_ && (bulk_ || n == 0)) return;
    bulkCount_ = n;
    // Asked before the bar is deleted, as the focus is gone afterwards. It moves to the table when
    // the bar goes away, and to the new Deactivate button when the bar is made again for another
    // number, so the keyboard user is not sent back to the start of the page.
    const bool hadFocus = bulk_ && bulk_->isAncestorOf(QApplication::focusWidget());
    if (bulk_) delete bulk_;
    if (n == 0) {
        if (hadFocus) grid_->table()->setFocus(Qt::OtherFocusReason);
        return;
    }
    auto* suspend = new QPushButton(QStringLiteral("Suspend"));
    suspend->setObjectName(QStringLiteral("people.bulk_suspend"));
    suspend->setProperty("variant", QStringLiteral("outlined"));
    connect(suspend, &QPushButton::clicked, this, [this] { controller_.setStatusSelected(UserStatus::suspended); });
    auto* deactivate = new QPushButton(QStringLiteral("Deactivate ") + QString::number(n));
    deactivate->setObjectName(QStringLiteral("people.bulk_deactivate"));
    deactivate->setProperty("variant", QStringLiteral("danger"));
    connect(deactivate, &QPushButton::clicked, this, [this] { _confirmBulk(this, controller_); });
    // Made under the page, so it takes the page's theme for its colours.
    auto* bar = new GridBulkBar(n, [this] { controller_.selected.set({}); }, {suspend, deactivate}, this);
    bar->setObjectName(QStringLiteral("people.bulk_bar"));
    if (auto* clear = bar->findChild<QPushButton*>(QStringLiteral("grid.bulkBar.clear")))
        clear->setProperty("variant", QStringLiteral("text"));
    column_->insertWidget(notice_ ? 2 : 1, bar);
    bulk_ = bar;
    // The keyboard reaches the bar after the grid's rows.
    QWidget* last = grid_->table();
    for (QWidget* w : bar->findChildren<QPushButton*>()) {
        QWidget::setTabOrder(last, w);
        last = w;
    }
    if (hadFocus) deactivate->setFocus(Qt::OtherFocusReason);
}

// The row is one on the screen and is turned into an id first. A row out of range or a person the
// controller no longer knows opens nothing.
void UsersView::openRow(int row) {
    const QString id = grid_->model()->idAt(row);
    if (auto person = controller_.byId(id)) controller_.openDetail(*person);
}

// Checks the right again, since a click on the tick column comes here for people without a box
// too. The new list is made in full before it is set, so the list being read is not changed under
// way, and the signal from the controller redraws the box.
void UsersView::toggleTick(int row) {
    const QString id = grid_->model()->idAt(row);
    if (!_RowActions::offered(controller_, id)) return;
    const auto person = controller_.byId(id);
    if (!person) return;
    const QList<AppUser>& now = controller_.selected();
    const bool ticked = std::any_of(now.begin(), now.end(), [&](const AppUser& u) { return u.id == id; });
    controller_.selected.set(ticked ? selectionAfter(now, {id}, {}) : selectionAfter(now, {}, {*person}));
}

// Counts just the people in the present list who can be ticked, so a search changes the state
// without a change of the selection. Three tickable people with one ticked give the partial state,
// all three the full one; a list where nobody can be ticked stays unchecked.
Qt::CheckState UsersView::tickAllState() const {
    if (!source_) return Qt::Unchecked;
    QSet<QString> ticked;
    for (const AppUser& u : controller_.selected()) ticked.insert(u.id);
    int tickable = 0, on = 0;
    for (const AppUser& u : source_->people()) {
        if (!_RowActions::offered(controller_, u.id)) continue;
        ++tickable;
        on += ticked.contains(u.id);
    }
    if (tickable == 0 || on == 0) return Qt::Unchecked;
    return on == tickable ? Qt::Checked : Qt::PartiallyChecked;
}

// Unticks when all the tickable people in the list are ticked, and otherwise ticks those still
// missing, so a partly ticked list becomes full first. Selected people outside the present list
// stay as they are: with A ticked and hidden by a search, ticking B and C gives A, B and C.
void UsersView::tickAll() {
    if (!source_ || !controller_.canManage()) return;
    QList<AppUser> tickable;
    for (const AppUser& u : source_->people())
        if (_RowActions::offered(controller_, u.id)) tickable.append(u);
    if (tickAllState() == Qt::Checked) {
        QStringList ids;
        for (const AppUser& u : tickable) ids.append(u.id);
        controller_.selected.set(selectionAfter(controller_.selected(), ids, {}));
    } else {
        controller_.selected.set(selectionAfter(controller_.selected(), {}, tickable));
    }
}

void UsersView::openMenuAt(int row) {
    const QString id = grid_->model()->idAt(row);
    QMenu* menu = _RowActions::menu(id, controller_, source_ ? source_->setStatus() : _PeopleSource::SetStatus{}, this);
    // A row without a menu ends here, before the open menu is touched. An older menu is closed
    // before menu_ takes the new one, and as a closing menu deletes itself, menu_ must read as
    // null once that has happened.
    if (!menu) return;
    if (menu_) menu_->close();
    menu_ = menu;
    PeopleTable* table = grid_->table();
    const int actions = grid_->model()->columnOf(QStringLiteral("actions"));
    const QRect cell = table->visualRect(grid_->model()->index(row, actions));
    // The menu opens under the button the delegate paints, 33 px from the cell's right edge. The
    // cell is measured in the table's viewport, so the point has to be mapped to the screen from
    // there.
    menu->popup(table->viewport()->mapToGlobal(QPoint(cell.right() - 33, cell.bottom())));
}

void UsersView::changeEvent(QEvent* event) {
    // The render is queued and not run inside the event, so a style and a palette change that come
    // together lead to one render.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) scheduleRender();
    QWidget::changeEvent(event);
}

}  // namespace qrd
