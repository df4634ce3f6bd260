// The plan grid's cell editor over South Pit's March 2026: what it opens
// with, how the figure fields follow each other, where an applied figure
// goes, the walk from day to day, and what a text that is no figure does.
#include <QLabel>
#include <QToolButton>

#include "app/components/common/sheet_dialog.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/searchable_dropdown.h"
#include "tests/app/modules/tracker/views/tracker_editor_fixture.h"

namespace qrd::test {
namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class TrackerCellEditor : public TrackerEditing {};

TEST_F(TrackerCellEditor, AnEmptyCellOpensWithZeroAndZeroAppliedLeavesNoDraft) {
    rateOf(1200);
    auto* e = editor({20, kBaseStream});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bcmText().text(), "0");
    EXPECT_EQ(e->excText().text(), "0");
    EXPECT_EQ(e->bcmField()->row()->labelView()->text(), "BCM");
    EXPECT_EQ(win_->window.focusWidget(), e->bcmField()->editor()) << "the value field takes the keyboard";
    button("tracker.cell.apply")->click();
    reap();
    EXPECT_FALSE(anyOpen());
    EXPECT_EQ(c_->dirtyCount(), 0);
    // The cell had no figure and 0 was applied, which changes nothing, so not even a draft of 0
    // may remain to be saved.
    EXPECT_FALSE(c_->drafts().contains(CellKey{20, kBaseStream}));
}

TEST_F(TrackerCellEditor, AnEmptiedFieldFilesZero) {
    fileMarch(kBaseStream, {{20, 1000}});
    auto* e = editor({20, kBaseStream});
    EXPECT_EQ(e->bcmText().text(), "1000");
    type(e->bcmField(), "");
    EXPECT_FALSE(e->bcmField()->error()) << "an empty field is no fault";
    ASSERT_TRUE(button("tracker.cell.apply")->isEnabled());
    button("tracker.cell.apply")->click();
    // Here the 0 is a real change, because 1000 was filed before: the cell becomes dirty, unlike
    // an empty cell given 0.
    EXPECT_EQ(c_->valueAt({20, kBaseStream}), std::optional<double>(0));
    EXPECT_TRUE(c_->isDirty({20, kBaseStream}));
}

// A coal cell filed at 10.01 BCM, coal planned in tonnes at 1.3 t per BCM.
TEST_F(TrackerCellEditor, ATonnesCellKeepsItsFigureUnlessAnotherIsTyped) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    factorsOfMarch(0.12, 0.03, 1.3);
    fileMarch(kCoalStream, {{20, 10.01}});
    // 10.01 BCM at 1.3 is 13.013 t, which the field shows as 13. Converting that 13 back would
    // give 10 BCM and alter the plan without anyone having changed it, so an unchanged text must
    // leave 10.01 alone. Typing 14 gives 14 / 1.3 = 10.769, filed as 10.77.
    const struct {
        const char* name;
        std::optional<QString> typed;  // none: applied as opened
        double filed;
        bool dirty;
    } cases[] = {{"untouched", std::nullopt, 10.01, false},
                 {"typed again", QStringLiteral("13"), 10.01, false},
                 {"another figure", QStringLiteral("14"), 10.77, true}};
    for (const auto& k : cases) {
        // The cases share one cell, so each needs a new start; otherwise the draft of one would be
        // the opening figure of the next.
        fresh();
        auto* e = editor({20, kCoalStream});
        ASSERT_TRUE(e) << k.name;
        EXPECT_EQ(e->opened(), "13") << k.name;
        EXPECT_EQ(e->bcmField()->row()->labelView()->text(), "TONNES") << k.name;
        if (k.typed) type(e->bcmField(), *k.typed);
        button("tracker.cell.apply")->click();
        // A missing value turns into -1, which is near none of the expected figures and so fails
        // the check.
        EXPECT_NEAR(c_->valueAt({20, kCoalStream}).value_or(-1), k.filed, 1e-9) << k.name;
        EXPECT_EQ(c_->isDirty({20, kCoalStream}), k.dirty) << k.name;
    }
}

