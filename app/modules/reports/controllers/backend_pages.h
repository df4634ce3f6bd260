#pragma once
// The report controllers' read of a long list straight from the server:
// every page of a query by id, and the rows stored in the mirror but those
// whose writes still wait in the request queue, so a row this device changed
// and has not sent keeps this device's copy.
//
//   backend_pages::readAll<ProductionTransaction>(byShift).then([](auto paged) {
//       backend_pages::mirrorUnqueued(paged.rows);
//   });
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include "app/core/reactive/futures.h"
#include "app/core/state_error.h"
#include "app/data/app_repository.h"
#include "app/data/paged_read.h"
#include "app/data/query.h"
#include "app/data/remote_authoritative.h"
#include "brick/registry.h"

namespace qrd::backend_pages {

// Every page of the query from the backend provider, bypassing the mirror
// and the request queue, in pages by id. The page size is learned from the
// server's first answer, so a server that caps its answers below the asked
// size is read to the end.
template <class R>
QFuture<paged_read::Paged<R>> readAll(const Query& query) {
    return paged_read::readAllById<R>(
        query,
        [](const Query& page) -> QFuture<QList<R>> {
            try {
                if (!AppRepository::isConfigured()) throw StateError("The repository was closed during the read.");
                RemoteProvider* provider = AppRepository::instance().remote();
                if (!provider) throw StateError("This repository has no backend to read from.");
                return provider->fetch(brick::supabaseMappings().get<R>(), page).then([](const QList<QJsonObject>& rows) {
                    const auto& adapter = brick::supabaseMappings().get<R>();
                    QList<R> out;
                    out.reserve(rows.size());
                    for (const auto& row : rows) out.append(adapter.fromSupabase(row));
                    return out;
                });
            } catch (...) {
                return failedFuture<QList<R>>(std::current_exception());
            }
        },
        [](const R& row) { return row.id; }, QStringLiteral("id"), true);
}

// Stores the server's rows in the mirror but those whose writes wait in the
// queue (no request is queued); gives the rows it stored.
template <class R>
QList<R> mirrorUnqueued(const QList<R>& rows) {
    if (rows.isEmpty() || !AppRepository::isConfigured()) return {};
    RemoteAuthoritative authority;
    const QSet<QString> queued = authority.queuedRowIds(brick::supabaseMappings().get<R>().backendTable());
    QList<R> stored;
    stored.reserve(rows.size());
    for (const R& row : rows) {
        if (!queued.contains(row.id)) stored.append(row);
    }
    if (!stored.isEmpty()) authority.mirror(stored);
    return stored;
}

}  // namespace qrd::backend_pages
