#pragma once
// The report controllers' platform seams in memory: a clipboard that keeps
// what it was given, and a sink that keeps what it was asked to save and
// answers as the test says.
#include <QByteArray>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/modules/reports/controllers/clipboard_writer.h"
#include "app/modules/reports/export/report_sink.h"

namespace qrd::fakes {

class FakeClipboardWriter final : public ClipboardWriter {
public:
    using ClipboardWriter::ClipboardWriter;
    QStringList written;
    bool fail = false;

    QFuture<void> write(const QString& text) override {
        if (fail) return failedFuture<void>(std::make_exception_ptr(std::runtime_error("The clipboard is busy.")));
        written.append(text);
        return readyFuture();
    }
};

class FakeReportSink final : public ReportSink {
public:
    explicit FakeReportSink(bool can = true) : can_(can) {}
    struct Save {
        QByteArray bytes;
        QString fileName;
    };
    QList<Save> saves;
    // What a save answers; none stands for a file that could not be written.
    std::optional<SavedReport> answer = SavedReport{QStringLiteral("Downloads"), true};
    // While set, saves wait until release().
    bool hold = false;
    QList<std::shared_ptr<QPromise<std::optional<SavedReport>>>> held;

    bool canSave() const override { return can_; }
    QFuture<std::optional<SavedReport>> save(const QByteArray& bytes, const QString& fileName) override {
        saves.append({bytes, fileName});
        if (!hold) return readyFuture(answer);
        auto p = std::make_shared<QPromise<std::optional<SavedReport>>>();
        p->start();
        held.append(p);
        return p->future();
    }
    void release() {
        auto p = held.takeFirst();
        p->addResult(answer);
        p->finish();
    }

private:
    bool can_;
};

}  // namespace qrd::fakes
