// The site editor end to end: the program in this process against a local
// backend pinned at the demo mine's instant (reset before each test), signed
// in as the demo people.
//
// The organisation admin on North Pit, opened from its card on the site list: a fatigue break, a tank T2 of
// 20,000 L and a new name reach the server; ending T1 shows the block of the
// running shift's unsigned sheet; by keyboard alone, Tab walks the page top
// to bottom into the panels' rows, a tank is added with Enter, and the end
// dialog opens on its reason and Escape leaves it.
//
// The site supervisor from the diesel page's "Add a tank" card: the editor
// opens on the tanks, a break is added and Cancel goes back to the diesel
// page; at South Pit the panels say why nothing may change and a save there
// is refused, the server unchanged.
//
// The admin offline and with bad input: a break added while the server is cut
// off shows at once and lands once; 241 minutes, a capacity of 0, the tank
// code " t1 " and the site code SPIT each meet their sentence with what was
// typed kept and nothing stored.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/data/services/auth_service.h"
#include "app/modules/diesel/views/diesel_view.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/site_breaks_rules.h"
#include "app/modules/sites/site_tanks_rules.h"
#include "app/modules/sites/views/site_breaks_panel.h"
#include "app/modules/sites/views/site_editor_view.h"
#include "app/modules/sites/views/site_tanks_panel.h"
#include "app/modules/sites/views/sites_view.h"
#include "support/program_bed.h"
#include "support/typed_child.h"

