#pragma once
// Small line glyphs the shared components draw themselves (check, clock,
// stopwatch, chevron, info, close, arrows), so they need no icon assets.
#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace qrd {

enum class Glyph { check, checkCircle, clock, timer, chevronRight, info, close, arrowUp, arrowDown, arrowForward };

void paintGlyph(QPainter& p, Glyph g, const QRectF& box, const QColor& color);

// A fixed-size widget showing one glyph.
class GlyphIcon : public QWidget {
    Q_OBJECT
public:
    GlyphIcon(Glyph g, int size, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& c) { color_ = c; update(); }
    Glyph glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyph glyph_;
    QColor color_;
};

}  // namespace qrd
