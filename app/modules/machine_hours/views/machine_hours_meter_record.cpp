/*
 * Builds the meter record and the shift coverage out of what MachineHoursController hands over,
 * and holds the table model that stands behind the record. Both views name the signals they depend
 * on through redrawOn and put together a fresh body in draw(), so widgets come and go while
 * MhHoursSource stays and carries the chosen sort from one table to the next. Column widths take a
 * shorter path: a resize or a stored width leads to placeTable, which works out the columns and
 * writes them to the model and the header without a redraw. A hole's button either opens the
 * logsheet through the controller or opens a route through RouteOpening, and the controller loads
 * again once that page is left.
 */
#include "app/modules/machine_hours/views/machine_hours_meter_record.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/page_router.h"
#include "app/components/common/section_card.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_widths.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/core/route_names.h"
#include "app/core/diesel_figures.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

// A column's sort and lookup key, its caption, and the width it takes in a wide or a narrow box
// when GridWidths gives nothing else.
struct Default {
    const char* key;
    const char* header;
    qreal wide, narrow;
};
// The order here is the order on screen. The wide widths add up to 736 and the narrow ones to 578,
// and what is left of the box goes to the note. The keys are matched by text in
// MhHoursSource::data and in Row::values, so a key changed here must change there too.
constexpr Default kColumns[] = {{"machine", "MACHINE", 130, 100}, {"type", "TYPE", 116, 92},
                                {"shift", "SHIFT", 170, 130},     {"opening", "OPENING", 110, 88},
                                {"closing", "CLOSING", 110, 88},  {"hours", "HOURS", 100, 80}};
constexpr qreal kNoteWidth = 280;
// The floor for a note that fills the rest: with 800 to share and 736 used, 64 would be left, so
// the note takes 120 and the table scrolls sideways.
constexpr qreal kNoteLeast = 120;

// Draws the opening and closing cells: the figure (muted when a dash) and
// the tag under it.
class MeterCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // MhHoursSource answers this role with a string for opening and closing, even when there
        // is no tag, and with an invalid variant for the other columns. Validity therefore picks
        // the cells drawn here, and emptiness only picks between one line and two.
        const QVariant tag = index.data(Qt::UserRole + 1);
        if (!tag.isValid()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString figure = o.text;
        // The text is taken out before the style draws, so the style paints the cell's background
        // and state but not the figure, which would otherwise appear twice.
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const QColor muted = o.palette.color(QPalette::PlaceholderText);
        const QRect r = o.rect.adjusted(12, 0, -12, 0);
        p->save();
        p->setPen(figure == kMhDash ? muted : o.palette.color(QPalette::Text));
        p->setFont(o.font);
        const QString tagText = tag.toString();
        QFontMetrics fm(o.font);
        if (tagText.isEmpty()) {
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(figure, Qt::ElideRight, r.width()));
        } else {
            QFont small = o.font;
            small.setPointSizeF(10);
            QFontMetrics sm(small);
            // Figure and tag are centred as one block. With a 40 high cell, a 16 high figure and a
            // 13 high tag line, h is 16 + int(14.3) = 30, so the block starts 5 below the top of
            // the cell.
            const int h = fm.height() + int(sm.height() * 1.1);
            const int top = r.top() + (r.height() - h) / 2;
            p->drawText(QRect(r.left(), top, r.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(figure, Qt::ElideRight, r.width()));
            p->setFont(small);
            p->setPen(muted);
            p->drawText(QRect(r.left(), top + fm.height(), r.width(), int(sm.height() * 1.1)),
                        Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(tagText, Qt::ElideRight, r.width()));
        }
        p->restore();
    }
};

