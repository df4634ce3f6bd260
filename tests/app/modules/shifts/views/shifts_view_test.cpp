// The shifts page over the shifts controller with a backend in memory: its
// empty, loading and grid states, the toolbar each pair of rights gets, the
// row actions each right gets on each status (at the shift's own pit), the
// cells, the roster chips and their tooltips, the columns' widths and the
// sort, the status menu, the keyboard's walk, and the pictures.
#include "app/modules/shifts/views/shifts_view.h"

#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/data/grid_widths.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "tests/app/modules/shifts/views/shifts_page_fixture.h"

namespace qrd::test::shift_pages {
namespace {

using namespace shifts_page;

// Tests change the controller c_ and then either open a new page or redraw the one they have, and
// read the result through the grid's model. Because the controller outlives a page, one test can
// check what survives from page to page, such as dragged widths.
class ShiftsViewTest : public ShiftPagesTest {
protected:
    // Owns the page as well: the page is built as a child of this window's widget, so resetting or
    // replacing window_ deletes it. page_ is a plain pointer and must not be used after that until
    // open sets it again.
    std::unique_ptr<ThemedWindow> window_;
    ShiftsView* page_ = nullptr;

    // May be called several times in one test. The assignment to window_ destroys the old window
    // and its page before the new page is built, so two pages never exist over the controller
    // together. State set on c_ or by grant before the call is what the first render sees. Take
    // pointers such as the grid or a cell again after each call.
    ShiftsView& open(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new ShiftsView(*c_, auth_, &window_->window);
        page_->resize(size);
        page_->show();
        settle();
        page_->renderNow();
        settle();
        return *page_;
    }
    // The window goes first because its page holds a reference to the controller, which belongs to
    // the base fixture.
    void TearDown() override {
        window_.reset();
        ShiftPagesTest::TearDown();
    }
    ShiftsModel* model() { return page_->grid()->model(); }
    // Finds the cell by shift id and column key, so it works whatever the sort. Gives null when
    // the shift has no row, for example when a search hides it; tests that dereference the result
    // directly rely on the shift being shown. The key is not checked.
    const CellLook* cell(const QString& id, const QString& key) {
        const int row = model()->rowOf(id);
        if (row < 0) return nullptr;
        return model()->cellAt(model()->index(row, model()->columnOf(key)));
    }
    // Brings a change of the controller to the page already open. Use this instead of open when
    // the test is about something a new page would lose, such as the sort, the focus or the
    // keyboard's place.
    void redraw() {
        settle();
        page_->renderNow();
        settle();
    }
    // The texts run in the order the rows are shown, so comparing the whole list checks the filter
    // and the sort at once.
    QStringList column(const QString& key) {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->data(model()->index(r, model()->columnOf(key)), Qt::DisplayRole).toString();
        return out;
    }
};

// ---- states ------------------------------------------------------------------------------

TEST_F(ShiftsViewTest, TheBodyIsTheSkeletonTheGridOrTheEmptyTextWithTheCount) {
    // The pairs show which state wins. Busy with shifts held keeps the grid, while busy with
    // nothing to show gives the skeleton, whether no shift is held or the search matches none. An
    // empty title appears only when idle, and its text tells no shifts at all from no match.
    struct Case {
        const char* what;
        bool noShifts;
        bool busy;
        QString search;
        QString shows;  // "skeleton", "grid" or the empty title
        QString count;
    } cases[] = {
        {"the first load reading the mirror", true, true, "", "skeleton", "0 shifts"},
        {"a refresh over shifts already held", false, true, "", "grid", "6 shifts"},
        {"shifts held", false, false, "", "grid", "6 shifts"},
        {"no shift at all", true, false, "", shifts::kNoShifts, "0 shifts"},
        {"a search that matches none", false, false, "zzz", shifts::kNoMatch, "0 shifts"},
        {"a search while loading matches none", false, true, "zzz", "skeleton", "0 shifts"},
        {"a search by date", false, false, "2026-03-04", "grid", "2 shifts"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The list is emptied or refilled for each case because the controller is shared by the
        // whole loop; without the refill the cases after an empty one would start with no shifts.
        if (k.noShifts) {
            c_->shifts = QList<Shift>{};
        } else {
            fill();
        }
        c_->search = k.search;
        c_->busy = k.busy;
        open();
        // The empty title is read only when the body is neither the skeleton nor the grid, so an
        // unexpected body fails the comparison with whatever title the page holds.
        QString shows;
        if (page_->body() == page_->skeleton()) shows = "skeleton";
        else if (page_->body() == page_->grid()) shows = "grid";
        else shows = page_->emptyTitle();
        EXPECT_EQ(shows, k.shows);
        EXPECT_EQ(page_->toolbar()->count()->text(), k.count);
        if (shows == "skeleton") {
            EXPECT_TRUE(page_->skeleton()->isVisible());
            EXPECT_GE(page_->skeleton()->shownRows(), 1);
        }
        // Returns the controller to idle before the next case changes its shifts, and before
        // teardown after the last case.
        c_->busy = false;
    }
}

TEST_F(ShiftsViewTest, TypingInTheSearchFieldFiltersAtOnce) {
    open();
    QLineEdit* field = page_->toolbar()->search()->lineEdit();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), shifts::kSearchHint);
    // The lower case letters match the site code SPIT, which one of the six shifts has.
    QTest::keyClicks(field, "spit");
    redraw();
    EXPECT_EQ(c_->search(), "spit");
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(page_->toolbar()->count()->text(), "1 shifts");
    // Without the clear, the new keys would be added to the old text and search for "spitTHEO".
    field->clear();
    QTest::keyClicks(field, "THEO");
    redraw();
    EXPECT_EQ(column("clerk"), QStringList{"Theo Tally"}) << "a clerk's name in any case";
}

TEST_F(ShiftsViewTest, TheNoticeShowsTheControllersErrorUntilItGoes) {
    open();
    EXPECT_EQ(page_->notice(), nullptr);
    // The error is set on an open page, so this covers the notice appearing and going without a
    // rebuild. It is text beside the body and not a body state of its own: the grid must still be
    // the body.
    c_->error = ShiftsController::kLoadFailed;
    redraw();
    ASSERT_TRUE(page_->notice());
    auto* text = page_->notice()->findChild<QLabel*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), ShiftsController::kLoadFailed);
    EXPECT_EQ(page_->body(), page_->grid()) << "the rows stay under the notice";
    c_->error = std::nullopt;
    redraw();
    EXPECT_EQ(page_->notice(), nullptr);
}

