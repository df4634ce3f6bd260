/*
 * Puts a remembered window back onto the displays present now, and reads and writes the stored
 * record. A record holds its position in physical pixels but its size in logical units, so a size
 * becomes pixels only once a display's scale is chosen. fit picks that display, sized scales and
 * limits the size, and clamped moves the rectangle into the work area.
 */
#include "app/core/window_placement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qrd {

namespace {

using window_placement::roundHalfAway;

// The shortest text that reads back as the same double, so a fractional size survives storing.
QString number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// A finite number that fits a pixel coordinate once rounded.
std::optional<double> coordinate(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    double d = v.toDouble();
    if (!std::isfinite(d)) return std::nullopt;
    // The bound lies far inside int's range, so roundHalfAway cannot overflow on an accepted
    // value.
    if (std::fabs(d) > double(std::numeric_limits<int>::max() / 4)) return std::nullopt;
    return d;
}

QRect sized(QSizeF size, const DisplayArea& d) {
    const QRect& a = d.workArea;
    const double s = d.scale;
    // The minimum is applied last and wins: a work area smaller than the scaled minimum gets a
    // window larger than itself. Otherwise a logical width of 1400 at scale 1.5 asks for 2100 and
    // is cut to 1920 on an area that wide.
    int w = roundHalfAway(std::max(window_placement::minWidth * s, std::min(size.width() * s, double(a.width()))));
    int h = roundHalfAway(std::max(window_placement::minHeight * s, std::min(size.height() * s, double(a.height()))));
    return QRect(0, 0, w, h);
}

QRect centredOn(const DisplayArea& d, QSize size) {
    const QRect& a = d.workArea;
    int left = roundHalfAway(a.left() + (a.width() - size.width()) / 2.0);
    int top = roundHalfAway(a.top() + (a.height() - size.height()) / 2.0);
    return QRect(QPoint(left, top), size);
}

// Right and bottom as exclusive edges (left + width), not QRect's inclusive ones.
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

QRect clamped(const QRect& rect, const QRect& a) {
    // std::clamp needs its upper bound not below the lower one; the inner max ensures that when
    // the window is wider than the area, which then starts at the area's left edge and overhangs
    // on the right.
    int left = std::clamp(rect.x(), a.x(), std::max(a.x(), rightOf(a) - rect.width()));
    int top = std::clamp(rect.y(), a.y(), std::max(a.y(), bottomOf(a) - rect.height()));
    return QRect(QPoint(left, top), rect.size());
}

double overlapArea(double l, double t, double r, double b, const QRect& a) {
    double w = std::min(r, double(rightOf(a))) - std::max(l, double(a.x()));
    double h = std::min(b, double(bottomOf(a))) - std::max(t, double(a.y()));
    // Both sides must be positive: two negative ones, from rectangles apart in both directions,
    // would multiply to a false overlap.
    return (w > 0 && h > 0) ? w * h : 0.0;
}

}  // namespace

std::optional<WindowPlacement> WindowPlacement::fromJson(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    QJsonObject o = doc.object();
    QJsonValue v = o.value(QLatin1String("v"));
    if (!v.isDouble() || v.toDouble() != version) return std::nullopt;
    auto x = coordinate(o.value(QLatin1String("x")));
    auto y = coordinate(o.value(QLatin1String("y")));
    auto w = coordinate(o.value(QLatin1String("w")));
    auto h = coordinate(o.value(QLatin1String("h")));
    QJsonValue max = o.value(QLatin1String("max"));
    // One missing or mistyped field rejects the whole record, so fit never works from a partly
    // filled placement.
    if (!x || !y || !w || !h || !max.isBool()) return std::nullopt;
    return WindowPlacement{roundHalfAway(*x), roundHalfAway(*y), *w, *h, max.toBool()};
}

QString WindowPlacement::toJson() const {
    // Written by hand: a JSON object of the toolkit sorts its keys, and the
    // stored record keeps the order v, x, y, w, h, max.
    return QStringLiteral("{\"v\":%1,\"x\":%2,\"y\":%3,\"w\":%4,\"h\":%5,\"max\":%6}")
        .arg(version)
        .arg(x)
        .arg(y)
        .arg(number(w), number(h), max ? QStringLiteral("true") : QStringLiteral("false"));
}

WindowPlacement WindowPlacement::copyWith(bool maximised) const {
    WindowPlacement p = *this;
    p.max = maximised;
    return p;
}

QString WindowPlacement::toString() const {
    return QStringLiteral("WindowPlacement(%1,%2 %3x%4 max=%5)")
        .arg(x)
        .arg(y)
        .arg(number(w), number(h), max ? QStringLiteral("true") : QStringLiteral("false"));
}

