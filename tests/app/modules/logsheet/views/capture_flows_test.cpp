// The capture flows over the North Pit fixture (day shift 06:00 to 18:00 on
// 5 March 2026, 10:40 local, recording writer): what each dialog says, what
// the answers do, and which command runs with which arguments; the texts of
// a removal; and the stood action through the page's slots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"  // OverlayLayer
#include "app/components/forms/suggesting_field.h"
#include "app/modules/logsheet/views/capture_flows.h"
#include "app/modules/logsheet/views/card_flows.h"
#include "app/modules/logsheet/views/logsheet_panel.h"
#include "app/modules/logsheet/views/logsheet_slots.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/views/page_slots.h"
#include "app/modules/logsheet/views/pickers.h"
#include "sheet_view_fixture.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::test;
namespace lw = qrd::logsheet_widgets;

namespace {

// The plain TESTs compare wording functions with literal sentences and need no window. The
// CaptureFlows tests start a flow, which hands back a QFuture, then find the dialog or picker it
// opened in the window, answer it as a user would, and wait with finished() before looking at the
// result. Results are read from two places: the controller's own lists, and the operations the
// recording writer has logged, where a count taken before the flow marks what is new. A flow moves
// on only while events run, so the helpers that find widgets or wait settle the window on each
// poll.
const QString kDay = QStringLiteral("shift-day");

// Builds the removal of EX01 from the 09:00 hour. serverLoads and serverLines stay unset, which
// stands for a removal the server has not answered; the tests that need an answer add it
// themselves.
Removal removalOf(qint64 loads, double bcm, int trucks, bool stood = false, bool down = false) {
    Removal r;
    r.fleetNo = QStringLiteral("EX01");
    r.hour = L(2026, 3, 5, 9);
    r.loads = loads;
    r.bcm = bcm;
    r.trucks = trucks;
    if (stood) r.stoodReason = QStringLiteral("No loads this hour");
    r.down = down;
    return r;
}

// The body is put together in a fixed order: what comes off, the trucks, the sentence that nothing
// is deleted, then the stood and stop remarks. With no trucks the truck sentence is left out, and
// with one it reads "Its truck comes" instead of "Its 3 trucks come".
TEST(RemovalTexts, BodyInEachBranch) {
    const QString kept = QStringLiteral(" Nothing is deleted — the rows are marked ended and stay on record for reports.");
    const struct {
        const char* name;
        Removal removal;
        QString body;
    } cases[] = {
        {"loads and one truck", removalOf(3, 43.5, 1),
         QStringLiteral("3 loads · 43.5 BCM come off 09:00 – 10:00 with EX01. Its truck comes off the sheet with it.") +
             kept},
        {"one load, several trucks", removalOf(1, 14.5, 3),
         QStringLiteral("1 load · 14.5 BCM come off 09:00 – 10:00 with EX01. Its 3 trucks come off the sheet with it.") +
             kept},
        {"nothing logged still lists its trucks", removalOf(0, 0, 2),
         QStringLiteral("Nothing is logged under EX01 in 09:00 – 10:00. Its 2 trucks come off the sheet with it.") + kept},
        {"no trucks, stood and down", removalOf(0, 0, 0, true, true),
         QStringLiteral("Nothing is logged under EX01 in 09:00 – 10:00.") + kept +
             QStringLiteral(" The \"stood\" record ends with it, so this hour goes back to unexplained. Its stop stays "
                            "open. A machine off the sheet is still down.")},
    };
    for (const auto& c : cases) EXPECT_EQ(lw::removalBody(c.removal, QStringLiteral("EX01")), c.body) << c.name;
}

// The counts decide the branch. Zero serverLines means the machine was already off, even with 3
// loads on this device. Otherwise serverLoads is compared with the local loads: 5 against 3 adds
// the "more" sentence, 1 against 3 the "fewer" one, and an equal or absent count adds nothing.
TEST(RemovalTexts, OutcomeInEachBranch) {
    // Sets the two counts independently of each other, including to no value, which the withServer
    // member does not allow because it takes a whole EndedHour or nothing.
    const auto withServer = [](Removal r, std::optional<qint64> loads, std::optional<qint64> lines) {
        r.serverLoads = loads;
        r.serverLines = lines;
        return r;
    };
    const struct {
        const char* name;
        Removal removal;
        QString notice;
    } cases[] = {
        {"already off on the server, whatever the loads", withServer(removalOf(3, 43.5, 1), 0, 0),
         QStringLiteral("EX01 was already off 09:00 – 10:00 on the server — nothing more to remove. It is off this sheet "
                        "too.")},
        {"loads, the server agrees", withServer(removalOf(3, 43.5, 1), 3, 1),
         QStringLiteral("EX01 and its 3 loads removed from 09:00 – 10:00. They stay on record for reports.")},
        {"one load, kept in the queue", withServer(removalOf(1, 14.5, 1), std::nullopt, std::nullopt),
         QStringLiteral("EX01 and its 1 load removed from 09:00 – 10:00. They stay on record for reports.")},
        {"nothing logged", withServer(removalOf(0, 0, 1), 0, 1), QStringLiteral("EX01 removed from 09:00 – 10:00.")},
        {"the server ended more", withServer(removalOf(3, 43.5, 1), 5, 1),
         QStringLiteral("EX01 and its 3 loads removed from 09:00 – 10:00. They stay on record for reports. The server "
                        "ended 5 loads — more than this device had on record.")},
        {"the server ended fewer", withServer(removalOf(3, 43.5, 1), 1, 1),
         QStringLiteral("EX01 and its 3 loads removed from 09:00 – 10:00. They stay on record for reports. The server "
                        "ended 1 load — fewer than this device had on record.")},
    };
    for (const auto& c : cases) EXPECT_EQ(lw::removedNotice(c.removal, QStringLiteral("EX01")), c.notice) << c.name;
}

// withServer(nullopt) must clear both server counts and not merely leave them alone: r starts with
// 9 and 9 and has to equal a removal that never had any.
TEST(RemovalTexts, WithoutTheServersAnswerThePreviewStands) {
    Removal r = removalOf(3, 43.5, 2, true, true);
    r.serverLoads = 9;
    r.serverLines = 9;
    const Removal merged = r.withServer(std::nullopt);
    Removal expected = removalOf(3, 43.5, 2, true, true);
    EXPECT_EQ(merged, expected);
    // Of the four numbers, 2 comes out as serverLines and 5 as serverLoads. The 72.5 is passed
    // over, so bcm stays at the previewed 43.5.
    const Removal answered = expected.withServer(EndedHour{2, 4, 5, 72.5});
    EXPECT_EQ(answered.serverLines, 2);
    EXPECT_EQ(answered.serverLoads, 5);
    EXPECT_EQ(answered.bcm, 43.5) << "the BCM removed is not kept";
}

// An upcoming hour is settled first, so its target of 100 is not mentioned. For an elapsed hour
// the shortfall is target minus hauled, 100.0 - 14.5 = 85.5, and it turns the hint into a "why"
// question. Exactly on target counts as met, and with no target there is no comparison at all.
TEST(NoteTexts, SubtitleAndHintByHour) {
    const struct {
        const char* name;
        bool upcoming;
        qint64 loads;
        double bcm;
        std::optional<double> target;
        lw::NoteWords words;
    } cases[] = {
        {"upcoming", true, 0, 0, 100.0,
         {QStringLiteral("This hour has not started yet."), QStringLiteral("What is planned for this hour?")}},
        {"no target (the current hour)", false, 4, 58, std::nullopt,
         {QStringLiteral("4 loads · 58.0 BCM"), QStringLiteral("What happened this hour?")}},
        {"one load, short", false, 1, 14.5, 100.0,
         {QStringLiteral("1 load · 14.5 BCM against 100.0 BCM · 85.5 BCM short"),
          QStringLiteral("Why did this hour come in under 100.0 BCM?")}},
        {"at the target", false, 7, 100, 100.0,
         {QStringLiteral("7 loads · 100.0 BCM against 100.0 BCM"), QStringLiteral("What happened this hour?")}},
    };
    for (const auto& c : cases) EXPECT_EQ(lw::noteWords(c.upcoming, c.loads, c.bcm, c.target), c.words) << c.name;
}

// The first hour in the list is the one the truck is put on; those after it are the ones offered.
// A list of one therefore gives the base text alone, and 09:00, 10:00, 11:00 gives the base plus
// "10–11, 11–12".
TEST(PutOnTexts, LaterHoursAreListedOnlyWhenOffered) {
    const QString base = QStringLiteral(
        "DT02 has no line on 09–10 under EX01, so the sheet shows a dash there rather than a nought: nobody said it "
        "was here, which is not the same as saying it hauled nothing.\n\nPutting it on writes the pairing at zero "
        "loads. It invents no production, and the loads it did bring are captured the ordinary way afterwards.");
    EXPECT_EQ(lw::putOnBody("DT02", "EX01", {L(2026, 3, 5, 9)}), base);
    EXPECT_EQ(lw::putOnBody("DT02", "EX01", {L(2026, 3, 5, 9), L(2026, 3, 5, 10), L(2026, 3, 5, 11)}),
              base + QStringLiteral("\n\nThe hours after it that it is not already on: 10–11, 11–12."));
}

// ---- the flows ---------------------------------------------------------------------

class CaptureFlows : public SheetViewFixture {
public:
    // The order counts: the machines and materials are served before open(), and the window exists
    // before the snackbar host and the anchor, which are put into it. Two excavators are served so
    // that a flow that needs a loading unit has to ask which one; a test that wants a single unit
    // serves its own list.
    void SetUp() override {
        SheetViewFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("ex02", "EX02", MachineClass::excavator),
                             machineOf("dt01", "DT01", MachineClass::adt), machineOf("dt02", "DT02", MachineClass::adt)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
        open();
        windowOf({1440, 900});
        snackbar_ = new SnackbarHost(&window_->window, scheduler_);
        anchor_ = place(new QWidget, {10, 10});
    }
    LogsheetController& c() { return *sheet_; }
    QWidget* anchor() { return anchor_; }

