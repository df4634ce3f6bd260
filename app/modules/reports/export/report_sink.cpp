/*
 * Saves a finished report on disk and then points the system's file browser at it.
 * SystemReportSink::save runs in two stages: folderFor and writeWhole put the bytes in place, then
 * the command from revealCommand goes to the process runner. The helpers of the first stage report
 * trouble by throwing, and save turns that into a log line and an empty result. Trouble in the
 * second stage comes back through the runner's future and costs just the revealed flag, since the
 * file is already written by then.
 */
#include "app/modules/reports/export/report_sink.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

#include "app/core/reactive/futures.h"
#include "app/core/reactive/guard.h"

namespace qrd {

// The switch names every format and has no default, so a compiler can warn when a new one is
// added; a value outside the enum falls through to a null string.
QString labelOf(ReportFormat format) {
    switch (format) {
        case ReportFormat::png: return QStringLiteral("Image");
        case ReportFormat::pdf: return QStringLiteral("PDF");
        case ReportFormat::docx: return QStringLiteral("Word");
    }
    return QString();
}

QString extensionOf(ReportFormat format) {
    switch (format) {
        case ReportFormat::png: return QStringLiteral("png");
        case ReportFormat::pdf: return QStringLiteral("pdf");
        case ReportFormat::docx: return QStringLiteral("docx");
    }
    return QString();
}

QString fileName(ReportFormat format, const QString& base) { return base + QLatin1Char('.') + extensionOf(format); }

ReportFolders ReportFolders::system() {
    return {.downloads = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); },
            .documents = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }};
}

// ---- the process runner -----------------------------------------------------

QFuture<void> SystemProcessRunner::run(const QString& program, const QStringList& arguments) {
    // QPromise can be moved but not copied, and both handlers below need it, so they share it;
    // their copies go when the process object is deleted.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Without a parent, because it must outlive this call. Whichever handler ends the wait deletes
    // it, through deleteLater, as the handler runs inside one of the process's own signals.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // The file browser keeps nothing of ours open: its output goes nowhere.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto done = std::make_shared<bool>(false);
    // The exit code and status are ignored: a program that ran and failed still finishes the
    // future normally.
    QObject::connect(process, &QProcess::finished, process, [process, promise, done](int, QProcess::ExitStatus) {
        if (*done) return;
        *done = true;
        promise->finish();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, promise, done, program](QProcess::ProcessError e) {
        // Only a start that failed ends the wait here: a crash or a time-out
        // of a running program is followed by finished.
        if (*done || e != QProcess::FailedToStart) return;
        *done = true;
        // The exception has to be stored before finish(), after which the promise takes no more
        // results.
        promise->setException(std::make_exception_ptr(std::runtime_error(
            QStringLiteral("%1 could not be started: %2").arg(program, process->errorString()).toStdString())));
        promise->finish();
        process->deleteLater();
    });
    // Started last, with both handlers connected, because a failed start may be signalled from
    // within start() itself.
    process->start();
    return future;
}

// ---- the system sink --------------------------------------------------------

SystemReportSink::SystemReportSink(ReportSinkFlags flags, ReportFolders folders, std::shared_ptr<ProcessRunner> runner)
    : isWindows(flags.isWindows),
      isMacOS(flags.isMacOS),
      canSave_(flags.canSave),
      folders_(std::move(folders)),
      runner_(runner ? std::move(runner) : std::make_shared<SystemProcessRunner>()) {
    // Each folder source is filled in separately, so a caller may replace one and keep the
    // platform's other. Afterwards both can be called, which folderFor relies on.
    const ReportFolders platform = ReportFolders::system();
    if (!folders_.downloads) folders_.downloads = platform.downloads;
    if (!folders_.documents) folders_.documents = platform.documents;
}

SystemReportSink::Command SystemReportSink::revealCommand(const QString& folder, const QString& path) const {
    // Qt paths use forward slashes, while Explorer expects backslashes. Windows is tested first,
    // so it wins if both flags are set.
    if (isWindows) return {QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(folder)}};
    if (isMacOS) return {QStringLiteral("open"), {QStringLiteral("-R"), path}};
    return {QStringLiteral("xdg-open"), {folder}};
}

namespace {

QString folderFor(const ReportFolders& folders) {
    QString folder = folders.downloads();
    if (folder.isEmpty()) folder = folders.documents();
    if (folder.isEmpty()) {
        throw std::runtime_error("This computer has neither a downloads nor a documents folder to save the report in.");
    }
    // Cleaning drops a trailing slash; save needs that, because QFileInfo::fileName() of
    // "/home/x/Downloads/" is empty, but of "/home/x/Downloads" it is "Downloads".
    return QDir::cleanPath(folder);
}

// The bytes land under the name only once they are all on disk: QSaveFile
// writes a temporary file in the same folder, flushes it and renames it
// over the old file, which is left as it was when anything fails.
void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            QStringLiteral("%1 could not be opened for writing: %2").arg(path, file.errorString()).toStdString());
    }
    if (file.write(bytes) != bytes.size()) {
        // The error text is read before the write is cancelled, so that it still describes the
        // failed write.
        const QString why = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(QStringLiteral("%1 could not be written: %2").arg(path, why).toStdString());
    }
    if (!file.commit()) {
        throw std::runtime_error(
            QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace

QFuture<std::optional<SavedReport>> SystemReportSink::save(const QByteArray& bytes, const QString& name) {
    QString folder;
    QString path;
    try {
        folder = folderFor(folders_);
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error(QStringLiteral("The folder %1 could not be made.").arg(folder).toStdString());
        }
        path = QDir(folder).filePath(name);
        writeWhole(path, bytes);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("report export"), QString::fromUtf8(e.what()));
        return readyFuture(std::optional<SavedReport>{});
    }
    const QString shown = QFileInfo(folder).fileName();
    const Command command = revealCommand(folder, path);
    QFuture<void> revealed;
    // A runner may throw instead of returning a failed future; both are brought into one future so
    // that the handlers below deal with them alike.
    try {
        revealed = runner_->run(command.program, command.arguments);
    } catch (...) {
        revealed = failedFuture<void>(std::current_exception());
    }
    // The order of the handlers matters: the first takes standard exceptions and logs their text,
    // the second takes whatever else is left. Reversed, the general one would swallow them all.
    return revealed.then([shown] { return std::optional<SavedReport>(SavedReport{shown, true}); })
        .onFailed([shown](const std::exception& e) {
            logLine(QStringLiteral("report reveal"), QString::fromUtf8(e.what()));
            return std::optional<SavedReport>(SavedReport{shown, false});
        })
        .onFailed([shown] {
            logLine(QStringLiteral("report reveal"), QStringLiteral("the file browser could not be started"));
            return std::optional<SavedReport>(SavedReport{shown, false});
        });
}

}  // namespace qrd
