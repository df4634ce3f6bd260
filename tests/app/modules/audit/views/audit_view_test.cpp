// The audit page offscreen over the audit controller and a source whose
// calls the test answers: the header and its refresh, the filter button's
// tags and panel, the tabs' counts, the overview's tiles, table by site and
// list by check, a tab's cards, quiet checks and empty card, the skeleton and
// the error notices, and pictures in both themes. Two active pits (NPIT,
// SPIT) and a closed one (CPIT); the pits' clock reads 10:40 on Thursday 5
// March 2026 (UTC+2); the mine manager may restore at North Pit.
#include "app/modules/audit/views/audit_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/cards/stat_tile.h"
#include "app/components/cards/step_button.h"
#include "app/components/common/progress_ring.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/filter_controls.h"
#include "app/data/services/auth_service.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_findings.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "fakes/fake_audit_source.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_scheduler.h"
#include "support/fixed_tz.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

using fakes::FakeAuditSource;
using namespace audit_view;

// Site ids, which findings and the controller's chosen sites are matched by. They differ from the
// pit codes (NPIT, SPIT, CPIT) that the page shows, so a test that mixes the two up fails.
const QString kN = QStringLiteral("site-north");
const QString kS = QStringLiteral("site-south");
const QString kC = QStringLiteral("site-closed");

// Finds a descendant by its C++ type. It tries dynamic_cast on each widget, so T needs no object
// name and no Q_OBJECT macro. The root itself is not tried, hidden widgets count too, and the
// result is null when nothing matches.
template <class T>
T* childOf(const QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}

// A site is active unless the last argument says otherwise. The organisation id is the same one
// the signed-in user gets in SetUp.
Site siteRecord(const QString& id, const QString& code, const QString& name, bool active = true) {
    Site s;
    s.id = id;
    s.code = code;
    s.name = name;
    s.isActive = active;
    s.orgId = QStringLiteral("org-1");
    return s;
}

// Runs on across findings, so that two findings with the same code still get different keys, such
// as meter_jump|4 and meter_jump|5.
int counter = 0;
// Builds one finding, by default a minor, open one at North Pit at 09:00 on 3 March 2026. The date
// lies inside the week of the fixture's clock.
AuditFinding finding(const QString& code, bool serious = false, const QString& site = kN, bool explained = false,
                     int hour = 9) {
    AuditFinding f;
    f.key = code + QStringLiteral("|") + QString::number(++counter);
    f.siteId = site;
    f.code = code;
    // The tab comes from the catalogue, not from the caller. A code the catalogue lacks takes the
    // tab of whatever auditCheck returns for it, which the tab count test relies on.
    f.tab = audit_figures::auditCheck(code).tab;
    f.severity = serious ? AuditSeverity::serious : AuditSeverity::minor;
    f.day = Instant::local(2026, 3, 3);
    f.shiftType = QStringLiteral("day");
    f.at = Instant::local(2026, 3, 3, hour);
    // One set of fields is shared by findings of all codes, so a test can pick any check without
    // filling in data of its own.
    f.data = QJsonObject{{"machine", "EX01"}, {"opening", 1210.0}, {"closing", 1204.5}, {"litres", 300},
                         {"by", "Thandi Clerk"}, {"hours", 26}};
    // A finding made with a note counts as explained on the page. One without stays open.
    if (explained) {
        f.note = QStringLiteral("Seen to");
        f.notedBy = QStringLiteral("Mia Manager");
    }
    return f;
}

// Holds the controller, its fakes and one page per test. A test calls open() first, because
// read(), find() and shown() work on the window, then drives the page through clicks or by setting
// the controller's values, and lets settle() bring the widgets up to date before it looks.
class AuditViewTest : public ::testing::Test {
protected:
    // Has to stay ahead of clock_. Members are built in the order they are declared, and clock_ is
    // made in local time, so the zone must already be fixed by then.
    test::FixedTz tz_{"Africa/Johannesburg"};
    fakes::FakeHttpClient http_;
    Registry registry_;
    QDateTime clock_ = QDateTime(QDate(2026, 3, 5), QTime(10, 40), Qt::LocalTime);
    // Shared with the controller, which gets the same pointer in SetUp. The test can therefore see
    // each request in reads and answer it when it chooses.
    std::shared_ptr<FakeAuditSource> source_ = std::make_shared<FakeAuditSource>();
    // Points into registry_, which owns the service.
    AuthService* auth_ = nullptr;
    std::unique_ptr<AuditController> audit_;
    std::unique_ptr<test::ThemedWindow> window_;
    test::FakeScheduler scheduler_;
    // Owned by the window, whose layout takes it as a child. It dangles once window_ is reset, and
    // open() replaces it.
    AuditView* page_ = nullptr;