    // The open dialog on top, once it is there.
    AppDialog* dialog(const QString& title = {}) {
        AppDialog* found = nullptr;
        // Dialogs that are still children of the window but no longer open are passed over, and
        // when several match, the last one found wins. An empty title accepts any open dialog,
        // which suits tests that check the title themselves. If the wait runs out the result is
        // null.
        waitFor([&] {
            settle();
            for (AppDialog* d : window_->window.findChildren<AppDialog*>())
                if (d->isOpen() && (title.isEmpty() || d->title() == title)) found = d;
            return found != nullptr;
        }, 3000);
        return found;
    }
    // Looks at the topmost overlay layer, and one that is already closing counts as gone. It looks
    // once and does not wait for something to turn up, so call it after the flow has finished;
    // earlier, a dialog about to open could be missed.
    bool noDialog() {
        settle();
        OverlayLayer* layer = OverlayLayer::topmost(&window_->window);
        return !layer || layer->isClosing();
    }
    // Looks the button up by object name and returns null when the dialog has none, so it also
    // serves to check that a button is absent.
    static QPushButton* button(AppDialog* d, const QString& key) { return d->findChild<QPushButton*>(key); }
    static QStringList actionLabels(AppDialog* d) {
        QStringList out;
        for (QPushButton* b : d->actions()) out << b->text();
        return out;
    }
    // Clicks the first action with exactly this label. A missing label is recorded as a failure
    // without ending the test, so the message names the button that was looked for.
    static void press(AppDialog* d, const QString& label) {
        for (QPushButton* b : d->actions())
            if (b->text() == label) return b->click();
        ADD_FAILURE() << "no button " << label.toStdString();
    }
    // Types into the reason field (after clearing it) and saves.
    void answerReason(AppDialog* d, const QString& text) {
        auto* field = d->findChild<AppTextField*>(QStringLiteral("logsheet.reason"));
        // ASSERT_TRUE leaves only this helper, not the test that called it, which runs on with the
        // failure recorded.
        ASSERT_TRUE(field);
        field->plainEdit()->selectAll();
        QTest::keyClicks(field->plainEdit(), text);
        button(d, QStringLiteral("logsheet.reason.save"))->click();
    }
    // Goes through the plain widgets and picks by dynamic_cast, which asks for the C++ type and
    // not for the Qt meta-object. Hidden pickers are skipped, and null comes back when none shows
    // up in time.
    MachinePicker* picker() {
        MachinePicker* found = nullptr;
        waitFor([&] {
            settle();
            for (QWidget* w : window_->window.findChildren<QWidget*>())
                if (auto* p = dynamic_cast<MachinePicker*>(w); p && p->isVisible()) found = p;
            return found != nullptr;
        }, 3000);
        return found;
    }
    // The title label is known by the ending of its object name, so this works whatever prefix a
    // picker uses. An empty string means that no such label was found.
    static QString titleOf(MachinePicker* p) {
        for (QLabel* l : p->findChildren<QLabel*>())
            if (l->objectName().endsWith(QStringLiteral(".title"))) return l->text();
        return {};
    }
    // Gives an empty string when no snackbar is showing.
    QString snack() const { return snackbar_->current() ? snackbar_->current()->text : QString(); }
    // Takes the size of the write log noted before a flow and lists the operations added since.
    // With 4 noted and 6 in the log now, it returns the entries at index 4 and 5; an empty list
    // means the flow wrote nothing.
    QStringList opsAfter(qsizetype from) const {
        QStringList out;
        for (qsizetype i = from; i < writer_->writes.size(); ++i) out << writer_->writes[i].op;
        return out;
    }
    // Counts only stood records without an end date, since an ended record stays in the list and
    // would otherwise be taken for a live one.
    QList<ProductionTransaction> stoodRows() {
        QList<ProductionTransaction> out;
        for (const ProductionTransaction& t : c().tx()) if (t.kind == TransactionKind::stood && !t.endDate) out << t;
        return out;
    }
    // Finds the live line for one hour, one loading unit and one truck. All three have to match,
    // as the same truck can stand under two units in the same hour; ended lines stay in the list
    // and are skipped.
    std::optional<LogsheetLine> lineOf(const Instant& hour, const QString& unit, const QString& truck) {
        for (const LogsheetLine& l : c().lines())
            if (!l.endDate && LogsheetController::sameSlot(l.hourSlot, hour.toUtc()) && l.excavatorId == unit &&
                l.truckId == truck)
                return l;
        return std::nullopt;
    }
    // Waits for the flow and hands back its answer. It uses EXPECT because gtest's ASSERT macros
    // can only be used in functions that return void.
    template <class T>
    T finished(QFuture<T> f) {
        EXPECT_TRUE(waitFor([&] {
            settle();
            return f.isFinished();
        }));
        return f.result();
    }
    // The overload for flows without an answer. The settle() after the wait lets work that the end
    // of the flow set off run before the test looks at the sheet.
    void finished(QFuture<void> f) {
        EXPECT_TRUE(waitFor([&] {
            settle();
            return f.isFinished();
        }));
        settle();
    }
    // The machine's typed opening of the day shift, read at 06:05.
    void onRecord(const QString& id, const QString& machineId, double value) {
        // The reading goes straight into the controller and not through a flow. It replaces the
        // whole list, so a second call would drop the first reading, and bump() follows because
        // the list was changed from outside.
        MachineMeterReading r;
        r.id = id;
        r.orgId = kOrg;
        r.siteId = kSite;
        r.shiftId = kDay;
        r.machineId = machineId;
        r.kind = MeterKind::opening;
        r.reading = value;
        r.source = MeterSource::typed;
        r.readAt = L(2026, 3, 5, 6, 5).toUtc();
        r.capturedBy = kClerk;
        r.capturedAt = r.readAt;
        c().readings = QList<MachineMeterReading>{r};
        c().bump();
    }
    // The unit's group on the selected hour (an empty one when it is not on it).
    ExcavatorGroup groupOf(const QString& unitId) {
        for (const ExcavatorGroup& g : c().groupsFor(c().selectedHour()))
            if (g.excavator.id == unitId) return g;
        return ExcavatorGroup{};
    }
    // Pins the focus to half past the hour, so selectHour(9) lands inside 09:00 – 10:00 and not on
    // its edge.
    void selectHour(int h) {
        pinFocus(L(2026, 3, 5, h, 30));
        settle();
    }

