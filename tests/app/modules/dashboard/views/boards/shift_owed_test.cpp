// What the shift boards list as still owed and the words of "Down now":
// fleet and stop words with their "+n" parts, the previous shift's words,
// the hours caption, the rows of both cards at count 0, without the rights
// that reach their pages, and the diesel strip's and streams' small rules.
#include <gtest/gtest.h>

#include "app/modules/dashboard/views/boards/shift_owed.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

namespace so = shift_owed;
namespace ssb = shift_supervisor_board;

// The date is Thursday 5 March 2026 unless a day is given, and the time is read in the local zone.
// The results are therefore right only while the fixture's FixedTz is in place.
Instant at(int h, int m = 0, int day = 5) { return *Instant::fromQDateTime(QDateTime(QDate(2026, 3, day), QTime(h, m))); }

Machine machine(const QString& id, const QString& fleetNo) {
    Machine m;
    m.id = id;
    m.fleetNo = fleetNo;
    return m;
}

// Gives ids M1, M2 and so on with fleet numbers padded to two digits, EX01, EX02. For 0 the loop
// does not run and the list is empty.
QList<Machine> machines(int n) {
    QList<Machine> out;
    for (int i = 1; i <= n; ++i) out << machine(QStringLiteral("M%1").arg(i), QStringLiteral("EX%1").arg(i, 2, 10, QChar('0')));
    return out;
}

// Without a machine id the stop stands for the whole pit, and the words under test depend on that
// difference.
Downtime stop(const QString& id, std::optional<QString> machineId, const Instant& start) {
    Downtime d;
    d.id = id;
    d.machineId = machineId;
    d.stoppedAt = start;
    return d;
}

// Finds a row by its title and gives null when there is none. The pointer points into the list
// passed in, so that list has to live as long as the pointer is used; a temporary list lasts only
// to the end of the statement.
const OwedLine* row(const QList<OwedLine>& rows, const QString& title) {
    for (const OwedLine& r : rows)
        if (r.title == title) return &r;
    return nullptr;
}

// Only fixes the zone, because the expected words contain local clock times and weekdays.
class ShiftOwedTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Up to the limit each machine is named; beyond it the rest becomes a number. With 5 machines and
// a limit of 4 the fifth is not named but counted as "+1". An empty list gives no words at all,
// not an empty string.
TEST_F(ShiftOwedTest, FleetWordsShowTheFirstFewThenTheRest) {
    const struct {
        int count, shown;
        std::optional<QString> words;
    } cases[] = {
        {0, 4, std::nullopt},
        {3, 3, "EX01, EX02, EX03"},
        {5, 3, "EX01, EX02, EX03, +2"},
        {4, 4, "EX01, EX02, EX03, EX04"},
        {6, 4, "EX01, EX02, EX03, EX04, +2"},
        {5, 4, "EX01, EX02, EX03, EX04, +1"},
    };
    for (const auto& c : cases) EXPECT_EQ(so::fleetWords(machines(c.count), c.shown), c.words) << c.count;
}

TEST_F(ShiftOwedTest, StopWordsNameEachStopAndItsSince) {
    const QHash<QString, Machine> known{{"M1", machine("M1", "NPIT-EX01")}};
    // Monday 2 March 2026 for the older stop.
    const Downtime pit = stop("s1", std::nullopt, at(6, 40));
    // A stop of the current day is worded with its time, whereas one passed in the older list gets
    // its weekday and date.
    const Downtime ex = stop("s2", QStringLiteral("M1"), at(7, 5));
    // M9 is not in the known machines, so the words fall back to "a machine" and the stop is still
    // listed.
    const Downtime unknown = stop("s3", QStringLiteral("M9"), at(8, 0));
    const Downtime older = stop("s4", QStringLiteral("M1"), at(9, 0, 2));
    EXPECT_EQ(so::stopWords({}, {}, known), std::nullopt);
    EXPECT_EQ(so::stopWords({pit}, {}, known), "whole pit since 06:40");
    EXPECT_EQ(so::stopWords({}, {older}, known), "NPIT-EX01 unclosed since Mon 2 Mar");
    EXPECT_EQ(so::stopWords({pit, ex, unknown}, {}, known),
              "whole pit since 06:40, NPIT-EX01 since 07:05, a machine since 08:00");
    // Four open stops and one older make five. The first three are named and the other two become
    // "+2", with the older stop counted after the open ones.
    EXPECT_EQ(so::stopWords({pit, ex, unknown, stop("s5", std::nullopt, at(9, 0))}, {older}, known),
              "whole pit since 06:40, NPIT-EX01 since 07:05, a machine since 08:00, +2");
}

