// The card frame, its header and empty line, the extended stat tile (badge
// slot, variance, plan fraction, gauge, taps) and the filter button's
// widths, badge and hidden label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <limits>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Builds card widgets from their option structs and reads back what they show: geometry, colours,
// children found by type or object name, and the number of taps. Before it reads placed geometry a
// test sizes the widget, shows it and runs the pending events, because positions inside it are not
// settled until the layout has run. Expected colours come from the theme in force for a widget or
// its window, so no colour value is written out here. Widgets handed the window go with it; those
// on the stack go first, at the end of their scope.
TEST(CardHeaderTest, ALongTitleEndsInAnEllipsisOnTwoLinesAndPushesTheTrailingElementUnder) {
    ThemedWindow w({400, 300});
    const QString longTitle = QStringLiteral(
        "Stops in this window, longest first, with their causes, their machines and the hours they cost the pit");
    auto* header = new CardHeader({.title = longTitle, .trailing = new TagChip(QStringLiteral("3 open"))}, &w.window);
    // The height depends on the width, since the title wraps and the chip may drop under it, so it
    // is asked for the same 240 that is then set.
    header->setGeometry(0, 0, 240, header->heightForWidth(240));
    header->show();
    QCoreApplication::processEvents();
    // The lines are taken for the width the title really received, which is known once the events
    // above have placed it.
    const QStringList lines = header->titleText()->shownLines(header->titleText()->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_TRUE(header->trailingBelow(240));
    EXPECT_GT(header->trailing()->y(), header->titleText()->geometry().bottom()) << "the chip moved under the title";
    // A short title keeps the chip at the end of its line.
    auto* shortHeader = new CardHeader({.title = QStringLiteral("Stops"), .trailing = new TagChip(QStringLiteral("3 open"))},
                                       &w.window);
    shortHeader->setGeometry(0, 100, 240, shortHeader->heightForWidth(240));
    shortHeader->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shortHeader->trailingBelow(240));
    // QRect::right() is left + width - 1, so the last pixel column of a header 240 wide is 239.
    EXPECT_EQ(shortHeader->trailing()->geometry().right(), 239);
    EXPECT_GE(shortHeader->height(), CardHeader::kMinHeight);
}

// Measures the gap by difference: two cards alike except for one child, so that header and padding
// cancel out and what is left is the gap plus the child.
TEST(DashCardTest, SubtitleChildrenAndFooter) {
    ThemedWindow w({400, 400});
    // No children: no 12 gap under the header.
    auto* bare = new DashCard({.title = QStringLiteral("Stops")}, &w.window);
    auto* withChild = new DashCard({.title = QStringLiteral("Stops"), .children = {new QLabel(QStringLiteral("x"))}},
                                   &w.window);
    // Both cards need the same width, or the title could wrap differently and the height
    // difference would no longer come from the child alone.
    for (auto* card : {bare, withChild}) {
        card->setFixedWidth(300);
        card->adjustSize();
    }
    EXPECT_EQ(withChild->sizeHint().height() - bare->sizeHint().height(),
              12 + withChild->children().first()->sizeHint().height());
    // A subtitle line stands in place of the subtitle text.
    auto* line = new QLabel(QStringLiteral("placeholder"));
    // Both subtitle forms are given on purpose: the line wins and the text then reads back as no
    // value, not as an empty string.
    DashCard card({.title = QStringLiteral("Still owed"), .subtitle = QStringLiteral("ignored"), .subtitleLine = line});
    EXPECT_EQ(card.subtitleText(), std::nullopt);
    // The label was made without a parent; having one now shows that the card took it into its
    // widget tree, which also deletes it.
    EXPECT_EQ(line->parentWidget() != nullptr, true);
    // The footer takes the caption style in the muted colour unless it chose its own.
    auto* footer = new QLabel(QStringLiteral("note"));
    DashCard withFooter({.title = QStringLiteral("x"), .footer = footer});
    EXPECT_EQ(footer->font().pixelSize(), int(AppThemeContext::appText(footer).caption.font().pixelSize()));
    EXPECT_EQ(footer->palette().color(QPalette::WindowText), AppThemeContext::scheme(footer).onSurfaceVariant);
}

// Drives the tap surface from the keyboard and counts the calls of the action, one for each key.
TEST(DashCardTest, ATappableCardIsReachedByTabAndActsOnEnterAndSpace) {
    ThemedWindow w({400, 300});
    int taps = 0;
    auto* card = new DashCard({.title = QStringLiteral("Stops"), .onTap = [&] { ++taps; }}, &w.window);
    card->setGeometry(0, 0, 300, 120);
    card->show();
    auto* tap = card->findChild<CardTap*>();
    ASSERT_TRUE(tap);
    EXPECT_EQ(card->findChild<PanelCard*>(), nullptr) << "the tap surface is the panel itself";
    tap->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tap, Qt::Key_Space);
    QTest::keyClick(tap, Qt::Key_Return);
    QTest::qWait(150);  // the animated click of Enter
    // Enter's tap arrives at the end of its animated click, so the count is read after the wait;
    // straight after the keys it could still be 1.
    EXPECT_EQ(taps, 2);
}

