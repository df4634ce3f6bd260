// The rollover band, the unit card's target line and the plan flow over the
// North Pit fixture (day shift 06:00 to 18:00 on Thursday 5 March 2026,
// 10:40 local): the rows' texts, what a locked sheet offers, filing a push
// open and ending it from its row, the target line's standing, and the plan
// form as a dialog and as a bottom sheet. Screenshots light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/common/app_dialog.h"
#include "app/components/common/modal_sheet.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/suggesting_field.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/card_target.h"
#include "app/modules/logsheet/views/plan_flow.h"
#include "app/modules/logsheet/views/plan_form.h"
#include "app/modules/logsheet/views/rollover_band.h"
#include "app/modules/logsheet/views/rollover_form.h"
#include "sheet_view_fixture.h"
#include "support/themed_window.h"
#include "support/typed_child.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// A closed push shows its hours times its rate: 106.5 less 100 is 6.5 h, and 6.5 × 180 gives DV
// 1,170.0. Without a closing reading there are no hours to multiply, so the line says the end is
// owed and the button text asks for the reading.
TEST(RolloverBandRules, RowTexts) {
    EXPECT_EQ(rollover_band::pushLine(SheetViewFixture::pushOf("a", 100, 106.5)), QStringLiteral("push 100.0 -> 106.5 · 6.5 h × 180.0"));
    EXPECT_EQ(rollover_band::editText(SheetViewFixture::pushOf("a", 100, 106.5)), QStringLiteral("DV 1,170.0"));
    EXPECT_EQ(rollover_band::pushLine(SheetViewFixture::pushOf("b", 100, std::nullopt, 180, QStringLiteral("B2"))),
              QStringLiteral("push 100.0 -> end owed × 180.0 · B2"));
    EXPECT_EQ(rollover_band::editText(SheetViewFixture::pushOf("b", 100, std::nullopt)), QStringLiteral("End reading"));
    Rollover ended = SheetViewFixture::pushOf("c", 100, 104);
    EXPECT_EQ(rollover_band::loggedLine(ended, "Tess Tally"), QStringLiteral("logged 07:12 · Tess Tally"));
    // An update 59 seconds after the capture still reads as the first logging, so no second time
    // appears. The 09:40 update, more than two hours after 07:12, does add one.
    ended.updatedAt = ended.capturedAt.addSecs(59);
    EXPECT_EQ(rollover_band::loggedLine(ended, "Tess Tally"), QStringLiteral("logged 07:12 · Tess Tally"));
    ended.updatedAt = L(2026, 3, 5, 9, 40).toUtc();
    EXPECT_EQ(rollover_band::loggedLine(ended, "Tess Tally"), QStringLiteral("logged 07:12 · Tess Tally · end filed 09:40"));
    EXPECT_EQ(rollover_band::stillPushing(1), QStringLiteral("1 still pushing"));
}

TEST(CardTargetRules, StandingBasisAndShare) {
    struct Case {
        const char* name;
        CardTargetFacts f;
        std::optional<CardTargetLine> line;
    };
    const auto facts = [](double done, std::optional<double> toNow, PlanSource source, int counted,
                          std::optional<double> shiftTarget = std::nullopt) {
        CardTargetFacts f;
        f.done = done;
        f.toNow = toNow;
        f.target = 500;
        f.hourly = 50;
        f.shiftTarget = shiftTarget;
        f.source = source;
        f.counted = counted;
        return f;
    };
    // A missing line ends only this lambda through ASSERT_TRUE, which guards the dereferences
    // below it; the cases after it still run.
    const auto check = [](const char* name, const CardTargetFacts& f, PlanStanding standing, const char* rest) {
        const auto l = card_target::lineOf(f);
        ASSERT_TRUE(l) << name;
        EXPECT_EQ(l->standing, standing) << name;
        EXPECT_EQ(l->rest, QString::fromUtf8(rest)) << name;
    };
    // Both limits are inclusive: 90 of 100 due is already close, and 100 of 100 is on plan. The
    // basis splits the shift's plan over the units, 1,000.0 ÷ 2 = 500.0.
    check("exactly 90 %: close", facts(90, 100.0, PlanSource::filed, 2, 1000.0), PlanStanding::close,
          " of 500.0 BCM this shift · plan 1,000.0 ÷ 2 loading units · 90.0% of target to now");
    check("exactly 100 %: on plan", facts(100, 100.0, PlanSource::filed, 1), PlanStanding::onPlan,
          " of 500.0 BCM this shift · the shift's plan · 100.0% of target to now");
    check("behind", facts(50, 100.0, PlanSource::capacity, 1), PlanStanding::behind,
          " of 500.0 BCM this shift · 50.0 BCM/h · 50.0% of target to now");
    // With nothing due there is nothing to divide by, so the standing is none and the percentage
    // is left off. No shiftTarget is passed, and the 1,500.0 shown equals target 500 times 3
    // units.
    check("nothing due yet", facts(0, 0.0, PlanSource::filed, 3), PlanStanding::none,
          " of 500.0 BCM this shift · plan 1,500.0 ÷ 3 loading units");
    CardTargetFacts carried = facts(10, std::nullopt, PlanSource::capacity, 1);
    carried.factors = MonthFactors{};
    // The line shows half of these 21 hours, 10.5 h; the capacity case above has no factors and
    // names the hourly rate alone. The empty toNow drops the share just as a zero does.
    carried.factors->factors.productiveHours = 21;
    check("capacity with the month's hours", carried, PlanStanding::none, " of 500.0 BCM this shift · 50.0 BCM/h × 10.5 h");
    CardTargetFacts none = facts(10, 100.0, PlanSource::filed, 1);
    none.hourly.reset();
    EXPECT_EQ(card_target::lineOf(none), std::nullopt);
}

