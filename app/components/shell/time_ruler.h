#pragma once
// The time ruler strip of the shell's header on the logsheet, diesel and
// downtime pages: the shift filter button, the painted ruler (ticks, the
// look-ahead block, badges, the page's marks, the playhead) with its scrub
// and pan gestures, and the go-live control.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/reactive/scheduler.h"
#include "app/core/shell/shell_filter.h"
#include "app/core/time_range.h"

class QPropertyAnimation;

namespace qrd {

class ShiftFilterButton;

using RulerClock = std::function<QDateTime()>;

// What the logsheet publishes: labelled hour starts and marked hours.
struct RulerMarks {
    QList<QPair<QDateTime, QString>> labels;
    QList<QDateTime> hours;
    bool operator==(const RulerMarks&) const = default;
};

class TimeRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepaintSeconds = 20;

    struct Params {
        int height = 44;
        std::optional<RulerMarks> marks{};
        RulerClock clock{};
        TimeRange window{};
        std::function<void(const TimeRange&)> onPan{};  // none: no panning
        std::optional<QDateTime> time{};
        std::function<void(const QDateTime&)> onScrub{};
        // Left (-1) and Right (+1) with the ruler focused; none: the keys
        // scrub to the hour before or after the playhead.
        std::function<void(int)> onStep{};
        // (hours before the current hour, text); drawn only without marks.
        QList<QPair<int, QString>> badges{};
    };
    explicit TimeRuler(Params params, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~TimeRuler() override;

    // New inputs from the shell; the gesture in progress carries on.
    void setInputs(const TimeRange& window, const std::optional<QDateTime>& time,
                   const std::optional<RulerMarks>& marks, std::function<void(const TimeRange&)> onPan);
    const Params& params() const { return p_; }
    bool scrubbing() const { return scrubbing_; }
    double panRemainder() const { return panRemainder_; }
    // The instant painted as the present (taken from the clock on each rebuild).
    const QDateTime& now() const { return now_; }
    QSize sizeHint() const override { return {400, p_.height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void tick();
    void step(int by);
    void scrubAt(double x);
    void panBy(double dx);
    void endDrag();
    QDateTime head() const;
    void updateCursor();

    Params p_;
    Scheduler& scheduler_;
    Scheduler::TimerId timer_ = 0;
    QDateTime now_;
    bool scrubbing_ = false;
    bool nearHead_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    double pressX_ = 0;
    double lastX_ = 0;
    double panRemainder_ = 0;
};

// The pill that returns to the live view; it slides out while live.
class GoLiveControl : public QWidget {
    Q_OBJECT
public:
    GoLiveControl(bool live, std::function<void()> onTap, bool compact, QWidget* parent = nullptr);
    void setLive(bool live);
    bool live() const { return live_; }
    QString text() const;
    int slotWidth() const { return compact_ ? 76 : 104; }
    QWidget* pill() const { return pill_; }

private:
    bool live_;
    bool compact_;
    QWidget* pill_;
    QPropertyAnimation* width_ = nullptr;
};

class RulerBar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        ShellFilter filter;
        ShiftSpec spec{};
        RulerClock clock{};
        std::optional<QDateTime> scrubTime{};
        std::function<void(const ShellFilter&)> onFilterChanged{};
        std::function<void(const QDateTime&)> onScrub{};
        std::function<void(int)> onStep{};
        std::function<void()> onGoLive{};
        bool compact = false;
        std::optional<RulerMarks> marks{};
    };
    explicit RulerBar(Params params, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    // The shell's new values; the widgets stay, so a drag is not cut short.
    void setInputs(const ShellFilter& filter, const ShiftSpec& spec, const std::optional<QDateTime>& scrubTime,
                   const std::optional<RulerMarks>& marks);
    static bool isLive(const ShellFilter& filter, const std::optional<QDateTime>& scrubTime, const QDateTime& now);
    // Panning is offered for shift, day and custom windows only.
    static bool pans(RulerPeriod period);

    TimeRuler* ruler() const { return ruler_; }
    GoLiveControl* goLive() const { return goLive_; }
    ShiftFilterButton* filterButton() const { return button_; }

private:
    std::function<void(const TimeRange&)> panFor(RulerPeriod period);
    Params p_;
    ShiftFilterButton* button_;
    TimeRuler* ruler_;
    GoLiveControl* goLive_;
};

}  // namespace qrd
