/*
 * Checks the helpers that decide where a day or shift pick lands, how an hour and the filter are
 * worded, which digger chips exist and which machine a chip drops, all without building a widget.
 * Tables of plain values go through one helper at a time and the whole result is compared, so a
 * change in wording, order or count shows up. The small builders fill a few fields of each record
 * and leave the rest at their defaults.
 */
#include "app/modules/reports/views/hourly_report_controls.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

namespace hc = hourly_report_controls;

QDateTime at(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }

// The last full hour at a clock time.
QDateTime lastFullHour(const QDateTime& now) {
    // Flooring comes before the step back so that the result is a whole hour: 14:30 becomes 14:00
    // and then 13:00. At 18:00 exactly it gives 17:00, and at 00:20 the step crosses the date to
    // 23:00 of the day before.
    const QDateTime floored(now.date(), QTime(now.time().hour(), 0));
    return floored.addSecs(-3600);
}

TEST(HourlyReportControls, ADayOrShiftPickLandsOnTheRunningShiftsLastFullHourElseItsFirst) {
    const ShiftSpec spec(6, 12);  // day 06:00-18:00, night 18:00-06:00
    struct Case {
        const char* name;
        QDateTime now;
        int day;
        ShiftKind kind;
        QDateTime lands;
    };
    // What decides a case is whether the last full hour lies inside the picked shift. At 14:30
    // that hour is 13:00, inside the day shift, so the pick lands on it; at 19:30 it is 18:00,
    // outside the day shift, so the pick falls back to 06:00.
    const QList<Case> cases{
        {"day, today, at 14:30", at(5, 14, 30), 5, ShiftKind::day, at(5, 13)},
        {"day, today, at 06:30: 05:00 is the night's", at(5, 6, 30), 5, ShiftKind::day, at(5, 6)},
        {"night, today, before it starts", at(5, 14, 30), 5, ShiftKind::night, at(5, 18)},
        {"night, yesterday, at 06:30: its last full hour", at(5, 6, 30), 4, ShiftKind::night, at(5, 5)},
        {"night, today, at 02:10 the next morning", at(6, 2, 10), 5, ShiftKind::night, at(6, 1)},
        {"day, yesterday", at(5, 14, 30), 4, ShiftKind::day, at(4, 6)},
        {"day, today, at 19:30: the shift has ended", at(5, 19, 30), 5, ShiftKind::day, at(5, 6)},
        {"day, today, at 18:00 exactly: 17:00 is its last", at(5, 18), 5, ShiftKind::day, at(5, 17)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hc::landOn(spec, lastFullHour(c.now), QDate(2026, 3, c.day), c.kind), c.lands) << c.name;
    }
    // A site whose day starts at 07:00 with 8-hour shifts: the night is 15:00-23:00.
    EXPECT_EQ(hc::landOn(ShiftSpec(7, 8), at(5, 9), QDate(2026, 3, 5), ShiftKind::night), at(5, 15));
}

TEST(HourlyReportControls, AnHoursSpanAndTheDateFieldsWidth) {
    EXPECT_EQ(hc::span(at(5, 6)), "06:00 - 07:00");
    // The end label wraps at midnight and reads 00:00, not 24:00.
    EXPECT_EQ(hc::span(at(5, 23)), "23:00 - 00:00");
    EXPECT_EQ(hc::span(at(5, 9, 0).toUTC()), "09:00 - 10:00") << "read on the local clock";
    // Between the two limits the width is the available space less 164, so 371 gives 207 and 361
    // gives 197. It is held at 208 from 372 upwards and at 196 from 360 downwards.
    const QList<std::pair<int, int>> widths{{1440, 208}, {600, 208}, {599, 208}, {372, 208},
                                            {371, 207}, {361, 197}, {360, 196}, {359, 196}, {240, 196}};
    for (const auto& [available, width] : widths) EXPECT_EQ(hc::dateWidth(available), width) << available;
}

// The order of the fleet numbers matters, because the chips are expected in the report's own
// order.
HourlyReport reportOf(const QStringList& fleetNos) {
    HourlyReport r;
    for (const QString& f : fleetNos) r.diggers.append(HourlyDigger{.fleetNo = f});
    return r;
}

