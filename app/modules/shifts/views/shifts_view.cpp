/*
 * Draws the list of shifts as a painted grid under a toolbar, with a skeleton while an empty list
 * is loading and a title when there is nothing to list. A signal from the controller, the user's
 * rights or the theme queues one ShiftsView::render, which makes a new _ShiftSource and hands it
 * to _Grid; ShiftsModel orders row numbers over it and builds a row's look when first asked for
 * it. Two views share that model, the second holding the date column still. Row buttons and chips
 * are painted, not widgets: drawing, clicks and tooltips take their places from the same
 * functions. Mouse and keyboard both end in ShiftsView::runAction.
 */
#include "app/modules/shifts/views/shifts_view.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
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

#include "app/components/common/layout_builders.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_math.h"
#include "app/components/data/grid_widths.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_icons.h"
#include "app/components/icons/app_icons.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/shifts/shift_moves.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

QString shiftHoursLabel(const Shift& shift) { return shifts::hoursText(shift.startsAt, shift.endsAt); }

namespace shifts_page {

using namespace shifts;

namespace {

// The key that ties the actions column together: the source's value, the keyboard's stops, the
// fixed width and the widths not stored all compare with it. ShiftsView::openMenuAt spells the
// same text out, so the two must change together.
const QString kActions = QStringLiteral("actions");
const QString kLogsheetIcon = QStringLiteral("assets/icons/nav/logsheet.svg");
const QString kEditIcon = QStringLiteral("assets/icons/ui/edit.svg");
const QString kMoreIcon = QStringLiteral("assets/icons/ui/more.svg");
const QString kAddIcon = QStringLiteral("assets/icons/ui/add.svg");
const QString kCalendarIcon = QStringLiteral("assets/icons/ui/calendar.svg");

// Record texts in a tooltip: escaped, one a line, so a name is never markup.
QString plainTip(const QStringList& lines) {
    // Each line is escaped before the join, so the only markup left is the <br> put between them:
    // "A<B" becomes "A&lt;B". The <qt> around the whole makes the tooltip read it as rich text
    // even when a single plain line is given; without it the escapes could show as typed.
    QStringList escaped;
    for (const QString& l : lines) escaped.append(l.toHtmlEscaped());
    return QStringLiteral("<qt>") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

}  // namespace

}  // namespace shifts_page

// Gives the fill first and the text colour second; callers unpack the pair in that order. The
// return after the switch serves a value outside the enum with the same colours as a closed shift.
std::pair<QColor, QColor> shiftStatusColours(ShiftStatus status, const AppThemeData& t) {
    switch (status) {
        case ShiftStatus::open: return {t.scheme.primary, t.scheme.onPrimary};
        case ShiftStatus::in_progress: return {t.colors.good, t.colors.onGood};
        case ShiftStatus::pending_approval: return {t.colors.warn, t.colors.onWarn};
        // The tertiary tint: the theme's tertiary is the green of a running
        // shift, and a signed shift must not read as one.
        case ShiftStatus::approved:
            // A theme may leave the tertiary container unset, which shows as an invalid colour;
            // the secondary pair then stands in, so the chip still gets a fill and an ink that
            // belong together.
            if (t.scheme.tertiaryContainer.isValid())
                return {t.scheme.tertiaryContainer, t.scheme.onTertiaryContainer};
            return {t.scheme.secondaryContainer, t.scheme.onSecondaryContainer};
        // The muted ink as the fill: the light outline under the surface's
        // colour cannot be read.
        case ShiftStatus::closed: return {t.scheme.onSurfaceVariant, t.scheme.surface};
    }
    return {t.scheme.onSurfaceVariant, t.scheme.surface};
}

namespace shifts_page {

namespace {

// The keyboard's ring: the ink in the dark theme, whose primary is the
// outline's own grey.
QColor ring(const AppThemeData& t) {
    return t.scheme.brightness == Brightness::dark ? t.scheme.onSurface : t.scheme.primary;
}

// The muted icon of the empty state, in the theme's colour at paint time.
class MutedIcon final : public ConIcon {
public:
    MutedIcon(const QString& asset, int size, QWidget* parent = nullptr) : ConIcon(asset, size, std::nullopt, parent) {}
    QColor effectiveColor() const override { return AppThemeContext::scheme(this).onSurfaceVariant; }
};

}  // namespace

// ---- row actions ----

std::optional<ShiftStatus> _RowActions::_nextStates(ShiftStatus status, bool mayApprove) {
    // A shift waiting for approval moves on only for someone who may approve; every other status
    // takes whatever nextStatus gives, and none means the row has no menu.
    if (status == ShiftStatus::pending_approval && !mayApprove) return std::nullopt;
    return nextStatus(status);
}

// The lookup by id for callers that hold no shift, such as the menu. A shift the controller no
// longer has gives no offer, which is not the same as an offer with no next status.
std::optional<RowOffer> _RowActions::offer(const QString& shiftId, const ShiftsController& controller) {
    const std::optional<Shift> shift = controller.byId(shiftId);
    if (!shift) return std::nullopt;
    return offerFor(*shift, controller);
}

// Works out what a row's buttons may do for the signed-in user. The answer is kept in the row's
// look, so a change of rights shows only once a new source is made; the page listens to the
// rights' signals for that.
RowOffer _RowActions::offerFor(const Shift& shift, const ShiftsController& controller) {
    RowOffer out;
    // The writer and the approver are asked at the shift's own pit.
    out.writer = controller.mayWrite(shift);
    // Without an auth service nobody counts as an approver. The next status is filled in for a
    // writer only, so the right to approve adds nothing for someone mayWrite turns down.
    const AuthService* auth = controller.auth();
    const bool mayApprove = auth && auth->canAt(kApprove, shift.siteId);
    if (out.writer) out.next = _nextStates(shift.status, mayApprove);
    return out;
}

// The edit button stays on a row the user may not change, but its tip then says that it only shows
// the shift.
QString _RowActions::tooltip(Action action, const RowOffer& offer) {
    switch (action) {
        case Action::logsheet: return kOpenLogsheet;
        case Action::edit: return offer.writer ? kEditAndRoster : kView;
        case Action::status: return kChangeStatus;
    }
    return {};
}

QRect _RowActions::box(const QRect& cell, int index, int n) {
    // Three places whatever the row offers, so each action keeps its column
    // down the grid; a row without the menu leaves its place empty.
    (void)n;
    constexpr int kButton = 32;
    constexpr int kPlaces = 3;
    // The three places are counted back from 6 px inside the cell's right edge. With cell.right()
    // at 199, right is 193 and the boxes cover 98 to 129, 130 to 161 and 162 to 193: no gap and no
    // overlap. Painting, clicks and tooltips all call this, so a change here moves them together.
    const int right = cell.right() - 6;
    return {right - (kPlaces - index) * kButton + 1, cell.center().y() - kButton / 2, kButton, kButton};
}

// Tests only the places the offer fills, so a click on the empty third place of a row without a
// menu hits nothing. The index doubles as the Action value, which ties the enum's order to the
// order of the buttons on screen.
std::optional<_RowActions::Action> _RowActions::at(const QRect& cell, const QPoint& point, const RowOffer& offer) {
    const int n = count(offer);
    for (int i = 0; i < n; ++i)
        if (box(cell, i, n).contains(point)) return Action(i);
    return std::nullopt;
}

// Makes the menu with the row's one move, or gives null when the shift is gone or has nowhere to
// go, so a caller must check. The menu deletes itself on closing; a pointer to it must not be used
// after that.
QMenu* _RowActions::menu(const QString& shiftId, ShiftsController& controller, QWidget* parent) {
    const std::optional<RowOffer> o = offer(shiftId, controller);
    if (!o || !o->next) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("shifts.status_menu"));
    menu->setProperty("tall", true);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* a = menu->addAction(moveLabel(*o->next));
    a->setObjectName(QStringLiteral("shifts.move.") + enumName(*o->next));
    const ShiftStatus to = *o->next;
    ShiftsController* c = &controller;
    // The id is captured and not the shift, because the list may change while the menu is open:
    // the shift is looked up again on the click, and nothing happens if it has gone. The target
    // status stays the one the label showed. The controller is held by plain pointer and has to
    // outlive the menu.
    QObject::connect(a, &QAction::triggered, menu, [c, shiftId, to] {
        if (auto shift = c->byId(shiftId)) c->setStatus(*shift, to);
    });
    return menu;
}

// Lays out the name chips of one roster cell and the "+N" for the rest. The delegate and the
// tooltip both call it with the cell's rectangle, so a tip belongs to the chip seen under the
// mouse. An empty roster gives no places, and the delegate then writes the cell's text instead.
QList<ChipPlace> rosterChips(const CellLook& cell, const QRect& rect) {
    QList<ChipPlace> out;
    if (cell.chips.isEmpty()) return out;
    constexpr int kGap = 4;
    constexpr int kLeast = 40;  // a cut name chip keeps this much
    const QRect inner = rect.adjusted(12, 0, -12, 0);
    const QStringList all = cell.chips + cell.rest;
    // The name chips share what the "+N" chip leaves, a long name cut
    // before a short one; a chip that would fall under its least width goes
    // into the "+N" instead.
    int shown = int(cell.chips.size());
    QList<int> widths;
    // Tries the most chips first and drops the last one each round. It stops when all the chips
    // left have their least width, or at a single chip however narrow, so at least one name is
    // placed. The "+N" is measured anew each time, because its number, and with it its width,
    // grows as chips go.
    for (; shown > 0; --shown) {
        const int rest = int(all.size()) - shown;
        const int moreW = rest > 0 ? gridPillSize(cell.font, QStringLiteral("+%1").arg(rest)).width() + kGap : 0;
        int room = inner.width() - moreW - kGap * (shown - 1);
        QList<int> natural;
        for (int i = 0; i < shown; ++i) natural.append(gridPillSize(cell.font, all[i]).width());
        // Water-filling: chips narrower than an even share keep their width.
        widths = natural;
        QList<int> open;
        for (int i = 0; i < shown; ++i) open.append(i);
        // The narrowest goes first so that what it leaves over passes to the wider ones. With 150
        // px of room and chips of 40 and 200: the first share is 150 / 2 = 75 and the chip keeps
        // its 40; the second share is 110 / 1, so the long name is cut to 110. The chips are still
        // placed in their own order, since only the indices are sorted.
        std::sort(open.begin(), open.end(), [&](int a, int b) { return natural[a] < natural[b]; });
        for (int k = 0; k < open.size(); ++k) {
            const int share = room / int(open.size() - k);
            const int i = open[k];
            widths[i] = std::min(natural[i], share);
            room -= widths[i];
        }
        if (*std::min_element(widths.begin(), widths.end()) >= kLeast || shown == 1) break;
    }
    int x = inner.left();
    const int h = gridPillSize(cell.font, all.first()).height();
    const int y = rect.center().y() - h / 2;
    for (int i = 0; i < shown; ++i) {
        // In a very narrow cell the room can drop below zero once the "+N" and the gaps are taken
        // off; the width is held at zero then.
        const int w = std::max(0, widths[i]);
        out.append({QRect(x, y, w, h), all[i], plainTip({all[i]}), false});
        x += w + kGap;
    }
    if (shown < all.size()) {
        const QString more = QStringLiteral("+%1").arg(all.size() - shown);
        const QSize s = gridPillSize(cell.font, more);
        // The "+N" chip carries all the names not shown as its tip, both those chipOverflow left
        // out and those dropped above for want of room.
        out.append({QRect(x, y, s.width(), s.height()), more, plainTip(all.mid(shown)), true});
    }
    return out;
}

// ---- source ----

_ShiftLookups::_ShiftLookups(const ShiftsController& controller)
    : sites_(controller.sites()), users_(controller.users()), assignments_(controller.assignments()) {
    // Read through const, so the lists held stay the controller's own.
    for (const Site& s : std::as_const(sites_))
        if (!codes_.contains(s.id)) codes_.insert(s.id, s.code);
    // On a repeated user id the first entry wins, as it does for sites. A full name that is
    // missing or only blanks gives way to the e-mail address.
    for (const AppUser& u : std::as_const(users_)) {
        if (names_.contains(u.id)) continue;
        const QString full = u.fullName.value_or(QString()).trimmed();
        names_.insert(u.id, full.isEmpty() ? u.email : full);
    }
    // Needs names_ to be complete, so it comes after the users' loop; run earlier, each person
    // would come out as "--". An assignment whose user is not in the list is still counted, under
    // that text.
    for (const ShiftAssignment& a : std::as_const(assignments_)) rosters_[a.shiftId].append(name(a.userId));
    // Sorted once here: a row and its sort text ask for them on every build.
    for (QStringList& names : rosters_)
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
}

// Keeps the maps of the render before when the three lists have not changed, so a search or a
// status change does not index sites, people and rosters again.
std::shared_ptr<const _ShiftLookups> _ShiftLookups::reuse(std::shared_ptr<const _ShiftLookups> previous,
                                                          const ShiftsController& controller) {
    if (previous && previous->madeFrom(controller)) return previous;
    return std::make_shared<const _ShiftLookups>(controller);
}

bool _ShiftLookups::madeFrom(const ShiftsController& controller) const {
    // A list shared with the one held is that list: the controller's
    // change of it would have made a copy of its own.
    return sites_.isSharedWith(controller.sites()) && users_.isSharedWith(controller.users()) &&
           assignments_.isSharedWith(controller.assignments());
}

QString _ShiftLookups::code(const QString& siteId) const { return codes_.value(siteId, QStringLiteral("--")); }

// Tells two cases apart: no person set gives an empty text, while an id that is not among the
// users gives "--".
QString _ShiftLookups::name(const std::optional<QString>& userId) const {
    if (!userId) return {};
    return names_.value(*userId, QStringLiteral("--"));
}

QStringList _ShiftLookups::roster(const QString& shiftId) const { return rosters_.value(shiftId); }

// A snapshot of the visible shifts for one render. rows_ gets its full size here with every entry
// empty, and row() fills an entry on first use. The theme is held by pointer and the fonts are
// worked out once, so a change of theme needs a new source, which the page makes on the theme's
// signal.
_ShiftSource::_ShiftSource(const QWidget* context, const ShiftsController& controller, const QList<Shift>& visible,
                           std::shared_ptr<const _ShiftLookups> lookups)
    : context_(context),
      controller_(controller),
      shifts_(visible),
      lookups_(_ShiftLookups::reuse(std::move(lookups), controller)),
      rows_(std::size_t(visible.size())) {
    const AppThemeData& t = AppThemeContext::of(context_);
    tones_.theme = &t;
    tones_.date = gridFont(t.text.cellFigure, 14, 600);
    tones_.figures = gridFont(t.text.cellFigure, 14);
    tones_.body = gridFont(t.textTheme.bodyMedium, 14);
    tones_.chip = t.text.tag.font();
    tones_.chip.setPixelSize(10);
}

// The raw value of one column for the shift at index i of the list given, not at a row on screen.
// The model sorts by these same texts, so the choice here also sets the order: a status sorts by
// the spelling of its label and not by its place in the enum. Unknown keys give an invalid value.
QVariant _ShiftSource::value(qsizetype i, const QString& key) const {
    const Shift& s = shifts_[i];
    if (key == QLatin1String("date")) return ShiftsController::isoDate(s.shiftDate);
    if (key == QLatin1String("site")) return lookups_->code(s.siteId);
    if (key == QLatin1String("type")) return typeText(s.shiftType, s.crew);
    if (key == QLatin1String("hours")) return shiftHoursLabel(s);
    if (key == QLatin1String("clerk")) return lookups_->name(s.tallyClerkId);
    if (key == QLatin1String("supervisor")) return lookups_->name(s.supervisorId);
    if (key == QLatin1String("roster")) return lookups_->roster(s.id);
    if (key == QLatin1String("status")) return statusLabel(s.status);
    if (key == kActions || key == QLatin1String("_id")) return s.id;
    // Keys that begin with an underscore travel with the row as data and are left out of its cells
    // by buildRow.
    if (key == QLatin1String("_status")) return enumName(s.status);
    return {};
}

// Builds the row on first request and keeps it for as long as the source lives. The reference
// points into rows_, so it lasts no longer than the source does.
const ShiftRow& _ShiftSource::row(qsizetype i) const {
    std::optional<ShiftRow>& made = rows_[std::size_t(i)];
    if (!made) {
        // A key missing from this list gets no cell, even if value() knows it: buildRow goes by
        // the row made here, and the model then finds nothing to draw in that column.
        static const QStringList kKeys{QStringLiteral("date"),   QStringLiteral("site"),   QStringLiteral("type"),
                                       QStringLiteral("hours"),  QStringLiteral("clerk"),  QStringLiteral("supervisor"),
                                       QStringLiteral("roster"), QStringLiteral("status"), kActions,
                                       QStringLiteral("_id"),    QStringLiteral("_status")};
        ShiftRow cells;
        cells.reserve(kKeys.size());
        for (const QString& key : kKeys) cells.append({key, value(i, key)});
        made = std::move(cells);
    }
    return *made;
}

QList<ShiftRow> _ShiftSource::rows() const {
    QList<ShiftRow> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) out.append(row(i));
    return out;
}

