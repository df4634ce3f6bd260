// The audit page end to end: the program in this process (under Xvfb)
// against a backend of the suite's own, pinned at the demo mine's instant
// (Thursday 5 March 2026, 10:40 at the pits) and reset before each flow,
// the audit_cases fixture laid over the demo mine unless a flow says
// otherwise:
//   - the week, tab by tab, a day of it and back, and North Pit alone, with
//     the pictures of the overview, a refused capture opened and the page at
//     800 wide with its filters open;
//   - a note refused, filed, and kept in the dialog while nothing gets
//     through; a restore into the signed shift refused again;
//   - a load the clerk recorded offline into a shift sent up meanwhile:
//     refused, filed, then restored from the page once;
//   - the page by keyboard alone, in the dark theme (audit_month: a month of
//     findings, so a card has more than 20).
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "app/components/cards/step_button.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/reactive/futures.h"
#include "app/data/services/auth_service.h"
#include "app/modules/audit/controllers/audit_controller.h"
#include "app/modules/audit/views/audit_findings.h"
#include "app/modules/audit/views/audit_view.h"
#include "app/modules/logsheet/logsheet_e2e.h"

namespace qrd::test {
namespace {

using Dump = QHash<QString, QList<QJsonObject>>;
// Compared word for word in two places, the snackbar and the end of the finding's sentence, so a
// changed wording on the server breaks both checks in the restore flow.
const QString kSigned = QStringLiteral("This shift is signed; nothing more can be captured into it.");

// The bed every flow here runs on: it adds ways to open the page, read what is on screen and look
// at the server behind it. The readers walk the live widgets on each call instead of keeping
// pointers, because a tab change, a new read or a relaunch can replace the cards and rows.
class AuditFlow : public LogsheetBed {
protected:
    // Looked up on each call, never kept: relaunchAs destroys one program and starts another in
    // the middle of a flow.
    AuditController& audit() { return Registry::instance().find<AuditController>(); }
    // Null when no audit page is visible. Only waitRead tests for that; the other helpers
    // dereference the result, so call them after waitRead has succeeded.
    AuditView* auditPage() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<AuditView*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    // A failed ASSERT in a helper returns from the helper only. A caller that must stop as well
    // wraps the call in ASSERT_NO_FATAL_FAILURE, as the flows do with openAudit.
    void load(const QString& fixture) {
        const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", fixture}});
        ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
    }
    // Waits for a finished read, then lets events settle and renders at once, so that the cards
    // the caller reads next match what the controller holds.
    void waitRead() {
        ASSERT_TRUE(waitFor([&] { return auditPage() && audit().loaded() && !audit().loading(); }, 30000));
        settle();
        auditPage()->renderNow();
    }
    // The fixture goes in before the program starts, so the page's first read already sees it. An
    // empty name leaves the backend as it is.
    void openAudit(const QString& fixture = QStringLiteral("audit_cases"), bool dark = false) {
        if (!fixture.isEmpty()) load(fixture);
        startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::auditTrail, dark);
        waitRead();
    }
    // Signs out and waits for that to finish while the old program still exists, then destroys it
    // before the next one starts in the same process. It does not wait for the new page; follow it
    // with waitRead.
    void relaunchAs(const QString& email, NavId to) {
        QFuture<void> out = Registry::instance().find<AuthService>().signOut();
        ASSERT_TRUE(waitFor([&] { return out.isFinished(); }));
        program_.reset();
        startSignedIn(email, to);
    }
    // The enum's value is used as the segment's index, so AuditTab must keep the order of the tab
    // row: Figures is segment 1 and Procedure segment 2, as the keyboard flow also expects.
    void chooseTab(AuditTab tab) {
        auditPage()->tabs()->row()->segment(int(tab))->click();
        settle();
        auditPage()->renderNow();
    }
    // Visible cards only, in the order findChildren meets them; the comparison with the catalogue
    // order rests on that order.
    QList<_CheckCard*> cards() {
        QList<_CheckCard*> out;
        for (QWidget* w : auditPage()->findChildren<QWidget*>())
            if (auto* c = dynamic_cast<_CheckCard*>(w); c && c->isVisible()) out << c;
        return out;
    }
    // Each card shown: its code and how many findings it lists.
    QStringList cardCounts() {
        // Gives strings such as "tank_dip 10". The number is the rows the card has built, which
        // for a long card can be fewer than its findings until "Show more" is pressed.
        QStringList out;
        for (_CheckCard* c : cards()) out << c->check().code + QLatin1Char(' ') + QString::number(c->rows().size());
        return out;
    }
    QStringList sentences() {
        QStringList out;
        for (_CheckCard* c : cards())
            for (_FindingRow* r : c->rows()) out << r->findChild<QLabel*>(QStringLiteral("audit.sentence"))->text();
        return out;
    }
    // The row on screen whose sentence holds the words.
    _FindingRow* rowSaying(const QString& words) {
        // Returns the first match among the visible cards, so the words must be particular to one
        // row: the two refused captures open with the same sentence and are told apart by its
        // ending. Null is also an answer, used to show that a finding has left the list.
        for (_CheckCard* c : cards())
            for (_FindingRow* r : c->rows())
                if (r->findChild<QLabel*>(QStringLiteral("audit.sentence"))->text().contains(words)) return r;
        return nullptr;
    }
    // A dialog on its way out counts as gone, so waiting for null ends when the closing starts,
    // and a test cannot pick up a dialog that is already leaving.
    AppDialog* topDialog() {
        OverlayLayer* layer = OverlayLayer::topmost(&program_->window());
        auto* d = layer && !layer->isClosing() ? qobject_cast<AppDialog*>(layer->content()) : nullptr;
        return d && d->isOpen() ? d : nullptr;
    }
    // Empty both when there is no host and when nothing is showing, so it can be polled from the
    // start of a wait.
    QString snack() {
        SnackbarHost* host = SnackbarHost::main();
        return host && host->current() ? host->current()->text : QString();
    }
    // Reads tables straight from the backend, past the program and its caches. The names become
    // repeated parameters: a and b give "table=a&table=b". The status is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    Dump dumped(const QStringList& tables) {
        const Answer a = backend().admin("GET", "/dump?table=" + tables.join("&table="), {}, 60000);
        EXPECT_EQ(a.status, 200);
        Dump out;
        QString table;
        for (const QByteArray& line : a.body.split('\n')) {
            // A line "-- name" opens a table and each non-empty line after it is one row as a JSON
            // object, filed under the last name seen. A table without rows gets no entry, and
            // value() then gives an empty list.
            if (line.startsWith("-- ")) table = QString::fromUtf8(line.mid(3));
            else if (!line.isEmpty()) out[table].append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    // Asks the server itself, so a note that only the page believes in would not be counted.
    QJsonArray notesOnServer() {
        return backend().get("/rest/v1/audit_notes?select=finding_key,note", backend().token("manager@kestrel.test")).rows();
    }
    // Tab (or Shift+Tab) until the condition holds for the focused control.
    bool tabUntil(const std::function<bool(QWidget*)>& reached, int most = 300, bool back = false) {
        // The focus is tested before each key, so a control that already has it needs no key at
        // all. The last key's effect is not tested: with most at 20, the control must be within 19
        // presses.
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && reached(now)) return true;
            // With nothing focused the key goes to the window, which gives the walk a place to
            // start.
            QTest::keyClick(now ? now : &program_->window(), back ? Qt::Key_Backtab : Qt::Key_Tab);
        }
        return false;
    }
    // Replaces the whole text by key presses, so the field goes through the same input handling as
    // with a user. Without the select and delete, new words would be added to the old ones.
    static void type(QWidget* editor, const QString& text) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
    }
};

