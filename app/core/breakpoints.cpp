/*
 * Gives each form factor its qualified name, and an empty string for a value outside the enum.
 */
#include "app/core/breakpoints.h"

namespace qrd {

QString formFactorText(FormFactor f) {
    switch (f) {
    case FormFactor::mobile: return QStringLiteral("FormFactor.mobile");
    case FormFactor::tablet: return QStringLiteral("FormFactor.tablet");
    case FormFactor::desktop: return QStringLiteral("FormFactor.desktop");
    }
    return {};
}

}  // namespace qrd
