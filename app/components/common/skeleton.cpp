/*
 * Draws loading placeholders whose shimmer comes from one controller per scope. A leaf that
 * becomes visible finds the nearest scope above it and attaches; the first attach schedules a
 * reconcile that can start the frame timer, and the last detach schedules one that stops it. Ticks
 * publish a phase, the signal makes attached leaves repaint, and brush() turns the phase into a
 * gradient placed relative to the scope, so separate widgets show parts of one band. SkeletonSlot
 * uses the same controller as its height memory, so a slot outside a scope neither records nor
 * holds a height.
 */
#include "app/components/common/skeleton.h"

#include <QEvent>

#include "app/core/motion.h"
#include "app/core/perf.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace qrd {

// ---- tone ----

namespace {
bool isDark(const QWidget* w) { return AppThemeContext::of(w).brightness == Brightness::dark; }
}  // namespace

QString SkeletonTone::toString() const {
    return QStringLiteral("SkeletonTone(%1, %2)")
        .arg(base.name(QColor::HexArgb), highlight.name(QColor::HexArgb));
}

SkeletonTone SkeletonTone::of(const QWidget* w) {
    const ColorScheme& s = AppThemeContext::scheme(w);
    if (!isDark(w)) return {s.surfaceContainerHighest, s.surfaceContainerLow};
    return {s.surfaceContainerHighest, AppThemeContext::appColors(w).rule};
}

SkeletonTone SkeletonTone::onCanvas(const QWidget* w) {
    const ColorScheme& s = AppThemeContext::scheme(w);
    if (!isDark(w)) return {s.outlineVariant, s.surfaceContainerLow};
    return {s.surfaceContainerHigh, AppThemeContext::appColors(w).rule};
}

// ---- controller ----

ShimmerController::ShimmerController(QObject* parent) : QObject(parent) {
    frames_.setInterval(16);
    // Nanoseconds divided by 1000 give the microseconds that tick() expects; a clock passed to
    // setClock() must use the same unit.
    clock_ = [this] { return started_.nsecsElapsed() / 1000; };
    connect(&frames_, &QTimer::timeout, this, [this] { tick(clock_()); });
}

void ShimmerController::attach() {
    // Only the step from 0 to 1 leaf matters here. The decision is deferred, so leaves that hide
    // and show again within one event do not stop and restart the band.
    if (leafCount_++ == 0) scheduleReconcile();
}

void ShimmerController::detach() {
    leafCount_ = std::max(0, leafCount_ - 1);
    if (leafCount_ <= 0) scheduleReconcile();
}

void ShimmerController::publish(qreal phase) {
    // An unchanged phase emits nothing, so the repeated -1 during the start delay costs no
    // repaints.
    if (phase == phase_ && !std::isnan(phase)) return;
    phase_ = phase;
    emit phaseChanged(phase_);
}

void ShimmerController::setAnimationsEnabled(bool enabled) {
    if (enabled == animationsEnabled_) return;
    animationsEnabled_ = enabled;
    scheduleReconcile();
}

void ShimmerController::tick(qint64 elapsedUs) {
    qint64 t = elapsedUs - skeleton::kStartDelayMs * 1000LL;
    if (t < 0) {
        publish(-1);
        return;
    }
    // ticks_ counts only frames after the start delay, so the first of them publishes, the next is
    // skipped, and so on. With the 16 ms timer the band moves about every 32 ms.
    if (ticks_++ % 2 == 1) return;  // the band moves on every second frame
    publish(skeleton::phaseAt(elapsedUs));
}

void ShimmerController::scheduleReconcile() {
    if (reconcilePending_) return;
    reconcilePending_ = true;
    // The zero timer fires from the event loop, after the current call chain has finished changing
    // the leaf count. If reconcileNow() was called directly in between, the flag is already clear
    // and this shot does nothing.
    QTimer::singleShot(0, this, [this] {
        if (reconcilePending_) reconcileNow();
    });
}

void ShimmerController::reconcileNow() {
    reconcilePending_ = false;
    bool shouldRun = leafCount_ >= 1 && animationsEnabled_ && !Motion::animationsDisabled();
    if (!shouldRun) {
        stop();
        // Publishing after the stop makes attached leaves repaint in their flat base colour
        // instead of freezing with the band halfway.
        publish(-1);
    } else if (!running_) {
        // A controller that is already running is left alone: start() resets the clock, which
        // would throw the band back to its start delay.
        start();
    }
}

void ShimmerController::start() {
    ticks_ = 0;
    Perf::note(QStringLiteral("dash.shimmer start leaves=") + QString::number(leafCount_));
    started_.start();
    running_ = true;
    // With the frame timer disabled the controller still counts as running, and the band moves
    // only when tick() is called from outside.
    if (frameTimerEnabled_) frames_.start();
}

void ShimmerController::stop() {
    frames_.stop();
    running_ = false;
}

// ---- scope ----

