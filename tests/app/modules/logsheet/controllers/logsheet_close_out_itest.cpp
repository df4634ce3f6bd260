// Closing out North Pit's running shift in its last hour through the
// logsheet controller against a local backend of the suite's own, as the
// tally clerk, with no sync service (so the gates count the device as
// connected): the owed hours settled and every closing reading taken with
// the server up; then, cut off, loads on trucks already read and a rollover,
// and the shift sent up, which locks the sheet at once. Opened again over the
// same folder, no scope read unlocks it while the sign-off waits, and once
// the server takes the queue it holds every capture and then the shift sent up.
#include <QSet>
#include "logsheet_live_fixture.h"

namespace qrd::test {
namespace {

class LogsheetCloseOutLive : public LogsheetLive {
protected:
    void SetUp() override {
        clock_ = QDateTime(QDate(2026, 3, 5), QTime(17, 10));
        LogsheetLive::SetUp();
    }
    QString runningShiftId() {
        const QJsonArray running = rows("shifts?select=id&status=eq.in_progress&site_id=eq." + kNorthPit);
        EXPECT_EQ(running.size(), 1);
        return running.isEmpty() ? QString() : running[0].toObject()["id"].toString();
    }
    QString serverStatus(const QString& shiftId) {
        const QJsonArray s = rows("shifts?select=status&id=eq." + shiftId);
        return s.isEmpty() ? QString() : s[0].toObject()["status"].toString();
    }
    int onServer(const QString& table, const QStringList& ids) {
        int found = 0;
        for (qsizetype i = 0; i < ids.size(); i += 40)
            found += int(rows(table + "?select=id&id=in.(" + ids.mid(i, 40).join(',') + ")").size());
        return found;
    }
};

TEST_F(LogsheetCloseOutLive, ASignOffKeptOfflineLocksTheSheetAndLandsAfterEveryCapture) {
    const QString shiftId = runningShiftId();
    auto& sheet = openSheet();
    ASSERT_TRUE(sheet.isStarted());
    ASSERT_EQ(sheet.shiftId(), shiftId);
    const Instant last = sheet.selectedHour();
    ASSERT_EQ(last.toLocal().time().hour(), 17);
    const Machine unit = byFleet("NPIT-EX01");

    // The hours the shift summary says are owed are settled as stood on EX01.
    const QList<Instant> owedHours = sheet.shiftSummary().owedHours;
    ASSERT_FALSE(owedHours.isEmpty()) << "the demo's running shift owes hours by the last hour";
    EXPECT_EQ(sheet.gateInputs().hoursOwed, int(owedHours.size()));
    EXPECT_EQ(valueOf(sheet.settleHours(owedHours, {unit.id}, QStringLiteral("Waiting for trucks"))),
              int(owedHours.size()))
        << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(sheet.gateInputs().hoursOwed, 0);
    // The closing round.
    const QList<Machine> owing = sheet.machinesNeedingClosing();
    ASSERT_FALSE(owing.isEmpty());
    for (const Machine& m : owing) {
        const auto known = sheet.lastReadingFor(m.id);
        const double value = (known ? known->first : 1000) + 10.8;
        ASSERT_TRUE(valueOf(sheet.recordReading(m.id, MeterKind::closing, "", value, std::nullopt, MeterSource::typed,
                                                false, std::nullopt, std::nullopt, std::nullopt, false)))
            << m.fleetNo.toStdString() << ": " << sheet.error().value_or(QString()).toStdString();
    }
    EXPECT_TRUE(sheet.machinesNeedingClosing().isEmpty());
    ASSERT_TRUE(drained());
    ASSERT_EQ(sheet.closeOutPhase(), CloseOutPhase::ready) << sheet.closeOutBlock().value_or(QString()).toStdString() << " / " << sheet.error().value_or(QString()).toStdString();

    // Cut off: loads on trucks already read, a rollover, and the sign-off.
    const int cut = fault({});
    const QSet<QString> txBefore = [&] {
        QSet<QString> ids;
        for (const ProductionTransaction& t : sheet.tx()) ids.insert(t.id);
        return ids;
    }();
    const QList<LogsheetLine> onLast = sheet.lastLinesOf(unit.id, last);
    ASSERT_GE(onLast.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const Machine truck = *sheet.machine(onLast[i].truckId);
        ASSERT_TRUE(sheet.liveReading(truck.id, MeterKind::closing)) << "the truck was read";
        recordLoadsAt(last, unit.id, truck, 2);
    }
    QStringList offlineTx;
    for (const ProductionTransaction& t : sheet.tx())
        if (!txBefore.contains(t.id)) offlineTx << t.id;
    ASSERT_EQ(offlineTx.size(), 4);
    const Machine dozer = byFleet("NPIT-DZ02");
    const double from = sheet.lastReadingFor(dozer.id).value_or(std::pair(2000.0, last)).first;
    ASSERT_TRUE(valueOf(sheet.saveRollover(dozer.id, from, from + 1.5, 300, QStringLiteral("Dump 4"), std::nullopt)))
        << sheet.error().value_or(QString()).toStdString();
    QString rolloverId;
    for (const Rollover& r : sheet.rolloversOnShift())
        if (r.machineId == dozer.id) rolloverId = r.id;
    ASSERT_FALSE(rolloverId.isEmpty());

    valueOf(sheet.submitForApproval());
    EXPECT_FALSE(sheet.error()) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(sheet.status(), ShiftStatus::pending_approval) << "sent up at once on this device";
    EXPECT_EQ(sheet.reasonFor(last), sheet.lockedReason()) << "the sheet refuses captures";
    EXPECT_EQ(serverStatus(shiftId), "in_progress");

    // Opened again over the folder: the server reads again, but the shift's
    // write is held back, so a scope read brings the server's running shift.
    closeSheet();
    const int shiftWrites = fault(QJsonObject{{"method", "POST"}, {"path", "/rest/v1/shifts*"}});
    lift(cut);
    auto& again = openSheet();
    EXPECT_EQ(again.status(), ShiftStatus::pending_approval) << "a scope read unlocked the sheet";
    EXPECT_EQ(again.reasonFor(last), again.lockedReason());
    ASSERT_TRUE(waitFor([&] { return onServer("rollovers", {rolloverId}) == 1; }, 60000))
        << "the captures go ahead of the held sign-off";
    EXPECT_EQ(serverStatus(shiftId), "in_progress");
    valueOf(again.loadScope(false));
    EXPECT_EQ(again.status(), ShiftStatus::pending_approval) << "a second scope read unlocked the sheet";

    // The server whole: the sign-off lands after every capture (a clerk's
    // capture into a shift sent up would have been refused).
    lift(shiftWrites);
    ASSERT_TRUE(drained());
    EXPECT_TRUE(waitFor([&] { return serverStatus(shiftId) == "pending_approval"; }, 60000))
        << "the shift is " << serverStatus(shiftId).toStdString() << " on the server";
    EXPECT_EQ(onServer("production_transactions", offlineTx), 4);
    EXPECT_EQ(onServer("rollovers", {rolloverId}), 1);
    // Only the closings this test took: the demo mine may hold a machine
    // already closed on this shift.
    QSet<QString> owed;
    for (const Machine& m : owing) owed.insert(m.id);
    QStringList closings;
    for (const MachineMeterReading& r : again.readings())
        if (r.shiftId == shiftId && r.kind == MeterKind::closing && owed.contains(r.machineId)) closings << r.id;
    EXPECT_EQ(onServer("machine_meter_readings", closings), int(closings.size()));
    EXPECT_EQ(int(closings.size()), int(owing.size()));
    EXPECT_EQ(again.status(), ShiftStatus::pending_approval);
}

}  // namespace
}  // namespace qrd::test
