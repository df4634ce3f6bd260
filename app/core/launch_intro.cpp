#include "app/core/launch_intro.h"

namespace qrd {

namespace {
QPointer<LaunchIntro>& registered() {
    static QPointer<LaunchIntro> intro;
    return intro;
}
}  // namespace

LaunchIntro* LaunchIntro::maybe() { return registered().data(); }

void LaunchIntro::registerIntro(LaunchIntro* intro) { registered() = intro; }

void LaunchIntro::land(const QRectF& rect) {
    if (phase_ != LaunchPhase::awaitingSlot) return;
    slot_ = rect;
    setPhase(LaunchPhase::flight);
}

void LaunchIntro::setPhase(LaunchPhase p) {
    if (phase_ == p) return;
    phase_ = p;
    emit phaseChanged(p);
}

}  // namespace qrd
