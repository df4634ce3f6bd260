/*
 * Checks the machine-hours page over a controller filled with a small fixed fleet, after first
 * calling its text and width functions with plain values. The page tests sign in, build the
 * controller, put a page over it, then change the controller's state or click and look up child
 * widgets by object name. The controller holds what must last, such as filters and column widths,
 * so pages can be redrawn, made again or doubled over it, and it must outlive them. A fake route
 * opening records where the page wants to go; the last test uses the real router.
 */
#include "app/modules/machine_hours/views/machine_hours_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>

#include "app/components/cards/filter_button.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_widths.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/common/page_router.h"
#include "app/core/reactive/registry.h"
#include "app/core/route_names.h"
#include "app/modules/downtime/views/downtime_filters.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller_fixture.h"
#include "app/modules/machine_hours/views/machine_hours_meter_record.h"
#include "app/modules/machine_hours/views/machine_hours_report_view.h"
#include "app/modules/machine_hours/views/machine_hours_shots.h"
#include "app/theme/app_tokens.h"
#include "fakes/fake_route_opening.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd {
namespace {

using namespace mh_controller_test;

TEST(MhPageTexts, ScopeLinesHeadlineNoticesAndLabels) {
    ScopeLine s;
    // From 2 March 06:00 to 4 March 06:00 is two whole days: 200 hundredths of a day and 2880
    // minutes, which the line prints as 2.00 days and 48.00 h.
    s.window = CountedWindow::whole({L(2026, 3, 2, 6), L(2026, 3, 4, 6)});
    s.dayHundredths = 200;
    s.totalMinutes = 2880;
    s.machines = 1;
    s.meterRead = 1;
    {
        test::FixedTz tz("Africa/Johannesburg");
        EXPECT_EQ(mhScopeFirstLine(s, false), "counted to 4 Mar 06:00 · 2.00 days · TH 48.00 h a machine · 1 machine · "
                                              "meter read 1 of 1");
        s.monthToDate = true;
        s.machines = 3;
        // The flag passed as true adds the closing "updating…", and month to date moves "counted"
        // into the middle of the sentence, in lower case. One machine becomes "3 machines" while
        // the meter count stays at 1.
        EXPECT_EQ(mhScopeFirstLine(s, true), "Month to date, counted to 4 Mar 06:00 · 2.00 days · TH 48.00 h a machine · "
                                             "3 machines · meter read 1 of 3 · updating…");
        const QString base =
            "Counted to the end of the last shift that ended an hour or more ago, so its closings are in.";
        EXPECT_EQ(mhScopeSecondLine(s, 6, false), base);
        s.window.fallback = true;
        // In the fallback the line names the shift from the window's start, so 4 March 06:00 reads
        // as "4 Mar Day". The third argument adds the sentence about the device's copy.
        s.window.start = L(2026, 3, 4, 6);
        s.closingsIn = ClosingsIn{7, 9};
        EXPECT_EQ(mhScopeSecondLine(s, 6, true),
                  base + " 4 Mar Day shown; the running shift has no closings yet. Closings in for that shift: 7 of 9. "
                         "Counted from this device's copy; not read from the server.");
        // The day is padded to two digits here, unlike the "4 Mar" of the scope line.
        EXPECT_EQ(mhRangeLine(L(2026, 3, 5, 6), L(2026, 3, 6, 6)), "05 Mar 06:00 → 06 Mar 06:00");
    }
    EXPECT_EQ(mhHeadlineSub(std::nullopt), "No meter has been read in this range.");
    MachineTotal g;
    g.shifts = 10;
    g.counted = 10;
    EXPECT_EQ(mhHeadlineSub(g), "from 10 of 10 machine-shifts");
    g.counted = 6;
    g.notWorkedOut = 1;
    g.running = 2;
    g.setAside = 1;
    // The parts account for all the shifts, 6 + 1 + 2 + 1 = 10. Parts that are 0 are left out, as
    // the line before with 10 of 10 shows.
    EXPECT_EQ(mhHeadlineSub(g), "from 6 of 10 machine-shifts · 1 not worked out · 2 still running · 1 set aside");

    MachineShiftHours wild;
    wild.hoursWorked = 26.5;
    // An empty list gives no text at all, so the page can tell that there is nothing to flag.
    EXPECT_FALSE(mhFlaggedText({}, {}).has_value());
    EXPECT_EQ(mhFlaggedText({wild}, "EX04"), "1 shift is outside a plausible shift length and is not in the total — "
                                             "worst: EX04, 26.5 h. Read them under Completeness › Flagged.");
    EXPECT_EQ(mhFlaggedText({wild, wild}, "EX04"), "2 shifts are outside a plausible shift length and are not in the "
                                                   "total — worst: EX04, 26.5 h. Read them under Completeness › Flagged.");

    EXPECT_EQ(mhTitle(std::nullopt), "MACHINE HOURS");
    EXPECT_EQ(mhTitle(QString("NPIT")), "MACHINE HOURS · NPIT");
    // The same machine and class are given to both sections. Availability names the machine; the
    // summary, whose rows are classes, passes over it and names the class.
    EXPECT_EQ(mhNarrowingLabel(MachineHoursSection::availability, "m1", "EX01", MachineBucket::adt), "EX01");
    EXPECT_EQ(mhNarrowingLabel(MachineHoursSection::summary, "m1", "EX01", MachineBucket::adt), bucketLabel(MachineBucket::adt));
    EXPECT_EQ(mhNarrowingLabel(MachineHoursSection::summary, "*", "", std::nullopt), "Whole fleet");
    // Two sections want 246 pixels. With 200 to spare the strip shrinks to 200, but with 100 it
    // stops at 150 and does not shrink to fit.
    EXPECT_EQ(mhStripWidth(2, 1000), 246);
    EXPECT_EQ(mhStripWidth(2, 200), 200);
    EXPECT_EQ(mhStripWidth(2, 100), 150);
    EXPECT_FALSE(mhPageWide(999, MachineHoursSection::meters));
    EXPECT_TRUE(mhPageWide(1000, MachineHoursSection::meters));
    // The daily report never takes the wide layout at this width, though 1400 is well over the
    // bound of 1000 that holds for the meters.
    EXPECT_FALSE(mhPageWide(1400, MachineHoursSection::dailyReport));

    CountedWindow seven = CountedWindow::whole({L(2026, 3, 1, 6), L(2026, 3, 8, 6)});
    EXPECT_FALSE(MachineHoursController::tooLong(seven));
    // The limit is exact to the minute: seven whole days pass and one minute more does not. The
    // text still prints 7.00 days, since a minute is less than a thousandth of a day.
    seven.end = seven.end.addSecs(60);
    EXPECT_TRUE(MachineHoursController::tooLong(seven));
    EXPECT_EQ(mhTooLongText(MachineHoursSection::summary, seven),
              "Summary works out up to 7 production days on this device, and this period counts 7.00 days. Rather "
              "than figures from part of it, pick a shorter period.");
}

TEST(MhPageTexts, TheNoteColumnFillsTheTableUntilAWidthIsStored) {
    GridWidths widths;
    auto cols = mhHoursColumns(false, widths, 1200);
    ASSERT_EQ(cols.size(), 7);
    EXPECT_EQ(cols[0].width, 130);
    // The six other columns add up to 736, which leaves 464 of the 1200 pixels for the note.
    EXPECT_EQ(cols[6].width, 1200 - (130 + 116 + 170 + 110 + 110 + 100));
    EXPECT_EQ(mhHoursColumns(true, widths, 800)[0].width, 100);
    widths.set("machine", 160);
    cols = mhHoursColumns(false, widths, 1200);
    EXPECT_EQ(cols[0].width, 160);
    // One stored width, even of another column, ends the filling: the note falls to its own 280
    // and does not take the 434 that would be left.
    EXPECT_EQ(cols[6].width, 280);
    EXPECT_EQ(mhRecordHeight(3), 168);
}

// Adds to the controller fixture two shifts of one day and a fake route opening that pages share.
// Tests may change the shifts, but only before they are handed to the controller by meters().
class MhPageView : public MachineHoursControllerTest {
protected:
    Shift d4 = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::day);
    Shift n4 = shiftRow(kNorth, QDate(2025, 3, 4), ShiftKind::night);
    std::shared_ptr<test::FakeRouteOpening> routes_ = std::make_shared<test::FakeRouteOpening>();

