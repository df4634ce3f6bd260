// The excavators on the two shift boards end to end in the real program,
// the demo mine at its pinned instant. clerk@kestrel.test on North Pit, with
// a second clerk holding EX05 and EX06: the board's cards, "Mine" then "All"
// by keyboard, a pair card reached by Tab opening the logsheet at the hour in
// view; there, cut off, a load that shows in "This hour" at once and counts
// unsent on Sync, which "Sync now" sends once the server is back; then a
// load the server refuses comes back as a "Refused by the server" row.
// shiftsup@kestrel.test: the three fleet segments, a row opening the
// logsheet at the board's hour; pinned at 11:20 with NPIT-AD05 paired only in
// the hour before, it reads CARRIED, and IDLE a quarter of an hour later.
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/sync_line.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"
#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/modules/dashboard/views/boards/shift_fleet_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"
#include "app/modules/dashboard/views/boards/tally_clerk_board.h"
#include "app/modules/dashboard/views/dashboard_filter_bar.h"
#include "app/modules/dashboard/views/dashboard_strip_source.h"
#include "app/modules/dashboard/views/dashboard_view.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "brick/registry.h"
#include "support/typed_child.h"

namespace qrd::test {
namespace {

const QString kClerk = QStringLiteral("clerk@kestrel.test");
const QString kSupervisor = QStringLiteral("shiftsup@kestrel.test");

class BoardsBed : public LogsheetBed {
protected:
    DashboardScopeController& dash() { return Registry::instance().find<DashboardScopeController>(); }
    DashboardView* dashboard() {
        for (auto* v : program_->window().findChildren<DashboardView*>())
            if (v->isVisible()) return v;
        return nullptr;
    }
    template <class Board>
    Board* board() {
        DashboardView* page = dashboard();
        return page ? qobject_cast<Board*>(page->board()) : nullptr;
    }
    void load(const QStringList& fixtures) {
        for (const QString& f : fixtures) {
            const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", f}});
            ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        }
    }
    // The dashboard shown with its figures read from the server.
    void openAs(const QString& email) {
        startSignedIn(email, NavId::dashboard);
        ASSERT_TRUE(waitFor([&] { return dash().refreshedAt().has_value() && !dash().refreshing(); }, 60000))
            << "the first refresh never reached the server";
        ASSERT_TRUE(waitFor([&] { return dashboard() && dashboard()->board() && !dash().scopeLoading(); }, 30000));
        ASSERT_EQ(dash().siteRow()->code, "NPIT");
    }
    // Tab from the strip's filters button until `reached` holds; false when
    // the keyboard never got there in `steps`.
    bool tabTo(const std::function<bool(QWidget*)>& reached, int steps = 80) {
        FilterStrip* strip = dashboard()->strip()->bar()->strip();
        if (!waitFor([&] { return strip->filtersButton()->isVisible(); })) return false;
        strip->filtersButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < steps; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && reached(focus)) return true;
            if (!focus) return false;  // the keyboard left the window: a fault, not a step
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return false;
    }
    // The row of the shown tally board's "Still owed" titled `title`, if any.
    OwedRow* stillOwedRow(const QString& title) {
        auto* shown = board<TallyClerkBoard>();
        OwedList* list = shown ? shown->owedList() : nullptr;
        if (!list) return nullptr;
        for (OwedRow* r : list->rows())
            if (r->item().title == title) return r;
        return nullptr;
    }
    QStringList pairFleetNos(TallyClerkBoard* b) {
        QStringList out;
        if (!b || !b->pairRows()) return out;
        for (QWidget* w : b->pairRows()->pieces())
            if (auto* c = qobject_cast<ExcavatorPaceCard*>(w); c && !c->options().skeleton) out << c->options().pace.fleetNo;
        return out;
    }
};

class ClerkBoardFlow : public BoardsBed {};

TEST_F(ClerkBoardFlow, PairsByKeyboardAndALoadCapturedOfflineSentBySyncNow) {
    load({QStringLiteral("dash_two_clerks")});
    openAs(kClerk);
    auto* clerk = board<TallyClerkBoard>();
    ASSERT_TRUE(clerk);
    // The cards, left and right.
    for (const char* k : {"dash.clerk.hour", "dash.clerk.soFar", "dash.clerk.hours", "dash.clerk.pairs", "dash.clerk.sync"})
        EXPECT_TRUE(typed<DashCard>(clerk, QString::fromLatin1(k))) << k;
    const DashboardAggregate& a = dash().aggregate();
    EXPECT_EQ(typed<QLabel>(clerk, QStringLiteral("dash.clerk.hour.loads"))->text(),
              Fmt::loads(double(a.loadsAt(dash().hourNow()))));
    EXPECT_EQ(typed<QLabel>(clerk, QStringLiteral("dash.clerk.soFar.bcm"))->text(), Fmt::bcm(a.actualBcm()));

    // "Mine" lists the clerk's excavators; "All", by keyboard, adds EX05 and EX06.
    ASSERT_TRUE(waitFor([&] { return clerk->pairsFilter() != nullptr; })) << "another clerk has lines";
    const QStringList mine = pairFleetNos(clerk);
    EXPECT_FALSE(mine.isEmpty());
    EXPECT_FALSE(mine.contains("NPIT-EX05"));
    EXPECT_FALSE(mine.contains("NPIT-EX06"));
    // The filter is looked up at each step: a refresh arriving meanwhile may
    // have made "My pairs" again, and the keyboard must reach the one shown.
    ASSERT_TRUE(waitFor([&] { return clerk->pairsFilter() && clerk->pairsFilter()->segment(1)->isVisible(); }));
    ASSERT_TRUE(tabTo([&](QWidget* w) { return clerk->pairsFilter() && w == clerk->pairsFilter()->segment(1); }))
        << "Tab never reached All";
    QAbstractButton* all = clerk->pairsFilter()->segment(1);
    QTest::keyClick(all, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return pairFleetNos(clerk).contains("NPIT-EX05"); }));
    const QStringList everyone = pairFleetNos(clerk);
    EXPECT_TRUE(everyone.contains("NPIT-EX06"));
    EXPECT_EQ(everyone.size(), mine.size() + 2);
    settle();
    screenshot(QStringLiteral("tally_clerk_e2e_1440x900_light.png"));

    // Tab reaches a pair card; Enter opens the logsheet at the hour in view.
    const Instant hour = dash().hourNow();
    ASSERT_TRUE(tabTo([&](QWidget* w) { return clerk->pairRows()->isAncestorOf(w) && qobject_cast<CardTap*>(w); }))
        << "Tab never reached a pair card";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto& shell = Registry::instance().find<ShellController>();
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; })) << "the logsheet never showed";
    ASSERT_TRUE(shell.scrubTime().has_value());
    EXPECT_EQ(*shell.scrubTime(), hour.toLocal().toQDateTime());

    // Cut off, a load on the logsheet shows in "This hour" at once and Sync counts it.
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    ASSERT_TRUE(queueDrained());
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; }));
    const qsizetype serverBefore = loadsOf(ad01, hour).size();
    const qint64 hourBefore = dash().aggregate().loadsAt(hour);
    cutOff();
    auto* plus = onPage(plusKey);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    shell.goTo(NavId::dashboard);
    ASSERT_TRUE(waitFor(
        [&] {
            auto* b = board<TallyClerkBoard>();
            auto* loads = b ? typed<QLabel>(b, QStringLiteral("dash.clerk.hour.loads")) : nullptr;
            return loads && loads->text() == Fmt::loads(double(hourBefore + 1)) && b->syncLine() &&
                   b->syncLine()->state().queued >= 1;
        },
        5000))
        << "the offline load is not on the board";
    clerk = board<TallyClerkBoard>();
    EXPECT_TRUE(clerk->syncLine()->sentence().startsWith(QStringLiteral("1 queued")))
        << "unsent on this device: " << clerk->syncLine()->sentence().toStdString();
    settle();
    screenshot(QStringLiteral("tally_clerk_offline_e2e_1440x900_light.png"));

    // Back online, "Sync now" by keyboard sends it; the server holds it once.
    restore();
    QPushButton* now = clerk->syncLine()->syncNowButton();
    ASSERT_TRUE(now);
    now->setFocus(Qt::TabFocusReason);
    QTest::keyClick(now, Qt::Key_Space);
    ASSERT_TRUE(queueDrained());
    EXPECT_TRUE(loadsReach(ad01, hour, serverBefore + 1));
    EXPECT_EQ(loadsOf(ad01, hour).size(), serverBefore + 1) << "once, not twice";
    EXPECT_TRUE(waitFor([&] { return board<TallyClerkBoard>()->syncLine()->state().queued == 0; }, 10000));

    // The server refuses loads: a capture on the logsheet comes back as a
    // blocking "Refused by the server" row with the sync service's sentence.
    const QList<int> refusals = refuseWritesTo(QStringLiteral("production_transactions"));
    shell.goTo(NavId::logsheet);
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; })) << "the logsheet never showed";
    plus = onPage(plusKey);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    shell.goTo(NavId::dashboard);
    const auto refusedRow = [&] { return stillOwedRow(QStringLiteral("Refused by the server")); };
    ASSERT_TRUE(waitFor([&] { return refusedRow() != nullptr; }, 30000)) << "the refusal never reached the board";
    EXPECT_EQ(refusedRow()->item().severity, OwedSeverity::blocking);
    ASSERT_TRUE(dash().rejectionNotice());
    EXPECT_EQ(refusedRow()->detailText(), *dash().rejectionNotice());
    EXPECT_TRUE(refusedRow()->detailText().contains(QStringLiteral("refused (403)"))) << refusedRow()->detailText().toStdString();
    EXPECT_EQ(loadsOf(ad01, hour).size(), serverBefore + 1) << "the refused load reached the server";
    settle();
    screenshot(QStringLiteral("tally_clerk_refused_e2e_1440x900_light.png"));
    for (const int id : refusals) EXPECT_EQ(backend().admin("DELETE", "/faults/" + QString::number(id)).status, 204);
}

