/*
 * Drives the form widgets with key and mouse events inside a window and checks both what they show
 * and what reaches the caller. A test builds its widgets, hands them to a Window, and then works
 * on the parts they expose, such as a line edit, box, calendar or picker. Results come back
 * through text controllers or through callbacks that write into the test's own locals. A popup or
 * picker exists for the test only after the field was opened, so it is asserted before keys are
 * sent to it. Where a layout, a focus change or a closing picker is checked, pending events are
 * processed first.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/app_time_field.h"
#include "app/components/forms/suggesting_field.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"
#include "window_fixture.h"

namespace qrd {
namespace {

using Window = test::FormWindow;

TEST(FormRow, ShowsItsLabelInCapitalsAndCutsALongHint) {
    auto* row = new FormRow(QStringLiteral("Started again"), new QWidget,
                            QStringLiteral("a very long hint that cannot possibly fit on the line of a narrow row"));
    // At 260 pixels the row is too narrow for label and hint together, which is what forces the
    // hint to be cut.
    Window w({row}, {260, 120});
    EXPECT_EQ(row->labelView()->text(), QStringLiteral("STARTED AGAIN"));
    ASSERT_NE(row->hintView(), nullptr);
    const ElidedLabel* hint = row->hintView();
    // The label's text() still holds the whole hint, so the test elides it again at the label's
    // real width. An ellipsis (0x2026) at the end shows that the full text is wider than the
    // label.
    EXPECT_TRUE(hint->fontMetrics().elidedText(hint->text(), Qt::ElideRight, hint->width()).endsWith(QChar(0x2026)));
    EXPECT_LE(row->hintView()->geometry().right(), row->width());
}

TEST(AppTextField, EditsTheCallersControllerBothWays) {
    // The controller and the locals captured by the callbacks are declared before the window, so
    // they are destroyed after it and outlive the events it handles.
    TextController text(QStringLiteral("EX01"));
    QStringList changes;
    QString submitted;
    auto* field = new AppTextField({.label = QStringLiteral("Fleet"), .controller = &text,
                                    .onChanged = [&](const QString& t) { changes << t; },
                                    .onSubmitted = [&](const QString& t) { submitted = t; }});
    Window w({field});
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("EX01"));
    field->lineEdit()->setFocus();
    // End puts the cursor behind the existing text, so the typed A is appended: EX01 becomes
    // EX01A.
    QTest::keyClick(field->lineEdit(), Qt::Key_End);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("A"));
    EXPECT_EQ(text.text(), QStringLiteral("EX01A"));
    // One key gives exactly one onChanged call, and it carries the whole new text rather than the
    // typed character.
    EXPECT_EQ(changes, QStringList{QStringLiteral("EX01A")});
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("EX01A"));
    // The other direction: a change made on the controller must show up in the line edit without
    // any typing.
    text.setText(QStringLiteral("DZ4"));
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("DZ4"));
}

TEST(AppTextField, KeyboardKindCounterGlyphAndError) {
    // With no kind given, the line count decides: 3 lines give multiline, 1 gives text. A kind
    // that is given wins, so decimal stays decimal even with 3 lines.
    EXPECT_EQ(AppTextField::effectiveKeyboard(std::nullopt, 3), KeyboardKind::multiline);
    EXPECT_EQ(AppTextField::effectiveKeyboard(std::nullopt, 1), KeyboardKind::text);
    EXPECT_EQ(AppTextField::effectiveKeyboard(KeyboardKind::decimal, 3), KeyboardKind::decimal);
    TextController note;
    auto* glyph = new QWidget;
    auto* field = new AppTextField({.label = QStringLiteral("Note"), .controller = &note, .icon = FieldIcon::search,
                                    .glyph = glyph, .error = QStringLiteral("Say what fixed it."), .maxLines = 3,
                                    .maxLength = 40});
    Window w({field});
    EXPECT_TRUE(field->isMultiline());
    EXPECT_EQ(field->keyboard(), KeyboardKind::multiline);
    // Both an icon and a glyph were given; the glyph takes the leading place.
    EXPECT_EQ(field->box()->leading(), glyph);
    // A maxLength alone shows no counter: the note is still empty here, and so is the counter
    // text.
    EXPECT_TRUE(field->counterText().isEmpty());
    EXPECT_TRUE(field->errorView()->isVisible());
    field->plainEdit()->setFocus();
    // Fifty characters are typed against a limit of 40, so the last ten must be dropped before
    // they reach the controller.
    QTest::keyClicks(field->plainEdit(), QString(50, QLatin1Char('x')));
    EXPECT_EQ(note.text().size(), 40);
    field->setError(std::nullopt);
    EXPECT_FALSE(field->errorView()->isVisible());
}

// A field's error and supporting texts are made only when given a text (or
// asked for), in the theme's detail style, the error under the box and the
// supporting text under it whichever came first; a field given both once
// made stands as tall as one that had them from the start.
TEST(AppTextField, MakesItsErrorAndSupportingTextsWhenGivenAndStacksThemInOrder) {
    auto* bare = new AppTextField({.label = QStringLiteral("Capacity")});
    auto* late = new AppTextField({.label = QStringLiteral("Capacity")});
    auto* early = new AppTextField({.label = QStringLiteral("Capacity"), .error = QStringLiteral("Must be above zero."),
                                    .supporting = QStringLiteral("Litres, as the plate reads.")});
    Window w({bare, late, early}, {360, 420});
    // Counts the labels at any depth below the field, because findChildren searches recursively.
    // The count of the bare field is the baseline, so the test does not depend on how many labels
    // a field has by itself.
    const auto labels = [](const AppTextField* f) { return f->findChildren<QLabel*>().size(); };
    const qsizetype without = labels(bare);
    EXPECT_EQ(labels(early), without + 2);
    for (AppTextField* f : {bare, late}) {
        // Clearing a text that was never given must not create its label, so the count has to stay
        // at the baseline.
        f->setError(std::nullopt);
        f->setSupporting(std::nullopt);
        EXPECT_EQ(labels(f), without) << "a text made for no words";
    }
    // Given in the reverse of their order on screen, so that stacking by time of arrival would put
    // the supporting text above the error and fail below.
    late->setSupporting(QStringLiteral("Litres, as the plate reads."));
    late->setError(QStringLiteral("Must be above zero."));
    // Lets the pending layout work run, since the positions and heights read below are only
    // settled after it.
    QApplication::processEvents();
    // Counted before errorView() and supportingView() are called, because asking for a text may
    // create it and would hide a label that was never made.
    EXPECT_EQ(labels(late), without + 2);
    for (AppTextField* f : {late, early}) {
        ASSERT_TRUE(f->errorView()->isVisible());
        ASSERT_TRUE(f->supportingView()->isVisible());
        EXPECT_GT(f->errorView()->geometry().top(), f->box()->geometry().bottom());
        EXPECT_GT(f->supportingView()->geometry().top(), f->errorView()->geometry().bottom());
        const TextStyle& detail = AppThemeContext::of(f).text.detail;
        EXPECT_EQ(f->errorView()->font(), detail.font());
        EXPECT_EQ(f->supportingView()->font(), detail.font());
        EXPECT_EQ(f->errorView()->palette().color(QPalette::WindowText), AppThemeContext::of(f).colors.danger);
    }
    // The field that got its texts late must match the one built with them, both in the size it
    // asks for and in the height it was given.
    EXPECT_EQ(late->sizeHint(), early->sizeHint());
    EXPECT_EQ(late->height(), early->height());
    // Taking the error away must hide that text alone; the supporting text stays.
    late->setError(std::nullopt);
    QApplication::processEvents();
    EXPECT_FALSE(late->errorView()->isVisible());
    EXPECT_TRUE(late->supportingView()->isVisible());
}

TEST(AppTextField, NextMovesTheFocusToTheFollowingField) {
    TextController a, b;
    auto* first = new AppTextField({.label = QStringLiteral("A"), .controller = &a,
                                    .textInputAction = InputAction::next});
    auto* second = new AppTextField({.label = QStringLiteral("B"), .controller = &b});
    Window w({first, second});
    first->lineEdit()->setFocus();
    // Return acts as the input action here, so with InputAction::next it hands the focus on to the
    // second field.
    QTest::keyClick(first->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(second->lineEdit()->hasFocus());
}

TEST(AppDateField, KeyboardOpensMovesAndPicksInBounds) {
    // The picked value is compared as a local time, so the test sets its zone instead of relying
    // on the machine's.
    test::FixedTz tz("Africa/Johannesburg");
    std::optional<QDateTime> picked;
    auto* field = new AppDateField({.label = QStringLiteral("Date"),
                                    .value = QDateTime(QDate(2026, 3, 5), QTime(7, 30)),
                                    .onChanged = [&](const QDateTime& d) { picked = d; },
                                    .first = QDate(2026, 3, 4), .last = QDate(2026, 3, 6)});
    Window w({field});
    EXPECT_EQ(field->box()->text(), QStringLiteral("2026-03-05"));
    field->box()->setFocus();
    QTest::keyClick(field->box(), Qt::Key_Space);
    ASSERT_TRUE(field->isOpen());
    MonthCalendar* cal = field->calendar();
    // Opening must move the focus into the calendar, otherwise a person's arrow keys would still
    // go to the box.
    ASSERT_TRUE(cal->hasFocus());
    EXPECT_EQ(cal->title(), QStringLiteral("March 2026"));
    w.root.grab().save(test::artefactPath(QStringLiteral("forms_date_popup.png")));
    // Two days back is 3 March: before the first day, so Enter picks nothing.
    QTest::keyClick(cal, Qt::Key_Left);
    QTest::keyClick(cal, Qt::Key_Left);
    QTest::keyClick(cal, Qt::Key_Return);
    EXPECT_FALSE(picked);
    EXPECT_TRUE(field->isOpen());
    // The refused Enter left the cursor on 3 March, so three steps right reach 6 March. That is
    // the last allowed day, which shows that the bound itself can be picked.
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Return);
    ASSERT_TRUE(picked);
    // A pick yields local midnight of the day; the 07:30 of the old value is not carried over.
    EXPECT_EQ(*picked, QDateTime(QDate(2026, 3, 6), QTime(0, 0), Qt::LocalTime));
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->isOpen());
    // Closing gives the focus back to the box, so keyboard use can go on from where it started.
    EXPECT_TRUE(field->box()->hasFocus());
}

TEST(AppDateField, EscapeAndAPressOutsideCloseWithoutAResult) {
    int calls = 0;
    auto* field = new AppDateField({.label = QStringLiteral("Date"), .value = QDateTime(QDate(2026, 3, 5), QTime()),
                                    .onChanged = [&](const QDateTime&) { ++calls; }});
    Window w({field});
    field->open();
    ASSERT_TRUE(field->isOpen());
    QTest::keyClick(field->calendar(), Qt::Key_Escape);
    EXPECT_FALSE(field->isOpen());
    field->open();
    ASSERT_TRUE(field->isOpen());
    // The press goes to the topmost overlay, not to the field under it, at a point away from the
    // calendar.
    QTest::mouseClick(OverlayLayer::topmost(&w.root), Qt::LeftButton, {}, QPoint(500, 620));
    EXPECT_FALSE(field->isOpen());
    EXPECT_EQ(calls, 0);
}

TEST(AppDateField, PopupWidthFollowsTheField) {
    // The popup takes the field's width within limits: a 200 pixel field is raised to 280 and a
    // 500 pixel one is cut to 360.
    for (const auto& [width, expected] : {std::pair{200, 280}, std::pair{500, 360}}) {
        auto* field = new AppDateField({.label = QStringLiteral("Date"), .value = QDateTime(QDate(2026, 3, 5), QTime())});
        field->setFixedWidth(width);
        Window w({Aligned{field, Qt::AlignLeft}}, {700, 700});
        field->open();
        ASSERT_NE(field->popup(), nullptr);
        EXPECT_EQ(field->popup()->width(), expected);
        EXPECT_EQ(field->popup()->height(), 320);
        // The box's lower edge is mapped into the root's coordinates before the 4 pixel gap is
        // added, since the popup's y is measured there.
        EXPECT_EQ(field->popup()->y(), field->box()->mapTo(&w.root, QPoint(0, field->box()->height())).y() + 4);
    }
}

TEST(AppDateField, DisabledShowsDimAndDoesNotOpen) {
    auto* field = new AppDateField({.label = QStringLiteral("Date"), .value = QDateTime(QDate(2026, 3, 5), QTime()),
                                    .enabled = false});
    Window w({field});
    EXPECT_EQ(field->box()->textColor(), ColorScheme::of(Brightness::light).onSurfaceVariant);
    // Mouse and keyboard are separate ways to open the popup, so both are tried.
    QTest::mouseClick(field->box(), Qt::LeftButton);
    QTest::keyClick(field->box(), Qt::Key_Space);
    EXPECT_FALSE(field->isOpen());
}

TEST(AppTimeField, TypedTimeIsTwentyFourHourAndKeepsTheDay) {
    test::FixedTz tz("Africa/Johannesburg");
    std::optional<QDateTime> picked;
    auto* field = new AppTimeField({.value = QDateTime(QDate(2026, 3, 5), QTime(23, 10)),
                                    .onChanged = [&](const QDateTime& d) { picked = d; },
                                    .pickerTitle = QStringLiteral("WHEN DID IT START AGAIN?")});
    Window w({field});
    EXPECT_EQ(field->box()->text(), QStringLiteral("23:10"));
    field->box()->setFocus();
    QTest::keyClick(field->box(), Qt::Key_Return);
    TimePickerDialog* picker = field->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), QStringLiteral("WHEN DID IT START AGAIN?"));
    EXPECT_EQ(picker->timeEdit()->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(picker->timeEdit()->text(), QStringLiteral("23:10"));
    w.root.grab().save(test::artefactPath(QStringLiteral("forms_time_picker.png")));
    // Four digits without a separator: 01 fills the hours and 30 the minutes, replacing 23:10.
    QTest::keyClicks(picker->timeEdit(), QStringLiteral("0130"));
    QTest::keyClick(picker->timeEdit(), Qt::Key_Return);
    ASSERT_TRUE(picked);
    // The day stays 5 March although 01:30 lies before the old 23:10; the time does not roll over
    // to the next day.
    EXPECT_EQ(*picked, QDateTime(QDate(2026, 3, 5), QTime(1, 30)));
    // The callback has already run at this point, but picker() is expected to be null only after
    // pending events were handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(field->picker(), nullptr);
}

TEST(AppTimeField, EscapeCancels) {
    int calls = 0;
    auto* field = new AppTimeField({.value = QDateTime(QDate(2026, 3, 5), QTime(8, 0)),
                                    .onChanged = [&](const QDateTime&) { ++calls; }});
    Window w({field});
    field->open();
    ASSERT_NE(field->picker(), nullptr);
    // The key is sent to the time edit rather than to the dialog, so Escape must work while the
    // cursor is in the input.
    QTest::keyClick(field->picker()->timeEdit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->picker(), nullptr);
    EXPECT_EQ(calls, 0);
}

TEST(SuggestingField, OffersPrefixMatchesAndTakesOneByKeyboard) {
    TextController block;
    auto* field = new SuggestingField({.label = QStringLiteral("Block"), .controller = &block,
                                       .suggestions = {QStringLiteral("Block 12"), QStringLiteral("block 7"),
                                                       QStringLiteral("North")},
                                       .fieldKey = QStringLiteral("logsheet.block.field")});
    Window w({field, new QLineEdit});
    // findChild looks up by object name, so this also checks that fieldKey becomes the name of the
    // line edit itself.
    QLineEdit* line = w.root.findChild<QLineEdit*>(QStringLiteral("logsheet.block.field"));
    ASSERT_EQ(line, field->lineEdit());
    line->setFocus();
    QCoreApplication::processEvents();
    // With focus and no text yet, the whole list is offered.
    EXPECT_EQ(field->offered().size(), 3);
    // Matching ignores the leading space and the case, yet the controller keeps exactly what was
    // typed.
    QTest::keyClicks(line, QStringLiteral(" BL"));
    EXPECT_EQ(field->offered(), (QStringList{QStringLiteral("Block 12"), QStringLiteral("block 7")}));
    EXPECT_EQ(block.text(), QStringLiteral(" BL"));
    w.root.grab().save(test::artefactPath(QStringLiteral("forms_suggestions.png")));
    // The first Down reaches "Block 12" and the second "block 7". Return then replaces the typed "
    // BL" with the suggestion in its own spelling and closes the list.
    QTest::keyClick(line, Qt::Key_Down);
    QTest::keyClick(line, Qt::Key_Down);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(block.text(), QStringLiteral("block 7"));
    EXPECT_EQ(line->text(), QStringLiteral("block 7"));
    EXPECT_FALSE(field->listShown());
    // Backspace removes the 7, leaving "block ", and the x makes it "block x".
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, QStringLiteral("x"));
    EXPECT_FALSE(field->listShown());  // "block x" matches nothing
}

}  // namespace
}  // namespace qrd
