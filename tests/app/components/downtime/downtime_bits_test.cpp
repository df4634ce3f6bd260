/*
 * Checks the wording and the time rules used when a stop is logged, resumed or shown. Stops come
 * from the shared fixture, which stores the start in UTC, while picked times and expected texts
 * are local, so the tests that use them pin the zone to Johannesburg, two hours ahead of UTC. A
 * picked clock time is first settled on a date, and that instant is then measured against the stop
 * and against the latest allowed moment. Texts are mostly compared whole, so a change of wording
 * shows up here.
 */
#include "app/components/downtime/downtime_bits.h"

#include <gtest/gtest.h>

#include "stop_fixture.h"
#include "support/fixed_tz.h"

using namespace std::chrono;

namespace qrd {
namespace {

using downtime_bits::downFor;

using test::stopAt;

// Seconds are cut, not rounded, so 119 s is 1m; a negative span reads 0m. Hours run on past a day:
// 1563 minutes is 26 * 60 + 3, so 26h 3m.
TEST(DowntimeBits, DownForTruncatesToWholeMinutesAndNeverMakesDays) {
    const std::pair<Instant::Micros, const char*> cases[] = {
        {seconds(0), "0m"},          {seconds(59), "0m"},         {seconds(-300), "0m"},
        {seconds(60), "1m"},         {seconds(119), "1m"},        {minutes(59) + seconds(59), "59m"},
        {minutes(60), "1h"},         {minutes(61), "1h 1m"},      {minutes(125), "2h 5m"},
        {minutes(1563), "26h 3m"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(downFor(d), QString::fromLatin1(text)) << d.count();
    EXPECT_EQ(downtime_bits::downForMinutes(90), QStringLiteral("1h 30m"));
    EXPECT_EQ(downtime_bits::downForMinutes(-5), QStringLiteral("0m"));
}

TEST(DowntimeBits, StampsUseTheInstantsOwnFields) {
    test::FixedTz tz("Africa/Johannesburg");
    EXPECT_EQ(downtime_bits::stampOf(Instant::local(2026, 3, 5, 7, 5)), QStringLiteral("5 Mar 07:05"));
    // Seconds are dropped, so 23:59:59 stays at 23:59 and does not roll over to the next day.
    EXPECT_EQ(downtime_bits::stampOf(Instant::local(2025, 12, 15, 23, 59, 59)), QStringLiteral("15 Dec 23:59"));
    // A UTC instant shows its UTC fields: callers pass local time.
    EXPECT_EQ(downtime_bits::stampOf(Instant::utc(2026, 3, 5, 5, 0)), QStringLiteral("5 Mar 05:00"));
}

TEST(DowntimeBits, ResolveStopDayMovesBackOnlyIntoTheWindow) {
    test::FixedTz tz("Africa/Johannesburg");
    // The window runs over midnight, from 18:00 to 05:59, which is why a clock time alone can land
    // on the wrong date.
    const Instant earliest = Instant::local(2026, 3, 5, 18, 0), latest = Instant::local(2026, 3, 6, 5, 59);
    using downtime_bits::resolveStopDay;
    // 23:00 on the 6th is past the latest moment and a day earlier lies in the window, so it
    // moves.
    EXPECT_EQ(resolveStopDay(Instant::local(2026, 3, 6, 23, 0), earliest, latest), Instant::local(2026, 3, 5, 23, 0));
    EXPECT_EQ(resolveStopDay(Instant::local(2026, 3, 6, 4, 0), earliest, latest), Instant::local(2026, 3, 6, 4, 0));
    // 17:00 a day earlier would fall before 18:00, outside the window, so the date stays as picked
    // even though it is past the latest moment.
    EXPECT_EQ(resolveStopDay(Instant::local(2026, 3, 6, 17, 0), earliest, latest), Instant::local(2026, 3, 6, 17, 0));
    // The edges themselves are inside.
    EXPECT_EQ(resolveStopDay(Instant::local(2026, 3, 6, 18, 0), earliest, latest), earliest);
    EXPECT_EQ(resolveStopDay(latest, earliest, latest), latest);
}

TEST(DowntimeBits, OnlyEngineeringChangesTheResolutionTexts) {
    using namespace downtime_bits;
    EXPECT_EQ(resolutionAsk(DowntimeCategory::engineering), QStringLiteral("What fixed it?"));
    EXPECT_EQ(resolutionHint(DowntimeCategory::engineering), QStringLiteral("Replaced the propshaft UJ"));
    EXPECT_EQ(resolutionNoun(DowntimeCategory::engineering), QStringLiteral("Fix"));
    // A sample of the other categories: they share one neutral wording and have no hint at all,
    // which is nullopt and not an empty string.
    for (DowntimeCategory c : {DowntimeCategory::diesel_filling, DowntimeCategory::production, DowntimeCategory::dust}) {
        EXPECT_EQ(resolutionAsk(c), QStringLiteral("Anything to note?"));
        EXPECT_EQ(resolutionHint(c), std::nullopt);
        EXPECT_EQ(resolutionNoun(c), QStringLiteral("Note"));
    }
    EXPECT_EQ(categoryLabel(DowntimeCategory::diesel_filling), QStringLiteral("Refuelling"));
    EXPECT_EQ(categoryLabel(DowntimeCategory::meeting), QStringLiteral("Meeting / briefing"));
    EXPECT_EQ(categoryLabel(DowntimeCategory::late_start_up), QStringLiteral("Late start up"));
}

TEST(DowntimeBits, ResumeTimePickedAfterMidnightGoesBackADay) {
    test::FixedTz tz("Africa/Johannesburg");
    const Instant latest = Instant::local(2026, 3, 6, 1, 0);
    // The day comes from the first argument: 6 March 23:30 is later than 01:00, so the result
    // steps back to the 5th.
    const Instant at = downtime_bits::withPickedTime(latest, 23, 30, latest);
    EXPECT_EQ(at, Instant::local(2026, 3, 5, 23, 30));
    // The stop is handed over in UTC and the resume in local time; the span is taken between
    // instants, 22:00 to 23:30, so 90 minutes.
    const Instant stopped = Instant::local(2026, 3, 5, 22, 0).toUtc();
    EXPECT_EQ(downtime_bits::resumeStatus(at, stopped).text, QStringLiteral("Down for 1h 30m"));
    EXPECT_FALSE(downtime_bits::resumeStatus(at, stopped).beforeStop);
    const auto before = downtime_bits::resumeStatus(Instant::local(2026, 3, 5, 21, 0), stopped);
    EXPECT_EQ(before.text, QStringLiteral("Before it stopped"));
    EXPECT_TRUE(before.beforeStop);
    EXPECT_EQ(downtime_bits::withPickedDate(Instant::local(2026, 3, 6, 0, 40), QDate(2026, 3, 5)),
              Instant::local(2026, 3, 5, 0, 40));
}

TEST(DowntimeBits, CheckResumeRefusesWithWholeSentences) {
    test::FixedTz tz("Africa/Johannesburg");
    const Instant latest = Instant::local(2026, 3, 6, 1, 0);
    const Downtime eng = stopAt(Instant::local(2026, 3, 5, 22, 0), DowntimeCategory::engineering);
    const auto early = downtime_bits::checkResume(Instant::local(2026, 3, 5, 21, 0), eng, latest, QStringLiteral("x"));
    EXPECT_EQ(early.timeError, QStringLiteral("It stopped at 5 Mar 22:00. It cannot have started again before that."));
    const auto future = downtime_bits::checkResume(Instant::local(2026, 3, 6, 2, 0), eng, latest, QStringLiteral("x"));
    EXPECT_EQ(future.timeError, QStringLiteral("That is in the future."));
    // The latest moment itself is an allowed time, and spaces alone count as no resolution, so
    // only the missing fix blocks this one.
    const auto blank = downtime_bits::checkResume(latest, eng, latest, QStringLiteral("   "));
    EXPECT_EQ(blank.resolutionError,
              QStringLiteral("Say what fixed it. The stop says what was wrong -- this says what was done."));
    EXPECT_FALSE(blank.answer);
    const auto fixed = downtime_bits::checkResume(latest, eng, latest, QStringLiteral("  New hose "));
    ASSERT_TRUE(fixed.answer);
    EXPECT_EQ(fixed.answer->resolution, QStringLiteral("New hose"));
    const Downtime prod = stopAt(Instant::local(2026, 3, 5, 22, 0), DowntimeCategory::production);
    // A production stop may be resumed without a note; the empty text comes out as nullopt.
    const auto none = downtime_bits::checkResume(latest, prod, latest, QString());
    ASSERT_TRUE(none.answer);
    EXPECT_EQ(none.answer->resolution, std::nullopt);
    EXPECT_EQ(none.answer->at, latest);
}

TEST(DowntimeBits, NoticeSentences) {
    test::FixedTz tz("Africa/Johannesburg");
    // No machine on the record means the stop covers the whole site.
    const Downtime pit = stopAt(Instant::local(2026, 3, 5, 5, 40), DowntimeCategory::weather, std::nullopt);
    EXPECT_EQ(downtime_bits::downNoticeHeadline(pit, Instant::local(2026, 3, 5, 6, 45).toUtc()),
              QStringLiteral("Down 1h 5m \u00B7 Weather \u00B7 whole site"));
    EXPECT_EQ(downtime_bits::downNoticeDetail(pit), QStringLiteral("Hydraulic hose \u00B7 since 05:40"));
    const Instant hour = Instant::local(2026, 3, 5, 6, 0);
    // The last argument picks the ending: false says the stop covered the hour, true says it is
    // still open since its start.
    EXPECT_EQ(downtime_bits::conflictHeadline(pit, hour, QStringLiteral("EX01"), false),
              QStringLiteral("Loads in 06:00 - 07:00, and the whole pit is logged as stopped for all of it."));
    // The extra sentence about EX01 appears because the stop is not on that machine; the machine's
    // own stop further down leaves it out.
    EXPECT_EQ(downtime_bits::conflictDetail(pit, QStringLiteral("EX01"), false),
              QStringLiteral("Weather: Hydraulic hose. Both were written by hand. Nobody logged EX01 as stopped. "
                             "The loads stand."));
    EXPECT_EQ(downtime_bits::conflictHeadline(pit, hour, QStringLiteral("EX01"), true),
              QStringLiteral("Loads in 06:00 - 07:00, and the whole pit is logged as stopped since 05:40, not resumed."));
    const Downtime ex = stopAt(Instant::local(2026, 3, 5, 5, 40), DowntimeCategory::engineering);
    EXPECT_EQ(downtime_bits::conflictHeadline(ex, hour, QStringLiteral("EX01"), true),
              QStringLiteral("Loads in 06:00 - 07:00, and EX01 is logged as stopped since 05:40, not resumed."));
    EXPECT_EQ(downtime_bits::conflictHeadline(ex, hour, QStringLiteral("EX01"), false),
              QStringLiteral("Loads in 06:00 - 07:00, and EX01 is logged as stopped for all of it."));
    EXPECT_TRUE(downtime_bits::conflictDetail(ex, QStringLiteral("EX01"), false).endsWith(QStringLiteral(". Both were written by hand. The loads stand.")));
    EXPECT_EQ(downtime_bits::resumeStoppedLine(ex), QStringLiteral("Stopped 5 Mar 05:40 \u00B7 Engineering"));
}

}  // namespace
}  // namespace qrd
