/*
 * Checks how a screen width picks a form factor, and how that form factor in turn sets the control
 * heights.
 */
#include "app/core/breakpoints.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

// Both tablet limits are inclusive: 600 and 1024 are still tablet, while 599.9 and 1024.1 fall
// outside. Mobile and tablet share the same heights, so only the step to desktop changes them.
TEST(Breakpoints, WidthsAtTheEdgesGiveTheirFormFactorAndControlHeight) {
    struct Case {
        double width;
        FormFactor factor;
        int control;
        int secondary;
    };
    const Case cases[] = {
        {0, FormFactor::mobile, 48, 44},       {599.9, FormFactor::mobile, 48, 44},
        {600, FormFactor::tablet, 48, 44},     {1024, FormFactor::tablet, 48, 44},
        {1024.1, FormFactor::desktop, 44, 36}, {1920, FormFactor::desktop, 44, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(Breakpoints::of(c.width), c.factor);
        EXPECT_EQ(AppMetrics::control(Breakpoints::of(c.width)), c.control);
        EXPECT_EQ(AppMetrics::secondary(Breakpoints::of(c.width)), c.secondary);
    }
}

TEST(Breakpoints, TextFormAndDesktopFlag) {
    EXPECT_EQ(formFactorText(FormFactor::tablet), QStringLiteral("FormFactor.tablet"));
    EXPECT_TRUE(isDesktop(FormFactor::desktop));
    EXPECT_FALSE(isDesktop(FormFactor::tablet));
}

}  // namespace
}  // namespace qrd
