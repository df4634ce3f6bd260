/*
 * Checks the plain functions behind the form widgets: date and time texts, pickable days, popup
 * and menu geometry, and the matching of typed text against choices. They are called with values
 * and compared by result, so no window or event handling is needed. The limits are tested on both
 * sides where a rule switches, so a changed constant or comparison shows up here first.
 */
#include "app/components/forms/form_rules.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd::forms {
namespace {

TEST(FormRules, TimesAndDatesAreWrittenPadded) {
    EXPECT_EQ(isoDate(QDate(2026, 3, 5)), QStringLiteral("2026-03-05"));
    // Month and day are padded to two digits, but the year is not: 987 stays three digits long.
    EXPECT_EQ(isoDate(QDate(987, 11, 30)), QStringLiteral("987-11-30"));
    EXPECT_EQ(hhmm(QTime(7, 5)), QStringLiteral("07:05"));
    // Seconds are cut off, not rounded, so 23:59:59 does not become 00:00.
    EXPECT_EQ(hhmm(QTime(23, 59, 59)), QStringLiteral("23:59"));
    const QDateTime at(QDate(2026, 3, 5), QTime(7, 30));
    EXPECT_EQ(dateTimeFieldText(at, true), QStringLiteral("05 Mar  07:30"));
    EXPECT_EQ(dateTimeFieldText(at, false), QStringLiteral("05 Mar"));
    EXPECT_EQ(defaultFirstDate(at), QDate(2024, 1, 1));
    EXPECT_EQ(monthAbbrev(12), QStringLiteral("Dec"));
}

TEST(FormRules, APickedTimeStaysOnTheValuesDay) {
    test::FixedTz tz("Africa/Johannesburg");
    const QDateTime value(QDate(2026, 3, 5), QTime(23, 10, 42, 500));
    const QDateTime picked = onSameDay(value, 1, 30);
    EXPECT_EQ(picked.date(), QDate(2026, 3, 5));
    // QTime compares seconds and milliseconds too, so this also proves that the 42.5 seconds of
    // the old value are dropped.
    EXPECT_EQ(picked.time(), QTime(1, 30));
    EXPECT_EQ(atLocalMidnight(QDate(2026, 3, 6)).time(), QTime(0, 0));
    EXPECT_EQ(atLocalMidnight(QDate(2026, 3, 6)).timeSpec(), Qt::LocalTime);
}

TEST(FormRules, BoundsOfThePickableDays) {
    // Both bounds are inclusive: 4 and 6 March can be picked, 3 and 7 March cannot. A bound that
    // is not set does not limit anything.
    const std::optional<QDate> first = QDate(2026, 3, 4), last = QDate(2026, 3, 6);
    EXPECT_FALSE(dayPickable(QDate(2026, 3, 3), first, last));
    EXPECT_TRUE(dayPickable(QDate(2026, 3, 4), first, last));
    EXPECT_TRUE(dayPickable(QDate(2026, 3, 6), first, last));
    EXPECT_FALSE(dayPickable(QDate(2026, 3, 7), first, last));
    EXPECT_TRUE(dayPickable(QDate(1900, 1, 1), std::nullopt, std::nullopt));
}

TEST(FormRules, TheMonthGridStartsOnSundayAndHoldsOnlyItsOwnDays) {
    // 1 March 2026 is a Sunday; February 2026 starts on a Sunday and has 28 days.
    const MonthGrid march = monthGrid(2026, 3);
    // Rows are weeks and columns are weekdays counted from Sunday as 0. With the 1st in column 0,
    // the 31st is cell 30, which is row 4, column 2. Cells without a day hold 0.
    EXPECT_EQ(march[0][0], 1);
    EXPECT_EQ(march[4][2], 31);
    EXPECT_EQ(march[4][3], 0);
    EXPECT_EQ(march[5][0], 0);
    const MonthGrid may = monthGrid(2026, 5);  // a Friday
    // The 1st falls in column 5, so the 31st is cell 35, which is row 5, column 0.
    EXPECT_EQ(may[0][4], 0);
    EXPECT_EQ(may[0][5], 1);
    EXPECT_EQ(may[5][0], 31);  // the sixth row is needed
    EXPECT_EQ(weekdayHeader().first(), QStringLiteral("Sun"));
}

TEST(FormRules, TheCalendarPopupIsClampedInWidthAndHeight) {
    struct Case {
        QRect field;
        int windowHeight;
        QRect popup;
    };
    // The usual top is the field's lower edge plus 4, so 100 + 46 + 4 = 150. In the fourth case
    // that would be 704, and 320 more would pass 800, so the popup moves up. In the last case 300
    // - 340 is negative and the top stops at 0.
    const Case cases[] = {
        {QRect(10, 100, 200, 46), 800, QRect(10, 150, 280, 320)},   // narrow field: 280 wide
        {QRect(10, 100, 500, 46), 800, QRect(10, 150, 360, 320)},   // wide field: 360 wide
        {QRect(10, 100, 300, 46), 800, QRect(10, 150, 300, 320)},
        {QRect(10, 654, 300, 46), 800, QRect(10, 460, 300, 320)},   // 100 px above the bottom: top at 800 - 340
        {QRect(10, 100, 300, 46), 300, QRect(10, 0, 300, 320)},     // a window too short starts at the top
    };
    for (const Case& c : cases) EXPECT_EQ(datePopupRect(c.field, c.windowHeight), c.popup) << c.field.width();
}

TEST(FormRules, SuggestionsMatchByPrefixOfTheTrimmedText) {
    const QStringList s{QStringLiteral("Block 12"), QStringLiteral("block 7"), QStringLiteral("North")};
    EXPECT_EQ(suggestionMatches(s, QStringLiteral(" BL")), (QStringList{QStringLiteral("Block 12"), QStringLiteral("block 7")}));
    // "lock" occurs inside "Block" but not at its start, so it finds nothing.
    EXPECT_TRUE(suggestionMatches(s, QStringLiteral("lock")).isEmpty());
    EXPECT_EQ(suggestionMatches(s, QString()), s);
    // Blanks are trimmed to an empty text, which offers the whole list in its own order.
    EXPECT_EQ(suggestionMatches(s, QStringLiteral("   ")), s);
}

TEST(FormRules, HaystacksAndSubstringSearch) {
    const QString crew = haystackOf(QStringLiteral("Crew B"), QStringLiteral("Night"), std::nullopt);
    EXPECT_EQ(crew, QStringLiteral("crew b night"));
    // The query is trimmed and lowercased to match the lowercase haystack: " CREW b" becomes "crew
    // b".
    EXPECT_TRUE(haystackMatches(crew, searchQuery(QStringLiteral(" CREW b"))));
    EXPECT_TRUE(haystackMatches(crew, searchQuery(QStringLiteral("night"))));
    EXPECT_FALSE(haystackMatches(crew, searchQuery(QStringLiteral("day"))));
    // A missing second part still leaves its separating space, while a missing third part adds
    // nothing.
    EXPECT_EQ(haystackOf(QStringLiteral("Pit"), std::nullopt, std::nullopt), QStringLiteral("pit "));
    const QString other = haystackOf(QStringLiteral("Other..."), QStringLiteral("Not on the list? Type it"),
                                     QStringLiteral("other"));
    EXPECT_TRUE(haystackMatches(other, QStringLiteral("the")));
    EXPECT_FALSE(haystackMatches(other, QStringLiteral("crew")));
    EXPECT_TRUE(haystackMatches(other, QString()));
}

TEST(FormRules, DropdownTextsAndSizes) {
    EXPECT_EQ(defaultSearchHint(QStringLiteral("Machine")), QStringLiteral("Search machine"));
    EXPECT_EQ(selectedText(QStringLiteral("EX01"), QStringLiteral("Excavator"), true),
              QStringLiteral("EX01  \u00B7  Excavator"));
    EXPECT_EQ(selectedText(QStringLiteral("EX01"), QStringLiteral("Excavator"), false), QStringLiteral("EX01"));
    // With no choices at all, a fixed text replaces the caller's placeholder.
    EXPECT_EQ(dropdownPlaceholder(0, QStringLiteral("Select")), QStringLiteral("Nothing to choose from"));
    EXPECT_EQ(dropdownPlaceholder(3, QStringLiteral("Select")), QStringLiteral("Select"));
    // The search appears once the count reaches the threshold: 6 shows it and 5 does not.
    EXPECT_FALSE(showsSearch(5, kDefaultSearchFrom));
    EXPECT_TRUE(showsSearch(6, kDefaultSearchFrom));
    EXPECT_FALSE(showsSearch(9, 12));
    // A row takes 46 and the search 52. Forty rows would need 52 + 40 * 46 = 1892 and are capped
    // at 360; an empty list still gets 52 below the search.
    EXPECT_EQ(menuHeight(3, false), 3 * 46);
    EXPECT_EQ(menuHeight(6, true), 52 + 6 * 46);
    EXPECT_EQ(menuHeight(40, true), 360);
    EXPECT_EQ(menuHeight(0, true), 52 + 52);
}

TEST(FormRules, MenusOpenUnderTheirAnchorAndAboveWhenThereIsNoRoom) {
    const QSize window(800, 600);
    // The top is the anchor's lower edge less the last argument: 100 + 46 - 4 = 142.
    EXPECT_EQ(menuRect(QRect(20, 100, 300, 46), window, 300, 200, 4), QRect(20, 142, 300, 200));
    // Close to the bottom: above the anchor, never over it.
    const QRect above = menuRect(QRect(20, 500, 300, 46), window, 300, 200, 4);
    // Below, the menu would end at 542 + 200 = 742, past 600. Its lower edge therefore goes to 500
    // + 4 = 504; the + 1 is needed because QRect::bottom() is the last row inside.
    EXPECT_EQ(above.bottom() + 1, 504);
    EXPECT_EQ(above.height(), 200);
}

TEST(FormRules, DropdownWithOtherMatchesChoicesIgnoringCase) {
    const QStringList choices{QStringLiteral("Grader"), QStringLiteral("Dozer")};
    // The result is the choice in its own spelling, not the text as typed.
    EXPECT_EQ(matchChoice(QStringLiteral(" dozer "), choices), QStringLiteral("Dozer"));
    EXPECT_EQ(matchChoice(QStringLiteral("Tipper"), choices), std::nullopt);
    EXPECT_EQ(matchChoice(QString(), choices), std::nullopt);
    // Text that matches no choice turns the mode on, while a match or mere blanks leave it off. A
    // true first argument turns it on even with no text.
    EXPECT_FALSE(otherMode(false, QStringLiteral("dozer"), choices));
    EXPECT_TRUE(otherMode(false, QStringLiteral("Tipper"), choices));
    EXPECT_FALSE(otherMode(false, QStringLiteral("  "), choices));
    EXPECT_TRUE(otherMode(true, QString(), choices));
    EXPECT_EQ(otherMarker().size(), 6);
    // QString keeps a NUL as an ordinary character, so it counts among the six.
    EXPECT_EQ(otherMarker().at(0), QChar(u'\0'));
    // Only the first letter of the label is lowered when "Other" goes in front.
    EXPECT_EQ(otherFieldLabel(QStringLiteral("Driver's name")), QStringLiteral("Other driver's name"));
    EXPECT_EQ(otherFieldKey(QStringLiteral("diesel.fill.driver")), QStringLiteral("diesel.fill.driver.other"));
}

TEST(FormRules, FilterMenuIsCompactUnder520) {
    // The switch lies exactly at 520: below it the menu takes the full width, from there on it
    // stays 520 wide.
    EXPECT_TRUE(filterCompact(519));
    EXPECT_EQ(filterMenuWidth(519), 519);
    EXPECT_FALSE(filterCompact(520));
    EXPECT_EQ(filterMenuWidth(800), 520);
    EXPECT_EQ(filterMenuMaxHeight(300), 340);
}

}  // namespace
}  // namespace qrd::forms
