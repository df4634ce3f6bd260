// The site detail page over a site detail controller with prepared lists:
// the skeleton and the empty state, the header's buttons by the rights at
// this pit, Refresh while refreshing, a retired pit, the state tag, the
// shifts warning, the owned cards' columns and lines, the running card's
// skeleton, warnings, tiles and note, the checklist's title, ledger line,
// rows and every gap's door with and without the rights, the logsheet doors
// only for a pit the shell knows, parts kept through a change elsewhere, the
// Tab walk, and screenshots.
#include "app/modules/sites/views/site_detail_view.h"

#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "tests/app/modules/sites/sites_fixture.h"

namespace qrd::test::sites_pages {
namespace {

using namespace site_detail_page;

// This third pit is put only into the detail controller's list. It is not served to the mirror, so
// the shell does not know it, which the tests of the logsheet doors rely on.
const QString kEast = QStringLiteral("site-e");

// Active and available, so the fleet card counts it as selectable. The fleet number is the id in
// capitals: ex1 becomes EX1.
Machine unit(const QString& id, const QString& siteId = kNorth, MachineClass kind = MachineClass::excavator) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = siteId;
    m.fleetNo = id.toUpper();
    m.machineClass = kind;
    m.bcmMethod = BcmMethod::bucket_factor;
    m.status = MachineStatus::available;
    m.active = true;
    return m;
}

// Every check of an overview met or not, with a count.
SiteOverview withChecks(QList<std::pair<SiteGap, bool>> unmet) {
    SiteOverview o;
    o.site = siteRow(kNorth, "NPIT", "North Pit");
    // The checks stand in this order whatever order the caller lists the unmet ones in, and the
    // checklist test counts on it. There are thirteen, so two unmet leave eleven met.
    for (SiteGap g : {SiteGap::noMonthlyRate, SiteGap::noFleet, SiteGap::noMaterials, SiteGap::noTruckClassFactors,
                      SiteGap::noShifts, SiteGap::shiftHoursDoNotTile, SiteGap::machinesWithoutBcm,
                      SiteGap::factorsCarried, SiteGap::noPlan, SiteGap::noBreaks, SiteGap::noDuties,
                      SiteGap::noPeople, SiteGap::neverMetered}) {
        SiteCheck c{g, true, 0};
        for (const auto& [gap, counted] : unmet)
            if (gap == g) c = {g, false, counted ? 3 : 0};
        o.checks.append(c);
    }
    return o;
}

// The lists are set on the detail controller by hand, so a test changes one, calls redraw() and
// sees what the page makes of it without a read of the server.
class SiteDetailViewTest : public SitesTest {
protected:
    SiteDetailController* detail_ = nullptr;
    std::unique_ptr<ThemedWindow> window_;
    SiteDetailView* page_ = nullptr;