    // Both pointers belong to the current window. A test that calls windowOf() again has to set
    // them again, as PutOnDialogInBothThemes does.
    SnackbarHost* snackbar_ = nullptr;
    QWidget* anchor_ = nullptr;
};

TEST_F(CaptureFlows, StoodAtASiteWithOneUnitGoesStraightToTheReasonAndFilesItUnchanged) {
    // Starts over from the day shift alone and serves a list with a single excavator in place of
    // the two from SetUp; open() then has to run again for the sheet to work from the new lists.
    reseed({dayShift()});
    serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator), machineOf("dt01", "DT01", MachineClass::adt)});
    serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
    open();
    selectHour(9);
    // The single unit is the condition that lets the flow skip the picker. If this failed, the
    // missing dialog below would say nothing about the flow.
    ASSERT_EQ(c().excavators().size(), 1);
    QFuture<void> flow = lw::recordStood(anchor(), c());
    // Asked for without a title, so that a wrong title shows up in the comparison below and not as
    // a dialog that never came.
    AppDialog* d = dialog();
    ASSERT_TRUE(d) << "no picker for a single unit";
    EXPECT_EQ(d->title(), "EX01 · no loads 09:00 – 10:00");
    auto* field = d->findChild<AppTextField*>(QStringLiteral("logsheet.reason"));
    EXPECT_EQ(field->plainEdit()->toPlainText(), "No loads this hour");
    EXPECT_EQ(field->plainEdit()->placeholderText(), "Why nothing was hauled");
    // Saved without typing, so the reason on file has to be the suggested text itself.
    button(d, QStringLiteral("logsheet.reason.save"))->click();
    finished(flow);
    ASSERT_EQ(stoodRows().size(), 1);
    EXPECT_EQ(stoodRows().first().reason, "No loads this hour");
    EXPECT_EQ(stoodRows().first().excavatorId, "ex01");
    EXPECT_TRUE(LogsheetController::sameSlot(stoodRows().first().hourSlot, L(2026, 3, 5, 9).toUtc()));
}

