#pragma once
// The face of a filled primary button painted by the button itself (the
// logsheet's close-out buttons, which keep their colours while busy): the
// primary fill, a shade darker while pressed, a 2 px ring in a deeper
// primary while it holds the focus; when not live the 12 % on-surface tint.
//
//   const QColor ink = paintFilledFace(p, *this, isEnabled() || busy_);
//   p.setPen(ink);
//   p.drawText(rect(), Qt::AlignCenter, text());
#include <QAbstractButton>
#include <QColor>
#include <QPainter>

namespace qrd {

// Paints the face over the whole button (1 px in, so the ring shows whole)
// and answers the label's ink: on-primary, or on-surface at 38 % when not live.
QColor paintFilledFace(QPainter& p, const QAbstractButton& button, bool live, qreal radius = 12);

}  // namespace qrd
