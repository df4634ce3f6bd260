/*
 * Checks that engineering downtime belongs to the engineering family and the other categories to
 * production, walking the whole enum so that a newly added category is tested too.
 */
#include "app/core/logsheet_rules.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(LogsheetRules, DowntimeFamilyOfEveryCategory) {
    for (std::size_t i = 0; i < enumCount<DowntimeCategory>(); ++i) {
        const auto c = static_cast<DowntimeCategory>(i);
        const auto expected =
            c == DowntimeCategory::engineering ? DowntimeFamily::engineering : DowntimeFamily::production;
        EXPECT_EQ(logsheet_rules::downtimeFamily(c), expected) << enumName(c).toStdString();
    }
    // No category gives no family, rather than falling through to production.
    EXPECT_EQ(logsheet_rules::downtimeFamily(std::optional<DowntimeCategory>()), std::nullopt);
    EXPECT_EQ(logsheet_rules::downtimeFamily(std::optional(DowntimeCategory::dust)), DowntimeFamily::production);
    EXPECT_EQ(enumText(DowntimeFamily::engineering), "DowntimeFamily.engineering");
}

}  // namespace
}  // namespace qrd
