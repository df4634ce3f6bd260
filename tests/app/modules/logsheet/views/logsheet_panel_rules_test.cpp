// The words and choices of the side panel, the close-out dock and the shift
// bar, as tables of cases over plain values.
#include "app/modules/logsheet/views/logsheet_panel_rules.h"

#include <gtest/gtest.h>

#include "support/fixed_tz.h"

namespace qrd {
namespace {

using namespace logsheet_panel;

// Instants are built from local wall-clock time, so L(18) depends on the zone in force when it is
// called. Call it from inside a test of the fixture, where tz_ already fixes the zone; a
// namespace-scope constant made with L would be built before that.
Instant L(int h, int mi = 0, int s = 0) { return Instant::local(2026, 3, 5, h, mi, s); }

// Base for the rule tests. It carries no facts of its own, so a test starts from dayFacts() or
// from plain values and cannot pick up state from the test before it.
class PanelRules : public ::testing::Test {
protected:
    // Held as a member so that the zone is in place before the test body runs. This zone has no
    // daylight saving, so going back 25 hours with addSecs lands exactly one hour earlier on the
    // clock of the day before.
    test::FixedTz tz_{"Africa/Johannesburg"};
};

// Finds a step by its key rather than its position, because the list changes length with the
// facts: without a roster the two reading steps are absent. The empty result lets a test assert
// that absence. Tests that dereference the result at once rely on their facts producing the step.
std::optional<Step> stepOf(const QList<Step>& list, const QString& key) {
    for (const Step& s : list)
        if (s.key == key) return s;
    return std::nullopt;
}

// A day shift 06:00-18:00 at 10:20, nothing owed, no roster.
StepFacts dayFacts() {
    // The numbers below have to agree with each other. Hours starting 06, 07, 08, 09 and 10 have
    // been reached, which gives 5, and 12 - 5 = 7 is the "7 still to come" that the hours step
    // shows. A test that changes hourNow alone leaves reached at 5.
    StepFacts f;
    f.windowEnd = L(18);
    // The start of the current hour, not the exact time: 10:20 becomes 10:00. The steps compare
    // this hour with windowEnd, so L(17) stands for the whole last hour and L(18) for an ended
    // shift.
    f.hourNow = L(10);
    f.shiftHours = 12;
    f.reached = 5;
    // Written in lower case without a full stop because the plan step puts it in the middle of a
    // sentence, after "Nothing to compare against: " and before the closing stop.
    f.noTargetReason = QStringLiteral("no plan and no capacity for this pit");
    return f;
}

// Units are cut off, not rounded: 90 seconds is "1 min ago", and 3,599 seconds stays at 59 minutes
// instead of becoming an hour. Rounding up would make a capture look older than it is.
TEST_F(PanelRules, AgoTruncatesToWholeUnits) {
    const Instant now = L(12, 0);
    struct Case {
        Instant then;
        const char* text;
    };
    // The rows sit on either side of the unit changes. From a full day on, the clock time is
    // added: 25 hours before 12:00 is 11:00 the day before, and 50 hours before is two days and 2
    // hours, so 10:00. A time in the future reads as "just now" instead of giving a negative age.
    const Case cases[] = {
        {now.addSecs(30), "just now"},          // in the future
        {now.addSecs(-59), "just now"},
        {now.addSecs(-90), "1 min ago"},
        {now.addSecs(-59 * 60 - 59), "59 min ago"},
        {now.addSecs(-3600), "1 h ago"},
        {now.addSecs(-(23 * 3600 + 3599)), "23 h ago"},
        {now.addSecs(-25 * 3600), "1 day ago, 11:00"},
        {now.addSecs(-50 * 3600), "2 days ago, 10:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(ago(c.then, now), c.text) << c.text;
}

// Three names is the limit for a full list. The fourth and later ones become a number, so four
// names end in "1 more" even though the fourth name would have fitted in its place. The closings
// step shows its owed machines in this same form.
TEST_F(PanelRules, NamesJoinUpToThreeAndCountTheRest) {
    struct Case {
        QStringList in;
        const char* out;
    };
    const Case cases[] = {
        {{"EX01"}, "EX01"},
        {{"EX01", "EX02"}, "EX01 and EX02"},
        {{"EX01", "EX02", "EX03"}, "EX01, EX02 and EX03"},
        {{"A", "B", "C", "D"}, "A, B, C and 1 more"},
        {{"A", "B", "C", "D", "E"}, "A, B, C and 2 more"},
    };
    for (const Case& c : cases) EXPECT_EQ(names(c.in), c.out);
}

// What is left is counted in whole minutes: from 15:55 to 17:00 is 65 minutes, shown as 1h 5m.
// With 30 seconds left the count would be zero, so words replace it. At the opening itself the
// result is empty, not "in 0m", so the caller has to handle having no text.
TEST_F(PanelRules, CountdownCountsToTheOpeningAndIsGoneOnceItPassed) {
    const Instant opens = L(17);
    EXPECT_EQ(countdown(opens, L(16, 18)), "in 42m · the button opens then");
    EXPECT_EQ(countdown(opens, L(15, 55)), "in 1h 5m · the button opens then");
    EXPECT_EQ(countdown(opens, L(16, 59, 30)), "in under a minute · the button opens then");
    EXPECT_EQ(countdown(opens, L(17)), std::nullopt) << "the button is open in the last hour";
    EXPECT_EQ(countdown(opens, L(17, 20)), std::nullopt);
}

// The ended flag changes the chip for open, in_progress and a missing status, which are the states
// where the sheet still has to be sent up.
TEST_F(PanelRules, StatusChipForEachStatus) {
    struct Case {
        std::optional<ShiftStatus> status;
        bool ended;
        StatusChip chip;
    };
    // A missing status reads like in_progress on both sides of the end. The last flag of the chip
    // is set in just the three "Ended · not sent up" rows, so it is narrower than the warning
    // tone, which pending approval has too.
    const Case cases[] = {
        {ShiftStatus::approved, false, {"Approved", Tone::success, false}},
        {ShiftStatus::pending_approval, true, {"Pending approval", Tone::warning, false}},
        {ShiftStatus::open, true, {"Ended · not sent up", Tone::warning, true}},
        {ShiftStatus::in_progress, true, {"Ended · not sent up", Tone::warning, true}},
        {ShiftStatus::open, false, {"Open", Tone::plain, false}},
        {ShiftStatus::in_progress, false, {"In progress", Tone::plain, false}},
        {ShiftStatus::closed, true, {"Closed", Tone::plain, false}},
        {std::nullopt, false, {"In progress", Tone::plain, false}},
        {std::nullopt, true, {"Ended · not sent up", Tone::warning, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(statusChip(c.status, c.ended), c.chip) << c.chip.label.toStdString();
}

// The source says what the shift is measured on, while filed says whether a plan exists, and the
// two vary separately. With capacity as source and a plan filed, the step is done but the text
// still names capacity as the measure.
TEST_F(PanelRules, PlanStepByPlanSource) {
    struct Case {
        const char* name;
        PlanSource source;
        std::optional<double> target;
        bool filed;
        bool editable;
        StepMark mark;
        const char* title;
        const char* detail;
        std::optional<StepAction> action;
    };
    // A step is done when there is both a shift target and a filed plan; lacking either one leaves
    // it optional, not owed, so a missing plan does not hold up the close-out. The button follows
    // editable, and its label follows filed: "Set plan" without a plan, "Edit" with one.
    const Case cases[] = {
        {"nothing", PlanSource::none, {}, false, false, StepMark::optional, "No plan filed",
         "Nothing to compare against: no plan and no capacity for this pit.", {}},
        {"capacity, no target", PlanSource::capacity, {}, false, true, StepMark::optional, "No plan filed",
         "Nothing to compare against: no plan and no capacity for this pit.",
         StepAction{"logsheet.plan.edit", "Set plan"}},
        {"capacity with a plan", PlanSource::capacity, 4200, true, true, StepMark::done, "Plan filed",
         "The shift is measured on capacity, 4,200.0 BCM. The plan, 9,000.0 for the day, is shown by material.",
         StepAction{"logsheet.plan.edit", "Edit"}},
        {"capacity alone", PlanSource::capacity, 4200, false, false, StepMark::optional, "No plan filed",
         "Capacity 4,200.0 BCM stands in for this shift.", {}},
        {"filed for the day only", PlanSource::filed, {}, true, false, StepMark::optional, "Plan filed",
         "9,000.0 BCM for the day, but no plan filed for this shift.", {}},
        {"filed", PlanSource::filed, 4500, true, false, StepMark::done, "Plan filed",
         "4,500.0 BCM this shift · 9,000.0 for the day", {}},
    };
    for (const Case& c : cases) {
        // Fresh facts for each row, so that a target or flag from the row before cannot leak into
        // this one.
        StepFacts f = dayFacts();
        f.source = c.source;
        f.shiftTarget = c.target;
        f.planFiled = c.filed;
        f.planEditable = c.editable;
        // Set for every row, also those without a plan. The day total must therefore stay out of
        // the text unless filed is true, as in "Capacity 4,200.0 BCM stands in for this shift."
        f.dayTotal = 9000;
        const Step s = *stepOf(steps(f), "plan");
        EXPECT_EQ(s.mark, c.mark) << c.name;
        EXPECT_EQ(s.title, c.title) << c.name;
        EXPECT_EQ(s.detail, QString::fromUtf8(c.detail)) << c.name;
        EXPECT_EQ(s.action, c.action) << c.name;
    }
}

// Opening readings are wanted but do not block, hence the optional mark while some are missing.
// The step names the first four owed machines in the order given and puts the remainder in more: 5
// owed gives DT01 to DT04 and more = 1.
TEST_F(PanelRules, OpeningsStepListsFourOwedAndCountsTheRest) {
    StepFacts f = dayFacts();
    // An empty roster removes both reading steps altogether. Showing them would give a meaningless
    // "0 of 0" and add steps to the progress count.
    EXPECT_FALSE(stepOf(steps(f), "openings")) << "no roster, no step";
    EXPECT_FALSE(stepOf(steps(f), "closings"));
    // Taken and owed are separate inputs and have to add up to the roster: 4 taken and 5 owed make
    // 9. The second half of the test changes both for the same reason.
    f.rosterSize = 9;
    f.openingsTaken = 4;
    for (int i = 1; i <= 5; ++i) f.openingOwed << MachineFact{QString("m%1").arg(i), QString("DT0%1").arg(i)};
    Step s = *stepOf(steps(f), "openings");
    EXPECT_EQ(s.mark, StepMark::optional);
    EXPECT_EQ(s.title, "4 of 9 opening readings");
    EXPECT_EQ(s.detail, "Hours worked need them; approval does not wait on them.");
    ASSERT_EQ(s.machines.size(), 4);
    EXPECT_EQ(s.machines.last().fleetNo, "DT04");
    EXPECT_EQ(s.more, 1);
    f.openingOwed.clear();
    f.openingsTaken = 9;
    s = *stepOf(steps(f), "openings");
    EXPECT_EQ(s.mark, StepMark::done);
    EXPECT_EQ(s.title, "All 9 opening readings taken");
    EXPECT_EQ(s.detail, std::nullopt);
    EXPECT_EQ(s.more, 0);
}

// Close-out opens one hour before windowEnd, so an end at 18:00 gives 17:00 in the title. The step
// is done from that moment, before the shift has really ended, because what it stands for is that
// closing out has become possible.
TEST_F(PanelRules, EndStepBeforeDuringAndAfterTheLastHour) {
    struct Case {
        Instant hourNow;
        CloseOutPhase phase;
        StepMark mark;
        const char* title;
        bool countdown;
        bool emphasis;
    };
    // The hour and the phase are given together and must fit each other. The countdown flag and
    // the emphasis appear while waiting and go together once the phase is ready; the text of the
    // countdown itself comes from countdown().
    const Case cases[] = {
        {L(16), CloseOutPhase::running, StepMark::waiting, "Shift ends at 18:00 · close out from 17:00", true, true},
        {L(17), CloseOutPhase::ready, StepMark::done, "Shift ends at 18:00 · can close out now", false, false},
        {L(18), CloseOutPhase::ready, StepMark::done, "Shift ended at 18:00", false, false},
    };
    for (const Case& c : cases) {
        StepFacts f = dayFacts();
        f.hourNow = c.hourNow;
        f.phase = c.phase;
        const Step s = *stepOf(steps(f), "end");
        EXPECT_EQ(s.mark, c.mark) << c.title;
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.countdown, c.countdown) << c.title;
        EXPECT_EQ(s.emphasis, c.emphasis) << c.title;
    }
}

// Owed hours that follow one another are merged into one chip. Hours 7, 8 and 10 give two runs,
// 07:00–09:00 and 10:00–11:00, while the title still counts three hours. A chip's key carries the
// first hour of its run, so opening it lands on the earliest gap.
TEST_F(PanelRules, HoursStepCountsRunsAndOffersAnswerAll) {
    struct Case {
        const char* name;
        QList<Instant> owed;
        Instant hourNow;
        bool takes;
        StepMark mark;
        const char* title;
        std::optional<QString> detail;
        bool answerAll;
        QStringList runs;
        QStringList keys;
    };
    // The answer-all action needs more than one owed hour and a selected hour that takes captures.
    // One owed hour gets no such button, and neither do two when the selected hour refuses. With
    // nothing owed, the mark is optional while hours are still to come and done once the shift has
    // ended.
    const Case cases[] = {
        {"nothing owed so far", {}, L(10), true, StepMark::optional, "Every hour so far answered",
         QStringLiteral("7 still to come"), false, {}, {}},
        {"nothing owed, ended", {}, L(18), true, StepMark::done, "Every hour answered", std::nullopt, false, {}, {}},
        {"one hour", {L(7)}, L(10), true, StepMark::owed, "1 hour to answer",
         QStringLiteral("Each needs its loads or a reason."), false, {"07:00–08:00"}, {"logsheet.open_hour.7"}},
        {"two runs", {L(7), L(8), L(10)}, L(12), true, StepMark::owed, "3 hours to answer",
         QStringLiteral("Each needs its loads or a reason."), true, {"07:00–09:00", "10:00–11:00"},
         {"logsheet.open_hour.7", "logsheet.open_hour.10"}},
        {"two, hour refuses", {L(7), L(8)}, L(12), false, StepMark::owed, "2 hours to answer",
         QStringLiteral("Each needs its loads or a reason."), false, {"07:00–09:00"}, {"logsheet.open_hour.7"}},
    };
    for (const Case& c : cases) {
        StepFacts f = dayFacts();
        f.owedHours = c.owed;
        f.hourNow = c.hourNow;
        f.selectedTakesCaptures = c.takes;
        const Step s = *stepOf(steps(f), "hours");
        EXPECT_EQ(s.mark, c.mark) << c.name;
        EXPECT_EQ(s.title, c.title) << c.name;
        EXPECT_EQ(s.detail, c.detail) << c.name;
        EXPECT_EQ(s.action.has_value(), c.answerAll) << c.name;
        // The key is compared only when there is an action; whether there should be one was
        // settled by the check above, so a missing action fails there and is not dereferenced
        // here.
        if (s.action) {
            EXPECT_EQ(s.action->key, "logsheet.settle_all");
        }
        // Both lists are filled in one pass, so label and key at the same index belong to the same
        // run.
        QStringList labels, keys;
        for (const RunChip& r : s.runs) labels << r.label, keys << r.key;
        EXPECT_EQ(labels, c.runs) << c.name;
        EXPECT_EQ(keys, c.keys) << c.name;
    }
    // In the hoursOwed phase the emphasis lies on this step, as it lies on the end step while the
    // phase is running. The chip also hands out the start of its run as an Instant, so a caller
    // need not parse the key.
    StepFacts f = dayFacts();
    f.owedHours = {L(7)};
    f.phase = CloseOutPhase::hoursOwed;
    EXPECT_TRUE(stepOf(steps(f), "hours")->emphasis);
    EXPECT_EQ(stepOf(steps(f), "hours")->runs.first().start, L(7));
}

// Before the end the step is a reminder and counts the roster; after the end it is a task and
// counts the owed machines. That is why one owed machine out of a roster of 3 reads "3 machines"
// at 10:00, while one owed out of 4 at 18:00 reads "1 closing reading to take".
TEST_F(PanelRules, ClosingsStepByTimeAndWording) {
    struct Case {
        const char* name;
        QStringList owed;
        int roster;
        Instant hourNow;
        bool approver;
        StepMark mark;
        const char* title;
        std::optional<QString> detail;
    };
    // The approver flag changes the words, not the mark: "approve" against "send it up", and the
    // name of the button that starts the round. Owed machines are joined as in names(), so five of
    // them become "A, B, C and 2 more".
    const Case cases[] = {
        {"one machine, before the end", {"EX01"}, 1, L(10), false, StepMark::optional, "Closing readings",
         QStringLiteral("Taken at the end, when you send it up · 1 machine")},
        {"approver wording", {"EX01"}, 3, L(10), true, StepMark::optional, "Closing readings",
         QStringLiteral("Taken at the end, when you approve · 3 machines")},
        {"ended, one owed", {"DT01"}, 4, L(18), false, StepMark::taken, "1 closing reading to take",
         QStringLiteral("DT01. The Send button starts this round.")},
        {"ended, five owed", {"A", "B", "C", "D", "E"}, 6, L(18), true, StepMark::taken, "5 closing readings to take",
         QStringLiteral("A, B, C and 2 more. The Approve button starts this round.")},
        {"all taken", {}, 6, L(18), false, StepMark::done, "All 6 closing readings taken", std::nullopt},
    };
    for (const Case& c : cases) {
        StepFacts f = dayFacts();
        f.closingOwed = c.owed;
        f.rosterSize = c.roster;
        // Openings are reported complete for the same roster, to keep the facts consistent with a
        // shift whose closings are the point of the case.
        f.openingsTaken = c.roster;
        f.hourNow = c.hourNow;
        f.approverWording = c.approver;
        const Step s = *stepOf(steps(f), "closings");
        EXPECT_EQ(s.mark, c.mark) << c.name;
        EXPECT_EQ(s.title, c.title) << c.name;
        EXPECT_EQ(s.detail, c.detail) << c.name;
    }
}

// A machine that is still down is shown for information and must not keep the progress below full.
// Its info mark takes it out of both doneCount and countedSteps.
TEST_F(PanelRules, DownStepIsInfoAndNotCounted) {
    StepFacts f = dayFacts();
    // The hour, the filed plan and the complete openings bring the other five steps to done: plan,
    // openings, hours, end and closings. With the down row the list has 6 entries, but the
    // progress reads 5 of 5.
    f.hourNow = L(18);
    f.planFiled = true;
    f.rosterSize = 2;
    f.openingsTaken = 2;
    f.down = {DownFact{"EX02", DowntimeCategory::diesel_filling, L(16, 5)}};
    const QList<Step> list = steps(f);
    ASSERT_EQ(list.size(), 6);
    const Step down = list.last();
    EXPECT_EQ(down.key, "down");
    EXPECT_EQ(down.mark, StepMark::info);
    EXPECT_EQ(down.title, "EX02 still down");
    EXPECT_EQ(down.detail, "Refuelling · since 16:05");
    EXPECT_EQ(doneCount(list), 5);
    EXPECT_EQ(countedSteps(list), 5) << "5 of 5 done, the down row still listed";
    // Added out of order on purpose: EX02, DT09, AD01 come back as AD01, DT09 and EX02. With
    // several machines the text has names only, since the category and start time differ per
    // machine and are shown just for a single one.
    f.down << DownFact{"DT09", DowntimeCategory::engineering, L(9)} << DownFact{"AD01", DowntimeCategory::weather, L(9)};
    const Step many = steps(f).last();
    EXPECT_EQ(many.title, "3 machines still down");
    EXPECT_EQ(many.detail, "AD01, DT09 and EX02") << "by fleet number";
}

// The first argument is the user's own choice and has three states. While it is empty the panel
// opens by itself when a step is owed; once it is true or false it wins over the steps, so a new
// owed hour does not reopen a panel the user closed.
TEST_F(PanelRules, StepsOpenFollowsOwedUntilTheUserChooses) {
    StepFacts f = dayFacts();
    const QList<Step> calm = steps(f);
    f.owedHours = {L(7)};
    const QList<Step> owing = steps(f);
    EXPECT_FALSE(stepsOpen(std::nullopt, calm));
    EXPECT_TRUE(stepsOpen(std::nullopt, owing));
    EXPECT_FALSE(stepsOpen(false, owing)) << "closed by the user stays closed";
    EXPECT_TRUE(stepsOpen(true, calm));
    EXPECT_EQ(heading(true), "PATH TO APPROVAL");
    EXPECT_EQ(heading(false), "PATH TO SENDING UP");
}

// ---- the unit log ----

class UnitLogRules : public PanelRules {
protected:
    QList<LogsheetLine> lines_;
    QList<ProductionTransaction> tx_;
    // Maps unit ids to fleet numbers. Groups are sorted by these numbers, so a unit used in an
    // ordering case needs an entry here.
    QHash<QString, QString> fleet_{{"ex01", "EX01"}, {"ex02", "EX02"}, {"ex03", "EX03"}};
    // Goes up with each transaction, so capture times run 07:01, 07:02 and so on in the order of
    // the add() calls. It is not reset when tx_ is cleared, which keeps the order rising within a
    // test.
    int minute_ = 0;

    // Returns a reference into lines_ for small changes on the spot. Use it at once: the next
    // lineOn() may move the list's storage and leave the reference dangling.
    LogsheetLine& lineOn(const QString& id, const QString& material, const QString& unit = "ex01", int hour = 7) {
        LogsheetLine l;
        l.id = id;
        l.excavatorId = unit;
        l.truckId = "dt01";
        l.materialId = material;
        l.hourSlot = L(hour).toUtc();
        lines_ << l;
        return lines_.last();
    }
    // The sign of loads carries the meaning: a load is +1, a reversal is negative, a correction
    // can be either and a stood row is 0. The reference returned points into tx_ and lasts until
    // the next append, so tests use it in the same statement to change a truck, line or end date.
    ProductionTransaction& add(const QString& line, TransactionKind kind, qint64 loads,
                               std::optional<qint64> number = {}, std::optional<QString> reason = {}) {
        ProductionTransaction t;
        // Ids follow the list size: the first is t1. After tx_.clear() they start again at t1, so
        // expected ids count from the last clear.
        t.id = QString("t%1").arg(tx_.size() + 1);
        t.lineId = line;
        t.truckId = "dt01";
        // A line id that is not in lines_ leaves the hour, unit and material at their defaults,
        // without an error.
        for (const LogsheetLine& l : lines_)
            if (l.id == line) t.hourSlot = l.hourSlot, t.excavatorId = l.excavatorId, t.materialId = l.materialId;
        t.kind = kind;
        t.loads = loads;
        t.loadNumber = number;
        t.reason = reason;
        t.capturedAt = L(7, ++minute_).toUtc();
        tx_ << t;
        return tx_.last();
    }
    // A move of load n from one line to another, as the pair of corrections.
    void move(const QString& from, const QString& to, qint64 n, const QString& why) {
        // The load number lives in the reason alone, as loadNumber stays empty on both
        // corrections. The two must have the same text and the same truck with opposite signs to
        // count as one move, and the text names the load that moved.
        const QString reason = QString("Load %1 was %2").arg(n).arg(why);
        add(from, TransactionKind::correction, -1, {}, reason);
        add(to, TransactionKind::correction, 1, {}, reason);
    }
    // Works out the log anew from the lists as they are now. A result taken before an add() does
    // not show the new transaction, so tests call this again after each change.
    QList<UnitLog> log(std::optional<QString> selected = {}) { return unitLog(lines_, tx_, selected, fleet_); }
    // Keeps the order of the entries, so a comparison checks both which transactions are listed
    // and that the newest comes first.
    QStringList ids(const UnitLog& u) {
        QStringList out;
        for (const LogEntry& e : u.entries) out << e.tx->id;
        return out;
    }
};

// Taking loads off works from the newest backwards. A reversal of -1 over t1, t2, t3 removes t3
// and leaves no trace, since it is an undo.
TEST_F(UnitLogRules, UndoAndTakenOffLoads) {
    lineOn("a", "coal");
    for (int i = 1; i <= 3; ++i) add("a", TransactionKind::load, 1, i);
    add("a", TransactionKind::reversal, -1);
    QList<UnitLog> out = log();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(ids(out[0]), QStringList({"t2", "t1"})) << "newest first, the undone load gone";
    EXPECT_EQ(out[0].entries[0].note, std::nullopt);
    EXPECT_EQ(out[0].netLoads, 2);

    tx_.clear();
    for (int i = 1; i <= 3; ++i) add("a", TransactionKind::load, 1, i);
    // A negative correction removes entries like a reversal, here t3 and t2, but has a reason
    // worth showing. The note goes on the newest entry that is left, t1, with the spaces around
    // the reason trimmed.
    add("a", TransactionKind::correction, -2, {}, QStringLiteral("  counted twice "));
    out = log();
    ASSERT_EQ(ids(out[0]), QStringList({"t1"}));
    EXPECT_EQ(out[0].entries[0].note, "2 loads taken off: counted twice");
}

// Removal prefers real loads over added corrections, even newer ones. Of t1 (load), t2
// (correction) and t3 (load), a reversal of -2 takes t3 and then t1, passing over t2.
TEST_F(UnitLogRules, RemovalTakesTheLastLoadBeforeACorrection) {
    lineOn("a", "coal");
    add("a", TransactionKind::load, 1, 1);
    add("a", TransactionKind::correction, 1, {}, QStringLiteral("missed one"));
    add("a", TransactionKind::load, 1, 2);
    add("a", TransactionKind::reversal, -2);  // both loads, the correction stays
    QList<UnitLog> out = log();
    ASSERT_EQ(ids(out[0]), QStringList({"t2"}));
    EXPECT_EQ(entryTitle(*out[0].entries[0].tx), " · 1 load added");
    EXPECT_EQ(entryNote(out[0].entries[0], "Coal", "Coal"), QStringList({"missed one"}));
    // Now only t2 is left, so it goes too and the other four have nothing to take. The net is
    // still plain arithmetic over the transactions: 3 added, less 2, less 5, is -4. The entries
    // and the net can therefore disagree.
    add("a", TransactionKind::reversal, -5);  // more than there is: stops when empty
    out = log();
    EXPECT_TRUE(out[0].entries.isEmpty());
    EXPECT_EQ(out[0].netLoads, -4) << "the header still shows, with its net loads";
}

TEST_F(UnitLogRules, EntryTitlesByKind) {
    // One transaction is reused for all rows, which is fine because each row sets the three fields
    // again, including clearing the load number.
    ProductionTransaction t;
    struct Case {
        TransactionKind kind;
        qint64 loads;
        std::optional<qint64> number;
        const char* title;
    };
    // The leading " · " belongs to the title, so a caller places it directly after other text. A
    // load without a number drops the number rather than showing zero, and the count on a
    // correction decides between "load" and "loads".
    const Case cases[] = {
        {TransactionKind::load, 1, 12, " · load 12"},
        {TransactionKind::load, 1, {}, " · load"},
        {TransactionKind::reversal, -1, {}, " · load taken off"},
        {TransactionKind::correction, 1, {}, " · 1 load added"},
        {TransactionKind::correction, 3, {}, " · 3 loads added"},
        {TransactionKind::stood, 0, {}, " · stood"},
    };
    for (const Case& c : cases) {
        t.kind = c.kind;
        t.loads = c.loads;
        t.loadNumber = c.number;
        EXPECT_EQ(entryTitle(t), c.title);
    }
}

// Load 2 is followed through two pairs, coal to waste and then waste to third, and is reported
// against the last line. The stop in between is left out of the note, which reads "Changed from
// Coal to Rehandle".
TEST_F(UnitLogRules, AMovedLoadFollowsItsPairsToTheLastLine) {
    lineOn("coal", "m-coal");
    lineOn("waste", "m-waste");
    lineOn("third", "m-rehandle");
    add("coal", TransactionKind::load, 1, 1);
    add("coal", TransactionKind::load, 1, 2);
    move("coal", "waste", 2, "moved to Waste");
    move("waste", "third", 2, "moved to Rehandle");
    const QList<UnitLog> out = log();
    ASSERT_EQ(out.size(), 1);
    // The four corrections t3 to t6 are bookkeeping for the move. Listing them would show one load
    // several times. Their sum is zero, so the net stays at 2.
    ASSERT_EQ(ids(out[0]), QStringList({"t2", "t1"})) << "the re-booking corrections are not listed";
    const LogEntry& moved = out[0].entries[0];
    ASSERT_TRUE(moved.movedTo);
    EXPECT_EQ(moved.movedTo->id, "third");
    EXPECT_EQ(entryNote(moved, "Coal", "Rehandle"), QStringList({"Changed from Coal to Rehandle"}));
    // Without material names the note still makes a full sentence, with general words in both
    // places.
    EXPECT_EQ(entryNote(moved, std::nullopt, std::nullopt),
              QStringList({"Changed from another material to this material"}));
    EXPECT_FALSE(out[0].entries[1].movedTo) << "load 1 stayed";
    EXPECT_EQ(out[0].netLoads, 2);
}

// Following a move must use up each pair as it goes. The path is coal, waste, coal, waste, coal; a
// walk that took the first pair from coal again and again would not end. Finishing on the line it
// started from means there is no entry in the result.
TEST_F(UnitLogRules, ALoadMovedAwayAndBackEndsOnItsOwnLine) {
    lineOn("coal", "m-coal");
    lineOn("waste", "m-waste");
    add("coal", TransactionKind::load, 1, 1);
    move("coal", "waste", 1, "moved to Waste");
    move("waste", "coal", 1, "moved to Coal");
    // The reason differs from the first move to waste, so the two rounds have separate texts to
    // pair on.
    move("coal", "waste", 1, "moved to Waste again");
    move("waste", "coal", 1, "moved back");
    const QHash<QString, QString> moved = movedLoads(tx_);
    EXPECT_TRUE(moved.isEmpty()) << "back on its own line: not moved";
    const QList<UnitLog> out = log();
    ASSERT_EQ(out[0].entries.size(), 1);
    EXPECT_FALSE(out[0].entries[0].movedTo);
}

// A move needs both halves, with the same truck as the load. The correction without a partner says
// where the load left but not where it went, so it is not treated as a move.
TEST_F(UnitLogRules, UnpairedNegativesAndOtherTrucksDoNotMove) {
    lineOn("coal", "m-coal");
    lineOn("waste", "m-waste");
    add("coal", TransactionKind::load, 1, 1);
    // A negative without its partner, then a pair for another truck.
    add("coal", TransactionKind::correction, -1, {}, QStringLiteral("Load 1 was lost"));
    // The pair is complete and names load 1, but its truck is changed to dt02 after add() has set
    // dt01. Load numbers can repeat between trucks, so matching on the number alone would move the
    // wrong load.
    add("coal", TransactionKind::correction, -1, {}, QStringLiteral("Load 1 was other")).truckId = "dt02";
    add("waste", TransactionKind::correction, 1, {}, QStringLiteral("Load 1 was other")).truckId = "dt02";
    EXPECT_TRUE(movedLoads(tx_).isEmpty());
}

// The selected unit comes first and the rest follow by fleet number, whatever order the lines were
// added in. Without a selection the order is by fleet number throughout.
TEST_F(UnitLogRules, UnitsSelectedFirstThenByFleetAndStoodOnlyUnitsLeftOut) {
    lineOn("a", "coal", "ex03");
    lineOn("b", "coal", "ex01");
    lineOn("c", "coal", "ex02");
    add("a", TransactionKind::load, 1, 1);
    add("b", TransactionKind::load, 1, 1);
    add("c", TransactionKind::stood, 0, {}, QStringLiteral("no trucks"));
    // A load with an end date does not count as captured. Together with the stood row this leaves
    // ex02 with nothing to list, so it gets no group.
    add("c", TransactionKind::load, 1, 1).endDate = L(8).toUtc();
    // The transaction keeps ex03 as its unit but now points at a line that is not in lines_; the
    // line decides whether it belongs to this sheet.
    add("a", TransactionKind::load, 1, 2).lineId = "not-on-this-shift";
    QStringList order;
    for (const UnitLog& u : log()) order << u.unitId;
    EXPECT_EQ(order, QStringList({"ex01", "ex03"}));
    order.clear();
    for (const UnitLog& u : log(QStringLiteral("ex03"))) order << u.unitId;
    EXPECT_EQ(order, QStringList({"ex03", "ex01"}));
    order.clear();
    for (const UnitLog& u : log(QStringLiteral("ex02"))) order << u.unitId;
    EXPECT_EQ(order, QStringList({"ex01", "ex03"})) << "a selected unit with nothing captured has no group";
}

// ---- the truck panel ----

TEST_F(PanelRules, MeterWords) {
    // Having no reading at all and having one marked as not read are different states: the first
    // shows dashes, the second says "not read" or, when a reason was given, the reason in its
    // place. A typed value is rounded to one decimal, so 4512.46 becomes 4,512.5.
    MachineMeterReading r;
    r.reading = 4512.46;
    r.source = MeterSource::typed;
    EXPECT_EQ(meterText(std::nullopt), "——");
    EXPECT_EQ(meterText(r), "4,512.5");
    r.source = MeterSource::not_read;
    r.reading.reset();
    EXPECT_EQ(meterText(r), "not read");
    r.reason = QStringLiteral("Dial broken");
    EXPECT_EQ(meterText(r), "Dial broken");
}

// ---- the close-out dock ----

TEST_F(PanelRules, NotSentUpByTheCrew) {
    // The warning needs three things together: a user who approves, a sheet that is open or in
    // progress, and an hour no earlier than one hour before the end. For an end at 18:00, 17:00
    // counts and 16:00 does not. A missing status gives no warning, unlike the status chip, which
    // treats it as in progress.
    struct Case {
        bool approve;
        std::optional<ShiftStatus> status;
        Instant hourNow;
        bool expected;
    };
    const Case cases[] = {
        {true, ShiftStatus::in_progress, L(17), true},
        {true, ShiftStatus::open, L(19), true},
        {true, ShiftStatus::in_progress, L(16), false},
        {true, ShiftStatus::pending_approval, L(17), false},
        {true, std::nullopt, L(17), false},
        {false, ShiftStatus::in_progress, L(17), false},
    };
    for (const Case& c : cases) EXPECT_EQ(notSentUpByCrew(c.approve, c.status, c.hourNow, L(18)), c.expected);
}

TEST_F(PanelRules, AdvisoriesFromTheShellsSyncState) {
    using shell::SyncState;
    struct Case {
        const char* name;
        bool notSentUp;
        bool shell;
        SyncState sync;
        int pending;
        QList<Advisory> out;
    };
    // Shared by the rows below so that its wording is checked in one place. When it is present it
    // comes before the sync advisory.
    const Advisory crew{AdvisoryMark::warningDot, "Not sent up by the crew",
                        QStringLiteral("Anything still on a crew device is refused once you approve."),
                        "logsheet.close_out.not_sent_up"};
    // Without a shell the sync state and the pending count are ignored, which is why that row
    // gives offline and 3 and still expects the crew advisory alone. Offline is reported even with
    // nothing waiting and puts the count in the detail; while sending, the count is in the title.
    const Case cases[] = {
        {"all sent", false, true, SyncState::synced, 0, {}},
        {"no shell", true, false, SyncState::offline, 3, {crew}},
        {"offline, nothing waiting", false, true, SyncState::offline, 0,
         {{AdvisoryMark::offline, "Offline", std::nullopt, "logsheet.close_out.offline"}}},
        {"offline, one waiting", false, true, SyncState::offline, 1,
         {{AdvisoryMark::offline, "Offline", QStringLiteral("1 change on this device not sent yet"),
           "logsheet.close_out.offline"}}},
        {"still sending", true, true, SyncState::pending, 4,
         {crew, {AdvisoryMark::uploading, "4 changes on this device still sending", std::nullopt,
                 "logsheet.close_out.sending"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(advisories(c.notSentUp, c.shell, c.sync, c.pending), c.out) << c.name;
}

TEST_F(PanelRules, DockButtonIconAndHintByPhase) {
    // The icon depends on phase and role, the label on role and busy, and the hint on all of them.
    // Being busy changes the label and hint but leaves the icon as it was.
    struct Case {
        CloseOutPhase phase;
        bool busy;
        bool approve;
        const char* icon;
        const char* label;
        const char* hint;
    };
    // Passed for every row, also where it must not appear. It shows through in the running,
    // offline, hoursOwed and blocked phases; closingsOnly and ready explain the next step instead,
    // and busy replaces that with what is being waited for.
    const std::optional<QString> block = QStringLiteral("Close-out opens at 17:00.");
    const Case cases[] = {
        {CloseOutPhase::running, false, false, "lock_clock", "Send for approval", "Close-out opens at 17:00."},
        {CloseOutPhase::closingsOnly, false, true, "timer", "Approve shift",
         "Starts with the closing round, then asks you to confirm."},
        {CloseOutPhase::ready, false, true, "verified", "Approve shift",
         "Asks you to confirm before it becomes a signed record."},
        {CloseOutPhase::ready, false, false, "send", "Send for approval",
         "Asks you to confirm before capture locks for the crew."},
        {CloseOutPhase::ready, true, false, "send", "Sending…",
         "Waiting for this sheet's captures to reach the server, then sending."},
        {CloseOutPhase::ready, true, true, "verified", "Approving…",
         "Waiting for this sheet's captures to reach the server, then signing."},
        {CloseOutPhase::offline, false, false, "cloud_off", "Send for approval", "Close-out opens at 17:00."},
        {CloseOutPhase::hoursOwed, false, false, "lock", "Send for approval", "Close-out opens at 17:00."},
        {CloseOutPhase::blocked, false, true, "lock", "Approve shift", "Close-out opens at 17:00."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dockIcon(c.phase, c.approve), c.icon) << c.label;
        EXPECT_EQ(dockLabel(c.approve, c.busy), QString::fromUtf8(c.label));
        EXPECT_EQ(dockHint(c.phase, c.busy, c.approve, block), c.hint) << c.label;
    }
    // Without a block text the hint is an empty string, so the caller gets text it can show as it
    // is.
    EXPECT_EQ(dockHint(CloseOutPhase::blocked, false, false, std::nullopt), "");
}

TEST_F(PanelRules, ResolvedStatusRows) {
    // The detail is put together from whichever parts exist: name and time, time alone, or
    // nothing. The separator and the word "By" go away with the name, so no loose " · " is left.
    const Resolved approved = resolved(CloseOutPhase::approved, QStringLiteral("Sipho Dlamini"), L(14, 5));
    EXPECT_EQ(approved.title, "Shift approved");
    EXPECT_EQ(approved.detail, "By Sipho Dlamini · 5 Mar 14:05");
    EXPECT_TRUE(approved.next);
    EXPECT_TRUE(approved.success);
    EXPECT_EQ(resolved(CloseOutPhase::approved, std::nullopt, std::nullopt).detail, "");
    EXPECT_EQ(resolved(CloseOutPhase::approved, std::nullopt, L(9, 30)).detail, "5 Mar 09:30");
    // A closed shift offers no way on to the next one, whereas an approved shift does.
    const Resolved closed = resolved(CloseOutPhase::closed, {}, {});
    EXPECT_EQ(closed.title, "This shift is closed.");
    EXPECT_FALSE(closed.next);
    const Resolved waiting = resolved(CloseOutPhase::awaitingApproval, {}, {});
    EXPECT_EQ(waiting.title, "This shift is already awaiting approval.");
    EXPECT_EQ(waiting.detail, "A supervisor approves or corrects it.");
    // These phases still have something to do or wait for in the dock, so they must not be
    // replaced by the resolved row.
    for (CloseOutPhase p : {CloseOutPhase::running, CloseOutPhase::ready, CloseOutPhase::offline})
        EXPECT_FALSE(isResolved(p));
}

TEST_F(PanelRules, ConfirmationWords) {
    // The flag chooses between approving and sending, and the consequences in the body change with
    // it: sending locks capture for the crew, approving makes a signed record.
    EXPECT_EQ(confirmTitle(true), "Approve this shift?");
    EXPECT_EQ(confirmTitle(false), "Send this shift for approval?");
    EXPECT_EQ(confirmBody("Day shift · Thu 5 Mar", 412, 5830.5, {50, 106}, false),
              "Day shift · Thu 5 Mar\n412 loads · 5,830.5 BCM · 50 of 106 machine hour readings. Capture locks for "
              "the crew, the next shift opens, and a supervisor approves or corrects it.");
    EXPECT_TRUE(confirmBody("x", 1, 1, {0, 0}, true).endsWith("It becomes a signed record."));
    EXPECT_TRUE(earlyWarning(L(18)).startsWith("The shift runs until 18:00. Closing it out now locks it"));
    // The first argument is a complete sentence with its own full stop; the function adds a space
    // and the second sentence, so leaving out the stop would run the two together.
    EXPECT_EQ(leftUnfinished("2 closing readings to take.", false),
              "2 closing readings to take. Send picks up where you left off.");
    EXPECT_EQ(leftUnfinished("x.", true), "x. Approve picks up where you left off.");
}

// ---- the shift bar ----

TEST_F(PanelRules, ShiftBarLineByPhase) {
    // Most of the rows come in pairs for approve and send or for one and several, because the line
    // changes both verb and plural.
    struct Case {
        const char* name;
        bool may;
        int owed;
        bool approve;
        CloseOutPhase phase;
        int closings;
        BarLine line;
    };
    // Used as it stands in the blocked phase. The other phases write their own line even though
    // they are given this text.
    const std::optional<QString> block = QStringLiteral("Not allowed here.");
    // A user who may not close out sees just the state of the hours: with 2 owed the line is "2
    // hours missing", without the "before sending" that the same phase adds for others. While
    // running, owed hours come first and the opening time follows. The good tone is kept for ready
    // and approved, and the owed tone for missing hours.
    const Case cases[] = {
        {"no close-out, nothing owed", false, 0, false, CloseOutPhase::running, 0,
         {"Every hour so far answered", BarTone::plain}},
        {"no close-out, owed", false, 2, false, CloseOutPhase::hoursOwed, 0, {"2 hours missing", BarTone::owed}},
        {"running, clear", true, 0, true, CloseOutPhase::running, 0, {"Approve opens 17:00", BarTone::plain}},
        {"running, clear, send", true, 0, false, CloseOutPhase::running, 0, {"Send opens 17:00", BarTone::plain}},
        {"running, owed", true, 1, false, CloseOutPhase::running, 0,
         {"1 hour missing · send opens 17:00", BarTone::owed}},
        {"hours owed", true, 3, true, CloseOutPhase::hoursOwed, 0, {"3 hours missing before approval", BarTone::owed}},
        {"hours owed, send", true, 1, false, CloseOutPhase::hoursOwed, 0,
         {"1 hour missing before sending", BarTone::owed}},
        {"one closing", true, 0, false, CloseOutPhase::closingsOnly, 1,
         {"1 closing reading, then send", BarTone::plain}},
        {"closings", true, 0, true, CloseOutPhase::closingsOnly, 4,
         {"4 closing readings, then approve", BarTone::plain}},
        {"ready", true, 0, true, CloseOutPhase::ready, 0, {"Ready to approve", BarTone::good}},
        {"ready, send", true, 0, false, CloseOutPhase::ready, 0, {"Ready to send", BarTone::good}},
        {"offline", true, 0, false, CloseOutPhase::offline, 0, {"Offline · send when back online", BarTone::plain}},
        {"awaiting", true, 0, false, CloseOutPhase::awaitingApproval, 0, {"Awaiting approval", BarTone::plain}},
        {"approved", true, 0, true, CloseOutPhase::approved, 0, {"Approved", BarTone::good}},
        {"closed", true, 0, true, CloseOutPhase::closed, 0, {"Closed", BarTone::plain}},
        {"blocked", true, 0, true, CloseOutPhase::blocked, 0, {"Not allowed here.", BarTone::plain}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(barLine(c.may, c.owed, c.approve, c.phase, L(17), c.closings, block), c.line) << c.name;
    EXPECT_EQ(barLine(true, 0, true, CloseOutPhase::blocked, L(17), 0, std::nullopt).text, "")
        << "blocked without a block text: an empty line";
    // The exact spelling is part of the expected result, including the leading underscore, so
    // renaming the enum value must not change this string.
    EXPECT_EQ(toString(BarTone::owed), "_Tone.owed");
    // The bar has a shorter label than the dock for sending, "Send" against "Send for approval",
    // but the same "Approving…" while busy.
    EXPECT_EQ(barButton(true, true), "Approving…");
    EXPECT_EQ(barButton(false, false), "Send");
}

}  // namespace
}  // namespace qrd
