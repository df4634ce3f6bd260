/*
 * Paints an upright tank gauge: a rounded track filled from the bottom to the stock's level, ticks
 * on its right, the red and amber ranges on its left and a mark for the last dip. The parameters
 * are stored at construction, when the tooltip and accessible name are set too. paintEvent turns
 * them into heights through one percent scale and reads the theme anew each time, so colours
 * follow it at the next paint.
 */
#include "app/components/cards/diesel_tank_gauge.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Keeps a level within the track: a fraction of 1.2 draws as 100 and -0.1 as 0.
double percentOf(double fraction) { return std::clamp(fraction * 100, 0.0, 100.0); }

}  // namespace

DieselTankGauge::DieselTankGauge(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    setFixedSize(sizeHint());
    // The tooltip needs both stock and capacity; the last dip is passed on even when it is absent.
    if (params_.stockL && params_.capacityL) {
        setToolTip(describe(*params_.stockL, *params_.capacityL, params_.lastDipL));
    }
    setAccessibleName(QStringLiteral("%1 percent full").arg(std::lround(params_.fraction * 100)));
}

QColor DieselTankGauge::barColor() const {
    const AppThemeData& t = AppThemeContext::of(this);
    switch (diesel_gauge::gaugeTone(params_.fraction)) {
        case diesel_gauge::GaugeTone::error: return t.scheme.error;
        case diesel_gauge::GaugeTone::warning: return t.colors.warn;
        // success leaves the switch and takes the good colour below.
        case diesel_gauge::GaugeTone::success: break;
    }
    return t.colors.good;
}

void DieselTankGauge::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = params_.thickness;
    const double left = 8;
    // The half pixel at top and bottom keeps the 1 wide outline inside the widget. At a height of
    // 32 the track runs from 0.5 to 31.5, so 50 percent lies at 31.5 - 31 * 50 / 100 = 16.
    const QRectF track(left, 0.5, w, height() - 1.0);
    // The value at a percent, bottom up.
    auto yOf = [&track](double percent) { return track.bottom() - track.height() * percent / 100; };

    // Ticks every 25 and the red and amber ranges, outside the track.
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    for (int v = 0; v <= 100; v += 25) {
        const double y = std::clamp(yOf(v), 0.5, height() - 0.5);
        p.drawLine(QPointF(track.right() + 2, y), QPointF(track.right() + 6, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(t.scheme.error);
    // Both ranges are strips 3 wide that end 2 short of the track and meet at 15 percent. These
    // limits are written here, while the bar's colour comes from gaugeTone, so a change to one
    // does not move the other.
    p.drawRect(QRectF(QPointF(left - 5, yOf(15)), QPointF(left - 2, yOf(0))));
    p.setBrush(t.colors.warn);
    p.drawRect(QRectF(QPointF(left - 5, yOf(25)), QPointF(left - 2, yOf(15))));

    // The track, then the bar from the bottom.
    const double radius = w / 2;
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    p.setBrush(t.colors.hairline);
    p.drawRoundedRect(track, radius, radius);
    const double level = percentOf(params_.fraction);
    if (level > 0) {
        // The fill is a plain rectangle; the clip gives it the track's round ends. restore() then
        // drops the clip, so the dip mark is not cut by it.
        QPainterPath clip;
        clip.addRoundedRect(track, radius, radius);
        p.save();
        p.setClipPath(clip);
        p.setPen(Qt::NoPen);
        p.setBrush(barColor());
        p.drawRect(QRectF(QPointF(track.left(), yOf(level)), track.bottomRight()));
        p.restore();
    }

    // The last dip: a small triangle pointing into the track.
    if (params_.dipFraction) {
        // The mark is clamped like the bar, so a dip above capacity sits at the top. It is drawn
        // last and stays visible over the fill, 8 high with its tip at the dip's level.
        const double y = yOf(percentOf(*params_.dipFraction));
        QPainterPath mark;
        mark.moveTo(track.left() + 1, y - 4);
        mark.lineTo(track.left() + 9, y);
        mark.lineTo(track.left() + 1, y + 4);
        mark.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.onSurfaceVariant);
        p.drawPath(mark);
    }
}

}  // namespace qrd