TEST_F(CaptureFlows, StoodWithSeveralUnitsAsksWhichAndStopsWhenItsStarterIsGone) {
    selectHour(9);
    {
        QFuture<void> flow = lw::recordStood(anchor(), c());
        MachinePicker* p = picker();
        ASSERT_TRUE(p);
        EXPECT_EQ(titleOf(p), "Which loading unit stood?");
        QStringList listed;
        // Some rows of the picker carry no machine, so only those with a choice are compared. The
        // units are listed bare here, with no in-play mark, tag or note.
        for (const PickerRow& r : p->rows())
            if (r.choice) {
                listed << r.choice->machine.id;
                EXPECT_FALSE(r.choice->inPlay);
                EXPECT_FALSE(r.choice->tag);
                EXPECT_FALSE(r.choice->note);
            }
        EXPECT_EQ(listed, (QStringList{"ex01", "ex02"}));
        p->pick(*c().machine("ex02"));
        AppDialog* d = dialog(QStringLiteral("EX02 · no loads 09:00 – 10:00"));
        ASSERT_TRUE(d);
        answerReason(d, QStringLiteral("Waiting on the blast"));
        finished(flow);
        ASSERT_EQ(stoodRows().size(), 1);
        EXPECT_EQ(stoodRows().first().excavatorId, "ex02");
        EXPECT_EQ(stoodRows().first().reason, "Waiting on the blast");
    }
    // The sheet that started it went away while the picker was open.
    auto* starter = place(new QWidget, {10, 10});
    // This run is started from a widget of its own, because the shared anchor must outlive the
    // test's other steps while this one is deleted halfway.
    QFuture<void> flow = lw::recordStood(starter, c());
    MachinePicker* p = picker();
    ASSERT_TRUE(p);
    // The picker is still open when its starter goes. The flow has to notice this after the pick
    // and end there: its future still finishes, but no reason dialog opens on behalf of a widget
    // that no longer exists.
    delete starter;
    p->pick(*c().machine("ex01"));
    finished(flow);
    EXPECT_TRUE(noDialog()) << "no reason is asked";
    // The one row is the EX02 record from the first half; the abandoned run added none.
    EXPECT_EQ(stoodRows().size(), 1);
}

// With only a truck at the site the flow still opens its picker, which explains the lack of a
// loading unit. Closing the picker without a pick must finish the future and not leave the flow
// waiting.
TEST_F(CaptureFlows, StoodAtASiteWithoutALoadingUnitShowsTheEmptyPickerAndFilesNothing) {
    reseed({dayShift()});
    serve(QList<Machine>{machineOf("dt01", "DT01", MachineClass::adt)});
    open();
    selectHour(9);
    const qsizetype before = writer_->writes.size();
    QFuture<void> flow = lw::recordStood(anchor(), c());
    MachinePicker* p = picker();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->emptyLine(), "No loading unit at this site.");
    p->close();
    finished(flow);
    EXPECT_EQ(opsAfter(before), QStringList{});
    EXPECT_TRUE(stoodRows().isEmpty());
}

TEST_F(CaptureFlows, TheSheetsStoodActionRunsTheStoodFlow) {
    SheetSlots s = pageSlots();
    ASSERT_TRUE(s.recordStood);
    selectHour(9);
    // The test holds no future for a flow started through the slot, so from here on it relies on
    // dialog() and settle() to follow it.
    s.recordStood(anchor(), c());
    MachinePicker* p = picker();
    ASSERT_TRUE(p);
    p->pick(*c().machine("ex01"));
    AppDialog* d = dialog(QStringLiteral("EX01 · no loads 09:00 – 10:00"));
    ASSERT_TRUE(d);
    // A blank reason cannot be saved: nothing is written.
    const qsizetype before = writer_->writes.size();
    // Three blanks replace the suggested reason. They count as no reason, so the dialog stays open
    // and Cancel is needed to get out.
    answerReason(d, QStringLiteral("   "));
    settle();
    EXPECT_TRUE(d->isOpen());
    EXPECT_EQ(opsAfter(before), QStringList{});
    press(d, QStringLiteral("Cancel"));
    settle();
    EXPECT_TRUE(stoodRows().isEmpty());
}

TEST_F(CaptureFlows, PutOnRefusesAnHourThatTakesNoCaptures) {
    const qsizetype before = writer_->writes.size();
    // 14:00 has not been reached: the gate gives its own sentence.
    const Instant later = L(2026, 3, 5, 14);
    // It is 10:40, so 14:00 lies ahead. This is checked first because the test would otherwise
    // prove nothing about the refusal.
    ASSERT_FALSE(c().canCaptureInto(later));
    QFuture<bool> flow = lw::putOnHourFlow(anchor(), c(), "ex01", later, *c().machine("dt02"));
    EXPECT_FALSE(finished(flow));
    EXPECT_TRUE(noDialog());
    // The sentence is compared with the controller's own reason for this hour, so the snackbar and
    // the gate cannot drift apart. The flow answers false without having asked anything.
    EXPECT_EQ(snack(), *c().reasonFor(later));
    EXPECT_EQ(opsAfter(before), QStringList{});
}

