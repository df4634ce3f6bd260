#pragma once
// The machine editor's working copy of one machine: the texts and choices the
// editor shows and the user changes, kept apart from the page so that they
// outlive its rebuilds. The fleet controller owns it and disposes of it when
// the editor closes or a new one opens.
//
//   MachineDraft draft(machine);          // prefilled from the machine
//   draft.bucketSize.text();              // "3.0" for a 3 m³ bucket
//   draft.dispose();
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/records/enums.h"
#include "app/records/machine.h"

namespace qrd {

class MachineDraft {
public:
    static constexpr int kTextFields = 20;

private:
    // First: the field references below point into it.
    std::array<std::unique_ptr<TextController>, kTextFields> texts_;
    bool disposed_ = false;

public:
    // A machine's values, or a new machine's (empty fields, an excavator,
    // available, no site, no method) when none is given.
    explicit MachineDraft(const std::optional<Machine>& machine = std::nullopt);
    ~MachineDraft();
    MachineDraft(const MachineDraft&) = delete;
    MachineDraft& operator=(const MachineDraft&) = delete;

    // A stored number as the field shows it: 3 reads "3.0", 2.5 reads "2.5";
    // no number, an empty field.
    static QString numberText(const std::optional<double>& value);

    TextController& fleetNo;
    TextController& make;
    TextController& model;
    TextController& contractor;
    TextController& bucketSize;
    TextController& bucketFactor;
    TextController& capacity;
    TextController& loadFactor;
    TextController& rate;
    TextController& registration;
    TextController& year;
    TextController& serial;
    TextController& otherType;
    TextController& engineMake;
    TextController& engineModel;
    TextController& hoursOnArrival;
    TextController& bcmALoad;  // always starts empty
    TextController& tankCapacity;
    TextController& speedLoaded;
    TextController& speedEmpty;

    std::optional<QString> siteId;
    MachineClass machineClass = MachineClass::excavator;
    std::optional<BcmMethod> method;  // none for a new machine: the editor derives it
    MachineStatus status = MachineStatus::available;
    int step = 0;
    std::optional<QString> problem;

    // Releases the twenty text fields: their listeners are let go and their
    // texts emptied; the draft is not used afterwards.
    void dispose();
    bool disposed() const { return disposed_; }
    // The twenty fields in the order above (for tests and the editor's walk).
    std::array<TextController*, kTextFields> fields() const;
};

}  // namespace qrd
