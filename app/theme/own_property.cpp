#include "app/theme/own_property.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <utility>

namespace qrd::theme {

namespace {

// Whether a class (with its bases) declares a property of the name.
bool declared(const QMetaObject* meta, const char* name) {
    static QHash<std::pair<const QMetaObject*, const void*>, bool> known;
    const std::pair<const QMetaObject*, const void*> key{meta, name};
    if (const auto it = known.constFind(key); it != known.cend()) return *it;
    const bool is = meta->indexOfProperty(name) >= 0;
    known.insert(key, is);
    return is;
}

}  // namespace

QVariant ownProperty(const QObject* object, const char* name) {
    if (!object || !name) return {};
    if (declared(object->metaObject(), name)) return object->property(name);
    // The object's own names: most widgets the theme looks at hold none
    // or a few of its names, so most answers end here.
    const QList<QByteArray> names = object->dynamicPropertyNames();
    for (const QByteArray& own : names)
        if (own == name) return object->property(name);
    return {};
}

}  // namespace qrd::theme
