// The calculator sheets, the spreadsheet copy and the decimal mark.
#include <gtest/gtest.h>

#include "app/core/state_error.h"
#include "app/modules/machine_hours/machine_hours_figures.h"
#include "support/fixed_tz.h"
#include "tests/app/modules/machine_hours/machine_hours_fixtures.h"

namespace qrd {
namespace {

// The minus sign U+2212, not the ASCII hyphen; the reasons compared below must match it character
// for character.
const QString kMinus = QString(QChar(0x2212));

using namespace mh_test;

// The day shift of EX1 with Eng 45 and Ops 100 minutes and the given readings.
MachineHoursFigures dayOf(const QList<std::pair<double, double>>& readings, qint64 opsMinutes = 100,
                          QList<Machine> machines = {machine("m1", "EX1")}) {
    // Readings pair with shifts by index, so pass at most two: the array holds the day and the
    // night, and a third reading would index past its end.
    QList<MachineMeterReading> list;
    const Shift shifts[] = {dayShift(), nightShift()};
    for (qsizetype i = 0; i < readings.size(); ++i) {
        list.append(ran("m1", shifts[i], readings[i].first, readings[i].second));
    }
    // The window grows with the readings: none or one counts the 12 hours of the day, two count 24
    // hours up to L(3, 6).
    const CountedWindow window = windowOf(L(2, 6), readings.size() > 1 ? L(3, 6) : L(2, 18));
    // Both stops belong to m1, so a second machine passed in has none. Ops starts after Eng has
    // ended, so their minutes add up without overlap.
    const QList<Downtime> stops{
        stop("eng", "m1", DowntimeCategory::engineering, L(2, 7), L(2, 7, 45)),
        stop("ops", "m1", DowntimeCategory::production, L(2, 8), L(2, 8).addSecs(opsMinutes * 60)),
    };
    return machineHoursFigures(true, window, {}, machines, L(3, 9), list, {dayShift(), nightShift()}, QStringLiteral("s1"),
                               stops);
}

QStringList textsOf(const CalculatorSheet& sheet) {
    QStringList out;
    for (const auto& c : sheet.cells) out.append(c.cell + QLatin1Char('=') + c.text.value_or(QStringLiteral("_")));
    return out;
}

class CalculatorSheetTest : public ::testing::Test {
protected:
    test::FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(CalculatorSheetTest, TheTwelveHourExampleFillsEveryCell) {
    const auto f = dayOf({{1234.5, 1245.0}});
    const auto card = f.cardFor(f.machines().first());
    EXPECT_EQ(card.title, QStringLiteral("EX1"));
    EXPECT_EQ(card.window.start.microsSinceEpoch(), L(2, 6).microsSinceEpoch());
    EXPECT_EQ(card.window.end.microsSinceEpoch(), L(2, 18).microsSinceEpoch());
    EXPECT_EQ(card.stops.size(), 2);
    EXPECT_EQ(card.withdrawn, 0);
    ASSERT_TRUE(card.figures.has_value());
    ASSERT_EQ(card.sheets.size(), 1);

    const auto& sheet = card.sheets.first();
    EXPECT_EQ(sheet.kind, SheetKind::machine);
    // In minutes: 720 in the window, 45 Eng, 100 Ops, 630 run. B5 is 720/1440 days, B16 is 720 −
    // 45 − 100 = 575, B19 is 675/720, B20 is 575/720 and B21 is 630/575, which passes 100 %. The
    // Check adds 45 + 100 + 630 = 775, more than 720, hence the warning.
    EXPECT_EQ(textsOf(sheet), QStringList({"B5=0.50", "B6=0.75", "B7=1.67", "B8=1234.5", "B9=1245.0", "B12=12.00",
                                           "B15=10.50", "B16=9.58", "B19=93.8%", "B20=79.9%", "B21=109.6%",
                                           "B24=⚠ EXCEEDS TOTAL HOURS"}));
    EXPECT_EQ(sheet.cellAt("B16").label, QStringLiteral("Time Available for Production (TH − Eng − Ops)"));
    EXPECT_EQ(sheet.cellAt("B8").reading->tenths, 12345);
    EXPECT_EQ(sheet.cellAt("B9").reading->dial.kind, MeterKind::closing);
    // The copy runs from B5 to B9 and holds 15 significant digits where the cell shows 1.67.
    // 100/60 is cut off there, not rounded to a final 7.
    EXPECT_EQ(sheet.copy, QStringList({"0.50", "0.75", "1.66666666666666", "1234.5", "1245.0"}));
    EXPECT_EQ(sheet.copyText("."), QStringLiteral("0.50\n0.75\n1.66666666666666\n1234.5\n1245.0"));
    EXPECT_EQ(sheet.copyText(","), QStringLiteral("0,50\n0,75\n1,66666666666666\n1234,5\n1245,0"));
    EXPECT_EQ(sheet.copyText(QStringLiteral("٫")), QStringLiteral("0٫50\n0٫75\n1٫66666666666666\n1234٫5\n1245٫0"));
    EXPECT_FALSE(sheet.note.has_value());
    EXPECT_FALSE(sheet.why.has_value());
    EXPECT_EQ(sheet.machines, 1);
    EXPECT_EQ(sheet.counted, 1);
}

TEST_F(CalculatorSheetTest, ExactlyOnTheLineCopiesTheRunHours) {
    // 45 + 105 + 570 = 720.
    const auto f = dayOf({{100.0, 109.5}}, 105);
    const auto sheet = machineSheet(f.machines().first());
    EXPECT_EQ(sheet.cellAt("B24").text, QStringLiteral("OK"));
    EXPECT_EQ(sheet.cellAt("B8").text, QStringLiteral("100.0"));  // shown as read
    // mid(3) skips B5 to B7 and leaves B8 and B9. The cell keeps its text 100.0 while the copy
    // starts at 0; the difference between the two copied values is still the 9.5 h run.
    EXPECT_EQ(sheet.copy.mid(3), QStringList({"0", "9.5"}));
    EXPECT_EQ(sheet.note, QStringLiteral("B8 copies as 0 and B9 as the run hours: the Check is exactly on the line, "
                                         "and the sheet subtracting two meter readings can land a hair over it."));
    EXPECT_FALSE(sheet.why.has_value());
}

TEST_F(CalculatorSheetTest, ReadingsApartFromTheCountedTenthsSayWhy) {
    // Day 100.0 → 103.0, then the meter reads 90.0 at the night's opening
    // (set aside: backwards) and 93.0 at its close.
    const auto f = dayOf({{100.0, 103.0}, {90.0, 93.0}});
    const auto& row = f.machines().first();
    // Tenths of an hour: 3.0 by day plus 3.0 by night make 60, and the step from 103.0 back to
    // 90.0 adds nothing. The plain difference, 93.0 − 100.0, is −7.00, so the sheet has to explain
    // itself.
    EXPECT_EQ(row.time.meterTenths, 60);
    const auto sheet = machineSheet(row);
    EXPECT_EQ(sheet.cellAt("B8").text, QStringLiteral("100.0"));
    EXPECT_EQ(sheet.cellAt("B9").text, QStringLiteral("93.0"));
    EXPECT_EQ(sheet.copy.mid(3), QStringList({"0", "6.0"}));
    EXPECT_EQ(sheet.why, "B9 − B8 = " + kMinus +
                             "7.00; SMR counts 6.00 because 1 segment was set aside: meter went backwards");
    EXPECT_EQ(sheet.note,
              QStringLiteral("B8 copies as 0 and B9 as the run hours, because B9 − B8 is not what the meter ran."));
    // Four readings make three segments: 100 to 103 and 90 to 93 are counted, 103 to 90 is set
    // aside.
    EXPECT_EQ(sheet.setAside, 1);
    EXPECT_EQ(sheet.counted, 2);
}

TEST_F(CalculatorSheetTest, AReplacedMeterExplainsItself) {
    // The meter was replaced at the night's close: the old one ran from 103.0
    // to its final 105.0, the new one to 1.0.
    QList<MachineMeterReading> list = ran("m1", dayShift(), 100.0, 103.0) + ran("m1", nightShift(), 103.0, 1.0);
    // Index 3 is the night's closing reading, as each shift adds two. The hours are 3.0 by day,
    // 2.0 up to the old meter's 105.0 and 1.0 on the new one, 6.00 in all, while B9 − B8 is 1.0 −
    // 100.0.
    list[3].meterBreak = true;
    list[3].priorMeterHours = 105.0;
    const auto f = machineHoursFigures(
        true, windowOf(L(2, 6), L(3, 6)), {},
        {machine("m1", "EX1")}, L(3, 9), list, {dayShift(), nightShift()}, QStringLiteral("s1"), {});
    EXPECT_EQ(whyReadingsDiffer(f.machines().first()),
              "B9 − B8 = " + kMinus +
                  "99.00; SMR counts 6.00 because the meter was swapped, and the old meter counts to its final figure");
}

TEST_F(CalculatorSheetTest, NoMeterTimeLeavesTheRunCellsBlank) {
    const auto f = dayOf({});
    const auto sheet = machineSheet(f.machines().first());
    // These five cells need the meter. The availabilities rest on the window and the stops alone,
    // so B19 below still shows 675/720 as 93.8%.
    for (const char* address : {"B8", "B9", "B15", "B21", "B24"}) {
        const auto& c = sheet.cellAt(address);
        EXPECT_FALSE(c.text.has_value()) << address;
        EXPECT_EQ(c.why, BlankReason::noMeterReading) << address;
    }
    EXPECT_EQ(sheet.cellAt("B19").text, QStringLiteral("93.8%"));
    EXPECT_EQ(sheet.copy, QStringList({"0.50", "0.75", "1.66666666666666", "0", "0"}));
    EXPECT_TRUE(sheet.note->startsWith(QStringLiteral("No meter reading counted, so B8 and B9 copy as 0")));
}

TEST_F(CalculatorSheetTest, AnEmptyWindowHasNoAvailabilities) {
    // A default row has no counted time. The availabilities would divide by zero, so they stay
    // blank with a reason, while B5 still shows 0.00.
    MachineFigures row;
    row.machine = machine("m1", "EX1");
    const auto sheet = machineSheet(row);
    for (const char* address : {"B19", "B20"}) {
        EXPECT_FALSE(sheet.cellAt(address).text.has_value());
        EXPECT_EQ(sheet.cellAt(address).why, BlankReason::nothingCounted);
    }
    EXPECT_EQ(sheet.cellAt("B5").text, QStringLiteral("0.00"));
    EXPECT_EQ(sheet.copy.first(), QStringLiteral("0.00"));

    // Meter time with no time available: B21 is blank for that reason.
    row.time = MachineTime{60, 60, 0, 5};
    // Needed for the reason checked next: a row with no counted reading has B21 blank for
    // noMeterReading instead.
    row.meter.counted = 1;
    EXPECT_EQ(machineSheet(row).cellAt("B21").why, BlankReason::noTimeAvailable);
}

TEST_F(CalculatorSheetTest, GroupCardsHaveAnAvailabilityLineAndAUtilisationLine) {
    // Without a metered machine: one line.
    const auto bare = dayOf({}, 100, {machine("m1", "EX1"), machine("m2", "EX2")});
    auto card = bare.cardForGroup(bare.group(FleetGroup::loaders));
    EXPECT_EQ(card.title, QStringLiteral("Excavators"));
    ASSERT_EQ(card.sheets.size(), 1);
    EXPECT_FALSE(card.figures.has_value());
    EXPECT_TRUE(card.stops.isEmpty());
    const auto& only = card.sheets.first();
    EXPECT_EQ(only.kind, SheetKind::classAvailability);
    EXPECT_EQ(only.title, QStringLiteral("Excavators: the availabilities over 2 machines"));
    for (const char* address : {"B15", "B21", "B24"}) EXPECT_EQ(only.cellAt(address).why, BlankReason::noMeterReading);
    // Hours are summed, then divided once: TH 1440, and only EX1 has stops.
    EXPECT_EQ(only.copy, QStringList({"1.00", "0.75", "1.66666666666666", "0", "0"}));

    // With one metered machine of two: a second line over it alone.
    const auto some = dayOf({{1234.5, 1245.0}}, 100, {machine("m1", "EX1"), machine("m2", "EX2")});
    card = some.cardForGroup(some.group(FleetGroup::loaders));
    ASSERT_EQ(card.sheets.size(), 2);
    // These refer into card.sheets and end when card is assigned again at the bottom of the test,
    // so use them before that.
    const auto& avail = card.sheets[0];
    const auto& util = card.sheets[1];
    // With a metered machine present, the run cells are blank because the other line has them, not
    // because a reading is missing. The utilisation line points back the same way for B19 and B20.
    for (const char* address : {"B15", "B21", "B24"}) EXPECT_EQ(avail.cellAt(address).why, BlankReason::onUtilisationLine);
    EXPECT_EQ(avail.note, QStringLiteral("For the availabilities only: B8 and B9 copy as 0, so the sheet's "
                                         "Utilization on this line is not the class's."));
    EXPECT_EQ(util.kind, SheetKind::classUtilisation);
    EXPECT_EQ(util.title, QStringLiteral("Excavators: utilisation over 1 with a meter"));
    EXPECT_EQ(util.machines, 1);
    for (const char* address : {"B19", "B20"}) EXPECT_EQ(util.cellAt(address).why, BlankReason::onAvailabilityLine);
    // This line shows run hours in B9, not a meter reading: 1245.0 − 1234.5 = 10.5. EX2 has no
    // meter time and is left out, so the percentage equals EX1's own 630/575.
    EXPECT_EQ(util.cellAt("B9").text, QStringLiteral("10.5"));
    EXPECT_EQ(util.cellAt("B21").text, QStringLiteral("109.6%"));
    EXPECT_EQ(util.copy, QStringList({"0.50", "0.75", "1.66666666666666", "0", "10.5"}));
    EXPECT_TRUE(util.note->endsWith(QStringLiteral(" The sheet checks the sums, so its Check can say OK while 1 of "
                                                   "these machines exceed on their own.")));

    // An ad-hoc set of rows.
    card = some.cardForGroup(GroupFigures::of(some.machines()));
    EXPECT_EQ(card.title, QStringLiteral("Machines shown"));
}

TEST(SheetDecimal, TheCopiedCases) {
    struct Case {
        qint64 count;
        qint64 divisor;
        bool roundUp;
        const char* expected;
    };
    // A value exact in hundredths gets two decimals, so 720/1440 is 0.50. Others run to 15
    // significant digits, not counting zeros ahead of the first one, as 1/1440 shows. roundUp
    // lifts the last digit whenever something is cut off: 1000/1440 ends in 5, where rounding to
    // nearest would leave 4.
    const Case cases[] = {
        {720, 1440, true, "0.50"},
        {1440, 1440, true, "1.00"},
        {90, 60, false, "1.50"},
        {0, 60, false, "0.00"},
        {420, 60, false, "7.00"},
        {100, 60, false, "1.66666666666666"},
        {100, 60, true, "1.66666666666667"},
        {1, 1440, true, "0.000694444444444445"},
        {1000, 1440, true, "0.694444444444445"},
        {7, 60, false, "0.116666666666666"},
        {1, 3, false, "0.333333333333333"},
        {2, 3, true, "0.666666666666667"},
    };
    for (const auto& c : cases) EXPECT_EQ(sheetDecimal(c.count, c.divisor, c.roundUp), QString::fromLatin1(c.expected));
    EXPECT_THROW(sheetDecimal(-1, 60, false), StateError);
    EXPECT_THROW(sheetDecimal(1, 0, false), StateError);
    // A hundred times this count does not fit in a qint64, so the call must throw rather than
    // return a wrong figure.
    EXPECT_THROW(sheetDecimal(std::numeric_limits<qint64>::max() / 10, 7, false), StateError);
}

// The reference: long division on decimal digits, to 15 significant digits,
// truncated or rounded up in the last one; no integer wider than the divisor
// times ten is ever formed.
QString referenceDecimal(qint64 count, qint64 divisor, bool roundUp) {
    // Exact hundredths leave here with two decimals. This also takes out a count of zero, on which
    // the digit loop below would never end, as no significant digit would ever come.
    if ((count * 100) % divisor == 0) {
        const qint64 h = count * 100 / divisor;
        return QString::number(h / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(h % 100, 2, 10, QLatin1Char('0'));
    }
    QString whole = QString::number(count / divisor);
    qint64 rest = count % divisor;
    // A lone 0 before the point is not significant, so 7/60 gets 15 digits after it, while 100/60
    // has used one and gets 14.
    int significant = whole == QLatin1String("0") ? 0 : static_cast<int>(whole.size());
    QString fraction;
    while (significant < 15) {
        rest *= 10;
        const qint64 digit = rest / divisor;
        rest %= divisor;
        fraction.append(QChar(u'0' + static_cast<char16_t>(digit)));
        if (significant > 0 || digit > 0) ++significant;
    }
    if (roundUp && rest != 0) {
        // Add one in the last place, carrying leftwards into the whole part.
        QString digits = whole + fraction;
        // Trailing nines turn to 0 and the digit before them gains one. If all were nines, i runs
        // down to −1 and a new leading 1 is put in front.
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == u'9') digits[i--] = u'0';
        if (i < 0) digits.prepend(u'1');
        else digits[i] = QChar(digits[i].unicode() + 1);
        // The carry leaves the fraction's length alone, so splitting by it from the right puts a
        // possible extra digit into the whole part.
        whole = digits.left(digits.size() - fraction.size());
        fraction = digits.right(fraction.size());
    }
    while (fraction.endsWith(u'0')) fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

TEST(SheetDecimal, AgreesWithLongDivisionUpToFourWeeksOfGroupMinutes) {
    int checked = 0;
    // Every count below 5000, then every seventh; 7 shares no factor with 60 or 1440, so the wider
    // steps still reach every remainder.
    for (qint64 v = 0; v <= 403200; v += (v < 5000 ? 1 : 7)) {
        for (const qint64 d : {qint64{1440}, qint64{60}}) {
            for (const bool up : {true, false}) {
                ASSERT_EQ(sheetDecimal(v, d, up), referenceDecimal(v, d, up)) << v << " / " << d << " up " << up;
                ++checked;
            }
        }
    }
    // The stride of 7 from 5000 ends at 403195, so the counts around the upper limit are tested
    // here on their own.
    for (const qint64 v : {qint64{403199}, qint64{403200}, qint64{403201}, qint64{1439}, qint64{59}}) {
        for (const qint64 d : {qint64{1440}, qint64{60}}) {
            EXPECT_EQ(sheetDecimal(v, d, true), referenceDecimal(v, d, true)) << v;
            EXPECT_EQ(sheetDecimal(v, d, false), referenceDecimal(v, d, false)) << v;
        }
    }
    // Written-out figures, so an error shared by the function and the reference would still show.
    EXPECT_EQ(sheetDecimal(403199, 1440, true), QStringLiteral("279.999305555556"));
    EXPECT_EQ(sheetDecimal(403199, 60, false), QStringLiteral("6719.98333333333"));
    // The loop makes 61886 counts × 2 divisors × 2 roundings = 247544 checks; this floor fails the
    // test if its range or step is changed to cover far less.
    EXPECT_GT(checked, 200000);
}

TEST(DecimalMark, ReadFromTheRegistryQueryOutput) {
    struct Case {
        const char* name;
        QString output;
        std::optional<QString> expected;
    };
    // The mark is what follows REG_SZ on the sDecimal line, with either kind of line end, spaces
    // or tabs between the parts, and a key line before it. Without that line, or with nothing
    // after the type, the result is empty rather than a guessed mark.
    const Case cases[] = {
        {"comma, CRLF",
         "\r\nHKEY_CURRENT_USER\\Control Panel\\International\r\n    sDecimal    REG_SZ    ,\r\n\r\n",
         QStringLiteral(",")},
        {"point, tabs", "HKEY_CURRENT_USER\\Control Panel\\International\n\tsDecimal\tREG_SZ\t.\n", QStringLiteral(".")},
        {"Arabic decimal separator",
         QStringLiteral("\r\nHKEY_CURRENT_USER\\Control Panel\\International\r\n    sDecimal    REG_SZ    ٫\r\n"),
         QStringLiteral("٫")},
        {"no sDecimal line",
         "ERROR: The system was unable to find the specified registry key or value.\r\n", std::nullopt},
        {"empty value", "    sDecimal    REG_SZ    \r\n", std::nullopt},
        {"nothing", QString(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalMarkFromRegQuery(c.output), c.expected) << c.name;
}

}  // namespace
}  // namespace qrd
