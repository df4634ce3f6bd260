// Dozer pushes on the North Pit day shift: what is owed and gained, the rate
// and its four sources, the dozers offered, overlapping pushes, saving and
// removing with their refusals, and the rate choices of the form.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "logsheet_fixture.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Drives the logsheet controller's dozer pushes from seeding to saving and removal. SetUp adds
// three dozers, one of them down and one retired, next to an excavator and a truck. Tests then
// place push rows straight into the opened controller and bump it, so the figures are read from
// known rows and the recording writer holds only what the test itself saved or removed. A refused
// action shows in the controller's error with no write, while a write that fails later shows as
// the earlier state put back.
class Rollovers : public LogsheetFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        auto dz02 = machineOf("dz02", "DZ02", MachineClass::dozer);
        dz02.status = MachineStatus::down;
        auto retired = machineOf("dz09", "DZ09", MachineClass::dozer);
        retired.status = MachineStatus::retired;
        serve(QList<Machine>{machineOf("dz01", "DZ01", MachineClass::dozer), dz02, retired,
                             machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt)});
    }
    // The capturer and device differ from the signed-in clerk's, so a test can tell a kept capture
    // from one stamped anew. Leaving the closing empty makes the push an open one.
    static Rollover push(const QString& id, const QString& machine, double opening, std::optional<double> closing,
                         double rate = 300, const QString& shiftId = QStringLiteral("shift-day")) {
        Rollover r = rolloverOf(id, machine, opening, rate, closing, shiftId);
        r.capturedBy = QStringLiteral("u-other");
        r.capturedAt = L(2026, 3, 5, 7).toUtc();
        r.deviceId = QStringLiteral("dev-other");
        return r;
    }
    // The id comes from the machine alone, so a second factor for the same machine needs its own
    // id, as the rate choices test gives its ended one.
    static MachineFactor perHour(const QString& machine, double factor) {
        MachineFactor f;
        f.id = "mf-" + machine;
        f.orgId = kOrg;
        f.machineId = machine;
        f.basis = FactorBasis::per_hour;
        f.factor = factor;
        return f;
    }
    // The rows bypass saving, so the writer's list stays empty until the test acts. They go in
    // after open(), and the bump follows the assignment so that it announces the new rows.
    LogsheetController& openWith(const QList<Rollover>& rows) {
        auto& c = open();
        c.rollovers = rows;
        c.bump();
        return c;
    }
    // Keeps the order of the choices, so comparing with a list checks the sorting as well as the
    // content.
    QStringList fleetOf(const QList<MachineChoice>& choices) {
        QStringList out;
        for (const auto& c : choices) out << c.machine.fleetNo;
        return out;
    }
};

TEST_F(Rollovers, OwedAndGainedPushesOfTheFocusedShift) {
    // The rows are given out of order on purpose. DZ02's opening of 500 is the lowest of the
    // day's, yet it sorts last because the fleet number goes first. The night push would add 10
    // hours to the gain if the shift were not checked.
    auto& c = openWith({push("r-b", "dz02", 500, std::nullopt), push("r-a2", "dz01", 830, std::nullopt),
                        push("r-a1", "dz01", 820, 824.5), push("r-x", "dz01", 700, 710, 300, "shift-night-4")});
    QStringList order;
    for (const auto& r : c.rolloversOnShift()) order << r.id;
    EXPECT_EQ(order, (QStringList{"r-a1", "r-a2", "r-b"})) << "by fleet number, then opening; other shifts left out";
    EXPECT_EQ(c.rolloversOwed().size(), 2);
    // Only r-a1 has both readings: 824.5 - 820 = 4.5 hours, times 300 gives 1350. The two open
    // pushes add nothing, and they do not empty the sum either.
    EXPECT_DOUBLE_EQ(*c.rolloverGain(), 4.5 * 300);
    // DZ01 also has an open push from 830, but the answer is the closing of its finished one. DZ02
    // has no finished push to continue from.
    EXPECT_EQ(c.nextPushOpening("dz01"), 824.5);
    EXPECT_EQ(c.nextPushOpening("dz02"), std::nullopt) << "its push is still open";

    c.rollovers = QList<Rollover>{push("r-open", "dz01", 820, std::nullopt)};
    c.bump();
    EXPECT_EQ(c.rolloverGain(), std::nullopt) << "only open pushes: no gain, not 0";
    c.rollovers = QList<Rollover>{push("r-same", "dz01", 820, 820)};
    c.bump();
    EXPECT_EQ(c.rolloverGain(), 0.0) << "a push that did not move gained 0";
}