// Checks that the tone picks the colour, with the muted one when no tone is named, and that a tap
// surface is made when an action is given.
TEST(CardEmptyLineTest, ToneColoursAndTaps) {
    ThemedWindow w({400, 200});
    CardEmptyLine quiet({.text = QStringLiteral("Nothing captured in this window."), .icon = QStringLiteral("info")});
    CardEmptyLine good({.text = QStringLiteral("Nothing stopped right now."), .tone = CardEmptyTone::positive});
    EXPECT_EQ(quiet.colour(), AppThemeContext::scheme(&quiet).onSurfaceVariant);
    EXPECT_EQ(good.colour(), AppThemeContext::appColors(&good).good);
    EXPECT_FALSE(quiet.tappable());
    EXPECT_EQ(quiet.findChild<CardTap*>(), nullptr);
    int taps = 0;
    CardEmptyLine tappable({.text = QStringLiteral("All stops resumed."), .onTap = [&] { ++taps; }});
    auto* tap = tappable.findChild<CardTap*>();
    ASSERT_TRUE(tap);
    // The click goes to the inner CardTap, not to the line itself, because the action hangs on
    // that child.
    QTest::mouseClick(tap, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(PlanFraction, ColoursAndFillAtTheLimits) {
    ThemedWindow w({100, 100});
    const auto& s = AppThemeContext::scheme(&w.window);
    const auto& c = AppThemeContext::appColors(&w.window);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is expected to give the success colour and an empty bar. Each ordered comparison with
    // NaN is false, so turning a comparison round in either function can change this case while
    // the others still pass.
    struct Case {
        double f;
        QColor colour;
        double fill;
    } cases[] = {{0.9, c.warn, 0.9},     {1.0, c.good, 1.0},  {0.8999, s.error, 0.8999}, {1.7, c.good, 1.0},
                 {-0.2, s.error, 0.0},   {nan, c.good, 0.0},  {0.0, s.error, 0.0},       {0.95, c.warn, 0.95}};
    for (const Case& one : cases) {
        SCOPED_TRACE(one.f);
        EXPECT_EQ(planFractionColour(one.f, s, c), one.colour);
        // EXPECT_DOUBLE_EQ fails when either side is NaN, so this also proves that a NaN fraction
        // comes back as a real number.
        EXPECT_DOUBLE_EQ(planFractionFill(one.f), one.fill);
    }
}

// The grab: at 0.9 the bar fills 90 % in the warning colour, at 1.0 all of
// it in the success colour; a negative fraction leaves only the track.
TEST(PlanFraction, PaintedAtPointNineAndAtOne) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow w({400, 300}, b);
        const auto& s = AppThemeContext::scheme(&w.window);
        const auto& c = AppThemeContext::appColors(&w.window);
        // Two sample points tell the cases apart. In a bar 300 wide they lie at 150 and 285: a
        // fill of 0.9 ends at 270, so the first shows the fill and the second the track.
        struct Case {
            double f;
            QColor at50, at95;
        } cases[] = {{0.9, c.warn, s.surfaceContainerHigh}, {1.0, c.good, c.good},
                     {-1, s.surfaceContainerHigh, s.surfaceContainerHigh}};
        int y = 0;
        for (const Case& one : cases) {
            auto* tile = new StatTile({.label = QStringLiteral("Actual"), .value = QStringLiteral("4,500.0"),
                                       .planFraction = one.f},
                                      &w.window);
            // No layout manages the window here, so the tiles are stacked by hand, each at its own
            // hinted height with 10 between them; overlapping tiles would spoil the picture saved
            // below.
            tile->setGeometry(0, y, 300, tile->sizeHint().height());
            tile->show();
            y += tile->height() + 10;
            QCoreApplication::processEvents();
            auto* bar = tile->findChild<PlanFractionBar*>();
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->height(), 6);
            const QImage img = bar->grab().toImage();
            // The width comes from the image, not from the widget, because a grab is in device
            // pixels and may be wider on a scaled screen.
            const int width = img.width();
            // Row 3 lies inside the 6 high bar, away from its top edge. Comparing rgb() values
            // keeps to 8 bits a channel, where QColor's own equality also looks at the colour spec
            // and finer channel values.
            EXPECT_EQ(img.pixelColor(width / 2, 3).rgb(), one.at50.rgb()) << one.f;
            EXPECT_EQ(img.pixelColor(int(width * 0.95), 3).rgb(), one.at95.rgb()) << one.f;
        }
        w.grab(QStringLiteral("plan_fraction_%1.png").arg(b == Brightness::light ? "light" : "dark"));
    }
}

