// The materials page end to end: the program in this process against a
// backend of the suite's own, reset before each test, signed in as the
// organisation's super administrator (or North Pit's supervisor), the page
// opened through the shell. A material is added and a stream renamed at
// both Kestrel pits, refused names and figures store nothing, a change made
// offline reaches the server once the server is back, and the page works by
// keyboard alone.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/materials/controllers/materials_controller.h"
#include "app/modules/materials/views/materials_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

const QString kAdmin = QStringLiteral("admin@kestrel.test");

class MaterialsFlow : public PinnedProgramBed {
protected:
    MaterialsController& mc() { return Registry::instance().find<MaterialsController>(); }
    // Only a visible page counts, so this gives null until the shell has brought the page up. The
    // tests dereference it after openPage has waited for that.
    MaterialsView* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<MaterialsView*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    // The page up with the demo's four streams at the two Kestrel pits.
    void openPage(const QString& email, bool dark = false, int width = 1440) {
        startSignedIn(email, NavId::dashboard, dark, width);
        Registry::instance().find<ShellController>().showMaterials();
        if (!waitFor([&] { return page() != nullptr; })) {
            screenshot(QStringLiteral("materials_flow_no_page.png"));
            FAIL() << "the materials page never showed";
        }
        // A user who may not manage materials gets a sentence instead of the list, so the wait for
        // two sites and four streams below does not apply.
        if (!mc().mayManage()) return;
        // The later tests rest on this start: they click streams by key and compare counts with
        // these four. Waiting for busy to end as well keeps a load still under way from changing
        // the list under a test.
        ASSERT_TRUE(waitFor([&] { return !mc().busy() && mc().sites().size() == 2 && mc().streams().size() == 4; }))
            << "the demo materials never landed: " << mc().streams().size() << " streams, " << mc().sites().size()
            << " sites";
        // Lets the page handle what is still queued after the streams landed, so that their cards
        // can be looked up.
        QApplication::processEvents();
    }
    // Cards are named by the stream's key, not its display name: "2#L" is found as "2#l". The
    // result is null while there is no such card, which lets callers wait for one to appear.
    MaterialRow* row(const QString& key) {
        return program_->window().findChild<MaterialRow*>(QStringLiteral("materials.row.") + key);
    }
    // The object name sits on the wrapping text field, but key presses must go to the line edit
    // inside it.
    QLineEdit* field(MaterialDialog* d, const char* key) {
        auto* f = d->dialog()->findChild<AppTextField*>(QString::fromLatin1(key));
        return f ? f->lineEdit() : nullptr;
    }
    // The fields can open with text in them, so the old content is selected and deleted first.
    // Without that, "1,5" would be typed onto the figure already there. Typing key by key takes
    // the path of a user's input, which setText does not: it emits no textEdited.
    void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // A dialog may be deleted once it closes. The guarded pointer turns null then, so deletion
    // counts as closed and the wait never reads a dead object.
    bool closed(MaterialDialog* d) {
        QPointer<MaterialDialog> guard(d);
        return waitFor([&] { return !guard || !guard->dialog() || guard->dialog()->isClosed(); });
    }
    // The server's rows of a name, as the administrator reads them.
    QJsonArray server(const QString& name) {
        // The name must be percent-encoded: a bare '#' starts a URL fragment, so "2#L" would reach
        // the server cut to "2". The eq. filter matches the exact spelling, unlike the page's
        // keys, so callers pass the name as it is stored.
        const Answer a = backend().get(QStringLiteral("/rest/v1/materials?select=id,site_id,name,kind,default_factor,"
                                                      "active,created_at&name=eq.") +
                                           QString::fromUtf8(QUrl::toPercentEncoding(name)),
                                       backend().token(kAdmin));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // The query asks for no order, so sites are compared as a set. A set also hides duplicates,
    // which is why the tests check the number of rows separately.
    static QSet<QString> sitesOf(const QJsonArray& rows) {
        QSet<QString> out;
        for (const auto& r : rows) out.insert(r.toObject().value("site_id").toString());
        return out;
    }
};

TEST_F(MaterialsFlow, TheSuperAdminAddsAMaterialAtBothPits) {
    openPage(kAdmin);
    screenshot(QStringLiteral("materials_flow_list.png"));
    auto* add = program_->window().findChild<QPushButton*>(QStringLiteral("materials.add"));
    ASSERT_TRUE(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    MaterialDialog* d = nullptr;
    // The lambda stores the dialog in d as it polls, so once the wait succeeds d is the open
    // dialog.
    ASSERT_TRUE(waitFor([&] { return (d = page()->openDialog()) != nullptr; }));
    retype(field(d, "material.name"), QStringLiteral("2#L"));
    auto* kind = d->dialog()->findChild<DropdownBase*>(QStringLiteral("material.kind"));
    ASSERT_TRUE(kind);
    kind->openMenu();
    kind->pickRow(0);
    // Confirms that the first entry of the menu is coal, on which the stored kind checked below
    // depends.
    ASSERT_EQ(d->kind(), MaterialKind::coal);
    EXPECT_EQ(d->factor().text(), "14");
    screenshot(QStringLiteral("materials_flow_add.png"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    // The message is evaluated only when the assertion fails, and then the wait ended with the
    // dialog still there, so reading d is valid. After a success d may be gone and is not used
    // again.
    ASSERT_TRUE(closed(d)) << (d->error() ? d->error()->toStdString() : std::string());
    ASSERT_TRUE(waitFor([&] { return row(QStringLiteral("2#l")) != nullptr; }));
    // A card on the page does not prove a stored row, since changes show before they are sent. The
    // server is asked only after the queue of writes is empty.
    ASSERT_TRUE(queueDrained());
    const QJsonArray rows = server(QStringLiteral("2#L"));
    ASSERT_EQ(rows.size(), 2);
    // One row for each pit: a material is stored per site, and the page joins the two rows into
    // one stream.
    EXPECT_EQ(sitesOf(rows), (QSet<QString>{kNorthPit, kSouthPit}));
    for (const auto& r : rows) {
        EXPECT_EQ(r.toObject().value("kind").toString(), "coal");
        EXPECT_EQ(r.toObject().value("default_factor").toDouble(), 14);
        EXPECT_FALSE(r.toObject().value("created_at").toString().isEmpty());
    }
    // The card writes the figure with one decimal, "14.0", though the dialog offered "14" for a
    // new material.
    EXPECT_EQ(row(QStringLiteral("2#l"))->detailsText(), "14.0 BCM per load · 2 sites");
}

TEST_F(MaterialsFlow, ARenameAndANewFigureChangeBothPitsRows) {
    openPage(kAdmin);
    // Read before the edit, so that the ids can be compared with those after it.
    const QJsonArray before = server(QStringLiteral("Overburden"));
    ASSERT_EQ(before.size(), 2);
    QTest::mouseClick(row(QStringLiteral("overburden")), Qt::LeftButton);
    MaterialDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = page()->openDialog()) != nullptr; }));
    EXPECT_EQ(d->dialog()->title(), "Edit Overburden");
    retype(field(d, "material.name"), QStringLiteral("Overburden 1"));
    // A comma is taken as the decimal sign, so "1,5" must arrive at the server as 1.5.
    retype(field(d, "material.factor"), QStringLiteral("1,5"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(d)) << (d->error() ? d->error()->toStdString() : std::string());
    ASSERT_TRUE(queueDrained());
    const QJsonArray after = server(QStringLiteral("Overburden 1"));
    ASSERT_EQ(after.size(), 2);
    QSet<QString> ids;
    for (const auto& r : before) ids.insert(r.toObject().value("id").toString());
    for (const auto& r : after) {
        // The same ids under the new name show that the rows were updated. Deleting and inserting
        // would leave the right names and count but new ids, and whatever refers to the old rows
        // would lose them.
        EXPECT_TRUE(ids.contains(r.toObject().value("id").toString())) << "each pit's own row, renamed";
        EXPECT_EQ(r.toObject().value("default_factor").toDouble(), 1.5);
    }
    // The exact-name filter finds nothing under the old spelling, so neither pit was left behind.
    EXPECT_TRUE(server(QStringLiteral("Overburden")).isEmpty());
    // The key follows the name, so after the rename the card is found under "overburden 1".
    ASSERT_TRUE(row(QStringLiteral("overburden 1")));
    EXPECT_EQ(row(QStringLiteral("overburden 1"))->detailsText(), "1.5 BCM per load · 2 sites");
}

TEST_F(MaterialsFlow, ATakenNameAndAFigureOfZeroMeetTheirSentencesAndStoreNothing) {
    openPage(kAdmin);
    QTest::mouseClick(program_->window().findChild<QPushButton*>(QStringLiteral("materials.add")), Qt::LeftButton);
    MaterialDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = page()->openDialog()) != nullptr; }));
    // The demo's stream is stored as "Seam 2 coal". The lower-case spelling has the same key, so
    // this checks that names are compared by key and not letter for letter.
    retype(field(d, "material.name"), QStringLiteral("seam 2 coal"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_EQ(d->error(), MaterialsController::kNameTaken);
    EXPECT_TRUE(d->errorLabel()->isVisible());
    // The name is made acceptable before the figure is spoiled, so that the error can only be
    // about the figure. The same dialog is used on, which also shows that a refusal leaves it
    // usable.
    retype(field(d, "material.name"), QStringLiteral("Fresh seam"));
    retype(field(d, "material.factor"), QStringLiteral("0"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_EQ(d->error(), MaterialsController::kBadFactor);
    ASSERT_FALSE(d->dialog()->isClosed()) << "the dialog stays open";
    // There is no event to wait for when nothing should happen. The pause gives a write that was
    // queued by mistake time to show up before the queue and the server are checked.
    QTest::qWait(300);
    EXPECT_EQ(AppRepository::instance().pendingWriteCount(), 0);
    EXPECT_TRUE(server(QStringLiteral("Fresh seam")).isEmpty());
    EXPECT_EQ(server(QStringLiteral("Seam 2 coal")).size(), 2);
    EXPECT_EQ(mc().streams().size(), 4);
}

TEST_F(MaterialsFlow, AChangeMadeOfflineShowsAtOnceAndReachesTheServerOnce) {
    openPage(kAdmin);
    // The connection goes after the page has loaded and before the edit, so the list is there to
    // click while the save has no server to reach.
    cutOff();
    QTest::mouseClick(row(QStringLiteral("rehandle")), Qt::LeftButton);
    MaterialDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = page()->openDialog()) != nullptr; }));
    retype(field(d, "material.factor"), QStringLiteral("2"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(d)) << (d->error() ? d->error()->toStdString() : std::string());
    // Checked before the connection returns: the new figure can only come from what this program
    // holds locally.
    EXPECT_EQ(row(QStringLiteral("rehandle"))->detailsText(), "2.0 BCM per load · 2 sites")
        << "shown at once";
    // Being offline is not reported as a failed save, because the write is waiting in the queue.
    EXPECT_EQ(mc().error(), std::nullopt);
    restore();
    ASSERT_TRUE(queueDrained());
    const QJsonArray rows = server(QStringLiteral("Rehandle"));
    // Two rows, as before the edit: replaying the queued writes changed the rows in place and
    // added none.
    ASSERT_EQ(rows.size(), 2) << "one row a pit, no copy";
    EXPECT_EQ(sitesOf(rows), (QSet<QString>{kNorthPit, kSouthPit}));
    for (const auto& r : rows) EXPECT_EQ(r.toObject().value("default_factor").toDouble(), 2);
}

