#pragma once
// The registry of long-lived services and of page controllers. Services are
// put once at start-up and live for the run; a page's binding puts its
// controller when the page opens, through a BindingScope, and the scope
// removes it again when the page closes unless it was put to live on.
//
//   Registry::instance().put<SyncService>(std::make_unique<SyncService>(...), Lifetime::permanent);
//   auto& shell = Registry::instance().find<ShellController>();
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "app/core/state_error.h"

namespace qrd {

enum class Lifetime {
    page,       // removed when the page that put it closes
    permanent,  // lives on until the program ends (services, a controller told to stay)
};

// A readable name of a C++ type for messages ("qrd::SyncService").
QString readableTypeName(const std::type_info& type);

class Registry {
public:
    Registry() = default;
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The program's registry.
    static Registry& instance();

    // Registers an instance under its type (and an optional tag). Putting a
    // type that is already registered is a programming error.
    template <class T>
    T& put(std::unique_ptr<T> object, Lifetime lifetime = Lifetime::permanent, const QString& tag = {}) {
        if (!object) throw StateError(QStringLiteral("Registry.put was given no %1.").arg(readableTypeName(typeid(T))));
        T* raw = object.get();
        insert(key<T>(tag), typeid(T), std::shared_ptr<void>(std::move(object)), {}, lifetime);
        return *raw;
    }

    // Registers a factory that builds the instance on the first find.
    template <class T>
    void lazyPut(std::function<std::unique_ptr<T>()> factory, Lifetime lifetime = Lifetime::permanent,
                 const QString& tag = {}) {
        insert(key<T>(tag), typeid(T), {},
               [factory = std::move(factory)]() -> std::shared_ptr<void> { return std::shared_ptr<T>(factory()); },
               lifetime);
    }

    // The registered instance; a missing one is a programming error.
    template <class T>
    T& find(const QString& tag = {}) {
        if (T* found = tryFind<T>(tag)) return *found;
        throw StateError(QStringLiteral("No %1 is registered%2; put it in the registry before anything asks for it.")
                             .arg(readableTypeName(typeid(T)),
                                  tag.isEmpty() ? QString() : QStringLiteral(" under the tag \"%1\"").arg(tag)));
    }

    template <class T>
    T* tryFind(const QString& tag = {}) {
        return static_cast<T*>(resolve(key<T>(tag)));
    }

    template <class T>
    bool isRegistered(const QString& tag = {}) const {
        return entries_.count(key<T>(tag)) > 0;
    }

    template <class T>
    Lifetime lifetimeOf(const QString& tag = {}) const {
        return lifetimeAt(key<T>(tag), typeid(T));
    }

    // Removes and destroys an instance; a permanent one only when forced.
    // Returns whether something was removed.
    template <class T>
    bool remove(const QString& tag = {}, bool force = false) {
        return removeKey(key<T>(tag), force);
    }

    // Destroys everything, last registered first.
    void clear();
    std::size_t size() const { return entries_.size(); }

    using Key = std::pair<std::type_index, QString>;
    template <class T>
    static Key key(const QString& tag) {
        return {std::type_index(typeid(T)), tag};
    }
    bool removeKey(const Key& key, bool force);

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::function<std::shared_ptr<void>()> factory;
        Lifetime lifetime;
        QString typeName;
        quint64 order;
    };
    void insert(const Key& key, const std::type_info& type, std::shared_ptr<void> object,
                std::function<std::shared_ptr<void>()> factory, Lifetime lifetime);
    void* resolve(const Key& key);
    Lifetime lifetimeAt(const Key& key, const std::type_info& type) const;

    std::map<Key, Entry> entries_;
    quint64 nextOrder_ = 0;
};

// What a page binding registers into: a window on the registry that
// remembers the page-lifetime entries it made and removes them on close().
class BindingScope {
public:
    explicit BindingScope(Registry& registry, QString routeName = {});
    ~BindingScope();
    BindingScope(const BindingScope&) = delete;
    BindingScope& operator=(const BindingScope&) = delete;

    // Puts the page's controller (lazyPut builds nothing when one lives on).
    // When the type is already registered (a
    // controller that lives on from an earlier visit) the existing instance
    // is kept and returned.
    template <class T>
    T& put(std::unique_ptr<T> object, Lifetime lifetime = Lifetime::page, const QString& tag = {}) {
        if (T* existing = registry_.tryFind<T>(tag)) return *existing;
        T& placed = registry_.put<T>(std::move(object), lifetime, tag);
        remember<T>(lifetime, tag);
        return placed;
    }

    template <class T>
    void lazyPut(std::function<std::unique_ptr<T>()> factory, Lifetime lifetime = Lifetime::page,
                 const QString& tag = {}) {
        if (registry_.isRegistered<T>(tag)) return;
        registry_.lazyPut<T>(std::move(factory), lifetime, tag);
        remember<T>(lifetime, tag);
    }

    template <class T>
    T& find(const QString& tag = {}) { return registry_.find<T>(tag); }

    Registry& registry() { return registry_; }
    const QString& routeName() const { return routeName_; }

    // Removes what this scope put for the page, last first. Idempotent.
    void close();

private:
    template <class T>
    void remember(Lifetime lifetime, const QString& tag) {
        if (lifetime == Lifetime::page) owned_.push_back(Registry::key<T>(tag));
    }

    Registry& registry_;
    QString routeName_;
    std::vector<Registry::Key> owned_;
};

// A page's binding: registers what the page needs when it opens.
class PageBinding {
public:
    virtual ~PageBinding() = default;
    virtual void dependencies(BindingScope& scope) = 0;
};

// A binding from a lambda, for small pages and tests.
class FunctionBinding final : public PageBinding {
public:
    explicit FunctionBinding(std::function<void(BindingScope&)> fn) : fn_(std::move(fn)) {}
    void dependencies(BindingScope& scope) override { fn_(scope); }

private:
    std::function<void(BindingScope&)> fn_;
};

}  // namespace qrd
