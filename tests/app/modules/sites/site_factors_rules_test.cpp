// The rules of "Rate and hours": a month's fields from its own row, a
// prefill row or neither; number and percentage texts and "," read as the
// decimal mark; the from day; the capacity's three states; each check of a
// filing and what it hands on; the strip's months, the chips' states and
// keys, the source badge's cases and the rate history's lines.
#include "app/modules/sites/site_factors_rules.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd::test {
namespace {

using namespace factors_rules;

// Builds a filled-in row so that a test names only what it is about. Every optional figure but the
// rate is set, and so are the notes, which means a test of the empty case has to clear them
// itself. No end reason is set here.
SiteFactors row(const QString& id, QDate starts, std::optional<double> rate, FactorSource source = FactorSource::custom) {
    SiteFactors f;
    f.id = id;
    f.siteId = QStringLiteral("site-n");
    // The period is the first of the month while effectiveFrom keeps the day, so a row starting on
    // 3 May has the period 1 May. Two rows of one month therefore share a period and differ in
    // effectiveFrom.
    f.period = Instant::localMidnight(QDate(starts.year(), starts.month(), 1));
    f.effectiveFrom = Instant::localMidnight(starts);
    f.bcmPerHour = rate;
    f.scheduledHours = 22;
    f.fatigueHours = 1.5;
    f.otherLossHours = 0.5;
    f.coalDensity = 1.45;
    // Shares are held as fractions of one: 0.06 here is the "6" of the form, and 0.035 is "3.5".
    f.rehandlePct = 0.06;
    f.blastGainPct = 0.035;
    f.notes = QStringLiteral("Agreed at the morning meeting");
    f.source = source;
    return f;
}

// Holds one time zone for the length of each test. The rows are built from local midnights and the
// rules turn them back into days, so the days in the expected texts rest on a known zone.
class FactorsRules : public ::testing::Test {
protected:
    FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(FactorsRules, AMonthsFieldsFromItsOwnRowAPrefillRowOrNeither) {
    struct Case {
        const char* name;
        std::optional<SiteFactors> own, prefill;
        Fields fields;
    };
    const SiteFactors july = row("f-jul", QDate(2026, 7, 1), 212.5);
    // This row carries notes, yet the form prefilled from it expects an empty notes field: the
    // figures are borrowed and the notes are not. It has no rate, so the rate field is empty too.
    const SiteFactors may = row("f-may", QDate(2026, 5, 3), std::nullopt);
    // Fields are listed as rate, scheduled hours, fatigue, other loss, density, rehandle, blast
    // gain and notes. With no row at all the form still starts with 24 hours, losses of 0 and a
    // density of 1.5, while the rate and both percentages stay empty.
    const Case cases[] = {
        {"no rows anywhere", std::nullopt, std::nullopt, {"", "24", "0", "0", "1.5", "", "", ""}},
        {"only an earlier month's row", std::nullopt, may, {"", "22", "1.5", "0.5", "1.45", "6", "3.5", ""}},
        {"its own row", july, std::nullopt,
         {"212.5", "22", "1.5", "0.5", "1.45", "6", "3.5", "Agreed at the morning meeting"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(fieldsFor(k.own, k.prefill), k.fields);
    }
}

TEST_F(FactorsRules, NumbersAsTheFieldsWriteAndReadThem) {
    EXPECT_EQ(numText(std::nullopt), "");
    EXPECT_EQ(numText(24.0), "24");
    // Nought is a figure and is written out; only a missing value gives an empty text.
    EXPECT_EQ(numText(0.0), "0");
    EXPECT_EQ(numText(17.3), "17.3");
    EXPECT_EQ(numText(1.5), "1.5");
    EXPECT_EQ(pctText(0.06), "6") << "a share shown back as its percentage";
    // In doubles 0.07 * 100 is 7.000000000000001, so the text has to be rounded for the field to
    // show a plain 7.
    EXPECT_EQ(pctText(0.07), "7");
    EXPECT_EQ(pctText(0.035), "3.5");
    EXPECT_EQ(pctText(std::nullopt), "");
    struct Case {
        const char* typed;
        std::optional<double> read;
    };
    // The whole text must be one number once trimmed, so "1.2.3" gives nothing rather than 1.2. A
    // negative number is read as it stands; turning it down is left to problemOf.
    const Case cases[] = {{"17,3", 17.3}, {" 24 ", 24.0}, {"", std::nullopt}, {"  ", std::nullopt},
                          {"abc", std::nullopt}, {"1,5", 1.5}, {"-2", -2.0}, {"1.2.3", std::nullopt}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        EXPECT_EQ(parse(QString::fromLatin1(k.typed)), k.read);
    }
    // Letters read as nothing, and the hours then count as 24.
    EXPECT_EQ(capacityOf("", "abc", "0", "0").hours, 24);
}

TEST_F(FactorsRules, TheFromDayOfTheCurrentAndAnotherMonth) {
    const QDate today(2026, 7, 14);
    // The month is passed as its first day. When it is the month of today the answer is today, the
    // 14th, and not the 1st; May gives its own first day.
    EXPECT_EQ(defaultFrom(QDate(2026, 7, 1), today), today);
    EXPECT_EQ(defaultFrom(QDate(2026, 5, 1), today), QDate(2026, 5, 1));
    EXPECT_EQ(defaultFrom(QDate(2025, 7, 1), today), QDate(2025, 7, 1)) << "the same month of another year";
}

TEST_F(FactorsRules, TheCapacitysThreeStates) {
    struct Case {
        const char* name;
        const char *rate, *hours, *fatigue, *other;
        // An overrun is decided before a missing rate: the fourth case has no rate and is still
        // over. Losses equal to the hours are over as well, since 12 - 10 - 2 leaves nothing to
        // work, although problemOf lets equal losses be filed.
        CapacityState state;
        QString hoursLine, resultLine;
    };
    // Traced for the first case: 24 - 2 - 4.7 = 17.3 hours, and 200 * 17.3 = 3,460.0. Rate and
    // result keep one decimal, hours drop a trailing zero, and 10 - 8 - 5 = -3 is shown as 0. The
    // escapes are a true minus and multiplication sign, so a typed hyphen or x would not match.
    const Case cases[] = {
        {"complete", "200", "24", "2", "4.7", CapacityState::complete,
         "24 \u2212 2 fatigue \u2212 4.7 other = 17.3 productive hours", "200.0 \u00d7 17.3 h = 3,460.0 BCM"},
        {"no rate", "", "24", "1", "0", CapacityState::noRate, "24 \u2212 1 fatigue \u2212 0 other = 23 productive hours",
         "Fill in the rate and this month\u2019s figure appears here."},
        {"over: the losses are the day", "200", "12", "10", "2", CapacityState::over,
         "12 \u2212 10 fatigue \u2212 2 other = 0 productive hours", "The losses come to more than the day."},
        {"over, below nought shown as 0", "", "10", "8", "5", CapacityState::over,
         "10 \u2212 8 fatigue \u2212 5 other = 0 productive hours", "The losses come to more than the day."},
        {"empty hours count as 24 and 0", "100", "", "", "", CapacityState::complete,
         "24 \u2212 0 fatigue \u2212 0 other = 24 productive hours", "100.0 \u00d7 24 h = 2,400.0 BCM"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Capacity c = capacityOf(k.rate, k.hours, k.fatigue, k.other);
        EXPECT_EQ(c.state, k.state);
        EXPECT_EQ(c.hoursLine, k.hoursLine);
        EXPECT_EQ(c.resultLine, k.resultLine);
    }
}

TEST_F(FactorsRules, EachChecksMessageInOrderAndWhatIsSentWhenAllPass) {
    // A filing that passes every check. Each case below spoils a copy of it, so the message it
    // meets comes from the changed fields alone.
    const Fields good{"200", "24", "2", "4.7", "1.45", "6", "3", "  Agreed  "};
    struct Case {
        const char* name;
        Fields fields;
        std::optional<QString> problem;
    };
    // Copies good before changing it, which keeps one case from leaking into the next.
    auto with = [&](auto change) {
        Fields f = good;
        change(f);
        return f;
    };
    // The limits sit at the edges: 24 hours pass and 24.5 do not, losses of 20 + 4 pass and 20 + 5
    // = 25 do not. Rate and density differ when empty: a missing rate may be filed, a missing
    // density may not, and 0 is refused for both.
    const Case cases[] = {
        {"all pass", good, std::nullopt},
        {"hours of 0", with([](Fields& f) { f.scheduled = "0"; }), kHoursOutside},
        {"hours above 24", with([](Fields& f) { f.scheduled = "24,5"; }), kHoursOutside},
        {"hours of 24 and losses equal to them", with([](Fields& f) { f.fatigue = "20"; f.otherLoss = "4"; }),
         std::nullopt},
        {"a negative loss", with([](Fields& f) { f.otherLoss = "-1"; }), kNegativeLoss},
        {"losses above the day", with([](Fields& f) { f.fatigue = "20"; f.otherLoss = "5"; }),
         QStringLiteral("Fatigue and other losses come to 25 h, which is more than the 24 h day.")},
        {"a rate of 0", with([](Fields& f) { f.rate = "0"; }), kRateNotAbove},
        {"no rate passes", with([](Fields& f) { f.rate = ""; }), std::nullopt},
        {"an empty density", with([](Fields& f) { f.density = ""; }), kDensityNotAbove},
        {"a density of 0", with([](Fields& f) { f.density = "0"; }), kDensityNotAbove},
        {"rehandle above 100", with([](Fields& f) { f.rehandle = "101"; }), kRehandleOutside},
        {"rehandle below 0", with([](Fields& f) { f.rehandle = "-1"; }), kRehandleOutside},
        {"blast gain above 100", with([](Fields& f) { f.blast = "100,5"; }), kBlastOutside},
        {"the first failing wins", with([](Fields& f) { f.scheduled = "30"; f.rate = "0"; }), kHoursOutside},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(problemOf(k.fields), k.problem);
    }
    const FactorFigures sent = figuresOf(good);
    EXPECT_EQ(sent.bcmPerHour, 200);
    EXPECT_EQ(sent.scheduledHours, 24);
    EXPECT_EQ(sent.fatigueHours, 2);
    EXPECT_DOUBLE_EQ(sent.otherLossHours, 4.7);
    EXPECT_EQ(sent.coalDensity, 1.45);
    // The dereference needs a value to be there, which the "6" in good provides. The comparison
    // allows for rounding in the division.
    EXPECT_DOUBLE_EQ(*sent.rehandlePct, 0.06) << "shares divided by 100";
    EXPECT_DOUBLE_EQ(*sent.blastGainPct, 0.03);
    EXPECT_EQ(sent.notes, "Agreed") << "notes trimmed";
    // Only the density is filled, the one field here that has no fallback. Empty hours are sent as
    // 24 and an empty fatigue as 0, the same reading capacityOf gives them, while rate, rehandle
    // and notes are sent as absent rather than as 0 or an empty text.
    const FactorFigures blank = figuresOf({"", "", "", "", "1.5", "", "", "  "});
    EXPECT_FALSE(blank.bcmPerHour.has_value());
    EXPECT_EQ(blank.scheduledHours, 24);
    EXPECT_EQ(blank.fatigueHours, 0);
    EXPECT_FALSE(blank.rehandlePct.has_value());
    EXPECT_FALSE(blank.notes.has_value()) << "none when blank";
}

TEST_F(FactorsRules, TheStripsMonthsAndTheChipsKeysAndStates) {
    const QDate today(2026, 7, 14);
    const QList<QDate> eight = stripMonths(today, {}, std::nullopt);
    // Stops the test here on a wrong size, since first() and last() must not be called on an empty
    // list.
    ASSERT_EQ(eight.size(), 8);
    // The strip runs newest first from the month after today's: August 2026 back to January 2026
    // makes eight.
    EXPECT_EQ(eight.first(), QDate(2026, 8, 1));
    EXPECT_EQ(eight.last(), QDate(2026, 1, 1));
    // A month two years back and a selected one outside the eight, sorted in.
    const QList<QDate> more = stripMonths(today, {QDate(2024, 7, 1), QDate(2026, 5, 1)}, QDate(2025, 3, 1));
    // Eight plus two, not three: May 2026 is already on the strip and must not appear twice, while
    // July 2024 and the selected March 2025 are added.
    ASSERT_EQ(more.size(), 10);
    EXPECT_EQ(more[8], QDate(2025, 3, 1));
    EXPECT_EQ(more[9], QDate(2024, 7, 1));
    // Equal neighbours would pass this order check, so a doubled month is caught by the size
    // above.
    EXPECT_TRUE(std::is_sorted(more.begin(), more.end(), [](QDate a, QDate b) { return a > b; }));

    // The month is written without a leading zero, and code that looks a chip up by its key has to
    // build it the same way.
    EXPECT_EQ(chipKey(QDate(2026, 7, 1)), "factors.month.2026-7");
    EXPECT_EQ(chipKey(QDate(2026, 12, 1)), "factors.month.2026-12");
    EXPECT_EQ(chipKey(QDate(2027, 3, 1)), "factors.month.2027-3");
    EXPECT_EQ(monthText(QDate(2026, 7, 1)), "Jul 2026");
    EXPECT_EQ(chipStateOf(std::nullopt), ChipState::notSetUp);
    // The state follows the row's source and not its figures: these three rows differ only in id
    // and source.
    EXPECT_EQ(chipStateOf(row("a", QDate(2026, 7, 1), 200)), ChipState::agreed);
    EXPECT_EQ(chipStateOf(row("b", QDate(2026, 7, 1), 200, FactorSource::tracker)), ChipState::carried);
    EXPECT_EQ(chipStateOf(row("c", QDate(2026, 7, 1), 200, FactorSource::fleet)), ChipState::carried);
}

TEST_F(FactorsRules, EachBadgeCase) {
    struct Case {
        const char* name;
        // A row of the month's own is judged by its source; a prefill with no own row makes the
        // badge borrowed.
        std::optional<SiteFactors> own, prefill;
        BadgeCase kind;
        QString label, sentence;
        bool notes;
    };
    SiteFactors plain = row("p", QDate(2026, 7, 1), 200);
    // The helper always sets notes, so they are cleared here to get an agreed row without any.
    plain.notes.reset();
    const Case cases[] = {
        {"nothing to borrow", std::nullopt, std::nullopt, BadgeCase::none, "NOT SET UP",
         "This month has no factors of its own, and there is no earlier month to borrow from. Fill in the rate and "
         "press Save.",
         false},
        {"borrowed from May", std::nullopt, row("m", QDate(2026, 5, 3), 200), BadgeCase::borrowed, "NOT SET UP",
         "This month has no factors of its own. The numbers below are May 2026\u2019s, and they apply until somebody "
         "changes them. Press Save to make them this month\u2019s.",
         false},
        {"agreed here, with notes", row("c", QDate(2026, 7, 1), 200), std::nullopt, BadgeCase::custom,
         "SET FOR THIS MONTH", "Somebody agreed these numbers here.", true},
        {"agreed here, no notes", plain, std::nullopt, BadgeCase::custom, "SET FOR THIS MONTH",
         "Somebody agreed these numbers here.", false},
        {"from the fleet", row("f", QDate(2026, 7, 1), 200, FactorSource::fleet), std::nullopt, BadgeCase::fleet,
         "FROM THE FLEET",
         "The tracker names no rate for this pit, so this is the average of its own loading units. Press Save to "
         "adopt it.",
         true},
        {"the tracker's", row("t", QDate(2026, 9, 1), 200, FactorSource::tracker), std::nullopt, BadgeCase::tracker,
         "TRACKER DEFAULT",
         "Carried in from the July 2026 daily tracker and not yet confirmed for this month. Press Save to adopt it.",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Badge b = badgeOf(k.own, k.prefill);
        EXPECT_EQ(b.kind, k.kind);
        EXPECT_EQ(b.label, k.label);
        EXPECT_EQ(b.sentence, k.sentence);
        // Checks only whether notes are handed on. The borrowed case expects none although May's
        // row has them, in line with fieldsFor.
        EXPECT_EQ(b.notes.has_value(), k.notes);
    }
}

TEST_F(FactorsRules, TheHistoryOfTwoRowsInOneMonthWithAnEndReason) {
    SiteFactors first = row("f-1", QDate(2026, 7, 1), 200);
    // The reason sits on the row that ended, not on the one that replaced it. Its text is shown as
    // stored, so its date keeps its own format beside the dates of the line.
    first.endReason = QStringLiteral("Rate 200 to 212.5 BCM/h from 15/07/2026");
    const SiteFactors second = row("f-15", QDate(2026, 7, 15), 212.5);
    // The rows go in oldest first and come out newest first. The id names the row in force.
    const QList<HistoryLine> lines = historyOf({first, second}, QStringLiteral("f-15"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (HistoryLine{"f-15", "212.5 BCM/h", "from 15 Jul 2026", true}));
    // A row's last day is the day before the next one starts: the second begins on 15 July, so
    // this one runs until the 14th. The newest line has no successor and so no "until".
    EXPECT_EQ(lines[1], (HistoryLine{"f-1", "200 BCM/h",
                                     "from 1 Jul 2026 until 14 Jul 2026 \u00b7 Rate 200 to 212.5 BCM/h from 15/07/2026",
                                     false}));
    // A row without a rate still gets its line, with words in place of a figure.
    EXPECT_EQ(historyOf({row("n", QDate(2026, 3, 1), std::nullopt)}, std::nullopt).first().rate, "no rate");
    EXPECT_TRUE(historyOf({}, std::nullopt).isEmpty());
}

TEST_F(FactorsRules, TheFleetsLine) {
    // The count picks the sentence first, and the average matters only when there are units.
    // Without one the hint says that no rate is set instead of showing 0, and the wording changes
    // between one unit and several.
    EXPECT_EQ(fleetHint(0, std::nullopt), "No active loading unit is on this pit in Fleet.");
    EXPECT_EQ(fleetHint(1, std::nullopt), "Fleet has 1 active loading unit here, none with an hourly rate set.");
    EXPECT_EQ(fleetHint(3, 212.5),
              "Fleet has 3 active loading units here, averaging 212.5 BCM/hr. How many worked on a given day comes "
              "from that day\u2019s logsheet.");
}

}  // namespace
}  // namespace qrd::test
