// The plan forms over South Pit's March 2026: "Fill a range", "Spread a
// month total", the month-target form and the copy of last month.
#include <QCheckBox>
#include <QLabel>

#include "app/components/common/form_dialog.h"
#include "app/components/common/sheet_dialog.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/tracker/views/tracker_plan_grid.h"
#include "tests/app/modules/tracker/views/tracker_editor_fixture.h"

namespace qrd::test {
namespace {

// Drives the plan forms as a user would and checks what they leave in the controller. Each opener
// helper builds a page at a width, opens one form on the plan tab and returns the visible form, or
// null if none opened. Tests then set fields, click buttons by key and read drafts, targets or
// values from c_. Page rebuilds keep the same controller, so drafts made before a form is opened
// are still there. Closed dialogs are deleted later, so reap() runs before a test looks at what is
// left open.
class TrackerForms : public TrackerEditing {
protected:
    // Null when the form refused to open. A page built earlier in the test is replaced, so
    // pointers into it no longer hold after this call.
    FillForm* fill(int width = 1440) {
        page(width);
        openFillDialog(plan(), *c_);
        settle();
        return openForm<FillForm>("tracker.fill_form");
    }
    SpreadForm* spread(int width = 1440) {
        page(width);
        openSpreadDialog(plan(), *c_);
        settle();
        return openForm<SpreadForm>("tracker.spread_form");
    }
    // Each call gives a new form, so a test that applies and then looks again must take the
    // returned pointer and drop the old one.
    TargetForm* target(const QString& id, int width = 1440) {
        page(width);
        openTargetEditor(plan(), *c_, id);
        settle();
        return openForm<TargetForm>("tracker.target_form");
    }
    // A closed dialog stays in the window's tree until its deferred deletion runs, so the search
    // passes over hidden ones and does not take the first match.
    QWidget* copyDialog() {
        for (auto* w : win_->window.findChildren<QWidget*>("tracker.copy_dialog")) {
            if (w->isVisible()) return w;
        }
        return nullptr;
    }
    // Every day but these off, by the specific days.
    static void onlyWork(SpreadForm* f, const QSet<int>& worked) {
        // toggleDay() flips a day, so this works only on a form with no single day off yet. The
        // range is March's 31 days.
        for (int d = 1; d <= 31; ++d) {
            if (!worked.contains(d)) f->toggleDay(d);
        }
    }
};

// ---- fill ---------------------------------------------------------------------------------------------

TEST_F(TrackerForms, FillWithFromAfterToFillsTheDaysBetween) {
    auto* f = fill();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->stream(), kCoalStream) << "the first shown stream";
    f->setStream(kBaseStream);
    EXPECT_EQ(f->from(), 1);
    EXPECT_EQ(f->to(), 31);
    // The ends are given the wrong way round on purpose. The form must take them as 5 to 25 and
    // fill 21 days, both ends included.
    f->setFrom(25);
    f->setTo(5);
    type(f->bcmField(), "640");
    button("tracker.fill.apply")->click();
    reap();
    EXPECT_FALSE(anyOpen());
    QList<int> filled;
    for (int d = 1; d <= 31; ++d) {
        // A day without a draft falls back to 0 and so cannot be taken for a filled one.
        if (c_->drafts().value({d, kBaseStream}, 0) == 640) filled << d;
    }
    QList<int> expected;
    for (int d = 5; d <= 25; ++d) expected << d;
    EXPECT_EQ(filled, expected);
}

TEST_F(TrackerForms, FillIsDisabledWithoutAFigure) {
    auto* f = fill();
    // Emptiness disables the button without an error, as nothing wrong was typed. Zero is a valid
    // plan, and a comma may group thousands. type() selects the old text first, so the cases do
    // not run into each other.
    const struct {
        const char* typed;
        bool enabled;
        std::optional<QString> problem;
    } cases[] = {{"", false, std::nullopt},
                 {"abc", false, QStringLiteral("abc is not a figure.")},
                 {"1.2.3", false, QStringLiteral("1.2.3 is not a figure.")},
                 {"-5", false, QStringLiteral("A plan cannot be below 0.")},
                 {"0", true, std::nullopt},
                 {"1,200", true, std::nullopt}};
    for (const auto& k : cases) {
        type(f->bcmField(), QString::fromUtf8(k.typed));
        EXPECT_EQ(f->fillButton()->isEnabled(), k.enabled) << k.typed;
        EXPECT_EQ(f->bcmField()->error(), k.problem) << k.typed;
    }
    // Enter with no figure does nothing either.
    type(f->bcmField(), "abc");
    // Enter is a second way to apply, beside the button, and must obey the same check: the form
    // stays open and no draft is made.
    QTest::keyClick(f->bcmField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(anyOpen());
    EXPECT_EQ(c_->dirtyCount(), 0);
}

TEST_F(TrackerForms, FillStreamSwitchesAcrossUnitsEmptyTheFigures) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    // 1,200 BCM a day is 50 BCM an hour over 24 hours, at the default density of 1.5 t per BCM.
    rateOf(1200);
    auto* f = fill();
    f->setStream(kCoalStream);
    type(f->bcmField(), "1800");
    // 1,800 / 1.5 = 1,200 BCM, and 1,200 / 1,200 is one excavator-day.
    EXPECT_EQ(f->excText().text(), "1") << "1,800 t is 1,200 BCM, one excavator-day";
    EXPECT_EQ(f->caption()->text(), "1 exc-day = 1,200 BCM (1,800 t). Filed as BCM at 1.5 t per BCM.");
    f->setStream(kBaseStream);
    // The number 1800 would mean another amount once the unit is BCM, so both linked fields are
    // emptied and not converted.
    EXPECT_EQ(f->bcmText().text(), "") << "tonnes to BCM";
    EXPECT_EQ(f->excText().text(), "");
    EXPECT_EQ(f->bcmField()->row()->labelView()->text(), "BCM");
    type(f->excField(), "2");
    // The link works from either field: 2 excavator-days × 1,200 = 2,400 BCM.
    EXPECT_EQ(f->bcmText().text(), "2400");
    f->setStream(kRehandleStream);
    EXPECT_EQ(f->bcmText().text(), "2400") << "BCM to BCM keeps them";
    EXPECT_EQ(f->excText().text(), "2");
}

TEST_F(TrackerForms, FillCanLeaveDaysThatHaveAFigure) {
    fileMarch(kBaseStream, {{10, 900}});
    // The page comes first because setCell() needs a controller. fill() then builds the page again
    // over the same one, so the draft of the 11th survives.
    page(1440);
    ASSERT_TRUE(c_->setCell({11, kBaseStream}, "", 950));
    auto* f = fill();
    f->setStream(kBaseStream);
    f->setFrom(9);
    f->setTo(12);
    // With the box ticked, a filed figure and an unsaved draft both count as a figure. In the
    // range 9 to 12 only the 9th and the 12th are free.
    f->skipBox()->setChecked(true);
    type(f->bcmField(), "500");
    button("tracker.fill.apply")->click();
    EXPECT_EQ(c_->valueAt({9, kBaseStream}), std::optional<double>(500));
    EXPECT_EQ(c_->valueAt({10, kBaseStream}), std::optional<double>(900)) << "filed";
    EXPECT_EQ(c_->valueAt({11, kBaseStream}), std::optional<double>(950)) << "drafted";
    EXPECT_EQ(c_->valueAt({12, kBaseStream}), std::optional<double>(500));
}

// ---- spread ---------------------------------------------------------------------------------------------

TEST_F(TrackerForms, SpreadPreviews) {
    // 1,000 over three days is not even: two days get 330 and the last takes the rest, 1,000 − 660
    // = 340. Two shifts halve a day's share to 165. The signed days have no plan filed here, so
    // they take nothing off the total and the shares stay the same.
    const struct {
        const char* name;
        QList<int> signedDays;
        QSet<int> worked;
        int shifts;
        const char* total;
        const char* line;
    } cases[] = {
        {"three days", {}, {9, 10, 11}, 2, "1000", "3 working days × 330 BCM (165 a shift), last day 340 = 1,000."},
        {"one shift a day", {}, {9, 10, 11}, 1, "1000", "3 working days × 330 BCM, last day 340 = 1,000."},
        {"one day", {}, {9}, 2, "500", "1 working days × 500 BCM (250 a shift) = 500."},
        // (signed days stay in the mirror: one, then two)
        {"one signed day", {2}, {9, 10, 11}, 1, "1000",
         "3 working days × 330 BCM, last day 340 = 1,000. 1 signed day keep their figure and count toward it."},
        {"signed days", {2, 3}, {9, 10, 11}, 1, "1000",
         "3 working days × 330 BCM, last day 340 = 1,000. 2 signed days keep their figure and count toward it."},
    };
    for (const auto& k : cases) {
        // The order of the cases counts: those without signed days must run first, because days
        // signed in one round are still signed for the next.
        store_->shifts.clear();
        signMarch(k.signedDays);
        // A new controller for each case starts without the drafts and choices of the round
        // before.
        c_ = make();
        auto* f = spread();
        ASSERT_TRUE(f) << k.name;
        // Checked before anything is typed, since type() moves the focus itself.
        EXPECT_EQ(win_->window.focusWidget(), f->totalField()->editor()) << "a dialog gives the total the keyboard";
        EXPECT_FALSE(f->previewLine()->isVisible()) << "no figure, no line";
        f->setStream(kBaseStream);
        QSet<int> worked = k.worked;
        // Signed days are added to the worked set only so that onlyWork() leaves them alone. They
        // do not become working days, as the line still counts three.
        for (int d : k.signedDays) worked.insert(d);  // a signed day takes no tap
        onlyWork(f, worked);
        f->setShifts(k.shifts);
        type(f->totalField(), QString::fromUtf8(k.total));
        EXPECT_EQ(f->previewText().value_or("<none>"), QString::fromUtf8(k.line)) << k.name;
        EXPECT_TRUE(f->spreadButton()->isEnabled()) << k.name;
        // Open forms are closed and deleted while their controller still exists, before the next
        // round replaces it.
        for (auto* s : win_->window.findChildren<ModalSurface*>()) s->dismiss();
        reap();
    }
}

TEST_F(TrackerForms, SpreadWithEveryWeekdayOffHasNoWorkingDay) {
    auto* f = spread();
    // Weekdays run from 1 for Monday to 7 for Sunday. The total typed next is valid, so the
    // disabled button can only come from the lack of days.
    for (int w = 1; w <= 7; ++w) f->weekdayChip(w)->click();
    type(f->totalField(), "9000");
    EXPECT_EQ(f->previewLine()->text(), "No working day left to put it on.");
    EXPECT_FALSE(f->spreadButton()->isEnabled());
}

TEST_F(TrackerForms, ADayOffMadeAWeekdayOffStaysSetButTakesNoTapAndClearEmptiesTheDays) {
    auto* f = spread();
    // Monday 9 March, then every Monday.
    f->dayChip(9)->click();
    EXPECT_EQ(f->daysOff(), QSet<int>{9});
    FormRow* row = f->daysOffRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->hintView()->text(), "1 off");
    EXPECT_TRUE(f->clearButton()->isVisible());
    // The Monday rule covers the 9th as well, but the set must not change, so the day's own choice
    // is not lost to the weekday's.
    f->weekdayChip(1)->click();
    EXPECT_TRUE(f->weekdayChip(1)->isChecked());
    EXPECT_EQ(f->daysOff(), QSet<int>{9}) << "still in the set";
    EXPECT_TRUE(f->dayChip(9)->blocked());
    EXPECT_EQ(f->dayChip(9)->toolTip(), "Off every Monday");
    f->dayChip(9)->click();
    EXPECT_EQ(f->daysOff(), QSet<int>{9}) << "no tap on a day off by its weekday";
    // The 10th is a Tuesday and still takes a tap, so the set holds two days when it is cleared.
    // The hint and the clear button go with the last of them.
    f->dayChip(10)->click();
    f->clearButton()->click();
    EXPECT_TRUE(f->daysOff().isEmpty());
    EXPECT_FALSE(f->clearButton()->isVisible());
    EXPECT_EQ(row->hintView()->text(), "");
}

