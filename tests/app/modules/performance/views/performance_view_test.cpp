// The performance page over the controller and a scripted source answering
// the demo week, in virtual time at 10:40 on Thursday 5 March 2026: the
// refusal in both forms, the site counts, tags and panel by the sites there
// are, the widths that change the tags, margins and pairs, the steps and
// "Now", the compare switch reading nothing, the skeleton, the empty card
// and a reload under the board, the presenting header, presenting and
// leaving it by Escape alone, a window that cannot go full screen, and the
// pictures.
#include "app/modules/performance/views/performance_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/page_router.h"
#include "app/components/common/skeleton.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/route_names.h"
#include "app/data/services/auth_service.h"
#include "app/modules/performance/controllers/performance_controller.h"
#include "app/modules/performance/perf_demo_week.h"
#include "app/modules/performance/performance_module.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "fakes/fake_window.h"
#include "support/fixed_tz.h"
#include "support/log_capture.h"
#include "support/page_sheets.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::FakePerfSource;
using test::ThemedWindow;

// The wording for a week still running, as the clock stands on a Thursday. The status line, the
// tags and the compare switch each put their own words before it, so the tests share this part.
const QString kSameDays = QStringLiteral("the same days last week");

// Handling one round of events can post more, such as a layout after a rebuild, so one pass may
// not reach the end. This does not move the fake scheduler's time; only scheduler_.advance() does
// that.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Turns a demo site into the kind the controller keeps, with the same id, so that choices made by
// id match the demo figures. The 06:00 start and 12-hour shifts are the same for each site.
Site siteOf(const PerfSite& s, bool active = true) {
    Site out;
    out.id = s.id;
    out.code = s.code;
    out.name = s.name;
    out.isActive = active;
    out.dayStartHour = 6;
    out.shiftHours = 12;
    return out;
}

class PerformancePage : public ::testing::Test {
protected:
    // Declared first because members are initialised in order: clock_ below is built in local
    // time, so the zone must already be fixed by then.
    test::FixedTz tz_{"Africa/Johannesburg"};
    test::FakeScheduler scheduler_;
    Registry registry_;
    // The controller and the shell read this through lambdas that capture the fixture, so
    // assigning a new value moves "now" for both of them.
    QDateTime clock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);
    std::shared_ptr<FakePerfSource> source_ = std::make_shared<FakePerfSource>();
    // Holds bare pointers to registry_ and scheduler_, so both are declared above it and outlive
    // it. PresentingPage::openRouted() moves it away, after which it is null.
    std::unique_ptr<PerformanceController> c_;
    std::unique_ptr<ThemedWindow> w_;
    // Never deleted here, as it is built with the window as its parent. The pointer holds only
    // until w_ is replaced or reset.
    PerformanceView* page_ = nullptr;
    // siteRoleOnly() gives its address to a service kept in registry_. This member is destroyed
    // before registry_, which is why TearDown() clears the registry while the client still lives.
    fakes::FakeHttpClient http_;

    void SetUp() override {
        ShellPorts ports;
        ports.tickClock = false;
        ports.clock = [this] { return clock_; };
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        // The answers are scripted before any controller exists, so a test can read at once. The
        // sites and machines are set on the controller directly, and a page opened without load()
        // still has its sites.
        test::answerTheDemoWeek(*source_);
        c_ = std::make_unique<PerformanceController>(
            PerformanceSeams{.source = source_, .registry = &registry_, .scheduler = &scheduler_, .clock = [this] { return clock_; }});
        setSites(test::demoWeek().perfSites());
        c_->machines = test::demoWeek().machines;
    }
    // Users go before what they use: the page refers to the controller, and the controller points
    // into the registry. Turning the order round would leave references to destroyed objects.
    void TearDown() override {
        w_.reset();
        c_.reset();
        registry_.clear();
    }
    // Replaces the whole list instead of adding to it, so an empty argument leaves the controller
    // with no site at all.
    void setSites(const QList<PerfSite>& sites, bool active = true) {
        QList<Site> out;
        for (const PerfSite& s : sites) out << siteOf(s, active);
        c_->sites = out;
    }
    // The user holds only a role at North Pit.
    void siteRoleOnly() {
        AuthSetup setup;
        setup.auth = &http_;
        // The one grant has the scope "site" and North Pit's id, with nothing for the
        // organisation. The refusal test puts it in place before the page is built.
        AuthService& auth = registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        auth.grants = QList<RoleGrant>{{"site_supervisor", "Site supervisor", "site", test::demoWeek().siteId("NPIT")}};
    }
    // Can be called again within one test: the new window is made first, then the old one goes and
    // takes its page with it. Pointers from an earlier call are then dead, while the controller
    // keeps its period, choices and figures.
    PerformanceView& open(QSize size = {1440, 900}, bool presenting = false, Brightness b = Brightness::light,
                          PerformancePageSeams seams = {}) {
        w_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new PerformanceView(*c_, presenting, std::move(seams), &w_->window);
        page_->resize(size);
        page_->show();
        settle();
        return *page_;
    }
    // While source_->hold is false the answers are in by the time this returns. With hold set, the
    // read stays open until release() is called.
    void load() {
        c_->load();
        settle();
    }
    QString status() const { return page_->status()->text(); }
    // Joins the text of each label with a bar, and is empty when there is no notice. Comparing it
    // with a single message therefore also shows that no second text stands beside it.
    QString noticeText() const {
        QStringList out;
        if (page_->notice())
            for (QLabel* l : page_->notice()->findChildren<QLabel*>())
                if (!l->text().isEmpty()) out << l->text();
        return out.join(u'|');
    }
};

