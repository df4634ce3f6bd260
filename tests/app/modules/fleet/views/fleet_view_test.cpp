// The fleet list over the fleet controller with a backend in memory: what
// shows while loading and when empty, the title, who is offered what (the
// right anywhere for adding and ticks, the right at a machine's site for its
// row), the cells of inactive machines and of each BCM method, the ticks
// through a search and a re-read, the two layouts of the toolbar and the
// bulk bar, the delete dialogs, the sort and the widths, the keyboard, and
// record texts shown as written.
#include "app/modules/fleet/views/fleet_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "support/await_future.h"
#include "support/wait_for.h"
#include "tests/app/modules/fleet/views/fleet_page_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test::fleet_pages {
namespace {

using namespace fleet_list;

// Gives the tests short ways to the grid's source, a cell's look, the open dialog and the search
// field. Tests change the controller or call the page, then redraw before they read what is shown.
class FleetViewTest : public FleetPageOn<FleetView> {
protected:

    FleetView& open(QSize size = {1440, 900}, Brightness b = Brightness::light) { return showPage(size, b); }
    _MachineSource* source() { return page_->grid()->source(); }
    int rowOf(const QString& id) { return source()->rowOf(id); }
    // Gives null for a machine that has no row, for instance one hidden by a search, so a test
    // that is unsure of the row asserts the pointer before reading through it.
    const FleetCellLook* look(const QString& id, const QString& key) {
        const int row = rowOf(id);
        if (row < 0) return nullptr;
        return source()->lookAt(source()->index(row, source()->columnOf(key)));
    }
    // Finds the first dialog under the window, visible or not. A closed one can still be found,
    // which is why tests delete it before they open another.
    AppDialog* dialog() { return window_->window.findChild<AppDialog*>(); }
    void search(const QString& text) {
        page_->toolbar()->search()->lineEdit()->setText(text);
        redraw();
    }
};

// ---- states and title ------------------------------------------------------------------

TEST_F(FleetViewTest, SkeletonFirstThenTheEmptyTextsAndTheTitleForEachCount) {
    // Set before open, so the page's first drawing meets an empty list that is still loading.
    c_->machines = QList<Machine>{};
    c_->busy = true;
    open();
    EXPECT_EQ(page_->body(), page_->skeleton());
    EXPECT_EQ(page_->skeleton()->shownRows(), fleet_texts::kSkeletonRows);
    EXPECT_EQ(page_->toolbar()->title()->text(), "Machines");

    c_->busy = false;
    redraw();
    EXPECT_EQ(page_->body(), page_->empty());
    EXPECT_EQ(page_->empty()->title(), fleet_texts::kNoMachines);
    EXPECT_EQ(page_->toolbar()->title()->text(), "0 machines");

    struct Case {
        const char* search;
        const char* title;
        bool grid;
    };
    fill(fleet());
    // The padded "  liebherr " finds both Liebherr excavators, so the search trims its text and
    // ignores case; "D10T" matches a model. The title keeps the plural even for one machine.
    for (const Case& k : {Case{"", "7 machines", true}, Case{"D10T", "1 machines", true},
                          Case{"  liebherr ", "2 machines", true}, Case{"no such", "0 machines", false}}) {
        SCOPED_TRACE(k.search);
        search(k.search);
        EXPECT_EQ(page_->toolbar()->title()->text(), k.title);
        // No match swaps the grid for the empty state, whose title differs from that of a fleet
        // with no machines at all.
        EXPECT_EQ(page_->body() == page_->grid(), k.grid);
        if (!k.grid) {
            EXPECT_EQ(page_->empty()->title(), fleet_texts::kNoMatch);
        }
    }
    // Busy again over rows already shown keeps the rows and their count.
    search("");
    c_->busy = true;
    redraw();
    EXPECT_EQ(page_->body(), page_->grid());
    EXPECT_EQ(page_->toolbar()->title()->text(), "7 machines");
}

TEST_F(FleetViewTest, ABannerShowsTheErrorUntilItChanges) {
    open();
    EXPECT_FALSE(page_->banner());
    c_->error = FleetController::kHasHistory;
    redraw();
    ASSERT_TRUE(page_->banner());
    EXPECT_EQ(page_->banner()->objectName(), "fleet.error");
    auto* text = page_->banner()->findChild<QLabel*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), FleetController::kHasHistory);
    // Clearing the controller's error is enough to take the banner away; the page needs no other
    // call.
    c_->error = std::nullopt;
    redraw();
    EXPECT_FALSE(page_->banner());
}

