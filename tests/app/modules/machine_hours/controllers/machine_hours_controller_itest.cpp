// The machine-hours controller's reads against the local backend with its
// demo mine at a pinned instant, as the mine manager sees them: the window's
// shifts, hours and unended lines, a refused hours read, dropped
// connections, and the read after the fault has gone; and over North Pit's
// awkward records (the machine_hours_cases fixture) the figures against those
// of the server's own rows, failed stop reads, and a resumed stop whose write
// waits.
#include "app/modules/machine_hours/machine_hours_online.h"

namespace qrd::test {
namespace {


TEST_F(MachineHoursOnline, AWeekOfNorthPitHoldsExactlyTheServersShiftsHoursAndUnendedLines) {
    auto mh = week();
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    ASSERT_FALSE(mh->error().has_value()) << mh->error()->toStdString();
    ASSERT_TRUE(mh->site().has_value());
    EXPECT_EQ(mh->site()->code, QString("NPIT"));

    // The bounds are half open, so a shift starting exactly at the window's end is left to the
    // next week; seven days of two shifts give the 14.
    const QJsonArray shifts = rest("shifts?select=id&site_id=eq." + kNorthPit +
                                   "&starts_at=gte.2026-02-26T04:00:00Z&starts_at=lt.2026-03-05T04:00:00Z");
    ASSERT_EQ(shifts.size(), 14);
    const QSet<QString> shiftIds = idsOf(shifts);
    EXPECT_EQ(idsOf(mh->shiftsInWindow()), shiftIds);

    QSet<QString> hours, lines;
    for (const auto& h : mh->hours()) {
        // The controller may also hold rows of shifts outside the window, which the comparison
        // must leave out.
        if (shiftIds.contains(h.shiftId)) hours.insert(h.id);
    }
    for (const auto& l : mh->lines()) {
        if (shiftIds.contains(l.shiftId)) lines.insert(l.id);
    }
    // Shift by shift, each answer well inside the server's row cap.
    QSet<QString> serverHours, serverLines;
    for (const auto& id : shiftIds) {
        serverHours += idsOf(rest("v_machine_shift_hours?select=id&shift_id=eq." + id));
        serverLines += idsOf(rest("logsheet_lines?select=id&end_date=is.null&shift_id=eq." + id));
    }
    // Without these two checks, an empty answer on both sides would pass as agreement.
    ASSERT_FALSE(serverHours.isEmpty());
    ASSERT_FALSE(serverLines.isEmpty());
    // Sizes come first so that a failure shows the counts; the set comparisons then list ids, the
    // missing ones for hours and the surplus ones for lines.
    EXPECT_EQ(hours.size(), serverHours.size());
    EXPECT_EQ(lines.size(), serverLines.size());
    EXPECT_TRUE(hours == serverHours) << QStringList((serverHours - hours).values()).join(", ").left(300).toStdString();
    EXPECT_TRUE(lines == serverLines) << QStringList((lines - serverLines).values()).join(", ").left(300).toStdString();
    // A stamp for each of the 14 shifts shows that none was skipped or failed.
    EXPECT_EQ(mh->hoursReadAt().size(), 14);
}

TEST_F(MachineHoursOnline, ARefusedHoursReadShowsTheNoticeAndKeepsTheDevicesRows) {
    auto mh = week();
    // The first load runs without a fault, so that the device has rows which the refused read
    // could wrongly empty.
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    const auto before = idsOf(mh->hours());
    ASSERT_FALSE(before.isEmpty());
    // Code 42703 with status 400 is the database's answer that a column is undefined: a refusal,
    // not a lost connection, and so a notice instead of the error.
    fault({{"status", 400},
           {"body", QJsonObject{{"code", "42703"}, {"message", "column v_machine_shift_hours.closing_known does not exist"}}}},
          "/rest/v1/v_machine_shift_hours");
    // A load reads the shifts again however fresh they are, so the fault is met although the first
    // load has just stamped them.
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    EXPECT_EQ(mh->hoursNotice(), MachineHoursController::kHoursRefused);
    EXPECT_FALSE(mh->error().has_value());
    EXPECT_EQ(idsOf(mh->hours()), before);
}

TEST_F(MachineHoursOnline, DroppedConnectionsGiveTheErrorStampNothingAndAReadAfterwardsClearsIt) {
    auto mh = week();
    mh->mirror();
    // Only the hours path drops its connections; the read of the shifts still answers, so there
    // are shifts to ask about.
    fault({{"drop", true}}, "/rest/v1/v_machine_shift_hours");
    ASSERT_TRUE(waitFor(mh->hydrateWindow(), 60000));
    ASSERT_TRUE(mh->error().has_value());
    EXPECT_TRUE(mh->error()->startsWith("Could not load machine hours. ")) << mh->error()->toStdString();
    EXPECT_TRUE(mh->hoursReadAt().isEmpty());

    ASSERT_EQ(be_->admin("DELETE", "/faults").status, 204);
    // No shift was stamped by the failed read, so a plain refresh finds all 14 due.
    ASSERT_TRUE(waitFor(mh->refreshWindow(), 60000));
    EXPECT_FALSE(mh->error().has_value());
    EXPECT_EQ(mh->hoursReadAt().size(), 14);
}


TEST_F(MachineHoursCases, TheWeeksFiguresEqualThoseOfTheServersOwnRows) {
    auto mh = summaryWeek();
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    ASSERT_TRUE(waitFor(mh->hydrateFigures(true), 60000));
    ASSERT_FALSE(mh->error().has_value()) << mh->error()->toStdString();
    ASSERT_TRUE(mh->figuresKeyHere().has_value());
    // The figures on show must be marked as answered by the server, or the comparison below could
    // pass on the device's own rows.
    EXPECT_TRUE(mh->figuresFromServer().contains(*mh->figuresKeyHere()));
    EXPECT_FALSE(mh->figuresFromDeviceOnly());
    const auto figures = mh->figures();
    ASSERT_TRUE(figures.has_value());

    const QMap<QString, QString> expected = digestsOf(fromTheServer(*mh));
    const QMap<QString, QString> got = digestsOf(*figures);
    // Keys are compared first, so a machine missing on one side is reported as such and not as a
    // differing digest.
    EXPECT_EQ(got.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(got.value(it.key()).toStdString(), it.value().toStdString());
    }

    // The fixture's cases are all there.
    const auto row = [&](const QString& no) {
        for (const auto& f : figures->machines()) {
            if (f.machine.fleetNo == no) return f;
        }
        // A fatal assertion cannot be used in a lambda that returns a value, so the failure is
        // recorded and an empty row returned to let the test go on.
        ADD_FAILURE() << "no row for " << no.toStdString();
        return MachineFigures{};
    };
    EXPECT_FALSE(row("NPIT-GR01").smrKnown());
    EXPECT_FALSE(row("NPIT-DZ03").inFleet);                 // retired, shown for its reading
    EXPECT_TRUE(row("NPIT-DZ03").smrKnown());
    const auto setAsideBy = [&](const QString& no, SetAsideReason why) {
        for (const auto& seg : row(no).meter.setAside) {
            if (seg.setAside == why) return true;
        }
        return false;
    };
    // The two trucks are a pair: the reason must be given for the first and must not be given for
    // the second.
    EXPECT_TRUE(setAsideBy("NPIT-RD04", SetAsideReason::swapWithoutPrior));
    EXPECT_FALSE(setAsideBy("NPIT-RD03", SetAsideReason::swapWithoutPrior));
    EXPECT_TRUE(setAsideBy("NPIT-AD12", SetAsideReason::negative));
    EXPECT_TRUE(setAsideBy("NPIT-EX04", SetAsideReason::fasterThanClock));
    EXPECT_EQ(row("NPIT-AD05").voidedStops, 1);
    const MachineFigures ad15 = row("NPIT-AD15");
    EXPECT_TRUE(std::any_of(ad15.stops.begin(), ad15.stops.end(), [](const StopLine& s) { return s.probablyForgotten; }));
    const MachineFigures ex03 = row("NPIT-EX03");
    // One stop must carry a single note that meets both conditions, the other family and exactly
    // 30 minutes; two notes meeting one each would not do.
    EXPECT_TRUE(std::any_of(ex03.stops.begin(), ex03.stops.end(), [](const StopLine& s) {
        return std::any_of(s.overlaps.begin(), s.overlaps.end(), [](const StopOverlapNote& o) {
            return o.otherFamily && o.minutes == 30;
        });
    }));
}

TEST_F(MachineHoursCases, FailedStopReadsKeepTheDevicesFiguresCountedOnThisDeviceOnly) {
    QMap<QString, QString> before;
    {
        // The first controller goes with this block, so the second one starts with nothing but
        // what the mirror kept.
        auto first = summaryWeek();
        ASSERT_TRUE(waitFor(first->load(), 60000));
        ASSERT_TRUE(waitFor(first->hydrateFigures(true), 60000));
        ASSERT_TRUE(first->figures().has_value());
        before = digestsOf(*first->figures());
    }
    ASSERT_FALSE(before.isEmpty());

    fault({{"status", 503}}, "/rest/v1/downtime");
    auto again = summaryWeek();
    again->mirror();
    ASSERT_TRUE(waitFor(again->hydrateFigures(true), 60000));
    // A 503 counts as a failed read, not as a refusal: the figures are marked as the device's own
    // and no notice appears.
    EXPECT_TRUE(again->figuresFromDeviceOnly());
    EXPECT_FALSE(again->figuresNotice().has_value());
    ASSERT_TRUE(again->figures().has_value());
    EXPECT_EQ(digestsOf(*again->figures()), before);
    // Nothing of that read passes for fresh stops.
    for (auto it = again->figuresReadAt().cbegin(); it != again->figuresReadAt().cend(); ++it) {
        EXPECT_FALSE(it.key().startsWith("stops|")) << it.key().toStdString();
    }
}

TEST_F(MachineHoursCases, AStopResumedWhileItsWriteIsHeldBackStaysResumedAfterTheNextFiguresRead) {
    auto mh = summaryWeek();
    ASSERT_TRUE(waitFor(mh->load(), 60000));
    ASSERT_TRUE(waitFor(mh->hydrateFigures(true), 60000));
    std::optional<Downtime> open;
    for (const auto& s : mh->stops()) {
        // The description alone is not enough: a stop of that name that was already resumed would
        // leave nothing to resume.
        if (s.description == "Gearbox noise" && !s.resumedAt) open = s;
    }
    ASSERT_TRUE(open.has_value());

    // Only the writes are held back: the reads of the stops still answer.
    QJsonObject rule{{"status", 503}};
    rule["match"] = QJsonObject{{"path", "/rest/v1/downtime"}, {"method", "POST"}};
    ASSERT_EQ(be_->admin("POST", "/faults", rule).status, 201);
    Downtime resumed = *open;
    // An hour before the controller's clock, so the resumption lies in the past when the figures
    // are read.
    resumed.resumedAt = Instant::fromMSecsSinceEpoch(readClock_.toMSecsSinceEpoch()).addSecs(-3600);
    resumed.resumedBy = session_.currentUserId();
    resumed.resolution = QStringLiteral("Gearbox oil topped up");
    auto writing = testing::awaited(AppRepository::instance().write(resumed));
    ASSERT_TRUE(writing.isFinished());
    const auto written = writing.result();
    // Neither taken nor refused means the write is still waiting, which is the state the next read
    // has to respect.
    EXPECT_FALSE(written.outcome.wasTaken());
    EXPECT_FALSE(written.outcome.wasRefused());

    // This read brings the server's copy, still open, and must not put it over the resumed one.
    ASSERT_TRUE(waitFor(mh->hydrateFigures(true), 60000));
    EXPECT_TRUE(mh->figuresFromServer().contains(*mh->figuresKeyHere()));
    const QList<Downtime> stops = mh->stops();
    const auto kept = std::find_if(stops.begin(), stops.end(), [&](const Downtime& s) { return s.id == open->id; });
    ASSERT_NE(kept, stops.end());
    EXPECT_TRUE(kept->resumedAt.has_value());
    // The mirror is checked as well as the list, because an overwritten mirror would bring the
    // open stop back at the next start.
    const auto mirrored = AppRepository::instance().getLocal<Downtime>(Query().eq(QStringLiteral("id"), open->id));
    ASSERT_EQ(mirrored.size(), 1);
    EXPECT_TRUE(mirrored.first().resumedAt.has_value());
    // And the server still has it open: the write did wait.
    const QJsonArray server = rest("downtime?select=resumed_at&id=eq." + open->id);
    ASSERT_EQ(server.size(), 1);
    EXPECT_TRUE(server.first().toObject()["resumed_at"].isNull());
}

}  // namespace
}  // namespace qrd::test
