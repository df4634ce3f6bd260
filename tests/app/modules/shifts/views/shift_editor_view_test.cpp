// The shift editor over the shifts controller with a backend in memory: the
// date of a new shift, the window and its line, the checks in their order,
// the pickers' people, the roster's adds and removes, the read-only editor,
// a refused save, and the mends: a stored shift keeps its hours when its pit
// changed since, a person taken off and put back keeps their entry, new rows
// are stamped, and the rights are asked at the shift's pit.
#include "app/modules/shifts/views/shift_editor_view.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "support/await_future.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "tests/app/modules/shifts/views/shifts_page_fixture.h"

namespace qrd::test::shift_pages {
namespace {

using namespace shift_editor_page;

// Drives the shift editor page against a real ShiftsController whose backend is a fake, so a test
// can see both the widgets and the rows that would have been sent. open() hands a shift, or none,
// to the controller and builds a fresh window and page on it. Tests then act either through the
// widgets or by writing the form's fields directly, call renderNow() when the widgets must catch
// up with the fields, and finish with saved(), which waits for the outcome. The clock, rights and
// lists come from the base fixture and have to be set before open() when the page should start
// from them.
class ShiftEditorTest : public ShiftPagesTest {
protected:
    // Owns the page as well: the page is created as a child of this window, so resetting the
    // window deletes it.
    std::unique_ptr<ThemedWindow> window_;
    // Not owned here. Each open() replaces it, so widgets taken from an earlier page must not be
    // used after the next open().
    ShiftEditorView* page_ = nullptr;

