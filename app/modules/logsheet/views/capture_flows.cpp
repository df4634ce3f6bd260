/*
 * Runs the dialogs through which an hour of the logsheet is filled and corrected, and passes the
 * answers to the LogsheetController. A flow reads its starting values from the controller, opens a
 * dialog that answers through a future, and chains the write onto that answer, so a dismissed
 * dialog writes nothing. Values needed after a dialog are copied into the lambdas, because the
 * caller's references may be gone by then. The add, change and start flows write the machine's
 * opening meter reading last, through writeOpening. The closing functions hand the flows to the
 * cards, the sheet and the panels.
 */
#include "app/modules/logsheet/views/capture_flows.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "app/components/common/app_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/plain_label.h"
#include "app/components/forms/suggesting_field.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/modules/logsheet/views/ask_reason.h"
#include "app/modules/logsheet/views/card_flows.h"
#include "app/modules/logsheet/views/confirm_by_name.h"
#include "app/modules/logsheet/views/logsheet_panel.h"
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/views/pickers.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace logsheet_widgets {

namespace {

// Runs fn with the answer of f on the controller's thread, and answers what
// fn's future answers. Nothing runs once the controller is gone.
template <class T, class F>
auto andThen(LogsheetController& c, QFuture<T> f, F fn) {
    // fn has to return a future itself, which unwrap flattens into the one returned here. It takes
    // the plain result, so when f is cancelled fn is skipped and the returned future is cancelled
    // too.
    return f.then(&c, std::move(fn)).unwrap();
}

QFuture<void> done() { return readyFuture(); }

// The widget a flow's dialogs open over: the one that started it, else the
// active window (a grid cell may start a flow without its own widget).
QWidget* anchorFor(QWidget* context) { return context ? context : QApplication::activeWindow(); }

// Gives a future that still finishes after f but carries no value, so that a write with a result
// can end a chain of type QFuture<void>.
template <class T>
QFuture<void> dropAnswer(LogsheetController& c, QFuture<T> f) {
    return f.then(&c, [](const T&) {});
}

// Only exactly 1 stays singular: 0 gives "loads", 1 gives "load", 2 gives "loads".
QString plural(qint64 n, const char* word) {
    return QString::fromLatin1(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

QString loadsText(qint64 n) { return Fmt::loads(double(n)) + QStringLiteral(" ") + plural(n, "load"); }

// "NPIT · 09:00 – 10:00": the pickers' subtitle for the selected hour.
QString hourSubtitle(LogsheetController& c) {
    return c.siteCode() + QStringLiteral(" · ") + LogsheetController::hourLabel(c.selectedHour());
}

// The truck pickers of the add and change flows.
PickMachineArgs truckPick(LogsheetController& c, const QString& unitId, const QString& title) {
    // The choices and the subtitle are worked out when the flow starts, for the hour selected at
    // that moment.
    return {.choices = truckChoicesFor(c, unitId),
            .emptyText = pickers::kTrucksEmpty,
            .keyPrefix = QStringLiteral("logsheet.truck"),
            .subtitle = hourSubtitle(c),
            .title = title,
            .inPlayHeading = QStringLiteral("Already hauling this hour"),
            .restHeading = QStringLiteral("Free this hour")};
}

// The time handed to the picker is taken as the flow opens, not when the user saves.
QFuture<std::optional<MachineAndReading>> pickAndRead(QWidget* context, LogsheetController& c, PickAndReadArgs args) {
    return logsheet_pickers::pickMachineAndHours(context, c, std::move(args), c.now().toUtc());
}

}  // namespace

// ---- texts ----------------------------------------------------------------------

QString removalBody(const Removal& removal, const QString& name) {
    // Builds the text from the preview, before anything is written. The test is on loads differing
    // from 0, so a negative net count is also spelled out with its BCM instead of being called
    // nothing.
    const QString hour = LogsheetController::hourLabel(removal.hour);
    QString text = removal.loads != 0 ? loadsText(removal.loads) + QStringLiteral(" · ") + Fmt::bcm(removal.bcm) +
                                            QStringLiteral(" BCM come off ") + hour + QStringLiteral(" with ") + name +
                                            QStringLiteral(".")
                                      : QStringLiteral("Nothing is logged under ") + name + QStringLiteral(" in ") +
                                            hour + QStringLiteral(".");
    // A count of 0 adds no sentence, and 2 gives "Its 2 trucks come off the sheet with it."
    if (removal.trucks == 1) {
        text += QStringLiteral(" Its truck comes off the sheet with it.");
    } else if (removal.trucks > 1) {
        text += QStringLiteral(" Its %1 trucks come off the sheet with it.").arg(removal.trucks);
    }
    text += QStringLiteral(" Nothing is deleted — the rows are marked ended and stay on record for reports.");
    if (removal.stoodReason)
        text += QStringLiteral(" The \"stood\" record ends with it, so this hour goes back to unexplained.");
    if (removal.down) text += QStringLiteral(" Its stop stays open. A machine off the sheet is still down.");
    return text;
}

QString removedNotice(const Removal& removal, const QString& name) {
    const QString hour = LogsheetController::hourLabel(removal.hour);
    // A server count of 0 lines means another change got there first, so the loads are left out of
    // the notice: this removal ended none of them. When the server gave no count at all, the text
    // below speaks from the device's own figures.
    if (removal.serverLines && *removal.serverLines == 0)
        return name + QStringLiteral(" was already off ") + hour +
               QStringLiteral(" on the server — nothing more to remove. It is off this sheet too.");
    QString text = removal.loads != 0 ? name + QStringLiteral(" and its ") + loadsText(removal.loads) +
                                            QStringLiteral(" removed from ") + hour +
                                            QStringLiteral(". They stay on record for reports.")
                                      : name + QStringLiteral(" removed from ") + hour + QStringLiteral(".");
    // Adds a sentence only when the server's count is known and differs from the device's. With 5
    // loads here and 7 ended there it says "more", with 3 ended there it says "fewer", and with 5
    // it says nothing.
    if (removal.serverLoads && *removal.serverLoads != removal.loads) {
        const qint64 n = *removal.serverLoads;
        text += QStringLiteral(" The server ended ") + loadsText(n) + QStringLiteral(" — ") +
                (removal.loads < n ? QStringLiteral("more") : QStringLiteral("fewer")) +
                QStringLiteral(" than this device had on record.");
    }
    return text;
}

// Expects the asked hour first in the list and any later hours after it. An empty list leaves the
// hour out of the sentence, so putOnHourFlow makes sure there is at least one entry.
QString putOnBody(const QString& truck, const QString& unit, const QList<Instant>& hours) {
    const QString head = hours.isEmpty() ? QString() : LogsheetController::hourHead(hours.first());
    QString text = truck + QStringLiteral(" has no line on ") + head + QStringLiteral(" under ") + unit +
                   QStringLiteral(
                       ", so the sheet shows a dash there rather than a nought: nobody said it was here, which is not "
                       "the same as saying it hauled nothing.\n\nPutting it on writes the pairing at zero loads. It "
                       "invents no production, and the loads it did bring are captured the ordinary way afterwards.");
    // Starts at index 1 because the first hour is already named above. For 09:00, 10:00 and 11:00
    // this paragraph names the last two.
    if (hours.size() >= 2) {
        QStringList later;
        for (qsizetype i = 1; i < hours.size(); ++i) later << LogsheetController::hourHead(hours[i]);
        text += QStringLiteral("\n\nThe hours after it that it is not already on: ") + later.join(QStringLiteral(", ")) +
                QStringLiteral(".");
    }
    return text;
}

// Gives the subtitle and the field hint of the note dialog. An upcoming hour returns early, since
// its loads and BCM say nothing yet.
NoteWords noteWords(bool upcoming, qint64 loads, double bcm, std::optional<double> target) {
    if (upcoming) return {QStringLiteral("This hour has not started yet."), QStringLiteral("What is planned for this hour?")};
    std::optional<double> shortfall;
    // Without a target there is no shortfall and the hint stays neutral. With a target of 300, 240
    // BCM gives a shortfall of 60 and a hint that names the 300, while exactly 300 counts as
    // reached.
    if (target && !(bcm >= *target)) shortfall = *target - bcm;
    QStringList parts{loadsText(loads)};
    parts << (target ? Fmt::bcm(bcm) + QStringLiteral(" BCM against ") + Fmt::bcm(*target) + QStringLiteral(" BCM")
                     : Fmt::bcm(bcm) + QStringLiteral(" BCM"));
    if (shortfall) parts << Fmt::bcm(*shortfall) + QStringLiteral(" BCM short");
    const QString hint = shortfall ? QStringLiteral("Why did this hour come in under ") + Fmt::bcm(*target) +
                                         QStringLiteral(" BCM?")
                                   : QStringLiteral("What happened this hour?");
    return {parts.join(QStringLiteral(" · ")), hint};
}

// Fills the meter pad for a machine's opening reading, both for a first entry and for a correction
// of the live one. A live opening with a figure takes precedence over the last reading known for
// the machine.
MeterPadArgs openingPadArgs(LogsheetController& c, const Machine& machine) {
    const std::optional<MachineMeterReading> opening = c.liveReading(machine.id, MeterKind::opening);
    const std::optional<std::pair<double, Instant>> last = c.lastReadingFor(machine.id);
    MeterPadArgs a;
    a.face = MeterFace::opening;
    a.fleetNo = machine.fleetNo;
    const QString op = c.operatorOn(machine.id, MeterKind::opening);
    // An empty name leaves the field unset, so the pad sees no operator instead of a blank one.
    if (!op.isEmpty()) a.operatorName = op;
    a.last = opening && opening->reading ? opening->reading : last ? std::optional<double>(last->first) : std::nullopt;
    if (opening) {
        a.lastAt = opening->readAt.toLocal();
        a.lastLabel = QStringLiteral("on record");
    } else if (last) {
        // With no opening for this shift, the pad shows the machine's last known reading under a
        // label made from that reading's time.
        a.lastAt = last->second;
        a.lastLabel = pickers::meterLastLabel(last->second);
    }
    a.machineClass = machine.machineClass;
    a.operatorNames = c.operatorNames();
    const ShiftWindow w = c.window();
    // Integer division drops a part hour: a window of 43,200 seconds gives 12, and one of 45,000
    // seconds also gives 12.
    a.shiftHours = int(w.start.secsTo(w.end) / 3600);
    a.loadsOnRecord = c.loadsThisShiftFor(machine.id);
    // A live opening means the new figure replaces one on record, and that needs a reason. A first
    // opening does not.
    a.requireReason = opening.has_value();
    // Re-saving the figure on record keeps its source: it is the opening,
    // not a figure carried from an earlier reading.
    a.lastIsOpening = opening && opening->reading.has_value();
    return a;
}

// ---- the sheet's own flows ---------------------------------------------------------

QFuture<void> recordStood(QWidget* context, LogsheetController& c) {
    // A null context is replaced by the active window. If there is none either, no dialog can open
    // and the flow ends as done.
    context = anchorFor(context);
    if (!context) return done();
    QPointer<QWidget> from = context;
    const QList<Machine> units = c.excavators();
    QFuture<std::optional<Machine>> unit;
    if (units.size() == 1) {
        // With a single loading unit there is nothing to choose, so a ready future takes the
        // picker's place and the chain below is the same for both cases.
        unit = readyFuture(std::optional<Machine>(units.first()));
    } else {
        QList<MachineChoice> choices;
        for (const Machine& m : units) choices << MachineChoice{m, std::nullopt, std::nullopt, false};
        unit = logsheet_pickers::pickExcavator(context, choices, QStringLiteral("Which loading unit stood?"));
    }
    // The raw pointer is enough here: the continuations are bound to the controller and do not run
    // once it is gone.
    LogsheetController* cp = &c;
    return andThen(c, unit, [from, cp](const std::optional<Machine>& m) -> QFuture<void> {
        // The widget may have been destroyed while the picker was up. The QPointer is then null
        // and the flow stops before a second dialog would open over it.
        if (!m || !from) return done();
        const QString unitId = m->id;
        // The hour is read after the pick, so the title names the hour selected when the reason is
        // asked, not when the flow began.
        const QString title = cp->fleetNo(unitId) + QStringLiteral(" · no loads ") +
                              LogsheetController::hourLabel(cp->selectedHour());
        // The reason comes prefilled, so the user can accept it with Save alone. Closing the
        // dialog without an answer records nothing.
        return andThen(*cp,
                       askReason(from, QStringLiteral("Why nothing was hauled"), title,
                                 {.initial = QStringLiteral("No loads this hour")}),
                       [cp, unitId](const std::optional<QString>& reason) -> QFuture<void> {
                           if (!reason) return done();
                           return cp->stoodThisHour(unitId, *reason);
                       });
    });
}

// Answers true once the controller's write has finished, and false when the hour takes no
// captures, no widget is at hand or the dialog is dismissed.
QFuture<bool> putOnHourFlow(QWidget* context, LogsheetController& c, const QString& unitId, const Instant& hour,
                            const Machine& truck) {
    context = anchorFor(context);
    // Checked before the null test on the context, so the refusal is still explained when there is
    // no widget to open a dialog over.
    if (!c.canCaptureInto(hour)) {
        sayWhy(c.reasonFor(hour).value_or(QStringLiteral("This hour is not taking captures, so ") + truck.fleetNo +
                                          QStringLiteral(" cannot be put on it.")));
        return readyFuture(false);
    }
    if (!context) return readyFuture(false);
    QList<Instant> hours = c.backFillHours(unitId, truck.id, hour, true);
    // Puts the asked hour at the front unless it is there already, because putOnBody reads the
    // first entry as that hour. Asked for 09:00, a list of 10:00 and 11:00 becomes 09:00, 10:00,
    // 11:00, while one that starts at 09:00 stays as it is and names no hour twice.
    if (hours.isEmpty() || !LogsheetController::sameSlot(hours.first(), hour)) hours.prepend(hour);
    const QString head = LogsheetController::hourHead(hour);

    auto* dialog = new AppDialog(QStringLiteral("Put ") + truck.fleetNo + QStringLiteral(" on ") + head +
                                     QStringLiteral("?"),
                                 context);
    ModalAnswer<bool> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());
    auto* body = plainLabel(putOnBody(truck.fleetNo, c.fleetNo(unitId), hours), t.textTheme.bodyMedium,
                            t.scheme.onSurface);
    body->setObjectName(QStringLiteral("logsheet.puton.body"));
    auto* content = new QWidget;
    content->setLayout(Column{body}.build());
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Leave it"), [dialog] { dialog->dismiss(); });
    // The list holds the asked hour, so only a second entry means there is a later hour to fill.
    // The button answers true, the default one false.
    if (hours.size() >= 2)
        dialog->addAction(QStringLiteral("…and every hour after"), [answer] { answer.give(true); },
                          DialogActionStyle::text, QStringLiteral("logsheet.puton.after"));
    QPushButton* one = dialog->addAction(QStringLiteral("Put it on this hour"), [answer] { answer.give(false); },
                                         DialogActionStyle::filled, QStringLiteral("logsheet.puton.hour"));
    dialog->setDefaultAction(one);
    dialog->open(one);

    LogsheetController* cp = &c;
    return andThen(c, answer.future(), [cp, unitId, truck, hour](const std::optional<bool>& alsoLater) -> QFuture<bool> {
        // Tests whether there is an answer, not what it is: none means the dialog was dismissed,
        // while false is a real choice to fill this hour alone. Reading the inner value here would
        // turn the default button into a cancel.
        if (!alsoLater) return readyFuture(false);
        // The flag decides whether the later hours are filled as well. The true answered
        // afterwards only says that the write has finished.
        return cp->putOnHour(unitId, truck, *alsoLater, hour).then(cp, [] { return true; });
    });
}

// Picks a truck for the unit, with an optional meter reading, in the selected hour. Dismissing the
// picker leaves the sheet untouched.
QFuture<void> addTruckFlow(QWidget* context, LogsheetController& c, const QString& unitId) {
    context = anchorFor(context);
    if (!context) return done();
    PickAndReadArgs args{.pick = truckPick(c, unitId, QStringLiteral("Add a truck under ") + c.fleetNo(unitId))};
    LogsheetController* cp = &c;
    return andThen(c, pickAndRead(context, c, std::move(args)),
                   [cp, unitId](const std::optional<MachineAndReading>& a) -> QFuture<void> {
                       if (!a) return done();
                       // Copied because the next lambda runs after this one has returned, when the
                       // reference to the picker's answer may no longer be valid.
                       const MachineAndReading answer = *a;
                       // The reading is written only after addTruck has finished. If that future
                       // is cancelled, writeOpening is skipped, so no reading is filed for a truck
                       // that did not get its line.
                       return andThen(*cp, cp->addTruck(unitId, answer.machine),
                                      [cp, answer] { return writeOpening(*cp, answer); });
                   });
}

// The shared last step of the add, change and start flows. An answer without a reading is a normal
// case and ends as done, since the machine can go on the sheet without one.
QFuture<void> writeOpening(LogsheetController& c, const MachineAndReading& answer) {
    if (!answer.reading) return done();
    // A reference is enough because its fields are read before this function returns. A missing
    // operator name is passed on as an empty string.
    const MeterReadingResult& r = *answer.reading;
    return dropAnswer(c, c.recordReading(answer.machine.id, MeterKind::opening, r.operatorName.value_or(QString()),
                                         r.value, r.reason, r.source(), r.meterBreak, r.priorMeterHours));
}

// Writes, changes or removes the note of one unit's hour. Removal takes a second dialog for the
// reason, and cancelling that one keeps the note.
QFuture<void> hourCommentFlow(QWidget* context, LogsheetController& c, const QString& unitId, const Instant& hour) {
    context = anchorFor(context);
    if (!context) return done();
    if (!c.mayComment()) return done();
    const HourState state = c.stateOf(hour);
    const bool upcoming = state == HourState::upcoming;
    // Only an elapsed hour is measured against the target. A running hour would otherwise be
    // called short while it can still reach it.
    const std::optional<double> target = state == HourState::elapsed ? c.cardHourly() : std::nullopt;
    const NoteWords words = noteWords(upcoming, c.loadsAt(unitId, hour), c.bcmAt(unitId, hour), target);
    const QString fleet = c.fleetNo(unitId);

    // The dialog answers nothing both on Cancel and on removal, so this flag tells the two apart.
    // It is shared because the button's callback and the continuation below both outlive this
    // function's stack frame.
    auto removalAsked = std::make_shared<bool>(false);
    ReasonOptions options{.initial = c.hourNote(unitId, hour).value_or(QString()),
                          .label = QStringLiteral("Note"),
                          .subtitle = words.subtitle};
    // The removal button is offered only when a comment is on record for this unit and hour, so
    // there is something to end.
    if (c.commentFor(unitId, hour)) {
        options.removeLabel = QStringLiteral("Remove this note");
        options.onRemove = [removalAsked] { *removalAsked = true; };
    }
    QPointer<QWidget> from = context;
    LogsheetController* cp = &c;
    return andThen(
        c,
        askReason(context, words.hint, fleet + QStringLiteral(" · ") + LogsheetController::hourLabel(hour),
                  std::move(options)),
        [from, cp, unitId, hour, fleet, removalAsked](const std::optional<QString>& text) -> QFuture<void> {
            // Has to come before the test on the text: a removal leaves the text without a value,
            // and the test below would take it for a cancel.
            if (*removalAsked) {
                if (!from) return done();
                return andThen(
                    *cp,
                    askReason(from, QStringLiteral("Why is it being removed?"),
                              QStringLiteral("Remove the note on ") + fleet,
                              {.subtitle = QStringLiteral("The note stays on record for reports, marked ended.")}),
                    [cp, unitId, hour](const std::optional<QString>& reason) -> QFuture<void> {
                        if (!reason) return done();
                        return cp->voidHourComment(unitId, hour, *reason);
                    });
            }
            if (!text) return done();
            // Save cannot answer a blank text, so what arrives here has been trimmed and is not
            // empty. Clearing the field is therefore no way to remove a note.
            return cp->saveHourComment(unitId, hour, *text);
        });
}

// ---- blocks and materials -------------------------------------------------------------

namespace {

// The block dialog itself, free of the controller so that it also works where none is registered.
// The caller supplies the suggestions, which may be an empty list.
QFuture<std::optional<QString>> askBlockWith(QWidget* context, const QStringList& suggestions,
                                             const std::optional<QString>& current, const QString& fleetNo) {
    context = anchorFor(context);
    if (!context) return readyFuture(std::optional<QString>());
    auto* dialog = new AppDialog(QStringLiteral("Block · ") + fleetNo, context);
    ModalAnswer<QString> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());
    auto* text = new TextController(current.value_or(QString()), dialog);
    auto* lead = plainLabel(QStringLiteral("Where ") + fleetNo +
                                QStringLiteral(" is loading, as the survey office names it. Asked once: every hour "
                                               "after this one carries it until you change it, and the hours already "
                                               "on record keep what they had."),
                            t.textTheme.bodyMedium, t.scheme.onSurfaceVariant);
    lead->setObjectName(QStringLiteral("logsheet.block.body"));
    auto* field = new SuggestingField({.label = QStringLiteral("Block"),
                                       .controller = text,
                                       .suggestions = suggestions,
                                       .hint = pickers::kSampleBlock,
                                       .fieldKey = QStringLiteral("logsheet.block.field")});
    auto* content = new QWidget;
    content->setLayout(Column{lead, Spacing{14}, field}.build());
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Cancel"), [dialog] { dialog->dismiss(); }, DialogActionStyle::text,
                      QStringLiteral("logsheet.block.cancel"));
    // Unlike the reason dialog, Save here accepts a blank field and answers an empty string.
    // Callers must keep that apart from no answer, which means the dialog was closed without
    // saving.
    QPushButton* save = dialog->addAction(QStringLiteral("Save"), [answer, text] { answer.give(text->text().trimmed()); },
                                          DialogActionStyle::filled, QStringLiteral("logsheet.block.save"));
    dialog->setDefaultAction(save);
    dialog->open(field->lineEdit());
    field->lineEdit()->selectAll();
    return answer.future();
}

}  // namespace

