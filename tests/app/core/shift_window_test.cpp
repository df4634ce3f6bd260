#include "app/core/shift_window.h"

#include <QSet>
#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

QDateTime L(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

TEST(ShiftWindow, ContainingBuildsTheShiftOfAnInstant) {
    test::FixedTz tz("Africa/Johannesburg");  // two hours ahead of UTC
    const auto w = ShiftWindow::containing(ShiftSpec(), L(2026, 6, 2, 5, 59));
    EXPECT_EQ(w.day, L(2026, 6, 1, 0));
    EXPECT_EQ(w.kind, ShiftKind::night);
    EXPECT_EQ(w.start, L(2026, 6, 1, 18));
    EXPECT_EQ(w.end, L(2026, 6, 2, 6));
    EXPECT_TRUE(w.contains(L(2026, 6, 1, 18)));
    EXPECT_FALSE(w.contains(L(2026, 6, 2, 6)));
    EXPECT_EQ(w.hours().size(), 12);
    EXPECT_EQ(w.hours().first(), L(2026, 6, 1, 18));
    EXPECT_EQ(w.hours().last(), L(2026, 6, 2, 5));

    const auto day = ShiftWindow::containing(ShiftSpec(), L(2026, 6, 2, 6).toUTC());
    EXPECT_EQ(day.kind, ShiftKind::day);
    EXPECT_EQ(day.keyAt(QStringLiteral("site-1")), "site-1@2026-06-02T04:00:00.000Z");
}

TEST(ShiftWindow, EqualityIsByMomentAndKind) {
    test::FixedTz tz("Africa/Johannesburg");
    const auto a = ShiftWindow::containing(ShiftSpec(), L(2026, 6, 2, 7));
    ShiftWindow b{QDateTime(), ShiftKind::day, a.start.toUTC(), a.end.toUTC()};
    EXPECT_EQ(a, b);  // same moments held in another zone; `day` takes no part
    EXPECT_EQ(qHash(a), qHash(b));
    b.kind = ShiftKind::night;
    EXPECT_NE(a, b);
    QSet<ShiftWindow> set{a, ShiftWindow::containing(ShiftSpec(), L(2026, 6, 2, 17))};
    EXPECT_EQ(set.size(), 1);
}

TEST(ShiftWindow, MatchesAStoredShiftBySiteKindAndStartMoment) {
    test::FixedTz tz("Africa/Johannesburg");
    const auto w = ShiftWindow::containing(ShiftSpec(), L(2026, 6, 2, 7));  // day shift from 06:00 local
    const Shift stored{.siteId = "north",
                       .shiftDate = Instant::utc(2026, 6, 2),
                       .shiftType = ShiftKind::day,
                       .startsAt = Instant::utc(2026, 6, 2, 4),
                       .endsAt = Instant::utc(2026, 6, 2, 16)};
    const auto startingAt = [&](Instant at) {
        Shift s = stored;
        s.startsAt = at;
        return s;
    };
    Shift night = stored;
    night.shiftType = ShiftKind::night;
    struct Case {
        const char* name;
        Shift shift;
        QString siteId;
        bool matches;
    };
    const Case cases[] = {
        {"the same shift held in UTC", stored, "north", true},
        {"the same moment held as local time", startingAt(Instant::local(2026, 6, 2, 6)),
         "north", true},
        {"another site", stored, "south", false},
        {"the other kind", night, "north", false},
        // 06:00 UTC is the wall-clock time of the window's start, two hours later.
        {"local wall-clock time taken as UTC", startingAt(Instant::utc(2026, 6, 2, 6)), "north",
         false},
        {"a millisecond later", startingAt(Instant::utc(2026, 6, 2, 4, 0, 0, 1)), "north", false},
        {"the day before", startingAt(Instant::utc(2026, 6, 1, 4)), "north", false},
        {"the day after", startingAt(Instant::utc(2026, 6, 3, 4)), "north", false},
    };
    for (const auto& c : cases) EXPECT_EQ(w.matches(c.shift, c.siteId), c.matches) << c.name;

    // The zones furthest from UTC match their own shifts and not the next day's.
    for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        test::FixedTz far(zone);
        const auto there = ShiftWindow::containing(ShiftSpec(), L(2026, 6, 2, 7));
        const Shift own = startingAt(*Instant::fromQDateTime(there.start));
        EXPECT_TRUE(there.matches(own, "north")) << zone;
        EXPECT_FALSE(there.matches(startingAt(own.startsAt.addSecs(86400)), "north")) << zone;
    }

    // A window held in UTC matches the same shift.
    const ShiftWindow utc{w.day, w.kind, w.start.toUTC(), w.end.toUTC()};
    EXPECT_TRUE(utc.matches(stored, "north"));
    EXPECT_FALSE(ShiftWindow{}.matches(stored, "north"));
}

// Whatever the day start and the length, the window built for an instant
// holds it. Swept through 2026 in Berlin: hourly through the weeks of both
// clock changes, and every 13 hours (which visits every hour of the day)
// through the rest of the year.
TEST(ShiftWindowProperty, TheWindowOfAnInstantContainsIt) {
    test::FixedTz tz("Europe/Berlin");
    const QDateTime first(QDate(2026, 1, 1), QTime(0, 30), Qt::LocalTime);
    const QDateTime last(QDate(2027, 1, 1), QTime(0, 30), Qt::LocalTime);
    const auto nearChange = [](const QDateTime& t) {
        const QDate d = t.date();
        return (d >= QDate(2026, 3, 25) && d <= QDate(2026, 4, 2)) || (d >= QDate(2026, 10, 21) && d <= QDate(2026, 10, 29));
    };
    QList<QDateTime> instants;
    for (QDateTime t = first; t < last;) {
        instants.append(t);
        t = t.addSecs(nearChange(t) ? 3600 : 13 * 3600);
    }
    ASSERT_GT(instants.size(), 1000);
    for (int start = 0; start < 24; ++start) {
        for (int length = 1; length <= 23; ++length) {
            const ShiftSpec spec(start, length);
            for (const QDateTime& t : instants) {
                const ShiftWindow w = ShiftWindow::containing(spec, t);
                ASSERT_TRUE(w.contains(t)) << start << "/" << length << " at " << t.toString(Qt::ISODate).toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace qrd
