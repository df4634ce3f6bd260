#include "app/modules/dashboard/views/boards/shift_supervisor_board.h"

#include <QShowEvent>
#include "app/modules/dashboard/controllers/dashboard_scope_controller.h"

namespace qrd {

namespace shift_supervisor_board {

QString labelOf(Fleet fleet) {
    switch (fleet) {
        case Fleet::excavators: return QStringLiteral("Excavators");
        case Fleet::trucks: return QStringLiteral("Trucks");
        case Fleet::dozers: return QStringLiteral("Dozers");
    }
    return {};
}

QString labelOf(Stops stops) {
    return stops == Stops::open ? QStringLiteral("Open") : QStringLiteral("This shift");
}

std::optional<Stops> StopsFollow::onShow(bool live) {
    rememberedLive = live;
    if (!live) return Stops::thisShift;
    return std::nullopt;
}

std::optional<Stops> StopsFollow::onWindow(bool live) {
    if (live == rememberedLive) return std::nullopt;
    rememberedLive = live;
    return live ? Stops::open : Stops::thisShift;
}

}  // namespace shift_supervisor_board

ShiftSupervisorBoard::ShiftSupervisorBoard(BoardContext context, QWidget* parent)
    : QWidget(parent), scope_(context.c), flags_(std::move(context.canOpen)) {
    body_ = board_kit::bodyColumn(this, QStringLiteral("dash.board.shiftSupervisor"));
}

ShiftSupervisorBoard::~ShiftSupervisorBoard() { filterWorker_.reset(); }

bool ShiftSupervisorBoard::isLive() const { return c_ && c_->aggregate().isLive(); }

void ShiftSupervisorBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!c_) firstShown();
}

void ShiftSupervisorBoard::firstShown() {
    c_ = &scope_;
    if (const auto segment = follow_.onShow(isLive())) stopsSegment.set(*segment);
    filterWorker_ = std::make_unique<Workers>(Scheduler::system(), QStringLiteral("shift supervisor board"));
    filterWorker_->ever(c_->filter, [this](const DashboardFilter&) { onWindow(); });
}

void ShiftSupervisorBoard::onWindow() {
    ++windowChecks_;
    if (const auto segment = follow_.onWindow(isLive())) stopsSegment.set(*segment);
}

}  // namespace qrd
