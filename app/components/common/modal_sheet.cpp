/*
 * Lays the content out below a handle band, works out the sheet's rectangle from the window size
 * and paints the rounded surface with its handle. open() passes the placing rule to an
 * OverlayLayer and then attaches to it, so closing is handled by ModalSurface.
 */
#include "app/components/common/modal_sheet.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

ModalSheet::ModalSheet(QWidget* content, QWidget* context, Options options)
    : ModalSurface(context), content_(content), options_(options) {
    setObjectName(QStringLiteral("sheet"));
    setLayout(Column{content}.margins(0, kHandleRoom, 0, 0).build());
}

QRect ModalSheet::placeIn(const QSize& window, const Options& options, int contentHeight) {
    const int room = std::max(0, window.height() - std::max(0, options.keyboardInset));
    // The fraction is of the whole window, then capped by the room above the inset. With an 800 px
    // window, fraction 0.8 and inset 300, the cap is min(500, 640) = 500. Fitting 200 px of
    // content gives a height of 222 and a top of 278.
    const int most = std::min(room, int(std::floor(window.height() * std::clamp(options.heightFraction, 0.0, 1.0))));
    const int height = options.fitContent ? std::min(most, std::max(0, contentHeight) + kHandleRoom) : most;
    return {0, room - height, window.width(), height};
}

void ModalSheet::open(QWidget* focus) {
    auto place = [this](const QSize& window) {
        // The size hint is read when the rule runs, so it reflects the content at that moment.
        return placeIn(window, options_, content_ ? content_->sizeHint().height() : 0);
    };
    attach(OverlayLayer::open(parentWidget(), this, place, OverlayLayer::Options{true, options_.dismissible}), focus);
}

void ModalSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppThemeContext::scheme(this);
    const QRectF r = rect();
    // A sheet lower than 56 px gets a smaller radius, such as 20 at 40 px.
    const double radius = std::min<double>(kTopRadius, r.height() / 2);
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() + 1 - radius, r.top());
    path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, s.surfaceContainerLow);
    // The handle: 32 × 4, centred in its band.
    const QRectF handle(r.center().x() - 16, (kHandleRoom - 4) / 2.0, 32, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(s.onSurfaceVariant);
    p.setOpacity(0.4);
    p.drawRoundedRect(handle, 2, 2);
}

}  // namespace qrd
