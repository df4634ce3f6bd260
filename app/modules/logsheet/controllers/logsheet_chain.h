#pragma once
// Continuations of the logsheet's commands: a step that runs once a future
// has its value, on the controller's thread, and a command's failure
// reported through the sheet.
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <functional>
#include <memory>
#include <type_traits>

#include "app/core/uuid.h"

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd::logsheet_chain {

// A window bound as this computer's local time; an invalid one as no time.
inline Instant localOf(const QDateTime& time) {
    const auto at = Instant::fromQDateTime(time);
    return at ? at->toLocal() : Instant{};
}

// Runs fn on the value once the future has it (at once when it has), and
// answers what fn gives; a failure of the future or of fn fails the answer.
template <class R, class T, class F>
QFuture<R> andThen(QObject* context, QFuture<T> future, F fn) {
    auto p = std::make_shared<QPromise<R>>();
    p->start();
    QFuture<R> answer = p->future();
    whenFinished(context, future, [p, fn = std::move(fn)](QFuture<T> f) mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                finishOf(f);
                if constexpr (std::is_void_v<R>) fn();
                else p->addResult(fn());
            } else {
                if constexpr (std::is_void_v<R>) fn(resultOf(f));
                else p->addResult(fn(resultOf(f)));
            }
        } catch (...) {
            p->setException(std::current_exception());
        }
        p->finish();
    });
    return answer;
}

// Once the future has its value (an hour end taken or kept), runs `then`
// and finishes p; a failure of the future or of `then` fails p instead.
template <class T>
void finishAfter(QObject* context, QFuture<T> future, std::shared_ptr<QPromise<void>> p, std::function<void()> then) {
    whenFinished(context, future, [p = std::move(p), then = std::move(then)](QFuture<T> f) {
        try {
            (void)resultOf(f);
            then();
        } catch (...) {
            p->setException(std::current_exception());
        }
        p->finish();
    });
}

// A new row of the kind on the saved line, with its pair, material and
// frozen factor.
inline ProductionTransaction rowOn(const LogsheetLine& line, TransactionKind kind, qint64 loads, qint64 loadNumber,
                            const QString& capturedBy, const Instant& capturedAt,
                            const std::optional<QString>& deviceId) {
    ProductionTransaction t;
    t.id = uuid::uuidV4();
    t.orgId = line.orgId;
    t.siteId = line.siteId;
    t.shiftId = line.shiftId;
    t.lineId = line.id;
    t.hourSlot = line.hourSlot;
    t.excavatorId = line.excavatorId;
    t.truckId = line.truckId;
    t.materialId = line.materialId;
    t.kind = kind;
    t.loadNumber = loadNumber;
    t.loads = loads;
    t.factor = line.factor;
    t.capturedBy = capturedBy;
    t.capturedAt = capturedAt.toUtc();
    t.deviceId = deviceId;
    return t;
}

// The command's answer, its failure reported through the sheet as prefix +
// the error's text; the answer is then the fallback.
template <class T>
QFuture<T> reported(LogsheetController* sheet, QFuture<T> future, QString prefix, T fallback) {
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    QFuture<T> answer = p->future();
    whenFinished(sheet, future,
                 [sheet, p, prefix = std::move(prefix), fallback = std::move(fallback)](QFuture<T> done) {
                     try {
                         p->addResult(resultOf(done));
                     } catch (...) {
                         sheet->fail(prefix + Guard::currentDetail());
                         p->addResult(fallback);
                     }
                     p->finish();
                 });
    return answer;
}

inline QFuture<void> reported(LogsheetController* sheet, QFuture<void> future, QString prefix) {
    return QFuture<void>(
        reported<bool>(sheet, andThen<bool>(sheet, future, [] { return true; }), std::move(prefix), false));
}

}  // namespace qrd::logsheet_chain
