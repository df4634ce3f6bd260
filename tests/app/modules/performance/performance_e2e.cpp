// The performance page end to end in the real program, the demo mine at its
// pinned instant (10:40 on Thursday 5 March 2026). The organisation's
// administrator opens Performance: the running week's tiles read the sums
// the perf_expected fixture works out from the tables; Month gives the
// month's; a step back and "Now" bring the month back; "Present" fills the
// screen and Escape returns; and the filters are worked by the keyboard
// alone. Offline, a first open says the page needs a connection and, once
// back, a refresh brings the figures; cut off again, a refresh keeps them
// under its notice. A site supervisor sees only the refusal.
#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include "app/components/cards/stat_tile.h"
#include "app/components/cards/step_button.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/fmt.h"
#include "app/modules/performance/controllers/performance_controller.h"
#include "app/modules/performance/perf_expected.h"
#include "app/modules/performance/views/performance_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

const QString kNorth = QStringLiteral("c0000000-0000-4000-8000-000000000001");
const QString kSouth = QStringLiteral("c0000000-0000-4000-8000-000000000002");

class PerformanceFlow : public PinnedProgramBed {
protected:
    PerformanceController& perf() { return Registry::instance().find<PerformanceController>(); }
    // The shell's page, or the presented one.
    PerformanceView* page(bool presenting = false) {
        for (PerformanceView* p : program_->window().findChildren<PerformanceView*>())
            if (p->presenting() == presenting) return p;
        return nullptr;
    }
    bool settled() {
        return Registry::instance().tryFind<PerformanceController>() && !perf().busy() && page() && page()->isVisible();
    }
    QString tile(const QString& key) {
        auto* t = page()->findChild<StatTile*>(key);
        return t ? t->valueText() : QStringLiteral("<none>");
    }
    QString noticeText(PerformanceView* p) {
        QStringList out;
        if (p->notice())
            for (QLabel* l : p->notice()->findChildren<QLabel*>())
                if (!l->text().isEmpty()) out << l->text();
        return out.join(u'|');
    }

    // The perf_expected fixture's sums of a range and procedure over the
    // Kestrel pits, by measure.
    QMap<QString, double> expected(const QString& range, const QString& procedure) {
        QMap<QString, double> out;
        const Answer dump = backend().admin("GET", "/dump?table=perf_expected");
        EXPECT_EQ(dump.status, 200);
        for (const QJsonObject& r : perfExpectedRows(dump.body)) {
            const QString site = r["site_id"].toString();
            if (r["range_name"].toString() != range || r["procedure"].toString() != procedure) continue;
            if (site != kNorth && site != kSouth) continue;
            out[r["measure"].toString()] += r["value"].toDouble();
        }
        return out;
    }
    // The tiles as they must read the range's sums.
    void expectTilesOf(const QString& range) {
        const auto days = expected(range, "perf_days");
        const double moved = days["waste_actual"] + days["coal_actual"] + days["rehandle_actual"];
        ASSERT_GT(moved, 0) << range.toStdString();
        EXPECT_EQ(tile("perf.tile.moved"), Fmt::loads(moved)) << range.toStdString();
        EXPECT_EQ(tile("perf.tile.waste"), Fmt::loads(days["waste_actual"])) << range.toStdString();
        EXPECT_EQ(tile("perf.tile.coal"), Fmt::loads(days["coal_actual"])) << range.toStdString();
        EXPECT_EQ(tile("perf.tile.downtime"), Fmt::hours(expected(range, "perf_downtime")["minutes:bound"] / 60))
            << range.toStdString();
        EXPECT_EQ(tile("perf.tile.diesel"), Fmt::loads(expected(range, "perf_diesel")["litres:issue"])) << range.toStdString();
    }
    // Tab once; the control that then holds the keyboard.
    QWidget* tab() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    }
};