TEST_F(Rollovers, TheRateComesFromTheMachineFactorFleetTheLastPushOrNothing) {
    auto& c = open();
    // Each case leaves the weaker sources filled in, so it proves the precedence and not just the
    // lookup: with 320 from the factor, 250 in Fleet and 280 from a push, 320 has to win. In the
    // second case the factor belongs to dz02 and must not reach dz01. In the third, a push of dz02
    // sets the rate for dz01.
    struct Case {
        const char* name;
        QList<MachineFactor> factors;
        std::optional<double> fleetRate;
        QList<Rollover> pushes;
        std::optional<double> rate;
        QString text;
    } cases[] = {
        {"a per-hour factor", {perHour("dz01", 320)}, 250.0, {push("r", "dz02", 1, 2, 280)}, 320.0,
         "320.0 BCM/h for this machine"},
        {"the fleet's rate", {perHour("dz02", 320)}, 250.0, {push("r", "dz02", 1, 2, 280)}, 250.0,
         "250.0 BCM/h in Fleet"},
        {"the last push of any dozer", {}, std::nullopt, {push("r1", "dz01", 1, 2, 260), push("r2", "dz02", 1, 2, 287.5)},
         287.5, "No rate in Fleet \u2014 opens on the last push, 287.5 BCM/h"},
        {"nothing", {}, std::nullopt, {}, std::nullopt, "No rate in Fleet"},
    };
    for (const auto& k : cases) {
        QList<Machine> fleet = c.machines();
        for (Machine& m : fleet) {
            // Assigned even when the case has no fleet rate, which clears the 250 left by the case
            // before.
            if (m.id == "dz01") m.hourlyCubeRate = k.fleetRate;
        }
        c.machines = fleet;
        c.machineFactors = k.factors;
        c.rollovers = k.pushes;
        c.bump();
        // The text names the source and the number is what the form would use. Both must agree
        // with suggestedFactor, so a change to the order of sources has to reach both calls.
        const auto [rate, text] = c.rolloverRate("dz01");
        EXPECT_EQ(rate, k.rate) << k.name;
        EXPECT_EQ(text, k.text) << k.name;
        EXPECT_EQ(c.suggestedFactor("dz01"), k.rate) << k.name;
    }
}

TEST_F(Rollovers, DozersWithAnOpenPushAreNotOfferedAndFinishedOnesSayWhereTheNextOpens) {
    auto& c = openWith({push("r-a1", "dz01", 820, 824.5), push("r-b", "dz02", 500, std::nullopt)});
    EXPECT_EQ(fleetOf(c.rolloverChoices()), (QStringList{"DZ01"})) << "DZ02 pushes, DZ09 is retired";
    const auto choice = c.rolloverChoices()[0];
    // The note joins three parts: that it pushed before, the reading the next push opens at, and
    // the rate text. Both pushes carry the default rate of 300, so the last part does not depend
    // on which one counts as last.
    EXPECT_EQ(choice.note,
              "Pushed earlier \u00b7 next from 824.5 \u00b7 No rate in Fleet \u2014 opens on the last push, 300.0 BCM/h");
    EXPECT_FALSE(choice.tag);
    EXPECT_FALSE(choice.inPlay);

    // With no pushes left DZ02 is offered again. Being down only puts a tag on a dozer, while an
    // open push or retirement takes it off the list.
    c.rollovers = QList<Rollover>{};
    c.bump();
    const auto free = c.rolloverChoices();
    ASSERT_EQ(fleetOf(free), (QStringList{"DZ01", "DZ02"}));
    EXPECT_EQ(free[0].note, "No rate in Fleet");
    EXPECT_EQ(free[1].tag, "Down");
}

