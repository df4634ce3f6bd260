#pragma once
// The colour of a widget that paints itself, followed through a change of
// theme. The first paint with a colour keeps it by the theme token that gave
// it (a property of the widget, as AppTheme::setInk keeps a text's) and
// shows that token's colour in the widget's theme; a later paint in another
// theme takes that token's colour there. A colour handed to the widget anew
// is kept anew.
//
//   void Dot::paintEvent(QPaintEvent*) { ... p.setBrush(paintColour(this, color_)); ... }
#include <QColor>
#include <functional>

class QWidget;

namespace qrd {

// `given` as the widget's theme shows it now. `slot` names the property, for
// a widget that paints with more than one colour.
QColor paintColour(const QWidget* widget, const QColor& given, const char* slot = "qrdPaint");

// Runs `rebuild` when the widget's theme turns to the other brightness, for
// a widget whose colours live in what it built (a chart's scene).
void followTheme(QWidget* widget, std::function<void()> rebuild);

}  // namespace qrd