DisplayArea DisplayArea::fromDisplay(std::optional<QPoint> visiblePosition, std::optional<QSize> visibleSize,
                                     QSize fullSize, std::optional<double> scale) {
    // A missing scale counts as 1. At 1.5 a visible area at 100,40 of 1280x700 becomes 150,60 and
    // 1920x1050 in pixels.
    double s = scale.value_or(1.0);
    QPoint pos = visiblePosition.value_or(QPoint(0, 0));
    QSize size = visibleSize.value_or(fullSize);
    return DisplayArea{QRect(roundHalfAway(pos.x() * s), roundHalfAway(pos.y() * s), roundHalfAway(size.width() * s),
                             roundHalfAway(size.height() * s)),
                       s};
}

namespace window_placement {

int roundHalfAway(double v) { return int(std::lround(v)); }

// The half pixel makes the result times the ratio land mid-pixel, so truncating gives the same
// pixel back: 100 at 1.5 becomes 67, and 67 * 1.5 is 100.5. Negative values shift the other way
// because truncation goes towards zero.
double toLogical(int physical, double ratio) {
    return physical >= 0 ? (physical + 0.5) / ratio : (physical - 0.5) / ratio;
}

QString preferenceKey(const QString& env) { return QStringLiteral("window_placement.") + env; }

FittedPlacement fit(std::optional<QPoint> cursor, const QList<DisplayArea>& displays,
                    const std::optional<WindowPlacement>& stored, double fallbackScale) {
    // Without a display there is no work area to clamp to, so a stored position is used as it is.
    if (displays.isEmpty()) {
        if (!stored) {
            return {QRect(0, 0, roundHalfAway(defaultWidth * fallbackScale), roundHalfAway(defaultHeight * fallbackScale)),
                    fallbackScale, false};
        }
        return {QRect(stored->x, stored->y, roundHalfAway(std::max(stored->w, minWidth) * fallbackScale),
                      roundHalfAway(std::max(stored->h, minHeight) * fallbackScale)),
                fallbackScale, stored->max};
    }

    if (!stored) {
        const DisplayArea* target = &displays.first();
        if (cursor) {
            auto it = std::find_if(displays.begin(), displays.end(),
                                   [&](const DisplayArea& d) { return d.workArea.contains(*cursor); });
            // A cursor outside every work area leaves the first display as the target.
            if (it != displays.end()) target = &*it;
        }
        QRect r = sized(QSizeF(defaultWidth, defaultHeight), *target);
        return {clamped(centredOn(*target, r.size()), target->workArea), target->scale, false};
    }

    const WindowPlacement& p = *stored;
    const DisplayArea* winner = nullptr;
    double best = 0;
    for (const DisplayArea& d : displays) {
        // The right and bottom edges depend on the display being tried: a width of 1000 from x 100
        // ends at 1100 at scale 1 and at 1600 at scale 1.5.
        double area = overlapArea(p.x, p.y, p.x + p.w * d.scale, p.y + p.h * d.scale, d.workArea);
        // Starting from 0 with a strict comparison leaves winner null when nothing overlaps, and
        // keeps the earlier display on a tie.
        if (area > best) {
            best = area;
            winner = &d;
        }
    }
    if (winner) {
        QRect r = sized(QSizeF(p.w, p.h), *winner);
        // sized returns a rectangle at 0,0, so the stored corner is set before clamping, which
        // then moves it only as far as needed.
        r.moveTopLeft(QPoint(p.x, p.y));
        return {clamped(r, winner->workArea), winner->scale, p.max};
    }

    // No display was matched, so no scale applies yet and the centre is estimated from the
    // unscaled size.
    const double cx = p.x + p.w / 2;
    const double cy = p.y + p.h / 2;
    const DisplayArea* nearest = &displays.first();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const DisplayArea& d : displays) {
        const QRect& a = d.workArea;
        double dx = a.x() + a.width() / 2.0 - cx;
        double dy = a.y() + a.height() / 2.0 - cy;
        double dist = dx * dx + dy * dy;
        // Squared distances order the same way as real ones, so no root is needed.
        if (dist < bestDistance) {
            bestDistance = dist;
            nearest = &d;
        }
    }
    QRect r = sized(QSizeF(p.w, p.h), *nearest);
    // The stored position is dropped in favour of the centre of the nearest display, while the
    // size and maximised state are kept.
    return {clamped(centredOn(*nearest, r.size()), nearest->workArea), nearest->scale, p.max};
}

}  // namespace window_placement
}  // namespace qrd