QFuture<std::optional<QString>> askBlock(QWidget* context, LogsheetController& c,
                                         const std::optional<QString>& current, const QString& fleetNo) {
    return askBlockWith(context, c.blockChoices(), current, fleetNo);
}

// Asks with the group's present block filled in and sets the new one on its loading unit. An empty
// string is passed on to setBlock like any other answer.
QFuture<void> blockFlow(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) {
    // The id is copied because the group is only a reference and may be gone by the time the
    // dialog is answered.
    const QString unitId = group.excavator.id;
    LogsheetController* cp = &c;
    return andThen(c, askBlock(context, c, group.block, group.excavator.fleetNo),
                   [cp, unitId](const std::optional<QString>& block) -> QFuture<void> {
                       if (!block) return done();
                       return cp->setBlock(unitId, *block);
                   });
}

QFuture<std::optional<Material>> pickMaterial(QWidget* context, LogsheetController& c,
                                              const std::optional<Material>& current) {
    // A set, so a material that turns up in several of today's streams is handed to the picker
    // once.
    QSet<QString> streams;
    for (const StreamToday& s : c.streamsToday()) streams << s.material.id;
    return logsheet_pickers::pickMaterial(context,
                                          {.materials = c.siteMaterials(), .streamIds = streams, .current = current});
}

