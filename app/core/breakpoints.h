#pragma once
// Form factors of the window and the control heights that follow from them.
// The widget overloads (the width of the window a widget sits in) live in
// app/components/common/form_factor.h.
#include <QString>

namespace qrd {

enum class FormFactor { mobile, tablet, desktop };

// "FormFactor.mobile" ...
QString formFactorText(FormFactor f);
constexpr bool isDesktop(FormFactor f) { return f == FormFactor::desktop; }

namespace Breakpoints {

constexpr double tabletMin = 600;    // a width of exactly 600 is a tablet
constexpr double desktopAbove = 1024; // exactly 1024 is still a tablet

// The form factor of a window width in logical pixels.
constexpr FormFactor of(double width) {
    if (width < tabletMin) return FormFactor::mobile;
    if (width <= desktopAbove) return FormFactor::tablet;
    return FormFactor::desktop;
}

}  // namespace Breakpoints

namespace AppMetrics {

// The standard control height: filter strips, filter and sign-in buttons,
// the sync line, close-out actions.
constexpr int control(FormFactor f) { return isDesktop(f) ? 44 : 48; }
// The secondary control height: step rails and buttons, sign-in links.
constexpr int secondary(FormFactor f) { return isDesktop(f) ? 36 : 44; }

}  // namespace AppMetrics
}  // namespace qrd
