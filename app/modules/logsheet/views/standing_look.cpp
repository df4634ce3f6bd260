/*
 * Maps a plan standing to its colours and label, read from the theme that applies at the given
 * widget.
 */
#include "app/modules/logsheet/views/standing_look.h"

#include "app/theme/app_tokens.h"

namespace qrd {

StandingLook standingLook(const QWidget* place, PlanStanding standing) {
    const auto& t = AppThemeContext::of(place);
    // Stands in for a colour the scheme leaves invalid: without errorContainer, "Behind" is filled
    // with error.
    const auto or_ = [](const QColor& c, const QColor& fallback) { return c.isValid() ? c : fallback; };
    switch (standing) {
        case PlanStanding::onPlan:
            return {t.colors.goodContainer, t.colors.onGoodContainer, t.colors.positive, QStringLiteral("On plan")};
        case PlanStanding::close:
            return {t.colors.warnContainer, t.colors.onWarnContainer, t.colors.onWarnContainer, QStringLiteral("Close")};
        case PlanStanding::behind:
            return {or_(t.scheme.errorContainer, t.scheme.error), or_(t.scheme.onErrorContainer, t.scheme.onError),
                    t.colors.danger, QStringLiteral("Behind")};
        // Leaves the switch for the neutral look below, which also covers a value outside the
        // enum.
        case PlanStanding::none: break;
    }
    const QColor text = or_(t.scheme.onSurfaceVariant, t.scheme.onSurface);
    return {or_(t.scheme.surfaceContainerHighest, t.scheme.surface), text, text, QStringLiteral("No target")};
}

}  // namespace qrd
