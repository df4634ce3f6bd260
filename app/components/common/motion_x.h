#pragma once
// The entrance effects on widgets: MotionX::enter fades a widget in and
// slides it up by 0.03 of its height (staggered 45 ms per index), and
// MotionX::fadeInSoft only fades, each once, when the widget is first shown.
// With animations disabled (Motion::setAnimationsDisabled) both hand the
// widget back untouched.
#include <QWidget>

namespace qrd::MotionX {

QWidget* enter(QWidget* child, int index = 0);
QWidget* fadeInSoft(QWidget* child);

// Whether an entrance is set on the widget and has not yet finished.
bool isEntering(const QWidget* widget);

}  // namespace qrd::MotionX
