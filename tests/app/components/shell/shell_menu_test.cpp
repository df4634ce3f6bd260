/*
 * Tests the popup menu of the shell with a four-entry list in which one entry is disabled and one
 * is marked as dangerous. Picks arrive through a callback that appends the entry's value to a
 * list, so the tests can tell a pick from a mere close. Mouse and keyboard input go through real
 * widgets in a themed window, and whether the menu is still open is asked of that window
 * afterwards.
 */
#include "app/components/shell/shell_menu.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/forms/field_parts.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::ThemedWindow;

// The order matters to the keyboard test: the disabled "block" stands between two enabled entries
// so that it has to be skipped, and "remove" is last so that wrapping and End lead to it.
QList<ShellMenuEntry> cardEntries() {
    auto item = [](QString value, QString text, bool enabled, QString tooltip = {}, bool danger = false) {
        ShellMenuEntry e;
        e.value = std::move(value);
        e.text = std::move(text);
        e.height = 48;
        e.enabled = enabled;
        e.tooltip = std::move(tooltip);
        e.danger = danger;
        return e;
    };
    return {item("hours", "Edit hour meter…", true),
            item("block", "Set the block…", false, "EX02 is not on this hour's sheet."),
            item("change", "Change loading unit…", true),
            item("remove", "Remove from this hour…", true, {}, true)};
}

// The colour in which the row's text is drawn, taken from its first label. A row without a label
// gives an invalid colour, which matches none of the theme's colours.
QColor labelColour(QWidget* row) {
    auto* label = row->findChild<QLabel*>();
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

TEST(ShellMenu, ADisabledEntryIsMutedCannotBePickedAndSaysWhy) {
    ThemedWindow w({900, 600});
    QStringList picks;
    auto* anchor = new QWidget(&w.window);
    anchor->setGeometry(10, 10, 30, 30);
    anchor->show();
    ShellMenu* menu = ShellMenu::open(anchor, cardEntries(), 260, QPoint(0, 30),
                                      [&](const QString& v) { picks << v; });
    const auto& t = AppThemeContext::of(menu);
    QWidget* block = menu->row("block");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->toolTip(), "EX02 is not on this hour's sheet.");
    EXPECT_EQ(block->height(), 48);
    EXPECT_EQ(labelColour(block), t.scheme.onSurfaceVariant);
    EXPECT_EQ(labelColour(menu->row("remove")), t.colors.danger);
    EXPECT_EQ(labelColour(menu->row("hours")), t.scheme.onSurface);
    // The disabled entry is refused both ways, by a direct pick and by a mouse click.
    EXPECT_FALSE(menu->pick("block"));
    QTest::mouseClick(block, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(picks.isEmpty());
    // The very same menu must still be open, not a new one in its place.
    EXPECT_EQ(ShellMenu::openIn(&w.window), menu) << "a press on a disabled entry keeps the menu open";
    w.grab(QStringLiteral("shell_menu_card.png"));
}

TEST(ShellMenu, ArrowKeysWalkTheEnabledEntriesAndEnterPicks) {
    struct Case {
        const char* name;
        QList<int> keys;
        QString picked;
    };
    // From the top, Down goes to "hours" and a second Down passes "block" to reach "change". Up
    // from "hours" wraps round to "remove", and Up from there gives "change". Return, Enter and
    // Space each appear as the picking key.
    const Case cases[] = {
        {"Down to the first", {Qt::Key_Down, Qt::Key_Return}, "hours"},
        {"Down skips the disabled entry", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, "change"},
        {"Up from the top wraps to the end", {Qt::Key_Down, Qt::Key_Up, Qt::Key_Enter}, "remove"},
        {"End, then Up", {Qt::Key_End, Qt::Key_Up, Qt::Key_Return}, "change"},
        {"Home", {Qt::Key_End, Qt::Key_Home, Qt::Key_Return}, "hours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemedWindow w({900, 600});
        QStringList picks;
        ShellMenu* menu = ShellMenu::open(&w.window, cardEntries(), 260, QPoint(10, 10),
                                          [&](const QString& v) { picks << v; });
        // The focus widget is looked up again for each key, because walking the entries may move
        // the focus.
        for (int key : c.keys) QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // The callback may run after the key press has returned, so the test waits for it instead
        // of checking at once.
        ASSERT_TRUE(test::waitFor([&] { return !picks.isEmpty(); }));
        EXPECT_EQ(picks, QStringList{c.picked});
        // A pick also closes the menu, in contrast to the press on a disabled entry.
        EXPECT_EQ(ShellMenu::openIn(&w.window), nullptr);
        (void)menu;
    }
}

TEST(ShellMenu, EscapeClosesWithoutAPick) {
    ThemedWindow w({900, 600});
    QStringList picks;
    ShellMenu::open(&w.window, cardEntries(), 260, QPoint(10, 10), [&](const QString& v) { picks << v; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(ShellMenu::openIn(&w.window), nullptr);
    EXPECT_TRUE(picks.isEmpty());
}

}  // namespace
}  // namespace qrd
