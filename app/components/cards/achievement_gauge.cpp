/*
 * Draws a figure as a bar over three tinted bands, with a placeholder while there is no figure.
 * Numbers are quantised as they enter a GaugeValue, so comparing, hashing, choosing the band and
 * drawing all work on the same one-decimal figures. The free functions turn value and ranges into
 * a band, a colour and fractions of the width, which paintEvent scales to pixels. A changed value
 * first settles the placeholder and then asks for a repaint.
 */
#include "app/components/cards/achievement_gauge.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/perf.h"
#include "app/theme/painting.h"

namespace qrd {

// 97.46 becomes 974.6, rounds to 975 and is kept as 97.5. Turning NaN into 0 matters for
// operator==, since NaN does not equal itself.
double GaugeValue::quantise(double x) {
    if (!std::isfinite(x)) return 0;
    return std::round(x * 10) / 10;  // std::round takes halves away from zero
}

GaugeFigure::GaugeFigure(double x) : v_(GaugeValue::quantise(x)) {}

QString GaugeValue::toString() const {
    return QStringLiteral("GaugeValue(") + QString::number(value.get()) + QStringLiteral(" of ") +
           QString::number(max.get()) + QStringLiteral(", marker ") +
           (marker ? QString::number(marker->get()) : QStringLiteral("null")) + u')';
}

bool GaugeValue::operator==(const GaugeValue& o) const {
    return value.get() == o.value.get() && max.get() == o.max.get() && marker.has_value() == o.marker.has_value() &&
           (!marker || marker->get() == o.marker->get());
}

size_t qHash(const GaugeValue& v, size_t seed) {
    // The presence of the marker is hashed by itself, because an absent marker otherwise
    // contributes the same 0.0 as a marker at 0.
    return qHashMulti(seed, v.value.get(), v.marker.has_value(), v.marker ? v.marker->get() : 0.0, v.max.get());
}

namespace gauge {

// The result is above 0, which the division and the clamp in geometryOf rely on.
double scaleTop(const GaugeValue& v) { return v.max.get() > 0 ? v.max.get() : 1.0; }

// Each boundary belongs to the band above it: with 90 and 100, a value of 90 is close and 100 is
// on plan. The value is already quantised, so 99.96 counts as 100.
GaugeBand bandOf(const GaugeValue& v, const GaugeRanges& r) {
    if (v.value.get() < r.lower) return GaugeBand::behind;
    if (v.value.get() < r.upper) return GaugeBand::close;
    return GaugeBand::onPlan;
}

QColor colourOf(GaugeBand band, const ColorScheme& scheme, const AppColors& colours) {
    switch (band) {
        case GaugeBand::behind: return scheme.error;
        case GaugeBand::close: return colours.warn;
        case GaugeBand::onPlan: return colours.good;
    }
    return scheme.error;
}

Geometry geometryOf(const GaugeValue& v, const GaugeRanges& r) {
    const double top = scaleTop(v);
    const auto at = [top](double x) { return std::clamp(x, 0.0, top) / top; };
    Geometry g;
    g.lower = at(r.lower);
    // Keeps the middle band from getting a negative width if upper is given below lower.
    g.upper = std::max(g.lower, at(r.upper));
    g.value = at(v.value.get());
    if (v.marker) g.marker = at(v.marker->get());
    return g;
}

}  // namespace gauge

AchievementGaugeSkeletonBar::AchievementGaugeSkeletonBar(int thickness, QWidget* parent)
    : SkeletonBox({std::nullopt, 1.0, qreal(AchievementGauge::kHeight), thickness / 2.0, false}, parent),
      thickness_(thickness) {
    setObjectName(QStringLiteral("gauge.skeleton"));
}

AchievementGauge::AchievementGauge(Options o, QWidget* parent) : QWidget(parent), o_(o) {
    setObjectName(QStringLiteral("gauge"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    placeSkeleton();
}

// Keeps one rule: skeleton_ exists exactly while there is no value. Whatever changes o_.value has
// to call this afterwards.
void AchievementGauge::placeSkeleton() {
    if (!o_.value && !skeleton_) {
        skeleton_ = new AchievementGaugeSkeletonBar(o_.thickness, this);
        skeleton_->setGeometry(rect());
        // A child made after its parent is on screen stays hidden until it is shown.
        skeleton_->show();
    } else if (o_.value && skeleton_) {
        delete skeleton_;
        skeleton_ = nullptr;
    }
}

void AchievementGauge::setValue(const std::optional<GaugeValue>& value) {
    // Compares quantised figures, so going from 97.46 to 97.5 repaints nothing.
    if (value == o_.value) return;
    o_.value = value;
    placeSkeleton();
    update();
}

void AchievementGauge::setRanges(const GaugeRanges& ranges) {
    if (ranges == o_.ranges) return;
    o_.ranges = ranges;
    update();
}

std::optional<QColor> AchievementGauge::barColour() const {
    if (!o_.value) return std::nullopt;
    return gauge::colourOf(gauge::bandOf(*o_.value, o_.ranges), AppThemeContext::scheme(this),
                           AppThemeContext::appColors(this));
}

void AchievementGauge::resizeEvent(QResizeEvent*) {
    // The placeholder is in no layout, so its size is carried over by hand.
    if (skeleton_) skeleton_->setGeometry(rect());
}

void AchievementGauge::paintEvent(QPaintEvent*) {
    if (!o_.value) return;
    Perf::slow("slow.build.AchievementGauge", [this] {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const auto& scheme = AppThemeContext::scheme(this);
        const auto& colours = AppThemeContext::appColors(this);
        const gauge::Geometry g = gauge::geometryOf(*o_.value, o_.ranges);
        const double w = width();
        const double t = o_.thickness;
        const double y = (height() - t) / 2.0;
        const auto band = [&](double from, double to, GaugeBand b) {
            if (to <= from) return;
            p.setBrush(Paint::withOpacity(gauge::colourOf(b, scheme, colours), 0.18));
            p.drawRect(QRectF(from * w, y, (to - from) * w, t));
        };
        // Painting order matters: the bands lie at the bottom, the bar covers them and the marker
        // stands on top.
        band(0, g.lower, GaugeBand::behind);
        band(g.lower, g.upper, GaugeBand::close);
        band(g.upper, 1, GaugeBand::onPlan);
        if (g.value > 0) {
            p.setBrush(gauge::colourOf(gauge::bandOf(*o_.value, o_.ranges), scheme, colours));
            p.drawRoundedRect(QRectF(0, y, g.value * w, t), t / 2, t / 2);
        }
        if (g.marker) {
            // Centres the 2 px marker on its place but keeps it inside the widget: at the top of
            // the scale in a width of 160 it starts at 158, not 159.
            const double left = std::clamp(*g.marker * w - 1, 0.0, std::max(0.0, w - 2));
            p.setBrush(scheme.onSurface);
            p.drawRect(QRectF(left, 0, 2, kHeight));
        }
        return 0;
    });
}

}  // namespace qrd
