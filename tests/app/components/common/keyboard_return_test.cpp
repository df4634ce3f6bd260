// Giving the keyboard back after a part was made again, as each of its
// three callers asks for it: the grid (the scope is the part it replaced),
// the card (the card itself) and the sheet column (its whole content),
// against every place the keyboard can be when the new part is in.
#include "app/components/common/keyboard_return.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "app/components/forms/field_parts.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

// The name on the fresh part's button, which each caller looks for.
const QString kName = QStringLiteral("logsheet.plus.dt01");

// The name doubles as the button's text and its object name, the latter being what the lookup goes
// by. The parent owns the button.
QPushButton* buttonIn(QWidget* parent, const QString& name, int x, int y) {
    auto* b = new QPushButton(name, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, 90, 30);
    return b;
}

// A window with a page; in it the sheet column's content with two cards,
// the first holding the part that was just made again beside the old one;
// a shell control outside the content.
struct Page {
    // Members are initialised in the order they are declared, and each widget below takes an
    // earlier one as its parent, so this order has to stay. The widgets are owned through their
    // parents and go with the window.
    test::ThemedWindow window{{900, 600}};
    QWidget* page = new QWidget(&window.window);
    QWidget* content = new QWidget(page);
    QWidget* card = new QWidget(content);
    QWidget* oldPart = new QWidget(card);
    QWidget* freshPart = new QWidget(card);
    QWidget* neighbour = new QWidget(content);
    QPushButton* oldControl = buttonIn(oldPart, QStringLiteral("logsheet.menu.ex01"), 0, 0);
    QPushButton* again = buttonIn(freshPart, kName, 0, 0);
    QPushButton* other = buttonIn(neighbour, QStringLiteral("logsheet.plus.dt07"), 0, 0);
    QPushButton* shell = buttonIn(page, QStringLiteral("shell.sync"), 0, 500);

    Page() {
        page->setGeometry(0, 0, 900, 600);
        content->setGeometry(0, 0, 900, 400);
        card->setGeometry(0, 0, 900, 200);
        oldPart->setGeometry(0, 0, 400, 100);
        freshPart->setGeometry(0, 100, 400, 100);
        neighbour->setGeometry(0, 200, 900, 200);
        // A child added to a window already showing stays hidden until it is shown. Showing the
        // page brings up the parts inside it as well, and only a visible control can hold the
        // keyboard.
        page->show();
        QCoreApplication::processEvents();
    }
};

enum class Caller { grid, card, column };

// The first argument is where the named control is looked for, the last the scope the keyboard may
// be taken from. They differ for the grid alone: its new button is in the fresh part, while the
// keyboard may still be in the old one.
bool giveBack(Page& p, Caller caller) {
    switch (caller) {
        case Caller::grid: return restoreFocusByName(p.freshPart, kName, p.oldPart);
        case Caller::card: return restoreFocusByName(p.card, kName, p.card);
        case Caller::column: return restoreFocusByName(p.content, kName, p.content);
    }
    return false;
}

TEST(KeyboardReturn, TheThreeCallersTakeItBackOnlyFromNowhereOrFromWhatTheyRebuilt) {
    enum class At { rebuiltPart, nowhere, neighbourCard, shell, dialog, otherWindow };
    struct Case {
        const char* name;
        At at;
        // What each caller should answer. The neighbouring card shows the difference: it lies
        // within the column's content but outside the first card and the old part, so the column
        // alone may take the keyboard from it.
        bool grid, card, column;
    } cases[] = {
        {"a control of the part made again", At::rebuiltPart, true, true, true},
        {"nowhere", At::nowhere, true, true, true},
        {"another card of the column", At::neighbourCard, false, false, true},
        {"the shell beside the column", At::shell, false, false, false},
        {"a dialog open over the window", At::dialog, false, false, false},
        {"another window", At::otherWindow, false, false, false},
    };
    for (const Case& k : cases) {
        for (const auto& [caller, expected, who] :
             {std::tuple{Caller::grid, k.grid, "grid"}, std::tuple{Caller::card, k.card, "card"},
              std::tuple{Caller::column, k.column, "column"}}) {
            SCOPED_TRACE(std::string(k.name) + ", " + who);
            // A new page for each of the 18 pairings of place and caller, so that focus moved by
            // one can't carry over into the next.
            Page p;
            // Declared outside the switch so that the second window is still open when the result
            // is checked.
            std::unique_ptr<test::ThemedWindow> second;
            QWidget* holder = nullptr;
            switch (k.at) {
                case At::rebuiltPart: holder = p.oldControl; break;
                case At::nowhere: break;
                case At::neighbourCard: holder = p.other; break;
                case At::shell: holder = p.shell; break;
                case At::dialog: {
                    auto* field = new QPushButton(QStringLiteral("In the dialog"));
                    OverlayLayer::openDialog(&p.window.window, field);
                    holder = field;
                    break;
                }
                case At::otherWindow:
                    second = std::make_unique<test::ThemedWindow>(QSize(300, 200));
                    holder = buttonIn(&second->window, QStringLiteral("other.window"), 0, 0);
                    holder->show();
                    break;
            }
            if (holder) {
                holder->setFocus();
                QCoreApplication::processEvents();
                // If the holder didn't really get the focus, the checks below would be testing the
                // "nowhere" case under another name, so the test stops here.
                ASSERT_EQ(QApplication::focusWidget(), holder);
            } else if (QApplication::focusWidget()) {
                // A window can give focus to one of its controls by itself, so "nowhere" has to be
                // made.
                QApplication::focusWidget()->clearFocus();
            }
            EXPECT_EQ(giveBack(p, caller), expected);
            // A refusal must also leave the keyboard where it was, not just return false.
            EXPECT_EQ(QApplication::focusWidget(), expected ? static_cast<QWidget*>(p.again) : holder);
        }
    }
}

TEST(KeyboardReturn, WhereTheKeyboardIsSeenFromAPart) {
    Page p;
    if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    EXPECT_EQ(keyboardAt(p.card, p.card), KeyboardAt::nowhere);
    p.oldControl->setFocus();
    EXPECT_EQ(keyboardAt(p.card, p.card), KeyboardAt::inScope);
    EXPECT_EQ(keyboardAt(p.oldControl, p.card), KeyboardAt::inScope) << "the scope itself";
    EXPECT_EQ(keyboardAt(p.neighbour, p.card), KeyboardAt::elsewhere);
    EXPECT_EQ(keyboardAt(nullptr, p.card), KeyboardAt::elsewhere) << "no scope: only nowhere counts";
    // The button could take focus here; the call fails because the keyboard is on a control and
    // there is no scope to allow taking it.
    EXPECT_FALSE(restoreFocusByName(p.card, kName, nullptr));
    p.oldPart->hide();  // Qt moves the keyboard on from a control hidden with its part
    EXPECT_NE(QApplication::focusWidget(), p.oldControl);
    p.again->setEnabled(false);
    p.oldPart->show();
    // The keyboard is put back inside the scope, so that the refusal below can come only from the
    // disabled button.
    p.oldControl->setFocus();
    EXPECT_FALSE(restoreFocusByName(p.card, kName, p.card)) << "a disabled control takes nothing";
    EXPECT_EQ(focusedNameIn(p.card), QStringLiteral("logsheet.menu.ex01"));
    // The keyboard is in the other card, and a part that doesn't hold it yields an empty name.
    EXPECT_EQ(focusedNameIn(p.neighbour), QString());
}

}  // namespace
}  // namespace qrd