// ---- rights ----------------------------------------------------------------------------

TEST_F(FleetViewTest, RightsDecideAddTicksAndEachRowsActions) {
    struct Case {
        const char* who;
        SitePermissions perms;
        bool add;
        bool ticks;
        QStringList offered;  // rows with actions and a tick
    };
    // The five machines of North Pit. The organisation admin's case adds the two of South Pit,
    // which together make up the whole fleet.
    const QStringList north{"ex1", "ad1", "ad2", "dz1", "gen1"};
    const Case cases[] = {
        {"organisation admin", {{kOrgWide, {kManage}}}, true, true, north + QStringList{"ex2", "sad1"}},
        {"site supervisor at North Pit", {{kNorth, {kManage}}}, true, true, north},
        {"clerk", {{kNorth, {QStringLiteral("logsheet.capture")}}}, false, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.who);
        grant(k.perms);
        // Two machines are ticked even for the clerk, so the hidden bulk bar in that case comes
        // from the missing right and not from an empty selection.
        c_->selected = fleet().mid(0, 2);
        open();
        EXPECT_EQ(page_->toolbar()->add()->isVisibleTo(page_), k.add);
        // Without the right the tick column is left out altogether, not merely disabled, so
        // columnOf gives a negative number.
        EXPECT_EQ(source()->columnOf("_tick") >= 0, k.ticks);
        EXPECT_EQ(page_->bulkBar()->isVisibleTo(page_), k.ticks);
        for (const Machine& m : fleet()) {
            SCOPED_TRACE(m.fleetNo.toStdString());
            const bool offered = k.offered.contains(m.id);
            EXPECT_EQ(source()->offeredAt(rowOf(m.id)), offered);
            EXPECT_EQ(look(m.id, "actions")->offered, offered);
        }
        // Rows still open the machine page.
        page_->openRow(rowOf("sad1"));
        // sad1 is in South Pit, where neither the supervisor nor the clerk may change anything,
        // yet opening its row still sets the viewed machine.
        EXPECT_EQ(c_->viewedId(), QStringLiteral("sad1"));
        // Drops the page before the next case changes the rights, so each case starts with a page
        // made under its own rights.
        window_.reset();
    }
}

TEST_F(FleetViewTest, ASiteSupervisorCannotTickOrChangeAnotherPitsMachine) {
    grant({{kNorth, {kManage}}});
    open();
    // These calls go straight to the page and not through a button, so they show that the page
    // checks the right itself and does not rely on hiding the controls.
    page_->toggleTick(rowOf("sad1"));
    page_->runAction(rowOf("sad1"), _RowActions::Action::toggle);
    page_->runAction(rowOf("sad1"), _RowActions::Action::remove);
    settle();
    EXPECT_TRUE(c_->selected().isEmpty());
    // No upsert and no dialog: the toggle reached no backend and the delete did not even ask.
    EXPECT_TRUE(remote_->upserts.isEmpty());
    EXPECT_FALSE(dialog());
    // Tick-all takes only the machines of North Pit.
    page_->tickAll();
    QStringList ticked;
    for (const Machine& m : c_->selected()) ticked << m.id;
    // Sorted because the selection's own order is not what is tested here.
    ticked.sort();
    EXPECT_EQ(ticked, (QStringList{"ad1", "ad2", "dz1", "ex1", "gen1"}));
    // The box counts only rows the user may tick, so it is fully checked with ex2 and sad1 left
    // out. From that state a second tick-all clears the selection.
    EXPECT_EQ(page_->tickAllState(), Qt::Checked);
    page_->tickAll();
    EXPECT_TRUE(c_->selected().isEmpty());
}

// ---- cells -----------------------------------------------------------------------------

