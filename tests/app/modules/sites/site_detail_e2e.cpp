// The site detail page end to end: the program in this process against a
// local backend pinned at the demo mine's instant (reset before the test),
// with the fixture's East Pit, signed in as the organisation admin.
//
// North Pit opened from the site list shows the demo's month; its rate and
// hours card opens the factors page and back returns here; "Edit diesel
// tanks" opens the editor at the tanks and "Cancel" returns here. East Pit
// shows its red gaps to fix and no logsheet door (the shell has no such
// pit). With the server cut off, Refresh ends in the failure warning over
// the figures held, and "Retire" shows "Retired" at once and lands once the
// server is back. Tab walks Refresh, the header and every door in reading
// order, and Enter opens one. The site supervisor gets only Refresh in the
// header and "No screen edits this yet" where a door needs a right.
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <map>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/status_pill.h"
#include "app/modules/sites/controllers/site_detail_controller.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/views/site_detail_view.h"
#include "app/modules/sites/views/site_editor_view.h"
#include "app/modules/sites/views/site_factors_view.h"
#include "app/modules/sites/views/site_view_parts.h"
#include "app/modules/sites/views/sites_view.h"
#include "support/program_bed.h"
#include "tests/app/modules/sites/sites_flow.h"

namespace qrd::test {
namespace {

using namespace site_detail_page;

const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kSiteSup = QStringLiteral("sitesup@kestrel.test");
const QString kNorthPit = QStringLiteral("c0000000-0000-4000-8000-000000000001");

class SiteDetailFlow : public SitesFlowBed {
protected:
    SiteDetailController& detail() { return Registry::instance().find<SiteDetailController>(); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
        if (auto* p = page<SiteDetailView>()) p->renderNow();
        QApplication::processEvents();
    }
    // The page once the pit's ledger has been read from the server.
    SiteDetailView* shownFor(const QString& id) {
        EXPECT_TRUE(waitFor([&] {
            auto* p = page<SiteDetailView>();
            return p && Registry::instance().tryFind<SiteDetailController>() && detail().siteId() == id &&
                   !detail().busy() && !detail().refreshing() && detail().hydrations() > 0 &&
                   p->body()->isVisibleTo(p);
        }, 30000)) << "page " << (page<SiteDetailView>() != nullptr) << " site "
                    << detail().siteId().value_or("-").toStdString() << " busy " << detail().busy() << " refreshing "
                    << detail().refreshing() << " hydrations " << detail().hydrations() << " error "
                    << detail().error().value_or("-").toStdString();
        settle();
        return page<SiteDetailView>();
    }
};

TEST_F(SiteDetailFlow, TheAdminReadsNorthPitFollowsItsDoorsAndRetiresEastPitOffline) {
    ASSERT_EQ(backend().admin("POST", "/fixture", {{"name", "sites_new_pit"}}).status, 200);
    startSignedIn(kOrgAdmin, NavId::dashboard);
    shell().showSites();
    ASSERT_TRUE(waitFor([&] {
        auto* list = page<SitesView>();
        return list && !sites().busy() && list->card(kNorthPit);
    }, 30000));
    // Enter on North Pit's card opens its page.
    QWidget* card = page<SitesView>()->card(kNorthPit);
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    SiteDetailView* view = shownFor(kNorthPit);
    ASSERT_TRUE(view);

    // The demo's month: shifts captured, some not signed off, every day
    // planned but the day before yesterday.
    _RunningCard* running = view->body()->running();
    ASSERT_TRUE(running->tile("Shifts captured"));
    EXPECT_GT(running->tile("Shifts captured")->valueText().toInt(), 0);
    EXPECT_GT(running->tile("Awaiting sign-off")->valueText().toInt(), 0);
    EXPECT_EQ(running->tile("Days planned")->valueText(), "30");
    EXPECT_EQ(running->tile("Days planned")->subText(), "of 31 in the month");
    screenshot("site_detail_flow_north.png");

    // Rate and hours, and back; the tanks in the editor, and Cancel.
    auto* factors = view->findChild<QPushButton*>("site.owned.factors.door");
    ASSERT_TRUE(factors);
    factors->click();
    ASSERT_TRUE(waitFor([&] { return page<SiteFactorsView>() != nullptr; }));
    shell().backFromSitePage();
    view = shownFor(kNorthPit);
    auto* tanks = view->findChild<QPushButton*>("site.owned.tanks.door");
    ASSERT_TRUE(tanks);
    tanks->click();
    ASSERT_TRUE(waitFor([&] { return page<SiteEditorView>() != nullptr; }));
    EXPECT_TRUE(page<SiteEditorView>()->focusesTanks());
    page<SiteEditorView>()->cancel();
    view = shownFor(kNorthPit);

    // By keyboard: Refresh, the header's buttons, then every door in reading order.
    const QList<QWidget*> walk = site_parts::tabWalk(view);
    ASSERT_GE(walk.size(), 3 + 7);
    EXPECT_EQ(walk[0]->objectName(), "site.refresh");
    EXPECT_EQ(walk[1]->objectName(), "site.edit");
    EXPECT_EQ(walk[2]->objectName(), "site.retire");
    walk[0]->setFocus();
    for (int i = 1; i < walk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), walk[i]) << i;
    }
    auto* fleet = view->findChild<QPushButton*>("site.owned.fleet.door");
    fleet->setFocus();
    QTest::keyClick(fleet, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell().page() == ShellPage::fleet; }));

    // East Pit: red gaps to fix, and no logsheet door for a pit the shell lacks.
    const std::optional<Site> east = siteByCode("EPIT");
    ASSERT_TRUE(east);
    sites().openDetail(*east);
    view = shownFor(east->id);
    EXPECT_TRUE(view->body()->header()->stateTag()->text().endsWith(" to fix"));
    for (_CheckRow* row : view->body()->checklist()->unmet())
        if (row->gap() == SiteGap::noShifts || row->gap() == SiteGap::noPlan) {
            EXPECT_EQ(row->door(), nullptr);
            EXPECT_TRUE(row->noDoor()->text().endsWith(" \u2014 no screen does this yet"));
        }
    screenshot("site_detail_flow_east.png");

    // Offline: Refresh ends in the failure warning over the figures held;
    // Retire shows at once and lands once the server is back.
    cutOff();
    view->body()->header()->refresh()->click();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return !detail().refreshing() && detail().serverFailed();
    }, 30000));
    settle();
    running = view->body()->running();
    ASSERT_FALSE(running->warnings().isEmpty());
    EXPECT_TRUE(running->warnings().first()->text().startsWith("The last read of the server failed"));
    EXPECT_TRUE(running->tile("Shifts captured")) << "the figures held stay shown";
    view->body()->header()->retire()->click();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return view->body()->header()->activeTag()->text() == "Retired";
    }, 15000));
    restore();
    ASSERT_TRUE(queueDrained());
    const Answer a = backend().get("/rest/v1/sites?select=active&id=eq." + east->id, backend().token(kOrgAdmin));
    ASSERT_EQ(a.status, 200);
    EXPECT_FALSE(a.rows()[0].toObject()["active"].toBool());
}

