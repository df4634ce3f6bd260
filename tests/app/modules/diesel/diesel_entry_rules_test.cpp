/*
 * Runs made-up fills through checkFill and sets numbers against the helpers that parse, round,
 * complete and print litres and meter readings. The checkFill tests start from the one passing
 * fill that issue() builds and change the fields under test, so a finding comes from that change.
 * Findings are compared as a list of codes, which pins their order and number as well as their
 * presence. The helper tests below them are tables of input and expected result, with no state
 * shared between rows.
 */
#include "app/modules/diesel/diesel_entry_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qrd {
namespace {

using namespace diesel_entry_rules;

// dieselNumber writes negatives with U+2212, not the ASCII hyphen, so an expected "-40" typed from
// the keyboard would not match.
const QString kMinus = QString(QChar(0x2212));

// The date is fixed, so two instants from here differ only by hour and minute, and the shift tests
// can be read as clock times.
Instant at(int hour, int minute = 0) { return Instant::utc(2026, 3, 5, hour, minute); }

// A clean issue inside a 06:00–18:00 shift.
DieselFillCheck issue() {
    DieselFillCheck f;
    f.kind = DieselMoveKind::issue;
    f.machineId = "m1";
    f.litres = 100;
    f.time = at(9);
    f.shiftStart = at(6);
    f.shiftEnd = at(18);
    f.receiverCode = "AD01";
    return f;
}

// Keeps order and duplicates, so a comparison fails on a repeated or misplaced finding as well as
// on a missing one.
QStringList codes(const QList<DieselEntryIssue>& issues) {
    QStringList out;
    for (const auto& i : issues) out << i.code;
    return out;
}

TEST(DieselEntryRules, ACleanIssuePasses) { EXPECT_TRUE(checkFill(issue()).isEmpty()); }

TEST(DieselEntryRules, TargetsByKind) {
    DieselFillCheck delivery = issue();
    delivery.kind = DieselMoveKind::delivery;
    delivery.machineId = std::nullopt;
    // A supplier of spaces alone counts as missing, so the trimmed text decides.
    delivery.supplier = "   ";
    auto found = checkFill(delivery);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (DieselEntryIssue{DieselEntryTone::block, "noTarget", "Type the supplier."}));

    DieselFillCheck transfer = issue();
    transfer.kind = DieselMoveKind::transfer;
    transfer.machineId = std::nullopt;
    // The holder is the tank or machine the diesel comes out of. Its key is a prefix and an id,
    // "tank:t1" or "machine:b1", while the target fields hold the bare id.
    transfer.holderKey = "tank:t1";
    found = checkFill(transfer);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].text, "Pick where it goes.");

    // Tank t1 as target is the same place as holder key "tank:t1", so the move is blocked. The
    // next target, t2, passes.
    transfer.toTankId = "t1";
    EXPECT_EQ(codes(checkFill(transfer)), QStringList{"toSelf"});
    EXPECT_EQ(checkFill(transfer)[0].text, "A transfer goes to another tank or bowser.");
    transfer.toTankId = "t2";
    EXPECT_TRUE(checkFill(transfer).isEmpty());
    // The tank target is cleared first, so the machine alone is matched against "machine:b1". A
    // bowser counts as a machine here and cannot fill itself either.
    transfer.toTankId = std::nullopt;
    transfer.machineId = "b1";
    transfer.holderKey = "machine:b1";
    EXPECT_EQ(codes(checkFill(transfer)), QStringList{"toSelf"});

    DieselFillCheck noMachine = issue();
    noMachine.machineId = std::nullopt;
    EXPECT_EQ(checkFill(noMachine)[0].text, "Pick the machine.");
}

