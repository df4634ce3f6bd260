/*
 * Turns each flow the card starts into one line of text and answers without opening anything. All
 * flows go through note(), which appends the line and then gives a finished future, or a failed
 * one if failNext is set. The widget and the controller are ignored.
 */
#pragma once
// Card flows that write down what the card started and answer at once:
// "addTruck ex01", "putOnHour ex01 ad03 10", ... A test can make one throw.
#include <QStringList>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/views/card_flows.h"

namespace qrd::fakes {

class RecordingCardFlows final : public CardFlows {
public:
    QStringList calls;
    bool putOnAnswer = false;
    // The next flow fails with this text (then clears).
    QString failNext;

    QFuture<void> addTruck(QWidget*, LogsheetController&, const QString& unitId) override {
        return note("addTruck " + unitId);
    }
    QFuture<void> pickMaterial(QWidget*, LogsheetController&, const ExcavatorGroup& g) override {
        return note("pickMaterial " + g.excavator.id);
    }
    QFuture<void> block(QWidget*, LogsheetController&, const ExcavatorGroup& g) override {
        return note("block " + g.excavator.id);
    }
    QFuture<bool> putOnHour(QWidget*, LogsheetController&, const QString& unitId, const Instant& hour,
                            const Machine& truck) override {
        // Only the local hour is written, without a leading zero or minutes: 07:45 is recorded as
        // 7.
        const QFuture<void> f = note("putOnHour " + unitId + " " + truck.id + " " +
                                     QString::number(hour.toLocal().toQDateTime().time().hour()));
        try {
            // note() answers without a value while this flow owes a bool, so its failure has to be
            // carried over by hand. Waiting rethrows a stored error; the copy is needed because f
            // is const, and it shares the same state.
            QFuture<void>(f).waitForFinished();
        } catch (...) {
            return failedFuture<bool>(std::current_exception());
        }
        return readyFuture(putOnAnswer);
    }
    QFuture<void> hourNote(QWidget*, LogsheetController&, const QString& unitId, const Instant& hour) override {
        return note("hourNote " + unitId + " " + QString::number(hour.toLocal().toQDateTime().time().hour()));
    }
    QFuture<void> editHours(QWidget*, LogsheetController&, const Machine& unit) override {
        return note("editHours " + unit.id);
    }
    QFuture<void> changeExcavator(QWidget*, LogsheetController&, const ExcavatorGroup& g) override {
        return note("changeExcavator " + g.excavator.id);
    }
    QFuture<void> removeExcavator(QWidget*, LogsheetController&, const ExcavatorGroup& g) override {
        return note("removeExcavator " + g.excavator.id);
    }

private:
    QFuture<void> note(const QString& call) {
        // Recorded before the failure check, so a flow that fails is still listed.
        calls << call;
        if (!failNext.isEmpty()) {
            // Copied first because the next line empties failNext; the flow after this one then
            // succeeds again.
            const QString text = failNext;
            failNext.clear();
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error(text.toStdString())));
        }
        return readyFuture();
    }
};

}  // namespace qrd::fakes
