// The people page over the people controller with a scripted backend: who
// sees what, the grid's cells, the rights that offer ticks, menus and the
// Invite button, the toolbar's two layouts, the bulk changes and their
// dialog, the e-mail column's fill, and the rows nobody may tick or change.
#include "app/modules/users/views/users_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "support/wait_for.h"
#include "tests/app/modules/users/views/people_page_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test::people_pages {
namespace {

// Opens the people page over the fixture's controller `c_` and checks the grid, toolbar, bulk bar,
// menus and dialog against it. A test sets rights and controller values, calls `open()`, acts
// through the page, then reads either the grid's model or the requests the scripted backend
// recorded. Ticks, search and column widths live in the controller and so outlast a page, which is
// why tests that open several pages reset what they changed. After a change on an open page,
// `redraw()` comes before reading what the page shows.
class UsersViewTest : public PeoplePageTest {
protected:
    std::unique_ptr<ThemedWindow> window_;
    UsersView* page_ = nullptr;

    // Replaces any earlier window together with its page, so model and widget pointers from before
    // the call are no longer valid. The page is resized before its first render, so layouts that
    // depend on width start out right.
    UsersView& open(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new UsersView(*c_, auth_, &window_->window);
        page_->resize(size);
        page_->show();
        settle();
        page_->renderNow();
        settle();
        return *page_;
    }
    // Destroys the page while the controller and sign-in it was built over still exist.
    void TearDown() override {
        window_.reset();
        PeoplePageTest::TearDown();
    }
    PeopleModel* model() { return page_->grid()->model(); }
    // Gives null for a person who is not among the visible rows, for example one filtered out by
    // the search. The key must be a column the grid has at that moment: "_tick" exists only for
    // those who may manage.
    const CellLook* cell(const QString& id, const QString& key) {
        const int row = model()->rowOf(id);
        if (row < 0) return nullptr;
        return model()->cellAt(model()->index(row, model()->columnOf(key)));
    }
    void redraw() {
        settle();
        page_->renderNow();
        settle();
    }
};

// ---- access and states ----------------------------------------------------------------

TEST_F(UsersViewTest, WhoSeesWhatWhileLoadingEmptyOrWithoutTheRight) {
    // Each case changes one thing from a common start, in which people are loaded and the user has
    // full rights, so `arrange` holds just the difference.
    struct Case {
        const char* what;
        std::function<void(UsersViewTest&)> arrange;
        QString shows;  // "no access", "skeleton", "grid" or the empty title
    } cases[] = {
        {"without user.read, even with people loaded",
         [](UsersViewTest& t) { t.signInAs({}, {{kOrgWide, {"report.read"}}}); }, "no access"},
        {"a first load over an empty mirror",
         [](UsersViewTest& t) {
             // Loading shows the skeleton only when there is nobody to show; the next case sets
             // the same flag over loaded people and keeps the grid.
             t.c_->users = QList<AppUser>{};
             t.c_->loading = true;
         },
         "skeleton"},
        {"loading again over people already shown", [](UsersViewTest& t) { t.c_->loading = true; }, "grid"},
        {"a search nobody matches", [](UsersViewTest& t) { t.c_->search = QStringLiteral("zzz"); },
         users_view::kNobodyMatches},
        {"nobody in the organisation", [](UsersViewTest& t) { t.c_->users = QList<AppUser>{}; },
         users_view::kNobodyHere},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The controller is shared by all the cases, so people, search and sign-in are put back
        // before each one. Otherwise the removed right of the first case would hide the states of
        // all that follow.
        fill();
        c_->search = QString();
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}},
                 {{kOrgWide, {"user.manage", "user.read", "user.invite"}}});
        k.arrange(*this);
        open();
        QString shows;
        // Access is asked first because it overrides the rest: the first case has people loaded
        // and must still show none of them.
        if (page_->showsNoAccess()) shows = "no access";
        else if (page_->body() == page_->skeleton()) shows = "skeleton";
        else if (page_->body() == page_->grid()) shows = "grid";
        else shows = page_->emptyTitle();
        EXPECT_EQ(shows, k.shows);
        if (shows == "skeleton") {
            EXPECT_EQ(page_->skeleton()->shownRows(), 6);
        }
        if (shows == "no access") {
            auto* title = page_->findChild<QLabel*>("people.no_access.title");
            ASSERT_TRUE(title);
            EXPECT_TRUE(title->isVisible());
            EXPECT_EQ(title->text(), users_view::kNoAccess);
        }
    }
}

// The number is that of the people left after the search, not of all those loaded, and the word
// stays "people" even for one.
TEST_F(UsersViewTest, TheCountFollowsTheVisiblePeople) {
    open();
    EXPECT_EQ(page_->toolbar()->count()->text(), "7 people");
    c_->search = QStringLiteral("tess");
    redraw();
    EXPECT_EQ(page_->toolbar()->count()->text(), "1 people");
    EXPECT_EQ(model()->rowCount(), 1);
    // Typing in the search field sets the controller's search.
    page_->toolbar()->search()->lineEdit()->clear();
    // The field was emptied first so that "pat" is the whole search. The keys go through the line
    // edit, which tests the path from field to controller; the search above was set on the
    // controller directly.
    QTest::keyClicks(page_->toolbar()->search()->lineEdit(), "pat");
    redraw();
    EXPECT_EQ(c_->search(), "pat");
    EXPECT_EQ(page_->toolbar()->count()->text(), "1 people");
}

// ---- cells ----------------------------------------------------------------------------

TEST_F(UsersViewTest, CellsShowChipsPlaceholdersAndMutedRows) {
    open();
    const CellLook* roles = cell("sup", "roles");
    ASSERT_TRUE(roles);
    // At most two chips are drawn and the rest is counted: three roles give two chips and "+1".
    EXPECT_EQ(roles->chips.size(), 2) << "three roles: two chips";
    EXPECT_EQ(roles->more, "+1");
    EXPECT_EQ(cell("norole", "roles")->text, "No role");
    EXPECT_TRUE(cell("norole", "roles")->chips.isEmpty());
    EXPECT_EQ(cell("norole", "permissions")->text, "None");

    const QColor muted = AppThemeContext::scheme(page_).onSurfaceVariant;
    const QColor ink = AppThemeContext::scheme(page_).onSurface;
    // A cell is muted for one of three reasons: the person's whole row is muted, the column is
    // muted even when filled (crew and last seen), or both. A missing default site shows "--" in
    // the ordinary ink, so a placeholder alone does not mute.
    struct Case {
        const char* what;
        QString id, key, text;
        bool muted;
    } cases[] = {
        {"a person never seen", "peer", "lastSeen", "--", true},
        {"a person seen", "sup", "lastSeen", "2026-03-04", true},
        {"no default site", "peer", "site", "--", false},
        {"a default site", "sup", "site", "NPIT", false},
        {"no posting: the crew dash, muted", "peer", "crew", "—", true},
        {"a posting's crew", "clerk", "crew", "B", true},
        {"an active person's name", "peer", "name", "Pat Peer", false},
        {"a suspended person's whole row", "clerk", "name", "Tess Tally", true},
        {"a deactivated person's whole row", "gone", "email", "gone@kestrel.test", true},
        {"no name: the address stands in", "norole", "name", "nobody@kestrel.test", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const CellLook* look = cell(k.id, k.key);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->text, k.text);
        EXPECT_EQ(look->color, k.muted ? muted : ink);
    }
    // The row's own flag is set for suspended and deactivated people. The person without a role
    // keeps an unmuted row although their status cell has the warning fill.
    EXPECT_TRUE(model()->lookAt(model()->rowOf("clerk")).muted);
    EXPECT_TRUE(model()->lookAt(model()->rowOf("gone")).muted);
    EXPECT_FALSE(model()->lookAt(model()->rowOf("norole")).muted);
    EXPECT_EQ(cell("clerk", "status")->text, "SUSPENDED");
    EXPECT_EQ(cell("gone", "status")->text, "DEACTIVATED");
    EXPECT_EQ(cell("norole", "status")->fill, AppThemeContext::appColors(page_).warn);
}

