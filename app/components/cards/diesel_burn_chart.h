#pragma once
// Litres of diesel per machine hour by machine: one horizontal bar per
// machine, labelled with its fleet number and carrying its value at the end,
// with a tick at the median of the machine's class. Without a card frame of
// its own. On paper (the report images) it takes fixed colours on white, so
// that an image looks the same whatever theme the user runs.
//
//   auto* chart = new DieselBurnChart({.bars = diesel_figures::burnBars(burns, medians)});
//   QImage image = DieselBurnChart::paperImage(bars, {640, DieselBurnChart::heightFor(bars.size())});
#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

#include "app/core/diesel_figures.h"
#include "app/theme/app_tokens.h"

class QChart;
class QHorizontalBarSeries;
class QScatterSeries;

namespace qrd {

struct DieselBurnChartOptions {
    QList<BurnBar> bars{};
    bool paper = false;
    int maxBars = 12;
};

// The colours a burn chart draws with, by mode.
struct BurnChartLook {
    QColor bar, line, tick, axisText, valueText;
    QFont axisFont, valueFont;
    bool paper = false;
};

class DieselBurnChart : public QWidget {
    Q_OBJECT
public:
    using Options = DieselBurnChartOptions;
    explicit DieselBurnChart(Options o, QWidget* parent = nullptr);
    // New bars or mode: the plot is built again.
    void setOptions(Options o);

    // 64 for no bars, 28 a bar and 36 beside for 1 to 12, 372 beyond.
    static int heightFor(int n);
    // The bar colour on a board: the muted text colour at 45 %.
    static QColor boardBarFill(const ColorScheme& scheme);
    // A paper text style: Inter 10.5 at the weight, in the colour.
    static TextStyle paperText(const QColor& colour, int weight);
    // The paper colours, the same under every theme.
    static BurnChartLook paperLook();
    // The first `maxBars` bars, in the order given.
    static QList<BurnBar> taken(const QList<BurnBar>& bars, int maxBars = 12);
    // The value axis's top: the largest of the bars and medians times 1.18;
    // 10 when nothing is above 0.
    static double axisTopFor(const QList<BurnBar>& bars);
    // The category position of the i-th of n bars: the first stands at the top.
    static int rowOf(int i, int n) { return n - 1 - i; }
    // The chart drawn on paper into an image of that size.
    static QImage paperImage(const QList<BurnBar>& bars, QSize size, int maxBars = 12);

    QChart* chart() const { return chart_; }
    QHorizontalBarSeries* barSeries() const { return series_; }
    QScatterSeries* medianSeries() const { return medians_; }
    const QList<BurnBar>& shown() const { return shown_; }

private:
    void build();
    Options o_;
    QList<BurnBar> shown_;
    QWidget* body_ = nullptr;
    QChart* chart_ = nullptr;
    QHorizontalBarSeries* series_ = nullptr;
    QScatterSeries* medians_ = nullptr;
};

}  // namespace qrd