// ---- loading units and trucks on and off the hour ------------------------------------

QFuture<void> removeExcavatorFlow(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) {
    context = anchorFor(context);
    if (!context) return done();
    // The hour is fixed at the start and used for the preview, the texts and the write. If the
    // selection moves while a dialog is open, the removal still hits the hour the user confirmed.
    const Instant hour = c.selectedHour();
    const QString unitId = group.excavator.id;
    const QString fleet = c.fleetNo(unitId);
    const Removal preview = c.removalPreview(unitId, hour);
    QPointer<QWidget> from = context;
    LogsheetController* cp = &c;
    return andThen(
        c,
        confirmByName(context, removalBody(preview, fleet) + kConfirmByFleet, fleet,
                      QStringLiteral("Remove ") + fleet + QStringLiteral(" from this hour?")),
        [from, cp, unitId, hour, fleet](bool confirmed) -> QFuture<void> {
            // The second dialog needs the widget again, so the flow stops if that has been
            // destroyed in the meantime, even after a confirmation.
            if (!confirmed || !from) return done();
            return andThen(
                *cp,
                askReason(from, QStringLiteral("It was never on this hour, the loads belong to another machine…"),
                          QStringLiteral("Why is ") + fleet + QStringLiteral(" coming off ") +
                              LogsheetController::hourLabel(hour) + QStringLiteral("?")),
                [cp, unitId, hour, fleet](const std::optional<QString>& reason) -> QFuture<void> {
                    if (!reason) return done();
                    return cp->removeExcavator(unitId, hour, *reason)
                        .then(cp, [cp, fleet](const std::optional<Removal>& removal) {
                            // The notice reaches the user through the controller's error field,
                            // although it reports a finished removal. It is built from the removal
                            // that the controller answers, not from the preview, so it can carry
                            // the server's counts. Without a removal the field is left alone.
                            if (removal) cp->error = removedNotice(*removal, fleet);
                        });
                });
        });
}