// "Still owed": the demo's hour with no record is listed first; a load the
// supervisor posts into it through REST takes the row off within two
// intervals, and the row, reached by Tab with the hour still owed on a
// second look, opens the logsheet at that hour.
TEST_F(ClerkBoardFlow, StillOwedListsTheOwedHourAndALoadPostedThereSettlesIt) {
    openAs(kClerk);
    auto* clerk = board<TallyClerkBoard>();
    ASSERT_TRUE(clerk);
    const QList<Instant> missing = dash().aggregate().missingHours();
    ASSERT_FALSE(missing.isEmpty()) << "the demo owes an hour";
    const Instant owed = missing.first();
    const auto owedRow = [&] { return stillOwedRow(QStringLiteral("Hours with no record")); };
    ASSERT_TRUE(waitFor([&] { return owedRow() != nullptr; }));
    EXPECT_EQ(owedRow()->detailText(), QStringLiteral("first at ") + owed.toLocal().toQDateTime().toString("HH:mm"));
    EXPECT_EQ(clerk->rightCards().first(), typed<QWidget>(clerk, QStringLiteral("dash.clerk.owed.slot")));
    settle();
    screenshot(QStringLiteral("tally_clerk_still_owed_e2e_1440x900_light.png"));

    // Tab reaches the row; Enter opens the logsheet at the owed hour.
    ASSERT_TRUE(tabTo([&](QWidget* w) { return owedRow() && owedRow()->isAncestorOf(w); })) << "Tab never reached the row";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto& shell = Registry::instance().find<ShellController>();
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; })) << "the logsheet never showed";
    ASSERT_TRUE(shell.scrubTime().has_value());
    EXPECT_EQ(*shell.scrubTime(), owed.toLocal().toQDateTime());
    shell.goTo(NavId::dashboard);
    ASSERT_TRUE(waitFor([&] { return owedRow() != nullptr; }));

    // A load posted into the owed hour reaches the board by itself.
    std::optional<ProductionTransaction> model;
    for (const ProductionTransaction& t : dash().tx())
        if (t.kind == TransactionKind::load) model = t;
    ASSERT_TRUE(model);
    dash().setRefreshSeconds(5);
    ProductionTransaction load = *model;
    load.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    load.loadNumber = std::nullopt;
    load.hourSlot = owed.toUtc();
    load.capturedAt = Instant::fromQDateTime(now()).value_or(load.capturedAt).toUtc();
    load.deviceId = std::nullopt;
    const Answer posted = backend().json("POST", "/rest/v1/production_transactions",
                                         brick::supabaseMappings().get<ProductionTransaction>().toSupabase(load),
                                         backend().token(kSupervisor));
    ASSERT_TRUE(posted.status == 201 || posted.status == 200) << posted.status << " " << posted.body.constData();
    const bool onlyOne = missing.size() == 1;
    ASSERT_TRUE(waitFor(
        [&] {
            OwedRow* r = owedRow();
            return onlyOne ? r == nullptr : (r && r->item().count == int(missing.size()) - 1);
        },
        2 * 5000 + 1000))
        << "the owed hour did not settle within two intervals";
    dash().setRefreshSeconds(0);
}