qsizetype _ShiftSource::rowsMade() const {
    return std::count_if(rows_.begin(), rows_.end(), [](const auto& r) { return r.has_value(); });
}

QVariant _ShiftSource::valueOf(const ShiftRow& row, const QString& key) {
    for (const ShiftCell& c : row)
        if (c.key == key) return c.value;
    return {};
}

QString _ShiftSource::sortText(qsizetype i, const QString& key) const {
    // Sorting asks for this on every shift. A row already made is read; otherwise just the one
    // value is worked out, so that a sort over a long list does not build rows nobody has scrolled
    // to.
    if (const std::optional<ShiftRow>& made = rows_[std::size_t(i)]) return valueOf(*made, key).toString();
    return value(i, key).toString();
}

// Turns the row's values into what the delegate needs to draw them: text, colours, font and kind.
// Like value(), it takes an index into the source, and ShiftsModel::lookAt does the translation
// from the screen row.
RowLook _ShiftSource::buildRow(qsizetype i) const {
    RowLook look;
    look.id = shifts_[i].id;
    for (const ShiftCell& c : row(i)) {
        if (c.key.startsWith(QLatin1Char('_'))) continue;
        look.cells.insert(c.key, cell(c.key, c.value, i));
    }
    return look;
}

CellLook _ShiftSource::cell(const QString& key, const QVariant& value, qsizetype row) const {
    const AppThemeData& t = *tones_.theme;
    const QColor ink = t.scheme.onSurface;
    const QColor muted = t.scheme.onSurfaceVariant;
    CellLook look;
    look.color = ink;
    look.font = tones_.body;
    if (key == QLatin1String("roster")) {
        const QStringList names = value.toStringList();
        // At most two names are planned as chips here; rosterChips may show fewer once it knows
        // the cell's width. The names left over go into rest, so chips followed by rest is the
        // full roster in its sorted order.
        const grid::ChipOverflowPlan plan = grid::chipOverflow(names, 2);
        look.kind = CellLook::Kind::roster;
        look.chips = plan.chips;
        look.more = plan.moreLabel;
        look.rest = names.mid(plan.chips.size());
        look.fill = t.scheme.secondaryContainer;
        look.ink = t.scheme.onSecondaryContainer;
        // Set on every roster cell, but drawn only when there are no chips. The font set below is
        // for the chips; the delegate draws this line in the body font.
        look.text = kNotRostered;
        look.color = muted;
        look.font = tones_.chip;
        return look;
    }
    if (key == QLatin1String("status")) {
        look.kind = CellLook::Kind::status;
        look.text = value.toString().toUpper();
        look.font = tones_.chip;
        // The colours come from the shift's status itself and not from the label in value, so
        // rewording a label cannot change them.
        const auto [fill, text] = shiftStatusColours(shifts_[row].status, t);
        look.fill = fill;
        look.ink = text;
        return look;
    }
    if (key == kActions) {
        look.kind = CellLook::Kind::actions;
        look.offer = _RowActions::offerFor(shifts_[row], controller_);
        look.color = muted;
        return look;
    }
    const QString text = value.toString();
    look.text = grid::cellText(text);
    if (key == QLatin1String("date")) {
        look.font = tones_.date;
    } else if (key == QLatin1String("site") || key == QLatin1String("hours")) {
        look.font = tones_.figures;
    } else if (text.isEmpty()) {
        look.color = muted;
    }
    return look;
}