// A hole's card: its button stands at the end of the title row, or under
// the sentence while the window is narrower than 720. It moves when the card
// is shown or resized, as it cannot know its window before.
class HoleCard final : public PanelCard {
public:
    HoleCard(QWidget* inner, QHBoxLayout* titleRow, QVBoxLayout* column, int underAt, QPushButton* button,
             QWidget* parent)
        : PanelCard(inner, {}, parent), titleRow_(titleRow), column_(column), underAt_(underAt), button_(button) {
        // A card built without a parent is its own window here, so the button starts in the title
        // row; the show and resize events decide again once the real window is known.
        place();
    }

protected:
    void showEvent(QShowEvent* e) override {
        PanelCard::showEvent(e);
        place();
    }
    void resizeEvent(QResizeEvent* e) override {
        PanelCard::resizeEvent(e);
        place();
    }

private:
    void place() {
        // A hole that cannot be repaired from here has no button, and then there is nothing to
        // move.
        if (!button_) return;
        const QWidget* top = window();
        const bool under = top != this && top->width() < 720;
        // Moving the button changes the layout and can bring another resize. Stopping when the
        // answer is the same keeps that from going round, and placed_ lets the first call through
        // although under_ already starts as false.
        if (under == under_ && placed_) return;
        placed_ = true;
        under_ = under;
        // The button is taken out of both layouts, as it may stand in either; removing a widget
        // from a layout that does not hold it does nothing.
        titleRow_->removeWidget(button_);
        column_->removeWidget(button_);
        // underAt_ is the place right after the sentence, so a line saying why there is no repair
        // stays below the button. In the title row the button comes after the stretch, which
        // pushes it to the end.
        if (under) column_->insertWidget(underAt_, button_, 0, Qt::AlignLeft);
        else titleRow_->addWidget(button_);
    }
    QHBoxLayout* titleRow_;
    QVBoxLayout* column_;
    int underAt_;
    // Guarded, because the button belongs to the inner widget and place() may run on a late event
    // after it is gone.
    QPointer<QPushButton> button_;
    bool under_ = false;
    bool placed_ = false;
};

// A page router's opening: the route on top, finished once the router's
// depth falls below the page's own.
class RouterOpening final : public RouteOpening {
public:
    // Pushes the page and then watches the router's current page. The future finishes on whichever
    // comes first: the depth dropping below that of the opened page, or the router being
    // destroyed. With no router registered it is finished at once, so the caller does not wait for
    // a page that was not opened.
    QFuture<void> openUntilLeft(const QString& route) override {
        auto* router = Registry::instance().tryFind<PageRouter>();
        if (!router) return readyFuture();
        // Shared, because a QPromise cannot be copied and both connections below need to reach the
        // same one.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> done = promise->future();
        // A meter round is asked for by its path; the router knows it by its
        // route name with the shift as the argument.
        if (const auto shift = Routes::closeMetersShiftOf(route))
            router->toNamed(Routes::closeMeters, *shift);
        else
            router->toNamed(route);
        // Read after the push, so it counts the new page. If that makes it 2, a further page on
        // top (3) keeps the future open, and going back to 1 finishes it.
        const int depth = router->depth();
        // As a child of the router the watcher dies with it, which is what makes the destroyed
        // handler cover a router that goes away. It is also the context of the first connection,
        // so deleting it ends the watching.
        auto* watcher = new QObject(router);
        const auto finish = [promise, watcher] {
            // deleteLater only takes effect later, so the router may change page again before the
            // watcher is gone; the promise must not be finished a second time.
            if (promise->future().isFinished()) return;
            promise->finish();
            watcher->deleteLater();
        };
        QObject::connect(router->current.signal(), &ObservableSignal::changed, watcher, [router, depth, finish] {
            if (router->depth() < depth) finish();
        });
        // This also runs after an ordinary finish, when the watcher is deleted, hence the check.
        // The lambda holds only the promise and touches neither the router nor the watcher.
        QObject::connect(watcher, &QObject::destroyed, [promise] {
            if (!promise->future().isFinished()) promise->finish();
        });
        return done;
    }
};

}  // namespace

std::shared_ptr<RouteOpening> pageRouterOpening() { return std::make_shared<RouterOpening>(); }

// ---- hours table ------------------------------------------------------------

QList<MhHoursColumn> mhHoursColumns(bool narrow, const GridWidths& widths, qreal available) {
    // The note has to come last, as its width is the room left once the other widths are added up
    // in used. With 1000 available and the wide defaults in force it gets 1000 - 736 = 264.
    QList<MhHoursColumn> out;
    qreal used = 0;
    for (const auto& d : kColumns) {
        const qreal w = widths.widthFor(QString::fromLatin1(d.key), narrow ? d.narrow : d.wide).value_or(0);
        out.append({QString::fromLatin1(d.key), QString::fromLatin1(d.header), w});
        used += w;
    }
    const auto note = widths.widthFor(QStringLiteral("note"), kNoteWidth, true);
    out.append({QStringLiteral("note"), QStringLiteral("NOTE"), note ? *note : std::max(kNoteLeast, available - used)});
    return out;
}

