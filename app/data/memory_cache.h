#pragma once
// The repository's in-memory cache: the records written through it or read
// by key, per record type, by their unique value. It answers a read of one
// record by its key without touching the mirror. Rows a server read stores
// leave it (the mirror holds them), so a fetched table is not held twice.
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

namespace qrd {

class MemoryCache {
public:
    template <class R>
    void put(const QString& key, const R& record) {
        bucket<R>().rows.insert(key, record);
    }
    template <class R>
    std::optional<R> find(const QString& key) const {
        auto it = buckets_.find(std::type_index(typeid(R)));
        if (it == buckets_.end()) return std::nullopt;
        const auto& rows = static_cast<const Typed<R>&>(*it->second).rows;
        auto found = rows.constFind(key);
        if (found == rows.constEnd()) return std::nullopt;
        return *found;
    }
    template <class R>
    void remove(const QString& key) {
        bucket<R>().rows.remove(key);
    }
    template <class R>
    qsizetype size() const {
        auto it = buckets_.find(std::type_index(typeid(R)));
        return it == buckets_.end() ? 0 : static_cast<const Typed<R>&>(*it->second).rows.size();
    }
    void clear() { buckets_.clear(); }
    // Drops one record of the type by its key, for callers that know the
    // type only by its index.
    void forget(std::type_index type, const QString& key) {
        auto it = buckets_.find(type);
        if (it != buckets_.end()) it->second->remove(key);
    }

private:
    struct Bucket {
        virtual ~Bucket() = default;
        virtual void remove(const QString& key) = 0;
    };
    template <class R>
    struct Typed final : Bucket {
        QHash<QString, R> rows;
        void remove(const QString& key) override { rows.remove(key); }
    };
    template <class R>
    Typed<R>& bucket() {
        auto& slot = buckets_[std::type_index(typeid(R))];
        if (!slot) slot = std::make_unique<Typed<R>>();
        return static_cast<Typed<R>&>(*slot);
    }

    std::unordered_map<std::type_index, std::unique_ptr<Bucket>> buckets_;
};

}  // namespace qrd
