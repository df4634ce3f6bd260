#pragma once
// The card kit's thin plan-against-actual bar: a track, a fill for what has
// been achieved, a mark where the full plan lies (at 80 % of the width) and a
// tick where the plan stands by now. The arithmetic is a free function so it
// can be checked without painting.
#include <QColor>
#include <QWidget>
#include <optional>

namespace qrd {

// Where the bar's parts fall, as fractions of its width.
struct PlanBarGeometry {
    double scale = 0;
    double fill = 0;                  // 0..1
    std::optional<double> toNow{};    // 0..1
    std::optional<double> planMark{}; // 0.8 with a plan above 0
    bool tickShown = false;           // the to-now tick is drawn (not on the plan mark)
    bool operator==(const PlanBarGeometry&) const = default;
};

PlanBarGeometry planBarGeometry(double actual, std::optional<double> planToNow, std::optional<double> plan);

// The colours the bar paints with.
struct PlanBarColours {
    QColor track, error, warning, success, lightSuccess, darkSuccess, onSurface;
    static PlanBarColours of(const QWidget* place);
};

// The colour of the fill at a fraction x of the bar's width: with a to-now
// fraction error, warning and success at 0, 60 % and 100 % of the way to the
// tick (success beyond it); without one light to dark success across the fill.
QColor planBarColourAt(const PlanBarGeometry& g, const PlanBarColours& c, double x);

struct PlanBarOptions {
    bool loading = false;
    double actual = 0;
    std::optional<double> planToNow{};
    std::optional<double> plan{};
};

class PlanBar : public QWidget {
    Q_OBJECT
public:
    using Options = PlanBarOptions;
    static constexpr int kHeight = 14;
    explicit PlanBar(Options o, QWidget* parent = nullptr);
    const Options& options() const { return o_; }
    // New figures for the bar as it stands (the loading face is not switched).
    void setFigures(double actual, std::optional<double> planToNow, std::optional<double> plan);
    // The placeholder face on or off in place (the placeholder bar is made or dropped).
    void setLoading(bool loading);
    bool loading() const { return o_.loading; }
    PlanBarGeometry geometry() const { return planBarGeometry(o_.actual, o_.planToNow, o_.plan); }
    QSize sizeHint() const override { return {120, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void placeSkeleton();
    Options o_;
    QWidget* skeleton_ = nullptr;
};

}  // namespace qrd