ShimmerScope::ShimmerScope(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    controller_.setScopeBox(this);
    setChild(child);
}

void ShimmerScope::setChild(QWidget* child) {
    if (child_) {
        layout()->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child) layout()->addWidget(child);
}

ShimmerController* ShimmerScope::maybeOf(const QWidget* w) {
    // The search begins at the parent, so a scope passed in finds the scope around it, not itself.
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* scope = qobject_cast<const ShimmerScope*>(p)) {
            return const_cast<ShimmerController*>(&scope->controller_);
        }
    }
    return nullptr;
}

// A scope that is hidden (a covered page) mutes its ticker.
void ShimmerScope::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    controller_.setAnimationsEnabled(true);
}

void ShimmerScope::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    controller_.setAnimationsEnabled(false);
}

// ---- leaves ----

SkeletonLeaf::~SkeletonLeaf() { unhook(); }

void SkeletonLeaf::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    hook();
}

void SkeletonLeaf::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    unhook();
}

void SkeletonLeaf::hook() {
    ShimmerController* c = ShimmerScope::maybeOf(this);
    // A repeated show under the same scope stops here; otherwise the leaf would be counted twice
    // but detached once, and the timer would keep running. It also covers a leaf with no scope
    // before or now.
    if (c == shimmer_.data()) return;
    unhook();
    shimmer_ = c;
    if (!c) return;
    repaint_ = connect(c, &ShimmerController::phaseChanged, this, [this] { update(); });
    c->attach();
}

void SkeletonLeaf::unhook() {
    // shimmer_ is a QPointer, so it is null once the scope has been destroyed. There is then no
    // count to lower, and Qt has already dropped the connection.
    if (!shimmer_) return;
    disconnect(repaint_);
    shimmer_->detach();
    shimmer_ = nullptr;
}

QBrush SkeletonLeaf::brush() const {
    const SkeletonTone t = tone();
    ShimmerController* c = shimmer_.data();
    if (!c || c->phase() < 0) return t.base;
    QWidget* box = c->scopeBox();
    if (!box || !box->isVisible() || box->width() <= 0) return t.base;
    const QWidget* top = window();
    // Both left edges are mapped to the window, so the difference is the leaf's offset in the
    // scope however deeply it is nested. A leaf at x 130 in a scope at x 30 gets 100.
    qreal d = mapTo(top, QPoint(0, 0)).x() - box->mapTo(top, QPoint(0, 0)).x();
    auto b = skeleton::band(c->phase(), box->width(), d, width());
    if (!b) return t.base;
    QLinearGradient g(b->left, 0, b->left + b->width, 0);
    g.setColorAt(0, t.base);
    g.setColorAt(0.5, t.highlight);
    g.setColorAt(1, t.base);
    // Padding extends the end colours, both the base tone, so the parts of the leaf outside the
    // band stay flat.
    g.setSpread(QGradient::PadSpread);
    return g;
}

SkeletonBox::SkeletonBox(Options o, QWidget* parent) : SkeletonLeaf(parent), o_(o) {
    setSizePolicy(o_.width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Rounded up so that a fractional height is not cut off: 16.8 becomes 17.
    setFixedHeight(int(std::ceil(o_.height)));
    if (o_.width) setFixedWidth(int(std::ceil(*o_.width)));
}

QSize SkeletonBox::sizeHint() const {
    return {int(std::ceil(o_.width.value_or(0))), int(std::ceil(o_.height))};
}

SkeletonTone SkeletonBox::tone() const {
    return o_.onCanvas ? SkeletonTone::onCanvas(this) : SkeletonTone::of(this);
}

QRectF SkeletonBox::boxRect() const {
    qreal w = skeleton::boxWidth(o_.width, o_.widthFactor, width());
    // boxHeight() is virtual and may be less than the widget's height, as in SkeletonLine. For a
    // 14 px font without a line height the widget is 17 px high and the bar 8.68, so it starts at
    // 4.16.
    qreal h = std::min<qreal>(boxHeight(), height());
    return QRectF(0, (height() - h) / 2, w, h);
}

void SkeletonBox::paintEvent(QPaintEvent*) {
    QRectF r = boxRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush());
    qreal radius = skeleton::boxRadius(o_.radius, r.width(), r.height());
    p.drawRoundedRect(r, radius, radius);
}

SkeletonBars::SkeletonBars(int count, qreal height, QWidget* parent)
    : SkeletonLeaf(parent), count_(count), height_(height) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(height)));
}

void SkeletonBars::paintEvent(QPaintEvent*) {
    skeleton::BarsLayout layout = skeleton::bars(width(), height(), count_);
    if (layout.bars.isEmpty()) return;
    QPainterPath path;
    const qreal r = layout.radius;
    for (const QRectF& bar : layout.bars) {
        // Rounded top corners, square bottom corners.
        QPainterPath one;
        one.moveTo(bar.left(), bar.bottom());
        one.lineTo(bar.left(), bar.top() + r);
        one.quadTo(bar.left(), bar.top(), bar.left() + r, bar.top());
        one.lineTo(bar.right() - r, bar.top());
        one.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + r);
        one.lineTo(bar.right(), bar.bottom());
        one.closeSubpath();
        path.addPath(one);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, brush());
}

