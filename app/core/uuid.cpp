#include "app/core/uuid.h"

#include <QCryptographicHash>
#include <QUuid>

namespace qrd::uuid {

QString uuidV5(const QString& name) {
    static const QUuid ns(QStringLiteral("31adaebb-0f3a-4a0a-a452-9bc88327bab1"));
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(ns.toRfc4122());
    h.addData(name.toUtf8());
    QByteArray b = h.result().left(16);
    b[6] = static_cast<char>((static_cast<quint8>(b[6]) & 0x0F) | 0x50);
    b[8] = static_cast<char>((static_cast<quint8>(b[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces);
}

}  // namespace qrd::uuid
