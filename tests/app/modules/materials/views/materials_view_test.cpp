// The materials page offscreen over the test repository and a backend in
// memory: what it shows for each state of the controller, the dialog's
// checks, and pictures of both in the light and dark themes.
#include "app/modules/materials/views/materials_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/core/reactive/registry.h"
#include "app/data/app_repository.h"
#include "app/data/remote_authoritative.h"
#include "app/data/services/auth_service.h"
#include "brick/registry.h"
#include "fakes/fake_http_client.h"
#include "fakes/fake_remote_provider.h"
#include "support/await_future.h"
#include "support/test_repository.h"
#include "support/themed_window.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test::materials_view_test {
namespace {

const QString kOrg = QStringLiteral("org-1");
const QString kNorth = QStringLiteral("site-n");
const QString kSouth = QStringLiteral("site-s");

// The code is the short name that messages use, as in "Saved at NPIT"; the id is what material
// rows refer to.
Site siteRow(const QString& id, const QString& code) {
    Site s;
    s.id = id;
    s.orgId = kOrg;
    s.code = code;
    s.name = code + QStringLiteral(" pit");
    s.isActive = true;
    return s;
}

// Kind has no default here, since it decides which group of the page a stream lands in.
Material row(const QString& id, const QString& name, std::optional<QString> site, MaterialKind kind,
             double factor = 14, qint64 order = 1, bool active = true) {
    Material m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = std::move(site);
    m.name = name;
    m.kind = kind;
    m.defaultFactor = factor;
    m.sortOrder = order;
    m.active = active;
    return m;
}

// A small mine: two pits, coal at both, waste with a figure that differs,
// rehandle at one pit only.
QList<Material> smallMine() {
    // Tests refer to these rows by position: 0 and 1 are 2#L, 2 and 3 Overburden, 4 Rehandle,
    // north before south. Changing the order or the figures breaks them. Sort orders 1, 3 and 4
    // fix the order of the streams. Only the north 2#L row has a description, so a card that shows
    // it took it from one row for the whole stream.
    Material lower = row("n-2l", "2#L", kNorth, MaterialKind::coal, 14, 1);
    lower.description = QStringLiteral("2 Seam Lower");
    Material lowerS = row("s-2l", "2#L", kSouth, MaterialKind::coal, 14, 1);
    return {lower, lowerS, row("n-ob", "Overburden", kNorth, MaterialKind::waste, 14, 3),
            row("s-ob", "Overburden", kSouth, MaterialKind::waste, 12, 3),
            row("n-rh", "Rehandle", kNorth, MaterialKind::rehandle, 0.9, 4)};
}

template <class R>
QJsonObject backendRow(const R& r) {
    QJsonObject out;
    for (const auto& f : brick::supabaseMappings().get<R>().fields()) {
        if (f.onBackend()) out.insert(f.backendColumn, f.access().toJson(r));
    }
    return out;
}

// Each test fills the mirror first and then calls open(), which builds the controller and the page
// over it. The window owns the page, and view_ only points into it, so view_ is valid just as long
// as window_ is.
class MaterialsViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<fakes::FakeRemoteProvider> remote_ = std::make_shared<fakes::FakeRemoteProvider>();
    Registry registry_;
    fakes::FakeHttpClient http_;
    AuthService* auth_ = nullptr;
    std::unique_ptr<MaterialsController> c_;
    std::unique_ptr<ThemedWindow> window_;
    MaterialsView* view_ = nullptr;

