/*
 * Tests how the spreadsheet decimal mark is read from the registry, at two levels.
 * SpreadsheetDecimalMark runs first against a fake query that the test answers by hand or presets,
 * which shows the sharing, caching and fallback to a point. SystemRegistryQuery then starts a real
 * process, with a shell script placed where SystemRoot leads it to look for reg.exe. Answers
 * arrive through futures, so the process tests run the event loop until the future finishes. The
 * last test joins both levels.
 */
#include "app/modules/machine_hours/registry_query.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/modules/machine_hours/machine_hours_figures.h"
#include "fakes/fake_registry_query.h"
#include "support/log_capture.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using namespace std::chrono_literals;

// Shaped like the output of a reg query: the key on one line, then name, type and data. The mark
// is the data field, here a comma.
const QString kAnswer = QStringLiteral(
    "\r\nHKEY_CURRENT_USER\\Control Panel\\International\r\n    sDecimal    REG_SZ    ,\r\n\r\n");

// Waits on the event loop until the future finishes, for at most `limit`.
template <typename T>
bool settle(const QFuture<T>& f, int limitMs = 5000) {
    return test::waitFor(f, limitMs);
}

TEST(SpreadsheetDecimalMark, TakesTheMarkFromTheQueryAndAsksOnce) {
    test::FakeRegistryQuery query;
    SpreadsheetDecimalMark mark(query);
    auto first = mark.get();
    auto second = mark.get();  // while the first is still waiting
    // Two calls to get() have led to one pending query; the second caller shares the first one's
    // wait.
    ASSERT_EQ(query.waiting(), 1);
    EXPECT_EQ(query.asked[0].key, QStringLiteral("HKCU\\Control Panel\\International"));
    EXPECT_EQ(query.asked[0].value, QStringLiteral("sDecimal"));
    EXPECT_FALSE(first.isFinished());
    // One answer finishes both futures at once, with no turn of the event loop between this call
    // and the checks.
    query.answer({.output = kAnswer});
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(first.result(), ",");
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result(), ",");
    // Kept for the controller's life.
    auto third = mark.get();
    ASSERT_TRUE(third.isFinished());
    EXPECT_EQ(third.result(), ",");
    EXPECT_EQ(query.asked.size(), 1);
}