TEST_F(TrackerForms, SpreadMakesTheTotalTheTargetAndTheIntroNamesIt) {
    // With a target already there, the intro must add its closing sentence naming the 31,000 that
    // would be replaced.
    held(QList<ProductionPlanTarget>{targetOf("t-1", kBaseStream, dayOf2026(3, 1), 31000)});
    auto* f = spread();
    f->setStream(kBaseStream);
    EXPECT_EQ(f->intro()->text(),
              "This becomes 2 Burden's target for Mar 2026, and each working day gets its share. Adjust any day "
              "afterwards; the target stays. Replaces the target of 31,000 BCM.");
    // Two working days left, so 2,000 gives 1,000 to each.
    onlyWork(f, {16, 17});
    type(f->totalField(), "2000");
    button("tracker.spread.apply")->click();
    // Applying does two things: it sets the typed total as the target and fills the days.
    EXPECT_EQ(c_->targetOf(kBaseStream), 2000);
    EXPECT_EQ(c_->valueAt({16, kBaseStream}), std::optional<double>(1000));
}

// ---- target ---------------------------------------------------------------------------------------------

TEST_F(TrackerForms, TheTargetFormWithoutATarget) {
    QMap<int, double> days;
    for (int d = 1; d <= 12; ++d) days.insert(d, 1000);
    fileMarch(kBaseStream, days);
    auto* f = target(kBaseStream);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->had());
    // The box starts with the plan total, 12 × 1,000, although no target exists.
    EXPECT_EQ(f->boxText().text(), "12000");
    EXPECT_EQ(f->explanation()->text(),
              "No target set: the plan total, 12,000 BCM, stands as the target. Changing it moves no day.");
    // There is no target to take back, so the form offers no button to return to the plan total.
    EXPECT_EQ(button("tracker.target.use_plan"), nullptr);
    // Applying the prefilled figure unchanged still makes a draft here, because it turns a plan
    // total that merely stood in into a set target.
    button("tracker.target.apply")->click();
    EXPECT_EQ(c_->targetDrafts().value(kBaseStream), std::optional<double>(12000));
}

