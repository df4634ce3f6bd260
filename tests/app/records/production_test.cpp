// Downtime, rollovers, hour comments and transactions.
#include <gtest/gtest.h>

#include "app/records/downtime.h"
#include "app/records/hour_comment.h"
#include "app/records/production_transaction.h"
#include "app/records/rollover.h"

namespace qrd {
namespace {

using namespace std::chrono_literals;

// All times in these tests fall on one UTC day, so cases read as plain hours.
Instant at(int hour, int minute = 0) { return Instant::utc(2026, 9, 1, hour, minute); }

// Passing no end time makes a stop that is still open.
Downtime stop(Instant from, std::optional<Instant> to) {
    return Downtime{.id = "d", .orgId = "o", .siteId = "s", .shiftId = "sh",
                    .category = DowntimeCategory::engineering, .description = "hose",
                    .stoppedAt = from, .resumedAt = to, .capturedBy = "u", .capturedAt = from};
}

// A stop overlaps when it starts before the range ends and is either open or resumed after the
// range starts. Touching at an edge does not count, so a stop on the boundary of two ranges isn't
// counted in both.
TEST(Downtime, OverlapsIsStrictAtBothEnds) {
    struct Case {
        Downtime d;
        bool overlaps;
    } cases[] = {
        {stop(at(10), at(11)), false},   // begins exactly at the range end
        {stop(at(6), at(8)), false},     // resumed exactly at the range start
        {stop(at(7), at(9)), true},
        {stop(at(1), std::nullopt), true},  // open, however old
        {stop(at(10, 1), std::nullopt), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.d.overlaps(at(8), at(10)), c.overlaps);
    auto voided = stop(at(7), at(9));
    // overlaps looks at the times alone. A caller that wants to leave out voided stops must check
    // endDate itself.
    voided.endDate = at(9, 30);
    EXPECT_TRUE(voided.overlaps(at(8), at(10)));
}

// downFor has an answer only once the machine has resumed, while downAsOf measures an open stop up
// to the time it is given.
TEST(Downtime, Durations) {
    auto d = stop(at(8), std::nullopt);
    EXPECT_FALSE(d.downFor());
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.downAsOf(at(9)), 1h);
    EXPECT_EQ(d.downAsOf(at(10)), 2h);
    d.resumedAt = at(8, 45);
    EXPECT_EQ(d.downFor(), 45min);
    // After resuming at 08:45 the figure is fixed: asking at 12:00 still gives 45 minutes, not
    // four hours.
    EXPECT_EQ(d.downAsOf(at(12)), 45min);
}

// Absent, empty and blank texts all become "no resolution", so callers have one case to test.
// Other text is trimmed.
TEST(Downtime, ResolutionText) {
    EXPECT_FALSE(resolutionText(std::nullopt));
    EXPECT_FALSE(resolutionText(QString()));
    EXPECT_FALSE(resolutionText(QStringLiteral(" \t ")));
    EXPECT_EQ(resolutionText(QStringLiteral("  replaced hose ")), "replaced hose");
}

Rollover push() {
    return Rollover{.id = "r", .orgId = "o", .siteId = "s", .shiftId = "sh", .machineId = "m",
                    .openingHours = 120.0, .closingHours = 123.5, .bcmFactor = 200, .block = "B1",
                    .capturedBy = "u", .capturedAt = at(7), .deviceId = "dev"};
}

// Gain is the hours moved times the factor: (123.5 - 120) x 200 = 700.
TEST(Rollover, GainHasNoFloor) {
    EXPECT_DOUBLE_EQ(*push().gain(), 700);
    auto r = push();
    r.closingHours = 119.0;
    // A closing reading below the opening gives (119 - 120) x 200 = -200. The negative figure is
    // passed on, not raised to 0.
    EXPECT_DOUBLE_EQ(*r.gain(), -200);
    r.closingHours = std::nullopt;
    // Without a closing reading there is no gain at all, which is different from a gain of 0.
    EXPECT_FALSE(r.gain());
}

TEST(Rollover, CopyWith) {
    const auto r = push();
    // The clear flag wins over a closing value given in the same call.
    EXPECT_FALSE(r.copyWith({.closingHours = 10, .clearClosing = true}).closingHours);
    const auto c = r.copyWith({.openingHours = 121});
    EXPECT_EQ(c.openingHours, 121);
    EXPECT_EQ(c.block, "B1");  // an absent block keeps the block
    EXPECT_EQ(c.closingHours, 123.5);
    EXPECT_EQ(c.capturedAt, r.capturedAt);
    EXPECT_EQ(c.deviceId, "dev");
}

// A changed comment takes a new capture time from the caller; the copy does not set one by itself,
// and the person who captured it stays.
TEST(HourComment, CopyWithReplacesGivenFieldsOnly) {
    const HourComment h{.id = "h", .orgId = "o", .siteId = "s", .shiftId = "sh",
                        .excavatorId = "e", .hourSlot = at(7), .comment = "wet",
                        .capturedBy = "u", .capturedAt = at(7, 10)};
    const auto c = h.copyWith({.comment = "very wet", .capturedAt = at(7, 20)});
    EXPECT_EQ(c.comment, "very wet");
    EXPECT_EQ(c.capturedAt, at(7, 20));
    EXPECT_EQ(c.capturedBy, "u");
    EXPECT_FALSE(c.endDate);
    // An empty change gives an equal record.
    EXPECT_EQ(h.copyWith({}), h);
}

TEST(ProductionTransaction, CountedBcmPrefersTheBackendFigure) {
    ProductionTransaction t{.id = "t", .orgId = "o", .siteId = "s", .shiftId = "sh",
                            .lineId = "l", .hourSlot = at(7), .excavatorId = "e", .truckId = "k",
                            .materialId = "m", .kind = TransactionKind::load, .loadNumber = 1,
                            .loads = 1, .factor = 14.5, .capturedBy = "u", .capturedAt = at(7)};
    // With no backend figure yet, one load at factor 14.5 counts as 14.5.
    EXPECT_DOUBLE_EQ(t.countedBcm(), 14.5);
    t.bcm = 15.0;
    // Once bcm is set it replaces the local figure, even where the two differ.
    EXPECT_DOUBLE_EQ(t.countedBcm(), 15.0);
    EXPECT_TRUE(t.counts());
    t.endDate = at(8);
    // An end date takes the transaction out of the count, though its loads and factor are still
    // there.
    EXPECT_FALSE(t.counts());
}

}  // namespace
}  // namespace qrd
