// The people page over the people benchmarks' organisation (500 people,
// 1,500 role grants, 1,000 postings, 300 personal grants), shown offscreen
// at 1440 x 900 for a user-manager. One pass is one keystroke in the search
// field, from the key to the page laid out and painted: the search changes,
// the page draws the grid's new rows (all 500 match) and the window is
// painted. The controller's lookups for the same rows (visible people, each
// one's role names, permissions and crew, one person's sources at two
// sites, made afresh) are timed between the keystrokes, in the same run.
// Goal: a keystroke within one 16 ms frame ("ms_each") and within 3x of the
// lookups ("ratio_to_lookups").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include "app/components/forms/app_text_field.h"
#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/users/views/users_view.h"
#include "bench/people_rows.h"
#include "bench/paint_count.h"

using namespace qrd;
using namespace qrd::bench::people_rows;

namespace {

// Counts the paints of the grid's rows, to be sure each keystroke painted.
using bench::PaintCount;

// The session's sign-in client, which the page never calls.
class NoCalls final : public HttpClient {
public:
    void send(HttpRequest, Done done) override { done(HttpResult{}); }
};

void BM_PeoplePageSearchKeystroke(benchmark::State& state) {
    PeopleMirror& m = peopleMirror();
    Registry registry;
    NoCalls noCalls;
    AuthSetup setup;
    setup.auth = &noCalls;
    auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
    AppUser me;
    me.id = QStringLiteral("bench-manager");
    me.email = QStringLiteral("manager@kestrel.test");
    auth.user = me;
    auth.permissions = QSet<QString>{"user.read", "user.manage", "user.invite"};
    auth.permissionsBySite = SitePermissions{{kOrgWide, {"user.read", "user.manage", "user.invite"}}};
    auth.grants = QList<RoleGrant>{{roleCode(0), QStringLiteral("Role 0"), QStringLiteral("org"), std::nullopt}};
    UsersController c(UsersSeams{&registry, nullptr});
    fill(c, m);
    // The same lists in a controller of their own, whose lookups are timed
    // between the keystrokes, under the same load.
    UsersController lookupsOnly(UsersSeams{&registry, nullptr});
    fill(lookupsOnly, m);

    QWidget window;
    window.resize(1440, 900);
    auto* page = new UsersView(c, &auth, &window);
    page->resize(1440, 900);
    window.show();
    QApplication::processEvents();
    page->renderNow();
    QLineEdit* field = page->toolbar()->search()->lineEdit();
    if (!field) state.SkipWithError("the page has no search field");
    if (page->grid()->model()->rowCount() != kPeople) state.SkipWithError("the grid does not show everyone");

    PaintCount count;
    page->grid()->table()->viewport()->installEventFilter(&count);
    // "P" matches every "Person N Surname": each keystroke redraws 500 rows.
    const QStringList keys{QStringLiteral("P"), QString()};
    qint64 iterations = 0;
    qint64 keystrokeNs = 0;
    qint64 lookupNs = 0;
    qint64 cells = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        field->setText(keys[iterations % 2]);
        QApplication::processEvents();  // the page's redraw, the grid's layout, the window's paint
        QApplication::sendPostedEvents();
        keystrokeNs += timer.nsecsElapsed();
        timer.start();
        lookupsOnly.roleGrants.notify();  // made afresh, as the people benchmark does
        cells = drawOnce(lookupsOnly);
        benchmark::DoNotOptimize(cells);
        lookupNs += timer.nsecsElapsed();
        ++iterations;
    }
    const double msEach = double(keystrokeNs) / 1e6 / double(std::max<qint64>(1, iterations));
    const double lookupMs = double(lookupNs) / 1e6 / double(std::max<qint64>(1, iterations));
    if (page->grid()->model()->rowCount() != kPeople) state.SkipWithError("a keystroke lost rows");
    if (count.paints < iterations) state.SkipWithError("a keystroke was not painted");
    if (c.search() != keys[(iterations - 1) % 2]) state.SkipWithError("the search did not follow the field");

    state.counters["rows"] = double(page->grid()->model()->rowCount());
    state.counters["ms_each"] = msEach;
    state.counters["lookups_ms"] = lookupMs;
    state.counters["ratio_to_lookups"] = msEach / lookupMs;
    delete page;
}
BENCHMARK(BM_PeoplePageSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
