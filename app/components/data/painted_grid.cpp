/*
 * Paints grid cells straight through QPainter: the table walks the exposed rows and columns and
 * hands each visible cell to its delegate, and the free functions draw grounds, pills, icons, tick
 * boxes and the focus ring. Pill text is measured and drawn through one shared store, which shapes
 * a string once per font and room and numbers the fonts it meets. That store has no locking, so
 * its callers must stay on one thread.
 */
#include "app/components/data/painted_grid.h"

#include <QCursor>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/components/icons/app_icons.h"
#include "app/theme/painting.h"

namespace qrd {

QFont gridFont(TextStyle style, double px, std::optional<int> weight) {
    // The ratio needs the old size, so this has to come before the size is overwritten.
    style.lineHeight = style.lineHeight * px / style.size;
    style.size = px;
    if (weight) style.weight = *weight;
    return style.font();
}

void paintGridIcon(QPainter* p, const QString& asset, const QRect& box, int size, const QColor& color) {
    // The icon cache keeps each tinted image once.
    const qreal dpr = p->device()->devicePixelRatioF();
    p->drawImage(QRectF(box.left() + (box.width() - size) / 2.0, box.top() + (box.height() - size) / 2.0, size, size),
                 renderTintedIcon(asset, size, color, dpr));
}

// The reference points into the hash, so it holds only until the next call, which may insert or
// clear. draw() can call height() in between because that touches only the font list.
const GridTexts::Shaped& GridTexts::of(const QString& text, const QFont& font, int room) {
    const Key key{text, room, fontId(font)};
    auto it = shaped_.find(key);
    if (it != shaped_.end()) return *it;
    // Past 6000 entries the whole store is dropped rather than tracking use. This runs before the
    // insert, so the new entry survives, and the font numbers stay valid because fonts_ is left
    // alone.
    if (shaped_.size() > 6000) shaped_.clear();
    const QFontMetrics fm(font);
    const int whole = fm.horizontalAdvance(text);
    const QString shown = room < 0 || whole <= room ? text : fm.elidedText(text, Qt::ElideRight, room);
    Shaped s;
    s.text = QStaticText(shown);
    // Without this Qt guesses the format, and a cell text that looks like markup would be drawn as
    // rich text.
    s.text.setTextFormat(Qt::PlainText);
    s.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Lays the text out now for this font; draw() sets the same font on the painter, as another
    // one would force a new layout.
    s.text.prepare(QTransform(), font);
    // An elided text is measured again, since centring needs the width of what is really drawn.
    s.width = shown == text ? whole : fm.horizontalAdvance(shown);
    return *shaped_.insert(key, s);
}

int GridTexts::height(const QFont& font) { return fonts_[fontId(font)].second; }

void GridTexts::draw(QPainter* p, const QRect& box, const QString& text, const QFont& font, bool centred) {
    const Shaped& s = of(text, font, box.width());
    const int h = height(font);
    const int x = centred ? box.left() + (box.width() - s.width) / 2 : box.left();
    p->setFont(font);
    p->drawStaticText(QPointF(x, box.top() + (box.height() - h) / 2.0), s.text);
}

int GridTexts::fontId(const QFont& font) {
    // A font's number is its position here. Fonts are only appended, so numbers held in the keys
    // keep their meaning.
    for (int i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].first == font) return i;
    fonts_.append({font, QFontMetrics(font).height()});
    return int(fonts_.size()) - 1;
}

GridTexts& gridTexts() {
    static GridTexts texts;
    return texts;
}

void paintGridPill(QPainter* p, const QRect& box, const QString& text, const QColor& fill, const QColor& ink,
                   const QFont& font) {
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    // Pills up to 40 px high get fully round ends; taller ones stay at a radius of 20.
    const qreal r = std::min(20.0, box.height() / 2.0);
    p->drawRoundedRect(QRectF(box), r, r);
    p->setPen(ink);
    // These insets must match the 18 and 6 that gridPillSize() adds in total, or a pill of that
    // size would cut its own text.
    gridTexts().draw(p, box.adjusted(9, 3, -9, -3), text, font, true);
}

