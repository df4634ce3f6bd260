/*
 * Checks the daily machine sheet, first its texts on hand-made records and then the view on a
 * controller filled with one day's two shifts. The fixture stores site, shifts, clerk and machines
 * and sets the hours; each view test builds its view on that controller. Tests change the
 * controller or click a control, call redraw() and look the widgets up again by name. The later
 * tests resize the view to check when the controls fold into a menu button and how they line up.
 */
#include "app/modules/machine_hours/views/machine_hours_daily_report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include "app/components/forms/filter_controls.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller_fixture.h"
#include "app/modules/machine_hours/views/machine_hours_shots.h"

namespace qrd {
namespace {

using namespace mh_controller_test;

TEST(MhDailyReportTexts, DayLabelsCaptionsAndTags) {
    EXPECT_EQ(mhDayLabel(QDate(2026, 3, 3)), "Tue 3 Mar 2026");
    // No date means that the pit has no shift at all, so the text leaves out the kind.
    EXPECT_EQ(mhNoSheetText(std::nullopt, ShiftKind::day), "This pit has no shifts on record yet.");
    EXPECT_EQ(mhNoSheetText(QDate(2026, 3, 3), ShiftKind::day), "No day shift on Tue 3 Mar 2026 at this pit.");
    EXPECT_EQ(mhStepTooltip("Next shift", false), "Next shift -- none");
    EXPECT_EQ(mhStepTooltip("Next shift", true), "Next shift");
    // With nothing picked, the tags fall back to the second date and to Day. A picked date and
    // kind replace both, as the next case shows.
    EXPECT_EQ(mhSheetTags(std::nullopt, QDate(2026, 3, 5), std::nullopt, false),
              (QStringList{"5 Mar", "Day", "Worked"}));
    EXPECT_EQ(mhSheetTags(QDate(2026, 3, 3), QDate(2026, 3, 5), ShiftKind::night, true),
              (QStringList{"3 Mar", "Night", "All machines"}));

    // Five machines, three worked (one of them without a figure), one at 0 and one without a row.
    DailyMachineSheet full;
    SheetGroup g;
    for (int i = 0; i < 5; ++i) {
        SheetLine line;
        line.machine.fleetNo = QStringLiteral("EX0%1").arg(i);
        if (i < 4) {
            line.hours = MachineShiftHours{};
            if (i != 2) line.hours->hoursWorked = i == 3 ? 0.0 : 8.0;
        }
        g.lines.append(line);
    }
    full.groups = {g};
    const DailyMachineSheet worked = full.workedOnly();
    EXPECT_EQ(worked.machines(), 3);
    EXPECT_EQ(mhSheetCaption(full, worked, false),
              "3 of 5 machines worked this shift. The other 2 stood or have nothing recorded: All lists them.");
    EXPECT_EQ(mhSheetCaption(full, full, true),
              "Meter read on 3 of 5 machines. A blank line is a machine nobody read, not a machine that stood.");
    EXPECT_EQ(mhSheetCaption(worked, worked, false), "Every machine at this pit worked this shift.");

    // Dash tooltips: without a row, with one, on a new meter.
    SheetLine none;
    SheetLine some;
    some.hours = MachineShiftHours{};
    EXPECT_EQ(mhOpeningDashWhy(none), "nothing recorded for this machine on this shift");
    EXPECT_EQ(mhOpeningDashWhy(some), "no opening reading on record");
    EXPECT_EQ(mhClosingDashWhy(none), "no closing yet");
    // Closing the shift changes the reason from "not yet" to "not read", since no closing is to be
    // expected any more.
    some.hours->closed = true;
    EXPECT_EQ(mhClosingDashWhy(some), "the closing was not read");
    EXPECT_EQ(mhHoursDashWhy(some), "one end is missing, so the hours cannot be worked out");
    // The replaced meter takes precedence over the general "one end is missing", although both
    // ends are still missing here.
    some.hours->meterBreak = true;
    EXPECT_EQ(mhHoursDashWhy(some), "the meter was replaced this shift and the old one's final figure is missing");
}

class MhDailyReportView : public MachineHoursControllerTest {
protected:
    Shift d4 = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::day);
    Shift n4 = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::night);

