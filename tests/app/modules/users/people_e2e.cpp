// The people pages end to end: the program in this process against a local
// backend pinned at the demo mine's instant (reset before each test), signed
// in as the organisation admin. People lists Kestrel and nobody from
// Basalt; on Tess Tally's page a role and a personal grant come and go on
// the server; Theo Tally is suspended from his row and his old token and
// his open channel stop working, then he is set active again; a role given
// while the server cannot be reached lands there once; the pages are used
// by keyboard alone and kept as screenshots in both themes. The clerk sees
// the no-access page and her writes are refused by the server.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWebSocket>

#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/users/controllers/users_controller.h"
#include "app/modules/users/views/people_parts.h"
#include "app/modules/users/views/user_detail_view.h"
#include "app/modules/users/views/users_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

// Also the account server() reads with, even in the clerk's test, so what a check finds on the
// server does not depend on the rights of the person under test.
const QString kOrgAdmin = QStringLiteral("orgadmin@kestrel.test");
// pickSite(), accessAt() and the REST filters take this id, while the pages show the same site as
// SPIT.
const QString kSouthPit = QStringLiteral("c0000000-0000-4000-8000-000000000002");

// A realtime channel of one account, opened before the test changes it.
class Channel {
public:
    // Blocks in a local event loop until the socket connects or five seconds pass, then sends the
    // join. Both outcomes leave the loop the same way, so the caller checks connected() first and
    // then reads the join's answer with await("phx_reply").
    Channel(const DevserverInfo& info, const QByteArray& token, const QString& userId) {
        // Connected before open() so that no frame can arrive unheard. Frames are only stored
        // here; await() picks them out later, so one that comes before anybody waits for it is
        // kept.
        QObject::connect(&ws_, &QWebSocket::textMessageReceived, [this](const QString& t) {
            frames_.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QEventLoop loop;
        QObject::connect(&ws_, &QWebSocket::connected, &loop, &QEventLoop::quit);
        // The loop is the timer's receiver, so if the socket connects first, the pending quit is
        // dropped when the loop is destroyed.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        // open() only starts the connection; the connected signal is delivered inside loop.exec(),
        // which is why both quit routes are set up before this line.
        ws_.open(QUrl(info.realtimeUrl + "?apikey=" + info.publicKey + "&vsn=1.0.0"));
        loop.exec();
        // The subscription only has to exist for the server to have something to close: no test
        // waits for a notification row on it.
        const QJsonArray changes{QJsonObject{{"event", "INSERT"},
                                             {"schema", "public"},
                                             {"table", "notifications"},
                                             {"filter", "user_id=eq." + userId}}};
        // The URL carries just the public key. The account's own token travels in the join
        // payload, and that ties the channel to the person who is suspended later.
        push("realtime:qrd:people:theo", "phx_join",
             QJsonObject{{"config", QJsonObject{{"postgres_changes", changes}}},
                         {"access_token", QString::fromUtf8(token)}});
    }
    bool connected() const { return ws_.state() == QAbstractSocket::ConnectedState; }
    void push(const QString& topic, const QString& event, const QJsonObject& payload) {
        // Counts from 1 for each Channel, so the constructor's join goes out with ref "1" and a
        // heartbeat pushed next with "2". Nothing is awaited here; an answer comes in through the
        // handler into frames_.
        const QString ref = QString::number(++ref_);
        ws_.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref},
                                      {"join_ref", ref}})
                .toJson(QJsonDocument::Compact)));
    }
    // The first frame (taken) with that event, waiting up to `ms`.
    std::optional<QJsonObject> await(const QString& event, int ms = 5000) {
        std::optional<QJsonObject> frame;
        // The result of waitFor is not needed: on a timeout the optional is still empty, and that
        // is what the caller tests.
        waitFor([&] {
            for (int i = 0; i < frames_.size(); ++i)
                if (frames_[i]["event"].toString() == event) {
                    // Taking the frame out means a second await() for the same event needs a new
                    // frame. Others stay in order: with phx_reply and then phx_close stored,
                    // await("phx_close") takes index 1 and leaves the reply at index 0.
                    frame = frames_.takeAt(i);
                    return true;
                }
            return false;
        }, ms);
        return frame;
    }

private:
    QWebSocket ws_;
    QList<QJsonObject> frames_;
    int ref_ = 0;
};

