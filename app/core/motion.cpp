/*
 * Keeps one process-wide reduce-motion flag, false until set, behind a getter and a setter.
 */
#include "app/core/motion.h"

namespace qrd::Motion {

namespace {
bool& disabledFlag() {
    static bool disabled = false;
    return disabled;
}
}  // namespace

bool animationsDisabled() { return disabledFlag(); }
void setAnimationsDisabled(bool disabled) { disabledFlag() = disabled; }

}  // namespace qrd::Motion