Machine machine(const QString& id, const QString& fleetNo, const QString& siteId) {
    Machine m;
    m.id = id;
    m.fleetNo = fleetNo;
    m.siteId = siteId;
    return m;
}

TEST(HourlyReportControls, TheFilterTagsAndTheDiggerChipsOfEachCount) {
    // The window's first member says 3 February while its start and end lie in March, so the "3
    // Feb" tag can only come from that first member.
    const ShiftWindow window{QDateTime(QDate(2026, 2, 3), QTime(0, 0)), ShiftKind::night, at(3, 18), at(4, 6)};
    const QList<Machine> machines{machine("m1", "EX01", "north"), machine("m2", "EX02", "north"),
                                  machine("m3", "EX09", "south")};
    using Chips = QList<hc::DiggerChip>;
    struct Case {
        const char* name;
        std::optional<HourlyReport> report;
        QStringList dropped;
        std::optional<QString> diggersTag;  // none: no diggers tag
        Chips chips;
    };
    // Counted diggers come first with no id, then the dropped ones with the machine id that
    // restores them. A dropped chip is labelled with the machine's fleet number, or with the id
    // itself when no machine has it. The total is shown plus dropped, so one of each reads "1 of 2
    // diggers".
    const QList<Case> cases{
        {"no report", std::nullopt, {}, std::nullopt, {}},
        {"one digger", reportOf({"EX01"}), {}, std::nullopt, {}},
        {"two diggers", reportOf({"EX01", "EX02"}), {}, "2 diggers",
         {{"EX01", true, {}}, {"EX02", true, {}}}},
        {"one shown, one dropped", reportOf({"EX01"}), {"m2"}, "1 of 2 diggers",
         {{"EX01", true, {}}, {"EX02", false, "m2"}}},
        // Mended: the dropped one can still be restored.
        {"none shown, one dropped", reportOf({}), {"m1"}, "0 of 1 diggers", {{"EX01", false, "m1"}}},
        {"a dropped machine that has gone", reportOf({"EX01"}), {"gone-7"}, "1 of 2 diggers",
         {{"EX01", true, {}}, {"gone-7", false, "gone-7"}}},
        {"dropped in the order they were", reportOf({}), {"m2", "m1"}, "0 of 2 diggers",
         {{"EX02", false, "m2"}, {"EX01", false, "m1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tags{"3 Feb", "Night", "19:00 - 20:00"};
        if (c.diggersTag) tags << *c.diggersTag;
        EXPECT_EQ(hc::filterTags(window, at(3, 19), c.report, int(c.dropped.size())), tags);
        EXPECT_EQ(hc::chips(c.report, machines, c.dropped), c.chips);
    }
    // The start and end are left invalid, so only the date and shift tags are compared here.
    const ShiftWindow dayWindow{QDateTime(QDate(2026, 12, 25), QTime(0, 0)), ShiftKind::day, {}, {}};
    EXPECT_EQ(hc::filterTags(dayWindow, at(5, 6), std::nullopt, 0).mid(0, 2), (QStringList{"25 Dec", "Day"}));
}

TEST(HourlyReportControls, ACountedChipDropsTheMachineOfItsFleetNumberAtTheSite) {
    // EX09 stands only at the south site, so the same number can be asked for with the north site
    // given, which finds nothing, and with no site, which finds m9.
    const QList<Machine> machines{machine("m1", "EX01", "north"), machine("m9", "EX09", "south")};
    Site north;
    north.id = "north";
    EXPECT_EQ(hc::dropId("EX01", machines, north), std::optional<QString>("m1"));
    EXPECT_EQ(hc::dropId("EX09", machines, north), std::nullopt) << "another site's machine changes nothing";
    EXPECT_EQ(hc::dropId("EX77", machines, north), std::nullopt);
    EXPECT_EQ(hc::dropId("EX09", machines, std::nullopt), std::optional<QString>("m9")) << "no site record: all";
}

}  // namespace
}  // namespace qrd
