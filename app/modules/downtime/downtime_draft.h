#pragma once
// What the stop dialog hands the downtime page: one stop as the user filled
// it in, and the rules the dialog follows while it is filled in (which pick
// a cause makes, how a picked time lands on a day, what submitting checks,
// and in which order). Free functions over plain values, all times local.
//
//   const auto check = downtime_draft::check(form);
//   if (check.draft) done(*check.draft); else show(check.field, check.message);
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

#include "app/records/enums.h"

namespace qrd {

struct DowntimeDraft {
    DowntimeCategory category = DowntimeCategory::engineering;
    QString description{};                  // as typed; the controller trims it
    QDateTime stoppedAt{};                  // local
    std::optional<QString> machineId{};     // none: the whole site
    QString comments{};                     // as typed, empty when none
    std::optional<QDateTime> resumedAt{};   // local; none while the stop is open
    std::optional<QString> resolution{};    // trimmed; none when empty

    bool operator==(const DowntimeDraft&) const = default;
};

namespace downtime_draft {

// The machine list's value for "the whole site".
inline const QString kWholeSite = QStringLiteral("__site__");

// What a cause picks while the user has not chosen in the machine list:
// the whole site for weather, blasting and meetings, else nothing.
std::optional<QString> pickForCause(DowntimeCategory category);

// The earliest and latest stop time the dialog takes (local).
struct Bounds {
    QDateTime earliest;
    QDateTime latest;
    bool operator==(const Bounds&) const = default;
};
// The bounds widened to take in the existing stop's own time.
Bounds widened(Bounds bounds, const std::optional<QDateTime>& existing);

// A picked stop date keeps the hour and minute; a picked stop time keeps the
// date and, when that lands after the latest bound, moves back a day if the
// day before lies within the bounds. Both give whole minutes.
QDateTime withStopDate(const QDateTime& at, const QDate& day);
QDateTime withStopTime(const QDateTime& at, const QTime& picked, const Bounds& bounds);
// A picked restart time keeps the date and loses 24 hours when it lands
// after the clock; a picked restart date keeps the hour and minute.
QDateTime withRestartTime(const QDateTime& at, const QTime& picked, const QDateTime& clock);
QDateTime withRestartDate(const QDateTime& at, const QDate& day);

// The line that says what the stop will be filed against.
struct FilingLine {
    QString text;
    bool warning = false;  // the whole site: drawn in the warning colour
};
FilingLine filingLine(const std::optional<QString>& pick, const QString& fleetNo);

// What the dialog holds when the user submits.
struct Form {
    bool correcting = false;
    Bounds bounds{};                            // widened already
    QDateTime clock{};                          // the wall clock
    DowntimeCategory cause = DowntimeCategory::engineering;
    std::optional<QString> pick{};              // a machine id, kWholeSite, or none
    QString description{};
    QDateTime stoppedAt{};
    QString comments{};
    std::optional<QDateTime> resumedAt{};
    std::optional<QDateTime> storedResumedAt{};  // the existing stop's
    QString fix{};
};

enum class Field { stoppedAt, resumedAt, machine, description };

// The draft, or the first failed check's message and the field it shows under.
struct Check {
    std::optional<DowntimeDraft> draft{};
    std::optional<Field> field{};
    QString message{};
};
Check check(const Form& form);

// The void dialog's reason trimmed; none when nothing is left.
std::optional<QString> voidReason(const QString& typed);
inline const QString kVoidReasonMissing = QStringLiteral(
    "Say why it is being withdrawn -- it is the only thing that explains the gap in the record.");

}  // namespace downtime_draft

}  // namespace qrd
