/*
 * Shows a date in a box and lets the user change it in a calendar popup. Activating the box calls
 * open, which builds a new calendar from the current value and bounds and hands it to an
 * OverlayLayer. A picked day goes to onChanged but is not stored here: the box shows it once the
 * caller passes it back through setValue.
 */
#include "app/components/forms/app_date_field.h"

#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/form_rules.h"

namespace qrd {

QString AppDateField::isoDate(const QDate& date) { return forms::isoDate(date); }

AppDateField::AppDateField(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), box_(new PickerBox(FieldIcon::event)) {
    row_ = new FormRow(params_.label, box_);
    setLayout(Column{row_}.build());
    setFocusProxy(box_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(box_, &PickerBox::activated, this, [this] { open(); });
    setValue(params_.value);
    setEnabled(params_.enabled);
}

void AppDateField::setValue(const QDateTime& value) {
    params_.value = value;
    box_->setText(forms::isoDate(value.date()));
}

// An open calendar keeps the bounds it was made with; new ones count from the next opening.
void AppDateField::setBounds(std::optional<QDate> first, std::optional<QDate> last) {
    params_.first = first;
    params_.last = last;
}

void AppDateField::setEnabled(bool enabled) {
    params_.enabled = enabled;
    box_->setEnabled(enabled);
}

QWidget* AppDateField::popup() const { return isOpen() ? popup_->content() : nullptr; }

void AppDateField::open() {
    if (!params_.enabled || isOpen()) return;
    auto* surface = new SurfaceCard(&ColorScheme::surfaceContainerHigh, 12, false);
    surface->setObjectName(QStringLiteral("date_field.popup"));
    auto* calendar = new MonthCalendar({params_.value.date(), params_.first, params_.last});
    surface->setLayout(Column{calendar}.margins(0, 6, 0, 6).build());
    // The overlay keeps this function and may call it when the box is gone, hence the guarded
    // pointer and the empty rectangle. The box's position is worked out anew on each call, in
    // window coordinates.
    QPointer<PickerBox> box = box_;
    auto place = [box](const QSize& window) {
        if (!box) return QRect();
        const QRect field(box->mapTo(box->window(), QPoint(0, 0)), box->size());
        return forms::datePopupRect(field, window.height());
    };
    popup_ = OverlayLayer::open(box_, surface, place);
    calendar_ = calendar;
    calendar->setFocus(Qt::PopupFocusReason);
    QPointer<AppDateField> self = this;
    // The popup is told to close before the caller hears of the day, so the callback does not run
    // with the calendar still counted on to stay.
    connect(calendar, &MonthCalendar::picked, this, [self](const QDate& day) {
        if (!self) return;
        if (self->popup_) self->popup_->dismiss();
        const QDateTime picked = forms::atLocalMidnight(day);
        callBack("date field", self->params_.onChanged, picked);
    });
}

}  // namespace qrd
