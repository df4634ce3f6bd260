#pragma once
// The shift report as a document: the verdict and the facts at a glance,
// production by hour, the streams against plan, the excavators and trucks,
// the stops, the fleet groups, diesel and the hand-over, with the four
// report plots (by hour, the streams, the diggers, downtime by cause) and a
// stamp while the shift is not signed off. Pure functions: the same report
// always gives the same document; every date and clock time is read from
// the instant's own fields, without a zone conversion.
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/shift_report_figures.h"

namespace qrd::shift_report_document {

// "Tue 02/06/2026 · Day shift · Crew B · 06:00–18:00 · In progress"; the
// status word only with `status` (the page shows it as a chip of its own).
QString shiftSubtitle(const ShiftReport& report, bool status = true);

// The document. Entry i of `plotPngs`, when there is one and it is not
// none, is the captured picture of plot i; `provenance` closes the footer
// when it is not blank.
ReportDocument shiftReportDocument(const ShiftReport& report, const QList<std::optional<QByteArray>>& plotPngs,
                                   const QString& provenance);

// The four plots, none with a picture: 0 BCM by hour, 1 each stream against
// its plan, 2 BCM by digger, 3 downtime minutes by cause.
QList<DocPlot> shiftReportPlots(const ShiftReport& report);

}  // namespace qrd::shift_report_document