// ---- the rules -----------------------------------------------------------------

TEST(PerformancePageRules, MarginsWidthsStatusAndTags) {
    // Each limit is tested on both sides: 599 is still narrow and 600 is not, 1099 is not yet wide
    // and 1100 is.
    EXPECT_EQ(perf_page::margin(599), 12);
    EXPECT_EQ(perf_page::margin(600), 20);
    EXPECT_FALSE(perf_page::wide(1099));
    EXPECT_TRUE(perf_page::wide(1100));
    // Built from local time, since the status line shows local time: 9 and 5 come out as "as of
    // 09:05".
    const Instant readAt = Instant::local(2026, 3, 5, 9, 5);
    // Nothing chosen means all sites, so 0 of 2 and 2 of 2 both read "All 2 sites", while 1 of 2
    // is spelled out. The word "sites" stays plural even for one.
    struct Case {
        int chosen, active;
        bool compare;
        std::optional<Instant> readAt;
        bool presenting;
        QString line;
    } cases[] = {
        {0, 2, false, std::nullopt, false, "All 2 sites"},
        {0, 1, false, std::nullopt, false, "All 1 sites"},
        {0, 0, false, std::nullopt, false, "All 0 sites"},
        {1, 2, true, readAt, false, "1 of 2 sites · against last week · as of 09:05"},
        {2, 2, false, readAt, true, "All 2 sites · as of 09:05 · refreshes every 2 min"},
    };
    // "last week" is passed in each case but appears in the line only where compare is true.
    for (const Case& c : cases)
        EXPECT_EQ(perf_page::status(c.chosen, c.active, c.compare, "last week", c.readAt, c.presenting), c.line);
    EXPECT_EQ(perf_page::stepTip(PerfPeriod::week, false), "The week before");
    EXPECT_EQ(perf_page::stepTip(PerfPeriod::hour, true), "The hour after");
    EXPECT_EQ(perf_page::siteRowTitle({"n", "NPIT", "North Pit"}), "NPIT · North Pit");
    // A site whose name equals its code shows it once, not as "NPIT · NPIT".
    EXPECT_EQ(perf_page::siteRowTitle({"n", "NPIT", "NPIT"}), "NPIT");
}

