/*
 * Stores the chosen tracker section by name in the preferences, and keeps a failing store from
 * disturbing the caller.
 */
#include "app/core/tracker_link.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qrd {
namespace {

class BrokenPreferences final : public Preferences {
public:
    std::optional<QString> string(const QString&) const override { return std::nullopt; }
    // Throws on every write, as a store that cannot save would, so an exception that got through
    // would reach the test.
    void setString(const QString&, const QString&) override { throw std::runtime_error("disk full"); }
    void remove(const QString&) override {}
};

TEST(TrackerLink, StoresTheSectionName) {
    MemoryPreferences prefs;
    writeTrackerSection(prefs, TrackerSection::shifts);
    EXPECT_EQ(prefs.string(QStringLiteral("tracker.section")), QStringLiteral("shifts"));
    writeTrackerSection(prefs, TrackerSection::plan);
    EXPECT_EQ(prefs.string(QStringLiteral("tracker.section")), QStringLiteral("plan"));
    writeTrackerSection(prefs, TrackerSection::month);
    EXPECT_EQ(prefs.string(QStringLiteral("tracker.section")), QStringLiteral("month"));
    // Three writes leave one entry: the sections share a key and each write replaces the last.
    EXPECT_EQ(prefs.all().size(), 1);
}

TEST(TrackerLink, AFailingStoreIsIgnored) {
    BrokenPreferences prefs;
    EXPECT_NO_THROW(writeTrackerSection(prefs, TrackerSection::plan));
}

}  // namespace
}  // namespace qrd
