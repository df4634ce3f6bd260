#pragma once
// The mark's hand-over from the splash to the title bar: a layer over the
// whole window (key "splash.flight") fades a veil away while the mark
// travels from the splash position into the slot the title bar reports. When
// no slot is reported within 1 s, the mark and veil fade where they stand.
#include <QPointer>
#include <optional>
#include <QWidget>

#include "app/components/common/mark_painter.h"
#include "app/core/reactive/scheduler.h"

class QVariantAnimation;

namespace qrd {

class LaunchIntro;

class MarkFlight : public QWidget {
public:
    static constexpr int flightMs = 420;
    static constexpr int fallbackAfterMs = 1000;
    static constexpr int fallbackMs = 240;

    // Starts the flight over `window`; returns the layer, or null when there
    // is no intro registered, the program started hidden or no window.
    static MarkFlight* start(QWidget* window, Scheduler& scheduler = Scheduler::system());

    bool fallback() const { return fallback_; }
    double progress() const { return v_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MarkFlight(QWidget* window, LaunchIntro& intro, Scheduler& scheduler);
    ~MarkFlight() override;
    void follow();
    void run(int durationMs);
    void complete();

    LaunchIntro& intro_;
    Scheduler& scheduler_;
    std::optional<Scheduler::TimerId> timer_;
    QVariantAnimation* animation_;
    bool fallback_ = false;
    bool done_ = false;
    double v_ = 0;
};

}  // namespace qrd
