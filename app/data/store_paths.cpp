/*
 * Turns a folder and an environment name into the full paths of the program's stores, and finds or
 * creates that folder. The name is checked before any path is built, so a bad one yields an
 * exception and no paths. Building the paths touches no disk; only applicationSupportDirectory()
 * does.
 */
#include "app/data/store_paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/core/state_error.h"

namespace qrd {

StorePaths StorePaths::in(const QString& directory, const QString& appEnv) {
    // An empty name fails as well, since at least one character is needed, and "../x" fails on its
    // dots and slash.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!plain.match(appEnv).hasMatch()) {
        throw StateError(QStringLiteral("The environment name \"%1\" cannot name a store file; "
                                        "use letters, digits, '-' or '_'.")
                             .arg(appEnv));
    }
    const QDir dir(directory);
    StorePaths p;
    p.directory = directory;
    p.mirror = dir.filePath(QStringLiteral("qrd_%1_offline.sqlite").arg(appEnv));
    p.queue = dir.filePath(QStringLiteral("brick_queue_%1.sqlite").arg(appEnv));
    p.guard = dir.filePath(QStringLiteral("qrd_%1.env").arg(appEnv));
    // The one file name without the environment in it, so environments that use the same folder
    // share this id.
    p.deviceId = dir.filePath(QStringLiteral("device_id"));
    p.lock = dir.filePath(QStringLiteral("qrd_%1.lock").arg(appEnv));
    p.session = dir.filePath(QStringLiteral("qrd_%1_session.json").arg(appEnv));
    return p;
}

QString applicationSupportDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) {
        throw StateError("This system gives the program no application-support folder to keep its stores in.");
    }
    // mkpath also answers true when the folder is already there.
    if (!QDir().mkpath(dir)) {
        throw StateError(QStringLiteral("The application-support folder %1 could not be created.").arg(dir));
    }
    return dir;
}

}  // namespace qrd
