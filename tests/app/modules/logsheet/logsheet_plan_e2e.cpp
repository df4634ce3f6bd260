// The sheet's plan and rollovers end to end on the pinned demo mine: the
// North Pit clerk files a day-only plan by keyboard from the plan notice of
// a day without one; the production manager, who may plan but not start a
// shift, files one from South Pit's not-started face; a plan the backend
// refuses keeps the form open; a still-pushing dozer push is ended from its
// row; a push is filed open from "Add rollover" and ended from its row; a
// sheet sent up offers no "Add rollover".
#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/common/modal_surface.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/modules/logsheet/views/plan_form.h"
#include "app/modules/logsheet/views/rollover_form.h"
#include "logsheet_e2e.h"
#include "support/typed_child.h"

namespace qrd::test {
namespace {

// The server rows are filtered by these ids, while openSheet takes the short site code. A test
// must therefore pair them itself: kNorthPit with NPIT and kSouthPit with SPIT.
constexpr char kNorthPit[] = "c0000000-0000-4000-8000-000000000001";
constexpr char kSouthPit[] = "c0000000-0000-4000-8000-000000000002";

class PlanFlow : public LogsheetBed {
protected:
    // Looks under every top-level widget, because the form need not be a child of the page. Only a
    // visible form counts, so a closed one reads as null whether or not it has been deleted yet.
    // Call this again after a save instead of reusing an older pointer.
    PlanForm* form() {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (PlanForm* f : allTyped<PlanForm>(top))
                if (f->isVisible()) return f;
        return nullptr;
    }
    // Presses the focused-by-Tab button with Space, as a keyboard user would.
    void press(QWidget* button) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    }
    // Types a figure in every stream, Enter after each; the last Enter saves.
    QHash<QString, double> typeFigures(PlanForm* f) {
        // The caller must have put the focus in the first stream's field; this helper only checks
        // the focus and never sets it. What it returns, material id to figure, is what serverHolds
        // compares with the server.
        QHash<QString, double> typed;
        // A local list, so that the loop's last size check does not go back to the form, which may
        // have closed by then.
        const QList<Material> streams = f->streams();
        for (int i = 0; i < streams.size(); ++i) {
            QLineEdit* edit = f->fieldFor(streams[i].id)->lineEdit();
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns one.
            EXPECT_EQ(QApplication::focusWidget(), edit) << "Enter moved on to " << streams[i].name.toStdString();
            // Typing then replaces whatever the field already holds instead of adding to it.
            edit->selectAll();
            // Each stream gets its own figure, 1250 for the first and 2250 for the second, so two
            // streams saved the wrong way round would not match.
            const double figure = 1000 * (i + 1) + 250;
            // Types the figure with a thousands comma: 1250 gives 1 and 250, hence "1,250". The
            // remainder is padded to three digits, so that a figure such as 1050 would still come
            // out as "1,050". The server check compares plain numbers, so the form has to read the
            // comma as grouping.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("%1,%2").arg(int(figure) / 1000).arg(int(figure) % 1000, 3, 10, QChar(u'0')));
            typed.insert(streams[i].id, figure);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // Lets the focus move to the next field before the next round checks it.
            settle();
        }
        return typed;
    }
    // The plan date is fixed, so it has to stay the production day shown by the scenarios that
    // file a plan here. The scope is the server's word for it, "day" or "both".
    QJsonArray planRows(const char* site, const char* scope) {
        return server(QStringLiteral("production_plan?site_id=eq.%1&plan_date=eq.2026-03-05&shift_scope=eq.%2")
                          .arg(QLatin1String(site), QLatin1String(scope)));
    }
    // Polls until as many rows match as there are figures. Rows for other materials are ignored,
    // and the figures are whole numbers, so comparing doubles exactly is fine. An empty map
    // matches at once, so a caller should know that it typed something.
    bool serverHolds(const char* site, const char* scope, const QHash<QString, double>& figures) {
        return waitFor([&] {
            const QJsonArray rows = planRows(site, scope);
            int matched = 0;
            for (const QJsonValue& r : rows) {
                const QJsonObject o = r.toObject();
                const QString m = o.value("material_id").toString();
                if (figures.contains(m) && o.value("planned_bcm").toDouble() == figures.value(m)) ++matched;
            }
            return matched == figures.size();
        });
    }
};

TEST_F(PlanFlow, TheClerkFilesADayOnlyPlanFromTheNoticeByKeyboard) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_no_plan"), QStringLiteral("NPIT"), false,
              {420, 860});
    // The 420 pixel width is what brings up the mobile face. Stopping here keeps a wrong layout
    // from showing up later as a notice that never comes.
    ASSERT_TRUE(reachFace(LogsheetFace::mobile)) << toString(page()->face()).toStdString();
    QWidget* notice = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Rebuilding on each poll brings newly loaded data into the widgets. It may also replace
        // them, so the pointer is fetched again after every rebuild.
        page()->rebuildNow();
        notice = onPage(QStringLiteral("logsheet.plan.notice"));
        return notice != nullptr;
    }));
    auto* text = notice->findChild<QLabel*>(QStringLiteral("logsheet.plan.notice.text"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(QStringLiteral(" stands in for this shift."))) << text->text().toStdString();
    screenshot(QStringLiteral("logsheet_plan_notice_e2e_420x860_light.png"));
    auto* set = notice->findChild<QAbstractButton*>(QStringLiteral("logsheet.plan.set"));
    ASSERT_TRUE(set && set->isEnabled());
    press(set);
    PlanForm* f = nullptr;
    ASSERT_TRUE(waitFor([&] { return (f = form()) != nullptr; }));
    settle();
    // "Day only" on the scope row, by arrow and Space.
    auto* scope = dynamic_cast<SegmentedRowBase*>(f->findChild<QWidget*>(QStringLiteral("logsheet.plan.scope")));
    // The cast gives null both when the row is not found and when it is some other kind of widget.
    ASSERT_TRUE(scope);
    // Starts from the selected segment, so a single Right lands on its neighbour. The arrow moves
    // the focus and Space makes the choice; the check below confirms that the pair ended on the
    // day scope.
    scope->segment(scope->selectedIndex())->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    // Stops here because figures saved under another scope would never turn up in the "day" rows
    // that are polled below.
    ASSERT_EQ(f->scope(), PlanScope::day);
    // The scope row has taken the focus, and typeFigures expects it in the first stream's field.
    f->fieldFor(f->streams().first().id)->lineEdit()->setFocus(Qt::TabFocusReason);
    const QHash<QString, double> figures = typeFigures(f);
    // Without this, a form with no streams would pass the server check with nothing filed.
    ASSERT_FALSE(figures.isEmpty());
    EXPECT_TRUE(serverHolds(kNorthPit, "day", figures)) << "the day-scope figures reach the server";
    EXPECT_TRUE(waitFor([&] { return form() == nullptr; })) << "the form closed";
}

