#pragma once
// AppDateField: a labelled date that opens a month calendar anchored under
// itself; a picked day comes back at local midnight.
//
//   auto* on = new AppDateField({.label = "Date", .value = at, .onChanged = set,
//                                .first = stop.date(), .last = latest.date()});
#include <QDateTime>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/components/forms/form_row.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/forms/field_parts.h"

namespace qrd {

class AppDateField : public QWidget {
public:
    struct Params {
        QString label{};
        QDateTime value{};                                   // its time of day is ignored
        std::function<void(const QDateTime&)> onChanged{};   // the picked day at local midnight
        bool enabled = true;
        std::optional<QDate> first{};
        std::optional<QDate> last{};
    };
    explicit AppDateField(Params params, QWidget* parent = nullptr);

    // 2026-03-05.
    static QString isoDate(const QDate& date);

    void setValue(const QDateTime& value);
    QDateTime value() const { return params_.value; }
    void setBounds(std::optional<QDate> first, std::optional<QDate> last);
    void setEnabled(bool enabled);

    // Opens the calendar (a click, Space or Enter on the box does this);
    // nothing happens while disabled.
    void open();
    bool isOpen() const { return popup_ && !popup_->isClosing(); }
    MonthCalendar* calendar() const { return calendar_; }
    QWidget* popup() const;
    PickerBox* box() const { return box_; }
    FormRow* row() const { return row_; }

private:
    Params params_;
    PickerBox* box_;
    FormRow* row_;
    QPointer<OverlayLayer> popup_;
    QPointer<MonthCalendar> calendar_;
};

}  // namespace qrd
