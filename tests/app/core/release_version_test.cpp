/*
 * Checks how versions are ordered, read from a package index and shortened to the installed form.
 * compare() goes by the first three numbers, then puts a release above its pre-releases, and
 * lastly compares the texts. highestOffered() applies that order to the versions that
 * indexVersions() finds.
 */
#include "app/core/release_version.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

TEST(ReleaseVersion, OrdersByNumbersThenReleaseBeforePreRelease) {
    struct Case {
        const char* a;
        const char* b;
        int sign;  // of compare(a, b)
    };
    // For "1.4.1-beta.2" and "1.4.1-beta.10" the numbers tie and both carry a tag, so the
    // character 2 beats 1 and beta.2 ranks higher. For "1.4" the missing number counts as 0, and
    // the shorter text then sorts first.
    const Case cases[] = {
        {"1.10.0", "1.9.3", 1},            // numbers, not texts
        {"1.4.1", "1.4.1-beta.2", 1},      // a release is newer than its pre-release
        {"1.4.1-beta.2", "1.4.1-beta.10", 1},  // two tags compare as texts
        {"1.4.1-rc.1", "1.4.1-beta.2", 1},
        {"2.0.0-alpha", "1.99.99", 1},
        {"1.4", "1.4.0", -1},              // equal numbers, no tags: the texts decide
        {"1.4.0", "1.4.0", 0},
        {"1.x.2", "1.0.2", 1},             // a piece that is no number counts 0; then the texts
        {"1.2.3.9", "1.2.3.1", 1},         // a fourth number is ignored, the texts decide
        {"0.9.0", "1.0.0", -1},
    };
    for (const Case& c : cases) {
        const int got = release_version::compare(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, as only its sign matters. The swapped call must give
        // the opposite sign, or the order would contradict itself.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        const int back = release_version::compare(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(ReleaseVersion, TheIndexOffersItsHighestReleaseAboveItsPreReleases) {
    const QString index = QStringLiteral(
        "3B7A9F1C0D2E4F6A8B1C3D5E7F9A0B2C4D6E8F10 QRD-1.4.0-full.nupkg 81234567\r\n"
        "0A1B2C3D4E5F60718293A4B5C6D7E8F901234567 QRD-1.4.1-delta.nupkg 1234567\r\n"
        "99887766554433221100FFEEDDCCBBAA99887766 QRD-1.4.1-beta.2-full.nupkg 81234999\r\n");
    // Versions come in index order, and a delta package counts like a full one: 1.4.1 is present
    // only as a delta and is still the highest.
    EXPECT_EQ(release_version::indexVersions(index),
              (QStringList{QStringLiteral("1.4.0"), QStringLiteral("1.4.1"), QStringLiteral("1.4.1-beta.2")}));
    EXPECT_EQ(release_version::highestOffered(index), QStringLiteral("1.4.1"));
}

TEST(ReleaseVersion, AnIndexWithoutPackageNamesOffersNothing) {
    EXPECT_EQ(release_version::highestOffered(QString()), std::nullopt);
    // The first two names lack the full or delta part, and the last one is no package name at all.
    EXPECT_EQ(release_version::highestOffered(QStringLiteral("QRD-1.4.nupkg\nQRD-1.4.0.nupkg\n1.5.0-full")),
              std::nullopt);
    EXPECT_EQ(release_version::highestOffered(QStringLiteral("QRD-1.10.0-full.nupkg QRD-1.9.3-full.nupkg")),
              QStringLiteral("1.10.0"));
}

TEST(ReleaseVersion, TheInstalledVersionDropsBuildMetadata) {
    EXPECT_EQ(release_version::installedOf(QStringLiteral("1.2.0+45")), QStringLiteral("1.2.0"));
    // Everything from the first plus sign goes, "+7+x" here, while the pre-release tag stays.
    EXPECT_EQ(release_version::installedOf(QStringLiteral("1.2.0-beta.1+7+x")), QStringLiteral("1.2.0-beta.1"));
    EXPECT_EQ(release_version::installedOf(QStringLiteral("1.2.0")), QStringLiteral("1.2.0"));
}

}  // namespace
}  // namespace qrd