    // Fills the registry with the shell and the signed-in user before the controller is built,
    // since the controller is handed a pointer to that registry.
    void SetUp() override {
        ShellPorts ports;
        ports.tickClock = false;
        // The lambda reads clock_ at each call instead of copying it, and the controller's clock
        // below does the same, so both see one and the same time.
        ports.clock = [this] { return clock_; };
        registry_.put<ShellController>(std::make_unique<ShellController>(ports));
        AuthSetup setup;
        setup.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser u;
        u.id = "user-1";
        u.email = "manager@kestrel.test";
        u.fullName = "Mia Manager";
        u.orgId = QStringLiteral("org-1");
        auth_->user = u;
        SitePermissions bySite;
        // The organisation-wide entry is empty and the restore permission is set on North Pit
        // alone, so a right at one site can't pass for a right at all of them.
        bySite.insert(kOrgWide, {});
        bySite.insert(kN, {AuditController::kRestorePermission});
        auth_->permissionsBySite = bySite;
        AuditSeams s;
        s.source = source_;
        s.registry = &registry_;
        s.clock = [this] { return clock_; };
        audit_ = std::make_unique<AuditController>(s);
        // The closed pit stands between the two active ones, so code that drops or sorts inactive
        // sites can't pass by merely cutting off the end of the list.
        audit_->sites = QList<Site>{siteRecord(kN, "NPIT", "North Pit"), siteRecord(kC, "CPIT", "Closed Pit", false),
                                    siteRecord(kS, "SPIT", "South Pit")};
    }
    // The window goes first because the page was built on a reference to the controller. It also
    // takes the snackbar host with it while scheduler_ is still alive; left to the destructor,
    // scheduler_ would go before window_, as it is declared after it.
    void TearDown() override {
        window_.reset();
        audit_.reset();
    }
    // Shows the page in a new window of the given size, with no margin around it, so the page is
    // as wide as the window and the width limits can be tested to the pixel. No read is started
    // here.
    AuditView& open(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        window_ = std::make_unique<test::ThemedWindow>(size, b);
        new SnackbarHost(&window_->window, scheduler_);
        auto* column = new QVBoxLayout(&window_->window);
        column->setContentsMargins(0, 0, 0, 0);
        page_ = new AuditView(*audit_);
        column->addWidget(page_);
        settle();
        return *page_;
    }
    // Runs a whole successful read: load() puts a request in the source, the newest request is
    // answered, and the page settles. Tests that need to see the page while it reads call load()
    // and answer() themselves.
    void read(QList<AuditFinding> findings) {
        audit_->load();
        FakeAuditSource::answer(source_->reads.last(), std::move(findings));
        settle();
    }
    // Lets queued work finish. Handling one event can post others, hence several rounds.
    // processEvents() leaves deleteLater() undone, so the deferred deletes are sent by hand;
    // without that, replaced widgets would still turn up in find() and childOf().
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Looks up by object name and type, hidden widgets included, and gives null when there is
    // none. Use shown() where a hidden widget of the same name could be found instead.
    template <class W = QWidget>
    W* find(const QString& key) {
        return window_->window.findChild<W*>(key);
    }
    // The widget of that key on screen (a tab visited before keeps its list, hidden).
    QWidget* shown(const QString& key) {
        for (QWidget* w : window_->window.findChildren<QWidget*>(key))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QStringList tabLabels() { return page_->tabs()->labels(); }
    // Collects the text of labels at any depth, so a test can ask whether a sentence appears
    // without knowing the layout around it.
    static QStringList texts(const QWidget* root) {
        QStringList out;
        for (QLabel* l : root->findChildren<QLabel*>()) out << l->text();
        return out;
    }
    QWidget* menu() { return page_->filters()->button()->menu(); }
};

// ---- the words ------------------------------------------------------------------------

TEST(AuditViewWordsTest, SizesTitlesAndLines) {
    // Each limit is tested on both sides: the side margin grows at 600, the wide layout starts at
    // 1100 and four tiles fit from 700.
    EXPECT_EQ(sideMargin(599), 12);
    EXPECT_EQ(sideMargin(600), 20);
    EXPECT_FALSE(isWide(1099));
    EXPECT_TRUE(isWide(1100));
    EXPECT_EQ(tilesPerRun(699), 2);
    EXPECT_EQ(tilesPerRun(700), 4);
    // Four tiles in 700 give up 36 to the gaps, which leaves 664, or 166 for each tile.
    EXPECT_DOUBLE_EQ(tileWidth(700, 4), (700 - 36) / 4.0);
    EXPECT_EQ(titleText("Week of 2 Mar 2026"), "Audit · Week of 2 Mar 2026");
    EXPECT_EQ(stepTooltip(PerfPeriod::week, false), "The week before");
    EXPECT_EQ(stepTooltip(PerfPeriod::month, true), "The month after");
    // A count is added only once a read is in and the count is above zero. Overview has no count
    // even when it is given 3.
    EXPECT_EQ(tabLabel(AuditTab::overview, true, 3), "Overview");
    EXPECT_EQ(tabLabel(AuditTab::figures, true, 4), "Figures 4");
    EXPECT_EQ(tabLabel(AuditTab::figures, false, 4), "Figures");
    EXPECT_EQ(tabLabel(AuditTab::process, true, 0), "Procedure");
    // The period label is put in lower case inside the sentence, which is why Dec turns into dec
    // here.
    EXPECT_EQ(nothingFound("Week of 14 Dec 2026"),
              "Nothing found. Every check ran across week of 14 dec 2026 and came back clean.");
    EXPECT_EQ(emptyText(AuditShow::open, AuditTab::books), "Nothing open in Books.");
    // Under explained the sentence names no tab, unlike the other two.
    EXPECT_EQ(emptyText(AuditShow::explained, AuditTab::books), "Nothing explained yet.");
    EXPECT_EQ(emptyText(AuditShow::all, AuditTab::process), "Nothing found in Procedure.");

    // The first three numbers of a summary are serious, minor and explained. Open is serious plus
    // minor, so 2 and 5 read as 7 open. Until a read is in, the summary and the time are both
    // ignored, and 1200 is written without a thousands separator.
    struct {
        bool loaded;
        AuditSummary summary;
        std::optional<Instant> readAt;
        QString status;
    } statuses[] = {
        {false, {}, std::nullopt, "Checking the record…"},
        {false, {2, 5, 3, {}, {}}, Instant::utc(2026, 3, 5, 4, 5), "Checking the record…"},
        {true, {2, 5, 3, {}, {}}, std::nullopt, "7 open · 2 serious · 3 explained"},
        {true, {2, 5, 3, {}, {}}, Instant::utc(2026, 3, 5, 4, 5), "7 open · 2 serious · 3 explained · as of 06:05"},
        {true, {0, 1200, 0, {}, {}}, std::nullopt, "1200 open · 0 serious · 0 explained"},
    };
    // This test has no fixture, so it fixes the zone itself before the times are written out:
    // 04:05 UTC must read 06:05.
    test::FixedTz tz("Africa/Johannesburg");
    for (const auto& s : statuses) EXPECT_EQ(statusText(s.loaded, s.summary, s.readAt), s.status);

    // Serious and explained are named when above zero. Minor findings are not mentioned, so three
    // minor ones below leave just the tab's name.
    AuditCheckCount count{audit_figures::auditCheck("refused_capture"), 2, 0, 1};
    EXPECT_EQ(checkLine(count), "Procedure · 2 serious · 1 explained");
    count = {audit_figures::auditCheck("tank_dip"), 0, 3, 0};
    EXPECT_EQ(checkLine(count), "Books");
}

TEST(AuditViewWordsTest, FirstTabWithAndAlsoChecked) {
    // With no checks at all the answer falls back to Figures.
    AuditSummary s;
    EXPECT_EQ(_firstTabWith(s), AuditTab::figures);
    // The four minor meter jumps don't bring Figures forward. The tank dip, first in this list
    // with serious findings, gives Books, although Procedure stands before Books among the tabs.
    s.checks = {{audit_figures::auditCheck("meter_jump"), 0, 4, 0}, {audit_figures::auditCheck("tank_dip"), 2, 0, 0},
                {audit_figures::auditCheck("refused_capture"), 1, 0, 0}};
    EXPECT_EQ(_firstTabWith(s), AuditTab::books);
    // Quiet checks are named by their titles in lower case, joined with semicolons. The line is
    // empty under explained, while a single check is open, and when there are no quiet checks.
    const QList<AuditCheck> quiet{audit_figures::auditCheck("tank_dip"), audit_figures::auditCheck("pump_mismatch")};
    EXPECT_EQ(alsoChecked(AuditShow::open, std::nullopt, quiet),
              "Also checked, nothing open: tank dip against the book; pump meter and sheet disagree.");
    EXPECT_EQ(alsoChecked(AuditShow::all, std::nullopt, quiet),
              "Also checked, nothing found: tank dip against the book; pump meter and sheet disagree.");
    EXPECT_EQ(alsoChecked(AuditShow::explained, std::nullopt, quiet), "");
    EXPECT_EQ(alsoChecked(AuditShow::open, QString("tank_dip"), quiet), "");
    EXPECT_EQ(alsoChecked(AuditShow::open, std::nullopt, {}), "");
}

// ---- header -------------------------------------------------------------------------------

TEST_F(AuditViewTest, HeaderStatusAndRefresh) {
    open();
    EXPECT_EQ(page_->header()->title()->text(), "Audit · " + audit_->window().label());
    EXPECT_EQ(page_->header()->status()->text(), "Checking the record…");
    auto* refresh = page_->header()->refreshButton();
    EXPECT_EQ(refresh->objectName(), "audit.refresh");
    EXPECT_EQ(refresh->toolTip(), "Check again");

    // The request is left unanswered for now, so the busy state can be looked at.
    audit_->load();
    settle();
    EXPECT_FALSE(refresh->isEnabled()) << "busy while reading";
    auto* ring = find<ProgressRing>("audit.refresh.busy");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->sizeHint(), QSize(18, 18));
    EXPECT_EQ(ring->stroke(), 2);
    // Three findings come back and one is explained, which leaves two open, one of them serious.
    // The time is the fixture's clock.
    FakeAuditSource::answer(source_->reads.last(),
                            QList<AuditFinding>{finding("meter_backwards", true), finding("tank_dip"),
                                                finding("meter_jump", false, kN, true)});
    settle();
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(page_->header()->status()->text(), "2 open · 1 serious · 1 explained · as of 10:40");

