// The shifts page and the shift editor end to end: the program in this
// process against a local backend pinned at the demo mine's instant (reset
// before each test), signed in as the demo people.
//
// The site supervisor of North Pit: today's shifts found by their date;
// North Pit's running shift edited (crew, weather, a rostered person taken
// off and put back) lands on the server with one entry for that person and
// its hours unchanged; South Pit's running shift is only viewed; a new day
// shift for North Pit today meets the clerk check and then the one shift a
// site, date and type, with nothing sent either time.
//
// The same supervisor by keyboard alone: the search, the grid, each row's
// actions and the status menu (Escape closes it, the arrows and Enter
// approve the shift awaiting approval), then the editor's fields and the
// roster's pickers; saved while the server cannot be reached, the change
// shows in the grid at once and lands on the server once.
//
// The organisation admin reads the shifts: "READ ONLY", and "View" only.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/components/data/app_data_grid.h"
#include "app/components/common/status_pill.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/shifts/views/shift_editor_view.h"
#include "app/modules/shifts/views/shifts_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

using namespace shifts_page;

const QString kSiteSup = QStringLiteral("sitesup@kestrel.test");
const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");
const QString kNorthPit = QStringLiteral("c0000000-0000-4000-8000-000000000001");
const QString kSouthPit = QStringLiteral("c0000000-0000-4000-8000-000000000002");
const QString kTess = QStringLiteral("b0000000-0000-4000-8000-000000000011");
const QString kNell = QStringLiteral("b0000000-0000-4000-8000-000000000013");
const QString kToday = QStringLiteral("2026-03-05");

class ShiftsFlow : public PinnedProgramBed {
protected:
    ShiftsController& shifts() { return Registry::instance().find<ShiftsController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    template <class P>
    P* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<P*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
        if (auto* p = page<ShiftsView>()) p->renderNow();
        if (auto* p = page<ShiftEditorView>()) p->renderNow();
        QApplication::processEvents();
    }
    // The tracker's shifts section, every table read from the server.
    void openShifts(const QString& email) {
        startSignedIn(email, NavId::tracker);
        shell().showShifts();
        ASSERT_TRUE(waitFor([&] {
            auto* c = Registry::instance().tryFind<ShiftsController>();
            return c && page<ShiftsView>() && !c->busy() && c->byId(idOf(kNorthPit, kToday, ShiftKind::day)) &&
                   !c->roleGrants().isEmpty() && !c->assignments().isEmpty();
        }, 30000)) << "the shifts never arrived";
        settle();
    }
    // The demo shift of a site, date and kind, as the controller holds it.
    QString idOf(const QString& site, const QString& date, ShiftKind kind) {
        auto* c = Registry::instance().tryFind<ShiftsController>();
        if (!c) return {};
        for (const Shift& s : c->shifts())
            if (s.siteId == site && ShiftsController::isoDate(s.shiftDate) == date && s.shiftType == kind) return s.id;
        return {};
    }
    int rowOf(const QString& id) { return page<ShiftsView>()->grid()->model()->rowOf(id); }
    QJsonObject serverShift(const QString& id) {
        const Answer a = backend().get("/rest/v1/shifts?select=*&id=eq." + id, backend().token(kSiteSup));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows().isEmpty() ? QJsonObject() : a.rows()[0].toObject();
    }
    QJsonArray serverRoster(const QString& shiftId, const QString& userId) {
        const Answer a = backend().get("/rest/v1/shift_assignments?select=*&shift_id=eq." + shiftId +
                                           "&user_id=eq." + userId,
                                       backend().token(kSiteSup));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    int serverShiftsOn(const QString& site, const QString& date, const QString& kind) {
        const Answer a = backend().get("/rest/v1/shifts?select=id&site_id=eq." + site + "&shift_date=eq." + date +
                                           "&shift_type=eq." + kind,
                                       backend().token(kSiteSup));
        return int(a.rows().size());
    }
    static bool tabTo(QWidget* target, int most = 80, Qt::Key key = Qt::Key_Tab) {
        for (int i = 0; i < most && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget();
            if (!from) return false;
            QTest::keyClick(from, key);
        }
        return QApplication::focusWidget() == target;
    }
    template <class T>
    static int optionRow(const SearchableDropdown<T>* d, const QString& label) {
        const QList<DropdownOption<T>>& options = d->options();
        for (int i = 0; i < options.size(); ++i)
            if (options[i].label == label) return i;
        return -1;
    }
    ShiftEditorView* openEditorAt(const QString& id) {
        ShiftsView* list = page<ShiftsView>();
        if (!list) return nullptr;
        list->runAction(rowOf(id), _RowActions::Action::edit);
        if (!waitFor([&] { return page<ShiftEditorView>() != nullptr; })) return nullptr;
        settle();
        return page<ShiftEditorView>();
    }
};

TEST_F(ShiftsFlow, TheSiteSupervisorEditsTheRunningShiftAndMeetsTheChecksOfANewOne) {
    openShifts(kSiteSup);
    ShiftsView* list = page<ShiftsView>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->toolbar()->add()->isVisible());

