/*
 * Ties a surface to its layer and makes sure closed is emitted once. Closing normally goes through
 * the layer, whose signal sets closed_; a surface without an active layer closes and deletes
 * itself.
 */
#include "app/components/common/modal_surface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include "app/components/forms/field_parts.h"

namespace qrd {

ModalSurface::ModalSurface(QWidget* context) : QWidget(context ? context->window() : nullptr) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ModalSurface::attach(OverlayLayer* layer, QWidget* focus) {
    layer_ = layer;
    QPointer<ModalSurface> self = this;
    // Escape, a press outside or dismiss(): the layer closes once, and so
    // does the surface; the layer deletes it later.
    connect(layer, &OverlayLayer::closed, this, [self] {
        if (!self || self->closed_) return;
        // Set before emitting, so a handler that calls dismiss() returns at once.
        self->closed_ = true;
        emit self->closed();
    });
    if (focus) focus->setFocus(Qt::PopupFocusReason);
}

bool ModalSurface::enterPresses(QKeyEvent* event, QAbstractButton* defaultAction) {
    const int key = event->key();
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || event->modifiers() != Qt::NoModifier) return false;
    event->accept();
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // A focused button inside takes the key even when disabled, so Enter there doesn't fall
    // through to the default action.
    if (focused && isAncestorOf(focused)) {
        if (focused->isEnabled()) focused->click();
        return true;
    }
    if (defaultAction && defaultAction->isEnabled() && defaultAction->isVisibleTo(this)) defaultAction->click();
    return true;
}

void ModalSurface::dismiss() {
    if (closed_) return;
    if (layer_ && !layer_->isClosing()) {
        layer_->dismiss();  // emits closed through the layer
        return;
    }
    // Reached before open() or while the layer is closing; a later signal from the layer is then
    // ignored.
    closed_ = true;
    emit closed();
    deleteLater();
}

}  // namespace qrd
