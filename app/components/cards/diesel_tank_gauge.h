#pragma once
// The vertical gauge of a holder's book stock against its capacity: a
// rounded track with red and amber ranges beside it, a bar coloured by the
// fill level, and the last dip as a marker inside the track.
//
//   auto* gauge = new DieselTankGauge({.fraction = book / cap, .dipFraction = dip / cap,
//                                      .stockL = book, .capacityL = cap, .lastDipL = dip});
#include <QWidget>
#include <optional>

#include "app/core/diesel_gauge.h"

namespace qrd {

class DieselTankGauge : public QWidget {
public:
    struct Params {
        double fraction = 0;
        std::optional<double> dipFraction{};
        std::optional<double> stockL{};
        std::optional<double> capacityL{};
        std::optional<double> lastDipL{};
        int height = 84;
        int thickness = 22;
    };
    explicit DieselTankGauge(Params params, QWidget* parent = nullptr);

    // The tooltip: "900 of 1,000 L · room for 100 L".
    static QString describe(double stockL, double capacityL, std::optional<double> lastDipL) {
        return diesel_gauge::describeGauge(stockL, capacityL, lastDipL);
    }

    const Params& params() const { return params_; }
    // The bar's colour in the widget's theme.
    QColor barColor() const;
    QSize sizeHint() const override { return {params_.thickness + 16, params_.height}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Params params_;
};

}  // namespace qrd