TEST_F(CaptureFlows, PutOnOffersTheLaterHoursOnlyWhenThereAreAny) {
    // 09:00 and 10:00 lack DT02 under EX01: both are offered.
    {
        // At 10:40 the hour from 10:00 is the last one reached. Starting at 09:00 therefore leaves
        // one later hour, and the body has to end at "10–11." with no 11–12 after it.
        QFuture<bool> flow = lw::putOnHourFlow(anchor(), c(), "ex01", L(2026, 3, 5, 9), *c().machine("dt02"));
        AppDialog* d = dialog(QStringLiteral("Put DT02 on 09–10?"));
        ASSERT_TRUE(d);
        EXPECT_EQ(actionLabels(d), (QStringList{"Leave it", "…and every hour after", "Put it on this hour"}));
        EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("logsheet.puton.body"))
                        ->text()
                        .endsWith("\n\nThe hours after it that it is not already on: 10–11."));
        // One answer writes two pairings, the hour asked about and the later one that was listed,
        // which is why both lines are looked up.
        button(d, QStringLiteral("logsheet.puton.after"))->click();
        EXPECT_TRUE(finished(flow));
        EXPECT_TRUE(lineOf(L(2026, 3, 5, 9), "ex01", "dt02"));
        EXPECT_TRUE(lineOf(L(2026, 3, 5, 10), "ex01", "dt02"));
    }
    // Now 10:00 carries DT01 and DT02 under EX01: put DT01 on 09:00... it
    // is there already, so take EX02's DT01 at 10:00 alone.
    {
        // Nothing after 10:00 has been reached yet, so the button for the later hours must be
        // missing altogether, along with the sentence that would list them.
        QFuture<bool> flow = lw::putOnHourFlow(anchor(), c(), "ex02", L(2026, 3, 5, 10), *c().machine("dt01"));
        AppDialog* d = dialog(QStringLiteral("Put DT01 on 10–11?"));
        ASSERT_TRUE(d);
        EXPECT_EQ(actionLabels(d), (QStringList{"Leave it", "Put it on this hour"}));
        EXPECT_FALSE(button(d, QStringLiteral("logsheet.puton.after")));
        EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("logsheet.puton.body"))->text().contains("The hours after"));
        button(d, QStringLiteral("logsheet.puton.hour"))->click();
        EXPECT_TRUE(finished(flow));
        EXPECT_TRUE(lineOf(L(2026, 3, 5, 10), "ex02", "dt01"));
    }
    // "Leave it" answers false and writes nothing.
    const qsizetype before = writer_->writes.size();
    QFuture<bool> flow = lw::putOnHourFlow(anchor(), c(), "ex02", L(2026, 3, 5, 9), *c().machine("dt02"));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    press(d, QStringLiteral("Leave it"));
    EXPECT_FALSE(finished(flow));
    EXPECT_EQ(opsAfter(before), QStringList{});
}

TEST_F(CaptureFlows, AddingATruckWithItsOpeningOnRecordWritesOnlyThePairing) {
    // Put on record before the write count is taken, so whatever is logged afterwards comes from
    // the flow.
    onRecord("r-dt02", "dt02", 1200);
    selectHour(10);
    const qsizetype before = writer_->writes.size();
    QFuture<void> flow = lw::addTruckFlow(anchor(), c(), "ex01");
    MachinePicker* p = picker();
    ASSERT_TRUE(p);
    EXPECT_EQ(titleOf(p), "Add a truck under EX01");
    p->pick(*c().machine("dt02"));
    // Finishing straight after the pick is a check in itself: a meter pad waiting for an answer
    // would keep the future open.
    finished(flow);
    EXPECT_TRUE(opsAfter(before).contains("saveLine"));
    EXPECT_FALSE(opsAfter(before).contains("appendReading")) << "no reading is asked for or written";
    EXPECT_TRUE(lineOf(L(2026, 3, 5, 10), "ex01", "dt02"));
}

// The counterpart of the test above: DT02 has no opening for the shift, so the same pick leads on
// to a meter pad.
TEST_F(CaptureFlows, AddingATruckThatOwesItsOpeningFilesTheReadingTyped) {
    selectHour(10);
    const qsizetype before = writer_->writes.size();
    QFuture<void> flow = lw::addTruckFlow(anchor(), c(), "ex01");
    MachinePicker* p = picker();
    ASSERT_TRUE(p);
    p->pick(*c().machine("dt02"));
    MeterPad* pad = nullptr;
    ASSERT_TRUE(waitFor([&] {
        settle();
        for (QWidget* w : window_->window.findChildren<QWidget*>())
            if (auto* m = dynamic_cast<MeterPad*>(w); m && m->isVisible()) pad = m;
        return pad != nullptr;
    }));
    QLineEdit* readout = pad->readout()->lineEdit();
    readout->selectAll();
    // The comma is taken as a decimal mark, so "1234,5" has to be stored as 1234.5. The selection
    // made before it lets the typed digits replace whatever the readout held.
    QTest::keyClicks(readout, "1234,5");
    pad->submit();
    finished(flow);
    // The last write being the reading, with saveLine also among the writes, fixes the order: the
    // truck is on the hour before its figure is filed.
    EXPECT_EQ(opsAfter(before).last(), "appendReading") << "the pairing first, then the reading";
    EXPECT_TRUE(opsAfter(before).contains("saveLine"));
    const auto r = c().liveReading("dt02", MeterKind::opening);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reading, 1234.5);
    EXPECT_EQ(r->source, MeterSource::typed);
}

TEST_F(CaptureFlows, ANoteOnAnUpcomingHourAndOnAnElapsedHourWithOneLoad) {
    {
        // 12:00 has not begun at 10:40, yet the note flow opens, unlike putting a truck on at
        // 14:00. A note on such an hour is a plan, which is why the hint asks what is planned.
        QFuture<void> flow = lw::hourCommentFlow(anchor(), c(), "ex01", L(2026, 3, 5, 12));
        AppDialog* d = dialog(QStringLiteral("EX01 · 12:00 – 13:00"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("logsheet.reason.subtitle"))->text(),
                  "This hour has not started yet.");
        auto* field = d->findChild<AppTextField*>(QStringLiteral("logsheet.reason"));
        EXPECT_EQ(field->plainEdit()->placeholderText(), "What is planned for this hour?");
        EXPECT_EQ(field->row()->labelView()->text(), FormRow::labelText("Note"));
        EXPECT_FALSE(button(d, QStringLiteral("logsheet.reason.remove"))) << "no note yet";
        answerReason(d, QStringLiteral("Blast at 12:15"));
        finished(flow);
        EXPECT_EQ(c().hourNote("ex01", L(2026, 3, 5, 12)), "Blast at 12:15");
    }
    QFuture<void> flow = lw::hourCommentFlow(anchor(), c(), "ex01", L(2026, 3, 5, 9));
    AppDialog* d = dialog(QStringLiteral("EX01 · 09:00 – 10:00"));
    ASSERT_TRUE(d);
    // Only the start is compared, because what follows the load count depends on the hour's BCM
    // and target.
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("logsheet.reason.subtitle"))->text().startsWith("1 load · "));
    press(d, QStringLiteral("Cancel"));
    finished(flow);
    // Cancelling leaves no note at all, which is not the same as an empty one.
    EXPECT_EQ(c().hourNote("ex01", L(2026, 3, 5, 9)), std::nullopt);
}

