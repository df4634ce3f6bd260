#pragma once
// An audit source whose every call is held until the test answers it (or
// fails it), so views over the audit controller can be caught mid-call:
// a read still running, a note being filed, a preview or a restore waiting.
//
//   auto source = std::make_shared<fakes::FakeAuditSource>();
//   ... audit.load();
//   source->answer(source->reads.last(), QList<AuditFinding>{...});
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <memory>

#include "app/core/offline_writes.h"
#include "app/modules/audit/audit_source.h"

namespace qrd::fakes {

class FakeAuditSource final : public AuditSource {
public:
    template <class T>
    struct Held {
        QStringList args;
        std::shared_ptr<QPromise<T>> promise;
        bool done() const { return promise->future().isFinished(); }
    };
    QList<Held<QList<AuditFinding>>> reads;
    QList<Held<void>> notes;
    QList<Held<QList<AuditRefusedRow>>> previews;
    QList<Held<AuditRestore>> restores;

    QFuture<QList<AuditFinding>> findings(const Instant& from, const Instant& to) override {
        return hold(reads, {from.toLocal().date().toString(Qt::ISODate), to.toLocal().date().toString(Qt::ISODate)});
    }
    QFuture<void> explain(const QString& key, const QString& note, const QString& orgId,
                          const QString& siteId) override {
        return hold(notes, {key, note, orgId, siteId});
    }
    QFuture<QList<AuditRefusedRow>> preview(const QStringList& ids) override { return hold(previews, ids); }
    QFuture<AuditRestore> restore(const QStringList& ids) override { return hold(restores, ids); }

    // Lets the continuations on the UI thread run.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    template <class T, class V>
    static void answer(Held<T>& h, V value) {
        h.promise->addResult(std::move(value));
        h.promise->finish();
        settle();
    }
    static void answer(Held<void>& h) {
        h.promise->finish();
        settle();
    }
    template <class T>
    static void fail(Held<T>& h, std::exception_ptr why = std::make_exception_ptr(
                                     TransportError(TransportError::Kind::socket, QStringLiteral("Connection refused")))) {
        h.promise->setException(why);
        h.promise->finish();
        settle();
    }

private:
    template <class T>
    static QFuture<T> hold(QList<Held<T>>& into, QStringList args) {
        auto p = std::make_shared<QPromise<T>>();
        p->start();
        into.append({std::move(args), p});
        return p->future();
    }
};

}  // namespace qrd::fakes
