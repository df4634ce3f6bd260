// What the audit page shows of a list of findings: the overview's totals
// and tallies by site and check, a tab's filtered and ordered list, the
// period's tag, a finding's "where" line, a gap's length and the fact lines
// of a refused capture.
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "app/modules/audit/audit_figures.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace audit_figures;
using namespace std::chrono_literals;

// A finding of `code` at `site`; an explained one carries a note.
AuditFinding f(const char* site, const char* code, AuditSeverity severity, bool explained = false, int minute = 0,
               AuditTab tab = AuditTab::figures) {
    // The key ends in the minute, as in "n:meter_jump:5", so findings of one site and code can be
    // told apart in an expected order. Left at the default minute they share a key, and the
    // summary tests rely on such twins still being counted one by one.
    AuditFinding out;
    out.key = QStringLiteral("%1:%2:%3").arg(site, code).arg(minute);
    out.siteId = QString::fromLatin1(site);
    out.code = QString::fromLatin1(code);
    out.severity = severity;
    out.tab = tab;
    // Both instants are made in the zone in force at the call. A test that prints a day or a clock
    // time therefore sets up its FixedTz first; the tallies and the filter compare no printed
    // times and do without one.
    out.day = Instant::local(2026, 3, 9);
    out.at = Instant::local(2026, 3, 9, 10, minute);
    // A note is what makes a finding explained: it then leaves the serious and minor counts and is
    // counted as explained instead.
    if (explained) out.note = QStringLiteral("seen to");
    return out;
}
constexpr auto S = AuditSeverity::serious;
constexpr auto M = AuditSeverity::minor;

QStringList sitesOf(const AuditSummary& s) {
    QStringList out;
    // Written as open serious/open minor/explained, so "n 2/1/1" is two serious and one minor
    // still open, and one explained. The list keeps the summary's order, so comparing it checks
    // the sort as well as the counts.
    for (const AuditSiteCount& c : s.sites) out << QStringLiteral("%1 %2/%3/%4").arg(c.siteId).arg(c.serious).arg(c.minor).arg(c.explained);
    return out;
}
QStringList checksOf(const AuditSummary& s) {
    QStringList out;
    // The same three counts, under the check's code and not its title, so a rewording in the
    // catalogue leaves these expectations alone.
    for (const AuditCheckCount& c : s.checks) out << QStringLiteral("%1 %2/%3/%4").arg(c.check.code).arg(c.serious).arg(c.minor).arg(c.explained);
    return out;
}
// Kept in list order, so a wrong order fails a comparison just as a missing finding does.
QStringList keysOf(const QList<AuditFinding>& list) {
    QStringList out;
    for (const AuditFinding& x : list) out << x.key;
    return out;
}

TEST(AuditSummaryTest, NoFindingsGiveTheGivenSitesWithZerosAndNoChecks) {
    // The given sites get a row before a single finding is counted, while checks get theirs from
    // findings.
    const AuditSummary s = auditSummary({}, {"n", "s"});
    EXPECT_EQ(s.serious, 0);
    EXPECT_EQ(s.minor, 0);
    EXPECT_EQ(s.explained, 0);
    EXPECT_EQ(sitesOf(s), (QStringList{"n 0/0/0", "s 0/0/0"}));
    EXPECT_TRUE(s.checks.isEmpty());
    // With no open finding there is no worst check: an empty optional, not an empty code.
    EXPECT_EQ(s.sites[0].worst(), std::nullopt);
}

