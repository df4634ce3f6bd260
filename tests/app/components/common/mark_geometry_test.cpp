#include "app/components/common/mark_geometry.h"

#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>

namespace qrd {
namespace {

QPointF polar(qreal angle, qreal radius) {
    qreal a = qDegreesToRadians(angle);
    return {512 + radius * std::cos(a), 512 + radius * std::sin(a)};
}

TEST(MarkGeometry, OuterAndInnerPoints) {
    QPointF o = MarkGeometry::outer(90);  // straight down on screen
    EXPECT_NEAR(o.x(), 512, 1e-9);
    EXPECT_NEAR(o.y(), 928, 1e-9);
    // Along the offset axis the inner circle is crossed at offset + 192.
    QPointF i0 = MarkGeometry::inner(0, 128);
    EXPECT_NEAR(i0.x(), 512 + 320, 1e-9);
    QPointF i180 = MarkGeometry::inner(180, 128);
    EXPECT_NEAR(i180.x(), 512 - 64, 1e-9);
    QPointF i = MarkGeometry::inner(120, 128);
    EXPECT_NEAR(std::hypot(i.x() - 640, i.y() - 512), 192, 1e-9);
}

TEST(MarkGeometry, DayBladeSpansClockwiseFromFortyFive) {
    const QPainterPath& day = MarkGeometry::dayBlade();
    // Inside: between the inner circle and the rim, 45..195 degrees clockwise.
    EXPECT_TRUE(day.contains(polar(60, 380)));
    EXPECT_TRUE(day.contains(polar(120, 300)));
    EXPECT_TRUE(day.contains(polar(180, 300)));
    // Outside: the other way round (counter-clockwise from 45) and the hub.
    EXPECT_FALSE(day.contains(polar(300, 300)));
    EXPECT_FALSE(day.contains(polar(0, 300)));
    EXPECT_FALSE(day.contains(polar(120, 60)));
    EXPECT_FALSE(day.contains(polar(120, 430)));
    // The inner edge bulges out: near 45 degrees the blade starts far from the hub.
    EXPECT_FALSE(day.contains(polar(50, 200)));
}

TEST(MarkGeometry, NightBladeIsTheHalfTurnOfTheDayBlade) {
    const QPainterPath& day = MarkGeometry::dayBlade();
    const QPainterPath& night = MarkGeometry::nightBlade();
    for (qreal a = 0; a < 360; a += 7.5) {
        for (qreal r = 20; r < 420; r += 25) {
            QPointF p = polar(a, r);
            QPointF turned(1024 - p.x(), 1024 - p.y());
            EXPECT_EQ(day.contains(p), night.contains(turned)) << a << " " << r;
        }
    }
    EXPECT_FALSE(day.intersects(night.boundingRect().adjusted(200, 200, -200, -200)) &&
                 night.contains(polar(120, 300)));
}

TEST(MarkGeometry, HalfSweepCoversSeventyFiveDegrees) {
    QPainterPath half = MarkGeometry::blade(45, 128, 0.5);
    EXPECT_TRUE(half.contains(polar(100, 330)));
    EXPECT_FALSE(half.contains(polar(130, 330)));
    EXPECT_TRUE(MarkGeometry::blade(45, 128, 1).contains(polar(130, 330)));
}

}  // namespace
}  // namespace qrd
