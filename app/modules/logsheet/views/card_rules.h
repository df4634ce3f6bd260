#pragma once
// The rules of the excavator card, its truck rows and hour cells, free of
// widgets: the texts and choices the views show, worked out from plain
// values so that tests can walk them as tables.
#include <QList>
#include <QString>
#include <optional>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/records/machine.h"

namespace qrd {

struct HourLine;

namespace card_rules {

// ---- the correction dialog ----
constexpr qint64 kMostLoads = 999;
qint64 clampLoads(qint64 value);
// The value the dialog opens at: the preset, else the count on record.
qint64 startValue(qint64 onRecord, std::optional<qint64> start);
// Typed text: the trimmed integer, clamped; text that does not parse keeps
// the current value.
qint64 parseValue(const QString& text, qint64 current);

enum class Tone { muted, warn, good };
struct Status {
    QString text;
    Tone tone = Tone::muted;
    bool operator==(const Status&) const = default;
};
// "No change.", or "Correction: +1 load" / "Correction: −3 loads · none of them stand".
Status correctionStatus(qint64 onRecord, qint64 value);
bool canSaveCorrection(qint64 onRecord, qint64 value, const QString& reason);
// "Set to 0" stands at the row's end from this width of the row.
constexpr int kZeroBesideFrom = 278;

// The key of an hour of a shift: the shift id, "|", the hour's start in UTC
// milliseconds since the epoch.
QString correctionKey(const QString& shiftId, const Instant& hour);

// ---- the card ----
// "Remove EX01 and its 1 load…", "… its 3 loads…", "Remove from this hour…".
QString removeLabel(const QString& fleetNo, qint64 loadsThisHour);
// Why the material pill does not open, in the order the card asks.
QString pillRefusal(const QString& fleetNo, bool onHour, bool held, bool locked);
// The card's truck rows: the listed trucks, then the truck of every hour
// line that the list lacks, in the lines' order.
QList<Machine> truckRows(const QList<Machine>& listed, const QList<HourLine>& lines);
// The summary line of a card not on the hour.
QString summaryLine(qint64 shiftLoads, double shiftBcm, const std::optional<QString>& lastHead);

// ---- the pills ----
// The distinct factors of the lines, ascending, one decimal each, joined by
// " / "; the material's default factor without lines.
QString perLoad(const QList<double>& lineFactors, double defaultFactor);
// The time note under the material: "last 08–09", "carried over", "since 07:12".
std::optional<QString> timeNote(bool onHour, const std::optional<QString>& lastHead, bool carried,
                                const std::optional<Instant>& startedAt);
// The material pill's second line.
QString materialLine(const QString& perLoadText, const std::optional<QString>& block,
                     const std::optional<QString>& note);

// ---- the live cell ----
enum class LiveFace { controls, breakFace, refused };
// Which face the live cell shows.
LiveFace liveFace(bool mayCapture, bool breakCloses, bool openedForBreak, bool openToUser, bool openedForCorrection);
QString undoTooltip(qint64 loads, bool elapsed);
// The refused face's tooltip.
QString refusedTooltip(bool openToUser, const QString& hourHead, const std::optional<QString>& reason);
// A tap on the refused face that cannot open.
QString refusedTapText(const std::optional<QString>& reason);

// ---- the not-on-hour cell ----
QString notOnHourTooltip(const QString& fleetNo, const QString& hourHead, bool takesCaptures);
QString notOnHourTapText(const QString& fleetNo, const std::optional<QString>& reason);

// "coal", "waste", "rehandle"; "other" for a material kind that is not known.
QString kindWord(const std::optional<MaterialKind>& kind);
// HH:mm of the instant in local time.
QString clockTime(const Instant& at);

// ---- the hour head and strip ----
QString notReachedText(const QString& hourHead);

// ---- menu tooltips ----
QString notOnHourForBlock(const QString& fleetNo);
QString notOnHourForRemove(const QString& fleetNo);

}  // namespace card_rules
}  // namespace qrd
