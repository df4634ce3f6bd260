/*
 * Checks the texts and choices of a MachineDraft and turns them into the records to save: a
 * Machine and, for a new machine priced per load, its first MachineFactor. Typed figures pass
 * through numberOf both when checked and when written, so both sides read a text alike. The
 * machine class gives the capture shape and the shape gives the pricing; these decide what is
 * asked for and what is written. A save runs validate, then machineOf, then firstFigureOf with the
 * machine just built. The suggestion lists stand apart and work only from the records passed in.
 */
#include "app/modules/fleet/machine_editor_rules.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/modules/fleet/fleet_texts.h"

namespace qrd::machine_editor {

namespace {

// Text of nothing but spaces counts as not entered, so an optional text of a Machine is either
// absent or has visible content.
std::optional<QString> trimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// No value fails just as zero and negative values do, so an unreadable text passed through
// numberOf is refused here as well.
bool above(const std::optional<double>& v) { return v && *v > 0; }

bool filled(const TextController& field) { return !field.text().trimmed().isEmpty(); }

// Each trimmed, non-empty text once, in the order first met, then the
// extras not already listed (compared as written).
QStringList firstMet(const QList<Machine>& machines, const std::function<std::optional<QString>(const Machine&)>& of,
                     const std::function<bool(const Machine&)>& keep = {}, const QStringList& extras = {}) {
    QStringList out;
    QSet<QString> seen;
    // Drops empty texts and repeats. The comparison is case-sensitive, so "Bell" and "bell" are
    // both listed.
    auto add = [&](const QString& text) {
        if (text.isEmpty() || seen.contains(text)) return;
        seen.insert(text);
        out.append(text);
    };
    for (const Machine& m : machines) {
        // An empty keep function lets every machine through; madeBy relies on this when no make is
        // typed.
        if (keep && !keep(m)) continue;
        // A machine without the value yields an empty text, which add drops, so it needs no check
        // of its own.
        add(of(m).value_or(QString()).trimmed());
    }
    for (const QString& e : extras) add(e);
    return out;
}

// Builds the filter that narrows models to one make; the member pointer lets it serve both make
// and engineMake. The match ignores case and outer spaces, so " bell" finds machines stored as
// "Bell". A machine with no make never matches.
std::function<bool(const Machine&)> madeBy(const QString& typed,
                                           std::optional<QString> Machine::*field) {
    const QString want = typed.trimmed();
    if (want.isEmpty()) return {};
    // The wanted text is captured by value because the filter is called after this function has
    // returned.
    return [want, field](const Machine& m) {
        return (m.*field).value_or(QString()).trimmed().compare(want, Qt::CaseInsensitive) == 0;
    };
}

QStringList ascendingTexts(QList<double> figures) {
    // Sorting must come first: std::unique removes only neighbouring repeats. 20, 14, 20 becomes
    // 14, 20, 20 and then 14, 20.
    std::sort(figures.begin(), figures.end());
    figures.erase(std::unique(figures.begin(), figures.end()), figures.end());
    QStringList out;
    for (double f : figures) out.append(fleet_texts::numberText(f));
    return out;
}

// A typed size or figure: a number (above zero when asked), or nothing typed.
std::optional<QString> sizeProblem(const TextController& field, const QString& label, bool aboveZeroOnly) {
    // An empty field is no problem here; validate decides later whether the BCM method needs it.
    if (!filled(field)) return std::nullopt;
    const auto n = numberOf(field.text());
    if (!n) return notANumber(label);
    if (aboveZeroOnly && *n <= 0) return aboveZero(label);
    return std::nullopt;
}

// Accepts a number without a fraction: 2019 passes, 2019.5 gives none. The limit of a million
// keeps the conversion to int within range and also turns away infinity.
std::optional<int> wholeYear(const QString& text) {
    const auto n = numberOf(text);
    if (!n || *n != std::trunc(*n) || std::abs(*n) > 1e6) return std::nullopt;
    return int(*n);
}

}  // namespace

QString aboveZero(const QString& label) { return label + QStringLiteral(" must be above zero."); }

QString notANumber(const QString& label) { return label + QStringLiteral(" must be a number, such as 2.5."); }

QString figureNotFiled(const QString& fleetNo, const std::optional<QString>& error) {
    // A missing or blank error is replaced, so the sentence always names some reason.
    const QString why = error && !error->trimmed().isEmpty() ? *error : kUnknownError;
    return fleetNo + QStringLiteral(" was added, but its BCM a load could not be filed: ") + why +
           QStringLiteral(". Open it from the fleet and file the figure.");
}

QString stepTitle(Step step) {
    switch (step) {
        case Step::what: return QStringLiteral("What is it");
        case Step::which: return QStringLiteral("Which one");
        // The last step leaves the switch and shares the return below it, which also gives a value
        // for anything outside the enum.
        case Step::carries: break;
    }
    return QStringLiteral("What it carries");
}

QString stepSubtitle(Step step) {
    switch (step) {
        case Step::what: return QStringLiteral("The pit, its number, and what kind of machine");
        case Step::which: return QStringLiteral("Off the nameplate");
        case Step::carries: break;
    }
    return QStringLiteral("The measurement, and who runs it");
}

// For a new machine the draft's own method is ignored, even if set, so changing the class changes
// the method with it. validate and machineOf both ask here, so the method checked is the method
// written.
BcmMethod methodOf(const MachineDraft& draft, bool isNew) {
    if (isNew) return methodFor(pricingOf(draft));
    return draft.method.value_or(BcmMethod::none);
}

// Decides both whether validate looks at the tank capacity and whether machineOf writes it, so a
// class added here gets both.
bool carriesTank(MachineClass c) {
    return c == MachineClass::water_truck || c == MachineClass::diesel_bowser || c == MachineClass::diesel_truck;
}

bool carriesSpeeds(MachineClass c) { return isHaulerClass(c); }

std::optional<double> numberOf(const QString& text) { return fleet_texts::typedNumber(text); }

// Gives the sentence that holds the user on a step, or none to let them go on. The middle step
// never holds anyone; what is typed there is checked with the rest on the last step.
std::optional<QString> stepProblem(const MachineDraft& draft, Step step, bool isNew) {
    switch (step) {
        case Step::what:
            if (!draft.siteId || draft.siteId->isEmpty()) return kPickPit;
            if (draft.fleetNo.text().trimmed().isEmpty()) return kNameIt;
            return std::nullopt;
        case Step::which: return std::nullopt;
        case Step::carries: break;
    }
    return validate(draft, isNew);
}

// Stops at the first problem, so the order of the checks is the order in which the user meets
// them. Fleet number and site are asked again although the first step covers them, because this
// also has to hold as the check of the whole draft.
std::optional<QString> validate(const MachineDraft& draft, bool isNew) {
    if (draft.fleetNo.text().trimmed().isEmpty()) return kEnterFleetNo;
    if (!draft.siteId || draft.siteId->isEmpty()) return kChooseSite;
    const PricedBy priced = pricingOf(draft);
    // Only a new machine must bring its price. An empty, unreadable or zero figure gets the same
    // sentence, since above refuses all three.
    if (isNew && priced == PricedBy::perLoad && !above(numberOf(draft.bcmALoad.text()))) return kNeedsLoad;
    if (isNew && priced == PricedBy::perHour && !above(numberOf(draft.rate.text()))) return kNeedsRate;

    // Every figure that is written reads as a number, sizes above zero.
    if (filled(draft.year) && !wholeYear(draft.year.text())) return kYearNotWhole;
    const CaptureShape shape = shapeOf(draft);
    const MachineClass c = draft.machineClass;
    // One figure to check. The field is a reference into the draft, which outlives the table;
    // written tells whether machineOf would save the figure for this class.
    struct Sized {
        bool written;
        const TextController& field;
        QString label;
        bool aboveZeroOnly = true;
    };
    const Sized sized[] = {
        {shape == CaptureShape::face, draft.bucketSize, QStringLiteral("Bucket size (m3)")},
        {shape == CaptureShape::face, draft.bucketFactor, QStringLiteral("Bucket factor")},
        {shape == CaptureShape::haul, draft.capacity, QStringLiteral("Tray capacity (m3)")},
        {shape == CaptureShape::haul, draft.loadFactor, QStringLiteral("Load factor")},
        // A rate's own checks are the pricing's and the method's, below.
        {true, draft.rate, isNew ? QStringLiteral("BCM per hour") : QStringLiteral("Hourly cube rate"), false},
        {carriesTank(c), draft.tankCapacity, QStringLiteral("Tank capacity (litres)")},
        {carriesSpeeds(c), draft.speedLoaded, QStringLiteral("Speed loaded (km/h)")},
        {carriesSpeeds(c), draft.speedEmpty, QStringLiteral("Speed empty (km/h)")},
    };
    for (const Sized& s : sized) {
        // Text left in a field that the chosen class does not use must not block the save, as
        // machineOf will not write it either.
        if (!s.written) continue;
        // With several bad figures, the table's order picks the one reported: a bucket size of
        // "abc" is named before a bucket factor of 0.
        if (auto problem = sizeProblem(s.field, s.label, s.aboveZeroOnly)) return problem;
    }
    // Kept out of the table because zero is a valid reading here, as for a machine that arrives
    // new; only a negative one is refused.
    if (filled(draft.hoursOnArrival)) {
        const auto hours = numberOf(draft.hoursOnArrival.text());
        if (!hours) return notANumber(QStringLiteral("Hours on arrival"));
        if (*hours < 0) return kHoursBelowZero;
    }

    // Blank figures passed the table above, and here the method makes some of them compulsory. A
    // face machine with a bucket size of "3.0" and no factor gets through the loop, then stops at
    // kBucketNeedsBoth when its method is bucket_factor.
    switch (methodOf(draft, isNew)) {
        case BcmMethod::bucket_factor:
            if (!numberOf(draft.bucketSize.text()) || !numberOf(draft.bucketFactor.text())) return kBucketNeedsBoth;
            break;
        case BcmMethod::truck_capacity:
            if (!numberOf(draft.capacity.text()) || !numberOf(draft.loadFactor.text())) return kTruckNeedsBoth;
            break;
        case BcmMethod::hourly_rate:
            if (!above(numberOf(draft.rate.text()))) return kRateNeedsFigure;
            break;
        case BcmMethod::none: break;
    }
    return std::nullopt;
}

Machine machineOf(const MachineDraft& draft, const std::optional<Machine>& existing, const NewMachine& fresh) {
    // Taken from existing, whereas validate and firstFigureOf are told by the caller. The answers
    // must agree, or the method would be checked by one rule and written by another.
    const bool isNew = !existing.has_value();
    const CaptureShape shape = shapeOf(draft);
    const MachineClass c = draft.machineClass;
    // Starts from a blank record, not a copy of existing. A field the draft does not hold must
    // therefore be copied over below, or an edit sends the blank record's value in its place.
    Machine m;
    m.id = isNew ? fresh.id : existing->id;
    m.orgId = isNew ? fresh.orgId : existing->orgId;
    m.siteId = draft.siteId.value_or(QString());
    m.fleetNo = draft.fleetNo.text().trimmed();
    m.machineClass = c;
    m.make = trimmedOrNone(draft.make.text());
    m.model = trimmedOrNone(draft.model.text());
    m.contractor = trimmedOrNone(draft.contractor.text());
    m.serialNo = trimmedOrNone(draft.serial.text());
    m.engineMake = trimmedOrNone(draft.engineMake.text());
    m.engineModel = trimmedOrNone(draft.engineModel.text());
    m.registrationNo = trimmedOrNone(draft.registration.text());
    // Figures of the other shape are left out even if their text is still in the draft, so a
    // machine moved from a face class to a haul class drops its bucket figures.
    if (shape == CaptureShape::face) {
        m.bucketSizeM3 = numberOf(draft.bucketSize.text());
        m.bucketFactor = numberOf(draft.bucketFactor.text());
    }
    if (shape == CaptureShape::haul) {
        m.capacityM3 = numberOf(draft.capacity.text());
        m.loadFactor = numberOf(draft.loadFactor.text());
    }
    m.bcmMethod = methodOf(draft, isNew);
    m.hourlyCubeRate = numberOf(draft.rate.text());
    m.status = draft.status;
    m.active = isNew ? true : existing->active;
    if (const auto year = wholeYear(draft.year.text())) m.yearBuilt = *year;
    if (carriesTank(c)) m.tankCapacityL = numberOf(draft.tankCapacity.text());
    if (carriesSpeeds(c)) {
        m.speedLoadedKmh = numberOf(draft.speedLoaded.text());
        m.speedEmptyKmh = numberOf(draft.speedEmpty.text());
    }
    if (!isNew) m.inServiceOn = existing->inServiceOn;
    m.hoursAtAcquisition = numberOf(draft.hoursOnArrival.text());
    if (c == MachineClass::other) m.otherType = trimmedOrNone(draft.otherType.text());
    // A typed make or model marks the identity as read from the machine, on an edit too. With
    // neither, an edit keeps the earlier source and a new machine leaves the field untouched.
    if (m.make || m.model) m.identitySource = QStringLiteral("machine");
    else if (!isNew) m.identitySource = existing->identitySource;
    if (!isNew) {
        m.sourceRef = existing->sourceRef;
        m.notes = existing->notes;
        // The server owns the stamps; an edit sends back what it holds.
        m.createdAt = existing->createdAt;
        m.updatedAt = existing->updatedAt;
    } else {
        // Only createdAt is stamped for a new machine; updatedAt keeps the value of a blank
        // record.
        m.createdAt = fresh.now.toUtc();
    }
    return m;
}

// Takes the ids from the given machine, so pass the one machineOf returned. A typed "14" becomes a
// factor of 14 on the per_load basis; an existing machine never gets a record from here.
std::optional<MachineFactor> firstFigureOf(const MachineDraft& draft, bool isNew, const Machine& machine,
                                           const QString& id) {
    if (!isNew || pricingOf(draft) != PricedBy::perLoad) return std::nullopt;
    const auto figure = numberOf(draft.bcmALoad.text());
    // Repeats the check validate makes, so that a zero or unreadable figure is not filed even when
    // this is called alone.
    if (!above(figure)) return std::nullopt;
    MachineFactor f;
    f.id = id;
    f.machineId = machine.id;
    f.orgId = machine.orgId;
    f.factor = *figure;
    f.basis = FactorBasis::per_load;
    return f;
}

// Differs from MachineDraft::numberText, which writes 3 as "3.0"; startsTyping compares against
// the form given here.
QString sizeText(double size) { return fleet_texts::numberText(size); }

bool startsTyping(const QString& text, const QList<double>& sizes) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Compares texts, not numbers, so only a size spelled exactly as offered counts as chosen.
    return std::none_of(sizes.begin(), sizes.end(), [&](double s) { return sizeText(s) == t; });
}