// ---- model ----

bool ShiftsModel::setSource(std::shared_ptr<_ShiftSource> source, QList<SortKey> sort) {
    // order maps a row on screen to an index in the source. It starts as 0, 1, 2 and so on, so
    // with no sort column the rows stand in the order the controller gave.
    QList<int> order(source->size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // Sorted by each sort column in turn: a later column breaks the ties of
    // the ones before it.
    if (!sort.isEmpty()) {
        // Each sort column's texts once, not once a comparison.
        QList<QStringList> texts;
        for (const SortKey& k : sort) {
            QStringList column;
            column.reserve(order.size());
            for (qsizetype i = 0; i < source->size(); ++i) column.append(source->sortText(i, k.key));
            texts.append(std::move(column));
        }
        // The sort is stable, so rows equal in every sort column keep the controller's order.
        // Texts are compared without regard to case. With site ascending and then date descending,
        // two rows of site "A" are told apart by the later date coming first.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (qsizetype n = 0; n < sort.size(); ++n) {
                const int c = QString::compare(texts[n][a], texts[n][b], Qt::CaseInsensitive);
                if (c != 0) return sort[n].ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    // Compares ids row by row with the old source, so it has to run before source_ and order_ are
    // replaced. Rows A, B, C with a new status on B count as the same and get dataChanged; a sort
    // that gives B, A, C, or a shift added or gone, leads to a reset.
    bool same = source_ && order.size() == order_.size();
    for (int i = 0; same && i < order.size(); ++i) same = source->idOf(order[i]) == source_->idOf(order_[i]);
    const bool sortMoved = sort != sort_;
    if (same) {
        source_ = std::move(source);
        order_ = std::move(order);
        sort_ = std::move(sort);
        // The looks are kept by screen row, so they have to go whenever the source or the order is
        // replaced; a look left behind would show old values or another shift's.
        looks_.clear();
        if (!order_.isEmpty()) emit dataChanged(index(0, 0), index(int(order_.size()) - 1, int(columns_.size()) - 1));
        if (sortMoved) emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
        return true;
    }
    beginResetModel();
    source_ = std::move(source);
    order_ = std::move(order);
    sort_ = std::move(sort);
    looks_.clear();
    endResetModel();
    return false;
}

int ShiftsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }
int ShiftsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

int ShiftsModel::columnOf(const QString& key) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key) return i;
    return -1;
}