    void SetUp() override {
        // The repository comes first, because mirror() at the end of the setup already writes
        // through it. superAdmin() in turn needs auth_ to be set.
        AppRepository::configure(testing::testRepositorySetup(dir_.path(), remote_));
        AuthSetup a;
        a.backendUrl = QStringLiteral("http://backend");
        a.publicKey = QStringLiteral("key");
        a.auth = &http_;
        auth_ = &registry_.put<AuthService>(std::make_unique<AuthService>(a));
        superAdmin(true);
        mirror(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
    }
    void TearDown() override {
        // Dialogs go first, while the page and controller they work with still exist. The window
        // follows before c_, because the view was built on a reference to the controller, and the
        // repository closes last, after everything that uses it.
        for (AppDialog* d : window_ ? window_->window.findChildren<AppDialog*>() : QList<AppDialog*>{}) d->dismiss();
        view_ = nullptr;
        window_.reset();
        c_.reset();
        registry_.clear();
        AppRepository::close();
    }
    // The permission is the same in both cases, and only the grants differ. What changes on the
    // page is therefore due to the super_admin grant and not to masterdata.manage. It can be
    // called again while a page is open, and the page follows.
    void superAdmin(bool yes) {
        AppUser u;
        u.id = QStringLiteral("u-me");
        u.email = QStringLiteral("me@kestrel.test");
        u.orgId = kOrg;
        auth_->user = u;
        auth_->permissions = QSet<QString>{QStringLiteral("masterdata.manage")};
        auth_->permissionsBySite = SitePermissions{{kOrgWide, {QStringLiteral("masterdata.manage")}}};
        auth_->grants = yes ? QList<RoleGrant>{{"super_admin", "Super Admin", "org", std::nullopt}}
                            : QList<RoleGrant>{{"site_supervisor", "Site Supervisor", "site", kNorth}};
    }
    template <class R>
    void mirror(const QList<R>& rows) {
        // The rows go to the fake server and to the local mirror alike, so a load finds on the
        // server what is already held. Rows are appended: a test that starts over with a new
        // repository must clear the server's rows first, or the earlier ones come back.
        auto& table = remote_->rows[brick::supabaseMappings().get<R>().backendTable()];
        for (const auto& r : rows) table.append(backendRow(r));
        RemoteAuthoritative().mirror(rows);
    }
    // The page in a window of that size and theme, its controller loaded.
    void open(QSize size = {900, 760}, Brightness brightness = Brightness::light, bool load = true) {
        // Assigning c_ destroys an earlier controller at once. A test that opens the page several
        // times therefore resets window_ and then c_ before the next call, so that no living view
        // refers to a dead controller.
        c_ = std::make_unique<MaterialsController>(&registry_);
        window_ = std::make_unique<ThemedWindow>(size, brightness);
        auto* box = new QVBoxLayout(&window_->window);
        box->setContentsMargins(0, 0, 0, 0);
        // The view takes a reference to the controller and has the window as parent, so the window
        // deletes it.
        view_ = new MaterialsView(*c_, &window_->window, &registry_);
        box->addWidget(view_);
        view_->show();
        // With load set to false the page stands as it was built, and the caller can start the
        // load itself and look at the page in between.
        if (load) testing::awaited(c_->load());
        QCoreApplication::processEvents();
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        return window_->window.findChild<W*>(name);
    }
    // A missing widget counts as not shown. isVisible() is also false when a parent is hidden, so
    // a card in a hidden group is not shown either.
    bool shown(const QString& name) const {
        QWidget* w = find(name);
        return w && w->isVisible();
    }
    QStringList shownRows() const {
        QStringList out;
        for (MaterialRow* r : view_->rows()) {
            // The parent's name, such as "materials.group.coal", is split at the dots, and the
            // part from index 2 is "coal". A card for 2#L then reads "coal:2#L", which checks
            // group, name and order at once.
            if (r->isVisible()) out << r->parentWidget()->objectName().section('.', 2) + ':' + r->nameText();
        }
        return out;
    }
    // A missing label gives an empty string, so comparing with a real sentence fails cleanly
    // instead of dereferencing null.
    QString text(const QString& name) const {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
};

// ---- what the page shows ----------------------------------------------------------------

TEST_F(MaterialsViewTest, WithoutTheSuperAdministratorGrantOnlyTheSentenceShows) {
    // Rows are held on purpose: with an empty mirror, the empty list below would prove nothing
    // about the grant.
    mirror(smallMine());
    superAdmin(false);
    open();
    EXPECT_TRUE(shown("materials.no_permission"));
    EXPECT_EQ(text("materials.no_permission"), "Materials are managed by a super admin.");
    EXPECT_FALSE(find("materials.add")->isVisible()) << "no Add";
    EXPECT_FALSE(shown("materials.intro"));
    EXPECT_FALSE(shown("materials.skeleton"));
    EXPECT_TRUE(shownRows().isEmpty());
    // The grant changes while the page is open, with no reload and no new view, so the page has to
    // react to it.
    superAdmin(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown("materials.no_permission")) << "the grant arriving shows the list";
    EXPECT_TRUE(find("materials.add")->isVisible());
}

TEST_F(MaterialsViewTest, TheMirrorsGroupsShowAtOnceAndTheSkeletonOnlyWhenNoneAreHeld) {
    struct Case {
        const char* name;
        QList<Material> held;
        bool skeleton;
    };
    const Case cases[] = {
        {"materials in the mirror", smallMine(), false},
        {"nothing held yet", {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The repository from the setup, or from the case before, is replaced by one over an empty
        // folder. Otherwise materials held earlier would still be in the mirror and the skeleton
        // case could not arise.
        AppRepository::close();
        QTemporaryDir dir;
        AppRepository::configure(testing::testRepositorySetup(dir.path(), remote_));
        remote_->rows.clear();
        mirror(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
        // These go to the local mirror only, not to the fake server, so a group seen while the
        // reads are held can only come from the mirror.
        RemoteAuthoritative().mirror(k.held);
        // Set before the load starts, so that the page can be examined while the load is still
        // waiting for its answers.
        remote_->holdReads = true;
        open({900, 760}, Brightness::light, false);
        QFuture<void> load = c_->load();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown("materials.skeleton"), k.skeleton);
        EXPECT_EQ(shown("materials.group.coal"), !k.skeleton) << "shown while the server is asked";
        remote_->holdReads = false;
        // Each pass lets go of the reads held at that moment and runs the event loop, so a load
        // that asks in several steps gets through as well.
        while (!load.isFinished()) {
            remote_->releaseReads();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown("materials.skeleton")) << "the load ended";
        EXPECT_TRUE(shown("materials.intro"));
        // The window goes before the controller that its view refers to, and both before the
        // repository is replaced in the next pass.
        window_.reset();
        c_.reset();
    }
}

TEST_F(MaterialsViewTest, GroupsFollowKindAndActivityAndAnEmptyGroupShowsNothing) {
    struct Case {
        const char* name;
        QList<Material> rows;
        QStringList shown;  // group:name, in order
        QStringList groups;
    };
    // The titles count streams, not rows: Old seam has two rows but gives "SWITCHED OFF · 1". A
    // stream leaves its kind's group only when it is off at every site, so Seam 4, off at north
    // and on at south, stays under coal. Mixed takes rehandle from its first row, and its order 5
    // does not matter across groups, since the groups themselves come in a fixed order.
    const Case cases[] = {
        {"every kind, all active",
         smallMine(),
         {"coal:2#L", "waste:Overburden", "rehandle:Rehandle"},
         {"COAL · 1", "WASTE · 1", "REHANDLE · 1"}},
        {"a stream switched off at every site shows only under Switched off",
         {row("a", "Old seam", kNorth, MaterialKind::coal, 14, 1, false),
          row("b", "old seam", kSouth, MaterialKind::coal, 14, 1, false),
          row("c", "Overburden", kNorth, MaterialKind::waste, 14, 2)},
         {"waste:Overburden", "off:Old seam"},
         {"WASTE · 1", "SWITCHED OFF · 1"}},
        {"switched off at one site only stays in its kind",
         {row("a", "Seam 4", kNorth, MaterialKind::coal, 14, 1, false),
          row("b", "Seam 4", kSouth, MaterialKind::coal, 14, 1, true)},
         {"coal:Seam 4"},
         {"COAL · 1"}},
        {"the first row's kind decides, streams in sort order",
         {row("a", "Mixed", kNorth, MaterialKind::rehandle, 14, 5), row("b", "mixed", kSouth, MaterialKind::coal, 14, 5),
          row("c", "Seam 2", kNorth, MaterialKind::coal, 14, 2)},
         {"coal:Seam 2", "rehandle:Mixed"},
         {"COAL · 1", "REHANDLE · 1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AppRepository::close();
        QTemporaryDir dir;
        AppRepository::configure(testing::testRepositorySetup(dir.path(), remote_));
        // mirror() appends, so without this the fake server would also return the rows of the
        // cases before.
        remote_->rows.clear();
        mirror(QList<Site>{siteRow(kNorth, "NPIT"), siteRow(kSouth, "SPIT")});
        mirror(k.rows);
        open();
        EXPECT_EQ(shownRows(), k.shown);
        QStringList groups;
        // Collected in this fixed order whatever the layout is, so this list checks titles and
        // visibility. The order on the page is checked by shownRows() above.
        for (const char* g : {"coal", "waste", "rehandle", "off"}) {
            const QString name = QStringLiteral("materials.group.") + g;
            if (shown(name)) groups << text(name + ".title");
        }
        EXPECT_EQ(groups, k.groups);
        // Goes through the hidden cards too, so none may sit in the wrong group unseen.
        for (MaterialRow* r : view_->rows()) {
            EXPECT_EQ(r->stream().active(), r->parentWidget()->objectName() != "materials.group.off");
        }
        window_.reset();
        c_.reset();
    }
}

TEST_F(MaterialsViewTest, TheSentenceCountsTheSitesAndEachRowItsOwn) {
    mirror(smallMine());
    open();
    EXPECT_EQ(text("materials.intro"),
              "Every site picks from this list. A change here applies at all 2 sites; loads already captured keep "
              "the BCM they were captured at.");
    struct Case {
        QString row;
        QString details;
    };
    // Overburden has 14 at north and 12 at south, so the card says that the figure differs instead
    // of picking one. The site count is the stream's own: Rehandle exists at one pit, though the
    // sentence at the top speaks of 2 sites.
    const Case cases[] = {
        {"materials.row.2#l", "2 Seam Lower · 14.0 BCM per load · 2 sites"},
        {"materials.row.overburden", "BCM per load differs by site · 2 sites"},
        {"materials.row.rehandle", "0.9 BCM per load · 1 site"},
    };
    for (const Case& k : cases) {
        auto* r = find<MaterialRow>(k.row);
        ASSERT_TRUE(r) << k.row.toStdString();
        EXPECT_EQ(r->detailsText(), k.details);
    }
    // The error is set on the controller directly, so only its display is tested here and no save
    // is needed to fail.
    c_->error.set(QStringLiteral("Saved at NPIT; not saved at SPIT: A site already has a material called that."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("materials.error"));
    EXPECT_EQ(text("materials.error"), c_->error().value());
}

TEST_F(MaterialsViewTest, RowsAreUpdatedInPlaceWhenTheListChanges) {
    mirror(smallMine());
    open();
    // The pointer is kept to compare identity later. A rebuilt list would show the same texts on
    // new widgets.
    MaterialRow* before = find<MaterialRow>("materials.row.overburden");
    ASSERT_TRUE(before);
    QList<Material> changed = smallMine();
    changed[2].description = QStringLiteral("Topsoil and rock");
    // Index 3 is the south Overburden row, raised from 12 to 14. Both sites now agree, so the card
    // goes from "differs by site" to "14.0 BCM per load".
    changed[3].defaultFactor = 14;
    c_->materials.set(changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(find<MaterialRow>("materials.row.overburden"), before) << "the same card, its texts changed";
    EXPECT_EQ(before->detailsText(), "Topsoil and rock · 14.0 BCM per load · 2 sites");
    // Index 4 is the only Rehandle row, so switching it off turns the whole stream off. Its card
    // must move to the other group, and the group it leaves, now empty, must hide.
    changed[4].active = false;
    c_->materials.set(changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(find<MaterialRow>("materials.row.rehandle")->parentWidget()->objectName(), "materials.group.off");
    EXPECT_FALSE(shown("materials.group.rehandle"));
}

// ---- the dialog ---------------------------------------------------------------------------

TEST_F(MaterialsViewTest, TheFiguresChecksKeepTheDialogOpenWithTheirSentence) {
    mirror(smallMine());
    open();
    struct Case {
        const char* name;
        std::optional<QString> stream;  // none: a new material
        QString typed;
        std::optional<double> saved;    // none: refused
        bool kept = false;              // saved with no figure: each site keeps its own
    };
    // An empty figure is judged by the stream. For Overburden, whose sites hold 14 and 12, it
    // means "leave them alone"; a new material has nothing to keep, so it is refused. "1.2.3"
    // checks that the whole text must be a number, not just its beginning.
    const Case cases[] = {
        {"1,5 is read as 1.5", QStringLiteral("2#l"), "1,5", 1.5},
        {"0 is refused", QStringLiteral("2#l"), "0", std::nullopt},
        {"a text that is no number is refused", QStringLiteral("2#l"), "1.2.3", std::nullopt},
        {"empty for a new material is refused", std::nullopt, "", std::nullopt},
        {"empty for a stream whose figure differs keeps each site's", QStringLiteral("overburden"), "", std::nullopt, true},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Stays empty when the case names no stream, and edit() then opens the dialog for a new
        // material.
        std::optional<MaterialStream> stream;
        for (const MaterialStream& s : c_->streams()) {
            if (k.stream && s.key() == *k.stream) stream = s;
        }
        MaterialDialog* d = view_->edit(stream);
        ASSERT_TRUE(d);
        // A new material needs a name that is not taken, or the refusal could be about the name
        // and not the figure.
        if (!stream) d->name().setText(QStringLiteral("New %1").arg(++n));
        d->factor().setText(k.typed);
        // Cleared for each case, so that the checks below see only the writes of this submit.
        remote_->upserts.clear();
        // A save closes the dialog, which may delete it. The guarded pointer shows that as null.
        QPointer<AppDialog> dialog = d->dialog();
        d->submit();
        // Ends for both outcomes: a save closes the dialog, and a refusal leaves it open with no
        // save running. The order of the tests matters, since d is asked only while its dialog is
        // there and open.
        ASSERT_TRUE(test::waitFor([&] { return !dialog || dialog->isClosed() || !d->saving(); }));
        const bool saved = k.saved || k.kept;
        if (!saved) {
            ASSERT_TRUE(dialog && !dialog->isClosed()) << "the dialog stays";
            EXPECT_EQ(d->error(), QStringLiteral("BCM per load is a number above 0, such as 14."));
            EXPECT_TRUE(d->errorLabel()->isVisible());
            EXPECT_TRUE(remote_->upserts.isEmpty());
            // The refused dialog would otherwise stay open over the page into the next case.
            dialog->dismiss();
            QCoreApplication::processEvents();
            continue;
        }
        EXPECT_TRUE(!dialog || dialog->isClosed()) << "a save closes it";
        ASSERT_EQ(remote_->upserts.size(), 2);
        QList<double> figures;
        for (const auto& [t, r] : remote_->upserts) figures << r.value("default_factor").toDouble();
        // One write for each site, north first. Typing "1,5" gives 1.5 and 1.5, while the kept
        // case must send the old 14 and 12 back unchanged.
        const QList<double> expected = k.kept ? QList<double>{14, 12} : QList<double>{*k.saved, *k.saved};
        EXPECT_EQ(figures, expected);
        QCoreApplication::processEvents();
    }
}

TEST_F(MaterialsViewTest, TheDialogOpensWithTheStreamAndWarnsWhileItsKindIsChanged) {
    mirror(smallMine());
    open();
    MaterialDialog* add = view_->edit(std::nullopt);
    EXPECT_EQ(add->dialog()->title(), "Add a material");
    EXPECT_EQ(add->kind(), MaterialKind::waste) << "a new material opens as waste";
    EXPECT_EQ(add->factor().text(), "14");
    EXPECT_TRUE(add->active());
    // The warning is about loads already captured under the stream. A material not yet saved has
    // none, so moving it from waste to coal stays silent.
    add->setKind(MaterialKind::coal);
    EXPECT_FALSE(add->kindWarning()->isVisible()) << "a new material moves no loads";
    add->dialog()->dismiss();
    QCoreApplication::processEvents();

    auto* row = find<MaterialRow>("materials.row.2#l");
    QTest::mouseClick(row, Qt::LeftButton);
    MaterialDialog* d = view_->openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dialog()->title(), "Edit 2#L");
    EXPECT_EQ(d->name().text(), "2#L");
    EXPECT_EQ(d->description().text(), "2 Seam Lower");
    // An existing figure is shown with one decimal, unlike the plain "14" that a new material
    // starts with.
    EXPECT_EQ(d->factor().text(), "14.0");
    EXPECT_EQ(d->kind(), MaterialKind::coal);
    EXPECT_FALSE(d->kindWarning()->isVisible());
    auto* kind = d->dialog()->findChild<DropdownBase*>("material.kind");
    ASSERT_TRUE(kind);
    kind->openMenu();
    kind->pickRow(1);  // Waste
    // The pick in the menu must reach the dialog's own kind, since the warning compares that with
    // the kind the stream was opened with.
    EXPECT_EQ(d->kind(), MaterialKind::waste);
    EXPECT_TRUE(d->kindWarning()->isVisible());
    EXPECT_EQ(d->kindWarning()->text(), "Changing what it counts as moves every load ever captured under 2#L between "
                                        "the coal and waste totals, on past days too.");
    kind->openMenu();
    kind->pickRow(0);  // Coal again
    // The comparison is with the stored kind, not with the last pick, so returning to coal means
    // no change at all.
    EXPECT_FALSE(d->kindWarning()->isVisible()) << "setting the kind back hides it";
}

TEST_F(MaterialsViewTest, WhileASaveRunsTheSaveButtonIsDisabled) {
    mirror(smallMine());
    open();
    // Keeps the writes from finishing, so the state during a save lasts long enough to be checked.
    remote_->holdSends = true;
    MaterialDialog* d = view_->edit(c_->streams().first());
    d->submit();
    EXPECT_TRUE(d->saving());
    EXPECT_FALSE(d->saveButton()->isEnabled());
    EXPECT_EQ(d->saveButton()->text(), "Saving...");
    // The stream has a row at each of two sites, so more than one write can come up. One is
    // released per pass, and the loop goes on until none is held and the controller has finished,
    // because the queue can be empty for a moment between two writes.
    while (!remote_->heldSends.isEmpty() || c_->saving()) {
        if (!remote_->heldSends.isEmpty()) remote_->releaseSend();
        QCoreApplication::processEvents();
    }
    // openDialog() may give null once the dialog is gone, so that is tested before the dialog is
    // asked whether it is closed.
    EXPECT_TRUE(test::waitFor([&] { return !view_->openDialog() || view_->openDialog()->dialog()->isClosed(); }));
}

TEST_F(MaterialsViewTest, NoWidgetOfThePageCarriesAStyleSheetOfItsOwn) {
    mirror(smallMine());
    open();
    QStringList sheeted = test::ownSheets(view_);
    // The header row is asked for separately, so its widgets are covered whether or not they lie
    // under the view.
    sheeted << test::ownSheets(view_->headerRow());
    EXPECT_TRUE(sheeted.isEmpty()) << sheeted.join("\n").toStdString();
}

TEST_F(MaterialsViewTest, KeyboardReachesAddEachRowAndTheDialogsFieldsInOrder) {
    mirror(smallMine());
    open();
    QWidget* add = find("materials.add");
    add->setFocus();
    QStringList reached;
    // Exactly three presses for three cards: any other stop between Add and the cards would show
    // up in the list. The order runs through the groups, coal, waste and then rehandle.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(reached, (QStringList{"materials.row.2#l", "materials.row.overburden", "materials.row.rehandle"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    MaterialDialog* d = view_->openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dialog()->title(), "Edit Rehandle");
    QStringList order;
    // The focused widget can be an inner part of a field, so the search climbs to the nearest
    // parent whose name starts with "material.". An empty result means that focus left the
    // dialog's fields, and the comparison below then fails.
    auto owner = [](QWidget* w) {
        for (; w; w = w->parentWidget()) {
            if (w->objectName().startsWith("material.")) return w->objectName();
        }
        return QString();
    };
    order << owner(QApplication::focusWidget());
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << owner(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (QStringList{"material.name", "material.description", "material.kind", "material.factor",
                                  "material.active", "material.save"}));
    // Taken before Escape, because closing may delete the dialog and d with it.
    QPointer<AppDialog> dialog = d->dialog();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return !dialog || dialog->isClosed(); }));
}

// ---- pictures -------------------------------------------------------------------------------

TEST_F(MaterialsViewTest, PicturesOfTheListAndTheEditDialogInBothThemes) {
    QList<Material> mine = smallMine();
    // Inactive at the one site it has, so the picture also shows the Switched off group. Sort
    // order 9 puts it after the other streams.
    Material off = row("n-old", "Seam 5 (closed)", kNorth, MaterialKind::coal, 14, 9, false);
    off.description = QStringLiteral("Mined out in 2024; kept for the old loads");
    mine << off << row("n-s4", "Seam 4 coal", kNorth, MaterialKind::coal, 15.5, 2)
         << row("s-s4", "Seam 4 coal", kSouth, MaterialKind::coal, 15.5, 2);
    // Filled once, outside the loops: the repository and the fake server stay the same for all
    // four pictures of the list, and only the window and the controller are made anew.
    mirror(mine);
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        // A wide and a narrow window in each theme, to show the layout at both ends. The tag, such
        // as "light_1440x900", keeps the pictures from overwriting each other.
        for (const QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            const QString tag = QStringLiteral("%1_%2x%3")
                                    .arg(b == Brightness::light ? "light" : "dark")
                                    .arg(size.width())
                                    .arg(size.height());
            open(size, b);
            window_->grab(QStringLiteral("materials_list_%1.png").arg(tag));
            MaterialDialog* d = view_->edit(c_->streams().first());
            // The first stream is 2#L, with sort order 1 and kind coal. Choosing waste therefore
            // brings up the warning, and the picture shows the dialog with it.
            d->setKind(MaterialKind::waste);
            QCoreApplication::processEvents();
            window_->grab(QStringLiteral("materials_dialog_%1.png").arg(tag));
            EXPECT_TRUE(d->kindWarning()->isVisible());
            d->dialog()->dismiss();
            QCoreApplication::processEvents();
            // The window goes first, as its view refers to the controller, and both are gone
            // before open() makes the next pair.
            window_.reset();
            c_.reset();
        }
    }
}

}  // namespace
}  // namespace qrd::test::materials_view_test
