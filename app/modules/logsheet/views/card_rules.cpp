/*
 * Pure functions turn plain counts, flags and instants into the texts, choices and keys that the
 * card's views show. They share no state and need no order of calls, so each can be tested on its
 * own. In the correction dialog, startValue and parseValue both go through clampLoads, and the
 * value they give is what correctionStatus and canSaveCorrection compare with the count on record.
 * For the material pill, the texts from perLoad and timeNote are the parts that materialLine
 * joins. An empty optional means that a part is left out or replaced by a stock text.
 */
#include "app/modules/logsheet/views/card_rules.h"

#include <algorithm>

#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd::card_rules {

qint64 clampLoads(qint64 value) { return std::clamp<qint64>(value, 0, kMostLoads); }

qint64 startValue(qint64 onRecord, std::optional<qint64> start) { return clampLoads(start.value_or(onRecord)); }

qint64 parseValue(const QString& text, qint64 current) {
    bool ok = false;
    // toLongLong reports failure through ok and returns 0 for empty text, "12.5" or a number too
    // large for 64 bits. Without the test of ok, such input would set the count to 0. Text that
    // parses is clamped: "-4" gives 0 and "1500" gives 999.
    const qint64 typed = text.trimmed().toLongLong(&ok);
    return ok ? clampLoads(typed) : current;
}

Status correctionStatus(qint64 onRecord, qint64 value) {
    const qint64 change = value - onRecord;
    if (change == 0) return {QStringLiteral("No change."), Tone::muted};
    QString text = QStringLiteral("Correction: ") + Fmt::signedChange(double(change), 0) +
                   (change == 1 || change == -1 ? QStringLiteral(" load") : QStringLiteral(" loads"));
    // A value of 0 gets here only when the record holds some other count, because 0 against 0 has
    // already returned as "No change."
    if (value == 0) text += QStringLiteral(" · none of them stand");
    return {text, change < 0 ? Tone::warn : Tone::good};
}

bool canSaveCorrection(qint64 onRecord, qint64 value, const QString& reason) {
    // A reason of blanks alone counts as no reason.
    return value != onRecord && !reason.trimmed().isEmpty();
}

QString correctionKey(const QString& shiftId, const Instant& hour) {
    const qint64 us = hour.microsSinceEpoch();
    // Rounds down to the whole millisecond on both sides of the epoch. Plain division cuts toward
    // zero, which would put -1 µs and 1 µs both at 0; here -1 gives -1, -1000 gives -1 and -1001
    // gives -2.
    const qint64 ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    return shiftId + u'|' + QString::number(ms);
}

QString removeLabel(const QString& fleetNo, qint64 loadsThisHour) {
    // Without loads the label names neither the truck nor a count, so fleetNo goes unused.
    if (loadsThisHour <= 0) return QStringLiteral("Remove from this hour…");
    return QStringLiteral("Remove ") + fleetNo + QStringLiteral(" and its ") + QString::number(loadsThisHour) +
           (loadsThisHour == 1 ? QStringLiteral(" load…") : QStringLiteral(" loads…"));
}

QString pillRefusal(const QString& fleetNo, bool onHour, bool held, bool locked) {
    // The first condition that holds gives the text, so a truck that is off the hour and also held
    // is told about the hour. The last text is the fallback when none of the three applies; the
    // function cannot answer "no refusal", so call it only once the pill is known to stay shut.
    if (!onHour)
        return fleetNo + QStringLiteral(" is not on this hour's sheet. Move the ruler to an hour it worked, or add a "
                                        "truck under it here first.");
    if (held) return fleetNo + QStringLiteral(" is down; resume the stop first.");
    if (locked) return QStringLiteral("This shift is signed; a supervisor corrects it.");
    return QStringLiteral("Changing the material needs logsheet.capture at this site.");
}

QList<Machine> truckRows(const QList<Machine>& listed, const QList<HourLine>& lines) {
    QList<Machine> out = listed;
    for (const HourLine& l : lines) {
        // The search runs over out, not listed, so a truck with several lines is added once:
        // listed A with lines B, A, B gives A, B. Trucks match by id, and the listed record is
        // kept over the line's copy.
        const bool has = std::any_of(out.begin(), out.end(), [&](const Machine& m) { return m.id == l.truck.id; });
        if (!has) out.append(l.truck);
    }
    return out;
}

QString summaryLine(qint64 shiftLoads, double shiftBcm, const std::optional<QString>& lastHead) {
    // The volume shows only when there are loads; with a count of 0, shiftBcm is ignored.
    if (shiftLoads > 0) {
        QString s = Fmt::loads(double(shiftLoads)) + QStringLiteral(" loads · ") + Fmt::bcm(shiftBcm) +
                    QStringLiteral(" BCM");
        if (lastHead) s += QStringLiteral(" · last ") + *lastHead;
        return s;
    }
    return QStringLiteral("Paired") + (lastHead ? QStringLiteral(" at ") + *lastHead : QString()) +
           QStringLiteral(" · nothing captured yet");
}

