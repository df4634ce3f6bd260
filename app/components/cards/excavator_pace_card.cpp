/*
 * Shows one excavator's pace as a card with a stripe, a head line, figures, meter hours and chips
 * for stops and trucks. The constructor measures line heights, builds the frame and then one of
 * three bodies: skeleton, compact or full. The build methods make the lasting widgets, and the
 * take methods fill them from o_.pace, so a build must come before its takes. setPace stores a new
 * value and runs the same takes again, while chips that are given what they already hold skip the
 * work. Object names carry the excavator's id and also mark the fleet placeholder.
 */
#include "app/components/cards/excavator_pace_card.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/card_layout.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/common/paint_colour.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// The text meterWords treats as an absent figure and leaves out of its line.
const QString kDash = QStringLiteral("\u2014");

qreal lineOf(const TextStyle& style) { return SkeletonLine::lineBox(style); }

// Widget sizes are whole pixels, so a line box of 17.2 becomes 18; rounding down would cut the
// text.
int ceilOf(qreal v) { return int(std::ceil(v)); }


TextStyle weighted(TextStyle style, int weight) {
    style.weight = weight;
    return style;
}

// A label one line box high: its text in a style, cut with an ellipsis or
// scaled down to fit the width it is given.
class FitText : public QLabel {
public:
    enum class Fit { elide, shrink };
    FitText(const QString& text, const TextStyle& style, const QColor& ink, Fit fit, Qt::Alignment align = Qt::AlignLeft)
        : QLabel(text), fit_(fit) {
        AppTheme::styleText(this, style, ink);
        setAlignment(align | Qt::AlignVCenter);
        setFixedHeight(ceilOf(lineOf(style)));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    Fit fit() const { return fit_; }
    // A repaint is enough here, because neither size hint depends on the fit.
    void setFit(Fit fit) {
        fit_ = fit;
        update();
    }
    // A least width of 0 lets a layout squeeze the label below its text; the painting then cuts or
    // scales what no longer fits. With QLabel's own hint the text could hold the row wide instead.
    QSize minimumSizeHint() const override { return {0, height()}; }
    // The 2 extra pixels leave some slack, so that text given its hinted width is not cut or
    // scaled.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 2, height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QRectF r = contentsRect();
        const qreal wanted = fontMetrics().horizontalAdvance(text());
        // Scales the text about the edge it is aligned to: 120 wanted in a width of 90 gives k =
        // 0.75. The wanted > 0 test keeps the division defined.
        if (fit_ == Fit::shrink && wanted > r.width() && wanted > 0) {
            const qreal k = r.width() / wanted;
            p.translate(alignment() & Qt::AlignRight ? r.right() : r.left(), r.center().y());
            p.scale(k, k);
            // This box is in unscaled units around the moved origin. Right-aligned text runs from
            // -wanted to 0, so its right end stays on the label's right edge at whatever scale.
            const QRectF box(alignment() & Qt::AlignRight ? -wanted : 0, -r.height() / 2, wanted, r.height());
            p.drawText(box, int(Qt::AlignVCenter | Qt::AlignLeft), text());
            return;
        }
        // Also the path for shrinking text that fits, since elidedText gives back a text unchanged
        // when the width is enough.
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, int(r.width())));
    }

private:
    Fit fit_;
};

