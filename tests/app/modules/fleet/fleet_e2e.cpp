// The fleet list and the machine page end to end: the program in this
// process against a local backend pinned at the demo mine's instant (reset
// before the test, with a spare North Pit truck added by mistake), signed in
// as the organisation admin. The list shows the demo fleet; a search for a
// make narrows it; NPIT-AD01's page opens and Back keeps the search; a truck
// is deactivated and reactivated on the server, nothing else of its row
// changing; deleting NPIT-EX01 is refused and the row stays; the spare truck
// is deleted by keyboard through the dialog; a deactivation made while the
// server cannot be reached shows at once and lands there once; "Hours for
// this machine" opens machine hours on the machine. The rights of the clerk
// and the site supervisor are the view tests'. A second flow raises
// NPIT-AD01's coal figure in place and restates the running shift.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/views/fleet_view.h"
#include "app/modules/fleet/views/machine_detail_view.h"
#include "app/modules/fleet/views/machine_factors_panel.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "support/await_future.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

using namespace fleet_list;

const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");

class FleetFlow : public PinnedProgramBed {
protected:
    FleetController& fleet() { return Registry::instance().find<FleetController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    template <class P>
    P* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<P*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
        if (auto* p = page<FleetView>()) p->renderNow();
        if (auto* p = page<MachineDetailView>()) p->renderNow();
        QApplication::processEvents();
    }
    std::optional<Machine> byFleetNo(const QString& no) {
        for (const Machine& m : fleet().machines())
            if (m.fleetNo == no) return m;
        return std::nullopt;
    }
    QJsonObject serverRow(const QString& fleetNo) {
        const Answer a = backend().get("/rest/v1/machines?select=*&fleet_no=eq." + fleetNo, backend().token(kOrgAdmin));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        const QJsonArray rows = a.rows();
        return rows.isEmpty() ? QJsonObject() : rows[0].toObject();
    }
    int rowOf(const QString& fleetNo) {
        const auto m = byFleetNo(fleetNo);
        return m ? page<FleetView>()->grid()->source()->rowOf(m->id) : -1;
    }
    QString statusOf(const QString& fleetNo) {
        settle();
        FleetView* list = page<FleetView>();
        const int row = rowOf(fleetNo);
        if (!list || row < 0) return {};
        auto* s = list->grid()->source();
        return s->lookAt(s->index(row, s->columnOf("status")))->text;
    }
    AppDialog* dialog() {
        for (auto* d : program_->window().findChildren<AppDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
};

TEST_F(FleetFlow, TheAdminSearchesOpensChangesDeletesAndOpensHoursOfTheFleet) {
    const Answer spare = backend().admin("POST", "/fixture", {{"name", "fleet_spare_machine"}});
    ASSERT_EQ(spare.status, 200) << spare.body.constData();
    startSignedIn(kOrgAdmin, NavId::dashboard);
    shell().showFleet();
    ASSERT_TRUE(waitFor([&] { return page<FleetView>() != nullptr; })) << "the fleet list never showed";
    const int held = backend().get("/rest/v1/machines?select=id&site_id=in.(c0000000-0000-4000-8000-000000000001,"
                                   "c0000000-0000-4000-8000-000000000002)",
                                   backend().token(kOrgAdmin))
                         .rows()
                         .size();
    ASSERT_GT(held, 50);
    ASSERT_TRUE(waitFor([&] { return Registry::instance().tryFind<FleetController>() && !fleet().busy() &&
                                     byFleetNo("NPIT-AD90"); }, 30000));
    settle();
    FleetView* list = page<FleetView>();
    EXPECT_EQ(list->toolbar()->title()->text(), QString::number(fleet().visible().size()) + " machines");
    EXPECT_EQ(fleet().visible().size(), held);
    screenshot(QStringLiteral("fleet_flow_list.png"));

    // A search for a make narrows the list to that make.
    QTest::keyClicks(list->toolbar()->search()->editor(), QStringLiteral("Komatsu"));
    ASSERT_TRUE(waitFor([&] { return fleet().searchText() == "Komatsu"; }));
    settle();
    ASSERT_FALSE(fleet().visible().isEmpty());
    for (const Machine& m : fleet().visible()) EXPECT_EQ(m.make, QStringLiteral("Komatsu"));
    EXPECT_EQ(list->toolbar()->title()->text(), QString::number(fleet().visible().size()) + " machines");
    list->toolbar()->search()->lineEdit()->setText(QString());
    QTest::keyClicks(list->toolbar()->search()->editor(), QStringLiteral("bell"));
    settle();

    // A tap on NPIT-AD01 opens its page; Back keeps the search.
    {
        auto* s = list->grid()->source();
        const QRect cell = list->grid()->table()->visualRect(s->index(rowOf("NPIT-AD01"), s->columnOf("fleetNo")));
        QTest::mouseClick(list->grid()->table()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    ASSERT_TRUE(waitFor([&] { return page<MachineDetailView>() != nullptr; }));
    settle();
    MachineDetailView* detail = page<MachineDetailView>();
    EXPECT_EQ(detail->body()->header()->title()->text(), "NPIT-AD01");
    EXPECT_TRUE(detail->body()->factorsCard()->isVisible());
    screenshot(QStringLiteral("fleet_flow_machine.png"));
    auto* back = program_->window().findChild<QAbstractButton*>(QStringLiteral("shell.hosted.back"));
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page<FleetView>() != nullptr; }));
    settle();
    list = page<FleetView>();
    EXPECT_EQ(list->toolbar()->search()->lineEdit()->text(), "bell");
    EXPECT_EQ(fleet().searchText(), "bell");

    // Deactivate shows at once; the server's row changes only `active`.
    const QJsonObject before = serverRow("NPIT-AD02");
    list->runAction(rowOf("NPIT-AD02"), _RowActions::Action::toggle);
    EXPECT_TRUE(waitFor([&] { return statusOf("NPIT-AD02") == "INACTIVE"; }, 3000)) << statusOf("NPIT-AD02").toStdString();
    ASSERT_TRUE(waitFor([&] { return serverRow("NPIT-AD02")["active"] == false; }, 20000));
    QJsonObject after = serverRow("NPIT-AD02");
    for (const QString& key : before.keys()) {
        if (key == "active" || key == "updated_at") continue;
        EXPECT_EQ(after[key], before[key]) << key.toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return !fleet().saving(); }));
    list->runAction(rowOf("NPIT-AD02"), _RowActions::Action::toggle);
    EXPECT_TRUE(waitFor([&] { return statusOf("NPIT-AD02") == "AVAILABLE"; }, 3000)) << statusOf("NPIT-AD02").toStdString();
    ASSERT_TRUE(waitFor([&] { return serverRow("NPIT-AD02")["active"] == true; }, 20000));

    // Deleting NPIT-EX01 is refused: it has production history.
    list->toolbar()->search()->lineEdit()->setText(QString());
    settle();
    list->runAction(rowOf("NPIT-EX01"), _RowActions::Action::remove);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QTest::keyClick(dialog(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return fleet().error() == FleetController::kHasHistory; }, 20000));
    settle();
    ASSERT_TRUE(list->banner());
    EXPECT_EQ(list->banner()->findChild<QLabel*>()->text(), FleetController::kHasHistory);
    qrd::testing::awaited(fleet().load());
    settle();
    EXPECT_GE(rowOf("NPIT-EX01"), 0);
    EXPECT_FALSE(serverRow("NPIT-EX01").isEmpty());

    // The spare truck is deleted by keyboard: Escape first keeps it.
    FleetTable* table = list->grid()->table();
    table->setFocus(Qt::TabFocusReason);
    table->setPlace({rowOf("NPIT-AD90"), list->grid()->source()->columnOf("actions"), 2});
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(byFleetNo("NPIT-AD90"));
    table->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QTest::keyClick(dialog(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return serverRow("NPIT-AD90").isEmpty(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return !byFleetNo("NPIT-AD90"); }, 20000));

    // Cut off: a deactivation shows at once, without a banner, and lands once.
    cutOff();
    list->runAction(rowOf("NPIT-AD03"), _RowActions::Action::toggle);
    EXPECT_TRUE(waitFor([&] { return statusOf("NPIT-AD03") == "INACTIVE"; }, 3000)) << statusOf("NPIT-AD03").toStdString();
    QTest::qWait(300);
    settle();
    EXPECT_FALSE(list->banner());
    restore();
    ASSERT_TRUE(queueDrained());
    ASSERT_TRUE(waitFor([&] { return serverRow("NPIT-AD03")["active"] == false; }, 20000));
    const QJsonValue landed = serverRow("NPIT-AD03")["updated_at"];
    QTest::qWait(1000);
    EXPECT_EQ(serverRow("NPIT-AD03")["updated_at"], landed) << "the deactivation reached the server again";

    // Hours for this machine opens machine hours on it.
    list->openRow(rowOf("NPIT-AD01"));
    ASSERT_TRUE(waitFor([&] { return page<MachineDetailView>() != nullptr; }));
    settle();
    QTest::mouseClick(page<MachineDetailView>()->body()->header()->hours(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shell().currentDestination() == NavId::machineHours; }));
    // The machine-hours page takes the request: its machine is this one.
    const QString id = byFleetNo("NPIT-AD01")->id;
    EXPECT_TRUE(waitFor([&] {
        auto* hours = Registry::instance().tryFind<MachineHoursController>();
        return hours && hours->machineFilter() == id;
    }));
}

