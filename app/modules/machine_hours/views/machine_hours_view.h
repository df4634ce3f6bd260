#pragma once
// The machine-hours page: its heading (title, read-only tag, the scope line
// of the figures, the section strip), the filters (a left column on a wide
// page, a dropdown otherwise), the notices, and the body of the section on
// screen: the daily report, the summary or availability (or, for a period
// too long to count, the offer of the last seven days), or the meter record
// with its headline, coverage and record.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"

namespace qrd {

class RouteOpening;

// ---- texts -----------------------------------------------------------------------

// "MACHINE HOURS" or "MACHINE HOURS · NPIT".
QString mhTitle(const std::optional<QString>& siteCode);
// The first line of the scope block.
QString mhScopeFirstLine(const ScopeLine& scope, bool updating);
// The second line: what "counted to" means, and the sentences that apply.
QString mhScopeSecondLine(const ScopeLine& scope, int dayStartHour, bool deviceOnly);
// The headline's line under the total hours.
QString mhHeadlineSub(const std::optional<MachineTotal>& grand);
// "05 Mar 06:00 → 06 Mar 06:00".
QString mhRangeLine(const QDateTime& start, const QDateTime& end);
// The flagged notice's sentence; none without flagged rows. `fleetOf` names the worst row's machine.
std::optional<QString> mhFlaggedText(const QList<MachineShiftHours>& flagged, const QString& worstFleetNo);
// The too-long panel's sentence.
QString mhTooLongText(MachineHoursSection section, const CountedWindow& counted);
// The filter button's label: the machine (outside the summary), else the class, else "Whole fleet".
QString mhNarrowingLabel(MachineHoursSection section, const QString& machineFilter, const QString& fleetNo,
                         const std::optional<MachineBucket>& bucket);
// The section strip's width for n sections in the width available.
int mhStripWidth(int sections, int available);
// Wide: the filters stand in a left column.
inline bool mhPageWide(int width, MachineHoursSection section) {
    return width >= 1000 && section != MachineHoursSection::dailyReport;
}

class MachineHoursView : public QWidget {
    Q_OBJECT
public:
    explicit MachineHoursView(MachineHoursController& controller, std::shared_ptr<RouteOpening> routes = {},
                              QWidget* parent = nullptr);
    void redraw();
    bool wide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void owe();
    QWidget* frame(QWidget* parent);
    QWidget* filterPanel(bool inCard, QWidget* parent);
    QWidget* periodControls(QWidget* parent);
    QWidget* body(QWidget* parent);
    QWidget* headline(QWidget* parent);

    MachineHoursController& c_;
    std::shared_ptr<RouteOpening> routes_;
    QPointer<QWidget> content_;
    bool owed_ = false;
    bool wide_ = false;
};

}  // namespace qrd
