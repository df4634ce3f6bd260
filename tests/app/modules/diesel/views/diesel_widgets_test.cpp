// The diesel page's four dialogs, driven as a user would: typing, quick
// reasons, Save twice past a soft warning, and a dip time picked into a
// night shift. Each is grabbed with a message showing, light and dark, at a
// desktop and a phone width, each whole inside its window.
#include "app/modules/diesel/views/diesel_widgets.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "support/dialog_fit.h"
#include "support/themed_window.h"
#include "support/fixed_tz.h"
#include "app/modules/diesel/diesel_page_support.h"

namespace qrd {
namespace {

using Page = test::ThemedWindow;

// Builds a minute in March 2026 in local time, since no zone is given. It therefore depends on the
// zone the fixture pins and should be called from inside a test body, not from a static.
QDateTime L(int d, int h, int mi = 0) { return QDateTime(QDate(2026, 3, d), QTime(h, mi)); }

// Replaces a field's text through real key events, so the field's own filtering and change
// handling run for each character, as they would for a user.
void type(AppTextField* field, const QString& text) {
    QWidget* editor = field->editor();
    editor->setFocus();
    // A field has either a one-line or a multi-line editor, so both are tried and the missing one
    // is skipped. Selecting all and then pressing Delete clears the old text even when the field
    // refuses the first new character.
    if (auto* line = field->lineEdit()) line->selectAll();
    if (auto* plain = field->plainEdit()) plain->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

// Clicks the button whose object name is the key, searching the whole window. The ASSERT only
// leaves this helper: with a missing button the failure is recorded, but the calling test carries
// on with its next line.
void press(QWidget* window, const QString& key) {
    auto* button = window->findChild<QPushButton*>(key);
    ASSERT_TRUE(button) << key.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

class DieselDialogs : public ::testing::Test {
protected:
    // Held as a member so that the zone is set before each test body and released after it. South
    // Africa has no daylight saving, so the hours in the shift tests have no gaps or repeats.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

TEST_F(DieselDialogs, VoidRefusesBlanksAndAQuickReasonFillsTheField) {
    Page page;
    // Two layers of optional tell three outcomes apart: outer empty means the callback has not
    // run, inner empty means the dialog was cancelled, and a value means it was confirmed. The
    // other tests use the same shape.
    std::optional<std::optional<QString>> result;
    auto* dialog = askDieselVoidReason(&page.window, QStringLiteral("EX01 · 120 L · 09:15"),
                                       [&](std::optional<QString> r) { result = r; });
    EXPECT_EQ(dialog->title(), QStringLiteral("Void this fill"));
    // Three blanks count as no reason: confirming raises the message and the callback stays
    // uncalled.
    type(dialog->reasonField(), QStringLiteral("   "));
    press(&page.window, QStringLiteral("diesel.void.confirm"));
    EXPECT_EQ(dialog->reasonField()->error(), QStringLiteral("Say why. It is what explains the struck line."));
    EXPECT_FALSE(result);
    press(&page.window, QStringLiteral("diesel.void.quick.Duplicate"));
    EXPECT_EQ(dialog->reason().text(), QStringLiteral("Duplicate"));
    EXPECT_FALSE(dialog->reasonField()->error()) << "a quick reason clears the message";
    press(&page.window, QStringLiteral("diesel.void.confirm"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("Duplicate"));
}

TEST_F(DieselDialogs, VoidAndFileAgainTrimsTheReasonAndCancelGivesNothing) {
    Page page;
    std::optional<std::optional<QString>> result;
    // The final true selects the void-and-file-again form, which shows here only in the title. The
    // first test leaves it out and gets the plain title.
    auto* dialog = askDieselVoidReason(
        &page.window, QStringLiteral("EX01 · 120 L · 09:15"), [&](std::optional<QString> r) { result = r; }, true);
    EXPECT_EQ(dialog->title(), QStringLiteral("Void and file again"));
    type(dialog->reasonField(), QStringLiteral(" Wrong litres "));
    press(&page.window, QStringLiteral("diesel.void.confirm"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("Wrong litres"));

    // Cleared so that the answer from the first dialog cannot pass for the second one's. After the
    // cancel, the outer optional must be set and the inner one empty.
    result.reset();
    askDieselVoidReason(&page.window, QStringLiteral("x"), [&](std::optional<QString> r) { result = r; })->cancel();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST_F(DieselDialogs, SignShowsNoBoxWithoutChecksOrRefusedFills) {
    Page page;
    std::optional<std::optional<QString>> result;
    // With no check lines and a refused count of zero there is nothing to explain, so the note
    // field is not created at all and its getter gives null.
    auto* dialog = showSignSheetDialog(&page.window, {}, 0, QStringLiteral("T1 · Day A · Thu 5 Mar"),
                                       [&](std::optional<QString> n) { result = n; });
    EXPECT_FALSE(dialog->needsNote());
    EXPECT_FALSE(dialog->noteField());
    EXPECT_FALSE(page.window.findChild<QWidget*>(QStringLiteral("diesel.sign.checks")));
    press(&page.window, QStringLiteral("diesel.sign.confirm"));
    ASSERT_TRUE(result);
    // Signing without a note still gives a value, an empty string. A cancelled dialog would give
    // an empty optional, which does not equal QString(), so this line tells the two apart.
    EXPECT_EQ(*result, QString());
}

TEST_F(DieselDialogs, SignWithARefusedFillNeedsANote) {
    Page page;
    std::optional<std::optional<QString>> result;
    // A refused count of 1, with no check lines, is enough to make the note compulsory. The count
    // also picks the singular wording of the box line.
    auto* dialog = showSignSheetDialog(&page.window, {}, 1, QStringLiteral("T1 · Day A · Thu 5 Mar"),
                                       [&](std::optional<QString> n) { result = n; });
    EXPECT_TRUE(dialog->needsNote());
    EXPECT_EQ(dialog->boxLines(), QStringList{QStringLiteral("1 fill was not accepted by the server.")});
    press(&page.window, QStringLiteral("diesel.sign.confirm"));
    EXPECT_EQ(dialog->noteField()->error(), QStringLiteral("Say what you found. It is signed with the sheet."));
    EXPECT_FALSE(result);
    type(dialog->noteField(), QStringLiteral(" Resent from the office "));
    // Typing alone clears the message, before the next confirm. The note is then handed on with
    // its outer blanks trimmed.
    EXPECT_FALSE(dialog->noteField()->error());
    press(&page.window, QStringLiteral("diesel.sign.confirm"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("Resent from the office"));
}

TEST_F(DieselDialogs, PumpReadsGroupedFiguresAndPassesTheSoftWarningOnASecondSave) {
    Page page;
    std::optional<std::optional<double>> result;
    const QString below = QStringLiteral("That is below the last fill's after-meter (820). Save again to keep it.");
    // The two limits act differently: min is a hard floor and softMin only warns. The figures 800
    // and 810 lie between 500 and 820, so they meet the soft warning and never the hard refusal.
    auto* dialog = showPumpReadingDialog(&page.window,
                                         {.title = QStringLiteral("Pump meter, end of shift"), .min = 500,
                                          .softMin = 820, .belowSoftMin = below},
                                         [&](std::optional<double> v) { result = v; });
    EXPECT_TRUE(dialog->valueField()->editor()->hasFocus());
    press(&page.window, QStringLiteral("diesel.pump.save"));
    EXPECT_EQ(dialog->message(), QStringLiteral("Type the reading."));
    type(dialog->valueField(), QStringLiteral("800"));
    EXPECT_FALSE(dialog->message());
    press(&page.window, QStringLiteral("diesel.pump.save"));
    EXPECT_EQ(dialog->message(), below);
    // The warning belongs to the value it was given for. 800 was warned about once, so changing to
    // 810 starts over: its first save warns again and only its second save goes through.
    type(dialog->valueField(), QStringLiteral("810"));
    press(&page.window, QStringLiteral("diesel.pump.save"));
    EXPECT_EQ(dialog->message(), below) << "another value is warned about again";
    EXPECT_FALSE(result);
    press(&page.window, QStringLiteral("diesel.pump.save"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 810);

    result.reset();
    auto* second = showPumpReadingDialog(&page.window, {.title = QStringLiteral("Pump meter, start of shift")},
                                         [&](std::optional<double> v) { result = v; });
    // The comma is read as grouping and the figure is rounded to one decimal, so 1,234.56 becomes
    // 1234.6. The line under the field shows the rounded figure before it is saved.
    type(second->valueField(), QStringLiteral("1,234.56"));
    EXPECT_EQ(second->valueField()->supportingView()->text(), QStringLiteral("Reads as 1,234.6"));
    // Return in the field saves just as the button does. No soft limit is set here, so one press
    // is enough.
    QTest::keyClick(second->valueField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 1234.6);
}

TEST_F(DieselDialogs, NumberFieldsSayWhatTheyStoreAndWhatTheyCannotRead) {
    Page page;
    auto* dialog = showPumpReadingDialog(&page.window, {.title = QStringLiteral("Pump meter, start of shift")},
                                         [](std::optional<double>) {});
    // A comma is dropped wherever it stands, so 1250,5 becomes 12505 and not 1250.5. The
    // supporting line is what lets the user notice.
    type(dialog->valueField(), QStringLiteral("1250,5"));
    EXPECT_EQ(dialog->valueField()->supportingView()->text(), QStringLiteral("Reads as 12,505"));
    type(dialog->valueField(), QStringLiteral("1.2.3"));
    EXPECT_EQ(dialog->valueField()->supportingView()->text(), QStringLiteral("That is not a number."));
    // This reads exactly as typed, so nothing needs saying. The check accepts either a hidden
    // supporting line or an empty one.
    type(dialog->valueField(), QStringLiteral("1250.5"));
    EXPECT_TRUE(dialog->valueField()->supportingView()->isHidden() ||
                dialog->valueField()->supportingView()->text().isEmpty());
    // Only digits, points, commas and blanks get in.
    type(dialog->valueField(), QStringLiteral("12a-3"));
    EXPECT_EQ(dialog->value().text(), QStringLiteral("123"));
    dialog->cancel();
}

TEST_F(DieselDialogs, DipWarnsOverCapacityOnceAndResolvesItsTimeIntoTheNightShift) {
    Page page;
    std::optional<std::optional<DipAnswer>> result;
    // The shift runs from 18:00 on the 5th to 06:00 on the 6th, and the dip starts at 02:00 on the
    // 6th, past midnight.
    auto* dialog = showDipDialog(&page.window,
                                 {.at = L(6, 2), .capacityL = 4000, .current = std::nullopt, .shiftStart = L(5, 18),
                                  .shiftEnd = L(6, 6)},
                                 [&](std::optional<DipAnswer> a) { result = a; });
    // 23:30 on the 6th falls after the shift, but the same time a day earlier falls inside it, so
    // the date moves back to the 5th.
    dialog->pickTime(L(6, 23, 30));
    EXPECT_EQ(dialog->at(), L(5, 23, 30));
    dialog->pickTime(L(5, 7, 0));
    EXPECT_EQ(dialog->at(), L(5, 7, 0)) << "outside the shift either way, it stays as picked";
    dialog->pickTime(L(5, 2, 15));
    EXPECT_EQ(dialog->at(), L(5, 2, 15)) << "on the calendar day of the time before";
    // The picks build on each other, so their order matters. The time before stood on the 5th, and
    // 03:00 lands on the 5th too although the 6th was passed in. The saved answer below relies on
    // this.
    dialog->pickTime(L(6, 3, 0));
    // 4200 is over the capacity of 4000, which is a soft limit: the first save warns and the
    // second hands over both litres and time.
    type(dialog->valueField(), QStringLiteral("4200"));
    press(&page.window, QStringLiteral("diesel.dip.save"));
    EXPECT_EQ(dialog->message(), QStringLiteral("More than the tank holds (4,000 L). Save again to keep it."));
    EXPECT_FALSE(result);
    press(&page.window, QStringLiteral("diesel.dip.save"));
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->litres, 4200);
    EXPECT_EQ((*result)->at, L(5, 3, 0));
}

TEST_F(DieselDialogs, DipTimeFromTheSecondDayOfANightShift) {
    Page page;
    std::optional<std::optional<DipAnswer>> result;
    auto* dialog = showDipDialog(&page.window, {.at = L(6, 2), .shiftStart = L(5, 18), .shiftEnd = L(6, 6)},
                                 [&](std::optional<DipAnswer> a) { result = a; });
    dialog->pickTime(L(6, 23, 30));
    EXPECT_EQ(dialog->at(), L(5, 23, 30));
    dialog->cancel();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);

    // A fresh dialog puts the starting time back on the 6th. 07:00 is past the end on the 6th and
    // before the start on the 5th, so neither day fits and the pick stays as it is.
    auto* again = showDipDialog(&page.window, {.at = L(6, 2), .shiftStart = L(5, 18), .shiftEnd = L(6, 6)},
                                [](std::optional<DipAnswer>) {});
    again->pickTime(L(6, 7, 0));
    EXPECT_EQ(again->at(), L(6, 7, 0));
    again->cancel();
}

// ---- pictures ----

// Each dialog, shown with its message, also holds no sheet of its own.
struct Look {
    // Used both in the picture's file name and as the test name, so it must be unique and keep to
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    QSize size;
    Brightness brightness;
};

// Takes the parameter through WithParamInterface because DieselDialogs already derives from Test.
// The pinned time zone comes along with it.
class DieselDialogPictures : public DieselDialogs, public ::testing::WithParamInterface<Look> {};

// Each block has its own page, destroyed before the next one opens, so no picture holds traces of
// an earlier dialog. Within a block the message must be raised first, and the grab and the checks
// must come before cancel.
TEST_P(DieselDialogPictures, EachDialogWithAMessage) {
    const Look& look = GetParam();
    const QString suffix = QStringLiteral("_%1.png").arg(QString::fromLatin1(look.name));
    {
        Page page(look.size, look.brightness);
        auto* d = askDieselVoidReason(&page.window, QStringLiteral("EX01 · 120 L · 09:15"), {}, true);
        // Submitting with an empty reason is refused, which keeps the dialog open with its error
        // showing for the picture.
        d->submit();
        EXPECT_TRUE(d->reasonField()->error());
        page.grab(QStringLiteral("diesel_void_dialog") + suffix);
        EXPECT_EQ(diesel_test::ownSheets(&page.window), QString()) << "the void dialog holds no sheet";
        test::expectDialogWhole(&page.window, d);
        d->cancel();
    }
    {
        Page page(look.size, look.brightness);
        // One check line together with two refused fills fills the box with both kinds of line,
        // and makes the empty note an error on submit.
        auto* d = showSignSheetDialog(&page.window,
                                      {QStringLiteral("Last fill ended at 1,180. 20 L between fills is not on the sheet.")},
                                      2, QStringLiteral("T1 · Day A · Thu 5 Mar"), {});
        d->submit();
        EXPECT_TRUE(d->noteField()->error());
        page.grab(QStringLiteral("diesel_sign_dialog") + suffix);
        EXPECT_EQ(diesel_test::ownSheets(&page.window), QString()) << "the sign dialog holds no sheet";
        test::expectDialogWhole(&page.window, d);
        d->cancel();
    }
    {
        Page page(look.size, look.brightness);
        auto* d = showPumpReadingDialog(&page.window,
                                        {.title = QStringLiteral("Pump meter, end of shift"),
                                         .hint = QStringLiteral("The pump opened at 10,000."), .min = 10000},
                                        {});
        // A comma typed as a decimal point: the field says what it reads.
        type(d->valueField(), QStringLiteral("950,5"));
        d->submit();
        EXPECT_EQ(d->message(), QStringLiteral("Close must be at or above the open reading (10,000)."));
        page.grab(QStringLiteral("diesel_pump_dialog") + suffix);
        EXPECT_EQ(diesel_test::ownSheets(&page.window), QString()) << "the pump dialog holds no sheet";
        test::expectDialogWhole(&page.window, d);
        d->cancel();
    }
    {
        Page page(look.size, look.brightness);
        auto* d = showDipDialog(&page.window, {.at = L(5, 9), .capacityL = 20000, .shiftStart = L(5, 6),
                                               .shiftEnd = L(5, 18)},
                                {});
        // 21000 against a capacity of 20000 raises the soft warning. Submitting only once keeps
        // the dialog open with that message.
        type(d->valueField(), QStringLiteral("21000"));
        d->submit();
        EXPECT_TRUE(d->message());
        page.grab(QStringLiteral("diesel_dip_dialog") + suffix);
        EXPECT_EQ(diesel_test::ownSheets(&page.window), QString()) << "the dip dialog holds no sheet";
        test::expectDialogWhole(&page.window, d);
        d->cancel();
    }
}

// Four looks, each taking four pictures. The height stays the same, so only width and brightness
// vary between them.
INSTANTIATE_TEST_SUITE_P(Looks, DieselDialogPictures,
                         ::testing::Values(Look{"desktop_light", {900, 760}, Brightness::light},
                                           Look{"desktop_dark", {900, 760}, Brightness::dark},
                                           Look{"phone_light", {390, 760}, Brightness::light},
                                           Look{"phone_dark", {390, 760}, Brightness::dark}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrd
