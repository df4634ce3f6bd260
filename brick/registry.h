#pragma once
// The registry of adapters: one per record type for each store, listed in
// alphabetical order of the record types. Built on first use and kept for
// the run; the two registries hold separate adapter instances of the same
// kinds.
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>

#include "app/core/state_error.h"
#include "brick/record_adapter.h"

namespace qrd::brick {

class MappingRegistry {
public:
    MappingRegistry();
    MappingRegistry(const MappingRegistry&) = delete;
    MappingRegistry& operator=(const MappingRegistry&) = delete;

    // Every adapter, in alphabetical order of the record types.
    const QList<const AdapterBase*>& adapters() const { return list_; }
    qsizetype size() const { return list_.size(); }

    // The adapter of a record type by its name ("DieselTank"), or nullptr.
    const AdapterBase* byType(const QString& recordType) const { return byName_.value(recordType); }
    // The adapter whose backend table or view is `table`, or nullptr.
    const AdapterBase* byBackendTable(const QString& table) const {
        return byTable_.value(table);
    }

    // The typed adapter of record R.
    template <class R>
    const RecordAdapter<R>& get() const {
        const auto it = byIndex_.find(std::type_index(typeid(R)));
        if (it == byIndex_.end()) {
            throw StateError("The record type has no adapter in the registry.");
        }
        return static_cast<const RecordAdapter<R>&>(*it->second);
    }

private:
    std::vector<std::unique_ptr<AdapterBase>> owned_;
    QList<const AdapterBase*> list_;
    QHash<QString, const AdapterBase*> byName_, byTable_;
    std::unordered_map<std::type_index, const AdapterBase*> byIndex_;
};

// The adapters for the backend side: 33 entries.
const MappingRegistry& supabaseMappings();
// The adapters for the mirror side: 33 entries.
const MappingRegistry& sqliteMappings();

}  // namespace qrd::brick
