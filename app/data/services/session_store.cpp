#include "app/data/services/session_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "app/core/state_error.h"
#include "app/data/store_paths.h"

namespace qrd {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString FileSessionStore::pathIn(const QString& supportDirectory, const QString& appEnv) {
    // StorePaths checks that the environment name is a plain word.
    const StorePaths paths = StorePaths::in(supportDirectory, appEnv);
    return QDir(paths.directory).filePath(QStringLiteral("qrd_%1.session").arg(appEnv));
}

std::optional<AuthSession> FileSessionStore::load() {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    AuthSession s{o.value("access_token").toString(), o.value("refresh_token").toString(),
                  static_cast<qint64>(o.value("expires_at").toDouble()), o.value("user_id").toString(),
                  o.value("email").toString()};
    if (s.refreshToken.isEmpty() || s.userId.isEmpty()) return std::nullopt;
    // A file left readable by others (copied in, an older layout) is closed
    // up before anything else reads it.
    if (QFile::permissions(path_) != kOwnerOnly) QFile::setPermissions(path_, kOwnerOnly);
    return s;
}

void FileSessionStore::save(const AuthSession& s) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("The session file %1 cannot be written: %2.").arg(path_, f.errorString()));
    // The temporary file is closed up before the token is written into it;
    // the rename keeps its permissions.
    f.setPermissions(kOwnerOnly);
    const QJsonObject o{{"access_token", s.accessToken}, {"refresh_token", s.refreshToken},
                        {"expires_at", static_cast<double>(s.expiresAt)}, {"user_id", s.userId},
                        {"email", s.email}};
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!f.commit())
        throw StateError(QStringLiteral("The session file %1 cannot be written: %2.").arg(path_, f.errorString()));
    QFile::setPermissions(path_, kOwnerOnly);
}

void FileSessionStore::clear() { QFile::remove(path_); }

}  // namespace qrd