// The tests act through visible widgets and controllers, then check the outcome with server(),
// which asks the backend directly. A change that only the page shows therefore does not pass for
// one that was stored.
class PeopleFlow : public PinnedProgramBed {
protected:
    UsersController& people() { return Registry::instance().find<UsersController>(); }
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    template <class P>
    P* page() {
        // Only a visible widget counts, so a page that exists but is hidden gives null and waiting
        // for non-null means waiting for it to show. The cast is a dynamic_cast, which works for P
        // with or without Q_OBJECT.
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<P*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    void settle() {
        // Five rounds give queued signals and short timers at least 100 ms to run. Then whichever
        // people page is showing is rendered at once, and a last pass handles the events that
        // rendering posted.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        if (auto* p = page<UsersView>()) p->renderNow();
        if (auto* p = page<UserDetailView>()) p->renderNow();
        QApplication::processEvents();
    }

    // The people page up with the organisation read from the server.
    void openPeople(const QString& email = kOrgAdmin, bool dark = false, int width = 1440) {
        startSignedIn(email, NavId::dashboard, dark, width);
        shell().showUsers();
        if (!waitFor([&] { return page<UsersView>() != nullptr; })) {
            // Taken before FAIL(), which returns from the function, so the picture shows what was
            // on screen instead of the people page.
            screenshot(QStringLiteral("people_flow_no_page.png"));
            FAIL() << "the people page never showed";
        }
        ASSERT_TRUE(waitFor([&] {
            // tryFind comes first so that people() is called only once the controller is
            // registered. Not loading is no proof of data, since it can also hold before a load
            // begins; hence Theo's row and the postings are awaited too.
            return Registry::instance().tryFind<UsersController>() && !people().loading() && idOf("clerk2@kestrel.test") &&
                   !people().postings().isEmpty();
        }, 30000)) << "the people never arrived";
        settle();
    }
    // Finding nobody is an ordinary answer here, because openPeople() polls this while the list is
    // still arriving. Callers that dereference the result rely on openPeople() having finished.
    std::optional<QString> idOf(const QString& email) {
        for (const AppUser& u : people().users())
            if (u.email == email) return u.id;
        return std::nullopt;
    }
    AppUser person(const QString& email) {
        for (const AppUser& u : people().users())
            if (u.email == email) return u;
        ADD_FAILURE() << "nobody has " << email.toStdString();
        return {};
    }
    // The person page of someone, opened from their row.
    UserDetailView* openPerson(const QString& email) {
        // Needs the people page showing and the email among the loaded users. Null comes back when
        // the list is not visible, the person has no row in the grid, or the person page does not
        // appear.
        UsersView* list = page<UsersView>();
        if (!list) return nullptr;
        const int row = list->grid()->model()->rowOf(*idOf(email));
        if (row < 0) return nullptr;
        QTableView* table = list->grid()->table();
        // visualRect() gives viewport coordinates, so the click goes to the table's viewport and
        // not to the table itself.
        const QRect cell = table->visualRect(list->grid()->model()->index(row, list->grid()->model()->columnOf("email")));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        if (!waitFor([&] { return page<UserDetailView>() != nullptr; })) return nullptr;
        settle();
        return page<UserDetailView>();
    }
    QJsonArray server(const QString& path) {
        const Answer a = backend().get("/rest/v1/" + path, backend().token(kOrgAdmin));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A bad status is recorded as a failure and the caller still gets whatever rows() makes of
        // the reply.
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    QJsonArray rolesOnServer(const QString& userId, const QString& role) {
        // There is no filter on site, so the size counts that role's grants to the person across
        // all sites. The selected columns are the ones the tests compare.
        return server("user_roles?select=id,granted_by,site_id&user_id=eq." + userId + "&role_code=eq." + role);
    }
    static bool tabTo(QWidget* target, int most = 80, Qt::Key key = Qt::Key_Tab) {
        // The target is compared before each press, so a target that already has focus costs no
        // key at all. Each key goes to whatever holds focus at that moment, and losing focus
        // altogether ends the walk as a failure.
        for (int i = 0; i < most && QApplication::focusWidget() != target; ++i) {
            QWidget* from = QApplication::focusWidget();
            if (!from) return false;
            QTest::keyClick(from, key);
        }
        return QApplication::focusWidget() == target;
    }
};

TEST_F(PeopleFlow, PeopleListsKestrelOnlyAndASearchFindsTessTally) {
    openPeople();
    UsersView* list = page<UsersView>();
    ASSERT_TRUE(list);
    QStringList emails;
    for (const AppUser& u : people().visibleUsers()) emails << u.email;
    // A lower bound, so more demo people do not break the test; the exact number is checked by
    // comparing the grid and the toolbar with this same list.
    EXPECT_GE(emails.size(), 16) << emails.join(", ").toStdString();
    for (const QString& e : emails) EXPECT_TRUE(e.endsWith("@kestrel.test")) << e.toStdString();
    for (const char* e : {"orgadmin@kestrel.test", "clerk@kestrel.test", "clerk2@kestrel.test"})
        EXPECT_TRUE(emails.contains(QString::fromLatin1(e))) << e;
    EXPECT_EQ(list->grid()->model()->rowCount(), emails.size());
    EXPECT_EQ(list->toolbar()->count()->text(), QString::number(emails.size()) + " people");

    // The organisation admin's own row: no status menu, no tick box.
    const int own = list->grid()->model()->rowOf(*idOf(kOrgAdmin));
    ASSERT_GE(own, 0);
    const RowLook& mine = list->grid()->model()->lookAt(own);
    EXPECT_FALSE(mine.cells.value("actions").menu);
    EXPECT_FALSE(mine.cells.value("_tick").tickable);
    // The counter-check: Theo's row does have a menu, so its absence on the admin's own row is not
    // just a page without menus.
    const RowLook& theo = list->grid()->model()->lookAt(list->grid()->model()->rowOf(*idOf("clerk2@kestrel.test")));
    EXPECT_TRUE(theo.cells.value("actions").menu);

    QLineEdit* search = list->toolbar()->search()->lineEdit();
    QTest::keyClicks(search, "Tess");
    settle();
    // ASSERT, because the next line reads row 0 and needs it to exist.
    ASSERT_EQ(list->grid()->model()->rowCount(), 1);
    EXPECT_EQ(list->grid()->model()->lookAt(0).cells.value("name").text, "Tess Tally");
    EXPECT_EQ(list->toolbar()->count()->text(), "1 people");
}

TEST_F(PeopleFlow, OnTessTallysPageARoleAndAPersonalGrantComeAndGoOnTheServer) {
    openPeople();
    const QString tess = *idOf("clerk@kestrel.test");
    const QString admin = *idOf(kOrgAdmin);
    UserDetailView* detail = openPerson("clerk@kestrel.test");
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->roles());
    QStringList offered;
    for (const auto& o : detail->roles()->rolePick()->options()) offered << o.label;
    // An organisation admin must not be able to hand out Super Admin, so it may not even be
    // listed; Shift Supervisor shows that the list was filled.
    EXPECT_FALSE(offered.contains("Super Admin")) << offered.join(", ").toStdString();
    EXPECT_TRUE(offered.contains("Shift Supervisor"));

    // Give Shift Supervisor at SPIT.
    detail->roles()->pickRole("shift_supervisor");
    detail->roles()->pickSite(kSouthPit);
    settle();
    // A click on a disabled button does nothing, so without this check the mistake would surface
    // only as a 20 second timeout on the server query.
    ASSERT_TRUE(detail->roles()->addButton()->isEnabled());
    QTest::mouseClick(detail->roles()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return rolesOnServer(tess, "shift_supervisor").size() == 1; }, 20000));
    EXPECT_EQ(rolesOnServer(tess, "shift_supervisor")[0].toObject()["granted_by"].toString(), admin);
    EXPECT_EQ(rolesOnServer(tess, "shift_supervisor")[0].toObject()["site_id"].toString(), kSouthPit);
    ASSERT_TRUE(waitFor([&] {
        // Settling inside the poll renders the page again each round, and the chips are looked up
        // afresh, so a chip created after the server's answer is found.
        settle();
        for (TagChip* chip : page<UserDetailView>()->findChildren<TagChip*>("user_detail.role_chip"))
            if (chip->text() == "SHIFT SUPERVISOR - SPIT") return true;
        return false;
    }, 20000)) << "the chip never showed";
    EXPECT_TRUE(people().error().isEmpty()) << people().error().toStdString();
    EXPECT_TRUE(page<UserDetailView>()->roles()->pickedRole().isEmpty());

    // Remove it.
    const QString grantId = rolesOnServer(tess, "shift_supervisor")[0].toObject()["id"].toString();
    QToolButton* remove = nullptr;
    ASSERT_TRUE(waitFor([&] {
        settle();
        remove = page<UserDetailView>()->findChild<QToolButton*>("user_detail.role.remove." + grantId);
        return remove && remove->isEnabled();
    }));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return rolesOnServer(tess, "shift_supervisor").isEmpty(); }, 20000));

    // A permission of her own at SPIT, switched on and off again.
    const QString grants = "user_permissions?select=id&user_id=eq." + tess + "&site_id=eq." + kSouthPit +
                           "&permission_code=eq.report.read";
    // Settles and looks the switch up again on each call, so no pointer is kept across a render.
    // It gives null until the page has its South Pit part, which the first wait tests for.
    const auto toggle = [&] {
        settle();
        _AccessAt* south = page<UserDetailView>()->accessAt(kSouthPit);
        return south ? south->row("report.read")->toggle() : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return toggle() && toggle()->isEnabled() && people().busyKey().isEmpty(); }));
    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return server(grants).size() == 1; }, 20000));
    // The row can be on the server before the page has finished with the change. The second click
    // waits until the switch shows on and no operation is busy, so that it switches off from a
    // known state.
    ASSERT_TRUE(waitFor([&] { return toggle()->isOn() && people().busyKey().isEmpty(); }, 20000));
    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return server(grants).isEmpty(); }, 20000));
    EXPECT_TRUE(people().error().isEmpty()) << people().error().toStdString();
}

