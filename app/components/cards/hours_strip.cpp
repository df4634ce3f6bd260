/*
 * Builds a row of fixed-size cells, one per hour point, or a placeholder row when skeleton labels
 * are given. HoursStrip takes the cell size from the form factor and an optional width, and builds
 * again when it is shown under a different size. kindsOf turns a point into flags, which decide
 * whether a cell takes taps, which marks it gets and how it is announced. A tap by mouse or key
 * ends in the strip's callback with the cell's index.
 */
#include "app/components/cards/hours_strip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/chart_plot.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/grid_math.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace hours_strip {

// An upcoming hour gets no other flag. An elapsed one that is missing, stood and has 0 loads is
// both down and nothingRecorded, so callers must choose which flag wins.
CellKinds kindsOf(const HourPoint& p) {
    CellKinds k;
    k.upcoming = p.state == HourPointState::upcoming;
    k.running = p.state == HourPointState::running;
    k.down = !k.upcoming && p.stood && p.loads == 0;
    k.nothingRecorded = p.state == HourPointState::elapsed && p.missing;
    return k;
}

QString loadsText(const HourPoint& p) {
    return kindsOf(p).nothingRecorded ? QStringLiteral("—") : Fmt::loads(double(p.loads));
}

QString accessibleName(const HourPoint& p) {
    const CellKinds k = kindsOf(p);
    QString word;
    // The order settles overlaps: an hour both unrecorded and down reads "nothing recorded", and a
    // running hour that is down reads "down" rather than a count so far.
    if (k.upcoming) word = QStringLiteral("not reached");
    else if (k.nothingRecorded) word = QStringLiteral("nothing recorded");
    else if (k.down) word = QStringLiteral("down");
    else if (k.running) word = Fmt::loads(double(p.loads)) + QStringLiteral(" loads so far");
    else word = Fmt::loads(double(p.loads)) + QStringLiteral(" loads");
    return p.tip + QStringLiteral(", ") + word;
}

QSize cellSizeFor(FormFactor form) { return isDesktop(form) ? QSize(40, 44) : QSize(24, 56); }

}  // namespace hours_strip

namespace {

// A tappable cell is announced as a button, any other as text.
class HourCellAccessible : public QAccessibleWidget {
public:
    explicit HourCellAccessible(HourCell* cell)
        : QAccessibleWidget(cell, cell->tappable() ? QAccessible::Button : QAccessible::StaticText) {}
    // Hides the icon and sill widgets from assistive tools, since the cell's own name already
    // covers what they show.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// Qt asks factories by class name, namespace included. A null answer leaves the object to other
// factories, so other widgets keep their usual interface.
QAccessibleInterface* hourCellFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("qrd::HourCell"))
        if (auto* cell = qobject_cast<HourCell*>(object)) return new HourCellAccessible(cell);
    return nullptr;
}

// Draws `text` centred in `box`, its font scaled down until it fits.
void drawFitted(QPainter& p, const QRectF& box, const QString& text, QFont font) {
    // One pixel stays free on each side. Text 44 wide in a box 24 wide has room 22 and gets half
    // the point size. The room > 0 test keeps the size from reaching zero or below.
    const double room = box.width() - 2;
    const double wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide > room && room > 0) font.setPointSizeF(font.pointSizeF() * room / wide);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// kinds_ is declared after point_, so it is worked out from the stored point; the parameter has
// been moved from by then.
HourCell::HourCell(int index, HourPoint point, QSize size, bool last, std::function<void(int)> onTap,
                   QWidget* parent)
    : QWidget(parent),
      index_(index),
      point_(std::move(point)),
      size_(size),
      last_(last),
      onTap_(std::move(onTap)),
      kinds_(hours_strip::kindsOf(point_)) {
    static const bool installed = [] {
        QAccessible::installFactory(hourCellFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("hoursStrip.%1").arg(index_));
    setFixedSize(size_);
    setAccessibleName(hours_strip::accessibleName(point_));
    setFocusPolicy(tappable() ? Qt::StrongFocus : Qt::NoFocus);
    if (tappable()) setCursor(Qt::PointingHandCursor);
    const auto& c = AppThemeContext::appColors(this);
    if (kinds_.down) {
        auto* icon = new ConIcon(QStringLiteral("assets/icons/ui/pause_circle.svg"), 14, c.onWarnContainer, this);
        icon->setObjectName(QStringLiteral("hoursStrip.down.%1").arg(index_));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The second line is 20 high and starts under the label's 16.
        const int top = (size_.height() - 36) / 2 + 16;
        // 3 above and below the icon fill the 20 high line. In a 40 by 44 cell top is 4 + 16 = 20,
        // so the icon sits at x 13, y 23.
        icon->setGeometry((size_.width() - 14) / 2, top + 3, 14, 14);
    }
    if (kinds_.nothingRecorded) {
        auto* sill = new QWidget(this);
        sill->setObjectName(QStringLiteral("hoursStrip.sill.%1").arg(index_));
        sill->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The same rectangle that paintEvent fills with the warning colour; change the two
        // together.
        sill->setGeometry(1, size_.height() - 3, size_.width() - 2, 3);
        sill->lower();
    }
}

// The mouse path does not check tappable() itself. Without this test it would call an empty
// callback, which throws, or open an upcoming hour.
void HourCell::tap() {
    if (tappable()) onTap_(index_);
}

void HourCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    QWidget::mouseReleaseEvent(event);
}

