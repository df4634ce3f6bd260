#pragma once
// Clusters saved with the SQL already loaded, one a key (a digest of what the
// load depends on): a start that finds its key's copy starts from it instead
// of creating a cluster and loading the SQL again, which takes most of a
// start. Starts side by side that miss the same key wait for the first to
// fill it. A copy unused for two days is removed when another is saved.
#include <QByteArray>
#include <QString>
#include <functional>

namespace qrd::devserver {

class PgCluster;

// Starts `cluster` from the copy of `key` under `cacheDir`; when there is
// none, starts it empty, runs `fill` on it and saves it there for the next
// start. Throws std::runtime_error with a whole sentence.
void startFromCache(PgCluster& cluster, const QString& cacheDir, const QByteArray& key,
                    const std::function<void()>& fill);

}  // namespace qrd::devserver
