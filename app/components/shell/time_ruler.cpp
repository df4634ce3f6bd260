/*
 * Paints a strip of time with a playhead, turns clicks, drags and arrow keys on it into callbacks,
 * and sets it between a filter chip and a pill that returns to live. Values come down through
 * RulerBar::setInputs to the three child widgets, and picks go up through callbacks given at
 * construction. A scrub is reported but not stored, so the playhead moves once the owner hands the
 * new time back. A pan moves the ruler's own window first and is then reported. The present
 * instant is cached in now_, which the timer and setInputs refresh, so painting and hit testing
 * work from the same value.
 */
#include "app/components/shell/time_ruler.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <cmath>

#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/components/shell/shift_filter_button.h"
#include "app/core/reactive/guard.h"
#include "app/core/shell/ruler_plan.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// Sizes are rounded to whole pixels, so 9.5 becomes 10, and kept at 1 or more because Qt rejects a
// pixel size of zero. The tabular family gives digits one width, which keeps time labels steady as
// they change.
QFont rulerFont(double size, int weight, bool tabular) {
    QFont f(tabular ? kInterTabularFamily : kInterFamily);
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QPointF snap(double x, double y) { return {std::round(x), std::round(y)}; }

// A text centred on (cx, top edge or centre) as the ruler lays it out.
void drawText(QPainter& p, const QString& text, const QFont& font, const QColor& colour, double cx, double y,
              bool centreY) {
    // QPainter takes the baseline when it draws text at a point, so the ascent is added to the top
    // edge. The same font must be used for measuring and drawing, or the text drifts off centre.
    QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    const double top = centreY ? y - fm.height() / 2 : y;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(snap(cx - w / 2, top + fm.ascent()), text);
}

// A pill 16 px high centred on (cx, cy), with 6 px of room on both sides of the text: a text 20 px
// wide at cx 100 gives a box from 84 to 116. Pen width 0 is Qt's cosmetic one-pixel line.
void badge(QPainter& p, const QString& text, double cx, double cy, const AppThemeData& t) {
    const QFont f = rulerFont(9, 600, true);
    const double w = QFontMetricsF(f).horizontalAdvance(text) + 12;
    const QRectF box(cx - w / 2, cy - 8, w, 16);
    p.setPen(QPen(t.scheme.outlineVariant, 0));
    p.setBrush(t.scheme.surfaceContainer);
    p.drawRoundedRect(box, 8, 8);
    drawText(p, text, f, t.scheme.onSurfaceVariant, cx, cy, true);
}

void playhead(QPainter& p, double x, double b, const QColor& colour) {
    p.setPen(QPen(colour, 1.4));
    p.drawLine(QPointF(x, 6), QPointF(x, b + 2));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(x, 6), 3.2, 3.2);
}

void glyph(QPainter& p, double cx, double cy, const QColor& colour, qreal dpr) {
    const QImage image = renderTintedIcon(shellIconAsset(QStringLiteral("schedule_add")), 11, colour, dpr);
    if (!image.isNull()) p.drawImage(QPointF(std::round(cx - 5.5), std::round(cy - 5.5)), image);
}

}  // namespace

// The clock is read here so that now_ is valid before the first paint. The scheduler is held by
// reference and has to outlive the ruler, whose destructor still calls it.
TimeRuler::TimeRuler(Params params, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), p_(std::move(params)), scheduler_(scheduler) {
    setObjectName(QStringLiteral("ruler"));
    setFixedHeight(p_.height);
    setMinimumWidth(40);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Tab reaches the ruler; Left and Right then step the hour.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Time ruler"));
    now_ = p_.clock ? p_.clock() : QDateTime::currentDateTime();
    updateCursor();
    timer_ = scheduler_.singleShot(std::chrono::seconds(kRepaintSeconds), [this] { tick(); });
}

// The pending callback captures this, so it has to be cancelled before the widget is gone.
TimeRuler::~TimeRuler() { scheduler_.cancel(timer_); }

// Arms the next one-shot first, so timer_ holds the id of the pending call for the destructor to
// cancel. A repaint follows if the clock has moved by a whole second or more in either direction,
// so a clock that stands still costs no painting.
void TimeRuler::tick() {
    timer_ = scheduler_.singleShot(std::chrono::seconds(kRepaintSeconds), [this] { tick(); });
    const QDateTime next = p_.clock ? p_.clock() : QDateTime::currentDateTime();
    if (std::llabs(now_.secsTo(next)) >= 1) {
        now_ = next;
        update();
    }
}