TEST_F(CaptureFlows, RemovingANoteAsksWhyAndCancellingThatKeepsIt) {
    const Instant nine = L(2026, 3, 5, 9);
    finished(c().saveHourComment("ex01", nine, "Shovel on the bench"));
    // The cancelled round has to come first, because it leaves in place the note that the
    // confirmed round then removes.
    for (bool confirm : {false, true}) {
        QFuture<void> flow = lw::hourCommentFlow(anchor(), c(), "ex01", nine);
        AppDialog* first = dialog(QStringLiteral("EX01 · 09:00 – 10:00"));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->findChild<AppTextField*>(QStringLiteral("logsheet.reason"))->plainEdit()->toPlainText(),
                  "Shovel on the bench");
        // This button does not end the note by itself; it leads to a second dialog, and the
        // removal depends on the answer given there.
        button(first, QStringLiteral("logsheet.reason.remove"))->click();
        AppDialog* second = dialog(QStringLiteral("Remove the note on EX01"));
        ASSERT_TRUE(second) << "the second dialog asks why";
        EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("logsheet.reason.subtitle"))->text(),
                  "The note stays on record for reports, marked ended.");
        EXPECT_EQ(second->findChild<AppTextField*>(QStringLiteral("logsheet.reason"))->plainEdit()->placeholderText(),
                  "Why is it being removed?");
        if (confirm) {
            answerReason(second, QStringLiteral("Wrong unit"));
        } else {
            press(second, QStringLiteral("Cancel"));
        }
        finished(flow);
        if (!confirm) {
            EXPECT_EQ(c().hourNote("ex01", nine), "Shovel on the bench") << "cancelling leaves the note in place";
        } else {
            EXPECT_EQ(c().hourNote("ex01", nine), std::nullopt);
            // A missing hourNote looks the same whether the note was ended or dropped from the
            // list. Only the ended record with its reason tells the two apart.
            bool ended = false;
            for (const HourComment& h : c().hourComments())
                if (h.endDate && h.endReason == "Wrong unit") ended = true;
            EXPECT_TRUE(ended) << "the note is ended with the reason, not deleted";
        }
    }
}

TEST_F(CaptureFlows, AnEmptyBlockClearsItAndCancelKeepsIt) {
    selectHour(10);
    // Makes sure EX01 has a group on the selected hour. Without one, groupOf would return an empty
    // group and there would be no block to compare.
    finished(c().addTruck("ex01", *c().machine("dt01")));
    finished(c().setBlock("ex01", "B7"));
    // Asks for the group afresh on each call. groupOf returns a copy, so a group kept from before
    // a flow would still show the old block.
    const auto blockNow = [&] { return groupOf("ex01").block; };
    ASSERT_EQ(blockNow(), "B7");
    {
        const qsizetype before = writer_->writes.size();
        QFuture<void> flow = lw::blockFlow(anchor(), c(), groupOf("ex01"));
        AppDialog* d = dialog(QStringLiteral("Block · EX01"));
        ASSERT_TRUE(d);
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("logsheet.block.field"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), "B7");
        button(d, QStringLiteral("logsheet.block.cancel"))->click();
        finished(flow);
        EXPECT_EQ(opsAfter(before), QStringList{});
        EXPECT_EQ(blockNow(), "B7");
    }
    QFuture<void> flow = lw::blockFlow(anchor(), c(), groupOf("ex01"));
    AppDialog* d = dialog(QStringLiteral("Block · EX01"));
    ASSERT_TRUE(d);
    auto* line = d->findChild<QLineEdit*>(QStringLiteral("logsheet.block.field"));
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    // The field ends up holding two blanks and not nothing, so this also shows that blanks are
    // trimmed before the block is judged empty. The result is no block, not a block named with
    // spaces.
    QTest::keyClicks(line, "  ");
    button(d, QStringLiteral("logsheet.block.save"))->click();
    finished(flow);
    EXPECT_EQ(blockNow(), std::nullopt) << "an empty block clears it";
}

