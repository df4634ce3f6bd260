/*
 * Arranges tiles in a grid of equal columns and paints hairlines in the one pixel gaps between
 * them. place() chooses the column count and refills the grid; it runs at construction, after
 * setTiles or a new minimum width, and when the board cell's width, the parent or the visibility
 * changes. tiles_ holds the tiles row by row, and both the grid cells and the painting derive a
 * tile's row and column from its index there. The strip's own width is not consulted, so resizing
 * it does not by itself change the columns.
 */
#include "app/components/cards/stat_strip.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "app/components/cards/board_cell_scope.h"
#include "app/core/perf.h"
#include "app/theme/app_tokens.h"

namespace qrd {

StatStrip::StatStrip(QList<QWidget*> tiles, double minTileWidth, double sidePadding, QWidget* parent)
    : QWidget(parent), minTileWidth_(minTileWidth), sidePadding_(sidePadding) {
    Perf::note(QStringLiteral("build StatStrip"));
    setObjectName(QStringLiteral("stat.strip"));
    // Null entries are dropped, so indexes count only the tiles that were kept.
    for (QWidget* t : tiles) {
        if (t) tiles_.append(t);
    }
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(1);  // room for the hairlines
    for (const auto& t : tiles_) t->setParent(this);
    place();
}

void StatStrip::setTiles(QList<QWidget*> tiles) {
    for (const auto& t : tiles_) {
        if (t && !tiles.contains(t.data())) {
            grid_->removeWidget(t);
            // Deferred deletion lets a tile finish handling an event that may have led here;
            // hiding it keeps it from showing until then.
            t->deleteLater();
            t->hide();
        }
    }
    tiles_.clear();
    for (QWidget* t : tiles) {
        if (!t) continue;
        if (t->parentWidget() != this) t->setParent(this);
        tiles_.append(t);
        t->show();
    }
    // No real column count is -1, so place() cannot return early. Three tiles swapped for three
    // others would otherwise match both of its checks and never enter the grid.
    columns_ = -1;
    place();
}

int StatStrip::columnsFor(int count, double width, double minWidth) {
    if (count <= 1) return 1;
    // Four tiles in 600 with a minimum of 180 would get 150 each, so 3 columns of 200 are chosen.
    // For two tiles the 3 is passed over as above the count.
    for (const int d : {count, 3, 2}) {
        if (d <= count && width / d >= minWidth) return d;
    }
    return 1;
}

int StatStrip::rows() const {
    if (tiles_.isEmpty() || columns_ <= 0) return 0;
    // Rounds up so that a part-filled last row counts: 4 tiles in 3 columns give 6 / 3 = 2 rows.
    return int((tiles_.size() + columns_ - 1) / columns_);
}

double StatStrip::availableWidth() const {
    auto* self = const_cast<StatStrip*>(this);
    if (const auto scoped = BoardCellScope::widthOf(self)) return *scoped - sidePadding_;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return (screen ? screen->geometry().width() : 1920) - sidePadding_;
}

void StatStrip::place() {
    const int columns = tiles_.isEmpty() ? 0 : columnsFor(int(tiles_.size()), availableWidth(), minTileWidth_);
    if (columns == columns_ && grid_->count() == tiles_.size()) return;
    // The items taken from the grid below are only its bookkeeping; deleting them leaves the tiles
    // alive.
    columns_ = columns;
    while (grid_->count() > 0) delete grid_->takeAt(0);
    // The grid keeps columns it once had. Going from 4 columns to 2 without this reset, the two
    // empty ones would still claim a share of the width.
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
    for (int i = 0; i < tiles_.size(); ++i) {
        // With 3 columns, index 4 goes to row 1, column 1. Aligned to the top, tiles in one row
        // may differ in height, so paintEvent looks for the lowest bottom edge.
        grid_->addWidget(tiles_[i], i / columns_, i % columns_, Qt::AlignTop);
    }
    for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
    update();
}

void StatStrip::relayout() { place(); }

void StatStrip::replaceTile(int index, QWidget* tile) {
    if (index < 0 || index >= tiles_.size() || !tile) return;
    QWidget* old = tiles_[index];
    tile->setParent(this);
    if (old) {
        // The new tile takes over the old one's cell and, below, its index, so the columns need
        // not be chosen again.
        grid_->replaceWidget(old, tile);
        old->deleteLater();
        old->hide();
    }
    tiles_[index] = tile;
    tile->show();
}

void StatStrip::setMinTileWidth(double width) {
    if (width == minTileWidth_) return;
    minTileWidth_ = width;
    place();
}

bool StatStrip::event(QEvent* event) {
    if (event->type() == BoardCellScope::widthEvent()) {
        place();
        return true;
    }
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) place();
    return QWidget::event(event);
}

void StatStrip::paintEvent(QPaintEvent*) {
    if (tiles_.isEmpty() || columns_ <= 0) return;
    QPainter p(this);
    const QColor line = AppThemeContext::scheme(this).outlineVariant;
    const int rowCount = rows();
    // Inside lines only: between the columns of each row and between rows.
    // They stand where the tiles stand: the grid's own cell rectangles are
    // not kept once its sizes are asked again (a tile's new figures), and
    // then read as rows of no height.
    for (int r = 0; r < rowCount; ++r) {
        // Starts inside out, so a row without any tile keeps bottom at or above top and is
        // skipped.
        int top = height(), bottom = 0;
        for (int c = 0; c < columns_; ++c) {
            const QWidget* t = tiles_.value(r * columns_ + c);
            if (!t) continue;
            top = std::min(top, t->y());
            // QRect::bottom() is the last pixel inside: y 10 with height 50 gives 59, and the 1
            // makes it the edge at 60.
            bottom = std::max(bottom, t->geometry().bottom() + 1);
        }
        if (bottom <= top) continue;
        for (int c = 1; c < columns_; ++c) {
            const QWidget* column = tiles_.value(c);  // the first row holds every column
            if (column) p.fillRect(QRect(column->x() - 1, top, 1, bottom - top), line);
        }
        // Falls in the spacing just above the row; the first row has none above it.
        if (r > 0) p.fillRect(QRect(0, top - 1, width(), 1), line);
    }
}

}  // namespace qrd
