// The tracker's Plan page end to end: the program in this process against a
// backend of the suite's own pinned at the demo mine's instant (Thursday
// 5 March 2026, 10:40) with South Pit's tracker month laid over the demo,
// reset before each flow. The planner steps the month, reaches every control
// by keyboard, files a respread of the stream that is behind (docked and
// with the sticky bar), saves while the server cannot be reached, and sees a
// row changed elsewhere; a site supervisor reads the month only.
#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/components/cards/step_button.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/views/tracker_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

class TrackerFlow : public PinnedProgramBed {
protected:
    TrackerController& tracker() { return Registry::instance().find<TrackerController>(); }
    TrackerView* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<TrackerView*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    TrackerPlanTab* plan() { return page() ? page()->planTab() : nullptr; }

    // South Pit's month up on the Plan page for `email`.
    void openPlan(const QString& email, int width = 1440, bool dark = false) {
        const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", "tracker_month"}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        startSignedIn(email, NavId::plan, dark, width);
        if (!waitFor([&] { return page() != nullptr; })) {
            screenshot(QStringLiteral("tracker_flow_no_page.png"));
            FAIL() << "the tracker page never showed";
        }
        // South Pit chosen in the head, as the planner would.
        ASSERT_TRUE(waitFor([&] { return !tracker().sites().isEmpty() && !tracker().busy(); }));
        for (const Site& s : tracker().sites()) {
            if (s.code == QStringLiteral("SPIT")) tracker().setSite(s.id);
        }
        ASSERT_TRUE(waitFor([&] {
            auto& t = tracker();
            return !t.busy() && t.site() && t.site()->code == "SPIT" && !t.materials().isEmpty() && t.monthRead();
        }, 30000)) << "South Pit's month never loaded: busy " << tracker().busy() << ", site "
                    << (tracker().site() ? tracker().site()->code.toStdString() : std::string("none")) << ", streams "
                    << tracker().materials().size() << ", month read " << tracker().monthRead() << ", failed "
                    << tracker().monthFailed() << ", error " << tracker().error().value_or("").toStdString();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        if (auto* p = plan()) p->flush();
        QApplication::processEvents();
    }
    template <class W = QWidget>
    W* onPage(const QString& key) {
        return page() ? page()->findChild<W*>(key) : nullptr;
    }
    QString streamId(const QString& name) {
        for (const Material& m : tracker().materials())
            if (m.name == name) return m.id;
        return {};
    }
    // Tab until the control with that key holds the keyboard; the keys met on the way.
    bool tabTo(const QString& key, QStringList* met = nullptr, int most = 600) {
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && met) met->append(now->objectName());
            if (now && now->objectName() == key) return true;
            QTest::keyClick(now ? now : &program_->window(), Qt::Key_Tab);
        }
        return false;
    }
    QJsonArray serverPlan(const QString& materialId) {
        const Answer a = backend().get("/rest/v1/production_plan?select=*&material_id=eq." + materialId,
                                       backend().token("production@kestrel.test"));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // The whole-day rows of a stream on the server, by day of March.
    QMap<int, QList<double>> serverDays(const QString& materialId) {
        QMap<int, QList<double>> out;
        for (const QJsonValue& v : serverPlan(materialId)) {
            const QJsonObject row = v.toObject();
            const QDate day = QDate::fromString(row.value("plan_date").toString().left(10), Qt::ISODate);
            if (day.month() != 3 || row.value("shift_scope").toString() != "both") continue;
            if (!row.value("end_date").isNull() && row.contains("end_date") && !row.value("end_date").toString().isEmpty())
                continue;
            out[day.day()].append(row.value("planned_bcm").toDouble());
        }
        return out;
    }
};

