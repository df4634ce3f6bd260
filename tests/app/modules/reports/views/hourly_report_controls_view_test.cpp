// The hourly report's window controls and digger chips over a controller
// fed with North Pit's day shift of 5 March 2026 (06:00 to 18:00), offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/cards/step_button.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/reports/controllers/hourly_report_controller.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "app/core/preferences.h"
#include "fakes/fake_report_seams.h"
#include "tests/app/modules/reports/controllers/report_controller_fixture.h"
#include "tests/app/modules/reports/hourly_report_fixture.h"
#include "tests/app/modules/reports/views/hourly_view_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test {
namespace {

using namespace hourly_test;

QDateTime local(int hour, int minute = 0, int day = 5) { return localAt(hour, minute, day); }

// The widgets do not exist until a test calls build(), which lets a test move clockNow_ before the
// controller starts.
class HourlyControlsTest : public HourlyViewFixture {
protected:
    // Null until build() runs, and replaced by each further build(). Adding the widgets to the
    // layout hands them to Qt's parent ownership, so they are not deleted here.
    HourlyWindowControls* controls_ = nullptr;
    HourlyDiggerChips* chips_ = nullptr;

    // The order matters: the controls are constructed on *c_ and the chips on *shown_, so the
    // fixture's controller and window steps come first. The window is shown only once both widgets
    // are in the layout.
    void build(int width = 1000, Brightness brightness = Brightness::light) {
        startController();
        QVBoxLayout* v = openWindow(width, 500, brightness);
        controls_ = new HourlyWindowControls(*c_, width - 24);
        chips_ = new HourlyDiggerChips(*shown_);
        v->addWidget(controls_);
        v->addWidget(chips_);
        v->addStretch(1);
        showWindow();
    }
    // Turns each chip into one string, so a single list comparison checks the labels, their order
    // and whether each digger is counted.
    QStringList chipLabels() const {
        QStringList out;
        for (HourlyDiggerChip* chip : chips_->chips())
            out << chip->chip().label + (chip->chip().counted ? QString() : QStringLiteral(" (dropped)"));
        return out;
    }
};

TEST_F(HourlyControlsTest, TheStepsStopAtTheShiftsEndsAndTheControlsShowTheControllersWindow) {
    build();
    // This test has picked no hour yet, so 09:00 is the controller's own starting choice.
    EXPECT_EQ(c_->hour(), local(9));
    EXPECT_EQ(controls_->date()->value().date(), QDate(2026, 3, 5));
    EXPECT_EQ(controls_->shift()->selectedIndex(), 0);
    EXPECT_EQ(controls_->hours()->selected(), std::optional(local(9)));
    EXPECT_TRUE(controls_->prev()->hasAction());
    EXPECT_TRUE(controls_->next()->hasAction()) << "hours still to come can be stepped to";

    struct Case {
        QDateTime picked;
        bool prev, next;
    };
    // The shift runs from 06:00 to 18:00, so 06:00 has no hour before it and 17:00, ending at
    // 18:00, has none after it. 12:00 can step both ways.
    for (const Case& c : {Case{local(6), false, true}, Case{local(17), true, false}, Case{local(12), true, true}}) {
        c_->pickedHour = c.picked;
        // The pick is made on the controller, not on a widget, and the controls are read only
        // after settling, so the checks show that they follow the controller.
        settle();
        EXPECT_EQ(controls_->prev()->hasAction(), c.prev) << c.picked.toString().toStdString();
        EXPECT_EQ(controls_->next()->hasAction(), c.next) << c.picked.toString().toStdString();
        EXPECT_EQ(controls_->hours()->selected(), std::optional(c.picked));
    }
    // The step from the last hour back, by the keyboard.
    c_->pickedHour = local(17);
    settle();
    controls_->prev()->setFocus(Qt::TabFocusReason);
    // No settle() stands between this key and the checks below, so the step must reach both the
    // controller and the hour list at once.
    QTest::keyClick(controls_->prev(), Qt::Key_Space);
    EXPECT_EQ(c_->hour(), local(16));
    EXPECT_EQ(controls_->hours()->selected(), std::optional(local(16)));

    // "Night" on today before the night starts: its first hour.
    controls_->shift()->segment(1)->click();
    settle();
    EXPECT_EQ(c_->pickedHour(), std::optional(local(18)));
    EXPECT_EQ(controls_->shift()->selectedIndex(), 1);
    // A night belongs to the day it starts on, so the date field stays on the 5th.
    EXPECT_EQ(controls_->date()->value().date(), QDate(2026, 3, 5));
    EXPECT_EQ(controls_->hours()->selected(), std::optional(local(18)));
    // And "Day" again: the running shift's last full hour.
    controls_->shift()->segment(0)->click();
    settle();
    EXPECT_EQ(c_->pickedHour(), std::optional(local(9)));
    EXPECT_EQ(test::ownSheets(controls_), QStringList{});
    EXPECT_EQ(test::ownSheets(chips_), QStringList{});
}

TEST_F(HourlyControlsTest, InTheFirstHourOfAShiftTheControlsShowTheShiftBefore) {
    // Must be set before build(), which starts the controller. At 06:30 the day shift has no full
    // hour yet, and the last one, 05:00, belongs to the night before.
    clockNow_ = local(6, 30);
    build();
    EXPECT_EQ(c_->hour(), local(5));
    EXPECT_EQ(controls_->date()->value().date(), QDate(2026, 3, 4)) << "the night began on the 4th";
    EXPECT_EQ(controls_->shift()->selectedIndex(), 1);
    EXPECT_EQ(controls_->hours()->selected(), std::optional(local(5)));
    EXPECT_FALSE(controls_->next()->hasAction()) << "05:00 is the night's last hour";
}

TEST_F(HourlyControlsTest, AChipDropsItsDiggerAndTheDroppedChipRestoresIt) {
    build();
    ASSERT_TRUE(c_->report().has_value());
    EXPECT_TRUE(chips_->isVisible());
    EXPECT_EQ(chipLabels(), (QStringList{"EX01", "EX02"}));
    ASSERT_NE(chips_->findChild<HourlyDiggerChip*>(QStringLiteral("reports.hourly.digger.EX02")), nullptr);

    // Dropped by Enter on the chip: the report counts EX01 alone.
    HourlyDiggerChip* ex2 = chips_->chips()[1];
    ex2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ex2, Qt::Key_Space);
    settle();
    EXPECT_EQ(c_->hiddenDiggers(), QSet<QString>{kEx2});
    EXPECT_EQ(chipLabels(), (QStringList{"EX01", "EX02 (dropped)"}));
    // One digger is still counted in the report and one is passed as dropped, which makes the
    // total of two in the tag.
    EXPECT_EQ(hourly_report_controls::filterTags(c_->window(), c_->hour(), c_->report(), 1).last(), "1 of 2 diggers");

