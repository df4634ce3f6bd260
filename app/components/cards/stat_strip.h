#pragma once
// A row of figure tiles laid out as a table of equal columns with hairlines
// between them (inside lines only), choosing how many columns fit: all the
// tiles on one row when each gets the minimum width, else three, else two,
// else one.
//
//   auto* strip = new StatStrip({tileA, tileB, tileC}, 150);
//
// The width it lays out for is the width of the board cell it stands in
// (BoardCellScope), else the screen's, less the side padding.
#include <QGridLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace qrd {

class StatStrip : public QWidget {
    Q_OBJECT
public:
    StatStrip(QList<QWidget*> tiles, double minTileWidth, double sidePadding = 0, QWidget* parent = nullptr);

    // The number of columns for `count` tiles in `width`: the count itself,
    // 3 and 2 are tried in that order; the first that is not above the count
    // and leaves each column at least minWidth wins, else 1.
    static int columnsFor(int count, double width, double minWidth);

    int columns() const { return columns_; }
    int rows() const;
    int count() const { return int(tiles_.size()); }
    QWidget* tile(int index) const { return tiles_.value(index); }
    // Takes a new list of tiles (children of the strip, or given to it now).
    void setTiles(QList<QWidget*> tiles);
    // Puts `tile` in the place of the tile at `index` (the old one is deleted).
    void replaceTile(int index, QWidget* tile);
    void setMinTileWidth(double width);
    double minTileWidth() const { return minTileWidth_; }
    // The width the columns were chosen for.
    double availableWidth() const;
    // Chooses the columns again for the width now.
    void relayout();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    QList<QPointer<QWidget>> tiles_;
    double minTileWidth_;
    double sidePadding_;
    int columns_ = 0;
    QGridLayout* grid_ = nullptr;
};

}  // namespace qrd
