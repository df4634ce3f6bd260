#pragma once
// What the fairness tests and their benchmark send the local backend and read
// of it: large bodies of new operators, a raw realtime handshake and frame
// header, the server process's resident memory, and the middle of a list of
// answer times. Header-only: the benchmark links no test library.
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <vector>

namespace qrd::test {

inline constexpr qint64 kMegabyte = 1024 * 1024;

// A list of new operators of one site, about `bytes` of JSON; `tag` keeps
// their names apart from another body's.
inline QByteArray operatorRows(qint64 bytes, const QString& org, const QString& site, const QString& tag) {
    const QString padding(4000, QChar('x'));
    QByteArray out = "[";
    for (int n = 0; out.size() < bytes - 5000; ++n) {
        if (n > 0) out += ',';
        out += QJsonDocument(QJsonObject{{"org_id", org}, {"site_id", site},
                                         {"name", QString("%1 operator %2").arg(tag).arg(n)}, {"notes", padding}})
                   .toJson(QJsonDocument::Compact);
    }
    return out + ']';
}

// The resident memory of a process, in bytes; -1 when it cannot be read.
inline qint64 residentBytes(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The opening handshake of a realtime socket, written by hand.
inline QByteArray realtimeHandshake(const QByteArray& key) {
    return "GET /realtime/v1/websocket?apikey=" + key + "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

// A client's WebSocket frame header: FIN and text, masked, with a 64-bit length.
inline QByteArray frameHeader(quint64 length) {
    QByteArray h;
    h.append(char(0x81));
    h.append(char(0x80 | 127));
    for (int i = 7; i >= 0; --i) h.append(char((length >> (8 * i)) & 0xff));
    h.append("\x01\x02\x03\x04", 4);
    return h;
}

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
inline double worstOf(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

}  // namespace qrd::test
