#pragma once
// The time picker dialog: a title question, the hour and minute in the
// 24-hour form whatever the system's clock format, Cancel and OK. Type the
// digits or step with the arrows; Enter confirms, Escape cancels.
#include <QTime>
#include <QTimeEdit>
#include <functional>

#include "app/components/forms/field_parts.h"

namespace qrd {

class TimePickerDialog : public SurfaceCard {
public:
    TimePickerDialog(const QString& title, const QTime& initial, QWidget* parent = nullptr);

    // Opens over the anchor's window; done receives the confirmed time only.
    static TimePickerDialog* open(QWidget* anchor, const QString& title, const QTime& initial,
                                  std::function<void(const QTime&)> done);

    QTimeEdit* timeEdit() const { return edit_; }
    QString title() const;
    void confirm();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* title_;
    QTimeEdit* edit_;
    std::function<void(const QTime&)> done_{};
};

}  // namespace qrd