// ---- rights ------------------------------------------------------------------------------

TEST_F(ShiftsViewTest, TheToolbarEndsInOpenShiftTheReadOnlyTagOrNothing) {
    // The read-only tag depends on having neither right, not on lacking the button: an approver
    // cannot open shifts, so the button is hidden, yet the tag stays hidden too.
    struct Case {
        const char* what;
        QSet<QString> rights;
        bool add, readOnly;
    } cases[] = {
        {"shift.open and logsheet.approve", {kOpen, kApprove}, true, false},
        {"shift.open only", {kOpen}, true, false},
        {"logsheet.approve only", {kApprove}, false, false},
        {"neither", {QStringLiteral("report.read")}, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The rights are given at South Pit alone, so the button must appear for a right held at a
        // single site.
        grant({{kSouth, k.rights}});
        open();
        EXPECT_EQ(page_->toolbar()->add()->isVisible(), k.add);
        EXPECT_EQ(page_->toolbar()->readOnly()->isVisible(), k.readOnly);
        if (k.add) {
            EXPECT_EQ(page_->toolbar()->add()->text(), "Open shift");
        }
        if (k.readOnly) {
            EXPECT_EQ(page_->toolbar()->readOnly()->text(), "READ ONLY");
            EXPECT_EQ(page_->toolbar()->readOnly()->toolTip(), shifts::kReadOnlyTip);
        }
    }
    // The button opens the editor on a new shift.
    grant({{kNorth, {kOpen}}});
    open();
    // A shift is put under edit first so that the click has something to clear. Starting from no
    // shift, the check for an empty editing value would pass even if the button never touched it.
    c_->editing = shiftRow("x", kNorth, QDate(2026, 3, 1), ShiftKind::day, ShiftStatus::open, std::nullopt);
    QTest::mouseClick(page_->toolbar()->add(), Qt::LeftButton);
    EXPECT_EQ(c_->editing(), std::nullopt);
    EXPECT_EQ(shell_->page(), ShellPage::shiftEditor);
}

// The offer in the actions cell has two separate parts: writer decides between the edit and view
// wording, and next is the one status the menu may move to. A closed shift shows why both are
// needed: an approver may still edit it, but there is no further move.
TEST_F(ShiftsViewTest, EachRightGetsItsActionsOnEachStatusAtTheShiftsOwnPit) {
    struct Case {
        const char* what;
        // Rights are looked up by the shift's site, with the organisation-wide entry counting at
        // South Pit as well. North Pit's rights therefore give nothing on the South Pit shift,
        // even with both held.
        SitePermissions rights;
        QString shift;
        bool writer;
        std::optional<ShiftStatus> move;
    } cases[] = {
        {"shift.open: an open shift starts capture", {{kNorth, {kOpen}}}, kOpened, true, ShiftStatus::in_progress},
        {"shift.open: a running shift is sent for approval", {{kNorth, {kOpen}}}, kRunning, true,
         ShiftStatus::pending_approval},
        {"shift.open: a pending shift is only viewed", {{kNorth, {kOpen}}}, kPending, false, std::nullopt},
        {"shift.open: an approved shift is only viewed", {{kNorth, {kOpen}}}, kApproved, false, std::nullopt},
        {"shift.open: a closed shift is only viewed", {{kNorth, {kOpen}}}, kClosed, false, std::nullopt},
        {"logsheet.approve: an open shift is only viewed", {{kNorth, {kApprove}}}, kOpened, false, std::nullopt},
        {"logsheet.approve: a running shift is only viewed", {{kNorth, {kApprove}}}, kRunning, false, std::nullopt},
        {"logsheet.approve: a pending shift is approved", {{kNorth, {kApprove}}}, kPending, true, ShiftStatus::approved},
        {"logsheet.approve: an approved shift is closed", {{kNorth, {kApprove}}}, kApproved, true, ShiftStatus::closed},
        {"logsheet.approve: a closed shift has no menu", {{kNorth, {kApprove}}}, kClosed, true, std::nullopt},
        {"both: a closed shift has no menu", {{kNorth, {kOpen, kApprove}}}, kClosed, true, std::nullopt},
        {"North Pit's supervisor on a South Pit shift", {{kNorth, {kOpen, kApprove}}}, kSouthRunning, false,
         std::nullopt},
        {"the rights across the organisation at South Pit", {{kOrgWide, {kOpen}}}, kSouthRunning, true,
         ShiftStatus::pending_approval},
        {"no rights", {{kNorth, {QStringLiteral("report.read")}}}, kRunning, false, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        grant(k.rights);
        open();
        const CellLook* actions = cell(k.shift, "actions");
        ASSERT_TRUE(actions);
        EXPECT_EQ(actions->offer.writer, k.writer);
        EXPECT_EQ(actions->offer.next, k.move);
        EXPECT_EQ(_RowActions::tooltip(_RowActions::Action::edit, actions->offer),
                  k.writer ? shifts::kEditAndRoster : shifts::kView);
        // The menu counts as an action only when there is a move: two actions are there in each
        // case, and a move makes three.
        EXPECT_EQ(_RowActions::count(actions->offer), k.move ? 3 : 2);
        // Asked for on rows without a move too, where it must leave no menu behind rather than
        // open an empty one.
        page_->openMenuAt(model()->rowOf(k.shift));
        if (k.move) {
            ASSERT_TRUE(page_->openMenu());
            ASSERT_EQ(page_->openMenu()->actions().size(), 1);
            EXPECT_EQ(page_->openMenu()->actions().first()->text(), shifts::moveLabel(*k.move));
            // The menu is closed and the events are run before the next case replaces the window
            // and the page under it.
            page_->openMenu()->close();
        } else {
            EXPECT_EQ(page_->openMenu(), nullptr);
        }
        settle();
    }
}

// This rule looks at the status and the approver flag alone and does not ask who may write. For an
// open shift it gives in_progress with the flag false, while the previous test shows that an
// approver without shift.open is offered no move there, so the offer needs the rights check as
// well.
TEST_F(ShiftsViewTest, NextStatesMoveOneStepAndPendingOnlyForAnApprover) {
    struct Case {
        ShiftStatus from;
        bool mayApprove;
        std::optional<ShiftStatus> to;
    } cases[] = {
        {ShiftStatus::open, false, ShiftStatus::in_progress},
        {ShiftStatus::in_progress, false, ShiftStatus::pending_approval},
        {ShiftStatus::pending_approval, false, std::nullopt},
        {ShiftStatus::pending_approval, true, ShiftStatus::approved},
        {ShiftStatus::approved, true, ShiftStatus::closed},
        {ShiftStatus::closed, true, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(enumName(k.from).toStdString() + (k.mayApprove ? " approver" : ""));
        EXPECT_EQ(_RowActions::_nextStates(k.from, k.mayApprove), k.to);
    }
    // The label is chosen by the status moved to, not the one left: a pending shift's menu reads
    // "Approve" because its target is approved.
    EXPECT_EQ(shifts::moveLabel(ShiftStatus::in_progress), "Start capture");
    EXPECT_EQ(shifts::moveLabel(ShiftStatus::pending_approval), "Send for approval");
    EXPECT_EQ(shifts::moveLabel(ShiftStatus::approved), "Approve");
    EXPECT_EQ(shifts::moveLabel(ShiftStatus::closed), "Close");
}

TEST_F(ShiftsViewTest, TheMenusMoveGoesToTheControllerAndTheRowChangesInPlace) {
    open();
    // The row is noted before the move so that the later check can tell an update in place from a
    // row that was removed and added elsewhere.
    const int row = model()->rowOf(kPending);
    page_->openMenuAt(row);
    ASSERT_TRUE(page_->openMenu());
    QAction* approve = page_->openMenu()->actions().first();
    EXPECT_EQ(approve->text(), "Approve");
    approve->trigger();
    // The move does not have to be finished when trigger returns, so the test waits on the
    // controller's own shift before redrawing and reading the cell.
    ASSERT_TRUE(waitFor([&] { return c_->byId(kPending)->status == ShiftStatus::approved; }));
    redraw();
    EXPECT_EQ(model()->rowOf(kPending), row) << "the row keeps its place";
    EXPECT_EQ(cell(kPending, "status")->text, "APPROVED");
    EXPECT_TRUE(c_->byId(kPending)->approvedAt.has_value());
    // Exactly one record must reach the backend: a second would mean the move was sent twice, and
    // none would mean it stayed on the device.
    ASSERT_EQ(sent(tableOf<Shift>()).size(), 1);
    EXPECT_EQ(sent(tableOf<Shift>()).first()["status"].toString(), "approved");
}

// ---- cells -------------------------------------------------------------------------------

TEST_F(ShiftsViewTest, CellsReadAsTheShiftAndItsPeople) {
    open();
    // The type text joins the kind and the crew, and drops the dash when there is no crew: day
    // with crew A gives "Day - A", day alone gives "Day". A night shift keeps the date it starts
    // on although its hours run past midnight.
    struct Case {
        const char* what;
        QString id, key, text;
    } cases[] = {
        {"the production date", kPending, "date", "2026-03-04"},
        {"the site's code", kSouthRunning, "site", "SPIT"},
        {"a day shift of crew A", kRunning, "type", "Day - A"},
        {"a night shift of crew B", kPending, "type", "Night - B"},
        {"a shift without crew", kOpened, "type", "Day"},
        {"a night shift's hours", kPending, "hours", "18:00 - 06:00"},
        {"a day shift's hours", kRunning, "hours", "06:00 - 18:00"},
        {"the clerk", kSouthRunning, "clerk", "Theo Tally"},
        {"the supervisor", kRunning, "supervisor", "Sid Shift"},
        {"the status in capitals", kPending, "status", "PENDING APPROVAL"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const CellLook* look = cell(k.id, k.key);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->text, k.text);
    }
    // Nobody named: "--" in the muted colour.
    Shift lone = *c_->byId(kOpened);
    lone.supervisorId = std::nullopt;
    // Two ways of having no name: the supervisor has no id at all, while the clerk has an id that
    // matches no user held. Both must end in the same text.
    lone.tallyClerkId = QStringLiteral("u-nobody-held");
    QList<Shift> all = c_->shifts();
    // Replaces by position, so the fixture's first shift must be kOpened. If that order changes,
    // this overwrites another shift and leaves kOpened in the list twice.
    all[0] = lone;
    c_->shifts = all;
    redraw();
    EXPECT_EQ(cell(kOpened, "supervisor")->text, "--");
    EXPECT_EQ(cell(kOpened, "supervisor")->color, AppThemeContext::scheme(page_).onSurfaceVariant);
    EXPECT_EQ(cell(kOpened, "clerk")->text, "--") << "a person this device does not hold";
    EXPECT_EQ(shiftHoursLabel(lone), "06:00 - 18:00");
}

// The expected colours are taken from the theme's roles and not written as values, so a changed
// palette does not break the test but a status given another role does. The page is opened again
// for each brightness.
TEST_F(ShiftsViewTest, StatusChipsTakeTheirThemesColours) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        open({1440, 900}, b);
        const AppThemeData& t = AppTheme::shared(b);
        struct Case {
            QString id;
            QColor fill, ink;
        } cases[] = {
            {kOpened, t.scheme.primary, t.scheme.onPrimary},
            {kRunning, t.colors.good, t.colors.onGood},
            {kPending, t.colors.warn, t.colors.onWarn},
            {kApproved, t.scheme.tertiaryContainer, t.scheme.onTertiaryContainer},
            {kClosed, t.scheme.onSurfaceVariant, t.scheme.surface},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.id.toStdString());
            EXPECT_EQ(cell(k.id, "status")->fill, k.fill);
            EXPECT_EQ(cell(k.id, "status")->ink, k.ink);
        }
    }
}

