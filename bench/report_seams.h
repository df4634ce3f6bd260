#pragma once
// The report controllers' two platform seams for a benchmark: a clipboard
// that takes every text at once, and a sink that can save nothing.
#include "app/core/reactive/futures.h"
#include "app/modules/reports/controllers/clipboard_writer.h"
#include "app/modules/reports/export/report_sink.h"

namespace qrd::bench {

class QuietClipboard final : public ClipboardWriter {
public:
    QuietClipboard() : ClipboardWriter({.windowsLineEndings = true}) {}
    QFuture<void> write(const QString&) override { return readyFuture(); }
};

class NoSink final : public ReportSink {
public:
    bool canSave() const override { return false; }
    QFuture<std::optional<SavedReport>> save(const QByteArray&, const QString&) override {
        return readyFuture(std::optional<SavedReport>{});
    }
};

}  // namespace qrd::bench
