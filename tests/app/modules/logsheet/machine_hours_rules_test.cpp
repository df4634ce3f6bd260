/*
 * Pins the verdicts judgeReading gives a meter reading, and the results of two helpers,
 * integerDigits and carryTo. Each row of the main table holds a full set of inputs and the whole
 * expected MeterVerdict, so tone, text, suggestion and the reason flag are compared together. The
 * times of earlier readings are counted back from one fixed instant that is also passed to
 * judgeReading, so no result depends on the clock.
 */
#include "app/modules/logsheet/machine_hours_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qrd {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MeterVerdict and outside the unnamed one below. An absent text or suggestion prints as a dash.
void PrintTo(const MeterVerdict& v, std::ostream* os) {
    *os << enumText(v.tone).toStdString() << " \"" << v.text.value_or("-").toStdString() << "\" suggestion "
        << (v.suggestion ? std::to_string(*v.suggestion) : "-") << (v.needsReason ? " reason" : "");
}

namespace {

using namespace machine_hours_rules;

const Instant kNow = Instant::utc(2026, 6, 10, 12);
// The count is widened to qint64 before the multiplication, so a large number of days cannot
// overflow int.
Instant daysAgo(int days) { return kNow.addSecs(-qint64(days) * 86400); }

// Several inputs would fit more than one rule, so the table also fixes which one wins: 1100 after
// 1980 is below the last read, yet it is warned about as a rollover and not refused.
TEST(MachineHoursRules, JudgeReadingRuleByRule) {
    const auto O = MeterFace::opening;
    const auto C = MeterFace::closing;
    const std::optional<double> none;
    const std::optional<Instant> never;
    // last and lastAt go together: rows without an earlier reading leave both empty, so the
    // closing and first-reading rules are seen on their own.
    struct Case {
        const char* name;
        MeterFace face;
        std::optional<double> opening;
        int shiftHours;
        double value;
        std::optional<double> last;
        std::optional<Instant> lastAt;
        qint64 loads;
        MeterVerdict verdict;
    };
    // A rollover suggests the next thousand: 1100 after 1980 becomes 2100. A drop of only 480,
    // 1500 after 1980, is refused without a suggestion. The slack shows twice: 4999.96 passes
    // against 5000.0, and a closing of 1000.05 still counts as not moved from 1000. In a 12 h
    // shift 12.5 h is a warning, while 13.2 h is refused.
    const Case cases[] = {
        // 2a: rolled over the thousands.
        {"rolled past", O, none, 12, 1100, 1980.0, daysAgo(1), 0,
         {MeterTone::warn, "Rolled past 2,000.0?", 2100.0, false}},
        {"rolled past, the thousand not carried back", O, none, 12, 12050, 12980.0, daysAgo(1), 0,
         {MeterTone::warn, "Rolled past 13,000.0?", 13050.0, false}},
        // 2b: below the last read.
        {"below the last read, same digits", O, none, 12, 4990, 5000.0, daysAgo(1), 0,
         {MeterTone::refuse, "Below the last read, 5,000.0", none, true}},
        {"below the last read, thousands left off", O, none, 12, 367.2, 12345.6, daysAgo(1), 0,
         {MeterTone::refuse, "Below the last read, 12,345.6", 12367.2, true}},
        {"a drop under 500 with four digits", O, none, 12, 1500, 1980.0, daysAgo(1), 0,
         {MeterTone::refuse, "Below the last read, 1,980.0", none, true}},
        {"within the slack is not below", O, none, 12, 4999.96, 5000.0, daysAgo(1), 0, {MeterTone::ok, std::nullopt, none, false}},
        // 3: far above the last read.
        {"a digit longer", O, none, 12, 1200, 950.0, daysAgo(1), 0,
         {MeterTone::warn, "A digit longer than the last read", none, false}},
        {"a digit longer by a few hours is fine", O, none, 12, 1005, 990.0, daysAgo(1), 0,
         {MeterTone::ok, std::nullopt, none, false}},
        {"more than 10,000 h above", O, none, 12, 25000, 12000.0, daysAgo(1), 0,
         {MeterTone::warn, "13,000.0 h above the last read", 12000.0, false}},
        // 4: an opening far above a recent last read.
        {"30 h since the last read", O, none, 12, 1030, 1000.0, daysAgo(3), 0,
         {MeterTone::warn, "30.0 h since the last read", none, false}},
        {"the same after 8 days is only a note", O, none, 12, 1030, 1000.0, daysAgo(8), 0,
         {MeterTone::note, "Last read 8 days ago", none, false}},
        {"a closing face skips rule 4", C, none, 12, 1030, 1000.0, daysAgo(3), 0, {MeterTone::ok, std::nullopt, none, false}},
        // 5: a closing against the opening.
        {"below the opening", C, 1000.0, 12, 999, none, never, 0,
         {MeterTone::refuse, "Below the opening, 1,000.0", none, true}},
        {"13.2 h in a 12 h shift", C, 1000.0, 12, 1013.2, none, never, 0,
         {MeterTone::refuse, "13.2 h in a 12 h shift", none, true}},
        {"12.5 h in a 12 h shift", C, 1000.0, 12, 1012.5, none, never, 0,
         {MeterTone::warn, "12.5 h in a 12 h shift", none, false}},
        {"an 8 h window", C, 1000.0, 8, 1008.5, none, never, 0, {MeterTone::warn, "8.5 h in a 8 h shift", none, false}},
        {"did not move with 20 loads", C, 1000.0, 12, 1000, none, never, 20,
         {MeterTone::warn, "20 loads, meter did not move", none, false}},
        {"did not move with 1 load", C, 1000.0, 12, 1000.05, none, never, 1,
         {MeterTone::warn, "1 load, meter did not move", none, false}},
        {"did not move without loads", C, 1000.0, 12, 1000, none, never, 0, {MeterTone::ok, std::nullopt, none, false}},
        {"a closing without an opening", C, none, 12, 1000, none, never, 20, {MeterTone::ok, std::nullopt, none, false}},
        {"an ordinary closing", C, 1000.0, 12, 1011, 1000.0, daysAgo(0), 30, {MeterTone::ok, std::nullopt, none, false}},
        // 6 and 7.
        {"a first reading of 75", O, none, 12, 75, none, never, 0,
         {MeterTone::note, "Under 100 h - a new machine?", none, false}},
        {"a first reading of 100", O, none, 12, 100, none, never, 0, {MeterTone::ok, std::nullopt, none, false}},
        {"stale by a second over seven days", O, none, 12, 1000, 1000.0, kNow.addSecs(-604801), 0,
         {MeterTone::note, "Last read 7 days ago", none, false}},
        {"stale by a microsecond over seven days", O, none, 12, 1000, 1000.0, kNow.addMicros(-604800000001), 0,
         {MeterTone::note, "Last read 7 days ago", none, false}},
        {"exactly seven days is not stale", O, none, 12, 1000, 1000.0, kNow.addSecs(-604800), 0,
         {MeterTone::ok, std::nullopt, none, false}},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the rows after it; the name tells
    // which one failed.
    for (const auto& c : cases) {
        EXPECT_EQ(judgeReading(c.face, c.opening, c.shiftHours, c.value, c.last, c.lastAt, c.loads, kNow), c.verdict)
            << c.name;
    }
}

// Sweeps nine values over both faces, with an opening of 1000 and a last read of 1980, so that
// readings fall below, between and far above the two.
TEST(MachineHoursRules, OnlyRefusalsAskForAReason) {
    for (double value : {0.0, 50.0, 999.0, 1000.0, 1012.5, 1013.5, 1100.0, 2000.0, 25000.0}) {
        for (auto face : {MeterFace::opening, MeterFace::closing}) {
            const auto v = judgeReading(face, 1000.0, 12, value, 1980.0, daysAgo(2), 5, kNow);
            // The equality works both ways: a refusal without the flag fails just as a warning
            // with it does.
            EXPECT_EQ(v.needsReason, v.tone == MeterTone::refuse) << value;
        }
    }
}

// Sign and fraction do not count: -12.5 has two digits and 9.99 has one, as it is not rounded up
// to 10. Zero still has one digit, and 1e15 is past the range of a 32-bit int.
TEST(MachineHoursRules, IntegerDigits) {
    struct Case {
        double x;
        int digits;
    };
    const Case cases[] = {{0, 1}, {9.99, 1}, {10, 2}, {99.9, 2}, {100, 3}, {999.9, 3}, {1000, 4},
                          {-12.5, 2}, {123456789, 9}, {1e15, 16}};
    for (const auto& c : cases) EXPECT_EQ(machine_hours_rules::detail::integerDigits(c.x), c.digits) << c.x;
}

// The value's part below a thousand is set on the thousands of the last read, and one thousand is
// added if that still falls short. For 980 after 12990 the first try is 12980, too low, so 13980
// comes back. For 1200 after 950 the tries are 200 and then 1200, the value itself, so there is
// nothing to suggest.
TEST(MachineHoursRules, CarryToAcrossAThousand) {
    struct Case {
        double value, last;
        std::optional<double> carried;
    };
    const Case cases[] = {
        {367.2, 12345.6, 12367.2},   // the thousands left off
        {12050, 12980, 13050},       // rolled over: one thousand more
        {1100, 1980, 2100},
        {1200, 950, std::nullopt},   // carrying gives the value back
        {12345.6, 12345.6, std::nullopt},
        {980, 12990, 13980},
        {12.34, 5000, 5012.3},       // rounded to one decimal
        {0.25, 1000, 1000.3},        // a half rounds away from zero
    };
    // The doubles are compared exactly, so the result must be rounded to one decimal: 5012.34
    // would not pass for 5012.3.
    for (const auto& c : cases) EXPECT_EQ(machine_hours_rules::detail::carryTo(c.value, c.last), c.carried) << c.value << " " << c.last;
}

TEST(MachineHoursRules, EnumerationTexts) {
    EXPECT_EQ(enumText(MeterFace::closing), "MeterFace.closing");
    EXPECT_EQ(enumText(MeterTone::refuse), "MeterTone.refuse");
}

}  // namespace
}  // namespace qrd
