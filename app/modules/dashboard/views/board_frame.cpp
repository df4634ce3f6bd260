/*
 * Turns an offered width into positions for dashboard cards and moves the cards there. The plain
 * functions work out spans, lines, widths and heights; BoardRow and BoardSplit feed them the same
 * inputs when asked for a height and when placing, so the height promised matches the layout. Each
 * card stands in a BoardCellScope whose layout requests the box watches: a request drops the
 * remembered height and posts one event to the box, which then tells its parent and places again.
 * While placing, a scope hears its width before its height is read, because that width may change
 * what it asks for.
 */
#include "app/modules/dashboard/views/board_frame.h"

#include <QEvent>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "app/components/cards/board_cell_scope.h"

namespace qrd {
namespace board_frame {

WidthClass widthClassOf(double width) {
    if (std::isnan(width)) return WidthClass::narrow;
    if (width >= kWideFrom) return WidthClass::wide;
    if (width >= kMediumFrom) return WidthClass::medium;
    return WidthClass::narrow;
}

int columnsOf(WidthClass widthClass, int narrowColumns) {
    switch (widthClass) {
        case WidthClass::wide: return 12;
        case WidthClass::medium: return 6;
        case WidthClass::narrow: break;
    }
    return std::max(1, narrowColumns);
}

int spanOf(const CellSpan& cell, WidthClass widthClass, int columns) {
    const int span = widthClass == WidthClass::wide     ? cell.wideSpan
                     : widthClass == WidthClass::medium ? cell.mediumSpan
                                                        : 1;
    // A span wider than the grid shrinks to it: 7 on six columns becomes 6. The inner max keeps
    // the upper bound at 1 or more, since std::clamp is undefined when its bounds cross.
    return std::clamp(span, 1, std::max(1, columns));
}

RowPlan rowPlan(const QList<CellSpan>& cells, double width, double gap, int narrowColumns) {
    RowPlan plan;
    plan.widthClass = widthClassOf(width);
    const int n = columnsOf(plan.widthClass, narrowColumns);
    plan.columns = n;
    // Twelve columns have eleven gaps between them: at width 1136 and gap 16 a column is (1136 -
    // 176) / 12 = 80.
    plan.columnWidth = (width - gap * (n - 1)) / n;
    const double c = plan.columnWidth;

    // The lines first: a cell that would overflow the line starts the next.
    QList<int> spans;
    QList<QList<int>> lines;
    int used = 0;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const int k = spanOf(cells[i], plan.widthClass, n);
        spans.append(k);
        // Spans 7, 5, 6 on twelve columns give two lines: 7 + 5 fills the first, and 6 more would
        // make 18, so it opens the second. spanOf never returns more than n, so a cell always fits
        // on an empty line.
        if (lines.isEmpty() || used + k > n) {
            lines.append(QList<int>{});
            used = 0;
        }
        lines.last().append(int(i));
        used += k;
    }
    plan.lines = int(lines.size());
    plan.cells.resize(cells.size());

