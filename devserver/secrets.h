#pragma once
// Small helpers for the server's secrets: fresh random ones, and comparing a
// presented one with the stored one in time that does not depend on where
// they differ.
#include <QByteArray>
#include <QRandomGenerator>

namespace qrd::devserver {

// `bytes` bytes from the system's random source, as hex.
inline QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex();
}

// Whether `a` and `b` hold the same bytes, looking at every byte.
inline bool sameSecret(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace qrd::devserver