TEST_F(FleetViewTest, CellsShowEachMethodsRuleClassOtherAndTheStatusChips) {
    open();
    const AppThemeData& t = AppThemeContext::of(page_);
    struct Case {
        const char* id;
        const char* key;
        const char* text;
    };
    // One case for each rule a cell follows. A missing bucket size reads "--" inside the rule, ex2
    // without a model shows its make alone, and ad2, which is both down and inactive, reads
    // INACTIVE because the flag wins over the status.
    for (const Case& k : {Case{"ex1", "bcm", "6 m3 x 0.85"}, Case{"ex2", "bcm", "-- m3 x 0.85"},
                          Case{"ad1", "bcm", "35 m3 x 0.9"}, Case{"dz1", "bcm", "300 bcm/hr"},
                          Case{"gen1", "bcm", "Not set"}, Case{"gen1", "type", "Other"},
                          Case{"gen1", "machine", "--"}, Case{"ex2", "machine", "Liebherr"},
                          Case{"ex1", "machine", "Liebherr R9400"}, Case{"ex1", "site", "NPIT"},
                          Case{"ex1", "added", "2026-03-07"}, Case{"ad1", "added", "--"},
                          Case{"ex1", "contractor", "Kestrel Plant"}, Case{"ad1", "contractor", "--"},
                          Case{"ad1", "status", "AVAILABLE"}, Case{"sad1", "status", "IN USE"},
                          Case{"ad2", "status", "INACTIVE"}, Case{"ex1", "factors", "\u2014"},
                          Case{"ad1", "factors", "Class figure"}, Case{"dz1", "factors", "Machine rate"}}) {
        SCOPED_TRACE(std::string(k.id) + " " + k.key);
        ASSERT_TRUE(look(k.id, k.key));
        EXPECT_EQ(look(k.id, k.key)->text, k.text);
    }
    // The hidden cells ride along, never drawn.
    const auto& cells = source()->cellsAt(rowOf("ad2"));
    // Fifteen cells against eleven columns leaves four hidden ones. The size is asserted first so
    // that a changed layout stops the test before single cells are read.
    ASSERT_EQ(cells.size(), 15);
    // The hidden cell keeps the stored status although the chip of this inactive machine says
    // INACTIVE.
    EXPECT_EQ(source()->cell(rowOf("ad2"), "_status").toString(), "down");
    EXPECT_EQ(source()->cell(rowOf("ad2"), "_active").toBool(), false);
    EXPECT_EQ(source()->cell(rowOf("gen1"), "_bcmSet").toBool(), false);
    EXPECT_EQ(source()->columnCount(), 11);

    // The inactive machine: muted chip and texts, "Reactivate".
    EXPECT_EQ(look("ad2", "status")->fill, t.scheme.onSurfaceVariant);
    EXPECT_EQ(look("ad2", "status")->ink, t.scheme.surface);
    EXPECT_EQ(look("ad2", "fleetNo")->color, t.scheme.onSurfaceVariant);
    EXPECT_EQ(look("ad1", "fleetNo")->color, t.scheme.onSurface);
    EXPECT_FALSE(look("ad2", "actions")->active);
    // The second argument is the machine's active flag, so the same action reads "Reactivate" once
    // a machine is inactive.
    EXPECT_EQ(_RowActions::label(_RowActions::Action::toggle, false), "Reactivate");
    EXPECT_EQ(look("ad1", "status")->fill, t.colors.good);
    EXPECT_EQ(look("sad1", "status")->fill, t.scheme.primary);
    EXPECT_EQ(look("gen1", "bcm")->color, t.scheme.onSurfaceVariant);
    EXPECT_EQ(look("ad1", "factors")->color, t.scheme.onSurfaceVariant);
}

TEST_F(FleetViewTest, DeactivateAndReactivateGoStraightToTheController) {
    open();
    page_->runAction(rowOf("ad1"), _RowActions::Action::toggle);
    // The write is asynchronous, so the test waits for both the changed flag and the end of
    // saving; toggling the next machine earlier would meet a write still running. The optional is
    // tested before it is read.
    ASSERT_TRUE(waitFor([&] { return c_->byId("ad1") && !c_->byId("ad1")->active && !c_->saving(); }));
    redraw();
    EXPECT_EQ(look("ad1", "status")->text, "INACTIVE");
    EXPECT_FALSE(dialog());
    page_->runAction(rowOf("ad2"), _RowActions::Action::toggle);
    ASSERT_TRUE(waitFor([&] { return c_->byId("ad2") && c_->byId("ad2")->active && !c_->saving(); }));
    redraw();
    // Reactivating changes only the flag: the status stored before, down, comes back into view.
    EXPECT_EQ(look("ad2", "status")->text, "DOWN");
}

