/*
 * Tests both kinds of identifier the program makes: random ones, checked by drawing many, and
 * name-based ones, checked against fixed results. Both are held to one textual shape, with the
 * version digit at index 14 and the variant digit at index 19. The last test covers which
 * namespace texts are accepted and how the others are refused.
 */
#include "app/core/uuid.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "app/records/enums.h"

namespace qrd {
namespace {

const QRegularExpression kShape(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

TEST(Uuid, V4HasItsVersionAndVariantBits) {
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = uuid::uuidV4();
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(kShape.match(id).hasMatch()) << id.toStdString();
        ASSERT_EQ(id[14], u'4') << id.toStdString();
        // The variant fixes the top two bits of this digit to 10, which leaves 8, 9, a and b.
        ASSERT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
}

TEST(Uuid, V4UsesEveryOtherBit) {
    // Over many draws every free hex position takes many values: nothing is
    // stuck at a constant by a formatting slip.
    QList<QSet<QChar>> values(36);
    for (int i = 0; i < 500; ++i) {
        const QString id = uuid::uuidV4();
        for (int p = 0; p < 36; ++p) values[p].insert(id[p]);
    }
    for (int p = 0; p < 36; ++p) {
        // Skips the four dashes. The version digit must stay constant and the variant digit must
        // show its four values, while the others range over sixteen.
        if (p == 8 || p == 13 || p == 18 || p == 23) continue;
        if (p == 14) { EXPECT_EQ(values[p].size(), 1); continue; }
        if (p == 19) { EXPECT_EQ(values[p].size(), 4); continue; }
        // Twelve of sixteen leaves slack for chance, yet still catches a digit with even one bit
        // stuck, which could show at most eight values.
        EXPECT_GE(values[p].size(), 12) << "position " << p;
    }
}

TEST(Uuid, V5MatchesTheStandardNameBasedIdentifier) {
    // Expected values computed independently with the RFC 4122 v5 algorithm
    // in the program's namespace.
    EXPECT_EQ(uuid::uuidV5(QStringLiteral("shift-1|tank:main")), "b3194123-52fc-5407-8d65-29a1bb7b56a3");
    EXPECT_EQ(uuid::uuidV5(QString()), "614641e4-c8bc-5748-9c6c-5d801536d7d5");
    EXPECT_EQ(uuid::uuidV5(QString::fromUtf8("Dieselbowser Ünit 7|holder")),
              "a1c2cfe5-1082-5229-8fde-e633ea0542fb");  // the name goes in as UTF-8
}

TEST(Uuid, V5IsStableAndVersioned) {
    // Names that differ in one character must give different identifiers, and repeating a name
    // must give the same one.
    const QString a = uuid::uuidV5(QStringLiteral("9b1c|bowser:B2"));
    EXPECT_EQ(a, uuid::uuidV5(QStringLiteral("9b1c|bowser:B2")));
    EXPECT_NE(a, uuid::uuidV5(QStringLiteral("9b1c|bowser:B3")));
    EXPECT_TRUE(kShape.match(a).hasMatch());
    EXPECT_EQ(a[14], u'5');
    EXPECT_TRUE(QStringLiteral("89ab").contains(a[19]));
}

TEST(Uuid, V5RefusesAMalformedNamespace) {
    EXPECT_EQ(uuid::uuidV5In(QString::fromLatin1(uuid::kProgramNamespace), QStringLiteral("x")),
              uuid::uuidV5(QStringLiteral("x")));
    // The namespace may be written with upper-case digits or without dashes.
    EXPECT_EQ(uuid::uuidV5In(QStringLiteral("31ADAEBB0F3A4A0AA4529BC88327BAB1"), QStringLiteral("x")),
              uuid::uuidV5(QStringLiteral("x")));
    // Empty, too short, too long, and of the right length but with digits that are not
    // hexadecimal.
    for (const char* bad : {"", "31adaebb-0f3a-4a0a-a452", "31adaebb-0f3a-4a0a-a452-9bc88327bab1ff",
                            "zzadaebb-0f3a-4a0a-a452-9bc88327bab1"}) {
        try {
            uuid::uuidV5In(QString::fromLatin1(bad), QStringLiteral("x"));
            // Reached only if the call did not throw, so a namespace accepted by mistake fails the
            // test.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ArgumentError& e) {
            EXPECT_STREQ(e.what(), "namespace: not a uuid");
        }
    }
}

}  // namespace
}  // namespace qrd