TEST_F(PlanFlow, AManagerWhoMayNotStartTheShiftFilesThePlanFromTheStartFace) {
    openSheet(QStringLiteral("production@kestrel.test"), QStringLiteral("logsheet_not_started"), QStringLiteral("SPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::notStarted)) << toString(page()->face()).toStdString();
    auto* set = onPage<QAbstractButton>(QStringLiteral("logsheet.plan.set"));
    ASSERT_TRUE(set) << "the plan-only button";
    // With no start button on the page, the plan button cannot be confused with starting the
    // shift.
    EXPECT_FALSE(onPage(QStringLiteral("logsheet.start")));
    press(set);
    PlanForm* f = nullptr;
    ASSERT_TRUE(waitFor([&] { return (f = form()) != nullptr; }));
    settle();
    screenshot(QStringLiteral("logsheet_plan_form_e2e_1440x900_light.png"));
    // Nothing has moved the focus since the form opened, so this checks that the form itself puts
    // the keyboard in the first field, which typeFigures then relies on.
    ASSERT_EQ(QApplication::focusWidget(), f->fieldFor(f->streams().first().id)->lineEdit());
    const QHash<QString, double> figures = typeFigures(f);
    // The scope row was left alone, so the rows are looked for under "both", unlike the day-only
    // plan above.
    EXPECT_TRUE(serverHolds(kSouthPit, "both", figures));
}

TEST_F(PlanFlow, APlanTheBackendRefusesKeepsTheFormOpenWithTheFiguresAsTyped) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_no_plan"), QStringLiteral("NPIT"), false,
              {420, 860});
    ASSERT_TRUE(reachFace(LogsheetFace::mobile));
    // Makes the backend answer a POST to the plan table with 403 and a Postgres permission error.
    // The rule names the method, so reading plans is not caught by it, and it is in place before
    // anything is saved.
    const Answer rule = backend().admin(
        "POST", "/faults",
        QJsonObject{{"match", QJsonObject{{"method", "POST"}, {"path", "/rest/v1/production_plan*"}}},
                    {"status", 403},
                    {"body", R"({"code":"42501","message":"permission denied for table production_plan"})"}});
    // If the rule were not accepted, the save could go through and the wait for a refusal would
    // fail for the wrong reason.
    ASSERT_EQ(rule.status, 201) << rule.body.constData();
    QAbstractButton* set = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        return (set = onPage<QAbstractButton>(QStringLiteral("logsheet.plan.set"))) != nullptr;
    }));
    press(set);
    PlanForm* f = nullptr;
    ASSERT_TRUE(waitFor([&] { return (f = form()) != nullptr; }));
    QLineEdit* first = f->fieldFor(f->streams().first().id)->lineEdit();
    first->setFocus(Qt::TabFocusReason);
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("4,321"));
    settle();
    // Saves with the button instead of Enter, since Enter in the first field would only move on to
    // the next stream.
    f->saveButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->saveButton(), Qt::Key_Space);
    // The form is looked up first, so one that closed gives false instead of a null dereference.
    // Waiting for saving to end makes sure that the answer has arrived before the text is
    // compared.
    ASSERT_TRUE(waitFor([&] { return form() && !form()->saving() && form()->refusal()->isVisible(); }))
        << "the refusal shows in the form";
    // Compares the text and not a number, so the comma has to survive as well.
    EXPECT_EQ(first->text(), QStringLiteral("4,321"));
    EXPECT_FALSE(form()->refusal()->text().isEmpty());
    screenshot(QStringLiteral("logsheet_plan_refused_e2e_420x860_light.png"));
    backend().admin("DELETE", "/faults");
}

