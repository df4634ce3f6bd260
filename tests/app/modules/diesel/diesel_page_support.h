#pragma once
// What the diesel page's tests share: running what waits for the next turn
// (rebuilds, deleted widgets), and finding a widget by its type where the
// type has no meta-object of its own (findChild cannot tell those apart).
#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include "support/page_sheets.h"


namespace qrd::diesel_test {

inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <class T>
T* firstOf(const QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<T*>(w)) return found;
    }
    return nullptr;
}

// The widgets under root holding a sheet of their own (support/page_sheets.h).
inline QString ownSheets(const QWidget* root) { return ::qrd::test::ownSheetsOutsideSharedParts(root); }
}  // namespace qrd::diesel_test