// ---- the refusal ---------------------------------------------------------------------

TEST_F(PerformancePage, WithoutAnOrganisationWideRoleOnlyTheRefusalInBothForms) {
    siteRoleOnly();
    for (bool presenting : {false, true}) {
        open({1440, 900}, presenting);
        ASSERT_TRUE(page_->refusal());
        EXPECT_EQ(page_->refusal()->objectName(), "perf.refused");
        auto* text = page_->refusal()->findChild<QLabel*>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), perf_page::kRefused);
        // heightForWidth() gives the height the wrapped text needs at the label's present width; a
        // lower label would cut off its last line.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the wrapped sentence is shown whole";
        // A sentence on a single line would pass the check above too, so two lines' height is
        // asked for as well.
        EXPECT_GE(text->height(), 2 * text->fontMetrics().height()) << "it wraps at the card's width";
        // findChild() searches the whole tree and finds hidden widgets too, so these parts must
        // not have been built at all, not merely be out of sight.
        for (const char* part : {"perf.header", "perf.scroll", "perf.filters", "perf.board", "perf.refresh", "perf.present"})
            EXPECT_FALSE(page_->findChild<QWidget*>(part)) << part << (presenting ? " presenting" : "");
    }
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        open({1440, 900}, false, b);
        w_->grab(QStringLiteral("perf_page_refused_%1.png").arg(b == Brightness::light ? "light" : "dark"));
    }
}

// ---- sites, tags and panel -------------------------------------------------------------

TEST_F(PerformancePage, TheSitesThereAreShapeTheStatusTagsAndPanel) {
    const QList<PerfSite> both = test::demoWeek().perfSites();
    // With fewer than two sites there is nothing to choose between, so the sites tag and the
    // panel's section go, while the status line goes on counting. There is no "as of" in the lines
    // because nothing is read in this test.
    struct Case {
        const char* what;
        QList<PerfSite> sites;
        QString status;
        QStringList tags;
        bool sitesSection;
    } cases[] = {
        {"two sites", both, "All 2 sites · against " + kSameDays,
         {"Week of 2 Mar 2026", "All sites", "Compared with " + kSameDays}, true},
        {"one site", {both.first()}, "All 1 sites · against " + kSameDays,
         {"Week of 2 Mar 2026", "Compared with " + kSameDays}, false},
        {"no site", {}, "All 0 sites · against " + kSameDays, {"Week of 2 Mar 2026", "Compared with " + kSameDays}, false},
    };
    for (const Case& k : cases) {
        setSites(k.sites);
        open();
        EXPECT_EQ(status(), k.status) << k.what;
        EXPECT_EQ(page_->filters()->tags(), k.tags) << k.what;
        // isVisibleTo() asks whether the section would show if the panel did. The panel sits in a
        // closed menu here, so isVisible() would be false in all three cases.
        EXPECT_EQ(page_->panel()->sites()->isVisibleTo(page_->panel()), k.sitesSection) << k.what;
    }
}

TEST_F(PerformancePage, ChoosingEverySiteOneByOne) {
    open();
    load();
    const QString n = test::demoWeek().siteId("NPIT"), s = test::demoWeek().siteId("SPIT");
    // Counted after the first load, so that any read caused by choosing sites would show up as a
    // difference at the end.
    const int reads = int(source_->calls.size());
    c_->toggleSite(n);
    settle();
    EXPECT_TRUE(status().startsWith("1 of 2 sites")) << status().toStdString();
    // The tags run period, sites, comparison, so index 1 is the sites tag. One chosen site shows
    // its code, two show their number.
    EXPECT_EQ(page_->filters()->tags().at(1), "NPIT");
    auto* north = page_->panel()->findChild<QCheckBox*>("perf.sites.NPIT");
    auto* all = page_->panel()->findChild<QCheckBox*>("perf.sites.all");
    ASSERT_TRUE(north && all);
    EXPECT_TRUE(north->isChecked());
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(north->text(), "NPIT · North Pit");
    c_->toggleSite(s);
    settle();
    EXPECT_TRUE(status().startsWith("All 2 sites")) << "every site chosen reads as all of them";
    EXPECT_EQ(page_->filters()->tags().at(1), "2 sites") << "while the tag counts the choice";
    // "All sites" in the panel clears the choice, without a read.
    all->click();
    settle();
    EXPECT_TRUE(c_->chosenSites().isEmpty());
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(north->isChecked());
    EXPECT_EQ(page_->filters()->tags().at(1), "All sites");
    EXPECT_EQ(int(source_->calls.size()), reads) << "choosing sites reads nothing";
}