class SheetFlows : public SheetViewFixture {
public:
    void SetUp() override {
        SheetViewFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dz01", "DZ01", MachineClass::dozer), machineOf("dt01", "DT01", MachineClass::adt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
    }
    // A picker that takes the first choice, as a user picking the dozer would.
    RolloverPicker firstChoice() {
        // Keeps the question in asked_ before answering, so a test can check what the band asked.
        // An empty choice list answers with no machine. The future is already finished, so the
        // pick itself needs no wait.
        return [this](QWidget*, const RolloverPick& pick) {
            asked_ = pick;
            return readyFuture(pick.choices.isEmpty() ? std::optional<Machine>() : pick.choices.first().machine);
        };
    }
    // The shown one of that type (a closed dialog may linger until deleted).
    template <class T>
    T* open() {
        // Polls because a form may appear some event loop turns after the click: up to 50 rounds
        // with 20 ms between them, about a second plus settling. It searches the top-level
        // widgets, so a form is found in the test window or in a window of its own. Callers must
        // check for null.
        for (int i = 0; i < 50; ++i) {
            settle();
            QList<QWidget*> roots = QApplication::topLevelWidgets();
            for (QWidget* top : roots)
                for (T* w : allTyped<T>(top))
                    if (w->isVisible()) return w;
            QTest::qWait(20);
        }
        return nullptr;
    }
    std::optional<RolloverPick> asked_;
};