// Goes from the whole week to a day and back, then to one site, checking the same findings each
// time through the header, the cards and the controller. The steps build on each other: the tab
// chosen for the refused capture is still the one open when the day is checked.
TEST_F(AuditFlow, TheWeekTabByTabADayOfItAndNorthPitAlone) {
    ASSERT_NO_FATAL_FAILURE(openAudit());
    AuditView* page = auditPage();
    EXPECT_EQ(audit().period(), PerfPeriod::week) << "Audit opens on the week";
    EXPECT_EQ(page->header()->title()->text(), "Audit · Week of 2 Mar 2026");
    // The open count is the sum of the tab labels below: 38 + 9 + 12 = 59. The explained finding
    // is counted apart from these.
    EXPECT_EQ(page->header()->status()->text(), "59 open · 39 serious · 1 explained · as of 10:40");
    EXPECT_EQ(page->tabs()->labels(), (QStringList{"Overview", "Figures 38", "Procedure 9", "Books 12"}));
    screenshot(QStringLiteral("audit_overview_e2e_1440x900_light.png"));

    // The cards list must match in full, with counts and order, while say names only some of the
    // sentences: Figures lists 38 findings and seven of them are spelled out.
    struct {
        AuditTab tab;
        QStringList cards;
        QStringList say;  // the fixture's own, each in its card
    } tabs[] = {
        {AuditTab::figures,
         {"truck_two_places 1", "down_producing 17", "meter_over_shift 1", "meter_plus_down 13", "meter_jump 4",
          "fuel_idle 1", "silent_hours 1"},
         {"NPIT-AD01 was loaded by NPIT-EX01 and NPIT-EX02 in the 19:00–20:00 hour (6 loads).",
          "NPIT-EX01 has 19 loads in the 21:00–22:00 hour while it was stopped (engineering: Hydraulic hose burst).",
          "NPIT-WT01 metered 13.5 h in a 12.0 h shift.", "NPIT-EX01 metered 10.8 h and was stopped 2.1 h in a 12.0 h shift.",
          "NPIT-DZ02 opened at 10,753.0; the shift before closed at 10,750.0 (+3.0 h).",
          "NPIT-FL03 took 300 L but loaded nothing and ran no meter hours.",
          "NPIT-EX02: 1 hour with no load, stop or comment (07:00–08:00)."}},
        {AuditTab::process,
         {"refused_capture 2", "after_approval 1", "self_approved 1", "late_approval 1", "backfilled 1", "weak_reason 1",
          "reading_replaced 1", "plan_changed_late 1"},
         {"Tess Tally's device sent 1 load for this shift that never reached it: the shift was already approved or "
          "closed, or the person may not capture there.",
          "Tess Tally's device sent 1 load for this shift that never reached it: it arrived after the shift was approved.",
          "Tess Tally changed 1 loads after the shift was approved (Wed 4 Mar 19:00 by Sid Shift).",
          "Sid Shift approved a shift they captured loads on (3 loads of their own).",
          "Approved 30 h after the shift ended.",
          "Tess Tally captured 19 rows (19 loads) late; the latest 4.0 h after its hour ended.",
          "Tess Tally: 2 corrections; 2 with a reason under 10 characters.",
          "NPIT-DZ01 closing reading 10,532.4 → 10,533.4 by Tess Tally: \"Misread the dial\".",
          "Overburden plan for Mon 2 Mar: 30,000 → 28,000 BCM by Pia Planner."}},
        {AuditTab::books,
         {"pump_mismatch 1", "tank_dip 10", "hours_vs_loads 1"},
         {"Sheet RQ-NPIT-26030406: the pump moved 3,485 L, the sheet records 3,460 L (−25 L).",
          "T1: dipped 61,000 L against a book of 38,540 L (+22,460 L); more than the tank holds (60,000 L).",
          "NPIT-AD21 carried loads in 3 hours but its meter ran 0.0 h."}},
    };
    // Adds up the sentences over the three tabs, so a finding missing from its tab, or listed in
    // two, would put the sum off the header's 59.
    int listedAll = 0;
    for (const auto& t : tabs) {
        chooseTab(t.tab);
        EXPECT_EQ(cardCounts(), t.cards) << "one card per check in catalogue order on " << label(t.tab).toStdString();
        const QStringList said = sentences();
        listedAll += int(said.size());
        for (const QString& s : t.say) EXPECT_TRUE(said.contains(s)) << s.toStdString();
    }
    EXPECT_EQ(listedAll, 59) << "the header's open count";

    // The refused capture opened on Procedure.
    chooseTab(AuditTab::process);
    // Both refused captures read alike up to the reason, so the row is picked by its reason.
    _FindingRow* waiting = rowSaying("the person may not capture there");
    ASSERT_TRUE(waiting);
    waiting->changes()->button()->click();
    // The picture needs the loaded preview, so only the shown state will do here; the keyboard
    // flow accepts any state past waiting.
    ASSERT_TRUE(waitFor([&] { return waiting->changes()->loader()->state() == _PreviewLoader::State::shown; }));
    settle();
    screenshot(QStringLiteral("audit_procedure_refused_e2e_1440x900_light.png"));

    // A day of the week and back.
    FilterMenuButton* filters = page->filters()->button();
    filters->openMenu();
    settle();
    _FilterPanel* panel = page->filters()->panel();
    // The segments run day, week, month from 0 to 2. The panel's child is found by object name as
    // a plain widget and then cast to the row type.
    dynamic_cast<SegmentedRowBase*>(panel->findChild<QWidget*>("audit.period"))->segment(0)->click();
    // Waits for the day to be in force before stepping back, so that the step is one day, from
    // Thursday 5 to Wednesday 4 March, and not one week.
    ASSERT_TRUE(waitFor([&] { return audit().period() == PerfPeriod::day && !audit().loading(); }));
    panel->earlier()->click();
    waitRead();
    EXPECT_EQ(audit().window().start().date(), QDate(2026, 3, 4));
    EXPECT_EQ(page->header()->title()->text(), "Audit · " + audit().window().label());
    EXPECT_EQ(cardCounts().first(), "refused_capture 2") << "both refused captures are of Wed 4 Mar";
    // Checks the findings' own dates, since a title with the right day says nothing about which
    // rows were listed.
    for (_CheckCard* c : cards())
        for (_FindingRow* r : c->rows()) EXPECT_EQ(r->finding().day.date(), QDate(2026, 3, 4));
    // Returns to the present before widening to the week; from there the week is again the one of
    // 2 March, and the header must read exactly as it did at the start.
    panel->now()->click();
    waitRead();
    dynamic_cast<SegmentedRowBase*>(panel->findChild<QWidget*>("audit.period"))->segment(1)->click();
    waitRead();
    EXPECT_EQ(page->header()->status()->text(), "59 open · 39 serious · 1 explained · as of 10:40") << "back on the week";

    // North Pit alone.
    panel->findChild<QAbstractButton*>("audit.sites.NPIT")->click();
    settle();
    page->renderNow();
    EXPECT_EQ(filters->tags()[1], "NPIT");
    chooseTab(AuditTab::figures);
    // The sentence check covers what the reader sees, the next one each finding's own site id,
    // which also holds for sentences that do not begin with an equipment code.
    for (const QString& s : sentences()) EXPECT_FALSE(s.startsWith("SPIT-")) << s.toStdString();
    for (_CheckCard* c : cards())
        for (_FindingRow* r : c->rows()) EXPECT_EQ(audit().siteCode(r->finding().siteId), "NPIT");
    // 38 is the Figures count for all sites, so a smaller list shows that the choice of site took
    // something away.
    EXPECT_LT(audit().listed().size(), 38);
    filters->closeMenu();

    // The menu was closed first, so it is opened afresh at the narrow width rather than resized
    // while open.
    program_->window().resize(800, 900);
    settle();
    filters->openMenu();
    settle();
    screenshot(QStringLiteral("audit_filters_e2e_800x900_light.png"));
    filters->closeMenu();
}