QString perLoad(const QList<double>& lineFactors, double defaultFactor) {
    QList<double> factors;
    for (double f : lineFactors) {
        // Factors are compared as exact doubles, before any rounding for display.
        if (!std::any_of(factors.begin(), factors.end(), [f](double g) { return g == f; })) factors << f;
    }
    if (factors.isEmpty()) return Fmt::fixed(defaultFactor, 1);
    // Sorting comes before formatting so that the order is numeric; as text, "9.0" would come
    // after "18.0". Factors 22.5, 18 and 22.5 end up as 18 and 22.5.
    std::sort(factors.begin(), factors.end());
    QStringList parts;
    for (double f : factors) parts << Fmt::fixed(f, 1);
    return parts.join(QStringLiteral(" / "));
}

std::optional<QString> timeNote(bool onHour, const std::optional<QString>& lastHead, bool carried,
                                const std::optional<Instant>& startedAt) {
    // The first match wins. On the hour, lastHead is passed over and the note falls to carried or
    // startedAt; off the hour without a lastHead, those two still apply.
    if (!onHour && lastHead) return QStringLiteral("last ") + *lastHead;
    if (carried) return QStringLiteral("carried over");
    if (startedAt) return QStringLiteral("since ") + clockTime(*startedAt);
    return std::nullopt;
}

QString materialLine(const QString& perLoadText, const std::optional<QString>& block,
                     const std::optional<QString>& note) {
    QString s = perLoadText + QStringLiteral(" BCM/load");
    // A block of blanks counts as none, so no separator is left dangling.
    if (block && !block->trimmed().isEmpty()) s += QStringLiteral(" · block ") + block->trimmed();
    if (note) s += QStringLiteral(" · ") + *note;
    return s;
}

LiveFace liveFace(bool mayCapture, bool breakCloses, bool openedForBreak, bool openToUser, bool openedForCorrection) {
    // mayCapture picks which pair of flags counts. With it, a closing break hides the controls
    // until openedForBreak is set, and the correction flags are ignored. Without it, the controls
    // need both openToUser and openedForCorrection, and the break flags are ignored.
    if (mayCapture) return !breakCloses || openedForBreak ? LiveFace::controls : LiveFace::breakFace;
    return openToUser && openedForCorrection ? LiveFace::controls : LiveFace::refused;
}

QString undoTooltip(qint64 loads, bool elapsed) {
    // The count is tested first, so an elapsed hour without loads does not offer to ask for a
    // reason.
    if (loads <= 0) return QStringLiteral("Nothing to take off");
    return elapsed ? QStringLiteral("Take one off — asks for a reason") : QStringLiteral("Undo the last load");
}

QString refusedTooltip(bool openToUser, const QString& hourHead, const std::optional<QString>& reason) {
    // An hour the user may open shows the offer to open it, even when a reason is given.
    if (openToUser) return QStringLiteral("Open ") + hourHead + QStringLiteral(" for correction");
    return reason.value_or(QStringLiteral("This hour is not taking captures."));
}

QString refusedTapText(const std::optional<QString>& reason) {
    return reason.value_or(
        QStringLiteral("This hour is not taking captures. Move the ruler to an hour the shift has reached."));
}

QString notOnHourTooltip(const QString& fleetNo, const QString& hourHead, bool takesCaptures) {
    return fleetNo + QStringLiteral(" is not on ") + hourHead + (takesCaptures ? QStringLiteral(" — tap to put it on") : QString());
}

QString notOnHourTapText(const QString& fleetNo, const std::optional<QString>& reason) {
    return reason.value_or(QStringLiteral("This hour is not taking captures, so ") + fleetNo +
                           QStringLiteral(" cannot be put on it."));
}

QString kindWord(const std::optional<MaterialKind>& kind) {
    if (!kind) return QStringLiteral("other");
    switch (*kind) {
        case MaterialKind::coal: return QStringLiteral("coal");
        case MaterialKind::waste: return QStringLiteral("waste");
        case MaterialKind::rehandle: return QStringLiteral("rehandle");
    }
    // Reached only by a value outside the listed kinds. The switch has no default label, so a
    // compiler that checks enum switches can point out a kind that was added but not handled.
    return QStringLiteral("other");
}

QString clockTime(const Instant& at) { return at.toLocal().toQDateTime().toString(QStringLiteral("HH:mm")); }

QString notReachedText(const QString& hourHead) {
    return QStringLiteral("The shift has not reached ") + hourHead + QStringLiteral(" yet.");
}

QString notOnHourForBlock(const QString& fleetNo) {
    return fleetNo + QStringLiteral(" is not on this hour's sheet. Move the ruler to an hour it worked to answer the "
                                    "block there.");
}

QString notOnHourForRemove(const QString& fleetNo) {
    return fleetNo +
           QStringLiteral(" is not on this hour's sheet. Move the ruler to an hour it worked to take it off there.");
}

}  // namespace qrd::card_rules