TEST_F(UsersViewTest, EveryRowHoldsItsUndrawnIdAndStatus) {
    open();
    // Without this check an empty source would let the loop below pass without looking at a row.
    ASSERT_FALSE(page_->source()->rows().isEmpty());
    for (const PeopleRow& row : page_->source()->rows()) {
        QStringList keys;
        for (const PeopleCell& c : row) keys << c.key;
        EXPECT_EQ(keys, (QStringList{"name", "email", "site", "crew", "roles", "permissions", "status", "lastSeen",
                                     "actions", "_id", "_status"}));
        // The last two keys travel with the row's data but must not become cells, or the grid
        // would have something to draw for them.
        const RowLook look = page_->source()->buildRow(row);
        EXPECT_FALSE(look.cells.contains("_id"));
        EXPECT_FALSE(look.cells.contains("_status"));
    }
    const PeopleRow& first = page_->source()->rows().first();
    // The hidden entry holds the raw status, "active", while the status cell shows an upper-case
    // label such as "SUSPENDED".
    EXPECT_EQ(_PeopleSource::valueOf(first, "_status").toString(), "active");
}

// ---- rights ---------------------------------------------------------------------------

TEST_F(UsersViewTest, RightsDecideTicksMenusAndTheInviteButton) {
    // Ticks and menus depend on `user.manage` and the button on `user.invite`. The four cases are
    // all the combinations of the two, so neither right can stand in for the other.
    struct Case {
        const char* what;
        QSet<QString> rights;
        bool ticks, menus, invite;
    } cases[] = {
        {"manage and invite", {"user.read", "user.manage", "user.invite"}, true, true, true},
        {"manage without invite", {"user.read", "user.manage"}, true, true, false},
        {"read and invite", {"user.read", "user.invite"}, false, false, true},
        {"read only", {"user.read"}, false, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        signInAs({{"mine_manager", "Mine Manager", "org", std::nullopt}}, {{kOrgWide, k.rights}});
        open();
        // Without the right the tick column is absent from the model, not just disabled, so
        // `columnOf` gives a negative number.
        EXPECT_EQ(model()->columnOf("_tick") >= 0, k.ticks);
        EXPECT_EQ(cell("peer", "actions")->menu, k.menus);
        EXPECT_EQ(page_->toolbar()->invite()->isVisible(), k.invite);
        EXPECT_EQ(page_->grid()->table()->stops().isEmpty(), !k.ticks);
        // Without ticks nothing can be selected from the grid.
        page_->toggleTick(model()->rowOf("peer"));
        EXPECT_EQ(c_->selected().size(), k.ticks ? 1 : 0);
        // The selection would outlast the page. With the peer still ticked from the first case,
        // the toggle in the second would untick them and give 0 where 1 is expected.
        c_->selected = QList<AppUser>{};
    }
}

TEST_F(UsersViewTest, TheToolbarIsOneRowFrom600WideAndTwoBelow) {
    open({1000, 700});
    struct Case {
        int width;
        bool oneRow;
    } cases[] = {{600, true}, {599, false}, {1440, true}, {360, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        // For a toolbar of 599 the page is made 639 wide. The assertion on the toolbar's width
        // guards this sum, since the cases on either side of the limit differ by a single pixel.
        page_->resize(k.width + 40, 700);  // the page's margins are 20 a side
        settle();
        ASSERT_EQ(page_->toolbar()->width(), k.width);
        EXPECT_EQ(page_->toolbar()->oneRow(), k.oneRow);
        // The search field is exactly 320 wide in the one-row layout and must have some other
        // width in the two-row one.
        EXPECT_EQ(page_->toolbar()->search()->width() == 320, k.oneRow);
    }
}

// ---- bulk -----------------------------------------------------------------------------

TEST_F(UsersViewTest, SuspendInTheBarChangesOnlyThoseNotSuspendedThenClears) {
    // One of the two ticked people is suspended already. The bar still counts both, hence
    // "Deactivate 2", but suspending must send one request, for the peer.
    open();
    page_->toggleTick(model()->rowOf("clerk"));  // already suspended
    page_->toggleTick(model()->rowOf("peer"));
    redraw();
    ASSERT_TRUE(page_->bulkBar());
    EXPECT_EQ(c_->selected().size(), 2);
    auto* suspend = page_->bulkBar()->findChild<QPushButton*>("people.bulk_suspend");
    ASSERT_TRUE(suspend);
    EXPECT_EQ(page_->bulkBar()->findChild<QPushButton*>("people.bulk_deactivate")->text(), "Deactivate 2");
    suspend->click();
    // The selection is cleared at the end of the change, so an empty selection tells the test that
    // no further request is coming.
    ASSERT_TRUE(waitFor([&] { return c_->selected().isEmpty(); }));
    QStringList patched;
    for (const HttpRequest& r : writes()) {
        EXPECT_EQ(tableOf(r), "users");
        patched << r.url.toString();
    }
    ASSERT_EQ(patched.size(), 1) << patched.join('\n').toStdString();
    EXPECT_TRUE(patched.first().contains("peer"));
    redraw();
    EXPECT_FALSE(page_->bulkBar());
}

TEST_F(UsersViewTest, TheBulkDialogNamesTheCountAndCancelChangesNothing) {
    open();
    page_->toggleTick(model()->rowOf("peer"));
    page_->toggleTick(model()->rowOf("sup"));
    page_->toggleTick(model()->rowOf("norole"));
    redraw();
    // The call returns the open dialog and does not wait for an answer, so the test can read it
    // and press its buttons.
    AppDialog* d = _confirmBulk(page_, *c_);
    settle();
    EXPECT_EQ(d->title(), "Deactivate 3 people?");
    QStringList labels;
    for (QPushButton* b : d->actions()) labels << b->text();
    EXPECT_EQ(labels, (QStringList{"Cancel", "Deactivate"}));
    EXPECT_EQ(d->actions().last()->objectName(), "people.bulk_confirm");
    // Cancel is the first action and the confirming one the last; the clicks in this test depend
    // on that order.
    d->actions().first()->click();
    settle();
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(c_->selected().size(), 3);

    // A new dialog is needed because the first was dismissed. The three people are still selected,
    // so confirming it sends three requests, one for each.
    AppDialog* again = _confirmBulk(page_, *c_);
    settle();
    again->actions().last()->click();
    ASSERT_TRUE(waitFor([&] { return writes().size() == 3; }));
    // The interface says "Deactivate", but the status written is "disabled".
    for (const HttpRequest& r : writes()) EXPECT_TRUE(r.body.contains("disabled")) << r.body.constData();
}

TEST_F(UsersViewTest, TheEmailColumnFillsUntilAnyWidthIsStored) {
    // Wide enough that the other columns leave more than 260 over; in a narrow window the filled
    // width could not be told from the fixed one.
    open({1800, 900});
    QTableView* table = page_->grid()->table();
    const int email = model()->columnOf("email");
    int others = 0;
    for (int c = 0; c < model()->columnCount(); ++c)
        if (c != email) others += table->columnWidth(c);
    // While no width is stored, the e-mail column takes exactly what the others leave of the
    // viewport, so there is neither a gap nor a horizontal overflow.
    EXPECT_EQ(table->columnWidth(email), table->viewport()->width() - others);
    EXPECT_GT(table->columnWidth(email), 260);
    EXPECT_EQ(table->columnWidth(model()->columnOf("actions")), 84);
    EXPECT_EQ(table->columnWidth(model()->columnOf("_tick")), 52);

    // A drag on any column stores its width; the e-mail column takes 260.
    table->horizontalHeader()->resizeSection(model()->columnOf("site"), 170);
    settle();
    EXPECT_EQ(c_->widths(QStringLiteral("site")), 170.0);
    EXPECT_EQ(table->columnWidth(email), 260);
    // Setting a width on the controller reaches the table without a `redraw()`. The column's own
    // stored width now takes the place of the 260.
    c_->widths.set(QStringLiteral("email"), 300);
    settle();
    EXPECT_EQ(table->columnWidth(email), 300);
    EXPECT_EQ(c_->widths(QStringLiteral("actions")), std::nullopt) << "the actions column keeps its 84";
}

TEST_F(UsersViewTest, HeadersSortSeveralColumnsNumberedEachFlippingOnly) {
    open();
    _Grid* grid = page_->grid();
    // The order of the taps is the order of the sort: status becomes the first key and name the
    // second, which the digit after each arrow shows.
    grid->tapHeader(model()->columnOf("status"));
    grid->tapHeader(model()->columnOf("name"));
    EXPECT_EQ(model()->headerData(model()->columnOf("status"), Qt::Horizontal, Qt::DisplayRole).toString(),
              "STATUS \u21911");
    EXPECT_EQ(model()->headerData(model()->columnOf("name"), Qt::Horizontal, Qt::DisplayRole).toString(), "NAME \u21912");
    // Active first (by label), then by name among them.
    EXPECT_EQ(model()->idAt(0), "ceo");
    // A second tap on a sorted column flips its direction and keeps its place; it does not remove
    // the column, so the sort still has two entries afterwards.
    grid->tapHeader(model()->columnOf("status"));
    EXPECT_EQ(model()->idAt(0), "clerk") << "Suspended sorts last, first when descending";
    // This column is not sortable, so the tap must neither add a third entry nor disturb the other
    // two.
    grid->tapHeader(model()->columnOf("roles"));
    EXPECT_EQ(grid->sort().size(), 2) << "ROLES does not sort";
}

// ---- the mends ------------------------------------------------------------------------

TEST_F(UsersViewTest, NobodyIsOfferedTheirOwnRowOrSomeoneWhoOutranksThem) {
    // Every way to change a person is checked against the same rule: the menu button, the tick,
    // the tooltip, and the page's methods called directly. A peer of equal rank may be changed;
    // only a higher rank or being the user themselves forbids it.
    open();
    struct Case {
        const char* what;
        QString id;
        bool offered;
    } cases[] = {
        {"their own row", kMe, false},
        {"someone senior", "ceo", false},
        {"a peer of their rank", "peer", true},
        {"someone junior", "clerk", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(cell(k.id, "actions")->menu, k.offered);
        EXPECT_EQ(cell(k.id, "_tick")->tickable, k.offered);
        EXPECT_EQ(model()->data(model()->index(model()->rowOf(k.id), model()->columnOf("actions")), Qt::ToolTipRole)
                      .toString(),
                  k.offered ? users_view::kChangeStatus : QString());
        // Called even for rows without a menu button, to show that the page itself refuses and
        // does not rely on the button being absent.
        page_->openMenuAt(model()->rowOf(k.id));
        EXPECT_EQ(page_->openMenu() != nullptr, k.offered);
        if (page_->openMenu()) page_->openMenu()->close();
        settle();
        page_->toggleTick(model()->rowOf(k.id));
        const bool ticked = std::any_of(c_->selected().begin(), c_->selected().end(),
                                        [&](const AppUser& u) { return u.id == k.id; });
        // The selection is not cleared between cases, so it grows to hold the peer and the clerk.
        // That does no harm, because each case looks only for its own id.
        EXPECT_EQ(ticked, k.offered);
    }
}

// Of the seven people, the user's own row and the senior person are left out, which leaves five.
TEST_F(UsersViewTest, TickAllTicksOnlyThoseTheUserMayManage) {
    open();
    page_->tickAll();
    QStringList ids;
    for (const AppUser& u : c_->selected()) ids << u.id;
    // Sorted because the order in which people were ticked is not what is tested.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"clerk", "gone", "norole", "peer", "sup"}));
    redraw();
    // Two rows are still unticked, yet the box counts as fully checked: its state looks only at
    // rows that can be ticked. That is also why the next call clears the selection instead of
    // adding to it.
    EXPECT_EQ(page_->tickAllState(), Qt::Checked);
    page_->tickAll();
    EXPECT_TRUE(c_->selected().isEmpty());
}

TEST_F(UsersViewTest, TheStatusMenuOffersThreeChangesAndSendsTheChosenOne) {
    open();
    page_->openMenuAt(model()->rowOf("peer"));
    QMenu* menu = page_->openMenu();
    ASSERT_TRUE(menu);
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"Set active", "Suspend", "Deactivate"}));
    // The peer is active already and a request is still sent. The menu does not compare with the
    // present status, unlike the bar's Suspend, which skips those it would not change.
    menu->actions()[0]->trigger();  // also when it is their status now
    ASSERT_TRUE(waitFor([&] { return writes().size() == 1; }));
    EXPECT_TRUE(writes().first().body.contains("active"));
}

