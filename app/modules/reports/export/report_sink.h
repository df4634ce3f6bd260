#pragma once
// Where an exported report goes: the three export formats with their labels
// and file extensions, the sink seam every report controller saves through,
// and the desktop's own sink, which writes the file into the user's
// downloads folder (else the documents folder) and then shows that folder in
// the system's file browser.
//
//   const QString name = fileName(ReportFormat::pdf, document.baseName);
//   sink.save(bytes, name).then([](std::optional<SavedReport> saved) { ... });
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/records/enums.h"

namespace qrd {

// The formats in the order the report pages list them.
enum class ReportFormat { png, pdf, docx };

template <>
struct EnumTraits<ReportFormat> {
    static constexpr std::string_view typeName = "ReportFormat";
    static constexpr std::string_view list = "png, pdf, docx";
};

// "Image", "PDF", "Word".
QString labelOf(ReportFormat format);
// "png", "pdf", "docx".
QString extensionOf(ReportFormat format);
// The base name, ".", and the format's extension; nothing is escaped (the
// document builders made the base name safe already).
QString fileName(ReportFormat format, const QString& base);

// Where a saved report went.
struct SavedReport {
    QString folder{};       // the last component of the folder's path, never the whole path
    bool revealed = false;  // the file browser was started on it

    bool operator==(const SavedReport&) const = default;
};

class ReportSink {
public:
    virtual ~ReportSink() = default;
    // Whether files can be saved here at all; the controllers do not export
    // when they cannot.
    virtual bool canSave() const = 0;
    // Writes the bytes under the file name; none when the file could not be
    // written. The future never fails.
    virtual QFuture<std::optional<SavedReport>> save(const QByteArray& bytes, const QString& fileName) = 0;
};

// The platform the sink runs on. A sink with every flag clear saves nothing.
struct ReportSinkFlags {
    bool canSave = false;
    bool isWindows = false;
    bool isMacOS = false;
};

// The folders a report may go to; an empty text means the platform has none.
struct ReportFolders {
    std::function<QString()> downloads;
    std::function<QString()> documents;

    // The platform's (QStandardPaths).
    static ReportFolders system();
};

// Starts one program with its arguments, straight (no shell in between).
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Finishes when the program has ended, whatever its exit status; fails
    // when it could not be started. Never blocks the event loop.
    virtual QFuture<void> run(const QString& program, const QStringList& arguments) = 0;
};

// Over QProcess.
class SystemProcessRunner final : public ProcessRunner {
public:
    QFuture<void> run(const QString& program, const QStringList& arguments) override;
};

// The desktop's sink. Each save is independent; two saves of one name
// replace each other, the later wins.
class SystemReportSink final : public ReportSink {
public:
    // folders, runner: none takes the platform's.
    explicit SystemReportSink(ReportSinkFlags flags = {}, ReportFolders folders = {},
                              std::shared_ptr<ProcessRunner> runner = {});

    const bool isWindows;
    const bool isMacOS;

    bool canSave() const override { return canSave_; }
    // Makes the folder when it is missing, writes the bytes to a temporary
    // file beside the target and renames it over the target only once they
    // are all on disk, so a failed write leaves an earlier file of the name
    // as it was. Then shows the folder and waits until the command that
    // shows it has ended; a command that cannot start is logged
    // ("report reveal: ") and the save still counts. A failed write is
    // logged ("report export: ") and gives none.
    QFuture<std::optional<SavedReport>> save(const QByteArray& bytes, const QString& fileName) override;

    // The command that shows a saved file: explorer.exe with its folder on
    // Windows, open -R with the file on macOS, else xdg-open with its folder.
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    Command revealCommand(const QString& folder, const QString& path) const;

private:
    const bool canSave_;
    ReportFolders folders_;
    std::shared_ptr<ProcessRunner> runner_;
};

}  // namespace qrd
