/*
 * Checks the text of the hourly report, from the whole message down to the helpers for stop spans,
 * cause glyphs and plan bands. The full-message tests build records with a World, so they run
 * through the figures as well as the text. The others fill an HourlyReport by hand, starting from
 * bareReport, which lets them set states and values directly and keeps the figures out of the
 * result. Most expectations compare printed lines exactly, so spacing, asterisks and blank lines
 * count.
 */
#include "app/modules/reports/hourly_report_text.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"
#include "tests/app/modules/reports/hourly_report_fixture.h"

namespace qrd {
namespace {

using namespace hourly_test;
using hourly_report_text::causeGlyph;
using hourly_report_text::hourlyReportLines;
using hourly_report_text::planBand;
using hourly_report_text::renderHourlyReport;
using hourly_report_text::stopsAsOf;
using hourly_report_text::stopSpan;

// The glyphs, by code point.
const QString kGreen = QStringLiteral("\U0001F7E2");     // 🟢
const QString kYellow = QStringLiteral("\U0001F7E1");    // 🟡
const QString kRed = QStringLiteral("\U0001F534");       // 🔴
const QString kWrench = QStringLiteral("\U0001F527");    // 🔧
const QString kPump = QStringLiteral("\u26FD");          // ⛽
// The rain and pause glyphs end in a variation selector, U+FE0F. Strings are compared whole, so
// the selector must be there for a match.
const QString kRain = QStringLiteral("\U0001F327\uFE0F");  // 🌧️
const QString kBlast = QStringLiteral("\U0001F4A5");     // 💥
const QString kPause = QStringLiteral("\u23F8\uFE0F");   // ⏸️
const QString kDash = QStringLiteral("\u2014");          // —

// Holds the zone for the length of each test. The member is built before the test body runs, so
// the instants made there and the clock times printed from them are all in Johannesburg time.
class HourlyReportText : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Two diggers in the past hour 10:00 to 11:00 of a running day shift.
// EX01 loads coal and waste, AD01 also hauls for EX02; a hose burst on EX01,
// a blast of the whole pit and a truck still down at the bowser.
World twoDiggers() {
    // World's defaults apply: the hour is 10:00 to 11:00 and the clock stands at 11:20.
    World w;
    w.line(kEx1, kT1, kCoal, at(10), QStringLiteral("B12"));
    w.line(kEx1, kT2, kWaste, at(10));
    w.line(kEx2, kT3, kCoal, at(10), QStringLiteral("B14"));
    // This load lies before the reported hour. It sets EX01's first load time to 08:12 and adds 20
    // BCM to the progressive coal, 155 + 20 = 175, but stays out of the hour's own totals.
    w.load(kEx1, kT1, kCoal, at(8), at(8, 12), 1, 20);
    w.load(kEx1, kT1, kCoal, at(10), at(10, 5), 1, 20);
    // EX01's hour: AD01 brings 1 + 2 = 3 loads of coal at 20, which is 60 BCM, and AD02 brings 2
    // loads of waste at 25, which is 50. Together that is 5 loads and 110 BCM, above the plan of
    // 100.
    w.load(kEx1, kT1, kCoal, at(10), at(10, 20), 2, 20);
    w.load(kEx1, kT2, kWaste, at(10), at(10, 25), 2, 25);
    w.load(kEx2, kT3, kCoal, at(10), at(10, 3), 4, 19);
    // No logsheet line pairs AD01 with EX02, so this load alone makes the truck appear under both
    // diggers. EX02 gets 4 + 1 = 5 loads at 19, which is 95 BCM and between 90 and 100 percent of
    // the plan. The hour's total is 110 + 95 = 205.
    w.load(kEx2, kT1, kCoal, at(10), at(10, 45), 1, 19);
    // The stop began before the hour and is still printed with its full length, 09:40 to 10:25 or
    // 45 minutes, not just the 25 minutes inside the hour.
    w.stop(kEx1, DowntimeCategory::engineering, "Hydraulic hose burst", at(9, 40), at(10, 25));
    w.stop(std::nullopt, DowntimeCategory::blasting, "Pit cleared for blasting", at(10, 30), at(10, 50));
    // Never resumed, so it is measured to the end of the hour: 10:45 to 11:00 is 15 minutes,
    // although the clock already says 11:20.
    w.stop(kT2, DowntimeCategory::diesel_filling, "Waiting at bowser", at(10, 45));
    // 3.5 hours at 80 make 280 BCM. That figure has its own lines and is not part of the 205 in
    // the hour's total.
    w.rollover(kDz1, 1200, 1203.5, 80, at(9), QStringLiteral("B3"));
    return w;
}

// The expected message for twoDiggers, written out by hand so that it does not depend on the code
// under test. EX02 loaded one kind only and so has no line per kind, and the pit-wide blast
// appears in the closing list but under neither digger.
QStringList twoDiggerLines(bool markers) {
    // The separating space belongs to the glyph, before it on a rate and after it on a stop. With
    // markers off both vanish together and no stray space is left.
    const auto mark = [&](const QString& glyph) { return markers ? u' ' + glyph : QString(); };
    const auto cause = [&](const QString& glyph) { return markers ? glyph + u' ' : QString(); };
    return {
        "*NPIT*",
        " *DATE: 05/03/2026*",
        " *SHIFT: B  SHIFT/MORNING*",
        " *CONTROLLER: Thandi Mokoena/Sipho Dlamini*",
        "",
        " *DIGGER:  EX01*",
        " *FIRST LOAD TIME:08:12*",
        " *LAST LOAD  TIME:*",
        " *MATERIAL: COAL / OVERBURDEN*",
        " *BLOCK: B12*",
        " *HOUR: 10:00 - 11:00*",
        "",
        "AD01 = 3",
        "AD02 = 2",
        "AD01 also hauled for EX02 this hour",
        "",
        "Total Loads : 5",
        "Coal: 3 loads = 60 BCM (COAL)",
        "Waste: 2 loads = 50 BCM (OVERBURDEN)",
        "Actual Rate/Hour: 110" + mark(kGreen),
        "Planned Rate/Hour: 100",
        "",
        "*DELAYS PER EXCAVATOR*",
        "- " + cause(kWrench) + "Hydraulic hose burst 09:40 - 10:25 - 45m",
        "",
        " *DIGGER:  EX02*",
        " *FIRST LOAD TIME:10:03*",
        " *LAST LOAD  TIME:*",
        " *MATERIAL: COAL*",
        " *BLOCK: B14*",
        " *HOUR: 10:00 - 11:00*",
        "",
        "AD01 = 1",
        "AD03 = 4",
        "AD01 also hauled for EX01 this hour",
        "",
        "Total Loads : 5",
        "Actual Rate/Hour: 95" + mark(kYellow),
        "Planned Rate/Hour: 100",
        "",
        "*DELAYS PER EXCAVATOR*",
        "-",
        "",
        "*TOTAL BCM*= 205" + mark(kGreen),
        "",
        "*TOTAL COAL BCM*= 155",
        "",
        "*TOTAL WASTE BCM*= 50",
        "",
        "*PROGRESSIVE BCMs COAL*= 175",
        "",
        "*PROGRESSIVE BCMs OVERBURDEN*= 50",
        "",
        "*PROGRESSIVE BCMs TOTAL COAL*= 175",
        "",
        "*PROGRESSIVE BCMs TOTAL WASTE*= 50",
        "",
        " *ROLLOVER*",
        "DZ01 = 3.5 h x 80 = 280 (B3)",
        "",
        "*PROGRESSIVE ROLLOVER BCMs*= 280",
        "",
        " *Daily Day Works /Delays/ Breakdowns*",
        "- " + cause(kWrench) + "EX01 Hydraulic hose burst 09:40 - 10:25 - 45m",
        "- " + cause(kBlast) + "Pit cleared for blasting 10:30 - 10:50 - 20m",
        "- " + cause(kPump) + "AD02 Waiting at bowser since 10:45 - 15m to 11:00, still down",
    };
}

// Runs to the end of the longer list. value(i) gives an empty string past the end, so a surplus
// line of text shows up as a mismatch instead of an index out of range. EXPECT rather than ASSERT
// lets one run report all differing lines.
void expectLines(const QStringList& got, const QStringList& expected) {
    for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i) {
        EXPECT_EQ(got.value(i).toStdString(), expected.value(i).toStdString()) << "line " << i + 1;
    }
}

TEST_F(HourlyReportText, TwoDiggersLineByLineWithAndWithoutMarkers) {
    const HourlyReport report = twoDiggers().report();
    // One report is printed both ways, which shows that the markers are a matter of the text alone
    // and not of the figures.
    for (const bool markers : {true, false}) {
        SCOPED_TRACE(markers ? "markers on" : "markers off");
        expectLines(hourlyReportLines(report, markers), twoDiggerLines(markers));
    }
    // Without markers no glyph is left anywhere.
    const QString plain = renderHourlyReport(report, "\n", false);
    // The dash is not in this list because it is no marker: it stands for a missing value and is
    // printed with markers off too.
    for (const QString& glyph : {kGreen, kYellow, kRed, kWrench, kPump, kRain, kBlast, kPause}) {
        EXPECT_FALSE(plain.contains(glyph)) << glyph.toStdString();
    }
}

TEST_F(HourlyReportText, EachLineEndingJoinsTheLinesAndNoneFollowsTheLast) {
    const HourlyReport report = twoDiggers().report();
    const QStringList lines = twoDiggerLines(true);
    for (const QString& ending : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
        const QString text = renderHourlyReport(report, ending, true);
        EXPECT_EQ(text, lines.join(ending));
        EXPECT_TRUE(text.endsWith(QStringLiteral("still down")));
        // One ending fewer than there are lines means that none follows the last. The second count
        // also covers the bare line feed, which occurs once in each CRLF, so a line feed inside a
        // line would raise it.
        EXPECT_EQ(text.count(ending), lines.size() - 1);
        EXPECT_EQ(text.count(u'\n'), lines.size() - 1);
    }
}

// A report value of its own, for the tables: one past hour of a day shift.
HourlyReport bareReport() {
    HourlyReport r;
    r.site = QStringLiteral("NPIT");
    r.date = Instant::localMidnight(QDate(2026, 3, 5));
    r.crew = QStringLiteral("A");
    r.shiftWord = QStringLiteral("MORNING");
    r.clerk = QStringLiteral("Thandi Mokoena");
    r.supervisor = QStringLiteral("Sipho Dlamini");
    r.hour = at(10);
    r.hourEnd = at(11);
    r.now = at(11, 20);
    // Minutes from the start of the hour to the clock, 10:00 to 11:20. It is a plain value here,
    // so a test that moves now must set it again.
    r.minutesIn = 80;
    return r;
}

// Four loads of coal by AD01, whatever the volume. bcm goes into both the total and the single
// share to keep them equal; a test that replaces trucks or shares has to bring loads and bcm into
// line itself.
HourlyDigger loadedDigger(const QString& fleetNo, double bcm) {
    HourlyDigger d;
    d.fleetNo = fleetNo;
    d.state = DiggerState::loaded;
    d.trucks = {{"AD01", 4, {}}};
    d.loads = 4;
    d.bcm = bcm;
    d.shares = {{KindBucket::coal, 4, bcm, {"Coal"}}};
    d.plannedRate = 100;
    return d;
}

TEST_F(HourlyReportText, Heading) {
    struct Case {
        const char* name;
        std::optional<QString> crew;
        QString shiftWord;
        std::optional<QString> clerk;
        std::optional<QString> supervisor;
        QStringList heading;
    };
    const Case cases[] = {
        {"crew, clerk and supervisor", "A", "MORNING", "Thandi Mokoena", "Sipho Dlamini",
         {"*NPIT*", " *DATE: 05/03/2026*", " *SHIFT: A  SHIFT/MORNING*", " *CONTROLLER: Thandi Mokoena/Sipho Dlamini*"}},
        {"no crew, a night shift", std::nullopt, "NIGHT", "Thandi Mokoena", "Sipho Dlamini",
         {"*NPIT*", " *DATE: 05/03/2026*", " *SHIFT: " + kDash + "  SHIFT/NIGHT*",
          " *CONTROLLER: Thandi Mokoena/Sipho Dlamini*"}},
        {"no clerk", "C", "MORNING", std::nullopt, "Sipho Dlamini",
         {"*NPIT*", " *DATE: 05/03/2026*", " *SHIFT: C  SHIFT/MORNING*", " *CONTROLLER: " + kDash + "/Sipho Dlamini*"}},
        {"no supervisor", "B", "MORNING", "Thandi Mokoena", std::nullopt,
         {"*NPIT*", " *DATE: 05/03/2026*", " *SHIFT: B  SHIFT/MORNING*", " *CONTROLLER: Thandi Mokoena/" + kDash + "*"}},
        {"none of them", std::nullopt, "MORNING", std::nullopt, std::nullopt,
         {"*NPIT*", " *DATE: 05/03/2026*", " *SHIFT: " + kDash + "  SHIFT/MORNING*",
          " *CONTROLLER: " + kDash + "/" + kDash + "*"}},
    };
    // Only the first four lines are compared, so the rest of the message does not matter here. A
    // missing crew, clerk or supervisor becomes a dash in its place while the text around it,
    // including the two spaces after the crew, stays the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HourlyReport r = bareReport();
        r.crew = c.crew;
        r.shiftWord = c.shiftWord;
        r.clerk = c.clerk;
        r.supervisor = c.supervisor;
        expectLines(hourlyReportLines(r, true).mid(0, 4), c.heading);
    }
}

