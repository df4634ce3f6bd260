/*
 * Makes a piece of content clickable as one button. Mouse clicks, Space and Enter all end in the
 * clicked signal, which runs onTap through guard. The layout decides the size, and paintEvent
 * draws the frame, tint and focus ring beneath the content.
 */
#include "app/components/cards/card_tap.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/reactive/guard.h"
#include "app/theme/app_tokens.h"

namespace qrd {

CardTap::CardTap(QWidget* content, Options o, QWidget* parent)
    : QAbstractButton(parent), o_(std::move(o)), content_(content) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(o_.padding);
    box->setSpacing(0);
    if (content_) box->addWidget(content_);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (o_.onTap) guard(QStringLiteral("card tap"), o_.onTap);
    });
}

QSize CardTap::sizeHint() const { return layout()->sizeHint(); }
QSize CardTap::minimumSizeHint() const { return layout()->minimumSize(); }
bool CardTap::hasHeightForWidth() const { return layout()->hasHeightForWidth(); }
// Passes on a content whose height follows its width, with the padding included.
int CardTap::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void CardTap::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shows the card pressed for a moment and then emits clicked, so onTap runs after this
        // handler has returned.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CardTap::paintEvent(QPaintEvent*) {
    const auto& theme = AppThemeContext::of(this);
    const ColorScheme& s = theme.scheme;
    const QColor tint = isDown() ? theme.highlight : underMouse() ? theme.hover : QColor();
    // Unframed, untinted and without the keyboard: nothing of its own to draw.
    if (!o_.framed && !tint.isValid() && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1 px line on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = o_.radius;
    if (o_.framed) {
        p.setPen(QPen(hasFocus() ? s.primary : s.outlineVariant, hasFocus() ? 2 : 1));
        p.setBrush(s.surfaceContainer);
        p.drawRoundedRect(r, radius, radius);
    }
    if (tint.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(r, radius, radius);
    }
    if (!o_.framed && hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(s.primary, 2));
        // The second half pixel makes room for the 2 px pen, whose outer half would otherwise be
        // partly cut off at the widget's edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

}  // namespace qrd
