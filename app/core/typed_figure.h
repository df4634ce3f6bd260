#pragma once
// How a figure typed into a plan field is read: every comma and every blank
// removed, the rest read as a decimal number. The logsheet's plan form and
// every tracker field read figures this way, so "1,200" and " 1 200 " both
// file 1200 wherever they are typed.
#include <QString>
#include <optional>

namespace qrd::typed_figure {

// The figure the text holds; none for a text that holds no number (empty,
// "abc", "1.2.3"), which is not the same as 0.
std::optional<double> read(const QString& text);

}  // namespace qrd::typed_figure
