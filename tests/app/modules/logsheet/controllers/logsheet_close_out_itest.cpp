// Closing out North Pit's running shift in its last hour through the
// logsheet controller against a local backend of the suite's own, as the
// tally clerk, with no sync service (so the gates count the device as
// connected): the owed hours settled and every closing reading taken with
// the server up; then, cut off, loads on trucks already read and a rollover,
// and the shift sent up, which locks the sheet at once. Opened again over the
// same folder, no scope read unlocks it while the sign-off waits, and once
// the server takes the queue it holds every capture and then the shift sent up.
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include "logsheet_live_fixture.h"
#include "support/kill_outright.h"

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

// The same close-out by a program of its own over the test's folder, with the
// sheet's clock pinned at 17:10 and no sync service: the program is killed
// once the shift is sent up offline and started again before the server is
// back.
class LogsheetCloseOutProbe : public LogsheetCloseOutLive {
protected:
    // One run of the probe; its output is read as it runs.
    struct Run {
        QProcess process;
        QList<QByteArray> lines;
        QByteArray partial;

        void pump() {
            process.waitForReadyRead(20);
            partial += process.readAllStandardOutput();
            for (qsizetype at = partial.indexOf('\n'); at >= 0; at = partial.indexOf('\n')) {
                lines.append(partial.left(at));
                partial.remove(0, at + 1);
            }
        }
        // Waits until a line starting with the prefix comes (after `from`
        // lines); its index, or -1 when the probe stopped or the time ran out.
        qsizetype awaitLine(const QByteArray& prefix, qsizetype from = 0, int ms = 120000) {
            QElapsedTimer t;
            t.start();
            for (;;) {
                for (qsizetype i = from; i < lines.size(); ++i)
                    if (lines[i].startsWith(prefix)) return i;
                if (t.elapsed() > ms) return -1;
                if (process.state() != QProcess::Running) {
                    if (process.bytesAvailable() == 0 && partial.isEmpty()) return -1;
                }
                pump();
            }
        }
        QList<QByteArray> values(const QByteArray& prefix) const {
            QList<QByteArray> out;
            for (const QByteArray& l : lines)
                if (l.startsWith(prefix + ' ')) out.append(l.mid(prefix.size() + 1));
            return out;
        }
        QByteArray value(const QByteArray& prefix) const {
            const QList<QByteArray> v = values(prefix);
            return v.isEmpty() ? QByteArray() : v.last();
        }
        // Waits for the probe to end; false when it failed or hung.
        bool finish(int ms = 180000) {
            QElapsedTimer t;
            t.start();
            while (process.state() == QProcess::Running && t.elapsed() < ms) pump();
            if (process.state() == QProcess::Running) {
                process.kill();
                process.waitForFinished(10000);
                return false;
            }
            pump();
            if (!partial.isEmpty()) lines.append(std::exchange(partial, {}));
            return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        }
        void kill() {
            killOutright(process);
            process.waitForFinished(10000);
        }
        QByteArray errors() { return process.readAllStandardError().right(2000); }
    };

