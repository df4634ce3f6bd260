/*
 * Checks the text helpers of the machine hours module in three parts: numbers and durations
 * written from integers, spans and shift names written in local time, and the comparison that
 * orders grid rows by one column. The number cases run as a table against literal strings. The
 * time cases need a fixed zone in force before they format anything. The sort case feeds the
 * comparison to a stable sort first, then probes single pairs.
 */
#include "app/modules/machine_hours/machine_hours_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

const QString kMinus = QString(QChar(0x2212));

TEST(MachineHoursTexts, NumberTextsWriteTheSignThenTheMagnitude) {
    struct Case {
        QString got;
        QString expected;
    };
    // Inputs are whole units: hundredths, tenths, minutes for mhHours and mhLength, tenths of an
    // hour for mhRunHours. So mhHours(100) is 100 / 60 = 1.666, rounded to 1.67, while
    // mhLength(125) is 2 hours 5 minutes. The smallest qint64 is included because its magnitude
    // does not fit in a qint64, so plain negation would overflow.
    const Case cases[] = {
        {sheetHundredths(0), "0.00"},
        {sheetHundredths(5), "0.05"},
        {sheetHundredths(1234567), "12345.67"},
        {sheetHundredths(-150), kMinus + "1.50"},
        {sheetHundredths(-5), kMinus + "0.05"},
        {sheetHundredths(std::numeric_limits<qint64>::min()), kMinus + "92233720368547758.08"},
        {sheetTenths(0), "0.0"},
        {sheetTenths(7), "0.7"},
        {sheetTenths(12345), "1234.5"},
        {sheetTenths(-7), kMinus + "0.7"},
        {sheetPercent(0), "0.0%"},
        {sheetPercent(1000), "100.0%"},
        {sheetPercent(938), "93.8%"},
        {sheetPercent(-5), kMinus + "0.5%"},
        {mhHours(0), "0.00"},
        {mhHours(90), "1.50"},
        {mhHours(1), "0.02"},
        {mhHours(100), "1.67"},
        {mhHours(-30), kMinus + "0.50"},
        {mhHours(-90), kMinus + "1.50"},
        {mhRunHours(0), "0.00"},
        {mhRunHours(7), "0.70"},
        {mhRunHours(123), "12.30"},
        {mhRunHours(-7), kMinus + "0.70"},
        {mhLength(0), "0:00"},
        {mhLength(125), "2:05"},
        {mhLength(59), "0:59"},
        {mhLength(600), "10:00"},
        {mhLength(-125), kMinus + "2:05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
        // The sign has to be U+2212; an ASCII hyphen anywhere in the text fails the case.
        EXPECT_FALSE(c.got.contains(u'-')) << c.got.toStdString();
    }
}

TEST(MachineHoursTexts, SpansAndShiftNamesReadLocalTime) {
    const test::FixedTz tz("Africa/Johannesburg");
    // 04:00 UTC is 06:00 in Johannesburg.
    const Instant dayStart = Instant::utc(2026, 3, 5, 4, 0);
    const Instant nightStart = Instant::utc(2026, 3, 5, 16, 0);
    EXPECT_EQ(mhSpan(dayStart, nightStart), QStringLiteral("5 Mar 06:00 → 5 Mar 18:00"));
    // The second argument is the local hour at which the day shift starts: 06:00 matches 6 and
    // gives Day, 18:00 gives Night.
    EXPECT_EQ(mhShiftName(dayStart, 6), QStringLiteral("5 Mar Day"));
    EXPECT_EQ(mhShiftName(nightStart, 6), QStringLiteral("5 Mar Night"));
    // A night start after midnight UTC still names its local date.
    EXPECT_EQ(mhShiftName(Instant::utc(2026, 12, 31, 22, 30), 6), QStringLiteral("1 Jan Night"));
    EXPECT_EQ(mhShiftName(Instant::local(2026, 7, 9, 7, 0), 7), QStringLiteral("9 Jul Day"));
}

TEST(MachineHoursTexts, CompareKeepsAbsentValuesLastBothWays) {
    const auto row = [](std::optional<int> v, const QString& name) {
        MhGridRow r{{QStringLiteral("name"), name}};
        // Without a value the key is left out of the row altogether, not stored as zero.
        if (v) r.insert(QStringLiteral("pa"), *v);
        return r;
    };
    QList<MhGridRow> rows{row(5, "a"), row(std::nullopt, "b"), row(1, "c"), row(9, "d"), row(std::nullopt, "e")};
    // A null value is absent too.
    rows[4].insert(QStringLiteral("pa"), QVariant());

    const auto names = [](const QList<MhGridRow>& list) {
        QStringList out;
        for (const auto& r : list) out.append(r.value(QStringLiteral("name")).toString());
        return out.join(QString());
    };
    const auto sorted = [&](bool ascending) {
        QList<MhGridRow> list = rows;
        const MhSortColumn column{QStringLiteral("pa"), ascending};
        // Rows b and e compare equal, so a stable sort is needed for them to keep their input
        // order and make the expected strings exact.
        std::stable_sort(list.begin(), list.end(), [&](const MhGridRow& a, const MhGridRow& b) {
            return mhCompareNullsLast(a, b, column) < 0;
        });
        return names(list);
    };
    EXPECT_EQ(sorted(true), QStringLiteral("cadbe"));
    EXPECT_EQ(sorted(false), QStringLiteral("dacbe"));

    const MhSortColumn asc{QStringLiteral("pa"), true};
    const MhSortColumn desc{QStringLiteral("pa"), false};
    EXPECT_EQ(mhCompareNullsLast(rows[1], rows[4], asc), 0);
    // An absent value gives 1 in both directions, so descending order cannot be made by negating
    // the whole ascending result.
    EXPECT_EQ(mhCompareNullsLast(rows[1], rows[0], asc), 1);
    EXPECT_EQ(mhCompareNullsLast(rows[1], rows[0], desc), 1);
    EXPECT_EQ(mhCompareNullsLast(rows[0], rows[1], desc), -1);
    EXPECT_EQ(mhCompareNullsLast(rows[0], rows[0], desc), 0);
    // Texts compare as texts.
    const MhSortColumn byName{QStringLiteral("name"), true};
    EXPECT_LT(mhCompareNullsLast(rows[0], rows[2], byName), 0);
}

}  // namespace
}  // namespace qrd
