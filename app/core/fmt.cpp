/*
 * Turns numbers into display text and into plain text for fields. Both forms rest on
 * exactAbsFixed(), which expands the double into its exact decimal digits with big-integer
 * arithmetic and rounds those digits, so no second binary rounding creeps in. fixed() then adds
 * group commas and a true minus sign, while plainFixed() uses an ASCII hyphen and no commas.
 * sharesAddingUp() stands apart and returns numbers whose rounded parts keep the rounded total.
 */
#include "app/core/fmt.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "app/core/state_error.h"

namespace qrd {
namespace {

const QChar kMinus(0x2212);
const QChar kFigureSpace(0x2007);

// An unsigned integer in base 10^9, least significant limb first; just enough
// arithmetic to write out a double exactly.
class Decimal {
public:
    // The loop body runs at least once, so zero still gets a limb; digits() reads the last limb
    // without checking.
    explicit Decimal(std::uint64_t v) {
        do {
            limbs_.push_back(static_cast<std::uint32_t>(v % kBase));
            v /= kBase;
        } while (v != 0);
    }

    // Multiplies by m, with m small enough that limb * m + carry fits 64 bits.
    void multiply(std::uint64_t m) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            // A limb is below 10^9 and the largest multiplier used is 5^13, about 1.22 * 10^9, so
            // the sum stays far below 2^64.
            std::uint64_t x = limb * m + carry;
            limb = static_cast<std::uint32_t>(x % kBase);
            carry = x / kBase;
        }
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }

    // The chunk must equal base to the power chunkExponent. For 2^35 with chunks of 2^30 it
    // multiplies once by 2^30 and once by 32.
    void multiplyByPower(std::uint64_t base, int exponent, std::uint64_t chunk, int chunkExponent) {
        for (; exponent >= chunkExponent; exponent -= chunkExponent) multiply(chunk);
        std::uint64_t rest = 1;
        for (int i = 0; i < exponent; ++i) rest *= base;
        if (rest != 1) multiply(rest);
    }

    std::string digits() const {
        std::string out = std::to_string(limbs_.back());
        for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
            std::string part = std::to_string(*it);
            // Inner limbs need their leading zeros: limbs 5 and 12, lowest first, read 12000000005
            // and not 125.
            out.append(9 - part.size(), '0');
            out += part;
        }
        return out;
    }

private:
    static constexpr std::uint64_t kBase = 1'000'000'000;
    std::vector<std::uint32_t> limbs_;
};

// The exact decimal expansion of a finite, non-negative double, as integer
// digits and fraction digits (the fraction without trailing zeros).
void expand(double v, std::string& whole, std::string& fraction) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent;
    if (biased == 0) {
        // A subnormal has no implied leading bit and a fixed exponent; the other branch adds that
        // bit and takes off 1023 for the bias and 52 for the fraction bits.
        exponent = -1074;  // subnormal (or zero)
    } else {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    if (mantissa == 0) {
        whole = "0";
        fraction.clear();
        return;
    }
    // Dropping trailing zero bits keeps the power of five small: 0.5 arrives as 2^52 * 2^-53 and
    // leaves as 1 * 2^-1.
    while ((mantissa & 1) == 0 && exponent < 0) {
        mantissa >>= 1;
        ++exponent;
    }
    Decimal d(mantissa);
    if (exponent >= 0) {
        d.multiplyByPower(2, exponent, std::uint64_t{1} << 30, 30);
        whole = d.digits();
        fraction.clear();
        return;
    }
    // m * 2^-k == m * 5^k / 10^k: the digits of m * 5^k with the point k places in.
    const int k = -exponent;
    d.multiplyByPower(5, k, 1'220'703'125ULL /* 5^13 */, 13);
    std::string all = d.digits();
    // Guarantees at least one digit before the point. For 0.0625, k is 4 and the digits are 625;
    // two zeros make 00625, which splits into 0 and 0625.
    if (static_cast<int>(all.size()) <= k) all.insert(0, static_cast<std::size_t>(k) + 1 - all.size(), '0');
    whole = all.substr(0, all.size() - static_cast<std::size_t>(k));
    fraction = all.substr(all.size() - static_cast<std::size_t>(k));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
}

void requireDecimals(int decimals) {
    if (decimals < 0) throw StateError("A number format needs zero or more decimals.");
}

bool isZeroText(const QString& digits) {
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == u'0' || c == u'.'; });
}

// The plain fixed-point text with an ASCII "-": a value that rounds to zero
// prints without a sign, since this text goes into editable fields and axes.
QString plainFixed(double value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    QString text = Fmt::exactAbsFixed(value, decimals);
    // The sign is decided after rounding: -0.04 with one decimal gives 0.0, and -0.06 gives -0.1.
    if (value < 0 && !isZeroText(text)) text.prepend(u'-');
    return text;
}

}  // namespace