// The time goes through milliseconds since the epoch into an Instant and is stamped in local time,
// whatever time zone the QDateTime carries.
QString mhShiftText(const std::optional<QDateTime>& start, bool night) {
    if (!start) return kMhDash;
    return downtime_bits::stampOf(Instant::fromMSecsSinceEpoch(start->toMSecsSinceEpoch()).toLocal()) +
           (night ? QStringLiteral(" N") : QStringLiteral(" D"));
}

// Rebuilds each row's display texts beside its raw sort values. The shortcut compares whether both
// lists share the same storage, not their contents, so an equal list built anew is still worked
// through. The rebuilds_ check lets the first call pass, since two empty lists can count as
// shared.
void MhHoursSource::setRows(const QList<MachineShiftHours>& rows, MachineHoursController& c) {
    // The controller hands out the same list until its inputs change.
    if (rebuilds_ > 0 && rows.isSharedWith(source_)) return;
    ++rebuilds_;
    beginResetModel();
    // Keeping this copy holds on to the storage, so a different list cannot turn up at the same
    // address and be taken for this one. It also means that a controller changing its list in
    // place detaches from it first.
    source_ = rows;
    rows_.clear();
    rows_.reserve(rows.size());
    for (const auto& r : rows) {
        Row row;
        const auto m = c.machine(r.machineId);
        row.machine = m && !m->fleetNo.isEmpty() ? m->fleetNo : kMhDash;
        row.type = m ? diesel_figures::classLabel(m->machineClass).toUpper() : kMhDash;
        const auto start = c.shiftStartOf(r);
        row.shift = mhShiftText(start, c.isNight(r));
        row.opening = c.openingCell(r);
        row.closing = c.closingCell(r);
        row.hours = r.hoursWorked ? Fmt::fixed(*r.hoursWorked, 1) : kMhDash;
        const QString note = c.noteOf(r);
        row.note = note.isEmpty() ? kMhDash : note;
        row.values.insert(QStringLiteral("machine"), m && !m->fleetNo.isEmpty() ? QVariant(m->fleetNo) : QVariant(QString()));
        if (m) row.values.insert(QStringLiteral("type"), row.type);
        // Raw values go in here, not the texts shown: as text "10.0" would sort before "9.5", and
        // a stamp would sort by its day number. A missing shift, reading, hours or note is left
        // out altogether, which compareValues reads as absent; the dash is for display only.
        if (start) row.values.insert(QStringLiteral("shift"), start->toMSecsSinceEpoch());
        if (r.opening) row.values.insert(QStringLiteral("opening"), *r.opening);
        if (r.closing) row.values.insert(QStringLiteral("closing"), *r.closing);
        if (r.hoursWorked) row.values.insert(QStringLiteral("hours"), *r.hoursWorked);
        if (!note.isEmpty()) row.values.insert(QStringLiteral("note"), note);
        rows_.append(std::move(row));
    }
    // Sorted again inside the reset, so the chosen sort survives new rows and the view does not
    // see shown_ half changed.
    resort();
    endResetModel();
}