// Three refusals in turn: by the dialog for a short note, by a dead connection, and by the server
// for a signed shift. Server counts are taken relative to the start, because the fixture brings an
// explained finding of its own.
TEST_F(AuditFlow, ANoteRefusedFiledAndKeptOfflineAndASignedShiftRefusesItsRestore) {
    ASSERT_NO_FATAL_FAILURE(openAudit());
    const qsizetype notesBefore = notesOnServer().size();
    chooseTab(AuditTab::figures);
    _FindingRow* dozer = rowSaying("NPIT-DZ02 opened at");
    ASSERT_TRUE(dozer);
    // Copied now, because the row leaves the list once the note is filed and the key is still
    // needed to find the note on the server.
    const QString key = dozer->finding().key;
    dozer->explainButton()->click();
    // The cast passes null on, so the assertion below covers both no dialog and a dialog of
    // another kind.
    auto* d = dynamic_cast<_ExplainDialog*>(topDialog());
    ASSERT_TRUE(d);
    QWidget* editor = d->field()->editor();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClicks(editor, "ok");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(d->error(), audit_view::kNoteTooShort);
    settle();
    EXPECT_EQ(notesOnServer().size(), notesBefore) << "two letters file nothing";

    // Clears the refused "ok" first; otherwise it would be the start of the filed note and the
    // comparison below would fail.
    type(editor, "Dozer meter swapped at the workshop");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return topDialog() == nullptr; })) << "filed, the dialog closes";
    const QJsonArray notes = notesOnServer();
    EXPECT_EQ(notes.size(), notesBefore + 1);
    // One more note in total and exactly one for this key: together they rule out a double filing
    // and a note filed under another finding.
    int forKey = 0;
    for (const QJsonValue& n : notes)
        if (n.toObject()["finding_key"].toString() == key) {
            ++forKey;
            EXPECT_EQ(n.toObject()["note"].toString(), "Dozer meter swapped at the workshop");
        }
    EXPECT_EQ(forKey, 1) << "audit_notes holds one row for it";
    // One finding moves from open to explained, 59 to 58 and 1 to 2, while serious stays at 39
    // because this one is not serious. The page is rendered inside the wait so each try reads a
    // current header, and the time at its end is left out of the comparison.
    ASSERT_TRUE(waitFor([&] {
        auditPage()->renderNow();
        return auditPage()->header()->status()->text().startsWith("58 open · 39 serious · 2 explained");
    })) << auditPage()->header()->status()->text().toStdString();
    EXPECT_EQ(rowSaying("NPIT-DZ02 opened at"), nullptr) << "explained, it leaves the open list";

    // Every request dropped: the dialog keeps the words and nothing waits.
    _FindingRow* loader = rowSaying("NPIT-FL03 took 300 L");
    ASSERT_TRUE(loader);
    loader->explainButton()->click();
    d = dynamic_cast<_ExplainDialog*>(topDialog());
    ASSERT_TRUE(d);
    // Cut only after the dialog is open, so it is the filing that fails and not the page's
    // reading.
    cutOff();
    QTest::keyClicks(d->field()->editor(), "Filled for the next shift's start");
    QTest::keyClick(d->field()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return d->error() == audit_view::kNoteNotSaved; }, 30000));
    EXPECT_EQ(d->text().text(), "Filled for the next shift's start");
    EXPECT_TRUE(d->saveButton()->isEnabled());
    // A queued note would be sent when the connection returns, although the dialog has just said
    // it was not saved.
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0) << "the request queue holds nothing";
    QTest::keyClick(d->field()->editor(), Qt::Key_Escape);
    // Brings the connection back, undoing cutOff; it has nothing to do with restoring a capture.
    // The dialog is closed by now, so nothing in it can be sent.
    restore();

    // The refused capture into the approved shift stays refused.
    chooseTab(AuditTab::process);
    _FindingRow* approved = rowSaying("it arrived after the shift was approved");
    ASSERT_TRUE(approved);
    // Kept as text to recognise the finding later: the read after the restore may build new rows,
    // so the row is looked up again instead of reusing this pointer.
    const QString approvedKey = approved->finding().key;
    ASSERT_TRUE(approved->restoreButton());
    approved->restoreButton()->click();
    AppDialog* confirm = topDialog();
    ASSERT_TRUE(confirm);
    // Sent to whatever has the focus, so the step also needs the confirmation to have taken the
    // keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QString expected = "Restored 0 rows; 1 refused again: " + kSigned;
    ASSERT_TRUE(waitFor([&] { return snack() == expected; }, 30000)) << snack().toStdString();
    // The message can come before the page has read the findings again, and only that read brings
    // the sentence with the refusal in it.
    ASSERT_TRUE(waitFor([&] { return !audit().loading(); }));
    settle();
    auditPage()->renderNow();
    _FindingRow* still = rowSaying("it arrived after the shift was approved");
    ASSERT_TRUE(still) << "still listed";
    EXPECT_EQ(still->finding().key, approvedKey);
    EXPECT_TRUE(still->findChild<QLabel*>("audit.sentence")->text().endsWith(" Restore refused: \"" + kSigned + "\"."))
        << still->findChild<QLabel*>("audit.sentence")->text().toStdString();
}