TEST_F(SiteDetailFlow, TheSiteSupervisorGetsOnlyRefreshAndNoDoorsNeedingARight) {
    startSignedIn(kSiteSup, NavId::dashboard);
    shell().showSites();
    ASSERT_TRUE(waitFor([&] { return page<SitesView>() && !sites().busy() && siteByCode("NPIT"); }, 30000));
    sites().openDetail(*siteByCode("NPIT"));
    SiteDetailView* view = shownFor(kNorthPit);
    ASSERT_TRUE(view);
    _Header* header = view->body()->header();
    EXPECT_TRUE(header->refresh());
    EXPECT_EQ(header->edit(), nullptr);
    EXPECT_EQ(header->retire(), nullptr);
    EXPECT_EQ(view->body()->shifts()->door(), nullptr);
    // Each door that needs a right the supervisor lacks at the pit says so.
    const std::map<SiteSection, bool> needs{{SiteSection::breaks, sites().canManageBreaks(kNorthPit)},
                                            {SiteSection::tanks, sites().canManageTanksAt(kNorthPit)},
                                            {SiteSection::materials, false},
                                            {SiteSection::duties, false}};
    for (_OwnedCard* card : view->body()->owned()->cards()) {
        auto it = needs.find(card->section());
        if (it == needs.end()) continue;
        SCOPED_TRACE(enumName(card->section()).toStdString());
        EXPECT_EQ(card->door() != nullptr, it->second);
        if (!it->second) {
            ASSERT_TRUE(card->noDoor());
            EXPECT_EQ(card->noDoor()->text(), "No screen edits this yet");
        }
    }
}

}  // namespace
}  // namespace qrd::test
