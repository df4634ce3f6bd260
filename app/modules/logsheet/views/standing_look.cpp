#include "app/modules/logsheet/views/standing_look.h"

#include "app/theme/app_tokens.h"

namespace qrd {

StandingLook standingLook(const QWidget* place, PlanStanding standing) {
    const auto& t = AppThemeContext::of(place);
    const bool dark = t.brightness == Brightness::dark;
    const auto rgb = [dark](QRgb light, QRgb darkOne) { return QColor::fromRgba(dark ? darkOne : light); };
    const auto or_ = [](const QColor& c, const QColor& fallback) { return c.isValid() ? c : fallback; };
    switch (standing) {
        case PlanStanding::onPlan:
            return {rgb(0xFFE3F4E6, 0xFF1E3324), rgb(0xFF44523F, 0xFFBFE8C8), rgb(0xFF18703A, 0xFF4CC96E),
                    QStringLiteral("On plan")};
        case PlanStanding::close: {
            const QColor amber = rgb(0xFF8A5A12, 0xFFF8D08A);
            return {rgb(0xFFFBEEDC, 0xFF3A2B10), amber, amber, QStringLiteral("Close")};
        }
        case PlanStanding::behind:
            return {or_(t.scheme.errorContainer, t.scheme.error), or_(t.scheme.onErrorContainer, t.scheme.onError),
                    rgb(0xFFBE3826, 0xFFE8897A), QStringLiteral("Behind")};
        case PlanStanding::none: break;
    }
    const QColor text = or_(t.scheme.onSurfaceVariant, t.scheme.onSurface);
    return {or_(t.scheme.surfaceContainerHighest, t.scheme.surface), text, text, QStringLiteral("No target")};
}

}  // namespace qrd
