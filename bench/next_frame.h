#pragma once
// The next frame of an offscreen window: the layouts that were asked for,
// then the paint of what was marked changed, into the window's backing store
// (a whole-window repaint is not what a change costs).
#include <QApplication>
#include <QEvent>

namespace qrd::bench {

inline void nextFrame() {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

}  // namespace qrd::bench