    // Today's shifts by their date.
    QTest::keyClicks(list->toolbar()->search()->lineEdit(), kToday);
    settle();
    ShiftsModel* model = list->grid()->model();
    ASSERT_EQ(model->rowCount(), 2) << "North Pit's and South Pit's running shifts";
    EXPECT_EQ(list->toolbar()->count()->text(), "2 shifts");
    for (int r = 0; r < model->rowCount(); ++r) EXPECT_EQ(model->lookAt(r).cells.value("date").text, kToday);
    const QString north = idOf(kNorthPit, kToday, ShiftKind::day);
    const QString south = idOf(kSouthPit, kToday, ShiftKind::day);
    ASSERT_FALSE(south.isEmpty());
    screenshot(QStringLiteral("shifts_flow_today.png"));

    // South Pit's shift is only viewed.
    const CellLook& southActions = model->lookAt(rowOf(south)).cells["actions"];
    EXPECT_FALSE(southActions.offer.writer);
    EXPECT_EQ(_RowActions::tooltip(_RowActions::Action::edit, southActions.offer), "View");
    EXPECT_FALSE(southActions.offer.next) << "no status menu";
    const CellLook& northActions = model->lookAt(rowOf(north)).cells["actions"];
    EXPECT_TRUE(northActions.offer.writer);
    EXPECT_EQ(northActions.offer.next, ShiftStatus::pending_approval);