// The same two steps as for a loading unit, but for one truck line. The truck's own number has to
// be confirmed, while the text also names the unit it runs under.
QFuture<void> removeTruckFlow(QWidget* context, LogsheetController& c, const HourLine& line) {
    context = anchorFor(context);
    if (!context) return done();
    const Removal preview = c.truckRemovalPreview(line);
    const QString unit = c.fleetNo(line.line.excavatorId);
    const QString truck = line.truck.fleetNo;
    QPointer<QWidget> from = context;
    LogsheetController* cp = &c;
    return andThen(
        c,
        confirmByName(context, removalBody(preview, truck + QStringLiteral(" under ") + unit) + kConfirmByFleet, truck,
                      QStringLiteral("Remove ") + truck + QStringLiteral(" from this hour?")),
        [from, cp, line, unit, truck, hour = preview.hour](bool confirmed) -> QFuture<void> {
            if (!confirmed || !from) return done();
            return andThen(*cp,
                           askReason(from, QStringLiteral("It never hauled for ") + unit + QStringLiteral(" this hour…"),
                                     QStringLiteral("Why is ") + truck + QStringLiteral(" coming off ") +
                                         LogsheetController::hourLabel(hour) + QStringLiteral("?")),
                           [cp, line, truck](const std::optional<QString>& reason) -> QFuture<void> {
                               if (!reason) return done();
                               return cp->removeTruck(line, *reason)
                                   .then(cp, [cp, truck](const std::optional<Removal>& removal) {
                                       if (removal) cp->error = removedNotice(*removal, truck);
                                   });
                           });
        });
}