TEST_F(PeopleFlow, SuspendingTheoCutsOffHisTokenAndChannelAndSetActiveBringsHimBack) {
    const QByteArray before = backend().token("clerk2@kestrel.test");
    // Shows the token works before the suspension, so the refusal further down can be put down to
    // the suspension.
    ASSERT_EQ(backend().get("/rest/v1/sites?select=id", before).status, 200);
    openPeople();
    const QString theo = *idOf("clerk2@kestrel.test");
    Channel channel(backend().info(), before, theo);
    ASSERT_TRUE(channel.connected());
    auto joined = channel.await("phx_reply");
    ASSERT_TRUE(joined);
    ASSERT_EQ((*joined)["payload"].toObject()["status"].toString(), "ok");

    UsersView* list = page<UsersView>();
    const auto chooseFromHisMenu = [&](const QString& item) {
        settle();
        list = page<UsersView>();
        // The row is looked up by id at each call, so Set active still finds Theo if his row moved
        // after Suspend.
        list->openMenuAt(list->grid()->model()->rowOf(theo));
        QMenu* menu = list->openMenu();
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (a->text() == item) a->trigger();
        menu->close();
    };
    chooseFromHisMenu("Suspend");
    const QString status = "users?select=status&id=eq." + theo;
    ASSERT_TRUE(waitFor([&] { return server(status)[0].toObject()["status"].toString() == "suspended"; }, 20000));

    // His next call with the token taken before is refused.
    const Answer after = backend().get("/rest/v1/sites?select=id", before);
    EXPECT_TRUE(after.status == 401 || after.status == 403) << after.status << " " << after.body.constData();
    // And his channel closes at its next heartbeat.
    channel.push("phoenix", "heartbeat", {});
    // Waiting is by event name, so a phx_reply arriving first is left in frames_ and is not
    // mistaken for the close.
    EXPECT_TRUE(channel.await("phx_close", 10000)) << "his channel stayed open";
    ASSERT_TRUE(waitFor([&] {
        settle();
        const int row = page<UsersView>()->grid()->model()->rowOf(theo);
        // rowOf() can be negative when he has no row, so it is tested before lookAt() uses it.
        return row >= 0 && page<UsersView>()->grid()->model()->lookAt(row).muted;
    }, 20000)) << "his row never turned muted";

    chooseFromHisMenu("Set active");
    ASSERT_TRUE(waitFor([&] { return server(status)[0].toObject()["status"].toString() == "active"; }, 20000));
    EXPECT_EQ(backend().session("clerk2@kestrel.test")["access_token"].toString().isEmpty(), false);
}

