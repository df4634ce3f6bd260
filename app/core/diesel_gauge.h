#pragma once
// The words and colour of a holder's tank gauge: how full it is against its
// capacity, and the tooltip that says so in litres. Pure functions.
#include <QString>
#include <optional>

namespace qrd::diesel_gauge {

// A figure within 0.05 of a whole number as that whole number, otherwise with
// one decimal; thousands grouped with ",", negatives with U+2212.
QString litres(double value);

// The colour role of a tank gauge's bar.
enum class GaugeTone { error, warning, success };

// Error outside 15 % to 100 %, warning from 15 % to under 25 %, success from
// 25 % to 100 %.
GaugeTone gaugeTone(double fraction);

// The gauge's tooltip: "900 of 1,000 L · room for 100 L", or "… · 50 L over
// the tank size", then " · last dip 800 L" when a last dip is given.
QString describeGauge(double stockL, double capacityL, std::optional<double> lastDipL);

}  // namespace qrd::diesel_gauge
