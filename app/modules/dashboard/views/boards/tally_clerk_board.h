#pragma once
// The tally clerk's board. Every creation starts on the clerk's own pairs
// (the show-all flag false) with an empty reuse cache and points memo.
#include <QWidget>

#include "app/core/reactive/observable.h"
#include "app/modules/dashboard/views/boards/board_kit.h"

class QVBoxLayout;

namespace qrd {

class TallyClerkBoard : public QWidget {
    Q_OBJECT
public:
    explicit TallyClerkBoard(BoardContext context, QWidget* parent = nullptr);

    DashboardScopeController& controller() const { return c_; }

    // True: every excavator on "My pairs"; false: only the clerk's own.
    Observable<bool> showAll{false};

    BoardReuse& reuse() { return reuse_; }
    PointsMemo& points() { return points_; }

    bool openLogsheet() { return flags_.canOpen(NavId::logsheet); }
    bool openDowntime() { return flags_.canOpen(NavId::downtime); }
    bool openMachineHours() { return flags_.canOpen(NavId::machineHours); }

    QVBoxLayout* body() const { return body_; }

private:
    DashboardScopeController& c_;
    BoardReuse reuse_{QStringLiteral("build.dash.clerk.")};
    OpenFlags flags_;
    PointsMemo points_;
    QVBoxLayout* body_;
};

}  // namespace qrd
