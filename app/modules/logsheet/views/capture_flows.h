#pragma once
// The capture flows: the short conversations the sheet holds before it runs
// one command of the logsheet controller (two for a pick with an opening
// reading). Each opens its dialog or picker over the window of the widget
// that started it, waits for the answer, then awaits the command. A flow
// that asks twice asks the second time only while that widget still
// stands; the commands themselves do not depend on the screen.
//
//   logsheet_widgets::fire(button, logsheet_widgets::recordStood(button, controller));
#include <QFuture>
#include <QString>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/picker_rules.h"

class QWidget;

namespace qrd {

class CardFlows;
struct PanelFlows;
struct SheetSlots;

namespace logsheet_widgets {

// ---- texts ----------------------------------------------------------------------

inline const QString kConfirmByFleet = QStringLiteral(" Type its fleet number to confirm.");

// What a removal takes off, as the confirmation says it.
QString removalBody(const Removal& removal, const QString& name);
// What a removal did, with the server's counts, for the controller's notice line.
QString removedNotice(const Removal& removal, const QString& name);
// The put-on dialog's body for the hours offered (the hour first).
QString putOnBody(const QString& truck, const QString& unit, const QList<Instant>& hours);

// The note dialog's words for an hour.
struct NoteWords {
    QString subtitle;
    QString hint;
    bool operator==(const NoteWords&) const = default;
};
// upcoming: the hour has not started; target: the hourly target, given only
// for an elapsed hour.
NoteWords noteWords(bool upcoming, qint64 loads, double bcm, std::optional<double> target);

// The meter pad for a machine's opening reading: the starting figure and
// the last facts from its opening on record, else its last known reading.
MeterPadArgs openingPadArgs(LogsheetController& c, const Machine& machine);

// ---- the flows ------------------------------------------------------------------

// A loading unit stood in the selected hour: which one (when there are
// several), why, then stoodThisHour.
QFuture<void> recordStood(QWidget* context, LogsheetController& c);
// Puts a truck with no line on an hour at zero loads; true when it was put on.
QFuture<bool> putOnHourFlow(QWidget* context, LogsheetController& c, const QString& unitId, const Instant& hour,
                            const Machine& truck);
// A truck under the unit, with its opening reading when it owes one.
QFuture<void> addTruckFlow(QWidget* context, LogsheetController& c, const QString& unitId);
// Files the opening reading taken in a picker; nothing without one.
QFuture<void> writeOpening(LogsheetController& c, const MachineAndReading& answer);
// Writes, edits or removes (with a reason) the unit's note on the hour.
QFuture<void> hourCommentFlow(QWidget* context, LogsheetController& c, const QString& unitId, const Instant& hour);

// "Block · <fleet>": the typed block trimmed (may be empty), none on Cancel.
QFuture<std::optional<QString>> askBlock(QWidget* context, LogsheetController& c,
                                         const std::optional<QString>& current, const QString& fleetNo);
// Asks for the unit's block and sets it (an empty answer clears it).
QFuture<void> blockFlow(QWidget* context, LogsheetController& c, const ExcavatorGroup& group);
// A material of the site, today's streams first; none when closed.
QFuture<std::optional<Material>> pickMaterial(QWidget* context, LogsheetController& c,
                                              const std::optional<Material>& current);

QFuture<void> removeExcavatorFlow(QWidget* context, LogsheetController& c, const ExcavatorGroup& group);
QFuture<void> removeTruckFlow(QWidget* context, LogsheetController& c, const HourLine& line);
QFuture<void> changeExcavatorFlow(QWidget* context, LogsheetController& c, const ExcavatorGroup& group);
QFuture<void> changeTruckFlow(QWidget* context, LogsheetController& c, const HourLine& line);
// Starts a loading unit (the given one only, when given) with its block and opening.
QFuture<void> startExcavatorFlow(QWidget* context, LogsheetController& c, const std::optional<Machine>& unit);
// Takes or corrects the machine's opening reading on the shift.
QFuture<void> editHoursFlow(QWidget* context, LogsheetController& c, const Machine& machine,
                            bool materialiseHour = true);

}  // namespace logsheet_widgets

// The card's flows, the ones above.
CardFlows& captureCardFlows();
// The stood action of the sheet.
void fillCaptureSlots(SheetSlots& pieces);
// The side panel's flows that the ones above provide.
void fillCaptureFlows(PanelFlows& flows);

}  // namespace qrd