TEST_F(TrackerForms, TheTargetFormWithATarget) {
    held(QList<ProductionPlanTarget>{targetOf("t-1", kBaseStream, dayOf2026(3, 1), 31000)});
    fileMarch(kBaseStream, {{1, 1000}});
    auto* f = target(kBaseStream);
    EXPECT_TRUE(f->had());
    EXPECT_EQ(f->explanation()->text(), "The days add up to 1,000 BCM. Changing the target moves no day.");
    button("tracker.target.apply")->click();
    // The drafts have three states: no entry means untouched, an entry with a figure is a new
    // target, and an entry without one takes the target away.
    EXPECT_FALSE(c_->targetDrafts().contains(kBaseStream)) << "unchanged: no draft";
    // The form was closed by the click above, so it is opened again and the pointer replaced.
    f = target(kBaseStream);
    type(f->field(), "");
    EXPECT_FALSE(button("tracker.target.apply")->isEnabled());
    QTest::keyClick(f->field()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(anyOpen()) << "Enter without a figure keeps the form open";
    button("tracker.target.use_plan")->click();
    // The entry must be checked first, as value() gives an empty optional for a missing key too
    // and the next line alone could not tell the two apart.
    ASSERT_TRUE(c_->targetDrafts().contains(kBaseStream));
    EXPECT_EQ(c_->targetDrafts().value(kBaseStream), std::nullopt) << "the plan total stands";
}

// ---- copy ----------------------------------------------------------------------------------------------

TEST_F(TrackerForms, TheCopyDialogCountsWhatItWouldReplace) {
    QList<ProductionPlan> february;
    // Every day of February has the same 800, so the result does not depend on how the copy lines
    // up the two months.
    for (int d = 1; d <= 28; ++d) february << planOn(QStringLiteral("feb-%1").arg(d), kBaseStream, dayOf2026(2, d), 800);
    held(february);
    // The filed days grow from case to case, since a later fileMarch() comes on top of what the
    // store has. The cases cover no warning, the singular and the plural.
    const struct {
        int filed;
        std::optional<QString> warning;
    } cases[] = {{0, std::nullopt},
                 {1, QStringLiteral("This replaces a figure already in Mar 2026.")},
                 {12, QStringLiteral("This replaces up to 12 figures already in Mar 2026.")}};
    for (const auto& k : cases) {
        QMap<int, double> march;
        for (int d = 1; d <= k.filed; ++d) march.insert(d, 1000);
        fileMarch(kBaseStream, march);
        // Made after filing, so that the controller counts this round's figures and has no drafts.
        c_ = make();
        page(1440);
        openCopyDialog(plan(), *c_);
        settle();
        QWidget* d = copyDialog();
        ASSERT_TRUE(d) << k.filed;
        auto* warning = d->findChild<QLabel*>("tracker.copy.replaces");
        EXPECT_EQ(warning ? std::optional<QString>(warning->text()) : std::nullopt, k.warning) << k.filed;
        // The box to fill only empty days exists just when there is something to replace, so it
        // comes and goes with the warning.
        EXPECT_EQ(d->findChild<QCheckBox*>("tracker.copy.only_empty") != nullptr, k.warning.has_value()) << k.filed;
        if (k.filed == 12) {
            d->findChild<QCheckBox*>("tracker.copy.only_empty")->setChecked(true);
            d->findChild<QPushButton*>("tracker.copy.same")->click();
            reap();
            // The 1st keeps its filed 1,000, while the 20th, beyond the twelve filed days, takes
            // February's 800.
            EXPECT_EQ(c_->valueAt({1, kBaseStream}), std::optional<double>(1000)) << "only empty days";
            EXPECT_EQ(c_->valueAt({20, kBaseStream}), std::optional<double>(800));
        } else {
            d->findChild<QPushButton*>("tracker.copy.cancel")->click();
            reap();
            EXPECT_EQ(c_->dirtyCount(), 0) << "cancel copies nothing";
        }
    }
}

TEST_F(TrackerForms, CarryLastValueRunsTheLastFigureOn) {
    // Two different figures show which one is carried: the 28th's 750, the last, and not the
    // 27th's 700.
    held(QList<ProductionPlan>{planOn("feb-27", kBaseStream, dayOf2026(2, 27), 700),
                               planOn("feb-28", kBaseStream, dayOf2026(2, 28), 750)});
    page(1440);
    openCopyDialog(plan(), *c_);
    settle();
    ASSERT_TRUE(copyDialog());
    copyDialog()->findChild<QPushButton*>("tracker.copy.carry")->click();
    reap();
    EXPECT_EQ(c_->valueAt({20, kBaseStream}), std::optional<double>(750));
}

TEST_F(TrackerForms, WithoutLastMonthThereIsNoDialog) {
    page(1440);
    // Confirms that the setup has nothing to copy, so the missing dialog below has this cause.
    ASSERT_FALSE(c_->hasLastMonth());
    openCopyDialog(plan(), *c_);
    settle();
    EXPECT_EQ(copyDialog(), nullptr);
    EXPECT_TRUE(c_->notice().has_value()) << "the controller says nothing was planned";
}

TEST_F(TrackerForms, AReaderOpensNoForm) {
    // The grant allows reading only. All four openers must check this themselves, as they are
    // called here directly and not through a button that could be hidden.
    grant({{kSouthSite, {"site.read"}}});
    page(1440);
    openFillDialog(plan(), *c_);
    openSpreadDialog(plan(), *c_);
    openTargetEditor(plan(), *c_, kBaseStream);
    openCopyDialog(plan(), *c_);
    settle();
    EXPECT_FALSE(anyOpen());
    EXPECT_EQ(copyDialog(), nullptr);
}

TEST_F(TrackerForms, BelowTheDesktopTheFormsAreSheetsAndTheCopyDialogStaysADialog) {
    auto* f = spread(1024);
    ASSERT_TRUE(f);
    bool sheet = false;
    // Looks for an open sheet and not just any, because closed ones can still be in the tree.
    for (auto* s : win_->window.findChildren<SheetDialog*>()) sheet = sheet || s->isOpen();
    EXPECT_TRUE(sheet);
    EXPECT_NE(win_->window.focusWidget(), f->totalField()->editor()) << "a sheet leaves the keyboard alone";
    for (auto* s : win_->window.findChildren<ModalSurface*>()) s->dismiss();
    reap();
    // The copy dialog opens only if last month has figures, so one February day is filed and a new
    // controller made to read it.
    held(QList<ProductionPlan>{planOn("feb-28", kBaseStream, dayOf2026(2, 28), 750)});
    c_ = make();
    page(420, 860);
    openCopyDialog(plan(), *c_);
    settle();
    // This has to come first: casting a null pointer gives null as well, and the next check would
    // then pass without a dialog.
    ASSERT_TRUE(copyDialog());
    EXPECT_EQ(qobject_cast<SheetDialog*>(copyDialog()), nullptr);
}

// The editor and every form, light and dark, at the three widths: a dialog on
// the desktop, a sheet below it (the copy dialog stays a dialog).
TEST_F(TrackerForms, Screenshots) {
    // Each line feeds a part of the pictures: the rate links the excavator-day fields, the
    // February day lets the copy dialog open, and the target and signed days show in the spread
    // form. The controller is made last so that it reads them all.
    rateOf(1200);
    fileMarch(kBaseStream, {{1, 1000}, {2, 1000}, {3, 1000}});
    held(QList<ProductionPlan>{planOn("feb-28", kBaseStream, dayOf2026(2, 28), 750)});
    held(QList<ProductionPlanTarget>{targetOf("t-1", kBaseStream, dayOf2026(3, 1), 31000)});
    signMarch({1, 2});
    c_ = make();
    auto closeAll = [&] {
        for (auto* s : win_->window.findChildren<ModalSurface*>()) s->dismiss();
        // The copy dialog is closed by its own key and through cancel(), so that a kind of dialog
        // not reached by the loop over modal surfaces is closed too.
        for (auto* w : win_->window.findChildren<QWidget*>("tracker.copy_dialog")) {
            if (auto* f = dynamic_cast<FormDialog*>(w)) f->cancel();
        }
        reap();
    };
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? "light" : "dark";
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
            const QString at = QStringLiteral("%1_%2").arg(size.width()).arg(tone);
            page(size.width(), size.height(), b);
            // The width must match the page just built. With another width, editor() would build
            // the page again at the default height and in the light theme.
            auto* e = editor({5, kBaseStream}, size.width());
            ASSERT_TRUE(e) << at.toStdString();
            type(e->bcmField(), "12,5");
            e->choice(ApplyTo::range)->click();
            e->setFrom(12);
            e->setTo(14);
            type(e->noteField(), "Blast at noon");
            shot("tracker_cell_editor_" + at + ".png");
            closeAll();
            openFillDialog(plan(), *c_);
            settle();
            // Figures are typed for the picture only. No form is applied, so one controller serves
            // all 30 shots.
            type(openForm<FillForm>("tracker.fill_form")->excField(), "2");
            shot("tracker_fill_form_" + at + ".png");
            closeAll();
            openSpreadDialog(plan(), *c_);
            settle();
            auto* sp = openForm<SpreadForm>("tracker.spread_form");
            sp->setStream(kBaseStream);
            // Sunday goes off as a weekday and the 10th, a Tuesday, as a single day, so one
            // picture shows both kinds of day off.
            sp->toggleWeekday(7);
            sp->toggleDay(10);
            type(sp->totalField(), "31000");
            shot("tracker_spread_form_" + at + ".png");
            closeAll();
            openTargetEditor(plan(), *c_, kBaseStream);
            settle();
            shot("tracker_target_form_" + at + ".png");
            closeAll();
            openCopyDialog(plan(), *c_);
            settle();
            shot("tracker_copy_dialog_" + at + ".png");
            closeAll();
        }
    }
}

}  // namespace
}  // namespace qrd::test
