#pragma once
// The calculator card: the spreadsheet cells B5 to B24 of one machine or one
// class filled from capture, with a copy of B5:B9 for the site's sheet, and
// on a machine card its stops and meter segments. Fed from the card value
// and a few callbacks so that it draws the same from a controller or a test.
#include <QFuture>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/machine_hours/machine_hours_figures.h"

namespace qrd {

// The grey line under a cell's label; none when the cell has none.
std::optional<QString> mhCellDetail(const SheetCell& cell, const CalculatorSheet& sheet, int dayStartHour);
// "5 Mar 07:05 → 5 Mar 09:05 · counted 2:00 of 2:00", "... → open 3h 5m · counted 1:00".
QString mhStopLine(const StopLine& line);
// The captions under a stop: overlaps, "open: counted to the cut", probably forgotten.
QStringList mhStopCaptions(const StopLine& line, const std::function<QString(const QString&)>& fleetNoOf);
// "1 withdrawn stop, not counted"; none for 0.
std::optional<QString> mhWithdrawnLine(qint64 withdrawn);
// "1234.5 (opening) → 1245.0 (closing) · 10.50 h".
QString mhSegmentLine(const MeterSegment& segment);
// "counted", "counted, between shifts", "counted, bridged", "set aside: ...", ...
QString mhSegmentStatus(const MeterSegment& segment, const MeterHours& meter);

// What the card calls.
struct MhCardActions {
    // The five lines of a sheet in the user's decimal mark.
    std::function<QFuture<QString>(const CalculatorSheet&)> copyTextOf{};
    std::function<void()> close{};
    std::function<void(const Downtime&)> openDowntimeAt{};
    std::function<void(const QString& machineId)> openMetersFor{};
};

// One sheet: its cells, why and note, and the copy button.
class MhSheetView : public QWidget {
    Q_OBJECT
public:
    MhSheetView(const CalculatorSheet& sheet, int index, int dayStartHour, MhCardActions actions,
                QWidget* parent = nullptr);
    // A different sheet object clears `copied`.
    void setSheet(const CalculatorSheet& sheet);
    bool copied() const { return copied_; }
    QPushButton* copyButton() const { return copy_; }

private:
    void rebuild();
    void copy();
    // The copy icon, or the check once copied.
    static void setCopyIcon(QPushButton* button, bool copied);
    CalculatorSheet sheet_;
    int index_;
    int dayStartHour_;
    MhCardActions actions_;
    bool copied_ = false;
    QPushButton* copy_ = nullptr;
    QWidget* body_ = nullptr;
};

class MachineHoursCalculatorCard : public QWidget {
    Q_OBJECT
public:
    MachineHoursCalculatorCard(const std::optional<CalculatorCard>& card, int dayStartHour, const Instant& now,
                               std::function<QString(const QString&)> fleetNoOf, MhCardActions actions,
                               QWidget* parent = nullptr);
    QList<MhSheetView*> sheets() const { return sheets_; }

private:
    QList<MhSheetView*> sheets_;
};

}  // namespace qrd