// ---- widths ----------------------------------------------------------------------------

TEST_F(PerformancePage, TheWidthsThatChangeTagsMarginsAndPairs) {
    open();
    load();
    FilterMenuButton* filters = page_->filters();
    // The button is resized by itself and checked without settle() in between, so the page's
    // layout gets no turn to set its width back. The short tags end between 519 and 520.
    filters->resize(519, filters->height());
    EXPECT_EQ(filters->tags(), (QStringList{"Week", "All sites", "Compared"}));
    filters->resize(520, filters->height());
    EXPECT_EQ(filters->tags(), (QStringList{"Week of 2 Mar 2026", "All sites", "Compared with " + kSameDays}));
    // The pairs stand on either side of a limit: 599 and 600 change only the margin, 1099 and 1100
    // only the wide form.
    const std::tuple<int, int, bool> widths[] = {{599, 12, false}, {600, 20, false}, {1099, 20, false}, {1100, 20, true}};
    for (const auto& [width, margin, wide] : widths) {
        page_->resize(width, 900);
        settle();
        EXPECT_EQ(page_->margin(), margin) << width;
        EXPECT_EQ(page_->wide(), wide) << width;
        ASSERT_TRUE(page_->board());
        // The board keeps a wide flag of its own, which has to follow the page's on each resize.
        EXPECT_EQ(page_->board()->wide(), wide) << width;
    }
}

// ---- steps, "Now" and compare ------------------------------------------------------------

TEST_F(PerformancePage, TheLaterStepNowAndTheCompareSwitch) {
    open();
    load();
    PerfFilterPanel* panel = page_->panel();
    // The rows are one sequence, each acting on the state the row before left, so their order
    // matters. At 10:40 the latest complete hour is 09:00 to 10:00, and one step back gives 08:00
    // to 09:00. In the month row "Now" is on while the later step is off, so the two do not share
    // one condition.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool later, now;
        QString title;
    } steps[] = {
        {"the running week", [] {}, false, false, "Performance · Week of 2 Mar 2026"},
        {"a week back", [&] { c_->step(-1); }, true, true, "Performance · Week of 23 Feb 2026"},
        {"now", [&] { c_->goToNow(); }, false, false, "Performance · Week of 2 Mar 2026"},
        {"the month", [&] { c_->setPeriod(PerfPeriod::month); }, false, true, "Performance · March 2026"},
        {"the latest hour", [&] { c_->setPeriod(PerfPeriod::hour); }, false, false, "Performance · 09:00 – 10:00 · 5 Mar"},
        {"an hour back", [&] { c_->step(-1); }, true, true, "Performance · 08:00 – 09:00 · 5 Mar"},
    };
    for (const Step& s : steps) {
        s.act();
        settle();
        EXPECT_EQ(panel->later()->isEnabled(), s.later) << s.what;
        EXPECT_TRUE(panel->earlier()->isEnabled()) << s.what << ": the earlier step never is disabled";
        EXPECT_EQ(panel->now()->isEnabled(), s.now) << s.what;
        EXPECT_EQ(page_->title()->text(), s.title) << s.what;
    }
    // The last row left the period at the hour, and the tips name the period in use.
    EXPECT_EQ(panel->earlier()->toolTip(), "The hour before");
    EXPECT_EQ(panel->later()->toolTip(), "The hour after");
    // The switch stores the flag and reads nothing.
    c_->setPeriod(PerfPeriod::week);
    // Back to the running week, because the switch's text checked below is worded for it. The read
    // count is taken only after this, as changing the period may read.
    c_->goToNow();
    settle();
    const int reads = int(source_->calls.size());
    ASSERT_TRUE(panel->compare()->isChecked());
    EXPECT_EQ(panel->compare()->text(), "Compare with " + kSameDays);
    // Clicked in the panel rather than set on the controller, so the path from the switch to the
    // controller and on to the status, tags and board is tested too.
    panel->compare()->click();
    settle();
    EXPECT_FALSE(c_->compare());
    EXPECT_EQ(int(source_->calls.size()), reads);
    EXPECT_FALSE(status().contains("against"));
    EXPECT_EQ(page_->filters()->tags(), (QStringList{"Week of 2 Mar 2026", "All sites"}));
    ASSERT_TRUE(page_->board());
    EXPECT_FALSE(page_->board()->compare());
}

