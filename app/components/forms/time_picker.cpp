/*
 * A dialog for choosing an hour and a minute, shown in an overlay layer. open() builds it, stores
 * the callback and puts the focus on the hour. OK and Enter lead to confirm(), which closes the
 * layer and then reports the time; cancel() drops the callback and closes the layer.
 */
#include "app/components/forms/time_picker.h"

#include <QKeyEvent>
#include <QPushButton>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"

namespace qrd {

// Only hour and minute are kept from the initial time: 14:35:50 starts as 14:35:00.
TimePickerDialog::TimePickerDialog(const QString& title, const QTime& initial, QWidget* parent)
    : SurfaceCard(&ColorScheme::surfaceContainerHigh, 16, false, parent),
      title_(new QLabel(title)),
      edit_(new QTimeEdit(QTime(initial.hour(), initial.minute()))) {
    setObjectName(QStringLiteral("time_picker"));
    title_->setObjectName(QStringLiteral("time_picker.title"));
    edit_->setObjectName(QStringLiteral("time_picker.time"));
    // Always 24-hour: every time the program shows is HH:MM.
    edit_->setDisplayFormat(QStringLiteral("HH:mm"));
    edit_->setCurrentSection(QDateTimeEdit::HourSection);
    edit_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit_->setAlignment(Qt::AlignCenter);
    // Stepping up from hour 23 goes on to 00 instead of stopping.
    edit_->setWrapping(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("time_picker.cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("time_picker.ok"));
    // The explicit this-> is needed because the local button named cancel hides the method.
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    setLayout(Column{
        title_,
        Spacing{16},
        edit_,
        Spacing{20},
        Row{Stretch{}, cancel, ok}.spacing(8),
    }.margins(24).build());
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(title_, t.text.sectionLabel, t.scheme.onSurfaceVariant);
    TextStyle big = t.textTheme.displaySmall;
    big.tabular = true;
    edit_->setFont(big.font());
    AppTheme::setRole(edit_, "timePicker");
    edit_->setMinimumHeight(int(big.lineHeight) + 24);
    setMinimumWidth(280);
}

QString TimePickerDialog::title() const { return title_->text(); }

TimePickerDialog* TimePickerDialog::open(QWidget* anchor, const QString& title, const QTime& initial,
                                         std::function<void(const QTime&)> done) {
    auto* dialog = new TimePickerDialog(title, initial);
    dialog->done_ = std::move(done);
    // The dialog takes its preferred size before the layer receives it.
    dialog->resize(dialog->sizeHint());
    OverlayLayer::openDialog(anchor, dialog);
    dialog->edit_->setFocus(Qt::PopupFocusReason);
    // The hour is selected after the focus is set, so the first digits typed replace it.
    dialog->edit_->setSelectedSection(QDateTimeEdit::HourSection);
    return dialog;
}

void TimePickerDialog::confirm() {
    // The time and the callback are moved into locals before the layer is dismissed, so nothing
    // below depends on the dialog's members still existing.
    const QTime picked = edit_->time();
    setProperty("confirmed", true);
    auto done = std::move(done_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. A second
    // confirm() then finds no callback, and the time is reported once.
    done_ = nullptr;
    // Outside an overlay layer there is nothing to dismiss, but the callback still runs.
    if (auto* layer = OverlayLayer::of(this)) layer->dismiss();
    if (done) callBack("time picker", done, QTime(picked.hour(), picked.minute()));
}

void TimePickerDialog::cancel() {
    done_ = nullptr;
    if (auto* layer = OverlayLayer::of(this)) layer->dismiss();
}

void TimePickerDialog::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the keypad one. Other keys, Escape included, go to the base
    // class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        confirm();
        return;
    }
    SurfaceCard::keyPressEvent(event);
}

}  // namespace qrd