TEST_F(UsersViewTest, RecordTextsAreShownAsWrittenNeverAsMarkup) {
    QList<AppUser> list = people();
    // Index 2 must be the peer in `people()`, since the cell is looked up by that id.
    list[2].fullName = QStringLiteral("<b>Pat</b><img src=\"/etc/passwd\">");
    c_->users = list;
    c_->error = QStringLiteral("<i>refused</i>");
    open();
    const CellLook* name = cell("peer", "name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text, list[2].fullName.value());
    for (QLabel* l : page_->findChildren<QLabel*>()) {
        if (l->text().contains('<')) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
    }
    ASSERT_TRUE(page_->notice());
    // A tooltip listing record texts escapes them.
    QList<UserRoleGrant> g = grants();
    // Gives the supervisor a fourth role whose name is markup. Two chips are drawn at most, so the
    // tooltip is where the full list of roles has to be read.
    RoleDef odd = role("odd", "<img src=x>", RoleScope::site, 11);
    QList<RoleDef> defs = roles();
    defs.append(odd);
    c_->roleDefs = defs;
    g.append(grant("g-odd", "sup", "odd", kNorth));
    c_->roleGrants = g;
    redraw();
    // A tooltip has no text format to set, and Qt renders its text as rich text when it looks like
    // it. The name therefore has to be escaped in the string itself, so that "<" arrives as
    // "&lt;".
    const QString tip = model()->data(model()->index(model()->rowOf("sup"), model()->columnOf("roles")), Qt::ToolTipRole)
                            .toString();
    EXPECT_TRUE(tip.contains("&lt;img src=x&gt;")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<img"));
}

TEST_F(UsersViewTest, ThePageHoldsNoStyleSheetOfItsOwn) {
    // The error brings up the notice, and the tick below brings up the bulk bar, so both are on
    // the page when its widgets are searched for style sheets.
    c_->error = QStringLiteral("Showing the last synced list; could not reach the server.");
    open();
    page_->toggleTick(model()->rowOf("peer"));
    redraw();
    // The shared kit's own insides are theirs (the grid's frame, the field's
    // editor); every other widget takes its looks from the theme and holds
    // no sheet at all, not even a text rule.
    const QStringList own = test::ownSheets<AppGridTheme, AppTextField, DropdownBase>(page_);
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
}

TEST_F(UsersViewTest, ScreenshotsTwoTickedInBothThemesAndNarrow) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        open({1440, 900}, b);
        page_->toggleTick(model()->rowOf("peer"));
        // The second tick makes the bar read "2 selected". It works only from an empty selection,
        // as ticking the same person twice unticks them.
        page_->toggleTick(model()->rowOf("sup"));
        redraw();
        // The bar's count reads in the page's theme, not the one active when it was made.
        auto* bar = page_->findChild<QWidget*>(QStringLiteral("people.bulk_bar"));
        ASSERT_TRUE(bar);
        auto* count = bar->findChild<QLabel*>();
        ASSERT_TRUE(count);
        EXPECT_EQ(count->text(), QStringLiteral("2 selected"));
        EXPECT_EQ(count->palette().color(QPalette::WindowText), AppTheme::shared(b).scheme.onPrimaryContainer)
            << theme.toStdString();
        window_->grab(QStringLiteral("people_view_1440_%1.png").arg(theme));
        window_.reset();
        // Empties the selection so that the narrow picture has no bulk bar and the dark round
        // starts without ticks.
        c_->selected = QList<AppUser>{};
        // With margins of 20 a side the toolbar is 760 wide here, which is still its one-row
        // layout.
        open({800, 700}, b);
        window_->grab(QStringLiteral("people_view_800_%1.png").arg(theme));
        window_.reset();
    }
}

}  // namespace
}  // namespace qrd::test::people_pages