// Called on every placement, so it must be cheap when little changes. Equal lists do nothing. The
// same number of columns means only widths differ, as mhHoursColumns gives the same keys in the
// same order each time, and a header signal is enough. Only the first call, going from none to
// seven, needs the reset.
void MhHoursSource::setColumns(const QList<MhHoursColumn>& columns) {
    if (columns == columns_) return;
    const bool sameKeys = columns.size() == columns_.size();
    if (sameKeys) {
        columns_ = columns;
        emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
        return;
    }
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

namespace {

// Absent values last both ways; texts, numbers and instants in their own order.
int compareValues(const MhGridRow& a, const MhGridRow& b, const MhSortColumn& sort) {
    const QVariant va = a.value(sort.name);
    const QVariant vb = b.value(sort.name);
    const bool na = !va.isValid() || va.isNull();
    const bool nb = !vb.isValid() || vb.isNull();
    // The absent cases return before the direction is applied, which keeps them at the end either
    // way. Hours of 8, absent and 12 come out as 8, 12, absent ascending and 12, 8, absent
    // descending.
    if (na && nb) return 0;
    if (na) return 1;
    if (nb) return -1;
    const auto order = QVariant::compare(va, vb);
    // Values that cannot be ordered against each other count as equal, and the stable sort then
    // leaves them as they stood.
    const int c = order == QPartialOrdering::Less ? -1 : order == QPartialOrdering::Greater ? 1 : 0;
    return sort.ascending ? c : -c;
}

}  // namespace

// Starts from rows_ each time, not from the last sorted list, so ties fall back to the
// controller's order and not to an earlier sort. shown_ is replaced here, so a caller must wrap
// the call in a model reset, as setRows and toggleSort do.
void MhHoursSource::resort() {
    shown_ = rows_;
    if (!sort_) return;
    const MhSortColumn sort = *sort_;
    std::stable_sort(shown_.begin(), shown_.end(),
                     [&](const Row& a, const Row& b) { return compareValues(a.values, b.values, sort) < 0; });
}

void MhHoursSource::toggleSort(const QString& key) {
    // Taps on one header go ascending, descending, ascending and so on; there is no step back to
    // the unsorted order.
    sort_ = sort_ && sort_->name == key ? MhSortColumn{key, !sort_->ascending} : MhSortColumn{key, true};
    beginResetModel();
    resort();
    endResetModel();
}

QVariant MhHoursSource::data(const QModelIndex& index, int role) const {
    // The bounds are those of shown_ and columns_, the lists that rowCount and columnCount report,
    // and not those of rows_.
    if (!index.isValid() || index.row() >= shown_.size() || index.column() >= columns_.size()) return {};
    const Row& row = shown_[index.row()];
    const QString& key = columns_[index.column()].key;
    // Only these two columns carry a tag and a reason. For the others the pointer is null, and the
    // tooltip and tag roles below return nothing.
    const MeterCell* cell = key == QLatin1String("opening")   ? &row.opening
                            : key == QLatin1String("closing") ? &row.closing
                                                              : nullptr;
    switch (role) {
        case Qt::DisplayRole:
            if (cell) return cell->figure;
            if (key == QLatin1String("machine")) return row.machine;
            if (key == QLatin1String("type")) return row.type;
            if (key == QLatin1String("shift")) return row.shift;
            if (key == QLatin1String("hours")) return row.hours;
            // Whatever key was not matched above falls through to the note, so a new column would
            // show note texts until it gets a line of its own here.
            return row.note;
        case Qt::ToolTipRole:
            if (cell && cell->why) return *cell->why;
            return {};
        case Qt::UserRole + 1:
            // A missing tag becomes an empty but valid string on purpose: MeterCellDelegate then
            // still draws the cell itself, with its own margins and the muted dash.
            if (cell) return cell->tag.value_or(QString());
            return {};
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
    }
}

QVariant MhHoursSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    if (role == Qt::DisplayRole) return columns_[section].header;
    if (role == Qt::UserRole) return columns_[section].key;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// ---- record -----------------------------------------------------------------

MhMeterRecord::MhMeterRecord(MachineHoursController& controller, std::shared_ptr<RouteOpening> routes, QWidget* parent)
    : MhRedrawn(parent), c_(controller), routes_(routes ? std::move(routes) : pageRouterOpening()),
      source_(new MhHoursSource(this)) {
    setObjectName(QStringLiteral("mh.meters.record"));
    // Everything draw() reads from the controller has to be named here, or the view goes stale.
    // completeness is on the list because it switches between the table and the holes.
    redrawOn({c_.revision.signal(), c_.period.signal(), c_.anchor.signal(), c_.from.signal(), c_.to.signal(),
              c_.range.signal(), c_.machineFilter.signal(), c_.bucketFilter.signal(), c_.completeness.signal(),
              c_.shell().filter.signal(), c_.shell().hourNow.signal()});
    // A width stored for a column only moves columns, so it skips the redraw, which would replace
    // the table while its header is being dragged.
    connect(&c_.hoursWidths, &GridWidths::revisionChanged, this, [this] { placeTable(); });
    redraw();
}

void MhMeterRecord::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTable();
}

bool MhMeterRecord::eventFilter(QObject* watched, QEvent* event) {
    // The box and the table get their widths after this view's own resize:
    // place the columns then.
    if (event->type() == QEvent::Resize && (watched == tableBox_ || (table_ && watched == table_->viewport()))) {
        // The event is only listened to; it still goes on to the base class below and is not
        // swallowed.
        placeTable();
    }
    return MhRedrawn::eventFilter(watched, event);
}