namespace qrd::test {
namespace {

using site_breaks_panel::_BreakDialog;
using site_tanks_panel::_EndDialog;
using site_tanks_panel::_TankDialog;

const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kSiteSup = QStringLiteral("sitesup@kestrel.test");
const QString kNorthPit = QStringLiteral("c0000000-0000-4000-8000-000000000001");
const QString kSouthPit = QStringLiteral("c0000000-0000-4000-8000-000000000002");
// A write's answer on a loaded machine: longer than one request the server
// leaves unanswered until the program gives up on it (30 s).
constexpr int kWriteMs = 45000;

class SiteEditorFlow : public PinnedProgramBed {
protected:
    SitesController& sites() { return SitesController::ensure(Registry::instance()); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    template <class P>
    P* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<P*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    SiteEditorView* editor() { return page<SiteEditorView>(); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
        if (auto* e = editor()) e->renderNow();
        QApplication::processEvents();
    }
    AppDialog* dialog(const QString& key) {
        for (auto* d : program_->window().findChildren<AppDialog*>(key))
            if (d->isVisible() && !d->isClosed()) return d;
        return nullptr;
    }
    std::optional<Site> siteOf(const QString& id) {
        for (const Site& s : sites().sites())
            if (s.id == id) return s;
        return std::nullopt;
    }
    // The pit's editor, once the controller holds the pit.
    SiteEditorView* openEditor(const QString& siteId) {
        EXPECT_TRUE(waitFor([&] { return !sites().busy() && siteOf(siteId).has_value(); }, 30000));
        sites().openEditor(siteOf(siteId));
        EXPECT_TRUE(waitFor([&] { return editor() && editor()->existing() && editor()->existing()->id == siteId; }));
        settle();
        return editor();
    }
    // The pit's editor by its card's "Edit" on the site list.
    SiteEditorView* editFromList(const QString& siteId) {
        shell().showSites();
        EXPECT_TRUE(waitFor([&] {
            auto* list = page<SitesView>();
            if (list) list->renderNow();
            return list && list->card(siteId) && !list->card(siteId)->actions().isEmpty();
        }, 30000));
        auto* list = page<SitesView>();
        if (!list) return nullptr;
        list->card(siteId)->actions()[0]->click();
        EXPECT_TRUE(waitFor([&] { return editor() && editor()->existing() && editor()->existing()->id == siteId; }));
        settle();
        return editor();
    }
    QJsonArray rows(const QString& query) {
        const Answer a = backend().get("/rest/v1/" + query, backend().token(kOrgAdmin));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    QJsonArray breaksAt(const QString& siteId) {
        return rows("site_breaks?select=*&end_date=is.null&site_id=eq." + siteId);
    }
    QJsonArray tanksAt(const QString& siteId) {
        return rows("diesel_tanks?select=*&end_date=is.null&site_id=eq." + siteId);
    }
    // The break dialog from "Add a break", its length typed, saved.
    void addBreak(SiteEditorView* e, const QString& minutes, int hourRow) {
        e->breaksPanel()->addButton()->click();
        ASSERT_TRUE(waitFor([&] { return dialog("site.break.dialog"); }));
        auto* form = test::typed<_BreakDialog>(dialog("site.break.dialog"));
        form->hourChoice()->openMenu();
        form->hourChoice()->pickRow(hourRow);
        form->minuteChoice()->openMenu();
        form->minuteChoice()->pickRow(0);  // on the hour
        form->minutesField()->lineEdit()->setText(minutes);
        dialog("site.break.dialog")->findChild<QPushButton*>("site.break.save")->click();
    }
    // What the page and the controller hold, for a wait that ran out.
    std::string state() {
        QStringList out;
        out << "page " + QString::number(int(shell().page()));
        out << "saving " + QString::number(sites().saving()) + ", busy " + QString::number(sites().busy());
        out << "controller error \"" + sites().error().value_or(QString()) + "\"";
        if (auto* e = editor()) {
            out << "editor error \"" + e->errorLabel()->text() + "\"";
            out << "save \"" + e->saveButton()->text() + "\" enabled " + QString::number(e->saveButton()->isEnabled());
        }
        QWidget* f = QApplication::focusWidget();
        out << "focus " + (f ? QString::fromLatin1(f->metaObject()->className()) + " " + f->objectName() : QString("none"));
        out << "active window " + QString::number(QApplication::activeWindow() != nullptr);
        for (auto* d : program_->window().findChildren<AppDialog*>())
            if (d->isVisible() && !d->isClosed()) {
                QStringList errors;
                for (auto* l : d->findChildren<QLabel*>())
                    if (l->isVisible() && !l->text().isEmpty()) errors << l->text();
                out << "dialog " + d->objectName() + ": " + errors.join(" | ");
            }
        return out.join("; ").toStdString();
    }
    int serverBreaksWith(const QString& siteId, int startMinute) {
        int n = 0;
        for (const QJsonValue& v : breaksAt(siteId))
            if (v.toObject()["start_minute"].toInt() == startMinute) ++n;
        return n;
    }
};

TEST_F(SiteEditorFlow, TheAdminAddsABreakATankAndANameAndMeetsTheBlockByKeyboardToo) {
    startSignedIn(kOrgAdmin, NavId::dashboard);
    SiteEditorView* e = editFromList(kNorthPit);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->title()->text(), "Edit NPIT");
    const int breaksBefore = breaksAt(kNorthPit).size();

    // A fatigue break at 14:00 for 20 minutes.
    addBreak(e, "20", 14);
    ASSERT_TRUE(waitFor([&] { return e->breaksPanel()->lastFlow().isFinished() && serverBreaksWith(kNorthPit, 840) == 1; },
                        kWriteMs))
        << state();
    EXPECT_EQ(breaksAt(kNorthPit).size(), breaksBefore + 1);

    // A tank T2 of 20,000 L.
    e->tanksPanel()->addButton()->click();
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.dialog"); })) << state();
    auto* tank = test::typed<_TankDialog>(dialog("sites.tank.dialog"));
    QTest::keyClicks(tank->codeField()->lineEdit(), "T2");
    QTest::keyClicks(tank->nameField()->lineEdit(), "Workshop tank");
    QTest::keyClicks(tank->capacityField()->lineEdit(), "20,000");
    dialog("sites.tank.dialog")->findChild<QPushButton*>("sites.tank.save")->click();
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue& v : tanksAt(kNorthPit))
            if (v.toObject()["code"].toString() == "T2") return true;
        return false;
    }, kWriteMs)) << state();
    for (const QJsonValue& v : tanksAt(kNorthPit)) {
        const QJsonObject t = v.toObject();
        if (t["code"].toString() != "T2") continue;
        EXPECT_EQ(t["capacity_l"].toDouble(), 20000);
        EXPECT_EQ(t["name"].toString(), "Workshop tank");
    }
    settle();
    QStringList shown;
    for (auto* row : e->tanksPanel()->rows()) shown << row->capacityText();
    EXPECT_TRUE(shown.contains("20,000 L"));

    // Ending T1: the running shift's sheet of it is unsigned.
    QString t1;
    for (const DieselTank& t : sites().tanksFor(kNorthPit))
        if (t.code == "T1") t1 = t.id;
    ASSERT_FALSE(t1.isEmpty());
    e->tanksPanel()->row(t1)->endButton()->click();
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.end"); })) << state();
    AppDialog* end = dialog("sites.tank.end");
    ASSERT_TRUE(end->findChild<QWidget*>("sites.tank.end.blocked")) << "the running shift's T1 sheet is unsigned";
    EXPECT_FALSE(end->findChild<QWidget*>("sites.tank.end.reason"));
    screenshot("site_editor_flow_blocked.png");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !dialog("sites.tank.end"); })) << state();

    // By keyboard alone: Tab from the code field runs down the page into the rows.
    e->codeField()->lineEdit()->setFocus();
    settle();
    const QList<QWidget*> walk = e->tabWalk();
    QStringList order;
    for (int i = 1; i < walk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), walk[i]) << i;
        order << walk[i]->objectName();
    }
    EXPECT_LT(order.indexOf("site.breaks.add"), order.indexOf("sites.tanks.add"));
    EXPECT_LT(order.indexOf("sites.tanks." + t1 + ".end"), order.indexOf("sites.tanks.add"));
    EXPECT_EQ(order.last(), "site.save");
    // "Add a tank" with Space, the fields typed, Enter saves.
    QWidget* add = e->tanksPanel()->addButton();
    for (int back = 0; back < 8 && QApplication::focusWidget() != add; ++back)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), add);
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.dialog"); })) << state();
    QTest::keyClicks(QApplication::focusWidget(), "T3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "Spare tank");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // saves
    ASSERT_TRUE(waitFor([&] {
        for (const DieselTank& t : sites().tanksFor(kNorthPit))
            if (t.code == "T3") return e->tanksPanel()->row(t.id) != nullptr;
        return false;
    }, kWriteMs)) << state();
    EXPECT_FALSE(dialog("sites.tank.dialog"));
    QString t3;
    for (const DieselTank& t : sites().tanksFor(kNorthPit))
        if (t.code == "T3") t3 = t.id;
    e->tanksPanel()->row(t3)->endButton()->setFocus();
    QTest::keyClick(e->tanksPanel()->row(t3)->endButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.end"); })) << state();
    auto* endForm = test::typed<_EndDialog>(dialog("sites.tank.end"));
    EXPECT_EQ(QApplication::focusWidget(), endForm->reasonField()->plainEdit()) << "the reason takes the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !dialog("sites.tank.end"); })) << state();
    EXPECT_TRUE(e->tanksPanel()->row(t3)) << "Escape ended nothing";

    // The new name, saved: the editor leaves and the server holds it.
    e->nameField()->lineEdit()->setFocus();
    e->nameField()->lineEdit()->selectAll();
    QTest::keyClicks(e->nameField()->lineEdit(), "North Pit Main");
    // A write still being answered keeps Save off ("Saving..."), as a user sees it.
    ASSERT_TRUE(waitFor([&] { return e->saveButton()->isEnabled(); }, kWriteMs)) << state();
    e->saveButton()->setFocus();
    QTest::keyClick(e->saveButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell().page() == ShellPage::sites; }, kWriteMs)) << state();
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(rows("sites?select=*&id=eq." + kNorthPit)[0].toObject()["name"].toString(), "North Pit Main");
    EXPECT_EQ(rows("sites?select=*&id=eq." + kNorthPit)[0].toObject()["code"].toString(), "NPIT");
}