QString ShiftsModel::idAt(int row) const {
    // An out-of-range row gives an empty id, and the check also covers the time before the first
    // source, when order_ is empty and source_ must not be used. reshow relies on this when the
    // keyboard has no place yet.
    if (row < 0 || row >= order_.size()) return {};
    return source_->idOf(order_[row]);
}

int ShiftsModel::rowOf(const QString& id) const {
    for (int r = 0; r < order_.size(); ++r)
        if (idAt(r) == id) return r;
    return -1;
}

const RowLook& ShiftsModel::lookAt(int row) const {
    auto it = looks_.find(row);
    // Rows are built when a view, a tooltip or the keyboard first asks, and kept until the next
    // setSource. Pointers handed out by cellAt lead into this cache, so none may be held across a
    // setSource.
    if (it == looks_.end()) it = looks_.insert(row, source_->buildRow(order_[row]));
    return *it;
}

const CellLook* ShiftsModel::cellAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= order_.size() || index.column() >= columns_.size()) return nullptr;
    const RowLook& row = lookAt(index.row());
    auto it = row.cells.constFind(columns_[index.column()].key);
    return it == row.cells.constEnd() ? nullptr : &*it;
}

QVariant ShiftsModel::data(const QModelIndex& index, int role) const {
    const CellLook* cell = cellAt(index);
    if (!cell) return {};
    switch (role) {
        case Qt::DisplayRole:
            // A roster reads as one text, the names and then the "+N" with commas between, such as
            // "Ann, Ben, +2". The actions cell has no text at all.
            if (cell->kind == CellLook::Kind::roster) {
                if (cell->chips.isEmpty()) return cell->text;
                return (cell->chips + (cell->more.isEmpty() ? QStringList() : QStringList{cell->more}))
                    .join(QStringLiteral(", "));
            }
            if (cell->kind == CellLook::Kind::actions) return {};
            return cell->text;
        case Qt::UserRole: return idAt(index.row());
        default: return {};
    }
}

QVariant ShiftsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    const ShiftColumn& c = columns_[section];
    if (role == Qt::UserRole) return c.key;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    return sortedHeader(c.header, c.key, sort_);
}

// ---- painting ----

namespace {

class ShiftsDelegate final : public QStyledItemDelegate {
public:
    // Both views' delegates are given the main table as owner, also the frozen column's. Focus and
    // the keyboard's row are read from it, so the highlighted row runs on through the date column.
    ShiftsDelegate(ShiftsTable* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
    // The theme in force, read at the start of each paint.
    void begin() { theme_ = &AppThemeContext::of(owner_); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds only while the views use a ShiftsModel directly; a proxy model put
        // between them would break it.
        auto* model = static_cast<const ShiftsModel*>(index.model());
        const CellLook* cell = model->cellAt(index);
        if (!cell) return;
        const AppThemeData& t = theme_ ? *theme_ : AppThemeContext::of(owner_);
        const QRect r = option.rect;
        const ShiftsTable::Stop& place = owner_->place();
        const bool focused = owner_->hasFocus();
        paintGridCellGround(p, r, t, option.state & QStyle::State_MouseOver, focused && place.row == index.row());
        const QRect inner = r.adjusted(12, 0, -12, 0);
        switch (cell->kind) {
            case CellLook::Kind::text:
                p->setPen(cell->color);
                gridTexts().draw(p, inner, cell->text, cell->font);
                break;
            case CellLook::Kind::roster: {
                if (cell->chips.isEmpty()) {
                    p->setPen(cell->color);
                    gridTexts().draw(p, inner, cell->text, body(t));
                    break;
                }
                for (const ChipPlace& chip : rosterChips(*cell, r)) {
                    if (chip.more) {
                        paintGridPill(p, chip.box, chip.text, t.scheme.surfaceContainerHighest, t.scheme.onSurfaceVariant,
                                      cell->font);
                    } else {
                        paintGridPill(p, chip.box, chip.text, cell->fill, cell->ink, cell->font);
                    }
                }
                break;
            }
            case CellLook::Kind::status: {
                // The chip may run to 2 px of the cell's edge: "PENDING
                // APPROVAL" fits the column whole.
                const QSize s = gridPillSize(cell->font, cell->text);
                const int room = r.right() - 2 - inner.left();
                // A chip too wide for the normal indent is moved left before it is cut. In a cell
                // from 0 to 119 the room is 117 - 12 = 105: a chip of 110 starts at 7 and stays
                // whole, while one of 130 starts at 4, the least, and is cut to 113.
                const int left = s.width() > room ? std::max(r.left() + 4, r.right() - 2 - s.width()) : inner.left();
                paintGridPill(p, QRect(left, r.center().y() - s.height() / 2, std::min(s.width(), r.right() - 2 - left),
                                       s.height()),
                              cell->text, cell->fill, cell->ink, cell->font);
                break;
            }
            case CellLook::Kind::actions: {
                const int n = _RowActions::count(cell->offer);
                for (int i = 0; i < n; ++i) {
                    const auto action = _RowActions::Action(i);
                    const QRect box = _RowActions::box(r, i, n);
                    const QString asset = action == _RowActions::Action::logsheet ? kLogsheetIcon
                                          : action == _RowActions::Action::edit   ? kEditIcon
                                                                                  : kMoreIcon;
                    paintGridIcon(p, asset, box, action == _RowActions::Action::status ? 18 : 17,
                             action == _RowActions::Action::status ? t.scheme.onSurfaceVariant : t.scheme.onSurface);
                    if (focused && place.row == index.row() && place.action == i)
                        paintFocusRing(p, box.adjusted(-1, -3, 1, 3), ring(t));
                }
                break;
            }
        }
    }

private:
    static const QFont& body(const AppThemeData& t) {
        // Paint runs for each cell, so the font is worked out once per theme object and looked up
        // after that.
        static QHash<const AppThemeData*, QFont> fonts;
        auto it = fonts.find(&t);
        if (it == fonts.end()) it = fonts.insert(&t, gridFont(t.textTheme.bodyMedium, 14));
        return *it;
    }
    ShiftsTable* owner_;
    const AppThemeData* theme_ = nullptr;
};

}  // namespace

// ---- header ----

_Header::_Header(ShiftsView* page, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), page_(page) {
    setSectionsClickable(true);
    setFocusPolicy(Qt::TabFocus);
    setHighlightSections(false);
}

void _Header::setFocusSection(int section) {
    // Holds the section within the columns; a header that has none yet gets 0, as the inner max
    // keeps the upper bound from falling below the lower.
    focusSection_ = std::clamp(section, 0, std::max(0, count() - 1));
    viewport()->update();
}

void _Header::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    // The frozen column's header never has the focus itself: it draws the ring for the header it
    // was pointed at by drawFocusOf. Its sections other than the first are hidden, so the check
    // below leaves it to draw only the date's ring, which would otherwise lie covered under it.
    const _Header* keyboard = focusOf_ ? focusOf_ : this;
    if (!keyboard->hasFocus()) return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData& t = AppThemeContext::of(this);
    const int i = keyboard->focusSection();
    if (i < 0 || i >= count() || isSectionHidden(i)) return;
    const QRect r(sectionViewportPosition(i), 0, sectionSize(i), height());
    if (r.intersects(event->rect())) paintFocusRing(&painter, r, ring(t));
}

