/*
 * Tests the geometry of a time ruler: where ticks and labels fall for a window and a pixel width,
 * and how pixel positions turn back into times for tapping and dragging. A window's length selects
 * a tick plan, the plan yields the ticks, and labelCentre then shifts a label that would be cut
 * off at an edge. Position is linear in time across the width, so the expected numbers can be
 * worked out by hand from seconds per pixel.
 */
#include "app/core/shell/ruler_plan.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace ruler;

QDateTime L(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

class RulerPlan : public ::testing::Test {
protected:
    // A zone without clock changes keeps the hours evenly spaced, which the tick counts and pixel
    // sums rely on.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(RulerPlan, TwelveHourShiftHasThirteenLabelledHoursEndingAtTheRightEdge) {
    const TimeRange w{L(2026, 8, 31, 6), L(2026, 8, 31, 18)};
    const auto all = ticks(w, 800);
    // Four quarters an hour for 12 hours, plus one because the tick at the window's end is
    // included.
    ASSERT_EQ(all.size(), 12 * 4 + 1);
    QStringList labels;
    for (const auto& t : all) {
        // A major tick without a label is recorded as "-", so the check below can tell a missing
        // label from a missing tick.
        if (t.major) labels << t.label.value_or(QStringLiteral("-"));
    }
    ASSERT_EQ(labels.size(), 13);
    EXPECT_EQ(labels.first(), QStringLiteral("06:00"));
    EXPECT_EQ(labels.last(), QStringLiteral("18:00"));
    EXPECT_FALSE(labels.contains(QStringLiteral("-")));
    EXPECT_DOUBLE_EQ(all.last().x, 800);
}

TEST_F(RulerPlan, DayFromMidnightHasStrideTwoAndABoldDateAtMidnight) {
    const TimeRange w{L(2026, 8, 31), L(2026, 9, 1)};
    // At 800 pixels a day leaves about 33 pixels an hour against 67 for a 12-hour shift, so every
    // second hour is labelled.
    EXPECT_EQ(labelStride(w, 800), 2);
    const auto all = ticks(w, 800);
    ASSERT_TRUE(all.first().label);
    EXPECT_EQ(*all.first().label, QStringLiteral("AUG 31"));
    EXPECT_TRUE(all.first().bold);
    QStringList labels;
    for (const auto& t : all) {
        // Leaves out the bold date at midnight, so the list begins with the first plain hour.
        if (t.label && !t.bold) labels << *t.label;
    }
    EXPECT_EQ(labels.mid(0, 3), (QStringList{"02:00", "04:00", "06:00"}));
}

TEST_F(RulerPlan, TickPlanChangesAfter26And192Hours) {
    const QDateTime s = L(2026, 8, 31);
    // Both limits belong to the shorter plan: 26 hours still shows times and 192 hours, eight
    // days, still shows weekdays.
    EXPECT_EQ(tickPlan({s, s.addSecs(26 * 3600)}).label, TickLabel::time);
    EXPECT_EQ(tickPlan({s, s.addSecs(27 * 3600)}).label, TickLabel::weekday);
    EXPECT_EQ(tickPlan({s, s.addSecs(27 * 3600)}).minorMinutes, 360);
    EXPECT_EQ(tickPlan({s, s.addSecs(192 * 3600)}).label, TickLabel::weekday);
    EXPECT_EQ(tickPlan({s, s.addSecs(193 * 3600)}).label, TickLabel::date);
    EXPECT_EQ(labelFor(s, TickLabel::weekday), QStringLiteral("MON 31"));
    EXPECT_EQ(labelFor(s, TickLabel::date), QStringLiteral("AUG 31"));
    // Weeks: majors only on Mondays at midnight.
    const TimeRange month{L(2026, 8, 1), L(2026, 9, 1)};
    // August 2026 is 744 hours long and so uses the date plan; its Mondays are the 3rd, 10th,
    // 17th, 24th and 31st.
    for (const auto& t : ticks(month, 900)) {
        if (t.major) {
            EXPECT_EQ(t.at.date().dayOfWeek(), 1);
        }
    }
}

TEST_F(RulerPlan, FirstTickIsTheFirstQuarterNotBeforeTheStart) {
    const TimeRange w{L(2026, 8, 31, 6, 7), L(2026, 8, 31, 18)};
    // Ticks sit on the quarters of the clock and are not counted from the start, so 06:07 leads to
    // 06:15 and not to 06:07 or 06:22.
    EXPECT_EQ(firstTick(w, tickPlan(w)), L(2026, 8, 31, 6, 15));
}

TEST_F(RulerPlan, HeadIsNearWithin16PixelsAndTapsScrubToTheSecond) {
    const TimeRange w{L(2026, 8, 31, 6), L(2026, 8, 31, 18)};
    const QDateTime head = L(2026, 8, 31, 12);  // x = 400
    // The 16 pixels count on both sides and include the limit: 384 and 416 are near, 417 is not.
    EXPECT_TRUE(nearHead(w, head, 416, 800));
    EXPECT_TRUE(nearHead(w, head, 384, 800));
    EXPECT_FALSE(nearHead(w, head, 417, 800));
    // A head outside the window is clamped to the edge.
    EXPECT_TRUE(nearHead(w, L(2026, 8, 31, 20), 790, 800));
    // 200 of 800 pixels is a quarter of 12 hours, so 06:00 plus three. Positions off the ruler
    // give the window's ends.
    EXPECT_EQ(scrubAt(w, 200, 800), L(2026, 8, 31, 9));
    EXPECT_EQ(scrubAt(w, -5, 800), w.start);
    EXPECT_EQ(scrubAt(w, 900, 800), w.end);
}

TEST_F(RulerPlan, PanCarriesTheFractionOfASecond) {
    const TimeRange w{L(2026, 8, 31, 6), L(2026, 8, 31, 18)};
    // The window moves by whole seconds, 16 here, and the 0.2 left over is returned so that a slow
    // drag loses nothing. Dragging right shows earlier times.
    const PanStep first = panBy(w, 0, 0.3, 800);  // 54 s per pixel: 16.2 s
    ASSERT_TRUE(first.moved);
    EXPECT_EQ(first.moved->start, w.start.addSecs(-16));
    EXPECT_EQ(first.moved->end, w.end.addSecs(-16));
    EXPECT_NEAR(first.remainder, 0.2, 1e-9);
    const PanStep tiny = panBy(w, 0, 0.01, 800);
    // Less than a second gives no window at all, so a caller must test moved before reading it.
    EXPECT_FALSE(tiny.moved);
    EXPECT_NEAR(tiny.remainder, 0.54, 1e-9);
    const PanStep left = panBy(w, 0, -1, 800);
    EXPECT_EQ(left.moved->start, w.start.addSecs(54));
}

TEST_F(RulerPlan, LiveOnlyWithoutScrubAndWithThePresentInside) {
    const TimeRange w{L(2026, 8, 31, 6), L(2026, 8, 31, 18)};
    EXPECT_TRUE(isLive(w, std::nullopt, L(2026, 8, 31, 7)));
    EXPECT_FALSE(isLive(w, L(2026, 8, 31, 7), L(2026, 8, 31, 7)));
    // The window's end is exclusive: at 18:00 the present has already left it. A scrub position
    // switches live off even when it equals the present, as the check above shows.
    EXPECT_FALSE(isLive(w, std::nullopt, L(2026, 8, 31, 18)));
}

}  // namespace
}  // namespace qrd