class FleetCardFlow : public BoardsBed {
protected:
    ShiftSupervisorBoard* supervisor() { return board<ShiftSupervisorBoard>(); }
    QList<FleetRow*> rows() {
        QList<FleetRow*> out;
        if (!supervisor() || !supervisor()->fleetList()) return out;
        for (QWidget* w : supervisor()->fleetList()->pieces())
            if (auto* r = qobject_cast<FleetRow*>(w)) out << r;
        return out;
    }
    FleetRow* rowOf(const QString& fleetNo) {
        for (FleetRow* r : rows())
            if (r->inputs().fleetNo == fleetNo) return r;
        return nullptr;
    }
};

TEST_F(FleetCardFlow, TheThreeSegmentsAndARowIntoTheLogsheet) {
    openAs(kSupervisor);
    ShiftSupervisorBoard* b = supervisor();
    ASSERT_TRUE(b);
    const DashboardAggregate& a = dash().aggregate();
    // Excavators: a card per excavator on the sheet.
    ASSERT_TRUE(waitFor([&] { return b->fleetList() && b->fleetList()->pieces().size() == a.excavatorsOnSheet().size(); }));
    EXPECT_GT(a.excavatorsOnSheet().size(), 0);
    settle();
    screenshot(QStringLiteral("fleet_card_e2e_excavators_1440x900_light.png"));
    // Trucks and dozers by keyboard on the segments.
    SegmentedRowBase* segments = b->fleetSegments();
    ASSERT_TRUE(tabTo([&](QWidget* w) { return w == segments->segment(1); })) << "Tab never reached Trucks";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !rows().isEmpty(); }));
    for (FleetRow* r : rows()) {
        const MachineBucket bucket = r->inputs().bucket;
        EXPECT_TRUE(bucket == MachineBucket::adt || bucket == MachineBucket::rdt || bucket == MachineBucket::rd)
            << r->title().toStdString();
    }
    EXPECT_TRUE(rowOf(QStringLiteral("NPIT-AD01")));
    settle();
    screenshot(QStringLiteral("fleet_card_e2e_trucks_1440x900_light.png"));
    segments->segment(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(segments->segment(2), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !rows().isEmpty() && rows()[0]->inputs().bucket == MachineBucket::dozers; }));
    settle();
    screenshot(QStringLiteral("fleet_card_e2e_dozers_1440x900_light.png"));
    // A row opens the logsheet at the board's hour.
    const Instant hour = dash().hourNow();
    CardTap* tap = rows()[0]->tapSurface();
    ASSERT_TRUE(tap);
    tap->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tap, Qt::Key_Return);
    auto& shell = Registry::instance().find<ShellController>();
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; })) << "the logsheet never showed";
    EXPECT_EQ(*shell.scrubTime(), hour.toLocal().toQDateTime());
}

