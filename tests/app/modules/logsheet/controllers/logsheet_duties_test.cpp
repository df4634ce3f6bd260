// Notes on a unit's hour and support duties on the North Pit day shift:
// saved, edited and voided notes, duties set, re-pointed and cleared (never
// deleted), the refusals of a blocked hour, and the support machines offered.
#include <gtest/gtest.h>

#include <algorithm>

#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// The tests share one fixed fleet and the fixture's controller. Some lay rows straight into the
// controller's lists, others build them up through its calls. They then compare two sides: what
// writer_ was asked to save, and what the controller's lists and lookups say afterwards. Both
// matter, because a refused write must leave the lists as they were.
class Duties : public LogsheetFixture {
public:
    const Instant nine = L(2026, 3, 5, 9);

    void SetUp() override {
        LogsheetFixture::SetUp();
        seedFleet();
    }
    // Kept apart from SetUp because the table tests call reseed() for each case and then serve the
    // same fleet again. EX02 stands last here on purpose: the support choices list it first, so
    // their order is not the order served.
    void seedFleet() {
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("gr01", "GR01", MachineClass::grader),
                             machineOf("wt01", "WT01", MachineClass::water_truck),
                             machineOf("lv01", "LV01", MachineClass::lv), machineOf("fk01", "FK01", MachineClass::forklift),
                             machineOf("ex02", "EX02", MachineClass::excavator)});
    }
    // The site can be overridden so that a duty of another site can be mixed in and shown to be
    // filtered out.
    static Duty duty(const QString& id, const QString& name, qint64 order, const QString& site = kSite) {
        Duty d;
        d.id = id;
        d.orgId = kOrg;
        d.siteId = site;
        d.name = name;
        d.sortOrder = order;
        return d;
    }
    // A note as another device would have left it: dev-other, captured five minutes into its hour.
    // For the 9:00 hour that is 09:05, which differs from the fixture's present moment, so an edit
    // that moves the capture time can be told from one that does not.
    static HourComment note(const QString& id, const QString& text, const Instant& hour, const QString& by) {
        HourComment c;
        c.id = id;
        c.orgId = kOrg;
        c.siteId = kSite;
        c.shiftId = QStringLiteral("shift-day");
        c.excavatorId = QStringLiteral("ex01");
        c.hourSlot = hour.toUtc();
        c.comment = text;
        c.capturedBy = by;
        c.capturedAt = hour.addSecs(300).toUtc();
        c.deviceId = QStringLiteral("dev-other");
        return c;
    }
    // The reading time is 06:05 on 5 March whichever shift is passed in. A reading under the
    // previous night's id therefore counts for that night by its shiftId, since its time lies in
    // the day shift.
    static MachineMeterReading opening(const QString& machine, const QString& shiftId) {
        MachineMeterReading r;
        r.id = "open-" + machine + shiftId;
        r.orgId = kOrg;
        r.siteId = kSite;
        r.shiftId = shiftId;
        r.machineId = machine;
        r.kind = MeterKind::opening;
        r.reading = 1200;
        r.readAt = L(2026, 3, 5, 6, 5).toUtc();
        r.capturedAt = r.readAt;
        return r;
    }
};