    refresh->click();
    EXPECT_EQ(source_->reads.size(), 2) << "the refresh reads again";
    // An empty answer is still a good read: the status shows zeros and a time instead of going
    // back to the waiting text.
    FakeAuditSource::answer(source_->reads.last(), QList<AuditFinding>{});
    settle();
    EXPECT_EQ(page_->header()->status()->text(), "0 open · 0 serious · 0 explained · as of 10:40");
}

// ---- filters -------------------------------------------------------------------------------

TEST_F(AuditViewTest, FilterTagsCompactAndWide) {
    open();
    const QString week = audit_->window().label();
    const QString tag = audit_figures::auditPeriodTag(PerfPeriod::week, audit_->window().start());
    // What the controller is set to, and the tags expected in the long and the short wording. With
    // one site the site tag is left out; a chosen id that matches no site shows a dash.
    struct {
        const char* name;
        bool oneSite;
        QSet<QString> chosen;
        AuditShow show;
        bool serious;
        QStringList wide, compact;
    } cases[] = {
        {"one active site", true, {}, AuditShow::open, false, {week, "Open"}, {tag, "Open"}},
        {"no choice", false, {}, AuditShow::open, false, {week, "All sites", "Open"}, {tag, "All sites", "Open"}},
        {"one chosen", false, {kS}, AuditShow::explained, false, {week, "SPIT", "Explained"}, {tag, "SPIT", "Explained"}},
        {"a chosen site not among the sites", false, {"gone"}, AuditShow::open, false, {week, "—", "Open"},
         {tag, "—", "Open"}},
        {"several chosen", false, {kN, kS}, AuditShow::all, false, {week, "2 sites", "Open and explained"},
         {tag, "2 sites", "All"}},
        {"serious only", false, {}, AuditShow::all, true, {week, "All sites", "Open and explained", "Serious only"},
         {tag, "All sites", "All", "Serious"}},
    };
    for (const auto& c : cases) {
        // All four values are set anew for each case, so nothing carries over from the case
        // before.
        audit_->sites = c.oneSite ? QList<Site>{siteRecord(kN, "NPIT", "North Pit")}
                                  : QList<Site>{siteRecord(kN, "NPIT", "North Pit"), siteRecord(kS, "SPIT", "South Pit")};
        audit_->chosenSites = c.chosen;
        audit_->show = c.show;
        audit_->seriousOnly = c.serious;
        EXPECT_EQ(tagsFor(*audit_, false), c.wide) << c.name;
        EXPECT_EQ(tagsFor(*audit_, true), c.compact) << c.name;
    }
    // The button's face follows: wide at 1440, compact under 520.
    EXPECT_FALSE(page_->filters()->button()->compact());
    // The loop leaves the controller on its last case, number 5, so the button has to show that
    // case's tags.
    EXPECT_EQ(page_->filters()->button()->tags(), cases[5].wide);
    window_->window.resize(480, 900);
    settle();
    EXPECT_TRUE(page_->filters()->button()->compact());
    EXPECT_EQ(page_->filters()->button()->tags(), cases[5].compact);
}

