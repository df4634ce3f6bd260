/*
 * Checks the reports page on two levels: first the plain rules that turn a held permission set
 * into groups, reasons and page kinds, then the page itself in a real window. The window tests
 * share the process-wide Registry, so a test puts the shell there, then any machine-hours
 * controller, and makes the page last, since the page looks for the shell and a waiting intent as
 * it starts. After that an intent, a card or open() changes the open id, and the tests read the
 * effect on the page, on the controller's host sections and on the shell's back handlers. A page
 * that is let go ends later, so settle() comes before a check on what its end leaves behind.
 */
#include "app/modules/reports/views/reports_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/status_pill.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller_fixture.h"
#include "app/modules/machine_hours/views/machine_hours_report_view.h"
#include "app/modules/machine_hours/views/machine_hours_view.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd {
namespace {

using namespace mh_controller_test;
using reports_view::ReportPageKind;

// The same set that held() gives when there is no session, so the cases built on it describe that
// page as well. These three permissions are enough to list all nine catalogue entries.
const QSet<QString> kEvery{"site.read", "report.read", "logsheet.capture"};

// ---- the rules, without a window --------------------------------------------

struct GroupCase {
    const char* name;
    QSet<QString> held;
    // "cadence: id id ..." per group, in the order shown.
    QStringList groups;
};

// Flattens the groups to one line each, so a single comparison covers the order of the groups,
// their members and the order inside each group. A group of two entries comes out as "everyShift:
// diesel-sheet shift".
QStringList groupLines(const QList<reports_view::CatalogueGroup>& groups) {
    QStringList out;
    for (const auto& g : groups) {
        QStringList ids;
        for (const ReportSpec& s : g.entries) ids << s.id;
        out << enumName(g.cadence) + QStringLiteral(": ") + ids.join(' ');
    }
    return out;
}

TEST(ReportsViewRules, TheGroupsOfEachHeldSetFollowTheCadencesInOrder) {
    // One matching permission is enough to list an entry: meters appears for site.read alone and
    // for logsheet.capture alone. Names match by case, so "Report.Read" lists nothing, and a set
    // without a match gives no groups rather than empty ones.
    const QList<GroupCase> cases{
        {"every permission", kEvery,
         {"everyHour: hourly", "everyShift: diesel-sheet shift", "everyDay: daily",
          "overAPeriod: utilisation meters diesel-summary downtime", "everyMonth: monthly"}},
        {"site.read alone", {"site.read"}, {"overAPeriod: meters"}},
        {"logsheet.capture alone", {"logsheet.capture"},
         {"everyHour: hourly", "everyShift: diesel-sheet", "overAPeriod: meters"}},
        {"nothing in common", {"fleet.manage", "Report.Read"}, {}},
        {"nothing held", {}, {}},
    };
    for (const GroupCase& c : cases) {
        EXPECT_EQ(groupLines(reports_view::groupsOf(reports_catalogue::reportsFor(c.held))), c.groups) << c.name;
    }
    // The groups keep the order of their entries whatever order they come in.
    QList<ReportSpec> reversed = reports_catalogue::all();
    // The reversal tells two orders apart: the groups are sorted by cadence, while the entries
    // inside a group stay as they came in.
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(groupLines(reports_view::groupsOf(reversed)).first(), "everyHour: hourly");
    // Index 3 is overAPeriod, the fourth of the five cadences. Its entries read backwards here,
    // against "utilisation meters diesel-summary downtime" in the first case above.
    EXPECT_EQ(groupLines(reports_view::groupsOf(reversed))[3], "overAPeriod: downtime diesel-summary meters utilisation");
}

TEST(ReportsViewRules, AHeldSetWithoutASessionIsTheFixedOneThatShowsEveryEntry) {
    // A registry of its own with nothing in it, so the result does not depend on what another test
    // left in the shared one.
    Registry registry;
    EXPECT_EQ(reports_view::held(registry), kEvery);
    EXPECT_EQ(reports_catalogue::reportsFor(reports_view::held(registry)).size(), reports_catalogue::all().size());
}

TEST(ReportsViewRules, ACardOpensWhenBuiltWithoutANoteAndSaysWhyOtherwise) {
    // Neither built nor given a note, which is the one case where whyNot() has to supply its own
    // words, "Not built yet".
    const ReportSpec notBuilt{.id = "later", .title = "Later", .blurb = "Some day", .cadence = ReportCadence::everyDay,
                              .permissions = {"report.read"}, .built = false, .note = std::nullopt};
    // Differs from kMeters by the note alone. Since kMeters opens and this copy does not, a note
    // is enough to close a card that is built.
    ReportSpec builtWithNote = reports_catalogue::kMeters;
    builtWithNote.note = QStringLiteral("needs the server");
    struct Case {
        ReportSpec spec;
        bool opens;
        std::optional<QString> why;
    };
    const QList<Case> cases{
        {reports_catalogue::kMeters, true, std::nullopt},
        {reports_catalogue::kDaily, false, QStringLiteral("Phase 3")},
        {reports_catalogue::kMonthly, false,
         QStringLiteral("a month needs a server view; the device reads raw rows and stops at 7 days")},
        {notBuilt, false, QStringLiteral("Not built yet")},
        {builtWithNote, false, QStringLiteral("needs the server")},
    };
    // The two functions have to agree: in each of these cases a reason is present exactly when the
    // card does not open. A card with neither would look dead without saying why.
    for (const Case& c : cases) {
        EXPECT_EQ(reports_view::opens(c.spec), c.opens) << c.spec.id.toStdString();
        EXPECT_EQ(reports_view::whyNot(c.spec), c.why) << c.spec.id.toStdString();
    }
}

TEST(ReportsViewRules, AnIntentOpensOnlyABuiltEntryOfTheHeldSet) {
    struct Case {
        const char* id;
        QSet<QString> held;
        bool takes;
    };
    // An id passes three tests: an entry has it, the held set lists that entry, and the entry
    // opens. "nonsense" fails the first, shift with logsheet.capture alone fails the second, and
    // daily with every permission is listed but fails the third.
    const QList<Case> cases{
        {"meters", {"site.read"}, true},        {"utilisation", {"site.read"}, false},
        {"shift", {"logsheet.capture"}, false}, {"hourly", {"logsheet.capture"}, true},
        {"daily", kEvery, false},               {"monthly", kEvery, false},
        {"nonsense", kEvery, false},            {"diesel-summary", {"report.read"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(reports_view::takes(c.id, c.held), c.takes) << c.id;
}

TEST(ReportsViewRules, ThePageOfAnOpenId) {
    // An id without a page of its own falls back to the catalogue instead of failing. That covers
    // daily, which has an entry but no page, and "Meters", because ids match by case.
    const QList<std::pair<std::optional<QString>, ReportPageKind>> cases{
        {std::nullopt, ReportPageKind::catalogue},
        {QStringLiteral("utilisation"), ReportPageKind::utilisation},
        {QStringLiteral("meters"), ReportPageKind::meters},
        {QStringLiteral("hourly"), ReportPageKind::hourly},
        {QStringLiteral("shift"), ReportPageKind::shift},
        {QStringLiteral("diesel-sheet"), ReportPageKind::dieselSheet},
        {QStringLiteral("diesel-summary"), ReportPageKind::dieselSummary},
        {QStringLiteral("daily"), ReportPageKind::catalogue},
        {QStringLiteral("Meters"), ReportPageKind::catalogue},
    };
    for (const auto& [id, kind] : cases) EXPECT_EQ(reports_view::pageFor(id), kind) << id.value_or("none").toStdString();
}

TEST(ReportsViewRules, MarginAndCardWidthAtTheirBreakpoints) {
    // The two functions take different widths. sideMargin() is given the whole page, cardWidth()
    // what is left between the margins: a page of 760 has margins of 20, which leaves 720 and
    // gives cards of 340, while 759 leaves 719 and the card fills the row.
    EXPECT_EQ(reports_view::sideMargin(600), 20);
    EXPECT_EQ(reports_view::sideMargin(599), 12);
    EXPECT_EQ(reports_view::sideMargin(1440), 20);
    EXPECT_EQ(reports_view::sideMargin(320), 12);
    EXPECT_EQ(reports_view::cardWidth(720), 340);
    EXPECT_EQ(reports_view::cardWidth(719), 719);
    EXPECT_EQ(reports_view::cardWidth(1400), 340);
    EXPECT_EQ(reports_view::cardWidth(396), 396);
    // The key ends in the enumerator's own name. The catalogue test below cuts that name out again
    // to find the cadence, so renaming an enumerator changes the key too.
    EXPECT_EQ(reports_view::groupKey(ReportCadence::overAPeriod), "reports.group.overAPeriod");
    EXPECT_EQ(reports_view::groupKey(ReportCadence::everyHour), "reports.group.everyHour");
}

// ---- the page ---------------------------------------------------------------

class ReportsViewTest : public MachineHoursControllerTest {
protected:
    // Borrowed, and null until registerShell() has run. From then on the registry owns the
    // controller.
    ShellController* shell = nullptr;

    // Takes things down against the order they were made in. The window goes first because its
    // page works with both controllers, then the machine-hours controller, which was given a
    // pointer to the shell, then the shell, and the base fixture last.
    void TearDown() override {
        window_.reset();
        QApplication::processEvents();
        Registry::instance().remove<MachineHoursController>({}, true);
        Registry::instance().remove<ShellController>({}, true);
        MachineHoursControllerTest::TearDown();
    }

    // The shell in the registry, on the reports destination.
    ShellController& registerShell() {
        // The pointer has to be taken before the move, which leaves shell_ empty. The destination
        // matters as well: a page leaves an intent alone while the shell is somewhere else.
        shell = shell_.get();
        Registry::instance().put<ShellController>(std::move(shell_));
        shell->goTo(NavId::reports);
        return *shell;
    }
    // North Pit with the machine-hours controller read from the mirror, registered.
    MachineHoursController& registerMh() {
        // Call registerShell() first, because the controller is given `shell`, which is null until
        // then. The clock is read through the lambda on each call, so a later change to readClock_
        // reaches a controller that already exists.
        both(QList<Site>{siteRow(kNorth, "NPIT")});
        auto mh = std::make_unique<MachineHoursController>(shell, [this] { return readClock_; });
        mh->mirror();
        return Registry::instance().put<MachineHoursController>(std::move(mh));
    }
    MachineHoursController& mh() { return Registry::instance().find<MachineHoursController>(); }

    // The page in a themed window of `size`.
    ReportsView& page(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        // Assigning here ends the window of an earlier call together with its page, so a loop can
        // call page() for each case. A reference from the call before is dead afterwards. The page
        // is a child of the window and is not deleted by hand.
        window_ = std::make_unique<QWidget>();
        AppTheme::applyTo(window_.get(), b);
        auto* v = new QVBoxLayout(window_.get());
        v->setContentsMargins(0, 0, 0, 0);
        view_ = new ReportsView(window_.get());
        v->addWidget(view_);
        window_->resize(size);
        window_->show();
        // Without an active window QApplication::focusWidget() has nothing to return, and the
        // keyboard tests rely on it.
        QApplication::setActiveWindow(window_.get());
        settle();
        return *view_;
    }
    // Events handled, and the pages that were let go ended.
    static void settle() {
        // processEvents() does not end objects that were let go with deleteLater() outside a
        // running event loop, so their events are sent by hand. The rounds repeat because handling
        // an event or ending a widget can post further ones.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The keys under the page with a prefix, in the order they are seen
    // (top to bottom, then left to right).
    QStringList shownKeys(const QString& prefix, const QStringList& leaveOut = {}) const {
        QList<QWidget*> found;
        for (QWidget* w : view_->findChildren<QWidget*>()) {
            const QString n = w->objectName();
            // isVisibleTo() asks only about hiding between the widget and the page, so the answer
            // does not depend on the window being shown. Widgets inside a hidden part of the page
            // are left out.
            if (!n.startsWith(prefix) || !w->isVisibleTo(view_)) continue;
            // Some keys share a prefix with the ones wanted. The catalogue test leaves out those
            // ending in ".cards", so that "reports.group." gives the heads alone.
            if (std::any_of(leaveOut.begin(), leaveOut.end(), [&](const QString& s) { return n.endsWith(s); })) continue;
            found << w;
        }
        std::sort(found.begin(), found.end(), [this](QWidget* a, QWidget* b) {
            // Positions are mapped to the page because pos() is relative to the parent: the first
            // cards of two groups could have the same pos() and still lie far apart on screen. The
            // widgets of one row have equal y and are ordered by x.
            const QPoint pa = a->mapTo(view_, QPoint()), pb = b->mapTo(view_, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList out;
        for (QWidget* w : found) out << w->objectName();
        return out;
    }

    std::unique_ptr<QWidget> window_;
    ReportsView* view_ = nullptr;
};

// The heads and the cards are object names in the order they appear on screen, which is what
// shownKeys() returns.
struct CatalogueCase {
    const char* name;
    std::optional<QSet<QString>> held;  // none: no session service
    QStringList heads;
    QStringList cards;
};

TEST_F(ReportsViewTest, TheCatalogueOfEachHeldSetShowsItsGroupsAndCardsInOrder) {
    const QStringList everyHead{"reports.group.everyHour", "reports.group.everyShift", "reports.group.everyDay",
                                "reports.group.overAPeriod", "reports.group.everyMonth"};
    const QStringList everyCard{"reports.card.hourly",        "reports.card.diesel-sheet", "reports.card.shift",
                                "reports.card.daily",         "reports.card.utilisation",  "reports.card.meters",
                                "reports.card.diesel-summary", "reports.card.downtime",    "reports.card.monthly"};
    const QList<CatalogueCase> cases{
        {"no session", std::nullopt, everyHead, everyCard},
        {"every permission", kEvery, everyHead, everyCard},
        {"site.read alone", QSet<QString>{"site.read"}, {"reports.group.overAPeriod"}, {"reports.card.meters"}},
        {"logsheet.capture alone",
         QSet<QString>{"logsheet.capture"},
         {"reports.group.everyHour", "reports.group.everyShift", "reports.group.overAPeriod"},
         {"reports.card.hourly", "reports.card.diesel-sheet", "reports.card.meters"}},
        {"nothing in common", QSet<QString>{"fleet.manage"}, {}, {}},
    };
    for (const CatalogueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared registry outlives a case, so a session left by one would decide what the next
        // one lists. A case without a held set signs nobody in and depends on this removal.
        Registry::instance().remove<AuthService>({}, true);
        if (c.held) signIn({}, SitePermissions{{kNorth, *c.held}});
        ReportsView& view = page({1440, 1200});
        EXPECT_FALSE(view.watchesIntents()) << "no shell controller";
        EXPECT_EQ(shownKeys("reports.group.", {".cards"}), c.heads);
        EXPECT_EQ(shownKeys("reports.card."), c.cards);
        auto* title = view.findChild<QLabel*>("reports.title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "REPORTS");
        EXPECT_EQ(view.findChild<QLabel*>("reports.subtitle")->text(),
                  "Grouped by when you send it. What you can open is what your role allows.");
        auto* none = view.findChild<QWidget*>("reports.none");
        // Checked in both directions: the message has to be there when no card is listed, and must
        // not be there beside cards.
        EXPECT_EQ(none != nullptr, c.cards.isEmpty());
        if (none) {
            EXPECT_EQ(none->findChild<QLabel*>()->text(), "No reports for your role yet.");
        }
        // section('.', 2) takes what follows the second dot, so "reports.group.overAPeriod" gives
        // "overAPeriod", and the head must be announced by that cadence's label in capitals.
        for (const QString& head : c.heads) {
            EXPECT_EQ(view.findChild<QWidget*>(head)->accessibleName(),
                      labelOf(*tryEnumByName<ReportCadence>(head.section('.', 2))).toUpper());
        }
        EXPECT_EQ(test::ownSheets(&view), QStringList{});
    }
    // The group heads in capitals.
    EXPECT_EQ(labelOf(ReportCadence::overAPeriod).toUpper(), "OVER A PERIOD");
}

TEST_F(ReportsViewTest, ABuiltCardOpensByClickEnterAndSpaceAndAnAnnouncedOneDoesNothing) {
    QList<QString> opened;
    const ReportSpec notBuilt{.id = "later", .title = "Later", .blurb = "Some day", .cadence = ReportCadence::everyDay,
                              .permissions = {"report.read"}, .built = false, .note = std::nullopt};
    QWidget window;
    AppTheme::applyTo(&window, Brightness::light);
    auto* v = new QVBoxLayout(&window);
    // The cards stand outside a catalogue here, so opening one only adds its id to the list and no
    // page is made.
    const auto onOpen = [&](const ReportSpec& s) { opened << s.id; };
    auto* meters = new ReportCard(reports_catalogue::kMeters, onOpen, 340);
    auto* daily = new ReportCard(reports_catalogue::kDaily, onOpen, 340);
    auto* later = new ReportCard(notBuilt, onOpen, 340);
    for (auto* c : {meters, daily, later}) v->addWidget(c);
    window.show();
    QApplication::setActiveWindow(&window);
    settle();

    // Only the card that opens is a stop for the Tab key. The announced ones would hold the
    // keyboard without having anything to do.
    EXPECT_EQ(meters->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(daily->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(later->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(meters->findChild<QWidget*>("reports.why.meters"), nullptr);
    EXPECT_TRUE(meters->whyText().isEmpty());
    auto whyOf = [](ReportCard* c) { return c->findChild<QWidget*>("reports.why." + c->spec().id); };
    ASSERT_NE(whyOf(daily), nullptr);
    EXPECT_EQ(daily->whyText(), "Phase 3");
    EXPECT_EQ(whyOf(daily)->accessibleName(), "Phase 3");
    ASSERT_NE(whyOf(later), nullptr);
    EXPECT_EQ(later->whyText(), "Not built yet");
    // The reason sits inside the card, at its foot.
    EXPECT_TRUE(later->rect().contains(whyOf(later)->geometry()));
    // geometry() is relative to the parent of the reason, so comparing it with the card's own
    // height works while the reason is a direct child of the card.
    EXPECT_GT(whyOf(later)->geometry().top(), later->height() / 2);

    QTest::mouseClick(daily, Qt::LeftButton);
    QTest::mouseClick(later, Qt::LeftButton);
    // keyClick() sends the key straight to the widget, focus or not. The card therefore has to
    // ignore Return itself, beyond being skipped by Tab.
    QTest::keyClick(later, Qt::Key_Return);
    settle();
    EXPECT_TRUE(opened.isEmpty());

    QTest::mouseClick(meters, Qt::LeftButton);
    meters->setFocus(Qt::TabFocusReason);
    QTest::keyClick(meters, Qt::Key_Return);
    QTest::keyClick(meters, Qt::Key_Space);
    // Polled instead of read at once, so it does not matter whether a card calls back during the
    // event or after it. The three are one click, one Return and one Space.
    QTRY_COMPARE(opened.size(), 3);
    EXPECT_EQ(opened, (QList<QString>{"meters", "meters", "meters"}));

    // A card's height holds its wrapped blurb at its width.
    meters->setCardWidth(200);
    // The size hint has to use the width that was set. At 200 the blurb wraps onto more lines than
    // at 340, so a height kept from the old width would cut it off.
    EXPECT_EQ(meters->sizeHint(), QSize(200, meters->heightForWidth(200)));
    EXPECT_GT(meters->sizeHint().height(), QSize(340, meters->heightForWidth(340)).height());
}

TEST_F(ReportsViewTest, TheMarginAndTheCardWidthFollowThePageWidth) {
    ReportsView& view = page({1440, 900});
    ReportsCatalogue* cat = view.catalogue();
    ASSERT_NE(cat, nullptr);
    // This layout's margins are the page's side margins, so the loop below reads them from here.
    auto* body = cat->scroll()->widget()->layout();
    struct Case {
        int page;
        int margin;
        int card;
    };
    // The margin at the breakpoint and a pixel under it; the cards from the
    // inner width at which they stop filling the row, and a pixel under it.
    for (const Case& c : {Case{600, 20, 560}, Case{599, 12, 575}, Case{760, 20, 340}, Case{759, 20, 719},
                          Case{1440, 20, 340}}) {
        // fit() is called with the width directly, so each breakpoint is met to the pixel whatever
        // the window or a scroll bar takes. Page less two margins: 600 - 40 = 560 and 599 - 24 =
        // 575 fill the row, 760 - 40 = 720 reaches the breakpoint and gives 340, and 759 - 40 =
        // 719 fills it again.
        cat->fit(c.page);
        EXPECT_EQ(body->contentsMargins().left(), c.margin) << c.page;
        EXPECT_EQ(body->contentsMargins().right(), c.margin) << c.page;
        for (ReportCard* card : cat->cards()) EXPECT_EQ(card->width(), c.card) << c.page;
    }
    // The page itself fits to its viewport's width as it is resized.
    window_->resize(700, 900);
    settle();
    const int viewport = cat->scroll()->viewport()->width();
    EXPECT_EQ(cat->fittedWidth(), viewport);
    EXPECT_EQ(cat->cards().first()->width(), viewport - 2 * 20);
    for (ReportCard* card : cat->cards()) EXPECT_LE(card->geometry().right(), viewport - 20);
}

TEST_F(ReportsViewTest, APendingIntentIsTakenWhenThePageStarts) {
    ShellController& s = registerShell();
    registerMh();
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    // Set before the page exists, so there is no later change for the page to notice: it has to
    // read the value itself as it starts.
    s.reportIntent = QStringLiteral("meters");
    ReportsView& view = page();
    EXPECT_TRUE(view.watchesIntents());
    EXPECT_EQ(view.openId(), std::optional<QString>("meters"));
    EXPECT_EQ(view.pageKind(), std::optional(ReportPageKind::meters));
    EXPECT_FALSE(s.reportIntent().has_value()) << "taken and cleared";
    auto* report = qobject_cast<MachineHoursReportView*>(view.reportPage());
    ASSERT_NE(report, nullptr);
    // The report page passes its sections to the shared controller, so which report is open can
    // also be read outside the widget.
    EXPECT_EQ(mh().hostSections(), QList<MachineHoursSection>{MachineHoursSection::meters});
    // Passes whether the catalogue is hidden or absent while a report is open. What matters is
    // that the two are not shown together.
    EXPECT_FALSE(view.catalogue() && view.catalogue()->isVisible());
    EXPECT_EQ(s.backHandlerCount(), 1u) << "the page is on the shell's back stack";
}

TEST_F(ReportsViewTest, AnIntentWhileAReportIsOpenReplacesItAndDroppedOnesChangeNothing) {
    ShellController& s = registerShell();
    registerMh();
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    ReportsView& view = page();
    view.open(reports_catalogue::kUtilisation);
    ASSERT_EQ(view.pageKind(), std::optional(ReportPageKind::utilisation));
    // A QPointer becomes null when its widget is destroyed, which tells a page that is only hidden
    // and waiting to end from one that has gone.
    QPointer<QWidget> first = view.reportPage();

    // Dropped: announced entries the held set lists, and an id no entry has.
    for (const char* id : {"daily", "monthly", "nonsense"}) {
        // The page reacts inside the assignment: the intent is already cleared on the next line,
        // with no events run between. Clearing a dropped intent too keeps it from opening
        // something later.
        s.reportIntent = QString::fromLatin1(id);
        EXPECT_FALSE(s.reportIntent().has_value()) << id << " is cleared all the same";
        EXPECT_EQ(view.openId(), std::optional<QString>("utilisation")) << id;
        EXPECT_EQ(view.reportPage(), first.data()) << id;
    }

    s.reportIntent = QStringLiteral("meters");
    EXPECT_EQ(view.openId(), std::optional<QString>("meters"));
    EXPECT_EQ(view.pageKind(), std::optional(ReportPageKind::meters));
    EXPECT_NE(view.reportPage(), first.data());
    // Before events run, the replaced page may be hidden or already gone, and both are accepted.
    // Only after settle() does it have to be gone.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(s.backHandlerCount(), 1u) << "only the page shown answers system back";
    settle();
    EXPECT_TRUE(first.isNull()) << "the page it replaced has gone";
    EXPECT_EQ(mh().hostSections(), QList<MachineHoursSection>{MachineHoursSection::meters})
        << "the replaced page's end leaves the new page's sections";
}

TEST_F(ReportsViewTest, AnIntentTheHeldSetDoesNotListIsDropped) {
    ShellController& s = registerShell();
    registerMh();
    // logsheet.capture alone lists hourly, diesel-sheet and meters. None of the three intents
    // below is among them, so each is cleared and the catalogue stays.
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture"}}});
    ReportsView& view = page();
    s.reportIntent = QStringLiteral("shift");
    EXPECT_FALSE(s.reportIntent().has_value());
    EXPECT_FALSE(view.openId().has_value());
    EXPECT_TRUE(view.catalogue()->isVisible());
    s.reportIntent = QStringLiteral("daily");
    EXPECT_FALSE(view.openId().has_value());
    s.reportIntent = QStringLiteral("utilisation");
    EXPECT_FALSE(view.openId().has_value()) << "utilisation needs report.read";
    EXPECT_EQ(view.reportPage(), nullptr);
    EXPECT_EQ(s.backHandlerCount(), 0u);
}

TEST_F(ReportsViewTest, APageTheShellHasLeftLeavesTheIntentToTheNextOne) {
    // The shell ends the page it leaves after the current event; an intent
    // set meanwhile, on the way back to the reports, is the next page's.
    ShellController& s = registerShell();
    registerMh();
    ReportsView& leaving = page();
    // The page is still alive in its window at this point and still sees the change of intent, so
    // it is the shell's destination that must keep it from taking it.
    s.goTo(NavId::logsheet);
    s.reportIntent = QStringLiteral("meters");
    EXPECT_FALSE(leaving.openId().has_value());
    EXPECT_EQ(s.reportIntent(), std::optional<QString>("meters"));
    s.goTo(NavId::reports);
    // Making this page destroys the first window, so `leaving` must not be used from here on.
    ReportsView& next = page();
    EXPECT_EQ(next.openId(), std::optional<QString>("meters"));
    EXPECT_FALSE(s.reportIntent().has_value());
}

TEST_F(ReportsViewTest, WithoutAShellControllerNoWorkerIsMadeAndNoIntentTaken) {
    shell_->reportIntent = QStringLiteral("meters");  // a shell nobody registered
    ReportsView& view = page();
    EXPECT_FALSE(view.watchesIntents());
    EXPECT_FALSE(view.openId().has_value());
    EXPECT_EQ(shell_->reportIntent(), std::optional<QString>("meters"));
    // Even when asked directly, the page takes nothing without a registered shell. It goes by the
    // registry and does not find the fixture's own controller, whose intent stays set.
    view.take();
    EXPECT_FALSE(view.openId().has_value());
    EXPECT_TRUE(view.catalogue()->isVisible());
}

TEST_F(ReportsViewTest, BackAndSystemBackReturnToTheCatalogueAtItsTop) {
    ShellController& s = registerShell();
    registerMh();
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    ReportsView& view = page({420, 500});
    // Kept while a report is open and read again after going back, so the catalogue has to be
    // hidden and shown again, not rebuilt.
    QScrollBar* bar = view.catalogue()->scroll()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the catalogue scrolls at this size";

    // The back button of the report page.
    bar->setValue(bar->maximum());
    QTest::mouseClick(view.catalogue()->card("meters"), Qt::LeftButton);
    ASSERT_EQ(view.pageKind(), std::optional(ReportPageKind::meters));
    auto* report = qobject_cast<MachineHoursReportView*>(view.reportPage());
    ASSERT_NE(report, nullptr);
    report->back()->click();
    EXPECT_FALSE(view.openId().has_value());
    EXPECT_TRUE(view.catalogue()->isVisible());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(s.backHandlerCount(), 0u);
    settle();
    EXPECT_TRUE(mh().hostSections().isEmpty()) << "back empties the sections";
    // With no host sections left, the controller falls back to its own list, which here is the
    // daily report alone.
    EXPECT_EQ(mh().sections(), QList<MachineHoursSection>{MachineHoursSection::dailyReport});

    // The shell's system back.
    bar->setValue(bar->maximum());
    view.open(reports_catalogue::kUtilisation);
    ASSERT_EQ(view.pageKind(), std::optional(ReportPageKind::utilisation));
    // True means that the page used the back step itself. The shell therefore stays on the reports
    // destination, as checked below.
    EXPECT_TRUE(s.handleSystemBack());
    EXPECT_FALSE(view.openId().has_value());
    EXPECT_TRUE(view.catalogue()->isVisible());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(s.currentDestination(), NavId::reports);

    // The catalogue leaves system back to the shell: it goes to the first destination.
    settle();
    EXPECT_EQ(s.backHandlerCount(), 0u);
    // With no handler left on the stack the shell deals with the step itself and leaves the
    // reports destination.
    s.handleSystemBack();
    EXPECT_NE(s.currentDestination(), NavId::reports);
}

TEST_F(ReportsViewTest, TheKeyboardOpensACardAndComesBackToItAfterBack) {
    registerShell();
    registerMh();
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    ReportsView& view = page();
    // Tab passes the cards that open and skips the announced ones.
    QStringList reached;
    // Twelve steps are more than the six cards that open. The loop ends early when the focus
    // leaves the catalogue, and a key met twice is recorded once, so `reached` holds the order of
    // the first visits.
    view.catalogue()->card("hourly")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 12; ++i) {
        QWidget* now = QApplication::focusWidget();
        if (!now || !view.catalogue()->isAncestorOf(now)) break;
        if (!reached.contains(now->objectName())) reached << now->objectName();
        QTest::keyClick(now, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QStringList{"reports.card.hourly", "reports.card.diesel-sheet", "reports.card.shift",
                                    "reports.card.utilisation", "reports.card.meters", "reports.card.diesel-summary"}));

    ReportCard* meters = view.catalogue()->card("meters");
    meters->setFocus(Qt::TabFocusReason);
    QTest::keyClick(meters, Qt::Key_Space);
    QTRY_COMPARE(view.pageKind(), std::optional(ReportPageKind::meters));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus moves to the report page itself. The card that had it is now hidden, and without
    // this move the keyboard would have no place in the new page.
    EXPECT_EQ(focused, view.reportPage()) << focused->objectName().toStdString();
    view.back();
    EXPECT_EQ(QApplication::focusWidget(), view.catalogue()->card("meters"));
}

TEST_F(ReportsViewTest, UtilisationWithReportReadShowsTheStripAtTheStoredOrRoleSectionElseSummary) {
    registerShell();
    // The store stays the same for all the cases, so each one writes or removes the section key
    // itself. Otherwise "availability" from the first case would still be there for the later
    // ones.
    Registry::instance().put<Preferences>(std::make_unique<MemoryPreferences>());
    struct Case {
        const char* name;
        QList<RoleGrant> roles;
        std::optional<QString> stored;
        MachineHoursSection shown;
    };
    // This report offers summary and availability only. A stored section is used if it is one of
    // them; otherwise the role's default is, as with engineering's availability when "meters" is
    // stored. If that is not offered either, as for tally_clerk, the first section, summary, is
    // shown.
    const QList<Case> cases{
        {"stored availability", {RoleGrant{"mine_manager", "", "org", {}}}, "availability",
         MachineHoursSection::availability},
        {"stored meters is not offered: the role's", {RoleGrant{"engineering", "", "org", {}}}, "meters",
         MachineHoursSection::availability},
        {"the role's summary", {RoleGrant{"mine_manager", "", "org", {}}}, std::nullopt, MachineHoursSection::summary},
        {"a role defaulting to meters: summary", {RoleGrant{"tally_clerk", "", "org", {}}}, std::nullopt,
         MachineHoursSection::summary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session and the controller are made anew for each case. The stored key and the
        // sign-in come before registerMh().onInit(), so that both are in place when the controller
        // starts.
        Registry::instance().remove<AuthService>({}, true);
        Registry::instance().remove<MachineHoursController>({}, true);
        auto& prefs = Registry::instance().find<Preferences>();
        if (c.stored) prefs.setString(MachineHoursController::kSectionKey, *c.stored);
        else prefs.remove(MachineHoursController::kSectionKey);
        signIn(c.roles, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
        registerMh().onInit();
        ReportsView& view = page();
        view.open(reports_catalogue::kUtilisation);
        auto* report = qobject_cast<MachineHoursReportView*>(view.reportPage());
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(mh().sections(), (QList<MachineHoursSection>{MachineHoursSection::summary,
                                                               MachineHoursSection::availability}));
        EXPECT_EQ(mh().section(), c.shown);
        // Drawn by a direct call, so looking up the strip does not depend on when the page would
        // draw itself.
        report->page()->redraw();
        EXPECT_NE(report->findChild<QWidget*>("mh.section"), nullptr) << "the strip";
        EXPECT_EQ(report->title()->text(), "Availability & Utilisation");
    }
}

TEST_F(ReportsViewTest, UtilisationWithoutReportReadAtTheSiteAndMetersShowTheMeterRecordWithoutAStrip) {
    registerShell();
    // What counts is the permission at the site in view, kNorth. Without report.read there,
    // utilisation shows the meter record instead, while meters has no strip even when report.read
    // is held.
    for (const auto& [id, permissions] :
         QList<std::pair<QString, QSet<QString>>>{{"utilisation", {"logsheet.capture"}},
                                                  {"meters", {"logsheet.capture", "report.read"}}}) {
        SCOPED_TRACE(id.toStdString());
        Registry::instance().remove<AuthService>({}, true);
        Registry::instance().remove<MachineHoursController>({}, true);
        // report.read elsewhere only, so the catalogue still lists utilisation.
        signIn({}, SitePermissions{{kNorth, permissions}, {kSouth, {"report.read"}}});
        registerMh();
        ReportsView& view = page();
        view.open(*std::find_if(reports_catalogue::all().begin(), reports_catalogue::all().end(),
                                [&](const ReportSpec& s) { return s.id == id; }));
        auto* report = qobject_cast<MachineHoursReportView*>(view.reportPage());
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(mh().sections(), QList<MachineHoursSection>{MachineHoursSection::meters});
        EXPECT_EQ(mh().section(), MachineHoursSection::meters);
        report->page()->redraw();
        EXPECT_EQ(report->findChild<QWidget*>("mh.section"), nullptr) << "no strip";
    }
}

TEST_F(ReportsViewTest, AReplacedMachineHoursPageLeavesItsSuccessorsSectionsInEitherOrder) {
    ShellController& s = registerShell();
    registerMh();
    signIn({}, SitePermissions{{kNorth, {"logsheet.capture", "report.read"}}});
    ReportsView& view = page();
    const QList<MachineHoursSection> util{MachineHoursSection::summary, MachineHoursSection::availability};
    const QList<MachineHoursSection> meters{MachineHoursSection::meters};
    // Run in both directions because the two reports set different lists, one of two sections and
    // one of a single section. A mistake in who clears the list could otherwise stay hidden in one
    // direction.
    for (const auto& [from, to, sections] :
         QList<std::tuple<QString, QString, QList<MachineHoursSection>>>{{"utilisation", "meters", meters},
                                                                       {"meters", "utilisation", util}}) {
        SCOPED_TRACE(to.toStdString());
        // On the first pass no report is open. On the second this closes the page left by the
        // first, so both start from the catalogue.
        view.back();
        settle();
        s.reportIntent = from;
        ASSERT_EQ(view.openId(), std::optional(from));
        // No events run between the two intents, so the first page is still waiting to end when
        // the second sets its sections. That is the order in which a late end could wipe them.
        s.reportIntent = to;
        ASSERT_EQ(view.openId(), std::optional(to));
        settle();  // the first page ends
        EXPECT_EQ(mh().hostSections(), sections);
        auto* report = qobject_cast<MachineHoursReportView*>(view.reportPage());
        ASSERT_NE(report, nullptr);
        report->page()->redraw();
        // The section shown has to come from the new list. One kept from the page before, such as
        // meters under utilisation, would not be among those offered.
        EXPECT_EQ(mh().section(), sections.first());
    }
    // Back empties them, and the machine-hours destination shows the daily report.
    view.back();
    settle();
    EXPECT_TRUE(mh().hostSections().isEmpty());
    s.goTo(NavId::machineHours);
    EXPECT_EQ(mh().sections(), QList<MachineHoursSection>{MachineHoursSection::dailyReport});
    EXPECT_EQ(mh().section(), MachineHoursSection::dailyReport);
}

TEST_F(ReportsViewTest, AMachineHoursPageEndingAfterAnotherWasMadeLeavesTheOthersSections) {
    // Two pages of the same sections: the one made last owns them.
    registerShell();
    registerMh();
    // Held by pointer so that it can end while the second page is alive. Both pass equal lists, so
    // comparing sections could not tell whose they are: the first page has to know that it is no
    // longer the owner.
    auto first = std::make_unique<MachineHoursReportView>(QList<MachineHoursSection>{MachineHoursSection::meters},
                                                          "Meter Record", [] {});
    MachineHoursReportView second({MachineHoursSection::meters}, "Meter Record", [] {});
    first.reset();
    EXPECT_EQ(mh().hostSections(), QList<MachineHoursSection>{MachineHoursSection::meters});
}

TEST_F(ReportsViewTest, TheReportTitleIsCutToTheWidthTheHeaderHas) {
    registerShell();
    registerMh();
    MachineHoursReportView report({MachineHoursSection::summary, MachineHoursSection::availability},
                                  "Availability & Utilisation", [] {});
    report.resize(1200, 700);
    report.show();
    settle();
    ElidedLabel* title = report.title();
    EXPECT_EQ(title->shownText(), "Availability & Utilisation");
    // The header as narrow as a title bar with little room left.
    QWidget* header = title->parentWidget();
    // Only the header is narrowed while the report stays 1200 wide. Whatever else is in the header
    // shares the 140 pixels, and the title gets what is left.
    header->resize(140, header->height());
    settle();
    EXPECT_LT(title->width(), title->fontMetrics().horizontalAdvance("Availability & Utilisation"));
    // U+2026 is the single ellipsis character. Only the drawn text is cut: text() keeps the full
    // title, so a check on text(), like the one in the utilisation test, does not depend on the
    // width of the window.
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_EQ(title->text(), "Availability & Utilisation");
}

}  // namespace
}  // namespace qrd