class RolloverFlow : public LogsheetBed {};

TEST_F(RolloverFlow, AStillPushingDozerIsEndedFromItsRow) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_rollovers"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    QWidget* band = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        band = onPage(QStringLiteral("logsheet.rollover.band"));
        // The band can be there before its rows are, so the wait also asks for both of the
        // scenario's pushes.
        return band && sheet().rolloversOnShift().size() == 2;
    }));
    const auto owed = sheet().rolloversOwed();
    // Only one of the two pushes still owes an end reading, and its id names the button pressed
    // below.
    ASSERT_EQ(owed.size(), 1);
    screenshot(QStringLiteral("logsheet_rollover_band_e2e_1440x900_light.png"));
    auto* end = band->findChild<QAbstractButton*>(QStringLiteral("logsheet.rollover.edit.") + owed.first().id);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->text(), QStringLiteral("End reading"));
    end->setFocus(Qt::TabFocusReason);
    QTest::keyClick(end, Qt::Key_Space);
    RolloverForm* f = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (RolloverForm* r : allTyped<RolloverForm>(top))
                if (r->isVisible()) {
                    f = r;
                    return true;
                }
        return false;
    }));
    QLineEdit* endField = typed<AppTextField>(f, QStringLiteral("logsheet.rollover.close"))->lineEdit();
    endField->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(endField, QStringLiteral("4,214.5"));
    QTest::keyClick(endField, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        // Asks for the same id that was owed, so the reading must land on the existing row; a
        // second row for the push would not satisfy this. The typed "4,214.5" has to arrive as
        // 4214.5.
        const QJsonArray rows = server(QStringLiteral("rollovers?id=eq.%1").arg(owed.first().id));
        return rows.size() == 1 && rows.first().toObject().value("closing_hours").toDouble() == 4214.5;
    })) << "the rollovers row gets its closing hours";
}