// Makes its own refused capture instead of taking one from a fixture: the clerk's program records
// a load, the shift moves on behind its back, and the manager then finds and restores it. The
// backend keeps its state across the relaunch, so no fixture may be loaded after the refusal.
TEST_F(AuditFlow, ALoadRefusedWhileOfflineIsRestoredFromThePageOnce) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QString(), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    // The clerk has no Audit, and the server refuses the clerk's read of it.
    EXPECT_FALSE(Registry::instance().find<ShellController>().isVisible(NavId::auditTrail));
    // Hiding the page is not enough, so the server is asked directly with the clerk's token. 42501
    // is PostgreSQL's code for insufficient privilege.
    const Answer clerkRead = backend().json("POST", "/rest/v1/rpc/audit_findings",
                                            QJsonObject{{"p_from", "2026-03-02"}, {"p_to", "2026-03-05"}},
                                            backend().token("clerk@kestrel.test"));
    EXPECT_EQ(clerkRead.code(), "42501") << clerkRead.body.constData();

    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; }));
    const QString shownBefore = countShown(ad01);
    // A baseline, so the later check asks for exactly one more refusal whatever the table held
    // before.
    const qsizetype refusedBefore = dumped({"refused_captures"}).value("refused_captures").size();
    // The order matters: cut off, record, change the shift, reconnect. With the connection up, the
    // load would reach the server while the shift still took it, and nothing would be refused.
    cutOff();
    auto* plus = onPage(plusKey);
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    settle();
    page()->rebuildNow();
    EXPECT_EQ(countShown(ad01), QString::number(shownBefore.toInt() + 1)) << "the load shows at once";
    // Only the program is cut off; the suite's own calls still reach the backend and can change
    // the shift meanwhile.
    load(QStringLiteral("running_shift_pending_approval"));
    restore();
    // The queue empties whether the server takes a write or refuses it, so an empty queue proves
    // nothing yet and the refusal is looked for next.
    ASSERT_TRUE(queueDrained());
    QList<QJsonObject> refused;
    ASSERT_TRUE(waitFor([&] {
        refused = dumped({"refused_captures"}).value("refused_captures");
        return refused.size() == refusedBefore + 1;
    }, 30000)) << "the refusal is filed";
    QJsonObject filed;
    // Narrows to a refused load that has not been restored, since the table can hold rows of other
    // kinds and older ones.
    for (const QJsonObject& r : refused)
        if (r["table_name"].toString() == "production_transactions" && r["restored_at"].isNull()) filed = r;
    ASSERT_FALSE(filed.isEmpty());
    // Two ids are in play: row_id is the load's own, used for the refused mark and for counting it
    // on the server, while id is the refusal's record, used by the finding and by the restore
    // call.
    const QString loadId = filed["row_id"].toString();
    // Refused, it waits no more and is marked refused for the rest of this
    // run: the device keeps a refused insert only until the program starts
    // again, and the server keeps its body for the restore.
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
    EXPECT_TRUE(waitFor([&] {
        return Registry::instance().find<SyncService>().refusedKeys().contains("production_transactions:" + loadId);
    })) << "the load is marked refused";

    ASSERT_NO_FATAL_FAILURE(relaunchAs(QStringLiteral("manager@kestrel.test"), NavId::auditTrail));
    waitRead();
    chooseTab(AuditTab::process);
    _FindingRow* row = nullptr;
    // Matched by the refusal's id among the finding's ids, not by its words, which another finding
    // could share.
    for (_CheckCard* c : cards())
        for (_FindingRow* r : c->rows())
            if (r->finding().data.value("ids").toArray().contains(filed["id"].toString())) row = r;
    ASSERT_TRUE(row) << "Procedure shows the refused capture";
    const QString key = row->finding().key;
    EXPECT_TRUE(row->findChild<QLabel*>("audit.sentence")->text().startsWith("Tess Tally's device sent 1 load for this shift"))
        << row->findChild<QLabel*>("audit.sentence")->text().toStdString();
    row->changes()->button()->click();
    ASSERT_TRUE(waitFor([&] { return row->changes()->loader()->state() == _PreviewLoader::State::shown; }, 30000));
    auto* late = row->changes()->loader()->findChild<QLabel*>("audit.preview.late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->text(), "+1") << "the load as late";

    row->restoreButton()->click();
    AppDialog* confirm = topDialog();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<QPushButton*>("audit.restore.confirm")->text(), "Restore 1 row");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return snack() == "Restored 1 row to the shift."; }, 30000)) << snack().toStdString();
    // Counts rows with the load's id, each comparison adding 0 or 1, so both a missing load and a
    // doubled one show up.
    const auto loadsOnServer = [&] {
        int n = 0;
        for (const QJsonObject& t : dumped({"production_transactions"}).value("production_transactions"))
            n += t["id"].toString() == loadId;
        return n;
    };
    EXPECT_EQ(loadsOnServer(), 1) << "the server holds the load once";
    ASSERT_TRUE(waitFor([&] { return !audit().loading(); }));
    settle();
    auditPage()->renderNow();
    // A restored finding stays listed under the same key with a changed sentence, so it is found
    // again by key.
    _FindingRow* restored = nullptr;
    for (_CheckCard* c : cards())
        for (_FindingRow* r : c->rows())
            if (r->finding().key == key) restored = r;
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->findChild<QLabel*>("audit.sentence")->text().endsWith(" All restored."))
        << restored->findChild<QLabel*>("audit.sentence")->text().toStdString();
    EXPECT_FALSE(restored->restoreButton()) << "nothing left to restore";
    // The page no longer offers the button, so the call is made directly with the same id. It must
    // succeed and restore 0 rows, which makes a repeated request harmless.
    const Answer again = backend().json("POST", "/rest/v1/rpc/restore_refused_captures",
                                        QJsonObject{{"p_ids", QJsonArray{filed["id"].toString()}}},
                                        backend().token("manager@kestrel.test"));
    EXPECT_EQ(again.status, 200) << again.body.constData();
    EXPECT_EQ(again.json().toObject()["restored"].toInt(), 0);
    EXPECT_EQ(loadsOnServer(), 1) << "calling it again adds nothing";
}