TEST_F(TrackerFlow, ThePlannerStepsTheMonthAndReachesEveryControlByKeyboard) {
    openPlan("production@kestrel.test");
    ASSERT_TRUE(plan()->wide());
    const QString burden = streamId("2 Burden");
    // From the site choice, Tab walks head, card, grid and panel in turn.
    auto* site = onPage<QWidget>("tracker.site");
    ASSERT_TRUE(site);
    auto* siteButton = static_cast<SearchableDropdown<QString>*>(site)->button();
    siteButton->setFocus(Qt::TabFocusReason);
    // One whole round of Tab, back to the site choice.
    QStringList met;
    for (int i = 0; i < 2000; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == siteButton) break;
        met << QApplication::focusWidget()->objectName();
    }
    ASSERT_EQ(QApplication::focusWidget(), siteButton) << "Tab never came round: " << met.size() << " steps";
    auto index = [&](const QString& key) { return met.indexOf(key); };
    for (const QString& key : {QStringLiteral("tracker.month.prev"), QStringLiteral("tracker.month.next"),
                              QStringLiteral("tracker.respread.") + burden,
                              QStringLiteral("tracker.target_cell.") + burden,
                              QStringLiteral("tracker.cell.") + burden + ".5", QStringLiteral("tracker.tool.spread"),
                              QStringLiteral("tracker.tool.fill"), QStringLiteral("tracker.tool.copy")}) {
        EXPECT_GE(index(key), 0) << key.toStdString() << " was not reached";
    }
    EXPECT_LT(index("tracker.month.prev"), index("tracker.respread." + burden)) << "the head before the card";
    EXPECT_LT(index("tracker.respread." + burden), index("tracker.cell." + burden + ".5")) << "the card before the grid";
    EXPECT_LT(index("tracker.cell." + burden + ".5"), index("tracker.tool.spread")) << "the grid before the panel";
    EXPECT_LT(index("tracker.cell." + burden + ".5"), index("tracker.cell." + burden + ".6")) << "the days in order";
    EXPECT_EQ(index("tracker.cell." + burden + ".3"), -1) << "a signed day takes no keyboard";

    // Enter steps the month on, Space back; Escape closes the site menu.
    auto* next = onPage<StepButton>("tracker.month.next");
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return tracker().month() == QDate(2026, 4, 1) && !tracker().busy(); }));
    settle();
    auto* prev = onPage<StepButton>("tracker.month.prev");
    prev->setFocus(Qt::TabFocusReason);
    QTest::keyClick(prev, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return tracker().month() == QDate(2026, 3, 1) && !tracker().busy(); }));
    settle();
    auto* dropdown = static_cast<SearchableDropdown<QString>*>(onPage<QWidget>("tracker.site"));
    dropdown->button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dropdown->button(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dropdown->isMenuOpen(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !dropdown->isMenuOpen(); }));
    screenshot("tracker_flow_plan_1440_light.png");
}

TEST_F(TrackerFlow, AMonthStepWithDraftsAsksAndLeavingForAnotherDestinationKeepsThem) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    ASSERT_TRUE(tracker().setCell({20, burden}, "", 1500));
    settle();
    const int drafts = tracker().dirtyCount();
    ASSERT_GT(drafts, 0);
    auto* next = onPage<StepButton>("tracker.month.next");
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Return);
    QWidget* ask = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ask = find<QWidget>(DiscardQuestion::kKey)) != nullptr && ask->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // keeps editing
    ASSERT_TRUE(waitFor([&] { return !find<QWidget>(DiscardQuestion::kKey) || !find<QWidget>(DiscardQuestion::kKey)->isVisible(); }));
    settle();
    EXPECT_EQ(tracker().month(), QDate(2026, 3, 1));
    EXPECT_EQ(tracker().dirtyCount(), drafts);

    auto* shell = Registry::instance().tryFind<ShellController>();
    shell->goTo(NavId::logsheet);
    ASSERT_TRUE(waitFor([&] { return page() == nullptr; }));
    shell->goTo(NavId::plan);
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
    settle();
    EXPECT_EQ(tracker().dirtyCount(), drafts) << "the drafts stayed with the controller";
    // The Tracker's binding also holds the shifts controller for its shifts
    // section, one for the run.
    ASSERT_TRUE(Registry::instance().isRegistered<ShiftsController>());
    EXPECT_TRUE(Registry::instance().find<ShiftsController>().initialised());
    auto* cell = onPage<TrackerCell>("tracker.cell." + burden + ".20");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->look().text, "1,500");
    EXPECT_TRUE(cell->look().dashed);
}

TEST_F(TrackerFlow, ABehindStreamsRespreadIsSavedFromTheDockedPanel) {
    openPlan("production@kestrel.test", 1440);
    ASSERT_TRUE(plan()->wide());
    const QString burden = streamId("2 Burden");
    auto* button = onPage<QPushButton>("tracker.respread." + burden);
    ASSERT_TRUE(button) << "2 Burden is behind";
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return tracker().respreadPending(burden); }));
    settle();
    const auto stored = tracker().respreadStored(burden);
    ASSERT_TRUE(stored);
    auto* save = onPage<QPushButton>("tracker.save");
    ASSERT_TRUE(save && save->isEnabled());
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !tracker().saving() && tracker().dirtyCount() == 0; }, 30000));
    ASSERT_TRUE(queueDrained());
    const auto onServer = serverDays(burden);
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        EXPECT_EQ(onServer.value(it.key()), QList<double>{it.value()}) << "day " << it.key();
    }
    settle();
    EXPECT_TRUE(onPage<QWidget>("tracker.respread.what." + burden));
    screenshot("tracker_flow_respread_1440_light.png");
}