void _Header::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            int next = focusSection_;
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            // Steps over hidden sections. At either end next runs out of range and the focus stays
            // where it was, but the key still counts as used.
            do next += step;
            while (next >= 0 && next < count() && isSectionHidden(next));
            if (next >= 0 && next < count()) setFocusSection(next);
            // The frozen header shows this header's focus but hears nothing of its keys, so it is
            // repainted by hand here and on each change of focus. The grid is checked because the
            // headers are made inside the _Grid constructor, before the page has its pointer.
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

void _Header::focusInEvent(QFocusEvent* event) {
    QHeaderView::focusInEvent(event);
    viewport()->update();
    if (page_->grid()) page_->grid()->frozen()->horizontalHeader()->viewport()->update();
}

void _Header::focusOutEvent(QFocusEvent* event) {
    QHeaderView::focusOutEvent(event);
    viewport()->update();
    if (page_->grid()) page_->grid()->frozen()->horizontalHeader()->viewport()->update();
}

// ---- table ----

ShiftsTable::ShiftsTable(ShiftsView* page) : page_(page) {
    // Turns off the table's own cell-by-cell Tab, so that focusNextPrevChild below decides where
    // Tab goes.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// Lists each button the keyboard can stop at, row by row. It asks for every row's actions cell and
// so builds the look of every row; stepFrom does the same walk without that cost.
QList<ShiftsTable::Stop> ShiftsTable::stops() const {
    QList<Stop> out;
    auto* m = static_cast<ShiftsModel*>(model());
    if (!m) return out;
    const int actions = m->columnOf(kActions);
    for (int r = 0; r < m->rowCount(); ++r) {
        const CellLook* cell = m->cellAt(m->index(r, actions));
        const int n = cell ? _RowActions::count(cell->offer) : 0;
        for (int a = 0; a < n; ++a) out.append({r, a});
    }
    return out;
}

void ShiftsTable::setPlace(const Stop& stop) {
    place_ = stop;
    auto* m = static_cast<ShiftsModel*>(model());
    if (m && stop.row >= 0 && stop.row < m->rowCount()) {
        const QModelIndex at = m->index(stop.row, m->columnOf(kActions));
        // The current cell moves without selecting anything. A stop outside the rows is still
        // stored but moves nothing, which is how reshow clears the place.
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        scrollTo(at);
    }
    viewport()->update();
}

namespace {
// The next stop after `from` in row order, without listing every stop.
std::optional<ShiftsTable::Stop> stepFrom(const ShiftsModel* m, const ShiftsTable::Stop& from, bool forward) {
    const int actions = m->columnOf(kActions);
    const auto countAt = [&](int r) {
        const CellLook* cell = m->cellAt(m->index(r, actions));
        return cell ? _RowActions::count(cell->offer) : 0;
    };
    const int rows = m->rowCount();
    if (rows == 0 || from.row < 0 || from.row >= rows) return std::nullopt;
    if (forward) {
        // Goes to the next button in the same row first, then to the first button of the next row
        // that has one; backwards it lands on the last button of an earlier row. From row 2,
        // button 1 of two, Tab leads to row 3, button 0. Nothing is returned at either end, and
        // Tab then leaves the table.
        if (from.action + 1 < countAt(from.row)) return ShiftsTable::Stop{from.row, from.action + 1};
        for (int r = from.row + 1; r < rows; ++r)
            if (countAt(r) > 0) return ShiftsTable::Stop{r, 0};
    } else {
        if (from.action > 0) return ShiftsTable::Stop{from.row, from.action - 1};
        for (int r = from.row - 1; r >= 0; --r)
            if (int n = countAt(r); n > 0) return ShiftsTable::Stop{r, n - 1};
    }
    return std::nullopt;
}
}  // namespace

bool ShiftsTable::focusNextPrevChild(bool next) {
    auto* m = static_cast<ShiftsModel*>(model());
    if (hasFocus() && m) {
        if (auto to = stepFrom(m, place_, next)) {
            setPlace(*to);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void ShiftsTable::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    auto* m = static_cast<ShiftsModel*>(model());
    if (!m || m->rowCount() == 0) return;
    const int last = m->rowCount() - 1;
    // Tab enters at the first button and Shift+Tab at the last button of the last row, so that
    // walking on goes through the whole grid. A click or a focus set by code keeps the old place,
    // unless its row no longer exists.
    if (event->reason() == Qt::TabFocusReason) {
        setPlace({0, 0});
    } else if (event->reason() == Qt::BacktabFocusReason) {
        const CellLook* cell = m->cellAt(m->index(last, m->columnOf(kActions)));
        setPlace({last, cell ? _RowActions::count(cell->offer) - 1 : 0});
    } else if (place_.row < 0 || place_.row > last) {
        setPlace({0, 0});
    }
    viewport()->update();
}

void ShiftsTable::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void ShiftsTable::keyPressEvent(QKeyEvent* event) {
    auto* m = static_cast<ShiftsModel*>(model());
    if (m && place_.row >= 0 && place_.row < m->rowCount()) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // A place in a row without buttons has the action -1; the key is then swallowed
                // and nothing runs.
                if (place_.action >= 0) page_->runAction(place_.row, _RowActions::Action(place_.action));
                event->accept();
                return;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End: {
                // A page is the number of whole rows the viewport holds, at least one: 400 px with
                // rows of 48 px gives 8. The inner max guards the division against a row height of
                // zero.
                const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
                int row = place_.row;
                switch (event->key()) {
                    case Qt::Key_Up: row -= 1; break;
                    case Qt::Key_Down: row += 1; break;
                    case Qt::Key_PageUp: row -= page; break;
                    case Qt::Key_PageDown: row += page; break;
                    case Qt::Key_Home: row = 0; break;
                    default: row = m->rowCount() - 1; break;
                }
                row = std::clamp(row, 0, m->rowCount() - 1);
                const CellLook* cell = m->cellAt(m->index(row, m->columnOf(kActions)));
                const int n = cell ? _RowActions::count(cell->offer) : 0;
                // Keeps to the same button down the column where the new row has it. From the
                // menu, button 2, a move to a row with two buttons ends on button 1.
                setPlace({row, std::min(std::max(place_.action, 0), n - 1)});
                event->accept();
                return;
            }
            default: break;
        }
    }
    QTableView::keyPressEvent(event);
}

bool ShiftsTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The chips and buttons are only painted, so the tip is found by working out their boxes
        // again from the cell's rectangle. Passing the box to showText makes Qt hide the tip once
        // the mouse leaves it. Every tooltip event ends here, and a spot with nothing to tell
        // hides the tip still showing.
        auto* m = static_cast<ShiftsModel*>(model());
        const QModelIndex at = indexAt(help->pos());
        const CellLook* cell = m ? m->cellAt(at) : nullptr;
        if (!cell) {
            QToolTip::hideText();
            return true;
        }
        const QRect rect = visualRect(at);
        if (cell->kind == CellLook::Kind::actions) {
            if (auto action = _RowActions::at(rect, help->pos(), cell->offer)) {
                QToolTip::showText(help->globalPos(), _RowActions::tooltip(*action, cell->offer), viewport(),
                                   _RowActions::box(rect, int(*action), _RowActions::count(cell->offer)));
                return true;
            }
        } else if (cell->kind == CellLook::Kind::roster) {
            for (const ChipPlace& chip : rosterChips(*cell, rect)) {
                if (chip.box.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), chip.tooltip, viewport(), chip.box);
                    return true;
                }
            }
        } else if (cell->kind == CellLook::Kind::text && cell->text != QLatin1String("--")) {
            // Record texts cut at the cell's edge, whole and never as markup.
            QToolTip::showText(help->globalPos(), plainTip({cell->text}), viewport(), rect);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return PaintedTable::viewportEvent(event);
}

