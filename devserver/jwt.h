#pragma once
// HS256 JSON web tokens: signing and checking (signature, then expiry).
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace qrd::devserver {

QByteArray signJwt(const QJsonObject& claims, const QByteArray& secret);

// The token's claims when its signature holds and it has not expired at
// `nowSecs`; otherwise nothing, with the reason in `why`.
std::optional<QJsonObject> verifyJwt(const QByteArray& token, const QByteArray& secret,
                                     qint64 nowSecs, QString* why = nullptr);

}  // namespace qrd::devserver
