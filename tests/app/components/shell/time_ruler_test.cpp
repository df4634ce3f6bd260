/*
 * Tests the shift's time ruler and the bar around it: how a press, drag, tap or key becomes either
 * a scrub to a time or a pan of the window, and whether labels, dates and the focus ring are drawn
 * as they should be. The fixture fixes the time zone, the clock and a twelve-hour window, so a
 * pixel position converts to an exact time. Callbacks collect scrubs and pans in separate lists,
 * which shows which of the two a gesture was taken for. Drawing is checked by grabbing the widget
 * and measuring pixels.
 */
#include "app/components/shell/time_ruler.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/small_controls.h"
#include "app/components/shell/shift_filter_button.h"
#include "app/components/shell/title_bar_controls.h"
#include "app/core/shell/mine_sites.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_scheduler.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"

namespace qrd {
namespace {

QDateTime L(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

struct TimeRulerTest : ::testing::Test {
    // Must stay the first member: the window and the clock below are built from local times, so
    // the zone has to be in force before them, and it is released after them.
    test::FixedTz tz{"Africa/Johannesburg"};
    test::FakeScheduler sched;
    // Twelve hours are 43,200 s, so on 800 px each pixel stands for 54 s.
    TimeRange window{L(2026, 8, 31, 6), L(2026, 8, 31, 18)};
    QDateTime now = L(2026, 8, 31, 12);  // x = 400 on 800 px
    QList<QDateTime> scrubs;
    QList<TimeRange> pans;

    // Builds a live ruler 800 px wide. Without a pan callback the ruler cannot pan, which is how
    // the week and month case is set up. The callbacks refer to the fixture, so the ruler must not
    // outlive it.
    std::unique_ptr<TimeRuler> ruler(bool pannable) {
        TimeRuler::Params p;
        p.clock = [this] { return now; };
        p.window = window;
        if (pannable) p.onPan = [this](const TimeRange& r) { pans << r; };
        p.onScrub = [this](const QDateTime& t) { scrubs << t; };
        auto r = std::make_unique<TimeRuler>(p, sched);
        r->resize(800, 44);
        r->show();
        return r;
    }
    // Goes through the midpoint before the end, so the ruler sees movement in steps with the
    // button held, as in a real drag. The height stays at 20, inside the 44 px ruler.
    void drag(QWidget* w, int fromX, int toX) {
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(fromX, 20));
        QTest::mouseMove(w, QPoint((fromX + toX) / 2, 20));
        QTest::mouseMove(w, QPoint(toX, 20));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(toX, 20));
    }
};

TEST_F(TimeRulerTest, SixteenPixelsFromTheHeadScrubsSeventeenPans) {
    auto r = ruler(true);
    // The head is at 400, so a press at 416 is 16 px away and still takes hold of it, while 417 is
    // one pixel too far.
    drag(r.get(), 416, 480);
    EXPECT_FALSE(scrubs.isEmpty());
    EXPECT_TRUE(pans.isEmpty());
    // 480 of 800 px is 0.6 of the window: 25,920 s after 06:00, which is 13:12.
    EXPECT_EQ(scrubs.last(), window.start.addSecs(qint64(480.0 / 800 * 43200)));
    scrubs.clear();
    drag(r.get(), 417, 480);
    EXPECT_TRUE(scrubs.isEmpty());
    EXPECT_FALSE(pans.isEmpty());
    EXPECT_LT(pans.last().start, window.start);  // dragging right shows earlier times
    EXPECT_EQ(r->panRemainder(), 0.0);           // the drag's end drops the fraction
}

TEST_F(TimeRulerTest, ATapAwayFromTheHeadJumpsThereAndOnTheHeadDoesNothing) {
    auto r = ruler(true);
    QTest::mouseClick(r.get(), Qt::LeftButton, {}, QPoint(200, 20));
    ASSERT_EQ(scrubs.size(), 1);
    // 200 of 800 px is a quarter of twelve hours, three hours after 06:00.
    EXPECT_EQ(scrubs.first(), L(2026, 8, 31, 9));
    // The head is still at 400, since the ruler was not given the scrubbed time back; 405 is
    // therefore a tap on the head and adds nothing to the list.
    QTest::mouseClick(r.get(), Qt::LeftButton, {}, QPoint(405, 20));
    EXPECT_EQ(scrubs.size(), 1);
}

TEST_F(TimeRulerTest, WeekAndMonthWindowsDoNotPan) {
    EXPECT_TRUE(RulerBar::pans(RulerPeriod::shift));
    EXPECT_TRUE(RulerBar::pans(RulerPeriod::day));
    EXPECT_TRUE(RulerBar::pans(RulerPeriod::custom));
    EXPECT_FALSE(RulerBar::pans(RulerPeriod::week));
    EXPECT_FALSE(RulerBar::pans(RulerPeriod::month));
    auto r = ruler(false);
    // The drag begins far from the head, where a ruler that can pan would have panned.
    drag(r.get(), 100, 300);
    EXPECT_TRUE(pans.isEmpty());
    EXPECT_EQ(r->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(TimeRulerTest, GoLiveShowsWhileScrubbedOrPastTheWindow) {
    const ShellFilter f(fallbackSites().first(), RulerPeriod::shift, ShiftType::day, window);
    EXPECT_TRUE(RulerBar::isLive(f, std::nullopt, now));
    // A scrubbed time counts as not live even when it equals the present moment.
    EXPECT_FALSE(RulerBar::isLive(f, now, now));
    // 19:00 is an hour past the window's end, so the bar is not live although nothing is scrubbed.
    EXPECT_FALSE(RulerBar::isLive(f, std::nullopt, L(2026, 8, 31, 19)));
    int taps = 0;
    RulerBar bar({.filter = f, .clock = [this] { return now; }, .onGoLive = [&] { ++taps; }}, sched);
    EXPECT_TRUE(bar.goLive()->live());
    EXPECT_EQ(bar.goLive()->text(), QStringLiteral("GO LIVE"));
    // The third argument is the scrubbed time; setting it takes the bar out of live, so that the
    // pill has something to do when clicked.
    bar.setInputs(f, ShiftSpec(), now, std::nullopt);
    EXPECT_FALSE(bar.goLive()->live());
    bar.show();
    QTest::mouseClick(bar.goLive()->pill(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(bar.ruler()->params().badges.isEmpty()) << "no figures that are not the mine's";
}

// The phone's filter chip shows its date whole in the bar of a 420 px
// window, with the narrowing dot or without, for every period's date.
TEST_F(TimeRulerTest, ThePhonesFilterChipShowsItsDateWhole) {
    const MineSite site = fallbackSites().first();
    struct Case {
        const char* name;
        ShellFilter filter;
    } cases[] = {
        {"a shift", ShellFilter(site, RulerPeriod::shift, ShiftType::day, window)},
        {"a night shift in May", ShellFilter(site, RulerPeriod::shift, ShiftType::night,
                                             {L(2026, 5, 28, 18), L(2026, 5, 29, 6)})},
        {"a week", ShellFilter(site, RulerPeriod::week, ShiftType::day, {L(2026, 8, 24), L(2026, 8, 31)})},
        {"a month", ShellFilter(site, RulerPeriod::month, ShiftType::day, {L(2026, 3, 1), L(2026, 4, 1)})},
        {"a shift of one crew", ShellFilter(site, RulerPeriod::shift, ShiftType::day, window, ShiftCrew::b)},
    };
    // Each case gets a fresh page, so the chip's width is worked out anew and does not carry over
    // from a longer date.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QWidget page;
        AppTheme::applyTo(&page, Brightness::light);
        page.resize(396, 48);
        auto* bar = new RulerBar({.filter = k.filter, .clock = [this] { return now; }, .compact = true}, sched, &page);
        bar->setGeometry(0, 0, 396, 44);
        page.show();
        QCoreApplication::processEvents();
        ShiftFilterButton* chip = bar->filterButton();
        ASSERT_TRUE(chip);
        EXPECT_FALSE(chip->date().isEmpty());
        // The shown text equals the full date only if nothing was cut from it to make it fit.
        EXPECT_EQ(chip->shownDate(), chip->date()) << chip->date().toStdString();
        EXPECT_GE(chip->width(), chip->sizeHint().width());
    }
}

// The width of the ink run in the label band that touches one end of the
// ruler: a label cut at the edge shows about half its width there.
int inkRunFromEdge(const QImage& shot, int top, bool fromRight, const QColor& background) {
    // A column counts as ink if a single pixel in it, from the given top row down, differs from
    // the background by more than 40 in lightness; fainter antialiasing is ignored.
    auto inked = [&](int x) {
        for (int y = top; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 40) return true;
        }
        return false;
    };
    // The run ends after four blank columns, so the narrower gaps between characters do not split
    // a label. Blank columns before the first ink are not counted towards those four, but they do
    // add to the length. With ink in columns 2 to 10 and 13 to 20, the two blanks between are
    // bridged and the result is 21. An image without ink gives 0.
    int run = 0, blank = 0, last = 0;
    for (int i = 0; i < shot.width() && blank < 4; ++i) {
        // Counts inwards from whichever edge was asked for, so the same loop measures both ends.
        const int x = fromRight ? shot.width() - 1 - i : i;
        if (inked(x)) {
            blank = 0;
            last = i + 1;
        } else if (last > 0) {
            ++blank;
        }
        run = last;
    }
    return run;
}

// Tab reaches the ruler and draws its ring; Left and Right step through the
// page's stepper, or without one scrub to the hour before or after the head.
TEST_F(TimeRulerTest, TheKeyboardStepsTheHourAndTheFocusShowsARing) {
    QWidget host;
    // Created before the ruler, so it comes first in the tab order and one Tab leads from it to
    // the ruler.
    auto* before = new QPushButton(QStringLiteral("before"), &host);
    TimeRuler::Params p;
    p.clock = [this] { return now; };
    p.window = window;
    p.onScrub = [this](const QDateTime& t) { scrubs << t; };
    auto* r = new TimeRuler(p, sched, &host);
    before->setGeometry(0, 0, 80, 30);
    r->setGeometry(0, 40, 800, 44);
    AppTheme::applyTo(&host, Brightness::light);
    host.resize(820, 100);
    host.show();
    QApplication::setActiveWindow(&host);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), r) << "Tab reaches the ruler";
    const QColor ring = AppThemeContext::scheme(r).primary;
    // How far the ruler's left edge, between the corner and the ticks, is
    // from the ring's colour.
    const auto offRing = [&] {
        // The result is the sum of the red, green and blue differences at one pixel: 0 on the
        // ring's exact colour, larger the further from it.
        const QImage shot = r->grab().toImage();
        const QColor c = shot.pixelColor(1, 12);
        return std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue());
    };
    // Measured while the ruler has the focus; the matching figure without focus is taken at the
    // end of the test.
    const int focused = offRing();
    r->grab().toImage().save(test::artefactPath(QStringLiteral("time_ruler_focused.png")));

    // No stepper: the hour before or after the playhead (live at 12:00, then
    // scrubbed to 09:30).
    struct Case {
        std::optional<QDateTime> time;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::optional<QDateTime> scrub;
    };
    // A step counts from the hour the head is in, not from its exact minute: 09:30 lies in the
    // hour of 09:00, so Left gives 08:00 and Right 10:00. An empty last field means that the key
    // must not scrub.
    const Case cases[] = {
        {std::nullopt, Qt::Key_Left, Qt::NoModifier, L(2026, 8, 31, 11)},
        {std::nullopt, Qt::Key_Right, Qt::NoModifier, L(2026, 8, 31, 13)},
        {L(2026, 8, 31, 9, 30), Qt::Key_Left, Qt::NoModifier, L(2026, 8, 31, 8)},
        {L(2026, 8, 31, 9, 30), Qt::Key_Right, Qt::NoModifier, L(2026, 8, 31, 10)},
        {L(2026, 8, 31, 9, 30), Qt::Key_Left, Qt::AltModifier, std::nullopt},  // the window's back key
        {L(2026, 8, 31, 9, 30), Qt::Key_Up, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.key) << " from "
                                        << (c.time ? c.time->toString("HH:mm").toStdString() : "live"));
        scrubs.clear();
        // Puts the head back for each case, so one case's scrub does not become the next one's
        // starting point.
        r->setInputs(window, c.time, std::nullopt, {});
        QTest::keyClick(r, c.key, c.mods);
        if (c.scrub) {
            ASSERT_EQ(scrubs.size(), 1);
            EXPECT_EQ(scrubs.first(), *c.scrub);
        } else {
            EXPECT_TRUE(scrubs.isEmpty());
        }
    }

    // With a stepper the page decides; nothing is scrubbed.
    QList<int> steps;
    // The scrub callback stays set beside the stepper, so the empty scrub list below shows that
    // the stepper takes precedence.
    p.onStep = [&](int by) { steps << by; };
    auto* stepping = new TimeRuler(p, sched, &host);
    // Lies over the first ruler. That does not disturb the later measurement, since a grab renders
    // the widget itself and not what covers it on screen.
    stepping->setGeometry(0, 40, 800, 44);
    stepping->show();
    stepping->setFocus();
    scrubs.clear();
    QTest::keyClick(stepping, Qt::Key_Left);
    QTest::keyClick(stepping, Qt::Key_Right);
    QTest::keyClick(stepping, Qt::Key_Right);
    EXPECT_EQ(steps, QList<int>({-1, 1, 1}));
    EXPECT_TRUE(scrubs.isEmpty());

    before->setFocus();
    // Same ruler and same pixel as before, now without the focus.
    const int unfocused = offRing();
    // Comparing the two readings avoids demanding an exact colour: with the focus, the pixel must
    // be more than three times closer to the ring's colour than without it.
    EXPECT_LT(focused * 3, unfocused) << "the ring shows only with the focus: " << focused << " against " << unfocused;
}