    // The page on screen at `width` × 900, drawn.
    static void showAt(MachineHoursView& page, int width) {
        page.resize(width, 900);
        page.show();
        // Drawn at once, so that child widgets can be looked up straight after. Tests that read
        // sizes or positions also let the event loop run first.
        page.redraw();
    }

    // Builds the controller for a site with one excavator and two ADTs, showing only the meter
    // record. The tests sign in before calling it, and those that need other sections replace
    // hostSections afterwards.
    std::unique_ptr<MachineHoursController> meters() {
        both(QList<Site>{siteRow(kNorth, "NPIT")});
        n4.status = ShiftStatus::in_progress;
        d4.status = ShiftStatus::approved;
        both(QList<Shift>{d4, n4});
        both(QList<Machine>{machineRow("ex01", kNorth, MachineClass::excavator),
                            machineRow("ad01", kNorth, MachineClass::adt),
                            machineRow("ad02", kNorth, MachineClass::adt)});
        auto mh = make();
        mh->mirror();
        mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::meters};
        shell_->goTo(NavId::reports);
        MachineHoursShiftless(mh);
        return mh;
    }
    // The night shift: EX01 never closed; AD02 on the logsheet with no reading; AD01 whole; the day: EX01 at 26 h.
    void MachineHoursShiftless(std::unique_ptr<MachineHoursController>& mh) {
        MachineShiftHours open = hoursRow(n4, "ex01", 0);
        open.hoursWorked.reset();
        open.closing.reset();
        open.closed = false;
        // Three hours rows give the record its three lines. AD02 has no such row and is known only
        // from the logsheet line, so it appears as a hole and not in the record.
        mh->hours = QList<MachineShiftHours>{open, hoursRow(n4, "ad01", 11), hoursRow(d4, "ex01", 26)};
        mh->lines = QList<LogsheetLine>{lineRow(n4, "l1", "ex01", "ad02")};
        mh->period = MhPeriod::day;
        // The one day takes in both shifts, as the night shift is counted to the date it began on.
        mh->anchor = QDate(2025, 3, 4);
    }
};

