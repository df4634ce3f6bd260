#pragma once
// A switch's face, painted: a rounded track (filled while on, outlined while
// off) with its knob at the end it points to, a focus ring around it while
// it holds the keyboard, faded while disabled.
#include <QRectF>

class QPainter;

namespace qrd {

struct AppThemeData;

void paintToggleSwitch(QPainter& p, const QRectF& rect, const AppThemeData& theme, bool on, bool focused,
                       bool enabled);

}  // namespace qrd
