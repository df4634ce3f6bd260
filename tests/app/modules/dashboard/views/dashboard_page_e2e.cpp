// The dashboard page end to end in the real program, the demo mine at its
// pinned instant. The mine manager opens Dashboard and gets the mine
// manager's board under the strip; with every request cut off the next
// refresh (the strip's refresh button, by keyboard: the pull's keyboard
// form) shows the offline notice and the as-of footer, and after the backend
// returns the first refresh clears both. The tally clerk then gets the
// clerk's board, whose bar has no interval action, and the shift supervisor
// the shift supervisor's board; with every Kestrel site closed the empty
// state takes the board's place and the strip still works.
#include <QLabel>
#include <algorithm>
#include <QTest>

#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/filter_button.h"
#include "app/components/common/small_controls.h"
#include "app/data/app_repository.h"
#include "app/data/services/auth_service.h"
#include "app/records/site.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/modules/dashboard/views/dashboard_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

class DashboardPageFlow : public PinnedProgramBed {
protected:
    DashboardScopeController& dash() { return Registry::instance().find<DashboardScopeController>(); }
    DashboardView* page() { return program_->window().findChild<DashboardView*>(); }
    bool refreshed() { return dash().refreshedAt().has_value() && !dash().refreshing(); }
    // Enter on the strip's refresh button, reached by Tab from the filters button.
    void refreshByKeyboard() {
        FilterStrip* strip = page()->strip()->bar()->strip();
        strip->filtersButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), strip->refreshControl()->button());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The program started afresh on this computer, `email` signed in on
    // Dashboard and its first refresh answered: the one before signs out first.
    void relaunchAs(const QString& email) {
        QFuture<void> out = Registry::instance().find<AuthService>().signOut();
        ASSERT_TRUE(waitFor([&] { return out.isFinished(); }));
        program_.reset();
        startSignedIn(email, NavId::dashboard);
        ASSERT_TRUE(waitFor([&] { return page() && page()->isVisible(); }));
        ASSERT_TRUE(waitFor([&] { return refreshed(); }, 60000)) << "the first refresh never reached the server";
    }
};

TEST_F(DashboardPageFlow, EachRolesBoardAndTheManagersOfflineAndBack) {
    startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::dashboard);
    ASSERT_TRUE(waitFor([&] { return page() && page()->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return refreshed(); }, 60000)) << "the first refresh never reached the server";
    EXPECT_TRUE(dash().active());
    EXPECT_EQ(page()->boardKind(), dashboard_page::BoardKind::mineManager);
    ASSERT_TRUE(page()->board());
    EXPECT_EQ(page()->board()->objectName(), "dash.board.mineManager");
    EXPECT_FALSE(page()->offlineNotice());
    screenshot(QStringLiteral("dash_page_e2e_1440x900_light.png"));

    // Cut off: the next refresh shows the notice and the footer.
    cutOff();
    refreshByKeyboard();
    ASSERT_TRUE(waitFor([&] { return page()->offlineNotice() && page()->footer(); }, 60000));
    EXPECT_EQ(page()->offlineNotice()->objectName(), "dash.offline");
    EXPECT_EQ(page()->footer()->objectName(), "dash.footer");
    // The failed read has the sync service look at once: the shell's pill turns offline too.
    ASSERT_TRUE(waitFor(
        [] { return Registry::instance().find<ShellController>().syncState.get() == shell::SyncState::offline; }));
    screenshot(QStringLiteral("dash_page_offline_e2e_1440x900_light.png"));
    restore();
    ASSERT_TRUE(waitFor([] { return Registry::instance().find<SyncService>().isOnline(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 60000));
    refreshByKeyboard();
    ASSERT_TRUE(waitFor([&] { return !page()->offlineNotice() && !page()->footer(); }, 60000));

    // Each role signed in on this computer gets its own board; only the
    // tally clerk's bar has no interval action.
    const struct {
        const char* email;
        DashboardVariant variant;
        dashboard_page::BoardKind kind;
        const char* key;
        bool interval;
    } roles[] = {
        {"clerk@kestrel.test", DashboardVariant::tallyClerk, dashboard_page::BoardKind::tallyClerk,
         "dash.board.tallyClerk", false},
        {"shiftsup@kestrel.test", DashboardVariant::shiftSupervisor, dashboard_page::BoardKind::shiftSupervisor,
         "dash.board.shiftSupervisor", true},
    };
    for (const auto& role : roles) {
        SCOPED_TRACE(role.email);
        relaunchAs(QString::fromLatin1(role.email));
        EXPECT_EQ(dash().variant(), role.variant);
        ASSERT_TRUE(waitFor([&] { return page()->boardKind() == role.kind; }));
        ASSERT_TRUE(page()->board());
        EXPECT_EQ(page()->board()->objectName(), QLatin1String(role.key));
        EXPECT_EQ(page()->strip()->bar()->strip()->refreshControl()->hasIntervalAction(), role.interval);
        EXPECT_TRUE(dash().active());
        EXPECT_FALSE(page()->offlineNotice());
    }

    // Every Kestrel site closed: sites load, none is open. The change reaches
    // the mirror by the realtime feed; the board reads its sites at its next
    // refresh, here the strip's.
    const Answer closed = backend().admin("POST", "/fixture", {{"name", "dash_sites_closed"}});
    ASSERT_EQ(closed.status, 200) << closed.body.constData();
    ASSERT_TRUE(waitFor(
        [] {
            const QList<Site> sites = AppRepository::instance().getLocal<Site>();
            return !sites.isEmpty() &&
                   std::none_of(sites.begin(), sites.end(), [](const Site& s) { return s.isActive; });
        },
        30000))
        << "the closed sites never reached the mirror";
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 60000));
    refreshByKeyboard();
    ASSERT_TRUE(waitFor([&] { return page()->noSites() != nullptr; }, 30000));
    auto* title = page()->noSites()->findChild<QLabel*>(QStringLiteral("dash.noSites.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "No site is open to you on this board");
    EXPECT_FALSE(page()->board());
    screenshot(QStringLiteral("dash_page_nosite_e2e_1440x900_light.png"));
    // The strip still works: its refresh still runs.
    ASSERT_TRUE(waitFor([&] { return !dash().refreshing(); }, 60000));
    int runs = 0;
    QObject::connect(dash().refreshing.signal(), &ObservableSignal::changed, page(),
                     [&] { runs += dash().refreshing() ? 1 : 0; });
    refreshByKeyboard();
    ASSERT_TRUE(waitFor([&] { return runs == 1 && !dash().refreshing(); }, 30000)) << "runs " << runs;
    EXPECT_TRUE(page()->noSites());
}

}  // namespace
}  // namespace qrd::test