TEST_F(MhPageView, TheMeterRecordItsHolesAndReadingOneInOnTheCloseMetersPage) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    ASSERT_EQ(mh->section(), MachineHoursSection::meters);
    MachineHoursView page(*mh, routes_);
    showAt(page, 1440);
    EXPECT_NE(page.findChild<QWidget*>("mh.filter.column"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("mh.filters"), nullptr);
    EXPECT_EQ(page.findChild<QLabel*>("mh.title")->text(), "MACHINE HOURS · NPIT");
    EXPECT_EQ(page.findChild<QWidget*>("machine_hours.read_only"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("mh.section"), nullptr);  // one section: no strip
    ASSERT_NE(page.findChild<QLabel*>("mh.flagged.text"), nullptr);
    // The 26 hours of EX01 on the day shift are the one flagged value.
    EXPECT_TRUE(page.findChild<QLabel*>("mh.flagged.text")->text().startsWith("1 shift is outside"));
    EXPECT_NE(page.findChild<QWidget*>("mh.cover." + n4.id), nullptr);
    EXPECT_NE(page.findChild<QWidget*>("mh.cover." + d4.id), nullptr);
    auto* table = page.findChild<QTableView*>("mh.record.table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 3);
    mh_test::shoot([&] { return new MachineHoursView(*mh, routes_); }, "meter_record");

    // Sorting the hours: rows without hours last both ways.
    auto* source = page.findChild<MhMeterRecord*>()->source();
    // The first toggle sorts upwards and the second downwards, which the 26.0 at the top then
    // confirms. The row without hours must be last after both.
    source->toggleSort("hours");
    EXPECT_EQ(source->shown().last().hours, "\u2014");
    source->toggleSort("hours");
    EXPECT_EQ(source->shown().last().hours, "\u2014");
    EXPECT_EQ(source->shown().first().hours, "26.0");

    mh->completeness = Completeness::holes;
    page.redraw();
    QApplication::processEvents();
    const QString settle = "mh.settle." + n4.id + ".ex01";
    auto* readIn = page.findChild<QPushButton*>(settle);
    ASSERT_NE(readIn, nullptr);
    EXPECT_EQ(readIn->text(), "Read it in");
    // EX01 has an hours row that only lacks its closing, so it can be read in. AD02 has just the
    // logsheet line, so its button leads there instead.
    auto* logsheet = page.findChild<QPushButton*>("mh.settle." + n4.id + ".ad02");
    ASSERT_NE(logsheet, nullptr);
    EXPECT_EQ(logsheet->text(), "Open the logsheet");
    mh_test::shoot([&] { return new MachineHoursView(*mh, routes_); }, "holes");

    // Set to false first, so that a load which starts later is a change and raises the signal. The
    // counter takes only changes to true, and so counts starts and not ends.
    mh->loading = false;
    int loads = 0;
    QObject::connect(mh->loading.signal(), &ObservableSignal::changed, [&] {
        if (mh->loading()) ++loads;
    });
    readIn->click();
    ASSERT_EQ(routes_->opened, QStringList{"/close-meters/" + n4.id});
    // The list is drawn again while the page is open; the reload still comes.
    page.redraw();
    QApplication::processEvents();
    EXPECT_EQ(loads, 0);
    // Ends the opening as leaving the round would. The reload hangs on this moment, not on the
    // click, and must not be lost when the button that began it has been replaced by a redraw.
    routes_->leave();
    // The 30000 is only the longest wait; a reload that has begun ends it early.
    EXPECT_TRUE(test::waitFor([&] { return loads > 0; }, 30000));
}

TEST_F(MhPageView, ARefusedHoleSaysWhyAndAReaderSeesReadOnly) {
    signIn({}, SitePermissions{{kNorth, {"report.read"}}});
    auto mh = meters();
    mh->completeness = Completeness::holes;
    MachineHoursView page(*mh, routes_);
    showAt(page, 999);
    EXPECT_NE(page.findChild<QWidget*>("machine_hours.read_only"), nullptr);
    EXPECT_NE(page.findChild<QWidget*>("mh.filters"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("mh.filter.column"), nullptr);
    // Without logsheet.capture the hole is still listed, but a sentence with the reason takes the
    // place of the button.
    EXPECT_EQ(page.findChild<QPushButton*>("mh.settle." + n4.id + ".ex01"), nullptr);
    auto* why = page.findChild<QLabel*>("mh.why." + n4.id + ".ex01");
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->text(), "You do not capture at this site, so this can only be reported.");
}

TEST_F(MhPageView, TheFiltersStandInAColumnFromAThousandPixelsOnAndAboveTheSectionBelow) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    // 999 and 1000 stand on either side of the bound. Each width gets a new page, so nothing is
    // carried over from a resize.
    for (const auto& [width, column] : {std::pair{999, false}, std::pair{1000, true}, std::pair{1440, true}}) {
        SCOPED_TRACE(width);
        MachineHoursView page(*mh, routes_);
        showAt(page, width);
        EXPECT_EQ(page.findChild<QWidget*>("mh.filter.column") != nullptr, column);
        EXPECT_EQ(page.findChild<QWidget*>("mh.filters") != nullptr, !column);
        EXPECT_NE(page.findChild<QTableView*>("mh.record.table"), nullptr);
    }
}

TEST_F(MhPageView, ChipsTitleHeadlineTableAndHoleButtonsTakeTheRoomTheyAreGiven) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    MachineHoursView page(*mh, routes_);
    showAt(page, 1440);
    QApplication::processEvents();
    // Every class chip shows its whole label, wrapped inside the 300 px column.
    auto* chips = page.findChild<QWidget*>("mh.class.chips");
    ASSERT_NE(chips, nullptr);
    const auto all = chips->findChildren<QPushButton*>();
    ASSERT_GE(all.size(), 4);
    for (auto* chip : all) {
        SCOPED_TRACE(chip->objectName().toStdString());
        EXPECT_GE(chip->width(), chip->sizeHint().width());
        EXPECT_GE(chip->x(), 0);
        // QRect::right() is x + width − 1, so the last pixel inside the parent is its width less
        // one.
        EXPECT_LE(chip->geometry().right(), chips->width() - 1);
    }
    auto* column = page.findChild<QScrollArea*>("mh.filter.column");
    ASSERT_NE(column, nullptr);
    EXPECT_FALSE(column->horizontalScrollBar()->isVisible());

    // The title and the headline figure at their own sizes, not the body text's.
    const AppThemeData& theme = AppThemeContext::of(&page);
    auto* title = page.findChild<QLabel*>("mh.title");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), theme.textTheme.titleLarge.font().pointSizeF());
    auto* figure = page.findChild<QLabel*>("mh.headline.hours");
    ASSERT_NE(figure, nullptr);
    // Only AD01's 11 hours count: the 26 hours are set aside as implausible and the open shift has
    // no hours yet.
    EXPECT_EQ(figure->text(), "11.0");
    EXPECT_DOUBLE_EQ(figure->font().pointSizeF(), theme.text.heroFigure.font().pointSizeF());
    EXPECT_GT(figure->height(), title->height());

    // With no width stored, the columns fill the table: NOTE takes what the others leave.
    auto* table = page.findChild<QTableView*>("mh.record.table");
    ASSERT_NE(table, nullptr);
    int sum = 0;
    for (int i = 0; i < table->model()->columnCount(); ++i) sum += table->columnWidth(i);
    EXPECT_EQ(sum, table->viewport()->width());
    // 280 is the note's width once it stops filling, so anything above it shows that the column
    // has taken up the spare room.
    EXPECT_GT(table->columnWidth(6), 280);

    // A hole's button ends its title row; in a window under 720 it stands under the sentence.
    mh->completeness = Completeness::holes;
    page.redraw();
    QApplication::processEvents();
    const QString key = "mh.settle." + n4.id + ".ex01";
    auto* readIn = page.findChild<QPushButton*>(key);
    ASSERT_NE(readIn, nullptr);
    EXPECT_EQ(readIn->parentWidget()->objectName(), "mh.hole.title");
    page.resize(700, 900);
    QApplication::processEvents();
    // Looked up again after each resize, since a new layout may have replaced the button and left
    // the old pointer dangling.
    readIn = page.findChild<QPushButton*>(key);
    ASSERT_NE(readIn, nullptr);
    EXPECT_NE(readIn->parentWidget()->objectName(), "mh.hole.title");
    auto* sentence = readIn->parentWidget()->findChild<QLabel*>("mh.hole.sentence");
    ASSERT_NE(sentence, nullptr);
    // The sentence is searched for under the button's new parent, so the comparison is made within
    // one and the same hole.
    EXPECT_GT(readIn->y(), sentence->y());
    page.resize(1440, 900);
    QApplication::processEvents();
    readIn = page.findChild<QPushButton*>(key);
    ASSERT_NE(readIn, nullptr);
    EXPECT_EQ(readIn->parentWidget()->objectName(), "mh.hole.title");
}

