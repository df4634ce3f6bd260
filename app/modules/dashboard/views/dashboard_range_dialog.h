#pragma once
// The range dialog of the dashboard's filters panel: the month calendar in
// range selection (two months side by side on a desktop), where after a
// first tap only the days within the longest range of it can be picked,
// with "Apply" and "Cancel". A dialog on a desktop or tablet window, a
// bottom sheet on a narrow one. It answers a range with an exclusive end,
// or nothing when cancelled.
//
//   auto* d = RangeDialog::open(panel, {.initial = r, .last = today, .first = floor, .days = 7});
//   d->onResult([](const std::optional<DateRange>& r) { ... });
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/common/modal_surface.h"
#include "app/modules/dashboard/dashboard_policy.h"

class QPushButton;

namespace qrd {

class MonthCalendar;
class ModalSurface;

class RangeDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        DateRange initial{};
        QDate last{};    // the last pickable day
        QDate first{};   // the first pickable day
        int days = 7;    // the longest range
        bool twoMonths = false;
    };
    static constexpr int kPickerHeight = 360;
    static constexpr int kWideWidth = 620;
    static constexpr int kNarrowWidth = 340;

    static RangeDialog* open(QWidget* context, Inputs inputs);

    // Runs once with the answer (nothing when cancelled or dismissed).
    void onResult(std::function<void(const std::optional<DateRange>&)> done);
    bool isOpen() const;
    MonthCalendar* calendar() const { return calendar_; }
    ModalSurface* surface() const { return surface_; }
    std::optional<QDate> pendingStart() const { return pending_; }
    // Whether the day can be picked now.
    bool selectable(const QDate& day) const;
    void apply();
    void cancel();

private:
    RangeDialog(Inputs inputs, QWidget* context);
    void answer(const std::optional<DateRange>& range);

    Inputs in_;
    MonthCalendar* calendar_;
    QPointer<ModalSurface> surface_;
    std::optional<QDate> pending_;
    std::function<void(const std::optional<DateRange>&)> done_;
    bool answered_ = false;
};

}  // namespace qrd
