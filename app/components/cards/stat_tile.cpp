/*
 * Builds one figure tile: a label line with an optional badge, the scaled value, then variance,
 * plan fraction bar, gauge and sub text, each in a slot of its own. The constructor stacks these
 * in a column and wraps it according to framed and onTap. Later setters store the new option and
 * then create the part, update it in place or remove it, so the slots keep the order fixed
 * whichever part arrives first. Loading is read at construction: a skeleton column is built
 * instead of the figures, and the setters for the figures and the badge then return without
 * effect, while setLabel still works.
 */
#include "app/components/cards/stat_tile.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/card_tap.h"
#include "app/components/common/fit_width.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/core/perf.h"
#include "app/components/common/skeleton.h"
#include "app/theme/app_tokens.h"
#include "app/theme/app_theme.h"
#include "app/components/common/paint_colour.h"

namespace qrd {

namespace {

// The value and its unit on one line, scaled down to the width it is given
// (never wrapped or clipped), anchored left, on a shared baseline.
class ValueLine : public QWidget {
public:
    ValueLine(const QString& value, const std::optional<QString>& unit, const std::optional<QColor>& color, bool small,
              QWidget* parent)
        : QWidget(parent), value_(value), unit_(unit.value_or(QString())) {
        const auto& text = AppThemeContext::appText(this);
        const TextStyle& style = small ? AppThemeContext::of(this).textTheme.titleMedium : text.kpiFigure;
        valueFont_ = style.font();
        valueColor_ = color;
        small_ = small;
        unitFont_ = text.unit.font();
        // Taken from the large figure even for a small value, so that tiles of both sorts keep the
        // same line height.
        lineHeight_ = int(std::ceil(text.kpiFigure.lineHeight));
        setObjectName(QStringLiteral("stat.value"));
        // With the width ignored, a long value cannot widen the tile; paintEvent shrinks it
        // instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {naturalWidth(), lineHeight_}; }
    void setTexts(const QString& value, const QString& unit) {
        if (value == value_ && unit == unit_) return;
        value_ = value;
        unit_ = unit;
        // The size hint follows the texts, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    QSize minimumSizeHint() const override { return {0, lineHeight_}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal natural = naturalWidth();
        // A natural width of 150 in a line of 120 gives 0.8; a text that fits stays at 1 and is
        // not enlarged. The painter scales from the top left corner, which keeps the text anchored
        // left.
        const qreal scale = natural > width() && natural > 0 ? width() / natural : 1.0;
        p.scale(scale, scale);
        const QFontMetricsF vm(valueFont_);
        // Centres the value font's height in the line: a line of 32, a height of 28 and an ascent
        // of 22 give a baseline of 2 + 22 = 24. The unit is drawn on the same baseline despite its
        // own font.
        const qreal baseline = (lineHeight_ - vm.height()) / 2 + vm.ascent();
        p.setFont(valueFont_);
        // A colour of the caller's follows its token; else the figure style's
        // own in the theme the line stands in now.
        if (valueColor_) {
            p.setPen(paintColour(this, *valueColor_));
        } else {
            const auto& t = AppThemeContext::of(this);
            const TextStyle& style = small_ ? t.textTheme.titleMedium : t.text.kpiFigure;
            p.setPen(style.color.value_or(t.scheme.onSurface));
        }
        p.drawText(QPointF(0, baseline), value_);
        if (!unit_.isEmpty()) {
            p.setFont(unitFont_);
            p.setPen(AppThemeContext::scheme(this).onSurfaceVariant);
            p.drawText(QPointF(vm.horizontalAdvance(value_) + 6, baseline), unit_);
        }
    }

private:
    // The 6 is the gap paintEvent leaves before the unit; the two must agree or the scaled text
    // would miss the width. Rounding up keeps a fraction of a pixel from being cut.
    int naturalWidth() const {
        qreal w = QFontMetricsF(valueFont_).horizontalAdvance(value_);
        if (!unit_.isEmpty()) w += 6 + QFontMetricsF(unitFont_).horizontalAdvance(unit_);
        return int(std::ceil(w));
    }
    QString value_;
    QString unit_;
    QFont valueFont_;
    QFont unitFont_;
    std::optional<QColor> valueColor_;
    bool small_ = false;
    int lineHeight_ = 32;
};

// Theme and colour are read through the parent, so it must be given and already stand in the right
// theme.
LineLimitedText* captionText(const QString& text, int lines, const QString& key, QWidget* parent) {
    auto* label = new LineLimitedText(text, lines, parent);
    label->setObjectName(key);
    AppTheme::styleText(label, AppThemeContext::appText(parent).caption, AppThemeContext::scheme(parent).onSurfaceVariant);
    return label;
}

// A slot of the column for a part that may come and go: empty, it takes no
// room; filled, it keeps `gap` above its part.
QVBoxLayout* partSlot(QVBoxLayout* column) {
    auto* slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    column->addLayout(slot);
    return slot;
}

// The gap is the slot's top margin and not a spacer, so that empty() can take it back by zeroing
// the margins.
void fill(QVBoxLayout* slot, QWidget* part, int gap) {
    slot->setContentsMargins(0, gap, 0, 0);
    slot->addWidget(part);
}

// Takes the pointer by reference and nulls it, since the setters test that pointer to decide
// between updating a part and making one. A part that is already null is fine: the delete does
// nothing.
template <class W>
void empty(QVBoxLayout* slot, W*& part) {
    delete part;
    part = nullptr;
    slot->setContentsMargins(0, 0, 0, 0);
}

}  // namespace

QColor planFractionColour(double f, const ColorScheme& scheme, const AppColors& colours) {
    // NaN has to be tested by name: it fails both comparisons and would end up as error. Otherwise
    // 1.0 is good, 0.95 a warning and 0.89 an error.
    if (std::isnan(f) || f >= 1.0) return colours.good;
    if (f >= 0.9) return colours.warn;
    return scheme.error;
}

// A NaN fraction gives an empty bar, as std::clamp would pass the NaN through.
double planFractionFill(double f) { return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0); }

namespace {
ThinBarOptions fractionOptions(double f, const QWidget* place) {
    const auto& t = AppThemeContext::of(place);
    return {.value = planFractionFill(f),
            .fill = planFractionColour(f, t.scheme, t.colors),
            .track = t.scheme.surfaceContainerHigh.isValid() ? t.scheme.surfaceContainerHigh : t.scheme.surface,
            .height = 6,
            .radius = 3};
}
}  // namespace

// The base class needs its options before this widget exists, so the theme is read from the parent
// here and from the bar itself in setFraction.
PlanFractionBar::PlanFractionBar(double fraction, QWidget* parent)
    : ThinBar(fractionOptions(fraction, parent), parent), fraction_(fraction) {
    setObjectName(QStringLiteral("stat.planFraction"));
}

void PlanFractionBar::setFraction(double fraction) {
    // NaN does not equal itself, so without the second test a repeated NaN would count as a
    // change.
    if (fraction == fraction_ || (std::isnan(fraction) && std::isnan(fraction_))) return;
    fraction_ = fraction;
    const ThinBarOptions o = fractionOptions(fraction, this);
    // Only colour and value are renewed; track, height and radius stay as they were built.
    setFill(o.fill);
    setValue(o.value);
}

StatTile::StatTile(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    Perf::note(QStringLiteral("build StatTile ") + o_.key);
    if (!o_.key.isEmpty()) setObjectName(o_.key);
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    buildLabelLine(v);
    v->addSpacing(4);
    if (o_.loading) buildSkeleton(v);
    else buildFigures(v);
    // Takes up the spare height of a tall tile, so that the parts stay together at the top.
    v->addStretch(1);

    QWidget* body = column;
    // The skeleton wraps the column before the frame is chosen, so a loading tile gets the same
    // frame and padding as a filled one.
    if (o_.loading) body = new SkeletonCard(column, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Framed tiles have 16 of padding with or without a tap, and unframed ones 12 by 10 in both
    // cases, so the content does not shift when a tile becomes tappable.
    if (o_.framed && o_.onTap) {
        auto* tap = new CardTap(body, {.onTap = o_.onTap, .radius = 16, .framed = true,
                                       .padding = QMargins(16, 16, 16, 16)}, this);
        // Like the untapped card, the card fills a tile given more height
        // than its own (a row of tiles as tall as its tallest), rather than
        // standing at its own height in the middle of it.
        QSizePolicy fill(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // A fresh policy starts without this flag, and setting it on the card would lose its
        // height for width.
        fill.setHeightForWidth(tap->hasHeightForWidth());
        tap->setSizePolicy(fill);
        outer->addWidget(tap);
    } else if (o_.framed) {
        PanelCardOptions frame;
        frame.inset = 16;
        outer->addWidget(new PanelCard(body, frame, this));
    } else if (o_.onTap) {
        outer->addWidget(new CardTap(body, {.onTap = o_.onTap, .radius = 12, .padding = QMargins(12, 10, 12, 10)}, this));
    } else {
        outer->setContentsMargins(12, 10, 12, 10);
        outer->addWidget(body);
    }
}

void StatTile::buildLabelLine(QVBoxLayout* column) {
    labelLine_ = new QWidget;
    labelLine_->setObjectName(QStringLiteral("stat.labelLine"));
    labelRow_ = new QHBoxLayout(labelLine_);
    labelRow_->setContentsMargins(0, 0, 0, 0);
    labelRow_->setSpacing(0);
    label_ = captionText(labelText(), o_.labelLines, QStringLiteral("stat.label"), labelLine_);
    // The label stays at index 0 and takes the spare width. setBadge puts its gap at 1 and the
    // badge at 2, ahead of the reserved slot.
    labelRow_->addWidget(label_, 1);
    // Works although o_.badge already holds this badge, because setBadge looks for the old one
    // among the label line's children.
    if (o_.badge && !o_.loading) setBadge(o_.badge);
    // The hidden badge is still given to the label line, which then deletes it along with the
    // tile.
    if (o_.badge && o_.loading) {
        // A skeleton draws no badge.
        o_.badge->setParent(labelLine_);
        o_.badge->hide();
    }
    if (o_.reserveBadge) {
        // An invisible one-blank tag: no width, a tag chip's height.
        auto* slot = new TagChip(QStringLiteral(" "), {}, labelLine_);
        slot->setObjectName(QStringLiteral("stat.badgeSlot"));
        // Holds the line at least as high as a chip, so labels line up between tiles with a badge
        // and tiles without.
        slot->setFixedSize(0, slot->sizeHint().height());
        labelRow_->addWidget(slot, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addWidget(labelLine_);
}

void StatTile::buildFigures(QVBoxLayout* v) {
    auto* line = new ValueLine(o_.value, o_.unit, o_.valueColor, o_.smallValue, this);
    v->addWidget(line);
    // The slots are made in the order shown and before any part, so a part added later still lands
    // in its place.
    varianceSlot_ = partSlot(v);
    fractionSlot_ = partSlot(v);
    gaugeSlot_ = partSlot(v);
    subSlot_ = partSlot(v);
    const auto variance = o_.variance;
    // The option is cleared first because setVariance returns when the value equals the stored
    // one; without this the first cell would never be made. The plan fraction below is handled
    // alike.
    o_.variance.reset();
    setVariance(variance);
    const auto fraction = o_.planFraction;
    o_.planFraction.reset();
    setPlanFraction(fraction);
    // Made here and not through setGauge, since the options already hold the gauge's value along
    // with its other settings.
    if (o_.gauge) {
        gauge_ = new AchievementGauge(*o_.gauge, this);
        fill(gaugeSlot_, gauge_, 8);
    }
    if (const auto sub = subText()) {
        sub_ = captionText(*sub, o_.subLines, QStringLiteral("stat.sub"), this);
        fill(subSlot_, sub_, 6);
    }
}

void StatTile::buildSkeleton(QVBoxLayout* v) {
    const auto& text = AppThemeContext::appText(this);
    const auto& figure = text.kpiFigure;
    // The bar is 0.62 of the figure's size, which counts as 27 when not above 0: 0.62 * 27 =
    // 16.74. The widget's height is then fixed below to the figure's full line box.
    auto* bar = new SkeletonBox({std::nullopt, 0.55, 0.62 * (figure.size > 0 ? figure.size : 27), 6, false});
    bar->setObjectName(QStringLiteral("stat.skeleton.value"));
    bar->setMaximumWidth(140);
    bar->setFixedHeight(int(std::ceil(SkeletonLine::lineBox(figure))));
    v->addWidget(bar);
    if (o_.skeletonGauge) {
        v->addSpacing(8);
        v->addWidget(new AchievementGaugeSkeletonBar(10));
    }
    // Three lines get 0.8, 0.8 and 0.5, and a single line gets 0.5. With none, the gap of 6 is
    // left out as well.
    for (int i = 0; i < o_.skeletonSubLines; ++i) {
        if (i == 0) v->addSpacing(6);
        const bool last = i == o_.skeletonSubLines - 1;
        auto* line = new SkeletonLine(text.caption, last ? 0.5 : 0.8, std::nullopt);
        line->setObjectName(QStringLiteral("stat.skeleton.sub"));
        v->addWidget(line);
    }
}

QString StatTile::labelText() const { return o_.label.toUpper(); }

// The option keeps the caller's spelling; upper case is applied only to the text shown.
void StatTile::setLabel(const QString& label) {
    o_.label = label;
    label_->setText(labelText());
}

void StatTile::setValue(const QString& value, const std::optional<QString>& unit) {
    if (o_.loading) return;
    o_.value = value;
    o_.unit = unit;
    // ValueLine has no Q_OBJECT, so findChild cannot look for its type. It is found by object name
    // as a QWidget and then cast, which makes the name "stat.value" part of the contract.
    if (auto* line = dynamic_cast<ValueLine*>(findChild<QWidget*>(QStringLiteral("stat.value"))))
        line->setTexts(value, unit.value_or(QString()));
}

void StatTile::setVariance(const std::optional<double>& variance) {
    if (o_.loading || variance == o_.variance) return;
    o_.variance = variance;
    if (!variance) {
        // Only the wrapper is deleted here. The cell's pointer is cleared with it, so that the
        // next value makes a new cell and is not sent to the old one.
        variance_ = nullptr;
        return empty(varianceSlot_, varianceFit_);
    }
    if (variance_) return variance_->setValue(*variance);
    // The unit is fixed when the cell is made; later calls change just the number.
    variance_ = new VarianceCell(*variance, o_.varianceUnit.value_or(QString()), true);
    variance_->setObjectName(QStringLiteral("stat.variance"));
    // Scaled down to the tile's width, as the value line is.
    varianceFit_ = new FitWidth(variance_, this);
    fill(varianceSlot_, varianceFit_, 2);
}

void StatTile::setPlanFraction(const std::optional<double>& fraction) {
    if (o_.loading) return;
    // Equal numbers, or NaN twice, count as no change. Two unset values pass on to empty(), which
    // has nothing to delete and leaves the slot without margins; buildFigures takes that path for
    // a tile without a fraction.
    if (fraction.has_value() == o_.planFraction.has_value() && fraction && o_.planFraction &&
        (*fraction == *o_.planFraction || (std::isnan(*fraction) && std::isnan(*o_.planFraction))))
        return;
    o_.planFraction = fraction;
    if (!fraction) return empty(fractionSlot_, fraction_);
    if (fraction_) return fraction_->setFraction(*fraction);
    fraction_ = new PlanFractionBar(*fraction, this);
    fill(fractionSlot_, fraction_, 8);
}

void StatTile::setGauge(const std::optional<GaugeValue>& value) {
    if (o_.loading) return;
    if (!value) {
        o_.gauge.reset();
        return empty(gaugeSlot_, gauge_);
    }
    // A gauge that was set keeps its other options and only the value changes. Removing it drops
    // those options too, so a later value starts from the defaults.
    if (!o_.gauge) o_.gauge = AchievementGaugeOptions{};
    o_.gauge->value = value;
    if (gauge_) return gauge_->setValue(value);
    gauge_ = new AchievementGauge(*o_.gauge, this);
    fill(gaugeSlot_, gauge_, 8);
}

void StatTile::setSub(const std::optional<QString>& sub) {
    if (o_.loading) return;
    o_.sub = sub;
    // subText() treats an empty string like an unset one, so both remove the line and its gap.
    const auto shown = subText();
    if (!shown) return empty(subSlot_, sub_);
    if (sub_) return sub_->setText(*shown);
    sub_ = captionText(*shown, o_.subLines, QStringLiteral("stat.sub"), this);
    fill(subSlot_, sub_, 6);
}

void StatTile::setBadge(QWidget* badge) {
    if (o_.loading) return;
    // The badge is known by its object name directly under the label line, which is why both are
    // set on every badge put in below.
    QWidget* old = labelLine_->findChild<QWidget*>(QStringLiteral("stat.badge"), Qt::FindDirectChildrenOnly);
    if (old && old == badge) return;
    if (old) {
        delete old;
        // Deleting the badge took its own item out of the row, but the spacing at index 1 remains.
        // Left there, each change of badge would add another 6 pixels.
        delete labelRow_->takeAt(1);  // the gap before it
    }
    o_.badge = badge;
    if (!badge) return;
    badge->setParent(labelLine_);
    badge->setObjectName(QStringLiteral("stat.badge"));
    // Fixed positions right after the label keep the reserved slot, if there is one, at the end of
    // the row.
    labelRow_->insertSpacing(1, 6);
    labelRow_->insertWidget(2, badge, 0, Qt::AlignVCenter);
    badge->show();
}

QColor StatTile::valueColor() const {
    // The caller's colour wins, then the figure style's own, then the scheme's onSurface.
    if (o_.valueColor) return *o_.valueColor;
    return AppThemeContext::appText(this).kpiFigure.color.value_or(AppThemeContext::scheme(this).onSurface);
}

std::optional<QString> StatTile::subText() const {
    if (!o_.sub || o_.sub->isEmpty()) return std::nullopt;
    return o_.sub;
}

}  // namespace qrd