// Every section of the page, wide and narrow, takes its looks from the
// theme: no widget holds a sheet of its own. The shared widgets it borrows (the kit's grid, fields and
// filter button, the downtime page's class chip) are their owners' to change.
QStringList sheetsOf(MachineHoursView& page) {
    return test::ownSheets<AppGridTheme, AppTextField, DropdownBase, FilterButton, DowntimeClassChip>(&page);
}

TEST_F(MhPageView, NoWidgetOfThePageHoldsAStyleSheetOfItsOwn) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::meters, MachineHoursSection::summary,
                                                  MachineHoursSection::availability};
    for (const auto section :
         {MachineHoursSection::meters, MachineHoursSection::summary, MachineHoursSection::availability}) {
        mh->pickedSection = section;
        for (const int width : {1440, 700}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(enumName(section)).arg(width).toStdString());
            // The loop below leaves the controller on holes after the meters, so each page starts
            // again from the full list.
            mh->completeness = Completeness::all;
            MachineHoursView page(*mh, routes_);
            showAt(page, width);
            QApplication::processEvents();
            QStringList own = sheetsOf(page);
            if (section == MachineHoursSection::meters) {
                // The holes are a second face of the same section with widgets of their own, so
                // their sheets are gathered as well.
                mh->completeness = Completeness::holes;
                page.redraw();
                QApplication::processEvents();
                own << sheetsOf(page);
            }
            EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
        }
    }
}