TEST_F(TrackerCellEditor, ExcavatorDaysFollowTheRateBothWays) {
    rateOf(1200);
    fileMarch(kBaseStream, {{20, 3000}, {21, 1000}});
    auto* e = editor({20, kBaseStream});
    // Excavator-days are the figure divided by the rate: 3000 / 1200 = 2.5. The second cell gives
    // 1000 / 1200 = 0.833, shown as 0.83.
    EXPECT_EQ(e->excText().text(), "2.5");
    EXPECT_EQ(e->caption()->text(), "1 exc-day = 1,200 BCM.");
    e->cancel();
    e = editor({21, kBaseStream});
    EXPECT_EQ(e->excText().text(), "0.83");
    type(e->excField(), "2");
    EXPECT_EQ(e->bcmText().text(), "2400") << "a set from the other field";
    // The fields drive each other, and the one typed in last leads: 2 days gave 2 × 1200 = 2400,
    // and now 600 / 1200 gives 0.5. What gets applied is the BCM figure.
    type(e->bcmField(), "600");
    EXPECT_EQ(e->excText().text(), "0.5");
    button("tracker.cell.apply")->click();
    EXPECT_EQ(c_->valueAt({21, kBaseStream}), std::optional<double>(600));
}

TEST_F(TrackerCellEditor, WithoutARateTheExcavatorDaysStayEmptyAndOff) {
    // Only coal is planned in tonnes, so the base stream's caption still speaks of BCM. No factors
    // are filed in this test, which is why there is no rate.
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    const struct {
        QString stream;
        const char* caption;
    } cases[] = {{kBaseStream, "No rate this month, so the figure is in BCM only."},
                 {kCoalStream, "No rate this month, so the figure is in t only."}};
    for (const auto& k : cases) {
        auto* e = editor({20, k.stream});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->excText().text(), "");
        EXPECT_FALSE(e->excField()->editor()->isEnabled());
        EXPECT_EQ(e->caption()->text(), k.caption);
        e->cancel();
    }
}

TEST_F(TrackerCellEditor, TheNoteWaitsForAFigureOnADayWithoutARow) {
    // The note is a field of the plan row, so a day with neither a row nor a figure has nothing to
    // carry it. Typing a figure is enough to open the field, before anything is applied.
    auto* e = editor({20, kBaseStream});
    EXPECT_FALSE(e->noteField()->editor()->isEnabled());
    EXPECT_EQ(e->noteField()->row()->hintView()->text(), "needs a figure on the day");
    type(e->bcmField(), "5");
    EXPECT_TRUE(e->noteField()->editor()->isEnabled());
    EXPECT_EQ(e->noteField()->row()->hintView()->text(), "optional");
    type(e->noteField(), "Pump down");
    button("tracker.cell.apply")->click();
    // Notes are drafted apart from figures, under the same day and stream key.
    EXPECT_EQ(c_->noteDrafts().value({20, kBaseStream}), "Pump down");
    // A filed row opens the note at once.
    fileMarch(kBaseStream, {{22, 900}});
    // The row was filed after the page had read its data, so the controller has to load again
    // before the editor can see it.
    finish(c_->load());
    e = editor({22, kBaseStream});
    EXPECT_TRUE(e->noteField()->editor()->isEnabled());
}

TEST_F(TrackerCellEditor, WhereTheFigureGoes) {
    // To month end includes the opened day itself, so from the 31st it fills just that day. A
    // range picked from 20 to 10 is put in order and fills 10 to 20, both ends included.
    const struct {
        const char* name;
        int day;
        ApplyTo to;
        int from, until;  // the range picked
        QList<int> filled;
    } cases[] = {{"to month end on the last day", 31, ApplyTo::toEnd, 0, 0, {31}},
                 {"to month end from the 28th", 28, ApplyTo::toEnd, 0, 0, {28, 29, 30, 31}},
                 {"a range picked backwards", 15, ApplyTo::range, 20, 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}};
    for (const auto& k : cases) {
        fresh();
        auto* e = editor({k.day, kBaseStream});
        type(e->bcmField(), "700");
        e->choice(k.to)->click();
        EXPECT_EQ(e->applyTo(), k.to) << k.name;
        if (k.to == ApplyTo::range) {
            EXPECT_TRUE(e->fromBox()->isVisible()) << k.name;
            // The range ends are set only after the range choice is clicked, which is what brings
            // up their boxes.
            e->setFrom(k.from);
            e->setTo(k.until);
        }
        button("tracker.cell.apply")->click();
        QList<int> filled;
        for (int d = 1; d <= 31; ++d) {
            // The loop reads drafts and not values, so a figure that was already filed cannot be
            // taken for a filled day; a day without a draft reads as 0.
            if (c_->drafts().value({d, kBaseStream}, 0) == 700) filled << d;
        }
        EXPECT_EQ(filled, k.filled) << k.name;
    }
}

