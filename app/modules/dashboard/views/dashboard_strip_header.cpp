/*
 * Keeps the filter strip in a box of fixed height and paints the background and bottom line around
 * it. A new delegate is stored each time, but only a changed height or inset goes through build(),
 * which sets the height and places the strip; a resize places it again without a build.
 */
#include "app/modules/dashboard/views/dashboard_strip_header.h"

#include <QPainter>
#include <cmath>

#include "app/theme/app_tokens.h"

namespace qrd {

PinnedStripHeader::PinnedStripHeader(StripDelegate delegate, QWidget* parent) : QWidget(parent), d_(delegate) {
    setObjectName(QStringLiteral("dash.strip"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    build();
}

void PinnedStripHeader::setDelegate(const StripDelegate& delegate) {
    // Asked before d_ is overwritten, since it compares the new values with the old ones.
    const bool again = delegate.shouldRebuild(d_);
    // The strip element itself stays the one the header holds.
    const StripDelegate old = d_;
    d_ = delegate;
    d_.strip = old.strip ? old.strip : delegate.strip;
    if (again) build();
}

void PinnedStripHeader::build() {
    ++builds_;
    if (d_.strip && d_.strip != strip_) {
        strip_ = d_.strip;
        strip_->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        strip_->show();
    }
    setFixedHeight(d_.height);
    place();
    update();
}

QSize PinnedStripHeader::sizeHint() const { return {600, d_.height}; }

void PinnedStripHeader::resizeEvent(QResizeEvent*) { place(); }

void PinnedStripHeader::place() {
    if (!strip_) return;
    const int inset = int(std::round(d_.inset));
    // One pixel stays free for the bottom line: at height 61, a strip hinting 40 sits at y = (61 -
    // 1 - 40) / 2 = 10.
    const int h = std::min(strip_->sizeHint().height(), std::max(0, height() - 1));
    strip_->setGeometry(inset, (height() - 1 - h) / 2, std::max(0, width() - 2 * inset), h);
}

void PinnedStripHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorScheme& s = AppThemeContext::scheme(this);
    p.fillRect(rect(), s.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), s.outlineVariant);
}

}  // namespace qrd
