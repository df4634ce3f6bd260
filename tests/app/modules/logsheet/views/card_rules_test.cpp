/*
 * Checks the rules and texts behind the excavator card by calling free functions with plain
 * values, without a page or a server. The first four tests follow one correction: the value it
 * opens at, what typing does to it, what the status line says and whether it can be saved. The
 * later ones cover the correction key, the refusals, the row order, the face of the live cell and
 * the wording of the lines. Apart from one constant the tests share nothing, so they can run in
 * any order.
 */
#include "app/modules/logsheet/views/card_rules.h"

#include <gtest/gtest.h>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

using namespace qrd;
using namespace qrd::card_rules;

namespace {

// The minus sign U+2212, not the ASCII hyphen. The two look alike on screen but do not compare
// equal.
const QString kMinus = QString(QChar(0x2212));

TEST(CardRules, TheCorrectionValueIsHeldBetween0And999) {
    struct Case {
        const char* name;
        qint64 onRecord;
        // Empty means no preset and falls back to the count on record, which differs from a preset
        // of 0.
        std::optional<qint64> start;
        qint64 expected;
    } cases[] = {
        {"no preset: the count on record", 4, std::nullopt, 4},
        {"a preset", 4, 3, 3},
        {"1500 opens at 999", 4, 1500, 999},
        {"a negative preset opens at 0", 4, -2, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(startValue(c.onRecord, c.start), c.expected) << c.name;
}

// Text that is a whole number once trimmed is taken and then held to the range, so "1200" gives
// 999 and "-3" gives 0. Other text leaves the current value alone: "3x" keeps 5 and is not read as
// 3.
TEST(CardRules, TypedTextParsesOrKeepsTheValue) {
    struct Case {
        QString text;
        qint64 current, expected;
    } cases[] = {
        {"7", 4, 7}, {" 12 ", 4, 12}, {"1200", 4, 999}, {"abc", 4, 4}, {"", 4, 4}, {"3x", 5, 5}, {"-3", 5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseValue(c.text, c.current), c.expected) << c.text.toStdString();
}

// The line shows value minus count on record. From 4 to 7 is +3 in the good tone, and from 4 to 3
// is one less in the warning tone, with "load" in the singular. A value of 0 adds that none of the
// loads stand.
TEST(CardRules, TheStatusLineNamesTheChangeInItsTone) {
    struct Case {
        qint64 onRecord, value;
        QString text;
        Tone tone;
    } cases[] = {
        {4, 4, "No change.", Tone::muted},
        {4, 5, "Correction: +1 load", Tone::good},
        {4, 7, "Correction: +3 loads", Tone::good},
        {4, 3, "Correction: " + kMinus + "1 load", Tone::warn},
        {3, 0, "Correction: " + kMinus + "3 loads · none of them stand", Tone::warn},
    };
    for (const auto& c : cases) {
        const Status s = correctionStatus(c.onRecord, c.value);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.tone, c.tone) << c.text.toStdString();
    }
}

// Both conditions must hold at once, and a reason made of spaces counts as none.
TEST(CardRules, SaveNeedsAChangeAndAReason) {
    EXPECT_TRUE(canSaveCorrection(4, 3, "Double count"));
    EXPECT_FALSE(canSaveCorrection(4, 4, "Double count")) << "back to the count on record";
    EXPECT_FALSE(canSaveCorrection(4, 3, "   ")) << "a blank reason";
    EXPECT_FALSE(canSaveCorrection(4, 3, ""));
}

TEST(CardRules, TheCorrectionKeyIsTheShiftAndTheHoursUtcMilliseconds) {
    EXPECT_EQ(correctionKey("shift-1", Instant::fromMicrosSinceEpoch(0, true)), "shift-1|0");
    // 3,600,000,123,999 microseconds are 3,600,000,123.999 milliseconds, and the fraction is
    // dropped.
    EXPECT_EQ(correctionKey("s", Instant::fromMicrosSinceEpoch(3'600'000'123'999, true)), "s|3600000123");
    // The same slot held in local time names the same key.
    const Instant utc = Instant::fromMicrosSinceEpoch(1'772'697'600'000'000, true);
    EXPECT_EQ(correctionKey("s", utc), correctionKey("s", utc.toLocal()));
    // Minus one microsecond is -0.001 ms. Rounding down gives -1, while cutting the fraction off
    // would give 0, the key of the epoch itself.
    EXPECT_EQ(correctionKey("s", Instant::fromMicrosSinceEpoch(-1, true)), "s|-1") << "the floor of the instant";
}

TEST(CardRules, TheRemoveEntryCountsTheHoursLoads) {
    EXPECT_EQ(removeLabel("EX01", 1), "Remove EX01 and its 1 load…");
    EXPECT_EQ(removeLabel("EX01", 3), "Remove EX01 and its 3 loads…");
    // Without loads the label leaves out both the unit and the count.
    EXPECT_EQ(removeLabel("EX01", 0), "Remove from this hour…");
}

// The first row sets every ground for refusal and each later row clears one, so the expected texts
// show which ground wins: not on the hour, then held, then locked. With none of them left, the
// missing permission is named.
TEST(CardRules, ThePillRefusesInItsOrder) {
    struct Case {
        bool onHour, held, locked;
        QString expected;
    } cases[] = {
        {false, true, true,
         "EX01 is not on this hour's sheet. Move the ruler to an hour it worked, or add a truck under it here first."},
        {true, true, true, "EX01 is down; resume the stop first."},
        {true, false, true, "This shift is signed; a supervisor corrects it."},
        {true, false, false, "Changing the material needs logsheet.capture at this site."},
    };
    for (const auto& c : cases) EXPECT_EQ(pillRefusal("EX01", c.onHour, c.held, c.locked), c.expected);
}

TEST(CardRules, ATruckWithALineButNotListedGetsItsRowAfterTheListed) {
    auto m = [](const char* id) {
        Machine x;
        x.id = id;
        x.fleetNo = QString(id).toUpper();
        return x;
    };
    HourLine a, b;
    a.truck = m("ad02");
    b.truck = m("ad09");
    // ad02 is both listed and on a line, and must appear once, in its listed place. ad09 has only
    // a line and is added at the end.
    const QList<Machine> rows = truckRows({m("ad01"), m("ad02")}, {a, b});
    QStringList ids;
    for (const Machine& x : rows) ids << x.id;
    EXPECT_EQ(ids, (QStringList{"ad01", "ad02", "ad09"}));
}

// A count of 0 switches to the "Paired" wording. Without an hour, the "at" part goes too.
TEST(CardRules, TheSummaryLineOfACardNotOnTheHour) {
    EXPECT_EQ(summaryLine(12, 174, QString("08–09")), "12 loads · 174.0 BCM · last 08–09");
    EXPECT_EQ(summaryLine(0, 0, QString("08–09")), "Paired at 08–09 · nothing captured yet");
    EXPECT_EQ(summaryLine(0, 0, std::nullopt), "Paired · nothing captured yet");
}

// With mayCapture set, a closing break gives its own face until it has been opened. Without it,
// the controls need both openToUser and openedCorrection; either one alone stays refused.
TEST(CardRules, TheLiveCellChoosesItsFace) {
    struct Case {
        const char* name;
        bool mayCapture, breakCloses, openedBreak, openToUser, openedCorrection;
        LiveFace face;
    } cases[] = {
        {"an open hour", true, false, false, true, false, LiveFace::controls},
        {"a break hour", true, true, false, true, false, LiveFace::breakFace},
        {"a break hour opened", true, true, true, true, false, LiveFace::controls},
        {"refused", false, false, false, false, false, LiveFace::refused},
        {"refused, the correction key set but not open to the user", false, false, false, false, true,
         LiveFace::refused},
        {"open to an approver, not opened", false, false, false, true, false, LiveFace::refused},
        {"open to an approver and opened", false, false, false, true, true, LiveFace::controls},
    };
    for (const auto& c : cases)
        EXPECT_EQ(liveFace(c.mayCapture, c.breakCloses, c.openedBreak, c.openToUser, c.openedCorrection), c.face)
            << c.name;
}

TEST(CardRules, TooltipsAndRefusalsOfTheCells) {
    EXPECT_EQ(undoTooltip(0, false), "Nothing to take off");
    // An empty count decides before the second argument is considered.
    EXPECT_EQ(undoTooltip(0, true), "Nothing to take off");
    EXPECT_EQ(undoTooltip(2, false), "Undo the last load");
    EXPECT_EQ(undoTooltip(2, true), "Take one off — asks for a reason");
    // The offer to open the hour wins even though a reason is passed as well.
    EXPECT_EQ(refusedTooltip(true, "07–08", QString("x")), "Open 07–08 for correction");
    EXPECT_EQ(refusedTooltip(false, "07–08", QString("Signed.")), "Signed.");
    // Without a reason a general sentence stands in, so the tooltip is not blank.
    EXPECT_EQ(refusedTooltip(false, "07–08", std::nullopt), "This hour is not taking captures.");
    EXPECT_EQ(refusedTapText(std::nullopt),
              "This hour is not taking captures. Move the ruler to an hour the shift has reached.");
    EXPECT_EQ(notOnHourTooltip("AD03", "10–11", true), "AD03 is not on 10–11 — tap to put it on");
    EXPECT_EQ(notOnHourTooltip("AD03", "10–11", false), "AD03 is not on 10–11");
    EXPECT_EQ(notOnHourTapText("AD03", std::nullopt), "This hour is not taking captures, so AD03 cannot be put on it.");
    EXPECT_EQ(notReachedText("11–12"), "The shift has not reached 11–12 yet.");
    EXPECT_EQ(notOnHourForBlock("EX02"),
              "EX02 is not on this hour's sheet. Move the ruler to an hour it worked to answer the block there.");
    EXPECT_EQ(notOnHourForRemove("EX02"),
              "EX02 is not on this hour's sheet. Move the ruler to an hour it worked to take it off there.");
}

}  // namespace

namespace {

TEST(CardRules, ThePillsLines) {
    // Equal figures are merged and sorted upwards: 18, 14.5 and 18 become two values, each with
    // one decimal. The default of 12 is not used while there are lines.
    EXPECT_EQ(perLoad({18, 14.5, 18}, 12), "14.5 / 18.0");
    EXPECT_EQ(perLoad({}, 12), "12.0") << "no lines: the material's default";
    // These two calls differ only in the first argument, which replaces the hour with "carried
    // over".
    EXPECT_EQ(timeNote(false, QString("08–09"), true, std::nullopt), std::optional<QString>("last 08–09"));
    EXPECT_EQ(timeNote(true, QString("08–09"), true, std::nullopt), std::optional<QString>("carried over"));
    EXPECT_EQ(timeNote(true, std::nullopt, false, std::nullopt), std::nullopt);
    // The block is trimmed before it is shown. One made of spaces is left out together with its
    // separator, as is a missing time note.
    EXPECT_EQ(materialLine("18.0", QString(" B2 "), QString("carried over")), "18.0 BCM/load · block B2 · carried over");
    EXPECT_EQ(materialLine("18.0", QString("  "), std::nullopt), "18.0 BCM/load");
}

}  // namespace
