/*
 * Shows a time of day in a box and changes it through a TimePickerDialog. A confirmed time is
 * combined with the day of the current value and reported to onChanged; the field itself keeps its
 * old value until setValue is called.
 */
#include "app/components/forms/app_time_field.h"

#include "app/components/common/layout_builders.h"
#include "app/components/forms/form_rules.h"

namespace qrd {

AppTimeField::AppTimeField(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), box_(new PickerBox(FieldIcon::schedule)) {
    row_ = new FormRow(params_.label, box_);
    setLayout(Column{row_}.build());
    setFocusProxy(box_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    box_->setEnabled(params_.enabled);
    connect(box_, &PickerBox::activated, this, [this] { open(); });
    setValue(params_.value);
}

void AppTimeField::setValue(const QDateTime& value) {
    params_.value = value;
    box_->setText(forms::hhmm(value));
}

// A picker whose overlay is already closing counts as none, so open can start a new one right
// away.
TimePickerDialog* AppTimeField::picker() const {
    if (!picker_) return nullptr;
    const OverlayLayer* layer = OverlayLayer::of(picker_);
    return layer && !layer->isClosing() ? picker_.data() : nullptr;
}

void AppTimeField::open() {
    if (!params_.enabled || picker()) return;
    QPointer<AppTimeField> self = this;
    picker_ = TimePickerDialog::open(box_, params_.pickerTitle, params_.value.time(), [self](const QTime& t) {
        if (!self) return;
        // The day is read when the time is confirmed, not when the picker opened. With a value of
        // 2026-03-05 06:10, confirming 14:30 reports 2026-03-05 14:30.
        callBack("time field", self->params_.onChanged, forms::onSameDay(self->params_.value, t.hour(), t.minute()));
    });
}

}  // namespace qrd