TEST_F(SiteEditorFlow, TheSiteSupervisorComesFromTheDieselPageAndMayChangeNothingAtSouthPit) {
    startSignedIn(kSiteSup, NavId::diesel);
    ASSERT_TRUE(waitFor([&] { return find<QWidget>("diesel.strip.addTank") != nullptr; }, 30000));
    auto* card = find<QWidget>("diesel.strip.addTank");
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
    SiteEditorView* e = editor();
    EXPECT_TRUE(e->focusesTanks());
    ASSERT_TRUE(waitFor([&] { return e->scrolled().isFinished(); }));
    settle();
    const QPoint top = e->tanksPanel()->mapTo(e->scrollArea()->viewport(), QPoint(0, 0));
    EXPECT_TRUE(QRect(QPoint(0, 0), e->scrollArea()->viewport()->size()).contains(top)) << top.y();
    screenshot("site_editor_flow_from_diesel.png");
    EXPECT_FALSE(e->saveButton()->isEnabled()) << "masterdata.manage changes the lists, not the pit";
    EXPECT_TRUE(e->breaksPanel()->addButton()->isVisible());
    EXPECT_TRUE(e->tanksPanel()->addButton()->isVisible());

    addBreak(e, "15", 3);
    ASSERT_TRUE(waitFor([&] { return serverBreaksWith(kNorthPit, 180) == 1; }, 15000));
    e->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return page<DieselView>() != nullptr; }));
    EXPECT_EQ(shell().page(), ShellPage::destination);
    EXPECT_EQ(shell().currentDestination(), NavId::diesel);

    // South Pit: no right there at all.
    const QJsonArray southBefore = breaksAt(kSouthPit);
    e = openEditor(kSouthPit);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->breaksPanel()->noPermission()->isVisible());
    EXPECT_EQ(e->breaksPanel()->noPermission()->text(),
              "Changing the break list needs masterdata.manage or site.manage at this site.");
    EXPECT_FALSE(e->breaksPanel()->addButton()->isVisible());
    EXPECT_TRUE(e->tanksPanel()->noPermission()->isVisible());
    EXPECT_FALSE(e->tanksPanel()->addButton()->isVisible());
    for (auto* row : e->breaksPanel()->rows()) EXPECT_FALSE(row->editButton());
    QFuture<bool> refused = sites().saveBreak(*siteOf(kSouthPit), std::nullopt, 600, 30, 127);
    ASSERT_TRUE(waitFor([&] { return refused.isFinished(); }));
    EXPECT_FALSE(refused.result());
    EXPECT_EQ(sites().error(), site_breaks::kNeedsRight);
    settle();
    EXPECT_EQ(e->tanksPanel()->error()->text(), site_breaks::kNeedsRight) << "the panel shows the controller's error";
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(breaksAt(kSouthPit), southBefore) << "the server is unchanged";
}

