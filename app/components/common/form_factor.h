#pragma once
// The form factor and control heights at a place of the screen: the width of
// the window the widget sits in.
#include <QWidget>

#include "app/core/breakpoints.h"

namespace qrd {

namespace Breakpoints {
inline FormFactor of(const QWidget* place) {
    const QWidget* window = place ? place->window() : nullptr;
    return of(window ? double(window->width()) : 0.0);
}
}  // namespace Breakpoints

namespace AppMetrics {
inline int control(const QWidget* place) { return control(Breakpoints::of(place)); }
inline int secondary(const QWidget* place) { return secondary(Breakpoints::of(place)); }
}  // namespace AppMetrics

}  // namespace qrd