// Compares four label lines: one with a real badge, one that merely reserves its room, one with
// neither, and a loading tile that reserves it. The first, second and last must agree, so that the
// values under them start level in a row of tiles.
TEST(StatTileTest, AReservedBadgeGivesTheLabelLineABadgesHeight) {
    ThemedWindow w({600, 300});
    auto* withBadge = new StatTile({.label = QStringLiteral("Actual"), .value = QStringLiteral("1"),
                                    .badge = new TagChip(QStringLiteral("live")), .reserveBadge = true},
                                   &w.window);
    auto* reserved = new StatTile({.label = QStringLiteral("Plan"), .value = QStringLiteral("2"), .reserveBadge = true},
                                  &w.window);
    auto* plain = new StatTile({.label = QStringLiteral("Target"), .value = QStringLiteral("3")}, &w.window);
    auto* skeleton = new StatTile({.label = QStringLiteral("Projected"), .reserveBadge = true, .loading = true}, &w.window);
    int x = 0;
    for (auto* t : {withBadge, reserved, plain, skeleton}) {
        // Each tile gets its own hinted height; one shared height could stretch the label lines
        // and hide a difference.
        t->setGeometry(x, 0, 140, t->sizeHint().height());
        t->show();
        x += 150;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(reserved->labelLine()->height(), withBadge->labelLine()->height());
    EXPECT_EQ(skeleton->labelLine()->height(), withBadge->labelLine()->height());
    EXPECT_LT(plain->labelLine()->height(), withBadge->labelLine()->height());
    auto* slot = reserved->findChild<TagChip*>(QStringLiteral("stat.badgeSlot"));
    ASSERT_TRUE(slot);
    // The slot lends the line its height and takes no width, so the label keeps the whole line.
    EXPECT_EQ(slot->width(), 0);
    EXPECT_EQ(skeleton->findChild<QWidget*>(QStringLiteral("stat.badge")), nullptr) << "a skeleton draws no badge";
}

TEST(StatTileTest, VarianceGaugeAndSkeletonPlaceholders) {
    ThemedWindow w({400, 400});
    // The arrow and colour come from the number in variance, not from the value text: -120 points
    // down in the error colour.
    StatTile tile({.label = QStringLiteral("Variance"), .value = QStringLiteral("−120.0"), .variance = -120,
                   .varianceUnit = QStringLiteral("BCM"),
                   .gauge = AchievementGaugeOptions{.value = GaugeValue{.value = 92, .marker = 100}}});
    auto* cell = tile.findChild<VarianceCell*>(QStringLiteral("stat.variance"));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->showsArrow());
    EXPECT_FALSE(cell->arrowPointsUp());
    EXPECT_EQ(cell->color(), AppThemeContext::scheme(&tile).error);
    ASSERT_TRUE(tile.findChild<AchievementGauge*>());
    // Skeleton sub-lines: one at 50 %; three at 80, 80 and 50 %; a gauge placeholder on request.
    for (int n : {1, 3}) {
        StatTile s({.label = QStringLiteral("Projected"), .loading = true, .skeletonGauge = true, .skeletonSubLines = n});
        // findChildren returns siblings in child order, so the index below matches the line's
        // place from top to bottom as long as the tile creates them in that order.
        const auto lines = s.findChildren<SkeletonLine*>(QStringLiteral("stat.skeleton.sub"));
        ASSERT_EQ(lines.size(), n);
        s.resize(200, 200);
        s.show();
        QCoreApplication::processEvents();
        for (int i = 0; i < n; ++i) {
            // The last line is the short one. With n = 3 the shares are 0.8, 0.8 and 0.5; with n =
            // 1 the single line is also the last, so it gets 0.5.
            const double want = i == n - 1 ? 0.5 : 0.8;
            // The box is what is painted and the widget is the full line, so their ratio is the
            // share; 0.02 leaves room for rounding to pixels.
            EXPECT_NEAR(lines[i]->boxRect().width() / lines[i]->width(), want, 0.02) << n << " " << i;
        }
        EXPECT_TRUE(s.findChild<AchievementGaugeSkeletonBar*>());
        EXPECT_EQ(s.findChild<VarianceCell*>(), nullptr);
    }
}

