#pragma once
// The shared vocabulary of machine stops: how long a stop has lasted, when
// it started, what the resolution field asks, the rule that moves a picked
// time of day back a day, and the texts and checks of the resume dialog and
// the stop notices. Free functions over plain values; times of day are the
// value's own hour and minute, so callers pass local instants.
#include <QDate>
#include <QString>
#include <optional>

#include "app/core/instant.h"
#include "app/records/downtime.h"
#include "app/records/enums.h"

namespace qrd::downtime_bits {

// "0m", "45m", "2h", "1h 5m", "26h 3m": whole minutes, truncated; hours are
// never turned into days and minutes never padded.
QString downFor(Instant::Micros duration);
QString downForMinutes(qint64 minutes);
// "5 Mar 07:05": the day unpadded, the month's three letters, HH:MM.
QString stampOf(const Instant& at);
// "HH:MM" of the instant's own fields.
QString hhmm(const Instant& at);

// A picked instant that lies after latest moves back exactly 24 hours when
// that lands inside earliest .. latest; otherwise it stays as picked (the
// caller's own check then reports it).
Instant resolveStopDay(const Instant& picked, const Instant& earliest, const Instant& latest);

// The display label of a category ("Engineering", "Refuelling", ...).
QString categoryLabel(DowntimeCategory category);
// "What fixed it?" for engineering, "Anything to note?" otherwise.
QString resolutionAsk(DowntimeCategory category);
// "Replaced the propshaft UJ" for engineering, none otherwise.
std::optional<QString> resolutionHint(DowntimeCategory category);
// "Fix" for engineering, "Note" otherwise.
QString resolutionNoun(DowntimeCategory category);

// ---- The resume dialog -----------------------------------------------------

// "<name> started again".
QString resumeTitle(const QString& name);
// "Stopped 5 Mar 22:00 · Engineering".
QString resumeStoppedLine(const Downtime& stop);
// The explanation under the resolution field.
QString resumeExplanation(DowntimeCategory category);

struct StatusLine {
    QString text;
    bool beforeStop;   // drawn in the danger colour
};
// "Before it stopped" when at is before the stop, else "Down for 1h 30m".
StatusLine resumeStatus(const Instant& at, const Instant& stoppedAt);

// A picked date keeps the hour and minute of at (local).
Instant withPickedDate(const Instant& at, const QDate& date);
// A picked time on at's date (local); after latest it moves back 24 hours.
Instant withPickedTime(const Instant& at, int hour, int minute, const Instant& latest);

struct ResumeAnswer {
    Instant at;                         // local
    std::optional<QString> resolution;  // trimmed; none when empty
    bool operator==(const ResumeAnswer&) const = default;
};
// What pressing Resume gives: an answer, or the time error or the
// resolution error to show (the dialog stays open).
struct ResumeCheck {
    std::optional<ResumeAnswer> answer;
    std::optional<QString> timeError;
    std::optional<QString> resolutionError;
};
ResumeCheck checkResume(const Instant& at, const Downtime& stop, const Instant& latest, const QString& resolution);

// ---- The notices -------------------------------------------------------------

// "Down 1h 5m · Engineering", with " · whole site" for a stop of the pit.
QString downNoticeHeadline(const Downtime& stop, const Instant& now);
// "<description> · since HH:MM" (stoppedAt in local time).
QString downNoticeDetail(const Downtime& stop);
// "Loads in 06:00 - 07:00, and EX01 is logged as stopped since 05:40, not resumed."
QString conflictHeadline(const Downtime& stop, const Instant& hour, const QString& fleetNo, bool open);
// "Engineering: Hydraulic hose. Both were written by hand. The loads stand."
QString conflictDetail(const Downtime& stop, const QString& fleetNo, bool open);

}  // namespace qrd::downtime_bits
