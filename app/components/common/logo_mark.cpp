/*
 * A fixed square widget that holds a MarkPainter by value, starts it in the theme's colours and
 * paints it at the widget's width.
 */
#include "app/components/common/logo_mark.h"

#include "app/theme/app_tokens.h"

#include <QPainter>

namespace qrd {

MarkPainter LogoMark::atRest(const QWidget* w) {
    MarkPainter m;
    m.tileColor = AppThemeContext::scheme(w).primary;
    m.bladeColor = AppThemeContext::appColors(w).brand;
    return m;
}

// atRest is static and needs just the QWidget base, which is already built when painter_ is
// initialised.
LogoMark::LogoMark(int size, QWidget* parent) : QWidget(parent), painter_(atRest(this)) {
    setObjectName(QStringLiteral("brand.mark"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LogoMark::setPainter(const MarkPainter& p) {
    if (!p.shouldRepaint(painter_)) return;
    painter_ = p;
    update();
}

void LogoMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, width());
}

}  // namespace qrd