// Five people sort to Pat, Sam, Sid, Tess and Theo. The first two become chips, and the other
// three are kept as names in rest, so "+3" and its tooltip come from the same split.
TEST_F(ShiftsViewTest, AFivePersonRosterShowsTwoChipsAndCountsTheRestInItsTooltip) {
    open();
    const CellLook* five = cell(kApproved, "roster");
    ASSERT_TRUE(five);
    EXPECT_EQ(five->chips, (QStringList{"Pat Personal", "Sam Site"})) << "names in plain text order";
    EXPECT_EQ(five->more, "+3");
    EXPECT_EQ(five->rest, (QStringList{"Sid Shift", "Tess Tally", "Theo Tally"}));
    // Uses the cell's real place on screen, so the check that the chips lie inside it holds for
    // the roster column at its default width.
    const QRect rect = page_->grid()->table()->visualRect(model()->index(model()->rowOf(kApproved),
                                                                        model()->columnOf("roster")));
    const QList<ChipPlace> chips = rosterChips(*five, rect);
    // Two name chips and the "+3" chip, which comes last and carries the hidden names joined by
    // line breaks. The qt wrapper makes Qt read a tooltip as rich text.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].tooltip, "<qt>Pat Personal</qt>");
    EXPECT_TRUE(chips[2].more);
    EXPECT_EQ(chips[2].text, "+3");
    EXPECT_EQ(chips[2].tooltip, "<qt>Sid Shift<br>Tess Tally<br>Theo Tally</qt>");
    for (const ChipPlace& c : chips) EXPECT_TRUE(rect.contains(c.box)) << c.text.toStdString();

    // The edges of the split: nobody gives a plain text and no chips, and exactly two people fill
    // both chips, so there is no "+" chip at all.
    EXPECT_EQ(cell(kPending, "roster")->text, "Not rostered");
    EXPECT_TRUE(cell(kPending, "roster")->chips.isEmpty());
    EXPECT_EQ(cell(kRunning, "roster")->chips, (QStringList{"Sid Shift", "Tess Tally"}));
    EXPECT_TRUE(cell(kRunning, "roster")->more.isEmpty());
}