TEST_F(AuditViewTest, PanelStepsAndNow) {
    open();
    auto* panel = page_->filters()->panel();
    EXPECT_EQ(panel->earlier()->toolTip(), "The week before");
    EXPECT_EQ(panel->later()->toolTip(), "The week after");
    // Each row acts on the state the row before it left, so their order matters. Stepping back and
    // then forward lands on the current week, where a later step is no longer possible, yet Now
    // stays enabled until it is clicked.
    struct {
        const char* after;
        std::function<void()> act;
        bool later, now;
    } steps[] = {
        {"a fresh controller", [] {}, false, false},
        {"a step back", [&] { panel->earlier()->click(); }, true, true},
        {"a step forward to today", [&] { panel->later()->click(); }, false, true},
        {"Now", [&] { panel->now()->click(); }, false, false},
    };
    for (auto& s : steps) {
        s.act();
        settle();
        EXPECT_EQ(panel->later()->isEnabled(), s.later) << s.after;
        EXPECT_EQ(panel->later()->hasAction(), s.later) << s.after;
        EXPECT_TRUE(panel->earlier()->isEnabled()) << s.after;
        EXPECT_EQ(panel->now()->isEnabled(), s.now) << s.after;
        EXPECT_EQ(panel->findChild<QLabel*>("audit.window")->text(), audit_->window().label()) << s.after;
    }
    // One read each for the step back, the step forward and Now. Opening the page read nothing.
    EXPECT_EQ(source_->reads.size(), 3) << "each step and Now read again";
    // A period chosen in the panel.
    auto* period = dynamic_cast<SegmentedRowBase*>(panel->findChild<QWidget*>("audit.period"));
    ASSERT_TRUE(period);
    // Segments count from zero, and number 2 is the month. The new period renames the step buttons
    // and costs one more read.
    period->segment(2)->click();
    settle();
    EXPECT_EQ(audit_->period(), PerfPeriod::month);
    EXPECT_EQ(panel->earlier()->toolTip(), "The month before");
    EXPECT_EQ(source_->reads.size(), 4);
}