TEST_F(PeopleFlow, ARoleGivenWithoutAConnectionShowsAtOnceAndReachesTheServerOnce) {
    openPeople();
    const QString tess = *idOf("clerk@kestrel.test");
    UserDetailView* detail = openPerson("clerk@kestrel.test");
    ASSERT_TRUE(detail);
    // Cut only once the person page is open, since getting there needs the people read from the
    // server.
    cutOff();
    detail->roles()->pickRole("shift_supervisor");
    detail->roles()->pickSite(kSouthPit);
    settle();
    QTest::mouseClick(detail->roles()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        settle();
        // The role kept for later appears as a text line, "Shift Supervisor · SPIT", whereas the
        // granted one in the test above is a chip reading "SHIFT SUPERVISOR - SPIT".
        for (QLabel* l : page<UserDetailView>()->roles()->lines())
            if (l->text() == "Shift Supervisor · SPIT") return true;
        return false;
    }, 20000)) << "the kept role did not show";
    EXPECT_TRUE(people().error().isEmpty()) << people().error().toStdString();
    EXPECT_FALSE(page<UserDetailView>()->section("refusal"));
    restore();
    ASSERT_TRUE(queueDrained());
    ASSERT_TRUE(waitFor([&] { return rolesOnServer(tess, "shift_supervisor").size() == 1; }, 20000));
    // The wait above ends as soon as one row exists. This fixed pause gives a repeated send time
    // to land, so that the count after it can catch a duplicate.
    QTest::qWait(1500);
    EXPECT_EQ(rolesOnServer(tess, "shift_supervisor").size(), 1) << "the role reached the server more than once";
}