void MhMeterRecord::placeTable() {
    // Under Holes, or with no rows, there is no table, and resize events still arrive.
    if (!table_ || !tableBox_) return;
    const qreal w = tableBox_->width() > 0 ? tableBox_->width() : width();
    // Before the table is on screen its viewport has no dependable width, so the box's width less
    // 2 stands in. A box 902 wide gives 900 of room, and with the wide defaults the note gets 164.
    // The later resize events correct this through eventFilter.
    const int room = table_->viewport()->width() > 0 && table_->isVisible() ? table_->viewport()->width() : int(w) - 2;
    // The box's width, not the window's, decides between the wide and the narrow set: 899 is
    // narrow, 900 is wide.
    source_->setColumns(mhHoursColumns(w < 900, c_.hoursWidths, room));
    const auto& columns = source_->columns();
    // setColumnWidth makes the header emit sectionResized, and the handler connected in draw()
    // would store each computed width as if the user had chosen it. The columns would then stop
    // following the box.
    QSignalBlocker quiet(table_->horizontalHeader());
    for (int i = 0; i < columns.size(); ++i) table_->setColumnWidth(i, int(columns[i].width));
}

// Builds one hole's card: title row, shift line and sentence, then the button if this user can
// repair it, and the reason if the controller gives one. The button is created here but put into a
// layout only by HoleCard.
QWidget* MhMeterRecord::hole(const MeterHole& h, QWidget* parent) {
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    const auto& scheme = AppThemeContext::scheme(inner);
    const auto& colors = AppThemeContext::appColors(inner);
    const auto& text = AppThemeContext::of(inner).textTheme;
    const QString id = h.shift.id + QLatin1Char('.') + h.machine.id;
    auto* title = new QWidget(inner);
    title->setObjectName(QStringLiteral("mh.hole.title"));
    auto* th = new QHBoxLayout(title);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(8);
    th->addWidget(new MachineGlyph(h.machine.machineClass, 20, std::nullopt, title));
    th->addWidget(mhText(h.machine.fleetNo, text.titleSmall, std::nullopt, title));
    const bool error = h.kind == HoleKind::notScaled;
    TagChipOptions tone;
    tone.fill = error ? scheme.errorContainer : colors.warnContainer;
    tone.textColor = error ? scheme.onErrorContainer : colors.onWarnContainer;
    auto* tag = new TagChip(tagOf(h.kind), tone, title);
    tag->setObjectName(QStringLiteral("mh.hole.tag"));
    th->addWidget(tag);
    th->addStretch(1);
    v->addWidget(title);
    v->addWidget(mhText(mhHoleShiftLine(h.shift), text.bodySmall, scheme.onSurfaceVariant, inner));
    // The second argument tells the text whether the shift is still running, as the controller
    // only knows whether it has ended.
    auto* sentence = mhText(mhHoleSentence(h, !c_.hasEnded(h.shift)), text.bodyMedium, std::nullopt, inner);
    sentence->setWordWrap(true);
    sentence->setObjectName(QStringLiteral("mh.hole.sentence"));
    v->addWidget(sentence);
    QPushButton* go = nullptr;
    if (c_.canRepair(h)) {
        const bool closeMeters = mhHoleSettlesOnCloseMeters(h);
        go = new QPushButton(closeMeters ? QStringLiteral("Read it in") : QStringLiteral("Open the logsheet"), inner);
        go->setObjectName(QStringLiteral("mh.settle.") + id);
        go->setProperty("variant", QStringLiteral("tonal"));
        go->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The hole is captured by value, as the click comes long after the reference passed in has
        // gone.
        connect(go, &QPushButton::clicked, this, [this, h, closeMeters] {
            if (closeMeters) settle(h);
            else c_.openLogsheetAt(h);
        });
    }
    // Taken after the three widgets above and before the reason is added, so it is 3, the index at
    // which HoleCard inserts the button when the window is narrow.
    const int underAt = v->count();
    if (const auto why = c_.whyNoRepair(h)) {
        auto* line = mhText(*why, text.bodySmall, scheme.onSurfaceVariant, inner);
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("mh.why.") + id);
        v->addWidget(line);
    }
    auto* card = new HoleCard(inner, th, v, underAt, go, parent);
    card->setObjectName(QStringLiteral("mh.hole.") + h.shift.id + QLatin1Char(':') + h.machine.id);
    return card;
}