void TimeRuler::setInputs(const TimeRange& window, const std::optional<QDateTime>& time,
                          const std::optional<RulerMarks>& marks, std::function<void(const TimeRange&)> onPan) {
    // Compared before the fields below are overwritten. onPan is left out because std::function
    // objects cannot be compared; a change there shows in the cursor, not in the painting.
    const bool changed = !(window == p_.window) || time != p_.time || marks != p_.marks;
    p_.window = window;
    p_.time = time;
    p_.marks = marks;
    p_.onPan = std::move(onPan);
    const QDateTime next = p_.clock ? p_.clock() : QDateTime::currentDateTime();
    const bool moved = std::llabs(now_.secsTo(next)) >= 1;
    if (moved) now_ = next;
    updateCursor();
    if (changed || moved) update();
}

void TimeRuler::updateCursor() { setCursor(p_.onPan ? Qt::OpenHandCursor : Qt::PointingHandCursor); }

// The instant under the playhead: the scrubbed time when one is set, else the cached present. Hit
// testing and key steps both start from it.
QDateTime TimeRuler::head() const { return p_.time.value_or(now_); }

void TimeRuler::scrubAt(double x) {
    if (!p_.onScrub) return;
    const QDateTime at = ruler::scrubAt(p_.window, x, width());
    guard(QStringLiteral("ruler scrub"), [&] { p_.onScrub(at); });
}

// Pointer travel too small to move the window is kept in panRemainder_ and added to the next call,
// so a slow drag is not lost. Storing the new window before the callback lets the next mouse move
// build on it even if the owner has not answered yet.
void TimeRuler::panBy(double dx) {
    if (!p_.onPan) return;
    const ruler::PanStep step = ruler::panBy(p_.window, panRemainder_, dx, width());
    panRemainder_ = step.remainder;
    if (!step.moved) return;
    p_.window = *step.moved;  // the next update moves on from here
    const TimeRange moved = *step.moved;
    guard(QStringLiteral("ruler pan"), [&] { p_.onPan(moved); });
}

void TimeRuler::endDrag() {
    scrubbing_ = false;
    dragging_ = false;
    pressed_ = false;
    panRemainder_ = 0;
}

// A press decides what a later drag will mean, scrub near the playhead or pan elsewhere, but
// reports nothing. The decision is taken once, because the playhead itself moves during a scrub.
void TimeRuler::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const double x = e->position().x();
    nearHead_ = ruler::nearHead(p_.window, head(), x, width());
    pressed_ = true;
    dragging_ = false;
    pressX_ = lastX_ = x;
}

void TimeRuler::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const double x = e->position().x();
    if (!dragging_) {
        // With a press at 100, a move to 101 is ignored and a move to 102 starts the drag. lastX_
        // is still 100 then, so a pan receives the full 2 px and the threshold swallows nothing.
        if (std::abs(x - pressX_) < 2) return;  // not yet a drag
        dragging_ = true;
        scrubbing_ = nearHead_;
        if (scrubbing_) scrubAt(pressX_);
    }
    if (scrubbing_) {
        scrubAt(x);
    } else {
        panBy(x - lastX_);
    }
    lastX_ = x;
}

void TimeRuler::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    // A press without a drag is a click, which scrubs to the pointer. A click on the playhead is
    // ignored, so grabbing it without moving does not shift the time by a few pixels.
    if (!dragging_ && !nearHead_) scrubAt(e->position().x());
    endDrag();
}

// onStep takes over the keys completely when it is set. Otherwise the head is cut down to its
// local hour before the step is added: from 10:25, Right reports 11:00 and Left reports 09:00.
void TimeRuler::step(int by) {
    if (p_.onStep) {
        guard(QStringLiteral("ruler step"), [&] { p_.onStep(by); });
        return;
    }
    if (!p_.onScrub) return;
    const QDateTime at = head().toLocalTime();
    const QDateTime hour = QDateTime(at.date(), QTime(at.time().hour(), 0)).addSecs(3600LL * by);
    guard(QStringLiteral("ruler scrub"), [&] { p_.onScrub(hour); });
}