namespace qrd::ruler {
namespace {

// The first and last hour labels sit at the ruler's very edges; they move in
// just enough to show whole, and every label between stays on its tick.
TEST(RulerLabels, EndLabelsMoveInToShowWhole) {
    struct Case {
        const char* name;
        double tickX, labelWidth, width, centre;
    };
    // A 30-pixel label needs its centre between 15 and 785 on an 800-pixel ruler. The width 29.4
    // counts as 30, hence 785 and not 785.3. A label of 50 on a ruler of 40 has no such range and
    // takes the middle, 20.
    const Case cases[] = {
        {"first tick at 0", 0, 30, 800, 15},
        {"last tick at the end", 800, 30, 800, 785},
        {"a fraction of a pixel wide is rounded up", 800, 29.4, 800, 785},
        {"near the start, still cut", 10, 30, 800, 15},
        {"inside: on its tick", 400, 30, 800, 400},
        {"just inside at the end", 785, 30, 800, 785},
        {"wider than the ruler: centred", 5, 50, 40, 20},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(labelCentre(c.tickX, c.labelWidth, c.width), c.centre) << c.name;
    }
    // Over a whole 12-hour shift at 420 px, no label leaves the ruler.
    const TimeRange shift{QDateTime(QDate(2026, 3, 4), QTime(6, 0)), QDateTime(QDate(2026, 3, 4), QTime(18, 0))};
    for (const Tick& t : ticks(shift, 420)) {
        if (!t.label) continue;
        // 31.2 counts as 32, so centres lie between 16 and 404; the true half width of 15.6 then
        // fits at both ends.
        const double c = labelCentre(t.x, 31.2, 420);
        EXPECT_GE(c - 31.2 / 2, 0) << t.label->toStdString();
        EXPECT_LE(c + 31.2 / 2, 420) << t.label->toStdString();
    }
}

}  // namespace
}  // namespace qrd::ruler
