// The fleet list and the machine page end to end: the program in this
// process against a local backend pinned at the demo mine's instant (reset
// before each test), signed in as the demo people.
//
// The admin's list: it shows the demo fleet; a search for a make narrows it;
// NPIT-AD01's page opens and Back keeps the search; a truck is deactivated
// and reactivated on the server, nothing else of its row changing; deleting
// NPIT-EX01 is refused and the row stays; the spare truck (added by mistake)
// is deleted by keyboard through the dialog; a deactivation made while the
// server cannot be reached shows at once and lands there once; "Hours for
// this machine" opens machine hours on the machine.
//
// The admin's figures on NPIT-AD01: the coal figure raised in place and the
// running shift restated, the server's loads moving as the dialog totalled; a
// figure for today alone, ended with a reason; a restatement cut off before
// its reason; a figure saved offline landing once; a dozer's hourly figure;
// the panel's Tab order.
//
// The admin's editor: a truck added by keyboard through the three steps with
// its BCM a load, filed after it; an edit keeping the server's creation
// stamp; a fleet number already used refused with nothing stored; Escape
// leaving without a word to the server. Then unreadable and zero sizes met
// by their sentences with the server's rows unchanged, Back on a new
// machine's first step, a truck added while cut off landing once with its
// figure after it, and that figure raised on the same row without an offer.
//
// The clerk and the site supervisor: what each may change on the list and
// on a truck's figures.
#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/core/fmt.h"
#include "app/data/services/auth_service.h"
#include "app/modules/fleet/controllers/fleet_controller.h"
#include "app/modules/fleet/views/fleet_view.h"
#include "app/modules/fleet/views/machine_detail_view.h"
#include "app/modules/fleet/views/machine_editor_view.h"
#include "app/modules/fleet/views/machine_factors_panel.h"
#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "support/await_future.h"
#include "tests/app/modules/fleet/views/factor_tabs.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

using namespace fleet_list;

const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kNorthPit = QStringLiteral("c0000000-0000-4000-8000-000000000001");

