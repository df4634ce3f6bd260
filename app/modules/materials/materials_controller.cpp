/*
 * Groups material rows into streams by name key and works out what a stream shows from its rows.
 * materialStreams() makes one pass to group and one sort over ready-made keys; the MaterialStream
 * getters walk the rows on every call and store nothing.
 */
#include "app/modules/materials/materials_controller.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace qrd {

qint64 MaterialStream::sortOrder() const {
    qint64 least = std::numeric_limits<qint64>::max();
    for (const Material& m : materials) least = std::min(least, m.sortOrder);
    // Zero for an empty stream, rather than the start value of the search.
    return materials.isEmpty() ? 0 : least;
}

std::optional<double> MaterialStream::factor() const {
    if (materials.isEmpty()) return std::nullopt;
    const double shared = materials.first().defaultFactor;
    for (const Material& m : materials) {
        // Compared exactly: 14, 14 and 15 give none, and so do figures that differ by a rounding
        // error.
        if (m.defaultFactor != shared) return std::nullopt;
    }
    return shared;
}

std::optional<QString> MaterialStream::description() const {
    for (const Material& m : materials) {
        if (m.description) return m.description;
    }
    return std::nullopt;
}

bool MaterialStream::active() const {
    return std::any_of(materials.begin(), materials.end(), [](const Material& m) { return m.active; });
}

namespace materials_controller {

QList<MaterialStream> materialStreams(const QList<Material>& materials) {
    QHash<QString, qsizetype> at;
    QList<MaterialStream> streams;
    QList<QString> keys;
    for (const Material& m : materials) {
        const QString key = MaterialStream::keyOf(m.name);
        auto found = at.constFind(key);
        if (found == at.constEnd()) {
            // Holds an index, not a pointer, because appending to streams may move its elements.
            at.insert(key, streams.size());
            streams.append(MaterialStream{{m}});
            keys.append(key);
        } else {
            streams[*found].materials.append(m);
        }
    }
    // Sorted once over precomputed orders: a stream's sort order is a walk
    // over its rows, which the comparisons would otherwise repeat.
    struct Keyed {
        qint64 order;
        QString key;
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(streams.size());
    for (qsizetype i = 0; i < streams.size(); ++i) keyed.append({streams[i].sortOrder(), keys[i], i});
    // Equal orders fall back to the key, which is unique per stream, so the result does not depend
    // on the order of the rows.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.order != b.order) return a.order < b.order;
        return QString::compare(a.key, b.key, Qt::CaseSensitive) < 0;
    });
    QList<MaterialStream> out;
    out.reserve(streams.size());
    for (const Keyed& k : keyed) out.append(std::move(streams[k.index]));
    return out;
}

}  // namespace materials_controller

}  // namespace qrd
