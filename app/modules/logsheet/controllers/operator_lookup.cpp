/*
 * Resolves a typed operator name to an id, first from the list in memory and, if allowed, by
 * creating and saving a new operator. Answers found in the list come back as finished futures;
 * only the creating path waits for the save. A failed save is logged and gives an absent id, not a
 * failed future.
 */
#include "app/modules/logsheet/controllers/operator_lookup.h"

#include <QPromise>
#include <memory>

#include "app/core/reactive/future_of_call.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/core/uuid.h"

namespace qrd {

QFuture<std::optional<QString>> operatorIdFor(QObject* context, Observable<QList<Operator>>& operators,
                                              const QString& name, const OperatorLookup& where,
                                              std::function<QFuture<WriteOutcome>(const Operator&)> save) {
    using Answer = std::optional<QString>;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return readyFuture<Answer>(std::nullopt);
    const QString folded = Operator::fold(trimmed);
    Answer elsewhere;
    for (const Operator& o : operators.get()) {
        if (o.folded() != folded) continue;
        if (o.siteId == where.siteId) return readyFuture<Answer>(o.id);
        // Only the first match elsewhere is kept and the loop goes on, because a later entry may
        // still belong to the wanted site and takes precedence.
        if (where.anySite && !elsewhere) elsewhere = o.id;
    }
    if (elsewhere) return readyFuture<Answer>(elsewhere);
    if (!where.mayCreate) return readyFuture<Answer>(std::nullopt);

    Operator person;
    person.id = uuid::uuidV4();
    person.orgId = where.orgId;
    person.siteId = where.siteId;
    person.name = trimmed;
    person.active = true;
    QFuture<WriteOutcome> saved = futureOfCall([&] { return save(person); });
    auto p = std::make_shared<QPromise<Answer>>();
    p->start();
    QFuture<Answer> answer = p->future();
    // The list is captured by reference and must outlive this callback; the person is copied.
    whenFinished(context, saved, [&operators, p, person](QFuture<WriteOutcome> f) {
        try {
            const WriteOutcome outcome = resultOf(f);
            if (outcome.wasRefused()) throw outcome.error();
            // A save kept in the queue is a save: the next use of the name finds it.
            operators.mutate([&person](QList<Operator>& list) { list.append(person); });
            // The answer follows the append, so whoever receives the id can already find the
            // operator in the list.
            p->addResult(person.id);
        } catch (...) {
            logLine(QStringLiteral("operator"), Guard::currentDetail());
            p->addResult(std::nullopt);
        }
        p->finish();
    });
    return answer;
}

}  // namespace qrd