TEST_F(TrackerFlow, ABehindStreamsRespreadIsSavedFromTheStickyBar) {
    openPlan("production@kestrel.test", 1024);
    program_->window().resize(980, 768);
    ASSERT_TRUE(waitFor([&] { return plan() && plan()->sticky(); }));
    settle();
    const QString burden = streamId("2 Burden");
    auto* button = onPage<QPushButton>("tracker.respread." + burden);
    ASSERT_TRUE(button);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    QApplication::processEvents();
    if (!tracker().respreadPending(burden)) QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return tracker().respreadPending(burden); }));
    const auto stored = tracker().respreadStored(burden);
    settle();
    auto* sticky = onPage<QPushButton>("tracker.save.sticky");
    ASSERT_TRUE(sticky && sticky->isEnabled());
    sticky->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sticky, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !tracker().saving() && tracker().dirtyCount() == 0; }, 30000));
    ASSERT_TRUE(queueDrained());
    const auto onServer = serverDays(burden);
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        EXPECT_EQ(onServer.value(it.key()), QList<double>{it.value()}) << "day " << it.key();
    }
    screenshot("tracker_flow_sticky_980_light.png");
}

TEST_F(TrackerFlow, ASaveWithTheServerCutOffShowsAtOnceAndLandsOnceWhenItIsBack) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    cutOff();
    for (const int d : {24, 25, 26}) ASSERT_TRUE(tracker().setCell({d, burden}, "", 1700));
    settle();
    auto* save = onPage<QPushButton>("tracker.save");
    ASSERT_TRUE(save && save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !tracker().saving(); }, 30000));
    settle();
    EXPECT_EQ(tracker().dirtyCount(), 0) << "a queued write counts as saved";
    EXPECT_EQ(onPage<TrackerCell>("tracker.cell." + burden + ".24")->look().text, "1,700");
    ASSERT_TRUE(waitFor([&] { return tracker().pendingWrites() > 0; }));
    settle();
    auto* queued = onPage<QLabel>("tracker.queued");
    ASSERT_TRUE(queued && queued->isVisibleTo(page()));
    EXPECT_TRUE(queued->text().endsWith("waiting to send")) << queued->text().toStdString();
    restore();
    ASSERT_TRUE(queueDrained());
    const auto onServer = serverDays(burden);
    for (const int d : {24, 25, 26}) EXPECT_EQ(onServer.value(d), QList<double>{1700}) << "day " << d << ", once";
}

TEST_F(TrackerFlow, APlanRowChangedElsewhereRepaintsItsCell) {
    openPlan("production@kestrel.test");
    const QString burden = streamId("2 Burden");
    QString rowId;
    for (const QJsonValue& v : serverPlan(burden)) {
        const QJsonObject row = v.toObject();
        if (row.value("plan_date").toString().startsWith("2026-03-27") && row.value("shift_scope") == "both")
            rowId = row.value("id").toString();
    }
    ASSERT_FALSE(rowId.isEmpty());
    auto* cell = onPage<TrackerCell>("tracker.cell." + burden + ".27");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->look().text, "1,000");
    const Answer changed = backend().json("PATCH", "/rest/v1/production_plan?id=eq." + rowId,
                                          QJsonObject{{"planned_bcm", 1350}}, backend().token("production@kestrel.test"));
    ASSERT_LT(changed.status, 300) << changed.body.constData();
    EXPECT_TRUE(waitFor([&] {
        settle();
        auto* c = onPage<TrackerCell>("tracker.cell." + burden + ".27");
        return c && c->look().text == "1,350";
    }, 30000)) << "the cell never followed the server: stored " << tracker().stored().value(CellKey{27, burden}, -1)
                << ", month generation " << tracker().monthGeneration();
    EXPECT_EQ(onPage<TrackerCell>("tracker.cell." + burden + ".27"), cell) << "repainted in place";
}

// The supervisor's role offers the Tracker destination, not Plan: the page
// opens on the month section with the section choice, and the controller
// holds no right to file the month.
TEST_F(TrackerFlow, ASiteSupervisorReadsTheMonthOnly) {
    const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", "tracker_month"}});
    ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    startSignedIn("sitesup@kestrel.test", NavId::tracker, false, 1440);
    auto* shell = Registry::instance().tryFind<ShellController>();
    EXPECT_FALSE(shell->isVisible(NavId::plan));
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !tracker().busy() && tracker().siteId().has_value(); }));
    settle();
    EXPECT_TRUE(page()->showsSectionChoice());
    EXPECT_FALSE(tracker().canEdit()) << "a reader of the month";
    shell->showTracker(TrackerSection::plan);
    settle();
    EXPECT_NE(page()->section(), TrackerSection::plan) << "no way into the plan section";
    screenshot("tracker_flow_reader_1440_light.png");
}

}  // namespace
}  // namespace qrd::test
