#pragma once
// AppTimeField: a labelled 24-hour time. It opens the time picker with the
// caller's question as title; a confirmed time comes back on the value's
// own day (the date never moves: callers that want the latest earlier
// occurrence move the day themselves).
#include <QDateTime>
#include <QPointer>
#include <functional>

#include "app/components/forms/form_row.h"
#include "app/components/forms/time_picker.h"

namespace qrd {

class AppTimeField : public QWidget {
public:
    struct Params {
        QString label = QStringLiteral("Time");
        QDateTime value{};
        std::function<void(const QDateTime&)> onChanged{};
        bool enabled = true;
        QString pickerTitle{};   // "WHEN DID IT START AGAIN?"
    };
    explicit AppTimeField(Params params, QWidget* parent = nullptr);

    void setValue(const QDateTime& value);
    QDateTime value() const { return params_.value; }
    void open();
    // The open picker, if any.
    TimePickerDialog* picker() const;
    PickerBox* box() const { return box_; }
    FormRow* row() const { return row_; }

private:
    Params params_;
    PickerBox* box_;
    FormRow* row_;
    QPointer<TimePickerDialog> picker_;
};

}  // namespace qrd
