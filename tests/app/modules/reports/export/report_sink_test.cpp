/*
 * Saves reports through the real SystemReportSink into folders under a temporary home and reads
 * the files back from disk. The fixture hands the sink its folder paths as callbacks and a fake
 * runner in place of a process starter. The runner records each reveal command and decides whether
 * it ends, fails or stays pending, so a test sees both halves of a save: the bytes written, then
 * the command that shows them. The last two tests leave the sink aside and start real programs
 * through SystemProcessRunner.
 */
#include "app/modules/reports/export/report_sink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

#include "app/core/reactive/futures.h"
#include "support/await_future.h"
#include "support/log_capture.h"

namespace qrd {
namespace {

// Records the commands it was asked to start; starts nothing.
class FakeRunner final : public ProcessRunner {
public:
    struct Started {
        QString program;
        QStringList arguments;
    };
    QList<Started> started;
    // Tested before hold, so a runner with both flags set fails instead of waiting.
    bool cannotStart = false;
    bool hold = false;
    // Null until a run is held, and replaced by each later held run. The test keeps access to it
    // here so that it can end the reveal itself.
    std::shared_ptr<QPromise<void>> held;

    QFuture<void> run(const QString& program, const QStringList& arguments) override {
        // Recorded before the outcome is chosen, so a command that fails to start is counted too.
        started.append({program, arguments});
        if (cannotStart) {
            return failedFuture<void>(
                std::make_exception_ptr(std::runtime_error("xdg-open could not be started: No such file or directory")));
        }
        if (hold) {
            held = std::make_shared<QPromise<void>>();
            // QFuture relies on start() to know that the work has begun. With no finish() here the
            // future stays open until the test ends it.
            held->start();
            return held->future();
        }
        return readyFuture();
    }
};

// A file that cannot be opened reads as empty. The callers compare with non-empty bytes, so a
// missing file fails their check and does not pass as a match.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

class ReportSinkTest : public ::testing::Test {
protected:
    // Must stay above the two paths below: members are initialised in declaration order, and both
    // paths are built from home_.path().
    QTemporaryDir home_;
    std::shared_ptr<FakeRunner> runner_ = std::make_shared<FakeRunner>();
    QString downloads_ = home_.path() + QStringLiteral("/Downloads");
    QString documents_ = home_.path() + QStringLiteral("/Documents");