QLabel* lineText(const QString& text, const TextStyle& style, const QColor& ink) {
    auto* label = cardText(text, style, ink);
    label->setMinimumHeight(ceilOf(lineOf(style)));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A widget held to a least height, its content centred in it.
QWidget* rowOf(qreal least, QLayout* content, QWidget* parent = nullptr) {
    auto* row = new QWidget(parent);
    row->setMinimumHeight(ceilOf(least));
    auto* v = tightColumn(row);
    v->addStretch(1);
    v->addLayout(content);
    v->addStretch(1);
    return row;
}

// A rounded box drawing its own fill and border, in the colours of the
// theme it stands in.
class ChipBox : public QWidget {
public:
    // `place` gives the theme of the colours while the box is not placed yet.
    ChipBox(qreal radius, QMargins padding, const QWidget* place = nullptr) : place_(place ? place : this), radius_(radius) {
        auto* h = tightRow(this);
        h->setContentsMargins(padding);
        h->setSpacing(0);
        row_ = h;
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // The labels inside were styled from the theme of the moment, so the whole box is restyled
        // when the theme changes.
        followTheme(this, [this] { AppTheme::retheme(this); });
    }
    // An invalid colour stands for no fill or no border, which is how callers ask for an outlined
    // or an edgeless chip.
    void setLook(const QColor& fill, const QColor& border) {
        if (fill == fill_ && border == border_) return;
        fill_ = fill;
        border_ = border;
        update();
    }
    QHBoxLayout* row() const { return row_; }
    // A box without a parent has no place in the widget tree to take a theme from, so the colours
    // come from the place given at construction. Once it has a parent, its own position decides.
    const AppThemeData& theme() const { return AppThemeContext::of(parentWidget() ? this : place_.data()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool edged = border_.isValid();
        // With a border the rectangle moves in by half a pixel on each side, so the 1 wide stroke
        // stays within the widget. Without one the fill covers the full area.
        const QRectF r = QRectF(rect()).adjusted(edged ? 0.5 : 0, edged ? 0.5 : 0, edged ? -0.5 : 0, edged ? -0.5 : 0);
        p.setPen(edged ? QPen(paintColour(this, border_, "qrdPaintBorder"), 1) : QPen(Qt::NoPen));
        p.setBrush(fill_.isValid() ? QBrush(paintColour(this, fill_)) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(r, radius_, radius_);
    }

private:
    QPointer<const QWidget> place_;
    qreal radius_;
    QColor fill_, border_;
    QHBoxLayout* row_;
};

}  // namespace

// ---- values ----

bool TruckChip::operator==(const TruckChip& o) const {
    // Hours count as equal when they round to the same tenth: 7.96 and 8.04 both become 80, so
    // such a change does not make a chip differ. Absent hours stay different from 0.
    const auto tenths = [](const std::optional<double>& h) {
        return h ? std::optional<qint64>(std::llround(*h * 10)) : std::nullopt;
    };
    return fleetNo == o.fleetNo && hauling == o.hauling && handedOver == o.handedOver && loads == o.loads &&
           tenths(hours) == tenths(o.hours) && owed == o.owed && readings == o.readings && pending == o.pending;
}

QString TruckChip::label() const {
    // The fleet number stands alone when there are neither loads nor hours. A load count of 0 is
    // still a value and gets its part; only an absent one is dropped.
    QStringList parts{fleetNo};
    if (loads) parts << Fmt::loads(*loads);
    if (hours) parts << Fmt::bcm(*hours) + QStringLiteral(" h");
    return parts.join(QStringLiteral(" · "));
}

QString TruckChip::toString() const {
    QString text = QStringLiteral("TruckChip(") + label();
    if (!hauling) text += QStringLiteral(" idle");
    if (handedOver) text += QStringLiteral(" handed over");
    if (owed) text += QStringLiteral(" owed");
    if (pending) text += QStringLiteral(" pending");
    return text + u')';
}

// Hours are hashed in the same rounded tenths that operator== compares; hashing the raw value
// would give equal chips different hashes. Where -1 or an empty text stands in for an absent
// value, has_value is hashed beside it for loads and readings.
size_t qHash(const TruckChip& c, size_t seed) {
    return qHashMulti(seed, c.fleetNo, c.hauling, c.handedOver, c.loads.value_or(-1), c.loads.has_value(),
                      c.hours ? std::llround(*c.hours * 10) : -1, c.owed, c.readings.value_or(QString()),
                      c.readings.has_value(), c.pending);
}

QString ExcavatorPace::toString() const {
    return QStringLiteral("ExcavatorPace(") + fleetNo + u' ' + QString::number(bcm) + QStringLiteral(" of ") +
           (target ? QString::number(*target) : QStringLiteral("null")) + QStringLiteral(", ") + enumName(standing) +
           u')';
}

size_t qHash(const ExcavatorPace& p, size_t seed) {
    // Trucks are folded one after the other, so their order in the list counts in the hash as well
    // as their contents.
    size_t trucks = 0;
    for (const TruckChip& t : p.trucks) trucks = qHashMulti(trucks, t);
    return qHashMulti(seed, p.excavatorId, p.fleetNo, int(p.standing), p.bcm, p.target.value_or(-1), p.target.has_value(),
                      p.loadsThisHour, p.loadsThisShift, p.loadsToPace.value_or(-1), p.loadsToPace.has_value(),
                      p.paceApprox, p.material.value_or(QString()), p.material.has_value(), p.materials, trucks,
                      p.stoodReason.value_or(QString()), p.stoodReason.has_value(), p.downSince.value_or(QString()),
                      p.downSince.has_value(), p.idleTrucks, p.meter ? qHash(*p.meter) : 0, p.meter.has_value(),
                      p.pending);
}

// ---- words ----

QString ExcavatorPaceCard::toPaceText(const ExcavatorPace& pace) {
    // Empty when the number is absent or below 1; takeFigures then hides the label and takeChips
    // leaves the words out.
    if (!pace.loadsToPace || *pace.loadsToPace < 1) return {};
    return (pace.paceApprox ? QStringLiteral("~") : QString()) + Fmt::loads(*pace.loadsToPace) + QStringLiteral("/h to pace");
}

QString ExcavatorPaceCard::meterWords(const MachineWindowRow& row) {
    // Either part can be missing, and with both missing the result is empty, which makes takeChips
    // hide the label.
    QStringList parts;
    for (const QString& part : {MeterFigures::readingsText(row), MeterFigures::hoursText(row)})
        if (part != kDash) parts << part;
    return parts.join(QStringLiteral(" · "));
}

QString ExcavatorPaceCard::materialText(const ExcavatorPace& pace) {
    // Only a list of two or more decides the text: A and B give "A → B", while A, B and C give "…
    // → C". With none or one in the list, pace.material is used, and the prompt if that is absent
    // too.
    const QStringList& m = pace.materials;
    if (m.size() == 2) return m.join(QStringLiteral(" → "));
    if (m.size() > 2) return QStringLiteral("… → ") + m.last();
    return pace.material.value_or(QStringLiteral("Choose a material"));
}

// The order matters to takeChips, which reads the idle label as the last entry. A label added
// after the idle one would end up on the idle chip.
QStringList ExcavatorPaceCard::statusLabels(const ExcavatorPace& pace) {
    QStringList labels;
    if (pace.downSince) labels << QStringLiteral("DOWN");
    if (pace.stoodReason) labels << QStringLiteral("STOOD");
    if (pace.idleTrucks > 0)
        labels << Fmt::loads(pace.idleTrucks) + QStringLiteral(" IDLE TRUCK") +
                      (pace.idleTrucks == 1 ? QString() : QStringLiteral("S"));
    return labels;
}

ExcavatorPaceCard::Look ExcavatorPaceCard::Look::of(const QWidget* context, PlanStanding standing) {
    const auto& t = AppThemeContext::of(context);
    const auto& s = t.scheme;
    const auto& c = t.colors;
    switch (standing) {
        case PlanStanding::onPlan: return {c.good, c.positive, c.goodContainer, c.onGoodContainer, QStringLiteral("On plan")};
        case PlanStanding::close: return {c.warn, c.onWarnContainer, c.warnContainer, c.onWarnContainer, QStringLiteral("Close")};
        case PlanStanding::behind:
            // A scheme may come without container colours, so fill and ink each fall back to the
            // plain error pair when theirs is invalid.
            return {s.error, c.danger, s.errorContainer.isValid() ? s.errorContainer : s.error,
                    s.onErrorContainer.isValid() ? s.onErrorContainer : s.onError, QStringLiteral("Behind")};
        case PlanStanding::none: break;
    }
    // The empty label is what tells takeHead to hide the standing chip and takeChips to leave the
    // standing out of its words.
    return {s.outlineVariant, s.onSurface, s.surfaceContainerHigh, s.onSurfaceVariant, QString()};
}

ExcavatorPaceCard::Lines ExcavatorPaceCard::Lines::of(const QWidget* context, bool compact) {
    const auto& t = AppThemeContext::of(context);
    const auto& a = t.text;
    Lines l;
    // The additions are the chips' own vertical padding: 3 above and 3 below for the material, 4
    // and 4 for the others. They have to change together with the margins given to ChipBox, or the
    // rows reserve the wrong height.
    l.materialChip = lineOf(a.pill) + 6;
    l.fleetChip = lineOf(a.chip) + 8;
    l.chips = std::max(std::max(lineOf(a.tag), lineOf(a.detail)) + 8, std::max(lineOf(a.chip), lineOf(a.detail)) + 8);
    if (compact) {
        // The compact card has no rows for figures or meter, so those two heights are set only for
        // the full one. Its head instead has to hold the fleet chip and the large load figures.
        l.gap = 6;
        l.head = std::max({l.fleetChip, l.materialChip, lineOf(a.totalFigure)});
        l.chips = std::max(l.chips, lineOf(a.detail));
    } else {
        l.gap = 8;
        l.head = std::max({lineOf(t.textTheme.titleSmall), lineOf(a.tag) + 8, l.materialChip});
        l.figures = std::max(lineOf(a.totalFigure), lineOf(a.detail));
        l.meter = MeterFigures::lineHeight(context);
    }
    return l;
}

// ---- chips ----

// A stop, a stand or idle trucks: an optional dot, the label and a detail.
class ExcavatorPaceCard::Status : public ChipBox {
public:
    explicit Status(const QWidget* place) : ChipBox(6, QMargins(8, 4, 8, 4), place) {
        const auto& t = AppThemeContext::of(place);
        // The dot is made when a chip first has one, before this gap.
        row()->addSpacing(0);
        // Keeps the spacer so that its width can change later. It is at index 0 only now; a dot
        // made afterwards is inserted in front of it.
        gap_ = row()->itemAt(0)->spacerItem();
        label_ = lineText({}, t.text.tag, t.scheme.onSurface);
        label_->setObjectName(QStringLiteral("excavatorPace.status.label"));
        row()->addWidget(label_, 0, Qt::AlignVCenter);
        detail_ = new FitText({}, t.text.detail, t.scheme.onSurface, FitText::Fit::elide);
        detail_->setObjectName(QStringLiteral("excavatorPace.status.detail"));
        row()->addWidget(detail_, 1, Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    // Widgets are updated in place and not made again. The colours are part of the comparison, so
    // the same words with another fill or ink still get through.
    void take(const QString& label, const std::optional<QString>& detail, const QColor& fill, const QColor& ink,
              const std::optional<QColor>& dot) {
        // The same chip again: nothing to lay out or to paint.
        const Took took{label, detail, fill, ink, dot};
        if (took_ == took) return;
        took_ = took;
        holdText(label_, label);
        AppTheme::setInk(label_, ink);
        // An empty detail is treated like an absent one; otherwise the chip would end in a
        // separator with nothing behind it.
        const bool hasDetail = detail && !detail->isEmpty();
        detail_->setText(hasDetail ? QStringLiteral(" · ") + *detail : QString());
        detail_->setVisible(hasDetail);
        AppTheme::setInk(detail_, ink);
        // Made once and from then on only shown, hidden or recoloured, so a chip that loses its
        // dot can get it back without a new insert.
        if (dot && !dot_) {
            dot_ = new Dot(6, *dot);
            row()->insertWidget(0, dot_, 0, Qt::AlignVCenter);
        }
        if (dot_) {
            dot_->setVisible(bool(dot));
            if (dot) dot_->setColor(*dot);
        }
        // The gap is 5 beside a dot and 0 without one. Changing a spacer does not by itself make
        // the layout measure again, which is why the invalidate follows.
        gap_->changeSize(dot ? 5 : 0, 0);
        row()->invalidate();
        setLook(fill, QColor());
        setAccessibleName(label + (hasDetail ? QStringLiteral(" · ") + *detail : QString()));
    }
    QString text() const { return label_->text() + detail_->text(); }

private:
    struct Took {
        QString label;
        std::optional<QString> detail;
        QColor fill, ink;
        std::optional<QColor> dot;
        bool operator==(const Took&) const = default;
    };
    std::optional<Took> took_;
    QSpacerItem* gap_;
    Dot* dot_ = nullptr;
    QLabel* label_;
    QLabel* detail_;
};

// One truck paired with the excavator: filled when it hauled, outlined when idle.
class ExcavatorPaceCard::Pill : public ChipBox {
public:
    Pill(const QString& excavatorId, const TruckChip& chip, const QWidget* place)
        : ChipBox(6, QMargins(8, 4, 8, 4), place), excavatorId_(excavatorId), pending_(chip.pending) {
        const auto& t = AppThemeContext::of(place);
        // The owed dot is made when the truck first owes, before this gap.
        row()->addSpacing(0);
        gap_ = row()->itemAt(0)->spacerItem();
        // What the pill holds is settled here for its whole life: a bar as placeholder or a label.
        // The bar gets the height of the chip's text line, so the pill is as high as one with
        // text.
        if (chip.pending) {
            auto* bar = new SkeletonLine(t.text.chip, std::nullopt, 36);
            bar->setFixedSize(36, ceilOf(lineOf(t.text.chip)));
            row()->addWidget(bar, 0, Qt::AlignVCenter);
        } else {
            label_ = lineText({}, t.text.chip, t.scheme.onSurface);
            row()->addWidget(label_, 0, Qt::AlignVCenter);
        }
        // pending_ was just set from this same chip, so this call cannot be refused. It comes last
        // because it uses the gap and the label made above.
        take(chip);
    }
    // False when the pill must be made anew (a placeholder resolved).
    bool take(const TruckChip& chip) {
        // A placeholder has no label to fill and a finished pill has no bar, so a change between
        // the two is refused. takeChips then makes a new pill and deletes this one.
        if (chip.pending != pending_) return false;
        // The same truck again: nothing to lay out or to paint.
        if (taken_ && chip == chip_ && chip.readings == chip_.readings) return true;
        taken_ = true;
        chip_ = chip;
        // During construction the pill has no parent yet, so this is the theme of the place it was
        // given.
        const auto& t = theme();
        const QString key = QStringLiteral("excavatorPace.%1.truck.%2").arg(excavatorId_, chip.fleetNo);
        setObjectName(key);
        if (chip.owed && !dot_) {
            dot_ = new Dot(6, t.colors.warn);
            row()->insertWidget(0, dot_, 0, Qt::AlignVCenter);
        }
        if (dot_) {
            dot_->setVisible(chip.owed);
            dot_->setObjectName(key + QStringLiteral(".owed"));
        }
        gap_->changeSize(chip.owed ? 5 : 0, 0);
        row()->invalidate();
        // Null in a placeholder, which therefore shows no words and no handed-over note, while its
        // dot, look and tooltip are still set.
        if (label_) {
            holdText(label_, chip.label());
            // The name tells what the label carries: ".loads" when there are loads or hours,
            // ".label" for the fleet number alone.
            label_->setObjectName(chip.loads || chip.hours ? key + QStringLiteral(".loads") : key + QStringLiteral(".label"));
            AppTheme::setInk(label_, chip.hauling ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
            // " · handed over" is made the first time the truck is.
            if (chip.handedOver && !handed_) {
                handed_ = lineText(QStringLiteral(" · handed over"), t.text.detail, t.scheme.onSurfaceVariant);
                row()->addWidget(handed_, 0, Qt::AlignVCenter);
            }
            if (handed_) handed_->setVisible(chip.handedOver);
        }
        if (chip.hauling) {
            // Fill and border get the same colour, so no edge is seen on a hauling truck; the idle
            // one below has a border and no fill.
            setLook(t.scheme.surfaceContainerHigh, t.scheme.surfaceContainerHigh);
        } else {
            setLook(QColor(), t.scheme.outlineVariant);
        }
        setToolTip(chip.readings.value_or(QString()));
        setAccessibleName(chip.pending ? QStringLiteral("Loading") : chip.label());
        setAccessibleDescription(chip.readings.value_or(QString()));
        return true;
    }
    const TruckChip& chip() const { return chip_; }

private:
    QString excavatorId_;
    bool pending_;
    // Marks the first take. Without it, a first chip equal to the default one would be passed over
    // and the pill would stay unnamed and unstyled.
    bool taken_ = false;
    TruckChip chip_;
    QSpacerItem* gap_;
    Dot* dot_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* handed_ = nullptr;
};

// The material of the hour: both names, the last of several, the live one,
// or "Choose a material" in the warning colours.
class ExcavatorPaceCard::Material : public ChipBox {
public:
    explicit Material(const QWidget* place) : ChipBox(8, QMargins(10, 3, 10, 3), place) {
        const auto& t = AppThemeContext::of(place);
        text_ = new FitText({}, t.text.pill, t.scheme.onSurface, FitText::Fit::elide);
        text_->setObjectName(QStringLiteral("excavatorPace.material.text"));
        row()->addWidget(text_, 1, Qt::AlignVCenter);
    }
    void take(const ExcavatorPace& pace) {
        // The same material words again: nothing to lay out or to paint.
        if (taken_ && pace.material == material_ && pace.materials == materials_) return;
        taken_ = true;
        material_ = pace.material;
        materials_ = pace.materials;
        const auto& t = theme();
        // Two or more materials take precedence over pace.material. The prompt needs both a
        // shorter list and no material, so a list of one without pace.material still asks for a
        // choice.
        const bool several = pace.materials.size() >= 2;
        const bool choose = !several && !pace.material;
        text_->setText(ExcavatorPaceCard::materialText(pace));
        // Several names are scaled down, so that the arrow and the last name stay visible in a
        // narrow card; a single name is cut at its end.
        text_->setFit(several ? FitText::Fit::shrink : FitText::Fit::elide);
        AppTheme::setInk(text_, choose ? t.colors.onWarnContainer : t.scheme.onSurface);
        if (choose) {
            setLook(t.colors.warnContainer, t.colors.warnContainer);
        } else {
            setLook(QColor(), t.scheme.outlineVariant);
        }
        // The text shows only the last of more than two, so the tooltip and the accessible name
        // carry the full sequence: "A → B → C" behind "… → C".
        setToolTip(several ? pace.materials.join(QStringLiteral(" → ")) : QString());
        setAccessibleName(several ? pace.materials.join(QStringLiteral(" → ")) : text_->text());
        updateGeometry();
    }
    QString text() const { return text_->text(); }
    bool shrinks() const { return text_->fit() == FitText::Fit::shrink; }

private:
    FitText* text_;
    // A pace without any material equals the fields' defaults. Without this flag the first such
    // take would return early and "Choose a material" would not appear.
    bool taken_ = false;
    std::optional<QString> material_;
    QStringList materials_;
};

// The card's left edge in the standing's colour, inside the card's corners.
class PaceStrip : public QWidget {
public:
    // The card has to be an ancestor of the strip by the time it paints, because the painting maps
    // positions from the strip up to it.
    explicit PaceStrip(QWidget* card) : card_(card) { setFixedWidth(5); }
    void setColour(const QColor& c) {
        if (c == colour_) return;
        colour_ = c;
        update();
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The strip is a plain rectangle and would stick out of the card's rounded corners. The
        // card's outline is moved by the strip's offset into the strip's own coordinates and used
        // as the clip; its radius of 15 has to match the card's paintEvent.
        const QPoint at = mapTo(card_, QPoint(0, 0));
        QPainterPath clip;
        clip.addRoundedRect(QRectF(card_->rect()).translated(-at), 15, 15);
        p.setClipPath(clip);
        p.fillRect(rect(), paintColour(this, colour_));
    }

private:
    QWidget* card_;
    QColor colour_;
};

// ---- the card ----

ExcavatorPaceCard::ExcavatorPaceCard(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must come before buildFrame, which already takes the column's spacing from it; the bodies
    // read their row heights from it later.
    lines_ = Lines::of(this, o_.compact);
    buildFrame();
    // Returns before any take, because the skeleton has none of the widgets they fill. setPace
    // ignores a skeleton for the same reason.
    if (o_.skeleton) {
        buildSkeleton();
        return;
    }
    if (o_.compact) {
        buildCompact();
    } else {
        buildFull();
    }
    // The head and the chips exist in both layouts, but the figures and the meter row only in the
    // full one; filling them on a compact card would use widgets that were not made.
    takeHead();
    if (!o_.compact) {
        takeFigures();
        takeMeter();
    }
    takeChips();
}

QString ExcavatorPaceCard::key(const QString& part) const {
    // An empty part gives the card's own name and any other follows after a dot. setPace relies on
    // this shape when it swaps the prefix for another excavator.
    return QStringLiteral("excavatorPace.") + o_.pace.excavatorId + (part.isEmpty() ? QString() : u'.' + part);
}

void ExcavatorPaceCard::buildFrame() {
    followTheme(this, [this] { AppTheme::retheme(this); });
    auto* outer = tightColumn(this);
    auto* inner = new QWidget;
    auto* h = tightRow(inner);
    // The strip is laid out in the inner widget but given the card itself, whose corners it is cut
    // to.
    auto* strip = new PaceStrip(this);
    strip_ = strip;
    strip->setObjectName(o_.skeleton ? QString() : key(QStringLiteral("strip")));
    h->addWidget(strip);
    body_ = new QWidget;
    column_ = tightColumn(body_);
    const int edge = o_.compact ? 8 : 12;
    column_->setContentsMargins(12, edge, 12, edge);
    column_->setSpacing(int(lines_.gap));
    h->addWidget(body_, 1);
    if (o_.skeleton) {
        outer->addWidget(new SkeletonCard(inner));
        strip->setColour(AppThemeContext::scheme(this).outlineVariant);
        return;
    }
    setObjectName(key({}));
    // Whether the card can be tapped is settled here: without a handler no CardTap is made and the
    // content goes straight into the card. The handler is tested again when the tap comes.
    if (o_.onTap) {
        tap_ = new CardTap(inner, {.onTap = [this] {
                                       if (o_.onTap) o_.onTap();
                                   },
                                   .radius = 15});
        tap_->setObjectName(key(QStringLiteral("tap")));
        outer->addWidget(tap_);
    } else {
        outer->addWidget(inner);
    }
}

void ExcavatorPaceCard::paintEvent(QPaintEvent*) {
    const auto& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainer);
    // Half a pixel inwards keeps the 1 wide border inside the widget. The radius of 15 is shared
    // with the stripe's clip and the tap area.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
}

void ExcavatorPaceCard::buildSkeleton() {
    const auto& t = AppThemeContext::of(this);
    auto bar = [](const TextStyle& style, qreal width) {
        auto* line = new SkeletonLine(style, std::nullopt, width);
        line->setFixedSize(int(width), ceilOf(lineOf(style)));
        return line;
    };
    auto chip = [](qreal width, qreal height) {
        auto* c = new SkeletonChip(width, height);
        c->setFixedSize(int(width), ceilOf(height));
        return c;
    };
    // Lays placeholders in a row of at least the given height, packed to the left by the stretch
    // at the end. The heights come from lines_, as in the filled card, so both have matching rows.
    auto line = [&](qreal least, QList<QWidget*> parts, int gap) {
        auto* h = new QHBoxLayout;
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(gap);
        for (QWidget* part : parts) h->addWidget(part, 0, Qt::AlignVCenter);
        h->addStretch(1);
        column_->addWidget(rowOf(least, h));
    };
    if (!o_.compact) {
        line(lines_.head, {bar(t.textTheme.titleSmall, 44), chip(88, lines_.materialChip)}, 8);
        line(lines_.figures, {bar(t.text.totalFigure, 120), bar(t.text.detail, 96)}, 12);
        auto* meter = new MeterFigures({.showOutput = true});
        meter->setMinimumHeight(ceilOf(lines_.meter));
        column_->addWidget(meter);
        line(lines_.chips, {chip(56, lines_.chips), chip(56, lines_.chips)}, 6);
        return;
    }
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    head->addWidget(chip(48, lines_.fleetChip), 0, Qt::AlignVCenter);
    auto* two = new QWidget;
    // The same 2 to 3 split as in buildCompact, so the placeholders stand where the material and
    // the loads would.
    two->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* twoRow = tightRow(two);
    twoRow->addWidget(chip(72, lines_.materialChip), 0, Qt::AlignVCenter);
    twoRow->addStretch(1);
    head->addWidget(two, 2);
    auto* three = new QWidget;
    three->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* threeRow = tightRow(three);
    threeRow->addStretch(1);
    threeRow->addWidget(bar(t.text.totalFigure, 72), 0, Qt::AlignVCenter);
    head->addWidget(three, 3);
    column_->addWidget(rowOf(lines_.head, head));
    line(lines_.chips, {bar(t.text.detail, 96), chip(56, lines_.chips)}, 6);
}

void ExcavatorPaceCard::buildFull() {
    const auto& t = AppThemeContext::of(this);
    head_ = new QHBoxLayout;
    head_->setContentsMargins(0, 0, 0, 0);
    head_->setSpacing(8);
    auto* standing = new TagChip({}, {});
    standing->setObjectName(key(QStringLiteral("standing")));
    // Held through a base pointer and cast back to TagChip in takeHead, so another kind of widget
    // here would break that cast.
    standing_ = standing;
    material_ = new Material(this);
    material_->setObjectName(key(QStringLiteral("material")));
    head_->addWidget(standing_, 0, Qt::AlignVCenter);
    head_->addWidget(material_, 0, Qt::AlignVCenter);
    // Keeps the parts at the left. The fleet number is not among them yet: takeHead makes it and
    // inserts it at index 0, ahead of the standing chip.
    head_->addStretch(1);
    column_->addWidget(rowOf(lines_.head, head_, body_));

    // Each row is placed in the card before its parts are made (they take
    // their style once).
    figuresRow_ = new QWidget(body_);
    figuresRow_->setMinimumHeight(ceilOf(lines_.figures));
    auto* figures = new WrapLayout(12, figuresRow_);
    figures->setCentred(true);
    bcm_ = lineText({}, t.text.totalFigure, t.scheme.onSurface);
    bcm_->setObjectName(key(QStringLiteral("bcm")));
    loads_ = lineText({}, t.text.detail, t.scheme.onSurfaceVariant);
    loads_->setObjectName(key(QStringLiteral("loads")));
    paceText_ = lineText({}, weighted(t.text.detail, 600), t.scheme.onSurface);
    paceText_->setObjectName(key(QStringLiteral("pace")));
    // The three labels use different text styles; one least height for all of them gives the
    // figures a common line.
    for (QLabel* l : {bcm_, loads_, paceText_}) {
        l->setMinimumHeight(ceilOf(lines_.figures));
        figures->addWidget(l);
    }
    column_->addWidget(figuresRow_);

    meterRow_ = new QWidget(body_);
    auto* meterLine = tightRow(meterRow_);
    meter_ = new MeterFigures({.row = o_.pace.meter}, meterRow_);
    meter_->setObjectName(key(QStringLiteral("meter")));
    meterRow_->setMinimumHeight(ceilOf(lines_.meter));
    meterLine->addWidget(meter_, 0, Qt::AlignVCenter);
    meterLine->addStretch(1);
    column_->addWidget(meterRow_);

    // Starts empty, as takeChips makes the chips and puts them into the wrap.
    chipsRow_ = new QWidget(body_);
    chipsWrap_ = new WrapLayout(6, chipsRow_);
    chipsWrap_->setCentred(true);
    column_->addWidget(chipsRow_);
}

void ExcavatorPaceCard::buildCompact() {
    const auto& t = AppThemeContext::of(this);
    head_ = new QHBoxLayout;
    head_->setContentsMargins(0, 0, 0, 0);
    head_->setSpacing(8);
    material_ = new Material(this);
    material_->setObjectName(key(QStringLiteral("material")));
    auto* two = new QWidget;
    // Ignored drops the content's own width from the calculation, so the stretch factors alone
    // share what the fleet chip leaves: of 200 pixels, 80 go to the material and 120 to the loads.
    // Long text then shrinks or is cut and does not push the other side away.
    two->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* twoRow = tightRow(two);
    twoRow->addWidget(material_, 0, Qt::AlignVCenter);
    twoRow->addStretch(1);
    head_->addWidget(two, 2);
    auto* three = new QWidget;
    three->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* threeRow = tightRow(three);
    auto* loads = new FitText({}, t.text.totalFigure, t.scheme.onSurface, FitText::Fit::shrink, Qt::AlignRight);
    loads->setObjectName(key(QStringLiteral("loads")));
    loadsLine_ = loads;
    threeRow->addWidget(loadsLine_, 1, Qt::AlignVCenter);
    head_->addWidget(three, 3);
    column_->addWidget(rowOf(lines_.head, head_, body_));

    chipsRow_ = new QWidget(body_);
    chipsWrap_ = new WrapLayout(6, chipsRow_);
    chipsWrap_->setCentred(true);
    meterWords_ = lineText({}, t.text.detail, t.scheme.onSurfaceVariant);
    meterWords_->setObjectName(key(QStringLiteral("meter")));
    standingWords_ = lineText({}, weighted(t.text.detail, 600), t.scheme.onSurface);
    standingWords_->setObjectName(key(QStringLiteral("standingWords")));
    // Children of their row from the start: a label shown before the wrap
    // takes it would be a window of its own.
    meterWords_->setParent(chipsRow_);
    standingWords_->setParent(chipsRow_);
    column_->addWidget(chipsRow_);
}

void ExcavatorPaceCard::takeHead() {
    const auto& t = AppThemeContext::of(this);
    const ExcavatorPace& p = o_.pace;
    // The fleet number, its chip, or the placeholder of either.
    const bool wasPending = fleetSlot_ && fleetSlot_->objectName() == key(QStringLiteral("pending"));
    // The slot's object name tells which kind it is, so it is made anew only on the first call or
    // when pending changes. setPace renames the parts before calling this, which keeps the
    // comparison right after a change of excavator.
    if (!fleetSlot_ || wasPending != p.pending) {
        delete fleetSlot_;
        if (p.pending) {
            if (o_.compact) {
                fleetSlot_ = new SkeletonChip(48, lines_.fleetChip);
                fleetSlot_->setFixedSize(48, ceilOf(lines_.fleetChip));
            } else {
                fleetSlot_ = new SkeletonLine(t.textTheme.titleSmall, std::nullopt, 44);
                fleetSlot_->setFixedSize(44, ceilOf(lineOf(t.textTheme.titleSmall)));
            }
            fleetSlot_->setObjectName(key(QStringLiteral("pending")));
        } else if (o_.compact) {
            auto* chip = new ChipBox(6, QMargins(8, 4, 8, 4), this);
            chip->setLook(t.scheme.surfaceContainerHigh, QColor());
            chip->row()->addWidget(lineText({}, t.text.chip, t.scheme.onSurface));
            fleetSlot_ = chip;
            fleetSlot_->setObjectName(key(QStringLiteral("fleetNo")));
        } else {
            fleetSlot_ = lineText({}, t.textTheme.titleSmall, t.scheme.onSurface);
            fleetSlot_->setObjectName(key(QStringLiteral("fleetNo")));
        }
        // Deleting the old slot took it out of the layout, so the new one goes back to the front.
        head_->insertWidget(0, fleetSlot_, 0, Qt::AlignVCenter);
    }
    if (!p.pending) {
        // In the full card the slot is the label itself; in the compact one it is a chip with the
        // label inside, so the cast fails and the child is looked up.
        auto* label = qobject_cast<QLabel*>(fleetSlot_);
        if (!label) label = fleetSlot_->findChild<QLabel*>();
        label->setText(p.fleetNo);
    }
    // Null in the compact card, where takeChips writes the standing as a word instead.
    if (standing_) {
        const Look look = Look::of(this, p.standing);
        auto* chip = static_cast<TagChip*>(standing_);
        chip->setVisible(!look.label.isEmpty());
        chip->setText(look.label);
        chip->setColours(look.chipFill, look.chipInk);
    }
    material_->take(p);
    if (loadsLine_)
        loadsLine_->setText(Fmt::loads(p.loadsThisHour) + QStringLiteral(" hr · ") + Fmt::loads(p.loadsThisShift) +
                            QStringLiteral(" shift"));
    // Done for both layouts, so the stripe shows the standing even where there is no chip for it.
    static_cast<PaceStrip*>(strip_)->setColour(Look::of(this, p.standing).stripe);
}

void ExcavatorPaceCard::takeFigures() {
    const ExcavatorPace& p = o_.pace;
    const Look look = Look::of(this, p.standing);
    holdText(bcm_, Fmt::bcm(p.bcm) + (p.target ? QStringLiteral(" of ") + Fmt::bcm(*p.target) : QString()) +
                       QStringLiteral(" BCM"));
    AppTheme::setInk(bcm_, look.figure);
    holdText(loads_, Fmt::loads(p.loadsThisHour) + QStringLiteral(" this hour · ") + Fmt::loads(p.loadsThisShift) +
                         QStringLiteral(" this shift"));
    const QString pace = toPaceText(p);
    holdText(paceText_, pace);
    // Hidden while there is nothing to say, as a shown empty label would still be an item of the
    // row.
    paceText_->setVisible(!pace.isEmpty());
}

void ExcavatorPaceCard::takeMeter() {
    // Without a meter the whole row is hidden and meter_ keeps its last row until a new one comes.
    meterRow_->setVisible(bool(o_.pace.meter));
    if (o_.pace.meter) meter_->setRow(o_.pace.meter);
}

void ExcavatorPaceCard::takeChips() {
    const auto& t = AppThemeContext::of(this);
    const ExcavatorPace& p = o_.pace;
    // Status chips, by kind.
    struct Want {
        QString kind, label;
        std::optional<QString> detail;
        QColor fill, ink;
        std::optional<QColor> dot;
    };
    QList<Want> wanted;
    if (p.downSince) wanted.append({QStringLiteral("down"), QStringLiteral("DOWN"), p.downSince, t.colors.warnContainer,
                                    t.colors.onWarnContainer, t.colors.warn});
    if (p.stoodReason) wanted.append({QStringLiteral("stood"), QStringLiteral("STOOD"), p.stoodReason,
                                      t.colors.warnContainer, t.colors.onWarnContainer, std::nullopt});
    // The idle label is read from the end of statusLabels, which puts it there whenever idleTrucks
    // is above 0, the same condition as here.
    if (p.idleTrucks > 0) wanted.append({QStringLiteral("idle"), statusLabels(p).last(), std::nullopt,
                                         t.scheme.surfaceContainerHigh, t.scheme.onSurfaceVariant, std::nullopt});
    QMap<QString, Status*> status;
    for (const Want& w : wanted) {
        // take moves the chip out of the old map, or gives null when there is none of this kind.
        // What is left in the map after the loop is no longer wanted and gets deleted.
        Status* chip = status_.take(w.kind);
        // The card is passed as the place for the theme and not as a parent. The wrap adopts the
        // chip further down, since a new widget always makes the order differ from the one laid
        // out.
        if (!chip) chip = new Status(this);
        chip->setObjectName(key(w.kind));
        chip->take(w.label, w.detail, w.fill, w.ink, w.dot);
        status.insert(w.kind, chip);
    }
    qDeleteAll(status_);
    status_ = status;

    // Truck pills, by fleet number in the given order; a pill that stays takes its new chip.
    QList<Pill*> pills;
    // A working copy from which reused pills are taken out, leaving those to delete. From T1 and
    // T2 to T2 and T3, the pill of T2 is kept, T3 gets a new one and T1 goes. Taking a pill out
    // also stops two entries with one fleet number from sharing it.
    QList<Pill*> had = pills_;
    for (const TruckChip& truck : p.trucks) {
        Pill* pill = nullptr;
        for (int i = 0; i < had.size(); ++i)
            if (had[i]->chip().fleetNo == truck.fleetNo && had[i]->take(truck)) {
                pill = had.takeAt(i);
                break;
            }
        // Reached for a truck without a pill and for one whose pill refused the chip because its
        // pending state changed.
        if (!pill) pill = new Pill(p.excavatorId, truck, this);
        pills.append(pill);
    }
    qDeleteAll(had);
    pills_ = pills;

    // The row, in order: (compact) the words, the status chips, the pills;
    // laid anew only when that order changed.
    const bool anyChip = !status_.isEmpty() || !pills_.isEmpty();
    bool anyWords = false;
    QList<QWidget*> order;
    if (o_.compact) {
        const QString meter = p.meter ? meterWords(*p.meter) : QString();
        meterWords_->setText(meter);
        meterWords_->setVisible(!meter.isEmpty());
        const Look look = Look::of(this, p.standing);
        QStringList words;
        if (!look.label.isEmpty()) words << look.label.toLower();
        if (const QString pace = toPaceText(p); !pace.isEmpty()) words << pace;
        standingWords_->setText(words.join(QStringLiteral(" · ")));
        standingWords_->setVisible(!words.isEmpty());
        AppTheme::setInk(standingWords_, look.figure);
        anyWords = !meter.isEmpty() || !words.isEmpty();
        // Beside chips the words get the chips' line height, so they stand level with them; alone
        // they need only the height of their text.
        const int h = ceilOf(anyChip ? lines_.chips : lineOf(t.text.detail));
        for (QLabel* l : {meterWords_, standingWords_}) {
            // The height is set only when it differs, which spares the row a new layout on an
            // ordinary update.
            if (l->height() != h || l->minimumHeight() != h) l->setFixedHeight(h);
            order << l;
        }
    }
    // The order is spelled out because the map sorts by key and would put "idle" before "stood".
    for (const QString& kind : {QStringLiteral("down"), QStringLiteral("stood"), QStringLiteral("idle")})
        if (Status* chip = status_.value(kind)) order << chip;
    for (Pill* pill : pills_) order << pill;
    // Compares widget by widget with what the wrap holds. A deleted chip has already left the
    // layout, so if one merely goes, the rest can still count as the same order.
    bool same = chipsWrap_->count() == order.size();
    for (int i = 0; same && i < order.size(); ++i) same = chipsWrap_->itemAt(i)->widget() == order[i];
    if (!same) {
        while (QLayoutItem* item = chipsWrap_->takeAt(0)) delete item;
        // The items removed above were only the layout's entries and the widgets live on; adding
        // them here sets the new order and gives new chips their parent.
        for (QWidget* w : order) chipsWrap_->addWidget(w);
        chipsWrap_->invalidate();
    }
    // With words alone the least height is 0, so the row shrinks to the text.
    chipsRow_->setMinimumHeight(anyChip ? ceilOf(lines_.chips) : 0);
    chipsRow_->setVisible(anyChip || anyWords);
}

void ExcavatorPaceCard::setPace(const ExcavatorPace& pace) {
    // An equal pace ends here, before any text is formatted or any chip is compared.
    if (o_.skeleton || pace == o_.pace) return;
    // Taken before the pace is replaced, because key reads the id from o_.pace.
    const QString was = key({});
    o_.pace = pace;
    if (key({}) != was) {
        // Every key names the excavator: the parts take their new names, and
        // the pills are made under the new one.
        setObjectName(key({}));
        // The dot in the prefix keeps the match to parts of this key. Cutting off the old prefix
        // leaves the rest with its dot, so ".meter" behind the old id becomes ".meter" behind the
        // new one.
        for (QWidget* w : findChildren<QWidget*>())
            if (w->objectName().startsWith(was + u'.')) w->setObjectName(key({}) + w->objectName().mid(was.size()));
        // A pill stores the excavator's id and builds its names from it, so a reused one would go
        // back to the old name at its next take. With the list empty, takeChips makes them all
        // anew.
        qDeleteAll(pills_);
        pills_.clear();
    }
    takeHead();
    if (!o_.compact) {
        takeFigures();
        takeMeter();
    }
    takeChips();
}

}  // namespace qrd
