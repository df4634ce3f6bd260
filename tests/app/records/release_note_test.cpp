/*
 * Checks the order in which release notes are listed. A negative result puts the first note ahead,
 * which means it is the newer one, so a plain ascending sort gives newest first.
 */
#include "app/records/release_note.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace qrd {
namespace {

// The version doubles as the id; title and body stay empty because the comparison is tested on
// versions alone.
ReleaseNote note(const char* version) {
    return ReleaseNote{.id = QString::fromLatin1(version), .version = QString::fromLatin1(version),
                       .title = {}, .bodyMd = {}};
}

// As text, "1.9.3" would beat "1.10.0"; as numbers, 10 beats 9. A release also comes ahead of its
// own rc build.
TEST(ReleaseNoteCompare, SortsNewestFirstNumbersAsNumbersReleasesBeforeTheirBuilds) {
    QList<ReleaseNote> notes{note("1.9.3"), note("1.10.0-rc1"), note("1.10.0")};
    std::sort(notes.begin(), notes.end(),
              [](const auto& a, const auto& b) { return ReleaseNote::compare(a, b) < 0; });
    QStringList order;
    for (const auto& n : notes) order.append(n.version);
    EXPECT_EQ(order, (QStringList{"1.10.0", "1.10.0-rc1", "1.9.3"}));
}

// Missing or unreadable parts count as 0, so "2.0" equals "2.0.0" and "1.x.4" equals "1.0.4". With
// equal numbers, suffixes are ordered as text, later first.
TEST(ReleaseNoteCompare, RankCases) {
    struct Case {
        const char* a;
        const char* b;
        int sign;  // of compare(a, b)
    } cases[] = {
        {"2.0", "2.0.0", 0},           {"1.2.3.9", "1.2.3.1", 0},  // a fourth number is ignored
        {"1.2.3-rc2", "1.2.3-rc1", -1}, {"1.2.3-rc", "1.2.3-beta", -1},
        {"1.2.3-rc1", "1.2.3-rc1", 0}, {"1.2.3", "1.2.3-rc1", -1},
        {"1.2.3-rc1", "1.2.3", 1},     {"1.x.4", "1.0.4", 0},
        {"v2.0.0", "1.0.0", 1},        {"1.10.0", "1.9.9", -1},
        {"", "0.0.0", 0},              {"3", "2.9.9", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = ReleaseNote::compare(note(c.a), note(c.b));
        // compare may return any size of difference, so it is reduced to -1, 0 or 1 before
        // checking.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    // The result at the first differing number is b's number minus a's.
    EXPECT_EQ(ReleaseNote::compareVersions("1.2.0", "1.5.0"), 3);
}

}  // namespace
}  // namespace qrd