    // The callbacks capture the fixture and read its members when called, so a test may change a
    // folder after the sink is made. The sink must not outlive the fixture.
    SystemReportSink sink(ReportSinkFlags flags = {.canSave = true}) {
        return SystemReportSink(flags, {.downloads = [this] { return downloads_; }, .documents = [this] { return documents_; }},
                                runner_);
    }
    // A save that could not write must still end without an exception and give nullopt, so the
    // failure check here holds for refused saves too. The result is read only if there is one.
    static std::optional<SavedReport> saved(SystemReportSink& s, const QByteArray& bytes, const QString& name) {
        QFuture<std::optional<SavedReport>> f = testing::awaited(s.save(bytes, name));
        EXPECT_TRUE(f.isFinished());
        EXPECT_EQ(testing::failureOf(f), nullptr);
        return f.isFinished() && f.resultCount() > 0 ? f.result() : std::nullopt;
    }
    // The names in a folder, hidden files and temporary files included.
    static QStringList namesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST(ReportFormat, LabelsExtensionsAndFileNames) {
    struct Case {
        ReportFormat format;
        const char* label;
        const char* extension;
    };
    const Case cases[] = {
        {ReportFormat::png, "Image", "png"}, {ReportFormat::pdf, "PDF", "pdf"}, {ReportFormat::docx, "Word", "docx"}};
    for (const Case& c : cases) {
        EXPECT_EQ(labelOf(c.format), c.label);
        EXPECT_EQ(extensionOf(c.format), c.extension);
    }
    EXPECT_EQ(fileName(ReportFormat::pdf, QStringLiteral("N1 hourly 2026-03-03 07h00")),
              QStringLiteral("N1 hourly 2026-03-03 07h00.pdf"));
    // Nothing is escaped here: the builders made the name safe before.
    EXPECT_EQ(fileName(ReportFormat::docx, QStringLiteral("a.b c")), QStringLiteral("a.b c.docx"));
}

TEST_F(ReportSinkTest, AMissingDownloadsFolderIsMadeAndNamedByItsLastComponent) {
    // The trailing slash is deliberate: the text after the last slash is empty, yet the folder
    // must be reported as "Downloads". It is also why the read below joins the file name without a
    // separator.
    downloads_ = home_.path() + QStringLiteral("/deep/er/Downloads/");
    SystemReportSink s = sink();
    ASSERT_FALSE(QFileInfo::exists(downloads_));
    const auto got = saved(s, "%PDF-1.4 first", QStringLiteral("NPIT hourly 2026-03-05 09h00.pdf"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->folder, QStringLiteral("Downloads"));
    EXPECT_EQ(readAll(downloads_ + QStringLiteral("NPIT hourly 2026-03-05 09h00.pdf")), "%PDF-1.4 first");
}

TEST_F(ReportSinkTest, WithoutADownloadsFolderTheDocumentsFolderTakesTheFile) {
    downloads_.clear();
    SystemReportSink s = sink();
    const auto got = saved(s, "bytes", QStringLiteral("r.png"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->folder, QStringLiteral("Documents"));
    EXPECT_EQ(readAll(documents_ + QStringLiteral("/r.png")), "bytes");
    // The same sink now finds both folders empty, so it has nowhere to write: it gives nullopt and
    // logs the reason.
    documents_.clear();
    {
        test::LogCapture log;
        EXPECT_FALSE(saved(s, "bytes", QStringLiteral("r.png")));
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("report export: "))) << log.lines().join('\n').toStdString();
    }
    // The one command is from the first save, into Documents.
    EXPECT_EQ(runner_->started.size(), 1) << "a file that was not written is not shown";
}

TEST_F(ReportSinkTest, TheSystemFoldersAreTheHomesDownloads) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home_.path().toUtf8());
    // QStandardPaths looks for the user's folder settings under this directory, so a redirected
    // HOME alone could still lead to the real Downloads folder.
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
    // Empty callbacks make the sink find the system folders by itself.
    SystemReportSink s({.canSave = true}, {}, runner_);
    const auto got = saved(s, "docx bytes", QStringLiteral("NPIT hourly 2026-03-05 09h00.docx"));
    // The environment goes back before the assertions, since a failing ASSERT leaves the test at
    // once and would pass the temporary home on to later tests.
    qputenv("HOME", home);
    // qgetenv gives an empty array for an unset variable, so an empty value is put back as unset.
    if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", config);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->folder, QStringLiteral("Downloads"));
    EXPECT_EQ(readAll(home_.path() + QStringLiteral("/Downloads/NPIT hourly 2026-03-05 09h00.docx")), "docx bytes");
}

TEST_F(ReportSinkTest, ASecondSaveOfOneNameHoldsTheSecondBytesAndLeavesNoOtherFile) {
    SystemReportSink s = sink();
    // The first text is longer on purpose: writing over it without cutting the file would leave
    // its tail behind "second".
    ASSERT_TRUE(saved(s, "the first, longer export of the report", QStringLiteral("r.pdf")));
    ASSERT_TRUE(saved(s, "second", QStringLiteral("r.pdf")));
    EXPECT_EQ(readAll(downloads_ + QStringLiteral("/r.pdf")), "second");
    EXPECT_EQ(namesIn(downloads_), QStringList{QStringLiteral("r.pdf")});
}

// A write that stops part-way (here the file size limit, as a full disk
// would) leaves the earlier export of the name whole and no scrap beside it.
TEST_F(ReportSinkTest, AFailedWriteLeavesTheEarlierFileWhole) {
    SystemReportSink s = sink();
    const QByteArray first(3000, 'a');
    ASSERT_TRUE(saved(s, first, QStringLiteral("r.docx")));
    const int revealsBefore = int(runner_->started.size());

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a file outgrows the limit. Ignored, it lets the
    // write return an error that the sink can handle.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without extra rights.
    rlimit small = before;
    // Far below the 200000 bytes of the next save, so that write begins and is then cut off.
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<SavedReport> got;
    {
        test::LogCapture log;
        got = saved(s, QByteArray(200000, 'b'), QStringLiteral("r.docx"));
        // The limit holds for the whole process, so it is lifted before anything else, such as
        // test output, has to be written.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("report export: "))) << log.lines().join('\n').toStdString();
    }
    EXPECT_FALSE(got) << "a cut file is no saved report";
    EXPECT_EQ(readAll(downloads_ + QStringLiteral("/r.docx")), first);
    EXPECT_EQ(namesIn(downloads_), QStringList{QStringLiteral("r.docx")});
    EXPECT_EQ(int(runner_->started.size()), revealsBefore);
}

TEST_F(ReportSinkTest, TheRevealCommandFollowsThePlatformFlags) {
    struct Case {
        bool windows;
        bool macOS;
        const char* program;
        bool fileNotFolder;
    };
    const Case cases[] = {
        {true, false, "explorer.exe", false},
        {true, true, "explorer.exe", false},  // Windows is asked first
        {false, true, "open", true},
        {false, false, "xdg-open", false},
    };
    for (const Case& c : cases) {
        // The runner is shared by the rows, so its list is emptied to leave one command to check
        // for each save.
        runner_->started.clear();
        SystemReportSink s = sink({.canSave = true, .isWindows = c.windows, .isMacOS = c.macOS});
        ASSERT_TRUE(saved(s, "x", QStringLiteral("NPIT hourly.pdf")));
        ASSERT_EQ(runner_->started.size(), 1);
        const auto& run = runner_->started.first();
        EXPECT_EQ(run.program, c.program) << c.windows << c.macOS;
        const QString path = downloads_ + QStringLiteral("/NPIT hourly.pdf");
        // The macOS row expects "-R" and the file itself; the others expect the folder alone, with
        // native separators for Windows. The row with both flags set takes the Windows form.
        const QStringList expected = c.fileNotFolder ? QStringList{QStringLiteral("-R"), path}
                                     : c.windows     ? QStringList{QDir::toNativeSeparators(downloads_)}
                                                     : QStringList{downloads_};
        EXPECT_EQ(run.arguments, expected) << c.program;
    }
}

TEST_F(ReportSinkTest, ARevealThatCannotStartIsLoggedAndTheSaveStillCounts) {
    runner_->cannotStart = true;
    SystemReportSink s = sink();
    test::LogCapture log;
    const auto got = saved(s, "pdf", QStringLiteral("r.pdf"));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->revealed);
    EXPECT_EQ(got->folder, QStringLiteral("Downloads"));
    // The logged line is the runner's exception text behind the "report reveal: " prefix.
    EXPECT_TRUE(log.contains(QStringLiteral("report reveal: xdg-open could not be started: No such file or directory")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(readAll(downloads_ + QStringLiteral("/r.pdf")), "pdf");

    // The same sink and name again: an earlier failed reveal must not stick.
    runner_->cannotStart = false;
    const auto shown = saved(s, "pdf", QStringLiteral("r.pdf"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->revealed);
}

TEST_F(ReportSinkTest, TheSaveWaitsForTheRevealToEnd) {
    runner_->hold = true;
    SystemReportSink s = sink();
    QFuture<std::optional<SavedReport>> f = s.save("x", QStringLiteral("r.png"));
    testing::awaited(f, 100);
    EXPECT_FALSE(f.isFinished());
    EXPECT_EQ(readAll(downloads_ + QStringLiteral("/r.png")), "x") << "the file is on disk before it is shown";
    // The pointer is set once the sink has called run(), so this line relies on the reveal having
    // begun by now.
    runner_->held->finish();
    testing::awaited(f);
    ASSERT_TRUE(f.isFinished());
    ASSERT_TRUE(f.result());
    EXPECT_TRUE(f.result()->revealed);
}

TEST(SystemProcessRunner, EndsWithTheProgramAndFailsWhenItCannotStart) {
    SystemProcessRunner runner;
    // Exit status 3 still counts as a finished run; only a program that cannot start is a failure.
    QFuture<void> ran = testing::awaited(runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}));
    ASSERT_TRUE(ran.isFinished());
    EXPECT_EQ(testing::failureOf(ran), nullptr) << "the exit status is not looked at";

    QFuture<void> missing = testing::awaited(runner.run(QStringLiteral("/nonexistent/qrd-file-browser"), {}));
    ASSERT_TRUE(missing.isFinished());
    EXPECT_NE(testing::failureOf(missing), nullptr);
}

TEST(SystemProcessRunner, PassesEachArgumentWholeWithoutAShell) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args"));
    SystemProcessRunner runner;
    // Holds a space, a semicolon, quotes and a command substitution, each of which a shell would
    // act on if the argument were pasted into a command line.
    const QString awkward = QStringLiteral("NPIT hourly; $(touch %1/owned) 'x'.pdf").arg(dir.path());
    // The "sh" after the script fills $0, so the awkward text arrives as $1 and the output path as
    // $2.
    QFuture<void> ran = testing::awaited(runner.run(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\""), QStringLiteral("sh"),
                               awkward, out}));
    ASSERT_TRUE(ran.isFinished());
    EXPECT_EQ(QString::fromUtf8(readAll(out)), awkward);
    // This file would exist if the $(touch ...) part had been run and not passed on as text.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("owned"))));
}

}  // namespace
}  // namespace qrd
