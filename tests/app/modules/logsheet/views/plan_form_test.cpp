// The day plan form and the plan notice: the figures a field files (commas
// are thousands separators here), why a field cannot be filed, the total,
// the capacity sentence, and the form over the North Pit fixture (day shift
// 06:00 to 18:00 on Thursday 5 March 2026): prefilled streams, a change of
// scope, Enter from field to field and on to "Save plan", a refusal that
// keeps the figures as typed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/plan_form.h"
#include "app/modules/logsheet/views/plan_notice.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Each row goes through read and then besideField, so the figure filed, the refusal and the text
// beside the field are held together. Blank input is a valid 0 with no problem, while unreadable
// input also gives 0 but carries a problem, so the figure alone can't tell the two apart.
TEST(PlanFormRules, WhatAFieldFiles) {
    struct Case {
        const char* typed;
        double figure;
        std::optional<QString> problem;
        QString beside;
    } cases[] = {
        {"", 0, std::nullopt, "0.0 BCM"},
        {"   ", 0, std::nullopt, "0.0 BCM"},
        {"1,200", 1200, std::nullopt, "1,200.0 BCM"},
        {"1 200", 1200, std::nullopt, "1,200.0 BCM"},
        {"12,5", 125, std::nullopt, "125.0 BCM"},  // a comma separates thousands, never decimals
        {"1234.56", 1234.56, std::nullopt, "1,234.6 BCM"},
        {"12O0", 0, QStringLiteral("12O0 is not a figure."), "12O0 is not a figure."},
        {" abc ", 0, QStringLiteral("abc is not a figure."), "abc is not a figure."},
        {"-5", 0, QStringLiteral("A plan cannot be below 0."), "A plan cannot be below 0."},
    };
    // The figure keeps its full precision and only the text is rounded: 1234.56 files as 1234.56
    // and shows as 1,234.6. The refusal quotes the input trimmed, so " abc " is reported as abc.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = plan_form::read(QString::fromUtf8(c.typed));
        EXPECT_DOUBLE_EQ(r.figure, c.figure);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(plan_form::besideField(r), c.beside);
    }
    // numberText makes the text a field is prefilled with: no thousands comma, at most one
    // decimal, and nothing at all for zero or an absent figure, which leaves the placeholder
    // visible.
    EXPECT_EQ(plan_form::numberText(1200.0), QStringLiteral("1200"));
    EXPECT_EQ(plan_form::numberText(1234.56), QStringLiteral("1234.6"));
    EXPECT_EQ(plan_form::numberText(0.0), QString());
    EXPECT_EQ(plan_form::numberText(std::nullopt), QString());
}

TEST(PlanFormRules, TotalsSaveAndTheCapacitySentence) {
    // Only the scope covering both shifts gets the per-shift half, here 2,400 / 2 = 1,200. A
    // single-shift scope names its shift instead, and a total of 0 is still spelled out.
    EXPECT_EQ(plan_form::totalSentence(PlanScope::both, 2400),
              QStringLiteral("Total 2,400.0 BCM for the day · 1,200.0 each shift"));
    EXPECT_EQ(plan_form::totalSentence(PlanScope::day, 800), QStringLiteral("Total 800.0 BCM for the day shift"));
    EXPECT_EQ(plan_form::totalSentence(PlanScope::night, 0), QStringLiteral("Total 0.0 BCM for the night shift"));
    // Saving, having no streams and having a problem each hold the button, whatever the total.
    // Past those, either a total above 0 or an already filed plan enables it. The second row
    // matters most: without the filed flag, a plan could not be cleared back to zero.
    struct Save {
        const char* name;
        bool saving, streams;
        double total;
        bool filed, problem, enabled;
    } saves[] = {
        {"an empty form, nothing filed", false, true, 0, false, false, false},
        {"cleared to zero after a filed plan", false, true, 0, true, false, true},
        {"a figure", false, true, 10, false, false, true},
        {"a field that is not a figure", false, true, 10, true, true, false},
        {"while saving", true, true, 10, false, false, false},
        {"no streams", false, false, 10, true, false, false},
    };
    for (const Save& s : saves)
        EXPECT_EQ(plan_form::saveEnabled(s.saving, s.streams, s.total, s.filed, s.problem), s.enabled) << s.name;

    // Hours and month are fixed, so the cases vary only the rate and whether the factors were
    // carried from an earlier month. The February period appears in the sentence only when carried
    // is true.
    const auto factors = [](std::optional<double> rate, bool carried) {
        MonthFactors m;
        m.factors.bcmPerHour = rate;
        m.factors.productiveHours = 20;
        m.factors.period = Instant::utcMidnight(QDate(2026, 2, 1));
        m.carried = carried;
        return m;
    };
    // The day capacity is handed in beside its factors, so each case must keep them consistent by
    // hand. fromUtf8 is needed because the sentences hold × and · characters.
    const auto cap = [&](const char* name, std::optional<MonthFactors> m, std::optional<double> day, int units,
                         bool fleet, const char* sentence) {
        plan_form::CapacityFacts f;
        f.factors = m;
        f.dayCapacity = day;
        f.excavatorsToday = units;
        f.fromFleet = fleet;
        EXPECT_EQ(plan_form::capacitySentence(f), QString::fromUtf8(sentence)) << name;
    };
    // The missing rate is reported even though a loading unit is present. With a rate but zero
    // units, the next case gives the other sentence.
    cap("no rate", factors(std::nullopt, false), std::nullopt, 1, false,
        "No rate is set for this site in any month, so there is no capacity figure to plan from.");
    cap("no unit", factors(100, false), std::nullopt, 0, false, "No loading unit at this site to plan for.");
    cap("one unit", factors(100, false), 2000.0, 1, false, "Capacity today 2,000.0 = 100.0 × 20 h × 1 loading unit.");
    // 100 × 20 h × 3 units = 6,000. The fleet remark and the month of the carried figures are
    // separate additions, and neither appears in the single-unit case above, which also checks the
    // singular "unit".
    cap("from the fleet, carried", factors(100, true), 6000.0, 3, true,
        "Capacity today 6,000.0 = 100.0 × 20 h × 3 loading units (the fleet; nothing paired yet) · Feb 2026 figures.");
    EXPECT_EQ(plan_form::header(QDate(2026, 2, 3)), QStringLiteral("Plan for 3 Feb"));
}