// Swaps the loading unit of the selected hour for another one. The opening reading from the picker
// belongs to the new machine, not to the one that leaves.
QFuture<void> changeExcavatorFlow(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) {
    context = anchorFor(context);
    if (!context) return done();
    const QString oldId = group.excavator.id;
    QList<MachineChoice> choices = c.startChoicesFor(c.selectedHour());
    // Takes the present unit out of the list, so that a unit cannot be changed to itself. If it
    // was the only choice, the picker shows its empty text.
    choices.removeIf([&oldId](const MachineChoice& m) { return m.machine.id == oldId; });
    PickAndReadArgs args{.pick = {.choices = choices,
                                  .emptyText = QStringLiteral("No other loading unit at this site."),
                                  .keyPrefix = QStringLiteral("logsheet.excavator"),
                                  .subtitle = hourSubtitle(c),
                                  .title = QStringLiteral("Change ") + c.fleetNo(oldId) + QStringLiteral(" to")}};
    LogsheetController* cp = &c;
    return andThen(c, pickAndRead(context, c, std::move(args)),
                   [cp, oldId](const std::optional<MachineAndReading>& a) -> QFuture<void> {
                       if (!a) return done();
                       const MachineAndReading answer = *a;
                       // The change has to finish before the opening is written, so a cancelled
                       // change leaves no reading behind for the new unit.
                       return andThen(*cp, cp->changeExcavator(oldId, answer.machine),
                                      [cp, answer] { return writeOpening(*cp, answer); });
                   });
}

