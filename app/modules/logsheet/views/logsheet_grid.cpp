/*
 * Lays out a table whose name and totals columns stay put while the hour cells between them scroll
 * sideways, or shrink to the selected hour when a compact page is too narrow. The grid_layout
 * functions decide the form and widths from numbers alone; GridRow makes the three framed parts of
 * a row; StickyGrid stacks them and remembers each holder in placed_. A resize goes through
 * arrangeFor, new data through setRows, and both fall back on build when the structure has to
 * change. Holders keep exactly one part at layout index 0, which the in-place exchange depends on.
 */
#include "app/modules/logsheet/views/logsheet_grid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/data/app_data_grid.h"
#include "app/components/forms/field_parts.h"
#include "app/theme/app_tokens.h"

namespace qrd {

const GridMetrics& GridMetrics::desktop() {
    // The values are positional and must follow the order of the struct's fields. The object is
    // static because callers receive a reference and may hold on to it, as LiveCell does.
    static const GridMetrics m{false, 164, 52, 104, 60, 72, 48, 38, 28, 30, 40};
    return m;
}

const GridMetrics& GridMetrics::compactSet() {
    static const GridMetrics m{true, 104, 40, 120, 56, 0, 58, 28, 32, 24, 44};
    return m;
}

const GridMetrics& GridMetrics::of(FormFactor pageForm) { return isDesktop(pageForm) ? desktop() : compactSet(); }

namespace grid_layout {

int contentWidth(const GridMetrics& m, int cells, int focus) {
    // The live column replaces an ordinary one, so just the difference is added. With hours 50
    // wide, a live column of 100 and 12 cells this is 600 + 50 = 650; without a live column it is
    // 600.
    return cells * m.hourWidth + (hasLive(cells, focus) ? m.liveWidth - m.hourWidth : 0);
}

Form formFor(const GridMetrics& m, int cells, int focus, std::optional<int> offered) {
    // The single form shows the live cell alone, so it needs one, and the desktop grid does not
    // use it. An unknown width also stays with scrolling until a real one arrives.
    if (!m.compact || !hasLive(cells, focus)) return Form::scrolling;
    if (!offered) return Form::scrolling;
    // The 2 stands for the 1 px rules beside the name and totals columns. Offered 360 with a name
    // of 100 and totals of 60, the room is 198; cells that need 200 then give the single form, and
    // at 362 they fit and the grid scrolls.
    const int room = *offered - m.nameWidth - m.totalsWidth() - 2;
    return room >= contentWidth(m, cells, focus) ? Form::scrolling : Form::single;
}

int singleNameWidth(const GridMetrics& m, int offered) {
    // The live cell keeps its width and the name takes the rest, but it does not go below its
    // normal width on a very narrow page.
    return std::max(m.nameWidth, offered - m.totalsWidth() - 2 - m.liveWidth);
}

int nameWidthFor(const GridMetrics& m, Form form, int cells, int focus, std::optional<int> offered) {
    if (!offered) return m.nameWidth;
    if (form == Form::single) return singleNameWidth(m, *offered);
    // Spare width goes to the names when the cells need less than is there. When they need more,
    // the subtraction falls below the normal width, max() holds the name there and the cells
    // scroll.
    return std::max(m.nameWidth, *offered - m.totalsWidth() - 2 - contentWidth(m, cells, focus));
}

std::optional<int> landingOffset(const GridMetrics& m, int cells, int focus, int visible,
                                 std::optional<int> remembered) {
    const int content = contentWidth(m, cells, focus);
    // Nothing to do when this hour was landed on before, so that a later resize does not undo the
    // user's own scrolling, or when all the cells are in view.
    if ((remembered && *remembered == focus) || visible >= content) return std::nullopt;
    // Brings the right edge of the live column to the right edge of the view, leaving the earlier
    // hours visible. With hours of 50, a live column of 100, focus 6 and 300 visible, the target
    // is 300 + 100 - 300 = 100; focus 1 gives -150, which is clamped to 0. The upper bound is
    // positive because the case where all fits has returned above.
    const int target = focus * m.hourWidth + m.liveWidth - visible;
    return std::clamp(target, 0, content - visible);
}

std::optional<int> columnAt(double x, const QList<int>& widths) {
    double sum = 0;
    for (int i = 0; i < widths.size(); ++i) {
        sum += widths[i];
        // A point on a boundary belongs to the column to its right: with widths 50 and 100, x = 50
        // gives column 1, and x = 150 lies past the last column and gives none.
        if (sum > x) return i;
    }
    return std::nullopt;
}

QList<int> columnWidths(const GridMetrics& m, int cells, int focus) {
    QList<int> widths;
    widths.reserve(cells);
    // A focus outside the cells matches no index, so each column gets the ordinary width, in step
    // with contentWidth.
    for (int i = 0; i < cells; ++i) widths << (i == focus ? m.liveWidth : m.hourWidth);
    return widths;
}

int cardWidth(int pageWidth, FormFactor pageForm) {
    // A 1000 wide desktop page gives 596 and a 390 wide compact page 366; a page narrower than the
    // deduction gives 0 instead of a negative width.
    return std::max(0, pageWidth - (isDesktop(pageForm) ? 404 : 24));
}

int hourColumnsThatFit(const GridMetrics& m, int cardWidth) {
    const int room = cardWidth - m.nameWidth - m.totalsWidth();
    // Whole columns only: a room of 430 with hours of 50 gives 8. The result stays within 1 to 12
    // even when the room is negative, and the inner max() prevents a division by zero.
    return std::clamp(room / std::max(1, m.hourWidth), 1, 12);
}

}  // namespace grid_layout

namespace {

// One part of a row: its height, background, top rule and taps.
class RowFrame : public QWidget {
public:
    // Holds its own copies of the row and metrics, so it does not depend on the list it was made
    // from. `mapsCells` is set for the scrolling cells part, where a tap has to be turned into a
    // column.
    RowFrame(const GridRow& row, const GridMetrics& m, bool mapsCells) : row_(row), metrics_(m), maps_(mapsCells) {
        setFixedHeight(row.height(m));
        setAttribute(Qt::WA_StyledBackground, false);
        if (row.onTap || (mapsCells && row.onTapCell)) setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& s = AppThemeContext::scheme(this);
        const auto& c = AppThemeContext::appColors(this);
        // Selection wins over emphasis and shading, so a selected row looks the same whatever else
        // it is.
        if (row_.selected) p.fillRect(rect(), c.infoContainer);
        else if (row_.emphasis || row_.shaded) p.fillRect(rect(), s.surfaceContainerHigh);
        const double rule = row_.emphasis ? 1.5 : 1.0;
        const QColor ruleColor = (row_.emphasis || row_.header) ? c.rule : c.hairline;
        p.fillRect(QRectF(0, 0, width(), rule), ruleColor);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        // The frame of the cells passes the x position on to find the hour; the name and totals
        // frames, which have no columns, run the row's own tap.
        if (maps_ && row_.onTapCell) row_.tapCellsAt(metrics_, e->position().x());
        else if (row_.onTap) row_.onTap();
    }
    // QWidget ignores a press by default and would hand it to the parent, which would then get the
    // release. Accepting it here is what brings the release to this frame.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

public:
    // The same row with fresh taps (a kept frame's key did not change).
    void setRow(const GridRow& row) { row_ = row; }

private:
    GridRow row_;
    GridMetrics metrics_;
    bool maps_;
};

// Set by boxed() on its boxes. swapPart uses it both to tell a box from a bare row frame and to
// give a new part the old one's alignment.
const char* const kPartAlign = "qrd.partAlign";

QWidget* boxed(QWidget* child, int width, QMargins inset = {}, Qt::Alignment align = Qt::AlignVCenter) {
    auto* box = new QWidget;
    box->setFixedWidth(width);
    box->setProperty(kPartAlign, int(align));
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(inset);
    l->setSpacing(0);
    // The box gets one layout item in either case, the child or a stretch, so index 0 is valid for
    // swapPart and partOf.
    if (child) l->addWidget(child, 1, align);
    else l->addStretch(1);
    return box;
}

// Puts `fresh` (none: a stretch) where the one part of `holder` is, with the
// part's stretch and alignment.
void swapPart(QWidget* holder, QWidget* fresh) {
    auto* l = static_cast<QBoxLayout*>(holder->layout());
    const QVariant a = holder->property(kPartAlign);
    const bool boxedPart = a.isValid();
    QWidget* old = nullptr;
    if (l->count() > 0) {
        old = l->itemAt(0)->widget();
        // Deletes the layout item, not the widget. The old part stays a child of the holder until
        // retirePart, so the keyboard focus can still be read from it.
        delete l->takeAt(0);
    }
    if (fresh) {
        // A box restores stretch 1 and the stored alignment; a row frame, the holder in the single
        // form, adds its part plainly, as GridRow::part does.
        if (boxedPart) l->insertWidget(0, fresh, 1, Qt::Alignment(a.toInt()));
        else l->insertWidget(0, fresh);
        // Shown before the old part is retired, because retirePart passes the keyboard on to a
        // control in it.
        showPlaced(fresh);
    } else if (boxedPart) {
        l->insertStretch(0, 1);
    }
    if (old) retirePart(old, fresh);
}

// The one part `holder` holds (none: a stretch).
QWidget* partOf(QWidget* holder) {
    QLayout* l = holder->layout();
    QLayoutItem* item = l && l->count() > 0 ? l->itemAt(0) : nullptr;
    // A stretch is a layout item without a widget, so an empty box gives null here, the same as an
    // empty layout.
    return item ? item->widget() : nullptr;
}

QWidget* made(const GridRow::Make& make) { return make ? make() : nullptr; }

// A stack of parts with a hairline rule on one side.
class RuledColumn : public QWidget {
public:
    RuledColumn(bool ruleOnRight) : right_(ruleOnRight) {
        auto* v = new QVBoxLayout(this);
        // The margin of 1 px on the rule's side keeps the parts from covering the line. These two
        // margins, one per column, are the 2 that the width calculations subtract.
        v->setContentsMargins(right_ ? 0 : 1, 0, right_ ? 1 : 0, 0);
        v->setSpacing(0);
    }
    void add(QWidget* part) { static_cast<QVBoxLayout*>(layout())->addWidget(part); }
    void end() { static_cast<QVBoxLayout*>(layout())->addStretch(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor c = AppThemeContext::appColors(this).hairline;
        p.fillRect(QRect(right_ ? width() - 1 : 0, 0, 1, height()), c);
    }

private:
    bool right_;
};

}  // namespace

int GridRow::height(const GridMetrics& m) const {
    // A header ignores extraHeight. The sum is rounded once here, so the name, cells and totals
    // frames of a row get the same whole height and stay level.
    return header ? m.headerHeight : int(std::lround(m.rowHeight + extraHeight));
}

QWidget* GridRow::part(const GridMetrics& m, QWidget* child, bool mapsCells) const {
    // Each of the three parts has its own frame with the row's height, background and top rule, so
    // that side by side they read as one row.
    auto* frame = new RowFrame(*this, m, mapsCells);
    auto* l = new QHBoxLayout(frame);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (child) l->addWidget(child);
    return frame;
}

QWidget* GridRow::namePart(const GridMetrics& m, std::optional<int> width) const {
    const int inset = m.compact ? 10 : 16;
    return part(m, boxed(made(name), width.value_or(m.nameWidth), QMargins(inset, 0, inset, 0)));
}

QWidget* GridRow::totalsPart(const GridMetrics& m) const {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(boxed(made(loadsTotal), m.loadsWidth, QMargins(0, 0, 12, 0)));
    // The second box exists just when the metrics give it a width. StickyGrid::build tests the
    // same condition before it looks for the box at index 1.
    if (m.bcmWidth > 0) l->addWidget(boxed(made(bcmTotal), m.bcmWidth, QMargins(0, 0, 16, 0)));
    return part(m, box);
}

QWidget* GridRow::cellsPart(const GridMetrics& m, bool single) const {
    if (single) {
        QWidget* live = grid_layout::hasLive(int(cells.size()), focus) ? made(cells[focus]) : nullptr;
        // Without a live cell an empty widget takes its place, since build() and the row frame
        // expect a part to be there. This frame does not map cells: a tap on it runs the row's own
        // tap.
        return part(m, live ? live : new QWidget);
    }
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    const QList<int> widths = grid_layout::columnWidths(m, int(cells.size()), focus);
    for (int i = 0; i < cells.size(); ++i) {
        QWidget* cell = boxed(made(cells[i]), widths[i], {}, Qt::AlignCenter);
        // Cells that take no press of their own pass it to the row frame.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        l->addWidget(cell);
    }
    l->addStretch(1);
    return part(m, box, true);
}

void GridRow::tapCellsAt(const GridMetrics& m, double x) const {
    const auto column = grid_layout::columnAt(x, grid_layout::columnWidths(m, int(cells.size()), focus));
    // The live column and the space after the last one count as a tap on the row. Another hour
    // runs onTapCell with its index, or the row's tap when the row has no cell handler.
    if (!column || *column == focus) {
        if (onTap) onTap();
        return;
    }
    if (onTapCell) onTapCell(*column);
    else if (onTap) onTap();
}

void showPlaced(QWidget* widget) {
    // A part that its maker hid on purpose stays hidden; a new widget is also hidden, but without
    // the explicit mark. Under a parent that is not visible nothing is done, as showing the parent
    // shows its children.
    if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) return;
    if (widget->parentWidget() && widget->parentWidget()->isVisible()) widget->show();
}

void retirePart(QWidget* old, QWidget* fresh) {
    // The focused control's name has to be read while the old part still exists. The caller must
    // not use `old` after this call.
    restoreFocusByName(fresh, focusedNameIn(old), old);
    // Deleted now: taking it out of the window first would walk the window's
    // whole focus chain. Parts are retired from the column's rebuild, never
    // from inside one of their own handlers.
    delete old;
}

// ---- StickyGrid ----

StickyGrid::StickyGrid(GridMetrics metrics, QList<GridRow> rows, GridRow::Make hourStrip, QWidget* parent)
    : QWidget(parent), metrics_(metrics), rows_(std::move(rows)), hourStrip_(std::move(hourStrip)) {
    // The first row supplies the number of cells and the focus for the whole grid, so an empty
    // list cannot be laid out.
    Q_ASSERT(!rows_.isEmpty());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The width is not known yet, which -1 stands for. The first resize event picks the real form
    // through arrangeFor.
    build(grid_layout::Form::scrolling, -1);
}

QSize StickyGrid::sizeHint() const {
    return {metrics_.nameWidth + metrics_.totalsWidth() + 2 * metrics_.hourWidth, body_ ? body_->sizeHint().height() : 0};
}

QSize StickyGrid::minimumSizeHint() const {
    // Leaves the cells out of the minimum, so that a layout may make the grid narrower than its
    // hours and they scroll or fold to one.
    return {metrics_.nameWidth + metrics_.totalsWidth() + 2, body_ ? body_->minimumSizeHint().height() : 0};
}

void StickyGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFor(event->size().width());
}

