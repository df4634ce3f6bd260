/*
 * Checks that with Perf::enabled false the perf helpers write no log line, while slow() still runs
 * its body once and passes the result through, including for a body that returns nothing.
 */
#include "app/core/perf.h"

#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace qrd {
namespace {

// Qt's message handler is a plain function and can't carry the fixture, so it reaches the current
// test's lines through this pointer.
QStringList* captured = nullptr;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (captured) captured->append(message);
}

class PerfOff : public ::testing::Test {
protected:
    void SetUp() override {
        captured = &lines_;
        previous_ = qInstallMessageHandler(capture);
    }
    void TearDown() override {
        // Put the old handler back before lines_ goes away with the fixture.
        qInstallMessageHandler(previous_);
        captured = nullptr;
    }
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(PerfOff, IsOffInTheShippedConfiguration) { EXPECT_FALSE(Perf::enabled); }

TEST_F(PerfOff, NoteWritesNothing) {
    Perf::note(QStringLiteral("report.hourly site=s1 took=12ms"));
    EXPECT_TRUE(lines_.isEmpty());
}

TEST_F(PerfOff, SlowRunsTheBodyOnceAndReturnsItsResult) {
    int runs = 0;
    const int result = Perf::slow("slow.build.PlanCard", [&] {
        ++runs;
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(runs, 1);
    Perf::slow("slow.build.Chart", [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(lines_.isEmpty());
}

}  // namespace
}  // namespace qrd
