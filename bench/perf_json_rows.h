#pragma once
// The performance benchmarks' raw baseline: rows read from an answer's JSON
// text as the source reads them.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

template <class Row>
QList<Row> rowsOf(const QByteArray& text) {
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    QList<Row> rows;
    rows.reserve(array.size());
    for (const auto& v : array) rows.append(Row::fromJson(v.toObject()));
    return rows;
}