TEST(PlanNoticeRules, TheSentence) {
    // The middle sentence depends on whether there is a capacity to fall back on. The last
    // argument is the reason the plan cannot be set, and it is added at the end as its own
    // sentence.
    EXPECT_EQ(plan_notice::text(QDate(2026, 3, 5), 1000.0, std::nullopt),
              QStringLiteral("No plan filed for 5 Mar. Capacity 1,000.0 stands in for this shift."));
    EXPECT_EQ(plan_notice::text(QDate(2026, 3, 5), std::nullopt, QStringLiteral("This shift is signed.")),
              QStringLiteral("No plan filed for 5 Mar. Nothing to measure the shift against. This shift is signed."));
}

// Serves one excavator and two streams, coal then waste. A test takes a controller from open(),
// puts any plan it needs on it, and then calls show(), which builds the form over that controller.
class PlanFormView : public LogsheetFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        Material waste = materialOf("mat-waste", "Waste", 2);
        waste.kind = MaterialKind::waste;
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1), waste});
    }
    void TearDown() override {
        // The form is a child of the window but is also owned by form_, so it has to go first.
        // Destroying the window first would make Qt delete the form, and form_ would then delete
        // it a second time.
        form_.reset();
        window_.reset();
        LogsheetFixture::TearDown();
    }
    // The scope has no default because one material can have separate figures under different
    // scopes on the same day. The date is stored as midnight UTC of the given day.
    static ProductionPlan planOf(const char* id, const char* material, double bcm, PlanScope scope,
                                 QDate day = QDate(2026, 3, 5)) {
        ProductionPlan p;
        p.id = QString::fromLatin1(id);
        p.orgId = kOrg;
        p.siteId = kSite;
        p.materialId = QString::fromLatin1(material);
        p.planDate = Instant::utcMidnight(day);
        p.plannedBcm = bcm;
        p.shiftScope = scope;
        return p;
    }
    // Replaces any earlier form, so a reference returned by a previous call is dead after the next
    // one. The old form is dropped before its window for the same ownership reason as in TearDown,
    // and answers_ is emptied so each form's answers are counted from nothing.
    PlanForm& show(LogsheetController& c, PlanScope scope = PlanScope::both) {
        form_.reset();
        window_ = std::make_unique<ThemedWindow>(QSize(560, 700));
        answers_.clear();
        form_.reset(new PlanForm(c, scope, false, [this](bool a) { answers_ << a; }, &window_->window));
        form_->setGeometry(0, 0, 520, 680);
        form_->show();
        settle();
        return *form_;
    }
    // Returns null when the form has no field for the material, which is why the first test
    // asserts both fields before typing into them.
    QLineEdit* edit(const char* material) {
        auto* f = form_->fieldFor(QString::fromLatin1(material));
        return f ? f->lineEdit() : nullptr;
    }
    // Declared before form_ on purpose to keep: members are destroyed in reverse order, so the
    // form still goes before its parent window.
    std::unique_ptr<ThemedWindow> window_;
    std::unique_ptr<PlanForm> form_;
    // What the form reported on closing: true after a save, false when dismissed. An empty list
    // means the form has not answered and is still open.
    QList<bool> answers_;
};

