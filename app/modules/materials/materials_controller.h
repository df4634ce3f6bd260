#pragma once
// The organisation's materials as streams: every site keeps its own row of a
// material, and the rows of all sites whose names agree once trimmed and
// compared without letter case are administered as one stream. Everything a
// stream shows is derived from its rows on each read.
//
//   for (const MaterialStream& s : materials_controller::materialStreams(rows))
//       qDebug() << s.name() << s.factor().value_or(-1) << s.materials.size();
#include <QList>
#include <QString>
#include <optional>

#include "app/records/material.h"

namespace qrd {

struct MaterialStream {
    // The stream's rows in the order of the list they came from; never empty.
    QList<Material> materials;

    // The comparable form of a name: trimmed and lower-cased.
    static QString keyOf(const QString& text) { return text.trimmed().toLower(); }

    const Material& first() const { return materials.first(); }
    // The first row's name as stored, and its key.
    QString name() const { return first().name; }
    QString key() const { return keyOf(first().name); }
    // The smallest sort order of the rows.
    qint64 sortOrder() const;
    // The BCM per load every row shares; none when the rows differ.
    std::optional<double> factor() const;
    // The first full name that is set, in list order.
    std::optional<QString> description() const;
    // Offered in the pickers at some site.
    bool active() const;
    MaterialKind kind() const { return first().kind; }
};

namespace materials_controller {

// The rows grouped by name key (groups in the order their keys first occur,
// rows in list order), then ordered by sort order and, on a tie, by key
// compared character code by character code.
QList<MaterialStream> materialStreams(const QList<Material>& materials);

}  // namespace materials_controller

}  // namespace qrd