void StickyGrid::arrangeFor(int width) {
    const GridRow& head = rows_.first();
    const int cells = int(head.cells.size());
    const auto form = grid_layout::formFor(metrics_, cells, head.focus, width);
    // Building again is kept for a change of form. Within a form just the name column is resized,
    // so the cells and whatever has the focus in them survive a drag of the window edge.
    if (form != form_) {
        build(form, width);
    } else {
        builtWidth_ = width;
        setNameWidth(grid_layout::nameWidthFor(metrics_, form, cells, head.focus, width));
    }
    if (form_ == grid_layout::Form::scrolling && cellsArea_) {
        // The cells' visible width: what the name and totals columns (and
        // their 1 px rules) leave.
        land(width - nameWidth_ - metrics_.totalsWidth() - 2);
    }
}

void StickyGrid::setNameWidth(int width) {
    if (width == nameWidth_) return;
    nameWidth_ = width;
    // Sets the name boxes alone; the frames and the ruled column around them follow through their
    // layouts.
    for (const Placed& p : placed_) p.name->setFixedWidth(width);
}

void StickyGrid::build(grid_layout::Form form, int width) {
    // The rows made again beside the old ones, which go once the keyboard
    // has come back from them to the control of the same name.
    QWidget* old = body_.data();
    // The old scroll area goes with the old body, and the single form makes no new one, so the
    // pointer is cleared up front.
    cellsArea_ = nullptr;
    form_ = form;
    builtWidth_ = width;
    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const bool single = form == grid_layout::Form::single;
    strip_ = nullptr;
    if (single && hourStrip_) {
        if (QWidget* strip = hourStrip_()) {
            v->addWidget(strip);
            strip_ = strip;
        }
    }
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->setAlignment(Qt::AlignTop);
    auto* names = new RuledColumn(true);
    auto* totals = new RuledColumn(false);
    const GridRow& first = rows_.first();
    // A negative width is passed on as "not known", which gives the names their normal width.
    nameWidth_ = grid_layout::nameWidthFor(metrics_, form, int(first.cells.size()), first.focus,
                                           width >= 0 ? std::optional<int>(width) : std::nullopt);
    // The one widget a frame (or a box in it) holds.
    const auto inner = [](QWidget* w, int at = 0) { return w->layout()->itemAt(at)->widget(); };
    placed_.clear();
    for (const GridRow& row : rows_) {
        Placed p;
        p.nameFrame = row.namePart(metrics_, nameWidth_);
        p.name = inner(p.nameFrame);
        p.totalsFrame = row.totalsPart(metrics_);
        QWidget* totalsBox = inner(p.totalsFrame);
        p.loads = inner(totalsBox, 0);
        if (metrics_.bcmWidth > 0) p.bcm = inner(totalsBox, 1);
        names->add(p.nameFrame);
        totals->add(p.totalsFrame);
        placed_ << p;
    }
    partsMade_ += int(rows_.size()) * 3;
    names->end();
    totals->end();
    columns->addWidget(names, 0, Qt::AlignTop);
    if (single) {
        auto* lives = new QWidget;
        auto* lv = new QVBoxLayout(lives);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->setSpacing(0);
        for (int r = 0; r < rows_.size(); ++r) {
            QWidget* frame = rows_[r].cellsPart(metrics_, true);
            placed_[r].cellsFrame = frame;
            // The frame itself is the single holder here, as there are no boxes around the cells.
            // setRows therefore uses cells.first() in this form, whatever the focused index is.
            placed_[r].cells = {frame};
            lv->addWidget(frame);
        }
        lv->addStretch(1);
        columns->addWidget(lives, 1, Qt::AlignTop);
    } else {
        const GridRow& head = rows_.first();
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("logsheet.grid.cells"));
        auto* bv = new QVBoxLayout(block);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setSpacing(0);
        for (int r = 0; r < rows_.size(); ++r) {
            QWidget* frame = rows_[r].cellsPart(metrics_, false);
            QWidget* box = inner(frame);
            placed_[r].cellsFrame = frame;
            // One box per hour, in column order, so that a cell's index in the row is also its
            // index in `placed_`.
            for (int i = 0; i < rows_[r].cells.size(); ++i) placed_[r].cells << inner(box, i);
            partsMade_ += int(rows_[r].cells.size());
            bv->addWidget(frame);
        }
        bv->addStretch(1);  // rows stay at the top, level with the names
        // As the area resizes its content, the block would be squeezed to the view without a
        // minimum and there would be nothing to scroll; with it the block can still grow wider.
        block->setMinimumWidth(grid_layout::contentWidth(metrics_, int(head.cells.size()), head.focus));
        auto* area = new QScrollArea;
        area->setFocusPolicy(Qt::NoFocus);  // Tab goes through the cells, not the band
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setWidget(block);
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        area->viewport()->setAutoFillBackground(false);
        block->setAutoFillBackground(false);
        int height = 0;
        for (const GridRow& row : rows_) height += row.height(metrics_);
        // Room for the scroll bar is kept even while the bar is not shown, so it does not cover
        // the last row when it appears, and the grid's height stays the same.
        area->setFixedHeight(height + (area->horizontalScrollBar()->sizeHint().height()));
        new SidewaysWheel(area);
        cellsArea_ = area;
        columns->addWidget(area, 1, Qt::AlignTop);
    }
    columns->addWidget(totals, 0, Qt::AlignTop);
    v->addLayout(columns);
    layout()->addWidget(body);
    body_ = body;
    // Shown before the old body is retired, so that the control taking over the keyboard is on
    // screen by then. The size hints read body_, which is why updateGeometry() follows.
    body->show();
    if (old) retirePart(old, body);
    updateGeometry();
}

