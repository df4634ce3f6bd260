#pragma once
// Giving the keyboard back after a part of a page was made again. The one
// rule every view that swaps a part follows: the keyboard goes to the
// control of the same name in the new part only when it is nowhere or was
// inside what was rebuilt; never away from a control elsewhere, and never
// out of an open dialog, sheet, menu or another window.
//
//   const QString had = focusedNameIn(old);
//   ... build fresh, put it where old was ...
//   restoreFocusByName(fresh, had, old);
#include <QList>
#include <QString>

class QAbstractButton;
class QWidget;

namespace qrd {

// The name of the control that holds the keyboard when it lies in `part`
// (or is `part`), else empty.
QString focusedNameIn(const QWidget* part);

// Where the keyboard is now, seen from a part about to take it back.
enum class KeyboardAt {
    nowhere,    // no control holds it (or a window, or a control hidden with its part)
    inScope,    // a control inside the scope (or the scope itself)
    elsewhere,  // a control of the same window outside the scope
    dialog,     // a dialog, sheet or menu over the window, or another window
};
KeyboardAt keyboardAt(const QWidget* scope, const QWidget* within);

// Gives the keyboard to the control named `name` in `within` (or `within`
// itself) when it is enabled and not hidden, but only while the keyboard is
// nowhere or inside `scope` (no scope: nowhere only). True when the keyboard
// moved.
bool restoreFocusByName(QWidget* within, const QString& name, const QWidget* scope);

// Enter on the button presses it, as Space does (a page's buttons are no
// dialog's default buttons, so Qt would pass Enter on to the page).
void pressOnEnter(QAbstractButton* button);

// The controls inside `page` that Tab stops on, in the order it walks them:
// shown, enabled and taking the keyboard by Tab.
QList<QWidget*> tabStopsIn(const QWidget* page);

}  // namespace qrd