TEST_F(AuditViewTest, PanelShowSeriousAndSites) {
    open();
    auto* panel = page_->filters()->panel();
    auto* show = dynamic_cast<SegmentedRowBase*>(panel->findChild<QWidget*>("audit.show"));
    // Segment 2 is the choice that shows open and explained findings together.
    show->segment(2)->click();
    EXPECT_EQ(audit_->show(), AuditShow::all);
    auto* serious = panel->findChild<QAbstractButton*>("audit.serious");
    serious->click();
    EXPECT_TRUE(audit_->seriousOnly());
    // Changed behind the panel's back this time, to prove that the checkbox follows the controller
    // and not just its own clicks.
    audit_->seriousOnly = false;
    settle();
    EXPECT_FALSE(serious->isChecked()) << "the panel follows the controller";

    // Two active sites: "All sites" and one row each; the closed pit is not offered.
    ASSERT_TRUE(panel->sites()->isVisibleTo(panel));
    auto* all = panel->findChild<QCheckBox*>("audit.sites.all");
    auto* north = panel->findChild<QCheckBox*>("audit.sites.NPIT");
    auto* south = panel->findChild<QCheckBox*>("audit.sites.SPIT");
    ASSERT_TRUE(all && north && south);
    EXPECT_FALSE(panel->findChild<QCheckBox*>("audit.sites.CPIT"));
    EXPECT_EQ(north->text(), "NPIT · North Pit");
    EXPECT_TRUE(all->isChecked());
    north->click();
    south->click();
    settle();
    // The rows are labelled with codes, but the controller is given site ids.
    EXPECT_EQ(audit_->chosenSites(), (QSet<QString>{kN, kS}));
    EXPECT_FALSE(all->isChecked()) << "every site chosen one by one is not all sites";
    // Index 1 is the site tag, which follows the period.
    EXPECT_EQ(tagsFor(*audit_, false)[1], "2 sites");
    // Choosing all sites is stored as an empty set, so the click clears both single choices.
    all->click();
    settle();
    EXPECT_TRUE(audit_->chosenSites().isEmpty());
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(north->isChecked());
    all->click();  // unticking "All sites" changes nothing
    settle();
    EXPECT_TRUE(all->isChecked());

    // One active site: no "Sites".
    audit_->sites = QList<Site>{siteRecord(kN, "NPIT", "NPIT")};
    settle();
    EXPECT_FALSE(panel->sites()->isVisibleTo(panel));
}

// ---- tabs ------------------------------------------------------------------------------------

TEST_F(AuditViewTest, TabCountsWaitForAReadAndCountWhatSeriousOnlyHides) {
    open();
    EXPECT_EQ(tabLabels(), (QStringList{"Overview", "Figures", "Procedure", "Books"}));
    // Figures gets 3: meter_backwards, the open meter_jump and unknown_check. The explained
    // meter_jump is not counted. late_approval makes up Procedure's 1 and tank_dip Books' 1.
    read({finding("meter_backwards", true), finding("meter_jump"), finding("meter_jump", false, kN, true),
          finding("tank_dip"), finding("late_approval", false, kS), finding("unknown_check")});
    EXPECT_EQ(tabLabels(), (QStringList{"Overview", "Figures 3", "Procedure 1", "Books 1"}))
        << "open findings of each tab, a code the catalogue lacks counted on its own tab";
    audit_->seriousOnly = true;
    // The one finding on Books is minor, so serious only hides it: the list is empty while the tab
    // still counts 1.
    audit_->setTab(AuditTab::books);
    settle();
    EXPECT_EQ(tabLabels()[3], "Books 1") << "still counted while serious only hides it";
    EXPECT_TRUE(childOf<_TabList>(page_)) << "books shown";
    EXPECT_TRUE(shown("audit.empty"));
    // Choosing a site does lower the counts, unlike serious only. At South Pit just late_approval
    // is left.
    audit_->chosenSites = QSet<QString>{kS};
    settle();
    EXPECT_EQ(tabLabels(), (QStringList{"Overview", "Figures", "Procedure 1", "Books"}));

    // Choosing a tab sets it and clears an open check.
    audit_->openCheck("tank_dip");
    settle();
    auto* tabs = page_->tabs()->row();
    tabs->segment(1)->click();
    settle();
    EXPECT_EQ(audit_->tab(), AuditTab::figures);
    EXPECT_EQ(audit_->openCode(), std::nullopt);
}

// ---- overview -----------------------------------------------------------------------------

TEST_F(AuditViewTest, OverviewTilesFourOrTwoToARunAtThe700Edge) {
    open();
    read({finding("meter_backwards", true)});
    // The tiles go by the width inside the margins, the wide layout by the whole page. A window of
    // 740 has 700 left after two margins of 20 and gets four tiles; 739 leaves 699 and gets two.
    struct {
        int width;
        int perRun;
        bool wide;
    } sizes[] = {{1440, 4, true}, {1100, 4, true}, {1099, 4, false}, {740, 4, false}, {739, 2, false},
                 {600, 2, false}};
    for (const auto& s : sizes) {
        window_->window.resize(s.width, 900);
        settle();
        auto* tiles = find("audit.tiles");
        ASSERT_TRUE(tiles) << s.width;
        const int inner = s.width - 2 * sideMargin(s.width);
        EXPECT_EQ(tilesPerRun(inner), s.perRun) << s.width;
        EXPECT_EQ(tiles->property("perRun").toInt(), s.perRun) << s.width;
        EXPECT_EQ(page_->wide(), s.wide) << s.width;
        auto* overview = childOf<_Overview>(page_);
        ASSERT_TRUE(overview);
        const auto t = overview->tiles();
        ASSERT_EQ(t.size(), 4);
        const int perRun = tilesPerRun(inner);
        EXPECT_EQ(t[1]->y() == t[0]->y(), true);
        // The third tile shares the first one's line only with four to a run. With two it starts
        // the second line.
        EXPECT_EQ(t[2]->y() == t[0]->y(), perRun == 4) << s.width;
        // Widgets have whole pixel widths while the computed width can be a fraction, hence the
        // tolerance.
        EXPECT_NEAR(t[0]->width(), tileWidth(inner, perRun), 1.5) << s.width;
    }
}