void TimeRuler::keyPressEvent(QKeyEvent* e) {
    // On macOS the arrow keys carry the keypad modifier, so it has to be accepted beside no
    // modifier at all. Other combinations go to QWidget, which lets them travel on to the parent.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
            e->accept();
            step(e->key() == Qt::Key_Left ? -1 : 1);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void TimeRuler::focusInEvent(QFocusEvent* e) {
    // paintEvent draws the focus ring from hasFocus(), so both focus events ask for a repaint.
    update();
    QWidget::focusInEvent(e);
}

void TimeRuler::focusOutEvent(QFocusEvent* e) {
    update();
    QWidget::focusOutEvent(e);
}

void TimeRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = AppThemeContext::of(this);
    const double W = width();
    const double H = height();
    // The base line on which the ticks stand, with labels below it and badges above: 27.28 at a
    // height of 44, 24.8 at 40.
    const double B = 0.62 * H;
    const TimeRange& w = p_.window;
    if (hasFocus()) {
        // The focus ring, under the ticks and the playhead.
        p.setPen(QPen(t.scheme.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    // For a window under a minute nothing but the focus ring is drawn, and no position is worked
    // out from so short a span.
    if (w.seconds() < 60) return;
    // The position can lie outside the strip, so the code below tests or clamps it before drawing.
    const auto x = [&](const QDateTime& at) { return ruler::paintX(w, at, W); };
    const bool timeMode = ruler::tickPlan(w).timeMode();

    // 1. ticks and labels
    for (const auto& tick : ruler::ticks(w, W)) {
        if (tick.major) {
            p.setPen(QPen(t.scheme.onSurfaceVariant, 1.2));
            p.drawLine(QPointF(tick.x, B - 7), QPointF(tick.x, B));
        } else {
            p.setPen(QPen(t.scheme.outline, 1.0));
            p.drawLine(QPointF(tick.x, B - 4), QPointF(tick.x, B));
        }
        if (!tick.label) continue;
        const bool timeLabel = timeMode && !tick.bold;
        const QFont f = rulerFont(9.5, tick.bold ? 700 : 500, timeLabel);
        const double cx = ruler::labelCentre(tick.x, QFontMetricsF(f).horizontalAdvance(*tick.label), W);
        drawText(p, *tick.label, f, tick.bold ? t.scheme.onSurface : t.scheme.onSurfaceVariant, cx, B + 5, false);
    }

    if (timeMode) {
        // 2. the look-ahead block
        const double x1 = x(now_.addSecs(30 * 60));
        const double x2 = x(now_.addSecs(70 * 60));
        if (x2 > 0 && x1 < W) {
            const QRectF block(QPointF(x1, B - 16), QPointF(x2, B - 2));
            QPainterPath path;
            path.addRoundedRect(block, 4, 4);
            p.save();
            // The clip trims the hatching to the rounded corners; restore() lifts it again so that
            // the outline and later layers are not cut.
            p.setClipPath(path);
            p.fillRect(block, t.scheme.surfaceContainerHigh);
            p.setPen(QPen(t.scheme.outline, 1.4));
            // The lines climb 14 px over 14 px, a 45 degree slope. Starting 14 px left of the
            // block fills its lower left corner too.
            for (double m = x1 - 14; m < x2; m += 6) p.drawLine(QPointF(m, B - 2), QPointF(m + 14, B - 16));
            p.restore();
            p.setPen(QPen(t.scheme.outline, 0));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            glyph(p, (x1 + x2) / 2, B - 25, t.scheme.onSurfaceVariant, devicePixelRatioF());
        }
        // 3. badges, only without marks
        if (!p_.marks && !p_.badges.isEmpty()) {
            const QDateTime local = now_.toLocalTime();
            const QDateTime hour(local.date(), QTime(local.time().hour(), 0));
            for (const auto& [k, text] : p_.badges) {
                // Counted back from the start of the current hour: at 10:25 a key of 2 lands on
                // 08:00. Badges within 16 px of an edge are dropped rather than cut.
                const double bx = x(hour.addSecs(-3600LL * k));
                if (bx > 16 && bx < W - 16) badge(p, text, bx, B - 10, t);
            }
        }
        // 4. marks
        if (p_.marks) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.colors.warn);
            for (const auto& at : p_.marks->hours) {
                // Clamping both ends leaves the visible part of an hour, and an hour outside the
                // window collapses to zero width and fails the test below. An hour from -20 to 40
                // is drawn from 1 to 39; the 1 px inset separates neighbours.
                const double a = std::clamp(x(at), 0.0, W);
                const double b = std::clamp(x(at.addSecs(3600)), 0.0, W);
                if (b - a >= 2) p.drawRoundedRect(QRectF(QPointF(a + 1, H - 3), QPointF(b - 1, H)), 1.5, 1.5);
            }
            for (const auto& [at, text] : p_.marks->labels) {
                // The label marks an hour's start but is drawn at its middle, so 08:00 is placed
                // at 08:30.
                const double lx = x(at.addSecs(30 * 60));
                if (lx > 12 && lx < W - 12) badge(p, text, lx, B - 10, t);
            }
        }
    }

    // 5./6. playhead
    const double nowX = x(now_);
    if (!p_.time) {
        // Without a scrubbed time the playhead shows the present, pinned to the nearer edge when
        // that lies outside the window.
        playhead(p, std::clamp(nowX, 0.0, W), B, t.scheme.onSurface);
        return;
    }
    // While scrubbed, the present is just a thin line and is left out when outside the window; the
    // playhead below is pinned to the edge instead.
    if (nowX >= 0 && nowX <= W) {
        p.setPen(QPen(t.scheme.onSurfaceVariant, 1.0));
        p.drawLine(QPointF(nowX, 8), QPointF(nowX, B + 2));
    }
    const double sx = std::clamp(x(*p_.time), 0.0, W);
    playhead(p, sx, B, t.colors.bad);
    const QString label = p_.time->toLocalTime().toString(QStringLiteral("HH:mm"));
    const QFont f = rulerFont(9, 700, true);
    const double cw = QFontMetricsF(f).horizontalAdvance(label) + 12;
    // std::clamp needs its lower bound not above the upper one, so a strip narrower than the chip
    // is handled apart. With W 400, cw 40 and sx 5, the chip starts at 0 instead of -15.
    const double left = W < cw ? 0 : std::clamp(sx - cw / 2, 0.0, W - cw);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.bad);
    p.drawRoundedRect(QRectF(left, 0, cw, 14), 7, 7);
    drawText(p, label, f, t.colors.onBad, left + cw / 2, 7, true);
}