TEST_F(HourlyReportText, AReportWithoutDiggers) {
    HourlyReport r = bareReport();
    // The half rounds up, so 412.5 prints as 413. With coal as the only kind in progressiveShares,
    // no separate line for total coal follows.
    r.progressive = {{"Coal", 412.5}};
    r.progressiveShares = {{KindBucket::coal, 30, 412.5, {"Coal"}}};
    const QStringList head{"*NPIT*", " *DATE: 05/03/2026*", " *SHIFT: A  SHIFT/MORNING*",
                           " *CONTROLLER: Thandi Mokoena/Sipho Dlamini*"};
    // With no diggers, one sentence naming the hour replaces their sections. The hour's total was
    // never set and prints a dash rather than a zero.
    expectLines(hourlyReportLines(r, true), head + QStringList{
                                                       "",
                                                       "Nothing captured for 10:00 - 11:00",
                                                       "",
                                                       "*TOTAL BCM*= " + kDash,
                                                       "",
                                                       "*PROGRESSIVE BCMs COAL*= 413",
                                                       "",
                                                       " *Daily Day Works /Delays/ Breakdowns*",
                                                       "-",
                                                   });
    // Its stops still follow the heading of the stops.
    r.delays = {{std::nullopt, DowntimeCategory::weather, "Lightning", at(9, 30), at(9, 45)}};
    // A stop without a machine prints its description straight after the glyph, with no fleet
    // number.
    EXPECT_EQ(hourlyReportLines(r, true).last(), "- " + kRain + " Lightning 09:30 - 09:45 - 15m");
}