// Runs the same tile with and without its frame, since both forms must carry a tap surface that
// takes keyboard focus.
TEST(StatTileTest, ATappableTileIsReachedByTabAndActsOnEnterAndSpace) {
    ThemedWindow w({400, 300});
    int taps = 0;
    for (bool framed : {false, true}) {
        auto* tile = new StatTile({.label = QStringLiteral("Actual"), .value = QStringLiteral("1"),
                                   .onTap = [&] { ++taps; }, .framed = framed},
                                  &w.window);
        tile->show();
        auto* tap = tile->findChild<CardTap*>();
        ASSERT_TRUE(tap);
        EXPECT_EQ(tap->framed(), framed);
        EXPECT_EQ(tap->focusPolicy(), Qt::StrongFocus);
        tap->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tap, Qt::Key_Space);
    }
    // One Space for each of the two tiles, 1 + 1; a higher count would mean that a key press ran
    // the action twice.
    EXPECT_EQ(taps, 2);
    StatTile still({.label = QStringLiteral("Plan"), .value = QStringLiteral("2")});
    EXPECT_EQ(still.findChild<CardTap*>(), nullptr) << "without an action a tile is not tappable";
}

// Rebuilds the expected width from its parts for each mix of count and label, then changes count
// and label on one button and checks that it returns to its first width.
TEST(FilterButtonTest, WidthsBadgeAndTheHiddenLabel) {
    ThemedWindow w({1440, 200});
    struct Case {
        int count;
        bool label;
        bool badge;
    } cases[] = {{0, true, false}, {1, true, true}, {12, true, true}, {0, false, false}, {3, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.label ? " with label" : " without label"));
        auto* b = new FilterButton({.icon = QStringLiteral("tune"), .label = QStringLiteral("Whole fleet"),
                                    .count = c.count, .showLabel = c.label},
                                   &w.window);
        b->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(b->showsBadge(), c.badge);
        ASSERT_EQ(b->badge() != nullptr, c.badge);
        // The base constant already covers the fixed parts. With a count of 12 and a label the sum
        // is kFixedWidth, the label's hint, kBadgeExtra and the advance of "12".
        int want = c.label ? FilterButton::kFixedWidth : FilterButton::kBareWidth;
        auto* text = b->findChild<QLabel*>(QStringLiteral("filter.label"));
        // isHidden() tells whether the label itself was hidden, whatever the state of its parents,
        // so it is the right test for whether the label claims room.
        if (text && !text->isHidden()) want += text->sizeHint().width();
        if (c.badge) {
            EXPECT_EQ(b->badge()->text(), QString::number(c.count));
            want += FilterButton::kBadgeExtra + b->badge()->fontMetrics().horizontalAdvance(QString::number(c.count));
        }
        EXPECT_NEAR(b->sizeHint().width(), want, 1);
        EXPECT_EQ(b->sizeHint().height(), 44) << "the desktop control height";
        // The name for assistive tools stays when the label is hidden; the tooltip then gives the
        // same words to mouse users.
        EXPECT_EQ(b->accessibleName(), "Whole fleet");
        EXPECT_EQ(b->toolTip(), c.label ? QString() : QStringLiteral("Whole fleet"));
        EXPECT_EQ(text && !text->isHidden(), c.label) << "a hidden label keeps no room";
        EXPECT_TRUE(b->findChild<QWidget*>(QStringLiteral("filter.arrow")));
    }
    // The count in place: the badge comes, changes and goes.
    FilterButton b({.icon = QStringLiteral("tune"), .label = QStringLiteral("Filters")});
    // Taken with the label shown and no badge, this is the width that the steps below must come
    // back to.
    const int bare = b.sizeHint().width();
    b.setCount(2);
    ASSERT_TRUE(b.badge());
    QLabel* badge = b.badge();
    b.setCount(3);
    // Going from 2 to 3 keeps the same badge widget and changes its text; a new one would make the
    // pointers differ.
    EXPECT_EQ(b.badge(), badge);
    EXPECT_EQ(badge->text(), "3");
    b.setCount(0);
    EXPECT_EQ(b.badge(), nullptr);
    // A count of 0 must also give back the badge's room, not just hide the number.
    EXPECT_EQ(b.sizeHint().width(), bare);
    // The label hidden and shown again in place.
    QLabel* label = b.labelView();
    b.setShowLabel(false);
    EXPECT_EQ(b.sizeHint().width(), FilterButton::kBareWidth);
    EXPECT_EQ(b.toolTip(), "Filters");
    b.setShowLabel(true);
    // The label is the same object as before, so hiding it did not destroy it and pointers to it
    // stay good.
    EXPECT_EQ(b.labelView(), label);
    EXPECT_EQ(b.sizeHint().width(), bare);
    EXPECT_EQ(b.toolTip(), QString());
}

}  // namespace