TEST_F(Rollovers, OverlappingPushesOfOneDozerAreRefused) {
    auto& c = openWith({push("r-done", "dz01", 820, 824.5)});
    // The clash check takes the closing, the id of the push being edited, the machine and then the
    // opening. The finished push covers 820 to 824.5, and two pushes may share an end point but no
    // stretch between.
    const QString finished = "DZ01 already pushed 820.0 to 824.5 this shift. A second push starts at or after 824.5.";
    EXPECT_EQ(c.rolloverClash(std::nullopt, std::nullopt, "dz01", 824.5), std::nullopt) << "touching is fine";
    // 823 to 826 starts before the finished push ends at 824.5, so the two share 1.5 hours.
    EXPECT_EQ(c.rolloverClash(826.0, std::nullopt, "dz01", 823.0), finished);
    EXPECT_EQ(c.rolloverClash(std::nullopt, std::nullopt, "dz01", 810.0), finished) << "an open push runs on";
    EXPECT_EQ(c.rolloverClash(819.0, std::nullopt, "dz01", 810.0), std::nullopt) << "ends before it opened";
    // 821 to 824 lies wholly inside 820 to 824.5, so only the matching id keeps an edit from being
    // refused by its own stored row.
    EXPECT_EQ(c.rolloverClash(824.0, QStringLiteral("r-done"), "dz01", 821.0), std::nullopt) << "never with itself";
    EXPECT_EQ(c.rolloverClash(824.0, std::nullopt, "dz02", 821.0), std::nullopt) << "another dozer";

    c.rollovers = QList<Rollover>{push("r-open", "dz01", 820, std::nullopt)};
    c.bump();
    const QString open_ = "DZ01 is still pushing from 820.0. Give that push its end reading first.";
    // An open push has no upper end, so whatever opens after 820 meets it, with or without a
    // closing. A push that ends at 820 or earlier is still free to go in.
    EXPECT_EQ(c.rolloverClash(std::nullopt, std::nullopt, "dz01", 821.0), open_);
    EXPECT_EQ(c.rolloverClash(830.0, std::nullopt, "dz01", 825.0), open_);
    EXPECT_EQ(c.rolloverClash(820.0, std::nullopt, "dz01", 815.0), std::nullopt) << "ends at its opening";

    // The same clash is met through the save path: it returns false and stops before the writer is
    // called.
    ASSERT_FALSE(run(c.saveRollover("dz01", 821, std::nullopt, 300, std::nullopt, std::nullopt)));
    EXPECT_EQ(c.error(), open_) << "saving reports the clash unchanged";
    EXPECT_TRUE(writer_->writes.isEmpty());
}

TEST_F(Rollovers, SavingShowsAtOnceAndAnEditKeepsWhoCapturedIt) {
    auto& c = openWith({});
    // Holding the writer's answer separates the two steps: the save already returns true and the
    // push is on the sheet while nothing is confirmed.
    writer_->hold = true;
    ASSERT_TRUE(run(c.saveRollover("dz01", 820, 824.5, 300, QStringLiteral("Dump 3"), std::nullopt)));
    ASSERT_EQ(c.rolloversOnShift().size(), 1) << "shown before the writer answers";
    const Rollover made = c.rolloversOnShift()[0];
    EXPECT_EQ(made.shiftId, "shift-day");
    EXPECT_EQ(made.capturedBy, kClerk);
    EXPECT_EQ(made.block, "Dump 3");
    writer_->hold = false;
    // The first save is let through and settled before the edit starts, so the two writes cannot
    // mix.
    writer_->release();
    settle();

    const Rollover other = push("r-other", "dz01", 824.5, std::nullopt);
    c.rollovers.mutate([&](QList<Rollover>& l) { l.append(other); });
    c.bump();
    // Passing the existing push makes this an edit of that row. Its opening of 824.5 only touches
    // the end of the push saved above, so the clash check lets it through.
    ASSERT_TRUE(run(c.saveRollover("dz01", 824.5, 824.5, 310, QString(), other)));
    // Looked up by id because the list also holds the first push, whose id the controller made.
    const auto edited = std::find_if(c.rollovers().begin(), c.rollovers().end(),
                                     [](const Rollover& r) { return r.id == "r-other"; });
    ASSERT_NE(edited, c.rollovers().end());
    EXPECT_EQ(edited->closingHours, 824.5) << "a closing equal to the opening is taken";
    EXPECT_EQ(edited->gain(), 0.0);
    EXPECT_EQ(edited->bcmFactor, 310);
    // The clerk did this edit, yet the capturer and device of the original row stay.
    EXPECT_EQ(edited->capturedBy, "u-other");
    EXPECT_EQ(edited->deviceId, "dev-other");
    EXPECT_EQ(writer_->ops(), (QStringList{"saveRollover", "saveRollover"}));
}

