// The dashboard page offscreen over a scope controller on the test bench:
// the board by variant and roster state, the empty state's two forms, the
// offline notice and footer following the offline-since time, the strip's
// bar by board, a quiet clock, the active flag and the pull to refresh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/line_limited_text.h"
#include "app/modules/dashboard/controllers/dashboard_scope_fixture.h"
#include "app/modules/dashboard/views/boards/mine_manager_board.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_header.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/modules/dashboard/views/dashboard_view.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

using namespace test::scope;
using V = DashboardVariant;
using K = dashboard_page::BoardKind;
using R = RosterState;

// Six of the eight variants share the mine manager's board; just the shift supervisor and the
// tally clerk have their own. The second argument of boardFor says whether a site is resolved, and
// the roster state counts when it is false.
TEST(DashboardPageRules, TheBoardByVariantAndRoster) {
    const struct {
        V variant;
        K board;
    } variants[] = {{V::executive, K::mineManager},      {V::mineManager, K::mineManager},
                    {V::productionManager, K::mineManager}, {V::siteSupervisor, K::mineManager},
                    {V::shiftSupervisor, K::shiftSupervisor}, {V::engineering, K::mineManager},
                    {V::tallyClerk, K::tallyClerk},       {V::admin, K::mineManager}};
    for (const auto& v : variants) {
        // With a site resolved the board comes even for R::none, the state that gives K::none four
        // lines further down. The streamed number names the variant that failed, since this loop
        // has no trace.
        EXPECT_EQ(dashboard_page::boardFor(v.variant, true, R::none), v.board) << int(v.variant);
        // No site resolved: a board while loading or ready, the empty state otherwise.
        EXPECT_EQ(dashboard_page::boardFor(v.variant, false, R::loading), v.board);
        EXPECT_EQ(dashboard_page::boardFor(v.variant, false, R::ready), v.board);
        EXPECT_EQ(dashboard_page::boardFor(v.variant, false, R::closed), K::none);
        EXPECT_EQ(dashboard_page::boardFor(v.variant, false, R::none), K::none);
    }
    // The two forms are compared whole, icon name and title together, so a change to either fails
    // here. TheEmptyStateByRosterState looks for the same two titles on the page itself.
    EXPECT_EQ(dashboard_page::noSitesFormOf(R::closed),
              (dashboard_page::NoSitesForm{"block", "No site is open to you on this board"}));
    EXPECT_EQ(dashboard_page::noSitesFormOf(R::none),
              (dashboard_page::NoSitesForm{"cloud_off", "Connect once to load sites"}));
}

// The page and its controller do not exist after SetUp. A test calls open(), or builds them by
// hand when it must look before the first settle(), and the helpers below need that done because
// they go through c_ and page_.
class DashboardPage : public ScopeFixture {
protected:
    std::unique_ptr<test::ThemedWindow> w_;
    // Not owned here: open() moves the controller into registry_ and keeps this pointer to it.
    DashboardScopeController* c_ = nullptr;
    // Owned by the fixture although the window is its parent. A test that deletes the page itself
    // must set this to null, or TearDown would delete it a second time.
    DashboardView* page_ = nullptr;

    void SetUp() override {
        ScopeFixture::SetUp();
        standardSites();
        withSync();
        signIn({grantAt("super_admin")});
    }
    void TearDown() override {
        // The page goes first: it is a child of w_'s window, which would otherwise delete it and
        // leave page_ dangling, and it was built on references to the controller and the registry.
        // Deleting null does nothing, so tests that already closed their page pass through here.
        delete page_;
        w_.reset();
        ScopeFixture::TearDown();
    }
    // The controller registered as the binding registers it, and the page over it.
    DashboardView& open(QSize size = {1440, 900}, Brightness brightness = Brightness::light) {
        // make() has to come before the move below, which takes dash_ away. A second open() in one
        // test therefore needs the earlier controller removed from the registry first, as Pictures
        // does.
        make();
        c_ = &registry_.put<DashboardScopeController>(std::move(dash_));
        w_ = std::make_unique<test::ThemedWindow>(size, brightness);
        page_ = new DashboardView(*c_, registry_, &w_->window);
        page_->setGeometry(QRect(QPoint(), size));
        page_->show();
        settle();
        return *page_;
    }
    void variant(V v) {
        // Copies the filter in force and changes the variant alone, so a scope or site choice made
        // earlier in the test stays.
        c_->apply(c_->filter().copyWith({.variant = v}));
        settle();
    }
    // A board's cards take their heights over a few turns of the loop (each
    // slot passes its card's request on): a picture waits until nothing on
    // the page moves any more.
    void laidOut() {
        // Lists the geometry of every widget under the page. A widget added or removed changes the
        // list's length, so it counts as movement too.
        const auto places = [this] {
            QList<QRect> out;
            for (const QWidget* w : page_->findChildren<QWidget*>()) out << w->geometry();
            return out;
        };
        // A page already at rest costs one settle() and returns in the first round. After 20
        // rounds that all moved something the failure is recorded without stopping the test, so
        // the picture is still taken.
        for (int i = 0; i < 20; ++i) {
            const QList<QRect> before = places();
            settle();
            if (places() == before) return;
        }
        ADD_FAILURE() << "the page never came to rest";
    }
    // An empty name stands for no board, so a comparison fails with a message instead of following
    // a null pointer.
    QString boardName() const { return page_->board() ? page_->board()->objectName() : QString(); }
    QLabel* noSitesTitle() const {
        return page_->noSites() ? page_->noSites()->findChild<QLabel*>(QStringLiteral("dash.noSites.title")) : nullptr;
    }
};