TEST(SpreadsheetDecimalMark, EveryFailureGivesAPointAndOneLineOnlyForAFailure) {
    struct Case {
        const char* name;
        RegistryAnswer answer;
        QStringList lines;
    };
    // The first two answers carry output without an sDecimal line, which is a normal result and
    // logs nothing. The last two carry an error, and its text is logged once behind a fixed
    // prefix.
    const Case cases[] = {
        {"no sDecimal line", {.output = QStringLiteral("ERROR: The system was unable to find the specified registry key or value.\r\n")}, {}},
        {"empty output", {.output = QString()}, {}},
        {"the program failed", {.error = QStringLiteral("Process failed to start: No such file or directory")},
         {QStringLiteral("machine hours decimal mark: Process failed to start: No such file or directory")}},
        {"a timeout", {.error = QStringLiteral("reg.exe did not answer within 5 s.")},
         {QStringLiteral("machine hours decimal mark: reg.exe did not answer within 5 s.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        test::FakeRegistryQuery query;
        // With a preset the fake answers as soon as it is asked, so the future is already finished
        // when get() returns.
        query.preset = c.answer;
        SpreadsheetDecimalMark mark(query);
        auto f = mark.get();
        ASSERT_TRUE(f.isFinished());
        EXPECT_EQ(f.result(), ".");
        EXPECT_EQ(log.lines(), c.lines);
        // The fallback is cached like a real answer.
        EXPECT_EQ(mark.cached(), std::optional<QString>("."));
    }
}

TEST(SpreadsheetDecimalMark, AnAnswerAfterTheMarkIsGoneHarmsNothing) {
    test::FakeRegistryQuery query;
    QFuture<QString> f;
    {
        // The mark is destroyed at the end of this block while its query is still waiting. The
        // future lives outside the block and must still receive the comma.
        SpreadsheetDecimalMark mark(query);
        f = mark.get();
    }
    query.answer({.output = kAnswer});
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(f.result(), ",");
}

// The real query on this machine: the path comes from SystemRoot, and a
// stand-in program under it shows the full path is what runs.
class SystemRegistryQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("SystemRoot");
        // qgetenv gives an empty array both for an unset and for an empty variable, so this flag
        // is what lets TearDown tell whether to restore or to unset it.
        hadValue_ = qEnvironmentVariableIsSet("SystemRoot");
    }
    void TearDown() override {
        if (hadValue_) {
            qputenv("SystemRoot", saved_);
        } else {
            qunsetenv("SystemRoot");
        }
    }
    // Writes System32/reg.exe under a temporary root as a shell script.
    void standIn(const QByteArray& body) {
        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void.
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("System32");
        QFile f(dir_.filePath("System32/reg.exe"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // Closing flushes the script to disk, and it must come before the run: Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        // A newly created file has no execute permission, so the owner's is added here.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        qputenv("SystemRoot", dir_.path().toLocal8Bit());
    }

    QTemporaryDir dir_;
    QByteArray saved_;
    bool hadValue_ = false;
};

TEST_F(SystemRegistryQueryTest, WithoutSystemRootItAnswersAnError) {
    qunsetenv("SystemRoot");
    EXPECT_EQ(SystemRegistryQuery::programPath(), std::nullopt);
    SystemRegistryQuery query;
    auto f = query.query("HKCU\\Control Panel\\International", "sDecimal");
    ASSERT_TRUE(settle(f));
    // output is an optional; an error leaves it without a value, which differs from an empty text.
    EXPECT_FALSE(f.result().output);
    EXPECT_FALSE(f.result().error.isEmpty());
}

TEST_F(SystemRegistryQueryTest, AMissingProgramAnswersAnError) {
    ASSERT_TRUE(dir_.isValid());
    // The root exists but holds no System32/reg.exe, so the path can be built and the start itself
    // is what fails.
    qputenv("SystemRoot", dir_.path().toLocal8Bit());
    SystemRegistryQuery query;
    auto f = query.query("HKCU\\Control Panel\\International", "sDecimal");
    ASSERT_TRUE(settle(f));
    EXPECT_FALSE(f.result().output);
    EXPECT_FALSE(f.result().error.isEmpty());
}

TEST_F(SystemRegistryQueryTest, RunsTheProgramUnderSystemRootWithTheArguments) {
    // The script gets the arguments query, key, /v and value name. It prints $4 in a
    // registry-style line, which yields "    sDecimal    REG_SZ    ,", and then echoes the first
    // three joined by bars so that the test can check them.
    standIn("printf '    %s    REG_SZ    ,\\n' \"$4\"; echo \"$1|$2|$3\"");
    SystemRegistryQuery query;
    auto f = query.query("HKCU\\Control Panel\\International", "sDecimal");
    EXPECT_FALSE(f.isFinished());  // it does not wait for the program
    ASSERT_TRUE(settle(f));
    ASSERT_TRUE(f.result().output) << f.result().error.toStdString();
    EXPECT_EQ(decimalMarkFromRegQuery(*f.result().output), std::optional<QString>(","));
    EXPECT_TRUE(f.result().output->contains("query|HKCU\\Control Panel\\International|/v"));
}

TEST_F(SystemRegistryQueryTest, AHungProgramIsStoppedAtTheLimit) {
    standIn("sleep 30");
    SystemRegistryQuery query(Scheduler::system(), 300ms);
    QElapsedTimer t;
    t.start();
    auto f = query.query("HKCU\\Control Panel\\International", "sDecimal");
    ASSERT_TRUE(settle(f, 10000));
    // The bound sits far above the 300 ms limit to allow for a slow machine, yet far below the
    // script's 30 s sleep, so passing shows that the sleep was not waited out.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(f.result().output);
    // The message gives the configured limit in seconds: 300 ms reads as 0.3 s.
    EXPECT_EQ(f.result().error, QStringLiteral("reg.exe did not answer within 0.3 s."));
}

TEST_F(SystemRegistryQueryTest, TheMarkFromAHungQueryIsAPoint) {
    standIn("sleep 30");
    test::LogCapture log;
    SystemRegistryQuery query(Scheduler::system(), 200ms);
    SpreadsheetDecimalMark mark(query);
    auto f = mark.get();
    ASSERT_TRUE(settle(f, 10000));
    // The time limit reaches the mark as an ordinary error answer, so the future still finishes
    // with a usable value.
    EXPECT_EQ(f.result(), ".");
    EXPECT_TRUE(log.contains("machine hours decimal mark: reg.exe did not answer within 0.2 s."));
}

}  // namespace
}  // namespace qrd