// Offers the trucks of the line's own unit, so the replacement stays under the same excavator. The
// line is captured whole because changeTruck needs it after the picker has closed.
QFuture<void> changeTruckFlow(QWidget* context, LogsheetController& c, const HourLine& line) {
    context = anchorFor(context);
    if (!context) return done();
    PickAndReadArgs args{.pick = truckPick(c, line.line.excavatorId,
                                           QStringLiteral("Change ") + line.truck.fleetNo + QStringLiteral(" to"))};
    LogsheetController* cp = &c;
    return andThen(c, pickAndRead(context, c, std::move(args)),
                   [cp, line](const std::optional<MachineAndReading>& a) -> QFuture<void> {
                       if (!a) return done();
                       const MachineAndReading answer = *a;
                       return andThen(*cp, cp->changeTruck(line, answer.machine),
                                      [cp, answer] { return writeOpening(*cp, answer); });
                   });
}

// Starts a loading unit in the selected hour. Given a unit, it narrows the picker to that machine;
// without one, it offers the full list of start choices.
QFuture<void> startExcavatorFlow(QWidget* context, LogsheetController& c, const std::optional<Machine>& unit) {
    context = anchorFor(context);
    if (!context) return done();
    QList<MachineChoice> choices = c.startChoicesFor(c.selectedHour());
    // Keeps only the given unit's entry. The list becomes empty when that unit is not among the
    // start choices.
    if (unit) choices.removeIf([&unit](const MachineChoice& m) { return m.machine.id != unit->id; });
    PickAndReadArgs args{.pick = {.choices = choices,
                                  .emptyText = pickers::kNoLoadingUnit,
                                  .keyPrefix = QStringLiteral("logsheet.excavator"),
                                  .subtitle = hourSubtitle(c),
                                  .title = unit ? QStringLiteral("Add ") + unit->fleetNo
                                                : QStringLiteral("Add loading unit")},
                         .askBlock = true};
    // A unit that may not start here opens on the empty list, not on its pad.
    if (unit && !choices.isEmpty()) args.initialPick = choices.first().machine;
    LogsheetController* cp = &c;
    return andThen(
        c, pickAndRead(context, c, std::move(args)), [cp](const std::optional<MachineAndReading>& a) -> QFuture<void> {
            if (!a) return done();
            const MachineAndReading answer = *a;
            // The steps run strictly in turn: start the unit, set its block, write its opening.
            // The block is set on a unit that has already been started, and a cancelled step skips
            // the ones after it.
            return andThen(*cp, cp->startExcavator(answer.machine), [cp, answer]() -> QFuture<void> {
                const QString block = answer.block.value_or(QString()).trimmed();
                // An empty or blank block counts as not given and skips setBlock, with a ready
                // future standing in so that the opening still follows. In blockFlow, by contrast,
                // an empty answer is passed on.
                QFuture<void> blockSet = block.isEmpty() ? done() : cp->setBlock(answer.machine.id, block);
                return andThen(*cp, blockSet, [cp, answer] { return writeOpening(*cp, answer); });
            });
        });
}