TEST_F(TrackerCellEditor, ARangeThatMissesTheCellWarnsOfItsNoteAndLeavesTheCell) {
    fileMarch(kBaseStream, {{8, 900}});
    auto* e = editor({8, kBaseStream});
    type(e->noteField(), "Blast at noon");
    // The cell's day, the 8th, lies outside 12 to 14. Applying then writes 650 to those three days
    // only: the 8th keeps its 900, and the typed note leaves no draft.
    e->choice(ApplyTo::range)->click();
    e->setFrom(12);
    e->setTo(14);
    // The warning's visibility is checked only after the page has settled, since the range was
    // changed just before.
    settle();
    EXPECT_TRUE(e->rangeMissesDay());
    ASSERT_TRUE(e->noteStays()->isVisible());
    EXPECT_EQ(e->noteStays()->text(), "The note stays on Su 08; it is not copied to the range.");
    type(e->bcmField(), "650");
    button("tracker.cell.apply")->click();
    for (int d = 12; d <= 14; ++d) EXPECT_EQ(c_->valueAt({d, kBaseStream}), std::optional<double>(650)) << d;
    EXPECT_EQ(c_->valueAt({8, kBaseStream}), std::optional<double>(900));
    EXPECT_FALSE(c_->noteDrafts().contains(CellKey{8, kBaseStream}));
}

TEST_F(TrackerCellEditor, ApplyAndNextDayStepsOverSignedDaysAndIsAbsentOnTheLastOpenDay) {
    // With the 5th and 6th signed, the next open day after the 4th is the 7th. With the 31st
    // signed too, the walk ends on the 30th.
    signMarch({5, 6, 31});
    page(1440);
    // Opened through openCellEditor itself, because the loop that opens the next day's editor runs
    // there.
    openCellEditor(grid(), *c_, {4, kBaseStream});
    settle();
    auto* e = openEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->next(), std::optional<CellKey>(CellKey{7, kBaseStream}));
    type(e->bcmField(), "800");
    button("tracker.cell.next")->click();
    reap();
    // The editor has to be looked up again: the walk opened another one for the 7th, and the
    // earlier pointer belongs to the editor that was applied.
    e = openEditor();
    ASSERT_TRUE(e) << "the loop opened the next open day";
    EXPECT_EQ(e->cell().day, 7);
    EXPECT_EQ(c_->valueAt({4, kBaseStream}), std::optional<double>(800));
    e->cancel();
    reap();
    EXPECT_FALSE(anyOpen()) << "a cancel ends the walk";

    // The 30th is the last open day: no "Apply & next day", and Enter applies and closes.
    openCellEditor(grid(), *c_, {30, kBaseStream});
    settle();
    e = openEditor();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->next());
    // On the last open day the button is not made at all, rather than made and disabled, so the
    // lookup gives null.
    EXPECT_EQ(button("tracker.cell.next"), nullptr);
    type(e->bcmField(), "810");
    QTest::keyClick(e->bcmField()->lineEdit(), Qt::Key_Return);
    reap();
    EXPECT_FALSE(anyOpen());
    EXPECT_EQ(c_->valueAt({30, kBaseStream}), std::optional<double>(810));
}

TEST_F(TrackerCellEditor, ASignedDayOrAReaderOpensNothing) {
    signMarch({3});
    page(1440);
    openCellEditor(grid(), *c_, {3, kBaseStream});
    settle();
    EXPECT_FALSE(anyOpen()) << "a signed day";
    // The 9th is not signed, so from here on the grant alone decides whether the editor opens.
    grant({{kSouthSite, {"site.read"}}});
    settle();
    openCellEditor(grid(), *c_, {9, kBaseStream});
    settle();
    EXPECT_FALSE(anyOpen()) << "a reader of the plan";
    grant({{kSouthSite, {"site.read", "site.manage"}}});
    openCellEditor(grid(), *c_, {9, kBaseStream});
    settle();
    EXPECT_TRUE(anyOpen()) << "site.manage edits too";
}