// Deactivations asked while another write runs wait their turn, in order,
// rather than being dropped without a word.
TEST_F(FleetViewTest, ADeactivationAskedDuringAWriteRunsWhenItIsDone) {
    open();
    // Keeps the first write unfinished, so the two toggles below are certain to arrive while the
    // controller is saving.
    remote_->holdSends = true;
    page_->runAction(rowOf("ad1"), _RowActions::Action::toggle);
    // Without this wait the next toggles could come before the first write has begun, and nothing
    // would have to queue.
    ASSERT_TRUE(waitFor([&] { return c_->saving(); }));
    page_->runAction(rowOf("ex1"), _RowActions::Action::toggle);
    page_->runAction(rowOf("dz1"), _RowActions::Action::toggle);
    settle();
    EXPECT_TRUE(c_->byId("ex1")->active) << "waits while the first write runs";
    // The hold is lifted before the waiting send is released, so the writes queued behind it can
    // run through without being held in turn.
    remote_->holdSends = false;
    remote_->releaseSend();
    ASSERT_TRUE(waitFor([&] { return !c_->byId("ex1")->active && !c_->byId("dz1")->active && !c_->saving(); }));
    EXPECT_FALSE(c_->byId("ad1")->active);
    redraw();
    EXPECT_EQ(look("ex1", "status")->text, "INACTIVE");
    // A toggle that had to wait is not reported as an error.
    EXPECT_FALSE(page_->banner());
}

// ---- ticks -----------------------------------------------------------------------------

TEST_F(FleetViewTest, TicksSurviveASearchAndAReRead) {
    open();
    page_->toggleTick(rowOf("ex1"));
    page_->toggleTick(rowOf("ad1"));
    redraw();
    // ex1 was ticked first, yet ad1 comes first here: the grid lists ticks by row, and NPIT-AD01
    // sorts before NPIT-EX01.
    EXPECT_EQ(page_->grid()->tickedIds(), (QStringList{"ad1", "ex1"}));  // in row order
    search("liebherr");
    // The search hides ad1 from the grid but the selection lives in the controller, so the bar
    // still counts two while the grid reports only ex1.
    EXPECT_EQ(c_->selected().size(), 2);
    EXPECT_EQ(page_->bulkBar()->text()->text(), "2 selected");
    EXPECT_EQ(page_->bulkBar()->remove()->text(), "Delete 2");
    EXPECT_EQ(page_->grid()->tickedIds(), QStringList{"ex1"});
    EXPECT_TRUE(look("ex1", "_tick")->ticked);
    // A re-read brings new copies of the same machines.
    QList<Machine> again = fleet();
    // Changing a field makes the new copy differ from the ticked one, so the ticks can hold only
    // if machines are matched by id.
    again[0].notes = QStringLiteral("read again");
    c_->machines = again;
    // Clears the filter and also redraws, which brings the re-read machines onto the page.
    search("");
    EXPECT_EQ(page_->grid()->tickedIds(), (QStringList{"ad1", "ex1"}));
    // Unticking takes only that machine out.
    page_->toggleTick(rowOf("ex1"));
    redraw();
    ASSERT_EQ(c_->selected().size(), 1);
    EXPECT_EQ(c_->selected()[0].id, "ad1");
    page_->bulkBar()->clear()->click();
    redraw();
    EXPECT_FALSE(page_->bulkBar()->isVisibleTo(page_));
}

TEST_F(FleetViewTest, TheToolbarAndTheBulkBarEachHaveTwoLayouts) {
    // Ticked before opening, so the bulk bar is in use when its layout is measured.
    c_->selected = fleet().mid(0, 1);
    open();
    struct Case {
        int width;
        bool toolbarOneRow;
        bool barOneRow;
    };
    // The widths sit on both sides of each switch: the bar takes one row from 520 and the toolbar
    // from 640, so at 520 and 639 the two differ.
    for (const Case& k : {Case{519, false, false}, Case{520, false, true}, Case{639, false, true},
                          Case{640, true, true}}) {
        SCOPED_TRACE(k.width);
        // The width is passed in directly, so both layouts can be tested without resizing the
        // window.
        page_->toolbar()->arrangeFor(k.width);
        page_->bulkBar()->arrangeFor(k.width);
        EXPECT_EQ(page_->toolbar()->oneRow(), k.toolbarOneRow);
        EXPECT_EQ(page_->bulkBar()->oneRow(), k.barOneRow);
    }
    // Narrow, the actions stand under the count; wide, beside it.
    _BulkBar* bar = page_->bulkBar();
    bar->arrangeFor(519);
    // The button's own position is relative to the container it sits in, so the container is
    // measured against the count.
    EXPECT_GT(bar->deactivate()->parentWidget()->y(), bar->text()->geometry().bottom());
    bar->arrangeFor(520);
    EXPECT_LT(bar->deactivate()->parentWidget()->y(), bar->text()->geometry().bottom());
    EXPECT_GT(bar->deactivate()->parentWidget()->x(), bar->clear()->x());
}

