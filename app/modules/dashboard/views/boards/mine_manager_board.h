#pragma once
// The board of every dashboard variant but the shift supervisor's and the
// tally clerk's. A new board starts from its start values each time it is
// shown: all material kinds on the streams card, machine classes on the
// machines card, an empty reuse cache. Its cards fill the body column.
#include <QHash>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/components/cards/machines_table.h"
#include "app/core/reactive/observable.h"
#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/records/enums.h"

class QVBoxLayout;

namespace qrd {

class MineManagerBoard : public QWidget {
    Q_OBJECT
public:
    explicit MineManagerBoard(BoardContext context, QWidget* parent = nullptr);

    DashboardScopeController& controller() const { return c_; }

    // Whether a tap may open that page, each read from the shell once.
    bool openLogsheet() { return flags_.canOpen(NavId::logsheet); }
    bool openDowntime() { return flags_.canOpen(NavId::downtime); }
    // Shifts are opened on the logsheet: their flag follows that destination.
    bool openShifts() { return flags_.canOpen(NavId::logsheet); }
    bool openReports() { return flags_.canOpen(NavId::reports); }

    // The material kind the streams card shows; none: every kind.
    Observable<std::optional<MaterialKind>> streamKind;
    // Machine classes or machines on the machines card.
    Observable<MachinesView> machinesView{MachinesView::classes};

    BoardReuse& reuse() { return reuse_; }
    // The footer lines a tile's skeleton draws: what the tile last showed,
    // 1 for a tile not yet shown.
    int tileLines(const QString& tile) const { return tileLines_.value(tile, 1); }
    void noteTileLines(const QString& tile, bool footer) { tileLines_[tile] = footer ? 1 : 0; }
    // The segment controls, built on first use (none yet).
    QWidget* streamSegment() const { return streamSegment_; }
    QWidget* machinesSegment() const { return machinesSegment_; }
    // The column the cards go into.
    QVBoxLayout* body() const { return body_; }

private:
    DashboardScopeController& c_;
    OpenFlags flags_;
    QWidget* streamSegment_ = nullptr;
    QWidget* machinesSegment_ = nullptr;
    BoardReuse reuse_{QStringLiteral("build.dash.")};
    QHash<QString, int> tileLines_;
    QVBoxLayout* body_;
};

}  // namespace qrd