TEST_F(TrackerCellEditor, ResetToRuleOnlyOnAnOverriddenDerivedCellWhileTheRulesAreOn) {
    factorsOfMarch();
    fileMarch(kBaseStream, {{9, 1000}});
    // 30 is exactly 3 % of the 1000 filed on the base stream, so this cell counts as following its
    // rule and not as overridden.
    fileMarch(kBlastStream, {{9, 30}});  // 3 %, as the rule gives it
    open();
    // 77 differs from the 120 that the rule gives for 1000, which makes this cell the overridden
    // one.
    ASSERT_TRUE(c_->setCell({9, kRehandleStream}, "", 77));
    settle();
    const struct {
        const char* name;
        QString stream;
        bool shown;
    } cases[] = {{"overridden rehandle", kRehandleStream, true},
                 {"blast gain following its rule", kBlastStream, false},
                 {"the base stream", kBaseStream, false}};
    for (const auto& k : cases) {
        auto* e = editor({9, k.stream});
        EXPECT_EQ(e->resetButton() != nullptr, k.shown) << k.name;
        if (k.shown) {
            // Resetting takes effect at once, without Apply: the override mark goes and the cell
            // returns to 12 % of 1000 = 120.
            e->resetButton()->click();
            EXPECT_FALSE(c_->overridden().contains(CellKey{9, kRehandleStream}));
            EXPECT_NEAR(c_->valueAt({9, kRehandleStream}).value_or(-1), 120, 1e-9) << "the rule's 12 %";
        } else {
            e->cancel();
        }
    }
}

TEST_F(TrackerCellEditor, WithoutFactorsTheRulesAreOffAndATypedCellHasNoReset) {
    fileMarch(kBaseStream, {{9, 1000}});
    open();
    // No factors are filed, so there are no rules to return to. The same 77 that earned a reset
    // button under the rules gets none here.
    ASSERT_FALSE(c_->rulesOn());
    ASSERT_TRUE(c_->setCell({9, kRehandleStream}, "", 77));
    EXPECT_EQ(editor({9, kRehandleStream})->resetButton(), nullptr);
}

TEST_F(TrackerCellEditor, ClearToMonthEndEmptiesTheStreamFromTheDay) {
    fileMarch(kBaseStream, {{26, 900}, {27, 900}, {30, 900}});
    auto* e = editor({27, kBaseStream});
    e->clearButton()->click();
    EXPECT_EQ(c_->valueAt({26, kBaseStream}), std::optional<double>(900));
    // Clearing starts on the opened day itself and leaves the 26th alone. Cleared cells read as 0
    // and not as missing.
    EXPECT_EQ(c_->valueAt({27, kBaseStream}), std::optional<double>(0));
    EXPECT_EQ(c_->valueAt({30, kBaseStream}), std::optional<double>(0));
}

