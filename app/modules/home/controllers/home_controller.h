#pragma once
// The design specimen's page controller: a counter the floating button adds
// to, which the page does not show.
#include <QObject>

#include "app/core/reactive/observable.h"

namespace qrd {

class HomeController : public QObject {
public:
    using QObject::QObject;
    Observable<int> counter{0};
    void increment() { counter = counter() + 1; }
};

}  // namespace qrd
