#pragma once
// A meter writer that keeps every record it was handed and answers each
// write through a RecordingLogsheetWriter: at once (taken, kept in the
// queue, refused, or failed) or held until the test releases it.
#include <QList>

#include "app/modules/close_meters/controllers/close_meters_controller.h"
#include "fakes/fake_logsheet_writer.h"

namespace qrd::fakes {

class RecordingMeterWriter final : public MeterWriter {
public:
    RecordingLogsheetWriter answers;  // what each write answers, and the order of writes
    QList<MachineMeterReading> appended;
    QList<Operator> operators;
    QList<Rollover> rollovers;

    QFuture<WriteOutcome> append(const MachineMeterReading& r) override {
        appended.append(r);
        return answers.appendReading(r);
    }
    QFuture<WriteOutcome> saveOperator(const Operator& o) override {
        operators.append(o);
        return answers.saveOperator(o);
    }
    QFuture<WriteOutcome> saveRollover(const Rollover& r) override {
        rollovers.append(r);
        return answers.saveRollover(r);
    }
};

}  // namespace qrd::fakes
