/*
 * Normalises typed resolution text so that absent, empty and blank-only input all give nullopt.
 */
#include "app/records/downtime.h"

namespace qrd {

std::optional<QString> resolutionText(const std::optional<QString>& text) {
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace qrd