QString Fmt::exactAbsFixed(double value, int decimals) {
    requireDecimals(decimals);
    if (!std::isfinite(value)) throw StateError("Only a finite number has a fixed-point text.");
    std::string whole;
    std::string fraction;
    expand(std::fabs(value), whole, fraction);

    const auto keep = static_cast<std::size_t>(decimals);
    // One digit settles it because the expansion is exact; halves go away from zero. 0.125 to two
    // decimals gives 0.13, but 1.005 gives 1.00, as the stored double lies just below it.
    const bool roundUp = fraction.size() > keep && fraction[keep] >= '5';
    fraction.resize(keep, '0');
    std::string digits = whole + fraction;
    if (roundUp) {
        // Carries through the nines. 9.96 to one decimal starts as 99, turns into 00 and gains a
        // leading 1, giving 100, which prints as 10.0.
        auto i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) digits.insert(digits.begin(), '1');
        }
    }
    // Measured from the end after the carry, because the whole part may have grown by a digit.
    const std::size_t wholeLen = digits.size() - keep;
    QString out = QString::fromLatin1(digits.data(), static_cast<qsizetype>(wholeLen));
    if (keep > 0) {
        out += u'.';
        out += QString::fromLatin1(digits.data() + wholeLen, static_cast<qsizetype>(keep));
    }
    return out;
}

QString Fmt::group(const QString& digits) {
    QString out;
    const auto n = digits.size();
    out.reserve(n + n / 3);
    for (qsizetype i = 0; i < n; ++i) {
        // Counts from the right: seven digits get commas before positions 1 and 4, as in
        // 1,234,567. The input must be digits only, since a sign or point would be counted too.
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

QString Fmt::fixed(double value, int decimals) {
    requireDecimals(decimals);
    if (std::isnan(value)) return QStringLiteral("NaN");
    // Taken from the value before rounding, so -0.04 with one decimal keeps its minus here, unlike
    // in plainFixed().
    const bool negative = value < 0;
    if (std::isinf(value)) return negative ? QString(kMinus) + QChar(0x221E) : QString(QChar(0x221E));
    const QString text = exactAbsFixed(value, decimals);
    const auto point = text.indexOf(u'.');
    QString out = group(point < 0 ? text : text.left(point));
    if (point >= 0) out += text.mid(point);
    if (negative) out.prepend(kMinus);
    return out;
}

QString Fmt::bcm(double value) { return fixed(value, 1); }
QString Fmt::hourMeter(double value) { return fixed(value, 1); }
QString Fmt::hours(double value) { return fixed(value, 1); }
QString Fmt::loads(double value) { return fixed(value, 0); }
QString Fmt::percent(double value) { return fixed(value, 1) + u'%'; }

QString Fmt::signedChange(double value, int decimals) {
    // Zero gets a blank in the sign's place, so that its digits line up with signed figures.
    QChar sign = kFigureSpace;
    if (value > 0) sign = u'+';
    else if (value < 0) sign = kMinus;
    return sign + fixed(std::fabs(value), decimals);
}

// 950 stays 950, 2500 becomes 2.5k and 12500 becomes 13k; the decimal is dropped from ten thousand
// on.
QString Fmt::compact(double value) {
    if (std::fabs(value) < 1000) return plainFixed(value, 0);
    const double k = value / 1000;
    if (std::fabs(k) < 10) return plainFixed(k, 1) + u'k';
    return plainFixed(k, 0) + u'k';
}

QString Fmt::planHours(double value) {
    QString text = plainFixed(value, 2);
    // The longer ending is tested first and takes the point with it: 7.00 becomes 7, 7.50 becomes
    // 7.5 and 7.25 stays.
    if (text.endsWith(QLatin1String("00"))) text.chop(3);
    else if (text.endsWith(u'0')) text.chop(1);
    return text;
}

QString Fmt::mmss(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    // Minutes do not roll over into hours, and two digits are a minimum: 3725 seconds give 62:05.
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Fmt::storage(double value, int decimals) { return plainFixed(value, decimals); }

QString Fmt::widestFor() { return fixed(99999.9, 1); }

QList<double> Fmt::sharesAddingUp(const QList<double>& values, int decimals) {
    requireDecimals(decimals);
    if (values.isEmpty()) return {};
    const double f = std::pow(10.0, decimals);
    const auto n = values.size();
    QList<double> floors(n);
    QList<double> remainders(n);
    double scaledSum = 0;
    double floorSum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double scaled = values[i] * f;
        // Rounding down, also for negative values, keeps each remainder from 0 up to 1, so units
        // only ever need to be added.
        floors[i] = std::floor(scaled);
        remainders[i] = scaled - floors[i];
        scaledSum += scaled;
        floorSum += floors[i];
    }
    // The total is rounded from the unrounded sum, not from the rounded parts.
    const double target = std::round(scaledSum);
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return remainders[a] > remainders[b]; });
    // Hands the missing units to the largest remainders, earlier values first on a tie. Three
    // values of 33.33 with no decimals have floors adding up to 99 against a target of 100, so the
    // result is 34, 33, 33.
    for (auto i : order) {
        if (floorSum >= target) break;
        floors[i] += 1;
        floorSum += 1;
    }
    QList<double> out;
    out.reserve(n);
    for (double v : floors) out.append(v / f);
    return out;
}

}  // namespace qrd
