/*
 * Tells where the keyboard focus is and gives it back by object name after a part of a page is
 * rebuilt. A caller takes the name with focusedNameIn while the old part still holds the focus,
 * then passes it to restoreFocusByName, which asks keyboardAt whether it may move the focus.
 * Beside that, tabStopsIn walks Qt's focus chain, and pressOnEnter puts one shared event filter on
 * buttons.
 */
#include "app/components/common/keyboard_return.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <QWidget>

#include "app/components/forms/field_parts.h"

namespace qrd {

QString focusedNameIn(const QWidget* part) {
    const QWidget* focused = QApplication::focusWidget();
    if (!part || !focused || (focused != part && !part->isAncestorOf(focused))) return {};
    return focused->objectName();
}

KeyboardAt keyboardAt(const QWidget* scope, const QWidget* within) {
    const QWidget* now = QApplication::focusWidget();
    // A window holding the keyboard itself, or a control hidden with it,
    // holds it nowhere in particular.
    if (!now || now->isWindow() || !now->isVisible()) {
        // A modal window or a popup open over the program keeps it all the same.
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return KeyboardAt::dialog;
        return KeyboardAt::nowhere;
    }
    if (OverlayLayer::of(now)) return KeyboardAt::dialog;
    if (within && now->window() != within->window()) return KeyboardAt::dialog;
    if (QApplication::activePopupWidget()) return KeyboardAt::dialog;
    // Tested after the overlay and window checks, so a control in an overlay counts as dialog even
    // when the overlay lies under the scope. The scope is dereferenced here, so it must be null or
    // still alive.
    if (scope && (now == scope || scope->isAncestorOf(now))) return KeyboardAt::inScope;
    return KeyboardAt::elsewhere;
}

bool restoreFocusByName(QWidget* within, const QString& name, const QWidget* scope) {
    if (!within || name.isEmpty()) return false;
    const KeyboardAt at = keyboardAt(scope, within);
    if (at != KeyboardAt::nowhere && at != KeyboardAt::inScope) return false;
    QWidget* again = within->objectName() == name ? within : within->findChild<QWidget*>(name);
    // Visibility is judged only up to within, so a fresh part that is not shown yet still passes.
    if (!again || !again->isEnabled() || !again->isVisibleTo(within)) return false;
    if (again->hasFocus()) return false;
    again->setFocus(Qt::OtherFocusReason);
    return true;
}

QList<QWidget*> tabStopsIn(const QWidget* page) {
    QList<QWidget*> out;
    QWidget* start = const_cast<QWidget*>(page);
    QWidget* w = start->nextInFocusChain();
    QSet<QWidget*> seen;
    // The focus chain is a ring through the whole window, so the walk ends back at the page; the
    // set ends it should the ring close elsewhere.
    while (w && w != start && !seen.contains(w)) {
        seen.insert(w);
        if (page->isAncestorOf(w) && w->isVisibleTo(start) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            out.append(w);
        w = w->nextInFocusChain();
    }
    return out;
}

namespace {

class EnterClicks final : public QObject {
public:
    using QObject::QObject;
    static EnterClicks& instance() {
        static EnterClicks one;
        return one;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled()) return false;
        // Returning true after the click keeps the key from the button and from the page behind
        // it.
        button->click();
        return true;
    }
};

}  // namespace

void pressOnEnter(QAbstractButton* button) { button->installEventFilter(&EnterClicks::instance()); }

}  // namespace qrd
