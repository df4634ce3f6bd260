/*
 * Builds and checks compact tokens of three base64url parts joined by dots: header, claims, and an
 * HMAC-SHA256 over the first two exactly as they stand in the token. Signing and checking share
 * one MAC helper, so signatures are compared in their encoded form. Claims are parsed only once
 * the signature has matched.
 */
#include "devserver/jwt.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include "devserver/secrets.h"

namespace qrd::devserver {

static constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

static QByteArray mac(const QByteArray& data, const QByteArray& secret) {
    return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256).toBase64(kB64);
}

QByteArray signJwt(const QJsonObject& claims, const QByteArray& secret) {
    QByteArray head = QJsonDocument(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}})
                          .toJson(QJsonDocument::Compact).toBase64(kB64);
    QByteArray body = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kB64);
    QByteArray signingInput = head + '.' + body;
    return signingInput + '.' + mac(signingInput, secret);
}

std::optional<QJsonObject> verifyJwt(const QByteArray& token, const QByteArray& secret,
                                     qint64 nowSecs, QString* why) {
    auto fail = [why](const char* reason) -> std::optional<QJsonObject> {
        if (why) *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) return fail("JWSError (CompactDecodeError Invalid number of parts)");
    auto head = QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], kB64)).object();
    // A header that does not parse yields an empty object, so it has no alg and is refused here
    // like one naming another algorithm.
    if (head.value("alg").toString() != "HS256") return fail("JWSError JWSInvalidSignature");
    QByteArray expected = mac(parts[0] + '.' + parts[1], secret);
    if (!sameSecret(expected, parts[2])) return fail("JWSError JWSInvalidSignature");
    QJsonParseError perr{};
    auto doc = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], kB64), &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) return fail("JWSError JWSInvalidSignature");
    QJsonObject claims = doc.object();
    // Expiry is inclusive: exp 1000 fails at nowSecs 1000 and passes at 999. Without exp a token
    // does not expire; a non-numeric exp reads as 0.
    if (claims.contains("exp") && qint64(claims.value("exp").toDouble()) <= nowSecs) return fail("JWT expired");
    return claims;
}

}  // namespace qrd::devserver