// ---- grid ----

_Grid::_Grid(ShiftsView* page, ShiftsController& controller) : QWidget(page), page_(page), controller_(controller) {
    setObjectName(QStringLiteral("shifts.grid"));
    model_ = new ShiftsModel(this);
    table_ = new ShiftsTable(page);
    table_->setObjectName(QStringLiteral("shifts.table"));
    header_ = new _Header(page, table_);
    header_->setObjectName(QStringLiteral("shifts.header"));
    table_->setHorizontalHeader(header_);
    table_->setModel(model_);
    auto* delegate = new ShiftsDelegate(table_, table_);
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
    table_->setCoveredColumns(1);

    // The date column stays in place: a second view of the model over the
    // left edge, a child of the table so the grid's look reaches it.
    frozen_ = new PaintedTable(table_);
    frozen_->setObjectName(QStringLiteral("shifts.frozen"));
    frozenHeader_ = new _Header(page, frozen_);
    frozenHeader_->setFocusPolicy(Qt::NoFocus);
    frozenHeader_->drawFocusOf(header_);
    frozen_->setHorizontalHeader(frozenHeader_);
    frozen_->setModel(model_);
    auto* frozenDelegate = new ShiftsDelegate(table_, frozen_);
    frozen_->setItemDelegate(frozenDelegate);
    frozen_->beforePaint = [frozenDelegate] { frozenDelegate->begin(); };
    frozen_->setFont(table_->font());
    frozenHeader_->setFont(header_->font());
    frozenHeader_->setFixedHeight(header_->height());
    frozenHeader_->setDefaultAlignment(header_->defaultAlignment());
    frozenHeader_->setSectionResizeMode(QHeaderView::Fixed);
    frozenHeader_->setHighlightSections(false);
    AppTheme::setRole(frozen_, "dataGrid");
    AppTheme::setRole(frozenHeader_, "dataGrid");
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
    // Puts the table's viewport below the frozen view, which would otherwise be covered by it.
    table_->viewport()->stackUnder(frozen_);
    // The table leads and the frozen view follows. The scroll value is passed on unchanged, so
    // both views have to measure their scrolling in the same unit, here pixels.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(), &QScrollBar::setValue);

    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    frozen_->viewport()->installEventFilter(this);

    connect(header_, &QHeaderView::sectionClicked, this, &_Grid::tapHeader);
    connect(frozenHeader_, &QHeaderView::sectionClicked, this, &_Grid::tapHeader);
    // A drag by the user is stored under the column's key; the layout's own
    // widths are not, nor the actions column's.
    connect(header_, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        // Comes before the applying_ check on purpose: the frozen column has to follow each change
        // of the date's width, whether from a drag or from applyColumns.
        if (index == 0) {
            frozen_->setColumnWidth(0, size);
            placeFrozen();
        }
        // applying_ is set while applyColumns sets widths, which keeps the computed ones from
        // being stored as the user's choice. Storing a width raises revisionChanged and so runs
        // applyColumns once more; the comparisons there and here end the round.
        if (applying_ || index >= model_->columnList().size()) return;
        const QString key = model_->columnList()[index].key;
        if (key == kActions) return;
        if (controller_.widths(key) != qreal(size)) controller_.widths.set(key, size);
    });
    connect(&controller_.widths, &GridWidths::revisionChanged, this, [this] { applyColumns(); });
    const auto tap = [this](QTableView* view, const QModelIndex& index) {
        if (!index.isValid()) return;
        const CellLook* cell = model_->cellAt(index);
        if (!cell || cell->kind != CellLook::Kind::actions) return;
        // The clicked signal names a cell but no position, so the mouse is read and mapped into
        // the view to tell which button was hit. The keyboard's place moves there before the
        // action runs, so the keys go on from the button clicked.
        const QPoint at = view->viewport()->mapFromGlobal(QCursor::pos());
        if (auto action = _RowActions::at(view->visualRect(index), at, cell->offer)) {
            table_->setPlace({index.row(), int(*action)});
            page_->runAction(index.row(), *action);
        }
    };
    connect(table_, &QTableView::clicked, this, [this, tap](const QModelIndex& i) { tap(table_, i); });
}

void _Grid::show(std::shared_ptr<_ShiftSource> source) {
    source_ = std::move(source);
    reshow();
}

void _Grid::reshow() {
    // The place, its id and the scroll have to be read before setSource, since idAt answers for
    // the new rows afterwards.
    const ShiftsTable::Stop place = table_->place();
    const QString id = model_->idAt(place.row);
    const int scroll = table_->verticalScrollBar()->value();
    const bool kept = model_->setSource(source_, sort_);
    if (!kept) {
        applyColumns();
        // After a reset the keyboard stays with its shift and not with its row number: the id is
        // looked up in the new order. If the shift is no longer listed, the place is cleared.
        const int row = id.isEmpty() ? -1 : model_->rowOf(id);
        if (row >= 0) {
            const CellLook* cell = model_->cellAt(model_->index(row, model_->columnOf(kActions)));
            const int n = cell ? _RowActions::count(cell->offer) : 0;
            table_->setPlace({row, std::min(place.action, n - 1)});
        } else {
            table_->setPlace({});
        }
        // Comes last because setPlace scrolls to its row; the list would otherwise jump whenever
        // it was refreshed.
        table_->verticalScrollBar()->setValue(scroll);
    } else if (place.row >= 0) {
        // The same rows: the menu may have come or gone on the keyboard's row.
        const CellLook* cell = model_->cellAt(model_->index(place.row, model_->columnOf(kActions)));
        const int n = cell ? _RowActions::count(cell->offer) : 0;
        // With the menu gone a row falls from three buttons to two, and a place on button 2 moves
        // back to 1.
        if (place.action >= n) table_->setPlace({place.row, n - 1});
    }
    header_->viewport()->update();
    frozenHeader_->viewport()->update();
    table_->viewport()->update();
    frozen_->viewport()->update();
}

