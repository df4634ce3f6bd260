#pragma once
// A logsheet writer that records every write in order and answers each as
// the test says: at once (done, kept in the queue, or refused), or held
// until the test releases it.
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
    QList<Write> writes;
    // Failures given to the next writes in turn; none: the write goes through.
    std::deque<std::exception_ptr> failures;
    // While set, writes wait in `held` until release() answers them.
    bool hold = false;
    std::deque<std::shared_ptr<QPromise<void>>> held;
    std::optional<EndedHour> ended;

    static std::exception_ptr queued() {
        return std::make_exception_ptr(TransportError(TransportError::Kind::socket, "offline"));
    }
    static std::exception_ptr refused(const QString& code = QStringLiteral("42501"),
                                      const QString& message = QStringLiteral("Not allowed.")) {
        return std::make_exception_ptr(BackendError(code, message, 403));
    }

    QFuture<void> appendTransaction(const ProductionTransaction& r) override { return write("appendTransaction", r.id); }
    QFuture<void> appendReading(const MachineMeterReading& r) override { return write("appendReading", r.id); }
    QFuture<void> saveLine(const LogsheetLine& r) override { return write("saveLine", r.id); }
    QFuture<void> saveShift(const Shift& r) override { return write("saveShift", r.id); }
    QFuture<void> saveRollover(const Rollover& r) override { return write("saveRollover", r.id); }
    QFuture<void> deleteRollover(const Rollover& r) override { return write("deleteRollover", r.id); }
    QFuture<void> saveHourComment(const HourComment& r) override { return write("saveHourComment", r.id); }
    QFuture<void> saveMachineShiftDuty(const MachineShiftDuty& r) override {
        return write("saveMachineShiftDuty", r.id);
    }
    QFuture<void> saveOperator(const Operator& r) override { return write("saveOperator", r.id); }
    QFuture<std::optional<EndedHour>> endMachineHour(const QString& shiftId, const QString&, const Instant&,
                                                     const QString&, const Instant&,
                                                     const std::optional<QString>&) override {
        writes.append({QStringLiteral("endMachineHour"), shiftId});
        QPromise<std::optional<EndedHour>> p;
        p.start();
        if (!failures.empty()) {
            p.setException(failures.front());
            failures.pop_front();
        } else {
            p.addResult(ended);
        }
        p.finish();
        return p.future();
    }

    // Answers a held write (the oldest by default): done, or failed with the error.
    void release(std::exception_ptr error = nullptr, std::size_t index = 0) {
        auto p = held[index];
        held.erase(held.begin() + std::ptrdiff_t(index));
        if (error) p->setException(error);
        p->finish();
    }
    QStringList ops() const {
        QStringList out;
        for (const auto& w : writes) out << w.op;
        return out;
    }

private:
    QFuture<void> write(const char* op, const QString& id) {
        writes.append({QString::fromLatin1(op), id});
        auto p = std::make_shared<QPromise<void>>();
        p->start();
        auto f = p->future();
        if (hold) {
            held.push_back(p);
            return f;
        }
        if (!failures.empty()) {
            p->setException(failures.front());
            failures.pop_front();
        }
        p->finish();
        return f;
    }
};

}  // namespace qrd::fakes
