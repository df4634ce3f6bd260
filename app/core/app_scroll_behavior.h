#pragma once
// The application's scroll behaviour: every pointer kind, the mouse and the
// trackpad included, may drag a scrollable area, and every area overscrolls
// with a bounce even when its content fits. The widget side that applies it
// is app/components/common/scroll_behavior.h.
#include <QList>

namespace qrd::AppScrollBehavior {

enum class PointerKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

inline QList<PointerKind> dragDevices() {
    return {PointerKind::touch, PointerKind::mouse, PointerKind::stylus,
            PointerKind::invertedStylus, PointerKind::trackpad, PointerKind::unknown};
}

struct ScrollPhysics {
    bool bouncing = true;          // overscroll springs back
    bool alwaysScrollable = true;  // drags and bounces even when the content fits
    double decelerationFactor = 1.0;  // the normal rate
};

constexpr ScrollPhysics scrollPhysics() { return {}; }

}  // namespace qrd::AppScrollBehavior