void _Grid::tapHeader(int section) {
    if (section < 0 || section >= model_->columnList().size()) return;
    const ShiftColumn& c = model_->columnList()[section];
    header_->setFocusSection(section);
    if (!c.sortable) return;
    // The click is taken by both headers and by Enter or Space, so each way sorts alike. Before
    // the first source there is nothing to show again, and the new sort is used by the next
    // show().
    sort_ = toggledSort(sort_, c.key);
    if (source_) reshow();
}

void _Grid::applyColumns() {
    applying_ = true;
    const QList<ShiftColumn>& cols = model_->columnList();
    // Widths stored by the user and the viewport's width both go into columnWidths. The loop below
    // stops at the header's own count too, because the header can have fewer sections than the
    // model lists.
    const QList<int> widths = columnWidths(
        cols, [this](const QString& key) { return controller_.widths(key); }, !controller_.widths.isEmpty(),
        table_->viewport()->width());
    for (int c = 0; c < cols.size() && c < header_->count(); ++c) {
        header_->setSectionResizeMode(c, cols[c].key == kActions ? QHeaderView::Fixed : QHeaderView::Interactive);
        if (header_->sectionSize(c) != widths[c]) header_->resizeSection(c, widths[c]);
        // The frozen view has all the model's columns; only the first is left visible.
        frozen_->setColumnHidden(c, c >= 1);
        if (c < 1) frozen_->setColumnWidth(c, widths[c]);
    }
    applying_ = false;
    placeFrozen();
}

void _Grid::placeFrozen() {
    if (model_->columnCount() == 0) {
        frozen_->hide();
        return;
    }
    frozen_->show();
    const int fw = table_->frameWidth();
    // Set inside the table's frame and as high as the header and the viewport together, which
    // leaves a horizontal scroll bar below it uncovered. It has to be called again after any
    // change to the table's size or the date's width.
    frozen_->setGeometry(fw, fw, table_->columnWidth(0), table_->viewport()->height() + header_->height());
}

void _Grid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFrozen();
}

bool _Grid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) {
        // While no width has been stored the columns follow the viewport; once the user has
        // dragged one, a resize leaves them all alone.
        if (controller_.widths.isEmpty()) applyColumns();
        placeFrozen();
    }
    if (watched == table_ && event->type() == QEvent::Resize) placeFrozen();
    if (event->type() == QEvent::MouseMove && (watched == table_->viewport() || watched == frozen_->viewport())) {
        auto* view = watched == table_->viewport() ? static_cast<QTableView*>(table_) : frozen_;
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex at = view->indexAt(pos);
        const CellLook* cell = model_->cellAt(at);
        const bool tappable = cell && cell->kind == CellLook::Kind::actions &&
                              _RowActions::at(view->visualRect(at), pos, cell->offer).has_value();
        // The hand shows only over a painted button that the row really offers. The event is
        // passed on in all cases, as the filter only watches.
        view->viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- toolbar ----

_Toolbar::_Toolbar(ShiftsController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), text_(controller.search()) {
    setObjectName(QStringLiteral("shifts.toolbar"));
    search_ = new AppTextField({.label = QStringLiteral("Search"),
                                .controller = &text_,
                                .icon = FieldIcon::search,
                                .hint = kSearchHint,
                                .maxLines = 1,
                                .onChanged = [this](const QString& text) { controller_.search.set(text); }},
                               this);
    search_->setObjectName(QStringLiteral("shifts.search"));
    count_ = new ElidedLabel(QString(), this);
    count_->setObjectName(QStringLiteral("shifts.count"));
    count_->setTextFormat(Qt::PlainText);
    // As tall as the field's box, its text on the box's middle.
    count_->setMinimumHeight(44);
    count_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    add_ = new QPushButton(QStringLiteral("Open shift"), this);
    add_->setObjectName(QStringLiteral("shifts.add"));
    add_->setIconSize(QSize(18, 18));
    add_->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, [this] { controller_.openEditor(std::nullopt); });
    readOnly_ = new TagChip(kReadOnly, {}, this);
    readOnly_->setObjectName(QStringLiteral("shifts.read_only"));
    readOnly_->setToolTip(kReadOnlyTip);
    add_->hide();
    readOnly_->hide();
    restyle();
    arrangeFor(width() > 0 ? width() : 1024);
}

void _Toolbar::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(count_, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    // The tint is drawn into the picture, so a theme change cannot reach it by itself; changeEvent
    // calls this again to draw a new one.
    add_->setIcon(QIcon(QPixmap::fromImage(renderTintedIcon(kAddIcon, 18, t.scheme.onPrimary, devicePixelRatioF()))));
}

void _Toolbar::setCount(qsizetype visible) {
    const QString text = countText(visible);
    if (count_->text() != text) count_->setText(text);
}

void _Toolbar::setEnd(End end) {
    end_ = end;
    // isVisibleTo asks whether the button would show if the toolbar did. isVisible would be false
    // for as long as the page itself is hidden and would give the wrong answer here.
    if (add_->isVisibleTo(this) != (end == End::add)) add_->setVisible(end == End::add);
    if (readOnly_->isVisibleTo(this) != (end == End::readOnly)) readOnly_->setVisible(end == End::readOnly);
}

void _Toolbar::arrangeFor(int width) {
    const bool one = width >= kNarrowWidth;
    // Called on every resize, but the layout is made again only when the width crosses
    // kNarrowWidth.
    if (arranged_ && one == oneRow_) return;
    arranged_ = true;
    oneRow_ = one;
    // A widget takes no second layout while it has one, so the old one goes first. Deleting it
    // leaves the search field, the count and the buttons alive, since they belong to the toolbar.
    delete layout();
    if (one) {
        search_->setFixedWidth(320);
        LayoutEntry count(count_);  // the rest of the row, level with the field's box
        count.stretch = 1;
        count.alignment = Qt::AlignBottom;
        setLayout(Row{Aligned{search_, Qt::AlignBottom}, Spacing{16}, count, Spacing{12}, Aligned{add_, Qt::AlignBottom},
                      Aligned{readOnly_, Qt::AlignBottom | Qt::AlignRight}}
                      .build());
        layout()->setContentsMargins(0, 0, 0, 0);
    } else {
        // Undoes setFixedWidth(320) of the wide form, which sets both the least and the greatest
        // width; with either one left the field could not follow a narrow page.
        search_->setMinimumWidth(0);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
        setLayout(Column{search_, Spacing{10},
                         Row{Flex{count_, 1}, Spacing{12}, add_, Aligned{readOnly_, Qt::AlignVCenter}}}
                      .build());
        layout()->setContentsMargins(0, 0, 0, 0);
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

}  // namespace shifts_page

using namespace shifts_page;

// ---- page ----

ShiftsView::ShiftsView(ShiftsController& controller, AuthService* auth, QWidget* parent)
    : QWidget(parent), controller_(controller), workers_(Scheduler::system(), QStringLiteral("shifts page")) {
    setObjectName(QStringLiteral("shifts"));
    column_ = new QVBoxLayout(this);
    const int m = shifts::sideMargin(width() > 0 ? width() : 1024);
    column_->setContentsMargins(m, 16, m, 16);
    column_->setSpacing(12);
    toolbar_ = new _Toolbar(controller_, this);
    column_->addWidget(toolbar_);
    auto* bodyHolder = new QWidget(this);
    bodyHolder->setObjectName(QStringLiteral("shifts.body"));
    body_ = new QStackedLayout(bodyHolder);
    skeleton_ = new GridSkeleton(shifts::kSkeletonColumns);
    auto* skeletonHolder = new QWidget;
    auto* sl = new QVBoxLayout(skeletonHolder);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(skeleton_, 1);
    // Must be the first page added: render shows the skeleton by index 0, and the other two by
    // their widget.
    body_->addWidget(skeletonHolder);
    grid_ = new _Grid(this, controller_);
    body_->addWidget(grid_);
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("shifts.empty"));
    emptyLabel_ = new QLabel;
    emptyLabel_->setObjectName(QStringLiteral("shifts.empty.title"));
    emptyLabel_->setTextFormat(Qt::PlainText);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);
    auto* icon = new MutedIcon(shifts_page::kCalendarIcon, 38);
    empty_->setLayout(Column{Stretch{}, Aligned{icon, Qt::AlignHCenter}, Spacing{12}, emptyLabel_, Stretch{}}.build());
    body_->addWidget(empty_);
    column_->addWidget(bodyHolder, 1);
    QWidget::setTabOrder(toolbar_->search()->editor(), toolbar_->add());
    QWidget::setTabOrder(toolbar_->add(), grid_->header());
    QWidget::setTabOrder(grid_->header(), grid_->table());

    // Everything the page draws from is listened to here; a list render reads without being named
    // would leave old rows on screen. Changes that come together end in one render through
    // scheduleRender.
    workers_.everAll({controller_.shifts.signal(), controller_.assignments.signal(), controller_.sites.signal(),
                      controller_.users.signal(), controller_.busy.signal(), controller_.error.signal(),
                      controller_.search.signal(), AppThemeContext::active().signal()},
                     [this] { scheduleRender(); });
    // Without a service of its own the page takes the controller's, so that a change of rights or
    // of user still brings the buttons up to date.
    if (!auth) auth = controller_.auth();
    if (auth) {
        workers_.everAll({auth->permissions.signal(), auth->permissionsBySite.signal(), auth->user.signal()},
                         [this] { scheduleRender(); });
    }
    render();
}