// Three runs over the same hour, each going one step further: stopped at the fleet number, stopped
// at the reason, and carried through. The first two must write nothing, so EX01 is still there for
// the next run.
TEST_F(CaptureFlows, RemovingAUnitNeedsItsFleetNumberAndAReasonThenTellsTheOutcome) {
    selectHour(9);
    // A partial number, then Cancel: nothing is written.
    {
        const qsizetype before = writer_->writes.size();
        QFuture<void> flow = lw::removeExcavatorFlow(anchor(), c(), groupOf("ex01"));
        AppDialog* d = dialog(QStringLiteral("Remove EX01 from this hour?"));
        ASSERT_TRUE(d);
        auto* body = d->findChild<QLabel*>(QStringLiteral("logsheet.confirm.body"));
        // The preview is worked out again from the same sheet and run through the same wording
        // function, so this proves that the dialog shows that text plus the request to type the
        // number.
        EXPECT_EQ(body->text(), lw::removalBody(c().removalPreview("ex01", L(2026, 3, 5, 9)), "EX01") +
                                    " Type its fleet number to confirm.");
        // The literal start pins the actual figures, which the comparison above could not do if
        // the preview itself were wrong.
        EXPECT_TRUE(body->text().startsWith("1 load · 14.5 BCM come off 09:00 – 10:00 with EX01."));
        auto* name = d->findChild<AppTextField*>(QStringLiteral("logsheet.confirm.name"))->lineEdit();
        QTest::keyClicks(name, "ex0");
        QTest::keyClick(name, Qt::Key_Return);
        settle();
        EXPECT_TRUE(d->isOpen()) << "Enter on a partial number does nothing";
        press(d, QStringLiteral("Cancel"));
        finished(flow);
        EXPECT_EQ(opsAfter(before), QStringList{});
    }
    // Confirmed, then the reason's Cancel: still nothing.
    {
        const qsizetype before = writer_->writes.size();
        QFuture<void> flow = lw::removeExcavatorFlow(anchor(), c(), groupOf("ex01"));
        AppDialog* d = dialog(QStringLiteral("Remove EX01 from this hour?"));
        // Lower case and surrounding blanks are accepted, so " ex01 " confirms EX01, while "ex0"
        // above did not. Enter works here like the button.
        QTest::keyClicks(d->findChild<AppTextField*>(QStringLiteral("logsheet.confirm.name"))->lineEdit(), " ex01 ");
        QTest::keyClick(d->findChild<AppTextField*>(QStringLiteral("logsheet.confirm.name"))->lineEdit(), Qt::Key_Return);
        AppDialog* why = dialog(QStringLiteral("Why is EX01 coming off 09:00 – 10:00?"));
        ASSERT_TRUE(why);
        // The reason dialog opens as the confirmation goes away, so the focus has to end up in the
        // new field and not go back to what had it before.
        EXPECT_EQ(QApplication::focusWidget(), why->findChild<AppTextField*>(QStringLiteral("logsheet.reason"))->plainEdit())
            << "the reason asked after the confirmation has the keyboard";
        EXPECT_EQ(why->findChild<AppTextField*>(QStringLiteral("logsheet.reason"))->plainEdit()->placeholderText(),
                  "It was never on this hour, the loads belong to another machine…");
        press(why, QStringLiteral("Cancel"));
        finished(flow);
        EXPECT_EQ(opsAfter(before), QStringList{});
    }
    // Confirmed with a reason: the hour end runs and the notice tells the outcome.
    writer_->ended = EndedHour{1, 1, 1, 14.5};
    // The writer has been told to answer with 1 load, the same as this device's count, so the
    // notice carries no sentence about a difference.
    QFuture<void> flow = lw::removeExcavatorFlow(anchor(), c(), groupOf("ex01"));
    AppDialog* d = dialog(QStringLiteral("Remove EX01 from this hour?"));
    QTest::keyClicks(d->findChild<AppTextField*>(QStringLiteral("logsheet.confirm.name"))->lineEdit(), "EX01");
    button(d, QStringLiteral("logsheet.confirm.action"))->click();
    AppDialog* why = dialog(QStringLiteral("Why is EX01 coming off 09:00 – 10:00?"));
    ASSERT_TRUE(why);
    answerReason(why, QStringLiteral("Belongs to EX02"));
    finished(flow);
    EXPECT_TRUE(writer_->ops().contains("endMachineHour"));
    // The outcome is read from the controller's error(), which carries this notice although the
    // removal succeeded.
    EXPECT_EQ(c().error(), "EX01 and its 1 load removed from 09:00 – 10:00. They stay on record for reports.");
}

TEST_F(CaptureFlows, RemovingATruckKeptInTheQueueSaysWhatThisDeviceRemoved) {
    selectHour(9);
    // The flow takes the sheet's own row for the truck, so it is looked up among the groups of the
    // hour. The ASSERT after the loop catches the case where no row matched and hourLine is still
    // blank.
    HourLine hourLine;
    for (const ExcavatorGroup& g : c().groupsFor(c().selectedHour()))
        for (const HourLine& h : g.rows)
            if (h.truck.id == "dt01") hourLine = h;
    ASSERT_EQ(hourLine.truck.id, "dt01");
    // Makes the writer report the write as queued, so no server count comes back. The notice then
    // rests on this device's own load count, and the line still has to be ended locally.
    writer_->failures.push_back(fakes::RecordingLogsheetWriter::queued());
    QFuture<void> flow = lw::removeTruckFlow(anchor(), c(), hourLine);
    AppDialog* d = dialog(QStringLiteral("Remove DT01 from this hour?"));
    ASSERT_TRUE(d);
    const QString body = d->findChild<QLabel*>(QStringLiteral("logsheet.confirm.body"))->text();
    EXPECT_TRUE(body.startsWith("1 load · 14.5 BCM come off 09:00 – 10:00 with DT01 under EX01. Its truck comes off "
                                "the sheet with it."))
        << body.toStdString();
    QTest::keyClicks(d->findChild<AppTextField*>(QStringLiteral("logsheet.confirm.name"))->lineEdit(), "dt01");
    button(d, QStringLiteral("logsheet.confirm.action"))->click();
    AppDialog* why = dialog(QStringLiteral("Why is DT01 coming off 09:00 – 10:00?"));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->findChild<AppTextField*>(QStringLiteral("logsheet.reason"))->plainEdit()->placeholderText(),
              "It never hauled for EX01 this hour…");
    answerReason(why, QStringLiteral("Was under EX02"));
    finished(flow);
    EXPECT_EQ(c().error(), "DT01 and its 1 load removed from 09:00 – 10:00. They stay on record for reports.");
    EXPECT_FALSE(lineOf(L(2026, 3, 5, 9), "ex01", "dt01")) << "the line is ended here";
}

TEST_F(CaptureFlows, StartingAGivenUnitOffersItAloneAndABlankBlockIsNotApplied) {
    selectHour(10);
    {
        // DT01 is a truck and cannot be started as a loading unit. Offered alone, it leaves the
        // picker with nothing to list, so the title names it and the empty line gives the reason.
        QFuture<void> flow = lw::startExcavatorFlow(anchor(), c(), *c().machine("dt01"));
        MachinePicker* p = picker();
        ASSERT_TRUE(p) << "a machine that cannot start opens on the empty list";
        EXPECT_EQ(titleOf(p), "Add DT01");
        EXPECT_EQ(p->emptyLine(), "No loading unit at this site.");
        p->close();
        finished(flow);
    }
    const qsizetype before = writer_->writes.size();
    QFuture<void> flow = lw::startExcavatorFlow(anchor(), c(), *c().machine("ex02"));
    // For a unit that can start, the first thing to wait for is the step that joins the pick, the
    // block and the reading.
    PickThenRead* step = nullptr;
    ASSERT_TRUE(waitFor([&] {
        settle();
        for (QWidget* w : window_->window.findChildren<QWidget*>())
            if (auto* s = dynamic_cast<PickThenRead*>(w); s && s->isVisible()) step = s;
        return step != nullptr;
    }));
    ASSERT_TRUE(step->picked()) << "the given unit is picked at once";
    EXPECT_EQ(step->picked()->id, "ex02");
    ASSERT_TRUE(step->blockController());
    step->blockController()->setText("   ");
    MeterPad* pad = step->reading()->pad();
    pad->readout()->lineEdit()->selectAll();
    QTest::keyClicks(pad->readout()->lineEdit(), "5400");
    // Submitting the pad completes the whole step: the unit is started, the blank block is dropped
    // and 5400 is filed as the opening.
    pad->submit();
    finished(flow);
    EXPECT_TRUE(c().startedExcavators().contains("ex02"));
    for (const ExcavatorGroup& g : c().groupsFor(c().selectedHour())) {
        if (g.excavator.id == "ex02") {
            EXPECT_EQ(g.block, std::nullopt) << "blanks set no block";
        }
    }
    const auto r = c().liveReading("ex02", MeterKind::opening);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reading, 5400);
    EXPECT_TRUE(opsAfter(before).contains("appendReading"));
}

