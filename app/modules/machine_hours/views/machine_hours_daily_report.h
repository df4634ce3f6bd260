#pragma once
// The daily machine report section: the site's paper report of one shift
// (its header, every section's machines with their opening and closing
// readings and hours) with the controls that pick the shift by date and kind
// or step shift by shift, and the list of worked or of all machines.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "app/data/models/enums.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/machine_hours/daily_machine_sheet.h"
#include "app/modules/machine_hours/views/machine_hours_bits.h"

namespace qrd {

class MachineHoursController;
class FilterMenuButton;

// "Tue 3 Mar 2026".
QString mhDayLabel(const QDate& date);
// What the report says without a sheet.
QString mhNoSheetText(const std::optional<QDate>& date, const std::optional<ShiftKind>& kind);
// The caption under the groups.
QString mhSheetCaption(const DailyMachineSheet& full, const DailyMachineSheet& shown, bool showsAll);
// A step button's tooltip: its label, with " -- none" when it cannot step.
QString mhStepTooltip(const QString& label, bool active);
// The dash tooltips of a line's opening, closing and hours cells.
QString mhOpeningDashWhy(const SheetLine& line);
QString mhClosingDashWhy(const SheetLine& line);
QString mhHoursDashWhy(const SheetLine& line);
// The controls stand in one row from 600 px; narrower, behind a menu button.
inline bool mhSheetControlsInRow(int width) { return width >= 600; }
// Controls of 190 px, 16 px apart, a run: at most four.
inline int mhSheetControlsPerRow(int width) { return std::clamp((width + 16) / (190 + 16), 1, 4); }
// The menu button's tags: "3 Mar", "Day" or "Night", "All machines" or "Worked".
QStringList mhSheetTags(const std::optional<QDate>& shownDate, const QDate& today,
                        const std::optional<ShiftKind>& shownKind, bool showsAll);

class MachineHoursDailyReport : public MhRedrawn {
    Q_OBJECT
public:
    explicit MachineHoursDailyReport(MachineHoursController& controller, QWidget* parent = nullptr);
    FilterMenuButton* filtersButton() const { return filters_; }

protected:
    void draw() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* controls(bool inMenu, QWidget* parent);
    QWidget* header(const DailyMachineSheet& sheet, QWidget* parent);
    QWidget* group(const SheetGroup& group, QWidget* parent);

    MachineHoursController& c_;
    QPointer<FilterMenuButton> filters_;
    bool inRow_ = true;
    int perRow_ = 4;
    bool wideHeader_ = true;
};

}  // namespace qrd