using Dump = QHash<QString, QList<QJsonObject>>;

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
    // The named tables of the server's dump, each row as an object.
    Dump dumped(const QStringList& tables) {
        const Answer a = backend().admin("GET", "/dump?table=" + tables.join("&table="), {}, 60000);
        EXPECT_EQ(a.status, 200);
        Dump out;
        QString table;
        for (const QByteArray& line : a.body.split('\n')) {
            if (line.startsWith("-- ")) table = QString::fromUtf8(line.mid(3));
            else if (!line.isEmpty()) out[table].append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    QString digest() { return backend().admin("GET", "/dump?digest=1", {}, 60000).json().toObject()["digest"].toString(); }
    // The program started afresh on this computer, `email` signed in: the
    // one before signs out first.
    void relaunchAs(const QString& email) {
        QFuture<void> out = Registry::instance().find<AuthService>().signOut();
        ASSERT_TRUE(waitFor([&] { return out.isFinished(); }));
        program_.reset();
        startSignedIn(email, NavId::dashboard);
    }
    void openFleet() {
        shell().showFleet();
        ASSERT_TRUE(waitFor([&] { return Registry::instance().tryFind<FleetController>() && !fleet().busy() &&
                                         byFleetNo("NPIT-AD01") && page<FleetView>(); }, 30000));
        settle();
    }
    MachineFactorsPanel* openFigures(const QString& fleetNo) {
        const auto m = byFleetNo(fleetNo);
        EXPECT_TRUE(m) << fleetNo.toStdString();
        if (!m) return nullptr;
        fleet().openDetail(*m);
        EXPECT_TRUE(waitFor([&] {
            auto* p = page<MachineFactorsPanel>();
            return p && p->machine().id == m->id;
        }));
        settle();
        MachineFactorsPanel* panel = page<MachineFactorsPanel>();
        if (panel) panel->renderNow();
        return panel;
    }
    // Waits until the flow the panel's last save or end started is over.
    bool flowDone(MachineFactorsPanel* panel, int ms = 15000) {
        return waitFor([&] { return panel->lastFlow().isFinished() || dialog(); }, ms);
    }
    QJsonObject figureRow(const QString& id) {
        const Answer a = backend().get("/rest/v1/machine_factors?select=*&id=eq." + id, backend().token(kOrgAdmin));
        return a.rows().isEmpty() ? QJsonObject() : a.rows()[0].toObject();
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
// reason by keyboard, and the server's loads move as the dialog totalled.
// Then a figure for today alone, ended with a reason; a restatement cut off
// before its reason; a figure saved offline; a dozer's hourly figure.
TEST_F(FleetFlow, TheAdminRaisesATrucksCoalFigureAndRestatesTheRunningShift) {
    ASSERT_EQ(backend().admin("POST", "/fixture", {{"name", "fleet_figure_writes"}}).status, 200);
    startSignedIn(kOrgAdmin, NavId::dashboard);
    openFleet();
    const Machine ad = *byFleetNo("NPIT-AD01");
    MachineFactorsPanel* panel = openFigures("NPIT-AD01");
    ASSERT_TRUE(panel);
    _GrainLine* coal = panel->line(QStringLiteral("kind_coal"));
    ASSERT_TRUE(coal && coal->standing());
    EXPECT_EQ(coal->value().text(), "18.0");
    const QString id = coal->standing()->id;
    const QStringList loadTables{"logsheet_lines", "production_transactions", "shifts"};
    const Dump before = dumped(loadTables);
    coal->field()->lineEdit()->setFocus();
    coal->field()->lineEdit()->selectAll();
    QTest::keyClicks(coal->field()->lineEdit(), QStringLiteral("20"));
    QTest::keyClick(coal->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->objectName() == "fleet.restate"; }, 15000));
    EXPECT_EQ(figureRow(id).value("factor").toDouble(), 20);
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
    EXPECT_EQ(panel->notice()->text(),
              QString(lead).replace(" \u00b7 ", " restated: ") + ". The reason is on record.");
    const Answer kept = backend().get("/rest/v1/factor_restatements?select=reason&machine_factor_id=eq." + id,
                                      backend().token(kOrgAdmin));
    ASSERT_EQ(kept.rows().size(), 1) << kept.body.constData();
    EXPECT_EQ(kept.rows()[0].toObject().value("reason").toString(), "Agreed at the morning meeting");

    // What the server changed is what the dialog totalled: the running
    // shift's coal loads of this truck, and nothing of the shift sent up.
    {
        const Dump after = dumped(loadTables);
        QHash<QString, QString> statusOf;
        for (const QJsonObject& s : after["shifts"]) statusOf[s["id"].toString()] = s["status"].toString();
        QHash<QString, QJsonObject> was;
        for (const QString& table : {QStringLiteral("logsheet_lines"), QStringLiteral("production_transactions")})
            for (const QJsonObject& r : before[table]) was[r["id"].toString()] = r;
        int lines = 0, loads = 0;
        double bcmBefore = 0, bcmAfter = 0;
        QSet<QString> shifts;
        const auto bcm = [](const QJsonObject& t) {
            return t["bcm"].isNull() ? t["loads"].toDouble() * t["factor"].toDouble() : t["bcm"].toDouble();
        };
        for (const QString& table : {QStringLiteral("logsheet_lines"), QStringLiteral("production_transactions")})
            for (const QJsonObject& r : after[table]) {
                const QJsonObject old = was.value(r["id"].toString());
                if (old == r) continue;
                SCOPED_TRACE(QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString());
                EXPECT_EQ(r["truck_id"].toString(), ad.id);
                EXPECT_EQ(old["factor"].toDouble(), 18);
                EXPECT_EQ(r["factor"].toDouble(), 20);
                shifts << r["shift_id"].toString();
                if (table == "logsheet_lines") {
                    ++lines;
                } else {
                    loads += r["loads"].toInt();
                    bcmBefore += bcm(old);
                    bcmAfter += bcm(r);
                }
            }
        EXPECT_GT(lines, 0);
        ASSERT_EQ(shifts.size(), 1);
        EXPECT_EQ(statusOf.value(*shifts.begin()), "in_progress");
        EXPECT_TRUE(statusOf.values().contains("pending_approval")) << "the demo holds a shift sent up";
        EXPECT_EQ(lead, QString::number(loads) + (loads == 1 ? " load" : " loads") + " \u00b7 " + Fmt::bcm(bcmBefore) +
                            " \u2192 " + Fmt::bcm(bcmAfter) + " BCM");
    }
    qrd::testing::awaited(panel->lastFlow());

    // "Just for today": 22 filed for the production day alone; Escape on
    // the offer leaves the loads as captured.
    settle();
    coal = panel->line(QStringLiteral("kind_coal"));
    ASSERT_TRUE(coal && coal->toggle());
    coal->toggle()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(coal->toggle(), Qt::Key_Space);
    ASSERT_TRUE(coal->justForToday());
    coal->field()->lineEdit()->setFocus();
    coal->field()->lineEdit()->selectAll();
    QTest::keyClicks(coal->field()->lineEdit(), QStringLiteral("22"));
    QTest::keyClick(coal->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(flowDone(panel));
    ASSERT_TRUE(dialog() && dialog()->objectName() == "fleet.restate")
        << backend().get("/rest/v1/machine_factors?select=*&machine_id=eq." + ad.id, backend().token(kOrgAdmin))
               .body.constData()
        << fleet().error().value_or("no error").toStdString();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog(), Qt::Key_Escape);
    qrd::testing::awaited(panel->lastFlow());
    EXPECT_EQ(dialog(), nullptr);
    settle();
    coal = panel->line(QStringLiteral("kind_coal"));
    ASSERT_TRUE(coal->standing() && coal->today());
    const QString day = fleet().productionDayOf(ad).toString(Qt::ISODate);
    EXPECT_EQ(day, "2026-03-05");
    const QJsonObject today = figureRow(coal->today()->id);
    EXPECT_EQ(today["factor"].toDouble(), 22);
    EXPECT_EQ(today["effective_from"].toString(), day);
    EXPECT_EQ(today["effective_to"].toString(), day);
    EXPECT_EQ(backend().get("/rest/v1/factor_restatements?select=id", backend().token(kOrgAdmin)).rows().size(), 1);

    // Tab meets each line's controls in order and then "Add a material",
    // lines built afresh by the saves included.
    coal->field()->lineEdit()->selectAll();
    QTest::keyClicks(coal->field()->lineEdit(), QStringLiteral("21"));
    ASSERT_TRUE(coal->button()->isVisible());
    EXPECT_EQ(factor_tabs::trail(panel).join(", ").toStdString(), factor_tabs::shown(panel).join(", ").toStdString());

    // "End it": Escape on the prompt keeps the figure; with a reason its end
    // stamp is the program's moment, and the standing figure stays.
    const QString todayId = coal->today()->id;
    coal->todayRow()->endButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(coal->todayRow()->endButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->objectName() == "fleet.factor.reason_prompt"; }));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() && dialog()->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    qrd::testing::awaited(panel->lastFlow());
    EXPECT_TRUE(figureRow(todayId)["end_date"].isNull());
    QTest::keyClick(coal->todayRow()->endButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->objectName() == "fleet.factor.reason_prompt"; }));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() && dialog()->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("The day changed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    qrd::testing::awaited(panel->lastFlow());
    ASSERT_TRUE(waitFor([&] { return !figureRow(todayId)["end_date"].isNull(); }, 15000));
    {
        const QJsonObject ended = figureRow(todayId);
        const QDateTime stamp = QDateTime::fromString(ended["end_date"].toString(), Qt::ISODateWithMs);
        ASSERT_TRUE(stamp.isValid()) << ended["end_date"].toString().toStdString();
        EXPECT_LT(std::abs(stamp.secsTo(now())), 10) << stamp.toUTC().toString(Qt::ISODate).toStdString();
        EXPECT_EQ(ended["end_reason"].toString(), "The day changed");
        EXPECT_TRUE(figureRow(id)["end_date"].isNull());
    }

    // Cut off between the preview and the reason: the restatement says it
    // needs a connection, and the server holds what it held.
    settle();
    coal = panel->line(QStringLiteral("kind_coal"));
    ASSERT_FALSE(coal->today());
    coal->field()->lineEdit()->setFocus();
    coal->field()->lineEdit()->selectAll();
    QTest::keyClicks(coal->field()->lineEdit(), QStringLiteral("21"));
    QTest::keyClick(coal->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->objectName() == "fleet.restate"; }, 15000));
    EXPECT_EQ(figureRow(id)["factor"].toDouble(), 21);
    const QString held = digest();
    cutOff();
    QTest::keyClick(dialog(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->objectName() == "fleet.factor.reason_prompt"; }));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() && dialog()->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Agreed again"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        settle();
        return panel->notice() && panel->notice()->text() == FleetController::kRestateOffline;
    }, 20000)) << (panel->notice() ? panel->notice()->text().toStdString() : std::string("no notice"));
    qrd::testing::awaited(panel->lastFlow());
    EXPECT_EQ(digest(), held) << "the server changed while cut off";

    // Still cut off, 23 is saved: the line starts again from it and nothing
    // is offered; after restore it reaches the server once.
    coal = panel->line(QStringLiteral("kind_coal"));
    coal->field()->lineEdit()->setFocus();
    coal->field()->lineEdit()->selectAll();
    QTest::keyClicks(coal->field()->lineEdit(), QStringLiteral("23"));
    QTest::keyClick(coal->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(flowDone(panel));
    EXPECT_EQ(dialog(), nullptr);
    settle();
    coal = panel->line(QStringLiteral("kind_coal"));
    EXPECT_EQ(coal->standing()->factor, 23);
    EXPECT_EQ(coal->value().text(), "23.0");
    EXPECT_FALSE(coal->button()->isVisible());
    restore();
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(figureRow(id)["factor"].toDouble(), 23);
    int writes = 0;
    const Dump noted = dumped({"figure_writes"});
    for (const QJsonObject& w : noted["figure_writes"])
        writes += w["row_id"].toString() == id && w["factor"].toDouble() == 23;
    EXPECT_EQ(writes, 1) << "the figure saved offline reached the server more than once";

    // A dozer's hourly figure is saved without an offer.
    panel = openFigures("NPIT-DZ01");
    ASSERT_TRUE(panel && panel->perHour() && panel->perHour()->row());
    _PerHourLine* hourly = panel->perHour();
    const QString hourlyId = hourly->row()->id;
    hourly->field()->lineEdit()->setFocus();
    hourly->field()->lineEdit()->selectAll();
    QTest::keyClicks(hourly->field()->lineEdit(), QStringLiteral("320"));
    QTest::keyClick(hourly->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return figureRow(hourlyId)["factor"].toDouble() == 320; }, 15000));
    qrd::testing::awaited(panel->lastFlow());
    EXPECT_EQ(dialog(), nullptr);
}

