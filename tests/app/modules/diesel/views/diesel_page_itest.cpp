// The diesel page driven as the North Pit shift supervisor would, over the
// real repository and request queue against a private local backend whose
// clock is pinned: the bowser's pump open, three fills through the fill form
// (two with Save & next), a void with its reason, a pump close below the last
// after-meter saved again past the warning, the dip and the signature with a
// note, as the server then holds them; and, with the backend gone, a fill
// that shows at once marked as waiting, without an error.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/small_controls.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/diesel/diesel_online.h"
#include "app/modules/diesel/views/diesel_fill_form.h"
#include "app/modules/diesel/views/diesel_rows.h"
#include "app/modules/diesel/diesel_page_support.h"
#include "app/modules/diesel/views/diesel_view.h"
#include "app/modules/diesel/views/diesel_widgets.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd::test {
namespace {

using diesel_test::firstOf;
using diesel_test::settle;

class DieselPageOnline : public DieselOnlineFixture {
protected:
    std::unique_ptr<ThemedWindow> window_;
    QPointer<DieselView> view_;

    void SetUp() override {
        DieselOnlineFixture::SetUp();
        if (HasFatalFailure()) return;
        window_ = std::make_unique<ThemedWindow>(QSize(1440, 900));
        auto* layout = new QVBoxLayout(&window_->window);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new DieselView(*c_, &registry_, &window_->window);
        layout->addWidget(view_);
        settle();
    }
    void TearDown() override {
        window_.reset();
        DieselOnlineFixture::TearDown();
    }