bool StickyGrid::keepsShape(const QList<GridRow>& rows) const {
    if (rows.size() != rows_.size() || placed_.size() != rows_.size()) return false;
    for (int r = 0; r < rows.size(); ++r) {
        const GridRow& a = rows_[r];
        const GridRow& b = rows[r];
        // A row without a key cannot be recognised again and forces a build. There must be one
        // cell key per cell, as setRows compares them by column index; a changed height counts
        // too, because the frames and the scroll area have fixed heights.
        if (b.key.isEmpty() || a.key != b.key || a.focus != b.focus || a.cells.size() != b.cells.size() ||
            b.cellKeys.size() != b.cells.size() || a.cellKeys.size() != a.cells.size() || a.header != b.header ||
            a.emphasis != b.emphasis || a.shaded != b.shaded || a.selected != b.selected ||
            a.height(metrics_) != b.height(metrics_))
            return false;
    }
    return true;
}

bool StickyGrid::setRows(QList<GridRow> rows, GridRow::Make hourStrip, const QString& stripKey) {
    Q_ASSERT(!rows.isEmpty());
    // An empty strip key means that the strip cannot be compared and is made again.
    const bool stripChanged = stripKey.isEmpty() || stripKey != stripKey_;
    hourStrip_ = std::move(hourStrip);
    stripKey_ = stripKey;
    if (!keepsShape(rows)) {
        rows_ = std::move(rows);
        // Builds in the current form first; arrangeFor then checks whether the new rows, with
        // another focus or number of cells, call for the other form. The return value tells the
        // caller whether the grid was kept.
        build(form_, builtWidth_);
        if (width() > 0) arrangeFor(width());
        return false;
    }
    const bool single = form_ == grid_layout::Form::single;
    // A part with an empty key counts as changed each time, so a row that sets no keys is still
    // right, at the cost of making its parts again.
    const auto changed = [](const QString& was, const QString& now) { return now.isEmpty() || now != was; };
    for (int r = 0; r < rows.size(); ++r) {
        const GridRow& was = rows_[r];
        const GridRow& row = rows[r];
        Placed& p = placed_[r];
        // The frames get the new row even when no key changed; otherwise a tap would run the
        // callbacks of the earlier row.
        static_cast<RowFrame*>(p.nameFrame)->setRow(row);
        static_cast<RowFrame*>(p.cellsFrame)->setRow(row);
        static_cast<RowFrame*>(p.totalsFrame)->setRow(row);
        const auto redo = [this](QWidget* holder, const GridRow::Make& make, const GridRow::Take& take) {
            // The part on screen may take the new content itself, which keeps its widget and
            // focus; if it declines, or there is no take function, a new one is swapped in. A take
            // function has to cope with null, which it gets when the holder has just a stretch.
            if (take && take(partOf(holder))) {
                ++partsTaken_;
                return;
            }
            swapPart(holder, made(make));
            ++partsMade_;
        };
        const auto cellTake = [&row](int i) { return i < row.cellTakes.size() ? row.cellTakes[i] : GridRow::Take(); };
        if (changed(was.nameKey, row.nameKey)) redo(p.name, row.name, {});
        if (changed(was.loadsKey, row.loadsKey)) redo(p.loads, row.loadsTotal, row.loadsTake);
        if (p.bcm && changed(was.bcmKey, row.bcmKey)) redo(p.bcm, row.bcmTotal, row.bcmTake);
        if (single) {
            const int f = row.focus;
            // The other hours have no widgets in this form, so a change in them needs nothing
            // here. The focus is the same in both rows, as keepsShape has checked.
            if (grid_layout::hasLive(int(row.cells.size()), f) && changed(was.cellKeys[f], row.cellKeys[f]))
                redo(p.cells.first(), row.cells[f], cellTake(f));
        } else {
            for (int i = 0; i < row.cells.size(); ++i) {
                if (changed(was.cellKeys[i], row.cellKeys[i])) redo(p.cells[i], row.cells[i], cellTake(i));
            }
        }
    }
    // Replaced after the loop, not before, because `was` refers to the old rows inside it.
    rows_ = std::move(rows);
    if (single && stripChanged && strip_) {
        QWidget* old = strip_;
        // The new strip goes in at index 0, above the columns, while the old one is still there,
        // so retirePart can move the keyboard across before deleting it.
        QWidget* fresh = hourStrip_ ? hourStrip_() : nullptr;
        auto* v = static_cast<QVBoxLayout*>(body_->layout());
        if (fresh) {
            v->insertWidget(0, fresh);
            showPlaced(fresh);
        }
        strip_ = fresh;
        retirePart(old, fresh);
    }
    return true;
}

void StickyGrid::land(int visible) {
    const GridRow& head = rows_.first();
    const int cells = int(head.cells.size());
    if (!grid_layout::hasLive(cells, head.focus)) return;
    const auto offset = grid_layout::landingOffset(metrics_, cells, head.focus, visible, landed_);
    if (!offset) return;
    // Remembered so that landingOffset does not scroll to the same hour again on the next resize.
    landed_ = head.focus;
    QPointer<QScrollArea> area = cellsArea_;
    const int target = *offset;
    // Put off to the next turn of the event loop, because during a resize the scroll bar may not
    // have its new range yet and would cut the value short. A build in between can delete the
    // area, hence the QPointer.
    QTimer::singleShot(0, this, [area, target] {
        if (area) area->horizontalScrollBar()->setValue(target);
    });
}

// ---- DashedBorder ----

void DashedBorder::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, 1);
    // Dash lengths are in units of the pen's width, so with a width of 1 they are 5 px drawn and 4
    // px left out.
    pen.setDashPattern({5, 4});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    // The line is centred on the path, so the half pixel inset keeps it inside the given size: for
    // a width of 200 the path runs from 0.5 to 199.5 and the line covers 0 to 200.
    path.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 16, 16);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace qrd
