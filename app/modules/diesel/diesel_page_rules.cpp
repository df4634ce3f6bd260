/*
 * Turns figures into the words, widths and warning flags that the diesel page shows, without
 * keeping any state between calls. The column list is built once and shared; the widths are worked
 * out by walking it in order, so widths and columns match by index.
 */
#include "app/modules/diesel/diesel_page_rules.h"

#include <QLocale>

#include <QStringList>
#include <cmath>

#include "app/core/fmt.h"
#include "app/modules/diesel/diesel_entry_rules.h"

namespace qrd {

using diesel_entry_rules::dieselNumber;

const QList<DieselCol>& dieselCols() {
    // The minimum widths add up to 824 and the flex shares to 10. kDieselGridMin and the divisor
    // in dieselColWidths repeat these sums, so a changed column means changing them too.
    static const QList<DieselCol> cols{
        {QStringLiteral("TIME"), 52, 0, false},    {QStringLiteral("FLEET / REG"), 84, 2, false},
        {QStringLiteral("TYPE"), 64, 1, false},    {QStringLiteral("COMPANY"), 76, 2, false},
        {QStringLiteral("HR/ODO"), 72, 0, true},   {QStringLiteral("WORK"), 64, 1, false},
        {QStringLiteral("BEFORE"), 100, 1, true},  {QStringLiteral("AFTER"), 100, 1, true},
        {QStringLiteral("LITRES"), 68, 0, true},   {QStringLiteral("DRIVER"), 80, 2, false},
        {QString(), 64, 0, false},
    };
    return cols;
}

QList<double> dieselColWidths(double available) {
    const double spare = available - kDieselGridMin;
    QList<double> out;
    out.reserve(dieselCols().size());
    // With 924 available 100 is spare: COMPANY, flex 2, grows by 20 to 96 and TIME stays at 52. At
    // 824 or less the columns keep their minimum.
    for (const DieselCol& c : dieselCols()) out << (spare > 0 ? c.minWidth + c.flex * spare / 10 : c.minWidth);
    return out;
}

namespace diesel_page {

PercentFull percentFull(double stockL, double capacityL) {
    const double fraction = stockL / capacityL;
    const long p = std::lround(fraction * 100);
    // The warning tests the exact fraction, not the rounded figure: 1248 of 5000 L is 24.96%,
    // reads "25% full" and still warns.
    return {QStringLiteral("%1% full").arg(p), fraction < 0.25 || stockL > capacityL};
}

QString checksText(int count) {
    return count == 1 ? QStringLiteral("1 check") : QStringLiteral("%1 checks").arg(count);
}

GapFigure gapFigure(std::optional<double> gapL) {
    if (!gapL) return {QStringLiteral("—"), QStringLiteral("pumped less issued"), Badge::none};
    const double gap = *gapL;
    if (std::abs(gap) < 0.5) return {QStringLiteral("0"), QStringLiteral("the pump and the fills agree"), Badge::ties};
    // A whole gap such as 12 is written without decimals, 12.3 with one.
    const bool whole = gap == std::round(gap);
    return {Fmt::signedChange(gap, whole ? 0 : 1),
            gap > 0 ? QStringLiteral("pumped, on no line") : QStringLiteral("more on the sheet than pumped"),
            Badge::check};
}

SignedChip signedChip(int fillsSinceSigned, const QString& signer, const QDateTime& signedAtLocal) {
    if (fillsSinceSigned <= 0) {
        return {QStringLiteral("Signed · %1 · %2").arg(signer, signedAtLocal.toString(QStringLiteral("HH:mm"))), false};
    }
    return {fillsSinceSigned == 1 ? QStringLiteral("Signed · 1 fill since")
                                  : QStringLiteral("Signed · %1 fills since").arg(fillsSinceSigned),
            true};
}

// The C locale gives English day and month names whatever the computer's language.
QString dayLabel(const QDateTime& local) { return QLocale::c().toString(local, QStringLiteral("ddd d MMM")); }

QString periodLine(const QString& shiftName, const QDateTime& start, const QDateTime& end) {
    return QStringLiteral("%1 · %2 %3 → %4")
        .arg(shiftName, dayLabel(start), start.toString(QStringLiteral("HH:mm")), end.toString(QStringLiteral("HH:mm")));
}

QString doneOf(int done, int counted) { return QStringLiteral("%1 of %2 done").arg(done).arg(counted); }

}  // namespace diesel_page
}  // namespace qrd
