// The reason dialog and the confirmation by fleet number, driven by the
// keyboard and by their buttons in both their forms (a dialog on the
// desktop, a bottom sheet on narrower windows): what Save and Remove answer,
// what they refuse, and how they look in both themes at 1440 × 900 and
// 420 × 860.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <optional>
#include <string>

#include "app/components/common/app_dialog.h"
#include "app/components/common/sheet_dialog.h"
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

// The dialog or the sheet on top.
ModalSurface* topDialog(QWidget* window) {
    // Gives null when no overlay is open or when its content is not a modal surface, so the tests
    // assert the pointer before relying on it.
    OverlayLayer* layer = OverlayLayer::topmost(window);
    return layer ? qobject_cast<ModalSurface*>(layer->content()) : nullptr;
}
// The title is asked of the concrete class, so each form is tried in turn. Any other surface, or
// null, gives an empty title and the comparison fails without a crash.
QString titleOf(ModalSurface* s) {
    if (auto* d = qobject_cast<AppDialog*>(s)) return d->title();
    if (auto* d = qobject_cast<SheetDialog*>(s)) return d->title();
    return {};
}
// The tests compare this list in order, so the order of the buttons is part of what they check.
QList<QPushButton*> actionsOf(ModalSurface* s) {
    if (auto* d = qobject_cast<AppDialog*>(s)) return d->actions();
    if (auto* d = qobject_cast<SheetDialog*>(s)) return d->actions();
    return {};
}

// The desktop's dialog and the phone's sheet.
const QSize kForms[] = {{1440, 900}, {420, 860}};
// Used both to trace a failure to its window size and as part of the screenshot names.
std::string formName(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// Only the ends are trimmed: a line break between words stays, while text made of nothing but
// blanks, tabs and line breaks gives no value at all.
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

// The whole number has to match, so one character too few or too many fails, and so does a blank
// in place of the hyphen.
TEST(ConfirmByNameRules, TrimmedAndAnyCaseMatchesAPartialDoesNot) {
    const struct {
        const char* typed;
        bool matches;
    } cases[] = {
        {"NPIT-AD01", true},   {"npit-ad01", true}, {"  Npit-Ad01 ", true}, {"NPIT-AD0", false},
        {"NPIT-AD011", false}, {"AD01", false},     {"", false},            {"NPIT AD01", false},
    };
    // The expected number carries a leading blank here, so the rows that match also prove that
    // both sides are trimmed.
    for (const auto& c : cases)
        EXPECT_EQ(logsheet_widgets::nameMatches(QString::fromUtf8(c.typed), QStringLiteral(" NPIT-AD01")), c.matches)
            << c.typed;
}

// Opens the dialog in a window of its own and keeps the pending answer. The window is declared
// first, so it exists before the dialog is opened in it and is destroyed after the other members.
// The dialog pointer does not own what it points to.
struct ReasonDialog {
    ThemedWindow window;
    QFuture<std::optional<QString>> answer;
    ModalSurface* dialog = nullptr;
    explicit ReasonDialog(logsheet_widgets::ReasonOptions options = {}, QSize size = {1440, 900},
                          Brightness b = Brightness::light)
        : window(size, b) {
        // The call returns with a future while the dialog stays open, so the test can go on to
        // type and click in the same thread.
        answer = logsheet_widgets::askReason(&window.window, QStringLiteral("Why nothing was hauled"),
                                             QStringLiteral("NPIT-EX01 · no loads 09:00 – 10:00"), std::move(options));
        // Relies on the dialog being open as soon as the call above returns; the pending events
        // are handled only afterwards, so that layout and focus are in place for the test.
        dialog = topDialog(&window.window);
        QCoreApplication::processEvents();
    }
    AppTextField* field() { return dialog->findChild<AppTextField*>(QStringLiteral("logsheet.reason")); }
    QPlainTextEdit* editor() { return field()->plainEdit(); }
    // Gives null when there is no such button, which is how the tests check that Remove is absent.
    QPushButton* button(const char* key) { return dialog->findChild<QPushButton*>(QString::fromLatin1(key)); }
    // Finds a button by what the user reads on it; the tests use this for Cancel. Null if no label
    // matches.
    QPushButton* labelled(const QString& label) {
        for (QPushButton* b : actionsOf(dialog))
            if (b->text() == label) return b;
        return nullptr;
    }
};

// With only an initial text given, the optional parts must stay away: no subtitle, no Remove, and
// the label falls back to Reason.
TEST(ReasonDialogView, OpensOnTheInitialTextAndSavesItUnchanged) {
    for (const QSize size : kForms) {
        SCOPED_TRACE(formName(size));
        ReasonDialog d({.initial = QStringLiteral("No loads this hour")}, size);
        ASSERT_TRUE(d.dialog);
        EXPECT_EQ(titleOf(d.dialog), "NPIT-EX01 · no loads 09:00 – 10:00");
        ASSERT_TRUE(d.editor()) << "a multi-line field";
        EXPECT_EQ(d.editor()->toPlainText(), "No loads this hour");
        EXPECT_EQ(d.editor()->placeholderText(), "Why nothing was hauled");
        EXPECT_EQ(d.field()->row()->labelView()->text(), FormRow::labelText("Reason"));
        EXPECT_TRUE(d.editor()->hasFocus()) << "the field takes the keyboard";
        EXPECT_FALSE(d.button("logsheet.reason.remove")) << "no remove without its label and callback";
        EXPECT_FALSE(d.dialog->findChild<QLabel*>(QStringLiteral("logsheet.reason.subtitle")));
        QStringList labels;
        for (QPushButton* b : actionsOf(d.dialog)) labels << b->text();
        EXPECT_EQ(labels, (QStringList{"Cancel", "Save"}));
        d.button("logsheet.reason.save")->click();
        // result() on a future that is not finished would block this thread, and with it the event
        // loop the dialog needs. So the wait is asserted first.
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_EQ(d.answer.result(), std::optional<QString>("No loads this hour"));
    }
}

// Save is clicked on an empty field and then on blanks, and both times the dialog has to stay open
// with the answer pending. A real reason is typed last, so that Cancel has something to throw
// away.
TEST(ReasonDialogView, BlankTextCannotBeSavedAndCancelAnswersNothing) {
    for (const QSize size : kForms) {
        SCOPED_TRACE(formName(size));
        ReasonDialog d({}, size);
        QPushButton* save = d.button("logsheet.reason.save");
        ASSERT_TRUE(save);
        save->click();
        // The events are handled before the check, so a close that was only queued by the click
        // would show up here.
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.answer.isFinished()) << "an empty field keeps the dialog open";
        EXPECT_TRUE(d.dialog->isOpen());
        QTest::keyClicks(d.editor(), "   ");
        save->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.answer.isFinished()) << "blanks are no reason";
        QTest::keyClicks(d.editor(), "Waiting on the blast ");
        // Typing alone must not answer, even once the text could be saved.
        EXPECT_FALSE(d.answer.isFinished());
        d.labelled(QStringLiteral("Cancel"))->click();
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_EQ(d.answer.result(), std::nullopt) << "Cancel answers nothing, whatever was typed";
    }
}