TEST_F(PerformancePage, TheThirtySecondClockMovesTheTitleTagsAndLaterStep) {
    c_->setPeriod(PerfPeriod::hour);
    open();
    c_->onInit();  // the clock and the first read
    settle();
    EXPECT_EQ(page_->title()->text(), "Performance · 09:00 – 10:00 · 5 Mar");
    c_->step(-1);
    settle();
    EXPECT_TRUE(page_->panel()->later()->isEnabled());
    // Returns to the latest hour before time moves, so the later change of title can come only
    // from the clock.
    c_->goToNow();
    settle();
    // Ten seconds past eleven, so 10:00 to 11:00 has just become complete. clock_ says what time
    // it is, while the scheduler decides when the page's clock looks at it, so both have to be
    // moved.
    clock_ = QDateTime(QDate(2026, 3, 5), QTime(11, 0, 10), Qt::LocalTime);
    scheduler_.advance(PerformanceController::kClockPeriod);
    settle();
    EXPECT_EQ(page_->title()->text(), "Performance · 10:00 – 11:00 · 5 Mar") << "the clock moved the hour on";
    EXPECT_EQ(page_->filters()->tags().first(), "10:00 – 11:00 · 5 Mar");
}

// ---- loading, empty and reloading ---------------------------------------------------------

TEST_F(PerformancePage, TheSkeletonTheEmptyCardAndAReloadUnderTheBoard) {
    // With hold set the read stays unanswered, which keeps the skeleton on show long enough to
    // look at.
    source_->hold = true;
    source_->fail("days", std::runtime_error("no connection"));  // taken when the read is asked
    open();
    c_->load();
    settle();
    ASSERT_TRUE(page_->reading());
    EXPECT_EQ(page_->reading()->findChildren<SkeletonCard*>().size(), 3);
    EXPECT_FALSE(page_->board());
    EXPECT_TRUE(page_->refresh()->busy());
    EXPECT_FALSE(page_->refresh()->isEnabled());
    // The first read fails: the notice and the empty card.
    source_->release();
    settle();
    EXPECT_FALSE(page_->reading());
    ASSERT_TRUE(page_->empty());
    EXPECT_EQ(page_->empty()->findChild<QLabel*>()->text(), perf_page::kNoFigures);
    ASSERT_TRUE(page_->notice());
    EXPECT_EQ(noticeText(), PerformanceController::kNeedsConnection);
    EXPECT_FALSE(page_->refresh()->busy());
    // A good read: the board, and the notice goes.
    source_->failures.clear();
    c_->load();
    source_->release();
    settle();
    ASSERT_TRUE(page_->board());
    EXPECT_FALSE(page_->notice());
    EXPECT_FALSE(page_->empty());
    PerfBoardView* board = page_->board();
    // The board's address alone could match by chance after a rebuild; the count of builds shows
    // that the body was left as it was.
    const int builds = page_->bodyBuilds();
    // A reload keeps the board on show and only turns refresh into a progress circle.
    c_->load();
    settle();
    EXPECT_TRUE(page_->refresh()->busy());
    EXPECT_TRUE(page_->refresh()->findChild<QWidget*>("perf.refresh.busy")->isVisible());
    EXPECT_EQ(page_->board(), board);
    EXPECT_EQ(page_->bodyBuilds(), builds);
    source_->release();
    settle();
    EXPECT_FALSE(page_->refresh()->busy());
    EXPECT_TRUE(page_->refresh()->isEnabled());
    EXPECT_EQ(page_->board(), board);
    // A later failure keeps the figures under its notice.
    source_->fail("machines", std::runtime_error("no connection"));
    c_->load();
    settle();
    source_->release();
    settle();
    EXPECT_EQ(page_->board(), board);
    ASSERT_TRUE(page_->notice());
    EXPECT_EQ(noticeText(), PerformanceController::kShowingLastRefresh);
    EXPECT_TRUE(test::ownSheetsOutsideSharedParts(page_).isEmpty()) << test::ownSheetsOutsideSharedParts(page_).toStdString();
}