// Opens the closing meters of the hole's shift and reloads when that page is left, whether or not
// anything was entered there. The callback captures neither this view nor the hole, only a guarded
// pointer to the controller.
void MhMeterRecord::settle(const MeterHole& h) {
    QPointer<MachineHoursController> controller(&c_);
    whenFinished(&c_, routes_->openUntilLeft(Routes::closeMetersOf(h.shift.id)), [controller](QFuture<void>) {
        // Reloaded while the controller lives: the list this card stood in
        // may have been drawn again while the page was open.
        if (controller) controller->load();
    });
}

void MhMeterRecord::draw() {
    // Cleared before building starts, since the old table lives on until replaceBody. A resize
    // arriving in between then finds nothing to place.
    table_ = nullptr;
    tableBox_ = nullptr;
    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const auto empty = [&](const QString& asset, const QString& sentence) {
        auto* inner = new QWidget;
        auto* h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(new ConIcon(asset, 22, AppThemeContext::scheme(inner).onSurfaceVariant, inner));
        auto* label = mhText(sentence, AppThemeContext::of(inner).textTheme.bodyMedium,
                            AppThemeContext::scheme(inner).onSurfaceVariant, inner);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("mh.record.empty"));
        h->addWidget(label, 1);
        v->addWidget(new PanelCard(inner, {}, body));
    };
    if (c_.completeness() == Completeness::holes) {
        const QList<MeterHole> holes = c_.holes();
        v->addWidget(mhSectionHead(QStringLiteral("WHAT IS MISSING"),
                                   holes.isEmpty() ? std::nullopt : std::optional<QString>(QString::number(holes.size())),
                                   body));
        if (holes.isEmpty()) {
            empty(QStringLiteral("assets/icons/ui/check_circle.svg"),
                  QStringLiteral("Every machine that worked in this stretch has both ends on record."));
        } else {
            // Cards are told apart by shift and machine together, as one shift can miss readings
            // for several machines and one machine can have holes in several shifts.
            auto* list = new AnimatedDiffList<MeterHole>(
                holes, [](const MeterHole& h) { return h.shift.id + QLatin1Char(':') + h.machine.id; },
                [this](const MeterHole& h) { return hole(h, nullptr); }, 12);
            list->setObjectName(QStringLiteral("mh.holes"));
            v->addWidget(list);
        }
    } else {
        const QList<MachineShiftHours> rows = c_.rows();
        v->addWidget(mhSectionHead(QStringLiteral("THE RECORD"),
                                   rows.isEmpty() ? std::nullopt : std::optional<QString>(QString::number(rows.size())),
                                   body));
        if (rows.isEmpty()) {
            empty(QStringLiteral("assets/icons/ui/speedometer.svg"), QStringLiteral("No meter has been read in this stretch."));
        } else {
            // The model belongs to this view and not to the table, and setModel does not take it
            // over. That is why the sort outlasts the table, and why an unchanged list costs no
            // rebuild on a redraw.
            source_->setRows(rows, c_);
            auto* table = new QTableView;
            table->setObjectName(QStringLiteral("mh.record.table"));
            table->setModel(source_);
            table->setItemDelegate(new MeterCellDelegate(table));
            auto* themed = new AppGridTheme(table, false);
            // This 40 and the header's 38 below are the same figures mhRecordHeight counts with.
            // Changing one without the other cuts off rows or leaves a gap.
            table->verticalHeader()->setDefaultSectionSize(40);
            table->verticalHeader()->setVisible(false);
            table->horizontalHeader()->setFixedHeight(38);
            // The note's width comes from mhHoursColumns; a stretched last section would override
            // it.
            table->horizontalHeader()->setStretchLastSection(false);
            table->horizontalHeader()->setSectionsClickable(true);
            table->setSelectionMode(QAbstractItemView::NoSelection);
            // The box is made tall enough for all rows, so the table itself has nothing to scroll
            // up or down.
            table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            table->setMouseTracking(true);
            table->setWordWrap(false);
            new SidewaysWheel(table);
            connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
                // Columns are looked up by their current position in the model, and the widths are
                // placed again after the reset that a sort brings.
                if (section >= 0 && section < source_->columns().size()) {
                    source_->toggleSort(source_->columns()[section].key);
                    placeTable();
                }
            });
            connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int index, int, int size) {
                // Widths set by placeTable do not arrive here, as it blocks the header's signals
                // while it works; a drag on the header does.
                if (index < source_->columns().size()) c_.hoursWidths.set(source_->columns()[index].key, size);
            });
            // Sideways scroll lives with the controller.
            table->horizontalScrollBar()->setValue(int(c_.hoursScroll()));
            // Connected only after the stored position has been put back, so restoring it does not
            // write to hoursScroll.
            connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                    [this](int value) { c_.hoursScroll = qreal(value); });
            PanelCardOptions flush;
            flush.inset = 0;
            auto* box = new PanelCard(themed, flush, body);
            box->setObjectName(QStringLiteral("mh.record"));
            // For 3 rows this is 3 * 40 + 38 + 10 = 168, plus 2 for the box around the table.
            box->setFixedHeight(mhRecordHeight(int(rows.size())) + 2);
            // Box and viewport are both watched, because each can get its width at a different
            // moment and either one can change the room for the note.
            box->installEventFilter(this);
            table->viewport()->installEventFilter(this);
            table_ = table;
            tableBox_ = box;
            v->addWidget(box);
        }
    }
    replaceBody(body);
    // The columns are placed once the body is in, for the table would otherwise wait for the next
    // resize to get any columns at all: the model starts with none.
    placeTable();
}