TEST_F(PeopleFlow, ByKeyboardAlone) {
    openPeople();
    UsersView* list = page<UsersView>();
    QLineEdit* search = list->toolbar()->search()->lineEdit();
    search->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), search);
    // The header, then the rows' ticks and menus.
    ASSERT_TRUE(tabTo(list->grid()->header(), 5)) << "Tab never reached the grid's header";
    QTest::keyClick(list->grid()->header(), Qt::Key_Tab);
    PeopleTable* table = list->grid()->table();
    ASSERT_EQ(QApplication::focusWidget(), table);
    // Names the current column by the key its header holds under UserRole, so the checks do not
    // depend on column positions.
    const auto at = [&] { return table->model()->headerData(table->currentIndex().column(), Qt::Horizontal, Qt::UserRole).toString(); };
    EXPECT_EQ(at(), "_tick");
    // Remembered to prove that Space ticks this very row and that the next Tab moves to the menu
    // without leaving it.
    const QString first = list->grid()->model()->idAt(table->currentIndex().row());
    QTest::keyClick(table, Qt::Key_Space);
    settle();
    ASSERT_EQ(people().selected().size(), 1) << "Space ticks";
    EXPECT_EQ(people().selected()[0].id, first);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(at(), "actions");
    EXPECT_EQ(list->grid()->model()->idAt(table->currentIndex().row()), first);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(at(), "_tick") << "the next row's tick";
    // The bulk bar comes after the rows.
    auto* suspend = page<UsersView>()->bulkBar()->findChild<QPushButton*>("people.bulk_suspend");
    ASSERT_TRUE(suspend);
    // Each row has at most two stops, its tick and its menu, so sixteen rows take at most 32 of
    // the 80 presses allowed.
    ASSERT_TRUE(tabTo(suspend, 80)) << "Tab never reached the bulk bar";

    // Enter on a row opens the person.
    table->setFocus(Qt::OtherFocusReason);
    const QString tess = *idOf("clerk@kestrel.test");
    // The current cell is put in the name column, away from the tick and menu cells that have keys
    // of their own.
    table->setCurrentIndex(list->grid()->model()->index(list->grid()->model()->rowOf(tess),
                                                        list->grid()->model()->columnOf("name")));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page<UserDetailView>() != nullptr; }));
    settle();
    UserDetailView* detail = page<UserDetailView>();
    EXPECT_EQ(people().viewedId(), tess);

    // On her page: the role pick, Add role, her role's remove and every switch.
    QWidget* pick = detail->roles()->rolePick()->button();
    pick->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), pick);
    // Role and site are picked only to enable Add role, because Tab skips disabled widgets. The
    // button is never pressed here, so nothing is granted.
    detail->roles()->pickRole("tally_clerk");
    detail->roles()->pickSite(kSouthPit);
    settle();
    EXPECT_TRUE(tabTo(detail->roles()->addButton(), 6)) << "Tab never reached Add role";
    QList<QWidget*> reached;
    // Records where each of sixty presses lands; the buttons and switches below are then looked
    // for in that list, so their order does not matter.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    const auto removes = detail->roles()->removeButtons();
    ASSERT_FALSE(removes.isEmpty());
    for (QToolButton* b : removes) EXPECT_TRUE(reached.contains(b) || QApplication::focusWidget() == b);
    int switches = 0;
    for (QAbstractButton* b : detail->findChildren<QAbstractButton*>()) {
        auto* s = dynamic_cast<PermissionSwitch*>(b);
        // Disabled switches are passed over, since Tab does not stop on them. The count kept here
        // guards against a loop that found nothing to check.
        if (!s || !s->isEnabled()) continue;
        ++switches;
        EXPECT_TRUE(reached.contains(s)) << s->objectName().toStdString();
    }
    EXPECT_GT(switches, 0);
    // Space switches the one it is on.
    PermissionSwitch* reports = detail->accessAt(kSouthPit)->row("report.read")->toggle();
    reports->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(reports, Qt::Key_Space);
    const QString grants = "user_permissions?select=id&user_id=eq." + tess + "&site_id=eq." + kSouthPit +
                           "&permission_code=eq.report.read";
    ASSERT_TRUE(waitFor([&] { return server(grants).size() == 1; }, 20000));
}

