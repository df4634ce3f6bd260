// The reason dialog and the confirmation by fleet number, driven by the
// keyboard and by their buttons: what Save and Remove answer, what they
// refuse, and how the dialogs look in both themes at 1440 × 900.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/common/status_pill.h"  // ElidedLabel
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"  // OverlayLayer
#include "app/modules/logsheet/views/ask_reason.h"
#include "app/modules/logsheet/views/confirm_by_name.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::test;

namespace {

AppDialog* topDialog(QWidget* window) {
    OverlayLayer* layer = OverlayLayer::topmost(window);
    return layer ? qobject_cast<AppDialog*>(layer->content()) : nullptr;
}

TEST(ReasonRules, SaveTakesTrimmedTextAndRefusesBlanks) {
    const struct {
        const char* typed;
        std::optional<QString> saved;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\n\t \n", std::nullopt},
        {"No loads this hour", QStringLiteral("No loads this hour")},
        {"  Waiting on blast  ", QStringLiteral("Waiting on blast")},
        {"Two\nlines ", QStringLiteral("Two\nlines")},
    };
    for (const auto& c : cases) EXPECT_EQ(logsheet_widgets::savableReason(QString::fromUtf8(c.typed)), c.saved) << c.typed;
}

TEST(ConfirmByNameRules, TrimmedAndAnyCaseMatchesAPartialDoesNot) {
    const struct {
        const char* typed;
        bool matches;
    } cases[] = {
        {"NPIT-AD01", true},   {"npit-ad01", true}, {"  Npit-Ad01 ", true}, {"NPIT-AD0", false},
        {"NPIT-AD011", false}, {"AD01", false},     {"", false},            {"NPIT AD01", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logsheet_widgets::nameMatches(QString::fromUtf8(c.typed), QStringLiteral(" NPIT-AD01")), c.matches)
            << c.typed;
}

struct ReasonDialog {
    ThemedWindow window;
    QFuture<std::optional<QString>> answer;
    AppDialog* dialog = nullptr;
    explicit ReasonDialog(logsheet_widgets::ReasonOptions options = {}, QSize size = {1440, 900},
                          Brightness b = Brightness::light)
        : window(size, b) {
        answer = logsheet_widgets::askReason(&window.window, QStringLiteral("Why nothing was hauled"),
                                             QStringLiteral("NPIT-EX01 · no loads 09:00 – 10:00"), std::move(options));
        dialog = topDialog(&window.window);
        QCoreApplication::processEvents();
    }
    AppTextField* field() { return dialog->findChild<AppTextField*>(QStringLiteral("logsheet.reason")); }
    QPlainTextEdit* editor() { return field()->plainEdit(); }
    QPushButton* button(const char* key) { return dialog->findChild<QPushButton*>(QString::fromLatin1(key)); }
    QPushButton* labelled(const QString& label) {
        for (QPushButton* b : dialog->actions())
            if (b->text() == label) return b;
        return nullptr;
    }
};

TEST(ReasonDialogView, OpensOnTheInitialTextAndSavesItUnchanged) {
    ReasonDialog d({.initial = QStringLiteral("No loads this hour")});
    ASSERT_TRUE(d.dialog);
    EXPECT_EQ(d.dialog->title(), "NPIT-EX01 · no loads 09:00 – 10:00");
    ASSERT_TRUE(d.editor()) << "a multi-line field";
    EXPECT_EQ(d.editor()->toPlainText(), "No loads this hour");
    EXPECT_EQ(d.editor()->placeholderText(), "Why nothing was hauled");
    EXPECT_EQ(d.field()->row()->labelView()->text(), FormRow::labelText("Reason"));
    EXPECT_TRUE(d.editor()->hasFocus()) << "the field takes the keyboard";
    EXPECT_FALSE(d.button("logsheet.reason.remove")) << "no remove without its label and callback";
    EXPECT_FALSE(d.dialog->findChild<QLabel*>(QStringLiteral("logsheet.reason.subtitle")));
    QStringList labels;
    for (QPushButton* b : d.dialog->actions()) labels << b->text();
    EXPECT_EQ(labels, (QStringList{"Cancel", "Save"}));
    d.button("logsheet.reason.save")->click();
    ASSERT_TRUE(waitFor(d.answer));
    EXPECT_EQ(d.answer.result(), std::optional<QString>("No loads this hour"));
}

TEST(ReasonDialogView, BlankTextCannotBeSavedAndCancelAnswersNothing) {
    ReasonDialog d;
    QPushButton* save = d.button("logsheet.reason.save");
    ASSERT_TRUE(save);
    save->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.answer.isFinished()) << "an empty field keeps the dialog open";
    EXPECT_TRUE(d.dialog->isOpen());
    QTest::keyClicks(d.editor(), "   ");
    save->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.answer.isFinished()) << "blanks are no reason";
    QTest::keyClicks(d.editor(), "Waiting on the blast ");
    EXPECT_FALSE(d.answer.isFinished());
    d.labelled(QStringLiteral("Cancel"))->click();
    ASSERT_TRUE(waitFor(d.answer));
    EXPECT_EQ(d.answer.result(), std::nullopt) << "Cancel answers nothing, whatever was typed";
}

