// The demo mine at a pinned instant: what it holds, that two starts pinned to
// one instant write the same rows, and that a reset brings them back.
#include "app/core/instant.h"
#include "app/core/uuid.h"
#include "devserver/backend_client.h"
#include "support/private_devserver.h"

namespace qrd::test {
namespace {

// The demo mine pinned at 10:40 at the pits (UTC+2), when North Pit's day shift
// has run since 06:00 local.
class DemoMineTest : public OwnDevserverTest {
protected:
    static void SetUpTestSuite() { startOwn(kPinnedDemo); }

    Backend be{own_->info};
    QByteArray manager = be.token("manager@kestrel.test");

    QJsonArray rows(const QString& path) {
        Answer a = be.get("/rest/v1/" + path, manager);
        EXPECT_EQ(a.status, 200) << path.toStdString() << ": " << a.body.constData();
        return a.rows();
    }
    int count(const QString& path) { return int(rows(path).size()); }
    QString running(const QString& site) {
        return rows("shifts?select=id&status=eq.in_progress&site_id=eq." + site)[0].toObject()["id"].toString();
    }
    static QSet<QString> column(const QJsonArray& list, const QString& key) {
        QSet<QString> out;
        for (const auto& r : list) out.insert(r.toObject()[key].toString());
        return out;
    }
};

TEST_F(DemoMineTest, EachPitRunsAShiftWithLoadsHourByHour) {
    for (const QString& site : {kNorthPit, kSouthPit}) {
        const QString shift = running(site);
        QJsonArray lines = rows("logsheet_lines?select=excavator_id,truck_id,hour_slot&shift_id=eq." + shift);
        EXPECT_EQ(column(lines, "excavator_id").size(), 8);
        EXPECT_EQ(column(lines, "truck_id").size(), 40);
        // Every loading unit and truck has a machine row; one of each stands idle.
        QSet<QString> units = column(rows("machines?select=id&class=in.(excavator,fel)&site_id=eq." + site), "id");
        QSet<QString> trucks = column(rows("machines?select=id&class=in.(adt,rdt)&site_id=eq." + site), "id");
        EXPECT_EQ((units - column(lines, "excavator_id")).size(), 1);
        EXPECT_EQ((trucks - column(lines, "truck_id")).size(), 1);
        EXPECT_GT(count("production_transactions?select=id&kind=eq.load&shift_id=eq." + shift), 400);
        // The hours begun so far: 06:00 to 10:00 local, 04:00 to 08:00 UTC.
        QSet<QString> hours = column(lines, "hour_slot");
        EXPECT_TRUE(hours.contains("2026-03-05T04:00:00+00:00"));
        EXPECT_TRUE(hours.contains("2026-03-05T08:00:00+00:00"));
        EXPECT_FALSE(hours.contains("2026-03-05T09:00:00+00:00"));
        // North Pit owes the hour two before the current one; South Pit does not.
        EXPECT_EQ(hours.contains("2026-03-05T06:00:00+00:00"), site != kNorthPit);
    }
    // The loads of the current hour are those captured before now.
    QJsonArray late = rows("production_transactions?select=captured_at&order=captured_at.desc&limit=1&shift_id=eq." +
                           running(kNorthPit));
    EXPECT_LT(QDateTime::fromString(late[0].toObject()["captured_at"].toString(), Qt::ISODateWithMs),
              QDateTime::fromString("2026-03-05T08:40:00Z", Qt::ISODate));
}

TEST_F(DemoMineTest, EarlierShiftsAreSignedAndRead) {
    QJsonArray shifts = rows("shifts?select=id,status&order=starts_at.desc&site_id=eq." + kNorthPit);
    // The running day shift and the sixteen shifts of the eight production days before it.
    ASSERT_EQ(shifts.size(), 17);
    QStringList statuses;
    for (const auto& s : shifts) statuses << s.toObject()["status"].toString();
    QStringList expected{"in_progress", "pending_approval", "approved"};
    while (expected.size() < 17) expected << "closed";
    EXPECT_EQ(statuses, expected);
    for (int i = 1; i < shifts.size(); ++i) {
        const QString id = shifts[i].toObject()["id"].toString();
        int machines = count("machines?select=id&site_id=eq." + kNorthPit);
        EXPECT_EQ(count("machine_meter_readings?select=id&kind=eq.closing&shift_id=eq." + id), machines);
        EXPECT_EQ(count("machine_meter_readings?select=id&kind=eq.opening&shift_id=eq." + id), machines);
    }
    // A working machine runs 10.8 hours on every ended shift.
    QJsonArray hours = rows("v_machine_shift_hours?select=hours_worked&shift_id=eq." + shifts[3].toObject()["id"].toString());
    ASSERT_FALSE(hours.isEmpty());
    QSet<double> worked;
    for (const auto& h : hours) worked.insert(h.toObject()["hours_worked"].toDouble());
    EXPECT_EQ(worked, (QSet<double>{10.8, 0.0}));
}

TEST_F(DemoMineTest, AWholeWeekHasEndedAndSouthPitKeepsItsOwnStopsAndARoadHauler) {
    // Eight whole production days before today's: 25 February 06:00 to 5 March 06:00.
    QJsonArray ended = rows("shifts?select=starts_at&order=starts_at.asc&ends_at=lte.2026-03-05T04:00:00Z&site_id=eq." +
                            kNorthPit);
    ASSERT_EQ(ended.size(), 16);
    EXPECT_EQ(Instant::parseIso(ended[0].toObject()["starts_at"].toString())->msecsSinceEpoch(),
              Instant::utc(2026, 2, 25, 4).msecsSinceEpoch());
    QJsonArray north = rows("sites?select=charge_whole_pit_stops&id=eq." + kNorthPit);
    QJsonArray south = rows("sites?select=charge_whole_pit_stops&id=eq." + kSouthPit);
    EXPECT_TRUE(north[0].toObject()["charge_whole_pit_stops"].toBool());
    EXPECT_FALSE(south[0].toObject()["charge_whole_pit_stops"].toBool());
    EXPECT_EQ(count("machines?select=id&class=eq.rd&site_id=eq." + kSouthPit), 1);
    EXPECT_EQ(count("machines?select=id&class=eq.rd&site_id=eq." + kNorthPit), 0);
    // The oldest shifts carry their meter readings too.
    const QString oldest = rows("shifts?select=id&order=starts_at.asc&limit=1&site_id=eq." + kSouthPit)[0]
                               .toObject()["id"].toString();
    EXPECT_EQ(count("machine_meter_readings?select=id&kind=eq.closing&shift_id=eq." + oldest),
              count("machines?select=id&site_id=eq." + kSouthPit));
}

TEST_F(DemoMineTest, TheDayBeforeYesterdayHasNoPlan) {
    for (const QString& site : {kNorthPit, kSouthPit}) {
        EXPECT_EQ(count("production_plan?select=id&plan_date=eq.2026-03-03&site_id=eq." + site), 0);
        EXPECT_EQ(count("production_plan?select=id&plan_date=eq.2026-03-04&site_id=eq." + site), 4);
        EXPECT_EQ(count("production_plan?select=id&plan_date=eq.2026-03-31&site_id=eq." + site), 4);
        EXPECT_EQ(count("production_plan_target?select=id&month=eq.2026-03-01&site_id=eq." + site), 4);
    }
}

TEST_F(DemoMineTest, StopsDieselPushesNotesAndDuties) {
    const QString shift = running(kNorthPit);
    // North Pit's running shift: AD02's tyre change and RD05's brakes open; the
    // briefing and the rain closed the whole pit for a while; EX03 ran hot and
    // was stopped for the face while the fitters were on it; one withdrawn.
    EXPECT_EQ(count("downtime?select=id&resumed_at=is.null&machine_id=not.is.null&shift_id=eq." + shift), 2);
    EXPECT_EQ(count("downtime?select=id&resumed_at=not.is.null&machine_id=is.null&shift_id=eq." + shift), 2);
    EXPECT_EQ(count("downtime?select=id&end_date=is.null&shift_id=eq." + shift), 6);
    const QJsonArray voided = rows("downtime?select=end_reason,resolution,resumed_at&end_date=not.is.null&shift_id=eq." + shift);
    ASSERT_EQ(voided.size(), 1);
    EXPECT_FALSE(voided[0].toObject()["end_reason"].toString().isEmpty());
    EXPECT_FALSE(voided[0].toObject()["resolution"].toString().isEmpty());
    const QJsonArray ex03 = rows("downtime?select=category,stopped_at,resumed_at,resolution&order=stopped_at&shift_id=eq." +
                                 shift + "&machine_id=eq." + uuid::uuidV5("demo|machine|NPIT-EX03"));
    ASSERT_EQ(ex03.size(), 2);
    EXPECT_EQ(ex03[0].toObject()["category"].toString(), "engineering");
    EXPECT_FALSE(ex03[0].toObject()["resolution"].toString().isEmpty());
    EXPECT_EQ(ex03[1].toObject()["category"].toString(), "production");
    // The production stop began before the engineering one was over.
    EXPECT_LT(*Instant::parseIso(ex03[1].toObject()["stopped_at"].toString()),
              *Instant::parseIso(ex03[0].toObject()["resumed_at"].toString()));
    EXPECT_EQ(count("downtime?select=id&resumed_at=is.null&machine_id=is.null&site_id=eq." + kSouthPit), 1);
    EXPECT_GT(count("downtime?select=id&resumed_at=not.is.null&machine_id=not.is.null&site_id=eq." + kNorthPit), 0);

    EXPECT_EQ(count("rollovers?select=id&closing_hours=is.null&site_id=eq." + kNorthPit), 1);
    EXPECT_EQ(count("rollovers?select=id&closing_hours=not.is.null&site_id=eq." + kNorthPit), 1);
    EXPECT_GT(count("hour_comments?select=id&shift_id=eq." + shift), 0);
    EXPECT_EQ(count("machine_shift_duties?select=id&shift_id=eq." + shift), 3);

    // Each shift's tank sheet carries the name the program gives it.
    QString tank = rows("diesel_tanks?select=id&site_id=eq." + kNorthPit)[0].toObject()["id"].toString();
    QJsonArray sheets = rows("diesel_sheets?select=id,shift_id,pump_open,pump_close,dip_l,signed_at&tank_id=eq." + tank);
    ASSERT_EQ(sheets.size(), 7);
    int signedSheets = 0, dipped = 0;
    for (const auto& v : sheets) {
        QJsonObject s = v.toObject();
        EXPECT_EQ(s["id"].toString(), uuid::uuidV5(s["shift_id"].toString() + "|tank:" + tank));
        signedSheets += !s["signed_at"].isNull();
        dipped += !s["dip_l"].isNull();
        if (s["shift_id"].toString() == shift) {
            EXPECT_TRUE(s["pump_close"].isNull());
            // The pump meter runs on through the fills filed so far.
            QJsonArray fills = rows("diesel_movements?select=meter_before,meter_after&kind=eq.issue&order=issued_at"
                                    "&sheet_id=eq." + s["id"].toString());
            ASSERT_FALSE(fills.isEmpty());
            EXPECT_EQ(fills[0].toObject()["meter_before"].toDouble(), s["pump_open"].toDouble());
            for (int i = 1; i < fills.size(); ++i)
                EXPECT_EQ(fills[i].toObject()["meter_before"], fills[i - 1].toObject()["meter_after"]);
        }
    }
    EXPECT_EQ(signedSheets, 5);
    EXPECT_EQ(dipped, 6);

    // The fills name the driver's company number; the main tank fills the
    // bowser on the shift before the running one, and the bowser's own sheet
    // of that shift issues to a dozer.
    EXPECT_EQ(count("diesel_movements?select=id&kind=eq.issue&driver_coy_no=is.null&site_id=eq." + kNorthPit), 0);
    QJsonArray transfers = rows("diesel_movements?select=to_machine_id,litres,shift_id&kind=eq.transfer&site_id=eq." + kNorthPit);
    ASSERT_EQ(transfers.size(), 1);
    const QString bowser = transfers[0].toObject()["to_machine_id"].toString();
    const QString before = transfers[0].toObject()["shift_id"].toString();
    QJsonArray own = rows("diesel_sheets?select=id,shift_id&bowser_id=eq." + bowser);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].toObject()["shift_id"].toString(), before);
    EXPECT_EQ(own[0].toObject()["id"].toString(), uuid::uuidV5(before + "|machine:" + bowser));
    EXPECT_EQ(count("diesel_movements?select=id&kind=eq.issue&sheet_id=eq." + own[0].toObject()["id"].toString()), 1);
    EXPECT_GE(count("diesel_movements?select=id&kind=eq.delivery&supplier=eq.FuelCo&site_id=eq." + kNorthPit), 3)
        << "a delivery on each day shift";

