// The shifts page over a year of two pits' shifts with their rosters
// (bench/shifts_year.h: 1,460 shifts, 5,840 roster entries, 60 people),
// shown offscreen at 1440 x 900 for a supervisor of the first pit.
//
// BM_ShiftsPageSourceAfterKeystroke: one pass is a search keystroke's
// rebuild of the grid's rows: the controller's `visible` for the search, the
// page's _ShiftSource made from it (with the previous source's lookups, as
// the page passes them: a keystroke changes no list), the grid's model over
// it in the grid's order, and the looks of the rows one screen shows (the
// rows a source makes when they are drawn). The controller's `visible` alone
// for the same search is timed between the passes, in the same run. Goals:
// within one 16 ms frame ("ms_each") and within 3x of `visible`
// ("ratio_to_visible"). Arg 1 searches a surname (about a third of the
// shifts), Arg 0 clears the search (all 1,460), Arg 2 clears it with the
// grid sorted by date and site (every row's two sort texts read; no goal,
// shown beside). "lookups_ms" is the names, codes and rosters looked up
// afresh, as the first keystroke after a change of those lists pays.
//
// BM_ShiftsPageSearchKeystroke: the whole keystroke in the search field,
// from the key to the page's grid laid out and painted ("ms_each", goal one
// 16 ms frame), beside the same `visible` ("ratio_to_visible").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>

#include "app/components/forms/app_text_field.h"
#include "app/core/reactive/registry.h"
#include "app/data/http_client.h"
#include "app/data/services/auth_service.h"
#include "app/modules/shifts/controllers/shifts_controller.h"
#include "app/modules/shifts/views/shifts_view.h"
#include "bench/shifts_year.h"
#include "bench/paint_count.h"

using namespace qrd;
using namespace qrd::bench::shifts_year;

namespace {

// The session's sign-in client, which the page never calls.
class NoCalls final : public HttpClient {
public:
    void send(HttpRequest, Done done) override { done(HttpResult{}); }
};

// Counts the paints of the grid's rows, to be sure each keystroke painted.
using bench::PaintCount;

struct Page {
    Registry registry;
    NoCalls noCalls;
    AuthService* auth = nullptr;
    std::unique_ptr<ShiftsController> controller;
    QWidget window;
    ShiftsView* view = nullptr;

    Page() {
        shiftsMirror();
        AuthSetup setup;
        setup.auth = &noCalls;
        auth = &registry.put<AuthService>(std::make_unique<AuthService>(setup));
        AppUser me;
        me.id = QStringLiteral("bench-supervisor");
        me.email = QStringLiteral("sup@kestrel.test");
        me.orgId = qrd::bench::north_pit::kOrg;
        auth->user = me;
        auth->permissions = QSet<QString>{"shift.open", "logsheet.approve"};
        auth->permissionsBySite = SitePermissions{{pitId(0), {"shift.open", "logsheet.approve"}}};
        controller = std::make_unique<ShiftsController>(&registry);
        controller->readMirror();
        controller->busy = false;
        window.resize(1440, 900);
        view = new ShiftsView(*controller, auth, &window);
        view->resize(1440, 900);
        window.show();
        QApplication::processEvents();
        view->renderNow();
        QApplication::processEvents();
    }
};

const QStringList kSearches{QStringLiteral("surname3"), QStringLiteral("surname5")};

void BM_ShiftsPageSourceAfterKeystroke(benchmark::State& state) {
    Page page;
    ShiftsController& c = *page.controller;
    const bool searching = state.range(0) == 1;
    const QList<shifts::SortKey> sort =
        state.range(0) == 2 ? QList<shifts::SortKey>{{QStringLiteral("date"), true}, {QStringLiteral("site"), true}}
                            : QList<shifts::SortKey>{};
    // The rows one screen of the page's grid shows.
    const shifts_page::ShiftsTable* table = page.view->grid()->table();
    const int screenRows = table->viewport()->height() / std::max(1, table->verticalHeader()->defaultSectionSize()) + 1;
    std::shared_ptr<const shifts_page::_ShiftLookups> lookups = page.view->source()->lookups();
    qint64 iterations = 0, sourceNs = 0, visibleNs = 0, lookupsNs = 0, rows = 0, made = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        // Two searches in turn, so each pass is a keystroke that moves the rows.
        c.search.set(searching ? kSearches[iterations % 2] : QString());
        timer.start();
        const QList<Shift> visible = c.visible();
        auto source = std::make_shared<shifts_page::_ShiftSource>(page.view, c, visible, lookups);
        shifts_page::ShiftsModel model;
        model.setSource(source, sort);
        for (int r = 0; r < std::min(screenRows, model.rowCount()); ++r)
            benchmark::DoNotOptimize(model.lookAt(r).cells.size());
        sourceNs += timer.nsecsElapsed();
        rows = source->size();
        made = source->rowsMade();
        lookups = source->lookups();
        timer.start();
        benchmark::DoNotOptimize(c.visible().size());
        visibleNs += timer.nsecsElapsed();
        timer.start();
        benchmark::DoNotOptimize(shifts_page::_ShiftLookups(c).code(QString()));
        lookupsNs += timer.nsecsElapsed();
        ++iterations;
    }
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(sourceNs) / 1e6 / n;
    const double visibleMs = double(visibleNs) / 1e6 / n;
    if (rows == 0) state.SkipWithError("the search matched nothing");
    if (!searching && rows != kPits * kShiftsPerPit) state.SkipWithError("the rows are not every shift");
    state.counters["rows"] = double(rows);
    state.counters["rows_made"] = double(made);
    state.counters["ms_each"] = msEach;
    state.counters["frame_share"] = msEach / kFrameMs;
    state.counters["visible_ms"] = visibleMs;
    state.counters["ratio_to_visible"] = msEach / visibleMs;
    state.counters["lookups_ms"] = double(lookupsNs) / 1e6 / n;
}
BENCHMARK(BM_ShiftsPageSourceAfterKeystroke)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ShiftsPageSearchKeystroke(benchmark::State& state) {
    Page page;
    ShiftsController& c = *page.controller;
    QLineEdit* field = page.view->toolbar()->search()->lineEdit();
    if (!field) state.SkipWithError("the page has no search field");
    PaintCount count;
    page.view->grid()->table()->viewport()->installEventFilter(&count);
    const QStringList keys{kSearches[0], QString()};
    qint64 iterations = 0, keystrokeNs = 0, visibleNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        field->setText(keys[iterations % 2]);
        QApplication::processEvents();  // the page's redraw, the grid's layout, the window's paint
        QApplication::sendPostedEvents();
        keystrokeNs += timer.nsecsElapsed();
        timer.start();
        benchmark::DoNotOptimize(c.visible().size());
        visibleNs += timer.nsecsElapsed();
        ++iterations;
    }
    const double n = double(std::max<qint64>(1, iterations));
    const double msEach = double(keystrokeNs) / 1e6 / n;
    const double visibleMs = double(visibleNs) / 1e6 / n;
    if (count.paints < iterations) state.SkipWithError("a keystroke was not painted");
    if (c.search() != keys[(iterations - 1) % 2]) state.SkipWithError("the search did not follow the field");
    state.counters["rows"] = double(page.view->grid()->model()->rowCount());
    state.counters["ms_each"] = msEach;
    state.counters["visible_ms"] = visibleMs;
    state.counters["ratio_to_visible"] = msEach / visibleMs;
}
BENCHMARK(BM_ShiftsPageSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