// NPIT-AD01's "All coal" figure goes from 18 to 20 in place on the server;
// the running shift's loads on the old figure are offered, restated with a
// reason by keyboard, and the outcome shows in the panel's notice.
TEST_F(FleetFlow, TheAdminRaisesATrucksCoalFigureAndRestatesTheRunningShift) {
    startSignedIn(kOrgAdmin, NavId::dashboard);
    shell().showFleet();
    ASSERT_TRUE(waitFor([&] { return Registry::instance().tryFind<FleetController>() && !fleet().busy() &&
                                     byFleetNo("NPIT-AD01"); }, 30000));
    const Machine ad = *byFleetNo("NPIT-AD01");
    fleet().openDetail(ad);
    ASSERT_TRUE(waitFor([&] { return page<MachineFactorsPanel>() != nullptr; }));
    settle();
    MachineFactorsPanel* panel = page<MachineFactorsPanel>();
    panel->renderNow();
    _GrainLine* coal = panel->line(QStringLiteral("kind_coal"));
    ASSERT_TRUE(coal && coal->standing());
    EXPECT_EQ(coal->value().text(), "18.0");
    const QString id = coal->standing()->id;
    coal->field()->lineEdit()->setFocus();
    coal->field()->lineEdit()->selectAll();
    QTest::keyClicks(coal->field()->lineEdit(), QStringLiteral("20"));
    QTest::keyClick(coal->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->objectName() == "fleet.restate"; }, 15000));
    const Answer row = backend().get("/rest/v1/machine_factors?select=id,factor&id=eq." + id, backend().token(kOrgAdmin));
    ASSERT_EQ(row.rows().size(), 1);
    EXPECT_EQ(row.rows()[0].toObject().value("factor").toDouble(), 20);
    screenshot(QStringLiteral("fleet_flow_restate.png"));
    QTest::keyClick(dialog(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->objectName() == "fleet.factor.reason_prompt"; }));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() && dialog()->isAncestorOf(QApplication::focusWidget()); }));
    // The prompt's lead carries the dialog's totals: "14 loads · 252.0 → 280.0 BCM".
    QString lead;
    for (QLabel* l : dialog()->findChildren<QLabel*>())
        if (l->text().endsWith(" BCM") && l->text().contains(" \u00b7 ")) lead = l->text();
    ASSERT_FALSE(lead.isEmpty());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Agreed at the morning meeting"));
    dialog()->findChild<QPushButton*>(QStringLiteral("fleet.factor.reason.save"))->click();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return panel->notice() && panel->notice()->text().endsWith("The reason is on record.");
    }, 15000)) << (panel->notice() ? panel->notice()->text().toStdString() : std::string("no notice"));
    // What the server restated is what the dialog totalled.
    EXPECT_EQ(panel->notice()->text(),
              QString(lead).replace(" \u00b7 ", " restated: ") + ". The reason is on record.");
    const Answer kept = backend().get("/rest/v1/factor_restatements?select=reason&machine_factor_id=eq." + id,
                                      backend().token(kOrgAdmin));
    ASSERT_EQ(kept.rows().size(), 1) << kept.body.constData();
    EXPECT_EQ(kept.rows()[0].toObject().value("reason").toString(), "Agreed at the morning meeting");
}

}  // namespace
}  // namespace qrd::test
