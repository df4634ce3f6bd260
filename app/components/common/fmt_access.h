#pragma once
// Stand-in for the shared number formats until they land on this branch.
#include <QLocale>
#include <QString>
#include <cmath>

namespace qrd::fmt_standin {

inline QString grouped(double absValue, int decimals) {
    QLocale c(QLocale::English, QLocale::UnitedStates);
    return c.toString(absValue, 'f', decimals);
}

// n as a whole number, grouped in threes with a comma, U+2212 for negatives.
inline QString loads(double n) {
    double r = std::round(n);
    QString body = grouped(std::fabs(r), 0);
    return r < 0 ? QStringLiteral("\u2212") + body : body;
}

// "+", U+2212 or a figure space, then the absolute value with `decimals` decimals.
inline QString signedFigure(double value, int decimals = 1) {
    QString sign = value > 0 ? QStringLiteral("+") : value < 0 ? QStringLiteral("\u2212")
                                                               : QStringLiteral("\u2007");
    return sign + grouped(std::fabs(value), decimals);
}

}  // namespace qrd::fmt_standin

namespace qrd::ui_fmt {
using fmt_standin::loads;
using fmt_standin::signedFigure;
}  // namespace qrd::ui_fmt