// The clerk sees the fleet and a truck's figures without a control to change
// them; the site supervisor changes North Pit's machines alone.
TEST_F(FleetFlow, TheClerkOnlyLooksAndTheSiteSupervisorChangesNorthPitAlone) {
    startSignedIn(QStringLiteral("clerk@kestrel.test"), NavId::dashboard);
    openFleet();
    FleetView* list = page<FleetView>();
    auto* source = list->grid()->source();
    EXPECT_FALSE(list->toolbar()->add()->isVisible());
    EXPECT_LT(source->columnOf("_tick"), 0);
    EXPECT_FALSE(list->bulkBar()->isVisible());
    ASSERT_GT(source->rowCount(), 0);
    for (int row = 0; row < source->rowCount(); ++row) EXPECT_FALSE(source->offeredAt(row)) << row;
    // Space and the actions' keys change nothing.
    const QString digestBefore = digest();
    list->runAction(rowOf("NPIT-AD02"), _RowActions::Action::toggle);
    list->toggleTick(rowOf("NPIT-AD02"));
    settle();
    EXPECT_TRUE(fleet().selected().isEmpty());
    EXPECT_EQ(statusOf("NPIT-AD02"), "AVAILABLE");
    screenshot(QStringLiteral("fleet_flow_clerk_list.png"));

    // The truck's figures read only, with the reason why.
    MachineFactorsPanel* panel = openFigures("NPIT-AD01");
    ASSERT_TRUE(panel);
    EXPECT_FALSE(page<MachineDetailView>()->body()->header()->edit()->isVisible());
    EXPECT_TRUE(panel->readOnlyNote()->isVisible());
    EXPECT_EQ(panel->readOnlyNote()->text(), "Changing these figures needs masterdata.manage at this site.");
    _GrainLine* coal = panel->line(QStringLiteral("kind_coal"));
    ASSERT_TRUE(coal);
    EXPECT_EQ(coal->readout()->value(), "18.0");
    for (_GrainLine* l : panel->lines()) {
        SCOPED_TRACE(l->grain().slug().toStdString());
        EXPECT_FALSE(l->mode());
        EXPECT_FALSE(l->field());
        EXPECT_FALSE(l->toggle());
        EXPECT_FALSE(l->button());
        EXPECT_FALSE(l->caption()->text().isEmpty());
    }
    EXPECT_FALSE(panel->addButton()->isVisible());
    EXPECT_TRUE(panel->findChildren<QPushButton*>(QStringLiteral("fleet.factor.today.end")).isEmpty());
    for (QWidget* up = panel->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(panel, 0, 0);
            break;
        }
    settle();
    screenshot(QStringLiteral("fleet_flow_clerk_figures.png"));
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(digest(), digestBefore) << "the clerk changed the server";

    // The site supervisor of North Pit: ticks and actions on its rows only.
    relaunchAs(QStringLiteral("sitesup@kestrel.test"));
    openFleet();
    list = page<FleetView>();
    source = list->grid()->source();
    EXPECT_TRUE(list->toolbar()->add()->isVisible());
    EXPECT_GE(source->columnOf("_tick"), 0);
    int north = 0, south = 0;
    for (const Machine& m : fleet().visible()) {
        SCOPED_TRACE(m.fleetNo.toStdString());
        const bool atNorth = m.siteId == kNorthPit;
        (atNorth ? north : south) += 1;
        EXPECT_EQ(source->offeredAt(rowOf(m.fleetNo)), atNorth);
    }
    EXPECT_GT(north, 0);
    EXPECT_GT(south, 0) << "the supervisor sees South Pit's machines";
    screenshot(QStringLiteral("fleet_flow_sitesup_list.png"));
    // A South Pit truck: no action, nothing sent. A North Pit one: deactivated.
    const QString southTruck = [&] {
        for (const Machine& m : fleet().visible())
            if (m.siteId != kNorthPit && m.fleetNo.contains("-AD")) return m.fleetNo;
        return QString();
    }();
    ASSERT_FALSE(southTruck.isEmpty());
    list->runAction(rowOf(southTruck), _RowActions::Action::toggle);
    list->toggleTick(rowOf(southTruck));
    list->runAction(rowOf("NPIT-AD02"), _RowActions::Action::toggle);
    EXPECT_TRUE(waitFor([&] { return statusOf("NPIT-AD02") == "INACTIVE"; }, 3000));
    ASSERT_TRUE(waitFor([&] { return serverRow("NPIT-AD02")["active"] == false; }, 20000));
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(serverRow(southTruck)["active"], true);
    EXPECT_TRUE(fleet().selected().isEmpty());
    EXPECT_FALSE(list->banner()) << "nothing was refused";
}

