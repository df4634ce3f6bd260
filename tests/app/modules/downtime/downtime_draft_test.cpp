// The stop dialog's rules: picks made by a cause, times landing on a day,
// and the submit checks in their order.
#include "app/modules/downtime/downtime_draft.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using downtime_draft::Bounds;
using downtime_draft::Field;
using downtime_draft::Form;

// Local wall time on a day of December 2026. Seconds can be given because a stop time on the form
// may carry them, and some tests check when they are kept and when they are dropped.
QDateTime local(int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}

QDateTime nov30(int hour, int minute = 0) { return QDateTime(QDate(2026, 11, 30), QTime(hour, minute)); }

// A new stop on the day shift of 1 Dec (06:00-18:00) with the night before open.
const Bounds kNew{nov30(17, 30), local(1, 18, 30)};

// An empty result means the cause makes no pick of its own. Dust is listed with the causes that
// give none, although it could be taken for a site-wide condition like weather.
TEST(DowntimeDraft, ACausePicksTheWholeSiteOnlyForWeatherBlastingAndMeetings) {
    for (DowntimeCategory c : {DowntimeCategory::weather, DowntimeCategory::blasting, DowntimeCategory::meeting}) {
        EXPECT_EQ(downtime_draft::pickForCause(c), downtime_draft::kWholeSite) << enumName(c).toStdString();
    }
    for (DowntimeCategory c : {DowntimeCategory::engineering, DowntimeCategory::diesel_filling,
                               DowntimeCategory::production, DowntimeCategory::relocation,
                               DowntimeCategory::late_start_up, DowntimeCategory::dust}) {
        EXPECT_EQ(downtime_draft::pickForCause(c), std::nullopt) << enumName(c).toStdString();
    }
}

TEST(DowntimeDraft, BoundsWidenToTakeInTheStopsOwnTime) {
    // Only the side the stop lies beyond moves: 04:00 pulls the earliest bound back from 05:30 and
    // leaves 18:30 alone, while 20:00 pushes the latest bound out and leaves 05:30 alone. No stop
    // time, or one already inside such as 09:00, changes nothing.
    const Bounds shift{local(1, 5, 30), local(1, 18, 30)};
    EXPECT_EQ(downtime_draft::widened(shift, std::nullopt), shift);
    EXPECT_EQ(downtime_draft::widened(shift, local(1, 9)), shift);
    EXPECT_EQ(downtime_draft::widened(shift, local(1, 4)), (Bounds{local(1, 4), local(1, 18, 30)}));
    EXPECT_EQ(downtime_draft::widened(shift, local(1, 20)), (Bounds{local(1, 5, 30), local(1, 20)}));
}

TEST(DowntimeDraft, APickedStopTimeAfterTheLatestBoundMovesBackADayOnlyIntoTheBounds) {
    test::FixedTz tz("Africa/Johannesburg");
    struct Case {
        const char* name;
        Bounds bounds;
        QTime picked;
        QDateTime expected;
    };
    const Bounds shiftOnly{local(1, 5, 30), local(1, 18, 30)};
    // Picking 23:30 while the page is on 1 Dec gives a time after 18:30, so the day before is
    // tried. With kNew, 30 Nov 23:30 is later than the earliest bound of 30 Nov 17:30 and is
    // taken. With shiftOnly it would fall before 1 Dec 05:30, so the time stays on 1 Dec, outside
    // the bounds, where check() refuses it. The latest bound itself counts as inside.
    const Case cases[] = {
        {"inside the bounds", kNew, QTime(9, 15), local(1, 9, 15)},
        {"the night before is open", kNew, QTime(23, 30), nov30(23, 30)},
        {"the night before is closed", shiftOnly, QTime(23, 30), local(1, 23, 30)},
        {"exactly the latest bound", kNew, QTime(18, 30), local(1, 18, 30)},
    };
    for (const auto& c : cases) {
        // The page time keeps its seconds until a time is picked.
        EXPECT_EQ(downtime_draft::withStopTime(local(1, 10, 0, 42), c.picked, c.bounds), c.expected) << c.name;
    }
    // Picking a date keeps the hour and minute but drops the 42 seconds. No bounds are passed in,
    // so the chosen day is taken as it is.
    EXPECT_EQ(downtime_draft::withStopDate(local(1, 10, 7, 42), QDate(2026, 11, 30)), nov30(10, 7));
}

