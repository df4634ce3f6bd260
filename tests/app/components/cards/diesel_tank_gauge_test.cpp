// The tank gauge: its colour by fill level in both themes, its tooltip only
// with both figures, what it is announced as, and its pictures.
#include "app/components/cards/diesel_tank_gauge.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

#include "support/themed_window.h"

namespace qrd {
namespace {

TEST(DieselTankGaugeView, TheBarTakesTheColourOfItsLevelInEitherTheme) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::ThemedWindow page({200, 200}, b);
        const AppThemeData& t = AppThemeContext::of(&page.window);
        struct Case {
            double fraction;
            QColor color;
        };
        for (const Case& k : {Case{0.149, t.scheme.error}, Case{0.15, t.colors.warn}, Case{0.25, t.colors.good},
                              Case{1.001, t.scheme.error}}) {
            // The window is the gauge's parent and deletes it, so nothing here frees it.
            auto* gauge = new DieselTankGauge({.fraction = k.fraction}, &page.window);
            EXPECT_EQ(gauge->barColor(), k.color) << k.fraction;
        }
    }
}

TEST(DieselTankGaugeView, ToolTipAndNameSayHowFullItIs) {
    test::ThemedWindow page({200, 200});
    DieselTankGauge full({.fraction = 0.9, .dipFraction = 0.8, .stockL = 900, .capacityL = 1000, .lastDipL = 800},
                         &page.window);
    // The room is worked out as capacity less stock: 1,000 - 900 = 100 L.
    EXPECT_EQ(full.toolTip(), QStringLiteral("900 of 1,000 L · room for 100 L · last dip 800 L"));
    EXPECT_EQ(full.accessibleName(), QStringLiteral("90 percent full"));
    // The width is the bar's thickness plus 16. With neither size given the bar is 22 thick and 84
    // high; below, 14 + 16 gives 30.
    EXPECT_EQ(full.size(), QSize(22 + 16, 84));
    DieselTankGauge bare({.fraction = 0.5, .height = 32, .thickness = 14}, &page.window);
    EXPECT_TRUE(bare.toolTip().isEmpty()) << "no tooltip without the stock and the capacity";
    EXPECT_EQ(bare.size(), QSize(30, 32));
}

TEST(DieselTankGaugeView, Pictures) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::ThemedWindow page({360, 120}, b);
        auto* row = new QHBoxLayout(&page.window);
        for (double f : {-0.1, 0.1, 0.2, 0.5, 1.0, 1.2}) {
            // The fractions run past both ends, -0.1 and 1.2, so the pictures also show an
            // overdrawn and an overfilled tank.
            row->addWidget(new DieselTankGauge({.fraction = f, .dipFraction = f + 0.1, .stockL = f * 1000,
                                                .capacityL = 1000}));
        }
        page.grab(QStringLiteral("diesel_tank_gauge_%1.png").arg(b == Brightness::dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace qrd