// Drags the right edge of a header section `dx` pixels, as the pointer does:
// press on the edge, two moves with the button held, release.
void dragSectionEdge(QHeaderView* header, int section, int dx) {
    QWidget* port = header->viewport();
    // The last pixel of the section lies within the header's grip for resizing. The position is
    // taken in viewport coordinates, which already allow for scrolling.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) - 1, header->height() / 2);
    const auto send = [port](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        // A move is not caused by a button, so it names none and carries the held one in the
        // button state. Without that state the header would not see a drag. On release the state
        // is already empty.
        QMouseEvent e(type, QPointF(pos), QPointF(port->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // For a drag of 40 the moves end at 20 and then 40. Both are measured from the press point, so
    // they do not add up to 60.
    send(QEvent::MouseMove, at + QPoint(dx / 2, 0), Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(dx, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(dx, 0), Qt::NoButton);
    QApplication::processEvents();
}

QList<int> columnWidths(const QTableView* table) {
    QList<int> out;
    for (int i = 0; i < table->model()->columnCount(); ++i) out << table->columnWidth(i);
    return out;
}

TEST_F(MhPageView, DraggingAColumnEdgeStoresItsWidthAndTheNoteColumnStopsFillingTheTable) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    MachineHoursView page(*mh, routes_);
    showAt(page, 1440);
    QApplication::processEvents();
    auto* table = page.findChild<QTableView*>("mh.record.table");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->columnCount(), 7);
    ASSERT_EQ(table->model()->headerData(6, Qt::Horizontal).toString(), "NOTE");
    // Before: nothing stored, NOTE takes what the others leave.
    const QList<int> before = columnWidths(table);
    EXPECT_EQ(before[0], 130);
    int sum = 0;
    for (int w : before) sum += w;
    EXPECT_EQ(sum, table->viewport()->width());
    // Makes sure the note is really filling the table; otherwise its fall to 280 below would prove
    // nothing.
    EXPECT_GT(before[6], 280);
    EXPECT_TRUE(mh->hoursWidths.isEmpty());

    // MACHINE dragged 40 px wider: the drag is taken and stored, NOTE drops to 280.
    dragSectionEdge(table->horizontalHeader(), 0, 40);
    EXPECT_EQ(table->columnWidth(0), 170);
    EXPECT_EQ(mh->hoursWidths("machine"), 170);
    EXPECT_EQ(table->columnWidth(6), 280);
    // Only the dragged column and the note may change. The room that the note gives up is left
    // empty and not shared out among the others.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(table->columnWidth(i), before[i]) << i;

    // NOTE dragged 60 px wider keeps that width; the others stay.
    dragSectionEdge(table->horizontalHeader(), 6, 60);
    // The drag starts from the 280 the note has just fallen to, so 60 more gives 340.
    EXPECT_EQ(table->columnWidth(6), 340);
    EXPECT_EQ(mh->hoursWidths("note"), 340);
    EXPECT_EQ(table->columnWidth(0), 170);

    // The widths live with the controller: a rebuilt table, a narrower page
    // and a new page over the same controller all show them.
    mh->completeness = Completeness::holes;
    // Going to the holes and back takes the table away and makes a new one, which is why it is
    // looked up again below.
    page.redraw();
    mh->completeness = Completeness::all;
    page.redraw();
    page.resize(1200, 900);
    QApplication::processEvents();
    table = page.findChild<QTableView*>("mh.record.table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnWidth(0), 170);
    EXPECT_EQ(table->columnWidth(6), 340);
    MachineHoursView again(*mh, routes_);
    showAt(again, 1440);
    QApplication::processEvents();
    auto* second = again.findChild<QTableView*>("mh.record.table");
    ASSERT_NE(second, nullptr);
    // The stored widths hold; the others keep their defaults for the room.
    EXPECT_EQ(columnWidths(second), (QList<int>{170, 116, 170, 110, 110, 100, 340}));
}

TEST_F(MhPageView, ThePageWithItsFilterColumnInTheAvailabilitySection) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::summary, MachineHoursSection::availability};
    mh->pickedSection = MachineHoursSection::availability;
    MachineHoursView page(*mh, routes_);
    showAt(page, 1440);
    auto* column = page.findChild<QWidget*>("mh.filter.column");
    ASSERT_NE(column, nullptr);
    for (const char* key : {"mh.period", "mh.period.date", "mh.machine", "mh.class.all", "mh.show",
                            "mh.more.smrStartEnd", "mh.more.shiftChecks"}) {
        // The search starts at the column and not at the page, so a control that had ended up
        // elsewhere would not be found.
        EXPECT_NE(column->findChild<QWidget*>(key), nullptr) << key;
    }
    EXPECT_EQ(column->findChild<QWidget*>("mh.complete"), nullptr);
    mh_test::shoot([&] { return new MachineHoursView(*mh, routes_); }, "page_filters");
}

TEST_F(MhPageView, AWeekAndAMinuteIsTooLongForTheFiguresAndTheDailyReportHasNoFilters) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::summary, MachineHoursSection::availability};
    mh->pickedSection = MachineHoursSection::summary;
    // February 2025 has 28 days, so 25 February 06:00 to 4 March 06:00 is seven days, and the last
    // argument adds the minute that takes it over the limit.
    mh->showRange({L(2025, 2, 25, 6), L(2025, 3, 4, 6, 1)});
    MachineHoursView page(*mh, routes_);
    showAt(page, 1440);
    ASSERT_NE(page.findChild<QWidget*>("mh.too_long"), nullptr);
    // With two sections to choose from the strip is there, and it stays while the period is too
    // long.
    EXPECT_NE(page.findChild<QWidget*>("mh.section"), nullptr);
    mh_test::shoot([&] { return new MachineHoursView(*mh, routes_); }, "too_long");
    page.findChild<QPushButton*>("mh.last7")->click();
    page.redraw();
    EXPECT_EQ(page.findChild<QWidget*>("mh.too_long"), nullptr);

    // With no sections handed over, the controller falls back to the daily report, although the
    // summary is still the picked section.
    mh->hostSections = QList<MachineHoursSection>{};
    page.redraw();
    EXPECT_EQ(mh->section(), MachineHoursSection::dailyReport);
    EXPECT_EQ(page.findChild<QWidget*>("mh.filter.column"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("mh.filters"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("mh.scope"), nullptr);
    EXPECT_NE(page.findChild<QWidget*>("mh.daily"), nullptr);
}

TEST_F(MhPageView, TheReportPageHandsItsSectionsToTheControllerAndTakesThemBackWhenItCloses) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    both(QList<Site>{siteRow(kNorth, "NPIT")});
    shell_->goTo(NavId::reports);
    // The registry takes ownership of the fixture's shell, so shell_ is empty from here on and
    // must not be used again in this test.
    Registry::instance().put<ShellController>(std::unique_ptr<ShellController>(shell_.release()));
    bool back = false;
    {
        // The report lives in its own block, so that its end can be seen. The flag its callback
        // sets is declared outside and outlives it.
        MachineHoursReportView report({MachineHoursSection::meters}, "Meter Record", [&] { back = true; }, nullptr,
                                      nullptr, routes_);
        MachineHoursController& c = report.controller();
        EXPECT_EQ(c.hostSections(), QList<MachineHoursSection>{MachineHoursSection::meters});
        EXPECT_EQ(report.back()->toolTip(), "All reports");
        report.back()->click();
        EXPECT_TRUE(back);
    }
    ASSERT_TRUE(Registry::instance().isRegistered<MachineHoursController>());
    // The controller stays registered after the report has closed, so the sections it was lent
    // must be gone, or the next page over it would still be limited to them.
    EXPECT_TRUE(Registry::instance().find<MachineHoursController>().hostSections().isEmpty());
    // Taken out by hand, in the reverse order of their making, so that nothing is left in the
    // shared registry for later tests.
    Registry::instance().remove<MachineHoursController>({}, true);
    Registry::instance().remove<ShellController>({}, true);
}