TEST_F(PerformancePage, TheCardsTakeTheBoardOnlyWhenItTheComparisonOrTheWidthChanged) {
    open();
    load();
    ASSERT_TRUE(page_->board());
    PerfBoardView* board = page_->board();
    // The rows run in order on one page, and showings is the increase caused by that row alone.
    // From 1440 to 1000 crosses the limit at 1100 and counts one, 1000 to 1050 stays below it and
    // counts none, and 1440 crosses back and counts one.
    struct Change {
        const char* what;
        std::function<void()> act;
        int showings;  // how often the cards are given the board
    } changes[] = {
        {"a reload while its read runs", [&] { source_->hold = true; c_->load(); }, 0},
        {"the reload's answers, the figures as they were", [&] {
             // hold is lifted before the release, so the week back in the next row gets its answer
             // within settle().
             source_->hold = false;
             source_->release();
         },
         0},
        {"a week back, its read done", [&] { c_->step(-1); }, 1},
        {"a read time alone", [&] { c_->readAt = Instant::utc(2026, 3, 5, 9); }, 0},
        {"the filter panel's compare switch", [&] { page_->panel()->compare()->click(); }, 1},
        {"a width under the wide one", [&] { page_->resize(1000, 900); }, 1},
        {"another width under it", [&] { page_->resize(1050, 900); }, 0},
        {"the wide width again", [&] { page_->resize(1440, 900); }, 1},
    };
    for (const Change& change : changes) {
        const int before = board->showings();
        change.act();
        settle();
        // It must be the same board object, since both readings of the count are taken through
        // this pointer.
        ASSERT_EQ(page_->board(), board) << change.what;
        EXPECT_EQ(board->showings() - before, change.showings) << change.what;
    }
    EXPECT_FALSE(board->compare());
    EXPECT_TRUE(board->wide());
}

// ---- presenting ----------------------------------------------------------------------------

class PresentingPage : public PerformancePage {
protected:
    QStackedWidget* stack_ = nullptr;
    std::unique_ptr<PageRouter> router_;
    test::FakeWindowPort window_;
    PerformanceView* shown_ = nullptr;
    // Empty until Present is pressed. It then holds the future of the whole presentation, which
    // finishes when the presenting page has been left or was never opened.
    std::optional<QFuture<void>> presented_;

