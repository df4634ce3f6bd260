/*
 * Holds the report entries as one shared list and picks from it those a user's permissions open,
 * keeping its order.
 */
#include "app/modules/reports/reports_catalogue.h"

namespace qrd {

QString labelOf(ReportCadence cadence) {
    switch (cadence) {
    case ReportCadence::everyHour: return QStringLiteral("Every hour");
    case ReportCadence::everyShift: return QStringLiteral("Every shift");
    case ReportCadence::everyDay: return QStringLiteral("Every day");
    case ReportCadence::overAPeriod: return QStringLiteral("Over a period");
    // Shares the return after the switch, which a value outside the enum would also reach.
    case ReportCadence::everyMonth: break;
    }
    return QStringLiteral("Every month");
}

namespace reports_catalogue {

const QList<ReportSpec>& all() {
    static const QList<ReportSpec> entries{kHourly, kUtilisation, kMeters, kDieselSheet, kDieselSummary,
                                           kShift,  kDaily,       kDowntime, kMonthly};
    return entries;
}

QList<ReportSpec> reportsFor(const QSet<QString>& held) {
    QList<ReportSpec> out;
    for (const ReportSpec& spec : all()) {
        // One common name is enough; an empty held set opens nothing.
        if (spec.permissions.intersects(held)) out.append(spec);
    }
    return out;
}

}  // namespace reports_catalogue

}  // namespace qrd