// A page made again takes its old content with it when it ends: the old
// content's sections owed a redraw over the controller, which ends right
// after the page (as a closed report page's controller does).
TEST_F(MhPageView, APageMadeAgainLeavesNothingOfItsOldContentWhenItEnds) {
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    auto mh = meters();
    mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::summary, MachineHoursSection::availability};
    mh->pickedSection = MachineHoursSection::availability;
    // Goes through all widgets of the application, so it also finds those that have been taken off
    // the page but not yet deleted. The count before the page serves as the base.
    const auto sectionsAlive = [] {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets()) n += w->objectName() == QStringLiteral("mh.figures");
        return n;
    };
    const int before = sectionsAlive();
    {
        MachineHoursView page(*mh, routes_);
        showAt(page, 1440);  // the first content retired, its sections still listening
        // Stops the test if the retired content is already gone, as there would then be nothing
        // left to outlive the page.
        ASSERT_EQ(sectionsAlive(), before + 2);
        mh->machineFilter = QStringLiteral("ex01");  // every section owes a redraw
    }
    // Counted before any event runs, so the page's own end must have deleted the old content; a
    // deletion left for later would fail here.
    EXPECT_EQ(sectionsAlive(), before) << "a section of the old content outlived its page";
    mh.reset();
    QApplication::processEvents();  // a redraw still owed would read the ended controller
    // processEvents does not carry out deleteLater calls made outside a running event loop, so
    // they are sent for explicitly while the test is still there to see them go wrong.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The program's opening of a meter round: the path the record asks for is
