// The month calendar's range selection: a first pick starts a range and the
// second ends it in date order, a third starts anew; the pickable test
// refuses days a click and Enter alike; two months side by side place the
// second month's days on the right half and follow the cursor across them.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/forms/month_calendar.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

QDate march(int d) { return QDate(2026, 3, d); }

TEST(MonthCalendarRange, PicksInDateOrderAndStartsAnew) {
    test::ThemedWindow w({400, 400});
    auto* cal = new MonthCalendar({.selected = march(10), .today = march(12), .rangeSelection = true}, &w.window);
    cal->setGeometry(0, 0, 340, 360);
    cal->show();
    QList<std::pair<std::optional<QDate>, std::optional<QDate>>> seen;
    QObject::connect(cal, &MonthCalendar::rangeChanged, cal,
                     [&](std::optional<QDate> a, std::optional<QDate> b) { seen.append({a, b}); });
    struct Step {
        QDate pick;
        std::optional<QDate> start, end;
    };
    for (const Step& s : QList<Step>{{march(9), march(9), std::nullopt},
                                     {march(4), march(4), march(9)},  // earlier: the ends swap
                                     {march(20), march(20), std::nullopt},
                                     {march(20), march(20), march(20)}}) {
        ASSERT_TRUE(cal->pick(s.pick));
        EXPECT_EQ(cal->rangeStart(), s.start) << s.pick.toString().toStdString();
        EXPECT_EQ(cal->rangeEnd(), s.end) << s.pick.toString().toStdString();
    }
    EXPECT_EQ(seen.size(), 4);
    // A click on a day picks as well.
    QTest::mouseClick(cal, Qt::LeftButton, {}, cal->dayRect(march(2)).center().toPoint());
    EXPECT_EQ(cal->rangeStart(), march(2));
    EXPECT_EQ(cal->rangeEnd(), std::nullopt);
    w.grab(QStringLiteral("month_calendar_range.png"));
}

TEST(MonthCalendarRange, ThePickableTestRefusesLikeTheBounds) {
    test::ThemedWindow w({400, 400});
    auto* cal = new MonthCalendar({.selected = march(10),
                                   .first = march(2),
                                   .last = march(25),
                                   .pickable = [](const QDate& d) { return d.dayOfWeek() != Qt::Sunday; }},
                                  &w.window);
    cal->setGeometry(0, 0, 340, 360);
    cal->show();
    QSignalSpy picked(cal, &MonthCalendar::picked);
    EXPECT_FALSE(cal->isPickable(march(1)));   // before the first day
    EXPECT_FALSE(cal->isPickable(march(8)));   // a Sunday
    EXPECT_TRUE(cal->isPickable(march(9)));
    EXPECT_FALSE(cal->pick(march(8)));
    cal->setFocus();
    QTest::keyClick(cal, Qt::Key_Left);   // 9 March
    QTest::keyClick(cal, Qt::Key_Left);   // 8 March, a Sunday
    QTest::keyClick(cal, Qt::Key_Return);
    EXPECT_EQ(picked.count(), 0);
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Return);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toDate(), march(9));
}

TEST(MonthCalendarRange, TwoMonthsSideBySide) {
    test::ThemedWindow w({700, 400});
    auto* cal = new MonthCalendar({.selected = march(31), .months = 2}, &w.window);
    cal->setGeometry(0, 0, 600, 360);
    cal->show();
    EXPECT_EQ(cal->monthsShown(), 2);
    EXPECT_EQ(cal->titleAt(0), "March 2026");
    EXPECT_EQ(cal->titleAt(1), "April 2026");
    EXPECT_LT(cal->dayRect(march(31)).right(), 300.5);
    EXPECT_GT(cal->dayRect(QDate(2026, 4, 1)).left(), 300);
    EXPECT_TRUE(cal->dayRect(QDate(2026, 5, 1)).isEmpty()) << "a third month is not shown";
    // The cursor walks into April without paging; April 30 on to May pages.
    cal->setFocus();
    QTest::keyClick(cal, Qt::Key_Right);
    EXPECT_EQ(cal->cursor(), QDate(2026, 4, 1));
    EXPECT_EQ(cal->shownMonth(), 3);
    EXPECT_TRUE(cal->pick(QDate(2026, 4, 1)));
    // One month, as the date fields use it: nothing else moved.
    MonthCalendar single({.selected = march(31)});
    EXPECT_EQ(single.monthsShown(), 1);
    EXPECT_FALSE(single.pick(QDate(2026, 4, 1)));
    w.grab(QStringLiteral("month_calendar_two_months.png"));
}

}  // namespace
}  // namespace qrd