    // North Pit's running shift: the crew, the weather, Tess taken off and put back.
    const QJsonObject before = serverShift(north);
    const QJsonArray tessBefore = serverRoster(north, kTess);
    ASSERT_EQ(tessBefore.size(), 1);
    ShiftEditorView* editor = openEditorAt(north);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->heading()->text(), "NPIT  " + kToday);
    editor->crewChoice()->openMenu();
    editor->crewChoice()->pickRow(optionRow(editor->crewChoice(), "Crew C"));
    QTest::keyClicks(editor->weather()->lineEdit(), "Dust at the tip");
    shift_editor_page::_RosterRow* tessRow = nullptr;
    for (auto* row : editor->roster()->rows())
        if (row->entry().userId == kTess) tessRow = row;
    ASSERT_TRUE(tessRow);
    QTest::mouseClick(tessRow->remove(), Qt::LeftButton);
    settle();
    auto* person = editor->roster()->person();
    person->openMenu();
    person->pickRow(optionRow(person, "Tess Tally"));
    QTest::mouseClick(editor->roster()->add(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(editor->state()._removed.isEmpty()) << "Tess's entry came back";
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page<ShiftEditorView>() == nullptr && page<ShiftsView>() != nullptr; }, 15000))
        << editor->error()->text().toStdString();
    ASSERT_TRUE(queueDrained());
    const QJsonObject after = serverShift(north);
    EXPECT_EQ(after["crew"].toString(), "C");
    EXPECT_EQ(after["weather"].toString(), "Dust at the tip");
    EXPECT_EQ(after["starts_at"], before["starts_at"]);
    EXPECT_EQ(after["ends_at"], before["ends_at"]);
    const QJsonArray tessAfter = serverRoster(north, kTess);
    ASSERT_EQ(tessAfter.size(), 1) << "one entry for Tess";
    EXPECT_EQ(tessAfter[0].toObject()["id"], tessBefore[0].toObject()["id"]);
    settle();
    list = page<ShiftsView>();
    EXPECT_EQ(list->grid()->model()->lookAt(rowOf(north)).cells.value("type").text, "Day - C");

    // A new day shift for North Pit today: the clerk first, then the one
    // shift a site, date and type; nothing is sent either time.
    QTest::mouseClick(list->toolbar()->add(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page<ShiftEditorView>() != nullptr; }));
    settle();
    editor = page<ShiftEditorView>();
    QPointer<ShiftEditorView> held(editor);
    EXPECT_EQ(editor->heading()->text(), "Open a shift");
    editor->siteChoice()->openMenu();
    editor->siteChoice()->pickRow(optionRow(editor->siteChoice(), "NPIT"));
    settle();
    EXPECT_EQ(editor->dateField()->value().date(), QDate(2026, 3, 5));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->error()->text(), "Name the Tally Clerk accountable for capture.");
    editor->clerkChoice()->openMenu();
    editor->clerkChoice()->pickRow(optionRow(editor->clerkChoice(), "Tess Tally"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !held || (!held->error()->text().isEmpty() && !shifts().saving()); }));
    ASSERT_TRUE(held) << "the second shift was saved";
    settle();
    EXPECT_EQ(editor->error()->text(), "A shift already exists for that site, date and type.");
    EXPECT_EQ(editor->state()._siteId, kNorthPit) << "the form keeps its values";
    EXPECT_EQ(editor->state()._clerkId, kTess);
    EXPECT_EQ(editor->clerkChoice()->selected(), kTess);
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
    EXPECT_EQ(serverShiftsOn(kNorthPit, kToday, "day"), 1) << "nothing was sent";
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return page<ShiftsView>() != nullptr; }));
}

