#pragma once
// Where the window sits between runs: the stored placement record and the
// pure fitting of that record onto the displays that exist now. Positions are
// physical pixels in desktop coordinates; sizes are logical pixels, so a
// window keeps its apparent size when it returns to a display of another scale.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace qrd {

struct WindowPlacement {
    int x = 0;        // physical pixels
    int y = 0;        // physical pixels
    double w = 0;     // logical pixels
    double h = 0;     // logical pixels
    bool max = false;

    static constexpr int version = 1;

    // The stored text as a placement, or nullopt when it is absent, not JSON,
    // of another version, or has missing or non-finite numbers.
    static std::optional<WindowPlacement> fromJson(const std::optional<QString>& text);
    // Compact JSON with the keys in the order v, x, y, w, h, max.
    QString toJson() const;
    WindowPlacement copyWith(bool maximised) const;
    QString toString() const;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// One display as the fitting sees it: its work area in physical pixels and
// its scale factor.
struct DisplayArea {
    QRect workArea;
    double scale = 1.0;

    // From the display's logical geometry: the visible (work-area) position,
    // or the origin when absent; the visible size, or the full size when
    // absent; each coordinate times the scale, rounded. A display reporting no
    // scale counts as 1.0.
    static DisplayArea fromDisplay(std::optional<QPoint> visiblePosition, std::optional<QSize> visibleSize,
                                   QSize fullSize, std::optional<double> scale);

    friend bool operator==(const DisplayArea&, const DisplayArea&) = default;
};

// The result of fitting: a rectangle in physical pixels, the scale that goes
// with it, and whether the window is to be maximised.
struct FittedPlacement {
    QRect rect;
    double scale = 1.0;
    bool max = false;

    friend bool operator==(const FittedPlacement&, const FittedPlacement&) = default;
};

namespace window_placement {

inline constexpr double defaultWidth = 1440;
inline constexpr double defaultHeight = 900;
inline constexpr double minWidth = 360;
inline constexpr double minHeight = 640;

// The preferences key of the placement of one environment.
QString preferenceKey(const QString& env);

// Puts the stored placement (or the default one) onto the displays. The
// cursor (physical pixels) picks the display of a first start.
FittedPlacement fit(std::optional<QPoint> cursor, const QList<DisplayArea>& displays,
                    const std::optional<WindowPlacement>& stored, double fallbackScale);

// One physical coordinate as a logical one at the given ratio, rounding half
// a pixel away from the origin so that the round trip lands on the same pixel.
double toLogical(int physical, double ratio);

// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double v);

}  // namespace window_placement
}  // namespace qrd
