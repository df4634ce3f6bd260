#pragma once
// The program's motion: pages switch without a transition, and content enters
// with a short fade and slide. The arithmetic is here, free of widgets; the
// widget effects live in app/components/common/motion_x.h.
#include <algorithm>
#include <chrono>

namespace qrd::Motion {

using std::chrono::milliseconds;

// Routes switch without animation.
enum class RouteTransition { none };
constexpr RouteTransition routeTransition = RouteTransition::none;
constexpr milliseconds routeDuration{0};

constexpr milliseconds enterStagger{45};   // per index of a staggered group
constexpr milliseconds enterDuration{220};
constexpr double enterSlide = 0.03;        // of the element's own height, from below

constexpr milliseconds enterDelay(int index) { return enterStagger * std::max(index, 0); }
// When item index of a group has fully entered, from its first showing.
constexpr milliseconds enterEnd(int index) { return enterDelay(index) + enterDuration; }

constexpr double easeOutCubic(double t) {
    const double u = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - u * u * u;
}

// One frame of an entrance: opacity 0..1 and the downward offset in pixels.
struct Frame {
    double opacity;
    double offsetY;
};

// The entrance frame elapsed after the element was first shown.
constexpr Frame enterFrame(milliseconds elapsed, int index, double height) {
    const double local = double((elapsed - enterDelay(index)).count()) / double(enterDuration.count());
    const double p = easeOutCubic(local);
    return {p, (1.0 - p) * enterSlide * height};
}

// The soft fade: opacity only, no delay.
constexpr Frame fadeFrame(milliseconds elapsed) {
    return {easeOutCubic(double(elapsed.count()) / double(enterDuration.count())), 0.0};
}

// The program's reduce-motion setting (the platform's "disable animations"):
// when on, entrances return their element unchanged.
bool animationsDisabled();
void setAnimationsDisabled(bool disabled);

}  // namespace qrd::Motion
