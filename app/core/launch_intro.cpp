/*
 * Emits phaseChanged only when the phase really differs, so repeated calls stay silent.
 */
#include "app/core/launch_intro.h"

#include "app/core/reactive/registry.h"

namespace qrd {

LaunchIntro* LaunchIntro::maybe() { return Registry::instance().tryFind<LaunchIntro>(); }

void LaunchIntro::land(const QRectF& rect) {
    if (phase_ != LaunchPhase::awaitingSlot) return;
    // Stored before the phase changes, so a directly connected phaseChanged handler already finds
    // it in slot().
    slot_ = rect;
    setPhase(LaunchPhase::flight);
}

void LaunchIntro::setPhase(LaunchPhase p) {
    if (phase_ == p) return;
    phase_ = p;
    emit phaseChanged(p);
}

}  // namespace qrd