// ---- go live ---------------------------------------------------------------

namespace {
class GoLivePill : public QWidget {
public:
    GoLivePill(QString text, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("ruler.go_live"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(26);
        // Padding 10, icon 13, gap 5, text, padding 10. paintEvent starts the text at 28, the sum
        // of the first three, so the two have to change together.
        setFixedWidth(10 + 13 + 5 + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 10);
    }
    const QString& text() const { return text_; }
    // Hides QWidget::font(), so the constructor measures with the same font that paintEvent draws
    // with.
    QFont font() const {
        TextStyle s = AppThemeContext::appText(this).tag;
        s.size = 10;
        s.letterSpacing = 0.5;
        return s.font();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& s = AppThemeContext::scheme(this);
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
        p.drawRoundedRect(QRectF(rect()), 13, 13);
        const QImage icon = renderTintedIcon(shellIconAsset(QStringLiteral("skip_next")), 13, s.onPrimary,
                                             devicePixelRatioF());
        p.drawImage(QPointF(10, (height() - 13) / 2.0), icon);
        p.setPen(s.onPrimary);
        p.setFont(font());
        p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Releasing outside the pill drops the tap, so a press can be abandoned by sliding off.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) {
            guard(QStringLiteral("go live"), onTap_);
        }
    }

private:
    QString text_;
    std::function<void()> onTap_;
};
}  // namespace

GoLiveControl::GoLiveControl(bool live, std::function<void()> onTap, bool compact, QWidget* parent)
    : QWidget(parent), live_(live), compact_(compact) {
    setObjectName(QStringLiteral("ruler.go_live.slot"));
    setFixedHeight(28);
    pill_ = new GoLivePill(compact ? QStringLiteral("LIVE") : QStringLiteral("GO LIVE"), std::move(onTap), this);
    pill_->move(10, 1);
    setFixedWidth(live ? 0 : slotWidth());
    pill_->setVisible(!live);
}

// The cast holds because the constructor puts a GoLivePill in pill_ and nothing replaces it.
QString GoLiveControl::text() const { return static_cast<GoLivePill*>(pill_)->text(); }