TEST_F(CaptureFlows, CorrectingAnOpeningOnRecordKeepsItTypedAndSupersedesIt) {
    selectHour(10);
    onRecord("r-ex01", "ex01", 8100);
    // Once a reading is on record, the pad's arguments change: the figure becomes the last value,
    // marked as an opening, and a reason is demanded. The 12 hours are the length of the shift,
    // 06:00 to 18:00.
    const MeterPadArgs args = lw::openingPadArgs(c(), *c().machine("ex01"));
    EXPECT_EQ(args.last, 8100);
    EXPECT_TRUE(args.lastIsOpening) << "the figure on record is the opening";
    EXPECT_TRUE(args.requireReason);
    EXPECT_EQ(args.lastLabel, "on record");
    EXPECT_EQ(args.shiftHours, 12);

    QFuture<void> flow = lw::editHoursFlow(anchor(), c(), *c().machine("ex01"));
    MeterPad* pad = nullptr;
    ASSERT_TRUE(waitFor([&] {
        settle();
        for (QWidget* w : window_->window.findChildren<QWidget*>())
            if (auto* m = dynamic_cast<MeterPad*>(w); m && m->isVisible()) pad = m;
        return pad != nullptr;
    }));
    // Checked again on the open pad, to show that the flow passes these arguments on.
    EXPECT_TRUE(pad->model().args().lastIsOpening);
    // Saved unchanged with its reason: a typed correction of the reading on record.
    auto* reason = pad->findChild<AppTextField*>(QStringLiteral("meter.reason"));
    ASSERT_TRUE(reason);
    reason->editor()->setFocus();
    // Only the reason is typed; the readout keeps its 8100. An unchanged figure with a reason
    // still counts as a correction and is filed as a reading of its own.
    QTest::keyClicks(reason->editor(), "Checked the dial again");
    pad->submit();
    finished(flow);
    std::optional<MachineMeterReading> corrected;
    // The old and the new reading both say 8100, so the value cannot tell them apart; the link to
    // r-ex01 can.
    for (const MachineMeterReading& r : c().readings())
        if (r.supersedes == "r-ex01") corrected = r;
    ASSERT_TRUE(corrected) << "the correction supersedes the opening on record";
    EXPECT_EQ(corrected->reading, 8100);
    EXPECT_EQ(corrected->source, MeterSource::typed) << "not carried";
}

TEST_F(CaptureFlows, TheCardAndThePanelRunTheseFlows) {
    selectHour(9);
    CardFlows& flows = captureCardFlows();
    const ExcavatorGroup group = groupOf("ex01");
    // Reaching the right dialog is enough to show that the card is wired to the removal flow, so
    // it is cancelled at once.
    QFuture<void> flow = flows.removeExcavator(anchor(), c(), group);
    ASSERT_TRUE(dialog(QStringLiteral("Remove EX01 from this hour?")));
    press(dialog(), QStringLiteral("Cancel"));
    finished(flow);

    PanelFlows panel = PanelFlows::program();
    // Every one of these has to be set, as the test would otherwise only find out about the one it
    // calls.
    ASSERT_TRUE(panel.blockFlow && panel.askBlock && panel.changeTruck && panel.removeTruck && panel.pickMaterial &&
                panel.editHours);
    std::optional<QString> typed;
    bool answered = false;
    // This one answers through a callback instead of a future. The separate answered flag is
    // needed because an empty optional could be an answer too. The callback holds references to
    // local variables, so the test waits for it before going on.
    panel.askBlock(anchor(), std::nullopt, "EX01", [&](std::optional<QString> b) {
        typed = b;
        answered = true;
    });
    AppDialog* d = dialog(QStringLiteral("Block · EX01"));
    ASSERT_TRUE(d);
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("logsheet.block.field")), " B9 ");
    QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("logsheet.block.field")), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        settle();
        return answered;
    }));
    // The blanks around " B9 " are trimmed before the answer is handed over.
    EXPECT_EQ(typed, "B9");
}

}  // namespace

namespace {

TEST_F(CaptureFlows, PutOnDialogInBothThemes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // Each theme gets a new window, so the snackbar host and the anchor are made anew for it;
        // those from the round before belong to the earlier window.
        windowOf({1440, 900}, b);
        snackbar_ = new SnackbarHost(&window_->window, scheduler_);
        anchor_ = place(new QWidget, {10, 10});
        QFuture<bool> flow = lw::putOnHourFlow(anchor(), c(), "ex01", L(2026, 3, 5, 9), *c().machine("dt02"));
        AppDialog* d = dialog(QStringLiteral("Put DT02 on 09–10?"));
        ASSERT_TRUE(d);
        // Saves one picture for each theme, the first as capture_put_on_1440x900_light.png. It is
        // taken while the dialog is open, before the answer closes it.
        window_->grab(QStringLiteral("capture_put_on_1440x900_%1.png")
                          .arg(b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark")));
        // Declining writes no pairing, so DT02 is still missing at 09:00 and the dark round is
        // asked the same question.
        press(d, QStringLiteral("Leave it"));
        EXPECT_FALSE(finished(flow));
    }
}

}  // namespace
