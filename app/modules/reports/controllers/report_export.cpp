/*
 * Makes a report document's bytes and carries them through a save, as a chain of futures. bytesOf
 * picks the writer by format, or the page's capture for an image, and save takes the future it
 * gives. From there control passes through the sink, the timing line and the done callback, with
 * two failure handlers at the end. The steps run at different times, so what they share (the size,
 * the timer, the save steps) lives behind shared pointers.
 */
#include "app/modules/reports/controllers/report_export.h"

#include "app/core/perf.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"
#include "app/modules/reports/export/report_docx.h"
#include "app/modules/reports/export/report_pdf.h"

namespace qrd::report_export {

QFuture<std::optional<QByteArray>> bytesOf(const ReportDocument& document, ReportFormat format,
                                           const ReportCapture& capture) {
    // A writer or capture that throws here is turned into a failed future, so the caller meets one
    // kind of failure and save()'s handlers can deal with it.
    try {
        switch (format) {
            case ReportFormat::docx:
                return readyFuture(std::optional<QByteArray>(report_docx::docxBytes(document)));
            case ReportFormat::pdf:
                return report_pdf::pdfBytes(document).then([](const QByteArray& b) { return std::optional<QByteArray>(b); });
            case ReportFormat::png:
                // Leaves the switch for the capture below, since no writer makes an image.
                break;
        }
        return capture ? capture() : readyFuture(std::optional<QByteArray>{});
    } catch (...) {
        return failedFuture<std::optional<QByteArray>>(std::current_exception());
    }
}

QString timingLine(const QString& timing, ReportFormat format, qint64 bytes, qint64 milliseconds, bool saved) {
    return QStringLiteral("%1 %2 %3B %4ms%5")
        .arg(timing, extensionOf(format))
        .arg(bytes)
        .arg(milliseconds)
        .arg(saved ? QString() : QStringLiteral(" failed"));
}

QFuture<std::optional<SavedReport>> save(QObject* context, QFuture<std::optional<QByteArray>> bytes, SaveSteps steps) {
    using Saved = std::optional<SavedReport>;
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Stays 0 when there is nothing to save, which is how the later step knows to write no timing
    // line.
    auto size = std::make_shared<qsizetype>(0);
    auto shared = std::make_shared<const SaveSteps>(std::move(steps));
    return bytes
        .then(context,
              [shared, size](const std::optional<QByteArray>& made) -> QFuture<Saved> {
                  if (!made || made->isEmpty()) return readyFuture(Saved{});
                  *size = made->size();
                  return shared->sink->save(*made, shared->name ? *shared->name : QString());
              })
        .unwrap()
        .then(context,
              [shared, size, timer](const Saved& saved) {
                  if (*size > 0) {
                      Perf::note(timingLine(shared->timing, shared->format, *size, timer->elapsed(), saved.has_value()));
                  }
                  if (shared->done) shared->done();
                  return saved;
              })
        .onFailed(context,
                  [shared](const std::exception& e) {
                      // Failures that carry a text end here as a plain none, so the catch-all
                      // handler below is passed over for them.
                      logLine(shared->area, QString::fromUtf8(e.what()));
                      if (shared->done) shared->done();
                      return Saved{};
                  })
        .onFailed(context, [shared] {
            logLine(shared->area, QStringLiteral("the export failed"));
            if (shared->done) shared->done();
            return Saved{};
        });
}

}  // namespace qrd::report_export