TEST_F(HourlyReportText, OneKindAgainstTwo) {
    HourlyReport one = bareReport();
    // With a single kind, a line per kind would only repeat the total, so none of the three sorts
    // of such lines may appear.
    one.diggers = {loadedDigger("EX01", 80)};
    one.totalBcm = 80;
    one.shares = {{KindBucket::coal, 4, 80, {"Coal"}}};
    one.progressiveShares = one.shares;
    for (const QString& line : hourlyReportLines(one, false)) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("*TOTAL COAL"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("Coal: "))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("*PROGRESSIVE BCMs TOTAL"))) << line.toStdString();
    }

    // Three kinds of 10.4, 20.3 and 30.3 print 11, 20 and 30: they add up to 61.
    HourlyReport two = bareReport();
    HourlyDigger d = loadedDigger("EX01", 61);
    d.trucks = {{"AD01", 1, {}}, {"AD02", 2, {}}, {"AD03", 3, {}}};
    d.loads = 6;
    // Rounded one by one, the shares give 10 + 20 + 30 = 60, one short of 61. The missing unit
    // goes to coal, whose fraction of 0.4 is the largest, and so the printed lines add up to the
    // printed total.
    d.shares = {{KindBucket::coal, 1, 10.4, {"Coal", "Coal fines"}},
                {KindBucket::waste, 2, 20.3, {"Overburden"}},
                {KindBucket::other, 3, 30.3, {}}};
    two.diggers = {d};
    two.totalBcm = 61;
    two.shares = d.shares;
    two.progressiveShares = d.shares;
    const QStringList lines = hourlyReportLines(two, false);
    // Finds where a block starts. The ASSERT before each slice stops the test when the line is
    // missing, since a slice taken from -1 would say nothing useful.
    const auto from = [&](const QString& first) { return lines.indexOf(first); };
    ASSERT_NE(from("Total Loads : 6"), -1);
    // This also covers the wording: one load is singular, several material names are joined with a
    // slash, and a share without names has no brackets.
    expectLines(lines.mid(from("Total Loads : 6"), 5), {"Total Loads : 6", "Coal: 1 load = 11 BCM (COAL / COAL FINES)",
                                                      "Waste: 2 loads = 20 BCM (OVERBURDEN)",
                                                      "Other: 3 loads = 30 BCM", "Actual Rate/Hour: 61"});
    ASSERT_NE(from("*TOTAL BCM*= 61"), -1);
    expectLines(lines.mid(from("*TOTAL BCM*= 61"), 7),
                {"*TOTAL BCM*= 61", "", "*TOTAL COAL BCM*= 11", "", "*TOTAL WASTE BCM*= 20", "", "*TOTAL OTHER BCM*= 30"});
    ASSERT_NE(from("*PROGRESSIVE BCMs TOTAL COAL*= 11"), -1);
    expectLines(lines.mid(from("*PROGRESSIVE BCMs TOTAL COAL*= 11"), 5),
                {"*PROGRESSIVE BCMs TOTAL COAL*= 11", "", "*PROGRESSIVE BCMs TOTAL WASTE*= 20", "",
                 "*PROGRESSIVE BCMs TOTAL OTHER*= 30"});
}