TEST_F(PlanFormView, FieldsShowWhatTheyWillFileAndAnUnreadableOneHoldsTheSave) {
    auto& c = open();
    auto& form = show(c);
    ASSERT_EQ(form.streams().size(), 2);
    ASSERT_TRUE(edit("mat-coal") && edit("mat-waste"));
    EXPECT_FALSE(form.saveButton()->isEnabled()) << "an empty form with nothing filed";
    auto* coal = form.fieldFor("mat-coal");
    QTest::keyClicks(edit("mat-coal"), "12,5");
    settle();
    ASSERT_TRUE(coal->supportingView());
    EXPECT_EQ(coal->supportingView()->text(), QStringLiteral("125.0 BCM"));
    EXPECT_TRUE(form.saveButton()->isEnabled());
    edit("mat-waste")->setFocus();
    QTest::keyClicks(edit("mat-waste"), "12O0");
    settle();
    EXPECT_EQ(form.fieldFor("mat-waste")->error(), QStringLiteral("12O0 is not a figure."));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    // The unreadable waste field counts as 0, so the total stays at coal's 125, or 62.5 for each
    // shift, while the save is held.
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("logsheet.plan.total"))->text(),
              QStringLiteral("Total 125.0 BCM for the day · 62.5 each shift"));
    // keyClicks adds to the text already in the field, so it is cleared before each new attempt.
    edit("mat-waste")->clear();
    QTest::keyClicks(edit("mat-waste"), "-5");
    settle();
    EXPECT_EQ(form.fieldFor("mat-waste")->error(), QStringLiteral("A plan cannot be below 0."));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    edit("mat-waste")->clear();
    QTest::keyClicks(edit("mat-waste"), "1 200");
    settle();
    EXPECT_EQ(form.fieldFor("mat-waste")->error(), std::nullopt);
    // 125 from "12,5" plus 1,200 from "1 200", since a space also separates thousands. With the
    // error gone the save is released again.
    EXPECT_EQ(form.total(), 1325);
    EXPECT_TRUE(form.saveButton()->isEnabled());
    window_->grab(QStringLiteral("plan_form_fields_light.png"));
}

TEST_F(PlanFormView, AFiledPlanPrefillsAndAChangeOfScopeRefillsFromWhatWasFiled) {
    auto& c = open();
    // Coal is filed twice, 1,200 under both and 800 under day, and waste only under both. That
    // lets the test tell a refill by scope from one that takes whichever figure it finds for the
    // material.
    c.plan = QList<ProductionPlan>{planOf("p-1", "mat-coal", 1200, PlanScope::both),
                                   planOf("p-2", "mat-waste", 1234.56, PlanScope::both),
                                   planOf("p-3", "mat-coal", 800, PlanScope::day)};
    c.bump();
    auto& form = show(c, PlanScope::both);
    EXPECT_EQ(edit("mat-coal")->text(), QStringLiteral("1200"));
    EXPECT_EQ(edit("mat-waste")->text(), QStringLiteral("1234.6"));
    // An edit left unsaved, there to be thrown away by the change of scope.
    QTest::keyClicks(edit("mat-coal"), "9");
    form.changeScope(PlanScope::day);
    settle();
    EXPECT_EQ(form.scope(), PlanScope::day);
    EXPECT_EQ(edit("mat-coal")->text(), QStringLiteral("800"));  // what was typed is replaced
    // Waste has a figure under both but none under day, so the field is empty and does not borrow
    // the other scope's figure.
    EXPECT_EQ(edit("mat-waste")->text(), QString());
    EXPECT_EQ(edit("mat-waste")->placeholderText(), QStringLiteral("0"));
    // Cleared to nothing, a filed plan can still be saved: every stream at 0.
    edit("mat-coal")->clear();
    settle();
    EXPECT_TRUE(form.saveButton()->isEnabled());
    form.save();
    settle();
    ASSERT_EQ(answers_, QList<bool>{true});
    // The filed day figure goes to 0; a stream never filed stays unfiled.
    EXPECT_EQ(c.planFiledUnder(PlanScope::day).value("mat-coal"), 0);
    // value() also gives 0 for a key that is absent, so this check is what proves the coal entry
    // was really filed as zero.
    EXPECT_TRUE(c.planFiledUnder(PlanScope::day).contains("mat-coal"));
    EXPECT_FALSE(c.planFiledUnder(PlanScope::day).contains("mat-waste"));
}