// ---- delete dialogs --------------------------------------------------------------------

TEST_F(FleetViewTest, TheDeleteDialogQuotesTheFleetNumberAndOnlyDeleteDeletes) {
    open();
    page_->runAction(rowOf("dz1"), _RowActions::Action::remove);
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->title(), "Delete this machine?");
    auto* text = dialog()->findChild<QLabel*>("fleet.delete_text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), fleet_texts::deleteText("NPIT-DZ01"));
    window_->grab(QStringLiteral("fleet_delete_dialog_light.png"));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(waitFor([&] { return !dialog() || !dialog()->isVisible(); }));
    EXPECT_TRUE(remote_->removes.isEmpty());
    EXPECT_TRUE(c_->byId("dz1").has_value());
    // Escape hides the dialog but may leave it under the window, where dialog() would find it
    // instead of the one opened next. Deleting null is harmless if it is already gone.
    delete dialog();

    page_->runAction(rowOf("dz1"), _RowActions::Action::remove);
    settle();
    ASSERT_TRUE(dialog());
    // Checks that the confirm button is there before Return is sent to the dialog as a whole, so
    // the key has something to press.
    ASSERT_TRUE(dialog()->findChild<QPushButton*>("fleet.delete_confirm"));
    QTest::keyClick(dialog(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !c_->byId("dz1").has_value(); }));
    // Exactly one remove in total, which also shows that the dismissed dialog sent nothing late.
    EXPECT_EQ(remote_->removes.size(), 1);
}

TEST_F(FleetViewTest, TheBulkDeleteAsksWithTheCountAndDeletesInOrder) {
    open();
    // Ticked against the row order on purpose: NPIT-DZ01 sorts before NPIT-GEN1, so the two orders
    // can be told apart at the end.
    page_->toggleTick(rowOf("gen1"));
    page_->toggleTick(rowOf("dz1"));
    search("D10T");  // one of them hidden by the search
    // The delete takes the whole selection, including gen1, which the search for "D10T" has
    // hidden; hence the count of 2 in the title.
    page_->bulkBar()->remove()->click();
    settle();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->title(), "Delete 2 machines?");
    EXPECT_EQ(dialog()->findChild<QLabel*>("fleet.bulk_delete_text")->text(), fleet_texts::kBulkDeleteText);
    dialog()->findChild<QPushButton*>("fleet.bulk_delete_confirm")->click();
    ASSERT_TRUE(waitFor([&] { return remote_->removes.size() == 2; }));
    // Removal follows the order of ticking, gen1 and then dz1, not the order of the rows.
    EXPECT_EQ(remote_->removes[0].second.toString(), "gen1");
    EXPECT_EQ(remote_->removes[1].second.toString(), "dz1");
}

// ---- sort and widths -------------------------------------------------------------------

TEST_F(FleetViewTest, HeadersSortAndFlipButNotTheActionsColumn) {
    open();
    // Reads the row ids afresh at each call, so the same lambda shows the order before and after a
    // tap.
    const auto order = [&] {
        QStringList out;
        for (int r = 0; r < source()->rowCount(); ++r) out << source()->idAt(r);
        return out;
    };
    const QStringList byController = order();
    EXPECT_EQ(byController.first(), "ad1");  // by site code, then fleet number
    // The actions column has nothing to sort by, so a tap on its header must leave the rows as
    // they were.
    page_->grid()->tapHeader(source()->columnOf("actions"));
    EXPECT_EQ(order(), byController);
    page_->grid()->tapHeader(source()->columnOf("bcm"));
    // The column sorts by its text: "-" comes before the digits, "300" before "35" because 0 is
    // less than 5, and "N" after the digits. By number, 300 would follow 35.
    EXPECT_EQ(order().first(), "ex2");  // "-- m3 x 0.85"
    EXPECT_EQ(order()[1], "dz1");       // "300 bcm/hr"
    EXPECT_EQ(order().last(), "gen1");  // "Not set"
    // The sorted column's header ends in an up arrow while the order is ascending.
    EXPECT_TRUE(source()->headerData(source()->columnOf("bcm"), Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral("\u2191")));
    // A second tap on the same header reverses the order, so the last row becomes the first.
    page_->grid()->tapHeader(source()->columnOf("bcm"));
    EXPECT_EQ(order().first(), "gen1");
    // The sort holds through a redraw.
    c_->machines = fleet();
    redraw();
    EXPECT_EQ(order().first(), "gen1");
}