TEST_F(HourlyReportText, ARunningHourAndAPastHour) {
    HourlyReport r = bareReport();
    // No loads and no volume are set, which gives a dash for the actual rate. In a running hour
    // the dash stands alone, without the minutes.
    HourlyDigger quiet;
    quiet.fleetNo = QStringLiteral("EX02");
    quiet.plannedRate = 100;
    r.diggers = {loadedDigger("EX01", 110), quiet};
    r.totalBcm = 110;
    r.plannedBcm = 100;
    r.delays = {{"AD02", DowntimeCategory::diesel_filling, "Waiting at bowser", at(10, 45), std::nullopt}};

    struct Case {
        const char* name;
        Instant now;
        bool running;
        qint64 minutesIn;
        QStringList rates;  // EX01's rate lines, then EX02's
        QString total;
        QString stop;
    };
    // While the hour runs, its volume is incomplete: the rate tells how far in it was taken, and
    // neither the plan nor a glyph is shown. Once it is past, 110 against 100 gets the green glyph
    // on both the rate and the total.
    const Case cases[] = {
        {"running", at(10, 50, 30), true, 50,
         {"Actual Rate/Hour: 110 BCM, 50 min into the hour", "Actual Rate/Hour: " + kDash},
         "*TOTAL BCM*= 110",
         "- " + kPump + " AD02 Waiting at bowser since 10:45 - 5m and counting"},
        {"past", at(11, 20), false, 80,
         {"Actual Rate/Hour: 110 " + kGreen, "Planned Rate/Hour: 100", "Actual Rate/Hour: " + kDash,
          "Planned Rate/Hour: 100"},
         "*TOTAL BCM*= 110 " + kGreen,
         "- " + kPump + " AD02 Waiting at bowser since 10:45 - 15m to 11:00, still down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The report is reused, so each case sets all three fields to agree: 10:50:30 is 50 whole
        // minutes after 10:00, and 11:20 is 80. The open stop since 10:45 then reads 5m, cut from
        // five and a half minutes, or 15m up to 11:00.
        r.now = c.now;
        r.running = c.running;
        r.minutesIn = c.minutesIn;
        const QStringList lines = hourlyReportLines(r, true);
        // Collects the rate lines of both diggers in order. A planned rate printed in the running
        // case would turn up as an extra line.
        QStringList rates;
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("Actual Rate")) || line.startsWith(QStringLiteral("Planned Rate"))) rates << line;
        }
        expectLines(rates, c.rates);
        EXPECT_TRUE(lines.contains(c.total));
        EXPECT_EQ(lines.last(), c.stop);
    }
}

