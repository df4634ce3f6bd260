// The day cards and stop rows of a period, and the site's day list.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "app/modules/downtime/views/downtime_history_view.h"
#include "support/fixed_tz.h"

namespace qrd::test {
namespace {

// Wall-clock time in the process's zone, so it means a fixed instant only while the fixture's
// FixedTz is in force. The month comes last and defaults to December.
QDateTime local(int day, int hour, int minute = 0, int month = 12) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}
Instant instant(const QDateTime& t) { return Instant::fromQDateTime(t).value().toUtc(); }

// No machine means a whole-site stop, and no end means it is still down.
Downtime stop(const QString& id, std::optional<QString> machine, const QDateTime& from, std::optional<QDateTime> to,
              DowntimeCategory category = DowntimeCategory::engineering) {
    Downtime d;
    d.id = id;
    d.siteId = QStringLiteral("site-n");
    d.machineId = std::move(machine);
    d.category = category;
    d.description = QStringLiteral("Hose");
    d.stoppedAt = instant(from);
    if (to) d.resumedAt = instant(*to);
    return d;
}

// The span of a stop in the day shift of 1 Dec (06:00 to 18:00) at 17:00.
StopSpan spanIn(const Downtime& d, bool counts = true, const QDateTime& now = local(1, 17)) {
    // spanOf is given the shift's bounds and the clock; the counts flag is then overwritten, so a
    // row can be tested as counted or not without the code that decides it.
    auto span = downtime_history::spanOf(d, local(1, 6), local(1, 18), now, ShiftSpec{});
    // ASSERT cannot be used in a function that returns a value, so a missing span is reported here
    // and an empty one is used to carry on.
    EXPECT_TRUE(span.has_value());
    StopSpan s = span.value_or(StopSpan{});
    s.counts = counts;
    return s;
}

QStringList texts(const QWidget& w) {
    QStringList out;
    for (const auto* label : w.findChildren<QLabel*>()) out << label->text();
    return out;
}
// Looks at label texts only; tooltips, buttons and accessible names are not searched.
bool holds(const QWidget& w, const QString& text) {
    for (const QString& t : texts(w))
        if (t.contains(text)) return true;
    return false;
}

class HistoryView : public ::testing::Test {
protected:
    // Built before each test body, so that local() and instant() convert in this zone.
    FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(HistoryView, ADayCardCountsItsStopsAndShowsMinutesForAMachine) {
    struct Case {
        const char* name;
        int stops;
        bool minutes;
        QString line;
    };
    const QList<Case> cases{{"one", 1, false, "1 stop"}, {"two", 2, false, "2 stops"}, {"minutes", 2, true, "2 stops · 1h 30m"}};
    for (const Case& c : cases) {
        DowntimeDay day{local(1, 0), {}};
        // Stops of 45 minutes at 07:00 and 09:00: two of them add up to the 1h 30m of the last
        // case.
        for (int i = 0; i < c.stops; ++i) day.spans << spanIn(stop(QString::number(i), QString("m1"), local(1, 7 + 2 * i), local(1, 7 + 2 * i, 45)));
        DowntimeDayCard card({day, [](const StopSpan&) { return new QWidget; }, c.minutes});
        EXPECT_EQ(card.countLine(), c.line) << c.name;
        EXPECT_EQ(card.label(), "Tue 1 Dec") << c.name;
        EXPECT_EQ(card.objectName(), "downtime.day.2026-12-01") << c.name;
    }
}

TEST_F(HistoryView, TheTimeLineNamesTheOtherDateWhenAStopRunsPastMidnight) {
    // Built by hand, so minutes must be given to match the times: 22:10 to 01:40 is 210 minutes,
    // shown as 3h 30m.
    StopSpan across;
    across.start = local(13, 22, 10, 3);
    across.end = local(14, 1, 40, 3);
    across.minutes = 210;
    across.window.kind = ShiftKind::night;
    EXPECT_EQ(downtime_history_view::when(across), "22:10 → 14 Mar 01:40");
    EXPECT_EQ(downtime_history_view::timeLine(across), "22:10 → 14 Mar 01:40 · Night · 3h 30m");
    StopSpan same = across;
    // With both ends on 13 March the date is left out.
    same.end = local(13, 23, 5, 3);
    EXPECT_EQ(downtime_history_view::when(same), "22:10 → 23:05");
}

TEST_F(HistoryView, RowsSayWhatStateAStopIsInAndWhatFixedIt) {
    Downtime siteResumed = stop("s1", std::nullopt, local(1, 7), local(1, 8));
    Downtime siteOpen = stop("s2", std::nullopt, local(1, 9), std::nullopt);
    Downtime voided = stop("v", QString("m1"), local(1, 7), local(1, 8));
    // An end date makes the stop a withdrawn one, although it was also resumed.
    voided.endDate = instant(local(1, 9));
    voided.endReason = QStringLiteral("Typed twice");
    Downtime operational = stop("o", QString("m1"), local(1, 10), local(1, 11), DowntimeCategory::diesel_filling);
    Downtime fixed = stop("f", QString("m1"), local(1, 12), local(1, 13));
    fixed.resolution = QStringLiteral("Replaced hose");
    Downtime openNoFix = stop("n", QString("m1"), local(1, 14), std::nullopt);
    // An empty resolution or withdrawn means that the row must not show such a line at all.
    struct Case {
        const char* name;
        StopSpan span;
        QStringList tags;
        std::optional<QString> resolution;
        std::optional<QString> withdrawn;
        bool chargedNowhere;
    };
    // An uncounted site-wide stop is tagged NOT COUNTED once resumed, but STILL DOWN while open,
    // and a withdrawn one just VOIDED. A resumed stop without a note still gets a line, which
    // starts with "Fix:" for engineering and "Note:" for refuelling; an open or withdrawn stop
    // without one gets none.
    const QList<Case> cases{
        {"resumed whole-site engineering stop in a machine's history", spanIn(siteResumed, false),
         {"Engineering", "SITE-WIDE", "NOT COUNTED"}, "Fix: Not recorded", std::nullopt, true},
        {"the same still open", spanIn(siteOpen, false), {"Engineering", "SITE-WIDE", "STILL DOWN"}, std::nullopt,
         std::nullopt, true},
        {"voided", spanIn(voided, false), {"Engineering", "VOIDED"}, std::nullopt, "Withdrawn: Typed twice", false},
        {"resumed operational stop without a note", spanIn(operational), {"Refuelling"}, "Note: Not recorded",
         std::nullopt, false},
        {"resumed with a fix", spanIn(fixed), {"Engineering"}, "Fix: Replaced hose", std::nullopt, false},
        {"open without a fix", spanIn(openNoFix), {"Engineering", "STILL DOWN"}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        StopHistoryRow row({c.span, "EX01", std::nullopt, "Thandi", true, {}, {}, std::nullopt});
        EXPECT_EQ(row.tags(), c.tags) << c.name;
        EXPECT_EQ(row.objectName(), "downtime.stop." + c.span.stop.id) << c.name;
        auto* res = row.findChild<QLabel*>("downtime.resolution." + c.span.stop.id);
        // A missing label becomes an empty optional, so one comparison covers both the text and
        // its absence.
        EXPECT_EQ(res ? std::optional(res->accessibleName()) : std::nullopt, c.resolution) << c.name;
        EXPECT_EQ(downtime_history_view::resolutionLine(c.span.stop), c.resolution) << c.name;
        EXPECT_EQ(holds(row, "Withdrawn: "), c.withdrawn.has_value()) << c.name;
        if (c.withdrawn) {
            EXPECT_TRUE(holds(row, *c.withdrawn)) << c.name;
        }
        EXPECT_EQ(holds(row, "charged to no machine -- the whole pit stopped"), c.chargedNowhere) << c.name;
        EXPECT_TRUE(holds(row, "filed by Thandi")) << c.name;
    }
}

TEST_F(HistoryView, AStopFromBeforeThePeriodStillDownAtItsEndShowsBothNotes) {
    const Downtime long_ = stop("l", QString("m1"), local(1, 4), std::nullopt);
    // The stop began at 04:00, before the window opens at 06:00, and the clock at 20:00 is past
    // its end at 18:00, so both notes apply.
    const StopSpan span = spanIn(long_, true, local(1, 20));
    EXPECT_EQ(downtime_history_view::footer(span, {}), "began before this period · still down when counting stopped");
    EXPECT_EQ(downtime_history_view::footer(span, "Sipho"),
              "filed by Sipho · began before this period · still down when counting stopped");
    // Begun and ended inside the window, with no name to show: the footer is empty.
    EXPECT_EQ(downtime_history_view::footer(spanIn(stop("x", QString("m1"), local(1, 7), local(1, 8))), {}), "");
}

TEST_F(HistoryView, ARefusalShowsBothActionsSwitchedOffWithItAsTooltip) {
    const StopSpan span = spanIn(stop("a", QString("m1"), local(1, 7), local(1, 8)));
    int pressed = 0;
    // One callback serves both buttons, so the total shows how many clicks got through.
    const auto press = [&] { ++pressed; };
    struct Case {
        const char* name;
        std::optional<QString> refusal;
        bool enabled;
        QString correctTip, voidTip;
    };
    const QString why = "Downtime is captured on the shift it happened in. Move the pill back to this shift to log one.";
    for (const Case& c : QList<Case>{{"refused", why, false, why, why},
                                     {"allowed", std::nullopt, true, "Correct this stop", "Void this stop"}}) {
        StopHistoryRow row({span, "EX01", std::nullopt, {}, true, press, press, c.refusal});
        auto* correct = row.findChild<QToolButton*>("downtime.record.correct.a");
        auto* void_ = row.findChild<QToolButton*>("downtime.record.void.a");
        ASSERT_TRUE(correct && void_) << c.name;
        EXPECT_EQ(correct->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(void_->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(correct->toolTip(), c.correctTip) << c.name;
        EXPECT_EQ(void_->toolTip(), c.voidTip) << c.name;
        // Qt ignores click() on a disabled button, so the refused pass adds nothing to the count.
        correct->click();
        void_->click();
    }
    EXPECT_EQ(pressed, 2);  // only the allowed pair ran
    // Without callbacks the row makes no buttons, as opposed to disabled ones.
    StopHistoryRow bare({span, "EX01", std::nullopt, {}, true, {}, {}, std::nullopt});
    EXPECT_EQ(bare.findChildren<QToolButton*>().size(), 0);
}

TEST_F(HistoryView, PitDaysGroupsByProductionDayNewestFirst) {
    // The window runs from 06:00 on 1 Dec to 06:00 on 4 Dec. The stop at 02:00 on 2 Dec therefore
    // belongs to the production day of 1 Dec, and the one at 01:00 on 1 Dec falls before the
    // window.
    CountedWindow week = CountedWindow::whole({local(1, 6), local(4, 6)});
    Downtime voided = stop("v", QString("m1"), local(2, 9), local(2, 10));
    voided.endDate = instant(local(2, 11));
    const QList<Downtime> stops{stop("a", QString("m1"), local(1, 7), local(1, 8)),
                                stop("night", QString("m1"), local(2, 2), local(2, 3)),  // 1 Dec's night shift
                                stop("b", QString("m2"), local(2, 8), local(2, 9)), voided,
                                stop("before", QString("m1"), local(1, 1), local(1, 2))};
    const QList<DowntimeDay> days = downtime_history_view::pitDays(week, local(3, 12), ShiftSpec{}, stops);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].day.date(), QDate(2026, 12, 2));
    QStringList second, first;
    // A "~" marks a span that is not counted: the withdrawn stop stays in its day's list, and at
    // 09:00 it comes ahead of b at 08:00.
    for (const auto& s : days[0].spans) second << s.stop.id + (s.counts ? "" : "~");
    for (const auto& s : days[1].spans) first << s.stop.id;
    EXPECT_EQ(second, (QStringList{"v~", "b"}));
    EXPECT_EQ(first, (QStringList{"night", "a"}));

    EXPECT_TRUE(downtime_history_view::pitDays(week, local(3, 12), ShiftSpec{}, {}).isEmpty());
    // This window starts after the clock's 3 Dec, so it has no days to show.
    const CountedWindow future = CountedWindow::whole({local(10, 6), local(11, 6)});
    EXPECT_TRUE(downtime_history_view::pitDays(future, local(3, 12), ShiftSpec{}, stops).isEmpty());
}

}  // namespace
}  // namespace qrd::test
