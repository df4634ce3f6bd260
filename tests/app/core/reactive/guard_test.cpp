/*
 * Checks the guards that keep exceptions from escaping into Qt. guarded() wraps a callable for a
 * later call such as a slot, while guard() and guardReporting() run one at once. A failure is
 * logged under the given context, and it reaches the user through the reporter when it is a
 * UserFacingError or when guardReporting() supplies a sentence.
 */
#include "app/core/reactive/guard.h"

#include "app/core/reactive/observable.h"
#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace qrd {
namespace {


struct Reported {
    QString title, sentence;
};

struct GuardTest : ::testing::Test {
    QList<Reported> reported;
    Guard::Reporter old;
    void SetUp() override {
        // setReporter() hands back the previous reporter. The new one captures this fixture, so
        // TearDown() must restore the old one before the fixture is destroyed.
        old = Guard::setReporter([this](const QString& t, const QString& s) { reported.append({t, s}); });
    }
    void TearDown() override { Guard::setReporter(old); }
};

TEST_F(GuardTest, AnExceptionThrownInASlotIsCaughtAndLoggedAsOneLine) {
    test::LogCapture log;
    ObservableSignal emitter;
    QObject::connect(&emitter, &ObservableSignal::changed, &emitter,
                     guarded(QStringLiteral("sync failed"), [] { throw std::runtime_error("host unreachable"); }));
    emit emitter.changed();  // would terminate the program if the exception got out
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("sync failed: host unreachable")});
    EXPECT_TRUE(reported.isEmpty());  // a technical failure is only logged
}

TEST_F(GuardTest, AUserFacingFailureIsAlsoReportedAsAWholeSentence) {
    test::LogCapture log;
    const bool ok = guard(QStringLiteral("logsheet"), [] {
        throw UserFacingError(QStringLiteral("That did not go through"),
                              QStringLiteral("Recording a load needs logsheet.capture at this site."));
    });
    // guard() reports failure through its result, so the caller can carry on without a try block
    // of its own.
    EXPECT_FALSE(ok);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].title, QStringLiteral("That did not go through"));
    EXPECT_EQ(reported[0].sentence, QStringLiteral("Recording a load needs logsheet.capture at this site."));
    EXPECT_TRUE(log.contains(QStringLiteral("logsheet: Recording a load needs logsheet.capture at this site.")));
}

TEST_F(GuardTest, GuardReportingTellsTheUserItsOwnSentenceAndLogsTheDetail) {
    test::LogCapture log;
    // An int is not a std::exception and has no message, so the log falls back to a fixed text
    // while the user still sees the given sentence.
    guardReporting(QStringLiteral("report export"), QStringLiteral("Export failed"),
                   QStringLiteral("The report could not be saved."), [] { throw 42; });
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].sentence, QStringLiteral("The report could not be saved."));
    EXPECT_TRUE(log.contains(QStringLiteral("report export: an unknown error was thrown")));
}

TEST_F(GuardTest, ASucceedingCallReturnsTrueAndLogsNothing) {
    test::LogCapture log;
    int calls = 0;
    EXPECT_TRUE(guard(QStringLiteral("x"), [&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

}  // namespace
}  // namespace qrd
