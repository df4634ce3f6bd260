/*
 * Checks that readLocalZoneOnce fills in TZ when it is unset and leaves a set value, even an empty
 * one, as it is. Each case fixes TZ, notes the zone, makes the call and compares: the variable may
 * change, the zone may not.
 */
#include "app/platform/desktop/local_zone.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

// The offsets of a winter and a summer moment, and the zone Qt names.
struct Zone {
    int winter = 0;
    int summer = 0;
    QByteArray id;
    bool operator==(const Zone&) const = default;
};
Zone zoneNow() {
    return {QDateTime::fromSecsSinceEpoch(1'767'225'600).offsetFromUtc(),  // 2026-01-01
            QDateTime::fromSecsSinceEpoch(1'782'864'000).offsetFromUtc(),  // 2026-07-01
            QTimeZone::systemTimeZoneId()};
}

TEST(LocalZone, AnUnsetZoneNamesTheComputersOwnFileAndASetOneStays) {
    struct Case {
        const char* name;
        const char* tz;  // null: unset
        QByteArray after;
    } cases[] = {
        {"unset", nullptr, ":/etc/localtime"},
        {"a zone the user named", "Africa/Johannesburg", "Africa/Johannesburg"},
        {"empty, which is UTC", "", ""},
        {"a POSIX rule", "SAST-2", "SAST-2"},
    };
    for (const auto& k : cases) {
        test::FixedTz given(k.tz);
        const Zone before = zoneNow();
        readLocalZoneOnce();
        // qgetenv gives an empty array for an unset TZ and for an empty one, so this check is what
        // tells them apart in the UTC case.
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ")) << k.name;
        EXPECT_EQ(qgetenv("TZ"), k.after) << k.name;
        EXPECT_EQ(zoneNow(), before) << k.name << ": the same zone, offsets and name";
    }
}

}  // namespace
}  // namespace qrd
