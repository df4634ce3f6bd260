#pragma once
// The rollover band of the logsheet: the shift's dozer pushes with their
// credited volume, the "Add rollover" button, and the flow that picks the
// dozer and opens the rollover form. The rows' texts are free functions.
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

// What the flow asks of a machine picker.
struct RolloverPick {
    QList<MachineChoice> choices{};
    QString title{};
    QString subtitle{};
    QString emptyText{};
    QString keyPrefix{};
};
using RolloverPicker = std::function<QFuture<std::optional<Machine>>(QWidget* context, const RolloverPick& pick)>;

namespace rollover_band {
// "push 100.0 -> 106.5 · 6.5 h × 180.0 · B2"
QString pushLine(const Rollover& r);
// "logged 07:12 · Thandi" and " · end filed 09:40" once the end came later.
QString loggedLine(const Rollover& r, const QString& person);
// "End reading" while there is no gain, else "DV " and the gain.
QString editText(const Rollover& r);
QString stillPushing(int owed);
QString note(bool any);
}  // namespace rollover_band

// Picks the dozer (or takes the edited push's) and opens the form in a
// dialog at most 420 wide.
void rolloverFlow(QWidget* context, LogsheetController& c, const RolloverPicker& picker,
                  const std::optional<Rollover>& existing = std::nullopt);

class RolloverBand : public QWidget {
public:
    RolloverBand(LogsheetController& controller, RolloverPicker picker, QWidget* parent = nullptr);
    // The band and its rows offer their actions only then.
    static bool editable(LogsheetController& c);
};

}  // namespace qrd