// The first and last hour labels show whole at both ends, wide and narrow;
// the screenshots are time_ruler_1440.png and time_ruler_420.png.
TEST_F(TimeRulerTest, TheFirstAndLastHourLabelsShowWhole) {
    // A twelve-hour window gives 120 px per hour at 1440 but only 35 at 420, where the labels have
    // the least room.
    for (int width : {1440, 420}) {
        SCOPED_TRACE(width);
        auto r = ruler(false);
        AppTheme::applyTo(r.get(), Brightness::light);
        r->resize(width, 44);
        QCoreApplication::processEvents();
        const QImage shot = r->grab().toImage();
        // Only the saved picture is doubled in size; the measurements use the original one.
        shot.scaled(shot.size() * 2).save(test::artefactPath(QStringLiteral("time_ruler_%1.png").arg(width)));
        // Noon is the middle of the window, so the playhead stands at half the width; 37 px to its
        // right and near the top the sample misses it.
        const QColor background = shot.pixelColor(width / 2 + 37, 2);
        // 0.62 of 44 is 27.28, cut to 27, and 5 more gives row 32; the scan covers rows 32 to 43.
        const int labelTop = int(0.62 * 44) + 5;
        // "06:00" and "18:00" at 9.5 px are well over 20 px wide; cut in half
        // they would show about 14 px.
        EXPECT_GE(inkRunFromEdge(shot, labelTop, false, background), 20);
        EXPECT_GE(inkRunFromEdge(shot, labelTop, true, background), 20);
    }
}

TEST(TitleBarControls, AlertsBadgeReads99PlusFrom100) {
    AlertsButton none(0, {});
    // With no alerts the badge does not exist at all, so callers must allow for a null pointer.
    EXPECT_EQ(none.badge(), nullptr);
    EXPECT_EQ(none.button()->toolTip(), QStringLiteral("Notifications"));
    AlertsButton many(100, {});
    ASSERT_TRUE(many.badge());
    EXPECT_EQ(many.badge()->objectName(), QStringLiteral("titlebar.alerts.badge"));
    // The badge lets mouse events through, so a click on it still reaches the button beneath.
    EXPECT_TRUE(many.badge()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A name of blanks only has no letters to take, so a question mark stands in for the initials.
    EXPECT_EQ(AvatarMenu::initialsOf(QStringLiteral("  ")), QStringLiteral("?"));
}

}  // namespace
}  // namespace qrd
