// The site list and "Rate and hours" end to end: the program in this process
// against a local backend pinned at the demo mine's instant (reset before
// each test), signed in as the demo people.
//
// The organisation admin: Sites through the shell shows North Pit, South Pit
// and the fixture's East Pit, the last needing setting up; North Pit's rate
// and hours filed from today reach the server and end the demo's tracker
// row with its reason; bad figures meet their sentences with nothing sent;
// a filing made while the server is cut off shows at once and lands once;
// East Pit retired from its card greys and is inactive on the server; the
// whole way by keyboard: the search, the cards and their actions, the month
// chips, every field and the save button.
//
// The site supervisor reads North Pit's rate and hours and may change none.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/forms/app_text_field.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "app/modules/sites/site_factors_rules.h"
#include "app/modules/sites/views/site_editor_view.h"
#include "app/modules/sites/views/site_factors_view.h"
#include "app/modules/sites/views/sites_view.h"
#include "support/program_bed.h"
#include "tests/app/modules/sites/sites_flow.h"
#include "support/typed_child.h"

namespace qrd::test {
namespace {

using namespace sites_view;
using namespace site_factors_page;

const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kSiteSup = QStringLiteral("sitesup@kestrel.test");
const QString kNorthPit = QStringLiteral("c0000000-0000-4000-8000-000000000001");

class SiteListFlow : public SitesFlowBed {
protected:
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
        if (auto* p = page<SitesView>()) p->renderNow();
        if (auto* p = page<SiteFactorsView>()) p->renderNow();
        QApplication::processEvents();
    }
    SitesView* openSites() {
        shell().showSites();
        EXPECT_TRUE(waitFor([&] {
            return page<SitesView>() && Registry::instance().tryFind<SitesController>() && !sites().busy() &&
                   siteByCode("NPIT") && page<SitesView>()->card(kNorthPit);
        }, 30000));
        settle();
        return page<SitesView>();
    }
    QJsonArray rows(const QString& query) {
        const Answer a = backend().get("/rest/v1/" + query, backend().token(kOrgAdmin));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    QJsonArray northFactors() { return rows("site_factors?select=*&site_id=eq." + kNorthPit + "&order=effective_from"); }
    void type(_Body* body, const QString& key, const QString& text) {
        QLineEdit* edit = body->field(key)->lineEdit();
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
        else QTest::keyClicks(edit, text);
    }
    // The key of the control or of its nearest keyed holder.
    static QString nameOf(QWidget* w) {
        while (w && w->objectName().isEmpty()) w = w->parentWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }
    QString notice(_Body* body) {
        if (!body->noticeBox()) return {};
        QStringList texts;
        for (QLabel* l : body->noticeBox()->findChildren<QLabel*>()) texts << l->text();
        return texts.join(QString());
    }
};

TEST_F(SiteListFlow, TheAdminReadsThePitsFilesARateRetiresEastPitAndGoesByKeyboard) {
    ASSERT_EQ(backend().admin("POST", "/fixture", {{"name", "sites_new_pit"}}).status, 200);
    startSignedIn(kOrgAdmin, NavId::dashboard);
    SitesView* list = openSites();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return siteByCode("EPIT") && list->card(siteByCode("EPIT")->id); }));
    settle();
    QStringList codes;
    for (_SiteCard* c : list->cards()) codes << c->card().site.code;
    EXPECT_EQ(codes, (QStringList{"EPIT", "NPIT", "SPIT"}));
    const QString east = siteByCode("EPIT")->id;
    EXPECT_TRUE(list->card(east)->showsSetUp()) << "East Pit needs setting up";
    EXPECT_FALSE(list->card(kNorthPit)->showsSetUp());
    screenshot("site_list_flow.png");

    // By keyboard: the search, then each card and its three actions.
    list->toolbar()->search()->lineEdit()->setFocus();
    const QList<QWidget*> walk = list->tabWalk();
    ASSERT_GE(walk.size(), 2 + 3 * 4);
    for (int i = 1; i < walk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), walk[i]) << i;
    }
    // North Pit's "Rate and hours" by Space on its action.
    QAbstractButton* rate = list->card(kNorthPit)->actions()[1];
    rate->setFocus();
    QTest::keyClick(rate, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return page<SiteFactorsView>() != nullptr; }));
    settle();
    SiteFactorsView* factors = page<SiteFactorsView>();
    _Body* body = factors->body();
    EXPECT_EQ(body->month(), QDate(2026, 3, 1));
    EXPECT_EQ(body->from(), QDate(2026, 3, 5)) << "today";
    EXPECT_EQ(body->badge()->label()->text(), "TRACKER DEFAULT");
    // By keyboard on this page too: the month chips, every field, the button.
    const QList<QWidget*> pageWalk = factors->tabWalk();
    ASSERT_GE(pageWalk.size(), 8 + 9 + 1);
    EXPECT_TRUE(pageWalk.first()->objectName().startsWith("factors.month.")) << "a month chip first";
    EXPECT_EQ(pageWalk.last(), body->saveButton());
    pageWalk.first()->setFocus();
    for (int i = 1; i < pageWalk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), pageWalk[i])
            << i << " " << nameOf(QApplication::focusWidget()).toStdString() << " for "
            << nameOf(pageWalk[i]).toStdString();
    }
    const int before = northFactors().size();

    // Bad figures, each with its sentence; nothing is sent.
    struct Bad {
        const char* key;
        const char* typed;
        QString sentence;
    };
    const Bad bad[] = {
        {"factors.fatigue", "22,5", "Fatigue and other losses come to 24.5 h, which is more than the 24 h day."},
        {"factors.rate", "0", factors_rules::kRateNotAbove},
        {"factors.density", "", factors_rules::kDensityNotAbove},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.key);
        const QString was = body->field(b.key)->lineEdit()->text();
        type(body, b.key, QString::fromLatin1(b.typed));
        body->saveButton()->click();
        settle();
        EXPECT_EQ(notice(body), b.sentence);
        EXPECT_EQ(body->field(b.key)->lineEdit()->text(), QString::fromLatin1(b.typed));
        type(body, b.key, was);
    }
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(northFactors().size(), before) << "nothing was sent";

    // A new rate from today, by keyboard: typed, then Enter on the button.
    type(body, "factors.rate", "480");
    body->saveButton()->setFocus();
    QTest::keyClick(body->saveButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return body->lastSave().isFinished(); }, 15000));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), body->saveButton())
        << "the keyboard is back on the button, not on " << nameOf(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(queueDrained());
    const QJsonArray filed = northFactors();
    EXPECT_EQ(filed.size(), before + 1);
    bool found = false;
    QString reason;
    for (const QJsonValue& v : filed) {
        const QJsonObject r = v.toObject();
        if (r["bcm_per_hour"].toDouble() == 480 && r["effective_from"].toString().startsWith("2026-03-05")) found = true;
        if (r["end_reason"].isString()) reason = r["end_reason"].toString();
    }
    EXPECT_TRUE(found) << "the server holds the row";
    EXPECT_EQ(reason, "Rate 450 to 480 BCM/h from 5/03/2026");
    settle();
    ASSERT_GE(body->history()->lines().size(), 2);
    EXPECT_EQ(body->history()->lines()[0].rate, "480 BCM/h");
    EXPECT_TRUE(body->history()->lines()[0].inForce);
    EXPECT_TRUE(body->history()->lines()[1].span.endsWith("Rate 450 to 480 BCM/h from 5/03/2026"));
    screenshot("site_factors_flow.png");

    // Offline: April's figures from its first day show at once, and land once.
    cutOff();
    _MonthChip* april = body->strip()->chip(QDate(2026, 4, 1));
    ASSERT_TRUE(april);
    april->setFocus();
    QTest::keyClick(april, Qt::Key_Return);
    settle();
    EXPECT_EQ(body->month(), QDate(2026, 4, 1));
    type(body, "factors.rate", "495");
    body->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return body->lastSave().isFinished(); }, 15000));
    settle();
    EXPECT_EQ(body->history()->lines()[0].rate, "495 BCM/h") << "shown at once";
    restore();
    ASSERT_TRUE(queueDrained());
    int aprils = 0;
    for (const QJsonValue& v : northFactors())
        if (v.toObject()["effective_from"].toString().startsWith("2026-04-01") &&
            v.toObject()["bcm_per_hour"].toDouble() == 495)
            ++aprils;
    EXPECT_EQ(aprils, 1) << "the server holds it exactly once";

    // Back on the list: retiring East Pit greys its card and the server has it inactive.
    shell().showSites();
    ASSERT_TRUE(waitFor([&] { return page<SitesView>() != nullptr; }));
    list = page<SitesView>();
    settle();
    list->card(east)->actions()[2]->click();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return list->card(east) && list->card(east)->stateText() == "RETIRED";
    }, 15000));
    ASSERT_TRUE(queueDrained());
    EXPECT_FALSE(rows("sites?select=active&id=eq." + east)[0].toObject()["active"].toBool());
    EXPECT_FALSE(list->card(east)->showsSetUp());
}

TEST_F(SiteListFlow, TheSiteSupervisorReadsRateAndHoursAndChangesNothing) {
    startSignedIn(kSiteSup, NavId::dashboard);
    SitesView* list = openSites();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->toolbar()->addButton()->isVisible());
    EXPECT_TRUE(list->card(kNorthPit)->actions().isEmpty()) << "no site.manage at North Pit";
    sites().openFactors(*siteByCode("NPIT"));
    ASSERT_TRUE(waitFor([&] { return page<SiteFactorsView>() != nullptr; }));
    settle();
    _Body* body = page<SiteFactorsView>()->body();
    EXPECT_TRUE(body->noRight()->isVisible());
    EXPECT_EQ(body->noRight()->text(), "Changing these needs site.manage at this site.");
    EXPECT_FALSE(body->saveButton()->isVisible());
    EXPECT_FALSE(body->field("factors.rate")->lineEdit()->isEnabled());
    EXPECT_FALSE(body->strip()->chips().isEmpty());
    EXPECT_EQ(body->field("factors.rate")->lineEdit()->text(), "450");
}

}  // namespace
}  // namespace qrd::test
