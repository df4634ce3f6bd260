#pragma once
// A logsheet writer that records every write in order and answers each as
// the test says: at once (taken, kept in the queue, refused, or failed), or
// held until the test releases it.
#include <QList>
#include <QPromise>
#include <QString>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

#include "app/core/offline_writes.h"
#include "app/modules/logsheet/controllers/logsheet_writer.h"

namespace qrd::fakes {

class RecordingLogsheetWriter final : public LogsheetWriter {
public:
    struct Write {
        QString op;  // "appendTransaction", "saveLine", ...
        QString id;  // the record's id (the shift id for an hour end)
    };
    // How a write is answered: with its outcome, or failed with an error
    // (the write could not be handed over at all).
    struct Answer {
        WriteOutcome outcome = WriteOutcome::taken(201);
        std::exception_ptr error;
    };
    QList<Write> writes;
    // Answers given to the next writes in turn; none left: the write is taken.
    std::deque<Answer> failures;
    // While set, writes wait in `held` until release() answers them.
    bool hold = false;
    std::deque<std::shared_ptr<QPromise<WriteOutcome>>> held;
    std::optional<EndedHour> ended;

    static Answer taken() { return {WriteOutcome::taken(201), nullptr}; }
    static Answer queued() { return {WriteOutcome::queued(), nullptr}; }
    static Answer refused(const QString& code = QStringLiteral("42501"),
                          const QString& message = QStringLiteral("Not allowed.")) {
        return {WriteOutcome::refused(403, code, message), nullptr};
    }
    static Answer broken(std::exception_ptr error) { return {WriteOutcome::taken(201), std::move(error)}; }

    QFuture<WriteOutcome> appendTransaction(const ProductionTransaction& r) override {
        return write("appendTransaction", r.id);
    }
    QFuture<WriteOutcome> appendReading(const MachineMeterReading& r) override { return write("appendReading", r.id); }
    QFuture<WriteOutcome> saveLine(const LogsheetLine& r) override { return write("saveLine", r.id); }
    QFuture<WriteOutcome> saveShift(const Shift& r) override { return write("saveShift", r.id); }
    QFuture<WriteOutcome> saveRollover(const Rollover& r) override { return write("saveRollover", r.id); }
    QFuture<WriteOutcome> deleteRollover(const Rollover& r) override { return write("deleteRollover", r.id); }
    QFuture<WriteOutcome> saveHourComment(const HourComment& r) override { return write("saveHourComment", r.id); }
    QFuture<WriteOutcome> saveMachineShiftDuty(const MachineShiftDuty& r) override {
        return write("saveMachineShiftDuty", r.id);
    }
    QFuture<WriteOutcome> saveOperator(const Operator& r) override { return write("saveOperator", r.id); }
    // The plans in the order they were written, each with how it was sent.
    QList<std::pair<ProductionPlan, bool>> plans;
    QFuture<WriteOutcome> savePlan(const ProductionPlan& r, bool insert) override {
        plans.append({r, insert});
        return write(insert ? "insertPlan" : "upsertPlan", r.id);
    }
    // As the real writer: a call kept in the queue gives none, a refusal
    // fails with the backend's error.
    QFuture<std::optional<EndedHour>> endMachineHour(const QString& shiftId, const QString&, const Instant&,
                                                     const QString&, const Instant&,
                                                     const std::optional<QString>&) override {
        writes.append({QStringLiteral("endMachineHour"), shiftId});
        QPromise<std::optional<EndedHour>> p;
        p.start();
        const Answer a = next();
        if (a.error) {
            p.setException(a.error);
        } else if (a.outcome.wasRefused()) {
            p.setException(std::make_exception_ptr(a.outcome.error()));
        } else {
            p.addResult(a.outcome.wasQueued() ? std::nullopt : ended);
        }
        p.finish();
        return p.future();
    }

    // Answers a held write (the oldest by default): taken, or as given.
    void release() { release(taken()); }
    void release(const Answer& answer, std::size_t index = 0) {
        auto p = held[index];
        held.erase(held.begin() + std::ptrdiff_t(index));
        settle(*p, answer);
    }
    QStringList ops() const {
        QStringList out;
        for (const auto& w : writes) out << w.op;
        return out;
    }

private:
    Answer next() {
        if (failures.empty()) return {};
        Answer a = failures.front();
        failures.pop_front();
        return a;
    }
    static void settle(QPromise<WriteOutcome>& p, const Answer& answer) {
        if (answer.error) {
            p.setException(answer.error);
        } else {
            p.addResult(answer.outcome);
        }
        p.finish();
    }
    QFuture<WriteOutcome> write(const char* op, const QString& id) {
        writes.append({QString::fromLatin1(op), id});
        auto p = std::make_shared<QPromise<WriteOutcome>>();
        p->start();
        auto f = p->future();
        if (hold) {
            held.push_back(p);
            return f;
        }
        settle(*p, next());
        return f;
    }
};

}  // namespace qrd::fakes