    // The shell's page under a router, the presenting route as the module installs it.
    void openRouted() {
        w_ = std::make_unique<ThemedWindow>(QSize(1440, 900));
        stack_ = new QStackedWidget(&w_->window);
        stack_->resize(1440, 900);
        stack_->show();
        router_ = std::make_unique<PageRouter>(stack_, registry_);
        // From here the registry owns the controller and c_ is null, so open(), load() and
        // setSites() no longer work in these tests; controller() is used instead.
        registry_.put<PerformanceController>(std::move(c_), Lifetime::permanent);
        PerformanceController& c = registry_.find<PerformanceController>();
        RoutePages pages;
        ShellPageCatalogue catalogue;
        AppModules modules{registry_, pages, catalogue, {}};
        performance::install(modules, &window_);
        // The ordinary page, with its present action wired to the real presentPerformance() but to
        // the fake window port, so that requests for full screen are recorded.
        router_->add({Routes::shell, [this, &c](const RouteContext&) -> QWidget* {
                          shown_ = new PerformanceView(c, false, {.present = [this, &c](QWidget* at) {
                                                                      presented_ = presentPerformance(
                                                                          at, {.controller = &c, .router = router_.get(),
                                                                               .window = &window_});
                                                                  }});
                          return shown_;
                      },
                      {}});
        // Takes the page the module registered, with its own builder and binding, so the tests
        // cover the installed route and not a copy of it.
        RoutePage present = pages.of(Routes::performancePresent);
        ASSERT_TRUE(present.build);
        router_->add({Routes::performancePresent, present.build, present.binding});
        router_->offAllNamed(Routes::shell);
        settle();
        c.load();
        settle();
    }
    PerformanceController& controller() { return registry_.find<PerformanceController>(); }
    // findChild() looks below the current page and never at the page itself, so on the presenting
    // route the view is found inside the page that wraps it. The result is null when there is
    // none.
    PerformanceView* presenting() { return qobject_cast<PerformanceView*>(router_->currentPage()->findChild<PerformanceView*>()); }
    // Replaces the base version, as c_ is already empty. The router goes before the window that
    // owns its stack, and the registry last, because the pages refer to the controller inside it.
    void TearDown() override {
        router_.reset();
        w_.reset();
        registry_.clear();
    }
};

TEST_F(PresentingPage, PresentFillsTheScreenAndEscapeAloneLeavesIt) {
    openRouted();
    ASSERT_TRUE(shown_ && shown_->presentButton());
    EXPECT_FALSE(shown_->exitButton());
    shown_->presentButton()->click();
    // The route changes only after the answer about full screen has come back, so the test waits
    // for the route instead of counting rounds of events.
    ASSERT_TRUE(test::waitFor([&] { return router_->current.get() == Routes::performancePresent; }));
    settle();
    EXPECT_EQ(window_.calls, QStringList{"setFullScreen(true)"});
    EXPECT_TRUE(controller().presenting());
    EXPECT_TRUE(controller().presentTimerRunning());
    PerformanceView* page = presenting();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->presenting());
    ASSERT_TRUE(page->exitButton());
    EXPECT_EQ(page->exitButton()->objectName(), "perf.present.exit");
    EXPECT_EQ(page->exitButton()->toolTip(), "Leave full screen (Esc)");
    EXPECT_FALSE(page->presentButton());
    EXPECT_TRUE(page->status()->text().endsWith(" · refreshes every 2 min"));
    // Both pages share one controller that is now presenting, so the note has to depend on the
    // page's own form and not on the controller's state.
    EXPECT_FALSE(shown_->status()->text().endsWith(" · refreshes every 2 min")) << "the page underneath has no note";
    EXPECT_DOUBLE_EQ(AppThemeContext::textScale(page), 1.2);
    // The text at 1.2 times its style's size: a label and a painted chart's axis.
    const auto& t = AppThemeContext::of(page);
    // The presenting title is 1.2 times the theme's size, and the page underneath keeps the plain
    // size, so the scale belongs to one page and not to the application.
    EXPECT_NEAR(page->title()->font().pointSizeF(), t.textTheme.titleMedium.font().pointSizeF() * 1.2, 0.01);
    EXPECT_NEAR(shown_->title()->font().pointSizeF(), t.textTheme.titleMedium.font().pointSizeF(), 0.01);
    // The page holds the keyboard at once: Escape works without the mouse.
    ASSERT_TRUE(test::waitFor([&] { return page->isAncestorOf(QApplication::focusWidget()) || page->hasFocus(); }));
    // Sent to whatever holds the focus, with no click or setFocus() before it, so a page that had
    // not taken the keyboard itself would fail here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return router_->current.get() == Routes::shell; }));
    settle();
    EXPECT_EQ(window_.calls, (QStringList{"setFullScreen(true)", "setFullScreen(false)"}));
    EXPECT_FALSE(controller().presenting());
    EXPECT_FALSE(controller().presentTimerRunning()) << "the 2-minute reloads stop";
    ASSERT_TRUE(presented_);
    EXPECT_TRUE(presented_->isFinished());
    // Presented again, a repeated Escape (a key held down) leaves as well.
    shown_->presentButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return router_->current.get() == Routes::performancePresent; }));
    settle();
    ASSERT_TRUE(test::waitFor([&] { return presenting() && (presenting()->hasFocus() || presenting()->isAncestorOf(QApplication::focusWidget())); }));
    // The last argument marks the event as an automatic repeat, which QTest::keyClick() does not
    // offer, so the event is built by hand.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &held);
    ASSERT_TRUE(test::waitFor([&] { return router_->current.get() == Routes::shell; }));
}