TEST_F(PerformanceFlow, TheAdministratorsWeekMonthPresentingAndFiltersByKeyboard) {
    const Answer loaded = backend().admin("POST", "/fixture", {{"name", "perf_expected"}});
    ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    startSignedIn(QStringLiteral("orgadmin@kestrel.test"), NavId::performance);
    ASSERT_TRUE(waitFor([&] { return settled() && perf().board(); }, 60000)) << "the first read never came";
    EXPECT_EQ(page()->title()->text(), "Performance · Week of 2 Mar 2026");
    expectTilesOf("week");
    screenshot(QStringLiteral("perf_e2e_week_1440x900_light.png"));

    // By keyboard alone: refresh, "Present", the filter button, then the
    // panel: the period, its steps, "Now", the comparison and the sites.
    page()->refresh()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), page()->refresh());
    EXPECT_EQ(tab(), page()->presentButton());
    EXPECT_EQ(tab(), page()->filters());
    QTest::keyClick(page()->filters(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page()->filters()->isMenuOpen(); }));
    // The first segment (Hour) has the keyboard; Right three times is Month.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return settled() && page()->title()->text() == "Performance · March 2026"; }, 30000));
    expectTilesOf("month");
    const QString march = tile("perf.tile.moved");
    // Every control of the panel, by Tab.
    QStringList reached;
    QWidget* from = QApplication::focusWidget();
    for (QWidget* w = from; reached.size() < 20; w = tab()) {
        if (!reached.isEmpty() && w == from) break;
        reached << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    for (const char* control : {"perf.prev", "perf.now", "perf.compare", "perf.sites.all", "perf.sites.NPIT", "perf.sites.SPIT"})
        EXPECT_TRUE(reached.contains(control)) << control << " not reached: " << reached.join(", ").toStdString();
    EXPECT_GE(reached.count(QStringLiteral("QAbstractButton")), 5) << "the five periods: " << reached.join(", ").toStdString();
    EXPECT_FALSE(reached.contains("perf.next")) << "no later step on the running month";
    const auto focusOn = [&](const QString& name) {
        for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != name; ++i) tab();
        return QApplication::focusWidget()->objectName() == name;
    };
    // Enter on the earlier step: February; Enter on "Now": March again.
    ASSERT_TRUE(focusOn("perf.prev"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return settled() && page()->title()->text() == "Performance · February 2026"; }, 30000));
    EXPECT_NE(tile("perf.tile.moved"), march);
    ASSERT_TRUE(focusOn("perf.now"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return settled() && page()->title()->text() == "Performance · March 2026"; }, 30000));
    EXPECT_EQ(tile("perf.tile.moved"), march);
    // Space flips the comparison and Enter back; Enter and Space tick a site; nothing is read for either.
    const int loads = perf().loadCount();
    ASSERT_TRUE(focusOn("perf.compare"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(perf().compare());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(perf().compare());
    ASSERT_TRUE(focusOn("perf.sites.NPIT"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(perf().chosenSites(), QSet<QString>{kNorth});
    EXPECT_TRUE(page()->status()->text().startsWith("1 of 2 sites"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(perf().chosenSites().isEmpty());
    EXPECT_EQ(perf().loadCount(), loads);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !page()->filters()->isMenuOpen(); })) << "Escape closes the panel";

    // "Present" fills the screen; Escape, without the mouse, returns.
    page()->presentButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page()->presentButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return page(true) && page(true)->isVisible(); }, 10000));
    EXPECT_TRUE(program_->window().isFullScreen());
    EXPECT_TRUE(page(true)->status()->text().endsWith(" · refreshes every 2 min"));
    EXPECT_TRUE(perf().presenting());
    screenshot(QStringLiteral("perf_e2e_presenting_light.png"));
    ASSERT_TRUE(waitFor([&] { return page(true)->isAncestorOf(QApplication::focusWidget()) || page(true)->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !page(true) && page() && page()->isVisible(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return !program_->window().isFullScreen(); }));
    EXPECT_FALSE(perf().presenting());
    EXPECT_FALSE(perf().presentTimerRunning());
    EXPECT_FALSE(page()->status()->text().contains("refreshes"));
}

TEST_F(PerformanceFlow, OfflineTheFirstOpenNeedsAConnectionAndARefreshKeepsTheFigures) {
    startSignedIn(QStringLiteral("orgadmin@kestrel.test"), NavId::dashboard);
    cutOff();
    Registry::instance().find<ShellController>().goTo(NavId::performance);
    ASSERT_TRUE(waitFor([&] { return settled() && page()->notice(); }, 60000));
    EXPECT_EQ(noticeText(page()), PerformanceController::kNeedsConnection);
    ASSERT_TRUE(page()->empty());
    EXPECT_FALSE(page()->board());
    screenshot(QStringLiteral("perf_e2e_offline_first_light.png"));
    // Back: the next refresh brings the figures and the notice goes.
    restore();
    QTest::mouseClick(page()->refresh(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return settled() && page()->board() && !page()->notice(); }, 60000));
    const QString moved = page()->findChild<StatTile*>("perf.tile.moved")->valueText();
    // Cut off again: a refresh keeps the figures under its notice.
    cutOff();
    QTest::mouseClick(page()->refresh(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return settled() && page()->notice(); }, 60000));
    EXPECT_EQ(noticeText(page()), PerformanceController::kShowingLastRefresh);
    ASSERT_TRUE(page()->board());
    EXPECT_EQ(page()->findChild<StatTile*>("perf.tile.moved")->valueText(), moved);
}

TEST_F(PerformanceFlow, ASiteSupervisorSeesOnlyTheRefusal) {
    // Report.read at North Pit alone: the shell does not offer Performance
    // (an organisation-wide destination); the page itself, opened all the
    // same (its presenting route), holds only the refusal.
    startSignedIn(QStringLiteral("sitesup@kestrel.test"), NavId::logsheet);
    auto& shell = Registry::instance().find<ShellController>();
    EXPECT_FALSE(shell.isVisible(NavId::performance));
    program_->router().toNamed(Routes::performancePresent);
    ASSERT_TRUE(waitFor([&] { return page(true) && page(true)->isVisible(); }, 30000));
    ASSERT_TRUE(page(true)->refusal());
    auto* text = page(true)->refusal()->findChild<QLabel*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), perf_page::kRefused);
    EXPECT_FALSE(page(true)->filters());
    EXPECT_FALSE(page(true)->findChild<QWidget*>("perf.board"));
    screenshot(QStringLiteral("perf_e2e_refused_light.png"));
}

}  // namespace
}  // namespace qrd::test
