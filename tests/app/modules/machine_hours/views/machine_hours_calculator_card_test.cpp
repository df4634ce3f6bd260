/*
 * Checks the calculator card and its text helpers against one fixed working day. dayOf() builds
 * the figures for that day, a card is taken from them for one machine or for a class, and the
 * tests read the resulting widgets by object name. Clicks are checked through callbacks that
 * record what they were given, and the copy button through the real clipboard. The line and
 * caption helpers are also called directly with hand-made records, and the last test renders both
 * kinds of card as screenshots.
 */
#include "app/modules/machine_hours/views/machine_hours_calculator_card.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/modules/machine_hours/machine_hours_fixtures.h"
#include "app/modules/machine_hours/machine_hours_sections.h"
#include "app/modules/machine_hours/views/machine_hours_shots.h"
#include "app/modules/machine_hours/views/machine_hours_availability.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace mh_test;

MachineHoursFigures dayOf(double from, double to, QList<Downtime> extra = {}) {
    QList<Downtime> stops{
        stop("eng", "m1", DowntimeCategory::engineering, L(2, 7), L(2, 7, 45)),
        stop("ops", "m1", DowntimeCategory::production, L(2, 8), L(2, 9, 40)),
    };
    stops.append(extra);
    return machineHoursFigures(true, windowOf(L(2, 6), L(2, 18)), {},
                               {machine("m1", "EX1"), machine("m2", "EX2"), machine("d1", "DZ1", MachineClass::dozer)},
                               L(2, 17), ran("m1", dayShift(), from, to) + ran("m2", dayShift(), 100.0, 105.0),
                               {dayShift()}, "s1", stops);
}

