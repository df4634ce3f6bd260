/*
 * Walks a list of guards one question at a time: a guard with nothing to lose is passed over, and
 * the next is asked only after the previous answer has come. The walk and its waiting
 * continuations share the list and the promise, which gets a single result.
 */
#include "app/data/services/quit_guards.h"

#include <QPromise>

#include "app/core/reactive/futures.h"

namespace qrd {
namespace {

void walk(std::shared_ptr<QuitGuardList> guards, int from, std::shared_ptr<QPromise<bool>> answer,
          QObject* context) {
    for (int i = from; i < guards->size(); ++i) {
        const auto& guard = guards->at(i);
        QFuture<bool> agreed;
        try {
            const int lost = guard && guard->pending ? guard->pending() : 0;
            // With counts 0, 2, 0 the walk skips the first, asks the second with 2 and, on yes,
            // starts again at index 2, skips that and gives true.
            if (lost == 0) continue;
            if (!guard->confirm) throw std::runtime_error("a guard with something to lose cannot ask about it");
            agreed = guard->confirm(lost);
        } catch (...) {
            logLine(QStringLiteral("quit guard"), Guard::currentDetail());
            answer->addResult(false);
            answer->finish();
            return;
        }
        whenFinished(context, agreed, [guards, i, answer, context](QFuture<bool> f) {
            bool yes = false;
            try {
                yes = resultOf(f);
            } catch (...) {
                logLine(QStringLiteral("quit guard"), Guard::currentDetail());
            }
            if (!yes) {
                answer->addResult(false);
                answer->finish();
                return;
            }
            walk(guards, i + 1, answer, context);
        });
        // The continuation takes over from here.
        return;
    }
    answer->addResult(true);
    answer->finish();
}

}  // namespace

QFuture<bool> askQuitGuards(QuitGuardList guards, QObject* context) {
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    QFuture<bool> future = answer->future();
    walk(std::make_shared<QuitGuardList>(std::move(guards)), 0, answer, context);
    return future;
}

}  // namespace qrd