TEST(AuditSummaryTest, TalliesBySiteAndCheckSortedByOpenSeriousThenOpenWithTheOrderMetKept) {
    const QList<AuditFinding> findings = {
        f("n", "meter_jump", S),       f("n", "meter_jump", S),        f("n", "fuel_idle", M),
        f("s", "tank_dip", S),         f("s", "tank_dip", S),          // s: as serious as n, fewer open
        f("x", "late_approval", M, true),                               // a site not given, explained only
        f("e", "fuel_idle", M),        f("e", "fuel_idle", M),         // a given site with minor only
        f("n", "meter_jump", S, true), f("z", "weird_code", M),
    };
    // The given order differs from the expected one, so a sort that did nothing would fail. The
    // explained meter_jump is serious but not counted as such: 2 at n and 2 at s make the 4 below.
    const AuditSummary s = auditSummary(findings, {"s", "e", "n", "quiet"});
    EXPECT_EQ(s.serious, 4);
    EXPECT_EQ(s.minor, 4);
    EXPECT_EQ(s.explained, 2);
    // n and s both hold 2 serious; n has more open findings. The rest keep
    // the order made: given ones (e, quiet), then those met (x, z).
    EXPECT_EQ(sitesOf(s), (QStringList{"n 2/1/1", "s 2/0/0", "e 0/2/0", "z 0/1/0", "quiet 0/0/0", "x 0/0/1"}));
    // Open serious findings outrank the number open: fuel_idle has three open but follows two
    // checks with two serious each. Those two tie, and meter_jump was met first. The
    // explained-only late_approval comes last although it was met before weird_code.
    EXPECT_EQ(checksOf(s), (QStringList{"meter_jump 2/0/1", "tank_dip 2/0/0", "fuel_idle 0/3/0", "weird_code 0/1/0",
                                        "late_approval 0/0/1"}));
    EXPECT_EQ(s.checks[3].check.title, "weird code");  // from the catalogue's fall-back
}

TEST(AuditSummaryTest, TheSortIsStableBetweenEquals) {
    // Two sites with two serious findings each and one minor: the one given first stays first.
    const QList<AuditFinding> findings = {f("b", "meter_jump", S), f("b", "meter_jump", S), f("b", "fuel_idle", M),
                                          f("a", "tank_dip", S),   f("a", "tank_dip", S),   f("a", "fuel_idle", M)};
    // The findings name b first in both calls, so it is the order of the given sites that settles
    // the tie.
    EXPECT_EQ(sitesOf(auditSummary(findings, {"a", "b"})), (QStringList{"a 2/1/0", "b 2/1/0"}));
    EXPECT_EQ(sitesOf(auditSummary(findings, {"b", "a"})), (QStringList{"b 2/1/0", "a 2/1/0"}));
}

TEST(AuditSummaryTest, TheWorstCheckOfASiteIsTheMostOpenTheFirstCountedAmongEquals) {
    const QList<AuditFinding> findings = {f("n", "fuel_idle", M), f("n", "tank_dip", S), f("n", "tank_dip", M),
                                          f("n", "fuel_idle", S), f("n", "meter_jump", S, true),
                                          f("n", "meter_jump", S, true), f("n", "meter_jump", S, true)};
    const AuditSummary s = auditSummary(findings, {"n"});
    ASSERT_EQ(s.sites.size(), 1);
    EXPECT_EQ(s.sites[0].worst(), "fuel_idle");  // two each; fuel_idle counted first; explained ones do not count
    // Without its second finding fuel_idle has one open against tank_dip's two, so being counted
    // first no longer helps it.
    const AuditSummary t = auditSummary({f("n", "fuel_idle", M), f("n", "tank_dip", S), f("n", "tank_dip", M)}, {"n"});
    EXPECT_EQ(t.sites[0].worst(), "tank_dip");
}

