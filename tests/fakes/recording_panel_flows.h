/*
 * Supplies a set of callbacks that log their start and reply from fields the test fills in.
 * flows() builds the callbacks around this recorder, and they read the answers when they run, so a
 * test may change an answer between two calls. The pickers reply through their done callback
 * before they return, while the meter round and the confirmation reply through futures.
 */
#pragma once
// PanelFlows that record what the side panel, the dock and the shift bar
// started, and answer as the test says: the meter round's result, the
// confirmation's answer, the picked material or unit.
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/views/logsheet_panel.h"

namespace qrd::fakes {

// The callbacks from flows() hold a pointer to this object, so it has to outlive them and stay at
// the same address; a copy of it would record nothing from them.
struct PanelFlowRecorder {
    QStringList started;   // "setPlan", "editHours:<id>", "round:<shift>", "confirm", ...
    QStringList said;      // what sayWhy was given
    QList<CloseOutConfirm> confirmations;
    // The answers.
    QVariant roundResult{};            // an empty value: left unfinished
    bool holdRound = false;            // the round stays open until release()
    bool confirmAnswer = true;
    std::optional<Material> material;  // none: the pick is cancelled
    std::optional<QString> unit;
    std::optional<QString> block;
    std::optional<std::pair<qint64, QString>> correction;
    std::shared_ptr<QPromise<QVariant>> heldRound;

    void releaseRound(const QVariant& result) {
        // Nothing to do when no round is open, which also makes a second release harmless.
        if (!heldRound) return;
        heldRound->addResult(result);
        heldRound->finish();
        heldRound.reset();
    }

    PanelFlows flows() {
        PanelFlows f;
        f.setPlan = [this](QWidget*, LogsheetController&) { started << QStringLiteral("setPlan"); };
        f.editHours = [this](QWidget*, LogsheetController&, const QString& id) {
            started << QStringLiteral("editHours:") + id;
        };
        f.settleMissingHours = [this](QWidget*, LogsheetController&) { started << QStringLiteral("settleMissingHours"); };
        f.pickMaterial = [this](QWidget*, LogsheetController&, const std::optional<Material>& current,
                                std::function<void(std::optional<Material>)> done) {
            // A dash marks that no material was chosen before, as in "pickMaterial:-".
            started << QStringLiteral("pickMaterial:") + (current ? current->id : QStringLiteral("-"));
            done(material);
        };
        f.blockFlow = [this](QWidget*, LogsheetController&, const ExcavatorGroup& g, std::function<void()> done) {
            started << QStringLiteral("blockFlow:") + g.excavator.id;
            // Reports completion each time; this flow has no scripted way to be cancelled.
            done();
        };
        f.askBlock = [this](QWidget*, const std::optional<QString>& current, const QString& fleetNo,
                            std::function<void(std::optional<QString>)> done) {
            // Without a current block the line ends in the colon: fleet number 12 gives
            // "askBlock:12:".
            started << QStringLiteral("askBlock:") + fleetNo + u':' + current.value_or(QString());
            done(block);
        };
        f.pickExcavator = [this](QWidget*, const QString& title, const QString& subtitle, const QList<MachineChoice>&,
                                 std::function<void(std::optional<QString>)> done) {
            // The offered machines are not recorded or checked, so `unit` may name one that was
            // not among them.
            started << QStringLiteral("pickExcavator:") + title + u'|' + subtitle;
            done(unit);
        };
        f.changeTruck = [this](QWidget*, LogsheetController&, const HourLine& l) {
            started << QStringLiteral("changeTruck:") + l.truck.id;
        };
        f.removeTruck = [this](QWidget*, LogsheetController&, const HourLine& l) {
            started << QStringLiteral("removeTruck:") + l.truck.id;
        };
        f.askCorrection = [this](QWidget*, qint64 loads, const QString& fleetNo,
                                 std::function<void(std::optional<std::pair<qint64, QString>>)> done) {
            // The order is turned round from the arguments: 3 loads on fleet number 12 give
            // "askCorrection:12:3".
            started << QStringLiteral("askCorrection:") + fleetNo + u':' + QString::number(loads);
            done(correction);
        };
        f.openCloseMeters = [this](QWidget*, const QString& shiftId) -> QFuture<QVariant> {
            started << QStringLiteral("round:") + shiftId;
            // Read at this moment, so setting holdRound later does not hold back a round already
            // answered.
            if (!holdRound) return readyFuture(roundResult);
            // Only one round can be held: opening another drops the earlier promise, and its
            // future is cancelled.
            heldRound = std::make_shared<QPromise<QVariant>>();
            heldRound->start();
            return heldRound->future();
        };
        f.confirm = [this](QWidget*, const CloseOutConfirm& words) -> QFuture<bool> {
            started << QStringLiteral("confirm");
            // The full wording is kept here, since started notes only that a confirmation was
            // asked for.
            confirmations << words;
            return readyFuture(confirmAnswer);
        };
        // Goes to said and not to started, so checks on the order of flows do not see it.
        f.sayWhy = [this](QWidget*, const QString& text) { said << text; };
        return f;
    }
};

}  // namespace qrd::fakes