TEST_F(PresentingPage, AWindowThatCannotGoFullScreenPresentsInTheWindow) {
    openRouted();
    // Only entering full screen throws. The port still records the failed call, which is why the
    // list checked at the end has one entry.
    window_.failWith = [](const QString& call) {
        if (call == "setFullScreen(true)") throw std::runtime_error("no window manager");
    };
    // Starts before the click, so that the message logged while presenting begins is caught.
    test::LogCapture log;
    shown_->presentButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return router_->current.get() == Routes::performancePresent; }));
    EXPECT_TRUE(log.contains("performance: could not go full screen: no window manager")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(controller().presenting());
    presenting()->exitButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return router_->current.get() == Routes::shell; }));
    // Full screen was never reached, so leaving must not ask the window to give it up.
    EXPECT_EQ(window_.calls, QStringList{"setFullScreen(true)"}) << "nothing to take back";
    EXPECT_FALSE(controller().presenting());
}

TEST_F(PresentingPage, APageNoLongerShownDoesNotPresent) {
    openRouted();
    shown_->presentButton()->click();
    // Hidden straight after the click, with no events handled in between, so the page is already
    // gone when the rest of presentPerformance() runs. It then opens no route, takes full screen
    // back and finishes its future.
    shown_->hide();  // gone while the window went full screen
    settle();
    EXPECT_EQ(router_->current.get(), Routes::shell);
    EXPECT_EQ(window_.calls, (QStringList{"setFullScreen(true)", "setFullScreen(false)"}));
    EXPECT_FALSE(controller().presenting());
    ASSERT_TRUE(presented_);
    EXPECT_TRUE(presented_->isFinished());
}

// ---- pictures -----------------------------------------------------------------------------

TEST_F(PerformancePage, Pictures) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        // 800 comes last, so the page left open after the loop is the narrow one on which the
        // filter menu is pictured.
        for (int width : {1440, 800}) {
            open({width, 900}, false, b);
            load();
            w_->grab(QStringLiteral("perf_page_%1_%2.png").arg(width).arg(tone));
        }
        page_->filters()->openMenu();
        settle();
        ASSERT_TRUE(page_->filters()->isMenuOpen());
        w_->grab(QStringLiteral("perf_page_800_filters_%1.png").arg(tone));
        page_->filters()->closeMenu();
        // Only the page is in its presenting form here; no route or full screen is involved, and
        // the controller is not asked to present.
        open({1920, 1080}, true, b);
        load();
        w_->grab(QStringLiteral("perf_page_presenting_1920x1080_%1.png").arg(tone));
        EXPECT_TRUE(test::ownSheetsOutsideSharedParts(page_).isEmpty());
    }
}

}  // namespace
}  // namespace qrd