TEST(DieselEntryRules, LitresAndMeters) {
    DieselFillCheck zero = issue();
    zero.litres = 0;
    // Zero litres ends the litres checks: 0 is above both -10 figures, yet litresZero is the only
    // code expected.
    zero.receiverCapacityL = -10;  // would warn if litres warnings were looked at
    zero.holderBookL = -10;
    EXPECT_EQ(codes(checkFill(zero)), QStringList{"litresZero"});
    EXPECT_EQ(checkFill(zero)[0].text, "Litres must be more than 0.");

    DieselFillCheck f = issue();
    f.meterBefore = 1000;
    f.meterAfter = 1100;
    // The meters give 1100 - 1000 = 100. 99.9 is 0.1 off and blocks, while 99.97 further down is
    // 0.03 off and passes, so the tolerance lies between the two.
    f.litres = 99.9;
    auto found = checkFill(f);
    ASSERT_EQ(codes(found), QStringList{"meterMismatch"});
    EXPECT_EQ(found[0].text, "Litres must be the after-meter less the before-meter (100 L).");
    f.litres = 99.97;
    EXPECT_TRUE(checkFill(f).isEmpty());

    // Equal meters already fail, as the after-meter must be strictly higher. The mismatch code
    // stays away although 99.97 L is far from the difference of 0.
    f.meterAfter = 1000;
    EXPECT_EQ(codes(checkFill(f)), QStringList{"afterNotAbove"});
    EXPECT_EQ(checkFill(f)[0].text, "The after-meter must be above the before-meter.");

    DieselFillCheck negative = issue();
    negative.meterBefore = -1;
    negative.machineReading = -5;
    EXPECT_EQ(codes(checkFill(negative)), QStringList{"negative"});  // one finding however many
}

TEST(DieselEntryRules, LengthsCountTheTrimmedText) {
    DieselFillCheck f = issue();
    // 84 characters as typed but 80 once trimmed, which is the longest name that passes.
    f.driverName = "  " + QString(80, 'a') + "  ";
    EXPECT_TRUE(checkFill(f).isEmpty());
    f.driverName = QString(81, 'a');
    f.driverCoyNo = QString(41, 'c');
    f.workType = QString(61, 'w');
    // The supplier's length is checked on an issue too, though only its own kind of move asks for
    // one. The four findings come in the order name, coy no, work type, supplier.
    f.supplier = QString(81, 's');
    const auto found = checkFill(f);
    ASSERT_EQ(codes(found), (QStringList{"tooLong", "tooLong", "tooLong", "tooLong"}));
    EXPECT_EQ(found[0].text, "The driver's name is longer than 80 characters.");
    EXPECT_EQ(found[1].text, "The coy no is longer than 40 characters.");
    EXPECT_EQ(found[2].text, "The type of work is longer than 60 characters.");
    EXPECT_EQ(found[3].text, "The supplier's name is longer than 80 characters.");
}

TEST(DieselEntryRules, TheTimeMustLieInTheShift) {
    DieselFillCheck f = issue();
    f.time = at(6);
    EXPECT_TRUE(checkFill(f).isEmpty());
    // The shift includes its start and excludes its end: 06:00 passes, 18:00 does not, and neither
    // does 05:59.
    f.time = at(18);
    const auto found = checkFill(f);
    ASSERT_EQ(codes(found), QStringList{"outsideShift"});
    EXPECT_EQ(found[0].text, "That time is outside the shift (06:00 to 18:00).");
    f.time = at(5, 59);
    EXPECT_EQ(codes(checkFill(f)), QStringList{"outsideShift"});
}

