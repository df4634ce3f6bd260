/*
 * Fixes the exact texts that numbers turn into for display and for storage. Display figures go
 * through fixed(), which rounds the stored binary value with halves away from zero, groups digits
 * with commas and writes U+2212 as the minus. compact(), planHours() and storage() write plain
 * texts with an ASCII hyphen instead. sharesAddingUp() returns numbers, rounded so that they still
 * make up the rounded total.
 */
#include "app/core/fmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/core/state_error.h"

namespace qrd {
namespace {

const QString kMinus = QString(QChar(0x2212));
const QString kFigureSpace = QString(QChar(0x2007));

// Lets the tables write the minus as "~", which is easy to tell from an ASCII hyphen in the
// source.
QString m(const char* text) { return QString::fromUtf8(text).replace(u'~', QChar(0x2212)); }

struct FixedCase {
    double value;
    int decimals;
    const char* expected;  // "~" stands for the minus sign U+2212
};

TEST(Fmt, FixedRoundsTheExactStoredValueHalvesAwayFromZero) {
    const FixedCase cases[] = {
        FixedCase{1234567.891, 1, "1,234,567.9"},
        FixedCase{-1500.25, 1, "~1,500.3"},        // exactly a half: away from zero
        FixedCase{0.25, 1, "0.3"},                  // printf would give 0.2 (ties to even)
        FixedCase{-0.25, 1, "~0.3"},
        FixedCase{0.15, 1, "0.1"},                  // stored as 0.14999...
        FixedCase{0.45, 1, "0.5"},                  // stored as 0.45000...01
        FixedCase{2.675, 2, "2.67"},                // stored as 2.67499...
        FixedCase{1.005, 2, "1.00"},
        FixedCase{-0.04, 1, "~0.0"},                // small negative keeps its minus
        FixedCase{-0.0, 1, "0.0"},                  // negative zero is not negative
        FixedCase{0.0, 0, "0"},
        FixedCase{999.95, 1, "1,000.0"},            // stored as 999.95000...05: carries
        FixedCase{0.35, 1, "0.3"},                  // stored as 0.34999...
        FixedCase{999.5, 0, "1,000"},               // carry into a new group
        FixedCase{99999.96, 1, "100,000.0"},
        FixedCase{123.0, 0, "123"},
        FixedCase{1234.0, 3, "1,234.000"},
        FixedCase{1e21, 0, "1,000,000,000,000,000,000,000"},
        FixedCase{9007199254740993.0, 0, "9,007,199,254,740,992"},  // nearest double
        FixedCase{5e-324, 2, "0.00"},
        FixedCase{0.000001, 5, "0.00000"},
        FixedCase{0.000005, 5, "0.00001"},          // 5e-6 is stored slightly above
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fmt::fixed(c.value, c.decimals), m(c.expected)) << c.value << " to " << c.decimals;
    }
}

TEST(Fmt, ExactExpansionCarriesEveryDigitOfTheDouble) {
    // 0.1 is stored as 0.1000000000000000055511151231257827...; at 30 places
    // the text must show those digits, not zeros.
    EXPECT_EQ(Fmt::fixed(0.1, 30), "0.100000000000000005551115123126");
    // A power of two is stored exactly, so all 22 digits are real; output limited to 17
    // significant digits would end in zeros.
    EXPECT_EQ(Fmt::fixed(std::ldexp(1.0, 70), 0), "1,180,591,620,717,411,303,424");
}

// Works on the text alone. A comma goes in only where digits remain to its left, so "123456" gets
// no leading one.
TEST(Fmt, GroupsDigitsFromTheRight) {
    EXPECT_EQ(Fmt::group(""), "");
    EXPECT_EQ(Fmt::group("1"), "1");
    EXPECT_EQ(Fmt::group("123"), "123");
    EXPECT_EQ(Fmt::group("1234"), "1,234");
    EXPECT_EQ(Fmt::group("123456"), "123,456");
    EXPECT_EQ(Fmt::group("1234567"), "1,234,567");
}

TEST(Fmt, NamedFiguresUseTheirDecimals) {
    EXPECT_EQ(Fmt::bcm(1234567.891), "1,234,567.9");
    EXPECT_EQ(Fmt::bcm(-1500.25), m("~1,500.3"));
    EXPECT_EQ(Fmt::bcm(-0.04), m("~0.0"));
    EXPECT_EQ(Fmt::bcm(-0.0), "0.0");
    EXPECT_EQ(Fmt::hourMeter(12345.67), "12,345.7");
    EXPECT_EQ(Fmt::hours(7.25), "7.3");
    EXPECT_EQ(Fmt::loads(999), "999");
    EXPECT_EQ(Fmt::loads(1000), "1,000");
    // Loads have no decimals, and -2.5 is an exact half, so it moves away from zero to 3.
    EXPECT_EQ(Fmt::loads(-2.5), m("~3"));
    EXPECT_EQ(Fmt::percent(12.345), "12.3%");
    EXPECT_EQ(Fmt::percent(100), "100.0%");
    EXPECT_EQ(Fmt::widestFor(), "99,999.9");
}

// Zero gets a figure space where the sign would stand, which keeps its digits in line with signed
// values. The sign comes from the value before rounding, so -0.04 keeps its minus. NaN is neither
// above nor below zero and is treated like zero.
TEST(Fmt, SignedChangeMarksTheDirection) {
    EXPECT_EQ(Fmt::signedChange(3.21), "+3.2");
    EXPECT_EQ(Fmt::signedChange(-3.21), m("~3.2"));
    EXPECT_EQ(Fmt::signedChange(0), kFigureSpace + "0.0");
    EXPECT_EQ(Fmt::signedChange(-0.0), kFigureSpace + "0.0");
    EXPECT_EQ(Fmt::signedChange(5, 0), "+5");
    EXPECT_EQ(Fmt::signedChange(-0.04), m("~0.0"));
    EXPECT_EQ(Fmt::signedChange(12345.6), "+12,345.6");
    EXPECT_TRUE(Fmt::signedChange(std::numeric_limits<double>::quiet_NaN()).startsWith(kFigureSpace));
}

// The form is chosen by size before rounding: 999.6 is below 1000 and becomes "1000", not "1.0k",
// and 9999 is below 10000 and becomes "10.0k". From 10000 on the decimal goes, so 12500 is a half
// and gives "13k". A value that rounds to zero loses its sign.
TEST(Fmt, CompactAxisLabels) {
    struct Case {
        double value;
        const char* expected;
    };
    for (const auto& c : {Case{999.4, "999"}, Case{999.6, "1000"}, Case{1500, "1.5k"},
                          Case{9999, "10.0k"}, Case{12500, "13k"}, Case{-1500, "-1.5k"},
                          Case{-999.6, "-1000"}, Case{-12500, "-13k"}, Case{0.4, "0"},
                          Case{-0.4, "0"}, Case{2.5, "3"}, Case{1000, "1.0k"},
                          Case{250000, "250k"}, Case{1250, "1.3k"}}) {
        EXPECT_EQ(Fmt::compact(c.value), QString::fromLatin1(c.expected)) << c.value;
    }
}

// Rounds to two decimals, then drops zeros after the point, and the point itself if nothing is
// left behind it. The zero of "10" must stay.
TEST(Fmt, PlanHoursDropsTrailingZeros) {
    EXPECT_EQ(Fmt::planHours(12.00), "12");
    EXPECT_EQ(Fmt::planHours(12.50), "12.5");
    EXPECT_EQ(Fmt::planHours(12.25), "12.25");
    EXPECT_EQ(Fmt::planHours(8), "8");
    EXPECT_EQ(Fmt::planHours(7.5), "7.5");
    EXPECT_EQ(Fmt::planHours(7.25), "7.25");
    EXPECT_EQ(Fmt::planHours(1234.5), "1234.5");  // plain: no grouping
    EXPECT_EQ(Fmt::planHours(-2.5), "-2.5");      // ASCII hyphen
    EXPECT_EQ(Fmt::planHours(10), "10");
    EXPECT_EQ(Fmt::planHours(0.125), "0.13");     // exact half, away from zero
}

// Negative times are held at zero. Minutes do not roll over into hours: 7500 seconds are 125
// minutes.
TEST(Fmt, MinutesAndSeconds) {
    EXPECT_EQ(Fmt::mmss(-5), "00:00");
    EXPECT_EQ(Fmt::mmss(0), "00:00");
    EXPECT_EQ(Fmt::mmss(65), "01:05");
    EXPECT_EQ(Fmt::mmss(7500), "125:00");
    EXPECT_EQ(Fmt::mmss(7505), "125:05");
}

TEST(Fmt, StorageIsPlainFixedPoint) {
    EXPECT_EQ(Fmt::storage(1234.56), "1234.6");
    EXPECT_EQ(Fmt::storage(1234.56, 2), "1234.56");
    EXPECT_EQ(Fmt::storage(-1500.25), "-1500.3");
    EXPECT_EQ(Fmt::storage(3, 0), "3");
    EXPECT_EQ(Fmt::storage(-0.04), "0.0");  // a prefilled field never shows -0.0
}

TEST(Fmt, SharesAddUpToTheRoundedTotal) {
    EXPECT_EQ(Fmt::sharesAddingUp({}), QList<double>{});
    // Rounding down gives 62 and 37, one short of the total of 100. The spare unit goes to the
    // largest remainder, 0.54 against 0.46.
    EXPECT_EQ(Fmt::sharesAddingUp({62.46, 37.54}, 0), (QList<double>{62, 38}));
    EXPECT_EQ(Fmt::sharesAddingUp({33.333, 33.333, 33.334}, 1), (QList<double>{33.3, 33.3, 33.4}));
    // Equal remainders keep list order: the first two get the spare units.
    EXPECT_EQ(Fmt::sharesAddingUp({1.5, 1.5, 1.5, 1.5}, 0), (QList<double>{2, 2, 1, 1}));
    EXPECT_EQ(Fmt::sharesAddingUp({10, 20}, 0), (QList<double>{10, 20}));
    // Rounding down means towards minus infinity: -2 and -2 make -4, one unit below -3, and on
    // equal remainders the first share gets that unit.
    EXPECT_EQ(Fmt::sharesAddingUp({-1.4, -1.4}, 0), (QList<double>{-1, -2}));  // total -2.8 → -3
}

// A negative count is refused with an exception, not treated as 0.
TEST(Fmt, NegativeDecimalsAreMisuse) {
    EXPECT_THROW(Fmt::fixed(1.0, -1), StateError);
    EXPECT_THROW(Fmt::sharesAddingUp({1.0}, -1), StateError);
}

}  // namespace
}  // namespace qrd