    // Waits until the condition holds, running the event loop.
    static bool until(const std::function<bool()>& done, int ms = 30000) {
        return test::waitFor(done, ms);
    }
    template <class T = QWidget>
    T* find(const QString& key) const {
        return window_->window.findChild<T*>(key);
    }
    template <class T>
    T* dialog() const {
        return firstOf<T>(&window_->window);
    }
    void press(const QString& key) {
        auto* b = find<QAbstractButton>(key);
        ASSERT_TRUE(b) << key.toStdString();
        ASSERT_TRUE(b->isEnabled()) << key.toStdString();
        b->click();
        settle();
    }
    void fillIn(DieselFillForm* form, const QString& machine, const QString& before, const QString& after) {
        form->pickMachine(machine);
        form->before().setText(before);
        form->after().setText(after);
        settle();
    }
};

TEST_F(DieselPageOnline, TheSupervisorFilesVoidsClosesDipsAndSignsABowsersSheet) {
    QString bowser;
    for (const auto& h : c_->holders()) {
        if (h.machine) bowser = h.key();
    }
    ASSERT_FALSE(bowser.isEmpty()) << "the demo has a bowser";
    auto* card = find(QStringLiteral("diesel.holder.") + bowser);
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    settle();
    ASSERT_EQ(c_->holderKey(), bowser);
    ASSERT_FALSE(c_->sheet());
    const QString shiftId = c_->shiftRow()->id;

    // Pump open.
    press(QStringLiteral("diesel.step.open.set"));
    auto* pump = dialog<DieselPumpDialog>();
    ASSERT_TRUE(pump);
    pump->value().setText(QStringLiteral("5000"));
    pump->submit();
    ASSERT_TRUE(until([&] { return c_->sheet() && c_->sheet()->pumpOpen; })) << c_->error().value_or(QString()).toStdString();

    // Three fills: two with Save & next, the third with Save.
    const QList<Machine> targets = c_->fillTargets();
    ASSERT_GE(targets.size(), 3);
    press(QStringLiteral("diesel.addFill"));
    auto* form = dialog<DieselFillForm>();
    ASSERT_TRUE(form);
    fillIn(form, targets[0].id, QStringLiteral("5000"), QStringLiteral("5100"));
    form->saveNextButton()->click();
    ASSERT_TRUE(until([&] { return c_->liveFills().size() == 1; })) << c_->error().value_or(QString()).toStdString();
    settle();
    ASSERT_TRUE(form = dialog<DieselFillForm>()) << "Save & next keeps the form";
    fillIn(form, targets[1].id, QStringLiteral("5100"), QStringLiteral("5180"));
    form->saveNextButton()->click();
    ASSERT_TRUE(until([&] { return c_->liveFills().size() == 2; }));
    settle();
    ASSERT_TRUE(form = dialog<DieselFillForm>());
    fillIn(form, targets[2].id, QStringLiteral("5180"), QStringLiteral("5240"));
    form->saveButton()->click();
    ASSERT_TRUE(until([&] { return c_->liveFills().size() == 3; }));
    ASSERT_TRUE(until([&] { return !dialog<DieselFillForm>(); })) << "Save closes the form";

    // Void the second with a reason.
    const DieselMovement voided = c_->liveFills().at(1);
    ASSERT_TRUE(until([&] { return find(QStringLiteral("diesel.fill.") + voided.id + QStringLiteral(".void")); }));
    find<QToolButton>(QStringLiteral("diesel.fill.") + voided.id + QStringLiteral(".void"))->click();
    settle();
    auto* ask = dialog<DieselVoidDialog>();
    ASSERT_TRUE(ask);
    ask->reason().setText(QStringLiteral("Filed twice"));
    ask->submit();
    ASSERT_TRUE(until([&] { return c_->liveFills().size() == 2; }));

    // Pump close below the last after-meter: the soft warning, then saved again.
    settle();
    press(QStringLiteral("diesel.step.close.set"));
    pump = dialog<DieselPumpDialog>();
    ASSERT_TRUE(pump);
    pump->value().setText(QStringLiteral("5230"));
    pump->submit();
    settle();
    ASSERT_TRUE(pump->message()) << "a close below the last fill warns";
    EXPECT_TRUE(pump->message()->contains(QStringLiteral("Save again to keep it.")));
    EXPECT_FALSE(c_->sheet()->pumpClose);
    pump->submit();
    ASSERT_TRUE(until([&] { return c_->sheet()->pumpClose == 5230; }));

    // Dip, then sign with a note.
    settle();
    press(QStringLiteral("diesel.step.dip.set"));
    auto* dip = dialog<DieselDipDialog>();
    ASSERT_TRUE(dip);
    dip->value().setText(QStringLiteral("4100"));
    dip->submit();
    ASSERT_TRUE(until([&] { return c_->sheet()->dipL == 4100; }));
    settle();
    ASSERT_TRUE(until([&] { return find(QStringLiteral("diesel.sign")) && find(QStringLiteral("diesel.sign"))->isEnabled(); }));
    press(QStringLiteral("diesel.sign"));
    auto* sign = dialog<DieselSignDialog>();
    ASSERT_TRUE(sign);
    sign->note().setText(QStringLiteral("Pump close read twice"));
    sign->submit();
    ASSERT_TRUE(until([&] { return c_->sheet()->signedAt.has_value(); })) << c_->error().value_or(QString()).toStdString();
    ASSERT_TRUE(until([&] { return find(QStringLiteral("diesel.signedLine")) != nullptr; }));

    // What the server holds.
    const QString sheetId = DieselSheet::idFor(shiftId, bowser);
    QJsonArray sheets;
    ASSERT_TRUE(until([&] {
        sheets = rows("/rest/v1/diesel_sheets?select=id,pump_open,pump_close,dip_l,signed_by,signed_at,notes&id=eq." + sheetId);
        return sheets.size() == 1 && !sheets[0].toObject()["signed_at"].isNull();
    })) << "the sheet arrives under its name-based id";
    const QJsonObject s = sheets[0].toObject();
    EXPECT_EQ(s["pump_open"].toDouble(), 5000);
    EXPECT_EQ(s["pump_close"].toDouble(), 5230);
    EXPECT_EQ(s["dip_l"].toDouble(), 4100);
    EXPECT_EQ(s["signed_by"].toString(), user_);
    EXPECT_TRUE(s["notes"].toString().contains(QStringLiteral("Pump close read twice")));
    QJsonArray moves;
    ASSERT_TRUE(until([&] {
        moves = rows("/rest/v1/diesel_movements?select=id,end_date,end_reason&sheet_id=eq." + sheetId);
        int ended = 0;
        for (const auto& v : moves) ended += !v.toObject()["end_date"].isNull();
        return moves.size() == 3 && ended == 1;
    }));
    for (const auto& v : moves) {
        const QJsonObject m = v.toObject();
        if (m["id"].toString() == voided.id) EXPECT_EQ(m["end_reason"].toString(), QStringLiteral("Filed twice"));
        else EXPECT_TRUE(m["end_date"].isNull());
    }
}

TEST_F(DieselPageOnline, OfflineAFillShowsAtOnceMarkedAsWaiting) {
    server_.process.terminate();
    ASSERT_TRUE(server_.process.waitForFinished(15000));
    ASSERT_TRUE(c_->holderKey());
    const int before = int(c_->liveFills().size());
    const auto expected = c_->expectedBefore();
    ASSERT_TRUE(expected);
    press(QStringLiteral("diesel.addFill"));
    auto* form = dialog<DieselFillForm>();
    ASSERT_TRUE(form);
    fillIn(form, c_->fillTargets().first().id, diesel_entry_rules::dieselNumber(*expected),
           diesel_entry_rules::dieselNumber(*expected + 75));
    form->saveButton()->click();
    ASSERT_TRUE(until([&] { return c_->liveFills().size() == before + 1; })) << c_->error().value_or(QString()).toStdString();
    const DieselMovement fill = c_->liveFills().last();
    EXPECT_FALSE(c_->error());
    ASSERT_TRUE(until([&] { return c_->isQueued(fill.id); }));
    ASSERT_TRUE(until([&] {
        auto* row = find<DieselFillRow>(QStringLiteral("diesel.fill.") + fill.id);
        return row && row->queued();
    })) << "the row shows at once, marked as waiting";
    EXPECT_FALSE(find(QStringLiteral("diesel.error")));
}

}  // namespace
}  // namespace qrd::test