QStringList makeSuggestions(const QList<Machine>& machines) {
    // Built-in makes come last and are skipped only on an exact match: a fleet that stores
    // "caterpillar" sees "Caterpillar" as well.
    return firstMet(machines, [](const Machine& m) { return m.make; }, {}, kBuiltInMakes);
}

QStringList modelSuggestions(const QList<Machine>& machines, const QString& typedMake) {
    return firstMet(machines, [](const Machine& m) { return m.model; }, madeBy(typedMake, &Machine::make));
}

QStringList engineMakeSuggestions(const QList<Machine>& machines) {
    return firstMet(machines, [](const Machine& m) { return m.engineMake; }, {}, kBuiltInEngineMakes);
}

QStringList engineModelSuggestions(const QList<Machine>& machines, const QString& typedEngineMake) {
    return firstMet(machines, [](const Machine& m) { return m.engineModel; },
                    madeBy(typedEngineMake, &Machine::engineMake));
}

QStringList loadSuggestions(const QList<TruckClassFactor>& classFactors, const QList<MachineFactor>& factors,
                            const std::optional<QString>& siteId) {
    QList<double> figures;
    // Class figures belong to a site, so without one they are left out. The per-load machine
    // figures below are taken whatever the site.
    if (siteId) {
        for (const TruckClassFactor& f : classFactors)
            if (f.siteId == *siteId && f.factor > 0) figures.append(f.factor);
    }
    for (const MachineFactor& f : factors)
        if (f.basis == FactorBasis::per_load && f.factor > 0) figures.append(f.factor);
    return ascendingTexts(figures);
}

QStringList rateSuggestions(const QList<Machine>& machines) {
    QList<double> rates;
    for (const Machine& m : machines)
        if (m.hourlyCubeRate && *m.hourlyCubeRate > 0 && *m.hourlyCubeRate != 180 && *m.hourlyCubeRate != 200)
            rates.append(*m.hourlyCubeRate);
    return QStringList{QStringLiteral("180"), QStringLiteral("200")} + ascendingTexts(rates);
}

QStringList contractorSuggestions(const QList<Machine>& machines) {
    QStringList out = firstMet(machines, [](const Machine& m) { return m.contractor; });
    // QString's own order goes by character code, not by language, so capitals come before small
    // letters.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace qrd::machine_editor