// Enters or corrects a machine's opening reading on the meter pad, without the picker. It differs
// from writeOpening in naming the reading it replaces and in passing on materialiseHour.
QFuture<void> editHoursFlow(QWidget* context, LogsheetController& c, const Machine& machine, bool materialiseHour) {
    context = anchorFor(context);
    if (!context) return done();
    // Read before the pad opens, so the new reading supersedes the one the user was looking at,
    // even if another arrives meanwhile.
    const std::optional<MachineMeterReading> opening = c.liveReading(machine.id, MeterKind::opening);
    // Turns the pad's callback into a future that can be chained. A QPromise can only be moved
    // while a std::function must be copyable, hence the shared pointer. After this function
    // returns only the callback holds it: if the callback is dropped without a call, the promise
    // is destroyed, the future is cancelled and nothing is recorded.
    auto result = std::make_shared<QPromise<std::optional<MeterReadingResult>>>();
    result->start();
    meter_pad::showMeterPad(
        context, openingPadArgs(c, machine),
        [result](std::optional<MeterReadingResult> r) {
            result->addResult(std::move(r));
            result->finish();
        },
        c.now().toUtc());
    // Stays empty for a first opening, as there is then no reading to replace.
    const std::optional<QString> supersedes = opening ? std::optional<QString>(opening->id) : std::nullopt;
    LogsheetController* cp = &c;
    return andThen(c, result->future(),
                   [cp, id = machine.id, supersedes, materialiseHour](const std::optional<MeterReadingResult>& r) {
                       if (!r) return done();
                       return dropAnswer(*cp, cp->recordReading(id, MeterKind::opening,
                                                                r->operatorName.value_or(QString()), r->value,
                                                                r->reason, r->source(), r->meterBreak,
                                                                r->priorMeterHours, std::nullopt, supersedes,
                                                                materialiseHour));
                   });
}

}  // namespace logsheet_widgets

// ---- the card's flows, the sheet's slot and the panel's flows ------------------------------