TEST_F(AuditViewTest, OverviewTilesAndTheOpenSeriousTap) {
    open();
    // Two open serious, one open minor and two explained. The explained fuel_idle is serious as
    // well but counts as explained only. All are at North Pit, so South Pit is the clean one of
    // two.
    read({finding("tank_dip", true), finding("pump_mismatch", true), finding("meter_jump"),
          finding("meter_jump", false, kN, true), finding("fuel_idle", true, kN, true)});
    auto* overview = childOf<_Overview>(page_);
    ASSERT_TRUE(overview);
    const auto tiles = overview->tiles();
    EXPECT_EQ(tiles[0]->labelText(), "OPEN, SERIOUS");
    EXPECT_EQ(tiles[0]->valueText(), "2");
    EXPECT_EQ(tiles[0]->subText(), "need an answer first");
    EXPECT_TRUE(tiles[0]->tappable());
    EXPECT_EQ(tiles[1]->valueText(), "1");
    EXPECT_EQ(tiles[1]->subText(), "worth a look");
    EXPECT_FALSE(tiles[1]->tappable());
    EXPECT_EQ(tiles[2]->valueText(), "2");
    EXPECT_EQ(tiles[2]->subText(), "answered with a note");
    EXPECT_EQ(tiles[3]->valueText(), "1 of 2");
    EXPECT_EQ(tiles[3]->subText(), "nothing open");

    // Moved away from open first, so that the tap has to set it back.
    audit_->show = AuditShow::all;
    auto* tap = tiles[0]->findChild<QAbstractButton*>();
    ASSERT_TRUE(tap);
    tap->click();
    settle();
    EXPECT_TRUE(audit_->seriousOnly());
    EXPECT_EQ(audit_->show(), AuditShow::open);
    EXPECT_EQ(audit_->tab(), AuditTab::books) << "serious findings only on Books";

    audit_->setTab(AuditTab::overview);
    // With just a minor finding left there is nothing for the serious tile to lead to, so it can't
    // be tapped.
    read({finding("meter_jump")});
    overview = childOf<_Overview>(page_);
    EXPECT_EQ(overview->tiles()[0]->subText(), "nothing serious");
    EXPECT_FALSE(overview->tiles()[0]->tappable());
}

TEST_F(AuditViewTest, CleanSitesAndTheTableBySite) {
    open();
    // South Pit has one serious and two minor findings, the closed pit one minor, North Pit none.
    // That makes North Pit the one clean site of three. South Pit's most frequent check is the
    // tank dip, two against one meter jump.
    read({finding("meter_jump", false, kS), finding("tank_dip", true, kS), finding("tank_dip", false, kS),
          finding("meter_jump", false, kC)});
    auto* overview = childOf<_Overview>(page_);
    EXPECT_EQ(overview->tiles()[3]->valueText(), "1 of 3") << "the closed pit's finding gives it a row";
    auto* bySite = find("audit.bysite");
    ASSERT_TRUE(bySite);
    QStringList codes;
    for (QLabel* l : bySite->findChildren<QLabel*>("audit.bysite.site")) codes << l->text();
    EXPECT_EQ(codes, (QStringList{"SPIT", "CPIT", "NPIT"})) << "most serious first, then most open";
    const auto most = bySite->findChildren<QLabel*>("audit.bysite.most");
    ASSERT_EQ(most.size(), 3);
    EXPECT_EQ(most[0]->text(), "Tank dip against the book");
    EXPECT_EQ(most[2]->text(), "Clean");
    const auto serious = bySite->findChildren<QLabel*>("audit.bysite.serious");
    EXPECT_EQ(serious[0]->text(), "1");
    // A count of serious findings above zero is set bold; a zero keeps the weight of the body
    // text.
    EXPECT_EQ(serious[0]->font().weight(), 600);
    EXPECT_EQ(serious[1]->font().weight(), AppThemeContext::of(page_).textTheme.bodyMedium.weight);
    // Names and codes are data, so the labels must not treat them as rich text.
    for (QLabel* l : bySite->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);

    // Once a site is chosen the closed pit's finding drops out.
    audit_->chosenSites = QSet<QString>{kN};
    settle();
    overview = childOf<_Overview>(page_);
    EXPECT_EQ(overview->tiles()[3]->valueText(), "1 of 1");

    // Narrow: the table keeps 520 and scrolls sideways.
    window_->window.resize(520, 900);
    settle();
    auto* table = find("audit.bysite.table");
    ASSERT_TRUE(table);
    EXPECT_GE(table->width(), kBySiteWidth);
    auto* scroll = find<QScrollArea>("audit.bysite.scroll");
    EXPECT_LT(scroll->viewport()->width(), kBySiteWidth);

    // The findings are cleared as well as the sites, because a finding can give a site a row even
    // when that site isn't among the active ones.
    read({});
    audit_->sites = QList<Site>{};
    audit_->chosenSites = QSet<QString>{};
    settle();
    EXPECT_TRUE(find("audit.bysite.none"));
}

