/*
 * Pins the seed derived from a package name and machine id, since a changed digest would give the
 * same machine a different seed.
 */
#include "app/core/device_seed.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(DeviceSeed, IsTheDigestOfPackageAndMachineIdInTheShapeOfAUuid) {
    EXPECT_EQ(deviceSeed("qrd", "abc123"), QString("e1cdc848-dff8-7c78-47a6-c2edaaaabf9b"));
}

TEST(DeviceSeed, UsesTheMachineIdUntrimmedButNeedsOneThatIsNotBlank) {
    EXPECT_FALSE(deviceSeed("qrd", "").has_value());
    EXPECT_FALSE(deviceSeed("qrd", " \n\t").has_value());
    // The blank check must not trim the hashed value: a trailing newline gives another seed.
    EXPECT_NE(deviceSeed("qrd", "abc123\n"), deviceSeed("qrd", "abc123"));
    EXPECT_NE(deviceSeed("other", "abc123"), deviceSeed("qrd", "abc123"));
}

}  // namespace
}  // namespace qrd