TEST_F(HourlyReportText, StopSpans) {
    const auto resumed = [](const Instant& from, const Instant& to) {
        return HourlyDelay{"EX01", DowntimeCategory::production, "x", from, to};
    };
    const HourlyDelay open{"EX01", DowntimeCategory::production, "x", at(10, 10), std::nullopt};
    struct Case {
        const char* name;
        QString got;
        QString expected;
    };
    // The day that needs no date. An instant on another day is printed with its day and month, as
    // in 4 Mar 22:15 against 5 March.
    const Instant ref = at(10);
    // Lengths are cut to whole minutes, never rounded up: 59.5 seconds is 0m, and a microsecond
    // short of 10:01 still reads 10:00. A part that is zero is left out once there are hours, so
    // 60 minutes is 1h and 10:10 to 00:10 the next day is 14h. Days are not split off the length.
    const Case cases[] = {
        {"59 minutes", stopSpan(resumed(at(10), at(10, 59)), at(11), ref, false), "10:00 - 10:59 - 59m"},
        {"60 minutes", stopSpan(resumed(at(10), at(11)), at(11), ref, false), "10:00 - 11:00 - 1h"},
        {"65 minutes", stopSpan(resumed(at(9, 55), at(11)), at(11), ref, false), "09:55 - 11:00 - 1h 5m"},
        {"59 seconds and a half", stopSpan(resumed(at(10, 5), at(10, 5, 59).addMSecs(500)), at(11), ref, false),
         "10:05 - 10:05 - 0m"},
        {"a minute less a microsecond", stopSpan(resumed(at(10), at(10, 1).addMicros(-1)), at(11), ref, false),
         "10:00 - 10:00 - 0m"},
        {"open, under a minute, while the hour runs", stopSpan(open, at(10, 10, 40), ref, true),
         "since 10:10 - 0m and counting"},
        {"open, measured to the end of a past hour", stopSpan(open, at(11), ref, false),
         "since 10:10 - 50m to 11:00, still down"},
        {"open, a stop from the day before", stopSpan({"EX01", DowntimeCategory::production, "x",
                                                       Instant::local(2026, 3, 4, 22, 15), std::nullopt},
                                                      at(11), ref, false),
         "since 4 Mar 22:15 - 12h 45m to 11:00, still down"},
        {"resumed, from the day before", stopSpan(resumed(Instant::local(2026, 3, 4, 22, 15), at(1, 30)), at(11), ref, false),
         "4 Mar 22:15 - 01:30 - 3h 15m"},
        {"measured to the next day", stopSpan(open, Instant::local(2026, 3, 6, 0, 10), ref, false),
         "since 10:10 - 14h to 6 Mar 00:10, still down"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }

    // In the message, against the report's hour.
    HourlyReport r = bareReport();
    // The reported hour starts at midnight, so the stop began on the day before the report's hour
    // and carries its date. From 23:50 to 00:20 is 30 minutes.
    r.hour = at(0);
    r.hourEnd = at(1);
    r.now = at(1, 40);
    r.delays = {resumed(Instant::local(2026, 3, 4, 23, 50), at(0, 20))};
    EXPECT_EQ(hourlyReportLines(r, false).last(), "- EX01 x 4 Mar 23:50 - 00:20 - 30m");
}

// The measuring point is the earlier of the clock and the end of the hour, 11:00 here. The three
// cases put the clock before, at and after that end.
TEST_F(HourlyReportText, StopsAreMeasuredToTheClockOrTheHoursEnd) {
    HourlyReport r = bareReport();
    r.now = at(10, 30);
    EXPECT_EQ(stopsAsOf(r), at(10, 30));
    r.now = at(11);
    EXPECT_EQ(stopsAsOf(r), at(11));
    r.now = at(12);
    EXPECT_EQ(stopsAsOf(r), at(11));
}

// Needs no fixed zone, because no time is printed.
TEST(HourlyReportGlyphs, CauseGlyphs) {
    struct Case {
        DowntimeCategory category;
        const char* description;
        QString glyph;
    };
    // The category is looked at first: engineering keeps the wrench and blasting its own glyph
    // even when the description speaks of standby. Other categories get the pause glyph only for
    // standby as a whole word in any case, written together or with one space or hyphen. That is
    // why standbys, grandstand by and a double space give nothing.
    const Case cases[] = {
        {DowntimeCategory::engineering, "Hose burst", kWrench},
        {DowntimeCategory::engineering, "Standby for a fitter", kWrench},
        {DowntimeCategory::diesel_filling, "Bowser", kPump},
        {DowntimeCategory::weather, "Rain", kRain},
        {DowntimeCategory::blasting, "Stand by for the blast", kBlast},
        {DowntimeCategory::production, "standby", kPause},
        {DowntimeCategory::production, "On stand-by: no trucks", kPause},
        {DowntimeCategory::meeting, "Crew on STAND BY", kPause},
        {DowntimeCategory::dust, "Stand-By", kPause},
        {DowntimeCategory::late_start_up, "(standby)", kPause},
        {DowntimeCategory::production, "standbys", QString()},
        {DowntimeCategory::production, "grandstand by the ramp", QString()},
        {DowntimeCategory::production, "stand  by", QString()},
        {DowntimeCategory::relocation, "bystander", QString()},
        {DowntimeCategory::production, "No trucks", QString()},
        {DowntimeCategory::relocation, "", QString()},
    };
    for (const Case& c : cases) {
        const HourlyDelay stop{std::nullopt, c.category, QString::fromUtf8(c.description), Instant(), std::nullopt};
        EXPECT_EQ(causeGlyph(stop), c.glyph) << c.description;
    }
}

// Reaching the plan is onPlan, from 90 percent up to the plan is nearPlan, and less is behindPlan.
// Nothing is rounded first, so 99.9 of 100 is still nearPlan and 89.9 is behindPlan. A missing
// value, or a plan of zero or less, gives no band at all.
TEST(HourlyReportGlyphs, PlanBands) {
    struct Case {
        std::optional<double> actual;
        std::optional<double> plan;
        std::optional<PlanBand> band;
    };
    const Case cases[] = {
        {100, 100, PlanBand::onPlan},   {150, 100, PlanBand::onPlan},     {90, 100, PlanBand::nearPlan},
        {99.9, 100, PlanBand::nearPlan}, {89.9, 100, PlanBand::behindPlan}, {0, 100, PlanBand::behindPlan},
        {-5, 100, PlanBand::behindPlan}, {50, 0, std::nullopt},            {50, -10, std::nullopt},
        {std::nullopt, 100, std::nullopt}, {100, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The -1 serves the failure message only, where an absent value needs something to print.
        EXPECT_EQ(planBand(c.actual, c.plan), c.band) << c.actual.value_or(-1) << " of " << c.plan.value_or(-1);
    }
}

TEST_F(HourlyReportText, RolloversLoadTimesAndStates) {
    HourlyReport r = bareReport();
    HourlyDigger lateLoads = loadedDigger("EX01", 40);
    // The first field is the hour slot, the second the exact time if known. Without the second the
    // text falls back to the slot and says so; with it, 17:45 is printed and the slot is not.
    lateLoads.firstLoad = LoadTime{at(10), std::nullopt};
    lateLoads.lastLoad = LoadTime{at(17), at(17, 45)};
    // Each further digger gets a line of its own, so two entries make two lines.
    lateLoads.trucks = {{"AD01", 4, {"EX02", "EX03"}}};
    HourlyDigger stood;
    stood.fleetNo = QStringLiteral("EX02");
    stood.state = DiggerState::stood;
    stood.stoodReason = QStringLiteral("no trucks");
    // Zero loads is a known figure and prints as 0. The quiet digger leaves loads unset and gets a
    // dash, which keeps nothing hauled apart from nothing recorded.
    stood.loads = 0;
    stood.bcm = 0;
    HourlyDigger quiet;
    quiet.fleetNo = QStringLiteral("EX03");
    r.diggers = {lateLoads, stood, quiet};
    // The product is taken before rounding: the printed 3.3 x 81 would make 267, but 3.25 x 80.5
    // gives 262. The open rollover prints its opening hours without its block and adds nothing to
    // the total.
    r.rollovers = {{"DZ01", 1200, 1203.25, 80.5, std::nullopt}, {"DZ02", 1500, std::nullopt, 60, "B3"}};
    const QStringList lines = hourlyReportLines(r, false);

    EXPECT_TRUE(lines.contains(" *FIRST LOAD TIME:10:00 (hour only)*"));
    EXPECT_TRUE(lines.contains(" *LAST LOAD  TIME:17:45*"));
    EXPECT_TRUE(lines.contains("AD01 also hauled for EX02 this hour"));
    EXPECT_TRUE(lines.contains("AD01 also hauled for EX03 this hour"));
    EXPECT_TRUE(lines.contains("Stood: no trucks"));
    EXPECT_TRUE(lines.contains("No record for this hour"));
    EXPECT_TRUE(lines.contains("Total Loads : 0"));
    EXPECT_TRUE(lines.contains("Total Loads : " + kDash));
    EXPECT_TRUE(lines.contains(" *MATERIAL: " + kDash + "*"));
    EXPECT_TRUE(lines.contains(" *BLOCK: " + kDash + "*"));
    EXPECT_TRUE(lines.contains(" *FIRST LOAD TIME:*"));
    EXPECT_TRUE(lines.contains("Planned Rate/Hour: " + kDash));
    const qsizetype rollover = lines.indexOf(" *ROLLOVER*");
    ASSERT_NE(rollover, -1);
    // 3.25 hours of 80.5: 261.625 to the whole number.
    expectLines(lines.mid(rollover - 1, 5), {"", " *ROLLOVER*", "DZ01 = 3.3 h x 81 = 262", "DZ02 = from 1500.0, end owed",
                                             "", });
    EXPECT_TRUE(lines.contains("*PROGRESSIVE ROLLOVER BCMs*= 262"));

    // An open rollover alone prints no rollover total.
    r.rollovers = {{"DZ02", 1500, std::nullopt, 60, std::nullopt}};
    const QStringList open = hourlyReportLines(r, false);
    EXPECT_TRUE(open.contains("DZ02 = from 1500.0, end owed"));
    // With no closed rollover there is nothing to add up, and the total line is left out rather
    // than printed as zero.
    for (const QString& line : open) EXPECT_FALSE(line.startsWith("*PROGRESSIVE ROLLOVER")) << line.toStdString();
}

}  // namespace
}  // namespace qrd
