// The fill form driven as a clerk would, against the diesel controller over
// fake seams: opening values and focus, the meters and their chip, the
// verdict and the save buttons, Save & next, closing, a failed save, the
// notes under number fields, a keyboard-only fill, and its pictures light
// and dark at a desktop and a phone width.
#include "app/modules/diesel/views/diesel_fill_form.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/small_controls.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/app_time_field.h"
#include "app/components/forms/dropdown_with_other.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/diesel/diesel_fixture.h"
#include "app/modules/diesel/diesel_page_support.h"
#include "app/modules/diesel/views/diesel_widgets.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

using namespace diesel_test;

// Replaces the field's text through key events, as a user would, rather than by setting it. The
// Delete is needed for an empty text: no keys follow then, and the field must still end up
// cleared.
void type(AppTextField* field, const QString& text) {
    QWidget* editor = field->editor();
    editor->setFocus();
    field->lineEdit()->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

// Chooses the row whose shown label equals the given one exactly. A missing label gives row -1 and
// fails the assertion, but that leaves just this helper; the calling test carries on.
void pick(SearchableDropdown<QString>* picker, const QString& label) {
    picker->openMenu();
    const int row = int(picker->shownEntries().indexOf(label));
    ASSERT_GE(row, 0) << label.toStdString();
    picker->pickRow(row);
}

// Gives the note under a field, or an empty string when the note is hidden. isVisibleTo() asks
// about the note relative to its field, so the answer does not depend on the window being shown.
QString supportingOf(AppTextField* field) {
    return field->supportingView()->isVisibleTo(field) ? field->supportingView()->text() : QString();
}

// Holds one window with one open form at a time. open() replaces both, the form's callback writes
// to result_, and form_ turns null once the form is deleted, so a test can tell "still open",
// "cancelled" and "saved" apart. A reference returned by open() must not be used after its form
// has gone.
class DieselFillFormTest : public DieselFixture {
protected:
    std::unique_ptr<test::ThemedWindow> page_;
    // The inner value is empty when the form closed without a save. So "result_ && *result_" means
    // saved, while a set result_ with an empty inner value means cancelled.
    std::optional<std::optional<DieselFillDraft>> result_;  // outer: done was called
    QPointer<DieselFillForm> form_;

    // Builds the controller just when the test has not done so yet, which keeps fills seeded or
    // rights granted beforehand. result_ is cleared after the old window has been replaced, so
    // nothing an earlier form reported is mistaken for an answer from the new one. The events are
    // processed before returning, because tests look at focus and visibility right away.
    DieselFillForm& open(DieselFillFormArgs args = {}, QSize size = {1440, 900},
                         Brightness brightness = Brightness::light) {
        if (!c_) make();
        page_ = std::make_unique<test::ThemedWindow>(size, brightness);
        result_.reset();
        form_ = showDieselFillForm(&page_->window, *c_, [this](std::optional<DieselFillDraft> d) { result_ = d; },
                                   std::move(args));
        QCoreApplication::processEvents();
        return *form_;
    }
    // A fill already on today's sheet of T1: EX02, 1,000 to 1,100 at 09:00.
    void seedLastFill() {
        // Making the controller here means that a later open() finds it and shows the form over
        // this same fill.
        make();
        ASSERT_TRUE(run(c_->saveFill(issue(QStringLiteral("ex2"), 1000, 1100, 100, L(5, 9)))));
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    QWidget* discardDialog() const {
        return page_->window.findChild<QWidget*>(QStringLiteral("diesel.fill.discard_dialog"));
    }
    // Searches the whole window by object name, so it also reaches the buttons of the discard
    // dialog. It ends with settle(), after which a form closed by the press is really deleted and
    // form_ can be checked.
    void press(const QString& key) {
        auto* button = page_->window.findChild<QAbstractButton*>(key);
        ASSERT_TRUE(button) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Runs what waits for the next turn and deletes what was closed.
    static void settle() {
        // Inside the fixture this hides diesel_test::settle(), which makes three such passes. The
        // second call is needed because processEvents() does not by itself run deletes deferred at
        // its own level.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// ---- opening ----

TEST_F(DieselFillFormTest, AFreshIssueStartsFromTheLastFillWithTheFocusInPumpAfter) {
    // The seeded fill ended at 1,100, so that becomes the new pump before, and the focus skips to
    // the first meter still to be typed. What is missing is gathered in a single "needs" line
    // until a save is attempted.
    seedLastFill();
    auto& form = open();
    EXPECT_EQ(form.before().text(), QStringLiteral("1,100"));
    EXPECT_EQ(supportingOf(form.beforeField()), QStringLiteral("From the last fill, 09:00"));
    EXPECT_EQ(focused(), form.afterField()->editor());
    EXPECT_EQ(form.verdictCodes(), QStringList{QStringLiteral("needs")});
    auto* needs = form.findChild<QWidget*>(QStringLiteral("diesel.fill.verdict.needs"));
    ASSERT_TRUE(needs);
    EXPECT_EQ(needs->findChildren<QLabel*>().last()->text(),
              QStringLiteral("To save: pick the machine and type the pump after."));
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Save"));
    EXPECT_FALSE(form.saveButton()->isEnabled()) << "a block issue stands";
    EXPECT_TRUE(form.saveNextButton()->isVisible());
    EXPECT_EQ(form.at(), now_) << "now lies in the shift the page looks at";
}

TEST_F(DieselFillFormTest, AFreshDeliveryHasNoMetersAndTheFocusInLitres) {
    // Without meters the litres have to be typed, so they take the focus, and the "needs" sentence
    // asks for a supplier instead of a machine.
    auto& form = open({.kind = DieselMoveKind::delivery});
    EXPECT_FALSE(form.beforeField()->isVisible());
    EXPECT_FALSE(form.afterField()->isVisible());
    EXPECT_TRUE(form.litresField()->isVisible());
    EXPECT_EQ(focused(), form.litresField()->editor());
    auto* needs = form.findChild<QWidget*>(QStringLiteral("diesel.fill.verdict.needs"));
    ASSERT_TRUE(needs);
    EXPECT_EQ(needs->findChildren<QLabel*>().last()->text(),
              QStringLiteral("To save: type the supplier and type the litres."));
    EXPECT_FALSE(form.saveNextButton()->isVisible()) << "Save & next is for issues";
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Receive"));
}

TEST_F(DieselFillFormTest, AFormWithoutAKnownPumpBeforeTakesTheFocusThere) {
    auto& form = open();
    EXPECT_TRUE(form.before().text().isEmpty());
    EXPECT_EQ(focused(), form.beforeField()->editor());
    // Pump after stays locked while pump before is empty, and the note under it says what to do
    // first.
    EXPECT_FALSE(form.afterField()->editor()->isEnabled());
    EXPECT_EQ(supportingOf(form.afterField()), QStringLiteral("Type the pump before first"));
}

TEST_F(DieselFillFormTest, ANightShiftThatHasEndedOpensAtItsLastMinuteAndPickedTimesLandInIt) {
    // The clock is moved before the controller is made, so the night shift shown next is already
    // over at 08:00 on the 6th. The form then falls back from the current time to the shift's last
    // minute, 05:59.
    now_ = L(6, 8);
    make();
    showShift(L(5, 18));
    auto& form = open();
    EXPECT_EQ(form.at(), L(6, 5, 59));
    // The time field gives the picked hour on the day the form holds.
    form.pickTime(L(6, 3));
    EXPECT_EQ(form.at(), L(6, 3));
    // The form holds the 6th at this point, so picking 23 gives 23:00 on the 6th, which lies after
    // the shift's end. Moving it back one day gives 23:00 on the 5th, inside the night shift.
    form.pickTime(L(6, 23));
    EXPECT_EQ(form.at(), L(5, 23)) << "after the shift's end: the day before";
    EXPECT_EQ(form.timeField()->value(), L(5, 23));
    EXPECT_EQ(form.draft().issuedAt, L(5, 23));
}

TEST_F(DieselFillFormTest, FilingAgainTakesTheOldFillsFiguresAndKeepsItsKind) {
    seedLastFill();
    // This is a copy: the reading and the driver set below are not in the stored fill. Finding the
    // driver in the form therefore shows that the fields are filled from the arguments.
    DieselMovement old = c_->liveFills().first();
    old.machineReading = 5020;
    old.driverName = QStringLiteral("S. Dube");
    auto& form = open({.replaceReason = QStringLiteral("Wrong litres"), .replaces = old});
    EXPECT_EQ(form.before().text(), QStringLiteral("1,000"));
    EXPECT_EQ(supportingOf(form.beforeField()), QStringLiteral("As first filed"));
    EXPECT_EQ(form.after().text(), QStringLiteral("1,100"));
    EXPECT_EQ(form.litres().text(), QStringLiteral("100"));
    EXPECT_EQ(form.driver().text(), QStringLiteral("S. Dube"));
    EXPECT_EQ(form.draft().machineId, QStringLiteral("ex2"));
    EXPECT_EQ(form.at(), L(5, 9));
    EXPECT_FALSE(form.saveNextButton()->isVisible());
    form.setKind(DieselMoveKind::delivery);
    EXPECT_EQ(form.kind(), DieselMoveKind::issue) << "the kind stays that of the voided fill";
    EXPECT_EQ(form.title(), QStringLiteral("File again from T1"));

    // With pump before at 1,000, the new pump after makes 120 litres. Saving files that as a new
    // fill and voids the old one, whose end reason is built from the reason passed in above.
    type(form.afterField(), QStringLiteral("1120"));
    press(QStringLiteral("diesel.fill.save"));
    ASSERT_TRUE(result_ && *result_);
    EXPECT_EQ((*result_)->litres, 120);
    EXPECT_EQ(c_->voidedFills().first().endReason, QStringLiteral("Filed again: Wrong litres"));
}

// ---- meters ----

TEST_F(DieselFillFormTest, AShortPumpAfterIsOfferedInFullAndThePickMovesTheLitres) {
    // The litres follow the meters even when they come out negative: 78 less 345.6 is -267.6. The
    // chip reads 78 as the last digits of a higher meter value and offers 378, the first one above
    // 345.6 with that ending; taking it gives 378 less 345.6, or 32.4 litres.
    auto& form = open();
    type(form.beforeField(), QStringLiteral("345.6"));
    type(form.afterField(), QStringLiteral("78"));
    EXPECT_EQ(form.litres().text(), QStringLiteral("\u2212267.6"));
    EXPECT_EQ(form.workedOut(), diesel_fill_form::WorkedOut::litres);
    EXPECT_EQ(supportingOf(form.litresField()), QStringLiteral("worked out"));
    ASSERT_TRUE(form.completeChip()->isVisible());
    EXPECT_EQ(form.completeChip()->text(), QStringLiteral("Did you mean 378?"));
    QTest::mouseClick(form.completeChip(), Qt::LeftButton);
    EXPECT_EQ(form.after().text(), QStringLiteral("378"));
    EXPECT_EQ(form.litres().text(), QStringLiteral("32.4"));
    EXPECT_FALSE(form.completeChip()->isVisible());
}

// Of pump after and litres, the one typed last stands and the other is worked out. With 150 typed,
// pump after becomes 1,000 plus 150, and when pump before moves to 1,200 it follows to 1,350.
TEST_F(DieselFillFormTest, LitresTypedLastMovePumpAfterAndAnEmptyPumpBeforeDropsBothMeters) {
    auto& form = open();
    type(form.beforeField(), QStringLiteral("1000"));
    type(form.litresField(), QStringLiteral("150"));
    EXPECT_EQ(form.after().text(), QStringLiteral("1,150"));
    EXPECT_EQ(supportingOf(form.afterField()), QStringLiteral("worked out"));
    type(form.beforeField(), QStringLiteral("1200"));
    EXPECT_EQ(form.after().text(), QStringLiteral("1,350")) << "Pump after follows; Litres stays";
    EXPECT_EQ(form.litres().text(), QStringLiteral("150"));

    // Without a pump before neither meter reaches the draft, although pump after had a value. The
    // litres were typed, so they stay, and nothing counts as worked out any more.
    type(form.beforeField(), QString());
    EXPECT_FALSE(form.afterField()->editor()->isEnabled());
    const DieselFillDraft d = form.draft();
    EXPECT_FALSE(d.meterBefore);
    EXPECT_FALSE(d.meterAfter);
    EXPECT_EQ(d.litres, 150);
    EXPECT_EQ(form.workedOut(), diesel_fill_form::WorkedOut::none);
}

TEST_F(DieselFillFormTest, ChangingTheKindAndBackKeepsEveryFieldAndTheDraftCarriesOnlyTheKindsOwn) {
    auto& form = open();
    pick(form.machinePicker(), QStringLiteral("EX01"));
    type(form.beforeField(), QStringLiteral("1000"));
    type(form.afterField(), QStringLiteral("1100"));
    type(form.readingField(), QStringLiteral("5020"));
    type(form.coyNoField(), QStringLiteral("C12"));
    auto* kinds = form.findChild<QWidget*>(QStringLiteral("diesel.fill.kind"));
    ASSERT_TRUE(kinds);
    // The cast is unchecked and relies on the widget of that name being a SegmentedRowBase. Its
    // segments are, in order, issue, transfer and delivery.
    auto* row = static_cast<SegmentedRowBase*>(kinds);

    QTest::mouseClick(row->segment(1), Qt::LeftButton);
    EXPECT_EQ(form.kind(), DieselMoveKind::transfer);
    // A transfer's draft leaves out the machine, its reading and the driver's number but keeps
    // meters and litres. The fields themselves are not cleared; the filtering happens when the
    // draft is made.
    DieselFillDraft d = form.draft();
    EXPECT_FALSE(d.machineId);
    EXPECT_FALSE(d.machineReading);
    EXPECT_FALSE(d.driverCoyNo);
    EXPECT_EQ(d.meterBefore, 1000);
    EXPECT_EQ(d.litres, 100);
    QTest::mouseClick(row->segment(2), Qt::LeftButton);
    EXPECT_FALSE(form.draft().meterBefore) << "a delivery has no meters";

    // Going back to issue brings every value back without retyping, which would fail if a change
    // of kind emptied the fields it hides.
    QTest::mouseClick(row->segment(0), Qt::LeftButton);
    d = form.draft();
    EXPECT_EQ(d.kind, DieselMoveKind::issue);
    EXPECT_EQ(d.machineId, QStringLiteral("ex1"));
    EXPECT_EQ(d.meterBefore, 1000);
    EXPECT_EQ(d.meterAfter, 1100);
    EXPECT_EQ(d.litres, 100);
    EXPECT_EQ(d.machineReading, 5020);
    EXPECT_EQ(d.driverCoyNo, QStringLiteral("C12"));
}

// ---- verdict and saving ----

TEST_F(DieselFillFormTest, AChainBreakTurnsTheButtonAmberWithItsGapAndStillSaves) {
    // The last fill ended at 1,100 and this one starts at 1,112, so 12 litres went through the
    // pump on no line. The 100 litres of the fill itself play no part in that gap. It is a warning
    // and not a block: the label and colours change, but the button stays enabled.
    seedLastFill();
    auto& form = open();
    pick(form.machinePicker(), QStringLiteral("EX01"));
    type(form.beforeField(), QStringLiteral("1112"));
    type(form.afterField(), QStringLiteral("1212"));
    EXPECT_TRUE(form.verdictCodes().contains(QStringLiteral("chainBreak")));
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Save anyway · 12 L gap"));
    EXPECT_EQ(form.saveNextButton()->label(), QStringLiteral("Save anyway & next"));
    // The theme is taken from the form itself, so the colours are compared with the ones it is
    // drawn in.
    const AppThemeData& t = AppThemeContext::of(&form);
    EXPECT_EQ(form.saveButton()->look().fill, t.colors.warn);
    EXPECT_EQ(form.saveNextButton()->look().border, t.colors.warn);
    EXPECT_EQ(form.saveNextButton()->look().borderWidth, 1.5);
    ASSERT_TRUE(form.saveButton()->isEnabled());

    press(QStringLiteral("diesel.fill.save"));
    ASSERT_TRUE(result_ && *result_);
    // The break is filed as typed; saving does not pull pump before back to 1,100.
    EXPECT_EQ((*result_)->meterBefore, 1112);
    EXPECT_EQ(c_->liveFills().size(), 2);
    EXPECT_FALSE(form_) << "the form closed";
}

TEST_F(DieselFillFormTest, TheButtonsSayWhatASaveWillDoAndTheSummarySaysItInFull) {
    auto& form = open();
    pick(form.machinePicker(), QStringLiteral("EX01"));
    // Litres without any meter reading are enough for an issue to be ready.
    type(form.litresField(), QStringLiteral("120"));
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Save 120 L to EX01"));
    EXPECT_EQ(form.verdictCodes(), QStringList{QStringLiteral("ready")});
    auto* summary = form.findChild<QLabel*>(QStringLiteral("diesel.fill.summary"));
    EXPECT_EQ(summary->text(), QStringLiteral("Issuing 120 L to EX01 from Main tank T1 T1."));
    // The 120 litres survive the change of kind, but there is no receiving tank yet, so the label
    // drops to the plain verb. Picking T2 completes it again and shows that tank's stock and size.
    form.setKind(DieselMoveKind::transfer);
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Transfer"));
    pick(form.targetPicker(), QStringLiteral("T2"));
    EXPECT_EQ(form.saveButton()->label(), QStringLiteral("Transfer 120 L to T2"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("diesel.fill.toFacts"))->text(),
              QStringLiteral("T2: no dip yet of 20,000 L"));
    EXPECT_EQ(form.draft().toTankId, QStringLiteral("tank-2"));
}

// After Save & next the saved pump after, 1,120, becomes the next pump before, and the fields
// checked below are emptied. The form counts as untouched again, so the carried-over value does
// not count as typing.
TEST_F(DieselFillFormTest, SaveAndNextReadiesTheFormForTheNextTruck) {
    auto& form = open();
    pick(form.machinePicker(), QStringLiteral("EX01"));
    type(form.beforeField(), QStringLiteral("1000"));
    type(form.afterField(), QStringLiteral("1120"));
    type(form.coyNoField(), QStringLiteral("C12"));
    press(QStringLiteral("diesel.fill.saveNext"));
    ASSERT_TRUE(form_);
    EXPECT_FALSE(result_) << "the form stays open";
    EXPECT_EQ(c_->liveFills().size(), 1);
    EXPECT_EQ(form.savedNote(), QStringLiteral("Saved 120 L to EX01."));
    auto* banner = form.findChild<QWidget*>(QStringLiteral("diesel.fill.saved"));
    ASSERT_TRUE(banner && banner->isVisible());
    EXPECT_EQ(banner->findChildren<QLabel*>().last()->text(), QStringLiteral("Saved 120 L to EX01. Next truck."));
    EXPECT_EQ(form.before().text(), QStringLiteral("1,120"));
    for (TextController* text : {&form.after(), &form.litres(), &form.coyNo(), &form.driver(), &form.workType()}) {
        EXPECT_TRUE(text->text().isEmpty()) << text->text().toStdString();
    }
    EXPECT_FALSE(form.draft().machineId);
    EXPECT_FALSE(form.touched());
    EXPECT_EQ(form.kind(), DieselMoveKind::issue);
    // The picker's menu may open a turn after the save, so pending events run before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.machinePicker()->isMenuOpen());

    // The open menu is closed first so that the typing goes to the meter field and not to the
    // list.
    form.machinePicker()->closeMenu();
    type(form.afterField(), QStringLiteral("1"));
    EXPECT_FALSE(form.savedNote());
    EXPECT_FALSE(banner->isVisible()) << "the first keystroke removes the banner";
}

TEST_F(DieselFillFormTest, AFailedSaveKeepsEverythingAndShowsItsSentenceInTheFormOnly) {
    auto& form = open();
    pick(form.machinePicker(), QStringLiteral("EX01"));
    type(form.litresField(), QStringLiteral("120"));
    // Makes each write fail until it is reset below. The error must then show in the form and not
    // in the controller's own error, which would repeat it on the page behind.
    writer_->fails = [](const fakes::FakeDieselWriter::Write&) { return true; };
    press(QStringLiteral("diesel.fill.save"));
    ASSERT_TRUE(form_);
    EXPECT_FALSE(result_);
    EXPECT_EQ(form.error(), QStringLiteral("Could not save the fill. Nothing was filed; try again."));
    auto* error = form.findChild<QLabel*>(QStringLiteral("diesel.fill.error"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), *form.error());
    EXPECT_FALSE(c_->error()) << "the page does not show it as well";
    EXPECT_EQ(form.litres().text(), QStringLiteral("120"));
    EXPECT_TRUE(form.touched());

    // The same press now succeeds without anything being typed again, which proves that the failed
    // attempt lost no input.
    writer_->fails = {};
    press(QStringLiteral("diesel.fill.save"));
    ASSERT_TRUE(result_ && *result_);
}

TEST_F(DieselFillFormTest, ARefusedSaveSaysWhyAndShowsTheBlockLinesFromThen) {
    // Missing rights do not disable the button; the refusal comes when saving and is shown as the
    // form's error.
    grant({});
    auto& form = open();
    pick(form.machinePicker(), QStringLiteral("EX01"));
    type(form.litresField(), QStringLiteral("120"));
    press(QStringLiteral("diesel.fill.save"));
    EXPECT_EQ(form.error(), QStringLiteral("Not saved. Filing diesel needs capture rights at NPIT."));
    EXPECT_FALSE(result_);

    grant({QStringLiteral("logsheet.capture")});
    auto& fresh = open();
    EXPECT_EQ(fresh.verdictCodes(), QStringList{QStringLiteral("needs")});
    // Called directly, because the button is disabled while a block stands and a click would do
    // nothing. From this attempt on, the single "needs" line gives way to one line per block, here
    // the missing machine and the zero litres.
    fresh.saveAndClose();
    EXPECT_TRUE(fresh.verdictCodes().contains(QStringLiteral("noTarget")));
    EXPECT_TRUE(fresh.verdictCodes().contains(QStringLiteral("litresZero")));
    EXPECT_FALSE(fresh.verdictCodes().contains(QStringLiteral("needs")));
    EXPECT_TRUE(fresh.error() && fresh.error()->startsWith(QStringLiteral("Not saved. "))) << fresh.error()->toStdString();
    // Covers both attempts in this test: neither the missing rights nor the blocks let a movement
    // through to the writer.
    EXPECT_TRUE(writer_->movements().isEmpty());
}

// ---- closing ----

TEST_F(DieselFillFormTest, CancelClosesAtOnceAndABackRequestAfterTypingAsksFirst) {
    // Cancel is taken as a clear decision and drops the typed litres without asking. Escape is the
    // back request: it closes an untouched form at once but asks first when something has been
    // typed.
    auto& form = open();
    type(form.litresField(), QStringLiteral("120"));
    press(QStringLiteral("diesel.fill.cancel"));
    ASSERT_TRUE(result_);
    EXPECT_FALSE(*result_);
    EXPECT_FALSE(discardDialog());

    auto& again = open();
    QTest::keyClick(focused(), Qt::Key_Escape);
    ASSERT_TRUE(result_) << "nothing typed: a back request closes";
    EXPECT_FALSE(*result_);

    auto& typed = open();
    type(typed.litresField(), QStringLiteral("120"));
    QTest::keyClick(focused(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(discardDialog());
    EXPECT_FALSE(result_);
    auto* dialog = static_cast<FormDialog*>(discardDialog());
    EXPECT_EQ(dialog->title(), QStringLiteral("Discard this fill?"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Keep editing"));
    press(QStringLiteral("diesel.fill.keepEditing"));
    EXPECT_TRUE(form_) << "Keep editing stays";
    EXPECT_FALSE(result_);

    // The key goes to the litres editor by name, so the second request does not depend on where
    // the focus lands after the dialog has closed.
    QTest::keyClick(typed.litresField()->editor(), Qt::Key_Escape);
    settle();
    press(QStringLiteral("diesel.fill.discard"));
    ASSERT_TRUE(result_);
    EXPECT_FALSE(*result_);
    (void)form;
    (void)again;
}

TEST_F(DieselFillFormTest, APhoneGetsABottomSheetAndTheDesktopADialogThatAPressOutsideKeeps) {
    auto& sheet = open({}, {390, 844});
    EXPECT_TRUE(sheet.asSheet());
    // For a height of 844 the sheet gets the smaller of 759 (90 percent, cut to a whole number)
    // and 820, so 759. Its top edge then lies at 85, and the press at (10, 10) below falls outside
    // it.
    const int height = std::min(int(844 * 0.9), 844 - 24);
    EXPECT_EQ(sheet.geometry(), QRect(0, 844 - height, 390, height));
    QTest::mouseClick(OverlayLayer::of(&sheet), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(form_) << "a press outside keeps the sheet";
    EXPECT_FALSE(result_);
    sheet.cancel();

    auto& dialog = open();
    EXPECT_FALSE(dialog.asSheet());
    EXPECT_EQ(dialog.size(), QSize(DieselFillForm::kMaxWidth, DieselFillForm::kMaxHeight));
    QTest::mouseClick(OverlayLayer::of(&dialog), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(form_);
    EXPECT_FALSE(result_);
}

// ---- the notes under number fields ----

TEST_F(DieselFillFormTest, ANumberFieldSaysWhatItStoresAndWhenItIsNoNumber) {
    seedLastFill();
    auto& form = open();
    // A comma is read as a thousands separator, not a decimal sign, so 1250,5 becomes 12505. The
    // note shows that reading before it is saved, where a clerk may have meant 1250.5.
    type(form.litresField(), QStringLiteral("1250,5"));
    EXPECT_EQ(supportingOf(form.litresField()), QStringLiteral("Reads as 12,505"));
    EXPECT_EQ(form.draft().litres, 12505);
    type(form.afterField(), QStringLiteral("1.2.3"));
    EXPECT_EQ(supportingOf(form.afterField()), QStringLiteral("That is not a number."));
    type(form.readingField(), QStringLiteral("5 020"));
    EXPECT_EQ(supportingOf(form.readingField()), QStringLiteral("Optional")) << "blanks read plainly";
    // The value is rounded to one decimal, so 1,100.04 is read as 1,100 and the note says so.
    // Typing plain 1100 matches the last fill again and brings back the note on where the value
    // came from.
    type(form.beforeField(), QStringLiteral("1,100.04"));
    EXPECT_EQ(supportingOf(form.beforeField()), QStringLiteral("Reads as 1,100"));
    type(form.beforeField(), QStringLiteral("1100"));
    EXPECT_EQ(supportingOf(form.beforeField()), QStringLiteral("From the last fill, 09:00"));
}

// ---- the keyboard alone ----

TEST_F(DieselFillFormTest, AFillCanBeTypedWithTheKeyboardAlone) {
    auto& form = open();
    ASSERT_EQ(focused(), form.beforeField()->editor());
    // Sends each key to whichever widget has the focus at that moment, so a wrong tab order shows
    // up as a failed focus check. The events run afterwards so that the focus has moved before the
    // next check.
    auto key = [this](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focused(), k, m);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), form.machinePicker()->button());
    key(Qt::Key_Return);
    ASSERT_TRUE(form.machinePicker()->isMenuOpen());
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(form.draft().machineId);
    ASSERT_EQ(focused(), form.machinePicker()->button()) << "the focus goes back to the picker";
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), form.beforeField()->editor());
    QTest::keyClicks(focused(), QStringLiteral("1000"));
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), form.afterField()->editor());
    QTest::keyClicks(focused(), QStringLiteral("1150"));
    EXPECT_EQ(form.litres().text(), QStringLiteral("150"));
    // On to the main button: litres, hour/odo, time, driver, coy no, type of
    // work, Cancel, Save & next, Save.
    for (int i = 0; i < 16 && focused() != form.saveButton(); ++i) key(Qt::Key_Tab);
    // The loop above stops after 16 tabs, so a button that cannot be reached by keyboard fails
    // here instead of looping for ever.
    ASSERT_EQ(focused(), form.saveButton());
    key(Qt::Key_Space);
    ASSERT_TRUE(result_ && *result_);
    EXPECT_EQ((*result_)->litres, 150);
    EXPECT_EQ(c_->liveFills().size(), 1);
}

// ---- pictures ----

// Each picture's form also holds no sheet of its own.
struct Look {
    // Used both as the end of the picture's file name and as the test's name, so it must consist
    // of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    QSize size;
    Brightness brightness;
};

class DieselFillFormPictures : public DieselFillFormTest, public ::testing::WithParamInterface<Look> {};

TEST_P(DieselFillFormPictures, EachKindAWarningAndTheSavedBanner) {
    const Look& look = GetParam();
    const QString suffix = QString::fromLatin1(look.name) + QStringLiteral(".png");
    // One seeded fill serves all four pictures. The first three forms are cancelled, so the last
    // fill still ends at 1,100 when the fourth opens.
    seedLastFill();
    {
        auto& form = open({}, look.size, look.brightness);
        pick(form.machinePicker(), QStringLiteral("EX01"));
        type(form.beforeField(), QStringLiteral("1112"));
        type(form.afterField(), QStringLiteral("1212"));
        ASSERT_TRUE(form.verdictCodes().contains(QStringLiteral("chainBreak")));
        QCoreApplication::processEvents();
        auto* scroll = form.findChild<QScrollArea*>();
        // Scrolls to the lower end, so that on a size where the form does not fit the picture
        // shows its last rows.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        page_->grab(QStringLiteral("diesel_fill_form_issue_warning_") + suffix);
        EXPECT_EQ(ownSheets(&page_->window), QString()) << "diesel_fill_form_issue_warning_";
        form.cancel();
    }
    {
        auto& form = open({.kind = DieselMoveKind::transfer}, look.size, look.brightness);
        pick(form.targetPicker(), QStringLiteral("T2"));
        type(form.litresField(), QStringLiteral("500"));
        page_->grab(QStringLiteral("diesel_fill_form_transfer_") + suffix);
        EXPECT_EQ(ownSheets(&page_->window), QString()) << "diesel_fill_form_transfer_";
        form.cancel();
    }
    {
        auto& form = open({.kind = DieselMoveKind::delivery}, look.size, look.brightness);
        form.supplier().setText(QStringLiteral("Engen"));
        type(form.litresField(), QStringLiteral("5000"));
        page_->grab(QStringLiteral("diesel_fill_form_delivery_") + suffix);
        EXPECT_EQ(ownSheets(&page_->window), QString()) << "diesel_fill_form_delivery_";
        form.cancel();
    }
    {
        auto& form = open({}, look.size, look.brightness);
        pick(form.machinePicker(), QStringLiteral("EX01"));
        // Pump before is already filled with 1,100, so this one value makes a complete fill of 120
        // litres.
        type(form.afterField(), QStringLiteral("1220"));
        press(QStringLiteral("diesel.fill.saveNext"));
        ASSERT_TRUE(form.savedNote());
        // The menu is closed twice because it may open a turn later: the first call closes one
        // already open, the second one that opened while the events ran. Otherwise it could cover
        // the banner in the picture.
        form.machinePicker()->closeMenu();
        QCoreApplication::processEvents();
        form.machinePicker()->closeMenu();
        page_->grab(QStringLiteral("diesel_fill_form_saved_next_") + suffix);
        EXPECT_EQ(ownSheets(&page_->window), QString()) << "diesel_fill_form_saved_next_";
        form.cancel();
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, DieselFillFormPictures,
                         ::testing::Values(Look{"desktop_light", {1440, 900}, Brightness::light},
                                           Look{"desktop_dark", {1440, 900}, Brightness::dark},
                                           Look{"phone_light", {390, 844}, Brightness::light},
                                           Look{"phone_dark", {390, 844}, Brightness::dark}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrd
