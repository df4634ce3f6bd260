/*
 * Checks the dialog from opening to answer: which button Enter runs, what dismissing answers,
 * where the keyboard goes, and how the card is sized. A ModalAnswer is tied to a dialog and hands
 * out a future; the first give settles it with a value, and dismissing settles it with nothing.
 * The tests drive the widgets with keys and clicks, then wait for the future before they read its
 * result. Content, actions and header are set before open, which shows the dialog and places the
 * focus.
 */
#include "app/components/common/app_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "app/components/forms/field_parts.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::ThemedWindow;

// A dialog with a line edit, "Cancel" and a default "Save" that answers the
// edit's text; Save is enabled while the text is not blank.
struct NameDialog {
    AppDialog* dialog;
    QLineEdit* edit;
    QPushButton* cancel;
    QPushButton* save;
    // Copies share one state: a give through the copy held by the Save handler finishes the future
    // read from here.
    ModalAnswer<QString> answer;

    explicit NameDialog(QWidget* context)
        : dialog(new AppDialog(QStringLiteral("Name the block"), context)), edit(new QLineEdit),
          answer(dialog) {
        dialog->setContent(edit);
        // The handlers capture the pointers and a copy of the answer, not this, so they do not
        // depend on the NameDialog object staying alive or in place.
        cancel = dialog->addAction(QStringLiteral("Cancel"), [d = dialog] { d->dismiss(); });
        save = dialog->addAction(
            QStringLiteral("Save"), [a = answer, e = edit] { a.give(e->text()); }, DialogActionStyle::filled,
            QStringLiteral("test.save"));
        dialog->setDefaultAction(save);
        // textChanged comes only with a change, so the state for the empty field has to be set by
        // hand. Spaces alone keep Save disabled because the text is trimmed.
        save->setEnabled(false);
        // The button is the context of the connection, so the connection ends with it and the
        // captured pointer is not used afterwards.
        QObject::connect(edit, &QLineEdit::textChanged, save, [s = save](const QString& t) {
            s->setEnabled(!t.trimmed().isEmpty());
        });
        // The widget passed to open gets the focus, which the Enter tests rely on.
        dialog->open(edit);
        QCoreApplication::processEvents();
    }
};

// Tries both keys, Return on the main block and Enter on the keypad. The first press comes while
// Save is disabled and must neither answer nor close the dialog.
TEST(AppDialog, EnterRunsTheDefaultActionOnlyWhileItIsEnabled) {
    ThemedWindow w;
    NameDialog n(&w.window);
    ASSERT_TRUE(n.edit->hasFocus());
    QTest::keyClick(n.edit, Qt::Key_Return);
    EXPECT_FALSE(n.answer.future().isFinished()) << "Save is disabled while the text is blank";
    EXPECT_TRUE(n.dialog->isOpen());

    QTest::keyClicks(n.edit, "B12");
    QTest::keyClick(n.edit, Qt::Key_Enter);
    ASSERT_TRUE(test::waitFor(n.answer.future()));
    EXPECT_EQ(n.answer.future().result(), std::optional<QString>(QStringLiteral("B12")));
    EXPECT_TRUE(n.dialog->isClosed());
    // A closed dialog must take its overlay away too, or the layer would go on covering the
    // window.
    EXPECT_EQ(OverlayLayer::topmost(&w.window), nullptr);
}

TEST(AppDialog, EnterOnAFocusedButtonPressesThatButton) {
    ThemedWindow w;
    NameDialog n(&w.window);
    // The text enables Save, so the default action could run here. That makes the empty answer
    // below proof that Enter went to the focused button.
    QTest::keyClicks(n.edit, "B12");
    n.cancel->setFocus();
    QTest::keyClick(n.cancel, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor(n.answer.future()));
    EXPECT_EQ(n.answer.future().result(), std::nullopt) << "Cancel answers nothing, the default did not run";
}

TEST(AppDialog, EveryWayOfDismissingAnswersNothing) {
    struct Case {
        const char* name;
        std::function<void(ThemedWindow&, NameDialog&)> dismiss;
    };
    const Case cases[] = {
        {"Escape in the field", [](ThemedWindow&, NameDialog& n) { QTest::keyClick(n.edit, Qt::Key_Escape); }},
        {"a press outside",
         [](ThemedWindow& w, NameDialog&) {
             // The press goes to the overlay layer itself, close to its corner and away from the
             // card.
             QTest::mouseClick(OverlayLayer::topmost(&w.window), Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"Cancel", [](ThemedWindow&, NameDialog& n) { n.cancel->click(); }},
        {"the owner", [](ThemedWindow&, NameDialog& n) { n.dialog->dismiss(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemedWindow w;
        NameDialog n(&w.window);
        // With text in the field a wrong path through Save would answer "B12", so an empty answer
        // cannot come about by chance.
        QTest::keyClicks(n.edit, "B12");
        int closings = 0;
        QObject::connect(n.dialog, &ModalSurface::closed, [&] { ++closings; });
        c.dismiss(w, n);
        ASSERT_TRUE(test::waitFor(n.answer.future()));
        EXPECT_EQ(n.answer.future().result(), std::nullopt);
        // A way of dismissing that also triggers a second close would show up here as 2.
        EXPECT_EQ(closings, 1);
        // A late give after the dismissal changes nothing.
        n.answer.give(QStringLiteral("late"));
        EXPECT_EQ(n.answer.future().result(), std::nullopt);
        EXPECT_EQ(n.answer.future().resultCount(), 1);
    }
}

TEST(AppDialog, ADialogOpenedOnTheAnswerKeepsTheKeyboard) {
    // A flow asks its next question from the first one's answer, at once:
    // the first dialog has handed the keyboard back before the answer runs.
    struct Case {
        const char* name;
        std::function<void(NameDialog&)> close;
    };
    const Case cases[] = {
        {"saved", [](NameDialog& n) {
             QTest::keyClicks(n.edit, "B12");
             QTest::keyClick(n.edit, Qt::Key_Return);
         }},
        {"Escape", [](NameDialog& n) { QTest::keyClick(n.edit, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemedWindow w;
        // The opener holds the focus before the first dialog, so it is where the keyboard returns
        // on closing. If that happened after the answer, it would pull the focus out of the second
        // dialog.
        auto* opener = new QLineEdit(&w.window);
        opener->show();
        opener->setFocus();
        NameDialog first(&w.window);
        ASSERT_TRUE(first.edit->hasFocus());
        std::unique_ptr<NameDialog> second;
        bool firstClosedBeforeTheAnswer = false;
        // The window is the context, so the continuation runs in its thread and opens the next
        // dialog from there.
        first.answer.future().then(&w.window, [&](const std::optional<QString>&) {
            // Both must be true at the moment of the answer: the dialog counts as closed, and the
            // focus is no longer inside it. With no focus widget at all isAncestorOf answers
            // false, which passes as well.
            firstClosedBeforeTheAnswer = first.dialog->isClosed() && !first.dialog->isAncestorOf(QApplication::focusWidget());
            second = std::make_unique<NameDialog>(&w.window);
        });
        c.close(first);
        ASSERT_TRUE(test::waitFor([&] { return second != nullptr; }));
        EXPECT_TRUE(firstClosedBeforeTheAnswer);
        // Gives a late return of the focus the chance to happen, so that the check below would
        // catch it.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), second->edit);
        EXPECT_EQ(OverlayLayer::topmost(&w.window), OverlayLayer::of(second->dialog));
    }
}

TEST(AppDialog, AnUndismissibleDialogStaysOpenOnAPressOutside) {
    ThemedWindow w;
    auto* d = new AppDialog(QStringLiteral("Syncing"), &w.window);
    ModalAnswer<bool> answer(d);
    d->setContent(new QLabel(QStringLiteral("Wait")));
    // No widget is named for the focus, and false turns off dismissing by the user. The answer
    // remains the way through, as the give below shows.
    d->open(nullptr, false);
    QTest::mouseClick(OverlayLayer::topmost(&w.window), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(d->isOpen());
    answer.give(true);
    ASSERT_TRUE(test::waitFor(answer.future()));
    EXPECT_EQ(answer.future().result(), std::optional<bool>(true));
}

TEST(AppDialog, TheFirstAnswerWins) {
    ThemedWindow w;
    auto* d = new AppDialog(QStringLiteral("Pick"), &w.window);
    ModalAnswer<int> answer(d);
    // The first give settles the future. The second comes in the same handler, before anything
    // could react to the first, and must be dropped: one result, with the value 1.
    d->addAction(QStringLiteral("One"), [answer] {
        answer.give(1);
        answer.give(2);
    });
    d->open();
    d->actions().first()->click();
    ASSERT_TRUE(test::waitFor(answer.future()));
    EXPECT_EQ(answer.future().resultCount(), 1);
    EXPECT_EQ(answer.future().result(), std::optional<int>(1));
}

TEST(AppDialog, AnActionThatThrowsIsLoggedAndLeavesTheDialogOpen) {
    ThemedWindow w;
    auto* d = new AppDialog(QStringLiteral("Pick"), &w.window);
    ModalAnswer<int> answer(d);
    // The exception must be caught around the action, since one that escapes a handler would go on
    // into Qt's event handling. Nothing was answered, so the dialog stays open for another try.
    d->addAction(QStringLiteral("Boom"), [] { throw std::runtime_error("picker failed"); });
    d->open();
    // Starts after the dialog is open, so the captured lines come from the click on.
    test::LogCapture log;
    d->actions().first()->click();
    EXPECT_TRUE(d->isOpen());
    EXPECT_FALSE(answer.future().isFinished());
    EXPECT_TRUE(log.lines().join('\n').contains("picker failed"));
    d->dismiss();
}

TEST(AppDialog, ContentTakesTheDialogBodyWidthOfTheWindow) {
    // The content width is held between 280 and 480 in these cases: the wide window gets 480, the
    // narrow one 280, and the 400 window 320 in between.
    for (const auto& [window, body] : {std::pair{1000, 480}, std::pair{400, 320}, std::pair{300, 280}}) {
        SCOPED_TRACE(window);
        ThemedWindow w({window, 700});
        auto* d = new AppDialog(QStringLiteral("Block"), &w.window);
        d->setContent(new QLabel(QStringLiteral("Where it is loading")));
        d->open();
        QCoreApplication::processEvents();
        EXPECT_EQ(d->contentWidth(), body);
        // The hint adds 48 to the content, but the real width must also leave 48 of the window
        // free. At 300 the hint is 328 and the dialog may take 252 at most, so the hint is a wish
        // and not the final size.
        EXPECT_EQ(d->sizeHint().width(), body + 48);
        EXPECT_LE(d->width(), window - 48 < 0 ? 0 : std::max(0, window - 48));
        d->dismiss();
    }
}

TEST(AppDialog, ATallContentScrollsInsideAShortWindow) {
    ThemedWindow w({900, 400});
    auto* d = new AppDialog(QStringLiteral("Hours"), &w.window);
    // Sixty lines are far more than the 400 of the window, so the hint goes past it while the real
    // height is held to 352.
    auto* tall = new QLabel(QStringLiteral("row\n").repeated(60));
    d->setContent(tall, 420);
    d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); });
    d->open();
    QCoreApplication::processEvents();
    EXPECT_GT(d->sizeHint().height(), 400);
    EXPECT_LE(d->height(), 400 - 48);
    // The buttons stay outside the scrolled part: however tall the content is, they must be
    // visible without scrolling.
    EXPECT_TRUE(d->actions().first()->isVisible());
    EXPECT_GT(d->actions().first()->mapTo(&w.window, QPoint()).y(), 0);
    // The scroll area is shorter than its content, which shows that the content gave way and was
    // not squeezed.
    EXPECT_LT(d->scrollArea()->height(), tall->sizeHint().height());
}

TEST(AppDialog, AHeaderRowTakesThePlaceOfTheTitle) {
    ThemedWindow w;
    auto* d = new AppDialog(QStringLiteral("Open this hour?"), &w.window);
    auto* header = new QLabel(QStringLiteral("custom"));
    d->setHeader(header);
    d->setContent(new QLabel(QStringLiteral("body")), 420);
    d->open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->isVisible());
    EXPECT_FALSE(d->titleLabel()->isVisible());
    // The title is still kept as text when the header hides its label.
    EXPECT_EQ(d->title(), "Open this hour?");
    w.grab(QStringLiteral("app_dialog_header.png"));
}

// A picker brings its own header and buttons: it fills the card edge to
// edge at its own size, and the dialog's title does not show.
TEST(AppDialog, ABodyFillsTheCardAtItsOwnSize) {
    ThemedWindow w({1440, 900});
    auto* d = new AppDialog(QString(), &w.window);
    auto* body = new QLineEdit;
    d->setBody(body, {480, 560});
    // The foot outlives the column it was taken from: an action still shows under the body.
    QPushButton* later = d->addAction(QStringLiteral("Later"), [d] { d->dismiss(); });
    d->open(body);
    QCoreApplication::processEvents();
    EXPECT_TRUE(later->isVisible());
    // The action stands below the 560 of the body and does not cover it.
    EXPECT_GE(later->mapTo(d, QPoint()).y(), 560);
    // With the only action hidden the foot needs no room, and refit lets the card shrink to
    // exactly the size of the body.
    later->hide();
    d->refit();
    QCoreApplication::processEvents();
    EXPECT_EQ(d->size(), QSize(480, 560));
    EXPECT_EQ(body->mapTo(d, QPoint()), QPoint(0, 0));
    EXPECT_EQ(body->size(), QSize(480, 560));
    EXPECT_FALSE(d->titleLabel()->isVisible());
    EXPECT_FALSE(d->scrollArea()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), body);
    // The body has the focus and is no part of the dialog's own fields, yet Escape pressed in it
    // must still close the dialog.
    QTest::keyClick(body, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->isClosed());
}

}  // namespace
}  // namespace qrd