TEST(DowntimeDraft, APickedRestartTimeInTheFutureLosesADayButAPickedDateStays) {
    // The clock's own minute is still allowed: 10:00 stays on 1 Dec, while 10:01 is in the future
    // and becomes 30 Nov 10:01. withRestartDate gets no clock, so a date picked in the future
    // stands until check() looks at it.
    const QDateTime clock = local(1, 10);
    EXPECT_EQ(downtime_draft::withRestartTime(local(1, 8), QTime(9, 40), clock), local(1, 9, 40));
    EXPECT_EQ(downtime_draft::withRestartTime(local(1, 8), QTime(10, 0), clock), local(1, 10));
    EXPECT_EQ(downtime_draft::withRestartTime(local(1, 8), QTime(10, 1), clock), local(1, 10, 1).addDays(-1));
    EXPECT_EQ(downtime_draft::withRestartDate(local(1, 8, 5), QDate(2026, 12, 2)), local(2, 8, 5));
}

TEST(DowntimeDraft, TheFilingLineNamesWhatTheStopIsFiledAgainst) {
    EXPECT_EQ(downtime_draft::filingLine(std::nullopt, {}).text, QStringLiteral("Nothing chosen yet."));
    // The whole site is the pick that raises the warning flag, since it ties the stop to no
    // machine; a single machine gives a plain line with its label.
    const auto site = downtime_draft::filingLine(downtime_draft::kWholeSite, QStringLiteral("Whole site"));
    EXPECT_EQ(site.text, QStringLiteral("Filing against the WHOLE SITE \u2014 no single machine."));
    EXPECT_TRUE(site.warning);
    const auto machine = downtime_draft::filingLine(QStringLiteral("m1"), QStringLiteral("EX01"));
    EXPECT_EQ(machine.text, QStringLiteral("Filing against EX01."));
    EXPECT_FALSE(machine.warning);
}

// A form that check() accepts as it stands, so each failing case has to break only what it is
// about. The spaces around the description and the 12 seconds on the stop time are deliberate: the
// passing test expects both to come through unchanged.
Form filled() {
    Form f;
    f.bounds = {local(1, 5, 30), local(1, 18, 30)};
    f.clock = local(1, 10);
    f.cause = DowntimeCategory::engineering;
    f.pick = QStringLiteral("m1");
    f.description = QStringLiteral("  Propshaft broken ");
    f.stoppedAt = local(1, 9, 0, 12);
    return f;
}