    // Five machines cover the cases: ex01 and ad01 worked, fl01 has 0 hours, ex02 has no row, and
    // lv01 is a light vehicle. The hours belong to the night shift only, so stepping back to the
    // day shift gives an empty sheet. The clerk is stored before the shift that refers to it by
    // id, and no supervisor is set.
    std::unique_ptr<MachineHoursController> filled() {
        both(QList<Site>{siteRow(kNorth, "NPIT")});
        both(QList<Shift>{d4, n4});
        AppUser clerk;
        clerk.id = "u-clerk";
        clerk.fullName = "Thandi Nkosi";
        clerk.email = "clerk@kestrel.test";
        both(QList<AppUser>{clerk});
        n4.tallyClerkId = clerk.id;
        n4.crew = CrewCode::B;
        both(QList<Shift>{n4});
        both(QList<Machine>{machineRow("ex01", kNorth, MachineClass::excavator),
                            machineRow("<b>ex02</b>", kNorth, MachineClass::excavator),
                            machineRow("ad01", kNorth, MachineClass::adt), machineRow("fl01", kNorth, MachineClass::fel),
                            machineRow("lv01", kNorth, MachineClass::lv)});
        auto mh = make();
        mh->mirror();
        mh->hours = QList<MachineShiftHours>{hoursRow(n4, "ex01", 11.2), hoursRow(n4, "ad01", 10.5),
                                             hoursRow(n4, "fl01", 0)};
        return mh;
    }
};

