/*
 * Keeps type-erased objects in a map keyed by type and tag, and builds the lazily registered ones
 * on their first lookup. Entries carry a rising order number, so clearing runs from the newest
 * registration to the oldest. A scope holds only the keys of its page entries and removes them
 * through the registry.
 */
#include "app/core/reactive/registry.h"

#include <algorithm>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace qrd {

QString readableTypeName(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // The demangler allocates the name with malloc, hence std::free below; when it fails, the raw
    // name is used.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && name) {
        QString out = QString::fromUtf8(name);
        std::free(name);
        return out;
    }
    std::free(name);
#endif
    return QString::fromUtf8(type.name());
}

Registry::~Registry() { clear(); }

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

void Registry::insert(const Key& key, const std::type_info& type, std::shared_ptr<void> object,
                      std::function<std::shared_ptr<void>()> factory, Lifetime lifetime) {
    if (entries_.count(key)) {
        throw StateError(QStringLiteral("%1 is already registered%2; remove it before putting another.")
                             .arg(readableTypeName(type),
                                  key.second.isEmpty() ? QString() : QStringLiteral(" under the tag \"%1\"").arg(key.second)));
    }
    entries_.emplace(key, Entry{std::move(object), std::move(factory), lifetime, readableTypeName(type), nextOrder_++});
}

void* Registry::resolve(const Key& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    Entry& entry = it->second;
    // The result stays in the entry, so later lookups skip the factory. If it throws or makes
    // nothing, the entry stays empty and the next lookup tries again. The factory may register
    // other types meanwhile: inserting into a std::map leaves references to its entries valid.
    if (!entry.object && entry.factory) {
        entry.object = entry.factory();
        if (!entry.object) {
            throw StateError(QStringLiteral("The factory registered for %1 made nothing.").arg(entry.typeName));
        }
    }
    return entry.object.get();
}

Lifetime Registry::lifetimeAt(const Key& key, const std::type_info& type) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        throw StateError(QStringLiteral("No %1 is registered, so it has no lifetime.").arg(readableTypeName(type)));
    }
    return it->second.lifetime;
}

bool Registry::removeKey(const Key& key, bool force) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    // A refused removal answers false, just like a missing key.
    if (it->second.lifetime == Lifetime::permanent && !force) return false;
    // Take the instance out first: its destructor may look into the registry.
    auto object = std::move(it->second.object);
    entries_.erase(it);
    object.reset();
    return true;
}

void Registry::clear() {
    // The newest entry is searched for again on each round, because a destructor may change the
    // map. Orders 0, 1 and 2 go as 2, 1, 0; a lazy entry counts from its registration, not from
    // when it was built.
    while (!entries_.empty()) {
        auto last = std::max_element(entries_.begin(), entries_.end(),
                                     [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        removeKey(last->first, true);
    }
}

BindingScope::BindingScope(Registry& registry, QString routeName)
    : registry_(registry), routeName_(std::move(routeName)) {}

BindingScope::~BindingScope() { close(); }

void BindingScope::close() {
    // Emptied first, so the destructor's call after an explicit close finds nothing to do.
    auto owned = std::exchange(owned_, {});
    // Unforced, so a permanent entry that has since taken the same key survives.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) registry_.removeKey(*it, false);
}

}  // namespace qrd