void ShiftsView::scheduleRender() {
    if (pending_) return;
    pending_ = true;
    // Queued so that a burst of signals in one turn of the event loop, such as four lists loaded
    // together, draws the page once. Qt drops the call if the page is destroyed first. If
    // renderNow runs in between, the queued render still comes and merely repeats the work.
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

void ShiftsView::renderNow() { render(); }

QWidget* ShiftsView::body() const {
    QWidget* w = body_->currentWidget();
    // The skeleton sits in a holder, so for that page the skeleton itself is given and not the
    // stacked widget.
    return w == grid_ || w == empty_ ? w : static_cast<QWidget*>(skeleton_);
}

void ShiftsView::render() {
    pending_ = false;
    const QList<Shift> visible = controller_.visible();
    toolbar_->setCount(visible.size());
    const bool open = controller_.canOpen();
    const bool approve = controller_.canApprove();
    // Three cases: someone who may open a shift gets the button, an approver who may not gets
    // neither, and someone with neither right gets the read-only tag.
    toolbar_->setEnd(open ? _Toolbar::End::add : approve ? _Toolbar::End::none : _Toolbar::End::readOnly);
    renderNotice();
    // The skeleton is for a load with nothing to show yet. A reload with rows on screen keeps
    // them, and leaving here early also leaves the grid's place and scroll untouched.
    if (controller_.busy() && visible.isEmpty()) {
        body_->setCurrentIndex(0);
        return;
    }
    // The lookups of the last source are passed on, so the new one can keep them if the lists are
    // unchanged.
    source_ = std::make_shared<_ShiftSource>(this, controller_, visible, source_ ? source_->lookups() : nullptr);
    // Asked before the stack changes page, because hiding the grid takes the focus away from it
    // and the answer would then be no.
    const bool gridHadFocus = grid_->isAncestorOf(QApplication::focusWidget());
    grid_->show(source_);
    if (!visible.isEmpty()) {
        body_->setCurrentWidget(grid_);
        return;
    }
    // Tells an empty list from a search without hits: with no shifts at all in the controller the
    // title is kNoShifts, otherwise kNoMatch.
    emptyTitle_ = controller_.shifts().isEmpty() ? shifts::kNoShifts : shifts::kNoMatch;
    if (emptyLabel_->text() != emptyTitle_) emptyLabel_->setText(emptyTitle_);
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(emptyLabel_, t.textTheme.titleMedium, t.scheme.onSurface);
    body_->setCurrentWidget(empty_);
    // The keyboard leaves the emptied grid for the search field.
    if (gridHadFocus) toolbar_->search()->editor()->setFocus(Qt::OtherFocusReason);
}

void ShiftsView::renderNotice() {
    const QString text = controller_.error().value_or(QString());
    // The same text with its notice still there, or no text as before, needs no work; so a render
    // for another reason does not replace the notice on screen.
    if (text == noticeText_ && (notice_ || text.isEmpty())) return;
    noticeText_ = text;
    if (notice_) delete notice_;
    if (text.isEmpty()) return;
    auto* notice = new GridNotice(text);
    notice->setObjectName(QStringLiteral("shifts.notice"));
    for (QLabel* l : notice->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    // Place 1 is between the toolbar at 0 and the body. The labels above are set to plain text so
    // that an error message is never read as markup.
    column_->insertWidget(1, notice);
    notice_ = notice;
}

void ShiftsView::runAction(int row, _RowActions::Action action) {
    const QString id = grid_->model()->idAt(row);
    // The shift is fetched anew by id, as the row's look may be older than the controller's list;
    // one that has gone is passed over without a word.
    const std::optional<Shift> shift = controller_.byId(id);
    if (!shift) return;
    switch (action) {
        case _RowActions::Action::logsheet: controller_.openLogsheet(*shift); break;
        case _RowActions::Action::edit: controller_.openEditor(*shift); break;
        case _RowActions::Action::status: openMenuAt(row); break;
    }
}

void ShiftsView::openMenuAt(int row) {
    const QString id = grid_->model()->idAt(row);
    QMenu* menu = _RowActions::menu(id, controller_, this);
    if (!menu) return;
    // A menu still open from another row is closed before the new one takes its place in menu_.
    // popup returns at once, so the move itself runs later from the menu's own connection.
    if (menu_) menu_->close();
    menu_ = menu;
    ShiftsTable* table = grid_->table();
    const int actions = grid_->model()->columnOf(QStringLiteral("actions"));
    const QRect cell = table->visualRect(grid_->model()->index(row, actions));
    // The menu opens at the cell's lower edge, close to the left side of the third button, which
    // box() starts 37 px before the cell's right edge.
    menu->popup(table->viewport()->mapToGlobal(QPoint(cell.right() - 33, cell.bottom())));
    // The keyboard starts on the menu's one move.
    if (!menu->actions().isEmpty()) menu->setActiveAction(menu->actions().first());
}

void ShiftsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int m = shifts::sideMargin(width());
    const QMargins now = column_->contentsMargins();
    // Margins are set only when the side margin changes, which spares a new layout on each step of
    // a window drag.
    if (now.left() != m) column_->setContentsMargins(m, 16, m, 16);
}

void ShiftsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) scheduleRender();
    QWidget::changeEvent(event);
}

}  // namespace qrd