TEST_F(ShiftOwedTest, PreviousShiftWords) {
    PreviousShiftLine line;
    line.shift.shiftType = ShiftKind::day;
    line.shift.shiftDate = *Instant::fromQDateTime(QDateTime(QDate(2025, 2, 3), QTime(0, 0)));
    line.shift.status = ShiftStatus::approved;
    line.bcm = 1234.5;
    line.plan = 1500;
    // The remainder is handed in and not worked out by the words: 1,500 planned less 1,234.5 moved
    // is 265.5.
    line.left = 265.5;
    EXPECT_EQ(so::previousWords(line), "Previous shift · Day Mon 3 Feb · approved · 1,234.5 of 1,500.0 BCM · left 265.5");
    line.shift.shiftType = ShiftKind::night;
    line.shift.status = ShiftStatus::pending_approval;
    // A BCM of 0 is worded as "nothing captured", and with no plan and no remainder the line ends
    // there.
    line.bcm = 0;
    line.plan.reset();
    line.left.reset();
    EXPECT_EQ(so::previousWords(line), "Previous shift · Night Mon 3 Feb · awaiting approval · nothing captured");
    line.bcm = 80;
    // A remainder of 0 adds no words, so the line ends with the BCM.
    line.left = 0;
    EXPECT_EQ(so::previousWords(line), "Previous shift · Night Mon 3 Feb · awaiting approval · 80.0 BCM");
}

TEST_F(ShiftOwedTest, HoursAndMinutesAndTheDownCaption) {
    const struct {
        // Hours are rounded to the nearest whole minute before they are split. 0.01 h is 0.6
        // minutes and reads 1 minute, 12.5 minutes reads 13, and 2.999 h is 179.94 minutes, which
        // becomes 180 and reads "3h 00m" and not "2h 60m".
        double hours;
        const char* text;
    } hm[] = {{1.5, "1h 30m"}, {0.01, "0h 01m"}, {0, "0h 00m"}, {10.0 / 60, "0h 10m"}, {25.0 / 60 / 60 * 30, "0h 13m"},
              {2.999, "3h 00m"}};
    for (const auto& c : hm) EXPECT_EQ(so::hm(c.hours), c.text) << c.hours;
    // Whole minutes in: a 10-minute stop reads 10 minutes, not 0.2 h's 12.
    EXPECT_EQ(so::downCaption(10, 65, false), "Operational 0h 10m · Engineering 1h 05m");
    // With no minutes at all the third argument decides. Without an open stop there is a sentence,
    // and with one the two zero figures show, since the time has started to run.
    EXPECT_EQ(so::downCaption(0, 0, false), "no stop time on this shift yet");
    EXPECT_EQ(so::downCaption(0, 0, true), "Operational 0h 00m · Engineering 0h 00m") << "an open stop counts";
}

// Every row counted once, with its page reachable.
OwedFacts everything() {
    // Each list is filled and each right granted, so a test can take one thing away and see which
    // rows it costs. The six closings are more than either card names, so both cards have to show
    // a "+n" part.
    OwedFacts f;
    f.live = true;
    f.siteCode = QStringLiteral("NPIT");
    f.openLogsheet = f.openMachineHours = f.openDowntime = f.hasSync = true;
    f.shiftRowId = QStringLiteral("sh1");
    f.previousShiftId = QStringLiteral("sh0");
    f.closings = machines(6);
    f.openings = machines(1);
    f.previousClosings = machines(2);
    f.contested = {{.stop = stop("s1", QStringLiteral("M1"), at(8)), .hour = at(9), .machineId = QStringLiteral("M1")}};
    f.missingHours = {at(7), at(8)};
    f.pushesOpen = 2;
    f.openStops = {stop("s1", QStringLiteral("M1"), at(8))};
    f.pendingWrites = 1;
    f.rejectedWrites = 1;
    f.rejectionNotice = QStringLiteral("The server refused a load.");
    f.hourInView = at(10);
    // Only M1 is known, so a stop of another machine is worded without a fleet number.
    f.machines = {{"M1", machine("M1", "EX01")}};
    return f;
}

