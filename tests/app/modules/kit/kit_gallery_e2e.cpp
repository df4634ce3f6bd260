// The card kit end to end in the real program on the pinned demo mine, the
// North Pit clerk signed in: the logsheet and downtime pages, which draw with
// the kit's tile, filter button, plan bar and plan card, show and work; the
// kit gallery laid over the shell's page shows every element, and each of its
// tappable elements is reached by Tab and acts on Space and on Enter; a load
// taken on the logsheet while the backend is cut off shows at once, the
// gallery's sync line counts it unsent, and after the backend is back it
// reaches the server once and the line reads all sent. Screenshots of the
// three, light and dark, at three window sizes.
#include <QJsonObject>
#include <QLabel>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/chart_key.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/cards/plan_card.h"
#include "app/components/cards/stat_strip.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/cards/step_button.h"
#include "app/components/cards/sync_line.h"
#include "app/modules/downtime/views/downtime_filters.h"
#include "app/modules/downtime/views/downtime_view.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/platform/theme_service.h"
#include "support/kit_gallery.h"

namespace qrd::test {
namespace {

class KitFlow : public LogsheetBed {
protected:
    ShellFrame* frame() {
        for (auto* f : program_->window().findChildren<ShellFrame*>())
            if (f->isVisible()) return f;
        return nullptr;
    }
    KitGallery* showGallery() {
        ShellFrame* f = frame();
        if (!f || !f->page()) {
            ADD_FAILURE() << "no shell page region";
            return nullptr;
        }
        auto* shell = &Registry::instance().find<ShellController>();
        auto* gallery = KitGallery::showOver(f->page(), &Registry::instance().find<SyncService>(),
                                             [shell] { return shell->now.get(); });
        settle();
        return gallery;
    }
    DowntimeView* downtimePage() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<DowntimeView*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    static QString themeName(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }
};

TEST_F(KitFlow, TheGalleryShowsEveryElementAndEachTappableActsOnTabSpaceAndEnter) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QString(), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    EXPECT_TRUE(onPage<PlanBar>(QStringLiteral("plan_bar"))) << "the logsheet draws its plan bars";
    KitGallery* gallery = showGallery();
    ASSERT_TRUE(gallery);
    // Every element, in its content and its loading form.
    EXPECT_GE(gallery->findChildren<StepButton*>().size(), 2);
    EXPECT_GE(gallery->findChildren<FilterButton*>().size(), 2);
    EXPECT_TRUE(gallery->findChild<StatStrip*>());
    int loadingTiles = 0, tiles = 0;
    for (auto* t : gallery->findChildren<StatTile*>()) (t->loading() ? loadingTiles : tiles) += 1;
    EXPECT_GE(tiles, 3);
    EXPECT_GE(loadingTiles, 1);
    EXPECT_GE(gallery->findChildren<AchievementGauge*>().size(), 5);
    EXPECT_GE(gallery->findChildren<AchievementGaugeSkeletonBar*>().size(), 2);
    EXPECT_TRUE(gallery->findChild<ChartKeyBar*>() && gallery->findChild<ChartKeyDash*>() &&
                gallery->findChild<ChartKeyDiamond*>());
    EXPECT_GE(gallery->findChildren<DashCard*>().size(), 6);
    EXPECT_GE(gallery->findChildren<CardEmptyLine*>().size(), 2);
    EXPECT_TRUE(gallery->findChild<PlanCard*>());
    EXPECT_GE(gallery->findChildren<PlanBar*>().size(), 3);
    EXPECT_GE(gallery->findChildren<KindRows*>().size(), 2);
    EXPECT_GE(gallery->findChildren<OwedList*>().size(), 3);
    EXPECT_EQ(gallery->findChildren<OwedRowSkeleton*>().size(), 3);
    ASSERT_TRUE(gallery->asOf());
    ASSERT_TRUE(gallery->syncLine());
    EXPECT_TRUE(gallery->syncLine()->sentence().startsWith(QStringLiteral("All sent"))) << gallery->syncLine()->sentence().toStdString();
    screenshot(QStringLiteral("kit_gallery_e2e_top_1440x900_light.png"));

    // Tab from the first tappable element reaches every other one.
    QList<QWidget*> order;
    for (const auto& w : gallery->tappables)
        if (w) order << w;
    ASSERT_GE(order.size(), 9);
    order.first()->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached{order.first()};
    for (int i = 0; i < 120 && reached.size() < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (order.contains(QApplication::focusWidget())) reached.insert(QApplication::focusWidget());
    }
    for (QWidget* target : order)
        EXPECT_TRUE(reached.contains(target)) << "Tab reaches " << target->objectName().toStdString();
    // Each acts on Space and on Enter.
    const auto total = [&] {
        int n = 0;
        for (int v : gallery->taps) n += v;
        return n;
    };
    for (QWidget* target : order) {
        target->setFocus(Qt::TabFocusReason);
        const int before = total();
        QTest::keyClick(target, Qt::Key_Space);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::qWait(200);  // Enter's animated click
        EXPECT_EQ(total() - before, 2) << target->objectName().toStdString() << " acts on Space and on Enter";
    }
    EXPECT_EQ(gallery->taps.value(QStringLiteral("gallery.owed.unsent")), 2);
    EXPECT_EQ(gallery->taps.value(QStringLiteral("gallery.sync.now")), 2);
    // The step button without an action does not respond.
    auto* later = gallery->findChild<StepButton*>(QStringLiteral("gallery.step.later"));
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->isEnabled());
    EXPECT_EQ(later->toolTip(), "Later");
    screenshot(QStringLiteral("kit_gallery_e2e_end_1440x900_light.png"));
}