qreal SkeletonLine::lineBox(const TextStyle& style, qreal textScale) {
    const qreal size = style.size > 0 ? style.size : 14;
    std::optional<qreal> factor;
    // The style gives its line height in pixels while the math takes a factor of the font size: 24
    // over 16 gives 1.5, which multiplies back to 24 at scale 1.
    if (style.lineHeight > 0) factor = style.lineHeight / size;
    return skeleton::lineBox(size, factor, textScale);
}

SkeletonLine::SkeletonLine(const TextStyle& style, std::optional<qreal> widthFactor,
                           std::optional<qreal> width, QWidget* parent)
    : SkeletonBox({width, width ? std::nullopt : widthFactor, lineBox(style), 6, false}, parent),
      bar_(skeleton::lineBar(style.size > 0 ? style.size : 14, 1.0)) {}

SkeletonCard::SkeletonCard(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    setAccessibleName(QStringLiteral("Loading"));
    setObjectName(QStringLiteral("skeleton.card"));
}

// ---- slot ----

SkeletonSlot::SkeletonSlot(const QString& slot, QWidget* child, bool loading, QWidget* parent)
    : QWidget(parent), slot_(slot), loading_(loading) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setChild(child);
}

void SkeletonSlot::setChild(QWidget* child) {
    // Passing the current child again keeps it; only a replaced child is deleted, and not until
    // control returns to the event loop.
    if (child_ && child_ != child) child_->deleteLater();
    child_ = child;
    if (child) {
        child->setParent(this);
        // Under a slot not shown yet the child shows with it; shown now, it
        // would lay itself out at a child's first size before the slot
        // gives it its width.
        if (child->isHidden()) child->show();
    }
    updateGeometry();
}

void SkeletonSlot::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    updateGeometry();
    // The slot may keep its size, in which case no resize event would come, so the child is laid
    // out again here. When loading ends this also records the present height; a later resize at
    // the same width overwrites it.
    if (width() > 0) resizeEvent(nullptr);
}

std::optional<qreal> SkeletonSlot::held(qreal width, bool fallback) const {
    if (!loading_) return std::nullopt;
    ShimmerController* c = ShimmerScope::maybeOf(this);
    if (!c) return std::nullopt;
    if (auto h = c->heightOf(slot_, width)) return h;
    // Only intrinsicHeight() asks for this fallback. The layout path needs a height recorded at
    // the exact width, since content wraps differently at another one.
    if (fallback && lastWidth_) return c->heightOf(slot_, *lastWidth_);
    return std::nullopt;
}

int SkeletonSlot::childHeight(int w) const {
    if (!child_) return 0;
    int h = child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height();
    // A child's own height answer need not respect its minimum and maximum, so they are applied
    // here. A plain widget's size hint of -1 becomes at least 0.
    return std::clamp(h, child_->minimumHeight(), child_->maximumHeight());
}

int SkeletonSlot::heightForWidth(int w) const {
    if (auto h = held(w, false)) return int(std::ceil(*h));
    return childHeight(w);
}

int SkeletonSlot::intrinsicHeight(int w) const {
    if (auto h = held(w, true)) return int(std::ceil(*h));
    return childHeight(w);
}

QSize SkeletonSlot::sizeHint() const {
    int w = width() > 0 ? width() : (child_ ? child_->sizeHint().width() : 0);
    return {child_ ? child_->sizeHint().width() : 0, heightForWidth(w)};
}

QSize SkeletonSlot::minimumSizeHint() const {
    return {child_ ? child_->minimumSizeHint().width() : 0, 0};
}

bool SkeletonSlot::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        if (width() > 0) resizeEvent(nullptr);
    }
    return QWidget::event(e);
}

void SkeletonSlot::resizeEvent(QResizeEvent* e) {
    // A null event comes from setLoading() and event(), which only want the child laid out again;
    // the base class must not receive it.
    if (e) QWidget::resizeEvent(e);
    const int w = width();
    std::optional<qreal> h = held(w, false);
    if (child_) {
        // Holding: the child is at least the held height; taller content is
        // clipped by the slot.
        int ch = h ? std::max(int(std::ceil(*h)), childHeight(w)) : height();
        // With 180 held, a child wanting 120 gets 180, while one wanting 240 gets 240 and loses
        // what exceeds the slot.
        child_->setGeometry(0, 0, w, ch);
    }
    // Heights are recorded only outside loading, so a placeholder's height never replaces that of
    // the real content.
    if (!h && !loading_) {
        if (ShimmerController* c = ShimmerScope::maybeOf(this)) c->recordHeight(slot_, w, height());
    }
    lastWidth_ = w;
}

}  // namespace qrd
