#pragma once
// The shift supervisor's board. When first shown it takes the scope
// controller, remembers whether the window is live, and shows this shift's
// stops when it is not; after every change of the filter it looks again
// (`onWindow`). A window that ends while the board is shown keeps its stops
// segment until the filter next changes.
#include <QString>
#include <QWidget>
#include <memory>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/workers.h"
#include "app/modules/dashboard/views/boards/board_kit.h"

class QVBoxLayout;

namespace qrd {

namespace shift_supervisor_board {

enum class Fleet { excavators, trucks, dozers };
enum class Stops { open, thisShift };
// "Excavators", "Trucks", "Dozers"; "Open", "This shift".
QString labelOf(Fleet fleet);
QString labelOf(Stops stops);

// The stops segment following the window: the live flag remembered when
// last looked at, and the segment to set when it changed.
struct StopsFollow {
    bool rememberedLive = true;
    // When first shown: remembers the flag; an ended window shows this shift's stops.
    std::optional<Stops> onShow(bool live);
    // After a filter change: a new flag picks open (live) or this shift's stops.
    std::optional<Stops> onWindow(bool live);
};

}  // namespace shift_supervisor_board

class ShiftSupervisorBoard : public QWidget {
    Q_OBJECT
public:
    using Fleet = shift_supervisor_board::Fleet;
    using Stops = shift_supervisor_board::Stops;

    explicit ShiftSupervisorBoard(BoardContext context, QWidget* parent = nullptr);
    ~ShiftSupervisorBoard() override;

    // Null until the board is first shown.
    DashboardScopeController* controller() const { return c_; }

    Observable<Fleet> fleetSegment{Fleet::excavators};
    Observable<Stops> stopsSegment{Stops::open};

    BoardReuse& reuse() { return reuse_; }
    PointsMemo& points() { return points_; }
    bool rememberedLive() const { return follow_.rememberedLive; }
    // How often the filter worker looked at the window (tests).
    int windowChecks() const { return windowChecks_; }
    bool watching() const { return bool(filterWorker_); }

    bool openLogsheet() { return flags_.canOpen(NavId::logsheet); }
    bool openDowntime() { return flags_.canOpen(NavId::downtime); }
    bool openMachineHours() { return flags_.canOpen(NavId::machineHours); }
    bool openDiesel() { return flags_.canOpen(NavId::diesel); }

    QVBoxLayout* body() const { return body_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void firstShown();
    void onWindow();
    bool isLive() const;

    DashboardScopeController& scope_;
    DashboardScopeController* c_ = nullptr;
    BoardReuse reuse_{QStringLiteral("build.dash.ss.")};
    std::unique_ptr<Workers> filterWorker_;
    shift_supervisor_board::StopsFollow follow_;
    OpenFlags flags_;
    PointsMemo points_;
    int windowChecks_ = 0;
    QVBoxLayout* body_;
};

}  // namespace qrd