// A text that is no figure files nothing (it once filed 0 over the figure).
TEST_F(TrackerCellEditor, TextThatIsNoFigureIsNamedAndAppliesNothing) {
    fileMarch(kBaseStream, {{20, 1000}});
    auto* e = editor({20, kBaseStream});
    type(e->bcmField(), "1.2.3");
    EXPECT_EQ(e->bcmField()->error(), std::optional<QString>("1.2.3 is not a figure."));
    EXPECT_FALSE(e->canApply());
    EXPECT_FALSE(button("tracker.cell.apply")->isEnabled());
    EXPECT_FALSE(button("tracker.cell.next")->isEnabled());
    // Return, Ctrl+Return and the two direct calls do not go through the disabled buttons, so save
    // and saveAndNext must themselves refuse a text that is no figure.
    QTest::keyClick(e->bcmField()->lineEdit(), Qt::Key_Return);
    QTest::keyClick(e->bcmField()->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
    e->save();
    e->saveAndNext();
    reap();
    // The pointers are compared to prove that this is the same editor, not one that closed and was
    // opened again.
    EXPECT_EQ(openEditor(), e) << "the editor stays open";
    EXPECT_EQ(c_->dirtyCount(), 0);
    EXPECT_EQ(c_->valueAt({20, kBaseStream}), std::optional<double>(1000));
    // Mended, it applies again.
    type(e->bcmField(), "1.2");
    EXPECT_FALSE(e->bcmField()->error());
    EXPECT_TRUE(button("tracker.cell.apply")->isEnabled());
}

// "12,5" is 125 (commas are thousands marks), and the field says so.
TEST_F(TrackerCellEditor, AFigureWithACommaOrABlankShowsWhatItFiles) {
    southPit([](Site& s) { s.planCoalUnit = PlanCoalUnit::tonnes; });
    factorsOfMarch(0.12, 0.03, 1.25);
    // The comma is dropped, so "12,5" is 125 t, and 125 / 1.25 files 100 BCM. A reading is shown
    // only where the typed text and the figure could be taken differently; a bare "1200" gets
    // none.
    const struct {
        QString stream;
        const char* typed;
        std::optional<QString> reading;
        double stored;
    } cases[] = {{kCoalStream, "12,5", QStringLiteral("Reads as 125 t"), 100},
                 {kBaseStream, "1 200", QStringLiteral("Reads as 1200 BCM"), 1200},
                 {kBaseStream, "1200", std::nullopt, 1200}};
    for (const auto& k : cases) {
        fresh();
        auto* e = editor({20, k.stream});
        if (QString(k.typed).contains(u' ')) {
            // The field takes no blank from the keyboard; a paste can bring one.
            e->bcmText().setText(QString::fromUtf8(k.typed));
            // Text set from code is not typing, so the handler that follows the field is called by
            // hand to work out the figure.
            e->fromBcm(e->bcmText().text());
        } else {
            type(e->bcmField(), QString::fromUtf8(k.typed));
        }
        // A hidden supporting line counts as no reading, whatever text it may still hold.
        EXPECT_EQ(e->bcmField()->supportingView()->isVisible() ? std::optional<QString>(e->bcmField()->supportingView()->text())
                                                                : std::nullopt,
                  k.reading)
            << k.typed;
        button("tracker.cell.apply")->click();
        EXPECT_NEAR(c_->valueAt({20, k.stream}).value_or(-1), k.stored, 1e-9) << k.typed;
    }
}

TEST_F(TrackerCellEditor, TheTitleNamesStreamDayAndMonthAndItIsASheetBelowTheDesktop) {
    auto* e = editor({4, kBaseStream});
    ASSERT_TRUE(find<QLabel>("tracker.cell.title"));
    EXPECT_EQ(find<QLabel>("tracker.cell.title")->text(), "2 Burden · We 04 Mar 2026");
    // At the fixture's default width the editor is no sheet; the same cell opened at 1024 is one.
    EXPECT_EQ(win_->window.findChildren<SheetDialog*>().size(), 0);
    EXPECT_LE(e->width(), 480);
    shot("tracker_cell_editor_1440_light.png");
    e->cancel();
    e = editor({4, kBaseStream}, 1024);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->desktop());
    SheetDialog* sheet = nullptr;
    for (auto* s : win_->window.findChildren<SheetDialog*>()) {
        // Only a sheet that is open counts, since the window may still hold others that are
        // closed.
        if (s->isOpen()) sheet = s;
    }
    EXPECT_TRUE(sheet) << "a bottom sheet on a tablet";
    // Escape closes it without applying.
    type(e->bcmField(), "5");
    QTest::keyClick(e->bcmField()->lineEdit(), Qt::Key_Escape);
    reap();
    EXPECT_FALSE(anyOpen());
    EXPECT_EQ(c_->dirtyCount(), 0);
}

TEST_F(TrackerCellEditor, AnAppliedCellRepaintsItsCellsInPlace) {
    fileMarch(kBaseStream, {{20, 1000}});
    auto* e = editor({20, kBaseStream});
    // Both counters are read after the editor has opened and before anything is applied, so an
    // equal count afterwards means that the apply alone neither rebuilt the grid nor made a cell.
    const int builds = grid()->builds();
    const int made = grid()->cellsMade();
    type(e->bcmField(), "1250");
    button("tracker.cell.apply")->click();
    reap();
    EXPECT_EQ(cellText("tracker.cell." + kBaseStream + ".20"), "1,250");
    EXPECT_TRUE(find<TrackerCell>("tracker.cell." + kBaseStream + ".20")->look().dashed);
    EXPECT_EQ(grid()->builds(), builds);
    EXPECT_EQ(grid()->cellsMade(), made) << "no cell made anew";
}

TEST_F(TrackerCellEditor, TheApplyToTextNamesEachChoice) {
    EXPECT_EQ(applyToText(ApplyTo::day), "_ApplyTo.day");
    EXPECT_EQ(applyToText(ApplyTo::toEnd), "_ApplyTo.toEnd");
    EXPECT_EQ(applyToText(ApplyTo::range), "_ApplyTo.range");
    // plain writes a figure for an edit field: no thousands marks, at most two decimals and no
    // trailing zeros. So 10 / 3 gives 3.33, and 2.999 rounds to 3.00 and is written as 3.
    EXPECT_EQ(plain(1200), "1200");
    EXPECT_EQ(plain(0), "0");
    EXPECT_EQ(plain(12.5), "12.5");
    EXPECT_EQ(plain(10.0 / 3), "3.33");
    EXPECT_EQ(plain(2.999), "3");
}

}  // namespace
}  // namespace qrd::test
