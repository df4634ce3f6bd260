#pragma once
// Keyset paging by a text key: each page asks for the rows whose key is
// greater than the last one seen, ordered by it, 1000 at a time. A read ends
// on an empty or short page, on a page no wider than the widest any read of
// the run received (no last, empty page is fetched), on a page that adds no
// new row (incomplete), or after maxPages (incomplete).
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/data/query.h"

namespace qrd::paged_read {

inline constexpr int kPageSize = 1000;

// The widest page any paged read of the run has received; it only grows.
int widestPage();
void noteWidestPage(int rows);
// Tests start from a run without reads.
void resetWidestPageForTests();

// The query's conditions plus `key` > lastKey, ordered by key, 1000 rows.
Query pageAfter(const Query& query, const std::optional<QString>& lastKey, const QString& key = "id");

template <class R>
struct Paged {
    QList<R> rows;
    bool complete = false;
};

template <class R>
using Fetch = std::function<QFuture<QList<R>>(const Query&)>;
template <class R>
using KeyOf = std::function<QString(const R&)>;

namespace detail {
template <class R>
struct ReadState {
    Query query;
    Fetch<R> fetch;
    KeyOf<R> keyOf;
    QString key;
    bool learnPageSize;
    std::optional<int> maxPages;
    QList<R> rows;
    QSet<QString> seen;
    std::optional<QString> last;
    int pageSize = kPageSize;
    int page = 0;
    QPromise<Paged<R>> promise;
};

template <class R>
void nextPage(std::shared_ptr<ReadState<R>> s) {
    if (s->maxPages && s->page >= *s->maxPages) {
        s->promise.addResult(Paged<R>{std::move(s->rows), false});
        s->promise.finish();
        return;
    }
    const int widest = widestPage();
    QFuture<QList<R>> f;
    try {
        f = s->fetch(pageAfter(s->query, s->last, s->key));
    } catch (...) {
        s->promise.setException(std::current_exception());
        s->promise.finish();
        return;
    }
    f.then([s, widest](const QList<R>& page) {
         const int n = int(page.size());
         if (s->page == 0 && s->learnPageSize && n > 0) s->pageSize = n;
         int added = 0;
         for (const auto& r : page) {
             const QString k = s->keyOf(r);
             if (s->seen.contains(k)) continue;
             s->seen.insert(k);
             s->rows.append(r);
             ++added;
         }
         const bool complete = n == 0 || n < s->pageSize || (s->learnPageSize && n < widest);
         if (!complete) noteWidestPage(n);
         if (complete || added == 0) {
             s->promise.addResult(Paged<R>{std::move(s->rows), complete});
             s->promise.finish();
             return;
         }
         s->last = s->keyOf(page.last());
         ++s->page;
         nextPage(s);
     }).onFailed([s] {
        s->promise.setException(std::current_exception());
        s->promise.finish();
    });
}
}  // namespace detail

// Reads every page of the query (see above). A failed fetch fails the read.
template <class R>
QFuture<Paged<R>> readAllById(const Query& query, Fetch<R> fetch, KeyOf<R> keyOf, const QString& key = "id",
                              bool learnPageSize = false, std::optional<int> maxPages = std::nullopt) {
    auto s = std::make_shared<detail::ReadState<R>>();
    s->query = query;
    s->fetch = std::move(fetch);
    s->keyOf = std::move(keyOf);
    s->key = key;
    s->learnPageSize = learnPageSize;
    s->maxPages = maxPages;
    s->promise.start();
    auto future = s->promise.future();
    detail::nextPage(s);
    return future;
}

}  // namespace qrd::paged_read