TEST_F(MaterialsFlow, ASiteSupervisorIsToldWhoManagesMaterials) {
    openPage(QStringLiteral("sitesup@kestrel.test"));
    auto* text = program_->window().findChild<QLabel*>(QStringLiteral("materials.no_permission"));
    ASSERT_TRUE(waitFor([&] { return text && text->isVisible(); }));
    EXPECT_EQ(text->text(), "Materials are managed by a super admin.");
    auto* add = program_->window().findChild<QPushButton*>(QStringLiteral("materials.add"));
    // Both a missing button and a hidden one satisfy the test, so the page is free to do either.
    EXPECT_TRUE(!add || !add->isVisible()) << "no Add";
    EXPECT_TRUE(page()->rows().isEmpty());
}

TEST_F(MaterialsFlow, TheKeyboardReachesAddEveryRowAndTheDialogsFields) {
    openPage(kAdmin);
    auto* add = program_->window().findChild<QPushButton*>(QStringLiteral("materials.add"));
    ASSERT_TRUE(add);
    // From a row, Shift+Tab reaches Add (the title bar's own controls may
    // stand between); from Add, Tab reaches every row in the page's order.
    row(QStringLiteral("seam 2 coal"))->setFocus(Qt::TabFocusReason);
    // The limit of 12 presses ends the walk if the focus chain never reaches Add; the assertion
    // below then fails instead of the loop running on.
    for (int i = 0; i < 12 && QApplication::focusWidget() != add; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), add);
    QStringList reached;
    // Stops, Tab by Tab, at the last expected card. Only card names are collected, so other
    // controls on the way do not disturb the list, while a skipped or swapped card does.
    for (int i = 0; i < 16 && !reached.contains(QStringLiteral("materials.row.rehandle")); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (name.startsWith(QLatin1String("materials.row."))) reached << name;
    }
    EXPECT_EQ(reached, (QStringList{"materials.row.seam 2 coal", "materials.row.seam 4 coal",
                                    "materials.row.overburden", "materials.row.rehandle"}));
    // The walk ended on the Rehandle card, so Return must open that stream's dialog, as the title
    // below confirms.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    MaterialDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = page()->openDialog()) != nullptr; }));
    EXPECT_EQ(d->dialog()->title(), "Edit Rehandle");
    // Focus may sit on an inner widget, such as the line edit in a text field, so the parents are
    // climbed up to the first name starting with "material.". The dot matters: names such as
    // "materials.row.rehandle" do not match.
    auto owner = [](QWidget* w) {
        for (; w; w = w->parentWidget()) {
            if (w->objectName().startsWith(QLatin1String("material."))) return w->objectName();
        }
        return QString();
    };
    // The first entry is the field that has focus when the dialog opens, before any Tab. Five
    // presses then give the six names expected.
    QStringList order{owner(QApplication::focusWidget())};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << owner(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (QStringList{"material.name", "material.description", "material.kind", "material.factor",
                                  "material.active", "material.save"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed(d));
}

}  // namespace
}  // namespace qrd::test