TEST_F(ShiftsViewTest, ANamesMarkupIsEscapedInItsChipsTooltip) {
    // The renamed person still comes first, since the less-than sign sorts before letters in plain
    // text order; that is why the test may look at chip 0.
    QList<AppUser> people = c_->users();
    for (AppUser& u : people)
        if (u.id == kPat) u.fullName = QStringLiteral("<b>Pat</b> & Co");
    c_->users = people;
    open();
    const CellLook* five = cell(kApproved, "roster");
    ASSERT_TRUE(five);
    const QRect rect(0, 0, 178, 40);
    const QList<ChipPlace> chips = rosterChips(*five, rect);
    ASSERT_FALSE(chips.isEmpty());
    // The chip's own text keeps the name as typed, while the tooltip is rich text and needs its
    // special characters escaped. Without that Pat would show in bold and the marks would vanish
    // from the name.
    EXPECT_EQ(chips[0].text, "<b>Pat</b> & Co");
    EXPECT_EQ(chips[0].tooltip, "<qt>&lt;b&gt;Pat&lt;/b&gt; &amp; Co</qt>");
}

TEST_F(ShiftsViewTest, EveryRowHoldsItsUndrawnIdAndStatus) {
    open();
    const QList<ShiftRow>& rows = page_->source()->rows();
    ASSERT_EQ(rows.size(), 6);
    for (const ShiftRow& row : rows) {
        QStringList keys;
        for (const ShiftCell& c : row) keys << c.key;
        // Nine cells for the nine columns in their order, then the two that are not drawn. Code
        // that counts a row's cells gets eleven, not the number of columns.
        EXPECT_EQ(keys, (QStringList{"date", "site", "type", "hours", "clerk", "supervisor", "roster", "status",
                                     "actions", "_id", "_status"}));
    }
    // The hidden cells are compared with the source's own id and status at the same index, which
    // catches rows and shifts getting out of step. The row built for drawing must leave the hidden
    // id out.
    for (qsizetype i = 0; i < page_->source()->size(); ++i) {
        const ShiftRow& row = rows[i];
        EXPECT_EQ(_ShiftSource::valueOf(row, "_id").toString(), page_->source()->idOf(i));
        EXPECT_EQ(_ShiftSource::valueOf(row, "_status").toString(), enumName(page_->source()->shiftAt(i).status));
        EXPECT_FALSE(page_->source()->buildRow(i).cells.contains("_id"));
    }
    EXPECT_EQ(page_->source()->idOf(0), kOpened) << "in the order of visible: newest first";
}