QString labelText(const QWidget* root, const QString& name) {
    auto* l = root->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

class CalculatorCardTest : public ::testing::Test {
protected:
    // Held as a member so that the zone is set before each test body and lasts until after it. The
    // expected texts contain clock times such as 06:00, which would otherwise depend on the
    // machine running the test.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(CalculatorCardTest, AMachineCardShowsCellsDetailsStopsAndSegments) {
    const auto f = dayOf(1234.5, 1245.0);
    const auto card = f.cardFor(f.machines().first());
    // These three are captured by reference in the callbacks, so they are declared before the view
    // and outlive it.
    bool closed = false;
    std::optional<QString> downtime;
    std::optional<QString> meters;
    MachineHoursCalculatorCard view(card, 6, L(2, 17), [](const QString& id) { return id.toUpper(); },
                                    {.close = [&] { closed = true; },
                                     .openDowntimeAt = [&](const Downtime& d) { downtime = d.id; },
                                     .openMetersFor = [&](const QString& id) { meters = id; }});
    EXPECT_EQ(labelText(&view, "mh.card.title"), "EX1");
    EXPECT_EQ(labelText(&view, "mh.cell.B5.value"), "0.50");
    EXPECT_EQ(labelText(&view, "mh.cell.B24.value"), QStringLiteral("⚠ EXCEEDS TOTAL HOURS"));
    EXPECT_EQ(labelText(&view, "mh.cell.B8.detail"), "2 Mar Day opening · read 2 Mar 06:00");
    EXPECT_EQ(labelText(&view, "mh.cell.B9.detail"), "2 Mar Day closing · read 2 Mar 18:00");
    EXPECT_EQ(labelText(&view, "mh.cell.B15.detail"), "1 segment, 0 set aside");
    ASSERT_NE(view.findChild<QWidget*>("mh.stop.eng"), nullptr);
    ASSERT_NE(view.findChild<QWidget*>("mh.card.segments"), nullptr);

    // The stop's id is the tail of the button's name. The callback is handed the whole Downtime,
    // and comparing its id shows that the button passes its own stop and not the first one, "eng".
    view.findChild<QPushButton*>("mh.stop.downtime.ops")->click();
    EXPECT_EQ(downtime, std::optional<QString>("ops"));
    view.findChild<QPushButton*>("mh.card.meters")->click();
    EXPECT_EQ(meters, std::optional<QString>("m1"));
    view.findChild<QAbstractButton*>("mh.card.close")->click();
    EXPECT_TRUE(closed);
}

TEST_F(CalculatorCardTest, StopCaptionsNameOverlapsOpenStopsAndForgottenOnes) {
    // Filled by hand, so the counted minutes need not agree with the stop's times: 65 minutes must
    // read 1:05, 185 minutes open 3h 5m, and 12 tenths 1.2 h. The upper-casing callback turns "m1"
    // into "M1", which proves that the caption asks it for the name.
    StopLine line;
    line.downtime = stop("a", std::nullopt, DowntimeCategory::weather, L(2, 7), std::nullopt);
    line.minutes = 65;
    line.openFor = std::chrono::minutes(185);
    line.probablyForgotten = true;
    line.forgottenTenths = 12;
    line.forgottenMachineId = "m1";
    line.overlaps.append({.other = stop("b", "m1", DowntimeCategory::engineering, L(2, 7, 30), L(2, 8)),
                          .minutes = 30,
                          .otherFamily = true});
    EXPECT_EQ(mhStopLine(line), "2 Mar 07:00 → open 3h 5m · counted 1:05");
    EXPECT_EQ(mhStopCaptions(line, [](const QString& id) { return id.toUpper(); }),
              QStringList({"overlaps engineering 2 Mar 07:30 for 0:30, counted once (Engineering keeps it)",
                           "open: counted to the cut",
                           "probably forgotten: meter moved 1.2 h on M1 after it started"}));
    // Fifty hours read as 2 days: the remaining two hours are dropped.
    line.openFor = std::chrono::hours(50);
    EXPECT_EQ(mhStopLine(line), "2 Mar 07:00 → open 2 days · counted 1:05");
    StopLine closed;
    closed.downtime = stop("c", "m1", DowntimeCategory::engineering, L(2, 7), L(2, 9));
    closed.minutes = 120;
    // A closed stop also shows its full length after "of", here 07:00 to 09:00, so a partly
    // counted stop can be recognised.
    EXPECT_EQ(mhStopLine(closed), "2 Mar 07:00 → 2 Mar 09:00 · counted 2:00 of 2:00");
    // An empty name function is enough here, since a closed stop with no overlap yields no caption
    // that names a machine.
    EXPECT_TRUE(mhStopCaptions(closed, {}).isEmpty());
    EXPECT_EQ(mhWithdrawnLine(1), std::optional<QString>("1 withdrawn stop, not counted"));
    EXPECT_EQ(mhWithdrawnLine(2), std::optional<QString>("2 withdrawn stops, not counted"));
    // Zero gives no line at all, not a line saying 0.
    EXPECT_EQ(mhWithdrawnLine(0), std::nullopt);
}

TEST_F(CalculatorCardTest, SegmentsAndTheirStatuses) {
    const auto f = dayOf(1234.5, 1245.0);
    const auto& m = f.machines().first();
    ASSERT_EQ(m.segments.size(), 1);
    EXPECT_EQ(mhSegmentLine(m.segments[0]), "1234.5 (opening) → 1245.0 (closing) · 10.50 h");
    EXPECT_EQ(mhSegmentStatus(m.segments[0], m.meter), "counted");
    // Each variant is a copy of the counted segment with one field changed, so the different
    // status can only come from that field. A bridged segment still counts, while one set aside
    // gives its reason.
    auto aside = m.segments[0];
    aside.setAside = SetAsideReason::negative;
    EXPECT_EQ(mhSegmentStatus(aside, m.meter), "set aside: meter went backwards");
    auto bridged = m.segments[0];
    bridged.span = SegmentSpan::bridged;
    EXPECT_EQ(mhSegmentStatus(bridged, m.meter), "counted, bridged");
}

// The copy: waits for the mark, puts five lines on the clipboard, and says
// so until the view is given a different sheet.
TEST_F(CalculatorCardTest, CopyPutsFiveLinesOnTheClipboardAndANewSheetResetsIt) {
    const auto f = dayOf(1234.5, 1245.0);
    const auto card = f.cardFor(f.machines().first());
    auto promise = std::make_shared<QPromise<QString>>();
    MhSheetView sheet(card.sheets[0], 0, 6,
                      {.copyTextOf = [&](const CalculatorSheet& s) {
                          // A finished promise takes no further results, so each call starts a new
                          // one. The result is added before the future is returned, which means
                          // the view receives a future that is already complete.
                          promise = std::make_shared<QPromise<QString>>();
                          promise->start();
                          auto fut = promise->future();
                          promise->addResult(s.copyText(","));
                          promise->finish();
                          return fut;
                      }});
    sheet.show();
    EXPECT_EQ(sheet.copyButton()->text(), "Copy B5:B9");
    sheet.copyButton()->click();
    // Lets work queued by the click run before the clipboard is read.
    QApplication::processEvents();
    // The separator passed to copyText() becomes the decimal mark. 100 ÷ 60 is cut off and not
    // rounded, so it ends in 6 and not in 7.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0,50\n0,75\n1,66666666666666\n1234,5\n1245,0");
    EXPECT_TRUE(sheet.copied());
    EXPECT_EQ(sheet.copyButton()->text(), "Copied B5:B9");
    sheet.setSheet(card.sheets[0]);  // the same sheet keeps it
    EXPECT_TRUE(sheet.copied());
    // Closing at 1246.0 instead of 1245.0 gives a sheet with different figures, so the "Copied"
    // state must not carry over to it.
    const auto other = dayOf(1234.5, 1246.0);
    sheet.setSheet(other.cardFor(other.machines().first()).sheets[0]);
    EXPECT_FALSE(sheet.copied());
    EXPECT_EQ(sheet.copyButton()->text(), "Copy B5:B9");
}

TEST_F(CalculatorCardTest, AClassCardHasTwoSheetsAndNoStops) {
    const auto f = dayOf(1234.5, 1245.0);
    const auto g = f.group(FleetGroup::loaders);
    const auto card = f.cardForGroup(g);
    // Both the name function and the actions may be empty for a class card.
    MachineHoursCalculatorCard view(card, 6, L(2, 17), {}, {});
    EXPECT_EQ(view.sheets().size(), 2);
    EXPECT_EQ(view.findChild<QWidget*>("mh.card.stops"), nullptr);
    EXPECT_NE(view.findChild<QWidget*>("mh.sheet.1"), nullptr);
    // Both sheets name their cells alike, so a search from the card finds only one of the labels.
    // The second half searches inside the second sheet, and either sheet may carry the text.
    EXPECT_TRUE(labelText(&view, "mh.cell.B15.detail").startsWith("over 2 machines with a meter") ||
                labelText(view.sheets()[1], "mh.cell.B15.detail") == "over 2 machines with a meter");
    // Without a card the view can still be built, but it holds no "mh.card" widget.
    MachineHoursCalculatorCard none(std::nullopt, 6, L(2, 17), {}, {});
    EXPECT_EQ(none.findChild<QWidget*>("mh.card"), nullptr);
}

// Scrolled to the card, as the section does after a tap.
const ShotOptions kCardShot{.stretch = true, .reveal = "mh.card"};

TEST_F(CalculatorCardTest, Screenshots) {
    const auto f = dayOf(1234.5, 1245.0);
    const auto scope = f.machines();
    const auto groups = mhAvailabilityGroups(f, scope, AvailabilityShow::all);
    // Builds the grid and the card below it as one widget without a parent, which the caller then
    // owns. Callers give either a machine or a class; if both were given, the class card would
    // replace the machine's.
    const auto section = [&](std::optional<QString> machineId, std::optional<FleetGroup> group) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->addWidget(new MhAvailabilityGrid({.groups = groups, .cardMachineId = machineId, .cardGroup = group}));
        std::optional<CalculatorCard> card;
        if (machineId) card = f.cardFor(f.byId().value(*machineId));
        if (group) card = f.cardForGroup(f.group(*group, scope));
        v->addWidget(new MachineHoursCalculatorCard(card, 6, L(2, 17), [](const QString& id) { return id; }, {}));
        return box;
    };
    shoot([&] { return section(QStringLiteral("m1"), std::nullopt); }, "calculator_machine_card", kCardShot);
    shoot([&] { return section(std::nullopt, FleetGroup::loaders); }, "calculator_class_card", kCardShot);
}

}  // namespace
}  // namespace qrd
