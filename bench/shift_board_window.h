#pragma once
// What the shift boards' benchmarks share: a board over a source in a window
// 1440 wide under a shimmer scope, the frame a change leaves, and the median
// of a call's time.
//
//   BoardWindow<TallyClerkBoard> w(source);
//   const double us = medianMicros(200, [&] { revision.notify(); BoardWindow<TallyClerkBoard>::frame(); });
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "app/components/common/skeleton.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"

namespace qrd::bench {

template <class Board>
struct BoardWindow {
    QWidget window;
    Board* board = nullptr;
    explicit BoardWindow(ShiftSupervisorSource& source) {
        window.resize(1440, 900);
        auto* v = new QVBoxLayout(&window);
        v->setContentsMargins(20, 20, 20, 20);
        board = new Board(source, [](NavId id) { return id == NavId::logsheet; }, [](const QDateTime&, const QString&) {});
        auto* column = new QWidget;
        auto* inner = new QVBoxLayout(column);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(board);
        inner->addStretch(1);
        v->addWidget(new ShimmerScope(column));
        window.show();
        settle();
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The frame after a change: what it left to lay out and to paint.
    static void frame() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Microseconds a call takes, at the median of `runs`.
template <class F>
double medianMicros(int runs, F f) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times << t.nsecsElapsed() / 1000.0;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace qrd::bench
