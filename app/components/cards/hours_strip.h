#pragma once
// One row of small cells, one per hour slot of the shift: the hour, the
// loads captured in it, and marks for the running hour (outlined), hours
// not reached (hatched), hours where machines stood without loads (a pause
// mark) and elapsed hours with nothing recorded (a sill). Cells are sized
// as the logsheet's hour grid is on the same form factor. A cell that is
// not upcoming is a button when the strip has a tap action.
//
//   auto* strip = new HoursStrip({.points = pts, .onHourTap = [&](int i) { openAt(i); }});
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/core/breakpoints.h"

namespace qrd {

namespace hours_strip {

// What a cell shows; a point can be more than one (running and down, or
// nothing recorded and down).
struct CellKinds {
    bool upcoming = false;
    bool running = false;
    bool down = false;
    bool nothingRecorded = false;
    bool operator==(const CellKinds&) const = default;
};
CellKinds kindsOf(const HourPoint& p);
// The loads line: "—" when nothing was recorded, else the count.
QString loadsText(const HourPoint& p);
// The cell's one announced label: the tip, ", " and the word for its kind.
QString accessibleName(const HourPoint& p);
// The cell size the hour grid uses on the form factor: 40 by 44 on the
// desktop, 24 by 56 on smaller ones.
QSize cellSizeFor(FormFactor form);

}  // namespace hours_strip

struct HoursStripOptions {
    QList<HourPoint> points{};
    std::function<void(int)> onHourTap{};
    std::optional<double> cellWidth{};
    std::optional<QStringList> skeletonLabels{};
};

// One cell of the strip.
class HourCell : public QWidget {
    Q_OBJECT
public:
    HourCell(int index, HourPoint point, QSize size, bool last, std::function<void(int)> onTap,
             QWidget* parent = nullptr);
    bool tappable() const { return bool(onTap_) && !kinds_.upcoming; }
    const HourPoint& point() const { return point_; }
    bool last() const { return last_; }
    hours_strip::CellKinds kinds() const { return kinds_; }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void tap();
    int index_;
    HourPoint point_;
    QSize size_;
    bool last_;
    std::function<void(int)> onTap_;
    hours_strip::CellKinds kinds_;
};

class HoursStrip : public QWidget {
    Q_OBJECT
public:
    using Options = HoursStripOptions;
    explicit HoursStrip(Options o, QWidget* parent = nullptr);
    // The cell width that spreads `hours` cells over `width`, 24..56; 24 for
    // no hours or a width that is not a finite number.
    static double fillCellWidth(int hours, double width);
    QList<HourCell*> cells() const { return cells_; }
    QSize cellSize() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    Options o_;
    QList<HourCell*> cells_;
    QWidget* body_ = nullptr;
    std::optional<QSize> builtFor_;
};

}  // namespace qrd