TEST(ReasonDialogView, EscapeAnswersNothingAndTypedTextIsSavedTrimmedByKeyboard) {
    {
        ReasonDialog d;
        QTest::keyClick(d.editor(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_EQ(d.answer.result(), std::nullopt);
    }
    ReasonDialog d;
    QTest::keyClicks(d.editor(), "  Shovel waited on the drill ");
    // Tab leaves the field (it does not type a tab) and reaches Save.
    for (int i = 0; i < 6 && QApplication::focusWidget() != d.button("logsheet.reason.save"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.button("logsheet.reason.save"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor(d.answer));
    EXPECT_EQ(d.answer.result(), std::optional<QString>("Shovel waited on the drill"));
}

TEST(ReasonDialogView, TheRemoveButtonCallsBackAndClosesWithoutAnAnswer) {
    int removed = 0;
    bool answeredFirst = false;
    QFuture<std::optional<QString>>* seen = nullptr;
    ReasonDialog d({.initial = QStringLiteral("Blast at 09:20"),
                    .label = QStringLiteral("Note"),
                    .subtitle = QStringLiteral("3 loads · 43.5 BCM"),
                    .removeLabel = QStringLiteral("Remove this note"),
                    .onRemove = [&] {
                        ++removed;
                        answeredFirst = seen && seen->isFinished();
                    }});
    seen = &d.answer;
    auto* sub = d.dialog->findChild<QLabel*>(QStringLiteral("logsheet.reason.subtitle"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->text(), "3 loads · 43.5 BCM");
    EXPECT_EQ(d.field()->row()->labelView()->text(), FormRow::labelText("Note"));
    QStringList labels;
    for (QPushButton* b : d.dialog->actions()) labels << b->text();
    EXPECT_EQ(labels, (QStringList{"Remove this note", "Cancel", "Save"}));
    d.button("logsheet.reason.remove")->click();
    ASSERT_TRUE(waitFor(d.answer));
    EXPECT_EQ(d.answer.result(), std::nullopt);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(answeredFirst) << "the callback has run when the answer comes";
}

struct NameDialog {
    ThemedWindow window;
    QFuture<bool> answer;
    AppDialog* dialog = nullptr;
    explicit NameDialog(QSize size = {1440, 900}, Brightness b = Brightness::light) : window(size, b) {
        answer = logsheet_widgets::confirmByName(
            &window.window,
            QStringLiteral("2 loads · 29.0 BCM come off 09:00 – 10:00 with NPIT-AD01 under NPIT-EX01. Its truck comes "
                           "off the sheet with it. Type its fleet number to confirm."),
            QStringLiteral("NPIT-AD01"), QStringLiteral("Remove NPIT-AD01 from this hour?"));
        dialog = topDialog(&window.window);
        QCoreApplication::processEvents();
    }
    QLineEdit* name() {
        return dialog->findChild<AppTextField*>(QStringLiteral("logsheet.confirm.name"))->lineEdit();
    }
    QPushButton* remove() { return dialog->findChild<QPushButton*>(QStringLiteral("logsheet.confirm.action")); }
};

TEST(ConfirmByNameView, APartialNumberKeepsRemoveDisabledAndEnterDoesNothing) {
    NameDialog d;
    ASSERT_TRUE(d.dialog);
    EXPECT_EQ(d.dialog->title(), "Remove NPIT-AD01 from this hour?");
    EXPECT_EQ(d.name()->placeholderText(), "NPIT-AD01");
    EXPECT_TRUE(d.name()->hasFocus());
    ASSERT_TRUE(d.remove());
    EXPECT_EQ(d.remove()->text(), "Remove");
    EXPECT_FALSE(d.remove()->isEnabled());
    // A disabled Remove does not wear the danger red.
    const QColor danger = AppThemeContext::of(&d.window.window).colors.danger;
    const QImage off = d.remove()->grab().toImage();
    EXPECT_NE(off.pixelColor(off.width() / 2, 4).rgb(), danger.rgb());
    EXPECT_EQ(off.pixelColor(off.width() / 2, 4).rgb(),
              AppThemeContext::of(&d.window.window).scheme.surfaceContainerHighest.rgb())
        << "it wears the theme's disabled face";
    QTest::keyClicks(d.name(), "npit-ad0");
    EXPECT_FALSE(d.remove()->isEnabled());
    QTest::keyClick(d.name(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.answer.isFinished()) << "Enter on a partial number does nothing";
    QTest::keyClicks(d.name(), "1 ");
    EXPECT_TRUE(d.remove()->isEnabled()) << "lower case with a blank after it matches";
    const QImage on = d.remove()->grab().toImage();
    EXPECT_EQ(on.pixelColor(on.width() / 2, 4).rgb(), danger.rgb()) << "an enabled Remove is red";
    QTest::keyClick(d.name(), Qt::Key_Return);
    ASSERT_TRUE(waitFor(d.answer));
    EXPECT_TRUE(d.answer.result());
}

TEST(ConfirmByNameView, CancelAndEscapeAnswerFalse) {
    {
        NameDialog d;
        QTest::keyClicks(d.name(), "NPIT-AD01");
        for (QPushButton* b : d.dialog->actions())
            if (b->text() == "Cancel") b->click();
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_FALSE(d.answer.result());
    }
    NameDialog d;
    QTest::keyClick(d.name(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor(d.answer));
    EXPECT_FALSE(d.answer.result());
}

TEST(CaptureDialogShots, ReasonAndConfirmByNameInBothThemes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        {
            ReasonDialog d({.initial = QStringLiteral("No loads this hour"),
                            .subtitle = QStringLiteral("This hour has not started yet."),
                            .removeLabel = QStringLiteral("Remove this note"),
                            .onRemove = [] {}},
                           {1440, 900}, b);
            d.window.grab(QStringLiteral("capture_reason_1440x900_%1.png").arg(theme));
        }
        NameDialog d({1440, 900}, b);
        QTest::keyClicks(d.name(), "npit-ad01");
        d.window.grab(QStringLiteral("capture_confirm_name_1440x900_%1.png").arg(theme));
    }
}

}  // namespace
