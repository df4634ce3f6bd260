/*
 * Turns machine stops and instants into the texts, adjusted times and checks behind the resume
 * dialog and the stop notices. A stop's own start goes through localOf() before its day or hour is
 * written out, while hhmm() and stampOf() print the fields they are given. The picking helpers
 * only move a time; checkResume() decides whether it is acceptable, and returns either an answer
 * or one error. No function keeps state.
 */
#include "app/components/downtime/downtime_bits.h"

#include "app/components/forms/form_rules.h"

namespace qrd::downtime_bits {

namespace {
constexpr qint64 kDaySeconds = 86400;
const QString kDot = QStringLiteral(" \u00B7 ");

// An instant that is already local passes through unchanged, so calling this twice does no harm.
Instant localOf(const Instant& at) { return at.isLocal() ? at : at.toLocal(); }
}  // namespace

QString downForMinutes(qint64 m) {
    // Also catches negative counts, so the division and remainder below work on positive numbers
    // only.
    if (m < 1) return QStringLiteral("0m");
    // 125 gives 2 and 5, \"2h 5m\"; 120 leaves no remainder and prints \"2h\"; 1563 prints \"26h
    // 3m\".
    const qint64 h = m / 60, r = m % 60;
    if (h == 0) return QString::number(r) + QLatin1Char('m');
    if (r == 0) return QString::number(h) + QLatin1Char('h');
    return QString::number(h) + QStringLiteral("h ") + QString::number(r) + QLatin1Char('m');
}

QString downFor(Instant::Micros duration) {
    // Truncation towards zero: 59 s is 0 and any negative span is under a minute.
    return downForMinutes(duration.count() / 60'000'000);
}

QString hhmm(const Instant& at) { return forms::hhmm(at.time()); }

QString stampOf(const Instant& at) {
    const QDate d = at.date();
    return QString::number(d.day()) + QLatin1Char(' ') + forms::monthAbbrev(d.month()) + QLatin1Char(' ') + hhmm(at);
}

Instant resolveStopDay(const Instant& picked, const Instant& earliest, const Instant& latest) {
    // A time equal to latest is kept. With latest at 5 Mar 00:10, a pick of 5 Mar 23:50 becomes 4
    // Mar 23:50, provided earliest is not after that.
    if (!(picked > latest)) return picked;
    const Instant candidate = picked.addSecs(-kDaySeconds);
    // Both ends are inclusive. A pick more than a day ahead is still after latest here and comes
    // back unmoved.
    if (!(candidate < earliest) && !(candidate > latest)) return candidate;
    return picked;
}

QString categoryLabel(DowntimeCategory c) {
    // There is no default, so a compiler that checks enum switches can point out a new category
    // without a label. A value outside the list falls through to the empty string.
    switch (c) {
    case DowntimeCategory::engineering: return QStringLiteral("Engineering");
    case DowntimeCategory::diesel_filling: return QStringLiteral("Refuelling");
    case DowntimeCategory::production: return QStringLiteral("Production");
    case DowntimeCategory::meeting: return QStringLiteral("Meeting / briefing");
    case DowntimeCategory::relocation: return QStringLiteral("Relocation");
    case DowntimeCategory::late_start_up: return QStringLiteral("Late start up");
    case DowntimeCategory::blasting: return QStringLiteral("Blasting");
    case DowntimeCategory::weather: return QStringLiteral("Weather");
    case DowntimeCategory::dust: return QStringLiteral("Dust");
    }
    return {};
}

QString resolutionAsk(DowntimeCategory c) {
    return c == DowntimeCategory::engineering ? QStringLiteral("What fixed it?") : QStringLiteral("Anything to note?");
}

std::optional<QString> resolutionHint(DowntimeCategory c) {
    if (c == DowntimeCategory::engineering) return QStringLiteral("Replaced the propshaft UJ");
    return std::nullopt;
}

QString resolutionNoun(DowntimeCategory c) {
    return c == DowntimeCategory::engineering ? QStringLiteral("Fix") : QStringLiteral("Note");
}

QString resumeTitle(const QString& name) { return name + QStringLiteral(" started again"); }

QString resumeStoppedLine(const Downtime& stop) {
    return QStringLiteral("Stopped ") + stampOf(localOf(stop.stoppedAt)) + kDot + categoryLabel(stop.category);
}

QString resumeExplanation(DowntimeCategory c) {
    if (c == DowntimeCategory::engineering)
        return QStringLiteral("A breakdown is closed with what answered it. Read back next month, \"PROPSHAFT BROKEN\" "
                              "alone never said whether the shaft was replaced or the machine limped.");
    return QStringLiteral("Optional. Leave it empty if there is nothing to add.");
}

StatusLine resumeStatus(const Instant& at, const Instant& stoppedAt) {
    // Tested before the subtraction, because downFor() would show a negative span as \"0m\". An
    // instant equal to the stop is allowed and reads \"Down for 0m\".
    if (at < stoppedAt) return {QStringLiteral("Before it stopped"), true};
    return {QStringLiteral("Down for ") + downFor(at - stoppedAt), false};
}

Instant withPickedDate(const Instant& at, const QDate& date) {
    const Instant local = localOf(at);
    const QTime t = local.time();
    // Seconds are dropped: 5 Mar 14:37:20 moved to 4 Mar becomes 4 Mar 14:37. The result is not
    // held to any range here, so it may fall before the stop or in the future until checkResume()
    // tests it.
    return Instant::local(date.year(), date.month(), date.day(), t.hour(), t.minute());
}

Instant withPickedTime(const Instant& at, int hour, int minute, const Instant& latest) {
    const QDate d = localOf(at).date();
    const Instant picked = Instant::local(d.year(), d.month(), d.day(), hour, minute);
    // Unlike resolveStopDay() there is no lower bound. With latest at 5 Mar 01:00, picking 23:30
    // on that date gives 4 Mar 23:30 even if the machine stopped later; resumeStatus() and
    // checkResume() then report it.
    return picked > latest ? picked.addSecs(-kDaySeconds) : picked;
}

// At most one error comes back: the time is judged first, and the resolution only once the time
// holds. Both time limits are inclusive, so starting again at the very moment of the stop or at
// latest passes.
ResumeCheck checkResume(const Instant& at, const Downtime& stop, const Instant& latest, const QString& resolution) {
    const Instant stopped = localOf(stop.stoppedAt);
    if (at < stopped)
        return {std::nullopt,
                QStringLiteral("It stopped at ") + stampOf(stopped) +
                    QStringLiteral(". It cannot have started again before that."),
                std::nullopt};
    if (at > latest) return {std::nullopt, QStringLiteral("That is in the future."), std::nullopt};
    const std::optional<QString> text = resolutionText(resolution);
    // Engineering needs a text; the other categories pass without one, and the answer then carries
    // no resolution.
    if (text || stop.category != DowntimeCategory::engineering) return {ResumeAnswer{at, text}, std::nullopt, std::nullopt};
    return {std::nullopt, std::nullopt,
            QStringLiteral("Say what fixed it. The stop says what was wrong -- this says what was done.")};
}

QString downNoticeHeadline(const Downtime& stop, const Instant& now) {
    QString line = QStringLiteral("Down ") + downFor(stop.downAsOf(now)) + kDot + categoryLabel(stop.category);
    // A stop without a machine id counts as one of the whole site.
    if (!stop.machineId) line += kDot + QStringLiteral("whole site");
    return line;
}

QString downNoticeDetail(const Downtime& stop) {
    return stop.description + kDot + QStringLiteral("since ") + hhmm(localOf(stop.stoppedAt));
}

QString conflictHeadline(const Downtime& stop, const Instant& hour, const QString& fleetNo, bool open) {
    // Only the time of day is printed, so the hour from 23:00 reads \"23:00 - 00:00\". The hour is
    // not converted and must arrive in local time.
    const QString hours = hhmm(hour) + QStringLiteral(" - ") + hhmm(hour.addSecs(3600));
    const QString since = hhmm(localOf(stop.stoppedAt));
    const QString who = stop.machineId ? fleetNo : QStringLiteral("the whole pit");
    // The open flag is taken from the caller and not compared with the stop. Passing false states
    // that the stop covers the whole hour, so the caller must have established that.
    const QString clause = open ? who + QStringLiteral(" is logged as stopped since ") + since + QStringLiteral(", not resumed")
                                : who + QStringLiteral(" is logged as stopped for all of it");
    return QStringLiteral("Loads in ") + hours + QStringLiteral(", and ") + clause + QLatin1Char('.');
}

QString conflictDetail(const Downtime& stop, const QString& fleetNo, bool open) {
    // Only a closed stop of the whole site adds the sentence naming the machine, since nothing was
    // logged against that machine itself.
    const QString tail = !stop.machineId && !open
                             ? QStringLiteral(" Nobody logged ") + fleetNo + QStringLiteral(" as stopped. The loads stand.")
                             : QStringLiteral(" The loads stand.");
    return categoryLabel(stop.category) + QStringLiteral(": ") + stop.description +
           QStringLiteral(". Both were written by hand.") + tail;
}

}  // namespace qrd::downtime_bits