QSize gridPillSize(const QFont& font, const QString& text) {
    return {gridTexts().of(text, font).width + 18, gridTexts().height(font) + 6};
}

// The tints are translucent and stack, so the opaque surface goes first and the row line last.
// Antialiasing stays switched on for whatever the caller paints next.
void paintGridCellGround(QPainter* p, const QRect& r, const AppThemeData& t, bool hovered, bool keyboardRow) {
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(r, t.scheme.surfaceContainer);
    if (hovered) p->fillRect(r, Paint::withOpacity(t.scheme.onSurface, 0.04));
    if (keyboardRow) p->fillRect(r, Paint::withOpacity(t.scheme.onSurface, 0.05));
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), t.scheme.outlineVariant);
}

void paintTickBox(QPainter* p, const QRect& cell, Qt::CheckState state, const AppThemeData& t, bool enabled) {
    const QRectF box(cell.left() + (cell.width() - 18) / 2.0, cell.top() + (cell.height() - 18) / 2.0, 18, 18);
    // Save and restore keep the opacity, pen and brush from leaking into the next cell.
    p->save();
    if (!enabled) p->setOpacity(0.38);
    if (state == Qt::Unchecked) {
        p->setPen(QPen(t.scheme.outline, 1.5));
        p->setBrush(Qt::NoBrush);
        // The inset is half the 1.5 px pen, so the stroke's outer edge meets the 18 px box.
        p->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(t.scheme.primary);
        p->drawRoundedRect(box, 4, 4);
        QPen mark(t.scheme.onPrimary, 2);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        p->setPen(mark);
        if (state == Qt::Checked) {
            QPainterPath tick;
            // Measured from the box corner, the tick runs (4.5, 9) to (7.8, 13) to (14, 5).
            tick.moveTo(box.left() + 4.5, box.center().y());
            tick.lineTo(box.left() + 7.8, box.bottom() - 5);
            tick.lineTo(box.right() - 4, box.top() + 5);
            p->setBrush(Qt::NoBrush);
            p->drawPath(tick);
        } else {
            p->drawLine(QPointF(box.left() + 5, box.center().y()), QPointF(box.right() - 5, box.center().y()));
        }
    }
    p->restore();
}

void paintFocusRing(QPainter* p, const QRect& r, const QColor& color) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(color, 2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(QRectF(r).adjusted(2, 4, -2, -4), 6, 6);
    p->restore();
}

// The base class is not called, so its grid lines and selection are not drawn; the delegate is
// told only enabled and hovered.
void PaintedTable::paintEvent(QPaintEvent* event) {
    QAbstractItemModel* m = model();
    if (!m) return;
    if (beforePaint) beforePaint();
    QPainter painter(viewport());
    const QRect area = event->rect();
    // rowAt() answers -1 where there is no row. The first row then becomes 0 and the last the
    // model's final row, so an area reaching below the rows still paints them; an empty model
    // leaves last at -1 and the loop does not run.
    const int first = std::max(0, rowAt(area.top()));
    int last = rowAt(area.bottom());
    if (last < 0) last = m->rowCount() - 1;
    const QPoint hover = viewport()->mapFromGlobal(QCursor::pos());
    QStyleOptionViewItem option;
    option.initFrom(this);
    const int columns = m->columnCount();
    for (int r = first; r <= last && r < m->rowCount(); ++r) {
        for (int c = covered_; c < columns; ++c) {
            if (isColumnHidden(c)) continue;
            const QRect cell(columnViewportPosition(c), rowViewportPosition(r), columnWidth(c), rowHeight(r));
            if (!cell.intersects(area)) continue;
            option.rect = cell;
            option.state = QStyle::State_Enabled;
            // The test rectangle spans the viewport's width, so every painted cell of the row
            // under the pointer is hovered, not just one.
            if (underMouse() && QRect(0, cell.top(), viewport()->width(), cell.height()).contains(hover))
                option.state |= QStyle::State_MouseOver;
            itemDelegate()->paint(&painter, option, m->index(r, c));
        }
    }
}

}  // namespace qrd