TEST(DowntimeDraft, SubmittingChecksInOrderAndReportsTheFirstThatFails) {
    test::FixedTz tz("Africa/Johannesburg");
    // The order is stop time, restart, machine, description. Several cases break a later field as
    // well, and the expected message shows that the earlier check wins.
    struct Case {
        const char* name;
        std::function<void(Form&)> change;
        Field field;
        QString message;
    };
    const Case cases[] = {
        {"logging outside the bounds, with nothing else filled in",
         [](Form& f) {
             // The same 23:30 that withStopTime leaves on 1 Dec when the night before is closed.
             // The pick and description are emptied too, to show that the bounds are looked at
             // first.
             f.stoppedAt = local(1, 23, 30);
             f.pick.reset();
             f.description.clear();
         },
         Field::stoppedAt, "A stop is filed against the shift on screen, 1 Dec 05:30 to 1 Dec 18:30."},
        {"correcting outside the shift",
         [](Form& f) {
             f.correcting = true;
             // One minute before the earliest bound. The bounds are those of the first case, but
             // correcting changes the wording of the message.
             f.stoppedAt = local(1, 5, 29);
         },
         Field::stoppedAt, "A stop stays in the shift it was filed in, 1 Dec 05:30 to 1 Dec 18:30."},
        {"correcting without the shift on this device",
         [](Form& f) {
             f.correcting = true;
             // Bounds that start and end at the same instant stand for a shift this device does
             // not hold. Only 09:00 is then allowed, so moving the start to 09:05 is refused with
             // a message of its own.
             f.bounds = {local(1, 9), local(1, 9)};
             f.stoppedAt = local(1, 9, 5);
         },
         Field::stoppedAt, "This device does not hold the shift this stop was filed in, so its start stays at 1 Dec 09:00."},
        {"a restart before the stop",
         [](Form& f) {
             // Earlier than the stop at 09:00:12 but not later than the clock, so just the order
             // of the two times can fail. The missing pick shows that the restart is checked
             // before the machine.
             f.resumedAt = local(1, 8, 59);
             f.pick.reset();
         },
         Field::resumedAt, "A machine cannot start again before it stopped."},
        {"a restart in the future",
         [](Form& f) {
             // One minute past the clock. The stored restart is a different time, so it does not
             // excuse this one; the passing test below covers a future restart equal to the stored
             // one.
             f.resumedAt = local(1, 10, 1);
             f.storedResumedAt = local(1, 9, 30);
         },
         Field::resumedAt, "That is in the future."},
        {"nothing chosen, the description blank as well",
         [](Form& f) {
             f.pick.reset();
             f.description = QStringLiteral("   ");
         },
         Field::machine, "Say what stopped -- one machine, or the whole site."},
        {"a blank description",
         [](Form& f) { f.description = QStringLiteral(" \t "); },
         Field::description, "Say what happened -- it is what makes this row readable next month."},
    };
    for (const auto& c : cases) {
        Form f = filled();
        c.change(f);
        const auto check = downtime_draft::check(f);
        // A refused form yields no draft, just the field to point at and its message.
        EXPECT_FALSE(check.draft) << c.name;
        EXPECT_EQ(check.field, c.field) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
}

// Description and comments reach the draft with their outer spaces; the blank check looks at the
// trimmed text without changing what is filed. The fix is the text that does get trimmed.
TEST(DowntimeDraft, APassingFormGivesTheDraftAsTyped) {
    Form f = filled();
    f.comments = QStringLiteral(" see the log ");
    auto check = downtime_draft::check(f);
    ASSERT_TRUE(check.draft);
    EXPECT_EQ(*check.draft, (DowntimeDraft{.category = DowntimeCategory::engineering,
                                           .description = QStringLiteral("  Propshaft broken "),
                                           .stoppedAt = local(1, 9, 0, 12),
                                           .machineId = QStringLiteral("m1"),
                                           .comments = QStringLiteral(" see the log ")}));
    // The whole site has no machine; a restart stored in the future passes; a fix is trimmed, empty is none.
    f.pick = downtime_draft::kWholeSite;
    f.resumedAt = local(1, 10, 30);
    // 10:30 is later than the 10:00 clock and passes because it equals the restart already stored.
    f.storedResumedAt = local(1, 10, 30);
    f.fix = QStringLiteral("  New UJ ");
    check = downtime_draft::check(f);
    ASSERT_TRUE(check.draft);
    EXPECT_EQ(check.draft->machineId, std::nullopt);
    EXPECT_EQ(check.draft->resumedAt, local(1, 10, 30));
    EXPECT_EQ(check.draft->resolution, QStringLiteral("New UJ"));
    f.fix = QStringLiteral("   ");
    EXPECT_EQ(downtime_draft::check(f).draft->resolution, std::nullopt);
    // The stop time at either bound passes.
    for (const QDateTime& t : {f.bounds.earliest, f.bounds.latest}) {
        f.stoppedAt = t;
        // Cleared because a stop at the latest bound, 18:30, would come after the 10:30 restart
        // and be refused for that instead. That 18:30 is also past the clock and still passes, so
        // a stop time is held to the bounds and not to the clock.
        f.resumedAt = std::nullopt;
        EXPECT_TRUE(downtime_draft::check(f).draft) << t.toString().toStdString();
    }
}

// Tabs and line breaks count as blank just as spaces do, and a null string gives the same empty
// result as a blank one.
TEST(DowntimeDraft, AVoidReasonIsTrimmedAndNeverBlank) {
    EXPECT_EQ(downtime_draft::voidReason(QStringLiteral("  wrong machine  ")), QStringLiteral("wrong machine"));
    EXPECT_EQ(downtime_draft::voidReason(QStringLiteral(" \n\t ")), std::nullopt);
    EXPECT_EQ(downtime_draft::voidReason(QString()), std::nullopt);
}

}  // namespace
}  // namespace qrd