// ---- coverage -----------------------------------------------------------------

namespace {

// 44 px wide, rounded: the day of the month over N or D.
class CoverCell final : public QWidget {
public:
    CoverCell(const ShiftCoverage& c, QWidget* parent) : QWidget(parent), c_(c) {
        setObjectName(QStringLiteral("mh.cover.") + c.shift.id);
        setFixedSize(44, 44);
        setToolTip(mhCoverTooltip(c));
        // The hatching is a child widget lying over the painted cell. It lets the mouse through,
        // so that the cell underneath, which has the tooltip, is the one being pointed at.
        if (c.running) {
            auto* hatch = new Hatched(std::nullopt, this);
            hatch->setObjectName(QStringLiteral("mh.cover.running"));
            hatch->setGeometry(rect());
            hatch->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& scheme = AppThemeContext::scheme(this);
        const auto& colors = AppThemeContext::appColors(this);
        // These two are also the colours of a running shift, which is why that case below changes
        // nothing.
        QColor fill = scheme.surface;
        QColor ink = scheme.onSurfaceVariant;
        switch (mhCoverTone(c_)) {
            case CoverTone::running: break;
            case CoverTone::nothingRead: fill = scheme.surfaceContainerHighest; break;
            case CoverTone::hole:
                fill = colors.warnContainer;
                ink = colors.onWarnContainer;
                break;
            case CoverTone::complete:
                fill = colors.goodContainer;
                ink = colors.onGoodContainer;
                break;
        }
        // The inset is half of the 1.2 wide night outline, so the whole stroke stays inside the
        // widget and is not clipped at the edges.
        const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        p.setBrush(fill);
        if (c_.shift.shiftType == ShiftKind::night) {
            QColor edge = ink;
            edge.setAlphaF(0.45);
            p.setPen(QPen(edge, 1.2));
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(r, 8, 8);
        p.setPen(ink);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        // The cell carries the local day on which the shift starts, so a night shift from the
        // evening of the 5th into the 6th shows 5.
        const QDate day = c_.shift.startsAt.toLocal().date();
        p.drawText(QRectF(0, 4, 44, 20), Qt::AlignCenter, QString::number(day.day()));
        f.setBold(false);
        // Two points smaller than the day, but not under 7: 10 becomes 8, and 8 becomes 7 instead
        // of 6. A font sized in pixels reports -1 here and also ends up at 7.
        f.setPointSizeF(std::max(7.0, f.pointSizeF() - 2));
        p.setFont(f);
        p.drawText(QRectF(0, 22, 44, 18), Qt::AlignCenter,
                   c_.shift.shiftType == ShiftKind::night ? QStringLiteral("N") : QStringLiteral("D"));
    }

private:
    ShiftCoverage c_;
};

class Swatch final : public QWidget {
public:
    // The colours are kept by their theme tokens and looked up when painting,
    // so a change of theme reaches the swatch.
    Swatch(const QColor& colour, const QColor* border, QWidget* parent)
        : QWidget(parent), colour_(AppTheme::colorRef(colour, parent)),
          border_(border ? AppTheme::colorRef(*border, parent) : QString()) {
        // Colour and border are both turned into references above, so the border pointer is read
        // only during construction and need not stay valid afterwards.
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppThemeData& t = AppThemeContext::of(this);
        const QColor border = AppTheme::resolveRef(border_, t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(AppTheme::resolveRef(colour_, t));
        // No border colour means no pen at all, which leaves just the filled square.
        p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }

private:
    QString colour_;
    QString border_;
};

}  // namespace

MhCoverage::MhCoverage(MachineHoursController& controller, QWidget* parent) : MhRedrawn(parent), c_(controller) {
    setObjectName(QStringLiteral("mh.coverage"));
    // The same signals as for the record, less completeness: that filter picks what the record
    // lists and does not change the coverage.
    redrawOn({c_.revision.signal(), c_.period.signal(), c_.anchor.signal(), c_.from.signal(), c_.to.signal(),
              c_.range.signal(), c_.machineFilter.signal(), c_.bucketFilter.signal(), c_.shell().filter.signal(),
              c_.shell().hourNow.signal()});
    redraw();
}

void MhCoverage::draw() {
    const QList<ShiftCoverage> cover = c_.coverage();
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const auto& scheme = AppThemeContext::scheme(inner);
    if (cover.isEmpty()) {
        auto* h = new QHBoxLayout;
        h->addWidget(new ConIcon(QStringLiteral("assets/icons/ui/calendar_busy.svg"), 22, scheme.onSurfaceVariant, inner));
        auto* label = mhText(QStringLiteral("No shift falls in this stretch."),
                            AppThemeContext::of(inner).textTheme.bodyMedium, scheme.onSurfaceVariant, inner);
        label->setObjectName(QStringLiteral("mh.coverage.empty"));
        h->addWidget(label, 1);
        v->addLayout(h);
    } else {
        auto* cells = new QWidget(inner);
        auto* grid = new QGridLayout(cells);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(6);
        // A wrapping row: as many cells a row as the page leaves room for.
        const int perRow = std::max(1, (std::max(width(), 400) - 40) / 50);
        // A cell takes 44 plus a gap of 6, hence the division by 50. A width of 940 gives (940 -
        // 40) / 50 = 18 cells a row, and a view not yet laid out counts as at least 400 wide,
        // which gives 7.
        for (int i = 0; i < cover.size(); ++i) grid->addWidget(new CoverCell(cover[i], cells), i / perRow, i % perRow);
        // The column just past the last cell takes up the spare width, so the cells stay 6 apart
        // at the left and are not spread over the page.
        grid->setColumnStretch(perRow, 1);
        v->addWidget(cells);
        const auto& colors = AppThemeContext::appColors(inner);
        auto* legend = new QWidget(inner);
        legend->setObjectName(QStringLiteral("mh.coverage.legend"));
        auto* lh = new QHBoxLayout(legend);
        lh->setContentsMargins(0, 0, 0, 0);
        lh->setSpacing(14);
        const auto swatch = [&](const QColor& colour, const QString& caption, bool hatched, const QColor* border) {
            auto* item = new QWidget(legend);
            auto* ih = new QHBoxLayout(item);
            ih->setContentsMargins(0, 0, 0, 0);
            ih->setSpacing(6);
            auto* s = new Swatch(colour, border, item);
            if (hatched) {
                auto* hatch = new Hatched(std::nullopt, s);
                hatch->setGeometry(0, 0, 12, 12);
            }
            ih->addWidget(s);
            ih->addWidget(mhCaption(caption, item));
            lh->addWidget(item);
        };
        // The fills repeat those CoverCell::paintEvent picks for each tone, so a colour changed
        // there has to be changed here for the legend to stay true.
        swatch(colors.goodContainer, QStringLiteral("complete"), false, nullptr);
        swatch(colors.warnContainer, QStringLiteral("a hole"), false, nullptr);
        swatch(scheme.surfaceContainerHighest, QStringLiteral("nothing read"), false, nullptr);
        swatch(scheme.surface, QStringLiteral("still running"), true, nullptr);
        // Night is not a tone but an outline that can go with any of the fills, so this swatch
        // shows the border on the plain surface.
        swatch(scheme.surface, QStringLiteral("outlined = night"), false, &scheme.onSurfaceVariant);
        lh->addStretch(1);
        v->addWidget(legend);
    }
    replaceBody(new PanelCard(inner, {}, this));
}

}  // namespace qrd