TEST_F(ShiftsViewTest, OnlyTheRowsDrawnOrSortedAreMadeAndTheLookupsOutliveASearch) {
    // Most of a year of one pit's day shifts beside the mine's six: far more
    // rows than the screen shows.
    QList<Shift> many;
    // The dates run day by day from 2024-01-01 to 2024-10-26, all older than the fixture's six
    // shifts. Newest first therefore puts them below the six, and sorting by date upwards puts
    // them on top in the order of their numbers, indexes 0 to 299.
    for (int d = 0; d < 300; ++d)
        many.append(shiftRow(QStringLiteral("sh-many-%1").arg(d), kNorth, QDate(2024, 1, 1).addDays(d), ShiftKind::day,
                             ShiftStatus::approved, CrewCode::A));
    fill(many, {entry("as-many-0", "sh-many-0", kTess)});
    open();
    const _ShiftSource* source = page_->source().get();
    ASSERT_EQ(source->size(), 306);
    // Read after open has rendered, so it counts what the first screen needed. Of 306 shifts fewer
    // than 60 may be made, which fails if the page goes back to building the whole list.
    const qsizetype made = source->rowsMade();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 60) << "only the rows on screen";
    // A sort reads the date column's texts, not whole rows, and orders them all.
    page_->grid()->tapHeader(model()->columnOf("date"));
    // Checked straight after the tap, before events run and before cell is called, since drawing
    // or reading the new top rows may make them.
    EXPECT_EQ(source->rowsMade(), made) << "nothing made beyond what is drawn";
    EXPECT_EQ(model()->idAt(0), "sh-many-0");
    EXPECT_EQ(model()->idAt(299), "sh-many-299");
    EXPECT_EQ(cell("sh-many-0", "roster")->chips, QStringList{"Tess Tally"});
    // A search keeps the looked-up names and rosters; a new list of people
    // makes them again, and the rows show the new name.
    const auto lookups = page_->source()->lookups();
    c_->search = QStringLiteral("2024-01");
    redraw();
    // January has 31 days with one shift each, and the search text matches the start of their
    // dates. October's "2024-10" does not contain "2024-01".
    EXPECT_EQ(model()->rowCount(), 31);
    EXPECT_EQ(page_->source()->lookups(), lookups);
    QList<AppUser> people = c_->users();
    for (AppUser& u : people)
        if (u.id == kTess) u.fullName = QStringLiteral("Tess Renamed");
    c_->users = people;
    // The January search is still in force here, and sh-many-0 falls on the first of that month,
    // so its cells can be read without clearing the search.
    redraw();
    EXPECT_NE(page_->source()->lookups(), lookups);
    EXPECT_EQ(cell("sh-many-0", "clerk")->text, "Tess Renamed");
    EXPECT_EQ(cell("sh-many-0", "roster")->chips, QStringList{"Tess Renamed"});
}