    void SetUp() override {
        SitesTest::SetUp();
        // The registry owns the controller and the test keeps a plain pointer. It lives until the
        // base TearDown clears the registry.
        detail_ = &registry_.put<SiteDetailController>(
            std::make_unique<SiteDetailController>([this] { return now_; }, &registry_));
        Site east = siteRow(kEast, "EPIT", "East Pit");
        // Two shifts of ten hours fill 20 of the 24, so this pit is the one whose shifts leave a
        // gap.
        east.shiftHours = 10;
        detail_->sites = QList<Site>{siteRow(kNorth, "NPIT", "North Pit"), siteRow(kSouth, "SPIT", "South Pit"), east};
        // One break at 12:00 for an hour on all days and one at 10:00 for 15 minutes on weekdays.
        // The later one is listed first, so a card that shows them by time must have sorted them.
        detail_->breaks = QList<SiteBreak>{breakRow("br-n", 720, 60), breakRow("br-n2", 600, 15, 31)};
        detail_->tanks = QList<DieselTank>{tankRow("tk-n1", "T1")};
        detail_->machines = QList<Machine>{unit("ex1"), unit("ex2"), unit("adt1", kNorth, MachineClass::adt)};
        // A chosen pit and no read running is the state in which the page shows its body.
        detail_->siteId = kNorth;
        detail_->busy = false;
    }
    void TearDown() override {
        // The page in the window points at both controllers, so it is destroyed while they still
        // exist.
        window_.reset();
        SitesTest::TearDown();
    }
    // Builds a new page from the state the controllers have now, so lists, rights and the chosen
    // pit are set before the call. A second call destroys the earlier page and the parts a test
    // took from it.
    SiteDetailView& open(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new SiteDetailView(*detail_, *c_, shell_, &window_->window);
        page_->resize(size);
        page_->show();
        redraw();
        return *page_;
    }
    void redraw() {
        settle();
        if (page_) page_->renderNow();
        settle();
    }
    // The doors ask the sites controller for rights and the shell for the pits it knows, and
    // opening one acts on those same two.
    Doors doors() { return {c_.get(), shell_}; }
    _Body* body() { return page_->body(); }
    // Looks the card up afresh at each call, since a change to the lists replaces the cards. A
    // pointer kept across redraw() may belong to a card that is gone.
    _OwnedCard* owned(SiteSection s) {
        for (_OwnedCard* c : body()->owned()->cards())
            if (c->section() == s) return c;
        return nullptr;
    }
    static QString shown(const QWidget* w) { return w && w->isVisibleTo(w->window()) ? "shown" : "none"; }
};

// A chosen pit wins over a running read: the body shows even when busy is set. Busy decides
// between the skeleton and the empty state, and only when no pit is chosen.
TEST_F(SiteDetailViewTest, TheSkeletonWhileTheMirrorIsReadElseNoSiteChosenElseTheBody) {
    struct Case {
        const char* what;
        std::optional<QString> site;
        bool busy;
        QString shows;
    } cases[] = {
        {"no site while the mirror is read", std::nullopt, true, "skeleton"},
        {"no site and nothing read", std::nullopt, false, "empty"},
        {"a site while the mirror is read", kNorth, true, "body"},
        {"a site", kNorth, false, "body"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        detail_->siteId = k.site;
        detail_->busy = k.busy;
        // A new page for each case, so no case depends on what the one before it had shown.
        open();
        const QWidget* w = page_->shown();
        // A part that was not needed is null and cannot equal the shown widget. What is neither
        // skeleton nor body counts as the empty state.
        EXPECT_EQ(w == page_->skeleton() ? "skeleton" : w == page_->body() ? "body" : "empty", k.shows);
        if (k.shows == "empty") {
            EXPECT_EQ(page_->findChild<QLabel*>("site.empty.title")->text(), "No site chosen");
        }
    }
}

// Here one page stays open through all steps, so the parts are made late, on a page that is
// already visible, and the body has to come back after them.
TEST_F(SiteDetailViewTest, TheSkeletonAndTheEmptyStateAreMadeWhenTheyFirstShowOnAShownPage) {
    open();
    EXPECT_EQ(page_->shown(), page_->body());
    EXPECT_EQ(page_->skeleton(), nullptr);  // a pit held opens on its body alone
    EXPECT_EQ(page_->empty(), nullptr);
    struct Step {
        const char* what;
        std::optional<QString> site;
        bool busy;
        QString shows;
    } steps[] = {
        {"the site let go while the mirror is read", std::nullopt, true, "skeleton"},
        {"nothing read", std::nullopt, false, "empty"},
        {"the site again", kNorth, false, "body"},
        {"let go again", std::nullopt, true, "skeleton"},
    };
    for (const auto& k : steps) {
        SCOPED_TRACE(k.what);
        detail_->siteId = k.site;
        detail_->busy = k.busy;
        redraw();
        const QWidget* w = page_->shown();
        EXPECT_EQ(w == page_->skeleton() ? "skeleton" : w == page_->body() ? "body" : "empty", k.shows);
        EXPECT_TRUE(w->isVisible());
        // A part added to a visible page starts with no useful size, so its height shows that it
        // was laid out to fill the page and not merely made.
        EXPECT_EQ(w->height(), page_->height());
    }
}

// The page is built by hand here, since open() runs several turns of events and renders in
// between, which would hide a column that settles late.
TEST_F(SiteDetailViewTest, TheFirstFrameStandsAtTheColumnsFullHeight) {
    // Shown and laid out once, as the first frame paints it: the column is
    // as tall as its parts at its width, and the next turn moves nothing.
    for (QSize size : {QSize(1440, 900), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        window_ = std::make_unique<ThemedWindow>(size);
        page_ = new SiteDetailView(*detail_, *c_, shell_, &window_->window);
        page_->resize(size);
        page_->show();
        // Delivers the pending layout requests and nothing else, so the heights below are those
        // after a single layout pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* column = body()->scroll()->widget();
        const int height = column->height();
        // The column has to be taller than the page, or the scroll area could stretch it and its
        // height would say nothing about its parts.
        EXPECT_GT(height, size.height());
        // Wrapped text makes the height depend on the width. The two agree only if the column was
        // measured at the width it really has.
        EXPECT_EQ(height, column->heightForWidth(column->width()));
        EXPECT_GE(body()->checklist()->height(), body()->checklist()->minimumSizeHint().height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(column->height(), height);
    }
}

// The breaks door opens with either right, the tanks door needs masterdata.manage, and editing,
// retiring and the shifts door need site.manage. A right held at the south pit opens nothing at
// the north one.
TEST_F(SiteDetailViewTest, TheHeaderAndTheDoorsAskTheRightsAtThisPit) {
    struct Case {
        const char* what;
        SitePermissions grants;
        bool manage;       // "Edit site", "Retire" and the shifts door
        bool breaks;       // "Edit fatigue breaks"
        bool tanks;        // "Edit diesel tanks"
    } cases[] = {
        {"site.manage and masterdata.manage everywhere", {{kOrgWide, {kSiteManage, kMasterdata}}}, true, true, true},
        {"site.manage here", {{kNorth, {kSiteManage}}}, true, true, false},
        {"masterdata.manage here", {{kNorth, {kMasterdata}}}, false, true, true},
        {"both rights at another pit only", {{kSouth, {kSiteManage, kMasterdata}}}, false, false, false},
        {"no right", {}, false, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Granted before the page is built, so the buttons are made under the rights of this case.
        grant(k.grants);
        open();
        _Header* header = body()->header();
        EXPECT_EQ(header->refresh()->text(), "Refresh");
        // A button without its right is not made at all, so the test looks for null and not for a
        // disabled button.
        EXPECT_EQ(header->edit() != nullptr, k.manage);
        EXPECT_EQ(header->retire() != nullptr, k.manage);
        EXPECT_EQ(body()->shifts()->door() != nullptr, k.manage);
        _OwnedCard* breaks = owned(SiteSection::breaks);
        EXPECT_EQ(breaks->door() != nullptr, k.breaks);
        if (!k.breaks) {
            // Where the door is missing a line of text stands in its place, and it exists only
            // then.
            EXPECT_EQ(breaks->noDoor()->text(), "No screen edits this yet");
        }
        EXPECT_EQ(owned(SiteSection::tanks)->door() != nullptr, k.tanks);
        // The doors that need no right.
        EXPECT_EQ(owned(SiteSection::factors)->door()->text(), "Open monthly factors");
        EXPECT_EQ(owned(SiteSection::fleet)->door()->text(), "Open Fleet");
        EXPECT_EQ(owned(SiteSection::people)->door()->text(), "Open People");
        EXPECT_EQ(owned(SiteSection::materials)->noDoor()->text(), "No screen edits this yet");
    }
}

// The button is off while a read runs, so a second read cannot be started from it. The same page
// is then redrawn to show that it comes back.
TEST_F(SiteDetailViewTest, RefreshReadsRefreshingAndWaitsWhileAReadRuns) {
    detail_->refreshing = true;
    open();
    EXPECT_EQ(body()->header()->refresh()->text(), "Refreshing");
    EXPECT_FALSE(body()->header()->refresh()->isEnabled());
    detail_->refreshing = false;
    redraw();
    EXPECT_EQ(body()->header()->refresh()->text(), "Refresh");
    EXPECT_TRUE(body()->header()->refresh()->isEnabled());
}

TEST_F(SiteDetailViewTest, ARetiredPitShowsRetiredAndReinstateSetsItActive) {
    // The list is taken as a copy, changed and set again as a whole, because a change to the copy
    // does not reach the controller.
    QList<Site> sites = detail_->sites();
    sites[0].isActive = false;
    detail_->sites = sites;
    open();
    EXPECT_EQ(body()->header()->activeTag()->text(), "Retired");
    ASSERT_TRUE(body()->header()->retire());
    EXPECT_EQ(body()->header()->retire()->text(), "Reinstate");
    QTest::mouseClick(body()->header()->retire(), Qt::LeftButton);
    // The write runs on its own after the click. The log of upserts starts empty, since the
    // fixture puts its rows on the server directly, so the first entry is this click's.
    ASSERT_TRUE(test::waitFor([&] { return !sent<Site>().isEmpty(); }));
    EXPECT_TRUE(sent<Site>().last().isActive);
    EXPECT_EQ(sent<Site>().last().id, kNorth);
    // The page is rendered on each try because the new state reaches the tag through a redraw. The
    // header is fetched again each time, as the change may have replaced it.
    ASSERT_TRUE(test::waitFor([&] {
        redraw();
        return body()->header()->activeTag()->text() == "Active";
    })) << "the page shows it at once";
    EXPECT_EQ(body()->header()->retire()->text(), "Retire");
}

// One red check makes the tag count the red ones alone: a missing fleet beside missing duties
// reads 1 to fix. Without a red one the amber ones are counted. An unread ledger takes its own
// checks out of the count and keeps the tag from reading Set up, hence 0 to check.
TEST_F(SiteDetailViewTest, TheStateTagCountsTheAnswerableUnmetChecks) {
    struct Case {
        const char* what;
        QList<std::pair<SiteGap, bool>> unmet;
        bool ledgerUnread;
        QString tag;
        StateTag::Tone tone;
    } cases[] = {
        {"every check met", {}, false, "Set up", StateTag::Tone::good},
        {"nothing unmet while the ledger is unread", {}, true, "0 to check", StateTag::Tone::warn},
        {"two amber ones", {{SiteGap::noDuties, false}, {SiteGap::noBreaks, false}}, false, "2 to check",
         StateTag::Tone::warn},
        {"a red one beside an amber one", {{SiteGap::noFleet, false}, {SiteGap::noDuties, false}}, false, "1 to fix",
         StateTag::Tone::bad},
        {"a red ledger one while unread is not answered", {{SiteGap::noShifts, false}}, true, "0 to check",
         StateTag::Tone::warn},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const StateTag tag = stateTag(withChecks(k.unmet), k.ledgerUnread);
        EXPECT_EQ(tag.text, k.tag);
        EXPECT_EQ(tag.tone, k.tone);
    }
    // On the page: the ledger is unread while the first read runs.
    detail_->refreshing = true;
    open();
    // Only the ending is compared, since the number follows from the prepared lists. It is enough
    // to rule out Set up while the ledger is unread.
    EXPECT_TRUE(body()->header()->stateTag()->text().endsWith(" to check") ||
                body()->header()->stateTag()->text().endsWith(" to fix"));
}

// Two shifts of 12 hours fill the day and give no warning. Two of 10 fill 20 hours, which is where
// the 4 in the text comes from. The same page is moved to the other pit, so the warning has to
// appear on a redraw.
TEST_F(SiteDetailViewTest, TheShiftsCardWarnsOfShiftsOtherThanTwelveHours) {
    open();
    EXPECT_EQ(body()->shifts()->warning(), nullptr);
    EXPECT_EQ(page_->findChild<QLabel*>("site.shifts.day")->text(), "06:00 - 18:00");
    detail_->siteId = kEast;
    redraw();
    ASSERT_TRUE(body()->shifts()->warning());
    EXPECT_EQ(body()->shifts()->warning()->text(),
              "Two 10-hour shifts leave 4 hours of the day in neither. A load captured in one of them has no shift to "
              "belong to.");
}

// The gap between cards is 12: at 600 two cards share 588 and get 294 each, at 900 three share 876
// and get 292. At 1100 the share is 358.67 and is rounded down, so three cards and two gaps take
// 1098 and still fit in the row.
TEST_F(SiteDetailViewTest, TheOwnedCardsStandInOneTwoOrThreeColumns) {
    struct Case {
        int width, columns, card;
    } cases[] = {{280, 1, 280}, {281, 1, 281}, {600, 2, 294}, {900, 3, 292}, {1100, 3, 358}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        EXPECT_EQ(ownedColumns(k.width), k.columns);
        EXPECT_EQ(ownedCardWidth(k.width), k.card);
    }
    ThemedWindow window({1440, 900});
    // The wrap is a child of the window but lives on the stack. Declared after the window, it is
    // destroyed first and takes itself off the window's children, so it is not deleted twice.
    _OwnedWrap wrap_(*detail_->overview(), doors(), &window.window);
    _OwnedWrap* wrap = &wrap_;
    EXPECT_EQ(wrap->cards().size(), 8) << "every section but the shifts";
    wrap->show();
    wrap->resize(600, wrap->height());
    // The columns are counted after the events are handled, since the resize reaches the cards
    // through the layout.
    settle();
    EXPECT_EQ(wrap->columns(), 2);
    // One pixel either way is allowed between the computed width and the one the layout gives.
    EXPECT_NEAR(wrap->cards()[0]->width(), 294, 1);
    wrap->resize(1100, wrap->height());
    settle();
    EXPECT_EQ(wrap->columns(), 3);
}

// The first line is the unit under the card's number and follows the count: one tank reads tank,
// none reads tanks. The lines after it are the details, or one sentence when there are none.
TEST_F(SiteDetailViewTest, EachOwnedCardReadsItsLines) {
    open();
    EXPECT_EQ(owned(SiteSection::fleet)->lines(),
              (QStringList{"machines still selectable", "Excavators 2  \u00b7  ADT 1"}));
    // The break at 10:00 comes first although it is second in the list. The last line adds the
    // minutes of both: 60 and 15 make 75.
    EXPECT_EQ(owned(SiteSection::breaks)->lines(),
              (QStringList{"breaks a day", "10:00 - 10:15 \u00b7 Weekdays", "12:00 - 13:00",
                           "75 minutes off the clock"}))
        << "a weekday break shows its days; an every-day one its window alone";
    EXPECT_EQ(owned(SiteSection::tanks)->lines(), (QStringList{"tank", "T1 \u00b7 T1 main tank \u00b7 60000 L"}));
    EXPECT_EQ(owned(SiteSection::factors)->lines(), (QStringList{"months on record", "No factors in any month"}));
    // The one hauler is adt1: the two excavators are in the fleet but not in this figure.
    EXPECT_EQ(owned(SiteSection::truckFactors)->lines(),
              (QStringList{"figures filed", "1 haulers priced by these"}));
    // With both lists empty each card falls back to its sentence, and the count still reads 0
    // instead of being left blank.
    detail_->tanks = QList<DieselTank>{};
    detail_->breaks = QList<SiteBreak>{};
    redraw();
    EXPECT_EQ(owned(SiteSection::tanks)->lines(), (QStringList{"tanks", "Bowsers are added in Fleet"}));
    EXPECT_EQ(page_->findChild<QLabel*>("site.owned.tanks.count")->text(), "0");
    EXPECT_EQ(owned(SiteSection::breaks)->lines(), (QStringList{"breaks a day", "No minutes come off the clock"}));
}

// Two states in which the ledger's checks have no answer: still being read, and read without
// success. The first hides the figures behind the skeleton, the second shows them with a warning
// above.
TEST_F(SiteDetailViewTest, TheRunningCardIsASkeletonWhileTheLedgerIsPendingAndWarnsAfterAFailedRead) {
    detail_->refreshing = true;
    open();
    EXPECT_TRUE(body()->running()->slot()->loading());
    EXPECT_EQ(body()->running()->slot()->slotName(), "site.running");
    // The tiles do not exist while the skeleton stands, so a figure that is not known yet cannot
    // be taken for a zero.
    EXPECT_EQ(body()->running()->tile("Shifts captured"), nullptr);
    // The two checks that need the ledger are left out of the list and counted in this line, so
    // they read neither as met nor as unmet.
    EXPECT_EQ(body()->checklist()->ledgerLine()->text(), "2 more wait on the ledger, which is still being read.");
    // The read is ended before the failure is set, so the page has a finished read that failed and
    // not one still running.
    detail_->refreshing = false;
    detail_->serverFailed = true;
    redraw();
    EXPECT_FALSE(body()->running()->slot()->loading());
    ASSERT_FALSE(body()->running()->warnings().isEmpty());
    EXPECT_TRUE(body()->running()->warnings().first()->text().startsWith("The last read of the server failed"));
    EXPECT_EQ(body()->running()->warnings().first()->tone(), _Warning::Tone::bad);
    EXPECT_EQ(body()->checklist()->ledgerLine()->text(),
              "2 more cannot be answered: the last read of the server failed, and an empty answer would be a fact "
              "about the read rather than about the pit.");
    EXPECT_TRUE(body()->running()->tile("Shifts captured")) << "the figures stand under the warning";
}

// A bar needs something to measure against: the captured bar needs shifts owed, and the moved bar
// a plan. In the second case 1000 moved against 2000 planned is 50.0%, and 2000 is written 2.0k.
// With no plan both tiles show a dash, so a missing plan does not read as a plan of zero.
TEST_F(SiteDetailViewTest, TheRunningTilesAndNoteReadTheMonthsFigures) {
    struct Case {
        const char* what;
        int owed, days;
        std::optional<double> plan;
        bool plansComplete, loadsComplete;
        bool capturedBar, movedBar;
        QString same, against, note;
        int warnings;
    } cases[] = {
        {"nothing owed, no plan, one day", 0, 1, std::nullopt, true, true, false, false, "\u2014", "\u2014",
         "BCM moved covers 1 production day ending", 0},
        {"owed, planned, seven days, both reads capped", 4, 7, 2000, false, false, true, true, "2.0k", "50.0%",
         "BCM moved covers 7 production days ending", 2},
    };
    ThemedWindow window({1440, 900});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SiteOverview o = withChecks({});
        SiteRunning& r = o.running;
        r.month = {QDateTime(QDate(2026, 7, 1), QTime(0, 0)), QDateTime(QDate(2026, 8, 1), QTime(0, 0))};
        // The count stops at 06:00 on the 14th, the end of the last full production day, and the
        // note names that moment.
        r.countedTo = QDateTime(QDate(2026, 7, 14), QTime(6, 0));
        r.shiftsCaptured = 2;
        r.shiftsOwed = k.owed;
        r.productionDays = k.days;
        r.movedBcm = 1000;
        r.planSameDays = k.plan;
        r.plansComplete = k.plansComplete;
        r.loadsComplete = k.loadsComplete;
        // The week ends where the count does, so its seven days run from 06:00 on the 7th to 06:00
        // on the 14th.
        r.week = CountedWindow::whole({QDateTime(QDate(2026, 7, 7), QTime(6, 0)), r.countedTo});
        auto* card = new _RunningCard(o, false, false, &window.window);
        EXPECT_EQ(card->tile("Shifts captured")->options().planFraction.has_value(), k.capturedBar);
        EXPECT_EQ(card->tile("BCM moved")->options().planFraction.has_value(), k.movedBar);
        EXPECT_EQ(card->tile("BCM moved")->subText(), QString::number(k.days) + " production days")
            << "the tile keeps its plural";
        EXPECT_EQ(card->tile("Plan, same days")->valueText(), k.same);
        EXPECT_EQ(card->tile("Against plan")->valueText(), k.against);
        // This tile stays a dash even when the plan for the same days is set: the two are separate
        // figures and one does not stand in for the other.
        EXPECT_EQ(card->tile("Planned BCM")->valueText(), "\u2014");
        EXPECT_EQ(card->tile("Plan, same days")->subText(),
                  k.plan ? "the plan for exactly these days" : "no plan filed for these days");
        EXPECT_TRUE(card->note()->text().startsWith(k.note + " 06:00 on 14 Jul. A shift still running"))
            << card->note()->text().toStdString();
        // Each capped read gives a warning of its own: with both plans and loads incomplete there
        // are two.
        EXPECT_EQ(card->warnings().size(), k.warnings);
        EXPECT_EQ(card->tile("Stops open")->subText(), "nothing down");
        // The window would keep the card as its child until the end of the test, so it is deleted
        // here and the next case starts with an empty window.
        delete card;
    }
}

// Met and unmet rows are kept in two lists, and the title counts the unmet ones alone. The first
// card has its own scope, so it is gone from the window before the second is made.
TEST_F(SiteDetailViewTest, TheChecklistListsTheUnmetThenTheMet) {
    ThemedWindow window({1440, 900});
    {
        _ChecklistCard card(withChecks({}), false, false, doors(), &window.window);
        EXPECT_EQ(card.title(), "Nothing outstanding");
        EXPECT_EQ(card.subtitle(), "Every line below is clear.");
        EXPECT_EQ(card.met().size(), 13);
        EXPECT_EQ(card.ledgerLine(), nullptr);
        // A met row has nothing to act on, so it carries no door, no line in the door's place and
        // no reason.
        for (_CheckRow* row : card.met()) {
            EXPECT_EQ(row->door(), nullptr);
            EXPECT_EQ(row->noDoor(), nullptr);
            EXPECT_EQ(row->why(), nullptr);
        }
    }
    _ChecklistCard card(withChecks({{SiteGap::neverMetered, true}, {SiteGap::noDuties, false}}), false, false, doors(),
                        &window.window);
    EXPECT_EQ(card.title(), "2 to look at");
    ASSERT_EQ(card.unmet().size(), 2);
    // The metering gap was given first above but comes second here, as it stands last among the
    // checks.
    EXPECT_EQ(card.unmet()[0]->gap(), SiteGap::noDuties) << "in the checks' order";
    EXPECT_EQ(card.unmet()[0]->noDoor()->text(), "Add duties \u2014 no screen does this yet");
    // The count shown is the 3 that withChecks() sets for a pair marked true.
    EXPECT_EQ(card.unmet()[1]->count()->text(), "3");
    EXPECT_EQ(card.unmet()[1]->door()->text(), "Open Fleet");
    EXPECT_EQ(card.met().size(), 11);
}

// Where a screen opens for reading, the door stays without rights. The two that lead into the
// editor, for the shift hours and the breaks, go away. Materials and duties have no door in either
// case.
TEST_F(SiteDetailViewTest, EveryGapOpensItsScreenWithTheRightsItNeeds) {
    struct Case {
        SiteGap gap;
        QString withRights;     // the door's label with every right; empty: none
        QString withoutRights;  // with none
    } cases[] = {
        {SiteGap::noMonthlyRate, "Open monthly factors", "Open monthly factors"},
        {SiteGap::noFleet, "Open Fleet", "Open Fleet"},
        {SiteGap::noMaterials, "", ""},
        {SiteGap::noTruckClassFactors, "Open Fleet", "Open Fleet"},
        {SiteGap::noShifts, "Open a logsheet at this pit", "Open a logsheet at this pit"},
        {SiteGap::shiftHoursDoNotTile, "Edit shift hours", ""},
        {SiteGap::machinesWithoutBcm, "Open Fleet", "Open Fleet"},
        {SiteGap::factorsCarried, "Open monthly factors", "Open monthly factors"},
        {SiteGap::noPlan, "File a plan on the logsheet", "File a plan on the logsheet"},
        {SiteGap::noBreaks, "Edit fatigue breaks", ""},
        {SiteGap::noDuties, "", ""},
        {SiteGap::noPeople, "Open People", "Open People"},
        {SiteGap::neverMetered, "Open Fleet", "Open Fleet"},
    };
    const Site north = siteRow(kNorth, "NPIT", "North Pit");
    for (bool rights : {true, false}) {
        // The rights are granted at this pit alone and not for the organisation, so the doors have
        // to ask by the pit's id.
        grant(rights ? SitePermissions{{kNorth, {kSiteManage, kMasterdata}}} : SitePermissions{});
        for (const auto& k : cases) {
            SCOPED_TRACE((enumName(k.gap) + (rights ? " with the rights" : " without")).toStdString());
            const std::optional<Door> door = _doorForGap(k.gap, north, doors());
            const QString expected = rights ? k.withRights : k.withoutRights;
            // A missing door becomes an empty text, so it matches the empty labels in the table
            // and needs no branch of its own.
            EXPECT_EQ((door ? door->label : QString()).toStdString(), expected.toStdString());
        }
    }
    // The doors lead where they say.
    grant({{kNorth, {kSiteManage, kMasterdata}}});
    _doorForGap(SiteGap::noFleet, north, doors())->open();
    EXPECT_EQ(shell_->page(), ShellPage::fleet);
    _doorForGap(SiteGap::noPeople, north, doors())->open();
    EXPECT_EQ(shell_->page(), ShellPage::users);
    _doorForGap(SiteGap::noPlan, north, doors())->open();
    EXPECT_EQ(shell_->page(), ShellPage::destination);
    // The door also sets the shell's filter to this pit, since otherwise the logsheet could open
    // on another pit.
    EXPECT_EQ(shell_->filter().site().code, "NPIT");
    _doorForGap(SiteGap::noMonthlyRate, north, doors())->open();
    EXPECT_EQ(shell_->page(), ShellPage::siteFactors);
    // The factors page takes its pit from the sites controller, so the door has to set it there as
    // well as change the shell's page.
    EXPECT_EQ(c_->factorsSite()->id, kNorth);
    _doorFor(SiteSection::tanks, north, doors())->open();
    EXPECT_EQ(shell_->page(), ShellPage::siteEditor);
    // The section's door opens the shared editor and tells it which part to show, here the tanks.
    EXPECT_EQ(c_->focus(), "tanks");
}

// The logsheet doors go through the shell's own list of pits, found by code. A pit that is missing
// there gets no door whatever the rights are.
TEST_F(SiteDetailViewTest, APitTheShellDoesNotKnowGetsNoLogsheetDoor) {
    const Site east = siteRow(kEast, "EPIT", "East Pit");
    EXPECT_FALSE(_doorForGap(SiteGap::noShifts, east, doors()));
    EXPECT_FALSE(_doorForGap(SiteGap::noPlan, east, doors()));
    EXPECT_TRUE(_doorForGap(SiteGap::noShifts, siteRow(kNorth, "npit", "North Pit"), doors()))
        << "the code is matched without case";
    detail_->siteId = kEast;
    open();
    bool seen = false;
    // On the page the same gap keeps its row, with a line of text where the door would be.
    for (_CheckRow* row : body()->checklist()->unmet()) {
        if (row->gap() != SiteGap::noPlan) continue;
        seen = true;
        EXPECT_EQ(row->door(), nullptr);
        EXPECT_EQ(row->noDoor()->text(), "File a plan on the logsheet \u2014 no screen does this yet");
    }
    // The loop would pass without checking anything if the row were absent, so its presence is
    // asserted too.
    EXPECT_TRUE(seen);
}

// Parts are told apart by address: the same pointer means the part was kept, another one that it
// was made again. Keeping a part also keeps what the user was doing in it.
TEST_F(SiteDetailViewTest, AChangeMakesAgainOnlyThePartsItTouchesAndKeepsTheKeyboard) {
    open();
    _Header* header = body()->header();
    _OwnedWrap* owned = body()->owned();
    _RunningCard* running = body()->running();
    QPushButton* factors = page_->findChild<QPushButton*>("site.owned.factors.door");
    ASSERT_TRUE(factors);
    // The focus is put on a door inside the part about to be replaced, since that is the one that
    // would lose it.
    factors->setFocus(Qt::TabFocusReason);
    // A new tank: the owned cards and the checklist change, the header and the running card stay.
    detail_->tanks = QList<DieselTank>{tankRow("tk-n1", "T1"), tankRow("tk-n2", "T2")};
    redraw();
    EXPECT_EQ(body()->header(), header);
    EXPECT_EQ(body()->running(), running);
    EXPECT_NE(body()->owned(), owned);
    // The focused door was destroyed with its card. The object name is what carries the focus over
    // to the new door, so door names have to stay the same when cards are remade.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), "site.owned.factors.door") << "the keyboard goes back to the same door";
    EXPECT_NE(focus, factors);
}

// The walk is compared by object names. The first four are fixed, as the header and the shifts
// door come before the cards. After them only the order of a few doors is checked, because which
// checklist doors exist follows from the pit's gaps.
TEST_F(SiteDetailViewTest, TabWalksRefreshTheHeaderAndEveryDoorInReadingOrder) {
    open();
    QStringList walk;
    for (QWidget* w : site_parts::tabWalk(page_)) walk << w->objectName();
    ASSERT_GE(walk.size(), 3);
    EXPECT_EQ(walk.mid(0, 4), (QStringList{"site.refresh", "site.edit", "site.retire", "site.owned.shifts"}));
    const qsizetype fleet = walk.indexOf("site.owned.fleet.door");
    const qsizetype factors = walk.indexOf("site.owned.factors.door");
    EXPECT_LT(factors, fleet);
    // The pattern finds the first checklist door whatever gap it belongs to, so the test does not
    // depend on which checks are unmet.
    EXPECT_GT(walk.indexOf(QRegularExpression("^site.check\\..*\\.door$")), fleet) << "the checklist last";
}

// Looks at each widget below the page and not at the page alone, and names the one at fault, since
// a sheet set on a child would override the theme there.
TEST_F(SiteDetailViewTest, ThePageHoldsNoStyleSheetOfItsOwn) {
    open();
    for (QWidget* w : page_->findChildren<QWidget*>()) EXPECT_TRUE(w->styleSheet().isEmpty()) << w->objectName().toStdString();
}

// Makes pictures for the eye and asserts nothing. Two themes, two sizes and two pits at three
// scroll positions give 24, and the state while the ledger is read adds four more.
TEST_F(SiteDetailViewTest, Screenshots) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        for (QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            for (const auto& [name, site] : {std::pair{"north", kNorth}, std::pair{"east", kEast}}) {
                detail_->siteId = site;
                // Set again for each picture, so these show the figures and not the skeleton.
                detail_->refreshing = false;
                open(size, b);
                window_->grab(QStringLiteral("site_detail_%1_%2_%3.png").arg(name).arg(size.width()).arg(theme));
                // The running card and the checklist, further down.
                for (int step : {1, 2}) {
                    QScrollBar* bar = body()->scroll()->verticalScrollBar();
                    // The bar's range is known because open() has already laid the column out. The
                    // first step goes to the middle and the second to the end, whatever the
                    // height.
                    bar->setValue(step == 1 ? bar->maximum() / 2 : bar->maximum());
                    window_->grab(QStringLiteral("site_detail_%1_%2_%3_down%4.png")
                                      .arg(name)
                                      .arg(size.width())
                                      .arg(theme)
                                      .arg(step));
                }
            }
            detail_->siteId = kNorth;
            // Set before open(), so the page is built in this state. It is taken back after the
            // picture, as the controller outlives the page and the next size starts from it.
            detail_->refreshing = true;
            open(size, b);
            window_->grab(QStringLiteral("site_detail_ledger_read_%1_%2.png").arg(size.width()).arg(theme));
            detail_->refreshing = false;
        }
    }
}

}  // namespace
}  // namespace qrd::test::sites_pages
