/*
 * Turns an actual figure, a plan to now and a full plan into fractions of a bar's width, then
 * paints them as a rounded track, a gradient fill, a plan mark and a tick. planBarGeometry settles
 * the positions, PlanBarColours::of reads the theme, and paintEvent multiplies the fractions by
 * the width it has at that moment. Since both are worked out anew at each paint, setFigures only
 * stores the figures and asks for a repaint. While loading, a child skeleton stands in and
 * paintEvent draws nothing itself.
 */
#include "app/components/cards/plan_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/components/common/skeleton.h"
#include "app/theme/app_tokens.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// NaN is caught first because std::clamp would hand it back: both of its comparisons are false.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

QColor mix(const QColor& a, const QColor& b, double t) { return Paint::lerpColor(a, b, std::clamp(t, 0.0, 1.0)); }

}  // namespace

PlanBarGeometry planBarGeometry(double actual, std::optional<double> planToNow, std::optional<double> plan) {
    PlanBarGeometry g;
    const bool hasPlan = plan && *plan > 0;
    // A plan of 100 gives a scale of 125, so the plan lies at 0.8 and an actual of 110 fills 0.88.
    // Without a plan the larger of the two other figures spans the whole width.
    g.scale = hasPlan ? *plan / 0.8 : std::max(actual, planToNow.value_or(0));
    const bool usable = g.scale > 0 || std::isnan(g.scale);
    g.fill = usable ? clamp01(actual / g.scale) : 0;
    if (planToNow && usable) g.toNow = clamp01(*planToNow / g.scale);
    if (hasPlan) g.planMark = 0.8;
    // Within 0.01 of the mark the tick is dropped: with a plan of 100, a plan to now of 99 falls
    // at 0.792 and is hidden, while 90 falls at 0.72 and is shown.
    g.tickShown = g.toNow && !(g.planMark && std::abs(*g.toNow - *g.planMark) <= 0.01);
    return g;
}

PlanBarColours PlanBarColours::of(const QWidget* place) {
    const auto& t = AppThemeContext::of(place);
    PlanBarColours c;
    c.track = t.scheme.surfaceContainerHigh.isValid() ? t.scheme.surfaceContainerHigh : t.scheme.surface;
    c.error = t.scheme.error;
    c.warning = t.colors.warn;
    c.success = t.colors.good;
    c.lightSuccess = mix(c.success, Qt::white, 0.5);
    c.darkSuccess = mix(c.success, Qt::black, 0.22);
    c.onSurface = t.scheme.onSurface;
    return c;
}

QColor planBarColourAt(const PlanBarGeometry& g, const PlanBarColours& c, double x) {
    // The test on fill keeps x / g.fill from dividing by zero; beyond the fill, mix clamps to the
    // dark end.
    if (!g.toNow) return g.fill > 0 ? mix(c.lightSuccess, c.darkSuccess, x / g.fill) : c.lightSuccess;
    const double span = std::max(*g.toNow, 1e-9);
    const double t = x / span;
    if (t >= 1) return c.success;
    // With the tick at 0.5, x = 0.15 gives t = 0.3, halfway from error to warning, and x = 0.4
    // gives t = 0.8, halfway from warning to success. paintEvent repeats these stops in its
    // gradient, so the two must change together.
    if (t <= 0.6) return mix(c.error, c.warning, t / 0.6);
    return mix(c.warning, c.success, (t - 0.6) / 0.4);
}

void PlanBar::setFigures(double actual, std::optional<double> planToNow, std::optional<double> plan) {
    if (o_.actual == actual && o_.planToNow == planToNow && o_.plan == plan) return;
    o_.actual = actual;
    o_.planToNow = planToNow;
    o_.plan = plan;
    update();
}

PlanBar::PlanBar(Options o, QWidget* parent) : QWidget(parent), o_(o) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("plan_bar"));
    placeSkeleton();
}

void PlanBar::placeSkeleton() {
    // The pointer doubles as the state: a skeleton is made only if there is none and dropped only
    // if there is one, so a repeated call changes nothing.
    if (o_.loading && !skeleton_) {
        skeleton_ = new SkeletonBox({std::nullopt, 1.0, 8, 4, false}, this);
        skeleton_->setObjectName(QStringLiteral("plan_bar.skeleton"));
        skeleton_->setGeometry(0, 3, std::max(10, width()), 8);
        skeleton_->show();
    } else if (!o_.loading && skeleton_) {
        delete skeleton_;
        skeleton_ = nullptr;
    }
}

void PlanBar::setLoading(bool loading) {
    if (loading == o_.loading) return;
    o_.loading = loading;
    placeSkeleton();
    update();
}

void PlanBar::paintEvent(QPaintEvent*) {
    if (o_.loading) {
        // There is no resize handler, so the placeholder is brought to the bar's width here.
        if (skeleton_) skeleton_->setGeometry(0, 3, width(), 8);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = width();
    const PlanBarColours c = PlanBarColours::of(this);
    const PlanBarGeometry g = geometry();
    p.setBrush(c.track);
    p.drawRoundedRect(QRectF(0, 3, w, 8), 4, 4);
    if (g.fill > 0) {
        const double end = g.fill * w;
        QLinearGradient grad;
        if (!g.toNow) {
            grad = QLinearGradient(0, 0, end, 0);
            grad.setColorAt(0, c.lightSuccess);
            grad.setColorAt(1, c.darkSuccess);
        } else {
            // The gradient runs to the tick and not to the end of the fill. At a width of 200 with
            // the tick at 0.64 it spans 128 pixels, so a fill of 64 ends before the warning stop.
            // The minimum of 1 keeps it from having no length.
            const double span = std::clamp(*g.toNow * w, 1.0, w);
            grad = QLinearGradient(0, 0, span, 0);
            grad.setColorAt(0, c.error);
            grad.setColorAt(0.6, c.warning);
            grad.setColorAt(1, c.success);
        }
        grad.setSpread(QGradient::PadSpread);
        p.setBrush(grad);
        p.drawRoundedRect(QRectF(0, 3, end, 8), 4, 4);
    }
    if (g.planMark) {
        // The 2 pixel mark is centred on its place: at a width of 200 it starts at 159. The inner
        // max keeps the upper bound from falling below 0 on a very narrow bar.
        const double left = std::clamp(*g.planMark * w - 1, 0.0, std::max(0.0, w - 2));
        p.setBrush(c.onSurface);
        p.drawRect(QRectF(left, 0, 2, kHeight));
    }
    if (g.tickShown) {
        const double left = std::clamp(*g.toNow * w - 0.5, 0.0, std::max(0.0, w - 1));
        QColor tick = c.onSurface;
        tick.setAlphaF(0.45f);
        p.setBrush(tick);
        p.drawRect(QRectF(left, 2, 1, 10));
    }
}

}  // namespace qrd
