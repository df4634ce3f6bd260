/*
 * Holds the editor's working copy of a machine as one text controller per typed field, plus the
 * site, class, method and status. The constructor creates the controllers, binds a named reference
 * to each and fills them from the machine, if one is given. Nothing here writes back to that
 * machine. dispose() silences and empties the controllers, but they live until the draft itself is
 * destroyed.
 */
#include "app/modules/fleet/machine_draft.h"

#include <QLocale>
#include <cmath>

namespace qrd {

namespace {

// Each controller sits on the heap, so its address holds even when the array is moved into the
// draft.
std::array<std::unique_ptr<TextController>, MachineDraft::kTextFields> makeTexts() {
    std::array<std::unique_ptr<TextController>, MachineDraft::kTextFields> out;
    for (auto& t : out) t = std::make_unique<TextController>();
    return out;
}

QString textOf(const std::optional<QString>& value) { return value.value_or(QString()); }

}  // namespace

// The references bind to elements of texts_, so texts_ must be declared before them in the class:
// members initialise in declaration order, not in the order of this list.
MachineDraft::MachineDraft(const std::optional<Machine>& machine)
    : texts_(makeTexts()),
      fleetNo(*texts_[0]),
      make(*texts_[1]),
      model(*texts_[2]),
      contractor(*texts_[3]),
      bucketSize(*texts_[4]),
      bucketFactor(*texts_[5]),
      capacity(*texts_[6]),
      loadFactor(*texts_[7]),
      rate(*texts_[8]),
      registration(*texts_[9]),
      year(*texts_[10]),
      serial(*texts_[11]),
      otherType(*texts_[12]),
      engineMake(*texts_[13]),
      engineModel(*texts_[14]),
      hoursOnArrival(*texts_[15]),
      bcmALoad(*texts_[16]),
      tankCapacity(*texts_[17]),
      speedLoaded(*texts_[18]),
      speedEmpty(*texts_[19]) {
    // A new machine leaves the texts untouched and the site, class, method and status at their
    // member defaults.
    if (!machine) return;
    const Machine& m = *machine;
    fleetNo.setText(m.fleetNo);
    make.setText(textOf(m.make));
    model.setText(textOf(m.model));
    contractor.setText(textOf(m.contractor));
    bucketSize.setText(numberText(m.bucketSizeM3));
    bucketFactor.setText(numberText(m.bucketFactor));
    capacity.setText(numberText(m.capacityM3));
    loadFactor.setText(numberText(m.loadFactor));
    rate.setText(numberText(m.hourlyCubeRate));
    registration.setText(textOf(m.registrationNo));
    year.setText(m.yearBuilt ? QString::number(*m.yearBuilt) : QString());
    serial.setText(textOf(m.serialNo));
    otherType.setText(textOf(m.otherType));
    engineMake.setText(textOf(m.engineMake));
    engineModel.setText(textOf(m.engineModel));
    hoursOnArrival.setText(numberText(m.hoursAtAcquisition));
    tankCapacity.setText(numberText(m.tankCapacityL));
    speedLoaded.setText(numberText(m.speedLoadedKmh));
    speedEmpty.setText(numberText(m.speedEmptyKmh));
    siteId = m.siteId;
    machineClass = m.machineClass;
    method = m.bcmMethod;
    status = m.status;
}

MachineDraft::~MachineDraft() = default;

QString MachineDraft::numberText(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return {};
    const double v = *value;
    // Whole numbers keep one decimal, so 12 becomes "12.0" here, unlike "12" in fleet_texts; 0.85
    // stays "0.85". Missing and non-finite values give an empty field.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v)) + QStringLiteral(".0");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

void MachineDraft::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The objects stay until the draft goes, so a field still showing one
    // reads an empty text rather than freed memory.
    for (auto& t : texts_) {
        // Listeners are cut off and signals blocked before clearing, otherwise emptying the text
        // would reach them as an edit.
        t->disconnect();
        t->blockSignals(true);
        t->clear();
    }
}

// Same order as texts_. The pointers are borrowed and end with the draft.
std::array<TextController*, MachineDraft::kTextFields> MachineDraft::fields() const {
    return {&fleetNo,    &make,         &model,        &contractor,  &bucketSize,     &bucketFactor, &capacity,
            &loadFactor, &rate,         &registration, &year,        &serial,         &otherType,    &engineMake,
            &engineModel, &hoursOnArrival, &bcmALoad,  &tankCapacity, &speedLoaded,   &speedEmpty};
}

}  // namespace qrd