TEST_F(ShiftsFlow, ByKeyboardAloneTheSupervisorApprovesAndEditsOfflineAndItLandsOnce) {
    openShifts(kSiteSup);
    ShiftsView* list = page<ShiftsView>();
    ASSERT_TRUE(list);
    QLineEdit* search = list->toolbar()->search()->lineEdit();
    // The shell's own controls come first; Tab reaches the search field.
    if (!QApplication::focusWidget()) list->toolbar()->search()->editor()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(tabTo(search));
    QTest::keyClicks(search, "npit");
    settle();
    const QString running = idOf(kNorthPit, kToday, ShiftKind::day);
    const QString pending = idOf(kNorthPit, "2026-03-04", ShiftKind::night);
    ASSERT_EQ(list->grid()->model()->idAt(0), running);
    const int pendingRow = rowOf(pending);
    ASSERT_EQ(pendingRow, 2) << "after the day shift of the same date";

    // The add button, the header, then the grid's first action.
    QTest::keyClick(search, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list->toolbar()->add());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list->grid()->header());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ShiftsTable* table = list->grid()->table();
    ASSERT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(table->place(), (ShiftsTable::Stop{0, 0}));
    QTest::keyClick(table, Qt::Key_Tab);
    QTest::keyClick(table, Qt::Key_Tab);
    ASSERT_EQ(table->place(), (ShiftsTable::Stop{0, 2})) << "the running shift's status menu";
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return list->openMenu() && list->openMenu()->isVisible(); }));
    EXPECT_EQ(list->openMenu()->activeAction()->text(), "Send for approval");
    QTest::keyClick(list->openMenu(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !list->openMenu() || !list->openMenu()->isVisible(); }));
    EXPECT_EQ(shifts().byId(running)->status, ShiftStatus::in_progress) << "Escape moves nothing";

    // The pending shift's menu: the arrows and Enter approve it.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == table; }));
    for (int i = 0; i < 12 && table->place() != ShiftsTable::Stop{pendingRow, 2}; ++i) QTest::keyClick(table, Qt::Key_Tab);
    ASSERT_EQ(table->place(), (ShiftsTable::Stop{pendingRow, 2}));
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return list->openMenu() && list->openMenu()->isVisible(); }));
    QMenu* menu = list->openMenu();
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction()->text(), "Approve");
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !serverShift(pending)["approved_at"].isNull(); }, 15000));
    EXPECT_EQ(serverShift(pending)["status"].toString(), "approved");

    // Back to the running shift's edit action, and into the editor.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == table; }));
    settle();
    table->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 12 && table->place() != ShiftsTable::Stop{0, 1}; ++i) QTest::keyClick(table, Qt::Key_Backtab);
    ASSERT_EQ(table->place(), (ShiftsTable::Stop{0, 1}));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page<ShiftEditorView>() != nullptr; }));
    ShiftEditorView* editor = page<ShiftEditorView>();
    // The keyboard starts on the first field that can change: the crew.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == editor->crewChoice()->button(); }));
    QTest::keyClick(editor->crewChoice()->button(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editor->crewChoice()->isMenuOpen(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !editor->crewChoice()->isMenuOpen(); }));
    EXPECT_EQ(editor->state()._crew, CrewCode::B);

    // The roster's person picker: Nell, found by typing, added with Add.
    ASSERT_TRUE(tabTo(editor->roster()->person()->button()));
    QTest::keyClick(editor->roster()->person()->button(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editor->roster()->person()->isMenuOpen(); }));
    QTest::keyClicks(QApplication::focusWidget(), "Nell");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editor->roster()->pickedPerson() == kNell; }));
    ASSERT_TRUE(tabTo(editor->roster()->add()));
    QTest::keyClick(editor->roster()->add(), Qt::Key_Return);
    settle();
    ASSERT_EQ(editor->roster()->rows().last()->entry().userId, kNell);
    ASSERT_TRUE(tabTo(editor->weather()->lineEdit()));
    QTest::keyClicks(editor->weather()->lineEdit(), "Light rain");

    // Saved while the server cannot be reached: the grid shows it at once.
    cutOff();
    ASSERT_TRUE(tabTo(editor->saveButton()));
    QTest::keyClick(editor->saveButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page<ShiftsView>() != nullptr && page<ShiftEditorView>() == nullptr; }, 5000));
    settle();
    list = page<ShiftsView>();
    EXPECT_EQ(list->grid()->model()->lookAt(rowOf(running)).cells.value("type").text, "Day - B");
    EXPECT_EQ(shifts().byId(running)->weather, "Light rain");
    EXPECT_FALSE(list->notice()) << "a save the queue kept is done";
    restore();
    ASSERT_TRUE(queueDrained());
    ASSERT_TRUE(waitFor([&] { return serverShift(running)["weather"].toString() == "Light rain"; }, 20000));
    EXPECT_EQ(serverShift(running)["crew"].toString(), "B");
    EXPECT_EQ(serverRoster(running, kNell).size(), 1);
    const QJsonValue landed = serverShift(running)["updated_at"];
    QTest::qWait(1000);
    EXPECT_EQ(serverShift(running)["updated_at"], landed) << "the change reached the server again";
}

TEST_F(ShiftsFlow, TheOrganisationAdminReadsTheShiftsOnly) {
    openShifts(kOrgAdmin);
    ShiftsView* list = page<ShiftsView>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->toolbar()->readOnly()->isVisible());
    EXPECT_EQ(list->toolbar()->readOnly()->text(), "READ ONLY");
    EXPECT_FALSE(list->toolbar()->add()->isVisible());
    ShiftsModel* model = list->grid()->model();
    ASSERT_GT(model->rowCount(), 10);
    for (int r = 0; r < model->rowCount(); ++r) {
        const CellLook& actions = model->lookAt(r).cells["actions"];
        EXPECT_FALSE(actions.offer.writer) << r;
        EXPECT_FALSE(actions.offer.next) << r;
    }
    ShiftEditorView* editor = openEditorAt(idOf(kNorthPit, kToday, ShiftKind::day));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->cancelButton()->text(), "Back");
    EXPECT_EQ(editor->saveButton(), nullptr);
    ASSERT_TRUE(editor->notice());
    EXPECT_EQ(editor->notice()->findChild<QLabel*>()->text(), "Changing this shift needs shift.open at this site.");
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return page<ShiftsView>() != nullptr; }));
}

}  // namespace
}  // namespace qrd::test
