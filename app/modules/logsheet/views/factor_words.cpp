/*
 * Puts a truck's load factor into words, with plain functions that keep no state and ask no
 * controller. factorWords() gives the whole answer for one truck: it chooses between no figure,
 * the captured figure and the current pick, then builds the sentence from originPhrase() and
 * datedClause() and the tag from originShort(). stepLabel(), stepNote() and usedStep() serve the
 * list of candidate steps instead. Both sides share daysOf() and kindWord(), so dates and kinds
 * read alike.
 */
#include "app/modules/logsheet/views/factor_words.h"

#include <cmath>

#include "app/components/forms/form_rules.h"
#include "app/core/fmt.h"
#include "app/core/diesel_figures.h"

namespace qrd {

namespace {

const QString kDot = QStringLiteral(" · ");

}  // namespace

// Returns the figure, the sentence and the tag, in that order. The first test also guards the
// dereferences of pick and material further down. Without a material a captured figure is not
// shown either.
FactorWords factorWords(const std::optional<FactorPick>& pick, std::optional<double> frozen,
                        const std::optional<Material>& material, const QString& siteCode, const Machine& truck) {
    if (!pick || !material) {
        return {QStringLiteral("—"),
                QStringLiteral("No material on ") + truck.fleetNo +
                    QStringLiteral("'s card yet, so there is no figure to book a load at."),
                QStringLiteral("no material yet")};
    }
    // Has no closing stop because it serves twice: as the whole sentence for a current figure, and
    // as the tail of the captured one, which adds its own.
    const QString booking = Fmt::bcm(pick->value) + QStringLiteral(" /load · ") +
                            factor_words::originPhrase(*pick, *material, siteCode, truck) +
                            factor_words::datedClause(*pick);
    // A gap equal to the tolerance or smaller reads as the current pick, origin tag included.
    // Beyond it the captured figure is shown and the current one moves into the sentence: with 38
    // captured, 40 now and a smaller tolerance than 2, the line shows 38 and names 40 as what a
    // new line would get.
    if (frozen && std::abs(*frozen - pick->value) > kFrozenTolerance) {
        const QString figure = Fmt::bcm(*frozen);
        return {figure,
                figure + QStringLiteral(" /load · as captured. ") + truck.fleetNo +
                    QStringLiteral("'s loads keep the figure their line was created with, so a change in Settings "
                                   "› Fleet never restates them. A line started now would be booked at ") +
                    booking + QLatin1Char('.'),
                QStringLiteral("as captured")};
    }
    return {Fmt::bcm(pick->value), booking, factor_words::originShort(*pick, *material, truck)};
}

namespace factor_words {

// The switches in this namespace have no default, so an enum value without a case ends in an empty
// string.
QString kindWord(MaterialKind kind) {
    switch (kind) {
    case MaterialKind::coal: return QStringLiteral("coal");
    case MaterialKind::waste: return QStringLiteral("waste");
    case MaterialKind::rehandle: return QStringLiteral("rehandle");
    }
    return {};
}

QString classLabel(MachineClass machineClass) { return diesel_figures::classLabel(machineClass); }

// Takes the day in local time, so an instant near midnight can fall on another date than in UTC.
// The year is not shown.
QString shortDate(const Instant& at) {
    const QDate day = at.toLocal().date();
    return QString::number(day.day()) + QLatin1Char(' ') + forms::monthAbbrev(day.month());
}

// Both ends must be set; a row open on either side does not count as one day.
bool isOneDay(const MachineFactor& row) {
    return row.effectiveFrom && row.effectiveTo &&
           MachineFactors::dayOf(*row.effectiveFrom).isSameMoment(MachineFactors::dayOf(*row.effectiveTo));
}

// An empty string marks an open end. Past the first test at least one end is set, so an empty from
// means that to is there. A start of 3 March alone gives "from 3 Mar", an end of 5 March alone
// "until 5 Mar", and both "3 Mar to 5 Mar".
QString daysOf(const MachineFactor& row) {
    if (!row.effectiveFrom && !row.effectiveTo) return QStringLiteral("standing");
    if (isOneDay(row)) return QStringLiteral("just for today");
    const QString from = row.effectiveFrom ? shortDate(*row.effectiveFrom) : QString();
    const QString to = row.effectiveTo ? shortDate(*row.effectiveTo) : QString();
    if (from.isEmpty()) return QStringLiteral("until ") + to;
    if (!to.isEmpty()) return from + QStringLiteral(" to ") + to;
    return QStringLiteral("from ") + from;
}

// Brings its own comma, so the caller can append it without a test. A temporary pick must carry
// its machineFactor, which is dereferenced here and in originShort().
QString datedClause(const FactorPick& pick) {
    if (!pick.isTemporary()) return {};
    return QStringLiteral(", ") + daysOf(*pick.machineFactor);
}

QString originPhrase(const FactorPick& pick, const Material& material, const QString& siteCode, const Machine& truck) {
    switch (pick.origin) {
    case FactorOrigin::machineMaterial: return truck.fleetNo + QStringLiteral("'s own figure for ") + material.name;
    case FactorOrigin::machineKind:
        return truck.fleetNo + QStringLiteral("'s own figure for all ") + kindWord(material.kind);
    case FactorOrigin::machineDefault: return truck.fleetNo + QStringLiteral("'s own default figure");
    case FactorOrigin::siteClass: return classLabel(truck.machineClass) + QStringLiteral(" figure at ") + siteCode;
    case FactorOrigin::materialDefault: return material.name + QStringLiteral("'s default figure");
    }
    return {};
}

// The temporary test comes first, so the tag of a dated figure tells of its dates in place of its
// origin. The sentence still gives both.
QString originShort(const FactorPick& pick, const Material& material, const Machine& truck) {
    if (pick.isTemporary()) {
        return isOneDay(*pick.machineFactor) ? QStringLiteral("just for today") : QStringLiteral("a temporary figure");
    }
    switch (pick.origin) {
    case FactorOrigin::machineMaterial: return QStringLiteral("its own figure");
    case FactorOrigin::machineKind: return QStringLiteral("own ") + kindWord(material.kind);
    case FactorOrigin::machineDefault: return QStringLiteral("its own default");
    case FactorOrigin::siteClass: return classLabel(truck.machineClass) + QStringLiteral(" figure");
    case FactorOrigin::materialDefault: return QStringLiteral("material default");
    }
    return {};
}

// Goes by the origin alone, so a candidate without a value gets its label too.
QString stepLabel(const FactorStep& step, const Material& material, const QString& siteCode, const Machine& truck) {
    switch (step.origin) {
    case FactorOrigin::machineMaterial: return truck.fleetNo + kDot + material.name;
    case FactorOrigin::machineKind: return truck.fleetNo + QStringLiteral(" · all ") + kindWord(material.kind);
    case FactorOrigin::machineDefault: return truck.fleetNo + QStringLiteral(" · its own default");
    case FactorOrigin::siteClass:
        return classLabel(truck.machineClass) + kDot + kindWord(material.kind) + QStringLiteral(" at ") + siteCode;
    case FactorOrigin::materialDefault: return material.name + QStringLiteral(" · the material's default");
    }
    return {};
}

// A machine row gives a note even when its own notes are blank, since daysOf() has a text for it;
// a class row gives one only when its trimmed notes hold something. A standing machine row with
// the notes " wet road " gives "standing · wet road".
std::optional<QString> stepNote(const FactorStep& step) {
    if (step.machineFactor) {
        QString note = daysOf(*step.machineFactor);
        const QString notes = step.machineFactor->notes.value_or(QString()).trimmed();
        if (!notes.isEmpty()) note += kDot + notes;
        return note;
    }
    if (step.truckClassFactor) {
        const QString notes = step.truckClassFactor->notes.value_or(QString()).trimmed();
        if (!notes.isEmpty()) return notes;
    }
    return std::nullopt;
}

// The first step with a value wins, so the order of the list is the order of preference. A value
// of 0 is taken like any other. An empty list, or one without values, gives nothing.
std::optional<int> usedStep(const QList<FactorStep>& steps) {
    for (int i = 0; i < steps.size(); ++i)
        if (steps[i].value) return i;
    return std::nullopt;
}

}  // namespace factor_words
}  // namespace qrd
