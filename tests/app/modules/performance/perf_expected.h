#pragma once
// The rows of the perf_expected fixture's table, as the backend's dump lists
// them: one JSON object a line under the "-- perf_expected" heading.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace qrd::test {

inline QList<QJsonObject> perfExpectedRows(const QByteArray& dump) {
    QList<QJsonObject> rows;
    bool in = false;
    for (const QByteArray& line : dump.split('\n')) {
        if (line.startsWith("-- ")) {
            in = line == "-- perf_expected";
            continue;
        }
        if (in && !line.isEmpty()) rows << QJsonDocument::fromJson(line).object();
    }
    return rows;
}

}  // namespace qrd::test