TEST_F(SiteEditorFlow, OfflineABreakShowsAtOnceAndLandsOnceAndBadInputMeetsItsSentences) {
    startSignedIn(kOrgAdmin, NavId::dashboard);
    SiteEditorView* e = openEditor(kNorthPit);
    ASSERT_TRUE(e);
    // The tanks come from the server after the mirror: the clash below needs T1 known first.
    ASSERT_TRUE(waitFor([&] { return !sites().tanksFor(kNorthPit).isEmpty(); }, 15000));

    cutOff();
    const int rowsBefore = e->breaksPanel()->rows().size();
    addBreak(e, "10", 16);
    ASSERT_TRUE(waitFor([&] { return e->breaksPanel()->lastFlow().isFinished(); }, 15000));
    settle();
    EXPECT_EQ(e->breaksPanel()->rows().size(), rowsBefore + 1) << "shown at once";
    // The page's first load may still have been asking the server when it
    // was cut off (and says so); the break itself met no failure.
    EXPECT_FALSE(sites().error().value_or(QString()).startsWith(site_breaks::kSaveFailed))
        << sites().error().value_or(QString()).toStdString();
    restore();
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(serverBreaksWith(kNorthPit, 960), 1) << "the server holds it exactly once";
    ASSERT_TRUE(queueDrained());

    // Bad input, each with its sentence; nothing is stored.
    const QJsonArray breaks = breaksAt(kNorthPit);
    const QJsonArray tanks = tanksAt(kNorthPit);
    e->breaksPanel()->addButton()->click();
    ASSERT_TRUE(waitFor([&] { return dialog("site.break.dialog"); })) << state();
    auto* form = test::typed<_BreakDialog>(dialog("site.break.dialog"));
    form->minutesField()->lineEdit()->setText("241");
    dialog("site.break.dialog")->findChild<QPushButton*>("site.break.save")->click();
    settle();
    ASSERT_TRUE(dialog("site.break.dialog"));
    EXPECT_EQ(form->errorLine()->text(), site_breaks::kTooLong);
    EXPECT_EQ(form->minutesField()->lineEdit()->text(), "241");
    dialog("site.break.dialog")->dismiss();

    e->tanksPanel()->addButton()->click();
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.dialog"); })) << state();
    auto* tank = test::typed<_TankDialog>(dialog("sites.tank.dialog"));
    QTest::keyClicks(tank->codeField()->lineEdit(), " t1 ");
    QTest::keyClicks(tank->nameField()->lineEdit(), "Another");
    QTest::keyClicks(tank->capacityField()->lineEdit(), "0");
    dialog("sites.tank.dialog")->findChild<QPushButton*>("sites.tank.save")->click();
    settle();
    ASSERT_TRUE(dialog("sites.tank.dialog"));
    EXPECT_EQ(tank->codeField()->errorView()->text(), "T1 is already a tank at NPIT.");
    EXPECT_EQ(tank->capacityField()->errorView()->text(), site_tanks::kCapacity);
    EXPECT_EQ(tank->codeText().text(), " t1 ");
    EXPECT_EQ(tank->capacityText().text(), "0");
    dialog("sites.tank.dialog")->dismiss();

    e->codeField()->lineEdit()->selectAll();
    QTest::keyClicks(e->codeField()->lineEdit(), "SPIT");
    e->save();
    ASSERT_TRUE(waitFor([&] { return e->lastSave().isFinished(); }, 15000));
    settle();
    EXPECT_EQ(e->errorLabel()->text(), SitesController::kDuplicateCode);
    EXPECT_EQ(e->codeText().text(), "SPIT");
    EXPECT_EQ(shell().page(), ShellPage::siteEditor);
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(breaksAt(kNorthPit), breaks);
    EXPECT_EQ(tanksAt(kNorthPit), tanks);
    EXPECT_EQ(rows("sites?select=code&id=eq." + kNorthPit)[0].toObject()["code"].toString(), "NPIT");
}

}  // namespace
}  // namespace qrd::test
