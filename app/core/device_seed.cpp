/*
 * Hashes package name and machine id together and cuts the hexadecimal text into a repeatable,
 * UUID-shaped device id.
 */
#include "app/core/device_seed.h"

#include <QCryptographicHash>

namespace qrd {

std::optional<QString> deviceSeed(const QString& packageName, const QString& machineId) {
    // Without this, all machines lacking an id would share one seed per package.
    if (machineId.trimmed().isEmpty()) return std::nullopt;
    const QString hex = QString::fromLatin1(
        QCryptographicHash::hash((packageName + u':' + machineId).toUtf8(), QCryptographicHash::Sha256).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
           hex.mid(20, 12);
}

}  // namespace qrd