    std::unique_ptr<Run> start(const char* step) {
        auto run = std::make_unique<Run>();
        run->process.setProcessChannelMode(QProcess::SeparateChannels);
        run->process.start(QStringLiteral(QRD_LOGSHEET_CLOSE_OUT),
                           {folder_.path(), own_->info.url, own_->info.publicKey, user_, QString::fromUtf8(token_),
                            kNorthPit, QString::fromUtf8(scope_), clock_.toString(Qt::ISODate),
                            QStringLiteral("NPIT-EX01"), QStringLiteral("NPIT-DZ02"), QString::fromLatin1(step)});
        EXPECT_TRUE(run->process.waitForStarted(10000));
        return run;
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

TEST_F(LogsheetCloseOutProbe, ASignOffKeptOfflineOutlivesAKillAndLandsAfterEveryCapture) {
    const QString shiftId = runningShiftId();

    // Server up: the owed hours settled and every closing taken.
    const auto settle = start("settle");
    ASSERT_TRUE(settle->finish()) << settle->errors().constData();
    ASSERT_EQ(settle->value("shift"), shiftId.toUtf8());
    const int owed = settle->value("owed").toInt();
    EXPECT_GT(owed, 0) << "the demo's running shift owes hours by the last hour";
    EXPECT_EQ(settle->value("settled").toInt(), owed);
    EXPECT_EQ(settle->value("still owed"), "0");
    const QList<QByteArray> closingIds = settle->values("closing");
    ASSERT_FALSE(closingIds.isEmpty());
    EXPECT_EQ(settle->value("needing"), "0");
    EXPECT_EQ(settle->value("phase"), "ready");
    QStringList closings;
    for (const QByteArray& id : closingIds) closings << QString::fromUtf8(id);
    EXPECT_EQ(onServer("machine_meter_readings", closings), int(closings.size()));

    // Cut off: loads on trucks already read, a rollover and the sign-off;
    // then the program is killed.
    const int cut = fault({});
    const auto offline = start("offline");
    ASSERT_GE(offline->awaitLine("sent"), 0) << offline->errors().constData();
    offline->kill();
    const QList<QByteArray> read = offline->values("read");
    EXPECT_EQ(read.size(), 2);
    for (const QByteArray& r : read) EXPECT_TRUE(r.endsWith(" yes")) << "a truck not read before its loads: " << r.constData();
    QStringList offlineTx;
    for (const QByteArray& id : offline->values("tx")) offlineTx << QString::fromUtf8(id);
    ASSERT_EQ(offlineTx.size(), 4);
    const QString rolloverId = QString::fromUtf8(offline->value("rollover"));
    ASSERT_FALSE(rolloverId.isEmpty());
    EXPECT_TRUE(offline->values("error").isEmpty()) << offline->value("error").constData();
    EXPECT_EQ(offline->value("status"), "pending_approval locked") << "sent up at once; the sheet refuses captures";
    EXPECT_EQ(serverStatus(shiftId), "in_progress");

    // Started again while the server is still cut off, then the server comes
    // back with the shift's write held a while: the captures go ahead of it.
    const auto reopen = start("reopen");
    const qsizetype first = reopen->awaitLine("status");
    ASSERT_GE(first, 0) << reopen->errors().constData();
    EXPECT_EQ(reopen->lines[first], "status pending_approval locked") << "the killed sign-off was kept";
    ASSERT_GE(reopen->awaitLine("scope failed", first), 0) << "a scope read while cut off";
    const int shiftWrites = fault(QJsonObject{{"method", "POST"}, {"path", "/rest/v1/shifts*"}});
    lift(cut);
    ASSERT_TRUE(waitFor([&] { return onServer("rollovers", {rolloverId}) == 1; }, 60000))
        << "the captures go ahead of the held sign-off";
    EXPECT_EQ(serverStatus(shiftId), "in_progress");
    const qsizetype since = reopen->lines.size();
    ASSERT_GE(reopen->awaitLine("scope ok", since), 0) << "a scope read of the server's running shift";
    lift(shiftWrites);
    ASSERT_TRUE(reopen->finish()) << reopen->errors().constData();
    EXPECT_EQ(reopen->value("status"), "pending_approval locked");
    for (const QByteArray& l : reopen->values("scope"))
        EXPECT_TRUE(l.endsWith("pending_approval locked")) << "a scope read unlocked the sheet: " << l.constData();

    EXPECT_EQ(serverStatus(shiftId), "pending_approval");
    EXPECT_EQ(onServer("production_transactions", offlineTx), 4);
    EXPECT_EQ(onServer("rollovers", {rolloverId}), 1);
    EXPECT_EQ(onServer("machine_meter_readings", closings), int(closings.size()));
}

}  // namespace
}  // namespace qrd::test