// the round's route with the shift as its argument (the router knows no
// route by the path itself), and the opening ends once the round is left.
TEST(MhRouterOpening, AShiftsMeterRoundOpensOnTheRouterAndEndsWhenLeft) {
    Registry& registry = Registry::instance();
    // The router works on this stack, and its route builder writes to seen, so it must be removed
    // from the registry before either goes out of scope.
    QStackedWidget stack;
    auto& router = registry.put<PageRouter>(std::make_unique<PageRouter>(&stack, registry), Lifetime::permanent);
    QVariant seen;
    router.add({QStringLiteral("/home"), [](const RouteContext&) { return new QWidget; }, nullptr});
    router.add({Routes::closeMeters, [&](const RouteContext& c) {
                    seen = c.arguments();
                    return new QWidget;
                },
                nullptr});
    // Makes home the only page, which gives the depth of 2 below its meaning: home with the round
    // on top.
    router.offAllNamed(QStringLiteral("/home"));

    QFuture<void> left = pageRouterOpening()->openUntilLeft(Routes::closeMetersOf(QStringLiteral("shift-7")));
    // The current route is the bare route name, while the shift id has been split off the path and
    // handed over as the argument.
    EXPECT_EQ(router.current.get(), Routes::closeMeters);
    EXPECT_EQ(seen.toString(), "shift-7");
    EXPECT_EQ(router.depth(), 2);
    EXPECT_FALSE(left.isFinished());
    router.back();
    // Finished as soon as back() returns, with no turn of the event loop in between.
    EXPECT_TRUE(left.isFinished());
    registry.remove<PageRouter>({}, true);
}

}  // namespace
}  // namespace qrd