TEST_F(AuditViewTest, WhatWasFound) {
    open();
    read({});
    auto* none = find<QLabel>("audit.bycheck.none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "Nothing found. Every check ran across " + audit_->window().label().toLower() +
                                " and came back clean.");

    // refused_capture has two open and one explained, meter_jump one open minor, and fuel_idle
    // nothing but an explained one. The three rows should therefore show the three tones of the
    // pill.
    read({finding("refused_capture", true), finding("refused_capture", true), finding("refused_capture", false, kN, true),
          finding("meter_jump"), finding("fuel_idle", false, kN, true)});
    QStringList rows;
    for (const char* code : {"refused_capture", "meter_jump", "fuel_idle"}) {
        auto* row = find<QAbstractButton>(QStringLiteral("audit.check.") + code);
        ASSERT_TRUE(row) << code;
        auto* pill = childOf<_SeverityPill>(row);
        // Text and tone are joined in one string, so a single comparison covers both and a failure
        // prints them together.
        rows << pill->text() + " " + QString::number(int(pill->tone()));
    }
    EXPECT_EQ(rows, (QStringList{"2 " + QString::number(int(PillTone::serious)), "1 " + QString::number(int(PillTone::minor)),
                                 "0 " + QString::number(int(PillTone::explained))}));
    QStringList lines;
    // Just the title and the line below it are labels; the pill's number doesn't appear among
    // them.
    for (QLabel* l : find("audit.check.refused_capture")->findChildren<QLabel*>()) lines << l->text();
    EXPECT_EQ(lines, (QStringList{"Captures the server refused", "Procedure · 2 serious · 1 explained"}));
    // A click on a row opens the tab the check belongs to, narrowed to that check.
    find<QAbstractButton>("audit.check.meter_jump")->click();
    settle();
    EXPECT_EQ(audit_->tab(), AuditTab::figures);
    EXPECT_EQ(audit_->openCode(), "meter_jump");
}

// ---- a tab's list ---------------------------------------------------------------------------

TEST_F(AuditViewTest, TabListShownAndQuietChecksOnlyChipEmptyCardAndAlsoLine) {
    open();
    // The serious meter_jump is given after the minor one and at an earlier hour, 7 against 8.
    // silent_hours is explained, so it gets no card while open findings are shown.
    read({finding("meter_jump", false, kN, false, 8), finding("meter_backwards", true), finding("meter_jump", true, kN, false, 7),
          finding("silent_hours", false, kN, true), finding("unknown_check")});
    audit_->setTab(AuditTab::figures);
    settle();
    auto* list = childOf<_TabList>(page_);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->objectName(), "audit.tab.figures");
    QStringList cards;
    for (_CheckCard* c : list->cards()) cards << c->objectName();
    EXPECT_EQ(cards, (QStringList{"audit.card.meter_backwards", "audit.card.meter_jump"}))
        << "catalogue order; no card for a code the catalogue lacks";
    EXPECT_EQ(list->cards()[1]->rows()[0]->finding().severity, AuditSeverity::serious) << "serious first";
    auto* also = static_cast<QLabel*>(shown("audit.also"));
    ASSERT_TRUE(also);
    EXPECT_EQ(also->text(),
              "Also checked, nothing open: a truck with two diggers in one hour; loads while stopped; more meter hours "
              "than the shift; meter hours and downtime overlap; fuel to an idle machine; hours with nothing recorded.");

    // A check opened: the chip, that card alone, no "Also checked".
    QPointer<_CheckCard> kept = list->cards()[1];
    audit_->openCheck("meter_jump");
    settle();
    auto* only = static_cast<QPushButton*>(shown("audit.only"));
    ASSERT_TRUE(only);
    EXPECT_EQ(only->text(), "Only: Meter moved between shifts");
    ASSERT_EQ(list->cards().size(), 1);
    EXPECT_EQ(list->cards()[0], kept.data()) << "the card of the same check is kept";
    EXPECT_FALSE(shown("audit.also"));
    only->click();
    settle();
    EXPECT_EQ(audit_->openCode(), std::nullopt);
    EXPECT_EQ(audit_->tab(), AuditTab::figures) << "the tab stays";
    EXPECT_EQ(list->cards().size(), 2);
    EXPECT_TRUE(shown("audit.also"));
    EXPECT_FALSE(shown("audit.only"));

    // The empty card by show, and no "Also checked" under explained.
    audit_->setTab(AuditTab::books);
    struct {
        AuditShow show;
        QString empty;
        bool also;
    } shows[] = {{AuditShow::open, "Nothing open in Books.", true},
                 {AuditShow::explained, "Nothing explained yet.", false},
                 {AuditShow::all, "Nothing found in Books.", true}};
    for (const auto& s : shows) {
        audit_->show = s.show;
        settle();
        auto* empty = shown("audit.empty");
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->findChild<QLabel*>("audit.empty.text")->text(), s.empty);
        EXPECT_EQ(shown("audit.also") != nullptr, s.also);
    }
    // The explained silent_hours gives Figures its one card here, so this covers a tab that is not
    // empty.
    audit_->show = AuditShow::explained;
    audit_->setTab(AuditTab::figures);
    settle();
    EXPECT_FALSE(shown("audit.also")) << "a tab with a card under explained names no quiet checks";
    EXPECT_EQ(childOf<_TabList>(page_)->cards().size(), 1);
}

