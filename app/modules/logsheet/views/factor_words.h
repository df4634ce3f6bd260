#pragma once
// The words behind a truck's load factor: the figure a truck row shows, the
// sentence that says where it comes from, the short origin tag under it, and
// the label and note of each rung of the chain the figure was picked from.
// Pure text builders over the factor pick and steps (factors_lookup.h); the
// truck factor line and the factor chain dialog (factor_chain.h) draw them.
//
//   const FactorWords w = factorWords(controller.factorPickFor(material, truck), line.factor,
//                                     material, controller.siteCode(), truck);
//   figure->setText(w.figure); tag->setText(w.tag); setToolTip(w.sentence);
#include <QString>
#include <optional>

#include "app/core/factors_lookup.h"
#include "app/records/machine.h"
#include "app/records/machine_factor.h"
#include "app/records/material.h"

namespace qrd {

// The three texts of a truck's factor, in the order they are read.
struct FactorWords {
    QString figure;    // "25.0", or "—" without a figure
    QString sentence;  // why the loads are booked at it
    QString tag;       // a few words under the figure
    bool operator==(const FactorWords&) const = default;
};

// A figure the line froze that differs from the current pick by more than
// this is the line's own: the loads keep what they were captured with.
inline constexpr double kFrozenTolerance = 0.0005;

// The texts for a truck's loads: with no pick or no material the card has
// nothing to book at; a frozen figure other than the pick's is "as captured".
FactorWords factorWords(const std::optional<FactorPick>& pick, std::optional<double> frozen,
                        const std::optional<Material>& material, const QString& siteCode, const Machine& truck);

namespace factor_words {

// "coal", "waste", "rehandle".
QString kindWord(MaterialKind kind);
// The class as the chain names it: "ADT", "Water truck", "Personnel carrier".
QString classLabel(MachineClass machineClass);
// The local day of the month without a leading zero and the English month: "3 Mar".
QString shortDate(const Instant& at);

// A figure limited to one local calendar day (both ends set, on one day).
bool isOneDay(const MachineFactor& row);
// The days a figure covers: "standing", "just for today", "from 3 Mar",
// "until 9 Mar" or "3 Mar to 9 Mar".
QString daysOf(const MachineFactor& row);
// ", " and the days of a temporary pick; empty otherwise.
QString datedClause(const FactorPick& pick);
// Where the picked figure comes from, as a phrase of the sentence.
QString originPhrase(const FactorPick& pick, const Material& material, const QString& siteCode, const Machine& truck);
// Where it comes from, in a few words under the figure.
QString originShort(const FactorPick& pick, const Material& material, const Machine& truck);

// The label of one rung of the chain.
QString stepLabel(const FactorStep& step, const Material& material, const QString& siteCode, const Machine& truck);
// The rung's note: the days of its machine figure (and the figure's notes),
// else the truck-class figure's notes; none without either.
std::optional<QString> stepNote(const FactorStep& step);
// The position of the first rung with a figure: the one the sheet used.
std::optional<int> usedStep(const QList<FactorStep>& steps);

}  // namespace factor_words
}  // namespace qrd