TEST_F(Rollovers, AFailedSavePutsTheEditedPushBack) {
    const Rollover before = push("r-1", "dz01", 820, std::nullopt);
    auto& c = openWith({before});
    // The refusal is queued before the save so that this write is the one to meet it. The save
    // still returns true, since the failure arrives only after the change is on the sheet.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
    ASSERT_TRUE(run(c.saveRollover("dz01", 820, 826, 300, std::nullopt, before)));
    settle();
    ASSERT_EQ(c.rollovers().size(), 1);
    // Compares the whole row: the closing of 826 must be gone again, and the size of 1 shows that
    // the old row replaced the edited one and was not added beside it.
    EXPECT_EQ(c.rollovers()[0], before);
    ASSERT_TRUE(c.error());
    EXPECT_TRUE(c.error()->startsWith("Could not save the rollover for DZ01.")) << c.error()->toStdString();
}

TEST_F(Rollovers, BadFiguresAndRefusedHoursWriteNothing) {
    // Comparisons such as closing < opening are false for NaN, and an infinite closing is truly
    // above 820. Range checks alone would let both pass, so the controller must also test that the
    // figures are finite.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double opening;
        std::optional<double> closing;
        double rate;
        QString error;
    } cases[] = {
        {"closing below opening", 820, 819.5, 300, "The closing reading is below the opening one."},
        {"a rate of nothing", 820, 821, 0, "A factor has to be more than nothing."},
        {"a negative rate", 820, 821, -5, "A factor has to be more than nothing."},
        {"an opening that is not a number", nan, 821, 300, LogsheetController::kBadRolloverNumbers},
        {"an endless closing", 820, inf, 300, LogsheetController::kBadRolloverNumbers},
        {"a rate that is not a number", 820, 821, nan, LogsheetController::kBadRolloverNumbers},
    };
    auto& c = openWith({});
    for (const auto& k : cases) {
        // Neighbouring cases expect the same sentence, so an error left standing could make the
        // next case pass by mistake.
        c.error = std::nullopt;
        EXPECT_FALSE(run(c.saveRollover("dz01", k.opening, k.closing, k.rate, std::nullopt, std::nullopt))) << k.name;
        EXPECT_EQ(c.error(), k.error) << k.name;
    }
    EXPECT_TRUE(writer_->writes.isEmpty());
    EXPECT_TRUE(c.rollovers().isEmpty());
}