    for (int l = 0; l < lines.size(); ++l) {
        const QList<int>& line = lines[l];
        int s = 0;
        for (int i : line) s += spans[i];
        const bool alone = line.size() == 1;
        // A lone cell that fills the grid takes the offered width as it is, free of rounding from
        // the column sum, and drops its minHeight, which only counts beside other cells.
        if (alone && s == n) {
            plan.cells[line.first()] = {.line = l, .x = 0, .width = width};
            continue;
        }
        double x = 0;
        for (qsizetype j = 0; j < line.size(); ++j) {
            const int i = line[j];
            const int k = spans[i];
            const bool last = j == line.size() - 1;
            // A span covers its columns and the gaps inside it: with columns of 80 and gap 16,
            // span 7 is 560 + 96 = 656 and the next cell starts at 672. The last cell of a full
            // line takes what remains (1136 - 672 = 464), so the line ends exactly at the right
            // edge; a line that is not full leaves its spare columns empty.
            const double w = last && s == n ? width - x : c * k + gap * (k - 1);
            plan.cells[i] = {.line = l, .x = x, .width = w,
                             .minHeight = alone ? std::nullopt : cells[i].minHeight};
            x += w + gap;
        }
    }
    return plan;
}

QList<double> lineHeights(const RowPlan& plan, const QList<double>& cellHeights) {
    QList<double> out(plan.lines, 0.0);
    // Stops at the shorter list, so a cell without a height adds nothing to its line.
    for (qsizetype i = 0; i < plan.cells.size() && i < cellHeights.size(); ++i) {
        const CellPlace& p = plan.cells[i];
        const double h = std::max(cellHeights[i], p.minHeight.value_or(0.0));
        out[p.line] = std::max(out[p.line], h);
    }
    return out;
}

double rowHeight(const QList<double>& lines, double gap) {
    if (lines.isEmpty()) return 0;
    // Two lines of 100 and 140 with gap 16 make 256. The empty case returns earlier because it
    // would otherwise count -1 gaps.
    double h = gap * double(lines.size() - 1);
    for (double l : lines) h += l;
    return h;
}

SplitPlan splitPlan(double width, double gap, int leftSpan) {
    if (std::isnan(width) || width < kWideFrom) return {.stacked = true, .left = width, .right = width, .rightX = 0};
    // The same column sum as in rowPlan, so a split lines up with a 7/5 row above or below it: at
    // 1136 with gap 16 the left is 656 wide and the right starts at 672. It expects leftSpan
    // between 1 and 11, which leaves columns for the right side.
    const double left = (width - 11 * gap) / 12 * leftSpan + (leftSpan - 1) * gap;
    return {.stacked = false, .left = left, .right = width - left - gap, .rightX = left + gap};
}

int heightAt(const QWidget* widget, int width) {
    if (!widget || widget->isHidden()) return 0;
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    // The card's own limits win over its hints. A widget with no hint reports -1, which the
    // minimum height lifts to at least 0.
    return std::clamp(std::max(h, widget->minimumSizeHint().height()), widget->minimumHeight(),
                      widget->maximumHeight());
}

}  // namespace board_frame

namespace {

int px(double v) { return int(std::lround(v)); }

}  // namespace

// ---- BoardFrameBox ----