TEST_F(FleetViewTest, TheTwoFreeColumnsShareTheRoomUntilAWidthIsDragged) {
    // Wide enough to leave room over once the other columns have their widths, which the two free
    // columns then divide.
    open({1900, 900});
    QHeaderView* h = page_->grid()->header();
    const int make = source()->columnOf("machine");
    const int contractor = source()->columnOf("contractor");
    const int room = page_->grid()->table()->viewport()->width();
    int total = 0;
    for (int c = 0; c < source()->columnCount(); ++c) total += h->sectionSize(c);
    // The sections fill the viewport exactly, so there is neither a gap at the right nor a need to
    // scroll sideways.
    EXPECT_EQ(total, room);
    EXPECT_GT(h->sectionSize(make), 176);
    EXPECT_GT(h->sectionSize(contractor), 152);
    // A drag is stored under the column's key, and lasts past the page.
    h->resizeSection(source()->columnOf("bcm"), 240);
    EXPECT_EQ(c_->widths(QStringLiteral("bcm")), 240.0);
    // One stored width ends the sharing: the machine column falls back to its default size
    // although it was not dragged itself.
    EXPECT_EQ(h->sectionSize(make), h->defaultSectionSize());
    // Destroys the page but not the controller, which holds the widths, so the new page finds the
    // 240 again.
    window_.reset();
    open({1900, 900});
    EXPECT_EQ(page_->grid()->header()->sectionSize(source()->columnOf("bcm")), 240);
    // Laying out the columns by itself stores nothing for the tick column, which was not dragged.
    EXPECT_FALSE(c_->widths(QStringLiteral("_tick")).has_value());
}

// ---- keyboard --------------------------------------------------------------------------