TEST_F(DashboardPage, TheBoardOfEachVariantAndTheBarOfEachBoard) {
    open();
    // The rows share one page, so their order matters: the interval flag goes true, false, true,
    // false, and each step after the first crosses into or out of the tally clerk's bar.
    const struct {
        V variant;
        const char* board;
        bool interval;
    } cases[] = {{V::shiftSupervisor, "dash.board.shiftSupervisor", true},
                 {V::tallyClerk, "dash.board.tallyClerk", false},
                 {V::mineManager, "dash.board.mineManager", true},
                 {V::tallyClerk, "dash.board.tallyClerk", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        variant(c.variant);
        ASSERT_EQ(c_->variant(), c.variant);
        EXPECT_EQ(boardName(), c.board);
        EXPECT_FALSE(page_->noSites());
        DashboardFilterBar* bar = page_->strip()->bar();
        EXPECT_EQ(bool(bar->onInterval()), c.interval);
        EXPECT_EQ(bar->strip()->refreshControl()->hasIntervalAction(), c.interval);
    }
    // Another window on the same board keeps the board and the bar; to and
    // from the tally clerk's the bar is built anew.
    variant(V::mineManager);
    // The baseline is taken on the mine manager's board, after the loop ended on the tally
    // clerk's, so the switch back is not counted below.
    const int boards = page_->boardBuilds();
    const int bars = page_->strip()->builds();
    QWidget* board = page_->board();
    c_->apply(c_->filter().copyWith({.scope = DashboardScope::yesterday}));
    settle();
    // Both the pointer and the build count are checked, because a rebuilt board could land at the
    // old one's address.
    EXPECT_EQ(page_->board(), board);
    EXPECT_EQ(page_->boardBuilds(), boards);
    EXPECT_EQ(page_->strip()->builds(), bars);
    variant(V::tallyClerk);
    EXPECT_EQ(page_->strip()->builds(), bars + 1);
    EXPECT_EQ(page_->boardBuilds(), boards + 1);
    variant(V::mineManager);
    // Counted from the same baseline: one build on the way to the tally clerk's board and one on
    // the way back make two.
    EXPECT_EQ(page_->strip()->builds(), bars + 2);
    // The mine manager's board holds its cards.
    EXPECT_GT(page_->board()->height(), 0);
}

TEST_F(DashboardPage, TheEmptyStateByRosterState) {
    open();
    Site closedNorth = siteRow(kNorth, "NPIT");
    closedNorth.isActive = false;
    // Each row starts from the state the row before it left, so the page also has to move between
    // board and empty state. The last row shows that loading wins over a closed roster: the same
    // closed site gives the empty state when pending is false and a board when it is true.
    const struct {
        const char* name;
        QList<Site> sites;
        bool pending;
        QString title;  // empty: a board shows
    } cases[] = {
        {"ready", {siteRow(kNorth, "NPIT")}, false, {}},
        {"loading", {}, true, {}},
        {"closed", {closedNorth}, false, "No site is open to you on this board"},
        {"none", {}, false, "Connect once to load sites"},
        {"closed while loading", {closedNorth}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c_->referencePending = c.pending;
        c_->sites = c.sites;
        settle();
        if (c.title.isEmpty()) {
            EXPECT_TRUE(page_->board());
            EXPECT_FALSE(page_->noSites());
            continue;
        }
        EXPECT_FALSE(page_->board());
        // Stops the test here because the next lines read through the title and the empty state's
        // layout.
        ASSERT_TRUE(noSitesTitle());
        EXPECT_EQ(noSitesTitle()->text(), c.title);
        const QMargins padding = page_->noSites()->layout()->contentsMargins();
        EXPECT_EQ(padding.top(), 48);
        EXPECT_EQ(padding.bottom(), 48);
        // The strip stays to change the filter.
        EXPECT_TRUE(page_->strip()->bar()->isVisible());
    }
    // With no site chosen the controller falls back to the roster's first site.
    c_->referencePending = false;
    // The loop's last row left a closed site and the loading flag on. With loading off and two
    // open sites, a board can show just because a site was resolved or the roster is ready, not
    // because it is still loading.
    c_->sites = QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")};
    c_->apply(c_->filter().copyWith({.siteIds = QStringList{}}));
    settle();
    EXPECT_TRUE(page_->board());
}

TEST_F(DashboardPage, TheOfflineNoticeAndFooterFollowTheOfflineTime) {
    open();
    EXPECT_FALSE(page_->offlineNotice());
    EXPECT_FALSE(page_->footer());
    c_->refreshedAt = at(5, 10, 5);
    c_->pendingWrites = 3;
    c_->staleSince = at(5, 10, 30);
    settle();
    ASSERT_TRUE(page_->offlineNotice());
    EXPECT_EQ(page_->offlineNotice()->objectName(), "dash.offline");
    ASSERT_TRUE(page_->footer());
    EXPECT_EQ(page_->footer()->objectName(), "dash.footer");
    // The footer carries the time of the last refresh, at(5, 10, 5), and not the offline-since
    // time, at(5, 10, 30).
    EXPECT_EQ(page_->footer()->value(),
              (AsOfValue{.mode = AsOfMode::lastCopy, .at = at(5, 10, 5), .unsent = 3}));
    // The caption shows all its words (its last word once fell off a line it did not count).
    auto* words = page_->footer()->findChild<LineLimitedText*>(QStringLiteral("asOf.text"));
    ASSERT_TRUE(words);
    // Joining the drawn lines must give back the full text, so a cut or shortened last line fails.
    // The height check after it catches a label given less room than its lines need.
    EXPECT_EQ(words->shownLines(words->width()).join(' '), page_->footer()->text());
    EXPECT_EQ(words->height(), words->heightForWidth(words->width()));
    // Notice, board and footer stand in that order, each a gap apart.
    EXPECT_LT(page_->offlineNotice()->mapTo(page_, QPoint()).y(), page_->footer()->mapTo(page_, QPoint()).y());
    // A new count changes the footer in place.
    AsOfCaption* footer = page_->footer();
    c_->pendingWrites = 0;
    settle();
    EXPECT_EQ(page_->footer(), footer);
    EXPECT_EQ(page_->footer()->value().unsent, 0);
    // Clearing this one value removes both notice and footer, though refreshedAt is still set.
    c_->staleSince = std::nullopt;
    settle();
    EXPECT_FALSE(page_->offlineNotice());
    EXPECT_FALSE(page_->footer());
}

TEST_F(DashboardPage, AQuietClockBuildsAndTellsNothing) {
    open();
    settle();
    DashboardStripElement* strip = page_->strip();
    int told = 0;
    for (const ObservableSignal* s : {strip->source().state.signal(), strip->source().status.signal()})
        QObject::connect(s, &ObservableSignal::changed, [&told] { ++told; });
    const int bars = strip->builds();
    const int boards = page_->boardBuilds();
    const int headers = page_->stripHeader()->builds();
    QWidget* bar = strip->bar();
    // 100 seconds inside one hour: the hour shown stays.
    for (int i = 1; i <= 100; ++i) {
        // The clock starts from 10:40 and ends 100 seconds later at 10:41:40. Events are processed
        // after every second so that each step can reach the page by itself instead of merging
        // into one jump.
        shell_->now = local(5, 10, 40).addSecs(i);
        QCoreApplication::processEvents();
    }
    settle();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(strip->builds(), bars);
    EXPECT_EQ(strip->bar(), bar);
    EXPECT_EQ(page_->boardBuilds(), boards);
    EXPECT_EQ(page_->stripHeader()->builds(), headers);
}

TEST_F(DashboardPage, TheActiveFlagFollowsThePage) {
    // Built by hand rather than with open(), whose settle() would let the first frame pass before
    // the flag could be checked.
    make();
    c_ = &registry_.put<DashboardScopeController>(std::move(dash_));
    w_ = std::make_unique<test::ThemedWindow>(QSize(1024, 768));
    page_ = new DashboardView(*c_, registry_, &w_->window);
    page_->show();
    // Not before the first frame.
    EXPECT_FALSE(c_->active());
    settle();
    EXPECT_TRUE(c_->active());
    delete page_;
    page_ = nullptr;
    // Checked without a settle(): the flag must already be down when the page's destructor
    // returns.
    EXPECT_FALSE(c_->active());
    // A page closed before its first frame never sets it.
    page_ = new DashboardView(*c_, registry_, &w_->window);
    delete page_;
    page_ = nullptr;
    // Gives anything the closed page may have queued a chance to run before the flag is read
    // again.
    settle();
    EXPECT_FALSE(c_->active());
}

TEST_F(DashboardPage, APullPastTheTopRefreshesOnce) {
    open({1024, 768});
    settle();
    int refreshes = 0;
    // The signal fires when refreshing starts and again when it ends; adding 1 only while it is
    // true counts starts.
    QObject::connect(c_->refreshing.signal(), &ObservableSignal::changed, [&] { refreshes += c_->refreshing() ? 1 : 0; });
    PullIndicator* indicator = page_->indicator();
    EXPECT_DOUBLE_EQ(indicator->stroke(), 2.5);
    // A short pull does nothing.
    page_->pullBy(30);
    settle();
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(indicator->isVisible());
    // A drag past the point refreshes once; the indicator goes at once.
    QWidget* viewport = page_->body()->viewport();
    const QPointF from(200, 40);
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &press);
    // Ends 10 pixels beyond the threshold, measured from the press at y 40. The move names no
    // button as its cause but keeps the left one held, which is how Qt reports a drag.
    const QPointF to(200, 40 + dashboard_page::kPullToRefresh + 10);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_GE(indicator->y(), page_->stripHeader()->height());
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(viewport, &release);
    // Read before settle(), so the indicator must hide on the release itself and not wait for the
    // refresh to finish.
    EXPECT_FALSE(indicator->isVisible());
    settle();
    EXPECT_EQ(refreshes, 1);
    // The wheel past the top: one notch pulls, the next ones refresh.
    const auto wheel = [&](int dy) {
        // The pixel delta stays empty and the angle delta carries dy; 120 is one notch of an
        // ordinary wheel, positive away from the user.
        QWheelEvent e(QPointF(200, 40), viewport->mapToGlobal(QPointF(200, 40)), {}, {0, dy}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &e);
    };
    wheel(120);
    EXPECT_TRUE(indicator->isVisible());
    // A notch the other way takes the pull back to nothing, so the two notches that follow start
    // from zero.
    wheel(-120);
    EXPECT_FALSE(indicator->isVisible());
    for (int i = 0; i < 2; ++i) wheel(120);
    EXPECT_FALSE(indicator->isVisible());
    // The refresh may need several turns of the loop to start, so this waits up to 20 rounds and
    // stops once the count reaches 2.
    for (int i = 0; i < 20 && refreshes < 2; ++i) settle();
    EXPECT_EQ(refreshes, 2);
}

// Two brightnesses by two sizes make four rounds, each with three boards, the offline page and the
// empty state: 20 pictures in all.
TEST_F(DashboardPage, Pictures) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            const QString tag = QStringLiteral("%1x%2_%3")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            SCOPED_TRACE(tag.toStdString());
            open(size, b);
            for (const V v : {V::mineManager, V::shiftSupervisor, V::tallyClerk}) {
                variant(v);
                laidOut();
                w_->grab(QStringLiteral("dash_page_%1_%2.png").arg(int(v)).arg(tag));
            }
            c_->refreshedAt = at(5, 10, 5);
            c_->pendingWrites = 3;
            c_->staleSince = at(5, 10, 30);
            settle();
            EXPECT_EQ(page_->offlineNotice()->width(), page_->footer()->parentWidget()->width());
            w_->grab(QStringLiteral("dash_page_offline_%1.png").arg(tag));
            Site closed = siteRow(kNorth, "NPIT");
            closed.isActive = false;
            c_->sites = QList<Site>{closed};
            settle();
            ASSERT_TRUE(page_->noSites());
            w_->grab(QStringLiteral("dash_page_nosite_%1.png").arg(tag));
            // Taken down in the order page, window, controller, because the page refers to the
            // controller. Removing the registration makes room for the next round's open(), and
            // the null pointers leave TearDown nothing to delete twice.
            delete page_;
            page_ = nullptr;
            w_.reset();
            registry_.remove<DashboardScopeController>({}, true);
            c_ = nullptr;
        }
    }
}

}  // namespace
}  // namespace qrd
