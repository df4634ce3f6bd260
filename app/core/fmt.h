#pragma once
// The number and time formats that every page, report and document uses, so
// that a figure reads the same everywhere. Thousands are grouped with ",", the
// decimal mark is ".", and negative values carry the minus sign U+2212. The
// plain formats (compact, planHours, storage) print an ASCII "-" instead.
//
// Rounding always works on the exact value of the double as stored, and an
// exact half rounds away from zero: 0.25 prints as 0.3, while 0.15 (stored as
// 0.1499999...) prints as 0.1.
#include <QList>
#include <QString>

namespace qrd {

class Fmt {
public:
    Fmt() = delete;

    // The grouped fixed-point text with exactly `decimals` digits after the
    // point; "−" in front of a value below zero, even when it rounds to zero
    // (−0.04 prints as −0.0; a negative zero is not below zero).
    static QString fixed(double value, int decimals);
    // Digits with "," between each group of three, counted from the right.
    static QString group(const QString& digits);

    static QString bcm(double value);
    static QString hourMeter(double value);
    static QString hours(double value);
    static QString loads(double value);
    static QString percent(double value);
    // "+" above zero, "−" below zero, U+2007 FIGURE SPACE for zero or a value
    // that is not a number, then the grouped text of the absolute value.
    static QString signedChange(double value, int decimals = 1);
    // A short axis label: 999, 1000, 1.5k, 10.0k, 250k, -1.5k.
    static QString compact(double value);
    // Two decimals with trailing zeros dropped: 12, 12.5, 12.25.
    static QString planHours(double value);
    // "mm:ss"; negative seconds count as 0 and the minutes are not capped.
    static QString mmss(qint64 seconds);
    // The plain fixed-point text that prefills an editable number field.
    static QString storage(double value, int decimals = 1);
    // The widest sample figure, for sizing numeric columns.
    static QString widestFor();
    // The values rounded to `decimals` places so that they add up to their
    // rounded total, the spare units going to the largest remainders first.
    static QList<double> sharesAddingUp(const QList<double>& values, int decimals = 1);

    // The exact decimal digits of |value| rounded to `decimals` places, halves
    // away from zero, without sign or grouping ("1234.5"). Finite values only.
    static QString exactAbsFixed(double value, int decimals);
};

}  // namespace qrd