TEST_F(Rollovers, ARefusedHourIsRefusedWithItsOwnSentence) {
    const Rollover existing = push("r-1", "dz01", 820, 821);
    struct Case {
        const char* name;
        ShiftStatus status;
        // Maps a site to the rights held there.
        QMap<QString, QSet<QString>> rights;
        std::optional<Instant> focus;
        QString error;  // empty: the locked sentence
    } cases[] = {
        {"an hour not reached", ShiftStatus::in_progress, {{kSite, {"logsheet.capture"}}}, L(2026, 3, 5, 14),
         "The shift has not reached this hour yet."},
        {"an hour too old", ShiftStatus::in_progress, {{kSite, {"logsheet.capture"}}}, L(2026, 3, 2, 10),
         "Only today's and yesterday's production days are open to you. A supervisor can open this hour."},
        {"no capture right", ShiftStatus::in_progress, {{kSite, {"dashboard.read"}}}, std::nullopt,
         "You can read this logsheet but not capture into it. Recording a load needs logsheet.capture at this site."},
        {"a shift sent up", ShiftStatus::pending_approval, {{kSite, {"logsheet.capture"}}}, std::nullopt, ""},
    };
    for (const auto& k : cases) {
        // Shift, rights and focus are set again for each case before the sheet is opened. Going
        // live undoes an hour pinned by an earlier case.
        reseed({dayShift(k.status), nightBefore()});
        signIn(kClerk, k.rights);
        if (k.focus) pinFocus(*k.focus);
        else shell_->goLive();
        auto& c = openWith({existing});
        // For a shift sent up, the expected sentence is asked of the controller, which ties the
        // refusal to the reason the sheet itself gives.
        const QString expected = k.error.isEmpty() ? c.lockedReason() : k.error;
        // 830 opens after the existing push ends at 821, so no clash can stand in for the refusal
        // under test.
        EXPECT_FALSE(run(c.saveRollover("dz01", 830, std::nullopt, 300, std::nullopt, std::nullopt))) << k.name;
        EXPECT_EQ(c.error(), expected) << k.name;
        // Cleared so that the sentence read next must come from the removal and not from the save
        // before it.
        c.error = std::nullopt;
        qrd::testing::awaited(c.removeRollover(existing));
        EXPECT_EQ(c.error(), expected) << k.name;
        EXPECT_EQ(c.rollovers().size(), 1) << k.name;
    }
    EXPECT_TRUE(writer_->writes.isEmpty());
}

TEST_F(Rollovers, RemovingDeletesThePushAndAFailureBringsItBack) {
    const Rollover r = push("r-1", "dz01", 820, 821);
    auto& c = openWith({r});
    qrd::testing::awaited(c.removeRollover(r));
    settle();
    EXPECT_TRUE(c.rollovers().isEmpty());
    EXPECT_EQ(writer_->ops(), (QStringList{"deleteRollover"}));

    // The removal above emptied the list, so the push is put back by hand for the failing round.
    c.rollovers = QList<Rollover>{r};
    c.bump();
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::refused());
    qrd::testing::awaited(c.removeRollover(r));
    settle();
    ASSERT_EQ(c.rollovers().size(), 1);
    ASSERT_TRUE(c.error());
    EXPECT_TRUE(c.error()->startsWith("Could not remove the rollover for DZ01.")) << c.error()->toStdString();
}

TEST_F(Rollovers, TheRateChoicesStartWith180And200ThenTheKnownRatesAscending) {
    auto& c = open();
    // With no rates known, the two fixed choices stand alone.
    EXPECT_EQ(c.factorChoices(), (QStringList{"180", "200"}));
    QList<Machine> fleet = c.machines();
    for (Machine& m : fleet) {
        if (m.id == "dz02") m.hourlyCubeRate = 250;
    }
    c.machines = fleet;
    // Ended, so its 999 must not be offered. The per-load 14.5 below is left out as well, because
    // it is not an hourly rate.
    auto ended = perHour("dz01", 999);
    ended.id = "mf-ended";
    ended.endDate = L(2026, 1, 1, 0).toUtc();
    auto perLoad = perHour("dt01", 14.5);
    perLoad.id = "mf-load";
    perLoad.basis = FactorBasis::per_load;
    c.machineFactors = QList<MachineFactor>{perHour("dz01", 180), ended, perLoad};
    // 250 is known twice, from dz02's fleet rate and from r-2, and 180 is already a fixed choice.
    // Each shows once, so the known rates add only 187.5 and 250 after the fixed pair.
    c.rollovers = QList<Rollover>{push("r-1", "dz01", 1, 2, 187.5), push("r-2", "dz01", 3, 4, 250)};
    c.bump();
    EXPECT_EQ(c.factorChoices(), (QStringList{"180", "200", "187.5", "250"}));
}

}  // namespace