TEST(DieselEntryRules, Warnings) {
    struct Case {
        const char* name;
        std::function<void(DieselFillCheck&)> set;
        QStringList codes;
        QString text;
    };
    // Each row sets one warning off or stops just short of it. A chain break compares the
    // before-meter with where the last fill ended: 1012 - 1000 leaves 12 L unexplained, 990
    // overlaps by 10 L, and 0.04 is ignored. A full tank counts what is already in it, so 50 L on
    // top of 60 L breaks a capacity of 100 L. Where the meters are set, they still differ by the
    // default 100 L, so no meterMismatch joins in.
    const std::vector<Case> cases{
        {"gap on the pump",
         [](DieselFillCheck& f) { f.meterBefore = 1012; f.meterAfter = 1112; f.expectedBefore = 1000; },
         {"chainBreak"},
         "Last fill ended at 1,000. 12 L between fills is not on the sheet."},
        {"overlap on the pump",
         [](DieselFillCheck& f) { f.meterBefore = 990; f.meterAfter = 1090; f.expectedBefore = 1000; },
         {"chainBreak"},
         "Last fill ended at 1,000. This one starts 10 L lower, so two fills overlap."},
        {"small gap", [](DieselFillCheck& f) { f.meterBefore = 1000.04; f.meterAfter = 1100.04; f.expectedBefore = 1000; },
         {}, ""},
        {"tank just holds it", [](DieselFillCheck& f) { f.litres = 400.4; f.receiverCapacityL = 400; }, {}, ""},
        {"tank overflows", [](DieselFillCheck& f) { f.litres = 400.6; f.receiverCapacityL = 400; },
         {"overReceiver"}, "More than AD01's tank holds (400 L)."},
        {"no receiver code", [](DieselFillCheck& f) { f.litres = 50; f.receiverCapacityL = 100; f.receiverBookL = 60; f.receiverCode = std::nullopt; },
         {"overReceiver"}, "More than it's tank holds (100 L)."},
        {"over the book", [](DieselFillCheck& f) { f.holderBookL = 99.4; f.holderCode = "T1"; },
         {"overBook"}, "More than T1's book stock (99.4 L)."},
        {"over the book, no code", [](DieselFillCheck& f) { f.holderBookL = 50; },
         {"overBook"}, "More than the holder's book stock (50 L)."},
        {"1500 is not large", [](DieselFillCheck& f) { f.litres = 1500; }, {}, ""},
        {"1500.1 is large", [](DieselFillCheck& f) { f.litres = 1500.1; }, {"bigFill"}, "A large fill. Check the litres."},
        {"meter back", [](DieselFillCheck& f) { f.machineReading = 4511.9; f.lastMachineReading = 4512; },
         {"readingBack"}, "Below AD01's last reading (4,512)."},
    };
    for (const auto& c : cases) {
        DieselFillCheck f = issue();
        c.set(f);
        const auto found = checkFill(f);
        EXPECT_EQ(codes(found), c.codes) << c.name;
        // EXPECT_EQ carries on after a failure, so this guard keeps found[0] from being read in an
        // empty list.
        if (!c.codes.isEmpty() && !found.isEmpty()) {
            EXPECT_EQ(found[0].tone, DieselEntryTone::warn) << c.name;
            EXPECT_EQ(found[0].text, c.text) << c.name;
        }
    }
}

TEST(DieselEntryRules, ADeliveryNeverGetsPumpOrBookOrSizeWarnings) {
    DieselFillCheck d = issue();
    d.kind = DieselMoveKind::delivery;
    d.supplier = "Fuel Co";
    d.litres = 20000;
    d.meterBefore = 5;
    d.meterAfter = 20005;
    // An issue with these figures would warn three times: before-meter 5 against 1, 20,000 L
    // against a book of 10, and more than 1,500 L. A delivery keeps only the capacity warning,
    // from 20,000 + 100 L in a 20,000 L tank.
    d.expectedBefore = 1;
    d.holderBookL = 10;
    d.receiverCode = "T1";
    d.receiverCapacityL = 20000;
    d.receiverBookL = 100;
    const auto found = checkFill(d);
    ASSERT_EQ(codes(found), QStringList{"overReceiver"});
    EXPECT_EQ(found[0].text, "More than T1 holds (20,000 L).");
}

TEST(DieselEntryRules, BlocksComeBeforeWarningsWhateverTheRule) {
    DieselFillCheck f = issue();
    f.litres = 2000;                        // bigFill (warn)
    f.machineReading = 1;
    f.lastMachineReading = 5;               // readingBack (warn)
    f.time = at(20);                        // outsideShift (block, late in the table)
    f.driverName = QString(90, 'x');        // tooLong (block)
    // Blocks come first, then warnings, and each group keeps the order of the rules, not the order
    // in which the fields were set above.
    EXPECT_EQ(codes(checkFill(f)), (QStringList{"tooLong", "outsideShift", "bigFill", "readingBack"}));
}