// ---- columns and sort -----------------------------------------------------------------------

TEST_F(ShiftsViewTest, TheTallyClerkFillsTheRestUntilAnyColumnIsDragged) {
    open();
    QHeaderView* header = page_->grid()->header();
    const int clerk = model()->columnOf("clerk");
    // The viewport's width is what the columns share, so the expected clerk width follows the real
    // window and not a fixed number.
    const int room = page_->grid()->table()->viewport()->width();
    int others = 0;
    for (int c = 0; c < header->count(); ++c)
        if (c != clerk) others += header->sectionSize(c);
    EXPECT_EQ(header->sectionSize(clerk), std::max(200, room - others));
    EXPECT_GT(header->sectionSize(clerk), 200) << "a wide window leaves the clerk more than 200";
    const QStringList headers{"DATE", "SITE", "SHIFT", "HOURS", "TALLY CLERK", "SUPERVISOR", "CREW ON SHIFT", "STATUS", ""};
    // The -1 marks the clerk, which has no fixed default. The other eight add up to 1150, so the
    // clerk passes its minimum of 200 once the room is more than 1350.
    const QList<int> defaults{128, 120, 130, 150, -1, 190, 178, 138, 116};
    for (int c = 0; c < header->count(); ++c) {
        EXPECT_EQ(model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
        if (defaults[c] > 0) {
            EXPECT_EQ(header->sectionSize(c), defaults[c]) << headers[c].toStdString();
        }
    }

    // A drag of the site column: stored, and the clerk takes 200.
    header->resizeSection(model()->columnOf("site"), 160);
    settle();
    EXPECT_EQ(c_->widths(QStringLiteral("site")), 160.0);
    EXPECT_EQ(header->sectionSize(clerk), 200);
    // A drag of the clerk itself keeps the width dragged.
    header->resizeSection(clerk, 240);
    settle();
    EXPECT_EQ(c_->widths(QStringLiteral("clerk")), 240.0);
    EXPECT_EQ(header->sectionSize(clerk), 240);
    // The actions column never takes a stored width, nor stores one.
    c_->widths.set(QStringLiteral("actions"), 300);
    settle();
    EXPECT_EQ(header->sectionSize(model()->columnOf("actions")), 116);
    // A new page over the same controller keeps the widths.
    open();
    EXPECT_EQ(page_->grid()->header()->sectionSize(model()->columnOf("site")), 160);
    EXPECT_EQ(page_->grid()->header()->sectionSize(model()->columnOf("clerk")), 240);

    // Calls the width rule without a page: nothing is stored and the grid is 400 wide. 400 less
    // the other columns' 1150 is below zero, so the minimum applies. Index 4 is the clerk, and
    // moves if a column is added before it.
    EXPECT_EQ(shifts::columnWidths(shifts::columns(), [](const QString&) { return std::nullopt; }, false, 400)[4], 200)
        << "a narrow grid leaves the clerk its 200";
}

TEST_F(ShiftsViewTest, HeadersSortByTwoColumnsNumberedInTheirHeaders) {
    open();
    _Grid* grid = page_->grid();
    const int site = model()->columnOf("site");
    const int type = model()->columnOf("type");
    // One sort column shows an arrow alone; numbers appear once a second column joins. The second
    // tap on another header adds to the sort and does not replace the first.
    grid->tapHeader(type);
    EXPECT_EQ(column("type"), (QStringList{"Day", "Day - A", "Day - A", "Day - A", "Night - B", "Night - B"}));
    EXPECT_EQ(model()->headerData(type, Qt::Horizontal, Qt::DisplayRole).toString(), "SHIFT \u2191");
    grid->tapHeader(site);
    EXPECT_EQ(model()->headerData(type, Qt::Horizontal, Qt::DisplayRole).toString(), "SHIFT \u21911");
    EXPECT_EQ(model()->headerData(site, Qt::Horizontal, Qt::DisplayRole).toString(), "SITE \u21912");
    grid->tapHeader(site);  // the second column flips: its ties now run SPIT first
    EXPECT_EQ(model()->headerData(site, Qt::Horizontal, Qt::DisplayRole).toString(), "SITE \u21932");
    QStringList pairs;
    for (int r = 0; r < model()->rowCount(); ++r)
        pairs << column("type")[r] + "/" + column("site")[r];
    // The type stays the main order and the site breaks its ties. Among the three "Day - A" rows
    // the descending site puts SPIT before the two NPIT rows, while the other groups hold NPIT
    // alone and do not change.
    EXPECT_EQ(pairs, (QStringList{"Day/NPIT", "Day - A/SPIT", "Day - A/NPIT", "Day - A/NPIT", "Night - B/NPIT",
                                  "Night - B/NPIT"}));
    // The roster and the actions do not sort.
    const QList<shifts::SortKey> before = grid->sort();
    grid->tapHeader(model()->columnOf("roster"));
    grid->tapHeader(model()->columnOf("actions"));
    EXPECT_EQ(grid->sort(), before);
    // A search keeps the sort.
    c_->search = QStringLiteral("npit");
    redraw();
    EXPECT_EQ(column("type").first(), "Day");
    EXPECT_EQ(column("type").last(), "Night - B");
}

TEST_F(ShiftsViewTest, AChangeKeepsTheRowsAndTheKeyboardsPlace) {
    open();
    ShiftsTable* table = page_->grid()->table();
    table->setFocus(Qt::TabFocusReason);
    const int row = model()->rowOf(kRunning);
    // A place is a row and an action within it; action 1 is the edit action.
    table->setPlace({row, 1});
    Shift edited = *c_->byId(kRunning);
    edited.crew = CrewCode::C;
    QList<Shift> all = c_->shifts();
    // The edited shift goes back into its old position, so the list differs by one field and the
    // row, the place and the focus have no reason to move.
    for (Shift& s : all)
        if (s.id == kRunning) s = edited;
    c_->shifts = all;
    redraw();
    EXPECT_EQ(cell(kRunning, "type")->text, "Day - C");
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{row, 1}));
    EXPECT_TRUE(table->hasFocus());
    // A new shift arrives on top: the place follows its shift.
    all.prepend(shiftRow("sh-new", kNorth, QDate(2026, 3, 7), ShiftKind::day, ShiftStatus::open, std::nullopt));
    c_->shifts = all;
    redraw();
    // Compares ids and not row numbers: the new shift pushes the others down by one, so a place
    // held as a bare number would now point at a different shift.
    EXPECT_EQ(model()->idAt(table->place().row), kRunning);
}