// Three ways out of the form: Enter in the last field answers true, Escape and the close button
// answer false.
TEST_F(PlanFormView, EnterMovesOnAndFromTheLastFieldSavesEscapeAnswersFalse) {
    auto& c = open();
    show(c);
    edit("mat-coal")->setFocus();
    QTest::keyClicks(edit("mat-coal"), "1,000");
    QTest::keyClick(edit("mat-coal"), Qt::Key_Return);
    settle();
    // The focus sits on the inner line edit, not on the field around it, so that is what is
    // compared.
    EXPECT_EQ(QApplication::focusWidget(), edit("mat-waste"));
    QTest::keyClicks(edit("mat-waste"), "500");
    QTest::keyClick(edit("mat-waste"), Qt::Key_Return);
    settle();
    // Exactly one answer shows that Enter in the coal field only moved on and did not save as
    // well.
    ASSERT_EQ(answers_, QList<bool>{true});
    EXPECT_EQ(c.planFiledUnder(PlanScope::both).value("mat-coal"), 1000);
    EXPECT_EQ(c.planFiledUnder(PlanScope::both).value("mat-waste"), 500);
    show(c);
    // Sent to the form itself, not to a field. There is no settle() before the check, so the
    // answer has to be given while the key press is being handled.
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    EXPECT_EQ(answers_, QList<bool>{false});
    show(c);
    form_->findChild<QToolButton*>(QStringLiteral("logsheet.plan.close"))->click();
    EXPECT_EQ(answers_, QList<bool>{false});
}

// The form is opened and filled while the plan may still be set, and the shift changes underneath
// it, so the refusal comes from the save and not from opening the form.
TEST_F(PlanFormView, ARefusedPlanKeepsTheFormOpenWithTheFiguresAsTypedAndSaysWhy) {
    auto& c = open();
    show(c);
    QTest::keyClicks(edit("mat-coal"), "1,500");
    // The shift is sent up meanwhile: the controller refuses the plan.
    c.shifts = QList<Shift>{dayShift(ShiftStatus::pending_approval), nightBefore()};
    c.bump();
    form_->save();
    settle();
    EXPECT_TRUE(answers_.isEmpty());
    // The comma is still there: the field was neither refilled nor rewritten as 1500.
    EXPECT_EQ(edit("mat-coal")->text(), QStringLiteral("1,500"));
    auto* why = form_->refusal();
    ASSERT_TRUE(why);
    EXPECT_FALSE(why->isHidden());
    // The form repeats the controller's own error. A missing error would compare equal to an empty
    // label here, so the next check rules that out.
    EXPECT_EQ(why->text(), c.error().value_or(QString()));
    EXPECT_FALSE(why->text().isEmpty());
    // The saving flag must drop after a refusal, because saveEnabled holds the button for as long
    // as it is set.
    EXPECT_FALSE(form_->saving());
}

TEST_F(PlanFormView, TheNoticeSaysWhatStandsInAndItsButtonFollowsTheRight) {
    auto& c = open();
    window_ = std::make_unique<ThemedWindow>(QSize(600, 200));
    int opened = 0;
    auto* notice = new PlanNotice(c, [&](QWidget*) { ++opened; }, &window_->window);
    auto* text = notice->findChild<QLabel*>(QStringLiteral("logsheet.plan.notice.text"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("No plan filed for 5 Mar. ")));
    auto* set = notice->findChild<QPushButton*>(QStringLiteral("logsheet.plan.set"));
    ASSERT_TRUE(set);
    // The expectation follows planEditable() instead of a fixed value. Clicking a disabled button
    // does nothing in Qt, so the count below must stay at 0 if the plan can't be edited.
    EXPECT_EQ(set->isEnabled(), c.planEditable());
    set->click();
    EXPECT_EQ(opened, c.planEditable() ? 1 : 0);
    // Signs in with reading rights only and builds a second notice, which must come up locked,
    // with the reason as the last words of its text.
    signIn(kClerk, {{kSite, {"dashboard.read"}}});
    c.bump();
    auto* locked = new PlanNotice(c, [&](QWidget*) { ++opened; }, &window_->window);
    EXPECT_FALSE(locked->findChild<QPushButton*>(QStringLiteral("logsheet.plan.set"))->isEnabled());
    EXPECT_TRUE(locked->findChild<QLabel*>(QStringLiteral("logsheet.plan.notice.text"))
                    ->text()
                    .endsWith(LogsheetController::kPlanNeedsCapture));
}

}  // namespace
