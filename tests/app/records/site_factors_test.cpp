/*
 * Checks the daily target per excavator and the date a set of factors starts on. Both prefer a
 * value entered outright, productive hours or an effective date, over the one they would otherwise
 * derive.
 */
#include "app/records/site_factors.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

SiteFactors factors(std::optional<double> rate, double scheduled, double fatigue, double other,
                    std::optional<double> productive = std::nullopt) {
    return SiteFactors{.id = "f", .orgId = "o", .siteId = "s", .period = Instant::utc(2026, 9, 1),
                       .bcmPerHour = rate, .scheduledHours = scheduled, .fatigueHours = fatigue,
                       .otherLossHours = other, .productiveHours = productive};
}

TEST(SiteFactors, PerExcavatorDay) {
    EXPECT_FALSE(factors(std::nullopt, 24, 2, 4.7).perExcavatorDay());
    // Hours come from the schedule less the losses: 24 - 2 - 4.7 = 17.3, times 500 is 8650.
    EXPECT_DOUBLE_EQ(*factors(500, 24, 2, 4.7).perExcavatorDay(), 8650);
    // Given productive hours replace that sum: 18 x 500 = 9000.
    EXPECT_DOUBLE_EQ(*factors(500, 24, 2, 4.7, 18).perExcavatorDay(), 9000);
    // Losses beyond the day count as no hours, not negative ones.
    EXPECT_DOUBLE_EQ(*factors(300, 12, 8, 6).perExcavatorDay(), 0);
}

TEST(SiteFactors, StartsOnIsTheLocalDay) {
    // The local day depends on the time zone, so it is fixed for the test whatever the computer is
    // set to.
    test::FixedTz tz("Africa/Johannesburg");
    auto f = factors(500, 24, 2, 4.7);
    f.period = *Instant::parseIso(u"2026-09-01");
    EXPECT_EQ(f.startsOn(), Instant::local(2026, 9, 1));
    f.effectiveFrom = Instant::utc(2026, 9, 14, 22);
    // effectiveFrom wins over period. Johannesburg is two hours ahead of UTC, so 22:00 on the 14th
    // is already midnight on the 15th there.
    EXPECT_EQ(f.startsOn(), Instant::local(2026, 9, 15));
    EXPECT_EQ(f.startsOn().toIso(), "2026-09-15T00:00:00.000");
}

}  // namespace
}  // namespace qrd