void HourCell::keyPressEvent(QKeyEvent* event) {
    if (tappable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HourCell::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void HourCell::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void HourCell::paintEvent(QPaintEvent*) {
    const auto& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (kinds_.upcoming) {
        p.save();
        p.setClipRect(r);
        p.setPen(QPen(t.scheme.outlineVariant, 1));
        // Each line climbs at 45 degrees from the bottom edge and is cut at the cell's sides by
        // the clip.
        for (qreal a : grid::hatchStarts(r.width(), r.height()))
            p.drawLine(QPointF(a, r.height()), QPointF(a + r.height(), 0));
        p.restore();
    }
    if (kinds_.nothingRecorded) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.warn);
        p.drawRoundedRect(QRectF(1, r.height() - 3, r.width() - 2, 3), 1.5, 1.5);
    }
    // The label over a 20 high line, the two centred together.
    const double top = (r.height() - 36) / 2;
    const QColor muted = chart_plot::muted(t.scheme);
    p.setPen(kinds_.running ? t.scheme.onSurface : muted);
    drawFitted(p, QRectF(0, top, r.width(), 16), point_.label, t.text.compactFigure.font());
    // A down cell leaves this line to its icon, even when nothing was recorded; it then has the
    // sill but no dash.
    if (!kinds_.upcoming && !kinds_.down) {
        const bool strong = !kinds_.nothingRecorded && point_.loads > 0;
        p.setPen(strong ? t.scheme.onSurface : t.colors.faint);
        drawFitted(p, QRectF(0, top + 16, r.width(), 20), hours_strip::loadsText(point_), t.text.totalFigure.font());
    }
    if (!last_) {
        p.setPen(QPen(t.colors.hairline, 1));
        p.drawLine(QPointF(r.right() - 0.5, 0), QPointF(r.right() - 0.5, r.height()));
    }
    // The insets are half the pen width, 0.75 here and 1 for the focus ring, so no stroke is cut
    // off at the widget's edge. The ring comes last and lies over this outline.
    if (kinds_.running) {
        p.setPen(QPen(t.colors.danger, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
    if (hasFocus()) {
        p.setPen(QPen(t.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
    }
}

double HoursStrip::fillCellWidth(int hours, double width) {
    if (hours <= 0 || !std::isfinite(width)) return 24;
    // 480 over 12 hours gives 40. 240 over 12 gives 20, raised to 24, so the cells then need 288,
    // more than the width given.
    return std::clamp(width / hours, 24.0, 56.0);
}

HoursStrip::HoursStrip(Options o, QWidget* parent) : QWidget(parent), o_(std::move(o)) {
    setObjectName(QStringLiteral("hoursStrip"));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // build() inserts the body at index 0, ahead of this stretch, so spare width falls after the
    // cells.
    root->addStretch(1);
    build();
}

QSize HoursStrip::cellSize() const {
    QSize s = hours_strip::cellSizeFor(Breakpoints::of(this));
    if (o_.cellWidth) s.setWidth(int(std::round(*o_.cellWidth)));
    return s;
}

void HoursStrip::showEvent(QShowEvent* event) {
    // The form factor is the window's: known once the strip sits in one.
    if (builtFor_ != cellSize()) build();
    QWidget::showEvent(event);
}

void HoursStrip::build() {
    // The cells are children of the body and die with it, so cells_ must be emptied too.
    delete body_;
    cells_.clear();
    const QSize size = cellSize();
    builtFor_ = size;
    const auto& t = AppThemeContext::of(this);
    body_ = new QWidget;
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (o_.skeletonLabels) {
        const QStringList& labels = *o_.skeletonLabels;
        for (int i = 0; i < labels.size(); ++i) {
            auto* cell = new QWidget;
            cell->setFixedSize(size);
            if (i + 1 < labels.size()) AppTheme::setSurface(cell, {QColor(), t.colors.hairline, 0, 1, Qt::RightEdge});
            auto* v = new QVBoxLayout(cell);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            v->addStretch(1);
            auto* label = new QLabel(labels[i]);
            AppTheme::styleText(label, t.text.compactFigure,
                                chart_plot::muted(t.scheme));
            label->setAlignment(Qt::AlignCenter);
            v->addWidget(label);
            // Leaves 4 on each side where the bounds allow: a cell 24 wide gives 16, one 16 wide
            // gives 8.
            const double bar = std::clamp(size.width() - 8.0, 4.0, 16.0);
            auto* line = new QWidget;
            line->setFixedHeight(20);
            auto* l = new QHBoxLayout(line);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(new SkeletonBox({bar, std::nullopt, 10, 6, false}), 0, Qt::AlignCenter);
            v->addWidget(line);
            v->addStretch(1);
            row->addWidget(cell);
        }
        auto* card = new SkeletonCard(body_);
        // body_ must name the card, which goes into the layout and is what the next build()
        // deletes.
        body_ = card;
        static_cast<QBoxLayout*>(layout())->insertWidget(0, body_);
        return;
    }
    for (int i = 0; i < o_.points.size(); ++i) {
        // The index is the place in o_.points and is what onHourTap receives. The last cell draws
        // no right-hand line.
        auto* cell = new HourCell(i, o_.points[i], size, i + 1 == o_.points.size(), o_.onHourTap);
        cells_ << cell;
        row->addWidget(cell);
    }
    static_cast<QBoxLayout*>(layout())->insertWidget(0, body_);
}

}  // namespace qrd