TEST_F(AuditViewTest, ATabsCardsKeepTheirRowsUntilTheTabIsMadeAgain) {
    open();
    QList<AuditFinding> many;
    // Thirty findings of one check go past the 20 rows a card shows at first.
    for (int i = 0; i < 30; ++i) many << finding("meter_jump", false, kN, false, i % 12);
    read(many);
    audit_->setTab(AuditTab::figures);
    settle();
    auto* list = childOf<_TabList>(page_);
    // Brings the card from 20 rows to all 30. The rest of the test follows what becomes of that.
    list->cards()[0]->showMore();
    EXPECT_EQ(list->cards()[0]->rows().size(), 30);
    // A note filed: the card takes it in place, its shown rows kept.
    QList<AuditFinding> noted = audit_->findings();
    noted[3].note = "Seen";
    audit_->findings = noted;
    // Under open the finding with the note would drop out and leave 29. Showing all keeps it in
    // the card, so the count of 30 tests the card and not the filter.
    audit_->show = AuditShow::all;
    settle();
    EXPECT_EQ(childOf<_TabList>(page_), list);
    EXPECT_EQ(list->cards()[0]->rows().size(), 30);
    // Leaving the tab and coming back is what resets the card; changed findings alone must not.
    audit_->setTab(AuditTab::process);
    settle();
    audit_->setTab(AuditTab::figures);
    settle();
    EXPECT_EQ(childOf<_TabList>(page_)->cards()[0]->rows().size(), 20) << "another tab and back: 20 again";
}

// ---- reading and errors ---------------------------------------------------------------------

TEST_F(AuditViewTest, SkeletonWhileTheFirstReadRunsThenNothingAfterAFailure) {
    open();
    EXPECT_EQ(page_->body(), nullptr) << "nothing before a read starts";
    audit_->load();
    settle();
    auto* skeleton = find("audit.skeleton");
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(page_->body(), skeleton);
    QStringList labels;
    // The loading tiles already carry their final labels, in the order of the real ones.
    for (StatTile* t : skeleton->findChildren<StatTile*>()) {
        EXPECT_TRUE(t->loading());
        labels << t->labelText();
    }
    EXPECT_EQ(labels, (QStringList{"OPEN, SERIOUS", "OPEN, MINOR", "EXPLAINED", "CLEAN SITES"}));
    // When the first read fails there is nothing to show, so the body goes away altogether. No
    // read has succeeded yet, so the tabs stay without counts and the status keeps its waiting
    // text.
    FakeAuditSource::fail(source_->reads.last());
    settle();
    EXPECT_EQ(page_->body(), nullptr);
    EXPECT_FALSE(find("audit.skeleton"));
    EXPECT_EQ(tabLabels(), (QStringList{"Overview", "Figures", "Procedure", "Books"}));
    EXPECT_EQ(page_->header()->status()->text(), "Checking the record…");
}

TEST_F(AuditViewTest, BothErrorNotices) {
    open();
    audit_->load();
    // Fails before any read has succeeded, which gives a different notice from a failure later on,
    // when older findings can still be shown.
    FakeAuditSource::fail(source_->reads.last());
    settle();
    auto* notice = find("audit.notice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(texts(notice).contains(AuditController::kNeedsConnection));

    read({finding("meter_jump")});
    EXPECT_FALSE(find("audit.notice")) << "gone once a read succeeds";
    // A second read over findings already on the page. It must not bring the skeleton back,
    // neither while it runs nor when it fails.
    audit_->load();
    settle();
    EXPECT_TRUE(childOf<_Overview>(page_)) << "a reload keeps what was read";
    FakeAuditSource::fail(source_->reads.last());
    settle();
    notice = find("audit.notice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(texts(notice).contains(AuditController::kShowingLastRefresh));
    EXPECT_TRUE(childOf<_Overview>(page_)) << "over the findings of the last good read";
    // Compares just the first seven characters, enough to show that the old count stands without
    // tying the test to the rest of the line.
    EXPECT_EQ(page_->header()->status()->text().left(7), "1 open ");
}

TEST_F(AuditViewTest, NoWidgetCarriesAStyleSheetOfItsOwn) {
    open();
    // One finding for each tab. The one on Books is explained and so hidden under open, which
    // brings the empty card into the check too.
    read({finding("refused_capture", true), finding("meter_jump"), finding("tank_dip", false, kS, true)});
    for (AuditTab t : {AuditTab::overview, AuditTab::figures, AuditTab::process, AuditTab::books}) {
        audit_->setTab(t);
        settle();
        // styleSheet() returns only what was set on the widget itself, so a sheet on a parent or
        // on the application would not be reported for its children.
        for (QWidget* w : window_->window.findChildren<QWidget*>()) {
            if (w->isVisible()) {
                EXPECT_TRUE(w->styleSheet().isEmpty()) << w->metaObject()->className();
            }
        }
    }
}

}  // namespace
}  // namespace qrd
