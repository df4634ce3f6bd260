/*
 * Checks small display widgets by building each one directly and reading back what it would show:
 * texts, colours, heights, margins, and counts of dividers or connectors. Several tests then
 * change the state on the same object, so a widget that reads its state only at construction
 * fails. Taps are sent as mouse events straight to the widget, and a counter in the callback tells
 * whether the action ran.
 */
#include "app/components/common/ledger.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/step_rail.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace qrd {
namespace {

using shell::SyncState;

TEST(KeyValueRow, EmptyOrAbsentValueShowsADash) {
    // The temporary row lives to the end of the full expression, long enough for its label's text
    // to be read.
    EXPECT_EQ(KeyValueRow("Site", std::nullopt).valueLabel()->text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(KeyValueRow("Site", QString()).valueLabel()->text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(KeyValueRow("Site", QString("Pit 3")).valueLabel()->text(), "Pit 3");
}

TEST(PanelCard, TapsOnlyWithAnAction) {
    int taps = 0;
    PanelCard plain(new QLabel("x"));
    EXPECT_FALSE(plain.tappable());
    PanelCard tappable(new QLabel("x"), {16, std::nullopt, std::nullopt, [&] { ++taps; }});
    // This size puts (100, 40) in the middle of the card, so the click lands inside it.
    tappable.resize(200, 80);
    QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(100, 40));
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
}

TEST(SyncStrip, SyncedTakesNoSpaceOthersReadTheirText) {
    SyncStrip strip(SyncState::synced, 0);
    EXPECT_EQ(strip.height(), 0);
    EXPECT_TRUE(strip.text().isEmpty());
    strip.setState(SyncState::pending, 1250);
    EXPECT_EQ(strip.height(), 20);
    // The strip groups the thousands, while the pill's tooltip in the next test shows the same
    // count as 1250.
    EXPECT_EQ(strip.text(), "Syncing 1,250 records");
    strip.setState(SyncState::offline, 0);
    EXPECT_EQ(strip.text(), "Working offline - your records are safe on this device");
}

TEST(SyncPill, PendingAlwaysShowsTheCountAndItsTooltip) {
    SyncPill pill(SyncState::pending, 0);
    EXPECT_EQ(pill.label(), "Syncing 0");
    EXPECT_EQ(pill.height(), 26);
    pill.setState(SyncState::pending, 1250);
    EXPECT_EQ(pill.toolTip(), "1250 record(s) queued on this device");
}

TEST(TagChip, DefaultColoursAndCapitals) {
    TagChip chip("admin");
    EXPECT_EQ(chip.text(), "ADMIN");
    // The hex reads as alpha, red, green, blue; this QColor constructor ignores the alpha byte and
    // makes the colour opaque.
    EXPECT_EQ(chip.fill(), QColor(0xFFF6F5F2u));
    EXPECT_EQ(chip.textColor(), QColor(0xFF8A8881u));
}

TEST(LedgerIndex, DividersOnlyBetweenRows) {
    EXPECT_EQ(LedgerIndex({new LedgerIndexRow("a", "b", {})}).dividerCount(), 0);
    // Three rows leave two gaps, hence two dividers; the single row above leaves none.
    EXPECT_EQ(LedgerIndex({new LedgerIndexRow("a", "", {}), new LedgerIndexRow("b", "", {}),
                           new LedgerIndexRow("c", "", {})})
                  .dividerCount(),
              2);
}

TEST(LedgerFact, LoadingShowsPlaceholdersAndNoText) {
    // A value is passed even so, to show that it stays hidden while loading.
    LedgerFact fact("Email", "a@b.c", true, false, true);
    EXPECT_TRUE(fact.findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(fact.layout()->contentsMargins().bottom(), 0);
    LedgerFact spaced("Email", "a@b.c");
    EXPECT_EQ(spaced.layout()->contentsMargins().bottom(), 10);
}

TEST(LedgerDangerButton, BusyCannotBePressed) {
    int runs = 0;
    LedgerDangerButton b("Sign out", [&] { ++runs; }, true, true);
    // With no point given, mouseClick aims at the button's centre, so the button gets a definite
    // size first.
    b.resize(160, 40);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(b.text().isEmpty());
    b.setBusy(false);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(StepRail, KeysAndConnectors) {
    auto item = [](const char* id, StepMark mark, const char* title) {
        StepRailItem i;
        i.id = id;
        i.mark = mark;
        i.title = title;
        return i;
    };
    StepRail one({item("open", StepMark::done, "Opening readings")}, "diesel.step.");
    auto rows = one.findChildren<StepRailRow*>();
    // An assertion that stops the test, because rows[0] is read next and must exist.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0]->hasConnector());
    EXPECT_EQ(rows[0]->objectName(), "diesel.step.open");
    StepRail three({item("open", StepMark::done, "A"), item("fills", StepMark::info, "B"), item("close", StepMark::owed, "C")},
                   "diesel.step.");
    int connectors = 0;
    for (auto* r : three.findChildren<StepRailRow*>()) connectors += r->hasConnector();
    EXPECT_EQ(connectors, 2);
    EXPECT_NE(three.findChild<StepRailRow*>("diesel.step.close"), nullptr);
}

}  // namespace
}  // namespace qrd