TEST(ReasonDialogView, EscapeAnswersNothingAndTypedTextIsSavedTrimmedByKeyboard) {
    for (const QSize size : kForms) {
        SCOPED_TRACE(formName(size));
        {
            // The inner block closes this window before the next one opens, so the two do not
            // compete for the keyboard focus.
            ReasonDialog d({}, size);
            QTest::keyClick(d.editor(), Qt::Key_Escape);
            ASSERT_TRUE(waitFor(d.answer));
            EXPECT_EQ(d.answer.result(), std::nullopt);
        }
        ReasonDialog d({}, size);
        // Blanks at both ends, so that the saved text shows the trimming.
        QTest::keyClicks(d.editor(), "  Shovel waited on the drill ");
        // Tab leaves the field (it does not type a tab) and reaches Save.
        for (int i = 0; i < 6 && QApplication::focusWidget() != d.button("logsheet.reason.save"); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The loop above gives up after six tabs, so that a broken tab order cannot run forever.
        // This check then tells whether it ended on Save or ran out.
        ASSERT_EQ(QApplication::focusWidget(), d.button("logsheet.reason.save"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_EQ(d.answer.result(), std::optional<QString>("Shovel waited on the drill"));
    }
}

// The answer is empty, just as after Cancel. The callback is the only thing that tells a caller
// the note is to be removed, so it has to run exactly once.
TEST(ReasonDialogView, TheRemoveButtonCallsBackAndClosesWithoutAnAnswer) {
    for (const QSize size : kForms) {
        SCOPED_TRACE(formName(size));
        int removed = 0;
        bool answeredFirst = false;
        // The callback has to look at a future that does not exist yet when the options are built.
        // It captures this pointer by reference and sees the address set once the dialog is up.
        QFuture<std::optional<QString>>* seen = nullptr;
        ReasonDialog d({.initial = QStringLiteral("Blast at 09:20"),
                        .label = QStringLiteral("Note"),
                        .subtitle = QStringLiteral("3 loads · 43.5 BCM"),
                        .removeLabel = QStringLiteral("Remove this note"),
                        .onRemove =
                            [&] {
                                ++removed;
                                // Records whether the answer was already there when the callback
                                // ran. Until the pointer is set this stays false.
                                answeredFirst = seen && seen->isFinished();
                            }},
                       size);
        seen = &d.answer;
        auto* sub = d.dialog->findChild<QLabel*>(QStringLiteral("logsheet.reason.subtitle"));
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->text(), "3 loads · 43.5 BCM");
        EXPECT_EQ(d.field()->row()->labelView()->text(), FormRow::labelText("Note"));
        QStringList labels;
        for (QPushButton* b : actionsOf(d.dialog)) labels << b->text();
        EXPECT_EQ(labels, (QStringList{"Remove this note", "Cancel", "Save"}));
        d.button("logsheet.reason.remove")->click();
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_EQ(d.answer.result(), std::nullopt);
        EXPECT_EQ(removed, 1);
        EXPECT_FALSE(answeredFirst) << "the callback has run when the answer comes";
    }
}

// The same arrangement for the confirmation, with a plain bool as the answer. The window again
// comes first, so it is there before the dialog and outlives it.
struct NameDialog {
    ThemedWindow window;
    QFuture<bool> answer;
    ModalSurface* dialog = nullptr;
    explicit NameDialog(QSize size = {1440, 900}, Brightness b = Brightness::light) : window(size, b) {
        answer = logsheet_widgets::confirmByName(
            &window.window,
            QStringLiteral("2 loads · 29.0 BCM come off 09:00 – 10:00 with NPIT-AD01 under NPIT-EX01. Its truck comes "
                           "off the sheet with it. Type its fleet number to confirm."),
            QStringLiteral("NPIT-AD01"), QStringLiteral("Remove NPIT-AD01 from this hour?"));
        // As in ReasonDialog, the dialog must already be open when confirmByName returns.
        dialog = topDialog(&window.window);
        QCoreApplication::processEvents();
    }
    // Goes through the form field to the line edit inside it, which is the widget that takes the
    // keys and holds the focus.
    QLineEdit* name() {
        return dialog->findChild<AppTextField*>(QStringLiteral("logsheet.confirm.name"))->lineEdit();
    }
    QPushButton* remove() { return dialog->findChild<QPushButton*>(QStringLiteral("logsheet.confirm.action")); }
};

// Follows one number as it is typed. After npit-ad0 the button is off and Enter is ignored; with
// the rest added the field holds npit-ad01 and a blank, which matches NPIT-AD01, and Enter
// confirms.
TEST(ConfirmByNameView, APartialNumberKeepsRemoveDisabledAndEnterDoesNothing) {
    for (const QSize size : kForms) {
        SCOPED_TRACE(formName(size));
        NameDialog d(size);
        ASSERT_TRUE(d.dialog);
        EXPECT_EQ(titleOf(d.dialog), "Remove NPIT-AD01 from this hour?");
        EXPECT_EQ(d.name()->placeholderText(), "NPIT-AD01");
        EXPECT_TRUE(d.name()->hasFocus());
        ASSERT_TRUE(d.remove());
        EXPECT_EQ(d.remove()->text(), "Remove");
        EXPECT_FALSE(d.remove()->isEnabled());
        // A disabled Remove does not wear the danger red.
        const QColor danger = AppThemeContext::of(&d.window.window).colors.danger;
        // Drawn to an image because the check is about the painted face. The pixel lies in the
        // middle of the width, four pixels from the top, to meet the background and not the label.
        const QImage off = d.remove()->grab().toImage();
        EXPECT_NE(off.pixelColor(off.width() / 2, 4).rgb(), danger.rgb());
        EXPECT_EQ(off.pixelColor(off.width() / 2, 4).rgb(),
                  AppThemeContext::of(&d.window.window).scheme.surfaceContainerHighest.rgb())
            << "it wears the theme's disabled face";
        QTest::keyClicks(d.name(), "npit-ad0");
        EXPECT_FALSE(d.remove()->isEnabled());
        // Enter goes to the field and not to the button, so the field has to apply the same rule
        // as the disabled Remove.
        QTest::keyClick(d.name(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.answer.isFinished()) << "Enter on a partial number does nothing";
        // These keys are added to the text already in the field; nothing is cleared in between.
        QTest::keyClicks(d.name(), "1 ");
        EXPECT_TRUE(d.remove()->isEnabled()) << "lower case with a blank after it matches";
        const QImage on = d.remove()->grab().toImage();
        EXPECT_EQ(on.pixelColor(on.width() / 2, 4).rgb(), danger.rgb()) << "an enabled Remove is red";
        QTest::keyClick(d.name(), Qt::Key_Return);
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_TRUE(d.answer.result());
    }
}

// Both ways out have to finish the future with false. An answer that never came would leave the
// caller waiting.
TEST(ConfirmByNameView, CancelAndEscapeAnswerFalse) {
    for (const QSize size : kForms) {
        SCOPED_TRACE(formName(size));
        {
            NameDialog d(size);
            // The full number is typed first, so Remove is enabled and the false below can only
            // come from Cancel.
            QTest::keyClicks(d.name(), "NPIT-AD01");
            for (QPushButton* b : actionsOf(d.dialog))
                if (b->text() == "Cancel") b->click();
            ASSERT_TRUE(waitFor(d.answer));
            EXPECT_FALSE(d.answer.result());
        }
        NameDialog d(size);
        QTest::keyClick(d.name(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor(d.answer));
        EXPECT_FALSE(d.answer.result());
    }
}

// The sizes sit on both sides of the change: a window 1025 wide still gets the dialog, one 1024
// wide gets the sheet. Each size is tried with both kinds of content.
TEST(CaptureDialogForms, ADialogOnTheDesktopAndASheetAcrossTheFootOfANarrowerWindow) {
    const struct {
        QSize window;
        bool sheet;
    } cases[] = {{{1440, 900}, false}, {{1025, 768}, false}, {{1024, 768}, true}, {{420, 860}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(formName(c.window));
        for (const bool reason : {true, false}) {
            SCOPED_TRACE(reason ? "reason" : "confirm by name");
            // Only one of the two is built in each pass, and it has to live on after the branch
            // that makes it. The optionals allow that, and emplace builds the window in place
            // without a copy or a move.
            std::optional<ReasonDialog> r;
            std::optional<NameDialog> n;
            ModalSurface* surface = nullptr;
            const QWidget* window = nullptr;
            if (reason) {
                r.emplace(logsheet_widgets::ReasonOptions{.subtitle = QStringLiteral("3 loads · 43.5 BCM")}, c.window);
                surface = r->dialog;
                window = &r->window.window;
            } else {
                n.emplace(c.window);
                surface = n->dialog;
                window = &n->window.window;
            }
            ASSERT_TRUE(surface);
            // The geometry is read further down, so the layout must have settled by then.
            QCoreApplication::processEvents();
            // Together with the next check this demands exactly one of the two classes, so the
            // cast to SheetDialog further down cannot give null.
            ASSERT_EQ(qobject_cast<SheetDialog*>(surface) != nullptr, c.sheet);
            ASSERT_EQ(qobject_cast<AppDialog*>(surface) != nullptr, !c.sheet);
            const QRect at = surface->geometry();
            if (!c.sheet) {
                // One pixel of tolerance, because halving an odd width in whole numbers drops the
                // remainder.
                EXPECT_NEAR(at.left() + at.width() / 2, window->width() / 2, 1) << "centred";
                EXPECT_LT(at.width(), window->width());
                // The checks that follow hold for the sheet alone.
                continue;
            }
            // Across the foot, full width, as high as its parts and no higher.
            EXPECT_EQ(at.left(), 0);
            EXPECT_EQ(at.width(), window->width());
            // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a sheet
            // that reaches the foot of a window 860 high ends at 859.
            EXPECT_EQ(at.bottom(), window->height() - 1);
            EXPECT_LT(at.height(), window->height() / 2) << "a few lines are not a tall sheet";
            auto* face = qobject_cast<SheetDialog*>(surface)->content();
            QWidget* lowest = actionsOf(surface).last();
            // The lower edge of the last button, in the coordinates of the sheet's content, so it
            // can be compared with the content's height. If the sheet were too low for its parts,
            // this point would fall outside.
            const QPoint foot = lowest->mapTo(face, QPoint(0, lowest->height()));
            EXPECT_LE(foot.y(), face->height()) << "the actions show whole";
            EXPECT_GE(face->height() - foot.y(), SheetDialog::kMargin - 1) << "with the margin under them";
            for (QPushButton* b : actionsOf(surface)) EXPECT_GE(b->height(), SheetDialog::kActionHeight) << b->text().toStdString();
            auto* scroll = qobject_cast<SheetDialog*>(surface)->scrollArea();
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the body fits without scrolling";
        }
    }
}

// The opposite case to the few lines above: the text is far higher than the window, so the body
// has to scroll while the field and the buttons stay within reach.
TEST(CaptureDialogForms, ATallBodyStopsTheSheetAtNinetyPercentAndScrolls) {
    ThemedWindow w({420, 500});
    QString body;
    // Forty repeats in a window 420 wide and 500 high are far more than it can show.
    for (int i = 0; i < 40; ++i) body += QStringLiteral("Nothing is deleted — the rows are marked ended. ");
    QFuture<bool> answer = logsheet_widgets::confirmByName(&w.window, body, QStringLiteral("NPIT-AD01"),
                                                           QStringLiteral("Remove NPIT-AD01 from this hour?"));
    auto* sheet = qobject_cast<SheetDialog*>(topDialog(&w.window));
    ASSERT_TRUE(sheet);
    QCoreApplication::processEvents();
    // A wanted height of 100000 is more than any window here offers, so placeIn answers with the
    // tallest place it allows, and the sheet must have exactly that.
    EXPECT_EQ(sheet->geometry(), ModalSheet::placeIn(w.window.size(), sheet->options(), 100000));
    // A scroll bar with a maximum above 0 has something to scroll to: the body is higher than the
    // part that shows.
    EXPECT_TRUE(sheet->scrollArea()->verticalScrollBar()->maximum() > 0) << "the body scrolls";
    auto* remove = sheet->findChild<QPushButton*>(QStringLiteral("logsheet.confirm.action"));
    // The button's lower edge is measured against the sheet itself, so it would fail if the long
    // text pushed the actions out at the bottom.
    EXPECT_LE(remove->mapTo(sheet, QPoint(0, remove->height())).y(), sheet->height()) << "Remove stays on screen";
    // The keys go to whatever has the focus, so this also proves that the number field takes it on
    // opening, even under a long text.
    QTest::keyClicks(QApplication::focusWidget(), "NPIT-AD01");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor(answer));
    EXPECT_TRUE(answer.result());
}

// Takes pictures and checks nothing about them: three sizes, two themes and two dialogs make
// twelve files. Size and theme are part of each name, so no picture replaces another.
TEST(CaptureDialogShots, ReasonAndConfirmByNameInBothThemes) {
    for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const QString theme = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
            const QString form = QString::fromStdString(formName(size));
            {
                // Remove is shown only when it has both a label and a callback, so an empty
                // callback is passed to get the button into the picture. The block closes this
                // window before the second dialog opens.
                ReasonDialog d({.initial = QStringLiteral("No loads this hour"),
                                .subtitle = QStringLiteral("This hour has not started yet."),
                                .removeLabel = QStringLiteral("Remove this note"),
                                .onRemove = [] {}},
                               size, b);
                d.window.grab(QStringLiteral("capture_reason_%1_%2.png").arg(form, theme));
            }
            NameDialog d(size, b);
            // The whole number is typed so that the picture shows Remove enabled, in its red.
            QTest::keyClicks(d.name(), "npit-ad01");
            d.window.grab(QStringLiteral("capture_confirm_name_%1_%2.png").arg(form, theme));
        }
    }
}

}  // namespace