// ---- keyboard ----------------------------------------------------------------------------

TEST_F(ShiftsViewTest, TheKeyboardWalksSearchOpenShiftHeaderActionsAndTheMenu) {
    open();
    QLineEdit* search = page_->toolbar()->search()->lineEdit();
    search->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), search);
    QTest::keyClick(search, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page_->toolbar()->add());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page_->grid()->header());
    // The header starts on the date column, so one step right reaches the site. Return then does
    // what a tap on that header does, sorting upwards.
    QTest::keyClick(page_->grid()->header(), Qt::Key_Right);
    QTest::keyClick(page_->grid()->header(), Qt::Key_Return);
    EXPECT_EQ(page_->grid()->sort(), (QList<shifts::SortKey>{{"site", true}})) << "Enter sorts by the header";
    QTest::keyClick(page_->grid()->header(), Qt::Key_Tab);
    ShiftsTable* table = page_->grid()->table();
    ASSERT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{0, 0}));

    // Each row's actions in turn: the first row (NPIT's open shift) has three.
    const QString first = model()->idAt(0);
    EXPECT_EQ(first, kOpened);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{0, 1}));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{0, 2}));
    // Tab after a row's last action goes to the next row's first, and Backtab from there returns
    // to the last action, not the first.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{1, 0}));
    QTest::keyClick(table, Qt::Key_Backtab);
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{0, 2}));
    // Sixteen stops in all. The closed shift has no move left, and the South Pit shift gets none
    // from the rights used here, so these two have two actions and the other four have three.
    EXPECT_EQ(table->stops().size(), 3 + 3 + 3 + 3 + 2 + 2)
        << "North Pit's open, running, approved, pending and closed shifts, then South Pit's";

    // Enter on the menu opens it; the arrows and Escape work inside it.
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page_->openMenu() && page_->openMenu()->isVisible(); }));
    QMenu* menu = page_->openMenu();
    EXPECT_EQ(menu->activeAction()->text(), "Start capture");
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return page_->openMenu() == nullptr || !page_->openMenu()->isVisible(); }));
    EXPECT_TRUE(c_->byId(kOpened)->status == ShiftStatus::open) << "Escape moves nothing";
    EXPECT_TRUE(remote_->upserts.isEmpty());
    // Gives the table the focus back after the menu. The place was not moved, so Space opens the
    // same menu that Enter did.
    table->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return page_->openMenu() && page_->openMenu()->isVisible(); }));
    // The menu has a single item, so Down ends on "Start capture" whether or not it was active
    // already, and Return runs it.
    QTest::keyClick(page_->openMenu(), Qt::Key_Down);
    QTest::keyClick(page_->openMenu(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return c_->byId(kOpened)->status == ShiftStatus::in_progress; }));

    // Down keeps the action; Enter on the edit action opens the editor.
    table->setFocus(Qt::OtherFocusReason);
    table->setPlace({0, 1});
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{1, 1}));
    // The id is read before Enter so that the editor's shift can be compared with the row the
    // place was on.
    const QString second = model()->idAt(1);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(c_->editing());
    EXPECT_EQ(c_->editing()->id, second);
    EXPECT_EQ(shell_->page(), ShellPage::shiftEditor);
}

