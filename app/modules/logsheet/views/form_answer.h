#pragma once
// What a form makes of a command's answer: true only when it answered true;
// false for false, a failure or no answer (the command has reported why).
#include <QFuture>

#include "app/core/reactive/futures.h"

namespace qrd {

inline bool answeredTrue(QFuture<bool> f) {
    try {
        return resultOf(f);
    } catch (...) {
        return false;
    }
}

}  // namespace qrd
