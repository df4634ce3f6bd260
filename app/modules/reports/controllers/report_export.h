#pragma once
// The last steps of every report export: the document's bytes in the chosen
// format, then the save through the file sink, the timing line and the
// failure's debug line. The controllers decide what document to write.
//
//   auto bytes = report_export::bytesOf(document, ReportFormat::pdf, capture);
//   return report_export::save(this, bytes, {.sink = sink, .name = name, .format = ReportFormat::pdf,
//                                            .timing = "report.export", .area = "hourly report export",
//                                            .done = [] { ... }});
#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/export/report_sink.h"

namespace qrd {

// Renders the report sheet as PNG bytes; none when it could not.
using ReportCapture = std::function<QFuture<std::optional<QByteArray>>()>;

namespace report_export {

// The Word or PDF writer's bytes of the document; for an image, what the
// page's capture gives (none without a capture).
QFuture<std::optional<QByteArray>> bytesOf(const ReportDocument& document, ReportFormat format,
                                           const ReportCapture& capture);

struct SaveSteps {
    std::shared_ptr<ReportSink> sink;
    // The file's name, known once the bytes are.
    std::shared_ptr<const QString> name;
    ReportFormat format = ReportFormat::pdf;
    // The timing line's opening words ("report.export", "report.export shift").
    QString timing;
    // The debug line's area ("hourly report export").
    QString area;
    // Called once the export ends, whatever its outcome.
    std::function<void()> done;
};

// The timing line of a save: "<timing> <extension> <n>B <ms>ms", with
// " failed" when the save gave none.
QString timingLine(const QString& timing, ReportFormat format, qint64 bytes, qint64 milliseconds, bool saved);

// Saves the bytes (none or empty: nothing is saved) and gives what the save
// gave. Once there were bytes, the timing line is written (while the Perf
// switch is on). A failure is logged under
// the area and answered with none; the future never fails.
QFuture<std::optional<SavedReport>> save(QObject* context, QFuture<std::optional<QByteArray>> bytes, SaveSteps steps);

}  // namespace report_export

}  // namespace qrd
