/*
 * Turns the texts of the fill form into a draft and words the lines and buttons around it. resolve
 * keeps the two dependent meter fields in step while the user types, and draftOf reads the fields
 * into typed values. needsLine and chainGap work from the findings of checkFill and recognise them
 * by their codes, so a code renamed there must be renamed here. The functions hold no state and
 * touch no widget.
 */
#include "app/modules/diesel/diesel_fill_form_rules.h"

#include <QStringList>
#include <cmath>

namespace qrd::diesel_fill_form {

namespace {

using diesel_entry_rules::dieselNumber;
using diesel_entry_rules::parseDieselNumber;

// Only an empty field becomes none. Blanks are kept as typed, and checkFill trims when it judges
// the text.
std::optional<QString> asTyped(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Makes a full sentence fit inside a list: one closing full stop goes and the first letter is
// lowered.
QString lowerFirst(QString text) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

}  // namespace

// Only the fields that belong to the kind are copied, so text left over from another kind does not
// reach the draft. Litres that cannot be read become 0, a value checkFill blocks.
DieselFillDraft draftOf(const FormTexts& f) {
    DieselFillDraft d;
    d.kind = f.kind;
    d.issuedAt = f.at;
    d.litres = parseDieselNumber(f.litres).value_or(0);
    if (f.kind != DieselMoveKind::delivery) {
        d.meterBefore = parseDieselNumber(f.before);
        // An after-meter means nothing without the figure it is measured from, so it is dropped
        // when the before-meter is missing.
        if (d.meterBefore) d.meterAfter = parseDieselNumber(f.after);
    }
    switch (f.kind) {
        case DieselMoveKind::issue:
            d.machineId = f.machineId;
            d.machineReading = parseDieselNumber(f.reading);
            d.driverName = asTyped(f.driver);
            d.driverCoyNo = asTyped(f.coyNo);
            d.workType = asTyped(f.workType);
            break;
        case DieselMoveKind::transfer:
            // 8 and 5 are the lengths of the prefixes; what follows is the id. A key with neither
            // prefix leaves both targets unset.
            if (f.toKey && f.toKey->startsWith(QLatin1String("machine:"))) d.machineId = f.toKey->mid(8);
            if (f.toKey && f.toKey->startsWith(QLatin1String("tank:"))) d.toTankId = f.toKey->mid(5);
            break;
        case DieselMoveKind::delivery:
            d.supplier = asTyped(f.supplier);
            break;
    }
    return d;
}

// Only the field typed last is passed on, so the other is worked out afresh and not compared with
// its old text. Before 1,200 and after 1,250.5 set litres to 50.5. The user's own field comes back
// untouched, and the worked-out one is emptied when the last typed field cannot be read, so no
// stale figure stays.
ResolvedTexts resolve(const QString& before, const QString& after, const QString& litres, DieselMeterEdited last) {
    const auto b = parseDieselNumber(before);
    if (!b) return {after, litres, WorkedOut::none};
    const bool afterLast = last == DieselMeterEdited::after;
    const ResolvedMeters r = diesel_entry_rules::resolveMeters(afterLast ? parseDieselNumber(after) : std::nullopt, b,
                                                               last, afterLast ? std::nullopt : parseDieselNumber(litres));
    if (afterLast) {
        if (!r.litres) return {after, QString(), WorkedOut::none};
        return {after, dieselNumber(*r.litres), WorkedOut::litres};
    }
    if (!r.after) return {QString(), litres, WorkedOut::none};
    return {dieselNumber(*r.after), litres, WorkedOut::after};
}

// The window excludes its end, so the fallback is one minute before it. For 06:00 to 18:00,
// opening the form at 19:20 gives 17:59, and so does opening it at 05:00.
QDateTime openingAt(const QDateTime& now, const QDateTime& windowStart, const QDateTime& windowEnd) {
    if (windowStart <= now && now < windowEnd) return now;
    return windowEnd.addSecs(-60);
}

// Warnings are skipped because they do not stop a save. Two blocks read "To save: pick the machine
// and type the litres."; with three, the first two are joined by a comma.
std::optional<QString> needsLine(const QList<DieselEntryIssue>& issues, DieselMoveKind kind, bool beforeEmpty) {
    QStringList phrases;
    for (const auto& issue : issues) {
        if (issue.tone != DieselEntryTone::block) continue;
        QString phrase;
        if (issue.code == QLatin1String("noTarget")) {
            phrase = kind == DieselMoveKind::issue      ? QStringLiteral("pick the machine")
                     : kind == DieselMoveKind::transfer ? QStringLiteral("pick where it goes")
                                                        : QStringLiteral("type the supplier");
        } else if (issue.code == QLatin1String("litresZero")) {
            // Once a before-meter is there, litres follow from the after-meter, so that is the
            // figure to ask for.
            phrase = kind == DieselMoveKind::delivery || beforeEmpty ? QStringLiteral("type the litres")
                                                                     : QStringLiteral("type the pump after");
        } else {
            phrase = lowerFirst(issue.text);
        }
        // Different findings can lead to the same phrase, which should be listed once.
        if (!phrases.contains(phrase)) phrases << phrase;
    }
    if (phrases.isEmpty()) return std::nullopt;
    if (phrases.size() == 1) return QStringLiteral("To save: ") + phrases.first() + QLatin1Char('.');
    const QString last = phrases.takeLast();
    return QStringLiteral("To save: ") + phrases.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last +
           QLatin1Char('.');
}

QString summary(DieselMoveKind kind, const std::optional<double>& litres, bool picked, const QString& target,
                const QString& holder, const QString& supplier) {
    const QString n = litres ? dieselNumber(*litres) : QStringLiteral("--");
    switch (kind) {
        case DieselMoveKind::issue:
            if (!picked) return QStringLiteral("Pick the machine it goes into.");
            // The arguments are filled in by a single arg call, so a name that contains a mark
            // such as %1 is not itself substituted.
            return QStringLiteral("Issuing %1 L to %2 from %3.").arg(n, target, holder);
        case DieselMoveKind::transfer:
            if (!picked) return QStringLiteral("Pick the tank or bowser it goes into.");
            return QStringLiteral("Moving %1 L from %2 into %3. Stock moves; nothing is used.").arg(n, holder, target);
        case DieselMoveKind::delivery:
            break;
    }
    const QString from = supplier.trimmed();
    return QStringLiteral("Receiving %1 L into %2").arg(n, holder) +
           (from.isEmpty() ? QString() : QStringLiteral(" from ") + from) + QLatin1Char('.');
}

// The warning decides whether there is a gap, which leaves the tolerance to checkFill; only the
// size is worked out here, without its sign.
std::optional<double> chainGap(const QList<DieselEntryIssue>& issues, const std::optional<double>& before,
                               const std::optional<double>& expected) {
    if (!before || !expected) return std::nullopt;
    for (const auto& issue : issues) {
        if (issue.tone == DieselEntryTone::warn && issue.code == QLatin1String("chainBreak")) {
            return std::abs(*before - *expected);
        }
    }
    return std::nullopt;
}

// Warnings outrank the kind, so the button says that something is being overridden, with the gap
// when one is known.
QString saveWording(DieselMoveKind kind, const std::optional<double>& litres, bool picked, const QString& target,
                    bool warnings, const std::optional<double>& gap) {
    if (warnings) {
        return gap ? QStringLiteral("Save anyway · %1 L gap").arg(dieselNumber(*gap)) : QStringLiteral("Save anyway");
    }
    switch (kind) {
        case DieselMoveKind::issue:
            return litres ? QStringLiteral("Save %1 L to %2").arg(dieselNumber(*litres), target) : QStringLiteral("Save");
        case DieselMoveKind::transfer:
            return litres && picked ? QStringLiteral("Transfer %1 L to %2").arg(dieselNumber(*litres), target)
                                    : QStringLiteral("Transfer");
        case DieselMoveKind::delivery:
            break;
    }
    return litres ? QStringLiteral("Receive %1 L").arg(dieselNumber(*litres)) : QStringLiteral("Receive");
}

QString saveNextWording(bool warnings) {
    return warnings ? QStringLiteral("Save anyway & next") : QStringLiteral("Save & next");
}

QString savedNote(double litres, const QString& target) {
    return QStringLiteral("Saved %1 L to %2.").arg(dieselNumber(litres), target);
}

}  // namespace qrd::diesel_fill_form
