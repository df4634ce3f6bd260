#pragma once
// A performance source whose answers the test scripts: the rows each read
// gives and the reads that fail, both taken when the read is asked; answered
// at once, or held until the test releases them in any order.
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/modules/performance/performance_source.h"

namespace qrd::test {

class FakePerfSource final : public PerfSource {
public:
    struct Call {
        QString op;  // "days", "hours", "machines", "downtime", "diesel"
        Instant from, to;
    };

    // The rows each read answers.
    QList<PerfDayRow> dayRows;
    QList<PerfHourRow> hourRows;
    QList<PerfMachineRow> machineRows;
    QList<PerfDowntimeRow> downtimeRows;
    QList<PerfDieselRow> dieselRows;
    // When set, the downtime and diesel reads answer by their range (the
    // window's and the comparison's differ) instead of the lists above.
    std::function<QList<PerfDowntimeRow>(const Instant& from, const Instant& to)> downtimeFor;
    std::function<QList<PerfDieselRow>(const Instant& from, const Instant& to)> dieselFor;
    // Reads that fail, by operation, with this failure.
    QHash<QString, std::exception_ptr> failures;
    // While set, every answer waits in `held` until released.
    bool hold = false;

    QList<Call> calls;

    QFuture<QList<PerfDayRow>> days(const Instant& from, const Instant& to) override {
        return answer(QStringLiteral("days"), from, to, dayRows);
    }
    QFuture<QList<PerfHourRow>> hours(const Instant& from, const Instant& to) override {
        return answer(QStringLiteral("hours"), from, to, hourRows);
    }
    QFuture<QList<PerfMachineRow>> machines(const Instant& from, const Instant& to) override {
        return answer(QStringLiteral("machines"), from, to, machineRows);
    }
    QFuture<QList<PerfDowntimeRow>> downtime(const Instant& from, const Instant& to) override {
        return answer(QStringLiteral("downtime"), from, to, downtimeFor ? downtimeFor(from, to) : downtimeRows);
    }
    QFuture<QList<PerfDieselRow>> diesel(const Instant& from, const Instant& to) override {
        return answer(QStringLiteral("diesel"), from, to, dieselFor ? dieselFor(from, to) : dieselRows);
    }

    template <class E>
    void fail(const QString& op, E e) {
        failures.insert(op, std::make_exception_ptr(std::move(e)));
    }

    // How many answers are held.
    qsizetype heldCount() const { return held_.size(); }
    // Answers the held reads from `first` (in the order they were asked)
    // up to, not including, `last` (-1: all of them from `first`).
    void release(qsizetype first = 0, qsizetype last = -1) {
        if (last < 0) last = held_.size();
        for (qsizetype i = first; i < last; ++i) {
            if (held_[i]) {
                auto answer = std::move(held_[i]);
                held_[i] = nullptr;
                answer();
            }
        }
    }
    int count(const QString& op) const {
        int n = 0;
        for (const Call& c : calls) n += c.op == op;
        return n;
    }

private:
    template <class Row>
    QFuture<QList<Row>> answer(const QString& op, const Instant& from, const Instant& to, const QList<Row>& rows) {
        calls.append({op, from, to});
        auto promise = std::make_shared<QPromise<QList<Row>>>();
        promise->start();
        std::function<void()> settle = [promise, rows, failure = failures.value(op)] {
            if (failure) promise->setException(failure);
            else promise->addResult(rows);
            promise->finish();
        };
        QFuture<QList<Row>> future = promise->future();
        if (hold) held_.append(std::move(settle));
        else settle();
        return future;
    }

    QList<std::function<void()>> held_;
};

}  // namespace qrd::test
