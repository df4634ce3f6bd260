#pragma once
// Painting helpers on the tokens: the shapes and text of the component
// themes, for widgets that paint themselves.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "app/theme/app_tokens.h"

namespace qrd::Paint {

QColor withOpacity(QColor c, double opacity);
// Channel-wise blend from a to b (t = 0 gives a, t = 1 gives b).
QColor lerpColor(const QColor& a, const QColor& b, double t);
// A colour laid over another (an overlay such as hover on a fill).
QColor over(const QColor& top, const QColor& bottom);

QPainterPath roundedRect(const QRectF& rect, double radius);

// A soft shadow of a rounded rectangle of `size`: the shape filled in
// `colour` (its alpha included) and blurred over about `blur` pixels, on an
// image `blur` larger on every side, so that the shape's top-left corner
// lies at (blur, blur) of the image.
QImage softShadow(QSize size, double radius, int blur, const QColor& colour);

// A card: surfaceContainer, radius 16, a 1 px outlineVariant border.
void card(QPainter& p, const QRectF& rect, const AppThemeData& theme);

enum class InputState { enabled, focused, error, focusedError, disabled };
// The border colour and width of an input in a state.
struct Stroke {
    QColor color;
    double width;
};
Stroke inputStroke(const AppThemeData& theme, InputState state);
// An input field's frame: filled surfaceContainerLowest, radius 12.
void inputFrame(QPainter& p, const QRectF& rect, const AppThemeData& theme, InputState state);
// inputFrame on a whole-pixel box, laid down from a picture of the frame
// made once for each stroke, fill and pixel ratio (in QPixmapCache): the
// smallest frame with room for its corners, whose edges are stretched to
// the box (a box too small for that has a picture of its own size). A
// picture laid over the background can differ from the frame drawn on it
// by one level of a channel on a few edge pixels. With a painter that
// scales, is not opaque or composes otherwise, it draws inputFrame.
void cachedInputFrame(QPainter& p, const QRect& box, const AppThemeData& theme, InputState state);
// Whether every pixel of `area` is the plain fill of the frame inputFrame
// draws on `rect`: clear of the border and of the rounded corners (with a
// half-pixel margin for the curve's flattening). Such an area is painted
// with fillRect, as the frame paints it, without tracing the outline.
bool onInputFill(const QRectF& rect, const QRect& area, const AppThemeData& theme, InputState state);

// The box a style's line takes for a text: the advance width and the line height.
QSizeF textBox(const TextStyle& style, const QString& text);
// Draws one line of text in the style, centred vertically in a line box of
// the style's line height placed at the top of rect (leading spread evenly).
void text(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style, const QColor& color,
          Qt::Alignment horizontal = Qt::AlignLeft);

}  // namespace qrd::Paint