TEST_F(RolloverFlow, APushIsFiledOpenFromAddRolloverByKeyboardThenEndedFromItsRow) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_rollovers"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    QAbstractButton* add = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        add = onPage<QAbstractButton>(QStringLiteral("logsheet.rollover.add"));
        return add && add->isEnabled() && sheet().rolloversOnShift().size() == 2;
    })) << "DZ02 ended its push: it is free to push again";
    QString dz02;
    // The server filter needs the machine's id, while the picker is searched by fleet number, so
    // the id is looked up from the sheet.
    for (const Machine& m : sheet().machines())
        if (m.fleetNo == QStringLiteral("NPIT-DZ02")) dz02 = m.id;
    ASSERT_FALSE(dz02.isEmpty());
    // The sheet is known to hold two pushes by now, so first() is valid here.
    const QString shiftId = sheet().rolloversOnShift().first().shiftId;
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] {
        QWidget* f = QApplication::focusWidget();
        return f && f->objectName() == QStringLiteral("logsheet.rollover.search.edit");
    })) << "the dozer picker opens with its search focused";
    screenshot(QStringLiteral("logsheet_rollover_picker_e2e_1440x900_light.png"));
    // The search text narrows the list, Down steps into it and Return picks. The form's title,
    // checked below, shows whether the right dozer was taken.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("DZ02"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    RolloverForm* f = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (RolloverForm* r : allTyped<RolloverForm>(top))
                if (r->isVisible()) f = r;
        return f != nullptr;
    }));
    EXPECT_EQ(typed<QLabel>(f, QStringLiteral("logsheet.rollover.title"))->text(),
              QString::fromUtf8("Rollover · NPIT-DZ02"));
    ASSERT_EQ(QApplication::focusWidget(), f->firstField()) << "the start reading takes the keyboard";
    EXPECT_EQ(f->reading().opening, std::optional<double>(3184.5)) << "it starts where the last push ended";
    screenshot(QStringLiteral("logsheet_rollover_form_e2e_1440x900_light.png"));
    // Nothing is typed: Return alone files the start reading of 3184.5 that the form already
    // holds.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QJsonObject filed;
    // DZ02 already has an ended push on this shift. Asking for rows with no closing hours leaves
    // that one out, so exactly one row can only be the new push.
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray rows =
            server(QStringLiteral("rollovers?shift_id=eq.%1&machine_id=eq.%2&closing_hours=is.null").arg(shiftId, dz02));
        if (rows.size() != 1) return false;
        filed = rows.first().toObject();
        return true;
    })) << "the push is on the server, still open";
    EXPECT_EQ(filed.value("opening_hours").toDouble(), 3184.5);

    const QString id = filed.value("id").toString();
    QAbstractButton* end = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page()->rebuildNow();
        // Uses the id from the server's row, which ties the button in the band to the push just
        // filed.
        end = onPage<QAbstractButton>(QStringLiteral("logsheet.rollover.edit.") + id);
        return end != nullptr;
    })) << "its row in the band";
    EXPECT_EQ(end->text(), QStringLiteral("End reading"));
    end->setFocus(Qt::TabFocusReason);
    QTest::keyClick(end, Qt::Key_Space);
    RolloverForm* again = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (RolloverForm* r : allTyped<RolloverForm>(top))
                if (r->isVisible()) again = r;
        return again != nullptr;
    }));
    QLineEdit* endField = typed<AppTextField>(again, QStringLiteral("logsheet.rollover.close"))->lineEdit();
    endField->setFocus(Qt::TabFocusReason);
    // Six hours after the start reading: 3190.5 less 3184.5.
    QTest::keyClicks(endField, QStringLiteral("3,190.5"));
    QTest::keyClick(endField, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        const QJsonArray rows = server(QStringLiteral("rollovers?id=eq.%1").arg(id));
        return rows.size() == 1 && rows.first().toObject().value("closing_hours").toDouble() == 3190.5;
    })) << "the push is ended at 3,190.5";
}

TEST_F(RolloverFlow, ASheetSentUpOffersNoAddRollover) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("running_shift_pending_approval"),
              QStringLiteral("NPIT"));
    ASSERT_TRUE(waitFor([&] {
        // No face has been waited for in this test, so the page may not exist on the first polls.
        if (auto* p = page()) p->rebuildNow();
        return sheet().isLocked() && onPage(QStringLiteral("logsheet.rollover.band"));
    }));
    auto* add = onPage<QAbstractButton>(QStringLiteral("logsheet.rollover.add"));
    // The button is still on the page and only disabled, whereas the rows' buttons, checked below,
    // are not there at all.
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEnabled());
    for (const Rollover& r : sheet().rolloversOnShift())
        EXPECT_FALSE(onPage(QStringLiteral("logsheet.rollover.edit.") + r.id)) << "no row action on a locked sheet";
}

}  // namespace
}  // namespace qrd::test
