#pragma once
// The instants the server's clock can be pinned to.
#include <QDateTime>
#include <QString>
#include <optional>

namespace qrd::devserver {

// An ISO-8601 instant that names its zone (Z or an offset), or nothing: an
// instant without a zone would mean a different moment on every machine.
inline std::optional<QDateTime> parseInstant(const QString& text) {
    QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid() || at.timeSpec() == Qt::LocalTime) return std::nullopt;
    return at;
}

}  // namespace qrd::devserver