TEST(AuditFilterTest, EachShowSeriousOnlyCodeAndTabTogetherAndTheOrder) {
    // The minutes run 5, 1, 9, 7, 3, 8 with severities mixed, so neither the input order nor the
    // time alone gives the expected lists.
    const QList<AuditFinding> all = {
        f("n", "meter_jump", M, false, 5),
        f("n", "meter_jump", S, false, 1),
        f("n", "meter_jump", S, true, 9),
        f("n", "tank_dip", S, false, 7, AuditTab::books),
        f("n", "late_approval", M, true, 3, AuditTab::process),
        f("n", "fuel_idle", S, false, 8),
    };
    struct Case {
        const char* name;
        // No value means findings of any code pass.
        std::optional<QString> code;
        bool seriousOnly;
        AuditShow show;
        AuditTab tab;
        QStringList want;
    };
    // The conditions narrow together: tank_dip sits on the books tab, so asking for it on the
    // process tab gives nothing. The overview tab does not narrow. Severity comes before time,
    // which puts the serious finding of minute 1 ahead of the minor one of minute 5, and being
    // explained does not move a finding down.
    const Case cases[] = {
        {"everything on the overview: serious first, later first", std::nullopt, false, AuditShow::all, AuditTab::overview,
         {"n:meter_jump:9", "n:fuel_idle:8", "n:tank_dip:7", "n:meter_jump:1", "n:meter_jump:5", "n:late_approval:3"}},
        {"open only", std::nullopt, false, AuditShow::open, AuditTab::overview,
         {"n:fuel_idle:8", "n:tank_dip:7", "n:meter_jump:1", "n:meter_jump:5"}},
        {"explained ignores open ones with serious-only off", std::nullopt, false, AuditShow::explained, AuditTab::overview,
         {"n:meter_jump:9", "n:late_approval:3"}},
        {"all serious, open and explained", std::nullopt, true, AuditShow::all, AuditTab::overview,
         {"n:meter_jump:9", "n:fuel_idle:8", "n:tank_dip:7", "n:meter_jump:1"}},
        {"the figures tab", std::nullopt, false, AuditShow::all, AuditTab::figures,
         {"n:meter_jump:9", "n:fuel_idle:8", "n:meter_jump:1", "n:meter_jump:5"}},
        {"one code, open, serious", QStringLiteral("meter_jump"), true, AuditShow::open, AuditTab::figures, {"n:meter_jump:1"}},
        {"a code on another tab", QStringLiteral("tank_dip"), false, AuditShow::all, AuditTab::process, {}},
        {"books", std::nullopt, false, AuditShow::open, AuditTab::books, {"n:tank_dip:7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(auditFilter(all, c.code, c.seriousOnly, c.show, c.tab)), c.want);
    }
}

TEST(AuditPeriodTagTest, EachPeriodAndAWeekInOneMonthOrAcrossTwo) {
    // Set before the first local instant is made, since the tags are read back in the same zone.
    test::FixedTz tz{"Africa/Johannesburg"};
    const Instant feb3 = Instant::local(2026, 2, 3);
    EXPECT_EQ(auditPeriodTag(PerfPeriod::hour, feb3), "3 Feb");
    EXPECT_EQ(auditPeriodTag(PerfPeriod::day, feb3), "3 Feb");
    // A week ends six days after its start: 3 + 6 = 9. The month is written once when both ends
    // share it.
    EXPECT_EQ(auditPeriodTag(PerfPeriod::week, feb3), "3–9 Feb");
    // Six days on from 30 January is 5 February, so each end needs its own month. The next case
    // crosses into a new year, which the tag leaves out.
    EXPECT_EQ(auditPeriodTag(PerfPeriod::week, Instant::local(2026, 1, 30)), "30 Jan–5 Feb");
    EXPECT_EQ(auditPeriodTag(PerfPeriod::week, Instant::local(2026, 12, 28)), "28 Dec–3 Jan");
    EXPECT_EQ(auditPeriodTag(PerfPeriod::month, Instant::local(2026, 2, 1)), "Feb 2026");
    // A year is tagged by the month it starts in, with the same wording as a month.
    EXPECT_EQ(auditPeriodTag(PerfPeriod::year, Instant::local(2026, 1, 1)), "Jan 2026");
}

TEST(AuditWhereTest, TheSiteTheDayAndTheShiftWhenThereIsOne) {
    test::FixedTz tz{"Africa/Johannesburg"};
    AuditFinding x = f("n", "meter_jump", S);
    x.day = Instant::local(2026, 2, 3);
    EXPECT_EQ(auditWhere(x, "NPIT"), "NPIT · Tue 3 Feb");
    x.shiftType = QStringLiteral("day");
    EXPECT_EQ(auditWhere(x, "NPIT"), "NPIT · Tue 3 Feb · Day shift");
    x.shiftType = QStringLiteral("night");
    EXPECT_EQ(auditWhere(x, "NPIT"), "NPIT · Tue 3 Feb · Night shift");
    // A shift type without a wording is left out, not shown raw.
    x.shiftType = QStringLiteral("swing");
    EXPECT_EQ(auditWhere(x, "NPIT"), "NPIT · Tue 3 Feb");
}

TEST(AuditGapTest, WholeUnitsCountedDownAroundEachBoundary) {
    struct Case {
        Instant::Micros gap;
        const char* said;
    };
    // Units are cut, never rounded, and at most two are shown: 59 min 59 s stays "59 min", and
    // from a day up the minutes go, so 25 h 30 min reads "1 day 1 h". A second unit of zero is
    // dropped, as in "1 day" for 24 h 59 min.
    const Case cases[] = {
        {0s, "0 min"},
        {59s, "0 min"},
        {59min + 59s, "59 min"},
        {1h, "1 h"},
        {1h + 59s, "1 h"},
        {1h + 1min, "1 h 1 min"},
        {23h + 59min + 59s, "23 h 59 min"},
        {24h, "1 day"},
        {24h + 59min, "1 day"},
        {25h + 30min, "1 day 1 h"},
        {48h, "2 days"},
        {-(25h + 30min), "1 day 1 h"},  // the sign is dropped
    };
    for (const Case& c : cases) EXPECT_EQ(auditGap(c.gap), c.said) << c.gap.count();
}

class AuditFactsTest : public ::testing::Test {
protected:
    // Two hours ahead of UTC with no summer time, so 08:00Z in the data prints as 10:00.
    test::FixedTz tz_{"Africa/Johannesburg"};

    static AuditFinding refused(const char* json) {
        AuditFinding x = f("n", "refused_capture", S, false, 0, AuditTab::process);
        // Text that does not parse gives an empty object without an error, so a slip in a test's
        // JSON shows up as missing lines.
        x.data = QJsonDocument::fromJson(QByteArray(json)).object();
        return x;
    }
    static QStringList lines(const QList<AuditFact>& facts) {
        QStringList out;
        for (const auto& [label, value] : facts) out << label + QStringLiteral(": ") + value;
        return out;
    }
};

TEST_F(AuditFactsTest, EveryLineOfARefusedCapture) {
    // 08:00Z and 10:00+02:00 are one instant and give one hour; the hours are sorted, and "soon"
    // and 5 are skipped. The arrival is measured from the last log: 09:40Z to 11:00Z the next day
    // is 25 h 20 min, cut to "1 day 1 h". Approval at 06:30Z is 4 h 30 min before the arrival,
    // while the closing came after it and gets no such remark.
    const AuditFinding x = refused(R"({
        "materials": ["Coal", "Waste"], "diggers": ["EX01"], "trucks": ["AD07", "AD09"],
        "hours": ["2026-03-09T08:00:00Z", "2026-03-09T10:00:00+02:00", "2026-03-09T07:00:00Z", "soon", 5],
        "logged_first": "2026-03-09T08:10:00Z", "logged_last": "2026-03-09T09:40:00Z",
        "first": "2026-03-10T11:00:00Z",
        "approved_at": "2026-03-10T06:30:00Z", "approved_by": "Sipho",
        "closed_at": "2026-03-10T12:00:00Z", "closed_by": "Naledi"})");
    EXPECT_EQ(lines(auditFacts(x, "NPIT · Mon 9 Mar · Day shift")),
              (QStringList{
                  "Shift: NPIT · Mon 9 Mar · Day shift",
                  "Material: Coal, Waste",
                  "Machines: EX01 → AD07, AD09",
                  "Hours: 09:00–10:00, 10:00–11:00",
                  "Logged on the device: Mon 9 Mar 10:10 to Mon 9 Mar 11:40",
                  "Reached the server: Tue 10 Mar 13:00, 1 day 1 h after it was logged: the device was offline",
                  "Shift approved: Tue 10 Mar 08:30 by Sipho, 4 h 30 min before this arrived",
                  "Shift closed: Tue 10 Mar 14:00 by Naledi",
              }));
}

TEST_F(AuditFactsTest, LinesAreLeftOutWhenTheirDetailsAreMissing) {
    struct Case {
        const char* name;
        const char* json;
        QStringList want;
    };
    // The offline remark needs a delay of more than 15 minutes: exactly 15 min has none, and 15
    // min 1 s has it but still reads "15 min" because the gap is cut. Empty lists count as
    // missing. Equal hours are merged before the label is chosen, hence "Hour" in the singular,
    // and equal log times print once.
    const Case cases[] = {
        {"nothing but the shift", R"({"materials": [], "diggers": [], "trucks": []})", {"Shift: S"}},
        {"trucks alone", R"({"trucks": ["AD07"]})", {"Shift: S", "Machines: AD07"}},
        {"diggers alone", R"({"diggers": ["EX01", "EX02"]})", {"Shift: S", "Machines: EX01, EX02"}},
        {"one hour in two offsets", R"({"hours": ["2026-03-09T08:00:00Z", "2026-03-09T08:00:00+00:00"]})",
         {"Shift: S", "Hour: 10:00–11:00"}},
        {"hours that are no instants", R"({"hours": ["x", 7]})", {"Shift: S"}},
        {"logged once, and the same instant twice",
         R"({"logged_first": "2026-03-09T08:00:00Z", "logged_last": "2026-03-09T10:00:00+02:00"})",
         {"Shift: S", "Logged on the device: Mon 9 Mar 10:00"}},
        {"arrived exactly 15 minutes after the last log",
         R"({"logged_last": "2026-03-09T08:00:00Z", "first": "2026-03-09T08:15:00Z"})",
         {"Shift: S", "Reached the server: Mon 9 Mar 10:15"}},
        {"one second more",
         R"({"logged_last": "2026-03-09T08:00:00Z", "first": "2026-03-09T08:15:01Z"})",
         {"Shift: S", "Reached the server: Mon 9 Mar 10:15, 15 min after it was logged: the device was offline"}},
        {"a minute under",
         R"({"logged_last": "2026-03-09T08:00:00Z", "first": "2026-03-09T08:14:00Z"})",
         {"Shift: S", "Reached the server: Mon 9 Mar 10:14"}},
        {"approved before, closed after the arrival, nobody named",
         R"({"first": "2026-03-09T12:00:00Z", "approved_at": "2026-03-09T11:00:00Z", "closed_at": "2026-03-09T13:00:00Z"})",
         {"Shift: S", "Reached the server: Mon 9 Mar 14:00", "Shift approved: Mon 9 Mar 13:00, 1 h before this arrived",
          "Shift closed: Mon 9 Mar 15:00"}},
        {"approval without an arrival", R"({"approved_at": "2026-03-09T11:00:00Z", "approved_by": "Sipho"})",
         {"Shift: S", "Shift approved: Mon 9 Mar 13:00 by Sipho"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shift line is the given text unchanged, which is why it stands in each expected list
        // even when the data holds nothing usable.
        EXPECT_EQ(lines(auditFacts(refused(c.json), "S")), c.want);
    }
}

TEST_F(AuditFactsTest, OtherChecksHaveNoFacts) {
    AuditFinding x = refused(R"({"materials": ["Coal"]})");
    // The data would give a material line for a refused capture. Changing the code alone removes
    // that line and the shift line too.
    x.code = QStringLiteral("meter_jump");
    EXPECT_TRUE(auditFacts(x, "S").isEmpty());
}

}  // namespace
}  // namespace qrd