TEST_F(ShiftOwedTest, BeforeYouCloseRowsInOrderWithTheirTaps) {
    const QList<OwedLine> rows = so::beforeYouClose(everything());
    QStringList titles;
    for (const OwedLine& r : rows) titles << r.title;
    // The order is part of the check, because the card shows its rows as the list gives them.
    EXPECT_EQ(titles, (QStringList{"Hours with no record", "Closing readings owed", "Closings owed on the previous shift",
                                   "Refused by the server", "Contested hours", "Opening readings owed",
                                   "Pushes still open", "Stops still open", "Unsent on this device"}));
    const OwedLine* missing = row(rows, "Hours with no record");
    EXPECT_EQ(missing->count, 2);
    EXPECT_EQ(missing->severity, OwedSeverity::blocking);
    // The detail and the tap both take the first missing hour, 07:00, while the count covers both
    // hours.
    EXPECT_EQ(missing->detail, "first at 07:00");
    EXPECT_EQ(missing->tap, OwedTap::logsheetAt);
    EXPECT_EQ(missing->hour, at(7));
    EXPECT_EQ(row(rows, "Closing readings owed")->detail, "EX01, EX02, EX03, EX04, +2");
    // A refused write is a warning on this card but blocking on the clerk's, so the severity
    // belongs to the card and not to the fact itself.
    EXPECT_EQ(row(rows, "Refused by the server")->severity, OwedSeverity::warning);
    EXPECT_EQ(row(rows, "Contested hours")->detail, "loads logged while a stop was open · first at 09:00");
    EXPECT_EQ(row(rows, "Contested hours")->hour, at(9));
    // Open pushes have no hour of their own, so their tap takes the hour in view, 10:00, while the
    // contested row takes the hour of its entry, 09:00.
    EXPECT_EQ(row(rows, "Pushes still open")->hour, at(10));
    EXPECT_EQ(row(rows, "Stops still open")->severity, OwedSeverity::info);
    EXPECT_EQ(so::beforeYouCloseSubtitle(std::nullopt), "Nothing stands between this shift and Send.");
    EXPECT_EQ(so::beforeYouCloseSubtitle(QStringLiteral("Closing readings are owed.")), "Closing readings are owed.");
}