TEST_F(Duties, ANoteIsSavedOnceEditedInPlaceAndVoidedNeverDeleted) {
    auto& c = open();
    // Spaces alone trim to nothing, which is treated as no note at all.
    run(c.saveHourComment("ex01", nine, "   "));
    EXPECT_TRUE(writer_->writes.isEmpty()) << "blanks save nothing";
    // Stored trimmed, so the next call with the bare text compares equal and is dropped before the
    // writer. Comparing the raw text would write the same note twice.
    run(c.saveHourComment("ex01", nine, "  Road wet  "));
    run(c.saveHourComment("ex01", nine, "Road wet"));
    EXPECT_EQ(writer_->ops(), (QStringList{"saveHourComment"})) << "the same text twice writes once";
    EXPECT_EQ(c.hourNote("ex01", nine), "Road wet");
    EXPECT_EQ(c.commentFor("ex01", nine)->capturedBy, kClerk);
    EXPECT_EQ(c.hourNote("ex01", L(2026, 3, 5, 10)), std::nullopt);

    // Taken before the void, because commentFor no longer finds a voided note and its id would be
    // out of reach.
    const auto firstId = c.commentFor("ex01", nine)->id;
    run(c.voidHourComment("ex01", nine, "  Wrong hour "));
    EXPECT_EQ(c.hourNote("ex01", nine), std::nullopt);
    ASSERT_EQ(c.hourComments().size(), 1) << "voided, still in the list";
    EXPECT_EQ(c.hourComments()[0].endReason, "Wrong hour");
    EXPECT_TRUE(c.hourComments()[0].endDate);
    // The voided row is not brought back to life: the list grows to two, and the live lookup finds
    // the new one.
    run(c.saveHourComment("ex01", nine, "Road dry"));
    EXPECT_EQ(c.hourComments().size(), 2);
    EXPECT_NE(c.commentFor("ex01", nine)->id, firstId) << "a new note after a voided one";
    // The three writes are the first save, the void and the second note. A void is an ordinary
    // save of a row that now has an end, so there is no separate delete operation to look for.
    EXPECT_EQ(writer_->ops(), (QStringList{"saveHourComment", "saveHourComment", "saveHourComment"}));
}

TEST_F(Duties, EditingAnotherUsersNoteKeepsTheCapturerAndChangesTextAndTime) {
    auto& c = open();
    // Put into the list directly, since saving through the controller would stamp the signed-in
    // clerk as capturer and hide what is tested here.
    c.hourComments = QList<HourComment>{note("n-1", "Slow cycles", nine, "u-other")};
    run(c.saveHourComment("ex01", nine, "Slow cycles, dozer late"));
    const auto edited = c.commentFor("ex01", nine);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, "n-1");
    EXPECT_EQ(edited->capturedBy, "u-other");
    EXPECT_EQ(edited->deviceId, "dev-other");
    EXPECT_EQ(edited->comment, "Slow cycles, dozer late");
    // Compared as milliseconds since the epoch, so it makes no difference whether either side is
    // held in UTC or local time.
    EXPECT_EQ(edited->capturedAt.msecsSinceEpoch(), nowLocal().msecsSinceEpoch());
}

TEST_F(Duties, AFailedNoteComesOffAgainWithItsSentence) {
    auto& c = open();
    c.hourComments = QList<HourComment>{note("n-1", "Slow cycles", nine, "u-other")};
    // Queued before the call it is meant for. The void further down gets a refusal of its own in
    // the same way.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
    run(c.saveHourComment("ex01", nine, "Changed"));
    EXPECT_EQ(c.hourNote("ex01", nine), "Slow cycles") << "the old text back";
    ASSERT_TRUE(c.error());
    // Just the start is compared, as the rest of the sentence comes from the refusal. The text
    // names the machine by its fleet number EX01, not by the id ex01 passed in.
    EXPECT_TRUE(c.error()->startsWith("Could not save the note on EX01.")) << c.error()->toStdString();
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
    run(c.voidHourComment("ex01", nine, "gone"));
    EXPECT_EQ(c.hourNote("ex01", nine), "Slow cycles");
    EXPECT_TRUE(c.error()->startsWith("Could not remove the note on EX01.")) << c.error()->toStdString();
}

TEST_F(Duties, OnASignedShiftOnlyThoseWhoMayCorrectComment) {
    // Capture is needed in each case that may comment; a signed shift asks for approve on top of
    // it. Approve by itself does not stand in for capture, even on a running shift.
    struct Case {
        const char* name;
        ShiftStatus status;
        QSet<QString> rights;
        bool may;
    } cases[] = {
        {"capturer on a running shift", ShiftStatus::in_progress, {"logsheet.capture"}, true},
        {"capturer on an approved shift", ShiftStatus::approved, {"logsheet.capture"}, false},
        {"approver on an approved shift", ShiftStatus::approved, {"logsheet.capture", "logsheet.approve"}, true},
        {"approver without the capture right", ShiftStatus::in_progress, {"logsheet.approve"}, false},
    };
    for (const auto& k : cases) {
        // Each case starts from its own shift status and rights. The writer is shared by the
        // cases, so its record is emptied too; otherwise a save from the first case would make the
        // second look as if it had written.
        reseed({dayShift(k.status), nightBefore()});
        seedFleet();
        signIn(kClerk, {{kSite, k.rights}});
        writer_->writes.clear();
        auto& c = open();
        EXPECT_EQ(c.mayComment(), k.may) << k.name;
        // Saved without heeding mayComment(), to show that the save applies the same rule itself
        // and does not rely on the caller having asked.
        run(c.saveHourComment("ex01", nine, "A note"));
        EXPECT_EQ(writer_->ops().contains("saveHourComment"), k.may) << k.name;
    }
    reseed({nightBefore()});
    auto& none = open();
    EXPECT_FALSE(none.mayComment()) << "no shift row loaded";
}

