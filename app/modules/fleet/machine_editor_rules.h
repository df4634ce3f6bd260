#pragma once
// The machine editor's rules over its draft: the three steps, what each step
// and the save ask before they let the user on, the machine the draft
// writes and the first BCM figure a new truck files with it, the size
// chooser's sizes and the suggestion lists of its text fields. Free of
// widgets and of the clock (the moment of a new machine is passed in).
//
//   machine_editor::validate(draft, true)       // "Enter a fleet number." ...
//   machine_editor::machineOf(draft, std::nullopt, {orgId, uuidV4(), now})
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/core/instant.h"
#include "app/core/machine_buckets.h"
#include "app/modules/fleet/machine_draft.h"
#include "app/records/machine.h"
#include "app/records/machine_factor.h"
#include "app/records/truck_class_factor.h"

namespace qrd::machine_editor {

// ---- the sentences ----
inline const QString kPickPit = QStringLiteral("Pick the pit this machine is at.");
inline const QString kNameIt = QStringLiteral("A fleet number is how everyone on the pit names it.");
inline const QString kEnterFleetNo = QStringLiteral("Enter a fleet number.");
inline const QString kChooseSite = QStringLiteral("Choose the site this machine works at.");
inline const QString kNeedsLoad = QStringLiteral(
    "BCM a load is what prices this truck on the logsheet. Enter it -- the 14, 20 or 35 off the sheet.");
inline const QString kNeedsRate = QStringLiteral("BCM per hour is what prices this machine. Enter it.");
inline const QString kBucketNeedsBoth = QStringLiteral("Bucket factor needs both a bucket size and a factor.");
inline const QString kTruckNeedsBoth = QStringLiteral("Truck capacity needs both a capacity and a load factor.");
inline const QString kRateNeedsFigure = QStringLiteral("An hourly rate method needs a rate above zero.");
inline const QString kHoursBelowZero = QStringLiteral("Hours on arrival cannot be below zero.");
inline const QString kYearNotWhole = QStringLiteral("Year built must be a whole year, such as 2019.");
inline const QString kNoOrganisation =
    QStringLiteral("This account belongs to no organisation, so it cannot add machines.");
inline const QString kUnknownError = QStringLiteral("unknown error");

inline const QString kPerLoadNote = QStringLiteral(
    "That figure becomes this truck\u2019s own, for every material. A different figure for a particular material is "
    "filed from its page once it has been added.");
inline const QString kPerHourNote = QStringLiteral(
    "That rate is what an hour of this machine is worth. Finer figures are filed from its page once it has been "
    "added.");
inline const QString kNoFigureNote = QStringLiteral(
    "This machine moves no BCM the sheet counts, so it carries no figure. It still owes an opening and a closing "
    "reading.");
inline const QString kMethodLine = QStringLiteral(
    "How this machine contributes to production. Configurable per machine so it never needs a code change "
    "(FR-MST-03).");

// "<label> must be above zero."
QString aboveZero(const QString& label);
// "<label> must be a number, such as 2.5."
QString notANumber(const QString& label);
// A new truck saved whose first figure was refused.
QString figureNotFiled(const QString& fleetNo, const std::optional<QString>& error);

// ---- the steps ----
enum class Step { what, which, carries };
inline constexpr int kSteps = 3;
QString stepTitle(Step step);
QString stepSubtitle(Step step);

// ---- what the class asks ----
// The class's capture shape and what prices it.
inline CaptureShape shapeOf(const MachineDraft& draft) { return captureShapeOf(draft.machineClass); }
inline PricedBy pricingOf(const MachineDraft& draft) { return pricedBy(shapeOf(draft)); }
// A new machine's method follows its pricing; an existing one keeps the
// draft's (none when the draft holds none).
BcmMethod methodOf(const MachineDraft& draft, bool isNew);
// Water truck, diesel bowser, diesel truck.
bool carriesTank(MachineClass machineClass);
// The adt, rdt and rd buckets.
bool carriesSpeeds(MachineClass machineClass);

// The field's trimmed text read as a decimal number; none when empty or
// unreadable.
std::optional<double> numberOf(const QString& text);

// ---- the checks ----
// What stops "Next" on the step (the carries step runs the whole check).
std::optional<QString> stepProblem(const MachineDraft& draft, Step step, bool isNew);
// The first problem of the whole draft, or none.
std::optional<QString> validate(const MachineDraft& draft, bool isNew);

// ---- what is written ----
struct NewMachine {
    QString orgId;  // the signed-in user's organisation
    QString id;     // a fresh id
    Instant now;    // a new machine's first stamp, which the server replaces
};
// The machine the draft writes: over `existing` (its id, organisation,
// flags and stamps kept), else a new machine from `fresh`. Run after
// `validate`; a field the check would refuse is written as none.
Machine machineOf(const MachineDraft& draft, const std::optional<Machine>& existing, const NewMachine& fresh);
// The standing per-load figure a new truck files with itself; none when
// the draft is no new truck or holds no figure above zero.
std::optional<MachineFactor> firstFigureOf(const MachineDraft& draft, bool isNew, const Machine& machine,
                                           const QString& id);

// ---- the size chooser ----
inline const QList<double> kBucketSizes{1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 6, 7, 8, 10, 12};
inline const QList<double> kTraySizes{12, 15, 18, 20, 22, 25, 28, 30, 35, 40, 50, 60};
inline const QList<double> kTankSizes{5000, 8000, 10000, 12000, 15000, 16000, 18000, 20000, 23000, 25000, 30000, 36000};
inline const QString kOtherSize = QStringLiteral("Other...");
inline const QString kOtherSizeDetail = QStringLiteral("Type a size that is not listed");
// A size as the chooser offers it: 3, 2.5.
QString sizeText(double size);
// The chooser opens typing when the trimmed text is neither empty nor one
// of its sizes as offered ("3.0" types, "3" and "2.5" choose).
bool startsTyping(const QString& text, const QList<double>& sizes);

// ---- the suggestion lists ----
inline const QStringList kBuiltInMakes{"Caterpillar", "Komatsu", "Bell",  "Volvo",  "Hitachi", "Liebherr",
                                       "Doosan",      "Hyundai", "Sany",  "XCMG",   "JCB",     "Bomag",
                                       "Atlas Copco", "Epiroc",  "Sandvik", "Toyota", "Isuzu", "Ford",
                                       "Nissan",      "Mercedes-Benz", "Scania", "MAN"};
inline const QStringList kBuiltInEngineMakes{"Cummins", "Caterpillar", "Mercedes-Benz", "Deutz", "Perkins",
                                             "Isuzu",   "Volvo",       "Scania",        "Komatsu", "Hino",
                                             "Yanmar",  "Kubota",      "MAN",           "Detroit Diesel"};
// The fleet's makes as first met, then the built-in ones not listed.
QStringList makeSuggestions(const QList<Machine>& machines);
// The fleet's models as first met; with a make typed, those of its machines.
QStringList modelSuggestions(const QList<Machine>& machines, const QString& typedMake);
QStringList engineMakeSuggestions(const QList<Machine>& machines);
QStringList engineModelSuggestions(const QList<Machine>& machines, const QString& typedEngineMake);
// The figures above zero among the site's class figures and every per-load
// machine figure, each once, ascending.
QStringList loadSuggestions(const QList<TruckClassFactor>& classFactors, const QList<MachineFactor>& factors,
                            const std::optional<QString>& siteId);
// "180", "200", then the fleet's hourly rates above zero, ascending.
QStringList rateSuggestions(const QList<Machine>& machines);
// The fleet's contractors, each once, in plain string order.
QStringList contractorSuggestions(const QList<Machine>& machines);

}  // namespace qrd::machine_editor