    // EX01 too: none counted, two dropped, in the order they were dropped.
    chips_->chips()[0]->click();
    settle();
    EXPECT_EQ(chipLabels(), (QStringList{"EX02 (dropped)", "EX01 (dropped)"}));
    // hiddenDiggers() is a QSet and keeps no order, so the order of dropping has to be read from
    // the chips widget.
    EXPECT_EQ(chips_->droppedOrder(), (QStringList{kEx2, kEx1}));

    // Restored, one after the other.
    chips_->chips()[0]->click();
    settle();
    // Position 0 held EX02, the first one dropped. Once restored it is counted again and stands
    // ahead of EX01, which is why the next click goes to position 1.
    EXPECT_EQ(c_->hiddenDiggers(), QSet<QString>{kEx1});
    EXPECT_EQ(chipLabels(), (QStringList{"EX02", "EX01 (dropped)"}));
    chips_->chips()[1]->click();
    settle();
    EXPECT_TRUE(c_->hiddenDiggers().isEmpty());
    EXPECT_EQ(chipLabels(), (QStringList{"EX01", "EX02"}));

    // An hour with one digger and none dropped: no chips.
    c_->pickedHour = local(7);
    settle();
    EXPECT_FALSE(chips_->isVisible());
}

TEST_F(HourlyControlsTest, ASiteSwitchThatMovesNoListStillShowsTheOtherSitesReport) {
    build();
    ASSERT_TRUE(shown_->report().has_value());
    // The serial is remembered because it shows that the displayed report was renewed even when no
    // list of the controller changes.
    const quint64 before = shown_->serial();

    // A pit this device holds nothing of: none of the controller's lists
    // change, yet what is shown must be that pit's (no report), not North Pit's.
    showSite(QStringLiteral("XPIT"), QStringLiteral("Extra Pit"));
    settle();
    // Only a rise is required, not a step of exactly one, so a switch that refreshes more than
    // once still passes.
    EXPECT_GT(shown_->serial(), before);
    // Compared with the controller instead of a fixed false, so the check is that the two agree
    // about the new site.
    EXPECT_EQ(shown_->report().has_value(), c_->report().has_value());
    EXPECT_FALSE(chips_->isVisible());

    showSite(QStringLiteral("NPIT"), QStringLiteral("North Pit"));
    settle();
    ASSERT_TRUE(shown_->report().has_value());
    EXPECT_EQ(chipLabels(), (QStringList{"EX01", "EX02"}));
}

TEST_F(HourlyControlsTest, TabGoesDateShiftStepsListStepAndChips) {
    build();
    controls_->date()->setFocus(Qt::TabFocusReason);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The walk takes more steps than the seven names compared below, so whatever takes focus after
    // the last chip does not affect the result.
    const QStringList reached = tabWalk(12);
    // The shift control appears once although it has two segments, so the whole control counts as
    // one stop.
    EXPECT_EQ(reached.mid(0, 7),
              (QStringList{"reports.hourly.date", "reports.hourly.shift", "reports.hourly.prev", "reports.hourly.hour",
                           "reports.hourly.next", "reports.hourly.digger.EX01", "reports.hourly.digger.EX02"}));
}

TEST_F(HourlyControlsTest, TheControlsAndAFilteredHoursChipsAsPictures) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        build(1440, b);
        chips_->chips()[1]->click();
        settle();
        ASSERT_EQ(chipLabels(), (QStringList{"EX01", "EX02 (dropped)"}));
        // The chip must still be turning right after the click has settled. The next line then
        // polls until it has finished, so that the picture shows the final colours and not a
        // half-way state.
        EXPECT_TRUE(chips_->chips()[1]->fading()) << "the chip turns over 200 ms";
        QTRY_VERIFY(!chips_->chips()[1]->fading());
        const QString tone = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        // The tone is part of the file name, so the dark round does not overwrite the light one's
        // picture.
        EXPECT_TRUE(window_->grab().save(test::artefactPath(QStringLiteral("hourly_controls_1440_") + tone + ".png")));
        // The loop builds twice within one test, so this round is cleared before build() sets the
        // pointers again.
        dropAll();
    }
}

}  // namespace
}  // namespace qrd::test
