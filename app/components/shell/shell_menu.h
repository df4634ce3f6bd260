#pragma once
// The shell's drop-down menus (site switcher, account, More): a card of
// entries shown in an overlay of the window, placed against an anchor. A
// pick closes the menu, then runs the entry's action after the menu has
// gone, so that the shell never swaps its content under an open menu.
// Up and Down move between the enabled entries, Home and End jump to the
// ends, Space or Enter picks; a disabled entry is muted, cannot be picked
// and tells why in its tooltip.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/theme/app_tokens.h"

namespace qrd {

class OverlayLayer;

struct ShellMenuEntry {
    enum class Kind { item, header, divider, widget };
    Kind kind = Kind::item;
    QString value;     // what the pick reports
    QString icon;      // a shell icon name, or empty
    QString text;
    std::optional<QColor> colour;  // icon and text
    int height = 38;
    bool bold = false;
    bool trailingCheck = false;
    std::optional<QColor> checkColour;
    QWidget* widget = nullptr;  // Kind::widget
    bool enabled = true;
    QString tooltip;      // why a disabled entry cannot act (or any hint)
    bool danger = false;  // drawn in the danger colour while enabled
    // A check (in checkColour) in front of the text when checked, an empty
    // slot of its width otherwise.
    bool leadingCheck = false;
    bool checked = false;
    QString key;  // the row's object name; empty: "menu.<value>"
};

// How a menu's card is drawn: its fill (a colour of the scheme) and whether
// it casts a soft shadow on the window under it.
struct ShellMenuLook {
    QColor ColorScheme::*surface = &ColorScheme::surfaceContainerLow;
    bool shadow = false;
};

class ShellMenu : public QWidget {
    Q_OBJECT
public:
    ShellMenu(QList<ShellMenuEntry> entries, int width, QWidget* parent = nullptr, ShellMenuLook look = {});
    const ShellMenuLook& look() const { return look_; }
    const QList<ShellMenuEntry>& entries() const { return entries_; }
    // Picks the enabled entry with that value (tests and keyboard).
    bool pick(const QString& value);
    // The row widget of an item, by value (tests).
    QWidget* row(const QString& value) const;
    // Gives the keyboard to the first enabled entry.
    void focusFirst();

    // Opens the menu in the anchor's window at `offset` below the anchor's
    // top-left (kept inside the window). onPicked runs after the menu closed.
    static ShellMenu* open(QWidget* anchor, QList<ShellMenuEntry> entries, int width, QPoint offset,
                           std::function<void(const QString&)> onPicked);
    static ShellMenu* open(QWidget* anchor, QList<ShellMenuEntry> entries, int width, QPoint offset,
                           std::function<void(const QString&)> onPicked, ShellMenuLook look);
    // The open menu of a window, if any.
    static ShellMenu* openIn(const QWidget* window);

signals:
    void picked(const QString& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A press inside the menu (a disabled entry, a header) never closes it.
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The enabled rows in order, for the arrow keys.
    QList<QWidget*> enabledRows() const;

    QList<ShellMenuEntry> entries_;
    ShellMenuLook look_;
};

}  // namespace qrd
