// The sheet's server read of its scope against a local backend of the
// suite's own, pinned at the demo instant, as North Pit's tally clerk: a
// shift started while that read runs keeps its lines on the sheet.
#include "logsheet_live_fixture.h"

namespace qrd::test {
namespace {

class LogsheetScopeLive : public LogsheetLive {
protected:
    // Holds the first answer to a read of the table back by ms.
    int holdFirstRead(const QString& table, int ms) {
        const QJsonObject match{{"method", "GET"},
                                {"path", "/rest/v1/" + table},
                                {"header", QJsonObject{{"name", ScopedHttpClient::kHeader},
                                                       {"value", QString::fromUtf8(scope_)}}}};
        const Answer a = be_->admin("POST", "/faults", QJsonObject{{"match", match}, {"delay_ms", ms}, {"times", 1}});
        EXPECT_EQ(a.status, 201) << a.body.constData();
        return a.json().toObject()["id"].toInt();
    }
    // Whether the rule has met its request (a rule used up is gone).
    bool met(int id) {
        for (const auto& v : be_->admin("GET", "/faults").json().toArray()) {
            const QJsonObject rule = v.toObject();
            if (rule["id"].toInt() == id) return rule["hits"].toInt() > 0;
        }
        return true;
    }
};

TEST_F(LogsheetScopeLive, AShiftStartedWhileTheServerReadRunsKeepsItsLinesOnTheSheet) {
    removeRunningShift();
    auto& sheet = openSheet();
    ASSERT_FALSE(sheet.isStarted());
    const Instant hour = sheet.selectedHour();

    // The read has the shifts (none running yet) and waits on the
    // operators while the clerk starts the shift with the night's line-up.
    const int held = holdFirstRead(QStringLiteral("operators"), 8000);
    const QFuture<void> read = sheet.loadScope(false);
    ASSERT_TRUE(waitFor([&] { return met(held); }, kWait));
    ASSERT_FALSE(read.isFinished());
    ASSERT_TRUE(valueOf(sheet.startShiftCarryingPairs())) << sheet.error().value_or(QString()).toStdString();
    ASSERT_FALSE(read.isFinished()) << "the shift must start while the read waits";
    qsizetype started = 0;
    for (const LogsheetLine& l : sheet.lines()) started += l.isLive() && LogsheetController::sameSlot(l.hourSlot, hour);
    ASSERT_EQ(started, 40);

    valueOf(read);
    qsizetype after = 0;
    for (const LogsheetLine& l : sheet.lines()) after += l.isLive() && LogsheetController::sameSlot(l.hourSlot, hour);
    EXPECT_EQ(after, 40) << "the read that began before the start dropped the shift's lines";
    EXPECT_TRUE(sheet.isStarted());

    // A change acts on the lines the sheet still holds.
    const Machine ex01 = byFleet("NPIT-EX01"), fl03 = byFleet("NPIT-FL03");
    valueOf(sheet.changeExcavator(ex01.id, fl03));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    EXPECT_EQ(liveUnder(sheet, fl03.id, hour).size(), 5);
    ASSERT_TRUE(drained());
    expectEndedOnServer(serverLines(hour, "excavator_id", ex01.id), "Changed to NPIT-FL03", ex01.id);
}

}  // namespace
}  // namespace qrd::test