TEST_F(ShiftOwedTest, RowsDropOutWithoutTheirRightsOrTheirLists) {
    const struct {
        const char* name;
        std::function<void(OwedFacts&)> edit;
        QStringList gone;  // shown nowhere on either card
    } cases[] = {
        {"no machine hours", [](OwedFacts& f) { f.openMachineHours = false; },
         {"Opening readings owed", "Closing readings", "Closing readings, last shift", "Opening readings"}},
        {"no downtime", [](OwedFacts& f) { f.openDowntime = false; }, {"Stops still open", "Down now"}},
        {"no site", [](OwedFacts& f) { f.siteCode.reset(); },
         {"Hours with no record", "Contested hours", "Pushes still open", "Loads logged while stopped",
          "Pushes without an end reading"}},
        {"no logsheet", [](OwedFacts& f) { f.openLogsheet = false; },
         {"Hours with no record", "Contested hours", "Pushes still open", "Loads logged while stopped",
          "Pushes without an end reading"}},
        {"no sync service", [](OwedFacts& f) { f.hasSync = false; }, {"Refused by the server"}},
        {"no shift row", [](OwedFacts& f) { f.shiftRowId.reset(); }, {"Closing readings owed", "Closing readings"}},
        {"no previous shift", [](OwedFacts& f) { f.previousShiftId.reset(); },
         {"Closings owed on the previous shift", "Closing readings, last shift"}},
        {"ended", [](OwedFacts& f) { f.live = false; }, {"Closings owed on the previous shift", "Closing readings, last shift"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from full facts, so only the one edit can be the cause of a missing
        // row.
        OwedFacts f = everything();
        c.edit(f);
        for (const QList<OwedLine>& rows : {so::beforeYouClose(f), so::stillOwed(f)}) {
            for (const OwedLine& r : rows) {
                // A row that falls away is still in the list with a count of 0, and hiding it is
                // left to the list widget. The rows not named in the case have to keep their
                // count, which shows that a right costs no more than its own rows.
                if (c.gone.contains(r.title)) EXPECT_EQ(r.count, 0) << r.title.toStdString();
                else EXPECT_GT(r.count, 0) << r.title.toStdString();
            }
        }
    }
    // With every count at 0 nothing shows, whatever the detail says.
    OwedFacts none;
    none.siteCode = QStringLiteral("NPIT");
    none.openLogsheet = true;
    for (const QList<OwedLine>& rows : {so::beforeYouClose(none), so::stillOwed(none)}) {
        // The lines are turned into the widget's items, because visibleRows() is where rows with a
        // count of 0 are dropped.
        QList<OwedItem> items;
        for (const OwedLine& r : rows) items << OwedItem{.title = r.title, .count = r.count, .detail = r.detail};
        EXPECT_TRUE(OwedList::visibleRows(items).isEmpty());
    }
}

TEST_F(ShiftOwedTest, StillOwedRowsAndWords) {
    OwedFacts f = everything();
    // The five stops mix the whole pit, a known machine and an unknown one. The card names three,
    // so the last two appear as "+2".
    f.openStops = {stop("a", std::nullopt, at(6, 40)), stop("b", QStringLiteral("M1"), at(7)),
                   stop("c", QStringLiteral("M9"), at(8)), stop("d", std::nullopt, at(8)), stop("e", std::nullopt, at(9))};
    const QList<OwedLine> rows = so::stillOwed(f);
    QStringList titles;
    for (const OwedLine& r : rows) titles << r.title;
    EXPECT_EQ(titles, (QStringList{"Hours with no record", "Closing readings", "Closing readings, last shift",
                                   "Refused by the server", "Opening readings", "Down now", "Loads logged while stopped",
                                   "Pushes without an end reading"}));
    // This card names three machines where the supervisor's names four, so the same six closings
    // read "+3" here and "+2" there.
    EXPECT_EQ(row(rows, "Closing readings")->detail, "EX01, EX02, EX03, +3");
    EXPECT_EQ(row(rows, "Refused by the server")->severity, OwedSeverity::blocking) << "blocking on the clerk's board";
    EXPECT_EQ(row(rows, "Down now")->detail, "whole pit since 06:40, EX01 since 07:00, a machine since 08:00, +2");
    EXPECT_EQ(row(rows, "Loads logged while stopped")->detail, "EX01 at 09:00");
    EXPECT_EQ(row(rows, "Opening readings")->tap, OwedTap::meterRecordElseReports);
    // Clearing the machines changes only lists built after it. The rows taken above keep their
    // words, and a new list falls back to "a machine".
    f.machines.clear();
    EXPECT_EQ(row(so::stillOwed(f), "Loads logged while stopped")->detail, "a machine at 09:00");
    for (const OwedLine& r : rows) EXPECT_FALSE(r.pending) << "no pending details on the clerk's board";
}

TEST_F(ShiftOwedTest, DieselStripWidthsAndTheStreamsSubline) {
    const struct {
        // An unset cell width stands for a cell that has not been measured, and then the screen's
        // width has to serve. The last case shows that a very narrow cell still gets a width of 1
        // and not zero or less.
        std::optional<double> cell;
        double screen, width;
    } widths[] = {{500, 1440, 110}, {400, 1440, 183}, {std::nullopt, 420, 193}, {474, 1440, 110}, {20, 1440, 1}};
    for (const auto& c : widths) EXPECT_DOUBLE_EQ(ssb::dieselCellWidth(c.cell, c.screen), c.width) << c.cell.value_or(-1);
    EXPECT_EQ(ssb::streamsSubline(1234.5, 0), "TCM 1,234.5");
    // One push is worded in the singular and three in the plural, and with none the part is left
    // out. The TCM stays even at 0.
    EXPECT_EQ(ssb::streamsSubline(1234.5, 1), "TCM 1,234.5 · 1 push still open");
    EXPECT_EQ(ssb::streamsSubline(0, 3), "TCM 0.0 · 3 pushes still open");
}

}  // namespace
}  // namespace qrd