TEST_F(PeopleFlow, TheClerkSeesNoAccessAndTheServerRefusesHerWrites) {
    // openPeople() is not used because it waits for Theo's row and the postings, while the clerk
    // is expected to get the no-access page.
    startSignedIn("clerk@kestrel.test", NavId::dashboard);
    shell().showUsers();
    ASSERT_TRUE(waitFor([&] { return page<UsersView>() != nullptr; }));
    settle();
    EXPECT_TRUE(page<UsersView>()->showsNoAccess());
    auto* title = page<UsersView>()->findChild<QLabel*>("people.no_access.title");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());

    const QByteArray token = backend().token("clerk@kestrel.test");
    // Fixed demo ids, as the clerk has no people list from which idOf() could look them up.
    const QString theo = "b0000000-0000-4000-8000-000000000012";
    const QString tess = "b0000000-0000-4000-8000-000000000011";
    const Answer role = backend().json(
        "POST", "/rest/v1/user_roles",
        QJsonObject{{"user_id", tess}, {"role_code", "shift_supervisor"}, {"site_id", kSouthPit}}, token);
    // 42501 is PostgreSQL's code for insufficient privilege, so this tells a refusal on rights
    // from a request that failed for some other reason.
    EXPECT_EQ(role.code(), "42501") << role.status << " " << role.body.constData();
    const Answer status = backend().json("PATCH", "/rest/v1/users?id=eq." + theo, QJsonObject{{"status", "suspended"}},
                                         token, {{"Prefer", "return=representation"}});
    EXPECT_EQ(status.code(), "42501") << status.status << " " << status.body.constData();
    // Read back as the organisation admin, to show that the refused write left Theo's row as it
    // was.
    EXPECT_EQ(server("users?select=status&id=eq." + theo)[0].toObject()["status"].toString(), "active");
}

// The parameter is true for the dark theme. Deriving from PeopleFlow brings its helpers but does
// not run its tests again.
class PeopleScreens : public PeopleFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(PeopleScreens, ThePeoplePagesAsScreenshots) {
    const bool dark = GetParam();
    const QString theme = dark ? "dark" : "light";
    openPeople(kOrgAdmin, dark, 1440);
    UsersView* list = page<UsersView>();
    list->toggleTick(list->grid()->model()->rowOf(*idOf("clerk@kestrel.test")));
    list->toggleTick(list->grid()->model()->rowOf(*idOf("clerk2@kestrel.test")));
    settle();
    ASSERT_EQ(people().selected().size(), 2);
    screenshot(QStringLiteral("people_page_1440_%1.png").arg(theme));
    // Clears the two ticks so the narrow picture shows the page with nobody selected.
    people().selected.set({});
    program_->window().resize(800, 900);
    settle();
    // Gives the layout time to follow the new window size before the second settle() renders it
    // for the picture.
    QTest::qWait(200);
    settle();
    screenshot(QStringLiteral("people_page_800_%1.png").arg(theme));
    // Back to the starting width, so the person page is opened and pictured at 1440 like the first
    // screenshot.
    program_->window().resize(1440, 900);
    settle();
    ASSERT_TRUE(openPerson("clerk@kestrel.test"));
    QTest::qWait(200);
    settle();
    screenshot(QStringLiteral("person_page_tess_%1.png").arg(theme));
}

// The generator names the runs by theme, false as light and true as dark, in place of the indexes
// 0 and 1.
INSTANTIATE_TEST_SUITE_P(Themes, PeopleScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace qrd::test