namespace {

// Adapts the free functions to the CardFlows interface, so that the cards can start a flow without
// knowing these dialogs. It holds no state: the controller and the widget come in with each call.
class CaptureCardFlows final : public CardFlows {
public:
    QFuture<void> addTruck(QWidget* context, LogsheetController& c, const QString& unitId) override {
        return logsheet_widgets::addTruckFlow(context, c, unitId);
    }
    QFuture<void> pickMaterial(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) override {
        LogsheetController* cp = &c;
        const QString unitId = group.excavator.id;
        // Closing the picker without a choice ends the chain and leaves the group's material as it
        // is. The outer future finishes only when setMaterial has.
        return logsheet_widgets::pickMaterial(context, c, group.material)
            .then(&c, [cp, unitId](const std::optional<Material>& m) -> QFuture<void> {
                if (!m) return readyFuture();
                return cp->setMaterial(unitId, *m);
            })
            .unwrap();
    }
    QFuture<void> block(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) override {
        return logsheet_widgets::blockFlow(context, c, group);
    }
    QFuture<bool> putOnHour(QWidget* context, LogsheetController& c, const QString& unitId, const Instant& hour,
                            const Machine& truck) override {
        return logsheet_widgets::putOnHourFlow(context, c, unitId, hour, truck);
    }
    QFuture<void> hourNote(QWidget* context, LogsheetController& c, const QString& unitId,
                           const Instant& hour) override {
        return logsheet_widgets::hourCommentFlow(context, c, unitId, hour);
    }
    QFuture<void> editHours(QWidget* context, LogsheetController& c, const Machine& unit) override {
        return logsheet_widgets::editHoursFlow(context, c, unit);
    }
    QFuture<void> changeExcavator(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) override {
        return logsheet_widgets::changeExcavatorFlow(context, c, group);
    }
    QFuture<void> removeExcavator(QWidget* context, LogsheetController& c, const ExcavatorGroup& group) override {
        return logsheet_widgets::removeExcavatorFlow(context, c, group);
    }
};

}  // namespace

// One shared instance, made on the first call and kept until the program ends, so callers may hold
// on to the reference.
CardFlows& captureCardFlows() {
    static CaptureCardFlows flows;
    return flows;
}

void fillCaptureSlots(SheetSlots& pieces) {
    pieces.recordStood = [](QWidget* context, LogsheetController& c) {
        // The inner lambda captures by reference, so it must be called before fireCall returns and
        // must not be stored. The same holds for the other fireCall uses below.
        logsheet_widgets::fireCall(&c, [&] { return logsheet_widgets::recordStood(context, c); });
    };
}

void fillCaptureFlows(PanelFlows& f) {
    using namespace logsheet_widgets;
    f.editHours = [](QWidget* context, LogsheetController& c, const QString& machineId) {
        const std::optional<Machine> m = c.machine(machineId);
        // An id the controller does not know ends the call quietly, before a pad is opened.
        if (!m) return;
        fireCall(&c, [&] { return editHoursFlow(context, c, *m); });
    };
    f.pickMaterial = [](QWidget* context, LogsheetController& c, const std::optional<Material>& current,
                        std::function<void(std::optional<Material>)> answer) {
        whenFinished(&c, logsheet_widgets::pickMaterial(context, c, current),
                     [answer](QFuture<std::optional<Material>> picked) {
                         // A cancelled future finishes without a result, and calling result() on
                         // it would be invalid. The count is checked first, so the callback gets
                         // no value in that case, just as when nothing was picked.
                         answer(picked.resultCount() > 0 ? picked.result() : std::nullopt);
                     });
    };
    f.blockFlow = [](QWidget* context, LogsheetController& c, const ExcavatorGroup& group,
                     std::function<void()> then) {
        // The callback takes the finished future without looking at it, so it also runs when the
        // user cancelled. It must not assume that the block has changed.
        whenFinished(&c, fire(&c, blockFlow(context, c, group)), [then](QFuture<void>) { then(); });
    };
    f.askBlock = [](QWidget* context, const std::optional<QString>& current, const QString& fleetNo,
                    std::function<void(std::optional<QString>)> answer) {
        // The unit log has no controller at hand: the page's one, when it is up, offers its blocks.
        auto* c = Registry::instance().isRegistered<LogsheetController>()
                      ? Registry::instance().tryFind<LogsheetController>()
                      : nullptr;
        // Without a controller the dialog still works but has no blocks to suggest.
        QFuture<std::optional<QString>> asked =
            c ? askBlock(context, *c, current, fleetNo) : askBlockWith(context, {}, current, fleetNo);
        // Bound to the widget instead of the controller, since there may be no controller here.
        // The result count is checked for the same reason as in pickMaterial, and an empty string
        // from Save is passed on as a value.
        whenFinished(context, asked, [answer](QFuture<std::optional<QString>> typed) {
            answer(typed.resultCount() > 0 ? typed.result() : std::nullopt);
        });
    };
    f.changeTruck = [](QWidget* context, LogsheetController& c, const HourLine& line) {
        fireCall(&c, [&] { return changeTruckFlow(context, c, line); });
    };
    f.removeTruck = [](QWidget* context, LogsheetController& c, const HourLine& line) {
        fireCall(&c, [&] { return removeTruckFlow(context, c, line); });
    };
}

}  // namespace qrd