// The demo mine at 11:20: the running hour a third gone.
class FleetCarriedFlow : public FleetCardFlow {
protected:
    static void SetUpTestSuite() { startPinnedAt(QStringLiteral("2026-03-05T11:20:00+02:00")); }
};

TEST_F(FleetCarriedFlow, PairedOnlyInTheHourBeforeItIsCarriedThenIdle) {
    using namespace std::chrono_literals;
    load({QStringLiteral("dash_carried")});
    openAs(kSupervisor);
    supervisor()->fleetSegment.set(ShiftSupervisorBoard::Fleet::trucks);
    ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("NPIT-AD05")) != nullptr; }));
    EXPECT_EQ(rowOf(QStringLiteral("NPIT-AD05"))->chipWords().last(), "CARRIED");
    settle();
    screenshot(QStringLiteral("fleet_card_e2e_carried_1440x900_light.png"));
    skipClock(15min);
    Registry::instance().find<ShellController>().refreshClock();
    ASSERT_TRUE(waitFor([&] {
        FleetRow* r = rowOf(QStringLiteral("NPIT-AD05"));
        return r && r->chipWords().last() == "IDLE";
    }, 30000)) << (rowOf(QStringLiteral("NPIT-AD05")) ? rowOf(QStringLiteral("NPIT-AD05"))->chipWords().join(' ').toStdString() : "");
}

}  // namespace
}  // namespace qrd::test