TEST_F(ShiftsViewTest, OpenLogsheetPointsTheShellAtTheShiftsWindow) {
    open();
    // Runs the action without a click, going by the row. The time handed to the shell is built
    // from the shift's date and its kind's start, so the night shift of 2026-03-04 gives 18:00
    // that day.
    page_->runAction(model()->rowOf(kPending), _RowActions::Action::logsheet);
    EXPECT_EQ(shell_->currentDestination(), NavId::logsheet);
    ASSERT_TRUE(shell_->scrubTime());
    EXPECT_EQ(*shell_->scrubTime(), QDateTime(QDate(2026, 3, 4), QTime(18, 0))) << "the night shift's start";
}

// ---- looks -------------------------------------------------------------------------------

TEST_F(ShiftsViewTest, ThePageHoldsNoStyleSheetOfItsOwn) {
    // The error and the missing rights are set before opening so that the notice and the read-only
    // tag are on the page too, and their widgets are covered by the search for style sheets.
    c_->error = ShiftsController::kLoadFailed;
    grant({{kNorth, {QStringLiteral("report.read")}}});
    open();
    const QStringList own = test::ownSheets<AppGridTheme, AppTextField, DropdownBase>(page_);
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
}

TEST_F(ShiftsViewTest, TheToolbarTakesTwoRowsBelow600) {
    open({420, 860});
    EXPECT_FALSE(page_->toolbar()->oneRow());
    const QRect search = page_->toolbar()->search()->geometry();
    const QRect add = page_->toolbar()->add()->geometry();
    // QRect's bottom is the last pixel row inside the rectangle, so a button placed directly below
    // has a top one greater. A button beside the field would fail this.
    EXPECT_GE(add.top(), search.bottom()) << "the button sits below the search field";
    EXPECT_EQ(page_->layout()->contentsMargins().left(), 12);
    // The wide page is the counterpart: one row, a search field of a fixed 320 and the larger
    // margin of 20 instead of 12.
    open({1440, 900});
    EXPECT_TRUE(page_->toolbar()->oneRow());
    EXPECT_EQ(page_->toolbar()->search()->width(), 320);
    EXPECT_EQ(page_->layout()->contentsMargins().left(), 20);
}

TEST_F(ShiftsViewTest, ScreenshotsOfTheGridInBothThemesWideAndNarrow) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        for (QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            open(size, b);
            // The wide pictures also show the keyboard's place, on the second row's edit action.
            // The narrow ones are taken without giving the table focus.
            if (size.width() >= 600) {
                page_->grid()->table()->setFocus(Qt::TabFocusReason);
                page_->grid()->table()->setPlace({1, 1});
            }
            settle();
            // The width and the theme make up the name, so the four pictures do not overwrite one
            // another; the first is shifts_view_1440_light.png.
            window_->grab(QStringLiteral("shifts_view_%1_%2.png").arg(size.width()).arg(theme));
        }
    }
}

}  // namespace
}  // namespace qrd::test::shift_pages