TEST_F(MhDailyReportView, TheLastEndedShiftWithItsWorkedMachinesAndTheStepsBackAndForth) {
    // The view is built on a reference to the controller, so the controller is declared first and
    // destroyed last.
    auto mh = filled();
    MachineHoursDailyReport view(*mh);
    view.resize(1100, 900);
    view.show();
    QApplication::processEvents();
    auto* clerk = view.findChild<QLabel*>("mh.sheet.field.clerk.value");
    ASSERT_NE(clerk, nullptr);
    EXPECT_EQ(clerk->text(), "Thandi Nkosi");
    auto* supervisor = view.findChild<QLabel*>("mh.sheet.field.supervisor.value");
    ASSERT_NE(supervisor, nullptr);
    EXPECT_EQ(supervisor->text(), "\u2014");
    EXPECT_EQ(supervisor->toolTip(), "Not filled in on the shift");
    EXPECT_EQ(view.findChild<QLabel*>("mh.sheet.field.crew.value")->text(), "B");
    EXPECT_EQ(view.findChild<QLabel*>("mh.sheet.field.start.value")->text(), "18:00");
    // Worked: EX01 and AD01; FL01 at 0 and EX02 without a row stand; the light vehicle is on no section.
    EXPECT_NE(view.findChild<QWidget*>("mh.sheet.line.EX01"), nullptr);
    // Its row says 0 hours, so it is left out until the sheet shows every machine.
    EXPECT_EQ(view.findChild<QWidget*>("mh.sheet.line.FL01"), nullptr);
    EXPECT_NE(view.findChild<QWidget*>("mh.sheet.group.adts"), nullptr);
    EXPECT_EQ(view.findChild<QLabel*>("mh.sheet.caption")->text(),
              "2 of 4 machines worked this shift. The other 2 stood or have nothing recorded: All lists them.");
    // The night shift is the later of the two on record, so there is nothing to step forward to.
    auto* next = view.findChild<QToolButton*>("mh.sheet.next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->toolTip(), "Next shift -- none");

    // Set straight on the controller, with redraw() called to bring the widgets up to date before
    // they are read.
    mh->sheetShowsAll = true;
    view.redraw();
    EXPECT_NE(view.findChild<QWidget*>("mh.sheet.line.FL01"), nullptr);
    // The name was stored in lower case and appears here in capitals, tags included, which also
    // makes it part of the widget's name.
    EXPECT_NE(view.findChild<QWidget*>("mh.sheet.line.<B>EX02</B>"), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>("mh.sheet.line.LV01"), nullptr);
    EXPECT_NE(view.findChild<QWidget*>("mh.sheet.group.loaders"), nullptr);
    // A fleet number is shown as typed, never as markup.
    bool plainName = false;
    // The flag starts false, so the check also fails if no label carries the text. Plain text
    // format matters because a QLabel left to detect the format itself could render the tags as
    // bold.
    for (auto* l : view.findChild<QWidget*>("mh.sheet.line.<B>EX02</B>")->findChildren<QLabel*>()) {
        if (l->text() == "<B>EX02</B>") plainName = l->textFormat() == Qt::PlainText;
    }
    EXPECT_TRUE(plainName);

    mh->sheetShowsAll = false;
    view.redraw();
    auto* prev = view.findChild<QToolButton*>("mh.sheet.prev");
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(prev->toolTip(), "Previous shift");
    prev->click();
    view.redraw();
    // Both shifts fall on 4 March, so one step back changes the kind and not the date.
    EXPECT_EQ(mh->sheetShift()->id, d4.id);
    ASSERT_NE(view.findChild<QLabel*>("mh.sheet.empty"), nullptr);
    EXPECT_EQ(view.findChild<QLabel*>("mh.sheet.empty")->text(),
              "No machine has hours on this shift yet. All lists every machine at this pit.");
    EXPECT_EQ(view.findChild<QToolButton*>("mh.sheet.next")->toolTip(), "Next shift");

    // Returns to the night shift, the one with hours, so that the screenshot shows a filled sheet.
    mh->stepSheet(1);
    mh->sheetShowsAll = true;
    mh_test::shoot([&] { return new MachineHoursDailyReport(*mh); }, "daily_report", {.stretch = true});
}

TEST_F(MhDailyReportView, UnderSixHundredPixelsTheControlsFoldIntoTheMenuButton) {
    auto mh = filled();
    MachineHoursDailyReport view(*mh);
    view.resize(599, 800);
    view.show();
    view.redraw();
    // The size is set again after the first redraw and then checked, so the folded state is tested
    // at 599, one pixel under the limit.
    view.resize(599, 800);
    view.redraw();
    EXPECT_EQ(view.width(), 599);
    ASSERT_NE(view.filtersButton(), nullptr);
    // Nothing has been picked, so the tags describe the sheet shown by default.
    EXPECT_EQ(view.filtersButton()->tags(), (QStringList{"4 Mar", "Night", "Worked"}));
    view.resize(600, 800);
    view.redraw();
    EXPECT_EQ(view.filtersButton(), nullptr);
    EXPECT_EQ(mhSheetControlsPerRow(600), 2);
    EXPECT_EQ(mhSheetControlsPerRow(1100), 4);
    EXPECT_NE(view.findChild<QWidget*>("mh.sheet.show"), nullptr);
}

TEST_F(MhDailyReportView, TheControlsAndTheirLabelsEachShareALineAndTheFoldedMenuIsThreeHundredWide) {
    auto mh = filled();
    MachineHoursDailyReport view(*mh);
    view.resize(1100, 900);
    view.show();
    view.redraw();
    QApplication::processEvents();
    // Gives -1 for a missing widget. The date label is therefore first required to lie above 0;
    // otherwise two missing labels would count as being on one line.
    const auto top = [&](const char* key) {
        auto* w = view.findChild<QWidget*>(key);
        return w ? w->mapTo(&view, QPoint(0, 0)).y() : -1;
    };
    const auto bottom = [&](const char* key) {
        auto* w = view.findChild<QWidget*>(key);
        return w ? w->mapTo(&view, QPoint(0, w->height())).y() : -1;
    };
    ASSERT_GT(top("mh.sheet.date.label"), 0);
    EXPECT_EQ(top("mh.sheet.kind.label"), top("mh.sheet.date.label"));
    EXPECT_EQ(top("mh.sheet.show.label"), top("mh.sheet.date.label"));
    // The controls stand on one line: the middle of the date's box (its own
    // label line hidden) is the middle of the segmented rows and the steps.
    const auto middle = [&](QWidget* w) { return w ? w->mapTo(&view, QPoint(0, w->height() / 2)).y() : -1; };
    auto* date = view.findChild<QWidget*>("mh.sheet.date");
    ASSERT_NE(date, nullptr);
    // The date control passes its focus to the inner box, and that box is what gets measured. The
    // outer widget includes its hidden label line, which would shift the middle.
    ASSERT_NE(date->focusProxy(), nullptr);
    const int dateMiddle = middle(date->focusProxy());
    ASSERT_GT(dateMiddle, 0);
    for (const char* key : {"mh.sheet.kind", "mh.sheet.show", "mh.sheet.prev"}) {
        // One pixel of tolerance absorbs the halving of odd heights. A missing widget gives -1 and
        // fails here, which the bottom check alone would let through.
        EXPECT_NEAR(middle(view.findChild<QWidget*>(key)), dateMiddle, 1) << key;
        EXPECT_LT(bottom(key), bottom("mh.sheet.date") + 1) << key;
    }

    view.resize(420, 800);
    // Lets the resize be handled before redraw() lays out the narrower view.
    QApplication::processEvents();
    view.redraw();
    ASSERT_NE(view.filtersButton(), nullptr);
    // The menu is looked at only after it has been opened. Its width of 300 is checked in a view
    // of 420, so it does not simply follow the view.
    view.filtersButton()->openMenu();
    QApplication::processEvents();
    ASSERT_NE(view.filtersButton()->menu(), nullptr);
    EXPECT_EQ(view.filtersButton()->menu()->width(), 300);
    view.filtersButton()->closeMenu();
}

}  // namespace
}  // namespace qrd
