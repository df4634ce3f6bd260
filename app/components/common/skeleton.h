#pragma once
// Loading placeholders. One ShimmerScope per page owns one timer; every leaf
// below it paints the same light band sweeping left to right across the whole
// scope, so a page's placeholders shimmer as one surface. A SkeletonSlot keeps
// the height its real content had at a width and holds it while loading, so
// the page does not jump when the data arrives.
#include "app/components/common/skeleton_math.h"
#include "app/theme/app_tokens.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace qrd {



struct SkeletonTone {
    QColor base;
    QColor highlight;
    bool operator==(const SkeletonTone&) const = default;
    QString toString() const;

    static SkeletonTone of(const QWidget* w);        // placeholders on cards
    static SkeletonTone onCanvas(const QWidget* w);  // placeholders on the page background
};

// The one animation of a scope, the scope box the band spans, and the height memory.
class ShimmerController : public QObject {
    Q_OBJECT
public:
    // elapsedUs: time since the ticker started, in microseconds; defaults to a
    // real clock. Tests pass a virtual one and call tick().
    explicit ShimmerController(QObject* parent = nullptr);

    int leafCount() const { return leafCount_; }
    qreal phase() const { return phase_; }
    bool running() const { return running_; }
    QWidget* scopeBox() const { return scopeBox_.data(); }
    void setScopeBox(QWidget* box) { scopeBox_ = box; }

    void attach();
    void detach();
    void publish(qreal phase);
    void recordHeight(const QString& slot, qreal width, qreal height) { memory_.record(slot, width, height); }
    std::optional<qreal> heightOf(const QString& slot, qreal width) { return memory_.heightOf(slot, width); }

    bool animationsEnabled() const { return animationsEnabled_; }
    void setAnimationsEnabled(bool enabled);

    // One displayed frame, `elapsedUs` after the ticker started: moves the
    // band on every second frame.
    void tick(qint64 elapsedUs);
    // Runs a pending reconcile now (it normally runs after the current frame).
    void reconcileNow();
    // The clock the frame timer reads; replaced by tests.
    void setClock(std::function<qint64()> elapsedUs) { clock_ = std::move(elapsedUs); }
    void setFrameTimerEnabled(bool on) { frameTimerEnabled_ = on; }

signals:
    void phaseChanged(qreal phase);

private:
    void scheduleReconcile();
    void start();
    void stop();

    int leafCount_ = 0;
    qreal phase_ = -1;
    QPointer<QWidget> scopeBox_;
    skeleton::HeightMemory memory_;
    bool animationsEnabled_ = true;
    bool reconcilePending_ = false;
    bool running_ = false;
    bool frameTimerEnabled_ = true;
    int ticks_ = 0;
    QTimer frames_;
    QElapsedTimer started_;
    std::function<qint64()> clock_;
};

class ShimmerScope : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerScope(QWidget* child = nullptr, QWidget* parent = nullptr);
    ShimmerController& controller() { return controller_; }
    void setChild(QWidget* child);
    // The controller of the nearest enclosing scope, or null.
    static ShimmerController* maybeOf(const QWidget* w);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    ShimmerController controller_;
    QPointer<QWidget> child_;
};

// Base of the drawn leaves: hooks to the scope while shown.
class SkeletonLeaf : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonLeaf(QWidget* parent = nullptr) : QWidget(parent) {}
    ~SkeletonLeaf() override;
    ShimmerController* shimmer() const { return shimmer_.data(); }

protected:
    virtual SkeletonTone tone() const { return SkeletonTone::of(this); }
    // The fill for this leaf now: flat base, or the band's gradient when it touches the leaf.
    QBrush brush() const;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void hook();
    void unhook();
    QPointer<ShimmerController> shimmer_;
    QMetaObject::Connection repaint_;
};

class SkeletonBox : public SkeletonLeaf {
    Q_OBJECT
public:
    struct Options {
        std::optional<qreal> width;
        std::optional<qreal> widthFactor;
        qreal height = 12;
        qreal radius = 6;
        bool onCanvas = false;
    };
    explicit SkeletonBox(Options o, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, int(std::ceil(boxHeight()))}; }
    // The painted rectangle in this widget.
    QRectF boxRect() const;

protected:
    SkeletonTone tone() const override;
    void paintEvent(QPaintEvent*) override;
    virtual qreal boxHeight() const { return o_.height; }
    Options o_;
};

class SkeletonBars : public SkeletonLeaf {
    Q_OBJECT
public:
    SkeletonBars(int count, qreal height, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, int(height_)}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_;
    qreal height_;
};

// One line of text of a style: a bar 0.62 of the font size, vertically
// centred in the line's height.
class SkeletonLine : public SkeletonBox {
    Q_OBJECT
public:
    SkeletonLine(const TextStyle& style, std::optional<qreal> widthFactor = 0.6,
                 std::optional<qreal> width = std::nullopt, QWidget* parent = nullptr);
    static qreal lineBox(const TextStyle& style, qreal textScale = 1.0);

protected:
    qreal boxHeight() const override { return bar_; }

private:
    qreal bar_;
};

class SkeletonChip : public SkeletonBox {
    Q_OBJECT
public:
    SkeletonChip(qreal width, qreal height, qreal radius = 6, QWidget* parent = nullptr)
        : SkeletonBox({width, std::nullopt, height, radius, false}, parent) {}
};

// A placeholder layout presented to assistive technology as one element, "Loading".
class SkeletonCard : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonCard(QWidget* child, QWidget* parent = nullptr);
};

class SkeletonSlot : public QWidget {
    Q_OBJECT
public:
    SkeletonSlot(const QString& slot, QWidget* child, bool loading, QWidget* parent = nullptr);
    void setLoading(bool loading);
    bool loading() const { return loading_; }
    void setChild(QWidget* child);
    QString slotName() const { return slot_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height of the region at a width, as a query without side effects on
    // the last width: the held height (falling back to the one at the last
    // laid-out width), else the child's.
    int intrinsicHeight(int w) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // The child asked for another size (its content changed): the slot has
    // no layout of its own to pass that on, so it tells its parent itself.
    bool event(QEvent* e) override;

private:
    std::optional<qreal> held(qreal width, bool fallback) const;
    int childHeight(int w) const;
    QString slot_;
    QPointer<QWidget> child_;
    bool loading_;
    std::optional<int> lastWidth_;
};

}  // namespace qrd