    // The editor on the shift (none: a new one), as openEditor leaves it.
    ShiftEditorView& open(std::optional<QString> shiftId = std::nullopt, QSize size = {1440, 900},
                          Brightness b = Brightness::light) {
        // The previous window and its page go before the controller is moved to another shift, so
        // no old page is left watching that change.
        window_.reset();
        c_->openEditor(shiftId ? c_->byId(*shiftId) : std::nullopt);
        window_ = std::make_unique<ThemedWindow>(size, b);
        page_ = new ShiftEditorView(*c_, auth_, &window_->window);
        page_->resize(size);
        page_->show();
        // Events from showing the page are worked off before the explicit render, and those the
        // render posts are worked off after it, so the caller gets a page at rest.
        settle();
        page_->renderNow();
        settle();
        return *page_;
    }
    // The page holds references to the controller and the auth service, and the base class
    // destroys both, so the window has to go first.
    void TearDown() override {
        window_.reset();
        ShiftPagesTest::TearDown();
    }
    // The live state, not a copy. A field written through it reaches the widgets only at the next
    // render.
    _ShiftEditorState& form() { return page_->state(); }
    bool saved() {
        // save() starts the work and lastSave() hands out its future, so the order matters: read
        // earlier, the future would not be this save's.
        page_->save();
        return testing::awaitResult(page_->lastSave());
    }
    void pickSite(const QString& id) {
        page_->siteChoice()->setValue(id);
        // The field is written as well as the dropdown, so the tests do not depend on setValue()
        // reporting the choice back to the form.
        form()._siteId = id;
        page_->renderNow();
    }
    QStringList labels(const QList<DropdownOption<QString>>& options) {
        QStringList out;
        for (const auto& o : options) out << o.label;
        return out;
    }
};

// ---- a new shift -------------------------------------------------------------------------

TEST_F(ShiftEditorTest, ANewShiftTakesTheComputersDateEvenBeforeTheDayStarts) {
    // The second case is the telling one: at 01:30 on 6 March a day starting at 06:00 would still
    // count as 5 March, yet the form must offer 6 March.
    struct Case {
        const char* what;
        QDateTime now;
        QDate date;
    } cases[] = {
        {"mid-morning", QDateTime(QDate(2026, 3, 5), QTime(10, 40)), QDate(2026, 3, 5)},
        {"after midnight, before the 06:00 day start", QDateTime(QDate(2026, 3, 6), QTime(1, 30)), QDate(2026, 3, 6)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The controller's clock reads now_ each time it is asked, so changing it here is enough,
        // provided it happens before open() picks the date.
        now_ = k.now;
        open();
        EXPECT_EQ(form()._date, k.date);
        EXPECT_EQ(page_->dateField()->value().date(), k.date);
        EXPECT_EQ(page_->heading()->text(), "Open a shift");
        EXPECT_EQ(page_->statusChip(), nullptr);
        EXPECT_EQ(page_->saveButton()->text(), "Open shift");
        EXPECT_EQ(page_->cancelButton()->text(), "Cancel");
    }
}

TEST_F(ShiftEditorTest, TheWindowFollowsTheSiteAndTheShiftChosen) {
    // The list is copied, edited and assigned back whole, which replaces the controller's value in
    // one step.
    QList<Site> sites = c_->sites();
    sites[1].dayStartHour = 7;  // SPIT
    sites[1].shiftHours = 8;
    c_->sites = sites;
    // The fixture's default rights cover North Pit only; these reach South Pit too, which the last
    // case uses.
    grant({{kOrgWide, {kOpen}}});
    open();
    struct Case {
        const char* what;
        std::optional<QString> site;
        ShiftKind kind;
        // Expected moments are in UTC, two hours behind the pits' clock: a 06:00 start is written
        // as 04:00.
        Instant start, end;
        QString line;
    } cases[] = {
        {"no site: 6 and 12", std::nullopt, ShiftKind::day, Instant::utc(2026, 3, 5, 4), Instant::utc(2026, 3, 5, 16),
         "Runs 06:00 to 18:00, from the site configuration. A night shift crossing midnight still belongs to the date "
         "it started."},
        {"North Pit's night into the next day", kNorth, ShiftKind::night, Instant::utc(2026, 3, 5, 16),
         Instant::utc(2026, 3, 6, 4),
         "Runs 18:00 to 06:00, from NPIT configuration. A night shift crossing midnight still belongs to the date it "
         "started."},
        {"South Pit's eight-hour night", kSouth, ShiftKind::night, Instant::utc(2026, 3, 5, 13),
         Instant::utc(2026, 3, 5, 21),
         "Runs 15:00 to 23:00, from SPIT configuration. A night shift crossing midnight still belongs to the date it "
         "started."},
    };
    // One page serves all the cases. Site and kind are both set on every pass, so nothing carries
    // over from the case before.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        form()._siteId = k.site;
        form()._kind = k.kind;
        page_->renderNow();
        // A night starts one shift length after the day start. North Pit gives 6 + 12 = 18:00,
        // ending 06:00 the next day; South Pit, changed above, gives 7 + 8 = 15:00, ending 23:00
        // the same day.
        const shifts::ShiftHours w = form()._window();
        EXPECT_TRUE(w.start.isSameMoment(k.start)) << w.start.toIso().toStdString();
        EXPECT_TRUE(w.end.isSameMoment(k.end)) << w.end.toIso().toStdString();
        EXPECT_EQ(page_->windowLine()->text(), k.line);
    }
    // An hour past 23 rolls into the next day.
    const shifts::ShiftHours late = shifts::windowOf(QDate(2026, 3, 5), ShiftKind::night, 14, 12);
    // 14 + 12 = 26, which is 02:00 on 6 March local time and so midnight UTC.
    EXPECT_TRUE(late.start.isSameMoment(Instant::utc(2026, 3, 6, 0))) << late.start.toIso().toStdString();
    // 18 + 10 = 28, which is 04:00 on 6 March local time, or 02:00 UTC.
    const shifts::ShiftHours rolled = shifts::windowOf(QDate(2026, 3, 5), ShiftKind::night, 18, 10);
    EXPECT_TRUE(rolled.start.isSameMoment(Instant::utc(2026, 3, 6, 2))) << rolled.start.toIso().toStdString();
}

TEST_F(ShiftEditorTest, TheChecksComeInOrderAndNothingIsSent) {
    open();
    // Site and clerk are both missing at this point, so the message shows which check speaks
    // first.
    EXPECT_FALSE(saved());
    EXPECT_EQ(page_->error()->text(), shifts::kChooseSite);
    EXPECT_TRUE(page_->error()->isVisible());
    pickSite(kNorth);
    EXPECT_FALSE(saved());
    EXPECT_EQ(page_->error()->text(), shifts::kNameClerk);
    // Both refusals happened on the form: the backend has received no row for any table.
    EXPECT_TRUE(remote_->upserts.isEmpty());
    EXPECT_EQ(shell_->page(), ShellPage::shiftEditor) << "the form stays";
    EXPECT_EQ(form()._siteId, kNorth);

    // Complete: written as open, with the window of the site and stamped now.
    form()._date = QDate(2026, 3, 7);
    // The date set above avoids 5 and 6 March, whose day shifts North Pit already has and which
    // would be refused as duplicates. The supervisor stays unset for the null check further down.
    form()._clerkId = kTess;
    form()._weather.setText("   ");
    // The blanks around the text are trimmed before sending, while those inside it stay.
    form()._notes.setText("  Wet start  ");
    EXPECT_TRUE(saved());
    const QList<QJsonObject> rows = sent(tableOf<Shift>());
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject& row = rows.first();
    EXPECT_EQ(row["status"].toString(), "open");
    EXPECT_EQ(row["org_id"].toString(), kOrg);
    EXPECT_EQ(row["site_id"].toString(), kNorth);
    EXPECT_EQ(row["tally_clerk_id"].toString(), kTess);
    EXPECT_TRUE(row["supervisor_id"].isNull()) << "the supervisor may stay empty";
    EXPECT_TRUE(row["weather"].isNull()) << "weather of blanks is none";
    EXPECT_EQ(row["notes"].toString(), "Wet start");
    // The hours follow the chosen date, not today: 06:00 on 7 March is 04:00 UTC.
    EXPECT_TRUE(Instant::parseIso(row["starts_at"].toString())->isSameMoment(Instant::utc(2026, 3, 7, 4)));
    // Only the first ten characters, the calendar date, are compared; whatever time part follows
    // is left out of the check.
    EXPECT_EQ(row["shift_date"].toString().left(10), "2026-03-07");
    // The pinned clock says 10:40 local time, which is 08:40 UTC.
    EXPECT_TRUE(Instant::parseIso(row["created_at"].toString())->isSameMoment(Instant::utc(2026, 3, 5, 8, 40)))
        << "a new shift is stamped now, in UTC: " << row["created_at"].toString().toStdString();
    EXPECT_EQ(shell_->page(), ShellPage::destination) << "a saved shift lands on the shifts page";
    EXPECT_EQ(c_->editing(), std::nullopt);
}

TEST_F(ShiftEditorTest, AnAccountWithoutAnOrganisationOpensNoShift) {
    // The rights at North Pit stay in place and only the organisation is taken away, so the
    // refusal below cannot come from a missing right.
    grant({{kNorth, {kOpen, kApprove}}}, std::nullopt);
    open();
    pickSite(kNorth);
    form()._date = QDate(2026, 3, 7);
    form()._clerkId = kTess;
    EXPECT_FALSE(saved());
    EXPECT_EQ(page_->error()->text(), shifts::kNoOrganisation);
    // Site, date and clerk were all filled in, so the organisation was the only thing left to
    // refuse, and it did so before any row was sent.
    EXPECT_TRUE(remote_->upserts.isEmpty());
    // An existing shift keeps its own organisation.
    open(kRunning);
    form()._weather.setText("Fine");
    EXPECT_TRUE(saved());
    // The refused attempt sent nothing, so the first shift row here belongs to this save. Its
    // organisation comes from the stored shift, as the user still has none.
    EXPECT_EQ(sent(tableOf<Shift>()).first()["org_id"].toString(), kOrg);
}

TEST_F(ShiftEditorTest, ThePickersOfferWhoHoldsTheRightThroughARole) {
    // No site is chosen yet, which is why Theo is offered as a clerk although his only grant is at
    // South Pit.
    open();
    // Tess, Theo, Sid and Sam hold shift.open through a role; Pat holds
    // nothing but a personal grant, which does not count; Gus is gone.
    EXPECT_EQ(labels(page_->clerkChoice()->options()), (QStringList{"Sam Site", "Sid Shift", "Tess Tally", "Theo Tally"}));
    // In the fixture logsheet.approve comes with the two supervisor roles and not with
    // tally_clerk, so Tess and Theo drop out of this list.
    EXPECT_EQ(labels(page_->supervisorChoice()->options()), (QStringList{"Sam Site", "Sid Shift"}));
    // Options are sorted by name, which puts Tess at index 2, after Sam and Sid.
    const DropdownOption<QString>& tess = page_->clerkChoice()->options()[2];
    EXPECT_EQ(tess.value, kTess);
    // The fixture builds the number from "E" and the first three letters after "u-" in the id:
    // u-tess gives ETES.
    EXPECT_EQ(tess.detail, "ETES");
    EXPECT_EQ(tess.search, "Tess Tally tess@kestrel.test ETES");
    EXPECT_EQ(labels(page_->siteChoice()->options()), QStringList{"NPIT"}) << "where the user may open a shift";
    EXPECT_EQ(page_->siteChoice()->options().first().detail, "North Pit");
    // Everyone active but the roster.
    EXPECT_EQ(labels(page_->roster()->person()->options()),
              (QStringList{"Pat Personal", "Sam Site", "Sid Shift", "Tess Tally", "Theo Tally"}));

    // Nobody active holds shift.open through a role: no clerk, and no save.
    c_->roleGrants = QList<UserRoleGrant>{grantRow("g-gone", kGone, "tally_clerk", kNorth)};
    // Opened again so that the pickers are built from the replaced grants. The one grant left
    // belongs to a disabled user, who must not count.
    open();
    EXPECT_TRUE(page_->clerkChoice()->options().isEmpty());
    EXPECT_FALSE(page_->clerkChoice()->isActive());
    pickSite(kNorth);
    // With the site picked, the empty clerk is what stops the save, so an empty list cannot be
    // used to skip that check.
    EXPECT_FALSE(saved());
    EXPECT_EQ(page_->error()->text(), shifts::kNameClerk);
}

// ---- the roster --------------------------------------------------------------------------

TEST_F(ShiftEditorTest, APersonAddedWithoutACrewTakesTheShifts) {
    struct Case {
        const char* what;
        std::optional<CrewCode> shiftCrew;
        std::optional<CrewCode> picked;
        std::optional<CrewCode> entry;
    } cases[] = {
        {"the shift's crew B", CrewCode::B, std::nullopt, CrewCode::B},
        {"a shift with no crew", std::nullopt, std::nullopt, std::nullopt},
        {"a crew picked wins", CrewCode::B, CrewCode::C, CrewCode::C},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        open(kRunning);
        // Overrides the crew A that the running shift is stored with, so each case starts from its
        // own crew or from none.
        form()._crew = k.shiftCrew;
        // This pointer is used again after renderNow(), so the section has to outlive a render.
        // Its rows are fetched anew each time instead.
        _RosterSection* roster = page_->roster();
        form()._addToRoster(kPat, k.picked);
        page_->renderNow();
        // Tess and Sid are stored on the running shift, and Pat makes three.
        ASSERT_EQ(form()._roster.size(), 3);
        const ShiftAssignment& added = form()._roster.last();
        EXPECT_EQ(added.userId, kPat);
        EXPECT_EQ(added.crew, k.entry);
        EXPECT_EQ(added.shiftId, kRunning);
        EXPECT_TRUE(added.createdAt && added.createdAt->isSameMoment(Instant::utc(2026, 3, 5, 8, 40)))
            << "a new entry is stamped now";
        ASSERT_EQ(roster->rows().size(), 3);
        EXPECT_EQ(roster->rows().last()->name()->text(), "Pat Personal");
        // An entry without a crew gets no chip at all, so crew() is null and its text may be read
        // only when the entry has a crew.
        EXPECT_EQ(roster->rows().last()->crew() != nullptr, k.entry.has_value());
        if (k.entry) {
            EXPECT_EQ(roster->rows().last()->crew()->text(), "CREW " + enumName(*k.entry));
        }
        EXPECT_FALSE(labels(roster->person()->options()).contains("Pat Personal")) << "no longer offered";
        EXPECT_EQ(roster->title()->text(), "Crew on this shift 3");
    }
}

TEST_F(ShiftEditorTest, AddTakesThePickedPersonAndClearsThePickers) {
    open(kRunning);
    _RosterSection* roster = page_->roster();
    EXPECT_FALSE(roster->add()->isEnabled()) << "nobody picked yet";
    // Pick Pat and crew C through the menus as a user does.
    roster->person()->openMenu();
    // Looked up by label because people already on the roster are left out. With Tess and Sid on
    // it, the list is Pat, Sam, Theo.
    const int pat = int(labels(roster->person()->options()).indexOf("Pat Personal"));
    roster->person()->pickRow(pat);
    roster->crew()->openMenu();
    // Rows count from zero, so row 2 is crew C, as the entry checked below confirms.
    roster->crew()->pickRow(2);
    EXPECT_TRUE(roster->add()->isEnabled());
    QTest::mouseClick(roster->add(), Qt::LeftButton);
    settle();
    ASSERT_EQ(form()._roster.size(), 3);
    EXPECT_EQ(form()._roster.last().userId, kPat);
    EXPECT_EQ(form()._roster.last().crew, CrewCode::C);
    // Both pickers are emptied after the add, which also turns the button off again, so a second
    // click cannot repeat the same entry.
    EXPECT_EQ(roster->person()->selected(), std::nullopt);
    EXPECT_EQ(roster->crew()->selected(), std::nullopt);
    EXPECT_FALSE(roster->add()->isEnabled());
    // The same person twice: refused on the form.
    EXPECT_FALSE(form()._addToRoster(kPat, std::nullopt));
    EXPECT_EQ(form()._error, ShiftsController::kPersonTwice);
    EXPECT_EQ(form()._roster.size(), 3);
}

TEST_F(ShiftEditorTest, RemovingKeepsStoredEntriesForTheSaveAndForgetsNewOnes) {
    open(kRunning);
    form()._addToRoster(kPat, std::nullopt);
    // Taken as a copy, because the removal below changes the list that last() refers into.
    const ShiftAssignment added = form()._roster.last();
    form()._removeFromRoster(added);
    EXPECT_TRUE(form()._removed.isEmpty()) << "added and removed before saving leaves no trace";
    const ShiftAssignment tess = form()._roster.first();
    EXPECT_EQ(tess.userId, kTess);
    // The fields were changed directly, so the rows must be drawn again before one of them is
    // clicked; otherwise the widgets would not match the roster.
    page_->renderNow();
    ASSERT_EQ(page_->roster()->rows().size(), 2);
    QTest::mouseClick(page_->roster()->rows().first()->remove(), Qt::LeftButton);
    settle();
    page_->renderNow();
    // Unlike Pat's unsaved entry, Tess's exists on the backend, so it is remembered here until the
    // save can delete it there.
    ASSERT_EQ(form()._removed.size(), 1);
    EXPECT_EQ(form()._removed.first().id, tess.id);
    EXPECT_EQ(page_->roster()->rows().size(), 1);
    EXPECT_TRUE(saved());
    // One delete for the whole save, naming the assignment table and Tess's entry id. Pat, who was
    // never stored, causes none.
    ASSERT_EQ(remote_->removes.size(), 1);
    EXPECT_EQ(remote_->removes.first().first, tableOf<ShiftAssignment>());
    EXPECT_EQ(remote_->removes.first().second.toString(), tess.id);
}

TEST_F(ShiftEditorTest, APersonTakenOffAndPutBackKeepsTheirStoredEntry) {
    open(kRunning);
    const ShiftAssignment tess = form()._roster.first();
    ASSERT_EQ(tess.userId, kTess);
    form()._removeFromRoster(tess);
    ASSERT_EQ(form()._removed.size(), 1);
    // Putting Tess back has to find her entry in the removed list and move it out again. If it
    // stayed there, the save would both write and delete the same row.
    EXPECT_TRUE(form()._addToRoster(kTess, CrewCode::B));
    EXPECT_TRUE(form()._removed.isEmpty());
    ASSERT_EQ(form()._roster.size(), 2);
    // She comes back at the end of the roster, so Sid is first now and last() is hers.
    const ShiftAssignment back = form()._roster.last();
    EXPECT_EQ(back.id, tess.id) << "the same entry, not a new one";
    EXPECT_EQ(back.crew, CrewCode::B) << "with the crew picked now";
    EXPECT_EQ(back.createdAt, tess.createdAt);
    EXPECT_TRUE(saved());
    EXPECT_TRUE(remote_->removes.isEmpty()) << "nothing deleted";
    // A save writes the whole roster, so two ids are expected, Sid's and Tess's. A third would
    // mean a second entry had been made for her.
    QStringList ids;
    for (const QJsonObject& row : sent(tableOf<ShiftAssignment>())) ids << row["id"].toString();
    EXPECT_EQ(ids.count(tess.id), 1);
    EXPECT_EQ(ids.size(), 2) << "no entry made for Tess";
    for (const QJsonObject& row : sent(tableOf<ShiftAssignment>()))
        if (row["id"].toString() == tess.id) {
            EXPECT_EQ(row["crew"].toString(), "B");
        }
}

// ---- an existing shift --------------------------------------------------------------------

TEST_F(ShiftEditorTest, AStoredShiftKeepsItsHoursWhenItsPitsDayStartMovedSince) {
    QList<Site> sites = c_->sites();
    sites[0].dayStartHour = 7;  // NPIT, after the running shift was stored at 06:00
    c_->sites = sites;
    open(kRunning);
    // Copied before the save, so the rows sent can be compared with the shift as it was stored.
    const Shift stored = *c_->byId(kRunning);
    EXPECT_EQ(page_->heading()->text(), "NPIT  2026-03-05");
    EXPECT_EQ(page_->statusChip()->text(), "IN PROGRESS");
    // Hours worked out again from the changed site would read 07:00 to 19:00. The line must show
    // the stored ones.
    EXPECT_EQ(page_->windowLine()->text(),
              "Runs 06:00 to 18:00, from NPIT configuration. A night shift crossing midnight still belongs to the date "
              "it started.");
    EXPECT_FALSE(page_->siteChoice()->isActive()) << "the site is fixed once the shift exists";
    EXPECT_FALSE(page_->typeChoice()->isActive());
    EXPECT_EQ(page_->saveButton()->text(), "Save changes");
    page_->crewChoice()->setValue(QStringLiteral("C"));
    form()._crew = CrewCode::C;
    form()._weather.setText("Rain stopped loading 09:00-10:30");
    EXPECT_TRUE(saved());
    const QJsonObject row = sent(tableOf<Shift>()).first();
    // The save must send the stored start and end too. Otherwise editing only crew or weather
    // would quietly move a shift that is already running.
    EXPECT_TRUE(Instant::parseIso(row["starts_at"].toString())->isSameMoment(stored.startsAt));
    EXPECT_TRUE(Instant::parseIso(row["ends_at"].toString())->isSameMoment(stored.endsAt));
    EXPECT_TRUE(Instant::parseIso(row["created_at"].toString())->isSameMoment(*stored.createdAt))
        << "an existing shift keeps its stamp";
    EXPECT_EQ(row["crew"].toString(), "C");
    EXPECT_EQ(row["status"].toString(), "in_progress");
    EXPECT_EQ(row["weather"].toString(), "Rain stopped loading 09:00-10:30");
    // The roster is written again with the shift.
    EXPECT_EQ(sent(tableOf<ShiftAssignment>()).size(), 2);
}

TEST_F(ShiftEditorTest, TheReadOnlyEditorSaysWhyAndOffersOnlyBack) {
    // Two rules meet here. An approved or pending shift needs both rights at its pit, and
    // shift.open alone gets the signed-off notice. An open, running or new shift needs shift.open,
    // and the last case shows that holding it at another pit does not help.
    struct Case {
        const char* what;
        SitePermissions rights;
        std::optional<QString> shift;
        QString notice;
    } cases[] = {
        {"an approved shift for shift.open only", {{kNorth, {kOpen}}}, kApproved, shifts::kSignedOff},
        {"a pending shift for shift.open only", {{kNorth, {kOpen}}}, kPending, shifts::kSignedOff},
        {"a running shift for logsheet.approve only", {{kNorth, {kApprove}}}, kRunning, shifts::kNeedsOpen},
        {"an open shift for logsheet.approve only", {{kNorth, {kApprove}}}, kOpened, shifts::kNeedsOpen},
        {"a new shift without shift.open anywhere", {{kNorth, {kApprove}}}, std::nullopt, shifts::kNeedsOpen},
        {"North Pit's supervisor on South Pit's running shift", {{kNorth, {kOpen, kApprove}}}, kSouthRunning,
         shifts::kNeedsOpen},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Rights come before open(), so the page is built with those of this case.
        grant(k.rights);
        open(k.shift);
        EXPECT_FALSE(form()._editable());
        ASSERT_TRUE(page_->notice());
        auto* text = page_->notice()->findChild<QLabel*>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), k.notice);
        EXPECT_EQ(page_->cancelButton()->text(), "Back");
        EXPECT_EQ(page_->saveButton(), nullptr);
        // The pickers hold different value types, so they are cast to their common base to share
        // one loop.
        for (DropdownBase* d : {static_cast<DropdownBase*>(page_->siteChoice()), static_cast<DropdownBase*>(page_->typeChoice()),
                                static_cast<DropdownBase*>(page_->crewChoice()),
                                static_cast<DropdownBase*>(page_->clerkChoice()),
                                static_cast<DropdownBase*>(page_->supervisorChoice())})
            EXPECT_FALSE(d->isActive()) << d->objectName().toStdString();
        EXPECT_FALSE(page_->weather()->lineEdit()->isEnabled());
        EXPECT_FALSE(page_->notes()->plainEdit()->isEnabled());
        EXPECT_EQ(page_->roster()->pickers(), nullptr) << "no pickers";
        // The remove buttons stay on the rows but are disabled. Only the approved and the running
        // shift have stored entries, so in the other cases there is no row to check.
        for (_RosterRow* row : page_->roster()->rows()) EXPECT_FALSE(row->remove()->isEnabled());
        QTest::mouseClick(page_->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(c_->editing(), std::nullopt);
    }
    // The two rights at the pit: editable, no notice.
    grant({{kNorth, {kOpen, kApprove}}});
    // The same shift that was read-only for shift.open alone opens for editing once
    // logsheet.approve is held at the pit as well.
    open(kApproved);
    EXPECT_TRUE(form()._editable());
    EXPECT_EQ(page_->notice(), nullptr);
}

TEST_F(ShiftEditorTest, ARefusedSaveKeepsEveryValueAndBothRosterLists) {
    open(kRunning);
    // A copy, since the entry leaves the roster on the next line and its id is compared at the
    // end.
    const ShiftAssignment sid = form()._roster.last();
    form()._removeFromRoster(sid);
    form()._addToRoster(kPat, CrewCode::C);
    form()._weather.setText("Dust");
    form()._notes.setText("Water truck down");
    form()._crew = CrewCode::B;
    // The refusal comes from the backend, after the form's own checks have passed. Its message
    // must reach the user word for word.
    remote_->refuseWith = BackendError("42501", "This shift is signed; nothing more can be captured into it.", 403);
    EXPECT_FALSE(saved());
    settle();
    EXPECT_EQ(page_->error()->text(), "This shift is signed; nothing more can be captured into it.");
    EXPECT_EQ(shell_->page(), ShellPage::shiftEditor) << "still on the form";
    EXPECT_EQ(form()._weather.text(), "Dust");
    EXPECT_EQ(page_->weather()->lineEdit()->text(), "Dust");
    EXPECT_EQ(form()._notes.text(), "Water truck down");
    EXPECT_EQ(form()._crew, CrewCode::B);
    // Tess is still there and Pat is added, while Sid waits in the removed list. Losing either
    // list would make the second save write a different roster.
    ASSERT_EQ(form()._roster.size(), 2);
    EXPECT_EQ(form()._roster.last().userId, kPat);
    ASSERT_EQ(form()._removed.size(), 1);
    EXPECT_EQ(form()._removed.first().id, sid.id);
    // Corrected and saved again, it goes through.
    remote_->refuseWith = std::nullopt;
    EXPECT_TRUE(saved());
    // The controller's own list must carry the new weather after the save, not just the backend.
    EXPECT_EQ(c_->byId(kRunning)->weather, "Dust");
}

TEST_F(ShiftEditorTest, ADuplicateShiftIsRefusedBeforeAnythingIsSent) {
    open();
    pickSite(kNorth);
    // The date is left at the clock's 5 March, so site, date and kind together match the running
    // shift. The clerk is set so that this check is reached.
    form()._clerkId = kTess;
    form()._kind = ShiftKind::day;  // North Pit's day shift of 5 March runs already
    EXPECT_FALSE(saved());
    EXPECT_EQ(page_->error()->text(), ShiftsController::kShiftExists);
    EXPECT_TRUE(remote_->upserts.isEmpty());
    EXPECT_EQ(form()._siteId, kNorth);
    EXPECT_EQ(form()._clerkId, kTess);
}

TEST_F(ShiftEditorTest, NamesNotesAndWeatherAreShownAsWritten) {
    QList<AppUser> people = c_->users();
    // The markup goes into the controller's lists before open(), so the page draws it from the
    // start.
    for (AppUser& u : people)
        if (u.id == kTess) u.fullName = QStringLiteral("<i>Tess</i>");
    c_->users = people;
    QList<Shift> all = c_->shifts();
    for (Shift& s : all)
        if (s.id == kRunning) s.weather = QStringLiteral("<b>hail</b>");
    c_->shifts = all;
    open(kRunning);
    EXPECT_EQ(page_->roster()->rows().first()->name()->text(), "<i>Tess</i>");
    // A Qt label guesses the format by default and would render these tags as italics. The plain
    // format has to be set explicitly, and checking the text alone would not reveal its absence.
    EXPECT_EQ(page_->roster()->rows().first()->name()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page_->weather()->lineEdit()->text(), "<b>hail</b>");
    EXPECT_EQ(page_->heading()->textFormat(), Qt::PlainText);
}

// ---- layout, keyboard and looks ---------------------------------------------------------

TEST_F(ShiftEditorTest, NarrowScreensStackTheDateAndShareTheButtons) {
    open(kRunning, {420, 860});
    EXPECT_TRUE(page_->narrow());
    // The two fields may sit in different parents, so both positions are mapped to the page before
    // comparing. A larger y is lower down.
    EXPECT_GT(page_->typeChoice()->mapTo(page_, QPoint()).y(), page_->dateField()->mapTo(page_, QPoint()).y());
    EXPECT_EQ(page_->cancelButton()->width(), page_->saveButton()->width());
    EXPECT_TRUE(page_->roster()->narrow());
    EXPECT_GT(page_->roster()->crew()->mapTo(page_, QPoint()).y(), page_->roster()->person()->mapTo(page_, QPoint()).y());
    // The page is built again at the wide size, so this checks the layout chosen on opening, not a
    // live resize.
    open(kRunning, {1440, 900});
    EXPECT_FALSE(page_->narrow());
    EXPECT_EQ(page_->typeChoice()->mapTo(page_, QPoint()).y(), page_->dateField()->mapTo(page_, QPoint()).y());
    EXPECT_EQ(page_->roster()->crew()->width(), 150);
    EXPECT_LE(page_->findChild<QWidget*>("shift.column")->width(), shifts::kEditorMaxWidth);
}

TEST_F(ShiftEditorTest, TabWalksTheFieldsThenTheRosterThenTheButtons) {
    open(kRunning);
    const QList<QWidget*> walk = page_->tabWalk();
    ASSERT_FALSE(walk.isEmpty());
    const auto at = [&](QWidget* w) { return walk.indexOf(w); };
    // A picker may take focus through a widget inside it, so this returns the first stop that is
    // the holder or lies within it, and -1 when there is none.
    const auto inside = [&](QWidget* holder) {
        for (int i = 0; i < walk.size(); ++i)
            if (holder->isAncestorOf(walk[i]) || walk[i] == holder) return i;
        return -1;
    };
    const int crew = inside(page_->crewChoice());
    const int clerk = inside(page_->clerkChoice());
    const int remove = at(page_->roster()->rows().first()->remove());
    const int person = inside(page_->roster()->person());
    const int rosterCrew = inside(page_->roster()->crew());
    const int weather = at(page_->weather()->editor());
    const int notes = at(page_->notes()->editor());
    const int cancel = at(page_->cancelButton());
    // A missing widget gives -1, which would pass the "less than" checks below, so each one must
    // be found first.
    for (int i : {crew, clerk, remove, person, rosterCrew, weather, notes, cancel}) EXPECT_GE(i, 0);
    EXPECT_LT(crew, clerk);
    EXPECT_LT(clerk, remove);
    EXPECT_LT(remove, person);
    EXPECT_LT(person, rosterCrew);
    EXPECT_LT(rosterCrew, weather);
    EXPECT_LT(weather, notes);
    EXPECT_LT(notes, cancel);
    EXPECT_EQ(inside(page_->siteChoice()), -1) << "a fixed site takes no stop";
    // Escape leaves without saving.
    page_->weather()->lineEdit()->setFocus();
    // Text is typed first so that Escape has an unsaved change to drop. Nothing may be sent for
    // it.
    QTest::keyClicks(page_->weather()->lineEdit(), "Mist");
    QTest::keyClick(page_->weather()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(c_->editing(), std::nullopt);
    EXPECT_TRUE(remote_->upserts.isEmpty());
}

TEST_F(ShiftEditorTest, TheEditorHoldsNoStyleSheetOfItsOwn) {
    open(kRunning);
    // An error is put on the form so that its line is drawn and included in the scan.
    form()._error = QStringLiteral("Something");
    page_->renderNow();
    QStringList own = test::ownSheets<AppTextField, DropdownBase, AppDateField>(page_);
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
    // The read-only page is scanned as well, since it shows a notice the editable one lacks.
    grant({{kNorth, {kOpen}}});
    open(kApproved);
    own = test::ownSheets<AppTextField, DropdownBase, AppDateField>(page_);
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
}

TEST_F(ShiftEditorTest, ScreenshotsOfTheRunningAndTheApprovedShiftInBothThemes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        for (QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            // Granted again on every pass, because the read-only half below leaves the user with
            // shift.open alone.
            grant({{kNorth, {kOpen, kApprove}}});
            open(kRunning, size, b);
            // Width and theme are part of the name, so the eight pictures, two states in two sizes
            // and two themes, do not overwrite each other.
            window_->grab(QStringLiteral("shift_editor_running_%1_%2.png").arg(size.width()).arg(theme));
            grant({{kNorth, {kOpen}}});
            open(kApproved, size, b);
            window_->grab(QStringLiteral("shift_editor_approved_read_only_%1_%2.png").arg(size.width()).arg(theme));
        }
    }
}

}  // namespace
}  // namespace qrd::test::shift_pages
