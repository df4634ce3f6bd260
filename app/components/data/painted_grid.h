#pragma once
// The parts of a grid that paints its own cells: texts shaped once and drawn
// again from the shape, the pill of a chip or a status, the tick box, the
// keyboard's ring, and a table that paints only its visible cells. The grids
// of many rows (people, machines) draw through these, so a redraw after a
// keystroke stays within a frame.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QTableView>
#include <functional>
#include <optional>

#include "app/theme/app_tokens.h"

class QPainter;

namespace qrd {

// Texts shaped once per font and room: shaping is most of what a cell costs.
class GridTexts {
public:
    struct Shaped {
        QStaticText text;
        int width = 0;
    };
    // The text in the font, cut with an ellipsis to `room` (none: whole).
    const Shaped& of(const QString& text, const QFont& font, int room = -1);
    int height(const QFont& font);
    // Draws the text left-aligned (or centred) and middle-aligned in `box`.
    void draw(QPainter* p, const QRect& box, const QString& text, const QFont& font, bool centred = false);

private:
    struct Key {
        QString text;
        int room;
        int font;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.room, k.font); }
    // The few fonts of the grids, each by a number: found by equality, which
    // compares the fonts' settings without writing them out.
    int fontId(const QFont& font);
    QHash<Key, Shaped> shaped_;
    QList<QPair<QFont, int>> fonts_;
};

// The program's one store of shaped grid texts.
GridTexts& gridTexts();

// A text style at another size (its line height in proportion), as a font.
QFont gridFont(TextStyle style, double px, std::optional<int> weight = std::nullopt);

// A tinted icon centred in `box`, drawn once per asset, size, colour and
// pixel ratio and kept for the program's grids.
void paintGridIcon(QPainter* p, const QString& asset, const QRect& box, int size, const QColor& color);

// A pill with its text centred, 9 px either side.
void paintGridPill(QPainter* p, const QRect& box, const QString& text, const QColor& fill, const QColor& ink,
                   const QFont& font);
QSize gridPillSize(const QFont& font, const QString& text);

// A cell's ground: the grid's surface, the hover and keyboard row tints,
// and the line under the row.
void paintGridCellGround(QPainter* p, const QRect& r, const AppThemeData& t, bool hovered, bool keyboardRow);

// An 18 px tick box centred in `cell`: empty, ticked or partly ticked.
void paintTickBox(QPainter* p, const QRect& cell, Qt::CheckState state, const AppThemeData& t, bool enabled);

// The keyboard's place: a rounded 2 px ring inside `r`.
void paintFocusRing(QPainter* p, const QRect& r, const QColor& color);

// A table that paints only its visible cells, each through its delegate
// alone (the style's per-cell panels cost more than the cells).
class PaintedTable : public QTableView {
public:
    using QTableView::QTableView;
    // The first columns another view covers (the frozen ones): not painted.
    void setCoveredColumns(int columns) { covered_ = columns; }
    // Runs before each paint (the delegate reads the theme once a paint).
    std::function<void()> beforePaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int covered_ = 0;
};

}  // namespace qrd