BoardFrameBox::BoardFrameBox(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

BoardCellScope* BoardFrameBox::cellFor(QWidget* child) {
    auto* scope = new BoardCellScope(child, 0, this);
    // The filter is how the box hears a card's layout requests; a scope made without it would keep
    // its old place when its card grows.
    scope->installEventFilter(this);
    return scope;
}

QSize BoardFrameBox::sizeHint() const {
    // The height depends on the width, so a box that has no width yet answers for an assumed 600.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

int BoardFrameBox::heightForWidth(int width) const {
    // Only one width is remembered; asking for another replaces it. The value stays right only
    // because both event handlers below clear it when a card changes.
    if (!measured_ || measured_->first != width) measured_ = std::pair(width, measuredHeight(width));
    return measured_->second;
}

bool BoardFrameBox::eventFilter(QObject* watched, QEvent* event) {
    // A card asked for another size: lay out again once its scope has.
    if (event->type() == QEvent::LayoutRequest) measured_.reset();
    if (event->type() == QEvent::LayoutRequest && !pending_) {
        pending_ = true;
        // Posted rather than handled here, because a filter runs before the scope has seen its own
        // event. The flag folds several cards' requests into one relayout.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return QWidget::eventFilter(watched, event);
}

bool BoardFrameBox::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // Lowered before placing, so a request that arrives during place() can post a further pass
        // instead of being swallowed.
        pending_ = false;
        measured_.reset();
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// ---- BoardRow ----

BoardRow::BoardRow(QList<BoardCell> cells, double gap, int narrowColumns, bool equalHeights, QWidget* parent)
    : BoardFrameBox(parent), gap_(gap), narrowColumns_(narrowColumns), equalHeights_(equalHeights) {
    for (const BoardCell& cell : cells) {
        spans_.append({.wideSpan = cell.wideSpan, .mediumSpan = cell.mediumSpan, .minHeight = cell.minHeight});
        scopes_.append(cellFor(cell.child));
    }
}

BoardRow::Laid BoardRow::measure(int width) const {
    Laid laid;
    laid.plan = board_frame::rowPlan(spans_, double(width), gap_, narrowColumns_);
    for (qsizetype i = 0; i < scopes_.size(); ++i) {
        const board_frame::CellPlace& p = laid.plan.cells[i];
        // The width is the difference of two rounded edges, not a rounded width: x 10.4 and width
        // 20.3 give edges 10 and 31, so 21 pixels. place() computes it the same way, so cards are
        // measured at the width they get.
        laid.cellHeights.append(board_frame::heightAt(scopes_[i], px(p.x + p.width) - px(p.x)));
    }
    laid.lines = board_frame::lineHeights(laid.plan, laid.cellHeights);
    laid.height = board_frame::rowHeight(laid.lines, gap_);
    return laid;
}

int BoardRow::measuredHeight(int width) const { return px(measure(width).height); }

void BoardRow::place() {
    // The cells hear their widths before they are measured at them.
    const board_frame::RowPlan first = board_frame::rowPlan(spans_, double(width()), gap_, narrowColumns_);
    // The scope is told the exact width, while its geometry below uses whole pixels. The plan
    // depends only on spans and width, so measure() arrives at this same plan again.
    for (qsizetype i = 0; i < scopes_.size(); ++i) scopes_[i]->setCellWidth(first.cells[i].width);
    const Laid laid = measure(width());
    plan_ = laid.plan;
    QList<double> tops;
    double y = 0;
    for (double h : laid.lines) {
        // Lines of 100 and 140 with gap 16 start at 0 and 116.
        tops.append(y);
        y += h + gap_;
    }
    for (qsizetype i = 0; i < scopes_.size(); ++i) {
        const board_frame::CellPlace& p = plan_.cells[i];
        const double lineHeight = laid.lines[p.line];
        // Without equal heights a card keeps its own height, raised to its minHeight, and stands
        // at the top of its line.
        const double own = std::max(laid.cellHeights[i], p.minHeight.value_or(0.0));
        const int left = px(p.x);
        const int top = px(tops[p.line]);
        scopes_[i]->setGeometry(left, top, px(p.x + p.width) - left, px(equalHeights_ ? lineHeight : own));
    }
}

// ---- BoardSplit ----

BoardSplit::BoardSplit(QList<QWidget*> left, QList<QWidget*> right, double gap, int leftSpan, QWidget* parent)
    : BoardFrameBox(parent), gap_(gap), leftSpan_(leftSpan) {
    for (QWidget* w : left) left_.append(cellFor(w));
    for (QWidget* w : right) right_.append(cellFor(w));
}

QList<BoardCellScope*> BoardSplit::readingOrder() const {
    // Before the first layout plan_ still holds its default, which is stacked, so the interleaved
    // order is returned.
    if (plan_.stacked) return board_frame::interleave(left_, right_);
    return left_ + right_;
}

int BoardSplit::stackHeight(const QList<BoardCellScope*>& stack, int width, double gap) {
    double h = 0;
    // The gap is added before each card but the first. A hidden card counts 0 high but keeps its
    // gap, just as in placeStack.
    for (qsizetype i = 0; i < stack.size(); ++i) h += board_frame::heightAt(stack[i], width) + (i ? gap : 0);
    return px(h);
}

int BoardSplit::measuredHeight(int width) const {
    const board_frame::SplitPlan plan = board_frame::splitPlan(double(width), gap_, leftSpan_);
    if (plan.stacked) return stackHeight(board_frame::interleave(left_, right_), width, gap_);
    const int leftWidth = px(plan.left);
    // The right width is what remains after the rounded left edge, as in place(). Rounding both
    // apart could overrun: 592.5 and 407.5 in a width of 1000 would become 593 and 408.
    return std::max(stackHeight(left_, leftWidth, gap_), stackHeight(right_, width - px(plan.rightX), gap_));
}

void BoardSplit::place() {
    plan_ = board_frame::splitPlan(double(width()), gap_, leftSpan_);
    if (plan_.stacked) {
        placeStack(board_frame::interleave(left_, right_), 0, width(), double(width()));
        return;
    }
    placeStack(left_, 0, px(plan_.left), plan_.left);
    placeStack(right_, px(plan_.rightX), width() - px(plan_.rightX), plan_.right);
}

void BoardSplit::placeStack(const QList<BoardCellScope*>& stack, int x, int width, double toldWidth) {
    double y = 0;
    for (BoardCellScope* scope : stack) {
        scope->setCellWidth(toldWidth);
        // Measured after setCellWidth and at the pixel width the scope is about to get. y stays
        // fractional and is rounded per card, so rounding errors do not add up down the stack.
        const int h = board_frame::heightAt(scope, width);
        scope->setGeometry(x, px(y), width, h);
        y += h + gap_;
    }
}

}  // namespace qrd
