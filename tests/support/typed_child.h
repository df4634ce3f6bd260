#pragma once
// The child widget of a type under a name: keys may be shared by widgets of
// different types, and widget classes without a meta-object of their own
// are told apart only by dynamic_cast (findChild would take any QWidget).
#include <QList>
#include <QWidget>

namespace qrd::test {

template <class T>
T* typed(QWidget* root, const QString& name = {}) {
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}

template <class T>
QList<T*> allTyped(QWidget* root) {
    QList<T*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) out << t;
    return out;
}

}  // namespace qrd::test