TEST(DieselEntryRules, ResolveMeters) {
    using E = DieselMeterEdited;
    struct Case {
        std::optional<double> after, before;
        E edited;
        std::optional<double> litres;
        ResolvedMeters expected;
    };
    // The field edited last is kept and the other one is worked out. Litres last gives 5000 +
    // 120.5 = 5120.5; after-meter last gives 5120.25 - 5000 = 120.25, rounded to 120.3. Nothing
    // changes without a before-meter, without the edited value, or when the three already agree
    // within the tolerance, which is why 99.97 is not turned into 100.
    const Case cases[] = {
        {5120.0, std::nullopt, E::after, 3.0, {5120.0, std::nullopt, 3.0}},          // no before: as given
        {std::nullopt, 5000.0, E::litres, 120.5, {5120.5, 5000.0, 120.5}},
        {5120.25, 5000.0, E::after, std::nullopt, {5120.25, 5000.0, 120.3}},         // half away from zero
        {5100.0, 5000.0, E::after, 99.97, {5100.0, 5000.0, 99.97}},                  // already agree
        {5300.0, 5000.0, E::litres, std::nullopt, {5300.0, 5000.0, std::nullopt}},
        {std::nullopt, 5000.0, E::after, 40.0, {std::nullopt, 5000.0, 40.0}},
        {4990.0, 5000.0, E::after, std::nullopt, {4990.0, 5000.0, -10.0}},           // negative kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveMeters(c.after, c.before, c.edited, c.litres), c.expected);
    }
}

TEST(DieselEntryRules, CompleteShortMeter) {
    struct Case {
        double typed, before;
        std::optional<double> expected;
    };
    // The typed digits replace the last digits of the before-meter, and the result is the next
    // such reading above it. 78 after 12345.6 gives 12378, but 40 gives 12440 because 12340 would
    // be lower. There is no result when the typed whole part has as many digits as the
    // before-meter (50 against 95), when it is negative, or when the before-meter is 0.
    const Case cases[] = {
        {78, 12345.6, 12378.0},  {40, 12345.6, 12440.0},   {5, 12345.6, 12355.0},
        {345.9, 12345.6, 12345.9}, {12400, 12345.6, std::nullopt}, {7.5, 95, 97.5},
        {50, 95, std::nullopt},  {0, 95, 100.0},            {-1, 95, std::nullopt},
        {5, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(completeShortMeter(c.typed, c.before), c.expected) << c.typed << " " << c.before;
    }
}

TEST(DieselEntryRules, ParseDieselNumber) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Commas and spaces are dropped as grouping, never read as a decimal sign, so "1250,5" becomes
    // 12505. What remains must be one whole finite number, and it is rounded to one decimal: 0.25
    // gives 0.3.
    const Case cases[] = {
        {"1,250.5", 1250.5}, {"1 250.5", 1250.5}, {"12.34", 12.3},       {"1250,5", 12505.0},
        {"", std::nullopt},  {" , ", std::nullopt}, {"-", std::nullopt}, {"-5", -5.0},
        {"NaN", std::nullopt}, {"Infinity", std::nullopt}, {"inf", std::nullopt}, {"1e3", 1000.0},
        {"1.2.3", std::nullopt}, {"12a", std::nullopt}, {"0.25", 0.3}, {"\t7\n", 7.0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDieselNumber(c.text), c.expected) << c.text;
}

TEST(DieselEntryRules, DieselNumber) {
    // Rounding to one decimal comes before the grouping and before a trailing ".0" is dropped, so
    // 1499.97 prints as "1,500".
    EXPECT_EQ(dieselNumber(1499.97), "1,500");
    EXPECT_EQ(dieselNumber(1499.94), "1,499.9");
    EXPECT_EQ(dieselNumber(12.04), "12");
    EXPECT_EQ(dieselNumber(0.04), "0");
    EXPECT_EQ(dieselNumber(0.06), "0.1");
    // A value that rounds to zero loses its sign, so no "−0" is shown.
    EXPECT_EQ(dieselNumber(-0.04), "0");
    EXPECT_EQ(dieselNumber(-40), kMinus + "40");
    EXPECT_EQ(dieselNumber(-12.5), kMinus + "12.5");
}

}  // namespace
}  // namespace qrd