TEST_F(SheetFlows, APushIsFiledOpenThenEndedFromItsRow) {
    // Qualified because the open<T>() template above hides the base fixture's open().
    auto& c = LogsheetFixture::open();
    windowOf({900, 700});
    ASSERT_FALSE(c.rolloverChoices().isEmpty());
    auto* band = place(new RolloverBand(c, firstChoice()), {860, 300});
    EXPECT_EQ(band->findChild<QLabel*>(QStringLiteral("logsheet.rollover.note"))->text(), rollover_band::note(false));
    auto* add = band->findChild<QPushButton*>(QStringLiteral("logsheet.rollover.add"));
    ASSERT_TRUE(add);
    ASSERT_TRUE(add->isEnabled());
    add->click();
    // Checked right after the click with no wait, so the band has to call its picker from within
    // the click.
    ASSERT_TRUE(asked_);
    EXPECT_EQ(asked_->title, QStringLiteral("Rollover"));
    EXPECT_EQ(asked_->subtitle, QStringLiteral("NPIT · day shift"));
    auto* form = open<RolloverForm>();
    ASSERT_TRUE(form);
    auto* rate = typed<SuggestingField>(form, QStringLiteral("logsheet.rollover.factor"))->lineEdit();
    rate->setFocus();
    // Selects whatever the field already holds, so that the typed 180 replaces it instead of being
    // added to it.
    rate->selectAll();
    QTest::keyClicks(rate, "180");
    auto* openField = typed<AppTextField>(form, QStringLiteral("logsheet.rollover.open"))->lineEdit();
    openField->setFocus();
    // The comma here groups thousands and gives 1200, while the closing reading below is typed as
    // 1206,5 and gives 1206.5. The form has to tell the two uses apart.
    QTest::keyClicks(openField, "1,200");
    QTest::keyClick(openField, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return c.rolloversOnShift().size() == 1; }));
    EXPECT_EQ(c.rolloversOnShift().first().openingHours, 1200);
    EXPECT_EQ(c.rolloversOnShift().first().closingHours, std::nullopt);
    // A fresh band is built from the controller's present state, so the row is checked without
    // relying on the old widget to refresh itself.
    delete band;
    band = place(new RolloverBand(c, firstChoice()), {860, 300});
    const Rollover pushed = c.rolloversOnShift().first();
    auto* owed = band->findChild<TagChip*>(QStringLiteral("logsheet.rollover.owed"));
    ASSERT_TRUE(owed);
    EXPECT_EQ(owed->text(), QStringLiteral("1 still pushing"));
    auto* end = band->findChild<QPushButton*>(QStringLiteral("logsheet.rollover.edit.") + pushed.id);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->text(), QStringLiteral("End reading"));
    end->click();
    form = open<RolloverForm>();
    ASSERT_TRUE(form);
    auto* endField = typed<AppTextField>(form, QStringLiteral("logsheet.rollover.close"))->lineEdit();
    endField->setFocus();
    QTest::keyClicks(endField, "1206,5");
    window_->grab(QStringLiteral("rollover_form_dialog_light.png"));
    QTest::keyClick(endField, Qt::Key_Return);
    // Waits for the reading itself; the number of pushes would be no help, as it was one before
    // the key press too.
    ASSERT_TRUE(waitFor([&] { return c.rolloversOnShift().first().closingHours.has_value(); }));
    EXPECT_EQ(c.rolloversOnShift().first().closingHours, 1206.5);
    // The window owns the placed band. Delete it before windowOf() replaces that window:
    // afterwards the pointer would dangle and this would be a second delete.
    delete band;
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        windowOf({900, 400}, b);
        band = place(new RolloverBand(c, firstChoice()), {860, 300});
        // The hours are 1206.5 − 1200 = 6.5; at the typed rate of 180 that makes 1,170.0.
        EXPECT_EQ(band->findChild<QPushButton*>(QStringLiteral("logsheet.rollover.edit.") + pushed.id)->text(),
                  QStringLiteral("DV ") + Fmt::bcm(6.5 * c.rolloversOnShift().first().bcmFactor));
        window_->grab(QStringLiteral("rollover_band_%1.png").arg(b == Brightness::light ? "light" : "dark"));
        delete band;
    }
}

TEST_F(SheetFlows, ALockedSheetOffersNoRolloverActions) {
    auto& c = LogsheetFixture::open();
    // The push is left open because an open push is the one that offers End reading; its missing
    // button below then comes from the lock.
    c.rollovers = QList<Rollover>{pushOf("ro-1", 100, std::nullopt)};
    c.shifts = QList<Shift>{dayShift(ShiftStatus::pending_approval), nightBefore()};
    c.bump();
    ASSERT_TRUE(c.isLocked());
    windowOf({900, 400});
    auto* band = place(new RolloverBand(c, firstChoice()), {860, 300});
    // The add button must still exist, only disabled, whereas the row loses its button and keeps
    // the logged label.
    EXPECT_FALSE(band->findChild<QPushButton*>(QStringLiteral("logsheet.rollover.add"))->isEnabled());
    EXPECT_FALSE(band->findChild<QPushButton*>(QStringLiteral("logsheet.rollover.edit.ro-1")));
    EXPECT_TRUE(band->findChild<QLabel*>(QStringLiteral("logsheet.rollover.logged.ro-1")));
}

TEST_F(SheetFlows, ThePlanFormOpensAsADialogOnTheDesktopAndAsASheetElsewhere) {
    auto& c = LogsheetFixture::open();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        windowOf({1440, 900}, b);
        PlanForm* form = setPlanFlow(&window_->window, c);
        ASSERT_TRUE(form);
        settle();
        auto* dialog = open<AppDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_LE(form->width(), PlanForm::kDialogMax.width());
        EXPECT_LE(form->height(), PlanForm::kDialogMax.height());
        window_->grab(QStringLiteral("plan_form_dialog_%1.png").arg(tone));
        // Escape goes to whatever has the focus, as a real key press would, or to the form when
        // nothing has it. The sheet below is left by its cancel button instead, so both ways out
        // are covered.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return dialog->isClosed(); }));

        windowOf({420, 860}, b);
        form = setPlanFlow(&window_->window, c);
        ASSERT_TRUE(form);
        auto* sheet = open<ModalSheet>();
        ASSERT_TRUE(sheet);
        settle();
        EXPECT_GE(form->saveButton()->height(), 56);
        window_->grab(QStringLiteral("plan_form_sheet_%1.png").arg(tone));
        form->findChild<QPushButton*>(QStringLiteral("logsheet.plan.cancel"))->click();
        EXPECT_TRUE(waitFor([&] { return sheet->isClosed(); }));
    }
}

}  // namespace