// From the refresh button on, controls are worked with Tab, Space, Return and Escape alone.
// setFocus is used only to give a walk a known starting place, and most walks have a press limit
// so that a control far out of the tab order fails.
TEST_F(AuditFlow, ByKeyboardAloneInTheDark) {
    ASSERT_NO_FATAL_FAILURE(openAudit(QStringLiteral("audit_month"), true));
    AuditView* page = auditPage();
    screenshot(QStringLiteral("audit_overview_e2e_1440x900_dark.png"));
    // Both helpers return a test for tabUntil and capture by value, as the returned lambda
    // outlives the call that made it.
    const auto named = [](const QString& key) { return [key](QWidget* w) { return w->objectName() == key; }; };
    const auto in = [](QWidget* part) { return [part](QWidget* w) { return part->isAncestorOf(w) || w == part; }; };

    page->header()->refreshButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabUntil(named("audit.filters")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page->filters()->button()->isMenuOpen(); }));
    _FilterPanel* panel = page->filters()->panel();
    ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << "the panel takes the keyboard";
    // The month, then the one before: more than 20 of a kind.
    auto* period = dynamic_cast<SegmentedRowBase*>(panel->findChild<QWidget*>("audit.period"));
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == period->segment(2); }, 20));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return audit().period() == PerfPeriod::month; }));
    ASSERT_TRUE(tabUntil(named("audit.prev"), 20));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Asks for an anchor as well as a finished read, since the read of the present month alone
    // would satisfy the other two conditions before the step back had been taken.
    ASSERT_TRUE(waitFor([&] { return audit().anchor().has_value() && !audit().loading() && audit().loaded(); }, 30000));
    ASSERT_TRUE(tabUntil(named("audit.serious"), 40)) << "Tab walks the panel";
    // Resized with the panel open this time, then set back to the full width before the walk over
    // the page goes on.
    program_->window().resize(800, 900);
    settle();
    screenshot(QStringLiteral("audit_filters_e2e_800x900_dark.png"));
    program_->window().resize(1440, 900);
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !page->filters()->button()->isMenuOpen(); })) << "Escape closes the drop-down";
    page->renderNow();

    // Each tab, the tappable tile.
    page->header()->refreshButton()->setFocus(Qt::TabFocusReason);
    SegmentedRowBase* tabs = page->tabs()->row();
    // Each search goes on from where the last one stopped, so every segment must be a tab stop of
    // its own.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(tabUntil([&](QWidget* w) { return w == tabs->segment(i); }, 40)) << "tab " << i;
    ASSERT_TRUE(tabUntil(in(page->findChild<QWidget*>("audit.tile.serious")), 40)) << "the Open, serious tile";

    // Figures: a card of more than 20, its "Show more".
    page->header()->refreshButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabUntil([&](QWidget* w) { return w == page->tabs()->row()->segment(1); }, 40));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return audit().tab() == AuditTab::figures; }));
    settle();
    page->renderNow();
    // Takes the first card offering more. isVisibleTo asks about visibility relative to the card,
    // so the state of its parents does not matter.
    _CheckCard* big = nullptr;
    for (_CheckCard* c : cards())
        if (c->moreButton()->isVisibleTo(c) && !big) big = c;
    ASSERT_TRUE(big) << "a card of more than 20";
    ASSERT_TRUE(tabUntil(named(big->moreButton()->objectName())));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    // One press brings the limit from 20 to 40: a card whose shown() is 27 must now hold 27 rows,
    // and one with 63 must hold 40.
    EXPECT_EQ(big->rows().size(), std::min<qsizetype>(40, big->shown()));
    EXPECT_GT(big->rows().size(), 20);

    // Procedure: a refused capture's three actions; Escape closes each dialog.
    page->tabs()->row()->segment(2)->setFocus(Qt::TabFocusReason);
    // Return here and Space on the Figures tab: either key must choose a tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return audit().tab() == AuditTab::process; }));
    settle();
    page->renderNow();
    _FindingRow* row = nullptr;
    for (_CheckCard* c : cards())
        if (c->check().code == "refused_capture" && !c->rows().isEmpty()) row = c->rows().first();
    ASSERT_TRUE(row);
    // The row's three buttons carry this key in their object names, so each search finds the
    // button of this finding and not of its neighbour.
    const QString key = row->finding().key;
    ASSERT_TRUE(tabUntil(named("audit.changes." + key)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The loader is tested for null first, as it may not exist right after the key press. Any end
    // of the waiting will do, because this flow is about reaching the controls and not about the
    // preview's figures.
    ASSERT_TRUE(waitFor([&] { return row->changes()->loader() && row->changes()->loader()->state() != _PreviewLoader::State::waiting; }, 30000));
    settle();
    screenshot(QStringLiteral("audit_procedure_refused_e2e_1440x900_dark.png"));
    // The low limit is the point: Restore must come within nine presses of the changes button, not
    // after a trip round the whole page.
    ASSERT_TRUE(tabUntil(named("audit.restore." + key), 10)) << "Restore after What it changes";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return topDialog() != nullptr; }));
    EXPECT_EQ(topDialog()->title(), "Restore to the shift");
    // Escape leaves the capture unrestored, so the row and its key still serve for the Explain
    // step.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return topDialog() == nullptr; }));
    ASSERT_TRUE(tabUntil(named("audit.explain." + key)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return topDialog() != nullptr; }));
    EXPECT_EQ(topDialog()->title(), "Explain this");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return topDialog() == nullptr; }));
}

}  // namespace
}  // namespace qrd::test
