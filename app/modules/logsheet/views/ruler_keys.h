#pragma once
// The time ruler's Left and Right on the logsheet. The selected hour steps
// through the shift's hours by the card's rules: no step past the shift's
// first or last hour, an upcoming hour is refused with its sentence, and the
// current hour goes live. The logsheet view makes one; while it lives the
// shell's ruler steps through it, and when it goes the ruler's plain steps
// come back.
#include <QObject>
#include <QPointer>

namespace qrd {

class LogsheetController;
class ShellController;
struct CellContext;

// Moves the selected hour `step` hours through the cell's controller's
// hours (focusing the cell's card first when withUnit); nothing past either
// end, and nothing when the selected hour is not one of the shift's.
void stepSelectedHour(const CellContext& cell, int step, bool withUnit);

class LogsheetRulerKeys : public QObject {
    Q_OBJECT
public:
    LogsheetRulerKeys(LogsheetController& controller, ShellController& shell, QObject* parent = nullptr);
    ~LogsheetRulerKeys() override;

private:
    QPointer<ShellController> shell_;
};

}  // namespace qrd
