/*
 * Makes identifiers from 16 bytes, either random or hashed from a namespace and a name; both kinds
 * pass through stamp and then format.
 */
#include "app/core/uuid.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

#include "app/records/enums.h"

namespace qrd::uuid {
namespace {

QString format(const QByteArray& bytes) {
    const QByteArray hex = bytes.left(16).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20, 12));
}

// Overwrites only the version and variant bits: with version 4, byte 6 goes from 0xAB to 0x4B, and
// byte 8 from 0xFF to 0xBF.
void stamp(QByteArray& bytes, char version) {
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | (version << 4));
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
}

}  // namespace

QString uuidV4() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    stamp(bytes, 4);
    return format(bytes);
}

QString uuidV5In(const QString& nameSpace, const QString& name) {
    QString hex = nameSpace;
    hex.remove(u'-');
    const QByteArray raw = hex.toLatin1();
    const bool allHex = std::all_of(raw.begin(), raw.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    // fromHex skips characters that are not hexadecimal, so a bad namespace would otherwise hash
    // as fewer bytes without any error.
    if (hex.size() != 32 || !allHex) throw ArgumentError("namespace: not a uuid");
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    // Namespace bytes first, then the name as UTF-8: another order or encoding would give
    // different identifiers for the same name.
    sha1.addData(QByteArray::fromHex(raw));
    sha1.addData(name.toUtf8());
    QByteArray bytes = sha1.result().left(16);
    stamp(bytes, 5);
    return format(bytes);
}

QString uuidV5(const QString& name) { return uuidV5In(QString::fromLatin1(kProgramNamespace), name); }

}  // namespace qrd::uuid