TEST_F(FleetViewTest, TheKeyboardReachesSearchHeadersTicksActionsAndTheBar) {
    // With the right at North Pit only, the rows offer different stops: ticks and actions there, a
    // single stop in South Pit.
    grant({{kNorth, {kManage}}});
    open();
    QWidget* editor = page_->toolbar()->search()->editor();
    editor->setFocus(Qt::OtherFocusReason);
    settle();
    // Each key goes to whatever has the focus at that moment, as it would from a real keyboard, so
    // a wrong stop shows at the next check.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page_->toolbar()->add());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page_->grid()->header());
    // Each sortable header in turn, after the tick-all box.
    const QList<int> headerStops = page_->grid()->header()->stops();
    // Ten stops for eleven columns: the tick-all box and nine sortable headers, with the actions
    // column left out.
    EXPECT_EQ(headerStops.size(), 10);
    EXPECT_EQ(page_->grid()->header()->focusSection(), source()->columnOf("_tick"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page_->grid()->header()->focusSection(), source()->columnOf("fleetNo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(source()->sort()->key, "fleetNo");
    // The focus is on the second stop, index 1, so eight Tabs from i = 2 to 9 reach the last
    // header, and the Tab after the loop leaves the header for the table.
    for (int i = 2; i < headerStops.size(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    FleetTable* table = page_->grid()->table();
    ASSERT_EQ(QApplication::focusWidget(), table);
    // The first row's tick, then its three actions; a row of South Pit is
    // one stop only, for Enter.
    EXPECT_EQ(table->place().column, source()->columnOf("_tick"));
    // Kept by id because the row is checked again later, after keys that move the place.
    const QString first = source()->idAt(table->place().row);
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_EQ(c_->selected().size(), 1);
    EXPECT_EQ(c_->selected()[0].id, first);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->place().action, 0);
    QTest::keyClick(table, Qt::Key_Tab);
    QTest::keyClick(table, Qt::Key_Tab);
    // The actions count from 0, so two more Tabs reach the third, which is delete: Return on it
    // opens the dialog.
    EXPECT_EQ(table->place().action, 2);
    QTest::keyClick(table, Qt::Key_Return);
    settle();
    ASSERT_TRUE(dialog());
    QTest::keyClick(dialog(), Qt::Key_Escape);
    settle();
    delete dialog();
    // Enter anywhere but on an action opens the row's machine.
    table->setFocus(Qt::OtherFocusReason);
    // An action of -1 means the place is on the row's cell and not on a button, so Return opens
    // the machine.
    table->setPlace({table->place().row, source()->columnOf("_tick"), -1});
    // Down and then Up must come back to the same row, which the viewed id below confirms.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Up);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(c_->viewedId(), first);
    // After the last row, the bar's buttons.
    const QList<FleetTable::Stop> stops = table->stops();
    // Jumps to the table's last stop instead of tabbing through every row. The machine ticked
    // earlier keeps the bulk bar shown, so one more Tab has somewhere to go.
    table->setPlace(stops.last());
    redraw();
    table->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page_->bulkBar()->clear());
}

// ---- record texts ----------------------------------------------------------------------

TEST_F(FleetViewTest, RecordTextsAreShownAsWrittenNeverAsMarkup) {
    Machine odd = machineRow("odd", "<b>EX01</b>", MachineClass::excavator);
    odd.make = QStringLiteral("<i>Cat</i>");
    // Replaces the whole fleet with the one odd machine, in the mirror as well as in the
    // controller.
    fill({odd});
    open();
    EXPECT_EQ(look("odd", "fleetNo")->text, "<b>EX01</b>");
    const QString tip =
        source()->data(source()->index(rowOf("odd"), source()->columnOf("machine")), Qt::ToolTipRole).toString();
    // Qt shows a tooltip as rich text when it looks like markup, so the record's text is escaped
    // there, while the cell above holds it unchanged.
    EXPECT_TRUE(tip.contains("&lt;i&gt;Cat&lt;/i&gt;")) << tip.toStdString();
    page_->runAction(rowOf("odd"), _RowActions::Action::remove);
    settle();
    ASSERT_TRUE(dialog());
    auto* text = dialog()->findChild<QLabel*>("fleet.delete_text");
    // A QLabel left on its automatic format would take the tags in the fleet number for markup;
    // plain text shows them as typed.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->text().startsWith("<b>EX01</b> will be removed"));
}

TEST_F(FleetViewTest, ThePageHoldsNoStyleSheetOfItsOwn) {
    // An error and two ticked machines are set before opening, so the banner and the bulk bar are
    // part of the page being searched.
    c_->error = FleetController::kLoadFailed;
    c_->selected = fleet().mid(0, 2);
    open();
    const QStringList own = test::ownSheets<AppGridTheme, AppTextField>(page_);
    // The sheets that were found are joined into the failure message, so it shows which ones to
    // move.
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
}

TEST_F(FleetViewTest, ScreenshotsTwoTickedInBothThemesWideAndNarrow) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        // Reading through the optionals is sound because both ids are in fleet(); one machine is
        // active and the other inactive, so the picture shows both looks.
        c_->selected = QList<Machine>{*machine("ex1"), *machine("ad2")};
        open({1440, 900}, b);
        // Checked at the wide size in each theme, since the bar's text colour must come from the
        // theme the window was opened with.
        EXPECT_EQ(page_->bulkBar()->text()->palette().color(QPalette::WindowText),
                  AppTheme::shared(b).scheme.onPrimaryContainer);
        window_->grab(QStringLiteral("fleet_view_1440_%1.png").arg(theme));
        window_.reset();
        open({800, 760}, b);
        window_->grab(QStringLiteral("fleet_view_800_%1.png").arg(theme));
        page_->runAction(rowOf("ex1"), _RowActions::Action::remove);
        settle();
        window_->grab(QStringLiteral("fleet_delete_dialog_%1.png").arg(theme));
        // The dialog is still open at this point and goes with the window it belongs to, so the
        // next theme starts without one.
        window_.reset();
    }
}

}  // namespace
}  // namespace qrd::test::fleet_pages