TEST_F(Duties, DutiesAreSetRepointedAndClearedOnOneRowThenANewOne) {
    auto& c = open();
    // Dump and road share order 1, so the name decides between them. The duty of site-s has order
    // 0 and would come first if the other site's duties were let through.
    c.duties = QList<Duty>{duty("d-dust", "Dust suppression", 3), duty("d-road", "Road maintenance", 1),
                           duty("d-dump", "Dump spreading", 1), duty("d-far", "Elsewhere", 0, "site-s")};
    EXPECT_EQ(c.siteDuties().size(), 3);
    EXPECT_EQ(c.siteDuties()[0].id, "d-dump") << "by order, then name";
    EXPECT_TRUE(c.usesDuties());
    const auto road = c.siteDuties()[1], dust = c.siteDuties()[2];

    run(c.setDuty("gr01", std::nullopt));
    EXPECT_TRUE(writer_->writes.isEmpty()) << "clearing nothing does nothing";
    run(c.setDuty("gr01", road));
    ASSERT_TRUE(c.dutyOn("gr01"));
    EXPECT_EQ(c.dutyOn("gr01")->name, "Road maintenance");
    // Remembered to tell a re-pointed row, which keeps this id, from a new row made after
    // clearing.
    const QString rowId = c.dutyRowOn("gr01")->id;
    run(c.setDuty("gr01", road));
    EXPECT_EQ(writer_->writes.size(), 1) << "the duty already set";
    run(c.setDuty("gr01", dust));
    EXPECT_EQ(c.dutyRowOn("gr01")->id, rowId) << "re-pointed on the same row";
    EXPECT_EQ(c.dutyOn("gr01")->id, "d-dust");
    // Clearing ends the row with a reason. dutyRowOn looks at running rows, so it finds nothing
    // while machineDuties still lists the ended one.
    run(c.setDuty("gr01", std::nullopt));
    EXPECT_FALSE(c.dutyRowOn("gr01"));
    ASSERT_EQ(c.machineDuties().size(), 1) << "cleared, never deleted";
    EXPECT_EQ(c.machineDuties()[0].endReason, "Cleared");
    run(c.setDuty("gr01", road));
    ASSERT_EQ(c.machineDuties().size(), 2);
    EXPECT_NE(c.dutyRowOn("gr01")->id, rowId) << "a new row after clearing";
    EXPECT_EQ(c.machineDuties()[0].endReason, "Cleared") << "the cleared row keeps its end";
    // Set to road, re-pointed to dust, cleared, set to road again. The empty clear and the
    // repeated road add nothing, and clearing uses the same operation as setting.
    EXPECT_EQ(writer_->ops(), QStringList(4, "saveMachineShiftDuty"));

    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
    run(c.setDuty("gr01", dust));
    EXPECT_EQ(c.dutyOn("gr01")->id, "d-road") << "the failed change is undone";
    EXPECT_TRUE(c.error()->startsWith("Could not set what GR01 is on.")) << c.error()->toStdString();
}