TEST_F(KitFlow, ALoadTakenWhileCutOffShowsAtOnceCountsUnsentAndReachesTheServerOnce) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_running"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    const Instant hour = sheet().selectedHour();
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; }));
    ASSERT_TRUE(queueDrained());
    const int before = int(loadsOf(ad01, hour).size());
    const QString shownBefore = countShown(ad01);
    KitGallery* gallery = showGallery();
    ASSERT_TRUE(gallery);
    ASSERT_TRUE(waitFor([&] { return gallery->syncLine()->sentence().startsWith(QStringLiteral("All sent")); }));
    gallery->hide();

    cutOff();
    // The program hears the backend is gone.
    ASSERT_TRUE(waitFor([&] { return !Registry::instance().find<SyncService>().isOnline(); }, 30000));
    auto* plus = onPage(plusKey);
    ASSERT_TRUE(plus);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    settle();
    page()->rebuildNow();
    settle();
    EXPECT_EQ(countShown(ad01), QString::number(shownBefore.toInt() + 1)) << "the load shows at once";
    gallery->show();
    gallery->raise();
    ASSERT_TRUE(waitFor([&] {
        return gallery->syncLine()->sentence() == QStringLiteral("1 queued · working offline, records safe on this device");
    })) << gallery->syncLine()->sentence().toStdString();
    EXPECT_EQ(gallery->syncLine()->standing(), SyncStanding::pending);
    EXPECT_TRUE(gallery->asOf()->text().endsWith(QStringLiteral("1 unsent on this device"))) << gallery->asOf()->text().toStdString();
    gallery->showSync();
    settle();
    screenshot(QStringLiteral("kit_gallery_e2e_unsent_1440x900_light.png"));

    restore();
    ASSERT_TRUE(queueDrained());
    EXPECT_TRUE(loadsReach(ad01, hour, before + 1));
    ASSERT_TRUE(waitFor([&] { return gallery->syncLine()->sentence().startsWith(QStringLiteral("All sent · ")); }, 30000))
        << gallery->syncLine()->sentence().toStdString();
    EXPECT_FALSE(gallery->syncLine()->sentence().contains(QStringLiteral("offline")));
    EXPECT_EQ(gallery->syncLine()->standing(), SyncStanding::synced);
    settle();
    EXPECT_EQ(loadsOf(ad01, hour).size(), before + 1) << "once, not twice";
    gallery->showSync();
    settle();
    screenshot(QStringLiteral("kit_gallery_e2e_all_sent_1440x900_light.png"));
}

// The logsheet, the downtime page and the gallery, light and dark, at three
// sizes: the theme changes in place, the window is resized in place.
TEST_F(KitFlow, ThePagesAndTheGalleryInBothThemesAtThreeSizes) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QString(), QStringLiteral("NPIT"));
    ASSERT_TRUE(waitFor([&] { return page() && page()->face() != LogsheetFace::skeleton; }, 30000));
    auto& shell = Registry::instance().find<ShellController>();
    ThemeService& theme = Registry::instance().find<ThemeService>();
    const QList<QSize> sizes{{1440, 900}, {1024, 768}, {420, 860}};
    for (const bool dark : {false, true}) {
        theme.set(dark ? ThemeMode::dark : ThemeMode::light);
        settle();
        for (const QSize& size : sizes) {
            const QString tag = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(themeName(dark));
            program_->window().resize(size);
            shell.goTo(NavId::logsheet);
            ASSERT_TRUE(waitFor([&] {
                if (page()) page()->rebuildNow();
                return page() && page()->face() != LogsheetFace::skeleton;
            }, 30000)) << tag.toStdString();
            settle();
            screenshot(QStringLiteral("kit_logsheet_") + tag + QStringLiteral(".png"));

            shell.goTo(NavId::downtime);
            ASSERT_TRUE(waitFor([&] { return downtimePage() != nullptr; }, 30000)) << tag.toStdString();
            settle();
            downtimePage()->rebuildNow();
            settle();
            // The filter button faces its drop-down on a narrow page, and opens it by keyboard.
            if (DowntimeFilterDropdown* d = downtimePage()->filterDropdown(); d && !downtimePage()->wide()) {
                FilterButton* button = d->button();
                ASSERT_TRUE(button);
                EXPECT_EQ(button->height(), button->sizeHint().height());
                button->setFocus(Qt::TabFocusReason);
                QTest::keyClick(button, Qt::Key_Space);
                EXPECT_TRUE(waitFor([&] { return d->isOpen(); })) << tag.toStdString();
                d->close();
                settle();
            }
            bool tiles = false;
            for (auto* t : downtimePage()->findChildren<StatTile*>()) tiles = tiles || t->isVisible();
            EXPECT_TRUE(tiles) << "the downtime figures are tiles: " << tag.toStdString();
            screenshot(QStringLiteral("kit_downtime_") + tag + QStringLiteral(".png"));

            KitGallery* gallery = showGallery();
            ASSERT_TRUE(gallery);
            settle();
            screenshot(QStringLiteral("kit_gallery_") + tag + QStringLiteral(".png"));
            gallery->showSync();
            settle();
            screenshot(QStringLiteral("kit_gallery_sync_") + tag + QStringLiteral(".png"));
            delete gallery;
        }
    }
}

}  // namespace
}  // namespace qrd::test