// Slides the slot between zero and slotWidth(). live_ is set first because the finished handler
// reads it to decide whether the pill stays visible.
void GoLiveControl::setLive(bool live) {
    if (live == live_) return;
    live_ = live;
    if (!width_) {
        // The animation drives the maximum width and the handler below sets the minimum to match,
        // so the layout has no freedom and the ruler beside it takes up the difference.
        width_ = new QPropertyAnimation(this, "maximumWidth", this);
        width_->setDuration(320);
        width_->setEasingCurve(QEasingCurve::OutCubic);
        connect(width_, &QPropertyAnimation::valueChanged, this, [this](const QVariant& v) {
            setMinimumWidth(v.toInt());
        });
        connect(width_, &QPropertyAnimation::finished, this, [this] { pill_->setVisible(!live_); });
    }
    width_->stop();
    // Starting from the present width lets a change of state mid-slide turn round without a jump:
    // at 60 of 104, going live runs from 60 to 0.
    width_->setStartValue(width());
    width_->setEndValue(live ? 0 : slotWidth());
    // Going in, the pill must be visible before the slide; going out, it is hidden when the slide
    // has finished.
    if (!live) pill_->setVisible(true);
    width_->start();
}

// ---- bar ---------------------------------------------------------------------

bool RulerBar::pans(RulerPeriod period) {
    return period == RulerPeriod::shift || period == RulerPeriod::day || period == RulerPeriod::custom;
}

bool RulerBar::isLive(const ShellFilter& filter, const std::optional<QDateTime>& scrubTime, const QDateTime& now) {
    return ruler::isLive(filter.window(), scrubTime, now);
}

// An empty function switches panning off in the ruler and changes its cursor. The lambda reads
// p_.filter when called, not when made, so a pan keeps the latest crew, site and other choices and
// replaces just the window.
std::function<void(const TimeRange&)> RulerBar::panFor(RulerPeriod period) {
    if (!pans(period)) return {};
    return [this](const TimeRange& range) {
        if (p_.onFilterChanged) p_.onFilterChanged(p_.filter.copyWith({.window = range}));
    };
}

// The clock and the scrub, step, go-live and filter callbacks are handed to the children here;
// setInputs later renews the values and the pan callback, not these.
RulerBar::RulerBar(Params params, Scheduler& scheduler, QWidget* parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("shell.ruler"));
    const QDateTime now = p_.clock ? p_.clock() : QDateTime::currentDateTime();
    button_ = new ShiftFilterButton({.filter = p_.filter,
                                     .spec = p_.spec,
                                     .now = p_.clock,
                                     .onChanged = p_.onFilterChanged,
                                     .compact = p_.compact},
                                    this);
    ruler_ = new TimeRuler({.height = p_.compact ? 40 : 44,
                            .marks = p_.marks,
                            .clock = p_.clock,
                            .window = p_.filter.window(),
                            .onPan = panFor(p_.filter.period()),
                            .time = p_.scrubTime,
                            .onScrub = p_.onScrub,
                            .onStep = p_.onStep,
                            // The production figures belong to the page: without marks the ruler
                            // draws no badges rather than figures that are not the mine's.
                            .badges = {}},
                           scheduler, this);
    goLive_ = new GoLiveControl(isLive(p_.filter, p_.scrubTime, now), p_.onGoLive, p_.compact, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    row->addSpacing(p_.compact ? 10 : 14);
    // The ruler alone has a stretch, so it grows into the room the go-live slot gives up.
    row->addWidget(ruler_, 1, Qt::AlignVCenter);
    row->addWidget(goLive_, 0, Qt::AlignVCenter);
}

// Stores the values before passing them on, since the pan callback builds its new filter from
// p_.filter. The pan callback is renewed too, because a new period can allow or forbid panning.
void RulerBar::setInputs(const ShellFilter& filter, const ShiftSpec& spec, const std::optional<QDateTime>& scrubTime,
                         const std::optional<RulerMarks>& marks) {
    p_.filter = filter;
    p_.spec = spec;
    p_.scrubTime = scrubTime;
    p_.marks = marks;
    button_->setInputs(filter, spec);
    ruler_->setInputs(filter.window(), scrubTime, marks, panFor(filter.period()));
    const QDateTime now = p_.clock ? p_.clock() : QDateTime::currentDateTime();
    goLive_->setLive(isLive(filter, scrubTime, now));
}

}  // namespace qrd