// "Add machine", by keyboard: an ADT at North Pit with a BCM a load of 20.
TEST_F(FleetFlow, TheAdminAddsATruckByKeyboardAndEditsAnother) {
    startSignedIn(kOrgAdmin, NavId::dashboard);
    openFleet();
    QTest::mouseClick(page<FleetView>()->toolbar()->add(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page<MachineEditorView>() != nullptr; }));
    settle();
    MachineEditorView* editor = page<MachineEditorView>();
    auto key = [&](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        settle();
    };
    auto type = [&](const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        settle();
    };
    // Each choice opens on Space, is searched, and takes the first match on Enter.
    // A short list has no search box: Down walks to the entry.
    auto choose = [&](DropdownBase* choice, const QString& search, int row) {
        key(Qt::Key_Space);
        ASSERT_TRUE(choice->isMenuOpen());
        if (choice->searchBox()) {
            type(search);
            row = 0;
        }
        // From the entry the menu marks, if any, down or up to the one wanted.
        const QModelIndex at = choice->menuList()->currentIndex();
        int steps = at.isValid() ? row - at.row() : row + 1;
        for (; steps > 0; --steps) key(Qt::Key_Down);
        for (; steps < 0; ++steps) key(Qt::Key_Up);
        key(Qt::Key_Return);
    };
    int north = 0;
    for (int i = 0; i < editor->siteChoice()->options().size(); ++i)
        if (editor->siteChoice()->options()[i].value == kNorthPit) north = i;
    ASSERT_TRUE(waitFor([&] { return editor->siteChoice()->button()->hasFocus(); }));
    choose(editor->siteChoice(), QStringLiteral("North"), north);
    ASSERT_EQ(editor->draft()->siteId.value_or(QString()).toStdString(), kNorthPit.toStdString())
        << editor->siteChoice()->shownEntries().join(", ").toStdString();
    key(Qt::Key_Tab);
    type(QStringLiteral("NPIT-AD77"));
    key(Qt::Key_Tab);
    choose(editor->classChoice(), QStringLiteral("ADT"), 1);
    ASSERT_EQ(editor->draft()->machineClass, MachineClass::adt);
    key(Qt::Key_Tab);  // Cancel
    key(Qt::Key_Tab);  // Next
    key(Qt::Key_Return);
    ASSERT_EQ(editor->draft()->step, 1);
    type(QStringLiteral("Bell"));
    key(Qt::Key_Return);
    ASSERT_EQ(editor->draft()->step, 2);
    screenshot(QStringLiteral("fleet_flow_editor_carries.png"));
    type(QStringLiteral("20"));
    const QString sentAt = Instant::currentUtc().toIso();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page<FleetView>() != nullptr; }, 20000)) << "the editor never closed";
    ASSERT_TRUE(waitFor([&] { return !serverRow("NPIT-AD77").isEmpty(); }, 20000));
    const QJsonObject added = serverRow("NPIT-AD77");
    EXPECT_EQ(added["bcm_method"].toString(), "none");
    EXPECT_EQ(added["site_id"].toString(), kNorthPit);
    EXPECT_EQ(added["make"].toString(), "Bell");
    EXPECT_FALSE(added["created_at"].toString().isEmpty());
    EXPECT_NE(added["created_at"].toString().left(16), sentAt.left(16)) << "the server's clock, not the device's";
    ASSERT_TRUE(waitFor([&] {
        return backend().get("/rest/v1/machine_factors?select=*&machine_id=eq." + added["id"].toString(),
                             backend().token(kOrgAdmin)).rows().size() == 1;
    }, 20000));
    const QJsonObject figure =
        backend().get("/rest/v1/machine_factors?select=*&machine_id=eq." + added["id"].toString(),
                      backend().token(kOrgAdmin)).rows()[0].toObject();
    EXPECT_EQ(figure["factor"].toDouble(), 20);
    EXPECT_EQ(figure["basis"].toString(), "per_load");
    EXPECT_TRUE(figure["material_id"].isNull());

    // NPIT-AD01's contractor changes; its creation stamp stays the server's.
    const QJsonObject before = serverRow("NPIT-AD01");
    fleet().openEditor(byFleetNo("NPIT-AD01"), false);
    ASSERT_TRUE(waitFor([&] { return page<MachineEditorView>() != nullptr; }));
    settle();
    editor = page<MachineEditorView>();
    editor->draft()->contractor.setText(QStringLiteral("Kestrel Hire"));
    editor->findChild<QLineEdit*>(QStringLiteral("machine.contractor.field"))->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return serverRow("NPIT-AD01")["contractor"] == "Kestrel Hire"; }, 20000));
    EXPECT_EQ(serverRow("NPIT-AD01")["created_at"], before["created_at"]);

    // A fleet number already used at the site: refused in the editor.
    const int held = backend().get("/rest/v1/machines?select=id", backend().token(kOrgAdmin)).rows().size();
    const int figures = backend().get("/rest/v1/machine_factors?select=id", backend().token(kOrgAdmin)).rows().size();
    ASSERT_TRUE(waitFor([&] { return page<FleetView>() != nullptr && !fleet().saving(); }, 20000));
    fleet().openEditor(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return page<MachineEditorView>() != nullptr; }));
    settle();
    editor = page<MachineEditorView>();
    editor->draft()->siteId = kNorthPit;
    editor->draft()->machineClass = MachineClass::adt;
    editor->draft()->fleetNo.setText(QStringLiteral("NPIT-AD01"));
    editor->draft()->bcmALoad.setText(QStringLiteral("20"));
    editor->draft()->step = 2;
    editor->renderNow();
    editor->save();
    ASSERT_TRUE(waitFor([&] { return editor->lastSave().isFinished(); }, 20000));
    settle();
    EXPECT_EQ(editor->problem()->text(), FleetController::kFleetNoUsed);
    EXPECT_EQ(backend().get("/rest/v1/machines?select=id", backend().token(kOrgAdmin)).rows().size(), held);
    EXPECT_EQ(backend().get("/rest/v1/machine_factors?select=id", backend().token(kOrgAdmin)).rows().size(), figures);

    // Escape leaves without saving.
    editor->draft()->fleetNo.setText(QStringLiteral("NPIT-AD78"));
    editor->saveButton()->setFocus();
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return page<FleetView>() != nullptr; }));
    EXPECT_TRUE(serverRow("NPIT-AD78").isEmpty());
}

