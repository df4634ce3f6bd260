// Loading units through the logsheet controller against a local backend of
// the suite's own, pinned at the demo instant, as North Pit's tally clerk:
// the running shift opened afresh with the last shift's machines, a unit
// started, changed and taken off, a truck taken off, each hour end checked
// on the server; then a removal while the server is cut off, shown at once,
// held through a scope read while its call waits, and sent after a restart.
#include "logsheet_live_fixture.h"

namespace qrd::test {
namespace {

class LogsheetUnitsLive : public LogsheetLive {};

TEST_F(LogsheetUnitsLive, UnitsStartChangeAndComeOffThroughTheServersHourEnd) {
    removeRunningShift();
    auto& sheet = openSheet();
    ASSERT_FALSE(sheet.isStarted());
    const Instant hour = sheet.selectedHour();
    ASSERT_EQ(hour.toLocal().time().hour(), 10);
    const QList<LogsheetLine> pairs = sheet.lastShiftPairs();
    ASSERT_EQ(pairs.size(), 40) << "eight units with five trucks each ended the night shift";

    // Opened with the night shift's line-up.
    ASSERT_TRUE(valueOf(sheet.startShiftCarryingPairs())) << sheet.error().value_or(QString()).toStdString();
    ASSERT_TRUE(drained());
    const QJsonArray opened = rows("shifts?select=id,status&site_id=eq." + kNorthPit + "&starts_at=eq." +
                                   QUrl::toPercentEncoding(sheet.window().start.toUTC().toString(Qt::ISODate)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(rows("logsheet_lines?select=id&shift_id=eq." + opened[0].toObject()["id"].toString()).size(), 40);

    const Machine ex01 = byFleet("NPIT-EX01"), fl03 = byFleet("NPIT-FL03"), ex02 = byFleet("NPIT-EX02");
    // EX01 replaced by the idle FL03: its five lines ended, five new ones.
    valueOf(sheet.changeExcavator(ex01.id, fl03));
    ASSERT_FALSE(sheet.error()) << sheet.error()->toStdString();
    ASSERT_TRUE(drained());
    expectEndedOnServer(serverLines(hour, "excavator_id", ex01.id), "Changed to NPIT-FL03", ex01.id);
    const QList<LogsheetLine> underFl03 = liveUnder(sheet, fl03.id, hour);
    ASSERT_EQ(underFl03.size(), 5);
    EXPECT_EQ(serverLines(hour, "excavator_id", fl03.id).size(), 5);
    // EX01 back on the hour with nothing earlier: a bare start.
    valueOf(sheet.startExcavator(ex01));
    EXPECT_TRUE(sheet.startedUnits().contains(sheet.startKey(hour, ex01.id)));

    // A truck with two loads comes off FL03.
    const Machine truck = *sheet.machine(underFl03.first().truckId);
    recordLoads(fl03.id, truck, 2);
    const HourLine row = sheet.lineFor(hour, fl03.id, truck);
    ASSERT_EQ(row.loads, 2);
    const auto truckOff = valueOf(sheet.removeTruck(row, QStringLiteral("It hauled for EX02")));
    ASSERT_TRUE(truckOff) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(truckOff->serverLoads, 2);
    EXPECT_EQ(truckOff->serverLines, 1);
    ASSERT_TRUE(drained());
    QJsonArray truckLines = serverLines(hour, "truck_id", truck.id);
    truckLines = [&] {
        QJsonArray mine;
        for (const auto& v : truckLines)
            if (v.toObject()["id"].toString() == row.line.id) mine.append(v);
        return mine;
    }();
    expectEndedOnServer(truckLines, "It hauled for EX02", truck.id);

    // Then the unit with its four trucks left.
    const auto unitOff = valueOf(sheet.removeExcavator(fl03.id, hour, QStringLiteral("Never on this hour")));
    ASSERT_TRUE(unitOff) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(unitOff->trucks, 4);
    EXPECT_EQ(unitOff->serverLines, 4);
    EXPECT_EQ(unitOff->serverLoads, 0);
    ASSERT_TRUE(drained());
    QJsonArray fl03Lines;
    for (const auto& v : serverLines(hour, "excavator_id", fl03.id))
        if (v.toObject()["id"].toString() != row.line.id) fl03Lines.append(v);
    expectEndedOnServer(fl03Lines, "Never on this hour", fl03.id);
    EXPECT_TRUE(liveUnder(sheet, fl03.id, hour).isEmpty());

    // Cut off: EX02's removal shows at once, without the server's counts.
    const Machine ex02Truck = *sheet.machine(liveUnder(sheet, ex02.id, hour).first().truckId);
    recordLoads(ex02.id, ex02Truck, 1);
    ASSERT_TRUE(drained());
    const int cut = fault({});
    const auto offline = valueOf(sheet.removeExcavator(ex02.id, hour, QStringLiteral("Down all hour")));
    ASSERT_TRUE(offline) << sheet.error().value_or(QString()).toStdString();
    EXPECT_EQ(offline->loads, 1);
    EXPECT_EQ(offline->trucks, 5);
    EXPECT_FALSE(offline->serverLoads);
    EXPECT_FALSE(offline->serverLines);
    EXPECT_TRUE(liveUnder(sheet, ex02.id, hour).isEmpty());

    // The server answers reads again but not the hour end: a scope read
    // brings EX02's lines unended, and the sheet keeps them ended.
    const int callOnly = fault(QJsonObject{{"path", "/rest/v1/rpc/end_machine_hour"}});
    lift(cut);
    valueOf(sheet.loadScope(false));
    for (const auto& v : serverLines(hour, "excavator_id", ex02.id)) {
        EXPECT_TRUE(v.toObject()["end_date"].isNull()) << "the hour end is still waiting";
    }
    EXPECT_TRUE(liveUnder(sheet, ex02.id, hour).isEmpty()) << "a scope read put the removed unit back";
    for (const ExcavatorGroup& g : sheet.groupsFor(hour)) EXPECT_NE(g.excavator.id, ex02.id);

    // Started again over the same folder with the server whole: the call goes.
    closeSheet();
    lift(callOnly);
    auto& again = openSheet();
    ASSERT_TRUE(drained());
    expectEndedOnServer(serverLines(hour, "excavator_id", ex02.id), "Down all hour", ex02.id);
    EXPECT_TRUE(liveUnder(again, ex02.id, hour).isEmpty());
}

}  // namespace
}  // namespace qrd::test