TEST_F(Duties, ABlockedHourRefusesADutyWithItsOwnSentence) {
    // A case without a focus follows the live hour. 15:00 lies ahead of the running hour, and 1
    // March is four days back, beyond yesterday's production day.
    struct Case {
        const char* name;
        ShiftStatus status;
        QSet<QString> rights;
        std::optional<Instant> focus;
        QString error;  // empty: the locked sentence
    } cases[] = {
        {"an hour not reached", ShiftStatus::in_progress, {"logsheet.capture"}, L(2026, 3, 5, 15),
         "The shift has not reached this hour yet."},
        {"an hour too old", ShiftStatus::in_progress, {"logsheet.capture"}, L(2026, 3, 1, 10),
         "Only today's and yesterday's production days are open to you. A supervisor can open this hour."},
        {"no capture right", ShiftStatus::in_progress, {"dashboard.read"}, std::nullopt,
         "You can read this logsheet but not capture into it. Recording a load needs logsheet.capture at this site."},
        {"an approved shift", ShiftStatus::approved, {"logsheet.capture"}, std::nullopt, ""},
    };
    for (const auto& k : cases) {
        reseed({dayShift(k.status), nightBefore()});
        seedFleet();
        signIn(kClerk, {{kSite, k.rights}});
        // The focus must be set either way: without goLive() a case with no focus of its own would
        // inherit the hour pinned by the case before it.
        if (k.focus) pinFocus(*k.focus);
        else shell_->goLive();
        writer_->writes.clear();
        auto& c = open();
        c.duties = QList<Duty>{duty("d-road", "Road maintenance", 1)};
        run(c.setDuty("gr01", c.duties()[0]));
        EXPECT_EQ(c.error(), k.error.isEmpty() ? c.lockedReason() : k.error) << k.name;
        // The refusal has to come before both the writer and the list, so neither may hold a trace
        // of the duty.
        EXPECT_TRUE(writer_->writes.isEmpty()) << k.name;
        EXPECT_TRUE(c.machineDuties().isEmpty()) << k.name;
    }
}

TEST_F(Duties, SupportChoicesLeaveOutLightVehiclesAndMarkThePreviousShift) {
    auto& c = open();
    // WT01 is read on the previous night and GR01 on this shift, so one belongs to the previous
    // roster and the other to this one.
    c.readings = QList<MachineMeterReading>{opening("wt01", "shift-night-4"), opening("gr01", "shift-day")};
    c.priorReadings = QList<MachineLastReading>{};
    c.bump();
    QStringList onShift;
    for (const Machine& m : c.supportOnShift()) onShift << m.fleetNo;
    EXPECT_EQ(onShift, (QStringList{"GR01"})) << "read on this shift";
    EXPECT_EQ(c.previousRoster(), (QSet<QString>{"wt01"}));
    QStringList offered;
    QHash<QString, MachineChoice> byFleet;
    for (const auto& choice : c.supportChoices()) {
        offered << choice.machine.fleetNo;
        byFleet.insert(choice.machine.fleetNo, choice);
    }
    // Of the seven machines, LV01 and FK01 drop out by class and GR01 because it is already on
    // this shift. EX01 and DT01 are not offered either.
    EXPECT_EQ(offered, (QStringList{"EX02", "WT01"})) << "no light vehicle, no forklift, none on the roster";
    EXPECT_EQ(byFleet["WT01"].note, "On the previous shift");
    EXPECT_TRUE(byFleet["WT01"].inPlay);
    // EX02 has no reading here either, yet its note speaks of the line-up, while the dozer added
    // below is told that it has no reading on record.
    EXPECT_EQ(byFleet["EX02"].note, "Not on the line-up this shift");
    EXPECT_FALSE(byFleet["EX02"].inPlay);

    QList<Machine> fleet = c.machines();
    fleet.append(machineOf("dz01", "DZ01", MachineClass::dozer));
    fleet.last().status = MachineStatus::down;
    c.machines = fleet;
    c.bump();
    // Held in a local so that begin() and end() belong to the same list; two calls to
    // supportChoices() could give iterators into different ones.
    const auto dz = c.supportChoices();
    const auto it = std::find_if(dz.begin(), dz.end(), [](const MachineChoice& m) { return m.machine.id == "dz01"; });
    ASSERT_NE(it, dz.end());
    EXPECT_EQ(it->note, "No reading on record");
    // A machine that is down is still offered, with a tag to say so.
    EXPECT_EQ(it->tag, "Down");
}

}  // namespace