// The editor's numbers and the offline add: "abc" as a tray capacity and 0 as
// a bucket size meet their sentences and the server keeps its values; Back on
// a new machine's first step leaves without a word to the server; a truck
// added while the server is cut off shows in the list at once and reaches the
// server once after restore, its first figure after it; on its page the
// figure then goes from 20 to 22 on the same row, and no restatement is
// offered, since the truck has no loads yet.
TEST_F(FleetFlow, TheAdminsBadNumbersAreRefusedAndATruckAddedOfflineLandsOnceWithItsFigure) {
    ASSERT_EQ(backend().admin("POST", "/fixture", {{"name", "fleet_figure_writes"}}).status, 200);
    startSignedIn(kOrgAdmin, NavId::dashboard);
    openFleet();
    const auto editOf = [&](const QString& fleetNo) -> MachineEditorView* {
        fleet().openEditor(byFleetNo(fleetNo), false);
        EXPECT_TRUE(waitFor([&] { return page<MachineEditorView>() != nullptr; }));
        settle();
        return page<MachineEditorView>();
    };
    const auto leave = [&](MachineEditorView* editor) {
        editor->cancel();
        EXPECT_TRUE(waitFor([&] { return page<FleetView>() != nullptr; }));
        settle();
    };
    struct Bad {
        QString fleetNo;
        TextController& (*field)(MachineDraft&);
        QString typed;
        QString column;
        QString sentence;
    };
    const Bad bad[] = {
        {"NPIT-AD01", [](MachineDraft& d) -> TextController& { return d.capacity; }, "abc", "capacity_m3",
         "Tray capacity (m3) must be a number, such as 2.5."},
        {"NPIT-EX01", [](MachineDraft& d) -> TextController& { return d.bucketSize; }, "0", "bucket_size_m3",
         "Bucket size (m3) must be above zero."},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.fleetNo.toStdString());
        const QJsonObject before = serverRow(c.fleetNo);
        ASSERT_TRUE(before.contains(c.column)) << c.column.toStdString();
        MachineEditorView* editor = editOf(c.fleetNo);
        ASSERT_TRUE(editor);
        c.field(*editor->draft()).setText(c.typed);
        editor->save();
        ASSERT_TRUE(waitFor([&] { return editor->lastSave().isFinished(); }, 20000));
        settle();
        EXPECT_EQ(editor->problem()->text(), c.sentence);
        EXPECT_TRUE(editor->problem()->isVisible());
        EXPECT_EQ(serverRow(c.fleetNo), before) << "the server's row changed";
        leave(editor);
    }

    // Back on a new machine's first step leaves, nothing sent.
    const int held = backend().get("/rest/v1/machines?select=id", backend().token(kOrgAdmin)).rows().size();
    fleet().openEditor(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return page<MachineEditorView>() != nullptr; }));
    settle();
    page<MachineEditorView>()->draft()->fleetNo.setText(QStringLiteral("NPIT-AD80"));
    page<MachineEditorView>()->back();
    ASSERT_TRUE(waitFor([&] { return page<FleetView>() != nullptr; }));
    EXPECT_EQ(backend().get("/rest/v1/machines?select=id", backend().token(kOrgAdmin)).rows().size(), held);

    // Cut off, a truck with a BCM a load of 20 is added: in the list at once.
    cutOff();
    fleet().openEditor(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return page<MachineEditorView>() != nullptr; }));
    settle();
    MachineEditorView* editor = page<MachineEditorView>();
    editor->draft()->siteId = kNorthPit;
    editor->draft()->machineClass = MachineClass::adt;
    editor->draft()->fleetNo.setText(QStringLiteral("NPIT-AD79"));
    editor->draft()->make.setText(QStringLiteral("Bell"));
    editor->draft()->bcmALoad.setText(QStringLiteral("20"));
    editor->draft()->step = 2;
    editor->renderNow();
    editor->save();
    ASSERT_TRUE(waitFor([&] { return page<FleetView>() != nullptr; }, 20000)) << "the editor never closed";
    settle();
    EXPECT_GE(rowOf("NPIT-AD79"), 0) << "the truck added offline is not in the list";
    {
        bool there = false;
        const Dump held = dumped({"machines"});
        for (const QJsonObject& m : held["machines"]) there = there || m["fleet_no"] == "NPIT-AD79";
        EXPECT_FALSE(there) << "the server took the truck while cut off";
    }
    restore();
    ASSERT_TRUE(queueDrained());
    const QJsonObject added = serverRow("NPIT-AD79");
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(added["bcm_method"].toString(), "none");
    const Answer figures = backend().get("/rest/v1/machine_factors?select=*&machine_id=eq." + added["id"].toString(),
                                         backend().token(kOrgAdmin));
    ASSERT_EQ(figures.rows().size(), 1) << figures.body.constData();
    const QJsonObject figure = figures.rows()[0].toObject();
    EXPECT_EQ(figure["factor"].toDouble(), 20);
    EXPECT_EQ(figure["basis"].toString(), "per_load");
    {
        // One insert of the machine, then one of its figure, and nothing else of either.
        QStringList writes;
        const Dump noted = dumped({"figure_writes"});
        for (const QJsonObject& w : noted["figure_writes"])
            if (w["row_id"] == added["id"] || w["row_id"] == figure["id"])
                writes << w["kind"].toString() + " " + w["op"].toString();
        EXPECT_EQ(writes, (QStringList{"machine insert", "figure insert"}));
    }

    // On its page the figure goes from 20 to 22 in place: the same row, no offer.
    MachineFactorsPanel* panel = openFigures("NPIT-AD79");
    ASSERT_TRUE(panel);
    _GrainLine* line = panel->line(QStringLiteral("default"));
    ASSERT_TRUE(line && line->standing());
    EXPECT_EQ(line->standing()->id, figure["id"].toString());
    line->field()->lineEdit()->setFocus();
    line->field()->lineEdit()->selectAll();
    QTest::keyClicks(line->field()->lineEdit(), QStringLiteral("22"));
    QTest::keyClick(line->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(flowDone(panel));
    qrd::testing::awaited(panel->lastFlow());
    EXPECT_EQ(dialog(), nullptr) << "a restatement was offered for a truck without loads";
    ASSERT_TRUE(waitFor([&] { return figureRow(figure["id"].toString())["factor"].toDouble() == 22; }, 15000));
    EXPECT_EQ(backend().get("/rest/v1/machine_factors?select=id&machine_id=eq." + added["id"].toString(),
                            backend().token(kOrgAdmin)).rows().size(), 1);
}

}  // namespace
}  // namespace qrd::test
