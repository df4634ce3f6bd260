/*
 * Draws and runs a circular icon button that is enabled exactly while it holds a callback.
 * setAction stores the callback and derives the enabled flag from it; the colours, the painting
 * and the Enter key all read that flag. Mouse and keyboard presses both end in the single clicked
 * connection made in the constructor.
 */
#include "app/components/cards/step_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/components/common/form_factor.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/guard.h"
#include "app/theme/app_tokens.h"

namespace qrd {

StepButton::StepButton(const QString& icon, const QString& tooltip, std::function<void()> action,
                       const QString& key, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setObjectName(key);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The callback is looked up at the moment of the click, so setAction can swap it without
    // connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) guard(QStringLiteral("step button"), action_);
    });
    setAction(std::move(action));
}

void StepButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    setEnabled(bool(action_));
    update();
}

int StepButton::diameter() const { return AppMetrics::secondary(this); }

QSize StepButton::sizeHint() const { return {diameter(), diameter()}; }

QColor StepButton::borderColor() const {
    const auto& s = AppThemeContext::scheme(this);
    return isEnabled() ? s.outline : s.outlineVariant;
}

QColor StepButton::iconColor() const {
    return isEnabled() ? AppThemeContext::scheme(this).onSurface : AppThemeContext::appColors(this).faint;
}

// Only the inscribed circle takes presses, not the corners of the square. At 40 by 40 the radius
// is 20: the point (2, 2) lies 18 off on each axis, and 648 > 400 misses.
bool StepButton::hitButton(const QPoint& pos) const {
    const QPointF c = QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0;
    const QPointF d = QPointF(pos) - c;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void StepButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        // animateClick shows the button pressed before it emits clicked, so Enter looks like a
        // mouse press.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void StepButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(width(), height());
    // The half-pixel inset keeps a 1 px pen inside the widget: at 40 wide the circle runs from 0.5
    // to 39.5 and its stroke from 0 to 40.
    const QRectF circle((width() - d) / 2.0 + 0.5, (height() - d) / 2.0 + 0.5, d - 1, d - 1);
    const auto& theme = AppThemeContext::of(this);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.highlight);
        p.drawEllipse(circle);
    } else if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.hover);
        p.drawEllipse(circle);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(borderColor(), hasFocus() ? 2 : 1));
    p.drawEllipse(circle);
    const int size = 17;
    const QImage img = renderTintedIcon(QStringLiteral("assets/icons/ui/%1.svg").arg(icon_), size, iconColor(),
                                        devicePixelRatioF());
    if (!img.isNull()) {
        const QPointF at(circle.center().x() - size / 2.0, circle.center().y() - size / 2.0);
        p.drawImage(QRectF(at, QSizeF(size, size)), img);
    }
}

}  // namespace qrd