    // The newest signed day sheet of the main tank breaks its pump chain once.
    QString daySheet;
    for (const auto& v : rows("shifts?select=id&shift_type=eq.day&order=starts_at.desc&site_id=eq." + kNorthPit)) {
        const QString id = uuid::uuidV5(v.toObject()["id"].toString() + "|tank:" + tank);
        if (!rows("diesel_sheets?select=id&signed_at=not.is.null&id=eq." + id).isEmpty()) {
            daySheet = id;
            break;
        }
    }
    ASSERT_FALSE(daySheet.isEmpty());
    QJsonArray dayFills =
        rows("diesel_movements?select=meter_before,meter_after&kind=eq.issue&order=issued_at&sheet_id=eq." + daySheet);
    int breaks = 0;
    for (int i = 1; i < dayFills.size(); ++i)
        breaks += dayFills[i].toObject()["meter_before"] != dayFills[i - 1].toObject()["meter_after"];
    EXPECT_EQ(breaks, 1);
}

TEST_F(DemoMineTest, TwoPinnedStartsWriteTheSameRowsAndAResetBringsThemBack) {
    // Loaded afresh: the suite's own may be a copy of a saved cluster.
    PrivateDevserver second;
    second.fromCache = false;
    ASSERT_TRUE(second.start(kPinnedDemo)) << second.process.readAll().constData();
    Backend other(second.info);
    // Every row of every table: tens of megabytes, given time on a busy machine.
    constexpr int kDumpMs = 60000;
    Answer first = be.admin("GET", "/dump", {}, kDumpMs), again = other.admin("GET", "/dump", {}, kDumpMs);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(again.status, 200);
    EXPECT_GT(first.body.size(), 1000000);
    EXPECT_TRUE(first.body == again.body) << "two starts at one instant wrote different rows";

    ASSERT_EQ(other.admin("POST", "/fixture", {{"name", "running_shift_pending_approval"}}).status, 200);
    EXPECT_FALSE(other.admin("GET", "/dump", {}, kDumpMs).body == first.body);
    ASSERT_EQ(other.admin("POST", "/reset").status, 204);
    EXPECT_TRUE(other.admin("GET", "/dump", {}, kDumpMs).body == first.body) << "a reset left the demo changed";
}

}  // namespace
}  // namespace qrd::test
