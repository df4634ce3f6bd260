/*
 * Hands a cell's width down to the widgets inside it and tells them when it changes. Reading
 * through widthOf enrols the reader with its nearest scope, and setCellWidth then sends each live
 * reader an event at once.
 */
#include "app/components/cards/board_cell_scope.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace qrd {

BoardCellScope::BoardCellScope(QWidget* child, double width, QWidget* parent)
    : QWidget(parent), child_(child), width_(width) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child) box->addWidget(child);
}

void BoardCellScope::setCellWidth(double width) {
    if (width == width_) return;
    // Stored before the events go out, so a dependant that calls widthOf while handling one gets
    // the new width.
    width_ = width;
    // A copy: a dependant may read the width again while it hears of it.
    const auto listeners = dependants_;
    dependants_.removeAll(nullptr);
    for (const QPointer<QWidget>& w : listeners) {
        // The copied QPointers turn null if an earlier listener's handling deletes this one.
        if (!w) continue;
        QEvent changed(widthEvent());
        QCoreApplication::sendEvent(w, &changed);
        w->updateGeometry();
    }
}

BoardCellScope* BoardCellScope::nearest(const QWidget* place) {
    for (const QWidget* w = place; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<BoardCellScope*>(const_cast<QWidget*>(w))) return scope;
    }
    return nullptr;
}

std::optional<double> BoardCellScope::widthOf(QWidget* place) {
    BoardCellScope* scope = nearest(place);
    if (!scope) return std::nullopt;
    if (place && place != scope && !scope->dependants_.contains(place)) scope->dependants_.append(place);
    return scope->width_;
}

QEvent::Type BoardCellScope::widthEvent() {
    // Registered on the first call and then reused, so senders and receivers compare the same
    // number.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

int BoardCellScope::dependants() const {
    int n = 0;
    for (const auto& w : dependants_) n += w ? 1 : 0;
    return n;
}

}  // namespace qrd
