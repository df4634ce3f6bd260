#pragma once
// Settling the hours of a shift that have no record at all: a dialog that
// asks which loading units stood in which of those hours and why, then one
// stood record per hour and unit through LogsheetController::settleHours.
//
//   logsheet_widgets::fireCall(button, [&] { return logsheet_widgets::settleMissingHours(button, c); });
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/core/instant.h"
#include "app/records/machine.h"

class QWidget;

namespace qrd {

class LogsheetController;

namespace settle_hours {

inline const QString kDefaultReason = QStringLiteral("No loads this hour");
inline const QString kNoLoaders = QStringLiteral("No loading unit at this site can be marked as stood.");

// "3 hours with no record", "1 hour with no record".
QString title(int hours);
// "Settle all 3" while every hour is ticked, else "Settle 2".
QString saveLabel(int ticked, int missing);
// At least one hour and one machine ticked and a reason after trimming.
bool canSettle(int tickedHours, int tickedMachines, const QString& reason);
// "4 more at this site", or "Only what worked this shift" while shown.
QString showAllLabel(int others, bool shown);
// "08:00 – 09:00".
QString hourText(const Instant& hour);

// What the dialog answers: the ticked hours in shift order, the ticked
// machine ids in the order they are listed, the reason trimmed.
struct Answer {
    QList<Instant> hours;
    QStringList machineIds;
    QString reason;
};

// The dialog alone: the shift's missing hours, its units (ticked at first)
// and the site's other loaders (hidden and unticked at first, shown at
// first only when the shift has no units). Nothing when cancelled.
QFuture<std::optional<Answer>> askSettle(QWidget* context, const QList<Instant>& missing,
                                         const QList<Machine>& units, const QList<Machine>& others);

}  // namespace settle_hours

namespace logsheet_widgets {

// The shift's owed hours settled with stood records. Nothing happens when
// no hour is owed; a site without loaders says so in the snackbar.
QFuture<void> settleMissingHours(QWidget* context, LogsheetController& c);

}  // namespace logsheet_widgets
}  // namespace qrd
